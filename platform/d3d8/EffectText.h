#pragma once
// The effect language as the engine's texts and the shader-script compiler
// write it: parameter declarations, techniques of passes, and in a pass the
// assignments of render states, stage states, stage textures, vertex-shader
// constants and the vertex and pixel shaders (already assembled here).
// Keywords, state names and values ignore case; parameter and technique names
// do not. Exactly `length` bytes are read.
#include <string>
#include <vector>

#include "d3d8.h"

namespace d3d8 {

enum class EffectParamType { Texture, Matrix, Vector, Dword };

struct EffectParam {
    std::string name;
    EffectParamType type;
};

enum class EffectTarget { RenderState, StageState, Texture, VertexConstant, VertexShader, PixelShader };

struct EffectAssignment {
    EffectTarget target;
    DWORD state = 0;   // render or stage state; first register of a constant
    DWORD stage = 0;   // stage of a stage state or texture
    DWORD count = 1;   // registers of a constant
    int param = -1;    // the parameter that gives the value, or -1
    DWORD value = 0;   // a state's fixed value
    float floats[4] = {0, 0, 0, 0}; // a constant's fixed value
    int program = -1;  // index into the effect's vertex or pixel programs
};

struct EffectVertexProgram {
    std::vector<DWORD> declaration; // D3DVSD tokens, ending with D3DVSD_END()
    std::string arb;                // ARB_vertex_program text
};

struct EffectPass {
    std::string name;
    std::vector<EffectAssignment> assignments;
};

struct EffectTechnique {
    std::string name;
    std::vector<EffectPass> passes;
};

struct EffectDescription {
    std::vector<EffectParam> params;
    std::vector<EffectTechnique> techniques;
    std::vector<EffectVertexProgram> vertexPrograms;
    std::vector<std::string> pixelPrograms; // ARB_fragment_program texts
};

// False, with a message naming the line, for anything outside the language.
bool ParseEffect(const char* text, size_t length, EffectDescription* effect, std::string* error);

} // namespace d3d8
