// Draw objects: creation, the vertex setters, filling from meshes, effect
// parameters and textures, release, and the device-loss steps.
#include "engine/VertexBuffer.h"

#include <cstring>
#include <vector>

#include "engine/Object3D.h"
#include "engine/Renderer.h"
#include "engine/VertexBufferList.h"

// Set by `CVertexBuffer::LoadShader`, the one place that makes compiler
// objects, so that programs which never load a shader do not carry the
// compiler.
void (*gFreeShaderScript)(CShaderScript*) = nullptr;

namespace {

// The values index FormatRow::offsets, so their order must match the columns of kFormats.
enum Element { kNormal, kDiffuse, kUv0, kUv1, kUv2, kUv3, kElements };

// Offsets count from the start of an unblended vertex, whose position fills bytes 0 to 11. Callers
// add 20 for the blended forms.
struct FormatRow {
    int size;
    DWORD fvf;
    int offsets[kElements]; // -1: the format lacks it
};

// Base formats 0 to 9; the blended forms add 20 bytes after the position.
const FormatRow kFormats[10] = {
    {24, 0x142, {-1, 12, 16, -1, -1, -1}}, {24, 0x142, {-1, 12, 16, -1, -1, -1}},
    {16, 0x42, {-1, 12, -1, -1, -1, -1}},  {24, 0x142, {-1, 12, 16, -1, -1, -1}},
    {32, 0x242, {-1, 12, 16, 24, -1, -1}}, {32, 0x112, {12, -1, 24, -1, -1, -1}},
    {32, 0x242, {-1, 12, 16, 24, -1, -1}}, {40, 0x342, {-1, 12, 16, 24, 32, -1}},
    {44, 0x252, {12, 24, 28, 36, -1, -1}}, {60, 0x452, {12, 24, 28, 36, 44, 52}},
};

// Ids 0 to 9 are the plain formats and 32 to 41 their blended forms. Anything else must be refused
// before kFormats is indexed: 10 & 15 would point past its last row.
bool FormatExists(uint32_t f) {
    return f < 10 || (f >= 32 && f < 42);
}

// In memory order this is the little-endian form of the 0xAARRGGBB colour that the diffuse element
// expects.
void Pack(float r, float g, float b, float a, uint8_t out[4]) {
    // Channel x 255 truncated, low 8 bits kept; stored B, G, R, A.
    auto c = [](float v) { return static_cast<uint8_t>(static_cast<int>(v * 255.0f) & 0xFF); };
    out[0] = c(b);
    out[1] = c(g);
    out[2] = c(r);
    out[3] = c(a);
}

} // namespace

int VertexFormatSize(uint32_t format) {
    if (!FormatExists(format)) return 0;
    // The low four bits select the row: format 37 is row 5 in blended form, so 32 + 20 = 52 bytes.
    return kFormats[format & 15].size + (format >= 32 ? 20 : 0);
}

DWORD VertexFormatFvf(uint32_t format) {
    if (!FormatExists(format)) return 0;
    const DWORD base = kFormats[format & 15].fvf;
    if (format < 32) return base;
    // The position bits form one code, not independent flags, so the old code is cleared before
    // the blended one goes in. Five blend values, the last read as four index bytes, take the 20
    // extra bytes: 16 of weights and 4 of indices.
    return (base & ~static_cast<DWORD>(D3DFVF_POSITION_MASK)) | D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4;
}

// Later tests override earlier ones, so their order is the priority. Diffuse with one texture set
// gives 2 + 1 = 3, but adding the normal flag gives 5, a format without diffuse; the colour
// setters then write nothing. Blending is added last because it applies to whichever base was
// chosen.
uint32_t VertexFormatOfFlags(uint32_t flags) {
    uint32_t f = 0;
    if (flags & kVbDiffuse) f = 2;
    if (flags & kVbUv) f += 1;
    if (flags & kVbUv1) f = 4;
    if (flags & kVbNormal) f = 5;
    if (flags & kVbFormat6) f = 6;
    if (flags & kVbThreeSets) f = (flags & kVbNormal) && (flags & kVbHandedness) ? 9 : 7;
    if (flags & kVbBlended) f += 32;
    return f;
}

// On failure the output pointer stays null, which the lock and release methods test for. Zero
// vertices count as failure too.
bool CreateDeviceVertexBuffer(int vertices, IDirect3DDevice8* device, IDirect3DVertexBuffer8** out, int blended,
                              int baseFormat, int defaultPool, int dynamic) {
    *out = nullptr;
    if (!device || vertices <= 0 || baseFormat < 0 || baseFormat > 9) return false;
    const uint32_t format = static_cast<uint32_t>(baseFormat) + (blended ? 32 : 0);
    DWORD usage = D3DUSAGE_WRITEONLY;
    // Direct3D does not allow dynamic usage in the managed pool, so the flag is added only for
    // default-pool buffers.
    if (defaultPool && dynamic) usage |= D3DUSAGE_DYNAMIC;
    return SUCCEEDED(device->CreateVertexBuffer(static_cast<UINT>(vertices * VertexFormatSize(format)), usage,
                                                VertexFormatFvf(format),
                                                defaultPool ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, out)) &&
           *out;
}

// No buffers exist yet; vertexSize stays at -1 until Create derives it from the flags.
CVertexBuffer::CVertexBuffer()
    : flags(0), vertexCount(0), indexCount(0), vertexSize(-1), drawByRanges(0), drawVertexCount(0),
      drawIndexCount(0), format(0), position{0, 0, 0}, shadowLight(-1), shadowLength(0), vertexMap(nullptr),
      shaderScript(nullptr), renderer(nullptr), effectLights{0, 0, 0}, tweenFactor(0), dynamic(0),
      effect(nullptr), technique{nullptr, 0, 0}, effectTextureCount(0), effectTextures{}, lockedVertices(nullptr),
      lockedIndices(nullptr), systemVertices(nullptr), systemIndices(nullptr), vertexBuffer(nullptr),
      extraStreams(nullptr), extraStreamCount(0), indexBuffer(nullptr), device(nullptr) {
    ClearTextures();
}

CVertexBuffer::~CVertexBuffer() {
    Release();
}

void CVertexBuffer::ClearTextures() {
    std::memset(textureSlots, 0, sizeof(textureSlots));
}

// The device is copied here, not looked up later, so a renderer that gets its device afterwards
// has to be set again.
void CVertexBuffer::SetRenderer(CRenderer* r) {
    renderer = r;
    device = r ? r->device : nullptr;
}

// Flags must be set before this call, because the vertex format, the vertex size and the dynamic
// setting are derived from them here. Negative counts are treated as zero.
HRESULT CVertexBuffer::Create(int vertices, int indices, int extra) {
    // Creating again replaces what the object held instead of leaking it.
    if (vertexBuffer || indexBuffer || extraStreams || systemVertices || systemIndices) {
        // This has to come before the array of extra streams is deleted, since it walks that array
        // to release each stream.
        ReleaseDeviceBuffers();
        delete[] extraStreams;
        extraStreams = nullptr;
        extraStreamCount = 0;
        delete[] systemVertices;
        delete[] systemIndices;
        systemVertices = nullptr;
        systemIndices = nullptr;
    }
    // The renderer and device are filled in only when missing, so ones chosen through SetRenderer
    // stay in use.
    if (!renderer) renderer = gDefaultRenderer;
    dynamic = (flags & kVbStatic) ? 0 : 1;
    vertexCount = drawVertexCount = vertices > 0 ? static_cast<uint32_t>(vertices) : 0;
    indexCount = drawIndexCount = indices > 0 ? static_cast<uint32_t>(indices) : 0;
    lockedVertices = nullptr;
    lockedIndices = nullptr;
    drawByRanges = 0;
    if (!device) device = gDefaultDevice;
    format = VertexFormatOfFlags(flags);
    vertexSize = VertexFormatSize(format);
    // Without a device there is nothing to make, and nothing to register.
    if (!device) return D3DERR_INVALIDCALL;
    // Hardware vertex processing puts the buffers in the default pool, whose contents do not
    // survive a device reset. The managed pool is restored by Direct3D itself, so only the first
    // case needs system copies.
    const int pool = gHardwareVertexProcessing ? 1 : 0;
    if (pool) {
        // The copies start zeroed, so vertices that were never written come back as zeros after a
        // reset.
        systemVertices = new uint8_t[static_cast<size_t>(vertexSize) * vertexCount]();
        systemIndices = new uint16_t[indexCount]();
    }
    CVertexBufferList::Add(this);
    CreateDeviceVertexBuffer(static_cast<int>(vertexCount), device, &vertexBuffer, format >= 32, static_cast<int>(format & 15),
                             pool, dynamic);
    if ((flags & kVbTweened) && extra > 0) {
        extraStreamCount = extra;
        // The array starts with null pointers, so a stream that could not be made stays null and
        // is skipped on release.
        extraStreams = new IDirect3DVertexBuffer8*[static_cast<size_t>(extra)]();
        for (int i = 0; i < extra; ++i)
            CreateDeviceVertexBuffer(static_cast<int>(vertexCount), device, &extraStreams[i], format >= 32,
                                     static_cast<int>(format & 15), pool, dynamic);
    }
    return device->CreateIndexBuffer(2 * indexCount, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                     pool ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &indexBuffer);
}

HRESULT CVertexBuffer::CreateSimple(int vertices, int indices) {
    return Create(vertices, indices, 0);
}

// Locks the whole buffer and publishes the pointer that the setters write through. If the lock
// fails the pointer is null, and the setters then quietly do nothing.
HRESULT CVertexBuffer::LockVertices() {
    if (!vertexBuffer) return D3DERR_INVALIDCALL;
    BYTE* p = nullptr;
    const HRESULT hr = vertexBuffer->Lock(0, static_cast<UINT>(vertexSize) * vertexCount, &p, 0);
    lockedVertices = SUCCEEDED(hr) ? p : nullptr;
    return hr;
}

void CVertexBuffer::UnlockVertices() {
    // The pointer doubles as the mark of an open lock, so this can be called at any time, as
    // Release does, without unlocking twice.
    if (vertexBuffer && lockedVertices) vertexBuffer->Unlock();
    lockedVertices = nullptr;
}

HRESULT CVertexBuffer::LockIndices() {
    if (!indexBuffer) return D3DERR_INVALIDCALL;
    BYTE* p = nullptr;
    const HRESULT hr = indexBuffer->Lock(0, 2 * indexCount, &p, D3DLOCK_NOSYSLOCK);
    lockedIndices = SUCCEEDED(hr) ? reinterpret_cast<uint16_t*>(p) : nullptr;
    return hr;
}

void CVertexBuffer::UnlockIndices() {
    if (indexBuffer && lockedIndices) indexBuffer->Unlock();
    lockedIndices = nullptr;
}

// Returns -1 when the format lacks the element. Write ignores negative offsets, so a setter can be
// called without first checking the format.
int CVertexBuffer::Offset(int element) const {
    if (!FormatExists(format)) return -1;
    const int at = kFormats[format & 15].offsets[element];
    return at < 0 ? -1 : at + (format >= 32 ? 20 : 0);
}

void CVertexBuffer::Write(int vertex, int offset, const void* bytes, int size) {
    // Unlocked, or past the vertices: nothing to write into.
    if (!lockedVertices || vertex < 0 || static_cast<uint32_t>(vertex) >= vertexCount || offset < 0) return;
    // In format 3 a vertex takes 24 bytes and its first texture set starts at 16, so for vertex 2
    // this is 2 * 24 + 16 = 64.
    const size_t at = static_cast<size_t>(vertex) * static_cast<size_t>(vertexSize) + static_cast<size_t>(offset);
    std::memcpy(lockedVertices + at, bytes, static_cast<size_t>(size));
    // The system copy has the same layout and gets the same bytes, so that RestoreDeviceBuffers
    // can copy it back in one piece. Writing to lockedVertices directly would leave the copy
    // behind.
    if (systemVertices) std::memcpy(systemVertices + at, bytes, static_cast<size_t>(size));
}

void CVertexBuffer::SetPosition(int vertex, float x, float y, float z) {
    const float p[3] = {x, y, z};
    Write(vertex, 0, p, 12);
}

void CVertexBuffer::SetNormal(int vertex, float x, float y, float z) {
    const float n[3] = {x, y, z};
    Write(vertex, Offset(kNormal), n, 12);
}

void CVertexBuffer::SetDiffuse(int vertex, float r, float g, float b) {
    uint8_t c[4];
    Pack(r, g, b, 1.0f, c);
    c[3] = 255;
    Write(vertex, Offset(kDiffuse), c, 4);
}

void CVertexBuffer::SetDiffuseAlpha(int vertex, float r, float g, float b, float a) {
    uint8_t c[4];
    Pack(r, g, b, a, c);
    Write(vertex, Offset(kDiffuse), c, 4);
}

void CVertexBuffer::SetTexCoord0(int vertex, float u, float v) {
    const float t[2] = {u, v};
    Write(vertex, Offset(kUv0), t, 8);
}
void CVertexBuffer::SetTexCoord1(int vertex, float u, float v) {
    const float t[2] = {u, v};
    Write(vertex, Offset(kUv1), t, 8);
}
void CVertexBuffer::SetTexCoord2(int vertex, float u, float v) {
    const float t[2] = {u, v};
    Write(vertex, Offset(kUv2), t, 8);
}
void CVertexBuffer::SetTexCoord3(int vertex, float u, float v) {
    const float t[2] = {u, v};
    Write(vertex, Offset(kUv3), t, 8);
}

void CVertexBuffer::SetBlendWeight(int vertex, int j, float weight) {
    // In an unblended format these bytes belong to other elements, such as the normal at offset
    // 12, so the write is refused.
    if (format < 32 || j < 0 || j > 3) return;
    Write(vertex, 12 + 4 * j, &weight, 4);
}

void CVertexBuffer::SetBlendIndex(int vertex, int j, uint8_t index) {
    if (format < 32 || j < 0 || j > 3) return;
    // The four index bytes follow the four weights: 12 + 4 * 4 = 28.
    Write(vertex, 28 + j, &index, 1);
}

void CVertexBuffer::SetTriangle(int triangle, uint16_t a, uint16_t b, uint16_t c) {
    // The sum is done in 64 bits so that a large triangle number cannot wrap round and pass.
    // Triangle 2 needs indices 6 to 8, so indexCount must be at least 9.
    if (!lockedIndices || triangle < 0 || 3 * static_cast<uint64_t>(triangle) + 3 > indexCount) return;
    const uint16_t t[3] = {a, b, c};
    std::memcpy(lockedIndices + 3 * triangle, t, 6);
    if (systemIndices) std::memcpy(systemIndices + 3 * triangle, t, 6);
}

// Fills the buffers from a mesh, one vertex for each mesh vertex and three indices for each face.
// If creation or a lock fails, the loops still run but the setters write nothing.
void CVertexBuffer::FromObject(CObject3D* mesh, uint32_t f) {
    if (!mesh) return;
    // Create reads the flags, so they have to be stored before it runs.
    flags = f;
    drawByRanges = 0;
    // 16-bit indices name at most 65536 vertices: a bigger mesh makes nothing.
    if (mesh->vertexCount > 65536 || mesh->vertexCount < 0 || mesh->faceCount < 0) return;
    if ((f & kVbTweened) && (f & kVbNormal))
        Create(mesh->vertexCount, 3 * mesh->faceCount, 1);
    else
        CreateSimple(mesh->vertexCount, 3 * mesh->faceCount);
    LockVertices();
    LockIndices();
    for (int i = 0; i < mesh->vertexCount; ++i) {
        const CVertex3D& v = mesh->vertices[i];
        // The transformed flag selects the mesh's transformed positions, and further down its
        // transformed normals, so both come from the same state.
        const CVector3& p = (f & kVbTransformed) ? v.transformedPosition : v.position;
        SetPosition(i, p.x, p.y, p.z);
        if (f & kVbUvFromVertices) {
            SetTexCoord0(i, v.uv0.u, v.uv0.v);
            if (f & kVbUv1) SetTexCoord1(i, v.uv1.u, v.uv1.v);
        }
        if (f & kVbNormal) {
            const CVector3& n = (f & kVbTransformed) ? v.transformedNormal : v.normal;
            SetNormal(i, n.x, n.y, n.z);
        }
        if (f & kVbDiffuse) SetDiffuseAlpha(i, v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
        if (f & kVbBlended) {
            for (int j = 0; j < 4; ++j) {
                SetBlendWeight(i, j, v.weights[j]);
                SetBlendIndex(i, j, v.blendIndices[j]);
            }
        }
    }
    for (int t = 0; t < mesh->faceCount; ++t) {
        const CFace3D& face = mesh->faces[t];
        SetTriangle(t, static_cast<uint16_t>(face.indices[0]), static_cast<uint16_t>(face.indices[1]),
                    static_cast<uint16_t>(face.indices[2]));
        // Texture coordinates are held per face corner here but the buffer has one set per vertex,
        // so the last face to use a vertex decides. If faces 2 and 7 share vertex 5, it ends with
        // the coordinates of face 7.
        if (!(f & kVbUvFromVertices) && (f & kVbUv))
            for (int k = 0; k < 3; ++k)
                SetTexCoord0(static_cast<int>(face.indices[k]), face.uv[k].u, face.uv[k].v);
    }
    UnlockVertices();
    UnlockIndices();
}

// Builds one quad for each distinct edge of the mesh. A closed cube of 12 triangles has 18 edges,
// which gives 72 vertices and 108 indices. The flags should select a format with a normal and a
// texture set, or those values are dropped.
void CVertexBuffer::ShadowFromObject(CObject3D* mesh, uint32_t f) {
    if (!mesh || mesh->faceCount <= 0) return;
    std::vector<CEdge> edges;
    edges.reserve(static_cast<size_t>(mesh->faceCount) * 3);
    for (int t = 0; t < mesh->faceCount; ++t) {
        const uint32_t* i = mesh->faces[t].indices;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = i[k], b = i[(k + 1) % 3];
            bool known = false;
            // An edge counts as the same in either direction, so neighbouring faces give one
            // entry. The search is linear, so the time grows with the square of the edge count.
            for (const CEdge& e : edges)
                if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) {
                    known = true;
                    break;
                }
            if (!known) edges.push_back({a, b, 0});
        }
    }
    flags = f;
    drawByRanges = 0;
    // Four vertices an edge, named by 16-bit indices.
    if (edges.size() * 4 > 65536) return;
    const int n = static_cast<int>(edges.size());
    CreateSimple(4 * n, 6 * n);
    LockVertices();
    LockIndices();
    // Finds the first face that runs along the edge in the given direction. With consistent
    // winding, two neighbours run along a shared edge in opposite directions, so asking for (a, b)
    // and then (b, a) finds one face each.
    auto firstFace = [&](uint32_t a, uint32_t b) {
        for (int t = 0; t < mesh->faceCount; ++t) {
            const uint32_t* i = mesh->faces[t].indices;
            for (int k = 0; k < 3; ++k)
                if (i[k] == a && i[(k + 1) % 3] == b) return t;
        }
        return -1;
    };
    for (int k = 0; k < n; ++k) {
        const uint32_t a = edges[static_cast<size_t>(k)].a, b = edges[static_cast<size_t>(k)].b;
        int f1 = firstFace(a, b), f2 = firstFace(b, a);
        // An edge of one face only: both halves take that face's normal, so
        // that the quad stays closed instead of reading a face that is not there.
        if (f1 < 0) f1 = f2;
        if (f2 < 0) f2 = f1;
        const CVector3 n1 = f1 >= 0 ? mesh->faces[f1].normal : CVector3{0, 0, 0};
        const CVector3 n2 = f2 >= 0 ? mesh->faces[f2].normal : CVector3{0, 0, 0};
        // The corners coincide in pairs, so the quad has no width as stored. Corners 0 and 1 carry
        // the first face's normal and a v of 0, corners 2 and 3 the second face's normal and a v
        // of 1, which tells the two sides apart.
        const uint32_t corners[4] = {a, b, b, a};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int c = 0; c < 4; ++c) {
            const CVector3& p = mesh->vertices[corners[c]].position;
            const CVector3& nn = c < 2 ? n1 : n2;
            SetPosition(4 * k + c, p.x, p.y, p.z);
            SetNormal(4 * k + c, nn.x, nn.y, nn.z);
            SetTexCoord0(4 * k + c, uv[c][0], uv[c][1]);
        }
        // Edge 3 starts at vertex 12 and gives the triangles 12, 13, 14 and 12, 14, 15.
        const uint16_t base = static_cast<uint16_t>(4 * k);
        SetTriangle(2 * k, base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2));
        SetTriangle(2 * k + 1, base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3));
    }
    UnlockVertices();
    UnlockIndices();
}

void CVertexBuffer::SetViewProjParam(const char* name) {
    if (!effect || !device) return;
    D3DXMATRIX v, p, vp;
    device->GetTransform(D3DTS_VIEW, &v);
    device->GetTransform(D3DTS_PROJECTION, &p);
    // Direct3D multiplies row vectors from the left, so the view comes first and the projection
    // second; the other order gives a different matrix.
    D3DXMatrixMultiply(&vp, &v, &p);
    effect->SetMatrix(name, &vp);
}

void CVertexBuffer::SetWorldParam(const char* name) {
    if (!effect || !device) return;
    D3DXMATRIX w;
    device->GetTransform(D3DTS_WORLD, &w);
    effect->SetMatrix(name, &w);
}

void CVertexBuffer::SetVectorParam(const char* name, float x, float y, float z) {
    if (!effect) return;
    const D3DXVECTOR4 v = {x, y, z, 0.0f};
    effect->SetVector(name, &v);
}

void CVertexBuffer::SetFloatParam(const char* name, float value) {
    if (!effect) return;
    // The value is repeated in x, y and z, so the effect can read it from any of these three
    // components; w is 0.
    const D3DXVECTOR4 v = {value, value, value, 0.0f};
    effect->SetVector(name, &v);
}

// Passes on whatever is bound to stage 0, so the caller binds the wanted texture first. The
// reference taken here is kept in effectTextures until Release.
void CVertexBuffer::HandToEffect(const char* name) {
    IDirect3DBaseTexture8* t = nullptr;
    device->GetTexture(0, &t); // adds a reference
    effect->SetTexture(name, t);
    if (effectTextureCount >= 0 && effectTextureCount < 6) {
        if (effectTextures[effectTextureCount]) effectTextures[effectTextureCount]->Release();
        effectTextures[effectTextureCount] = t;
    } else if (t) {
        // A seventh texture still reaches the effect, which holds its own
        // reference; there is no slot to keep this one in.
        t->Release();
    }
    // Stage 0 was only borrowed, so the renderer's own texture is bound again. The number equals
    // the recorded one, so SetTexture flushes no queued quads.
    if (renderer && renderer->stage0Texture != kNoTexture) renderer->SetTexture(renderer->stage0Texture);
    ++effectTextureCount;
}

void CVertexBuffer::SetEffectTexture(const char* name, int id) {
    if (!effect || !device || !renderer) return;
    // A negative id binds nothing, so the effect receives the texture that stage 0 holds already.
    // An id without a texture binds null.
    if (id >= 0) {
        CTexture* t = renderer->textureManager ? renderer->textureManager->Get(id) : nullptr;
        device->SetTexture(0, t ? t->GetD3DTexture() : nullptr);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    HandToEffect(name);
}

void CVertexBuffer::SetEffectTextureSampler(const char* name, int id) {
    if (!effect || !device || !renderer) return;
    if (id < 0) {
        // -1 to -10 name render targets 0 to 9; lower ids name nothing.
        const int target = -id - 1;
        if (target < kRenderTargets) {
            device->SetTexture(0, renderer->renderTargetTextures[target]);
            device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
            device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
            device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
            device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
            device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        }
    } else if (renderer->TextureExists(id)) {
        CTexture* t = renderer->textureManager->Get(id);
        device->SetTexture(0, t->GetD3DTexture());
        const DWORD address = t->clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, t->mip ? D3DTEXF_LINEAR : D3DTEXF_NONE);
    }
    HandToEffect(name);
}

// Gives up what the object owns and clears each pointer, so a second call, such as the
// destructor's, finds nothing left to free. The renderer and device are borrowed and stay set.
void CVertexBuffer::Release() {
    if (effect) effect->Release();
    effect = nullptr;
    // The hook stays null until a shader has been loaded.
    if (shaderScript && gFreeShaderScript) gFreeShaderScript(shaderScript);
    shaderScript = nullptr;
    flags &= ~static_cast<uint32_t>(kVbEffect);
    for (IDirect3DBaseTexture8*& t : effectTextures) {
        if (t) t->Release();
        t = nullptr;
    }
    effectTextureCount = 0;
    // Open locks are closed while the buffers still exist.
    UnlockVertices();
    UnlockIndices();
    if (vertexBuffer) vertexBuffer->Release();
    if (indexBuffer) indexBuffer->Release();
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    for (int i = 0; i < extraStreamCount; ++i)
        if (extraStreams[i]) extraStreams[i]->Release();
    delete[] extraStreams;
    extraStreams = nullptr;
    extraStreamCount = 0;
    // The destructor comes through here even for an object that was never created, so the removal
    // also runs for objects that were never added.
    CVertexBufferList::Remove(this);
    delete[] systemVertices;
    delete[] systemIndices;
    systemVertices = nullptr;
    systemIndices = nullptr;
    ranges.Clear();
    delete[] vertexMap;
    vertexMap = nullptr;
}

// Drops only the device's buffers. The counts, the format, the array of extra streams and the
// system copies stay, because RestoreDeviceBuffers rebuilds from them.
void CVertexBuffer::ReleaseDeviceBuffers() {
    UnlockVertices();
    UnlockIndices();
    if (indexBuffer) indexBuffer->Release();
    if (vertexBuffer) vertexBuffer->Release();
    indexBuffer = nullptr;
    vertexBuffer = nullptr;
    for (int i = 0; i < extraStreamCount; ++i) {
        if (extraStreams[i]) extraStreams[i]->Release();
        // The slot is cleared but the array kept, so its length still tells how many streams to
        // make again.
        extraStreams[i] = nullptr;
    }
}

// Must follow ReleaseDeviceBuffers: the buffer pointers are overwritten here without being
// released first.
void CVertexBuffer::RestoreDeviceBuffers() {
    if (!device) return;
    CreateDeviceVertexBuffer(static_cast<int>(vertexCount), device, &vertexBuffer, format >= 32,
                             static_cast<int>(format & 15), 1, dynamic);
    device->CreateIndexBuffer(2 * indexCount, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indexBuffer);
    // The lock also fails when the buffer could not be made, so the copy never goes through a null
    // pointer.
    if (systemVertices && SUCCEEDED(LockVertices())) {
        std::memcpy(lockedVertices, systemVertices, static_cast<size_t>(vertexSize) * vertexCount);
        UnlockVertices();
    }
    if (systemIndices && SUCCEEDED(LockIndices())) {
        std::memcpy(lockedIndices, systemIndices, 2 * static_cast<size_t>(indexCount));
        UnlockIndices();
    }
    // The extra streams are made again without contents, since the system copies cover only the
    // main vertices and the indices.
    for (int i = 0; i < extraStreamCount; ++i)
        CreateDeviceVertexBuffer(static_cast<int>(vertexCount), device, &extraStreams[i], format >= 32,
                                 static_cast<int>(format & 15), 1, dynamic);
}
