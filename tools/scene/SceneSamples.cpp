/*
 * Builds one fixed set of records by calling the writer in a chosen order. The order matters
 * because materials and textures get their numbers from the sequence of calls, and meshes, skins
 * and animations refer to those numbers or to node ids given here. The square supplies the
 * geometry of both full meshes and the vertex frames.
 */
#include "scene/SceneSamples.h"

std::vector<SceneVertex> SampleSquareVertices() {
    return {{-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {1, 1, 0, 1, 1}, {-1, 1, 0, 0, 1}};
}

// Both triangles share the diagonal 0-2 and run counter-clockwise seen from positive z.
std::vector<SceneFace> SampleSquareFaces(uint16_t material) {
    return {{0, 1, 2, 1, material}, {0, 2, 3, 1, material}};
}

void WriteEveryRecordKind(SceneWriter& writer) {
    writer.Header();
    writer.Info(1, 2, 3);

    SceneMaterial textured;
    textured.texture = 0;
    textured.ambient[0] = 0.75f;
    // Refers to texture 0, whose record is appended only further down; the number is fixed by
    // order alone.
    writer.Material(textured);
    SceneMaterial plain; // no texture at all
    plain.diffuse[1] = 0.5f;
    writer.Material(plain);
    SceneMaterial two;
    two.texture = 1;
    two.texture2 = 0;
    writer.Material(two);

    writer.Texture("maps\\wood.png");
    // M0 is 2 and M5 is 3, so (u, v) maps to (2u, 1 - 3v).
    writer.Texture2("a/b\\felt.png", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    SceneNodeHeader root;
    root.name = "root";
    root.restPosition[0] = 10;
    writer.Camera(1, 0, root);

    SceneNodeHeader lamp;
    lamp.name = "lamp";
    lamp.parent = 1;
    writer.Light(2, 0, lamp);
    lamp.name = "lamp2";
    writer.Light(3, kSceneLightLong, lamp);

    SceneNodeHeader body;
    body.name = "body";
    body.parent = 1;
    body.pivotPosition[1] = 1;
    std::vector<SceneVertex> square = SampleSquareVertices();
    writer.Mesh(4, kSceneMeshPivot, body, square, SampleSquareFaces(0));

    SceneSkin skin;
    skin.marker = 0;
    for (size_t i = 0; i < square.size(); ++i) {
        // The weights 1 and 3 add up to 4, not 1.
        skin.vertices.push_back({{{square[i].x, square[i].y, 0}, 1, 0, 1.0f}, {{0, 0, 1}, 2, 0, 3.0f}});
    }
    skin.trailerCount = 2;
    body.name = "skinned";
    writer.Mesh(5, kSceneMeshSkin, body, square, SampleSquareFaces(2), &skin);

    body.name = "empty";
    writer.Mesh(6, kSceneMeshNoGeometry, body, {}, {});
    body.name = "negative";
    writer.MeshCountOnly(7, 0, body, -1);

    writer.Keys(1, SCENE_KEYS_ROTATION, {{0, {0, 0, 0}, {0, 0, 0, 1}}, {1, {0, 0, 0}, {0, 0, 1, 0}}});
    writer.Keys(1, SCENE_KEYS_POSITION, {{0, {0, 0, 0}, {0, 0, 0, 1}}, {1, {2, 0, 0}, {0, 0, 0, 1}}});
    writer.Keys(4, SCENE_KEYS_POSITION_ROTATION, {{3, {1, 2, 3}, {0, 1, 0, 0}}});

    std::vector<std::vector<std::array<float, 3>>> frames(2);
    for (const SceneVertex& v : square) {
        frames[0].push_back({v.x, v.y, v.z});
        frames[1].push_back({v.x, v.y, v.z + 1});
    }
    // The z range 0 to 1 makes the frames pack to the extremes: z is 0 in "rest" and 1023 in "up".
    writer.FramesPacked(4, {"rest", "up"}, {-1, -1, 0}, {1, 1, 1}, frames);
    writer.FramesFloat(5, {"a", "b"}, frames);
    writer.FramesAnim(4, frames);
    writer.AnimationHeader("ANI3", 4, 7, 0);

    writer.Unknown("ZZZZ");
    writer.End();
}
