// The device's front end: argument checks, the state store with Direct3D 8's
// defaults, resources, the swap chain, device loss, and draws handed to the
// back end.
#include "D3D8Device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace d3d8 {

namespace {

// SetRenderState and D3D8RenderStateName index this table by the state's number, so its order must
// follow the enum exactly. A name left out would shift those after it and leave a null entry at
// the end, which the log would hand to %s.
const char* const kRenderStateNames[D3DRS_STATE_COUNT] = {"ZENABLE",
                                                          "FILLMODE",
                                                          "SHADEMODE",
                                                          "ZWRITEENABLE",
                                                          "ALPHATESTENABLE",
                                                          "LASTPIXEL",
                                                          "SRCBLEND",
                                                          "DESTBLEND",
                                                          "CULLMODE",
                                                          "ZFUNC",
                                                          "ALPHAREF",
                                                          "ALPHAFUNC",
                                                          "DITHERENABLE",
                                                          "ALPHABLENDENABLE",
                                                          "FOGENABLE",
                                                          "SPECULARENABLE",
                                                          "FOGCOLOR",
                                                          "FOGTABLEMODE",
                                                          "FOGSTART",
                                                          "FOGEND",
                                                          "FOGDENSITY",
                                                          "EDGEANTIALIAS",
                                                          "ZBIAS",
                                                          "RANGEFOGENABLE",
                                                          "STENCILENABLE",
                                                          "STENCILFAIL",
                                                          "STENCILZFAIL",
                                                          "STENCILPASS",
                                                          "STENCILFUNC",
                                                          "STENCILREF",
                                                          "STENCILMASK",
                                                          "STENCILWRITEMASK",
                                                          "TEXTUREFACTOR",
                                                          "WRAP0",
                                                          "WRAP1",
                                                          "WRAP2",
                                                          "WRAP3",
                                                          "WRAP4",
                                                          "WRAP5",
                                                          "WRAP6",
                                                          "WRAP7",
                                                          "CLIPPING",
                                                          "LIGHTING",
                                                          "AMBIENT",
                                                          "FOGVERTEXMODE",
                                                          "COLORVERTEX",
                                                          "LOCALVIEWER",
                                                          "NORMALIZENORMALS",
                                                          "DIFFUSEMATERIALSOURCE",
                                                          "SPECULARMATERIALSOURCE",
                                                          "AMBIENTMATERIALSOURCE",
                                                          "EMISSIVEMATERIALSOURCE",
                                                          "VERTEXBLEND",
                                                          "CLIPPLANEENABLE",
                                                          "SOFTWAREVERTEXPROCESSING",
                                                          "POINTSIZE",
                                                          "POINTSIZE_MIN",
                                                          "POINTSPRITEENABLE",
                                                          "POINTSCALEENABLE",
                                                          "POINTSCALE_A",
                                                          "POINTSCALE_B",
                                                          "POINTSCALE_C",
                                                          "MULTISAMPLEANTIALIAS",
                                                          "MULTISAMPLEMASK",
                                                          "POINTSIZE_MAX",
                                                          "INDEXEDVERTEXBLENDENABLE",
                                                          "COLORWRITEENABLE",
                                                          "TWEENFACTOR",
                                                          "BLENDOP"};

// The same rule holds for the texture stage states: a state added to the enum needs its name at
// the same place here.
const char* const kStageStateNames[D3DTSS_STATE_COUNT] = {"COLOROP",
                                                          "COLORARG1",
                                                          "COLORARG2",
                                                          "ALPHAOP",
                                                          "ALPHAARG1",
                                                          "ALPHAARG2",
                                                          "BUMPENVMAT00",
                                                          "BUMPENVMAT01",
                                                          "BUMPENVMAT10",
                                                          "BUMPENVMAT11",
                                                          "TEXCOORDINDEX",
                                                          "ADDRESSU",
                                                          "ADDRESSV",
                                                          "BORDERCOLOR",
                                                          "MAGFILTER",
                                                          "MINFILTER",
                                                          "MIPFILTER",
                                                          "MIPMAPLODBIAS",
                                                          "MAXMIPLEVEL",
                                                          "MAXANISOTROPY",
                                                          "BUMPENVLSCALE",
                                                          "BUMPENVLOFFSET",
                                                          "TEXTURETRANSFORMFLAGS",
                                                          "ADDRESSW",
                                                          "COLORARG0",
                                                          "ALPHAARG0",
                                                          "RESULTARG"};

// Render states are stored as DWORDs, so those with a float value keep its bit pattern: 1.0f is
// stored as 0x3F800000, not as 1. Copying the bytes avoids reading a float through a DWORD
// pointer, which the language does not define.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

void Identity(D3DMATRIX* m) {
    std::memset(m, 0, sizeof(*m));
    m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

// Serves only the call log. The default name covers the eight texture matrices without telling
// them apart, and also the types that SetTransform refuses after logging them.
const char* TransformName(D3DTRANSFORMSTATETYPE t) {
    switch (t) {
    case D3DTS_WORLD:
        return "WORLD";
    case D3DTS_VIEW:
        return "VIEW";
    case D3DTS_PROJECTION:
        return "PROJECTION";
    default:
        return "TEXTURE";
    }
}

// Vertices (or indices) that primitiveCount primitives of a type consume.
UINT ElementCount(D3DPRIMITIVETYPE type, UINT primitives) {
    // Lists use separate vertices while strips and fans share them between neighbours: 4 triangles
    // take 12 vertices as a list but 6 as a strip or fan, and 4 lines take 8 as a list but 5 as a
    // strip.
    switch (type) {
    case D3DPT_POINTLIST:
        return primitives;
    case D3DPT_LINELIST:
        return primitives * 2;
    case D3DPT_LINESTRIP:
        return primitives + 1;
    case D3DPT_TRIANGLELIST:
        return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitives + 2;
    default:
        // Zero marks a type that is not handled here. The four draw methods refuse a zero count
        // when primitives were asked for, so Draw does not check the type again.
        return 0;
    }
}

// Tells which object carries the bind count of a surface: the container when the surface has one,
// otherwise the surface itself. Rebind goes through this, so a texture level in use as render
// target counts as a binding of its texture.
Object* Holder(SurfaceImpl* s) {
    if (!s) return nullptr;
    return s->container ? static_cast<Object*>(s->container) : static_cast<Object*>(s);
}

} // namespace

// ---------------------------------------------------------------------------
DeviceImpl::DeviceImpl(Direct3DImpl* owner, D3DDEVTYPE, DWORD behaviour, std::unique_ptr<BackEnd> backEnd,
                       bool recordCalls)
    : record(recordCalls), owner_(owner), behaviour_(behaviour), backEnd_(std::move(backEnd)) {
    // The device holds a reference on its owner for as long as it lives, because the profile and
    // the format checks are read through owner_. Destroy gives it back.
    owner_->AddRef();
    // No swap chain exists yet, so this pass only fills the state with defined values;
    // MakeSwapChain runs it again once the targets are bound.
    SetDefaults();
}

// Adds one line to callLog when recording is on. Methods such as BeginScene log before they check
// the scene state, so the record also holds calls that were then refused.
void DeviceImpl::Log(const char* format, ...) {
    if (!record) return;
    char text[256];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the text to 255 characters and terminates it, so a long line loses its end
    // but cannot overrun the buffer.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    callLog.emplace_back(text);
}

// Hands over the caller's own structure, so the sizes, format and buffer count that MakeSwapChain
// fills in are visible to the caller, even when a later check fails.
HRESULT DeviceImpl::Initialise(D3DPRESENT_PARAMETERS* params) {
    return MakeSwapChain(params);
}

// Checks the parameters, fills in the defaults, creates the surfaces, opens the back end on them
// and only then changes the device. It neither frees a former swap chain nor unbinds it: Reset has
// to do both first.
HRESULT DeviceImpl::MakeSwapChain(D3DPRESENT_PARAMETERS* p) {
    const D3D8Profile& profile = owner_->profile;
    if (p->BackBufferCount > 3 || p->SwapEffect < D3DSWAPEFFECT_DISCARD ||
        p->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC) {
        return D3DERR_INVALIDCALL;
    }
    if (p->Windowed) {
        // A window shares the desktop's format, so an unknown format takes that of the display and
        // a different one is refused.
        if (p->BackBufferFormat == D3DFMT_UNKNOWN) p->BackBufferFormat = profile.displayFormat;
        if (p->BackBufferFormat != profile.displayFormat) return D3DERR_INVALIDCALL;
        if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
            // The display size is the starting value handed to the back end, which may replace it
            // with the window's. Just the dimensions given as zero are filled in: 0 x 480 keeps
            // the 480.
            UINT w = profile.displayWidth, h = profile.displayHeight;
            backEnd_->WindowSize(&w, &h);
            if (p->BackBufferWidth == 0) p->BackBufferWidth = w;
            if (p->BackBufferHeight == 0) p->BackBufferHeight = h;
        }
    } else {
        // Full screen needs a listed mode with the same width, height and format. Sizes of zero
        // are not filled in on this path, so they must match a mode as they stand.
        bool listed = false;
        for (const D3DDISPLAYMODE& m : profile.modes) {
            listed = listed || (m.Width == p->BackBufferWidth && m.Height == p->BackBufferHeight &&
                                m.Format == p->BackBufferFormat);
        }
        if (!listed || !owner_->AcceptsBackBuffer(p->BackBufferFormat)) return D3DERR_INVALIDCALL;
    }
    if (p->EnableAutoDepthStencil && !owner_->AcceptsDepth(p->AutoDepthStencilFormat)) {
        return D3DERR_INVALIDCALL;
    }
    if (p->BackBufferWidth > 8192 || p->BackBufferHeight > 8192) return D3DERR_OUTOFVIDEOMEMORY;
    // Zero back buffers means one. The count matters to GetBackBuffer's index check, since a
    // single surface is created whatever the number is.
    if (p->BackBufferCount == 0) p->BackBufferCount = 1;

    auto* back = new SurfaceImpl(this, nullptr, 0, p->BackBufferWidth, p->BackBufferHeight,
                                 p->BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    // Marks a surface the device itself made. Neither this one nor the depth surface is added to
    // defaultPoolResources here, so they do not make Reset refuse.
    back->swapChain = true;
    SurfaceImpl* depth = nullptr;
    if (p->EnableAutoDepthStencil) {
        depth = new SurfaceImpl(this, nullptr, 0, p->BackBufferWidth, p->BackBufferHeight,
                                p->AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT);
        depth->swapChain = true;
    }
    if (!backEnd_->Open(back, depth)) {
        // The members have not been touched yet, so killing the two new surfaces is all the
        // undoing needed; params_ still describes the last swap chain that opened.
        back->Kill();
        if (depth) depth->Kill();
        return D3DERR_NOTAVAILABLE;
    }
    // Stored only after the back end has opened, since Reset builds the old swap chain again from
    // params_ when new parameters fail.
    params_ = *p;
    backBuffer_ = back;
    autoDepth_ = depth;
    Rebind(colourTarget_, backBuffer_);
    Rebind(depthTarget_, autoDepth_);
    // Must come after the lines above: the depth test default reads params_ and autoDepth_, and
    // the default viewport reads the size of colourTarget_.
    SetDefaults();
    return D3D_OK;
}

// Puts the whole of state_ back to its defaults. Bound textures, streams, shader constants and the
// tables of created shaders lie outside state_ and are not touched.
void DeviceImpl::SetDefaults() {
    DeviceState& s = state_;
    DWORD* rs = s.renderStates;
    // Everything not named below starts at zero, which for the switches, such as alpha blending,
    // alpha test, fog and stencil, means off.
    std::memset(rs, 0, sizeof(s.renderStates));
    // The depth test starts on only when the swap chain brought its own depth buffer. A depth
    // surface bound later with SetRenderTarget does not switch it on.
    rs[D3DRS_ZENABLE] = (params_.EnableAutoDepthStencil && autoDepth_) ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGSTART] = FloatBits(0.0f);
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    // With lighting on, the diffuse colour comes from the vertex's first colour and the specular
    // from its second, while ambient and emissive come from the material.
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_VERTEXBLEND] = D3DVBF_DISABLE;
    rs[D3DRS_SOFTWAREVERTEXPROCESSING] = (behaviour_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(0.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    // One bit per channel: red 1, green 2, blue 4 and alpha 8, so 15 writes all four.
    rs[D3DRS_COLORWRITEENABLE] = 0x0F;
    rs[D3DRS_TWEENFACTOR] = FloatBits(0.0f);
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;

    for (int i = 0; i < kStages; ++i) {
        DWORD* t = s.stageStates[i];
        std::memset(t, 0, sizeof(s.stageStates[i]));
        // Stage 0 multiplies the texture with the current colour and the later stages are off. As
        // the first disabled stage ends the chain, one texture works without further settings and
        // a second needs its stage enabled.
        t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Stage i reads texture coordinate set i, so a mesh with a single set must point the later
        // stages at set 0 itself.
        t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(i);
        t[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        Identity(&s.textureTransforms[i]);
    }
    Identity(&s.world);
    Identity(&s.view);
    Identity(&s.projection);
    // The viewport covers the whole target with the full depth range. It is 0 x 0 while no target
    // is bound, as in the constructor.
    s.viewport = {
        0,    0,   colourTarget_ ? colourTarget_->width : 0, colourTarget_ ? colourTarget_->height : 0,
        0.0f, 1.0f};
    std::memset(&s.material, 0, sizeof(s.material));
    // Clearing forgets the lights themselves, not just their switches: GetLight then fails until
    // the index is set or enabled again.
    s.lights.clear();
    s.vertexShader = 0;
    s.pixelShader = 0;
}

// Replaces one binding and keeps the bind counts right; bindings of textures, buffers and targets
// should change only through here. Setting the same value again changes no count, and null on
// either side is allowed.
template <class T> void DeviceImpl::Rebind(T*& slot, T* value) {
    if (slot == value) return;
    Object* oldHolder = nullptr;
    Object* newHolder = nullptr;
    if constexpr (std::is_same<T, SurfaceImpl>::value) {
        oldHolder = Holder(slot);
        newHolder = Holder(value);
    } else {
        oldHolder = slot;
        newHolder = value;
    }
    // The new holder is bound before the old one is let go. When two levels of one texture follow
    // each other as target, both have the same holder, and the other order would leave it without
    // a binding for a moment.
    if (newHolder) newHolder->Bind();
    // The slot is changed before the old holder is unbound, so it no longer points to an object
    // that has just lost its binding.
    slot = value;
    if (oldHolder) oldHolder->Unbind();
}

// Empties the texture, stream, index and target slots. The strides and baseVertex_ keep their
// values, but the draws that use them refuse to run without a buffer.
void DeviceImpl::ReleaseBindings() {
    for (TextureImpl*& t : textures_)
        Rebind(t, static_cast<TextureImpl*>(nullptr));
    for (VertexBufferImpl*& v : streams_)
        Rebind(v, static_cast<VertexBufferImpl*>(nullptr));
    Rebind(indices_, static_cast<IndexBufferImpl*>(nullptr));
    Rebind(colourTarget_, static_cast<SurfaceImpl*>(nullptr));
    Rebind(depthTarget_, static_cast<SurfaceImpl*>(nullptr));
}

// Takes the device apart in dependency order: the bindings first, then the swap chain surfaces,
// then the back end they were opened on. The reference on the owner goes last, as the owner may
// not outlive it.
void DeviceImpl::Destroy() {
    ReleaseBindings();
    if (backBuffer_) backBuffer_->Kill();
    if (autoDepth_) autoDepth_->Kill();
    backBuffer_ = autoDepth_ = nullptr;
    if (backEnd_) backEnd_->Close();
    callLog.clear();
    // clear() alone keeps the vector's memory; this asks for it to be given back as well.
    callLog.shrink_to_fit();
    owner_->Release();
}

// Brings the pixels back from the back end when gpuNewer says that the copy in memory is out of
// date. Clearing the flag makes a second call free until something sets it again.
void DeviceImpl::SyncToMemory(SurfaceImpl* surface) {
    if (surface && surface->gpuNewer && backEnd_) {
        backEnd_->ReadPixels(surface);
        surface->gpuNewer = false;
    }
}

ULONG DeviceImpl::AddRef() {
    return AddReference();
}
ULONG DeviceImpl::Release() {
    return DropReference();
}

// ---------------------------------------------------------------------------
// Cooperation, reset, presentation.
HRESULT DeviceImpl::TestCooperativeLevel() {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("TestCooperativeLevel()");
    // Lost means wait, NotReset means Reset may be called now, and Ready is normal work. A caller
    // polls this until it leaves Lost, since Reset refuses in that state.
    switch (cooperation_) {
    case Cooperation::Lost:
        return D3DERR_DEVICELOST;
    case Cooperation::NotReset:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

HRESULT DeviceImpl::GetDeviceCaps(D3DCAPS8* out) {
    if (!Alive() || !out) return D3DERR_INVALIDCALL;
    *out = caps;
    return D3D_OK;
}

// Rebuilds the swap chain with new parameters and puts all state back to its defaults. The caller
// must first release its default-pool resources. The order is: unbind, check that count, kill the
// old surfaces, build the new ones, and only then report Ready.
HRESULT DeviceImpl::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!Alive() || !params) return D3DERR_INVALIDCALL;
    Log("Reset(%u, %u)", params->BackBufferWidth, params->BackBufferHeight);
    if (cooperation_ == Cooperation::Lost) return D3DERR_DEVICELOST;
    // A failed reset leaves the device waiting for a reset that succeeds.
    cooperation_ = Cooperation::NotReset;
    // A scene left open is dropped, so after the reset drawing needs a new BeginScene.
    inScene_ = false;
    // This comes before the count is checked, because a resource the caller has released may still
    // be held by a binding and so still be counted.
    ReleaseBindings();
    if (defaultPoolResources > 0) {
        // The caller still holds some: nothing is reset, the swap chain stays the target.
        Rebind(colourTarget_, backBuffer_);
        // Only the two targets come back on this path. Textures, streams and indices stay unbound,
        // and the render states keep the values they had.
        Rebind(depthTarget_, autoDepth_);
        return D3DERR_INVALIDCALL;
    }
    // The old swap chain goes; callers that still hold its surfaces find them dead.
    if (backBuffer_) backBuffer_->Kill();
    if (autoDepth_) autoDepth_->Kill();
    backBuffer_ = autoDepth_ = nullptr;
    // MakeSwapChain writes into what it is given, so it works on a copy and the caller's structure
    // changes only when the reset succeeds.
    D3DPRESENT_PARAMETERS copy = *params;
    HRESULT hr = MakeSwapChain(&copy);
    if (FAILED(hr)) {
        // Keep a usable swap chain of the old size so that later calls find targets.
        D3DPRESENT_PARAMETERS old = params_;
        // The error of the first attempt is still returned and the device stays in NotReset, so a
        // caller has to try again with other parameters before it can draw.
        MakeSwapChain(&old);
        return hr;
    }
    *params = copy;
    cooperation_ = Cooperation::Ready;
    return D3D_OK;
}

// The rectangles, window and region are ignored: the whole back buffer is shown. While the device
// waits for a reset this also reports it as lost, so TestCooperativeLevel is needed to tell the
// two states apart.
HRESULT DeviceImpl::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("Present()");
    if (cooperation_ != Cooperation::Ready) return D3DERR_DEVICELOST;
    // A scene must be closed first: presenting between BeginScene and EndScene is refused.
    if (inScene_ || !backBuffer_) return D3DERR_INVALIDCALL;
    backEnd_->Present(backBuffer_);
    ++backEnd_->counters.presents;
    return D3D_OK;
}

HRESULT DeviceImpl::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // With a count of 2, index 0 and 1 are accepted and index 2 is refused; both accepted ones
    // return the same surface.
    if (!Alive() || type != D3DBACKBUFFER_TYPE_MONO || index >= params_.BackBufferCount || !backBuffer_) {
        return D3DERR_INVALIDCALL;
    }
    Log("GetBackBuffer(%u)", index);
    // The caller gets a reference of its own and has to release it. GetRenderTarget,
    // GetDepthStencilSurface and GetTexture follow the same rule.
    backBuffer_->AddRef();
    *out = backBuffer_;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Resources.
HRESULT DeviceImpl::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture8** out) {
    // The create methods share one pattern: the output pointer is checked and set to null before
    // anything else can fail, so a caller never finds an old pointer in it after an error.
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("CreateTexture(%u, %u, %u, %u, %u, %u)", width, height, levels, usage, static_cast<unsigned>(format),
        static_cast<unsigned>(pool));
    if (width == 0 || height == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if (width > caps.MaxTextureWidth || height > caps.MaxTextureHeight) return D3DERR_INVALIDCALL;
    if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_INVALIDCALL;
    // A texture to draw into must lie in the default pool and have a format that can be a target;
    // any other texture is checked against the list of texture formats instead.
    if (usage & D3DUSAGE_RENDERTARGET) {
        if (pool != D3DPOOL_DEFAULT || !owner_->AcceptsRenderTarget(format)) return D3DERR_INVALIDCALL;
    } else if (!owner_->AcceptsTexture(format)) {
        return D3DERR_INVALIDCALL;
    }
    // Counts the levels down to 1 x 1, following the longer side: 256 x 64 takes 8 halvings and so
    // has 9 levels. The shorter side may reach 0 in the loop, which does no harm as only the test
    // for more than 1 looks at it.
    UINT full = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w /= 2, h /= 2)
        ++full;
    // Zero asks for the full chain, and a number beyond it is cut down rather than refused: 12
    // levels for 256 x 64 become 9.
    if (levels == 0 || levels > full) levels = full;
    auto* t = new TextureImpl(this, width, height, levels, usage, format, pool);
    // Reset refuses while this count is above zero, so each method that creates something in the
    // default pool has to add to it.
    if (pool == D3DPOOL_DEFAULT) ++defaultPoolResources;
    *out = t;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("CreateVertexBuffer(%u, %u, %u, %u)", length, usage, fvf, static_cast<unsigned>(pool));
    // A buffer may hold up to 256 MiB, which is 268435456 bytes; one byte more is refused.
    if (length == 0 || pool > D3DPOOL_SCRATCH || length > (256u << 20)) return D3DERR_INVALIDCALL;
    // A vertex format of 0 is allowed and leaves the contents undeclared. The draw methods take
    // the layout from the current vertex shader, not from the format given here.
    if (fvf != 0 && !DecodeFvf(fvf).valid) return D3DERR_INVALIDCALL;
    auto* b = new VertexBufferImpl(this, length, usage, fvf, pool);
    if (pool == D3DPOOL_DEFAULT) ++defaultPoolResources;
    *out = b;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("CreateIndexBuffer(%u, %u, %u, %u)", length, usage, static_cast<unsigned>(format),
        static_cast<unsigned>(pool));
    if (length == 0 || pool > D3DPOOL_SCRATCH || length > (256u << 20)) return D3DERR_INVALIDCALL;
    // The format fixes the size of an index for DrawIndexedPrimitive, which reads 4 bytes for the
    // 32-bit format and 2 otherwise.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    auto* b = new IndexBufferImpl(this, length, usage, format, pool);
    if (pool == D3DPOOL_DEFAULT) ++defaultPoolResources;
    *out = b;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("CreateDepthStencilSurface(%u, %u, %u)", width, height, static_cast<unsigned>(format));
    if (width == 0 || height == 0 || width > 8192 || height > 8192 || multiSample != D3DMULTISAMPLE_NONE ||
        !owner_->AcceptsDepth(format)) {
        return D3DERR_INVALIDCALL;
    }
    auto* s =
        new SurfaceImpl(this, nullptr, 0, width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT);
    // This surface is always in the default pool, so it counts without a test and has to be
    // released before a Reset.
    ++defaultPoolResources;
    *out = s;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Targets.
HRESULT DeviceImpl::SetRenderTarget(IDirect3DSurface8* colour, IDirect3DSurface8* depth) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("SetRenderTarget(%s, %s)", colour ? "ptr" : "null", depth ? "ptr" : "null");
    auto* c = static_cast<SurfaceImpl*>(colour);
    auto* d = static_cast<SurfaceImpl*>(depth);
    // A target must still be usable, must have been created for rendering and must belong to this
    // device.
    if (c && (!c->Usable() || !(c->usage & D3DUSAGE_RENDERTARGET) || c->device != this)) {
        return D3DERR_INVALIDCALL;
    }
    if (d && (!d->Usable() || !IsDepthFormat(d->format) || d->device != this)) {
        return D3DERR_INVALIDCALL;
    }
    SurfaceImpl* newColour = c ? c : colourTarget_;
    if (!newColour) return D3DERR_INVALIDCALL;
    // Compared with the target that will be in force, which is the old one when colour is null. A
    // 1024 x 1024 depth buffer serves a 512 x 512 target, but not the other way round.
    if (d && (d->width < newColour->width || d->height < newColour->height)) {
        return D3DERR_INVALIDCALL; // the depth buffer must cover the target
    }
    Rebind(colourTarget_, newColour);
    Rebind(depthTarget_, d);
    // A new target always gets a viewport over its full size, so a caller with a smaller one must
    // set it again after this call. This happens even if the same surface is bound again.
    state_.viewport = {0, 0, newColour->width, newColour->height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderTarget(IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!Alive() || !colourTarget_) return D3DERR_INVALIDCALL;
    Log("GetRenderTarget()");
    colourTarget_->AddRef();
    *out = colourTarget_;
    return D3D_OK;
}

HRESULT DeviceImpl::GetDepthStencilSurface(IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("GetDepthStencilSurface()");
    // Having no depth buffer is a normal state, so it has a code of its own that a caller can tell
    // from a wrong call.
    if (!depthTarget_) return D3DERR_NOTFOUND;
    depthTarget_->AddRef();
    *out = depthTarget_;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Scene.
HRESULT DeviceImpl::BeginScene() {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("BeginScene()");
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT DeviceImpl::EndScene() {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("EndScene()");
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT DeviceImpl::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                          DWORD stencil) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("Clear(%u, %s, %u, %u, %g, %u)", count, rects ? "ptr" : "null", flags, colour, static_cast<double>(z),
        stencil);
    // Rectangles must be there when count is above zero, and a flag other than target, depth or
    // stencil is refused.
    if ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) {
        return D3DERR_INVALIDCALL;
    }
    // Clearing depth or stencil needs a bound depth surface. The stencil test below reads its
    // format and relies on this check having come first.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthTarget_) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !DescribeFormat(depthTarget_->format).stencil) {
        return D3DERR_INVALIDCALL;
    }
    // A lost device reports success without clearing, as Draw does, so a frame loop can run on
    // until Present tells of the loss. Wrong arguments are still reported, because they were
    // checked above.
    if (cooperation_ != Cooperation::Ready || !colourTarget_) return D3D_OK;
    // The command carries the current viewport and both targets, so the back end needs nothing
    // from the device. The rectangles stay the caller's memory.
    ClearCommand c{count, rects, flags, colour, z, stencil, state_.viewport, colourTarget_, depthTarget_};
    backEnd_->Clear(c);
    ++backEnd_->counters.clears;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Fixed-function state.
HRESULT DeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) {
    if (!Alive() || !m) return D3DERR_INVALIDCALL;
    Log("SetTransform(%s, %g %g %g %g, %g %g %g %g, %g %g %g %g, %g %g %g %g)", TransformName(t),
        double(m->_11), double(m->_12), double(m->_13), double(m->_14), double(m->_21), double(m->_22),
        double(m->_23), double(m->_24), double(m->_31), double(m->_32), double(m->_33), double(m->_34),
        double(m->_41), double(m->_42), double(m->_43), double(m->_44));
    switch (t) {
    case D3DTS_WORLD:
        state_.world = *m;
        return D3D_OK;
    case D3DTS_VIEW:
        state_.view = *m;
        return D3D_OK;
    case D3DTS_PROJECTION:
        state_.projection = *m;
        return D3D_OK;
    default:
        if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) {
            // The texture types are numbered in a row, so the difference is the stage:
            // D3DTS_TEXTURE0 + 2 goes to entry 2.
            state_.textureTransforms[t - D3DTS_TEXTURE0] = *m;
            return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }
}

HRESULT DeviceImpl::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) {
    if (!Alive() || !m) return D3DERR_INVALIDCALL;
    switch (t) {
    case D3DTS_WORLD:
        *m = state_.world;
        return D3D_OK;
    case D3DTS_VIEW:
        *m = state_.view;
        return D3D_OK;
    case D3DTS_PROJECTION:
        *m = state_.projection;
        return D3D_OK;
    default:
        if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) {
            *m = state_.textureTransforms[t - D3DTS_TEXTURE0];
            return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }
}

HRESULT DeviceImpl::SetViewport(const D3DVIEWPORT8* v) {
    if (!Alive() || !v) return D3DERR_INVALIDCALL;
    Log("SetViewport(%u, %u, %u, %u, %g, %g)", v->X, v->Y, v->Width, v->Height, double(v->MinZ),
        double(v->MaxZ));
    // The viewport must lie wholly inside the target. The sums are made in 64 bits because X =
    // 4294967295 with a width of 2 would wrap to 1 in 32 bits and pass. The negated depth
    // comparisons also refuse NaN, for which every ordered comparison is false.
    if (!colourTarget_ || v->Width == 0 || v->Height == 0 ||
        static_cast<uint64_t>(v->X) + v->Width > colourTarget_->width ||
        static_cast<uint64_t>(v->Y) + v->Height > colourTarget_->height || !(v->MinZ >= 0.0f) ||
        !(v->MaxZ <= 1.0f) || v->MinZ > v->MaxZ) {
        return D3DERR_INVALIDCALL;
    }
    state_.viewport = *v;
    return D3D_OK;
}

HRESULT DeviceImpl::GetViewport(D3DVIEWPORT8* v) {
    if (!Alive() || !v) return D3DERR_INVALIDCALL;
    Log("GetViewport()");
    *v = state_.viewport;
    return D3D_OK;
}

HRESULT DeviceImpl::SetMaterial(const D3DMATERIAL8* m) {
    if (!Alive() || !m) return D3DERR_INVALIDCALL;
    Log("SetMaterial(%g %g %g %g, %g %g %g %g, %g %g %g %g, %g %g %g %g, %g)", double(m->Diffuse.r),
        double(m->Diffuse.g), double(m->Diffuse.b), double(m->Diffuse.a), double(m->Ambient.r),
        double(m->Ambient.g), double(m->Ambient.b), double(m->Ambient.a), double(m->Specular.r),
        double(m->Specular.g), double(m->Specular.b), double(m->Specular.a), double(m->Emissive.r),
        double(m->Emissive.g), double(m->Emissive.b), double(m->Emissive.a), double(m->Power));
    state_.material = *m;
    return D3D_OK;
}

HRESULT DeviceImpl::GetMaterial(D3DMATERIAL8* m) {
    if (!Alive() || !m) return D3DERR_INVALIDCALL;
    *m = state_.material;
    return D3D_OK;
}

// Stores the light without switching it on. Lights live in a map by index, so the numbers may have
// gaps and need no upper limit here.
HRESULT DeviceImpl::SetLight(DWORD index, const D3DLIGHT8* l) {
    if (!Alive() || !l) return D3DERR_INVALIDCALL;
    Log("SetLight(%u, %u, %g %g %g %g, %g %g %g, %g %g %g, %g, %g %g %g)", index,
        static_cast<unsigned>(l->Type), double(l->Diffuse.r), double(l->Diffuse.g), double(l->Diffuse.b),
        double(l->Diffuse.a), double(l->Position.x), double(l->Position.y), double(l->Position.z),
        double(l->Direction.x), double(l->Direction.y), double(l->Direction.z), double(l->Range),
        double(l->Attenuation0), double(l->Attenuation1), double(l->Attenuation2));
    if (l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    auto it = state_.lights.find(index);
    if (it == state_.lights.end()) {
        // A new light starts switched off; one that is set again keeps its switch, so a lamp that
        // moves each frame need not be enabled each time.
        state_.lights[index] = LightSlot{*l, false};
    } else {
        it->second.light = *l;
    }
    return D3D_OK;
}

HRESULT DeviceImpl::GetLight(DWORD index, D3DLIGHT8* l) {
    if (!Alive() || !l) return D3DERR_INVALIDCALL;
    auto it = state_.lights.find(index);
    if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *l = it->second.light;
    return D3D_OK;
}

// Switches a light and creates it first when the index is unknown. Even a call that switches off
// therefore leaves an entry, which GetLight can then read.
HRESULT DeviceImpl::LightEnable(DWORD index, BOOL enable) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("LightEnable(%u, %d)", index, enable ? 1 : 0);
    auto it = state_.lights.find(index);
    if (it == state_.lights.end()) {
        // A light switched on before it was set is the default one: white,
        // directional, shining along +z.
        D3DLIGHT8 l{};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        l.Direction = {0.0f, 0.0f, 1.0f};
        it = state_.lights.emplace(index, LightSlot{l, false}).first;
    }
    // Any value but FALSE counts as on, so a BOOL of 2 is stored as true and GetLightEnable
    // returns it as TRUE.
    it->second.enabled = enable != FALSE;
    return D3D_OK;
}

HRESULT DeviceImpl::GetLightEnable(DWORD index, BOOL* enable) {
    if (!Alive() || !enable) return D3DERR_INVALIDCALL;
    auto it = state_.lights.find(index);
    if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

// The index is checked before the log line because that line already looks the name up in the
// table. The value itself is stored unchecked, and it is up to the code that uses it to make sense
// of it.
HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE s, DWORD value) {
    if (!Alive() || s >= D3DRS_STATE_COUNT) return D3DERR_INVALIDCALL;
    Log("SetRenderState(%s, %u)", kRenderStateNames[s], value);
    state_.renderStates[s] = value;
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderState(D3DRENDERSTATETYPE s, DWORD* value) {
    if (!Alive() || !value || s >= D3DRS_STATE_COUNT) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[s];
    return D3D_OK;
}

HRESULT DeviceImpl::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("SetTexture(%u, %s)", stage, texture ? "ptr" : "null");
    if (stage >= kStages) return D3DERR_INVALIDCALL;
    // AsTexture turns the interface into the device's own type; when a non-null pointer gives
    // null, or a texture of another device, the call is refused. A null texture empties the stage.
    TextureImpl* t = AsTexture(texture);
    if (texture && (!t || t->device != this)) return D3DERR_INVALIDCALL;
    Rebind(textures_[stage], t);
    return D3D_OK;
}

HRESULT DeviceImpl::GetTexture(DWORD stage, IDirect3DBaseTexture8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!Alive() || stage >= kStages) return D3DERR_INVALIDCALL;
    if (textures_[stage]) {
        // An empty stage is not an error: the call succeeds and leaves null in the output, so
        // there is nothing to release.
        textures_[stage]->AddRef();
        *out = textures_[stage];
    }
    return D3D_OK;
}

HRESULT DeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (!Alive() || stage >= kStages || type >= D3DTSS_STATE_COUNT) return D3DERR_INVALIDCALL;
    Log("SetTextureStageState(%u, %s, %u)", stage, kStageStateNames[type], value);
    state_.stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT DeviceImpl::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!Alive() || !value || stage >= kStages || type >= D3DTSS_STATE_COUNT) {
        return D3DERR_INVALIDCALL;
    }
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

// Checks whether the stages as set could be drawn at once. It walks them in order, counts those
// with a texture and compares the number with what the device claims. The pass count is 1 even
// when an error is returned.
HRESULT DeviceImpl::ValidateDevice(DWORD* passes) {
    if (!Alive() || !passes) return D3DERR_INVALIDCALL;
    *passes = 1;
    DWORD used = 0;
    for (int i = 0; i < kStages; ++i) {
        const DWORD op = state_.stageStates[i][D3DTSS_COLOROP];
        // The first disabled stage ends the chain, so textures bound to later stages are not
        // counted.
        if (op == D3DTOP_DISABLE) break;
        // The capability mask has one bit per operation, with operation n at bit n - 1:
        // D3DTOP_MODULATE is 4 and is looked up at bit 3. Numbers from 32 on have no bit in the
        // mask and are not tested.
        if (op < 32 && !(caps.TextureOpCaps & (1u << (op - 1)))) {
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        }
        if (textures_[i]) ++used;
    }
    if (used > caps.MaxSimultaneousTextures) return D3DERR_TOOMANYOPERATIONS;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Shaders.
bool DecodeProgram(const DWORD* words, DWORD version, std::string* text) {
    if (!words || words[0] != version) return false;
    const DWORD length = words[1];
    // The limit of 1 MiB is tested before the length is used to find the end word, which bounds
    // how far a wrong length can reach.
    if (length == 0 || length > (1u << 20)) return false;
    // Rounds up to whole words: 10 bytes take 3 words, so the text fills words 2 to 4 and the end
    // word must be word 5.
    const DWORD count = (length + 3) / 4;
    if (words[2 + count] != 0x0000FFFFu) return false;
    text->assign(reinterpret_cast<const char*>(words + 2), length);
    // A NUL inside the text is refused, since code that reads the text as a C string would stop
    // there and see only a part. The output has been written by then, so callers must not use it
    // after a false.
    return text->find('\0') == std::string::npos;
}

namespace {
// Numbers start at 1, and one counter serves vertex and pixel shaders of all devices. Handles
// repeat between devices and between the two kinds, so the id is what tells two programs apart.
unsigned long NextProgramId() {
    static unsigned long next = 0;
    return ++next;
}
} // namespace

// Reads a vertex declaration token by token and turns it into byte offsets. Without a program the
// fields are matched with fixed registers to make a VertexLayout; with one, each field becomes an
// input of the program. Nothing is stored before the end token, so a refused declaration uses up
// no handle.
HRESULT DeviceImpl::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                       DWORD) {
    if (!Alive() || !declaration || !handle) return D3DERR_INVALIDCALL;
    Log("CreateVertexShader(%s)", function ? "program" : "declaration");
    VertexShaderDecl decl;
    if (function) {
        // The low 16 bits hold the version with the major number in the upper byte, so 0x0101 asks
        // for 1.1 or better.
        if ((caps.VertexShaderVersion & 0xFFFF) < 0x0101) return D3DERR_INVALIDCALL;
        if (!DecodeProgram(function, D3DVS_VERSION(1, 1), &decl.program)) return D3DERR_INVALIDCALL;
        decl.hasFunction = true;
    }
    VertexLayout& l = decl.layout;
    int stream = -1;
    // Each of the two streams has its own running offset. Fields lie one after another in the
    // order declared: three floats, three floats and two floats sit at 0, 12 and 24 and give a
    // stride of 32.
    UINT offsets[2] = {0, 0};
    bool position = false;
    uint32_t seen = 0;
    // The array comes without a length, so the search for the end token stops after 64 entries.
    for (int n = 0; n < 64; ++n) {
        const DWORD token = declaration[n];
        if (token == D3DVSD_END()) {
            // The fixed-function path cannot work without a position, while a program may compute
            // its own from whatever inputs it names.
            if (!position && !decl.hasFunction) return D3DERR_INVALIDCALL;
            l.stride = offsets[0];
            l.stride2 = offsets[1];
            l.valid = true;
            const DWORD h = nextShaderHandle_;
            nextShaderHandle_ += 2; // odd numbers: never a vertex-format code
            decl.id = NextProgramId();
            vertexShaders_[h] = decl;
            *handle = h;
            return D3D_OK;
        }
        // The top three bits tell the kind of token. A stream token selects where the following
        // fields lie, so a field before the first stream token is refused, as is any other kind.
        const DWORD kind = token >> 29;
        if (kind == D3DVSD_TOKEN_STREAM) {
            stream = static_cast<int>(token & 0xF);
            if (stream > 1) return D3DERR_INVALIDCALL;
            continue;
        }
        if (kind != D3DVSD_TOKEN_STREAMDATA || stream < 0) return D3DERR_INVALIDCALL;
        const DWORD type = (token >> 16) & 0xF;
        const DWORD reg = token & 0x1F;
        // Bytes per field type, in the order of the type numbers: one to four floats, a packed
        // colour and four bytes. The check below keeps the index within the table.
        static const UINT kSizes[6] = {4, 8, 12, 16, 4, 4};
        if (type > D3DVSDT_UBYTE4) return D3DERR_INVALIDCALL;
        const int at = static_cast<int>(offsets[stream]);
        offsets[stream] += kSizes[type];
        if (decl.hasFunction) {
            // A program reads registers 0 to 15, each fed once.
            if (reg > 15 || (seen & (1u << reg))) return D3DERR_INVALIDCALL;
            seen |= 1u << reg;
            // The register number goes along unchanged, so the program text must name the same
            // registers as the declaration. Position, normal and the other fixed meanings play no
            // part here.
            decl.inputs.push_back({stream, reg, type, static_cast<UINT>(at)});
            continue;
        }
        // Without a program, stream 1 supplies the second position and normal for tweening. Its
        // other fields are skipped without an error, but their size has already been added to the
        // offset of what follows.
        if (stream == 1) {
            if (reg == D3DVSDE_POSITION2 && type == D3DVSDT_FLOAT3)
                l.position2 = at;
            else if (reg == D3DVSDE_NORMAL2 && type == D3DVSDT_FLOAT3)
                l.normal2 = at;
            continue;
        }
        // The position has to be three floats at the very start of the vertex; at another offset
        // it falls through to the refusal at the end of this chain.
        if (reg == D3DVSDE_POSITION && type == D3DVSDT_FLOAT3 && at == 0) {
            position = true;
        } else if (reg == D3DVSDE_NORMAL && type == D3DVSDT_FLOAT3) {
            l.normal = at;
        } else if (reg == D3DVSDE_DIFFUSE && type == D3DVSDT_D3DCOLOR) {
            l.diffuse = at;
        } else if (reg >= D3DVSDE_TEXCOORD0 && reg <= D3DVSDE_TEXCOORD0 + 7 && type == D3DVSDT_FLOAT2) {
            const int set = static_cast<int>(reg - D3DVSDE_TEXCOORD0);
            l.tex[set] = at;
            // Holds the highest set plus one, not the number of sets seen: a declaration with only
            // set 2 gives 3.
            if (set + 1 > l.texCount) l.texCount = set + 1;
        } else if (reg == D3DVSDE_POSITION2 && type == D3DVSDT_FLOAT3) {
            l.position2 = at;
        } else if (reg == D3DVSDE_NORMAL2 && type == D3DVSDT_FLOAT3) {
            l.normal2 = at;
        } else {
            return D3DERR_INVALIDCALL;
        }
    }
    return D3DERR_INVALIDCALL; // no end token within reach
}

// One number stands for two things: an odd one is a handle from CreateVertexShader, an even one a
// vertex-format code. Zero selects nothing and is accepted.
HRESULT DeviceImpl::SetVertexShader(DWORD handle) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("SetVertexShader(%u)", handle);
    if (handle & 1) {
        if (!vertexShaders_.count(handle)) return D3DERR_INVALIDCALL;
    } else if (handle != 0 && !DecodeFvf(handle).valid) {
        return D3DERR_INVALIDCALL;
    }
    state_.vertexShader = handle;
    return D3D_OK;
}

HRESULT DeviceImpl::GetVertexShader(DWORD* handle) {
    if (!Alive() || !handle) return D3DERR_INVALIDCALL;
    *handle = state_.vertexShader;
    return D3D_OK;
}

HRESULT DeviceImpl::DeleteVertexShader(DWORD handle) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("DeleteVertexShader(%u)", handle);
    if (!vertexShaders_.erase(handle)) return D3DERR_INVALIDCALL;
    // A deleted shader must not stay selected. The same is done for pixel shaders, and the caller
    // has to select another one before drawing with it.
    if (state_.vertexShader == handle) state_.vertexShader = 0;
    return D3D_OK;
}

HRESULT DeviceImpl::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    // There are 96 registers of four floats, 16 bytes each. Register 90 takes a count of up to 6.
    // The limit is written as a subtraction because reg + count could wrap for a huge count and
    // pass.
    if (!Alive() || !data || reg >= 96 || count > 96 - reg) return D3DERR_INVALIDCALL;
    std::memcpy(vsConstants_[reg], data, count * 16);
    return D3D_OK;
}

HRESULT DeviceImpl::CreatePixelShader(const DWORD* function, DWORD* handle) {
    if (!Alive() || !function || !handle) return D3DERR_INVALIDCALL;
    Log("CreatePixelShader()");
    // Only version 1.4 programs, and only from a device that claims them.
    if ((caps.PixelShaderVersion & 0xFFFF) < 0x0104) return D3DERR_INVALIDCALL;
    PixelShaderProgram p;
    if (!DecodeProgram(function, D3DPS_VERSION(1, 4), &p.program)) return D3DERR_INVALIDCALL;
    p.live = true;
    p.id = NextProgramId();
    pixelShaders_.push_back(p);
    *handle = static_cast<DWORD>(pixelShaders_.size());
    return D3D_OK;
}

HRESULT DeviceImpl::SetPixelShader(DWORD handle) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("SetPixelShader(%u)", handle);
    if (handle != 0 && (handle > pixelShaders_.size() || !pixelShaders_[handle - 1].live)) {
        return D3DERR_INVALIDCALL;
    }
    state_.pixelShader = handle;
    return D3D_OK;
}

HRESULT DeviceImpl::GetPixelShader(DWORD* handle) {
    if (!Alive() || !handle) return D3DERR_INVALIDCALL;
    *handle = state_.pixelShader;
    return D3D_OK;
}

HRESULT DeviceImpl::DeletePixelShader(DWORD handle) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("DeletePixelShader(%u)", handle);
    if (handle == 0 || handle > pixelShaders_.size() || !pixelShaders_[handle - 1].live) {
        return D3DERR_INVALIDCALL;
    }
    // The slot is emptied but kept, because removing it would move the later programs and make
    // their handles point to the wrong ones. Its number is not given out again.
    pixelShaders_[handle - 1] = PixelShaderProgram();
    if (state_.pixelShader == handle) state_.pixelShader = 0;
    return D3D_OK;
}

HRESULT DeviceImpl::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
    // The same check as for vertex constants, with 8 registers. These calls are not logged, and
    // the constants outlive a Reset.
    if (!Alive() || !data || reg >= 8 || count > 8 - reg) return D3DERR_INVALIDCALL;
    std::memcpy(psConstants_[reg], data, count * 16);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Streams and drawing.
HRESULT DeviceImpl::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("SetStreamSource(%u, %s, %u)", stream, buffer ? "ptr" : "null", stride);
    auto* b = static_cast<VertexBufferImpl*>(buffer);
    if (stream >= 2 || (b && (!b->Usable() || b->device != this)) || stride > 256) {
        return D3DERR_INVALIDCALL;
    }
    Rebind(streams_[stream], b);
    strides_[stream] = stride;
    return D3D_OK;
}

HRESULT DeviceImpl::SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertex) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("SetIndices(%s, %u)", indices ? "ptr" : "null", baseVertex);
    auto* b = static_cast<IndexBufferImpl*>(indices);
    if (b && (!b->Usable() || b->device != this)) return D3DERR_INVALIDCALL;
    Rebind(indices_, b);
    // Kept apart from the indices: DrawIndexedPrimitive moves the start of the vertices by this
    // many, so index 0 then means vertex baseVertex.
    baseVertex_ = baseVertex;
    return D3D_OK;
}

// The common end of the four draw methods. They check the counts and index ranges against the
// memory; this checks scene, shader and stride and fills one command for the back end. The
// vertices pointer is already at the first vertex to use, which is why the callers pass 0 for
// firstVertex.
HRESULT DeviceImpl::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const BYTE* vertices, UINT stride,
                         UINT firstVertex, UINT windowVertices, const void* indices, bool indices32,
                         const char* method) {
    (void)method;
    if (!inScene_ || primitiveCount > caps.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
    const DWORD shader = state_.vertexShader;
    VertexLayout layout;
    const VertexShaderDecl* program = nullptr;
    if (shader & 1) {
        auto it = vertexShaders_.find(shader);
        if (it == vertexShaders_.end()) return D3DERR_INVALIDCALL;
        layout = it->second.layout;
        if (it->second.hasFunction) program = &it->second;
    } else {
        layout = DecodeFvf(shader);
    }
    // A vertex must be at least as long as its declared fields, otherwise the last fields of one
    // would be read from the next. A longer stride is fine and skips the extra bytes.
    if (!layout.valid || stride < layout.stride || !colourTarget_) return D3DERR_INVALIDCALL;
    // An empty draw succeeds, but only after the checks above, and it does not count as a draw.
    if (primitiveCount == 0) return D3D_OK;
    if (cooperation_ != Cooperation::Ready) return D3D_OK; // a lost device draws nothing

    DrawCommand d;
    d.type = type;
    d.primitiveCount = primitiveCount;
    d.vertexCount = ElementCount(type, primitiveCount);
    d.vertices = vertices;
    d.stride = stride;
    d.firstVertex = firstVertex;
    d.windowVertexCount = windowVertices;
    d.indices = indices;
    d.indices32 = indices32;
    d.layout = layout;
    // Tweening reads the second position and normal from stream 1; so does a
    // program whose declaration names stream 1.
    bool readsStream1 = false;
    if (program)
        for (const ProgramInput& in : program->inputs)
            if (in.stream == 1) readsStream1 = true;
    if (readsStream1 || (state_.renderStates[D3DRS_VERTEXBLEND] == D3DVBF_TWEENING &&
                         (layout.position2 >= 0 || layout.normal2 >= 0))) {
        VertexBufferImpl* s1 = streams_[1];
        // Stream 0 must be bound because the position in stream 1 is worked out from it. The two
        // methods that draw from the caller's memory unbind stream 0, so they cannot use stream 1.
        if (!s1 || !s1->Alive() || !streams_[0]) return D3DERR_INVALIDCALL;
        // The stride has to cover the declared fields, and at least 12 bytes, the size of one
        // position or normal of three floats.
        const UINT need = std::max<UINT>(layout.stride2, 12);
        // Turns the pointer back into a vertex number so that both streams start at the same
        // vertex. With a stride of 32 and a start 320 bytes into the buffer, base is 10, and
        // stream 1 is read from 10 times its own stride.
        const size_t base = static_cast<size_t>(vertices - streams_[0]->bytes.data()) / stride;
        const size_t last = base + windowVertices;
        // Stream 1 must reach as far as the window in stream 0. For an indexed draw that window
        // runs to the end of the vertex buffer, so stream 1 needs that many vertices even if the
        // indices use few of them.
        if (strides_[1] < need || last * strides_[1] > s1->bytes.size()) return D3DERR_INVALIDCALL;
        d.vertices2 = s1->bytes.data() + base * strides_[1];
        d.stride2 = strides_[1];
    } else {
        // Without stream 1 the second position and normal are marked absent in the command's copy
        // of the layout, so the back end does not look for them. The stored declaration keeps its
        // offsets.
        d.layout.position2 = d.layout.normal2 = -1;
    }
    // The command points into the device's own state, constants and shader tables instead of
    // copying them, so it describes this draw only and goes stale with the next change of state.
    d.state = &state_;
    d.vertexProgram = program;
    if (state_.pixelShader != 0 && state_.pixelShader <= pixelShaders_.size())
        d.pixelProgram = &pixelShaders_[state_.pixelShader - 1];
    d.vertexConstants = vsConstants_;
    d.pixelConstants = psConstants_;
    for (int i = 0; i < kStages; ++i)
        d.textures[i] = textures_[i];
    d.colour = colourTarget_;
    d.depth = depthTarget_;
    backEnd_->Draw(d);
    // Only draws that reached the back end are counted; refused ones, empty ones and those on a
    // lost device have returned before.
    ++backEnd_->counters.draws;
    backEnd_->counters.primitives += primitiveCount;
    return D3D_OK;
}

// Draws consecutive vertices from stream 0, after checking that the buffer holds them.
HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("DrawPrimitive(%u, %u, %u)", static_cast<unsigned>(type), startVertex, primitiveCount);
    const UINT count = ElementCount(type, primitiveCount);
    VertexBufferImpl* vb = streams_[0];
    const UINT stride = strides_[0];
    if (count == 0 && primitiveCount != 0) return D3DERR_INVALIDCALL;
    if (!vb || !vb->Alive() || stride == 0) return D3DERR_INVALIDCALL;
    // Works in 64 bits so that large numbers do not wrap. Ten triangles from vertex 100 with a
    // stride of 32 need (100 + 30) * 32 = 4160 bytes in the buffer.
    if ((static_cast<uint64_t>(startVertex) + count) * stride > vb->bytes.size()) {
        return D3DERR_INVALIDCALL;
    }
    return Draw(type, primitiveCount, vb->bytes.data() + static_cast<size_t>(startVertex) * stride, stride, 0,
                count, nullptr, false, "DrawPrimitive");
}

// Draws from stream 0 through the bound indices. The range the caller states in minIndex and
// vertexCount is logged but not relied on; the indices themselves are checked against the buffer.
HRESULT DeviceImpl::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                         UINT startIndex, UINT primitiveCount) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("DrawIndexedPrimitive(%u, %u, %u, %u, %u)", static_cast<unsigned>(type), minIndex, vertexCount,
        startIndex, primitiveCount);
    const UINT count = ElementCount(type, primitiveCount);
    VertexBufferImpl* vb = streams_[0];
    const UINT stride = strides_[0];
    if (count == 0 && primitiveCount != 0) return D3DERR_INVALIDCALL;
    if (!vb || !vb->Alive() || stride == 0 || !indices_ || !indices_->Alive()) {
        return D3DERR_INVALIDCALL;
    }
    const bool wide = indices_->format == D3DFMT_INDEX32;
    const UINT indexSize = wide ? 4 : 2;
    if ((static_cast<uint64_t>(startIndex) + count) * indexSize > indices_->bytes.size()) {
        return D3DERR_INVALIDCALL;
    }
    // Only whole vertices count: 1000 bytes with a stride of 32 hold 31. With a base vertex of 10
    // the window is 21, so indices 0 to 20 are accepted.
    const uint64_t available = vb->bytes.size() / stride;
    // Checked before the subtraction below, which would otherwise wrap to a huge window.
    if (baseVertex_ >= available) return D3DERR_INVALIDCALL;
    const UINT window = static_cast<UINT>(available - baseVertex_);
    // Every index must name a vertex inside the buffer: a bad index is refused
    // instead of read past the end.
    const BYTE* raw = indices_->bytes.data() + static_cast<size_t>(startIndex) * indexSize;
    for (UINT i = 0; i < count; ++i) {
        DWORD index;
        if (wide) {
            // Copying the bytes works at any alignment and does not depend on the type the
            // buffer's storage was declared with.
            std::memcpy(&index, raw + 4 * i, 4);
        } else {
            WORD w;
            std::memcpy(&w, raw + 2 * i, 2);
            index = w;
        }
        if (index >= window) return D3DERR_INVALIDCALL;
    }
    (void)minIndex;
    (void)vertexCount;
    return Draw(type, primitiveCount, vb->bytes.data() + static_cast<size_t>(baseVertex_) * stride, stride, 0,
                window, raw, wide, "DrawIndexedPrimitive");
}

// Draws consecutive vertices straight from the caller's memory. Its size is not known here, so the
// caller must supply at least ElementCount vertices of the given stride.
HRESULT DeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                    UINT stride) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("DrawPrimitiveUP(%u, %u, %s, %u)", static_cast<unsigned>(type), primitiveCount,
        vertices ? "ptr" : "null", stride);
    const UINT count = ElementCount(type, primitiveCount);
    if (!vertices || stride == 0 || (count == 0 && primitiveCount != 0)) return D3DERR_INVALIDCALL;
    // Drawing from the caller's memory leaves stream 0 unset.
    Rebind(streams_[0], static_cast<VertexBufferImpl*>(nullptr));
    // The unbinding happens before Draw runs its own checks, so stream 0 is gone even if Draw then
    // refuses. A caller that mixes both ways of drawing must set the stream again.
    strides_[0] = 0;
    return Draw(type, primitiveCount, static_cast<const BYTE*>(vertices), stride, 0, count, nullptr, false,
                "DrawPrimitiveUP");
}

// Draws with vertices and indices from the caller's memory. Here minIndex and vertexCount do
// matter, as they are the only statement of how many vertices there are.
HRESULT DeviceImpl::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                           UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) {
    if (!Alive()) return D3DERR_INVALIDCALL;
    Log("DrawIndexedPrimitiveUP(%u, %u, %u, %u)", static_cast<unsigned>(type), minIndex, vertexCount,
        primitiveCount);
    const UINT count = ElementCount(type, primitiveCount);
    if (!vertices || !indices || stride == 0 || (count == 0 && primitiveCount != 0) ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32)) {
        return D3DERR_INVALIDCALL;
    }
    const bool wide = indexFormat == D3DFMT_INDEX32;
    // The vertices pointer stands for vertex 0, not for minIndex, so the window is counted from 0:
    // a minimum of 4 with 8 vertices gives 12 and allows indices 4 to 11.
    const UINT window = minIndex + vertexCount;
    const BYTE* raw = static_cast<const BYTE*>(indices);
    for (UINT i = 0; i < count; ++i) {
        DWORD index;
        if (wide) {
            std::memcpy(&index, raw + 4 * i, 4);
        } else {
            WORD w;
            std::memcpy(&w, raw + 2 * i, 2);
            index = w;
        }
        if (index < minIndex || index >= window) return D3DERR_INVALIDCALL;
    }
    // Comes after the index check, so a call refused above leaves the bindings as they were. Both
    // stream 0 and the index buffer are unset from here on.
    Rebind(streams_[0], static_cast<VertexBufferImpl*>(nullptr));
    strides_[0] = 0;
    Rebind(indices_, static_cast<IndexBufferImpl*>(nullptr));
    return Draw(type, primitiveCount, static_cast<const BYTE*>(vertices), stride, 0, window, raw, wide,
                "DrawIndexedPrimitiveUP");
}

} // namespace d3d8

// Gives other code the names used in the call log. A number outside the table gives "?" instead of
// null, so the result can be printed without a test; the text is static and must not be freed.
const char* D3D8RenderStateName(D3DRENDERSTATETYPE state) {
    return state < D3DRS_STATE_COUNT ? d3d8::kRenderStateNames[state] : "?";
}
const char* D3D8StageStateName(D3DTEXTURESTAGESTATETYPE state) {
    return state < D3DTSS_STATE_COUNT ? d3d8::kStageStateNames[state] : "?";
}
