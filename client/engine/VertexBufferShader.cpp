// Loading a draw object's effect from a shader script. Kept apart from the
// rest of the draw object so that only programs that load shaders carry the
// shader-script compiler.
#include <cstdlib>
#include <cstring>

#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"
#include "shader/ShaderScript.h"

extern void (*gFreeShaderScript)(CShaderScript*);

namespace {
// The engine log is written only while it is switched on.
void Log(const char* text) {
    if (gLogEnabled) Log3D(text);
}

void FreeShaderScript(CShaderScript* script) {
    script->Clear();
    delete[] script->nameRecord;
    script->nameRecord = nullptr;
    delete script;
}
} // namespace

const char* CVertexBuffer::LoadShader(const char* text) {
    int caps = 0;
    if (gCapMultiTexture) caps |= 0x800;
    if (gCapDot3) caps |= 0x1000;
    if (gCapPixelShader14) caps |= 0x2000;
    // One compilation per object: later calls report what the first made.
    if (shaderScript) {
        if (effect) flags |= kVbEffect;
        return nullptr;
    }
    gFreeShaderScript = FreeShaderScript;
    shaderScript = new CShaderScript();
    shaderScript->Reset();
    Log("READ SHADER");
    shaderScript->Compile(text, 2 | caps);
    Log("READ SHADER OK");
    // The compiler hands its text over in a malloc block.
    char* effectText = shaderScript->GetText(0);
    if (!effectText || !device) {
        std::free(effectText);
        return "ERROR Create Effect";
    }
    ID3DXEffect* made = nullptr;
    const HRESULT hr = D3DXCreateEffect(device, effectText, static_cast<UINT>(std::strlen(effectText)), &made, nullptr);
    if (FAILED(hr)) {
        Log("D3DXCE");
        Log(effectText);
        std::free(effectText);
        return "ERROR Create Effect";
    }
    if (!made) {
        Log(effectText);
        Log("ERROR effect=NULL");
        std::free(effectText);
        return "ERROR effect=NULL";
    }
    // Without "T0" there is no technique to select: that is a failed
    // creation, not an effect drawn with an undefined technique.
    if (FAILED(made->GetTechniqueDesc("T0", &technique))) {
        made->Release();
        std::free(effectText);
        return "ERROR Create Effect";
    }
    effect = made;
    effect->SetTechnique(technique.Index);
    std::free(effectText);
    flags |= kVbEffect;
    return nullptr;
}
