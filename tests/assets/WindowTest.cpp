// The game's pictures drawn by the engine under X (Mesa), from the first
// seat's camera of the Belote script with the client's projection:
// - the table scene, loaded, lit and drawn as the client does: the felt under
//   the centre pixel, and not one pixel of the upper half left to the clear
//   colour;
// - a card face and a seat label, stored as the generator stores them and
//   drawn by the client's own card and seat-marker code, read straight: their
//   drawn left half on the left, their top at the top.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/Camera.h"
#include "app/Card.h"
#include "app/Client.h"
#include "app/ClientRenderer.h"
#include "app/Player.h"
#include "d3d8/D3D8Layer.h"
#include "engine/Png.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "os/Path.h"
#include "tests/assets/Peers.h"
#include "tools/assets/Pictures.h"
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
        for (int c = 0; c < 3; ++c)
            sum[c] += p.rgba[i + c];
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
        // The client after its logo: focal length = screen width, planes 100
        // and 10000, up (0, 1, 0), the table state set and light 0.
        renderer.focal = float(kWidth);
        renderer.nearPlane = 100;
        renderer.farPlane = 10000;
        SetUpVector(0, 1, 0);
        renderer.SetState(7, 8);
        const int tableStates[][2] = {{1, 1}, {4, 1},  {4, 5},  {5, 1},  {14, 1},
                                      {6, 1}, {10, 1}, {15, 1}, {16, 51}};
        for (const auto& s : tableStates)
            renderer.SetState(s[0], s[1]);
        renderer.EnableLight(0);

        // The table scene as the client loads it: textures from the folder
        // of the scene, the rest pose, buffers with the client's flags.
        VUR3D scene;
        scene.renderer = &renderer;
        scene.makeTextures = scene.assignFaceTextures = scene.applyMaterials = 1;
        scene.Load(InRun("data\\mesh\\table\\scenebar.3d").c_str());
        scene.LoadGroupTextures(0, InRun("data\\mesh\\table\\").c_str());
        scene.SetFrame(-1, 0.0f);
        ASSERT_NE(nullptr, scene.nodes.head);
        scene.BuildBuffers(0x1 | 0x4 | 0x8 | 0x80 | 0x200000);

        // A frame of the table as the client begins it, from seat 0's camera
        // of the Belote script, with the client's lights.
        ASSERT_TRUE(renderer.BeginScene());
        renderer.ClearFrame();
        renderer.SetProjection();
        CMatrix view;
        view.Identity();
        view.LookAt(200, 500, -975, 0, -500, 800, 0);
        renderer.SetViewTransform(view);
        renderer.EnableLight(0);
        renderer.SetAmbient(1, 1, 1);
        renderer.SetPointLight(0, 500, -100, 500, 1, 1, 1, 0.001f, 10000);
        // The scene object: the zero rotation, moved by (-210, -250, -110).
        CMatrix world;
        world.Identity();
        world.RotateQuaternion2(0, 0, 0, 0);
        world.Translate(-210, -250, -110);
        renderer.SetWorldTransform(world);
        int drawn = 0;
        for (CSceneNode* node = scene.nodes.head; node; node = node->next) {
            if (!node->buffers) continue;
            renderer.drawObject = node->buffers;
            renderer.DrawObject();
            ++drawn;
        }
        EXPECT_EQ(2, drawn);
        renderer.EndFrame();

        // The felt lit by the ambient light through its material (0.75).
        Rgb felt = MeanOf(InRun("data\\mesh\\table\\felt.png"));
        Rgb centre = ReadPixel(renderer.backBuffer, kWidth / 2, kHeight / 2);
        EXPECT_NEAR(felt.r * 0.75, centre.r, 30);
        EXPECT_NEAR(felt.g * 0.75, centre.g, 30);
        EXPECT_NEAR(felt.b * 0.75, centre.b, 30);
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

// A picture in four colours by quadrant, as drawn: red top left, blue top
// right, green bottom left, yellow bottom right.
Canvas Quadrants() {
    Canvas c(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            c.Set(x, y,
                  y < 32 ? (x < 32 ? Rgba{1, 0, 0, 1} : Rgba{0, 0, 1, 1})
                         : (x < 32 ? Rgba{0, 1, 0, 1} : Rgba{1, 1, 0, 1}));
    return c;
}

struct Centroid {
    double x = 0, y = 0;
    int count = 0;
};

// Where each quadrant's colour shows on the screen.
void FindQuadrants(IDirect3DSurface8* surface, Centroid out[4]) {
    for (int y = 0; y < kHeight; y += 2)
        for (int x = 0; x < kWidth; x += 2) {
            Rgb p = ReadPixel(surface, x, y);
            int k = -1;
            if (p.r > 200 && p.g < 60 && p.b < 60) k = 0;
            if (p.r < 60 && p.g < 60 && p.b > 200) k = 1;
            if (p.r < 60 && p.g > 200 && p.b < 60) k = 2;
            if (p.r > 200 && p.g > 200 && p.b < 60) k = 3;
            if (k < 0) continue;
            out[k].x += x;
            out[k].y += y;
            ++out[k].count;
        }
    for (int k = 0; k < 4; ++k)
        if (out[k].count) {
            out[k].x /= out[k].count;
            out[k].y /= out[k].count;
        }
}

void ExpectUpright(const Centroid q[4], const char* what) {
    for (int k = 0; k < 4; ++k)
        ASSERT_GT(q[k].count, 20) << what << " quadrant " << k;
    EXPECT_LT(q[0].x, q[1].x) << what << ": the drawn left half shows on the left";
    EXPECT_LT(q[2].x, q[3].x) << what;
    EXPECT_LT(q[0].y, q[2].y) << what << ": the drawn top half shows at the top";
    EXPECT_LT(q[1].y, q[3].y) << what;
}

bool WritePicture(const std::string& path, const Canvas& c, bool alpha) {
    std::vector<uint8_t> pixels = alpha ? c.Rgba8() : c.Rgb8();
    return WriteFileBytes(path, EncodePng(pixels.data(), c.Width(), c.Height(), alpha ? 4 : 3));
}

TEST(PicturesWindow, CardFacesAndSeatLabelsAsStoredReadStraightFromTheFirstSeat) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    // A runtime folder of quadrant pictures stored as the generator stores
    // faces and labels, under the names the client asks for: the face of a
    // card of the set "quad", the south label (the other labels clear).
    char folder[] = "/tmp/asset-orientation-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    std::string root = folder;
    for (const char* dir :
         {"/data", "/data/textures", "/data/cards", "/data/cards/quad", "/data/cards/quad/francais"})
        ASSERT_EQ(0, mkdir((root + dir).c_str(), 0777));
    ASSERT_TRUE(
        WritePicture(root + "/data/cards/quad/francais/quad.png", StoredCardFace(Quadrants()), false));
    ASSERT_TRUE(WritePicture(root + "/data/textures/south_fr.png", StoredSeatLabel(Quadrants()), true));
    Canvas clear(16, 16);
    for (const char* name : {"north_fr.png", "east_fr.png", "west_fr.png", "select.png"})
        ASSERT_TRUE(WritePicture(root + "/data/textures/" + name, clear, true));
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(folder));
    ASSERT_TRUE(OpenVideo()) << SDL_GetError();
    D3D8ResetProfile();
    {
        CClientRenderer renderer;
        ASSERT_EQ(1, renderer.InitVideo(kWidth, kHeight, false));
        renderer.GetCamera()->SetTarget(200, 0, -175);
        renderer.GetCamera()->SetEye(200, 500, -975);
        std::strcpy(g_CardLanguage, "francais");

        // A face-up card of the set "quad" in the first seat's hand (identity
        // rotation, one card height towards the player from (200, 0, -475)),
        // drawn by the card itself.
        CCard* card = new CCard(&renderer, 0, 0, 1, 200, 0, -475 - 85, 1, 0, 0, 0, "quad.png", "quad", 0, 1);
        ASSERT_TRUE(renderer.BeginFrame());
        card->Draw(1, 1.0f);
        renderer.EndFrame();
        Centroid onCard[4];
        FindQuadrants(renderer.backBuffer, onCard);
        ExpectUpright(onCard, "card face");
        FreeListCards();

        // The seat markers of a two-player game, no seat to play.
        g_PlayerRenderer = &renderer;
        InitPlayerTextures("fr");
        g_NbPlayer = 2;
        g_ActivePlayer = -1;
        ASSERT_TRUE(renderer.BeginFrame());
        CPlayer::DrawMarkers();
        renderer.EndFrame();
        Centroid onLabel[4];
        FindQuadrants(renderer.backBuffer, onLabel);
        ExpectUpright(onLabel, "seat label");
        FreePlayerTextures();
        renderer.ReleaseVideo();
    }
    SDL_Quit();
    ASSERT_EQ(0, chdir(previous));
    std::string remove = "rm -rf '" + root + "'";
    EXPECT_EQ(0, std::system(remove.c_str()));
}

} // namespace
