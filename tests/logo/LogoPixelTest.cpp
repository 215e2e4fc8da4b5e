// The logo drawn through OpenGL under Xvfb with solid-colour pictures, read
// back at fixed frames of a 20 ms clock. Probe positions come from the
// logo's camera worked out here: the eye at (0, 0, eye z) looking at the
// origin with the up vector (0, -1, 0) shows world x to the right and world
// y downwards; focal length = width x 768 / 1024 pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include <SDL.h>

#include "../common/TempDir.h"
#include "LogoPictures.h"
#include "LogoRun.h"
#include "app/LogoOutline.h"
#include "d3d8/D3D8Layer.h"
#include "engine/Renderer.h"

using logo_test::Frame;

namespace {

const int kWidth = 640, kHeight = 480;
const float kFocal = float(kWidth * 768 / 1024);
const float kRadius = 0.05f;

struct Rgb {
    int r, g, b;
};

struct Probe {
    int material;
    float x, y; // the outline point, world units
    int px, py; // its pixel at the end of the spin
    int mx, my; // the same pixel mirrored left to right
    int fx, fy; // ... and turned upside down
};

// The material each contour of the outline is drawn in.
const int kContourMaterial[] = {0, 0, 0, 0, 1, 2, 2, 2};

struct Segment {
    float ax, ay, bx, by;
};

std::vector<std::vector<Segment>> OutlineSegments() {
    std::vector<std::vector<Segment>> contours;
    std::vector<Segment> segments;
    bool started = false;
    float px = 0, py = 0;
    for (int i = 0; i < g_LogoOutlineTriples; ++i) {
        const float* t = &g_LogoOutline[3 * i];
        if (t[2] < -0.5f) {
            if (started) contours.push_back(segments);
            segments.clear();
            started = false;
            continue;
        }
        if (started) segments.push_back({px, py, t[0], t[1]});
        px = t[0];
        py = t[1];
        started = true;
    }
    return contours;
}

float DistanceToSegment(float x, float y, const Segment& s) {
    float dx = s.bx - s.ax, dy = s.by - s.ay;
    float length2 = dx * dx + dy * dy;
    float t = length2 > 0 ? ((x - s.ax) * dx + (y - s.ay) * dy) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(x - (s.ax + t * dx), y - (s.ay + t * dy));
}

float DistanceToOutline(float x, float y, const std::vector<std::vector<Segment>>& contours) {
    float best = 1e9f;
    for (const auto& contour : contours)
        for (const Segment& s : contour)
            best = std::min(best, DistanceToSegment(x, y, s));
    return best;
}

void Project(float x, float y, float z, float eyeZ, int& px, int& py) {
    float depth = z - eyeZ;
    px = int(std::lround(kWidth / 2.0f + kFocal * x / depth - 0.5f));
    py = int(std::lround(kHeight / 2.0f + kFocal * y / depth - 0.5f));
}

// One probe per material: an outline point of that material whose mirrored
// and upside-down places are well clear of every tube.
std::vector<Probe> ChooseProbes(float eyeZ) {
    auto contours = OutlineSegments();
    std::vector<Probe> probes;
    for (int material = 0; material < 3; ++material) {
        for (size_t c = 0; c < contours.size() && c < 8; ++c) {
            if (kContourMaterial[c] != material || contours[c].size() < 4) continue;
            bool found = false;
            for (size_t s = 1; s + 1 < contours[c].size() && !found; ++s) {
                float x = contours[c][s].ax, y = contours[c][s].ay;
                if (DistanceToOutline(-x, y, contours) < 0.15f || DistanceToOutline(x, -y, contours) < 0.15f)
                    continue;
                Probe p{material, x, y, 0, 0, 0, 0, 0, 0};
                Project(x, y, -kRadius * 0.5f, eyeZ, p.px, p.py);
                Project(-x, y, 0.0f, eyeZ, p.mx, p.my);
                Project(x, -y, 0.0f, eyeZ, p.fx, p.fy);
                probes.push_back(p);
                found = true;
            }
            if (found) break;
        }
    }
    return probes;
}

Rgb ReadPixel(IDirect3DSurface8* surface, int x, int y) {
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return {-1, -1, -1};
    const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x;
    Rgb rgb{p[2], p[1], p[0]};
    surface->UnlockRect();
    return rgb;
}

bool AllBlack(IDirect3DSurface8* surface) {
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
    bool black = true;
    for (int y = 0; y < kHeight && black; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
        for (int x = 0; x < kWidth; ++x)
            if (row[4 * x] | row[4 * x + 1] | row[4 * x + 2]) {
                black = false;
                break;
            }
    }
    surface->UnlockRect();
    return black;
}

Rgb PictureColour(int material) {
    const LogoPicture& p = kLogoPictures[material];
    return {p.r, p.g, p.b};
}

class LogoPixels : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        int status = SDL_Init(SDL_INIT_VIDEO);
        for (int attempt = 0; status != 0 && attempt < 20; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            status = SDL_Init(SDL_INIT_VIDEO);
        }
        ASSERT_EQ(status, 0) << SDL_GetError();
        D3D8ResetProfile();
        renderer = new CRenderer;
        ASSERT_EQ(renderer->InitWindowed(kWidth, kHeight, 3), 1);
        ASSERT_TRUE(WriteLogoPictures());
        logo_test::UseTestClock();
        renderer->SetState(1, 1);
        InitLogo(renderer);
        started = true;
    }
    void TearDown() override {
        if (started) FreeLogo();
        if (renderer) {
            renderer->ReleaseVideo();
            delete renderer;
        }
        SDL_Quit();
    }

    TempDir folder;
    CRenderer* renderer = nullptr;
    bool started = false;
};

TEST_F(LogoPixels, SpinHalfwayFadeAndEnd) {
    // Half way through the spin, R is a whole turn: each probe shows at least
    // its part's picture, with ghosts, beams and glows only adding to it.
    for (int frame = 1; frame < 144; ++frame)
        ASSERT_FALSE(Frame(20));
    ASSERT_FALSE(Frame(20));
    ASSERT_FLOAT_EQ(g_Logo.spin, 360.0f);
    for (const Probe& p : ChooseProbes(g_Logo.eyeZ)) {
        Rgb seen = ReadPixel(renderer->backBuffer, p.px, p.py);
        Rgb want = PictureColour(p.material);
        EXPECT_GE(seen.r, want.r - 1) << "material " << p.material << " at " << p.px << ", " << p.py;
        EXPECT_GE(seen.g, want.g - 1) << "material " << p.material;
        EXPECT_GE(seen.b, want.b - 1) << "material " << p.material;
    }

    int frame = 144;
    for (; frame < 288; ++frame)
        ASSERT_FALSE(Frame(20)) << frame;
    ASSERT_EQ(g_Logo.spin, 0.0f);

    // The fade: the tube stands still and everything else only adds light,
    // so the least of probe / (A / 256) over the frames is the picture's
    // colour, and the mirrored places stay black.
    std::vector<Probe> probes = ChooseProbes(-3.1f);
    ASSERT_EQ(probes.size(), 3u);
    std::vector<Rgb> least(3, Rgb{1000, 1000, 1000});
    std::vector<Rgb> mirrored(3, Rgb{1000, 1000, 1000});
    for (int k = 0; k < 96; ++k) {
        ASSERT_FALSE(Frame(20));
        ++frame;
        const float keep = g_Logo.fade / 256.0f;
        for (size_t i = 0; i < probes.size(); ++i) {
            const Probe& p = probes[i];
            Rgb seen = ReadPixel(renderer->backBuffer, p.px, p.py);
            least[i].r = std::min(least[i].r, int(std::lround(seen.r / keep)));
            least[i].g = std::min(least[i].g, int(std::lround(seen.g / keep)));
            least[i].b = std::min(least[i].b, int(std::lround(seen.b / keep)));
            for (Rgb other :
                 {ReadPixel(renderer->backBuffer, p.mx, p.my), ReadPixel(renderer->backBuffer, p.fx, p.fy)}) {
                mirrored[i].r = std::min(mirrored[i].r, other.r);
                mirrored[i].g = std::min(mirrored[i].g, other.g);
                mirrored[i].b = std::min(mirrored[i].b, other.b);
            }
        }
    }
    for (size_t i = 0; i < probes.size(); ++i) {
        Rgb want = PictureColour(probes[i].material);
        SCOPED_TRACE(::testing::Message()
                     << "material " << probes[i].material << " at " << probes[i].px << ", " << probes[i].py);
        EXPECT_NEAR(least[i].r, want.r, 3);
        EXPECT_NEAR(least[i].g, want.g, 3);
        EXPECT_NEAR(least[i].b, want.b, 3);
        EXPECT_LE(mirrored[i].r + mirrored[i].g + mirrored[i].b, 6);
    }

    // The rest of the fade, and the last frame is black everywhere.
    bool over = false;
    while (!over && frame < 500) {
        over = Frame(20);
        ++frame;
    }
    EXPECT_EQ(frame, 417);
    EXPECT_TRUE(AllBlack(renderer->backBuffer));
}

} // namespace
