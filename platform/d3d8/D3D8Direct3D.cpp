// The Direct3D object: the adapter as the capability profile describes it, and
// the layer controls of D3D8Layer.h.
#include <cstring>
#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>

#include <algorithm>

#include "D3D8Device.h"

namespace {
// One profile for the process, built on first use and handed out by reference. Edits to it reach
// the next Direct3DCreate8, while existing Direct3D objects keep the copy they took.
D3D8Profile& Profile() {
    static D3D8Profile profile;
    return profile;
}
// A linear search by exact value; an empty list accepts no format.
bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT f) {
    return std::find(list.begin(), list.end(), f) != list.end();
}
} // namespace

D3D8Profile& D3D8GetProfile() {
    return Profile();
}
// Assigns in place, so a reference obtained earlier from D3D8GetProfile stays valid and now shows
// the defaults.
void D3D8ResetProfile() {
    Profile() = D3D8Profile();
}
// Starts again from the defaults, so profile changes must come after this call or they are lost.
void D3D8UseRecordingBackEnd() {
    Profile() = D3D8Profile();
    Profile().backEnd = D3D8BackEndKind::Recording;
    Profile().recordCalls = true;
}

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION || !Profile().direct3DAvailable) return nullptr;
    // The constructor copies the profile, which keeps later edits from changing what this object
    // reports.
    return new d3d8::Direct3DImpl(Profile());
}

void D3D8LoseDevice(IDirect3DDevice8* device) {
    if (d3d8::DeviceImpl* d = d3d8::AsDevice(device)) d->Lose();
}
// Acts only on a lost device and leaves it in NotReset, not Ready; a device that was never lost is
// unaffected.
void D3D8RegainDevice(IDirect3DDevice8* device) {
    if (d3d8::DeviceImpl* d = d3d8::AsDevice(device)) d->Regain();
}

// Returns a copy, so clearing the log later does not touch it. A null or dead device gives an
// empty list, just like a device with nothing logged.
std::vector<std::string> D3D8CallLog(IDirect3DDevice8* device) {
    d3d8::DeviceImpl* d = d3d8::AsDevice(device);
    return d ? d->callLog : std::vector<std::string>();
}
void D3D8ClearCallLog(IDirect3DDevice8* device) {
    if (d3d8::DeviceImpl* d = d3d8::AsDevice(device)) d->callLog.clear();
}

// Layout: version, text length in bytes, the text packed four bytes to a word, closing word. Five
// characters make 2 + (5 + 3) / 4 + 1 = 5 words, the text filling word 2 and one byte of word 3.
// The zero fill pads the rest, and the byte length tells text from padding.
std::vector<DWORD> D3D8EncodeProgram(DWORD version, const std::string& arbText) {
    std::vector<DWORD> words(2 + (arbText.size() + 3) / 4 + 1, 0);
    words[0] = version;
    words[1] = static_cast<DWORD>(arbText.size());
    if (!arbText.empty()) std::memcpy(&words[2], arbText.data(), arbText.size());
    // This word was counted separately in the size, so it never overwrites text; with empty text
    // it is word 2.
    words.back() = 0x0000FFFFu;
    return words;
}

D3D8Counters D3D8GetCounters(IDirect3DDevice8* device) {
    d3d8::DeviceImpl* d = d3d8::AsDevice(device);
    if (!d || !d->Back()) return D3D8Counters();
    D3D8Counters c = d->Back()->counters;
    // The call count comes from a virtual method, not from the counters member, so it is filled
    // into the copy here.
    c.glCalls = d->Back()->GlCalls();
    return c;
}

// On every failure the result is false and values is empty, whatever it held before.
bool D3D8ReadStencil(IDirect3DDevice8* device, const RECT& rect, std::vector<uint8_t>& values) {
    values.clear();
    d3d8::DeviceImpl* d = d3d8::AsDevice(device);
    if (!d || !d->Back()) return false;
    d3d8::SurfaceImpl* depth = d->DepthTarget();
    if (!depth || !d3d8::DescribeFormat(depth->format).stencil) return false;
    // Right and bottom are exclusive: on a 640 x 480 surface, 0, 0, 640, 480 passes and yields
    // 307200 bytes. The sign and order tests come first, so right and bottom are positive by the
    // time they are cast to UINT.
    if (rect.left < 0 || rect.top < 0 || rect.right <= rect.left || rect.bottom <= rect.top ||
        UINT(rect.right) > depth->width || UINT(rect.bottom) > depth->height)
        return false;
    // The back end writes through a bare pointer, so the room for one byte per pixel must exist
    // before the call.
    values.resize(size_t(rect.right - rect.left) * size_t(rect.bottom - rect.top));
    if (!d->Back()->ReadStencil(depth, rect, values.data())) {
        values.clear();
        return false;
    }
    return true;
}

// info must point to an SDL_SysWMinfo that SDL has filled in for X11. The handle is the X11 window
// number in pointer form, not an address to dereference.
HWND D3D8WindowFromSdl(const void* info) {
    if (!info) return nullptr;
    const auto* wm = static_cast<const SDL_SysWMinfo*>(info);
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(wm->info.x11.window));
}

namespace d3d8 {

// The downcast is unchecked, so the device must be one this layer made. A dead device becomes
// null, which lets the layer controls handle both cases with one test.
DeviceImpl* AsDevice(IDirect3DDevice8* device) {
    if (!device) return nullptr;
    auto* d = static_cast<DeviceImpl*>(device);
    return d->Alive() ? d : nullptr;
}

ULONG Direct3DImpl::AddRef() {
    return AddReference();
}
ULONG Direct3DImpl::Release() {
    return DropReference();
}

UINT Direct3DImpl::GetAdapterCount() {
    return Alive() ? profile.adapterCount : 0;
}

// All adapters share one mode list; the index only has to be in range.
UINT Direct3DImpl::GetAdapterModeCount(UINT adapter) {
    if (!Alive() || adapter >= profile.adapterCount) return 0;
    return static_cast<UINT>(profile.modes.size());
}

HRESULT Direct3DImpl::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) {
    if (!Alive() || !out || adapter >= profile.adapterCount || mode >= profile.modes.size()) {
        return D3DERR_INVALIDCALL;
    }
    *out = profile.modes[mode];
    return D3D_OK;
}

HRESULT Direct3DImpl::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) {
    if (!Alive() || !out || adapter >= profile.adapterCount) return D3DERR_INVALIDCALL;
    if (profile.displayModeFails) return D3DERR_NOTAVAILABLE;
    out->Width = profile.displayWidth;
    out->Height = profile.displayHeight;
    out->RefreshRate = 60;
    out->Format = profile.displayFormat;
    return D3D_OK;
}

bool Direct3DImpl::AcceptsTexture(D3DFORMAT f) const {
    return Contains(profile.textureFormats, f);
}
bool Direct3DImpl::AcceptsRenderTarget(D3DFORMAT f) const {
    return Contains(profile.renderTargetFormats, f);
}
bool Direct3DImpl::AcceptsDepth(D3DFORMAT f) const {
    return Contains(profile.depthFormats, f);
}
bool Direct3DImpl::AcceptsBackBuffer(D3DFORMAT f) const {
    return Contains(profile.backBufferFormats, f);
}

// Other device types, such as a software rasteriser, are refused as invalid calls rather than as
// unavailable.
static bool KnownDeviceType(D3DDEVTYPE type) {
    return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF;
}

HRESULT Direct3DImpl::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                      D3DFORMAT backBufferFormat, BOOL windowed) {
    if (!Alive() || adapter >= profile.adapterCount || !KnownDeviceType(type)) {
        return D3DERR_INVALIDCALL;
    }
    // A windowed device must use the format the display already has; a full-screen one may name
    // another.
    if (windowed && displayFormat != profile.displayFormat) return D3DERR_NOTAVAILABLE;
    // The back-buffer list also serves as the list of display formats.
    if (!AcceptsBackBuffer(displayFormat) || !AcceptsBackBuffer(backBufferFormat)) {
        return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

HRESULT Direct3DImpl::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (!Alive() || adapter >= profile.adapterCount || !KnownDeviceType(type)) {
        return D3DERR_INVALIDCALL;
    }
    if (!AcceptsBackBuffer(adapterFormat)) return D3DERR_NOTAVAILABLE;
    bool ok;
    // Depth is tested first: if both usage bits are set, the depth list decides and the resource
    // type is not looked at.
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        ok = AcceptsDepth(checkFormat);
    } else if (usage & D3DUSAGE_RENDERTARGET) {
        ok = AcceptsRenderTarget(checkFormat) &&
             (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_SURFACE);
    } else {
        ok = AcceptsTexture(checkFormat) &&
             (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_SURFACE);
    }
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DImpl::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                             D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (!Alive() || adapter >= profile.adapterCount || !KnownDeviceType(type)) {
        return D3DERR_INVALIDCALL;
    }
    if (!AcceptsBackBuffer(adapterFormat)) return D3DERR_NOTAVAILABLE;
    // The colour target may be a back buffer or a separate render target, so either list will do.
    if (!AcceptsBackBuffer(renderTargetFormat) && !AcceptsRenderTarget(renderTargetFormat)) {
        return D3DERR_NOTAVAILABLE;
    }
    return AcceptsDepth(depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Serves both GetDeviceCaps and a new device, so the two agree. The structure is cleared first; a
// capability not set below reads as zero.
void Direct3DImpl::FillCaps(D3DDEVTYPE type, UINT adapter, D3DCAPS8* caps) const {
    *caps = D3DCAPS8();
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    caps->RasterCaps = profile.mipmapLodBias ? D3DPRASTERCAPS_MIPMAPLODBIAS : 0;
    caps->MaxTextureWidth = profile.maxTextureWidth;
    caps->MaxTextureHeight = profile.maxTextureHeight;
    caps->StencilCaps = 0xFF;
    caps->FVFCaps = 8; // texture-coordinate sets a vertex may carry
    // One bit per texture operation: bit (operation - 1).
    DWORD ops = 0;
    // The operations from DISABLE (1) to BLENDCURRENTALPHA (16) are consecutive, giving bits 0 to
    // 15, or 0xFFFF.
    for (DWORD op = D3DTOP_DISABLE; op <= D3DTOP_BLENDCURRENTALPHA; ++op)
        ops |= 1u << (op - 1);
    // LERP (26) lies outside that run and gets bit 25 by itself.
    ops |= 1u << (D3DTOP_LERP - 1);
    if (profile.dot3) ops |= D3DTEXOPCAPS_DOTPRODUCT3;
    caps->TextureOpCaps = ops;
    caps->MaxTextureBlendStages = kStages;
    // Capped at kStages because the device has that many texture slots: a profile asking for 16
    // reports 8.
    caps->MaxSimultaneousTextures = std::min<DWORD>(profile.maxSimultaneousTextures, kStages);
    caps->MaxActiveLights = profile.maxActiveLights;
    caps->MaxPrimitiveCount = 0xFFFFF;
    caps->MaxVertexIndex = 0xFFFF;
    // Matches the two stream slots in DeviceImpl.
    caps->MaxStreams = 2;
    caps->MaxStreamStride = 256;
    caps->VertexShaderVersion = profile.vertexShaderVersion;
    // Matches the size of the device's vertex constant array; change both together.
    caps->MaxVertexShaderConst = 96;
    caps->PixelShaderVersion = profile.pixelShaderVersion;
    caps->MaxPixelShaderValue = 1.0f;
}

HRESULT Direct3DImpl::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    if (!Alive() || !caps || adapter >= profile.adapterCount || !KnownDeviceType(type)) {
        return D3DERR_INVALIDCALL;
    }
    FillCaps(type, adapter, caps);
    return D3D_OK;
}

HRESULT Direct3DImpl::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD behaviour,
                                   D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) {
    // Checked alone and first, so that the caller's pointer can be nulled before any other failure
    // returns.
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!Alive() || !params || adapter >= profile.adapterCount || !KnownDeviceType(type)) {
        return D3DERR_INVALIDCALL;
    }
    const DWORD processing =
        behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                     D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one processing mode must be named. Software and hardware together equal none of the
    // three values, and neither does zero; other behaviour bits are masked off before the test.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING && processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    if ((type == D3DDEVTYPE_HAL && profile.hardwareDeviceFails) ||
        (type == D3DDEVTYPE_REF && profile.referenceDeviceFails)) {
        return D3DERR_NOTAVAILABLE;
    }
    std::unique_ptr<BackEnd> backEnd =
        profile.backEnd == D3D8BackEndKind::OpenGL ? MakeOpenGLBackEnd() : MakeRecordingBackEnd();
    if (!backEnd) return D3DERR_NOTAVAILABLE;
    // The device takes ownership of the back end and keeps a pointer to this object.
    auto* device = new DeviceImpl(this, type, behaviour, std::move(backEnd), profile.recordCalls);
    // The capabilities are in place before Initialise runs.
    FillCaps(type, adapter, &device->caps);
    const HRESULT hr = device->Initialise(params);
    if (FAILED(hr)) {
        // The caller never receives the failed device: its pointer is still the null stored at the
        // start.
        device->Kill();
        return hr;
    }
    *out = device;
    return D3D_OK;
}

} // namespace d3d8
