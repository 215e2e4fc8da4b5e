// Draw objects on the recording back end: formats, setters, filling from
// meshes, shadow quads, building ranges, the registry and its reset steps,
// and loading effects.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <vector>

#include "d3d8/D3D8Layer.h"
#include "engine/Object3D.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"
#include "engine/VertexBufferList.h"
#include "shader/ShaderScript.h"
#include "../engine/RecordingVideo.h"

namespace {

// Checks CPU-side draw objects against a recording device, so results are read from locked buffers
// and object fields, not from pixels. Each fixture test gets a fresh 64 by 64 windowed renderer,
// builds CVertexBuffer objects directly or from a small Mesh, locks them and compares floats at
// byte offsets. Tests share the global object registry, the default device and the capability
// globals. TearDown ends the video first and then expects an empty registry, so a test must
// release, delete or let go out of scope whatever it registered.
class DrawObjects : public ::testing::Test {
  protected:
    void SetUp() override {
        StartRecordingVideo();
        // A fatal assertion inside a helper only leaves that helper, so SetUp has to test for it
        // before it builds a renderer on a device that did not start.
        if (HasFatalFailure()) return;
        renderer = new CRenderer;
        ASSERT_EQ(renderer->InitWindowed(64, 64, 3), 1);
    }
    void TearDown() override {
        EndRecordingVideo(renderer);
        EXPECT_EQ(CVertexBufferList::Count(), 0);
    }
    CRenderer* renderer = nullptr;
};

// A mesh of n vertices on a line and the given faces.
struct Mesh {
    CObject3D object;
    ~Mesh() { object.Free(); }
    // A face row is a, b, c and then optionally texture, alpha, group and texture2; what is left
    // out counts as 0. The first three are read without a length check, so a row needs at least
    // three numbers.
    Mesh(int vertices, std::vector<std::vector<uint32_t>> faces) {
        CFace3D* f = object.Allocate(vertices, static_cast<int>(faces.size()));
        for (int i = 0; i < vertices; ++i) {
            CVertex3D& v = object.vertices[i];
            // Vertex i gets (i, i squared, 1), so vertex 2 is (2, 4, 1) and a swap of x and y
            // shows from there on.
            v.position = CVector3{float(i), float(i) * float(i), 1.0f};
            // The negated x tells a copy of the transformed position from a copy of the plain one.
            v.transformedPosition = CVector3{-float(i), 0, 0};
            v.normal = CVector3{0, 0, 1};
            v.uv0 = CVector2{0.5f * float(i), 0.25f};
            v.uv1 = CVector2{0.125f, float(i)};
            v.SetColor(1.0f, 0.5f, 0.0f, 1.0f);
        }
        for (size_t k = 0; k < faces.size(); ++k) {
            f[k].SetIndices(faces[k][0], faces[k][1], faces[k][2]);
            // The x of the normal is the face's own number, which lets the shadow test see which
            // face a normal came from.
            f[k].normal = CVector3{float(k), 1, 0};
            f[k].texture = static_cast<uint16_t>(faces[k].size() > 3 ? faces[k][3] : 0);
            f[k].alpha = static_cast<uint8_t>(faces[k].size() > 4 ? faces[k][4] : 0);
            f[k].group = faces[k].size() > 5 ? static_cast<int32_t>(faces[k][5]) : 0;
            f[k].texture2 = static_cast<uint16_t>(faces[k].size() > 6 ? faces[k][6] : 0);
        }
    }
};

// Reads the float at a byte offset within one vertex. The buffer must be locked, since the address
// comes from lockedVertices; memcpy avoids reading the bytes through a float pointer.
float FloatAt(const CVertexBuffer& vb, int vertex, int offset) {
    float f;
    std::memcpy(&f, vb.lockedVertices + vertex * vb.vertexSize + offset, 4);
    return f;
}

// The sizes follow from the FVF bits: 0x142 is position 12, diffuse 4 and one coordinate pair 8,
// which makes 24. The 0x114E rows and their kin add five blend floats, 20 bytes, so format 7 has
// 40 bytes and format 39 has 60. Formats 4 and 6 share size and FVF, so neither value identifies a
// format.
TEST(VertexFormats, FlagsGiveFormatSizeAndFvf) {
    struct Row {
        uint32_t flags, format;
        int size;
        DWORD fvf;
    };
    const Row rows[] = {
        {0x87, 3, 24, 0x142},    {0x8D, 5, 32, 0x112},     {0x8000, 32, 44, 0x114E}, {0x2, 2, 16, 0x42},
        {0x42, 4, 32, 0x242},    {0x200, 6, 32, 0x242},    {0x400, 7, 40, 0x342},    {0x40408, 9, 60, 0x452},
        {0x8008, 37, 52, 0x111E}, {0x8402, 39, 60, 0x134E}, {0x48408, 41, 80, 0x145E}, {0x8002, 34, 36, 0x104E},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(VertexFormatOfFlags(r.flags), r.format) << std::hex << r.flags;
        EXPECT_EQ(VertexFormatSize(r.format), r.size) << r.format;
        EXPECT_EQ(VertexFormatFvf(r.format), r.fvf) << r.format;
    }
    // Numbers just past the plain and the blended formats give size 0 instead of a neighbour's
    // size.
    EXPECT_EQ(VertexFormatSize(10), 0);
    EXPECT_EQ(VertexFormatSize(42), 0);
}

TEST_F(DrawObjects, SettersWriteAtTheirOffsetsOnly) {
    struct Row {
        uint32_t flags;
        int element; // 0 normal, 1..4 uv0..uv3
        // Offsets add up the elements in front. For 0x40408, uv1 follows position 12, normal 12,
        // diffuse 4 and uv0 8, which gives 36.
        int offset;  // -1: the format has none, nothing changes
    };
    const Row rows[] = {{0x40408, 2, 36}, {0x87, 2, -1}, {0x87, 1, 16}, {0x8D, 0, 12}, {0x8D, 1, 24},
                        {0x87, 0, -1},    {0x40408, 4, 52}, {0x8008, 0, 32}, {0x400, 3, 32}};
    for (const Row& r : rows) {
        CVertexBuffer vb;
        vb.flags = r.flags;
        vb.CreateSimple(2, 3);
        ASSERT_EQ(vb.LockVertices(), D3D_OK);
        // Both vertices are copied although only vertex 1 is written, so a write that lands in
        // vertex 0 shows up too.
        std::vector<uint8_t> before(vb.lockedVertices, vb.lockedVertices + 2 * vb.vertexSize);
        if (r.element == 0) vb.SetNormal(1, 7.0f, 8.0f, 9.0f);
        if (r.element == 1) vb.SetTexCoord0(1, 7.0f, 8.0f);
        if (r.element == 2) vb.SetTexCoord1(1, 7.0f, 8.0f);
        if (r.element == 3) vb.SetTexCoord2(1, 7.0f, 8.0f);
        if (r.element == 4) vb.SetTexCoord3(1, 7.0f, 8.0f);
        vb.SetTexCoord0(5, 1.0f, 1.0f); // past the vertices: ignored
        std::vector<uint8_t> after(vb.lockedVertices, vb.lockedVertices + 2 * vb.vertexSize);
        if (r.offset < 0) {
            EXPECT_EQ(before, after) << r.flags;
        } else {
            EXPECT_EQ(FloatAt(vb, 1, r.offset), 7.0f) << r.flags;
            EXPECT_EQ(FloatAt(vb, 1, r.offset + 4), 8.0f) << r.flags;
            int changed = 0;
            for (size_t i = 0; i < after.size(); ++i)
                changed += before[i] != after[i];
            // This is an upper bound because a written byte may equal the old one: 7.0f is
            // 0x40E00000 and has two zero bytes.
            EXPECT_LE(changed, r.element == 0 ? 12 : 8);
        }
        vb.UnlockVertices();
        // Unlocked: setters write nothing and do not crash.
        vb.SetPosition(0, 1, 2, 3);
        vb.Release();
    }
}

TEST_F(DrawObjects, FromObjectFillsFormats3And5) {
    Mesh m(3, {{0, 1, 2}});
    CVertexBuffer a;
    a.FromObject(&m.object, 135); // 0x87: diffuse, uv from the vertices, format 3
    ASSERT_EQ(a.format, 3u);
    ASSERT_EQ(a.LockVertices(), D3D_OK);
    EXPECT_EQ(FloatAt(a, 2, 0), 2.0f);
    EXPECT_EQ(FloatAt(a, 2, 4), 4.0f);
    EXPECT_EQ(FloatAt(a, 2, 16), 1.0f); // uv0.u = 0.5 x 2
    DWORD colour;
    // Vertex 2 starts at 2 x 24, and its diffuse colour follows the 12 bytes of position.
    std::memcpy(&colour, a.lockedVertices + 2 * 24 + 12, 4);
    // The half green channel is cut, not rounded: 0.5 x 255 = 127.5 becomes 0x7F. Alpha is the top
    // byte.
    EXPECT_EQ(colour, 0xFFFF7F00u);
    a.UnlockVertices();
    ASSERT_EQ(a.LockIndices(), D3D_OK);
    EXPECT_EQ(a.lockedIndices[2], 2);
    a.UnlockIndices();

    CVertexBuffer b;
    b.FromObject(&m.object, 141 | 0x100); // format 5 with transformed positions
    ASSERT_EQ(b.format, 5u);
    ASSERT_EQ(b.LockVertices(), D3D_OK);
    EXPECT_EQ(FloatAt(b, 2, 0), -2.0f);
    // Offset 20 is the z of the normal. The mesh's plain normal has 1 there, so 0 shows that flag
    // 0x100 switches the normal along with the position.
    EXPECT_EQ(FloatAt(b, 2, 20), 0.0f); // transformed normal
    EXPECT_EQ(FloatAt(b, 2, 24), 1.0f);
    b.UnlockVertices();
    EXPECT_EQ(CVertexBufferList::Count(), 2);
}

// The two triangles have six sides and share one, which leaves five edges. Edge k owns vertices 4k
// to 4k+3 and six indices from 6k on.
TEST_F(DrawObjects, ShadowQuadsCarryTheNormalsOfTheirTwoFaces) {
    Mesh m(4, {{0, 1, 2}, {2, 1, 3}});
    CVertexBuffer s;
    s.ShadowFromObject(&m.object, 0x8D);
    ASSERT_EQ(s.vertexCount, 20u); // five edges
    ASSERT_EQ(s.indexCount, 30u);
    ASSERT_EQ(s.LockVertices(), D3D_OK);
    // Edge 1 is (1, 2): face 0 has 1 to 2, face 1 has 2 to 1.
    EXPECT_EQ(FloatAt(s, 4, 0), 1.0f);
    EXPECT_EQ(FloatAt(s, 5, 0), 2.0f);
    // Vertices 4 and 6 lie in different halves of the quad: the first takes face 0's normal, x =
    // 0, and the other face 1's, x = 1.
    EXPECT_EQ(FloatAt(s, 4, 12), 0.0f);
    EXPECT_EQ(FloatAt(s, 6, 12), 1.0f);
    // Edge 0 (0, 1) has face 0 alone: both halves take its normal.
    EXPECT_EQ(FloatAt(s, 2, 12), 0.0f);
    EXPECT_EQ(FloatAt(s, 3, 12), 0.0f);
    EXPECT_EQ(FloatAt(s, 6, 28), 1.0f); // uv (1, 1)
    s.UnlockVertices();
    ASSERT_EQ(s.LockIndices(), D3D_OK);
    // The quad pattern 0, 1, 2, 0, 2, 3 moved up by the four vertices of edge 0. The comparison
    // covers 12 bytes, six 16-bit indices.
    const uint16_t expected[6] = {4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::memcmp(s.lockedIndices + 6, expected, 12), 0);
    s.UnlockIndices();
}

struct RangeRow {
    const char* what;
    int vertices;
    std::vector<std::vector<uint32_t>> faces; // a, b, c, texture, alpha, group, texture2
    uint32_t flags;
    int bufferVertices;
    // Both ends are exclusive: indices 0 to 5 are written 0, 6. The minimum is a bound and need
    // not be tight; the second range of "opaque first" uses vertices 1 to 3 and still has minimum
    // 0.
    std::vector<std::vector<int>> ranges; // first, end, min, vertexEnd, texture0, texture1, layer
};

TEST_F(DrawObjects, BuildVertexBuffersSortsFacesIntoRanges) {
    // A range breaks where texture, layer or group changes. Two groups that both use vertex 2
    // store it twice, so 5 vertices become 6; flag 0x800000 keeps the 5 and joins the faces into
    // one range. In the row with textures 1024, 0 and 2047 the ranges keep the order of the faces,
    // not that of the numbers.
    const RangeRow rows[] = {
        {"one texture", 3, {{0, 1, 2, 3}, {2, 1, 0, 3}}, 0x85, 3, {{0, 6, 0, 3, 3, 0, 0}}},
        {"opaque first", 4, {{0, 1, 2, 3, 0}, {1, 2, 3, 3, 1}}, 0x85, 4,
         {{0, 3, 0, 3, 3, 0, 0}, {3, 6, 0, 4, 3, 0, 1}}},
        {"groups copy shared vertices", 5, {{0, 1, 2, 0, 0, 0}, {2, 3, 4, 0, 0, 1}}, 0x85, 6,
         {{0, 3, 0, 3, 0, 0, 0}, {3, 6, 2, 6, 0, 0, 0}}},
        {"shared layout", 5, {{0, 1, 2, 0, 0, 0}, {2, 3, 4, 0, 0, 1}}, 0x800085, 5, {{0, 6, 0, 5, 0, 0, 0}}},
        {"second texture once", 3, {{0, 1, 2, 1, 0, 0, 9}}, 0x8C5, 3, {{0, 3, 0, 3, 1, 9, 0}}},
        {"wide numbers do not alias", 3, {{0, 1, 2, 1024}, {0, 1, 2, 0}, {0, 1, 2, 2047}}, 0x85, 3,
         {{0, 3, 0, 3, 1024, 0, 0}, {3, 6, 0, 3, 0, 0, 0}, {6, 9, 0, 3, 2047, 0, 0}}},
        {"groups above 7 clamp", 3, {{0, 1, 2, 0, 0, 12}}, 0x85, 3, {{0, 3, 0, 3, 0, 0, 0}}},
    };
    for (const RangeRow& r : rows) {
        Mesh m(r.vertices, r.faces);
        CVertexBuffer* vb = renderer->CreateVertexBuffers(&m.object, r.flags);
        ASSERT_NE(vb, nullptr) << r.what;
        EXPECT_EQ(vb->vertexCount, static_cast<uint32_t>(r.bufferVertices)) << r.what;
        EXPECT_EQ(vb->drawByRanges, 1) << r.what;
        // This must stop the test on a mismatch, because the loop below uses k to index the
        // expected rows.
        ASSERT_EQ(vb->ranges.count, static_cast<int>(r.ranges.size())) << r.what;
        int k = 0;
        for (auto* n = vb->ranges.head; n; n = n->next, ++k) {
            const CDrawRange& d = n->record;
            const std::vector<int>& e = r.ranges[static_cast<size_t>(k)];
            EXPECT_EQ((std::vector<int>{d.firstIndex, d.endIndex, d.minVertex, d.vertexEnd, d.texture0, d.texture1,
                                        d.layer}),
                      e)
                << r.what << " range " << k;
        }
        // The caller owns the object that CreateVertexBuffers returns. It has to be released and
        // deleted here, or TearDown would find it in the registry.
        vb->Release();
        delete vb;
    }
    // A mesh with vertices but no faces gives a null pointer, not an empty object, so callers have
    // to test the result.
    Mesh empty(3, {});
    EXPECT_EQ(renderer->CreateVertexBuffers(&empty.object, 0x85), nullptr);
}

TEST_F(DrawObjects, MoreVerticesThanSixteenBitsNameMakeNothing) {
    // Indices are 16 bits wide and end at 65535, so the corner 65536 cannot be written; cut to 16
    // bits it would name vertex 0.
    Mesh big(65537, {{0, 1, 65536}});
    EXPECT_EQ(renderer->CreateVertexBuffers(&big.object, 0x800085), nullptr);
    CVertexBuffer vb;
    vb.FromObject(&big.object, 0x87);
    EXPECT_EQ(vb.vertexBuffer, nullptr);
    EXPECT_EQ(CVertexBufferList::Count(), 0);
    // Per-group copies count too: 40000 vertices used by two groups.
    std::vector<std::vector<uint32_t>> faces;
    // The loop makes 13333 triangles over 39999 vertices, each once per group. A copy for each
    // group takes at least 79998 vertices, although the mesh itself has only 40000.
    for (uint32_t i = 0; i + 2 < 40000; i += 3) {
        faces.push_back({i, i + 1, i + 2, 0, 0, 0});
        faces.push_back({i, i + 1, i + 2, 0, 0, 1});
    }
    Mesh twice(40000, faces);
    EXPECT_EQ(renderer->CreateVertexBuffers(&twice.object, 0x85), nullptr);
    // Shadow quads take four vertices an edge: 5462 separate triangles have
    // 16386 edges, 65544 vertices.
    std::vector<std::vector<uint32_t>> separate;
    for (uint32_t t = 0; t < 5462; ++t)
        separate.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    Mesh edges(3 * 5462, separate);
    CVertexBuffer shadow;
    shadow.ShadowFromObject(&edges.object, 0x8D);
    EXPECT_EQ(shadow.vertexBuffer, nullptr);
    EXPECT_EQ(CVertexBufferList::Count(), 0);
    separate.pop_back(); // 16383 edges: 65532 vertices fit
    Mesh fits(3 * 5461, separate);
    // The same object is filled after the refused attempt, so a refusal must leave it usable.
    shadow.ShadowFromObject(&fits.object, 0x8D);
    EXPECT_EQ(shadow.vertexCount, 4u * 3 * 5461);
    EXPECT_NE(shadow.vertexBuffer, nullptr);
    shadow.Release();
}

TEST_F(DrawObjects, RegistryLifetimes) {
    {
        // The inner scope makes the destructors run before the count after it. Only a is released
        // by hand, so b must leave the registry through its destructor.
        CVertexBuffer a, b;
        a.flags = b.flags = 0x87;
        a.CreateSimple(3, 3);
        b.CreateSimple(3, 3);
        a.CreateSimple(3, 3); // no duplicates... but a new set of buffers
        EXPECT_EQ(CVertexBufferList::Count(), 2);
        a.Release();
        EXPECT_EQ(CVertexBufferList::Count(), 1);
        EXPECT_NE(a.LockVertices(), D3D_OK); // no buffer to lock
        EXPECT_NE(a.LockIndices(), D3D_OK);
    }
    EXPECT_EQ(CVertexBufferList::Count(), 0); // deleting unregisters
    CVertexBuffer c, d;
    c.CreateSimple(3, 3);
    d.CreateSimple(3, 3);
    // Removal goes by device and drops c and d while both objects still exist.
    CVertexBufferList::RemoveDevice(renderer->device);
    EXPECT_EQ(CVertexBufferList::Count(), 0); // every object of the device
    IDirect3DDevice8* keep = renderer->device;
    IDirect3DDevice8* keepDefault = gDefaultDevice;
    // The default device, the object's renderer and the renderer's device are all emptied so that
    // none can supply a device. The checks in between do not end the test on failure, so the
    // pointers are put back before c, d and TearDown need them.
    gDefaultDevice = nullptr;
    CVertexBuffer none;
    none.SetRenderer(nullptr);
    renderer->device = nullptr;
    EXPECT_NE(none.CreateSimple(3, 3), D3D_OK); // no device: nothing made
    EXPECT_EQ(CVertexBufferList::Count(), 0);
    renderer->device = keep;
    gDefaultDevice = keepDefault;
    c.Release();
    d.Release();
}

TEST_F(DrawObjects, HardwareProfileRebuildsBuffersFromTheSystemCopies) {
    const uint8_t saved = gHardwareVertexProcessing;
    // Set before CreateSimple, because the system copies checked below are made along with the
    // buffers. Default-pool buffers must be released before a device reset and lose their
    // contents, so these copies are what a rebuild reads from.
    gHardwareVertexProcessing = 1;
    CVertexBuffer vb;
    vb.flags = 0x8000; // format 32
    vb.CreateSimple(2, 3);
    ASSERT_NE(vb.systemVertices, nullptr);
    vb.LockVertices();
    vb.SetPosition(1, 4, 5, 6);
    vb.SetBlendWeight(1, 2, 0.5f);
    vb.UnlockVertices();
    vb.LockIndices();
    // The triangle starts with 1, so the index check after the rebuild cannot pass on a zeroed
    // buffer.
    vb.SetTriangle(0, 1, 0, 1);
    vb.UnlockIndices();
    CVertexBufferList::ReleaseBuffers(renderer->device);
    EXPECT_EQ(vb.vertexBuffer, nullptr);
    CVertexBufferList::RestoreBuffers(renderer->device);
    ASSERT_NE(vb.vertexBuffer, nullptr);
    D3DVERTEXBUFFER_DESC desc;
    vb.vertexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 88u); // two 44-byte blended vertices
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    ASSERT_EQ(vb.LockVertices(), D3D_OK);
    EXPECT_EQ(FloatAt(vb, 1, 8), 6.0f);
    // Weight 2 of the blended vertex lies after 12 bytes of position and two 4-byte weights, at
    // offset 20.
    EXPECT_EQ(FloatAt(vb, 1, 20), 0.5f);
    vb.UnlockVertices();
    ASSERT_EQ(vb.LockIndices(), D3D_OK);
    EXPECT_EQ(vb.lockedIndices[0], 1);
    vb.UnlockIndices();
    vb.Release();
    // The flag is global and outlives the fixture, so later tests would otherwise run with this
    // profile.
    gHardwareVertexProcessing = saved;
}

// The compiler's own built-in scripts, on each capability profile the engine
// hands it: the effect is made with technique "T0" selected.
TEST_F(DrawObjects, LoadShaderMakesTheCompilersEffects) {
    struct Row {
        const char* name;
        const char* script;
        uint8_t multi, dot3, ps14;
    };
    const Row rows[] = {{"mesh", kLogoMeshScript, 0, 0, 0}, {"beam", kLogoBeamScript, 0, 0, 0},
                        {"mesh", kLogoMeshScript, 1, 1, 0}, {"beam", kLogoBeamScript, 1, 1, 0}};
    for (const Row& r : rows) {
        // The capability globals are set before LoadShader, so each script is compiled once
        // without and once with multitexture and dot3.
        gCapMultiTexture = r.multi;
        gCapDot3 = r.dot3;
        gCapPixelShader14 = r.ps14;
        CVertexBuffer vb;
        vb.SetRenderer(renderer);
        vb.flags = 0x8D;
        vb.CreateSimple(3, 3);
        // A null result means success, so the effect itself is checked separately.
        EXPECT_EQ(vb.LoadShader(r.script), nullptr) << r.name;
        ASSERT_NE(vb.effect, nullptr) << r.name;
        EXPECT_NE(vb.flags & kVbEffect, 0u);
        EXPECT_STREQ(vb.technique.Name, "T0");
        CShaderScript* first = vb.shaderScript;
        // A second call compiles nothing and reports what the first made.
        EXPECT_EQ(vb.LoadShader(r.script), nullptr);
        // An unchanged script pointer shows that the second call kept the first compilation.
        EXPECT_EQ(vb.shaderScript, first);
        // The reset walk re-selects "T0" by its index.
        CVertexBufferList::OnLostDevice(renderer->device);
        CVertexBufferList::OnResetDevice(renderer->device);
        // Release also drops the effect and its script and clears kVbEffect, so the flag never
        // outlasts the effect it stands for.
        vb.Release();
        EXPECT_EQ(vb.effect, nullptr);
        EXPECT_EQ(vb.shaderScript, nullptr);
        EXPECT_EQ(vb.flags & kVbEffect, 0u);
    }
}

// What the compiler writes for its built-in scripts is effect text the
// runtime takes.
TEST_F(DrawObjects, CompilerGoldenTextsAreTaken) {
    for (const char* name : {"beam_effect.txt", "mesh_effect.txt"}) {
        const std::string path = std::string(MELVORN_SOURCE_DIR) + "/tests/shader/golden/" + name;
        // Binary mode hands the stored bytes to the effect parser unchanged on every platform.
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
        ID3DXEffect* e = nullptr;
        ID3DXBuffer* errors = nullptr;
        // The length is passed explicitly, so the text needs no terminator. The error buffer is
        // looked at only when it is set.
        ASSERT_EQ(D3DXCreateEffect(renderer->device, text.data(), static_cast<UINT>(text.size()), &e, &errors), D3D_OK)
            << name << ": " << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        D3DXTECHNIQUE_DESC t;
        EXPECT_EQ(e->GetTechniqueDesc("T0", &t), D3D_OK);
        // The effect belongs to the renderer's device and is released before TearDown ends the
        // video.
        e->Release();
    }
}

} // namespace
