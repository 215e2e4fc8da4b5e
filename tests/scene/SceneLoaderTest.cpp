// The scene loader without a device: records become nodes, meshes, keys and
// frames; SetFrame poses the hierarchy and the skinned vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "../common/TempDir.h"
#include "engine/Scene.h"
#include "scene/SceneSamples.h"

namespace {

void LoadStream(VUR3D& scene, const SceneWriter& w) { scene.LoadStream(w.Stream().data(), w.Stream().size()); }

SceneNodeHeader Header(const char* name, uint32_t parent = 0) {
    SceneNodeHeader h;
    h.name = name;
    h.parent = parent;
    return h;
}

// The translation row of a matrix.
std::string Row3(const CMatrix& m) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g %g %g)", m.m[12], m.m[13], m.m[14]);
    return text;
}

std::string Vec(const CVector3& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g %g %g)", v.x, v.y, v.z);
    return text;
}

bool IsIdentity(const CMatrix& m) {
    for (int k = 0; k < 16; ++k)
        if (std::fabs(m.m[k] - ((k % 5 == 0) ? 1.0f : 0.0f)) > 1e-6f) return false;
    return true;
}

std::vector<SceneKey> PositionKeys(std::vector<std::pair<uint32_t, float>> frames) {
    std::vector<SceneKey> keys;
    for (auto [frame, x] : frames) keys.push_back({frame, {x, 0, 0}, {0, 0, 0, 1}});
    return keys;
}

TEST(SceneLoader, KeysInterpolateByFrameModKeyCount) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, float>> keys;
        int frame;
        float t;
        std::string translation;
    };
    const std::vector<Case> cases = {
        {"frame 1 of two keys, t 0.25: keys 1 and 0", {{0, 0}, {1, 2}}, 1, 0.25f, "(1.5 0 0)"},
        {"frame 2 of two keys: keys 0 and 1", {{0, 0}, {1, 2}}, 2, 0.25f, "(0.5 0 0)"},
        {"frame 4 of three keys: keys 1 and 2", {{0, 0}, {1, 2}, {2, 4}}, 4, 0.5f, "(3 0 0)"},
        {"rest pose below frame 1", {{0, 5}, {1, 2}}, 0, 0.5f, "(0 0 0)"},
        {"rest pose for frame -1", {{0, 5}, {1, 2}}, -1, 0.5f, "(0 0 0)"},
        {"one key: rest pose", {{0, 5}}, 3, 0.5f, "(0 0 0)"},
        {"no key: rest pose", {}, 3, 0.5f, "(0 0 0)"},
        {"keys not numbered 0 to n - 1: rest pose", {{5, 1}, {7, 2}}, 1, 0.5f, "(0 0 0)"},
        {"one of the two keys missing: rest pose", {{0, 1}, {5, 2}}, 1, 0.5f, "(0 0 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneWriter w;
        w.Camera(1, 0, Header("root"));
        if (!c.keys.empty()) w.Keys(1, SCENE_KEYS_POSITION, PositionKeys(c.keys));
        VUR3D scene;
        LoadStream(scene, w);
        scene.SetFrame(c.frame, c.t);
        CSceneNode* node = scene.FindNode(1);
        EXPECT_EQ(Row3(node->animTranslation), c.translation);
        EXPECT_TRUE(IsIdentity(node->animRotation));
        EXPECT_EQ(Row3(node->animWorld), c.translation);
        EXPECT_EQ(node->level, 1);
    }
}

TEST(SceneLoader, KeysOfTheThreeLayoutsMergeByFrame) {
    SceneWriter w;
    w.Keys(1, SCENE_KEYS_ROTATION, {{2, {0, 0, 0}, {0, 0, 2, 0}}, {0, {0, 0, 0}, {0, 1, 0, 0}}});
    w.Keys(1, SCENE_KEYS_POSITION, {{2, {1, 2, 3}, {}}, {1, {4, 5, 6}, {}}});
    w.Keys(1, SCENE_KEYS_POSITION_ROTATION, {{0, {7, 8, 9}, {1, 0, 0, 0}}});
    VUR3D scene;
    LoadStream(scene, w);
    CSceneNode* node = scene.FindNode(1);
    ASSERT_EQ(node->keys.count, 3);
    struct Expected {
        uint32_t frame;
        std::string position;
        float w, x, y, z;
    };
    // In order of first appearance; a missing part is (0, 0, 0) or identity.
    const Expected expected[] = {{2, "(1 2 3)", 0, 0, 0, 1}, {0, "(7 8 9)", 0, 1, 0, 0}, {1, "(4 5 6)", 1, 0, 0, 0}};
    int k = 0;
    for (auto* entry = node->keys.head; entry; entry = entry->next, ++k) {
        const CSceneKey& key = entry->record;
        SCOPED_TRACE(key.frame);
        EXPECT_EQ(key.frame, expected[k].frame);
        ASSERT_TRUE(key.position && key.rotation);
        EXPECT_EQ(Vec(*key.position), expected[k].position);
        EXPECT_FLOAT_EQ(key.rotation->w, expected[k].w);
        EXPECT_FLOAT_EQ(key.rotation->x, expected[k].x);
        EXPECT_FLOAT_EQ(key.rotation->y, expected[k].y);
        EXPECT_FLOAT_EQ(key.rotation->z, expected[k].z);
    }
    // A key added by hand has no parts until it gets one.
    CSceneKey* added = node->AddKey(9);
    EXPECT_EQ(added->position, nullptr);
    EXPECT_EQ(added->rotation, nullptr);
}

// Two roots as bones, moved by their keys; the skinned vertex is the weighted
// mean of its offsets carried by the bones.
TEST(SceneLoader, SkinnedVerticesFollowTheirBones) {
    SceneWriter w;
    w.Camera(1, 0, Header("bone1"));
    w.Camera(2, 0, Header("bone2"));
    w.Keys(1, SCENE_KEYS_POSITION, PositionKeys({{0, 0}, {1, 10}}));
    w.Keys(2, SCENE_KEYS_POSITION, {{0, {0, 0, 0}, {}}, {1, {0, 20, 0}, {}}});
    SceneSkin skin;
    skin.vertices = {{{{1, 0, 0}, 1, 0, 1.0f}, {{0, 1, 0}, 2, 0, 3.0f}},
                     {{{1, 0, 0}, 1, 0, 0.0f}}, // weights summing to 0
                     {}};                       // no influence
    w.Mesh(3, kSceneMeshSkin, Header("skin"), {{0, 0, 0, 0, 0}, {5, 6, 7, 1, 0}, {0, 1, 0, 0, 1}}, {{0, 1, 2, 0, 0}},
           &skin);
    VUR3D scene;
    LoadStream(scene, w);
    CObject3D* mesh = scene.FindNode(3)->mesh;
    ASSERT_TRUE(mesh && mesh->skin);
    scene.SetFrame(1, 0.0f);
    // P1 = (1, 0, 0) + (10, 0, 0), P2 = (0, 1, 0) + (0, 20, 0): (P1 + 3 P2) / 4.
    EXPECT_EQ(Vec(mesh->vertices[0].transformedPosition), "(2.75 15.75 0)");
    EXPECT_EQ(Vec(mesh->vertices[1].transformedPosition), "(5 6 7)");
    EXPECT_EQ(Vec(mesh->vertices[1].transformedNormal), Vec(mesh->vertices[1].normal));
    EXPECT_EQ(Vec(mesh->vertices[2].transformedPosition), "(0 1 0)");
    EXPECT_FALSE(std::isnan(mesh->vertices[2].transformedNormal.x));
}

TEST(SceneLoader, HierarchyPlacesChildrenBelowTheirParents) {
    SceneWriter w;
    SceneNodeHeader root = Header("root");
    root.restPosition[0] = 10;
    w.Camera(1, 0, root);
    SceneNodeHeader child = Header("child", 1);
    child.restPosition[1] = 5;
    w.Light(2, 0, child);
    SceneNodeHeader pivoted = Header("pivoted", 2);
    pivoted.pivotPosition[2] = 3;
    w.Mesh(3, kSceneMeshPivot | kSceneMeshNoGeometry, pivoted, {}, {});
    w.Keys(3, SCENE_KEYS_POSITION, {{0, {0, 0, 0}, {}}, {1, {1, 0, 0}, {}}});
    // Two nodes that are each other's parent are never placed.
    w.Camera(4, 0, Header("loop a", 5));
    w.Camera(5, 0, Header("loop b", 4));
    // A node below a parent that no record makes.
    w.Camera(6, 0, Header("orphan", 99));
    VUR3D scene;
    LoadStream(scene, w);
    ASSERT_EQ(scene.nodes.count, 6);

    scene.SetFrame(1, 0.0f);
    CSceneNode* n1 = scene.FindNode(1);
    CSceneNode* n2 = scene.FindNode(2);
    CSceneNode* n3 = scene.FindNode(3);
    EXPECT_EQ(n1->level, 1);
    EXPECT_EQ(n2->level, 2);
    EXPECT_EQ(n3->level, 3);
    EXPECT_EQ(Row3(n1->restWorld), "(10 0 0)");
    EXPECT_EQ(Row3(n2->restWorld), "(10 5 0)");
    // A root's animated transform is its animation alone.
    EXPECT_EQ(Row3(n1->animWorld), "(0 0 0)");
    EXPECT_EQ(Row3(n2->animWorld), "(10 5 0)");
    // The pivot form: the key's move about the pivot, then the parent's.
    EXPECT_EQ(Row3(n3->animWorld), "(11 5 0)");
    EXPECT_EQ(scene.FindNode(4)->level, 0);
    EXPECT_EQ(scene.FindNode(5)->level, 0);

    // The look-up made node 99 during the walk: it was not visited by it.
    ASSERT_EQ(scene.nodes.count, 7);
    CSceneNode* made = scene.nodes.tail;
    EXPECT_EQ(made->id, 99u);
    EXPECT_EQ(made->parentId, -1);
    EXPECT_EQ(made->flags, 0u);
    EXPECT_EQ(made->level, 0);
    EXPECT_EQ(scene.FindNode(6)->level, 0);
    // From the next call on it is a root, and the orphan is placed below it.
    scene.SetFrame(1, 0.0f);
    EXPECT_EQ(made->level, 1);
    EXPECT_EQ(scene.FindNode(6)->level, 2);
}

TEST(SceneLoader, ChainsDeeperThan63LevelsStayUnplaced) {
    SceneWriter w;
    for (uint32_t id = 1; id <= 66; ++id) w.Camera(id, 0, Header("link", id - 1));
    VUR3D scene;
    LoadStream(scene, w);
    scene.SetFrame(-1, 0);
    EXPECT_EQ(scene.FindNode(64)->level, 64);
    EXPECT_EQ(scene.FindNode(65)->level, 0);
    EXPECT_TRUE(IsIdentity(scene.FindNode(65)->restWorld));
}

TEST(SceneLoader, MeshesFramesAndNodes) {
    SceneWriter w;
    std::vector<SceneVertex> square = SampleSquareVertices();
    w.Mesh(1, 0, Header("first"), square, SampleSquareFaces(0));
    // A second mesh for the node frees the first.
    w.Mesh(1, 0, Header("second"), {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}, {{0, 1, 2, 4, 1}});
    w.FramesFloat(1, {"a"}, {{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}});
    // Frames of another vertex count are not kept; nor frames of a node without a mesh.
    w.FramesFloat(1, {"b"}, {{{1, 1, 1}}});
    w.FramesAnim(2, {{{1, 1, 1}}});
    w.Mesh(3, 0, Header("bad"), square, {{0, 1, 9, 0, 0}});
    w.MeshCountOnly(4, 0, Header("negative"), -1);
    VUR3D scene;
    LoadStream(scene, w);

    CSceneNode* node = scene.FindNode(1);
    ASSERT_TRUE(node->mesh);
    EXPECT_STREQ(node->name, "second");
    EXPECT_EQ(node->mesh->vertexCount, 3);
    EXPECT_EQ(node->mesh->faces[0].group, 0); // groups cleared after smoothing
    EXPECT_EQ(node->mesh->faces[0].texture, 1);
    EXPECT_EQ(node->mesh->faces[0].vertices[2], &node->mesh->vertices[2]);
    EXPECT_NEAR(std::fabs(node->mesh->vertices[0].normal.z), 1.0f, 1e-5f);
    ASSERT_EQ(node->mesh->frameCount, 1);
    EXPECT_EQ(Vec(node->mesh->frames[0][2]), "(3 3 3)");
    EXPECT_STREQ(node->mesh->frameNames, "a");
    EXPECT_EQ(scene.FindNode(2)->mesh, nullptr);
    EXPECT_EQ(scene.FindNode(3)->mesh, nullptr);
    EXPECT_STREQ(scene.FindNode(3)->name, "bad");
    EXPECT_EQ(scene.FindNode(4)->mesh, nullptr);
    EXPECT_EQ(scene.nodes.count, 4);
}

TEST(SceneLoader, FindNodeKeepsTheFirstNodeOfAnIdentifier) {
    VUR3D scene;
    CSceneNode* first = scene.AddNode(7);
    CSceneNode* second = scene.AddNode(7);
    EXPECT_NE(first, second);
    EXPECT_EQ(scene.FindNode(7), first);
    CSceneNode* made = scene.FindNode(8);
    EXPECT_EQ(made->id, 8u);
    EXPECT_EQ(made->parentId, -1);
    EXPECT_EQ(scene.nodes.count, 3);
    EXPECT_EQ(scene.nodes.tail, made);
    scene.Release();
    EXPECT_EQ(scene.nodes.count, 0);
    EXPECT_EQ(scene.FindNode(7)->id, 7u);
}

TEST(SceneLoader, FilesOfTheOlderFormsThroughTheirPath) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(WriteSceneFile("old.3d", SceneFile3D(SampleSquareVertices(), {{0, 1, 2}, {0, 2, 3}})));
    VUR3D scene;
    scene.Load(".\\old.3d");
    ASSERT_EQ(scene.nodes.count, 1);
    CSceneNode* node = scene.nodes.head;
    EXPECT_EQ(node->id, 0u);
    EXPECT_EQ(node->flags, 1u);
    ASSERT_TRUE(node->mesh);
    EXPECT_STREQ(node->mesh->names, "OBJECT");
    EXPECT_EQ(node->mesh->vertices[3].colour[3], 1.0f);
    EXPECT_NEAR(std::fabs(node->mesh->vertices[0].normal.z), 1.0f, 1e-5f);

    // A second load adds; a missing or foreign file leaves the scene as it was.
    ASSERT_TRUE(WriteSceneFile("other.3d", {'n', 'o', 'p', 'e', 0, 0, 0, 0, 0, 0}));
    scene.Load("missing.3d");
    scene.Load("other.3d");
    EXPECT_EQ(scene.nodes.count, 1);
    SceneWriter w;
    w.Camera(5, 0, Header("cam"));
    ASSERT_TRUE(WriteSceneFile("scene.3d", ChunkedSceneFile(w.Stream(), 3)));
    scene.Load("scene.3d");
    EXPECT_EQ(scene.nodes.count, 2);
    EXPECT_STREQ(scene.FindNode(5)->name, "cam");
}

// The face pass without making textures: every face bound by its material,
// the texture matrix applied to the vertices of textured faces.
TEST(SceneLoader, FacePassWithoutDevice) {
    SceneWriter w;
    SceneMaterial textured;
    textured.texture = 0;
    w.Material(textured); // 0: the "TEX_" texture
    SceneMaterial matrixed;
    matrixed.texture = 1;
    matrixed.texture2 = 0;
    w.Material(matrixed);             // 1: the "TE2_" texture and a second one
    w.Material(SceneMaterial{});      // 2: no texture
    SceneMaterial beyond;
    beyond.texture = 7;
    beyond.texture2 = 9;
    w.Material(beyond);               // 3: numbers past the records
    SceneMaterial below;
    below.texture = -5;
    w.Material(below);                // 4: below -1
    w.Texture("a.png");
    w.Texture2("b.png", {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    std::vector<SceneVertex> vertices;
    std::vector<SceneFace> faces;
    for (uint16_t m = 0; m < 7; ++m) { // materials 5 and 6 do not exist
        uint32_t base = uint32_t(vertices.size());
        for (int k = 0; k < 3; ++k) vertices.push_back({float(k), float(m), 0, 0.25f, 0.25f});
        faces.push_back({base, base + 1, base + 2, 0, m});
    }
    w.Mesh(1, 0, Header("mesh"), vertices, faces);
    VUR3D scene;
    scene.assignFaceTextures = 1;
    LoadStream(scene, w);
    scene.LoadTextures("tag", "dir/");
    CObject3D* mesh = scene.FindNode(1)->mesh;
    ASSERT_TRUE(mesh);
    struct Expected {
        uint16_t flag;
        float u, v;
    };
    const Expected expected[] = {{0, 0.25f, 0.75f},      {1, 0.5f, 0.0f},       {0xFFFF, 0.25f, 0.25f},
                                 {0xFFFF, 0.25f, 0.25f}, {0xFFFF, 0.25f, 0.25f}, {0xFFFF, 0.25f, 0.25f},
                                 {0xFFFF, 0.25f, 0.25f}};
    for (int f = 0; f < 7; ++f) {
        SCOPED_TRACE(f);
        const CVertex3D& v = mesh->vertices[3 * f];
        EXPECT_EQ(v.flag, expected[f].flag);
        EXPECT_FLOAT_EQ(v.uv0.u, expected[f].u);
        EXPECT_FLOAT_EQ(v.uv0.v, expected[f].v);
        EXPECT_EQ(mesh->faces[f].alpha, 0);
        EXPECT_EQ(mesh->faces[f].texture, f); // not made: the material numbers stay
    }
    EXPECT_EQ(scene.FindNode(1)->secondTexture, 1);
    EXPECT_EQ(scene.whiteTexture, 0);
    EXPECT_STREQ(scene.ownerTag, "tag");
}

} // namespace
