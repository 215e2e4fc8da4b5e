// The table scene drawn by the engine under X (Mesa), from the first seat's
// camera of the Belote script with the client's projection, its move of the
// scene and its culling: the felt under the centre pixel, and not one pixel
// of the upper half left to the clear colour. The faces go one by one through
// the engine's triangle drawing, each with its texture from the scene's own
// texture loading; lighting is left off, so the pixels are the pictures'.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "d3d8/D3D8Layer.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "os/Path.h"
#include "tests/assets/Peers.h"
#include "tools/assets/PngWriter.h"

namespace {

std::string InRun(const std::string& clientName) {
    return PlatformPath((std::string(MELVORN_RUN_DIR) + "/" + clientName).c_str());
}

constexpr int kWidth = 800, kHeight = 600;

struct Rgb {
    int r, g, b;
};

Rgb ReadPixel(IDirect3DSurface8* surface, int x, int y) {
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return {-1, -1, -1};
    const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x;
    Rgb c{p[2], p[1], p[0]};
    surface->UnlockRect();
    return c;
}

// The felt picture's mean colour, as libpng reads it.
Rgb MeanOf(const std::string& path) {
    PeerPicture p = ReadWithLibpng(path);
    double sum[3] = {};
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c) sum[c] += p.rgba[i + c];
    double n = p.rgba.size() / 4.0;
    return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

bool OpenVideo() {
    int status = SDL_Init(SDL_INIT_VIDEO);
    for (int attempt = 0; status != 0 && attempt < 20; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status = SDL_Init(SDL_INIT_VIDEO);
    }
    return status == 0;
}

TEST(TableSceneWindow, FromTheFirstSeatTheFeltIsAtTheCentreAndTheUpperHalfIsCovered) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(OpenVideo()) << SDL_GetError();
    D3D8ResetProfile();
    {
        CRenderer renderer;
        ASSERT_EQ(1, renderer.InitWindowed(kWidth, kHeight, 3));
        // The client's projection and camera: focal length = screen width,
        // planes 100 and 10000, up (0, 1, 0), seat 0 of the Belote script.
        renderer.focal = float(kWidth);
        renderer.nearPlane = 100;
        renderer.farPlane = 10000;
        SetUpVector(0, 1, 0);

        VUR3D scene;
        scene.renderer = &renderer;
        scene.makeTextures = scene.assignFaceTextures = scene.applyMaterials = 1;
        scene.Load(InRun("data\\mesh\\table\\scenebar.3d").c_str());
        scene.LoadGroupTextures(0, InRun("data\\mesh\\table\\").c_str());
        scene.SetFrame(-1, 0.0f);
        ASSERT_NE(nullptr, scene.nodes.head);

        ASSERT_TRUE(renderer.BeginScene());
        renderer.ClearFrame();
        renderer.SetProjection();
        CMatrix view;
        view.Identity();
        view.LookAt(200, 500, -975, 0, -500, 800, 0);
        renderer.SetViewTransform(view);
        // The client moves the scene by (-210, -250, -110).
        CMatrix world;
        world.Identity();
        world.Translate(-210, -250, -110);
        renderer.SetWorldTransform(world);
        renderer.SetState(1, 1);  // depth test and writes
        renderer.SetState(4, 5);  // the client's culling
        renderer.SetState(10, 0); // no lighting: the face colour is white
        renderer.SetState(6, 0);
        renderer.SetState(14, 0);
        renderer.SetState(5, 1); // texture x colour
        int faces = 0;
        for (CSceneNode* node = scene.nodes.head; node; node = node->next) {
            CObject3D* mesh = node->mesh;
            if (!mesh) continue;
            for (int f = 0; f < mesh->faceCount; ++f) {
                CFace3D& face = mesh->faces[f];
                for (float& c : face.colour) c = 1.0f;
                renderer.SetTexture(face.texture);
                renderer.DrawTriangle(&face);
                ++faces;
            }
        }
        EXPECT_GT(faces, 100);
        renderer.EndFrame();

        Rgb felt = MeanOf(InRun("data\\mesh\\table\\felt.png"));
        Rgb centre = ReadPixel(renderer.backBuffer, kWidth / 2, kHeight / 2);
        EXPECT_NEAR(felt.r, centre.r, 40);
        EXPECT_NEAR(felt.g, centre.g, 40);
        EXPECT_NEAR(felt.b, centre.b, 40);
        EXPECT_GT(centre.g, centre.r + 30);
        int cleared = 0;
        for (int y = 0; y < kHeight / 2; y += 4)
            for (int x = 0; x < kWidth; x += 4) {
                Rgb p = ReadPixel(renderer.backBuffer, x, y);
                cleared += p.r == 0 && p.g == 0 && p.b == 0;
            }
        EXPECT_EQ(0, cleared);

        // The frame, for whoever wants to look at it.
        std::vector<uint8_t> rgb;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                Rgb p = ReadPixel(renderer.backBuffer, x, y);
                rgb.insert(rgb.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b)});
            }
        WriteFileBytes(std::string(MELVORN_CAPTURE_DIR) + "/table_scene_seat0.png",
                       EncodePng(rgb.data(), kWidth, kHeight, 3));
        renderer.Present();
        scene.Release();
        renderer.DeleteOwnedTextures();
        renderer.ReleaseVideo();
    }
    SDL_Quit();
}

} // namespace
