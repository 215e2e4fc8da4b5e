#pragma once
// The engine's one renderer: it owns the Direct3D object and device, opens the
// video mode in a window or full screen, keeps the named values and the engine
// state switch, and runs the frame. A client frame is BeginScene; only when
// that returned true: ClearFrame, projection, view, lights, the draws,
// EndFrame, Present. Main thread only.
#include <cstdint>

#include "d3d8/d3d8.h"
#include "d3d8/d3dx8.h"
#include "engine/Lights.h"
#include "engine/LinkedList.h"
#include "engine/Math3D.h"
#include "engine/NamedValues.h"
#include "engine/TextureManager.h"

class CVertexBuffer;
class CObject3D;
struct DrawContext;
struct DrawCall;
struct CFace3D;
struct CImage;

// A lightmap of the renderer's table; nothing adds to it.
struct CLightmap {
    int32_t texture;
};

const int kRenderTargets = 10;
const int kEffectEntries = 20; // entries 1 to 19; entry 0 is not used
const int kBackBufferTarget = 13;
const int kNoTexture = -555;
const int kQuadBatchBytes = 43008;

class CRenderer {
  public:
    CRenderer();
    ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // Both give 1 on success and 0 on failure; colourMode 1 is 16-bit colour,
    // anything else 24-bit. Opening again while open resets the device.
    int InitWindowed(int width, int height, int colourMode);
    int InitFullscreen(int width, int height, int colourMode);
    void ReleaseVideo();

    // False when the frame must not be drawn: device lost, or reset just now.
    bool BeginScene();
    void ClearFrame();
    void EndFrame();
    void Present();

    void CreateHelperResources();
    void FreeHelperResources();
    void FreeImages();

    // Named values and the engine state switch.
    void SetDefaultProfile();
    void SetState(int state, int value);
    void ChooseTechniques();

    // 2D quads in screen pixels, drawn at once or, while batching is on
    // (engine state 27), queued for FlushQuads. Colours are 0 to 1.
    void DrawQuad(float x, float y, float w, float h, float uLeft, float vTop, float uRight, float vBottom,
                  float r, float g, float b);
    void DrawQuadAlpha(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                       float vBottom, float r, float g, float b, float a);
    void FlushQuads();

    // Draw objects from meshes, sorted into ranges by texture and layer; null
    // when the mesh has no faces or needs more than 16-bit indices reach.
    CVertexBuffer* BuildVertexBuffers(CObject3D* mesh, uint32_t flags, CLightmap* lightmapTable);
    CVertexBuffer* CreateVertexBuffers(CObject3D* mesh, uint32_t flags);
    // Draws `drawObject` (between BeginScene and EndFrame) with the world
    // transform and stage textures the caller set.
    void DrawObject();
    // Texture numbers: 0 and up the main manager's textures, -1 to -10 the
    // render targets 0 to 9; any other number binds no texture.
    void SetTexture(int number);
    void SetTexture1(int number);
    // A square texture of `size` (at most "D") from a square picture of
    // pictureSize x pictureSize 32-bit pixels; "X" adds the mip chain, "Y"
    // clamping. Gives the texture number.
    int CreateTexture(int size, const uint8_t* pixels, int pictureSize, int flags);
    // The same from a picture as ReadPNG gives it: its own width and height
    // are sampled (a grey picture as opaque grey), stretched over the square.
    int CreateTexture(int size, const CImage& picture, int flags);
    // One mesh face in its own colour, with the transforms and states current.
    void DrawTriangle(const CFace3D* face);

    // Lights, kept so that a reset can set them on the device again.
    void SetPointLight(int index, float x, float y, float z, float r, float g, float b, float attenuation,
                       float range);
    void SetDirectionalLight(int index, float dx, float dy, float dz, float r, float g, float b);
    void EnableLight(int index);
    void DisableLight(int index);
    void RestoreLights();
    // The nearest switched-on light among slots 0 to 63 (the lowest index of
    // equal distances), or -1.
    int FindNearestLight(float x, float y, float z);
    int FindNearestLightExcept(int except, float x, float y, float z);
    void SetAmbient(float r, float g, float b);
    // The texture's material, made on first use; null for a free number.
    CMaterial* GetMaterial(int number);

    void SetWorldTransform(CMatrix matrix);
    // The engine's y runs the other way from the device's view space.
    void SetViewTransform(CMatrix matrix);
    // Clears world and view, then sets the projection of the focal length.
    void SetProjection();
    void SetViewport();
    // The world point under a screen pixel at view depth 1.
    CVector3 ScreenToWorld(float x, float y);
    // Writes the back buffer as the first free "<prefix>NNNN.png".
    void SaveScreenshot(const char* prefix);

    // The shadow-volume way of drawing `drawObject` (flag 0x1000): the volume
    // stretched away from light `shadowLight` and counted into the stencil
    // buffer by the way the named value "F" chooses, colour and depth left
    // alone. True when the drawing's restore of stage states must follow,
    // false when the draw ended at once (an effect that cannot be made, or
    // an object that "H" culls behind the near plane).
    bool DrawShadowVolume();

    void SetTextureOwner(const char* tag);
    void DeleteOwnedTextures();
    bool TextureExists(int number);
    void DeleteTexture(int number);

    CNamedValueTable values;
    int renderTarget;
    int state20Value;
    uint8_t hasStencil;
    int renderTargetCount;
    uint8_t lightDefined[kLightSlots];
    CLinkedList<CLightmap> lightmaps;
    uint8_t specularOn;
    int state25Value, state26Value;
    int frameVertexCount, frameTriangleCount;
    int renderTargetSize[kRenderTargets];
    uint8_t renderTargetSizesFixed;
    CTextureManager* textureManager;
    CTextureManager* secondTextureManager;
    DWORD pixelShaders[2];
    DWORD tweenShader;
    int quadCount;
    uint8_t* quadVertices;
    ID3DXEffect* activeEffect;
    ID3DXEffect* activeEffect2;
    ID3DXEffect* effects[kEffectEntries];
    uint8_t effectPairCreated;
    int adapter;
    int colourMode;
    D3DFORMAT backBufferFormat;
    D3DFORMAT renderTargetFormat;
    D3DFORMAT renderTargetDepthFormat;
    D3DFORMAT format16, depth16, format32, depth32;
    IDirect3DTexture8* blackTexture;
    IDirect3DTexture8* whiteTexture;
    IDirect3DBaseTexture8* heldTextures[6];
    IDirect3D8* d3d;
    IDirect3DDevice8* device;
    IDirect3DSurface8* backBuffer;
    IDirect3DSurface8* savedColourSurface;
    IDirect3DSurface8* savedDepthSurface;
    IDirect3DTexture8* renderTargetTextures[kRenderTargets];
    IDirect3DSurface8* renderTargetSurfaces[kRenderTargets];
    IDirect3DSurface8* renderTargetDepths[kRenderTargets];
    D3DVIEWPORT8 renderTargetViewports[kRenderTargets];
    D3DCAPS8 caps;
    D3DPRESENT_PARAMETERS presentParams;
    D3DVIEWPORT8 viewport;
    D3DVIEWPORT8 savedViewport;
    IDirect3DVertexBuffer8* triangleBuffer;
    int stage0Op, stage1Op;
    HWND window;
    int width, height;
    float aspectFactor;
    float focal;
    float nearPlane, farPlane;
    uint8_t renderTargetsOn;
    int renderTargetBaseSize;
    CLight lights[kLightSlots];
    CVertexBuffer* drawObject;
    int stage0Texture, stage1Texture;
    float ambient[3];

  private:
    bool DrawTwoTextures(DrawContext& c, const DrawCall& call, bool range);
    bool DrawEnvironmentMapped(DrawContext& c, const DrawCall& call);
    bool DrawOwnEffect(DrawContext& c, const DrawCall& call);
    bool DrawRanges(DrawContext& c);
    bool DrawLightmapBump(DrawContext& c, int firstLayer, int lastLayer);
    bool DrawThreeLight(DrawContext& c, int firstLayer, int lastLayer);
    bool CreateDevice(bool fullscreen, const D3DCAPS8& deviceCaps);
    void ReopenDevice();
    void CreateRenderTargets(bool checkFormat);
    void ReleaseRenderTargets(bool onlyWithTexture);
    void ForEachEffect(bool lost);
    void ClearRenderTargets();
    void SetTarget(int code);
    void ApplyLight(int index);
    void BindStage(DWORD stage, int number);
};

// The Direct3D texture of a number, null when the manager has none.
IDirect3DTexture8* GetTextureInterface(CTextureManager* manager, int number);
// 1 when the file opens for reading.
int FileExists(const char* path);
// A colour component 0 to 1 as a byte: times 255, truncated toward zero, its
// low 8 bits (1.5 gives 126); NaN and products beyond 32 bits give 0.
uint8_t ColourByte(float component);

// The first renderer that opened a video mode, and the first device given to
// `SetDefaultDevice`: draw objects without their own use them.
extern CRenderer* gDefaultRenderer;
extern IDirect3DDevice8* gDefaultDevice;
extern uint8_t gCapMultiTexture;
extern uint8_t gCapDot3;
extern uint8_t gCapPixelShader14;
// 1 when the device was asked for mixed or hardware vertex processing; draw
// objects choose their buffer pools by it.
extern uint8_t gHardwareVertexProcessing;
// The engine log; off, and nothing turns it on.
extern uint8_t gLogEnabled;

void SetDefaultDevice(IDirect3DDevice8* device);
// Appends the text and a line feed to "lib3d_log.txt".
void Log3D(const char* text);
