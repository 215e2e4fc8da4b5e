#pragma once
// Controls of the Direct3D 8 layer that Direct3D itself does not have: which
// back end draws, the capability profile the device reports (tests change it
// to reach the engine's fallbacks), simulated device loss, and the record of
// device calls that tests read.
#include <string>
#include <vector>

#include "d3d8.h"

enum class D3D8BackEndKind {
    OpenGL,    // draws into SDL's current OpenGL video mode
    Recording, // draws nothing; keeps surfaces in memory, needs no display
};

// What the adapter and its devices report and accept. Read by Direct3DCreate8
// and the objects it makes; change it before Direct3DCreate8.
struct D3D8Profile {
    D3D8BackEndKind backEnd = D3D8BackEndKind::OpenGL;
    bool direct3DAvailable = true;     // false: Direct3DCreate8 gives null
    bool hardwareDeviceFails = false;  // CreateDevice(D3DDEVTYPE_HAL) fails
    bool referenceDeviceFails = false; // CreateDevice(D3DDEVTYPE_REF) fails
    bool displayModeFails = false;     // GetAdapterDisplayMode fails
    UINT adapterCount = 1;
    D3DFORMAT displayFormat = D3DFMT_X8R8G8B8;
    UINT displayWidth = 1024;
    UINT displayHeight = 768;
    // Full-screen modes listed by EnumAdapterModes, in this order.
    std::vector<D3DDISPLAYMODE> modes = {{640, 480, 60, D3DFMT_X8R8G8B8},  {800, 600, 60, D3DFMT_X8R8G8B8},
                                         {1024, 768, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5},
                                         {800, 600, 60, D3DFMT_R5G6B5},    {1024, 768, 60, D3DFMT_R5G6B5}};
    // Formats accepted for back buffers and display modes (CheckDeviceType).
    std::vector<D3DFORMAT> backBufferFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    // Formats accepted for textures (CheckDeviceFormat, CreateTexture).
    std::vector<D3DFORMAT> textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                             D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
    // Formats accepted for render-target textures.
    std::vector<D3DFORMAT> renderTargetFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    // Depth formats accepted (CheckDepthStencilMatch, CreateDepthStencilSurface).
    std::vector<D3DFORMAT> depthFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16};
    DWORD maxTextureWidth = 2048;
    DWORD maxTextureHeight = 2048;
    DWORD maxSimultaneousTextures = 4;
    bool dot3 = true;
    bool mipmapLodBias = true;
    DWORD vertexShaderVersion = D3DVS_VERSION(1, 1);
    DWORD pixelShaderVersion = D3DPS_VERSION(0, 0);
    DWORD maxActiveLights = 8;
    // Keep a record of device calls (D3D8CallLog); on by default only for the
    // recording back end.
    bool recordCalls = false;
};

// The profile in force; D3D8ResetProfile puts the defaults back.
D3D8Profile& D3D8GetProfile();
void D3D8ResetProfile();

// A profile for tests without a display: the defaults with the recording back
// end and the call record on.
void D3D8UseRecordingBackEnd();

// Simulated device loss: after D3D8LoseDevice, TestCooperativeLevel and
// Present answer D3DERR_DEVICELOST and Reset fails with it; after
// D3D8RegainDevice they answer D3DERR_DEVICENOTRESET until Reset succeeds.
void D3D8LoseDevice(IDirect3DDevice8* device);
void D3D8RegainDevice(IDirect3DDevice8* device);

// The device calls made since the device was created or the record cleared,
// one text per call: the method's name and its arguments in order
// ("SetRenderState(ZENABLE, 1)"); state names without their D3DRS_ / D3DTSS_ /
// D3DTS_ prefix, other values as decimal numbers, floats with %g, resources
// and pointers as "null" or "ptr".
std::vector<std::string> D3D8CallLog(IDirect3DDevice8* device);
void D3D8ClearCallLog(IDirect3DDevice8* device);
// The names the record prints for states ("ZENABLE", "COLOROP").
const char* D3D8RenderStateName(D3DRENDERSTATETYPE state);
const char* D3D8StageStateName(D3DTEXTURESTAGESTATETYPE state);

// What the back end did, counted since the device was made.
struct D3D8Counters {
    unsigned long draws = 0;      // draw calls that reached the back end
    unsigned long primitives = 0; // primitives in them
    unsigned long clears = 0;
    unsigned long presents = 0;
    unsigned long uploads = 0; // texture levels handed to the back end
    unsigned long glCalls = 0; // OpenGL calls made (OpenGL back end)
};
D3D8Counters D3D8GetCounters(IDirect3DDevice8* device);

// The stencil values of a rectangle of the device's depth-stencil surface in
// use, rows from the top, width x height bytes into `values`. False (values
// empty) when that surface has no stencil bits, the rectangle is empty or not
// within it, or the back end keeps no stencil (the recording back end).
bool D3D8ReadStencil(IDirect3DDevice8* device, const RECT& rect, std::vector<uint8_t>& values);

// Objects of the layer that still hold references (the Direct3D object,
// devices and resources), for leak checks in tests.
int D3D8LiveObjectCount();

// Programs as the layer's CreateVertexShader and CreatePixelShader take them:
// the version word (D3DVS_VERSION(1, 1) or D3DPS_VERSION(1, 4)), the byte
// length of the ARB program text (ARB_vertex_program or ARB_fragment_program),
// the text four bytes to a word, then the end word 0x0000FFFF.
std::vector<DWORD> D3D8EncodeProgram(DWORD version, const std::string& arbText);

// A window handle for CreateDevice from SDL's window-manager information; the
// layer keeps it but never uses it. Takes the SDL_SysWMinfo filled by
// SDL_GetWMInfo (passed as a pointer to keep the X11 headers out of here).
HWND D3D8WindowFromSdl(const void* sdlSysWmInfo);
