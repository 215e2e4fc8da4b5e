#pragma once
// Assemblers of the two shader languages that effect texts carry, vs.1.1 and
// ps.1.4, into the OpenGL programs that run them (ARB_vertex_program and
// ARB_fragment_program). Each checks what the Direct3D assembler checks for
// the register files and instruction forms used, so that a text that would not
// assemble there fails here too, with a message naming the line.
#include <cstdint>
#include <string>

namespace d3d8 {

// declaredInputs: bit N set when the vertex declaration feeds register vN; an
// undeclared input reads (0, 0, 0, 1). Vertex constants are program.env[0..95];
// oPos goes through state.matrix.projection, where the back end keeps the
// fix-up from Direct3D's clip space to OpenGL's.
bool AssembleVertexShader(const char* text, size_t length, uint32_t declaredInputs, std::string* program,
                          std::string* error);

// Pixel constants not defined by def are program.env[0..7]; texture stage k is
// texture unit k; r0 is the colour.
bool AssemblePixelShader(const char* text, size_t length, std::string* program, std::string* error);

} // namespace d3d8
