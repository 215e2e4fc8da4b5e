// Effects from effect text: the parsed description, the parameters' current
// values, and the passes applied to the device with those values.
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "D3D8Layer.h"
#include "EffectText.h"
#include "d3dx8.h"

namespace {

using d3d8::EffectAssignment;
using d3d8::EffectDescription;
using d3d8::EffectParamType;
using d3d8::EffectTarget;

// Turns effect text into an object that holds parameter values and applies the passes of the
// chosen technique to a device. Creation parses the text and makes the shaders; if parsing fails,
// the message goes back in a text buffer instead. The setters only store values, and Pass is what
// sends them to the device, so a value set after Pass has no effect until Pass runs again. Begin
// saves the device states that the technique will change, and End or the last Release puts them
// back.
class TextBuffer final : public ID3DXBuffer {
  public:
    explicit TextBuffer(const std::string& text) : text_(text) {}
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    // The string keeps a zero after its last character, so the pointer can be read as a C string
    // and stays valid, even for an empty message, until the buffer is released.
    void* GetBufferPointer() override { return &text_[0]; }
    // Counts the closing zero: a message of three characters gives 4.
    DWORD GetBufferSize() override { return static_cast<DWORD>(text_.size() + 1); }

  private:
    // Private, so that the object ends through Release and can't be placed on the stack.
    ~TextBuffer() = default;
    std::string text_;
    // Starts at one for the creator, who owes one Release.
    ULONG references_ = 1;
};

// The current value of one parameter; the parameter's type decides which field is used. A matrix
// fills all sixteen floats, a vector the first four. A texture here carries a reference that the
// effect owns.
struct ParamValue {
    float floats[16] = {};
    DWORD dword = 0;
    IDirect3DBaseTexture8* texture = nullptr;
};

class Effect final : public ID3DXEffect {
  public:
    Effect(IDirect3DDevice8* device, EffectDescription description);

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetDesc(D3DXEFFECT_DESC* desc) override;
    HRESULT GetTechniqueDesc(LPCSTR name, D3DXTECHNIQUE_DESC* desc) override;
    HRESULT FindNextValidTechnique(LPCSTR name, D3DXTECHNIQUE_DESC* desc) override;
    HRESULT SetTechnique(UINT index) override;
    HRESULT SetDword(LPCSTR name, DWORD value) override;
    HRESULT SetFloat(LPCSTR name, float value) override;
    HRESULT SetVector(LPCSTR name, const D3DXVECTOR4* value) override;
    HRESULT SetMatrix(LPCSTR name, const D3DXMATRIX* value) override;
    HRESULT SetTexture(LPCSTR name, IDirect3DBaseTexture8* texture) override;
    HRESULT Begin(UINT* passes, DWORD flags) override;
    HRESULT Pass(UINT pass) override;
    HRESULT End() override;
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

  private:
    ~Effect() = default;
    int Find(LPCSTR name, EffectParamType type) const;
    bool Valid(size_t technique) const;
    void Describe(size_t technique, D3DXTECHNIQUE_DESC* desc) const;
    void RestoreSaved();
    // The states that one technique assigns, without their values. Begin reads the values from the
    // device, since they can differ at each call.
    struct SaveList {
        bool known = false;
        std::vector<DWORD> render;
        std::vector<std::pair<DWORD, DWORD>> stage; // stage, state
        std::vector<DWORD> textures;
        bool vertexShader = false, pixelShader = false;
    };
    // The reference points into saveLists_, which is sized once in the constructor, so it stays
    // valid for the life of the effect.
    const SaveList& SavesOf(size_t technique);
    std::vector<SaveList> saveLists_;

    ULONG references_ = 1;
    IDirect3DDevice8* device_;
    EffectDescription d_;
    // Runs parallel to d_.params. It must stay declared after d_, because members are initialised
    // in declaration order and its size is taken from d_.
    std::vector<ParamValue> values_;
    std::vector<DWORD> vertexShaders_; // per vertex program: handle, 0 when the device refused it
    std::vector<DWORD> pixelShaders_;
    size_t technique_ = 0;

    // What Begin saved, to put back at End.
    bool begun_ = false;
    std::vector<std::pair<DWORD, DWORD>> savedRender_;
    std::vector<std::pair<std::pair<DWORD, DWORD>, DWORD>> savedStage_;
    // Each non-null texture here holds the reference that GetTexture gave, until RestoreSaved
    // releases it.
    std::vector<std::pair<DWORD, IDirect3DBaseTexture8*>> savedTextures_;
    bool savedVertexShaderSet_ = false, savedPixelShaderSet_ = false;
    DWORD savedVertexShader_ = 0, savedPixelShader_ = 0;
};

Effect::Effect(IDirect3DDevice8* device, EffectDescription description)
    : device_(device), d_(std::move(description)), values_(d_.params.size()) {
    saveLists_.resize(d_.techniques.size());
    device_->AddRef();
    // Every program is made once, now; one the device refuses leaves its
    // techniques invalid instead of failing the effect.
    for (const d3d8::EffectVertexProgram& p : d_.vertexPrograms) {
        const std::vector<DWORD> words = D3D8EncodeProgram(D3DVS_VERSION(1, 1), p.arb);
        DWORD h = 0;
        if (FAILED(device_->CreateVertexShader(p.declaration.data(), words.data(), &h, 0))) h = 0;
        // A refused program is stored as 0 rather than left out, so that the program number in an
        // assignment still indexes the right handle.
        vertexShaders_.push_back(h);
    }
    for (const std::string& p : d_.pixelPrograms) {
        const std::vector<DWORD> words = D3D8EncodeProgram(D3DPS_VERSION(1, 4), p);
        DWORD h = 0;
        if (FAILED(device_->CreatePixelShader(words.data(), &h))) h = 0;
        pixelShaders_.push_back(h);
    }
}

ULONG Effect::Release() {
    const ULONG left = --references_;
    if (left) return left;
    // Must come before the shaders and textures are let go, so that the device has its earlier
    // ones back by then. If Begin was given nonzero flags, there is nothing saved and this changes
    // no device state.
    if (begun_) RestoreSaved();
    for (DWORD h : vertexShaders_)
        if (h) device_->DeleteVertexShader(h);
    for (DWORD h : pixelShaders_)
        if (h) device_->DeletePixelShader(h);
    for (ParamValue& v : values_)
        if (v.texture) v.texture->Release();
    // Last, because the steps above still call the device.
    device_->Release();
    delete this;
    return 0;
}

HRESULT Effect::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT Effect::GetDesc(D3DXEFFECT_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Parameters = static_cast<UINT>(d_.params.size());
    desc->Techniques = static_cast<UINT>(d_.techniques.size());
    return D3D_OK;
}

// The name points into the effect's own description, so it is good only while the effect lives.
void Effect::Describe(size_t t, D3DXTECHNIQUE_DESC* desc) const {
    desc->Name = d_.techniques[t].name.c_str();
    desc->Index = static_cast<UINT>(t);
    desc->Passes = static_cast<UINT>(d_.techniques[t].passes.size());
}

HRESULT Effect::GetTechniqueDesc(LPCSTR name, D3DXTECHNIQUE_DESC* desc) {
    if (!name || !desc) return D3DERR_INVALIDCALL;
    // If two techniques share a name, the first is found.
    for (size_t t = 0; t < d_.techniques.size(); ++t) {
        if (d_.techniques[t].name == name) {
            Describe(t, desc);
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

// A technique is valid when the device supports what every one of its passes needs. The device is
// asked again at each call, but shader support is read from the handles made in the constructor.
bool Effect::Valid(size_t t) const {
    D3DCAPS8 caps;
    if (FAILED(device_->GetDeviceCaps(&caps))) return false;
    for (const d3d8::EffectPass& pass : d_.techniques[t].passes) {
        // The number of texture stages the pass needs: one more than the highest stage used. A
        // texture on stage 2 gives 3, which fails on a device limited to 2.
        DWORD stages = 0;
        for (const EffectAssignment& a : pass.assignments) {
            switch (a.target) {
            case EffectTarget::StageState:
                // An operation taken from a parameter isn't checked, because its value can change
                // after this call.
                if ((a.state == D3DTSS_COLOROP || a.state == D3DTSS_ALPHAOP) && a.param < 0) {
                    // The capability bit of an operation is its number less one: D3DTOP_MODULATE
                    // is 4 and tests bit 3, 0x8. The range check comes first because 0, or a
                    // number far above 32, would make the shift undefined.
                    if (a.value == 0 || a.value >= 32 || !(caps.TextureOpCaps & (1u << (a.value - 1)))) return false;
                    if (a.state == D3DTSS_COLOROP && a.value != D3DTOP_DISABLE && a.stage + 1 > stages)
                        stages = a.stage + 1;
                }
                break;
            case EffectTarget::Texture:
                if (a.stage + 1 > stages) stages = a.stage + 1;
                break;
            case EffectTarget::VertexShader:
                if (!vertexShaders_[static_cast<size_t>(a.program)]) return false;
                break;
            case EffectTarget::PixelShader:
                // The low word holds the version as major and minor bytes, so 0x0104 is 1.4, the
                // version the pixel programs are encoded for.
                if ((caps.PixelShaderVersion & 0xFFFF) < 0x0104) return false;
                if (!pixelShaders_[static_cast<size_t>(a.program)]) return false;
                break;
            default:
                break;
            }
        }
        if (stages > caps.MaxSimultaneousTextures) return false;
    }
    return true;
}

// The search includes the named technique itself, so a caller who wants the one after it must pass
// the next name. A null name starts from the first. An unknown name is an invalid call, while
// E_FAIL means that no technique from there on is valid.
HRESULT Effect::FindNextValidTechnique(LPCSTR name, D3DXTECHNIQUE_DESC* desc) {
    size_t start = 0;
    if (name) {
        start = d_.techniques.size();
        for (size_t t = 0; t < d_.techniques.size(); ++t)
            if (d_.techniques[t].name == name) {
                start = t;
                break;
            }
        if (start == d_.techniques.size()) return D3DERR_INVALIDCALL;
    }
    for (size_t t = start; t < d_.techniques.size(); ++t) {
        if (Valid(t)) {
            if (desc) Describe(t, desc);
            return D3D_OK;
        }
    }
    return E_FAIL;
}

// Only the range is checked, not whether the device can run the technique. Call this outside Begin
// and End: Pass uses the technique current at that moment, but the saved states belong to the one
// current at Begin.
HRESULT Effect::SetTechnique(UINT index) {
    if (index >= d_.techniques.size()) return D3DERR_INVALIDCALL;
    technique_ = index;
    return D3D_OK;
}

// Gives the index of the parameter, or -1 for a null name, an unknown name or another type. The
// first parameter with the name decides, so a later one with the same name isn't tried when the
// type differs.
int Effect::Find(LPCSTR name, EffectParamType type) const {
    if (!name) return -1;
    for (size_t i = 0; i < d_.params.size(); ++i)
        if (d_.params[i].name == name) return d_.params[i].type == type ? static_cast<int>(i) : -1;
    return -1;
}

HRESULT Effect::SetDword(LPCSTR name, DWORD value) {
    const int i = Find(name, EffectParamType::Dword);
    if (i < 0) return D3DERR_INVALIDCALL;
    values_[static_cast<size_t>(i)].dword = value;
    return D3D_OK;
}

HRESULT Effect::SetFloat(LPCSTR name, float value) {
    const int i = Find(name, EffectParamType::Vector);
    if (i < 0) return D3DERR_INVALIDCALL;
    float* f = values_[static_cast<size_t>(i)].floats;
    f[0] = value;
    // Clears what an earlier SetVector may have left, so that 2 is stored as (2, 0, 0, 0).
    f[1] = f[2] = f[3] = 0.0f;
    return D3D_OK;
}

HRESULT Effect::SetVector(LPCSTR name, const D3DXVECTOR4* value) {
    const int i = Find(name, EffectParamType::Vector);
    if (i < 0 || !value) return D3DERR_INVALIDCALL;
    float* f = values_[static_cast<size_t>(i)].floats;
    f[0] = value->x;
    f[1] = value->y;
    f[2] = value->z;
    f[3] = value->w;
    return D3D_OK;
}

HRESULT Effect::SetMatrix(LPCSTR name, const D3DXMATRIX* value) {
    const int i = Find(name, EffectParamType::Matrix);
    if (i < 0 || !value) return D3DERR_INVALIDCALL;
    // Sixteen floats of four bytes, row by row starting at _11. Pass relies on this order when it
    // transposes.
    std::memcpy(values_[static_cast<size_t>(i)].floats, &value->_11, 64);
    return D3D_OK;
}

HRESULT Effect::SetTexture(LPCSTR name, IDirect3DBaseTexture8* texture) {
    const int i = Find(name, EffectParamType::Texture);
    if (i < 0) return D3DERR_INVALIDCALL;
    ParamValue& v = values_[static_cast<size_t>(i)];
    // The new reference is taken before the old one is dropped; otherwise setting the same texture
    // again could destroy it. A null texture just empties the parameter.
    if (texture) texture->AddRef();
    if (v.texture) v.texture->Release();
    v.texture = texture;
    return D3D_OK;
}

const Effect::SaveList& Effect::SavesOf(size_t technique) {
    SaveList& list = saveLists_[technique];
    if (list.known) return list;
    // Exactly what the passes assign, each once, found the first time the
    // technique begins so that later draws allocate nothing.
    std::set<DWORD> render, textures;
    std::set<std::pair<DWORD, DWORD>> stage;
    for (const d3d8::EffectPass& pass : d_.techniques[technique].passes) {
        for (const EffectAssignment& a : pass.assignments) {
            switch (a.target) {
            case EffectTarget::RenderState:
                // The set only filters repeats. Two passes that assign the same render state give
                // one entry, so its value is read once, before either pass has changed it.
                if (render.insert(a.state).second) list.render.push_back(a.state);
                break;
            case EffectTarget::StageState:
                if (stage.insert({a.stage, a.state}).second) list.stage.push_back({a.stage, a.state});
                break;
            case EffectTarget::Texture:
                if (textures.insert(a.stage).second) list.textures.push_back(a.stage);
                break;
            case EffectTarget::VertexShader:
                list.vertexShader = true;
                break;
            case EffectTarget::PixelShader:
                list.pixelShader = true;
                break;
            // Constants aren't listed, so what Pass writes to those registers remains after End.
            case EffectTarget::VertexConstant:
                break;
            }
        }
    }
    list.known = true;
    return list;
}

HRESULT Effect::Begin(UINT* passes, DWORD flags) {
    // A second Begin without End first undoes the earlier one. Otherwise the saved lists would
    // grow, and the states saved now would be those set by a pass.
    if (begun_) RestoreSaved();
    const d3d8::EffectTechnique& t = d_.techniques[technique_];
    if (passes) *passes = static_cast<UINT>(t.passes.size());
    begun_ = true;
    // Begin still counts as open here, so End succeeds but finds nothing to restore.
    if (flags != 0) return D3D_OK; // the caller keeps its own states
    const SaveList& list = SavesOf(technique_);
    for (DWORD state : list.render) {
        DWORD v = 0;
        device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &v);
        savedRender_.push_back({state, v});
    }
    for (const auto& s : list.stage) {
        DWORD v = 0;
        device_->GetTextureStageState(s.first, static_cast<D3DTEXTURESTAGESTATETYPE>(s.second), &v);
        savedStage_.push_back({s, v});
    }
    for (DWORD stage : list.textures) {
        // Null is a valid result: it records that the stage had no texture, and restoring it
        // unbinds whatever a pass put there.
        IDirect3DBaseTexture8* held = nullptr;
        device_->GetTexture(stage, &held); // adds a reference
        savedTextures_.push_back({stage, held});
    }
    if (list.vertexShader) {
        device_->GetVertexShader(&savedVertexShader_);
        savedVertexShaderSet_ = true;
    }
    if (list.pixelShader) {
        device_->GetPixelShader(&savedPixelShader_);
        savedPixelShaderSet_ = true;
    }
    return D3D_OK;
}

// Applies the assignments in the order of the description, so a later one to the same state wins.
// It doesn't check for Begin; without it the changes simply stay on the device.
HRESULT Effect::Pass(UINT index) {
    const d3d8::EffectTechnique& t = d_.techniques[technique_];
    if (index >= t.passes.size()) return D3DERR_INVALIDCALL;
    for (const EffectAssignment& a : t.passes[index].assignments) {
        // Null means that the assignment carries its own literal value instead of naming a
        // parameter.
        const ParamValue* v = a.param >= 0 ? &values_[static_cast<size_t>(a.param)] : nullptr;
        switch (a.target) {
        case EffectTarget::RenderState:
            device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(a.state), v ? v->dword : a.value);
            break;
        case EffectTarget::StageState:
            device_->SetTextureStageState(a.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(a.state),
                                          v ? v->dword : a.value);
            break;
        case EffectTarget::Texture:
            // An assignment without a parameter clears the stage.
            device_->SetTexture(a.stage, v ? v->texture : nullptr);
            break;
        case EffectTarget::VertexConstant: {
            float registers[4][4];
            // Only the matrix case fills all four registers; the others fill just the first, so
            // their count has to be 1. For a matrix, an x translation of 5 in _41 is float 12 and
            // lands in registers[0][3], where a dp4 with (x, y, z, 1) adds it to x.
            if (!v) {
                std::memcpy(registers[0], a.floats, 16);
            } else if (d_.params[static_cast<size_t>(a.param)].type == EffectParamType::Matrix) {
                // Column i in register r + i: dp4 of a row vector with the
                // registers gives the vector times the matrix.
                for (int i = 0; i < 4; ++i)
                    for (int k = 0; k < 4; ++k)
                        registers[i][k] = v->floats[k * 4 + i];
            } else if (d_.params[static_cast<size_t>(a.param)].type == EffectParamType::Dword) {
                // The number is converted, not its bits copied: 3 becomes 3.0 in all four
                // components.
                for (int k = 0; k < 4; ++k)
                    registers[0][k] = static_cast<float>(v->dword);
            } else {
                std::memcpy(registers[0], v->floats, 16);
            }
            // For constants, state is the first register to write and count is how many follow
            // from there, at most the four that the local array holds.
            device_->SetVertexShaderConstant(a.state, registers, a.count);
            break;
        }
        case EffectTarget::VertexShader:
            device_->SetVertexShader(vertexShaders_[static_cast<size_t>(a.program)]);
            break;
        case EffectTarget::PixelShader:
            device_->SetPixelShader(pixelShaders_[static_cast<size_t>(a.program)]);
            break;
        }
    }
    return D3D_OK;
}

// Puts back what Begin saved and closes it. Running it with empty lists is harmless, and clearing
// the vectors keeps their memory for the next Begin.
void Effect::RestoreSaved() {
    for (const auto& s : savedRender_)
        device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.first), s.second);
    for (const auto& s : savedStage_)
        device_->SetTextureStageState(s.first.first, static_cast<D3DTEXTURESTAGESTATETYPE>(s.first.second),
                                      s.second);
    for (const auto& s : savedTextures_) {
        // Bound before our reference is released, so the texture is still alive during the call.
        device_->SetTexture(s.first, s.second);
        if (s.second) s.second->Release();
    }
    if (savedVertexShaderSet_) device_->SetVertexShader(savedVertexShader_);
    if (savedPixelShaderSet_) device_->SetPixelShader(savedPixelShader_);
    savedRender_.clear();
    savedStage_.clear();
    savedTextures_.clear();
    savedVertexShaderSet_ = savedPixelShaderSet_ = false;
    begun_ = false;
}

// Without an open Begin this fails and leaves the device alone.
HRESULT Effect::End() {
    if (!begun_) return D3DERR_INVALIDCALL;
    RestoreSaved();
    return D3D_OK;
}

} // namespace

HRESULT D3DXCreateEffect(IDirect3DDevice8* device, const void* text, UINT length, ID3DXEffect** effect,
                         ID3DXBuffer** errors) {
    // Both outputs are cleared before the other checks, so a caller that passes them never reads
    // an old pointer after a failure.
    if (errors) *errors = nullptr;
    if (!effect) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    if (!device || !text || length == 0) return D3DERR_INVALIDCALL;
    d3d8::EffectDescription description;
    std::string message;
    if (!d3d8::ParseEffect(static_cast<const char*>(text), length, &description, &message)) {
        // The buffer carries one reference, which the caller must release. Bad arguments give no
        // message, only a failed parse does.
        if (errors) *errors = new TextBuffer(message);
        return E_FAIL;
    }
    *effect = new Effect(device, std::move(description));
    return D3D_OK;
}
