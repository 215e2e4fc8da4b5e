#pragma once
// The engine's draw object: one vertex buffer in one of twenty vertex formats,
// its 16-bit index buffer, optional extra streams, optional system-memory
// copies (kept while the device does hardware vertex processing, so that
// default-pool buffers can be rebuilt after a reset) and optionally an effect
// made from a shader script. Every object with buffers is registered in
// `CVertexBufferList`. Main thread only.
#include <cstdint>

#include "d3d8/d3d8.h"
#include "d3d8/d3dx8.h"
#include "engine/LinkedList.h"

class CRenderer;
class CObject3D;
class CShaderScript;

// One range of an object's index buffer, drawn with its own textures and
// blending (layer 0 opaque, 1 alpha-blended, 2 added).
struct CDrawRange {
    int32_t firstIndex;
    int32_t endIndex;
    int32_t minVertex;
    int32_t vertexEnd; // negative: vertices 0 to drawVertexCount
    int16_t texture0;
    int16_t texture1;
    int16_t texture2;
    int16_t texture3;
    int16_t layer;
};

// Flags of a draw object.
enum : uint32_t {
    kVbDiffuse = 0x2,
    kVbUv = 0x4,
    kVbNormal = 0x8,
    kVbUv1 = 0x40,
    kVbUvFromVertices = 0x80,
    kVbTransformed = 0x100,
    kVbFormat6 = 0x200,
    kVbThreeSets = 0x400,
    kVbSecondTexture = 0x800,
    kVbShadowVolume = 0x1000,
    kVbKeepVertexMap = 0x2000,
    kVbEffect = 0x4000,
    kVbBlended = 0x8000,
    kVbHandedness = 0x40000,
    kVbTweened = 0x80000,
    kVbStatic = 0x200000,
};

class CVertexBuffer {
  public:
    CVertexBuffer();
    // The registry must never hold a dangling object: deleting one releases it.
    ~CVertexBuffer();
    CVertexBuffer(const CVertexBuffer&) = delete;
    CVertexBuffer& operator=(const CVertexBuffer&) = delete;

    void ClearTextures();
    void SetRenderer(CRenderer* renderer);
    HRESULT Create(int vertices, int indices, int extraStreams);
    HRESULT CreateSimple(int vertices, int indices);
    HRESULT LockVertices();
    void UnlockVertices();
    HRESULT LockIndices();
    void UnlockIndices();

    void SetPosition(int vertex, float x, float y, float z);
    void SetNormal(int vertex, float x, float y, float z);
    void SetDiffuse(int vertex, float r, float g, float b);
    void SetDiffuseAlpha(int vertex, float r, float g, float b, float a);
    void SetTexCoord0(int vertex, float u, float v);
    void SetTexCoord1(int vertex, float u, float v);
    void SetTexCoord2(int vertex, float u, float v);
    void SetTexCoord3(int vertex, float u, float v);
    void SetBlendWeight(int vertex, int j, float weight);
    void SetBlendIndex(int vertex, int j, uint8_t index);
    void SetTriangle(int triangle, uint16_t a, uint16_t b, uint16_t c);

    void FromObject(CObject3D* mesh, uint32_t flags);
    void ShadowFromObject(CObject3D* mesh, uint32_t flags);

    void SetViewProjParam(const char* name);
    void SetWorldParam(const char* name);
    void SetVectorParam(const char* name, float x, float y, float z);
    void SetFloatParam(const char* name, float v);
    void SetEffectTexture(const char* name, int id);
    void SetEffectTextureSampler(const char* name, int id);
    // Null on success, else an error text.
    const char* LoadShader(const char* text);
    void Release();

    // Device-loss steps of the registry walks.
    void ReleaseDeviceBuffers();
    void RestoreDeviceBuffers();

    uint32_t flags;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t vertexSize;
    uint8_t drawByRanges;
    uint32_t drawVertexCount;
    uint32_t drawIndexCount;
    uint32_t format;
    CLinkedList<CDrawRange> ranges;
    float position[3];
    int32_t shadowLight;
    float shadowLength;
    uint32_t* vertexMap;
    CShaderScript* shaderScript;
    CRenderer* renderer;
    uint32_t textureSlots[8];
    int32_t effectLights[3];
    float tweenFactor;
    int32_t dynamic;
    ID3DXEffect* effect;
    D3DXTECHNIQUE_DESC technique;
    int32_t effectTextureCount;
    IDirect3DBaseTexture8* effectTextures[6];
    uint8_t* lockedVertices;
    uint16_t* lockedIndices;
    uint8_t* systemVertices;
    uint16_t* systemIndices;
    IDirect3DVertexBuffer8* vertexBuffer;
    IDirect3DVertexBuffer8** extraStreams;
    int32_t extraStreamCount;
    IDirect3DIndexBuffer8* indexBuffer;
    IDirect3DDevice8* device;

  private:
    // Where the setters write: the locked buffer and the system copy.
    void Write(int vertex, int offset, const void* bytes, int size);
    int Offset(int element) const;
    void HandToEffect(const char* name);
};

// Bytes per vertex of a format id; 0 for ids that do not exist.
int VertexFormatSize(uint32_t format);
// The FVF of a format id; 0 for ids that do not exist.
DWORD VertexFormatFvf(uint32_t format);
// The format id the flags select.
uint32_t VertexFormatOfFlags(uint32_t flags);
bool CreateDeviceVertexBuffer(int vertices, IDirect3DDevice8* device, IDirect3DVertexBuffer8** out, int blended,
                              int baseFormat, int defaultPool, int dynamic);
