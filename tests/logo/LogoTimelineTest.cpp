// The logo's timeline, sparks, events and pictures on the recording back end,
// frame by frame on a clock the test moves: no display is needed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <SDL.h>

#include "../common/TempDir.h"
#include "LogoPictures.h"
#include "LogoRun.h"
#include "app/LogoGeometry.h"
#include "d3d8/D3D8Layer.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"

using logo_test::Frame;

namespace {

class LogoTimeline : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        D3D8UseRecordingBackEnd();
        // Only the counters are read: the call record would slow every frame.
        D3D8GetProfile().recordCalls = false;
        renderer = new CRenderer;
        ASSERT_EQ(renderer->InitWindowed(800, 600, 3), 1);
        ASSERT_TRUE(WriteLogoPictures());
        logo_test::UseTestClock();
    }
    void TearDown() override {
        if (started) FreeLogo();
        renderer->ReleaseVideo();
        delete renderer;
        SDL_Quit();
    }
    void Start() {
        renderer->SetState(1, 1);
        InitLogo(renderer);
        started = true;
    }
    unsigned long Presents() const { return D3D8GetCounters(renderer->device).presents; }
    unsigned long Draws() const { return D3D8GetCounters(renderer->device).draws; }

    TempDir folder;
    CRenderer* renderer = nullptr;
    bool started = false;
};

// 20 ms a frame gives a step of 1.0, dt 0.5: the spin falls by 2.5 degrees
// and the fade by 2 a frame.
TEST_F(LogoTimeline, TwentyMillisecondFrames) {
    Start();
    int frame = 0;
    bool over = false;
    while (!over && frame < 1000) {
        unsigned long presents = Presents();
        over = Frame(20);
        ++frame;
        ASSERT_EQ(Presents(), presents + 1) << frame;
        ASSERT_GE(g_Logo.intro, 0.0f);
        if (frame <= 288) {
            ASSERT_FLOAT_EQ(g_Logo.spin, 720.0f - 2.5f * float(frame)) << frame;
            ASSERT_FLOAT_EQ(g_Logo.intro, g_Logo.spin / 720.0f) << frame;
            ASSERT_NEAR(g_Logo.eyeZ, 3.0f * g_Logo.intro - 3.1f, 1e-6f) << frame;
            ASSERT_EQ(g_Logo.fade, 256.0f) << frame;
        } else {
            ASSERT_EQ(g_Logo.spin, 0.0f) << frame;
            ASSERT_NEAR(g_Logo.eyeZ, -3.1f, 1e-6f) << frame;
            ASSERT_FLOAT_EQ(g_Logo.fade, std::fmax(0.0f, 256.0f - 2.0f * float(frame - 288))) << frame;
        }
        ASSERT_EQ(over, frame == 417) << frame;
    }
    EXPECT_EQ(frame, 417);
    EXPECT_EQ(g_Logo.fade, 0.0f);
}

// 30 ms frames do not land on 0: the last spin step goes below it, F and T
// are raised to 0, and the eye takes the unclamped value once.
TEST_F(LogoTimeline, LastSpinStepBelowZero) {
    Start();
    bool crossed = false;
    for (int frame = 1; frame < 400 && !crossed; ++frame) {
        float before = g_Logo.spin;
        Frame(30);
        float dt = 0.5f * g_Timer.step;
        ASSERT_GE(g_Logo.intro, 0.0f);
        ASSERT_GE(g_Logo.spin, 0.0f);
        if (before - 5.0f * dt < 0.0f) {
            crossed = true;
            EXPECT_EQ(g_Logo.spin, 0.0f);
            EXPECT_EQ(g_Logo.intro, 0.0f);
            EXPECT_LT(g_Logo.eyeZ, -3.1f);
            EXPECT_NEAR(g_Logo.eyeZ, 3.0f * ((before - 5.0f * dt) / 720.0f) - 3.1f, 1e-6f);
        }
    }
    EXPECT_TRUE(crossed);
}

TEST_F(LogoTimeline, SparksAtTwentyAndFiveMilliseconds) {
    Start();
    // At 20 ms a spark is born in every frame with fewer than 15, and each
    // lives until its life falls below 0 after 11 steps of 0.1.
    for (int frame = 1; frame <= 40; ++frame) {
        int before = g_SparkCount;
        std::vector<float> lives;
        for (int i = 0; i < before; ++i)
            lives.push_back(g_Sparks[i].life - 0.5f / 5.0f);
        int survivors = 0;
        for (float life : lives)
            survivors += life < 0.0f ? 0 : 1;
        Frame(20);
        ASSERT_EQ(g_SparkCount, survivors + (survivors < kLogoMaxSparks ? 1 : 0)) << frame;
        for (int i = 0; i < g_SparkCount; ++i) {
            ASSERT_GE(g_Sparks[i].life, 0.0f);
            ASSERT_LE(g_Sparks[i].life, 1.0f);
        }
    }
    // At 5 ms a frame they live four times as long: the count stops at 15.
    int most = 0;
    for (int frame = 1; frame <= 200; ++frame) {
        Frame(5);
        most = std::max(most, g_SparkCount);
        ASSERT_LE(g_SparkCount, kLogoMaxSparks);
    }
    EXPECT_EQ(most, kLogoMaxSparks);
    EXPECT_EQ(g_SparkCount, kLogoMaxSparks);
}

// UpdateSparks on sparks laid out by hand: ageing, the new bolt shape when
// the phase passes 1, removal by moving the last spark in, and no birth
// from a tube without vertices.
TEST_F(LogoTimeline, UpdateSparksRules) {
    CObject3D empty;
    g_LogoTube = &empty;
    struct Case {
        float life, phase;
        int index;
        // After UpdateSparks(identity, 0.5):
        bool kept;
        float phaseAfter;
        int indexAfter;
    } cases[] = {
        {1.0f, 0.0f, 10, true, 0.5f, 10},    {0.5f, 0.5f, 10, true, 1.0f, 10}, // exactly 1 is not past it
        {0.5f, 0.75f, 1020, true, 0.0f, 12},                                   // new shape, wrapping
        {0.05f, 0.0f, 3, false, 0.0f, 0},                                      // life below 0: removed
        {0.1f, 0.0f, 4, true, 0.5f, 4},                                        // life 0 stays
    };
    CMatrix identity;
    identity.Identity();
    for (const Case& c : cases) {
        g_SparkCount = 0;
        CVector3 a, b;
        a.Set(1, 2, 3);
        b.Set(4, 5, 6);
        AddSpark(a, b);
        g_Sparks[0].life = c.life;
        g_Sparks[0].phase = c.phase;
        g_Sparks[0].randomIndex = c.index;
        UpdateSparks(identity, 0.5f);
        ASSERT_EQ(g_SparkCount, c.kept ? 1 : 0) << c.life;
        if (c.kept) {
            EXPECT_FLOAT_EQ(g_Sparks[0].life, c.life - 0.1f);
            EXPECT_EQ(g_Sparks[0].phase, c.phaseAfter);
            EXPECT_EQ(g_Sparks[0].randomIndex, c.indexAfter);
        }
    }
    // Three sparks, the first two dying: the last moves into slot 0 and is
    // looked at (aged) too, the second dies in turn.
    g_SparkCount = 0;
    for (int i = 0; i < 3; ++i) {
        CVector3 p;
        p.Set(float(i), 0, 0);
        AddSpark(p, p);
    }
    g_Sparks[0].life = 0.01f;
    g_Sparks[1].life = 0.02f;
    g_Sparks[2].life = 0.9f;
    UpdateSparks(identity, 0.5f);
    ASSERT_EQ(g_SparkCount, 1);
    EXPECT_EQ(g_Sparks[0].from.x, 2.0f);
    EXPECT_FLOAT_EQ(g_Sparks[0].life, 0.8f);
    g_LogoTube = nullptr;
    g_SparkCount = 0;
}

TEST_F(LogoTimeline, KeyReleaseBeforeTheFirstFrame) {
    Start();
    unsigned long presents = Presents(), draws = Draws();
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.keysym.sym = SDLK_SPACE;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
    EXPECT_TRUE(Frame(20));
    EXPECT_EQ(Presents(), presents);
    EXPECT_EQ(Draws(), draws);
}

// Key presses, the mouse and the close request are taken and dropped.
TEST_F(LogoTimeline, OtherEventsAreConsumed) {
    Start();
    const Uint8 types[] = {SDL_KEYDOWN, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_QUIT};
    for (Uint8 type : types) {
        SDL_Event event{};
        event.type = type;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }
    unsigned long presents = Presents();
    EXPECT_FALSE(Frame(20));
    EXPECT_EQ(Presents(), presents + 1);
    SDL_Event left;
    EXPECT_EQ(SDL_PollEvent(&left), 0);
    // A release later still ends it at once.
    SDL_Event release{};
    release.type = SDL_KEYUP;
    ASSERT_EQ(SDL_PushEvent(&release), 0);
    EXPECT_TRUE(Frame(20));
    EXPECT_EQ(Presents(), presents + 1);
}

// A lost device skips the drawing; the spin and the sparks go on.
TEST_F(LogoTimeline, LostDeviceSkipsDrawing) {
    Start();
    Frame(20);
    D3D8LoseDevice(renderer->device);
    unsigned long presents = Presents();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Frame(20));
    EXPECT_EQ(Presents(), presents);
    EXPECT_FLOAT_EQ(g_Logo.spin, 720.0f - 4 * 2.5f);
    EXPECT_EQ(g_SparkCount, 4);
    D3D8RegainDevice(renderer->device);
    for (int i = 0; i < 3; ++i)
        Frame(20);
    EXPECT_GT(Presents(), presents);
}

// Missing, broken and oblong pictures give no texture; the logo goes on and
// its end deletes only what it made.
TEST_F(LogoTimeline, PicturesThatCannotBeUsed) {
    std::remove("data/logo/env1.png");
    ASSERT_TRUE(WriteSolidPng("data/logo/env2.png", 16, 8, 1, 2, 3, 255, false));
    FILE* broken = std::fopen("data/logo/thunder.png", "wb");
    ASSERT_NE(broken, nullptr);
    std::fputs("\x89PNG\r\n", broken);
    std::fclose(broken);
    Start();
    EXPECT_GE(g_Logo.textureEnv, 0);
    EXPECT_GE(g_Logo.textureLight, 0);
    EXPECT_EQ(g_Logo.textureEnv1, kLogoNoTexture);
    EXPECT_EQ(g_Logo.textureEnv2, kLogoNoTexture);
    EXPECT_EQ(g_Logo.textureThunder, kLogoNoTexture);
    int env = g_Logo.textureEnv, light = g_Logo.textureLight;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(Frame(20));
    EXPECT_TRUE(renderer->TextureExists(env));
    FreeLogo();
    started = false;
    EXPECT_FALSE(renderer->TextureExists(env));
    EXPECT_FALSE(renderer->TextureExists(light));
}

// A second set-up and release gives the same tube and leaves no object of
// the device behind; the planes, focal length and mip option stay as the
// logo set them.
TEST_F(LogoTimeline, SecondCycleIsTheSame) {
    int live = D3D8LiveObjectCount();
    std::vector<float> first;
    for (int cycle = 0; cycle < 2; ++cycle) {
        Start();
        ASSERT_NE(g_LogoTube, nullptr);
        std::vector<float> positions;
        for (int v = 0; v < g_LogoTube->vertexCount; ++v)
            positions.insert(positions.end(),
                             {g_LogoTube->vertices[v].position.x, g_LogoTube->vertices[v].position.y,
                              g_LogoTube->vertices[v].position.z});
        if (cycle == 0)
            first = positions;
        else
            EXPECT_EQ(positions, first);
        EXPECT_EQ(g_LogoPart1.faceCount + g_LogoPart2.faceCount + g_LogoPart3.faceCount,
                  g_LogoTube->faceCount);
        Frame(20);
        FreeLogo();
        started = false;
        EXPECT_EQ(D3D8LiveObjectCount(), live);
        EXPECT_EQ(g_LogoTube, nullptr);
        EXPECT_TRUE(g_LogoContours.empty());
    }
    EXPECT_FLOAT_EQ(renderer->nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(renderer->farPlane, 5.0f);
    EXPECT_FLOAT_EQ(renderer->focal, 600.0f);
}

// The glow disc: 33 vertices, white centre and clear rim on the unit
// circle, and the 32 triangles (((t + 1) mod 32) + 1, 0, t + 1).
TEST_F(LogoTimeline, GlowDisc) {
    g_Logo.renderer = renderer;
    BuildLogoDisc();
    ASSERT_EQ(g_LogoDisc.vertexCount, 33u);
    ASSERT_EQ(g_LogoDisc.indexCount, 96u);
    ASSERT_EQ(g_LogoDisc.vertexSize, 16);
    ASSERT_EQ(g_LogoDisc.LockVertices(), D3D_OK);
    for (int i = 0; i < 33; ++i) {
        const uint8_t* v = g_LogoDisc.lockedVertices + 16 * i;
        float p[3];
        uint32_t colour;
        std::memcpy(p, v, 12);
        std::memcpy(&colour, v + 12, 4);
        float angle = float(i - 1) * 2.0f * 3.14159265f / 32.0f;
        EXPECT_NEAR(p[0], i == 0 ? 0.0f : std::cos(angle), 1e-6f) << i;
        EXPECT_NEAR(p[1], i == 0 ? 0.0f : std::sin(angle), 1e-6f) << i;
        EXPECT_EQ(p[2], 0.0f);
        EXPECT_EQ(colour, i == 0 ? 0xFFFFFFFFu : 0u) << i;
    }
    g_LogoDisc.UnlockVertices();
    ASSERT_EQ(g_LogoDisc.LockIndices(), D3D_OK);
    for (int t = 0; t < 32; ++t) {
        EXPECT_EQ(g_LogoDisc.lockedIndices[3 * t], (t + 1) % 32 + 1) << t;
        EXPECT_EQ(g_LogoDisc.lockedIndices[3 * t + 1], 0) << t;
        EXPECT_EQ(g_LogoDisc.lockedIndices[3 * t + 2], t + 1) << t;
    }
    g_LogoDisc.UnlockIndices();
    SetLogoDiscCentre(0.5f, 0.25f, 1.0f, 0.75f);
    ASSERT_EQ(g_LogoDisc.LockVertices(), D3D_OK);
    uint32_t centre;
    std::memcpy(&centre, g_LogoDisc.lockedVertices + 12, 4);
    EXPECT_EQ(centre, (uint32_t(191) << 24) | (uint32_t(127) << 16) | (uint32_t(63) << 8) | 255u);
    g_LogoDisc.UnlockVertices();
    g_LogoDisc.Release();
}

} // namespace
