// Effect text, and the same bytes as a lone vertex or pixel shader: whatever
// comes in, the parser and assemblers answer without reading past the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "D3D8Layer.h"
#include "EffectText.h"
#include "ShaderAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that any read past it is caught.
    std::vector<char> text(data, data + size);
    const char* p = text.empty() ? "" : text.data();
    d3d8::EffectDescription effect;
    std::string error, program;
    d3d8::ParseEffect(p, text.size(), &effect, &error);
    d3d8::AssembleVertexShader(p, text.size(), 0x00FFu, &program, &error);
    d3d8::AssemblePixelShader(p, text.size(), &program, &error);
    return 0;
}
