// Any bytes as a shader script: the first byte chooses the capability and
// declaration flags, the rest is the script, compiled in all three modes.
// Every text must be empty or end in a line feed, and the software programs
// are run once; nothing may crash, leak or hang.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shader/ShaderScript.h"
#include "shader/SoftVertexShader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int flags = 0;
    if (data[0] & 1) flags |= SHADER_FLAG_MULTITEXTURE;
    if (data[0] & 2) flags |= SHADER_FLAG_DOT3;
    if (data[0] & 4) flags |= SHADER_FLAG_SHADERS;
    if (data[0] & 8) flags |= SHADER_FLAG_DCL;
    std::string script(reinterpret_cast<const char*>(data + 1), size - 1);
    const int modes[] = {SHADER_FLAG_EFFECT, SHADER_FLAG_ARB, SHADER_FLAG_SOFTWARE};
    for (int mode : modes) {
        CShaderScript* compiler = new CShaderScript;
        compiler->Reset();
        compiler->Compile(script.c_str(), flags | mode);
        // The software programs run once over a vertex of every input register.
        for (CSoftVertexShader* program : compiler->softPrograms) {
            if (!program) continue;
            SoftVertexAttribute inputs[10];
            for (int v = 0; v < 10; v++)
                inputs[v] = {v, 4, {0.5f * v - 2.0f, 1.0f, -3.0f, 0.25f}};
            float outputs[kSoftOutputs][4];
            program->Run(inputs, 10, outputs);
        }
        for (int pass = 0; pass <= 8; pass++) {
            char* text = compiler->GetText(pass);
            if (!text) abort();
            size_t length = strlen(text);
            if (length > 0 && text[length - 1] != '\n') abort();
            free(text);
        }
        compiler->Clear();
        delete[] compiler->nameRecord;
        delete compiler;
    }
    return 0;
}
