/*
 * Opens, resets and closes the Direct3D 8 device that draws inside SDL's window, and brackets each
 * frame drawn with it. InitWindowed and InitFullscreen set the SDL video mode, fill presentParams
 * and then either create a device or reset the existing one through ReopenDevice. The stored
 * presentParams are used again by BeginScene when a lost device can be reset. A frame runs
 * BeginScene, ClearFrame, drawing, EndFrame, Present, and drawing is meant only for a BeginScene
 * that returned true. ReleaseVideo returns everything and puts the renderer back in its unopened
 * state, so that an Init call can follow.
 */
#include "engine/Renderer.h"

#include <cstdio>
#include <cstring>

#include <SDL.h>

#include "d3d8/D3D8Layer.h"
#include "engine/VertexBufferList.h"
#include "os/Path.h"

// Last: the window-manager header brings the X11 macros with it.
#include <SDL_syswm.h>

// The first renderer to open a video mode, not the first constructed, since the Init methods set
// it while it is null. The destructor clears it only if it still points at the renderer being
// destroyed.
CRenderer* gDefaultRenderer = nullptr;
IDirect3DDevice8* gDefaultDevice = nullptr;
// The capability flags are filled in by CreateDevice, so they hold 0 until a device has been asked
// for and are not refreshed when an open device is merely reset.
uint8_t gCapMultiTexture = 0;
uint8_t gCapDot3 = 0;
uint8_t gCapPixelShader14 = 0;
// Besides the creation flags, this decides whether CVertexBufferList releases and restores its
// buffers around a device reset. Both halves test it, so it must not change between them.
uint8_t gHardwareVertexProcessing = 0;
uint8_t gLogEnabled = 0;

// The first device wins: later calls change nothing until ReleaseVideo has cleared the pointer for
// that same device.
void SetDefaultDevice(IDirect3DDevice8* device) {
    if (!gDefaultDevice) gDefaultDevice = device;
}

// Opens and closes the file for each line, so a line has been handed to the system before the next
// step runs and survives a crash in that step. A log that can't be opened is ignored, and a null
// text writes an empty line.
void Log3D(const char* text) {
    FILE* file = PlatformOpen("lib3d_log.txt", "a");
    if (!file) return;
    std::fprintf(file, "%s\n", text ? text : "");
    std::fclose(file);
}

namespace {

void LogStep(const char* text) {
    if (gLogEnabled) Log3D(text);
}

// Takes the pointer by reference so that the caller's copy becomes null. A null pointer is
// accepted, which makes a second release of the same member harmless and lets cleanup run over
// half-made resources.
template <typename T> void ReleaseAndClear(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The device draws into SDL's OpenGL context, so the video mode must be an
// OpenGL one; the recording back end draws nowhere and needs none.
Uint32 VideoModeFlags() {
    return D3D8GetProfile().backEnd == D3D8BackEndKind::OpenGL ? SDL_OPENGL : 0;
}

// Must run after SDL_SetVideoMode, because that call makes the window. SDL needs the version field
// filled in before SDL_GetWMInfo, as it checks it against its own before writing to the structure.
HWND WindowOfVideoMode() {
    SDL_SysWMinfo info;
    std::memset(&info, 0, sizeof info);
    SDL_VERSION(&info.version);
    SDL_GetWMInfo(&info);
    return D3D8WindowFromSdl(&info);
}

struct ModeSize {
    int width;
    int height;
};

// The requested size when a mode matches it exactly; otherwise the best mode,
// where a mode replaces the best so far when it is wider or taller and not
// wider than the request.
class ModeChooser {
  public:
    // A best or smallest size of 0 x 0 means that no mode has qualified yet.
    ModeChooser(int width, int height) : requested{width, height}, best{0, 0}, smallest{0, 0}, exact(false) {}
    // Asked for 1024 x 768 and offered 800 x 600, 1280 x 1024 and 640 x 480, this keeps 800 x 600:
    // the second is too wide and the third is neither wider nor taller than the best. Once an
    // exact match is seen, later offers are ignored.
    void Offer(int width, int height) {
        if (exact) return;
        if (width == requested.width && height == requested.height) {
            exact = true;
            return;
        }
        if ((width > best.width || height > best.height) && width <= requested.width) best = {width, height};
        // Tracked separately from the best mode for the case where none fits. The products are
        // taken in 64 bits so that large sizes can't overflow an int. For a request of 320 x 200
        // with 800 x 600 and 640 x 480 on offer, 307200 is less than 480000, so 640 x 480 is kept.
        if (width > 0 && height > 0 &&
            (smallest.width == 0 || int64_t(width) * height < int64_t(smallest.width) * smallest.height))
            smallest = {width, height};
    }
    // When every mode is larger than the request, the smallest of them: a
    // screen that offers only bigger modes still gets one, never 0 x 0.
    ModeSize Chosen() const {
        if (exact) return requested;
        // With no usable offer at all, smallest is still 0 wide and the request itself is
        // returned, so an empty mode list is no special case for the caller.
        if (best.width == 0 || best.height == 0) return smallest.width ? smallest : requested;
        return best;
    }

  private:
    ModeSize requested;
    ModeSize best;
    ModeSize smallest;
    bool exact;
};

// The first adapter whose hardware device takes the colour mode's back-buffer
// formats; adapter 0 when there is only one, or when none does.
int ChooseAdapter(IDirect3D8* d3d, int colourMode) {
    // Adapters form the outer loop, so an earlier adapter that takes only the second 16-bit format
    // is chosen before a later one that takes the first.
    UINT adapterCount = d3d->GetAdapterCount();
    if (adapterCount <= 1) return 0;
    const D3DFORMAT formats16[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    const D3DFORMAT formats24[] = {D3DFMT_X8R8G8B8};
    const D3DFORMAT* formats = colourMode == 1 ? formats16 : formats24;
    int formatCount = colourMode == 1 ? 2 : 1;
    for (UINT i = 0; i < adapterCount; ++i) {
        for (int f = 0; f < formatCount; ++f) {
            if (SUCCEEDED(d3d->CheckDeviceType(i, D3DDEVTYPE_HAL, formats[f], formats[f], FALSE))) {
                return int(i);
            }
        }
    }
    return 0;
}

} // namespace

// Puts every member in the state of a renderer that is not open: no device, no resources, unknown
// formats. No Direct3D call is made here; that waits for an Init method.
CRenderer::CRenderer() {
    renderTarget = kBackBufferTarget;
    state20Value = 1;
    hasStencil = 0;
    renderTargetCount = 0;
    std::memset(lightDefined, 0, sizeof lightDefined);
    specularOn = 1;
    state25Value = state26Value = 0;
    frameVertexCount = frameTriangleCount = 0;
    // The same sizes that CreateHelperResources derives from a renderTargetBaseSize of 256: half
    // of it for target 0 and the full size for the others.
    renderTargetSize[0] = 128;
    for (int k = 1; k < kRenderTargets; ++k)
        renderTargetSize[k] = 256;
    renderTargetSizesFixed = 0;
    pixelShaders[0] = pixelShaders[1] = 0;
    tweenShader = 0;
    quadCount = 0;
    quadVertices = nullptr;
    activeEffect = activeEffect2 = nullptr;
    for (ID3DXEffect*& effect : effects)
        effect = nullptr;
    effectPairCreated = 0;
    // Together with a null device, -1 marks a renderer that isn't open. The Init methods test both
    // to tell a first opening from a reopening.
    adapter = -1;
    colourMode = 2;
    backBufferFormat = renderTargetFormat = renderTargetDepthFormat = D3DFMT_UNKNOWN;
    format16 = depth16 = format32 = depth32 = D3DFMT_UNKNOWN;
    blackTexture = whiteTexture = nullptr;
    for (IDirect3DBaseTexture8*& held : heldTextures)
        held = nullptr;
    d3d = nullptr;
    device = nullptr;
    backBuffer = savedColourSurface = savedDepthSurface = nullptr;
    for (int k = 0; k < kRenderTargets; ++k) {
        renderTargetTextures[k] = nullptr;
        renderTargetSurfaces[k] = nullptr;
        renderTargetDepths[k] = nullptr;
        renderTargetViewports[k] = {0, 0, 0, 0, 0.0f, 1.0f};
    }
    std::memset(&caps, 0, sizeof caps);
    std::memset(&presentParams, 0, sizeof presentParams);
    viewport = savedViewport = {0, 0, 0, 0, 0.0f, 1.0f};
    triangleBuffer = nullptr;
    stage0Op = stage1Op = D3DTOP_MODULATE;
    window = nullptr;
    width = 1024;
    height = 768;
    aspectFactor = 1.0f;
    focal = 768.0f;
    nearPlane = 0.1f;
    farPlane = 3000.0f;
    renderTargetsOn = 0;
    renderTargetBaseSize = 256;
    std::memset(lights, 0, sizeof lights);
    drawObject = nullptr;
    stage0Texture = stage1Texture = kNoTexture;
    ambient[0] = ambient[1] = ambient[2] = 0.0f;

    SetDefaultProfile();
    secondTextureManager = new CTextureManager;
    secondTextureManager->SetRenderer(this);
    textureManager = new CTextureManager;
    textureManager->SetRenderer(this);
}

CRenderer::~CRenderer() {
    // A renderer dropped while its video mode is open still hands its device
    // resources back.
    if (adapter != -1 || device || d3d) ReleaseVideo();
    delete[] quadVertices;
    quadVertices = nullptr;
    // The managers may go only now: ReleaseVideo, called above, still uses both of them through
    // FreeImages and DeleteOwnedTextures.
    delete secondTextureManager;
    delete textureManager;
    if (gDefaultRenderer == this) gDefaultRenderer = nullptr;
}

// Opens a window, or resets the open device to a new size. Colour mode 1 asks SDL for 16 bits; any
// other value is turned into mode 2 with 24 bits. Returns 1 on success and 0 on failure.
// hasStencil is a request on entry and tells on return whether a stencil buffer was obtained.
int CRenderer::InitWindowed(int newWidth, int newHeight, int newColourMode) {
    if (!gDefaultRenderer) gDefaultRenderer = this;
    int bits = 16;
    if (newColourMode != 1) {
        newColourMode = 2;
        bits = 24;
    }
    if (!SDL_SetVideoMode(newWidth, newHeight, bits, VideoModeFlags())) return 0;
    window = WindowOfVideoMode();
    width = newWidth;
    height = newHeight;

    // A Direct3D object left without a device is reused rather than created again, so d3d is
    // tested on its own.
    bool firstOpening = adapter == -1 || !device;
    if (firstOpening && !d3d) {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) return 0;
    }

    LogStep("check");
    if (firstOpening) adapter = ChooseAdapter(d3d, newColourMode);

    LogStep("display mode");
    // Zeroed on every opening so that no field from an earlier fullscreen opening remains, such as
    // its presentation interval.
    std::memset(&presentParams, 0, sizeof presentParams);
    presentParams.Windowed = TRUE;
    presentParams.EnableAutoDepthStencil = TRUE;
    presentParams.SwapEffect = D3DSWAPEFFECT_FLIP;
    colourMode = newColourMode;
    D3DDISPLAYMODE mode;
    if (FAILED(d3d->GetAdapterDisplayMode(0, &mode))) {
        // A first opening that fails leaves no half-made Direct3D object that
        // the next opening would take for an open device.
        if (firstOpening) {
            ReleaseAndClear(d3d);
            adapter = -1;
        }
        return 0;
    }
    // In a window the back buffer follows the format of the current display mode, whatever colour
    // mode was asked for.
    presentParams.BackBufferFormat = mode.Format;
    backBufferFormat = mode.Format;

    LogStep("stencil buffer");
    bool stencilTaken = false;
    if (hasStencil &&
        SUCCEEDED(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, mode.Format, mode.Format, D3DFMT_D24S8))) {
        presentParams.AutoDepthStencilFormat = D3DFMT_D24S8;
        stencilTaken = true;
    }
    // Clearing hasStencil matters beyond this method: ClearFrame adds the stencil flag when it is
    // set, and Direct3D refuses a stencil clear when the depth buffer has no stencil bits.
    if (!stencilTaken) {
        hasStencil = 0;
        const D3DFORMAT depths[] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
        for (D3DFORMAT depth : depths) {
            if (SUCCEEDED(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, mode.Format, mode.Format, depth))) {
                presentParams.AutoDepthStencilFormat = depth;
                break;
            }
        }
    }

    presentParams.BackBufferWidth = UINT(width);
    presentParams.BackBufferHeight = UINT(height);
    presentParams.BackBufferCount = 1;
    presentParams.hDeviceWindow = window;
    // Screen captures lock the back buffer.
    presentParams.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Direct3D 8 takes only the default interval, 0, for a windowed device.
    presentParams.FullScreen_PresentationInterval = 0;
    LogStep("init");

    if (firstOpening) {
        textureManager->Destroy();
        LogStep("reset");
        d3d->GetDeviceCaps(UINT(adapter), D3DDEVTYPE_HAL, &caps);
        // The capabilities are read just before because CreateDevice derives its flags from them.
        // On failure d3d is released and adapter returns to -1, so the next call starts as a first
        // opening again.
        if (!CreateDevice(false, caps)) {
            ReleaseAndClear(d3d);
            adapter = -1;
            return 0;
        }
    } else {
        ReopenDevice();
    }

    if (renderTargetsOn) CreateRenderTargets(true);

    LogStep("get viewport");
    device->GetViewport(&viewport);
    LogStep("stating");
    // GetBackBuffer adds a reference that this class owns. It has to be released before any Reset,
    // which is why ReopenDevice and BeginScene both do so.
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);

    // Direct3D has lighting on by default in a new or reset device, so it is switched off after
    // each of them.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (DWORD stage = 0; stage < 2; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    }
    renderTarget = kBackBufferTarget;
    LogStep("success");
    return 1;
}

// Opens fullscreen, or resets the open device to a fullscreen mode. Two sizes are chosen
// separately: SDL's mode list gives the size of the screen mode, and Direct3D's list gives width
// and height, the size of the back buffer. Returns 1 on success and 0 on failure, and may lower
// the colour mode or clear hasStencil when the device can't provide them.
int CRenderer::InitFullscreen(int newWidth, int newHeight, int newColourMode) {
    for (CLight& light : lights)
        light.enabled = 0;
    if (!gDefaultRenderer) gDefaultRenderer = this;
    int bits = 16;
    if (newColourMode != 1) {
        newColourMode = 2;
        bits = 24;
    }

    // An answer of "every size" (or no list at all) leaves the requested size.
    ModeSize videoSize{newWidth, newHeight};
    SDL_Rect** sdlModes = SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_OPENGL);
    if (sdlModes && sdlModes != reinterpret_cast<SDL_Rect**>(-1)) {
        ModeChooser chooser(newWidth, newHeight);
        for (int i = 0; sdlModes[i]; ++i)
            chooser.Offer(sdlModes[i]->w, sdlModes[i]->h);
        videoSize = chooser.Chosen();
    }
    SDL_Surface* screen =
        SDL_SetVideoMode(videoSize.width, videoSize.height, bits, SDL_FULLSCREEN | VideoModeFlags());
    if (!screen) return 0;
    window = WindowOfVideoMode();

    bool firstOpening = adapter == -1 || !device;
    if (firstOpening && !d3d) {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) return 0;
    }

    // A fresh chooser, because the first one holds what SDL offered. If no mode can be listed, it
    // gives back the requested size.
    ModeChooser chooser(newWidth, newHeight);
    UINT modeCount = d3d->GetAdapterModeCount(0);
    for (UINT i = 0; i < modeCount; ++i) {
        D3DDISPLAYMODE mode;
        if (SUCCEEDED(d3d->EnumAdapterModes(0, i, &mode))) chooser.Offer(int(mode.Width), int(mode.Height));
    }
    width = chooser.Chosen().width;
    height = chooser.Chosen().height;

    if (firstOpening) adapter = ChooseAdapter(d3d, newColourMode);

    // The 24-bit mode drops to the 16-bit one when the hardware device refuses its format. This
    // has to come before the colour and depth formats are picked, since both follow from
    // colourMode.
    if (newColourMode == 2 &&
        FAILED(d3d->CheckDeviceType(UINT(adapter), D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE)))
        newColourMode = 1;
    format16 =
        SUCCEEDED(d3d->CheckDeviceType(UINT(adapter), D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE))
            ? D3DFMT_R5G6B5
            : D3DFMT_X1R5G5B5;
    format32 = D3DFMT_X8R8G8B8;
    colourMode = newColourMode;

    auto accepts = [&](D3DFORMAT format, D3DFORMAT depth) {
        return SUCCEEDED(d3d->CheckDepthStencilMatch(UINT(adapter), D3DDEVTYPE_HAL, format, format, depth));
    };
    D3DFORMAT colour = colourMode == 1 ? format16 : format32;
    // D3DFMT_UNKNOWN stands for "nothing accepted yet" and ends each loop at the first match.
    // Stencil formats are tried first if wanted; when none fits, hasStencil is cleared and the
    // plain depth formats follow. Mode 1 starts those with D16, the other mode with the deepest,
    // D32.
    D3DFORMAT depth = D3DFMT_UNKNOWN;
    if (hasStencil) {
        const D3DFORMAT stencils16[] = {D3DFMT_D24S8, D3DFMT_D15S1};
        const D3DFORMAT stencils24[] = {D3DFMT_D24S8};
        const D3DFORMAT* stencils = colourMode == 1 ? stencils16 : stencils24;
        int stencilCount = colourMode == 1 ? 2 : 1;
        for (int i = 0; i < stencilCount && depth == D3DFMT_UNKNOWN; ++i) {
            if (accepts(colour, stencils[i])) depth = stencils[i];
        }
    }
    if (depth == D3DFMT_UNKNOWN) {
        hasStencil = 0;
        const D3DFORMAT depths16[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};
        const D3DFORMAT depths24[] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
        const D3DFORMAT* depths = colourMode == 1 ? depths16 : depths24;
        for (int i = 0; i < 3 && depth == D3DFMT_UNKNOWN; ++i) {
            if (accepts(colour, depths[i])) depth = depths[i];
        }
    }
    if (colourMode == 1)
        depth16 = depth;
    else
        depth32 = depth;

    std::memset(&presentParams, 0, sizeof presentParams);
    presentParams.Windowed = FALSE;
    presentParams.EnableAutoDepthStencil = TRUE;
    presentParams.SwapEffect = D3DSWAPEFFECT_FLIP;
    presentParams.BackBufferFormat = colour;
    backBufferFormat = colour;
    presentParams.AutoDepthStencilFormat = depth;
    presentParams.BackBufferWidth = UINT(width);
    presentParams.BackBufferHeight = UINT(height);
    presentParams.BackBufferCount = 1;
    presentParams.hDeviceWindow = window;
    presentParams.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    presentParams.FullScreen_RefreshRateInHz = 0;
    // Values 1 to 3 present at most once per one, two or three vertical retraces. Any other value,
    // 0 included, presents at once without waiting.
    switch (values.GetValue("L")) {
    case 1:
        presentParams.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        break;
    case 2:
        presentParams.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_TWO;
        break;
    case 3:
        presentParams.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_THREE;
        break;
    default:
        presentParams.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        break;
    }

    if (firstOpening) {
        textureManager->Destroy();
        D3DCAPS8 deviceCaps;
        std::memset(&deviceCaps, 0, sizeof deviceCaps);
        d3d->GetDeviceCaps(UINT(adapter), D3DDEVTYPE_HAL, &deviceCaps);
        if (!CreateDevice(true, deviceCaps)) {
            ReleaseAndClear(d3d);
            adapter = -1;
            SDL_FreeSurface(screen);
            return 0;
        }
    } else {
        ReopenDevice();
    }

    if (renderTargetsOn) {
        // A reopening doesn't pass through CreateHelperResources, where sizes are also limited, so
        // they are held to the device's largest texture width here before the targets are made.
        int largest = values.GetValue("D");
        for (int& size : renderTargetSize) {
            if (size > largest) size = largest;
        }
        CreateRenderTargets(true);
    }

    viewport = {0, 0, DWORD(width), DWORD(height), 0.0f, 1.0f};
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (DWORD stage = 0; stage < 2; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    }
    renderTarget = kBackBufferTarget;

    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // ClearFrame also puts the texture stages in their starting state, so the first drawing finds
    // stage 0 modulating and stage 1 disabled. One cleared frame is shown before the render
    // targets are cleared in turn.
    ClearFrame();
    Present();
    ClearRenderTargets();
    return 1;
}

// The device of a first opening, with the capability values that follow
// from it. False when neither the hardware nor the reference device could be
// made.
bool CRenderer::CreateDevice(bool fullscreen, const D3DCAPS8& deviceCaps) {
    // Has to be set before CreateHelperResources runs below, because that limits the render target
    // sizes to this value.
    values.GetValueRef("D") = int(deviceCaps.MaxTextureWidth);
    gCapMultiTexture = deviceCaps.MaxSimultaneousTextures > 1;
    gCapDot3 = (deviceCaps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) != 0;
    gCapPixelShader14 = deviceCaps.PixelShaderVersion == D3DPS_VERSION(1, 4);

    DWORD flags;
    if (values.GetValue("R") != 0) {
        gHardwareVertexProcessing = 1;
        values.GetValueRef("T") = 1;
        // The major version (second byte) against 1.1: version 1 shaders are
        // below it and get software processing.
        DWORD major = (deviceCaps.VertexShaderVersion >> 8) & 0xFF;
        // A device with vertex shader 1.1 reports 0xFFFE0101, whose second byte is 1, so it takes
        // the software branch. 0xFFFE0200 gives 2 and gets hardware processing in fullscreen, or
        // mixed processing in a window.
        if (major >= 2) {
            flags = fullscreen ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_MIXED_VERTEXPROCESSING;
        } else {
            flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
            values.GetValueRef("T") = 0;
            gHardwareVertexProcessing = 0;
        }
    } else {
        flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        gHardwareVertexProcessing = 0;
        if (fullscreen) values.GetValueRef("T") = 0;
    }
    // Without this flag Direct3D 8 switches the calling thread's floating-point unit to single
    // precision, which would also reduce the accuracy of double arithmetic elsewhere in the
    // program.
    flags |= D3DCREATE_FPU_PRESERVE;
    values.GetValueRef("S") = (deviceCaps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) ? 1 : 0;

    if (!fullscreen) LogStep("create");
    if (FAILED(d3d->CreateDevice(UINT(adapter), D3DDEVTYPE_HAL, window, flags, &presentParams, &device))) {
        device = nullptr;
        if (!fullscreen) LogStep("PLANTAGE");
        // The reference device; gHardwareVertexProcessing keeps its value.
        if (FAILED(d3d->CreateDevice(UINT(adapter), D3DDEVTYPE_REF, window,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &presentParams, &device))) {
            device = nullptr;
            return false;
        }
    }
    SetDefaultDevice(device);
    if (!fullscreen) LogStep("vb");
    // A vertex of this format takes 24 bytes: 12 for the position, 4 for the colour and 8 for one
    // pair of texture coordinates. The 96 bytes thus hold 4 vertices. Being in the managed pool,
    // the buffer survives a Reset and is left alone by ReopenDevice and BeginScene.
    device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                               D3DPOOL_MANAGED, &triangleBuffer);
    if (!fullscreen) LogStep("vb shadow");
    CreateHelperResources();
    std::memset(lightDefined, 0, sizeof lightDefined);
    if (!fullscreen) LogStep("ok");
    return true;
}

// Tells the effects that the device is about to be reset, or that it has been. The two calls
// belong in pairs around Reset. Entry 0 is never visited, and entries 1 and 2 count only once
// effectPairCreated is set.
void CRenderer::ForEachEffect(bool lost) {
    for (int i = 1; i < kEffectEntries; ++i) {
        if ((i == 1 || i == 2) && !effectPairCreated) continue;
        if (!effects[i]) continue;
        if (lost)
            effects[i]->OnLostDevice();
        else
            effects[i]->OnResetDevice();
    }
}

// Opening again while open: the existing device is reset to the new
// presentation parameters; default-pool resources are made again.
void CRenderer::ReopenDevice() {
    // Direct3D 8 refuses a Reset while default-pool resources or references to the back buffer
    // remain, so all releases come first. The steps after Reset mirror those before it. The back
    // buffer and the render targets are not fetched again here; the Init methods do that once this
    // returns.
    CVertexBufferList::OnLostDevice(device);
    if (gHardwareVertexProcessing) CVertexBufferList::ReleaseBuffers(device);
    ReleaseAndClear(backBuffer);
    ReleaseRenderTargets(false);
    ForEachEffect(true);
    device->Reset(&presentParams);
    if (gHardwareVertexProcessing) CVertexBufferList::RestoreBuffers(device);
    CVertexBufferList::OnResetDevice(device);
    ForEachEffect(false);
    // Lights are device state, which a Reset discards.
    RestoreLights();
}

// Every target that exists, whatever `renderTargetCount` and `renderTargetsOn`
// say now: engine state 8 may have changed them since the targets were made.
void CRenderer::ReleaseRenderTargets(bool onlyWithTexture) {
    for (int k = 0; k < kRenderTargets; ++k) {
        if (onlyWithTexture && !renderTargetTextures[k]) continue;
        ReleaseAndClear(renderTargetTextures[k]);
        ReleaseAndClear(renderTargetSurfaces[k]);
        ReleaseAndClear(renderTargetDepths[k]);
    }
}

// checkFormat: the opening's form, which finds the formats and switches
// render targets off on any failure; without it (after a reset) the formats
// found before are used and failures are not examined.
void CRenderer::CreateRenderTargets(bool checkFormat) {
    // Limits the count to the size of the arrays, since renderTargetCount can be larger than
    // kRenderTargets.
    int count = renderTargetCount < kRenderTargets ? renderTargetCount : kRenderTargets;
    if (checkFormat) {
        const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R8G8B8};
        bool found = false;
        for (D3DFORMAT format : formats) {
            if (SUCCEEDED(d3d->CheckDeviceFormat(UINT(adapter), D3DDEVTYPE_HAL,
                                                 presentParams.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                                                 D3DRTYPE_TEXTURE, format))) {
                renderTargetFormat = format;
                found = true;
                break;
            }
        }
        if (!found) {
            renderTargetsOn = 0;
            return;
        }
    }
    // The pointers are overwritten without a release, so targets from before must already have
    // been released, as ReopenDevice and BeginScene do.
    for (int k = 0; k < count; ++k) {
        renderTargetTextures[k] = nullptr;
        renderTargetSurfaces[k] = nullptr;
        renderTargetDepths[k] = nullptr;
    }
    for (int k = 0; k < count; ++k) {
        UINT size = UINT(renderTargetSize[k]);
        bool ok = SUCCEEDED(device->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, renderTargetFormat,
                                                  D3DPOOL_DEFAULT, &renderTargetTextures[k]));
        if (!ok) renderTargetTextures[k] = nullptr;
        // The short circuit keeps a null texture from being used when its creation failed.
        // GetSurfaceLevel returns a reference of its own, so the surface is released separately
        // from the texture.
        ok = ok && SUCCEEDED(renderTargetTextures[k]->GetSurfaceLevel(0, &renderTargetSurfaces[k]));
        if (!renderTargetTextures[k]) renderTargetSurfaces[k] = nullptr;
        if (checkFormat) {
            const D3DFORMAT depths[] = {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
            bool depthFound = false;
            for (D3DFORMAT depth : depths) {
                if (SUCCEEDED(d3d->CheckDepthStencilMatch(UINT(adapter), D3DDEVTYPE_HAL, backBufferFormat,
                                                          renderTargetFormat, depth))) {
                    renderTargetDepthFormat = depth;
                    depthFound = true;
                    break;
                }
            }
            ok = ok && depthFound;
        }
        if (FAILED(device->CreateDepthStencilSurface(size, size, renderTargetDepthFormat, D3DMULTISAMPLE_NONE,
                                                     &renderTargetDepths[k]))) {
            renderTargetDepths[k] = nullptr;
            ok = false;
        }
        renderTargetViewports[k] = {0, 0, size, size, 0.0f, 1.0f};
        if (!ok && checkFormat) renderTargetsOn = 0;
    }
    // A failed target doesn't end the loop, and a single failure switches all targets off. If the
    // second of three fails, the first and third have been made by now and are released here as
    // well.
    if (checkFormat && !renderTargetsOn) ReleaseRenderTargets(false);
}

// Every render target starts cleared; selecting each leaves "J" at 13 after.
void CRenderer::ClearRenderTargets() {
    if (!renderTargetsOn) return;
    int count = renderTargetCount < kRenderTargets ? renderTargetCount : kRenderTargets;
    for (int k = 0; k < count; ++k) {
        // State 9 numbers the targets from 38, so target 0 is selected by 38 and target 2 by 40.
        // ClearFrame then works on the selected target, and the back buffer is selected again
        // after the loop.
        SetState(9, 38 + k);
        SetState(1, 1);
        ClearFrame();
    }
    SetState(9, kBackBufferTarget);
}

void CRenderer::CreateHelperResources() {
    // The sizes are derived from the base size once; later calls keep what is there and only apply
    // the limit. A base of 256 gives 128 for target 0 and 256 for the rest, and a device limit of
    // 128 would bring them all to 128.
    if (!renderTargetSizesFixed) {
        renderTargetSize[0] = renderTargetBaseSize / 2;
        for (int k = 1; k < kRenderTargets; ++k)
            renderTargetSize[k] = renderTargetBaseSize;
        renderTargetSizesFixed = 1;
    }
    int largest = values.GetValue("D");
    for (int& size : renderTargetSize) {
        if (size > largest) size = largest;
    }
    if (!device) return;

    // All three formats use two bytes per pixel, so one fill serves whichever is accepted. All
    // bits clear is black and all bits set is white in each of them.
    const D3DFORMAT formats[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4};
    IDirect3DTexture8** targets[2] = {&blackTexture, &whiteTexture};
    const uint8_t fill[2] = {0x00, 0xFF};
    for (int t = 0; t < 2; ++t) {
        IDirect3DTexture8*& texture = *targets[t];
        // CreateTexture overwrites the pointer, so a texture from an earlier call is released
        // first.
        ReleaseAndClear(texture);
        for (D3DFORMAT format : formats) {
            if (SUCCEEDED(device->CreateTexture(16, 16, 1, 0, format, D3DPOOL_MANAGED, &texture))) break;
            texture = nullptr;
        }
        if (!texture) continue;
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) continue;
        // 16 rows of 16 two-byte pixels.
        for (int row = 0; row < 16; ++row)
            std::memset(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, fill[t], 32);
        texture->UnlockRect(0);
    }
}

void CRenderer::FreeHelperResources() {
    ReleaseAndClear(blackTexture);
    ReleaseAndClear(whiteTexture);
}

void CRenderer::FreeImages() {
    lightmaps.Clear();
    secondTextureManager->Destroy();
}

void CRenderer::DeleteOwnedTextures() {
    textureManager->DeleteByOwner();
}

// Starts a frame and returns true only if a scene was begun, which EndFrame must then end. On
// false the frame is to be skipped. The frame counters are zeroed in either case.
bool CRenderer::BeginScene() {
    frameVertexCount = 0;
    frameTriangleCount = 0;
    if (!device) return false;
    HRESULT cooperative = device->TestCooperativeLevel();
    // The device was lost and can now be reset. A device that is still lost gives a different code
    // and falls through to the test near the end, so frames are skipped until it can be reset.
    if (cooperative == D3DERR_DEVICENOTRESET) {
        LogStep("effect on lost");
        ForEachEffect(true);
        CVertexBufferList::OnLostDevice(device);
        // The handles are zeroed after deletion so that a shader from before the reset can't be
        // selected or deleted a second time.
        for (DWORD& shader : pixelShaders) {
            if (shader) device->DeletePixelShader(shader);
            shader = 0;
        }
        if (tweenShader) device->DeleteVertexShader(tweenShader);
        tweenShader = 0;

        LogStep("vb release");
        if (gHardwareVertexProcessing) CVertexBufferList::ReleaseBuffers(device);
        ReleaseAndClear(backBuffer);
        LogStep("snd release");
        ReleaseRenderTargets(true);

        LogStep("reset");
        // Uses the parameters stored by the last opening, so the size, formats and window stay the
        // same.
        HRESULT reset = device->Reset(&presentParams);
        if (FAILED(reset)) {
            LogStep("ERROR");
            if (reset == D3DERR_DRIVERINTERNALERROR)
                LogStep("drvier error");
            else if (reset == D3DERR_INVALIDCALL)
                LogStep("invalid call");
            else if (reset == D3DERR_OUTOFVIDEOMEMORY)
                LogStep("memory");
            else if (reset == D3DERR_DEVICELOST)
                LogStep("lost");
        }

        LogStep("effect on reset");
        ForEachEffect(false);
        // Reset brings back the default states and drops the back buffer reference's target, so
        // the reference, the lighting switch and the filters of stage 0 are set up again.
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);

        LogStep("vb restore");
        if (gHardwareVertexProcessing) CVertexBufferList::RestoreBuffers(device);
        CVertexBufferList::OnResetDevice(device);
        LogStep("snd restore");

        // The formats found at opening still apply, hence false. The new targets have undefined
        // contents, so they are cleared before anything can sample them.
        if (renderTargetsOn) {
            CreateRenderTargets(false);
            ClearRenderTargets();
        }
        RestoreLights();
        // The frame that found the device ready again is skipped.
        return false;
    }
    if (cooperative != D3D_OK) return false;
    device->BeginScene();
    return true;
}

// Clears the current target to black and its depth to 1.0, the farthest value, so that with a
// less-or-equal test anything in range can be drawn. It also resets the texture stages: stage 0
// multiplies texture by vertex colour and stage 1 is off, with its arguments ready for when an
// operation is set.
void CRenderer::ClearFrame() {
    if (!device) return;
    DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (hasStencil) flags |= D3DCLEAR_STENCIL;
    device->Clear(0, nullptr, flags, 0, 1.0f, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}

void CRenderer::EndFrame() {
    // Flushed while the current render target is still selected, so waiting triangles land where
    // they were meant to go and not in the back buffer.
    FlushQuads();
    if (!device) return;
    if (renderTarget != kBackBufferTarget) {
        renderTarget = kBackBufferTarget;
        // The saved surfaces are references held while a render target is selected. They are put
        // back first and released afterwards, as the device keeps its own reference to what it
        // draws into.
        device->SetRenderTarget(savedColourSurface, savedDepthSurface);
        device->SetViewport(&savedViewport);
        ReleaseAndClear(savedColourSurface);
        ReleaseAndClear(savedDepthSurface);
    }
    device->EndScene();
}

void CRenderer::Present() {
    if (device) device->Present(nullptr, nullptr, nullptr, nullptr);
}

// Draws the waiting vertices in one call and empties the batch. If there is no device or no vertex
// array, the count is left as it is.
void CRenderer::FlushQuads() {
    if (quadCount <= 0 || !quadVertices || !device) return;
    // In Direct3D 8 a vertex format code passed here selects the fixed pipeline. These positions
    // are already in screen coordinates, so no transform is applied.
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // quadCount is passed as the number of triangles: a count of 2 reads 6 vertices. Each takes 28
    // bytes, 16 for the position, 4 for the colour and 8 for the texture coordinates, so that is
    // 168 bytes.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(quadCount), quadVertices, 28);
    quadCount = 0;
}

// Closes the video mode. Whatever was made from the device goes first, then the device, then the
// Direct3D object that made it. The texture managers themselves stay alive, so the same renderer
// can be opened again.
void CRenderer::ReleaseVideo() {
    LogStep("free video");
    FreeHelperResources();
    CVertexBufferList::ReleaseBuffers(device);
    CVertexBufferList::RemoveDevice(device);

    for (int i = 1; i < kEffectEntries; ++i)
        ReleaseAndClear(effects[i]);
    effectPairCreated = 0;
    // They pointed at effects released just now.
    activeEffect = activeEffect2 = nullptr;

    LogStep("textures & lightmaps");
    FreeImages();
    DeleteOwnedTextures();

    LogStep("vb basic");
    ReleaseAndClear(triangleBuffer);
    ReleaseAndClear(backBuffer);
    // Not null only when a render target was still selected, since EndFrame otherwise releases
    // both saved surfaces.
    ReleaseAndClear(savedColourSurface);
    ReleaseAndClear(savedDepthSurface);
    ReleaseRenderTargets(false);
    // Shader handles belong to the device going away.
    pixelShaders[0] = pixelShaders[1] = 0;
    tweenShader = 0;

    // Compared before the release, because ReleaseAndClear sets device to null and the match would
    // then be lost.
    if (gDefaultDevice == device) gDefaultDevice = nullptr;
    ReleaseAndClear(device);
    ReleaseAndClear(d3d);
    // Makes the next Init call a first opening, which creates a new device.
    adapter = -1;
}
