#pragma once
// The device: Direct3D's semantics over one small back-end interface.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "D3D8Objects.h"

namespace d3d8 {

constexpr int kStages = 8;

struct LightSlot {
    D3DLIGHT8 light;
    bool enabled;
};

// Everything a draw depends on besides the resources: copyable, so that an
// effect runtime can keep a copy and put it back.
struct DeviceState {
    DWORD renderStates[D3DRS_STATE_COUNT];
    DWORD stageStates[kStages][D3DTSS_STATE_COUNT];
    D3DMATRIX world, view, projection;
    D3DMATRIX textureTransforms[kStages];
    D3DVIEWPORT8 viewport;
    D3DMATERIAL8 material;
    std::map<DWORD, LightSlot> lights;
    DWORD vertexShader = 0;
    DWORD pixelShader = 0;
};

// One input register of a vertex program: where its data lies.
struct ProgramInput {
    int stream;
    DWORD reg;
    DWORD type; // D3DVSDT_*
    UINT offset;
};

// A vertex shader made by CreateVertexShader. Without a function the
// fixed-function pipeline reads the registers the declaration names; with one,
// the program reads each declared register as a generic attribute.
struct VertexShaderDecl {
    VertexLayout layout; // stream 0 elements, plus position2/normal2 of stream 1
    bool hasFunction = false;
    std::string program; // ARB_vertex_program text
    std::vector<ProgramInput> inputs;
    unsigned long id = 0; // unique for the process: back ends key their copies by it
};

struct PixelShaderProgram {
    bool live = false;
    std::string program; // ARB_fragment_program text
    unsigned long id = 0;
};

// The words of a program as CreateVertexShader and CreatePixelShader take
// it, read back: false when they are not in the layer's encoding.
bool DecodeProgram(const DWORD* words, DWORD version, std::string* text);

// One draw as the back end receives it: vertices already located in memory.
struct DrawCommand {
    D3DPRIMITIVETYPE type;
    UINT primitiveCount;
    UINT vertexCount;     // number of elements the primitives consume
    const BYTE* vertices; // first vertex of the window the indices refer to
    UINT stride;
    const BYTE* vertices2 = nullptr; // stream 1 (tweening)
    UINT stride2 = 0;
    UINT firstVertex; // indices are relative to `vertices`; this many vertices exist from it
    UINT windowVertexCount;
    const void* indices = nullptr; // null: vertices in order
    bool indices32 = false;
    VertexLayout layout;
    const DeviceState* state;
    const VertexShaderDecl* vertexProgram = nullptr; // null: fixed function
    const PixelShaderProgram* pixelProgram = nullptr; // null: the stage states
    const float (*vertexConstants)[4] = nullptr;
    const float (*pixelConstants)[4] = nullptr;
    TextureImpl* textures[kStages];
    SurfaceImpl* colour;
    SurfaceImpl* depth;
};

struct ClearCommand {
    DWORD count;
    const D3DRECT* rects;
    DWORD flags;
    D3DCOLOR colour;
    float z;
    DWORD stencil;
    D3DVIEWPORT8 viewport;
    SurfaceImpl* colourTarget;
    SurfaceImpl* depthTarget;
};

class BackEnd {
  public:
    virtual ~BackEnd() = default;
    // Makes the back buffer's and depth buffer's storage; false when the back
    // end cannot draw (no OpenGL video mode).
    virtual bool Open(SurfaceImpl* backBuffer, SurfaceImpl* depth) = 0;
    virtual void Close() = 0;
    virtual void Clear(const ClearCommand& command) = 0;
    virtual void Draw(const DrawCommand& command) = 0;
    virtual void Present(SurfaceImpl* backBuffer) = 0;
    // Copies what was drawn into a colour surface into its system-memory copy.
    virtual void ReadPixels(SurfaceImpl* surface) = 0;
    // The stencil values of a rectangle of a depth surface, rows from the top,
    // into out (width x height bytes); false when the back end keeps none.
    virtual bool ReadStencil(SurfaceImpl* depth, const RECT& rect, uint8_t* out) {
        (void)depth, (void)rect, (void)out;
        return false;
    }
    // Forgets the back end's objects of a resource that is going away.
    virtual void ForgetSurface(SurfaceImpl* surface) = 0;
    virtual void ForgetTexture(TextureImpl* texture) = 0;
    virtual unsigned long GlCalls() const { return 0; }
    // The window's size, for presentation parameters that leave it at 0.
    virtual void WindowSize(UINT* width, UINT* height) { (void)width, (void)height; }
    D3D8Counters counters;
};

std::unique_ptr<BackEnd> MakeRecordingBackEnd();
std::unique_ptr<BackEnd> MakeOpenGLBackEnd(); // null when no OpenGL video mode is open

class Direct3DImpl;

class DeviceImpl final : public IDirect3DDevice8, public Object {
  public:
    DeviceImpl(Direct3DImpl* owner, D3DDEVTYPE type, DWORD behaviour, std::unique_ptr<BackEnd> backEnd,
               bool record);
    // Second step of creation: the swap chain of the parameters.
    HRESULT Initialise(D3DPRESENT_PARAMETERS* params);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* colour, IDirect3DSurface8* depth) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** colour) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** depth) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT ValidateDevice(DWORD* passes) override;
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                               DWORD usage) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT GetPixelShader(DWORD* handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertex) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride) override;

    // Layer controls.
    enum class Cooperation { Ready, Lost, NotReset };
    void Lose() { cooperation_ = Cooperation::Lost; }
    void Regain() {
        if (cooperation_ == Cooperation::Lost) cooperation_ = Cooperation::NotReset;
    }
    std::vector<std::string> callLog;
    bool record;
    BackEnd* Back() { return backEnd_.get(); }
    SurfaceImpl* DepthTarget() { return depthTarget_; }
    D3DCAPS8 caps;
    // Live resources of the default pool: Reset refuses while any remains.
    int defaultPoolResources = 0;
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // For an effect runtime: every fixed-function state at once, to keep
    // before the passes of a technique set theirs and to put back after them
    // (bound textures and streams go through GetTexture and SetTexture).
    const DeviceState& State() const { return state_; }
    void RestoreState(const DeviceState& saved) { state_ = saved; }
    // Makes sure the copy of a colour surface holds what the back end drew.
    void SyncToMemory(SurfaceImpl* surface);
    bool SwapChainLockable() const { return (params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0; }

  protected:
    void Destroy() override;
    Keep Keeping() const override { return Keep::Forever; } // its resources point to it

  private:
    void SetDefaults();
    void ReleaseBindings();
    HRESULT MakeSwapChain(D3DPRESENT_PARAMETERS* params);
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const BYTE* vertices, UINT stride,
                 UINT firstVertex, UINT windowVertices, const void* indices, bool indices32,
                 const char* method);
    template <class T> static void Rebind(T*& slot, T* value);

    Direct3DImpl* owner_;
    DWORD behaviour_;
    std::unique_ptr<BackEnd> backEnd_;
    D3DPRESENT_PARAMETERS params_{};
    Cooperation cooperation_ = Cooperation::Ready;
    bool inScene_ = false;
    DeviceState state_;
    SurfaceImpl* backBuffer_ = nullptr;
    SurfaceImpl* autoDepth_ = nullptr;
    SurfaceImpl* colourTarget_ = nullptr;
    SurfaceImpl* depthTarget_ = nullptr;
    TextureImpl* textures_[kStages] = {};
    VertexBufferImpl* streams_[2] = {};
    UINT strides_[2] = {};
    IndexBufferImpl* indices_ = nullptr;
    UINT baseVertex_ = 0;
    std::map<DWORD, VertexShaderDecl> vertexShaders_;
    DWORD nextShaderHandle_ = 1; // odd: vertex-format codes are even
    std::vector<PixelShaderProgram> pixelShaders_;
    float vsConstants_[96][4] = {};
    float psConstants_[8][4] = {};
};

class Direct3DImpl final : public IDirect3D8, public Object {
  public:
    explicit Direct3DImpl(const D3D8Profile& profile) : profile(profile) {}
    ULONG AddRef() override;
    ULONG Release() override;
    UINT GetAdapterCount() override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;
    // The profile as it was when the object was made.
    D3D8Profile profile;
    void FillCaps(D3DDEVTYPE type, UINT adapter, D3DCAPS8* caps) const;
    bool AcceptsTexture(D3DFORMAT format) const;
    bool AcceptsRenderTarget(D3DFORMAT format) const;
    bool AcceptsDepth(D3DFORMAT format) const;
    bool AcceptsBackBuffer(D3DFORMAT format) const;

  protected:
    void Destroy() override {}
    Keep Keeping() const override { return Keep::Forever; } // its devices point to it
};

DeviceImpl* AsDevice(IDirect3DDevice8* device);

} // namespace d3d8
