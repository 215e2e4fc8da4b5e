// The scene's textures on the layer's recording back end: the pictures the
// records name, found in the caller's folder; stand-ins for what is missing;
// the binding of faces, alphas, materials and texture matrices.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

#include "../common/TempDir.h"
#include "d3d8/D3D8Layer.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/VertexBuffer.h"
#include "scene/SceneSamples.h"

namespace {

// libpng writes the pictures, so that the reader is not judged by itself.
void WritePicture(const std::string& path, int side, bool alpha, uint8_t r, uint8_t g, uint8_t b) {
    // Zeroing the struct leaves its opaque pointer null, which libpng's simplified API expects
    // along with the version before it writes anything.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> pixels(size_t(side) * side * channels);
    // Each pixel gets the same colour, so reading one pixel later is enough to identify the
    // picture, whatever the row order. Alpha is 128 so that it differs from the 255 expected for a
    // picture without alpha.
    for (size_t i = 0; i < pixels.size(); i += channels) {
        pixels[i] = r, pixels[i + 1] = g, pixels[i + 2] = b;
        if (alpha) pixels[i + 3] = 128;
    }
    // A row stride of 0 tells libpng that the rows are tightly packed. A failed assertion only
    // leaves this helper, and the calling test goes on.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << path;
}

SceneNodeHeader Header(const char* name) {
    SceneNodeHeader h;
    h.name = name;
    return h;
}

class SceneTextureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // SDL reads the driver name during SDL_Init, so it has to be in the environment first; the
        // dummy driver needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        D3D8UseRecordingBackEnd();
        renderer = new CRenderer;
        ASSERT_EQ(renderer->InitWindowed(640, 480, 3), 1);
    }
    void TearDown() override {
        // The scene is a member and would otherwise outlive the renderer, since members are
        // destroyed after TearDown. Releasing it here lets its draw objects go while the renderer
        // still exists, and before the live objects are counted.
        scene.Release();
        renderer->ReleaseVideo();
        delete renderer;
        // Cleared after the delete, so that no pointer to the old renderer or its device carries
        // over into the next test.
        gDefaultRenderer = nullptr;
        gDefaultDevice = nullptr;
        // Makes every test of this fixture a leak check as well: nothing made through the layer
        // may survive the scene and the renderer.
        EXPECT_EQ(D3D8LiveObjectCount(), 0);
        D3D8ResetProfile();
        SDL_Quit();
    }

    // The first pixel's bytes of a texture's top level, as stored.
    std::vector<uint8_t> FirstPixel(int number) {
        // A missing texture or a failed lock gives an empty vector, which compares unequal to any
        // expected pixel, so the test fails instead of crashing. The copy is taken before
        // UnlockRect because the locked pointer is not valid after it.
        CTexture* texture = renderer->textureManager->Get(number);
        if (!texture || !texture->texture) return {};
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->texture->LockRect(0, &locked, nullptr, 0))) return {};
        const uint8_t* p = static_cast<const uint8_t*>(locked.pBits);
        std::vector<uint8_t> bytes(p, p + 4);
        texture->texture->UnlockRect(0);
        return bytes;
    }
    // Has no null checks: the caller must already have asserted that the texture exists.
    int Side(int number) {
        D3DSURFACE_DESC desc{};
        renderer->textureManager->Get(number)->texture->GetLevelDesc(0, &desc);
        return int(desc.Width);
    }

    TempDir dir;
    CRenderer* renderer = nullptr;
    VUR3D scene;
};

// The records are numbered in the order they are written, and materials refer to textures by that
// number. The expected tables below rely on this order, so inserting a record shifts their rows.
TEST_F(SceneTextureTest, TexturesMaterialsAndFaces) {
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(system("mkdir -p data/textures"), 0);
    WritePicture("data/textures/wood.png", 8, false, 200, 100, 50);
    WritePicture("data/textures/glass.png", 4, true, 10, 20, 30);
    ASSERT_TRUE(WriteSceneFile("data/textures/text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}));

    SceneWriter w;
    w.Texture("maps\\wood.png");                                                   // 0
    w.Texture2("a/b\\glass.png", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); // 1
    w.Texture("missing.png");                                                      // 2
    w.Texture("text.png");                                                         // 3
    // A name of 604 characters, longer than common file systems accept for one file name.
    w.Texture(std::string(600, 'x') + ".png");                                     // 4
    SceneMaterial m0;
    m0.texture = 0;
    m0.ambient[0] = 0.5f;
    w.Material(m0);
    SceneMaterial m1;
    m1.texture = 1;
    m1.texture2 = 0;
    w.Material(m1);
    SceneMaterial m2; // no texture: a white one of its own carries the colours
    m2.ambient[1] = 0.25f;
    m2.diffuse[2] = 0.75f;
    w.Material(m2);
    SceneMaterial m3;
    // Only records 0 to 4 exist, so 9 points past them. The face then falls back to the shared
    // white texture, unlike material 4, whose record exists but whose picture does not.
    m3.texture = 9;
    w.Material(m3);
    SceneMaterial m4;
    m4.texture = 2;
    w.Material(m4);
    std::vector<SceneVertex> vertices;
    std::vector<SceneFace> faces;
    for (uint16_t m = 0; m < 6; ++m) { // material 5 does not exist
        uint32_t base = uint32_t(vertices.size());
        // Faces share no vertices: face f owns vertices 3f to 3f + 2. The flag and the texture
        // coordinates are stored per vertex, so sharing would let one face's binding overwrite
        // another's.
        for (int k = 0; k < 3; ++k) vertices.push_back({float(k), float(m), 0, 0.25f, 0.25f});
        faces.push_back({base, base + 1, base + 2, 0, m});
    }
    w.Mesh(1, 0, Header("mesh"), vertices, faces);
    ASSERT_TRUE(WriteSceneFile("data/scene.3d", ChunkedSceneFile(w.Stream(), 100)));

    scene.renderer = renderer;
    scene.makeTextures = scene.assignFaceTextures = scene.applyMaterials = 1;
    scene.Load("data\\scene.3d");
    // Counted after Load, so the difference below belongs to LoadGroupTextures alone.
    const int before = renderer->textureManager->count;
    // Clamping on beforehand: the white texture is made under it, the
    // pictures after state 7 = 9 has turned it off.
    renderer->values.GetValueRef("Y") = 1;
    renderer->values.GetValueRef("X") = 0;
    scene.LoadGroupTextures(0, "data\\textures\\");

    // One white texture, one per record, one for the material without any.
    EXPECT_EQ(renderer->textureManager->count - before, 7);
    for (CTexture* t = renderer->textureManager->first; t; t = t->next) {
        ASSERT_TRUE(t->ownerTag);
        EXPECT_STREQ(t->ownerTag, "VUR3D_GROUP_0");
    }
    // The manager's tag is cleared again after loading, so textures made later are not claimed by
    // this group. The scene keeps the tag for deleting them.
    EXPECT_EQ(renderer->textureManager->ownerTag, nullptr);
    EXPECT_STREQ(scene.ownerTag, "VUR3D_GROUP_0");

    // State 7 = 15 before the white texture (mips), 9 before the pictures (no clamp).
    CTexture* white = renderer->textureManager->Get(scene.whiteTexture);
    ASSERT_TRUE(white);
    EXPECT_EQ(white->mip, 1);
    EXPECT_EQ(white->clamp, 1);
    EXPECT_EQ(FirstPixel(scene.whiteTexture), (std::vector<uint8_t>{255, 255, 255, 255}));
    // Both settings started out the other way round (X 0, Y 1), so these values show that loading
    // changes them and leaves them changed.
    EXPECT_EQ(renderer->values.GetValue("X"), 1);
    EXPECT_EQ(renderer->values.GetValue("Y"), 0);

    struct Expected {
        int side;
        uint8_t hasAlpha;
        std::vector<uint8_t> firstPixel; // B, G, R, A as stored
    };
    const Expected expected[] = {
        {8, 0, {50, 100, 200, 255}}, {4, 1, {30, 20, 10, 128}}, {32, 0, {0, 0, 0, 0}},
        {32, 0, {0, 0, 0, 0}},       {32, 0, {0, 0, 0, 0}},
    };
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        CSceneTextureRecord* record = scene.Texture(n);
        ASSERT_TRUE(record);
        CTexture* texture = renderer->textureManager->Get(record->textureId);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->clamp, 0);
        EXPECT_EQ(texture->mip, 1);
        EXPECT_EQ(record->hasAlpha, expected[n].hasAlpha);
        EXPECT_EQ(Side(record->textureId), expected[n].side);
        EXPECT_EQ(FirstPixel(record->textureId), expected[n].firstPixel);
    }

    CObject3D* mesh = scene.FindNode(1)->mesh;
    ASSERT_TRUE(mesh);
    CSceneMaterialRecord* plain = scene.Material(2);
    EXPECT_EQ(plain->texture, -1);
    ASSERT_GE(plain->whiteTexture, 0);
    struct Face {
        int texture;
        int texture2;
        uint8_t alpha;
        uint16_t flag;
        float v;
    };
    // Where a texture record is found, the flag is its number and v is flipped: 1 - 0.25 = 0.75.
    // Without one, the flag is 0xFFFF and v stays 0.25. Alpha is 1 only for face 1, whose first
    // texture is the glass picture.
    const Face face[] = {
        {scene.Texture(0)->textureId, 0, 0, 0, 0.75f},
        {scene.Texture(1)->textureId, scene.Texture(0)->textureId, 1, 1, 0.75f},
        {plain->whiteTexture, 0, 0, 0xFFFF, 0.25f},
        {scene.whiteTexture, 0, 0, 0xFFFF, 0.25f},
        {scene.Texture(2)->textureId, 0, 0, 2, 0.75f},
        {scene.whiteTexture, 0, 0, 0xFFFF, 0.25f},
    };
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(mesh->faces[f].texture, face[f].texture);
        EXPECT_EQ(mesh->faces[f].texture2, face[f].texture2);
        EXPECT_EQ(mesh->faces[f].alpha, face[f].alpha);
        EXPECT_EQ(mesh->vertices[3 * f].flag, face[f].flag);
        EXPECT_FLOAT_EQ(mesh->vertices[3 * f].uv0.u, 0.25f);
        EXPECT_FLOAT_EQ(mesh->vertices[3 * f].uv0.v, face[f].v);
    }
    // A single face with a valid second texture, here face 1, is enough to mark the whole node.
    EXPECT_EQ(scene.FindNode(1)->secondTexture, 1);

    // Materials carry the records' colours with alpha 1.
    CMaterial* wood = renderer->GetMaterial(scene.Texture(0)->textureId);
    ASSERT_TRUE(wood);
    EXPECT_FLOAT_EQ(wood->ambientColour[0], 0.5f);
    EXPECT_FLOAT_EQ(wood->ambientColour[3], 1.0f);
    CMaterial* own = renderer->GetMaterial(plain->whiteTexture);
    ASSERT_TRUE(own);
    EXPECT_FLOAT_EQ(own->ambientColour[1], 0.25f);
    EXPECT_FLOAT_EQ(own->diffuseColour[2], 0.75f);
    EXPECT_FLOAT_EQ(own->diffuseColour[3], 1.0f);

    // The owner tag lets the textures go together.
    renderer->SetTextureOwner(scene.ownerTag);
    renderer->DeleteOwnedTextures();
    renderer->SetTextureOwner(nullptr);
    EXPECT_EQ(renderer->textureManager->count, before);
}

TEST_F(SceneTextureTest, WithoutMakingTexturesTheWhiteTextureIsZero) {
    SceneWriter w;
    w.Texture("wood.png");
    SceneMaterial m;
    m.texture = 0;
    w.Material(m);
    w.Mesh(1, 0, Header("mesh"), SampleSquareVertices(), SampleSquareFaces(0));
    scene.renderer = renderer;
    scene.assignFaceTextures = 1;
    scene.LoadStream(w.Stream().data(), w.Stream().size());
    const int before = renderer->textureManager->count;
    // A value other than 0 beforehand, so that the check below proves LoadTextures resets it.
    scene.whiteTexture = 5;
    scene.LoadTextures("t", "");
    EXPECT_EQ(scene.whiteTexture, 0);
    EXPECT_EQ(renderer->textureManager->count, before);
    EXPECT_EQ(scene.FindNode(1)->mesh->faces[0].texture, 0);
    // The vertices still receive their texture record's number, here 0 and not 0xFFFF, even though
    // no texture was made.
    EXPECT_EQ(scene.FindNode(1)->mesh->vertices[0].flag, 0);
}

TEST_F(SceneTextureTest, BuildBuffersMakesOneDrawObjectPerMesh) {
    SceneWriter w;
    w.Texture("a.png");
    w.Material(SceneMaterial{}); // 0: no texture
    SceneMaterial two;
    two.texture = 0;
    two.texture2 = 0;
    w.Material(two); // 1: with a second texture
    w.Mesh(1, 0, Header("plain"), SampleSquareVertices(), SampleSquareFaces(0));
    w.Mesh(2, 0, Header("second"), SampleSquareVertices(), SampleSquareFaces(1));
    w.Camera(3, 0, Header("camera"));
    scene.renderer = renderer;
    scene.makeTextures = scene.assignFaceTextures = scene.applyMaterials = 1;
    scene.LoadStream(w.Stream().data(), w.Stream().size());
    // Has to come before BuildBuffers: the face pass sets the node's secondTexture, on which the
    // extra flag of the second draw object depends.
    scene.LoadGroupTextures(0, "");
    // Taken with the textures already made, so later differences count only what the draw objects
    // add.
    const int live = D3D8LiveObjectCount();

    scene.BuildBuffers(kVbUv | kVbNormal);
    CSceneNode* plain = scene.FindNode(1);
    CSceneNode* second = scene.FindNode(2);
    ASSERT_TRUE(plain->buffers && second->buffers);
    // The caller asked for two flags; the vertex map flag is added to both meshes, the second
    // texture flag only to the mesh whose material has one.
    EXPECT_EQ(plain->buffers->flags, kVbUv | kVbNormal | kVbKeepVertexMap);
    EXPECT_EQ(second->buffers->flags, kVbUv | kVbNormal | kVbKeepVertexMap | kVbSecondTexture);
    EXPECT_EQ(scene.FindNode(3)->buffers, nullptr);
    EXPECT_EQ(plain->level, 1); // posed at rest first
    const int built = D3D8LiveObjectCount();
    EXPECT_GT(built, live);

    // Building again replaces the draw objects instead of leaking them.
    scene.BuildBuffers(kVbUv | kVbNormal);
    EXPECT_EQ(D3D8LiveObjectCount(), built);
    scene.ReleaseBuffers();
    // Back to the count with textures, not below it: releasing the buffers leaves the textures and
    // the mesh alone, so the scene can be built again.
    EXPECT_EQ(D3D8LiveObjectCount(), live);
    EXPECT_EQ(plain->buffers, nullptr);
    EXPECT_TRUE(plain->mesh);

    // Builds once more so that Release is tried with draw objects present. It frees them with the
    // nodes, while the textures stay with the renderer until TearDown.
    scene.BuildBuffers(kVbUv);
    scene.Release();
    EXPECT_EQ(D3D8LiveObjectCount(), live);
    EXPECT_EQ(scene.nodes.count, 0);
}

} // namespace
