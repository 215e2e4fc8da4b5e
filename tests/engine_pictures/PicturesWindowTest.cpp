// Textures, quads and triangles drawn by OpenGL under Xvfb (Mesa's software
// renderer), read back from the back buffer and probed at pixels whose
// values the test works out itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <SDL.h>

#include "../common/TempDir.h"
#include "../png/PngPeer.h"
#include "d3d8/D3D8Layer.h"
#include "engine/Object3D.h"
#include "engine/Png.h"
#include "engine/Renderer.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The readback loops, the indexing in Frame::At and the size checks of the capture test all use
// this size, and the probe coordinates assume it.
const int kWidth = 256, kHeight = 192;

// Channels are int rather than bytes, so Near can subtract them without wrapping.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// Failed assertions use this to print a colour as numbers.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The tolerance applies to each channel on its own and is inclusive: with 1, a channel may be off
// by one but not by two.
bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The back buffer as R, G, B bytes.
struct Frame {
    // Rows run top to bottom without padding, three bytes a pixel, so pixel (1, 2) starts at (2 *
    // 256 + 1) * 3 = 1539. At does no bounds check, so probes must stay inside the window.
    Bytes rgb;
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

Bytes Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    Bytes p(size_t(w) * h * 4);
    for (size_t i = 0; i < p.size(); i += 4)
        p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
    return p;
}

// Each test gets its own window, device and renderer. Tests create textures and never free them,
// so TearDown relies on the renderer to release them before it counts live objects.
class PicturesWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip here still runs TearDown, with renderer left null.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        // No fallback to a text-mode driver when the X server is busy.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // A busy X server can refuse a connection for a moment.
        int status = SDL_Init(SDL_INIT_VIDEO);
        // Twenty more attempts at 50 ms apart give the server about a second before the test
        // fails.
        for (int attempt = 0; status != 0 && attempt < 20; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            status = SDL_Init(SDL_INIT_VIDEO);
        }
        ASSERT_EQ(status, 0) << SDL_GetError();
        D3D8ResetProfile();
        renderer = new CRenderer;
        ASSERT_EQ(renderer->InitWindowed(kWidth, kHeight, 3), 1);
        renderer->values.GetValueRef("X") = 0;
        renderer->values.GetValueRef("Y") = 0;
    }
    void TearDown() override {
        // Null when SetUp skipped or failed before creating the renderer. The count comes after
        // the delete, so an object the renderer failed to release fails the test that leaked it.
        if (renderer) {
            renderer->ReleaseVideo();
            delete renderer;
            EXPECT_EQ(D3D8LiveObjectCount(), 0);
        }
        // Cleared even without a renderer, so the next test cannot pick up a pointer to a deleted
        // one. SDL closes last, once nothing uses the window.
        gDefaultRenderer = nullptr;
        gDefaultDevice = nullptr;
        SDL_Quit();
    }
    // One frame: cleared to black, flat 2D states, point filters; `draw`
    // runs between ClearFrame and EndFrame.
    Frame Draw(const std::function<void()>& draw) {
        Frame frame;
        EXPECT_TRUE(renderer->BeginScene());
        renderer->ClearFrame();
        IDirect3DDevice8* d = renderer->device;
        // The device keeps its states from one frame to the next, and several tests call Draw more
        // than once, so the starting states are set again each time. A state missing from this
        // list has to be put back by the test that changes it.
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        for (DWORD stage = 0; stage < 2; ++stage) {
            d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_POINT);
            d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_POINT);
        }
        // Without this a quad drawn before the test's own SetTexture would show the texture left
        // by the previous frame.
        renderer->SetTexture(kNoTexture);
        draw();
        renderer->EndFrame();
        // The resize fills the frame with zeros, so a failed lock returns a black frame: probes
        // for a colour then fail, while probes for black still pass.
        frame.rgb.resize(size_t(kWidth) * kHeight * 3);
        D3DLOCKED_RECT locked;
        if (FAILED(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return frame;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Pitch is the length of a row in bytes and may exceed 4 * kWidth, so rows are
                // stepped by it. A pixel lies in memory as blue, green, red and an unused byte,
                // hence the swapped order below.
                const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + 4 * x;
                uint8_t* o = &frame.rgb[(size_t(y) * kWidth + x) * 3];
                o[0] = p[2], o[1] = p[1], o[2] = p[0];
            }
        renderer->backBuffer->UnlockRect();
        return frame;
    }
    int Texture(int w, int h, const Bytes& pixels, int flags = 0) {
        return renderer->textureManager->CreateTexture(w, h, pixels.data(), w, h, flags);
    }
    // Red, green / blue, white.
    int Quadrants(int flags = 0) {
        Bytes p = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        return Texture(2, 2, p, flags);
    }

    CRenderer* renderer = nullptr;
};

} // namespace

TEST_F(PicturesWindowTest, QuadCoversItsPixelsAndTheTextureStandsUpright) {
    const int quadrants = Quadrants();
    Frame frame = Draw([&] {
        renderer->DrawQuad(10, 20, 30, 40, 0, 0, 1, 1, 1.0f, 0.5f, 0.0f);
        renderer->SetTexture(quadrants);
        renderer->DrawQuad(100, 50, 64, 64, 0, 0, 1, 1, 1, 1, 1);
    });
    // Half of 255 is 127.5, and the expected green is that value cut down, not rounded up.
    const Rgb orange{255, 127, 0}, black{0, 0, 0};
    struct Probe {
        int x, y;
        Rgb colour;
    };
    // The flat quad covers x 10 to 39 and y 20 to 59: its four corner pixels come first, then the
    // pixels just outside each side. The textured quad gives each texel 32 by 32 pixels from (100,
    // 50), so (116, 66) is the middle of the red one and (148, 98) of the white one.
    const Probe probes[] = {
        {10, 20, orange}, {39, 20, orange}, {10, 59, orange}, {39, 59, orange}, {9, 20, black},
        {40, 20, black},  {10, 19, black},  {10, 60, black},  {116, 66, {255, 0, 0}}, {148, 66, {0, 255, 0}},
        {116, 98, {0, 0, 255}}, {148, 98, {255, 255, 255}}, {101, 51, {255, 0, 0}}, {163, 113, {255, 255, 255}},
        {99, 50, black}, {164, 113, black},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(frame.At(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(PicturesWindowTest, BatchedFrameEqualsUnbatchedFrame) {
    const int quadrants = Quadrants();
    const int grey = Texture(4, 4, Solid(4, 4, 90, 90, 90));
    auto scene = [&] {
        // Twenty quads a row, fifteen rows, in steps of 12 pixels. Each quad is 11 pixels wide and
        // high, so none overlap and the grid ends inside the window at (239, 179).
        for (int i = 0; i < 300; ++i) {
            // The texture changes after every 25 quads, in the middle of a row as often as not. A
            // batch that ran across a change would draw some quads with the wrong texture.
            renderer->SetTexture(i % 50 < 25 ? quadrants : grey);
            // Coordinates kept off the texel edges at pixel centres, where
            // the rounding of either rhw may fall on either side.
            renderer->DrawQuadAlpha(float(i % 20) * 12, float(i / 20) * 12, 11, 11, 0.02f, 0.02f, 0.98f, 0.98f,
                                    float(i % 7) / 6, 1.0f, float(i % 3) / 2, 1.0f);
        }
    };
    Frame unbatched = Draw(scene);
    // Draw does not touch this state, so it holds for the whole second frame and is put back
    // afterwards. Nothing else differs between the two frames.
    renderer->SetState(27, 1);
    Frame batched = Draw(scene);
    renderer->SetState(27, 0);
    // The first quad's green texel times its colour (0, 1, 0).
    EXPECT_EQ(unbatched.At(8, 2), (Rgb{0, 255, 0}));
    // Two black frames would also compare equal, which the green probe above rules out. The index
    // counts bytes: byte 1600 belongs to pixel 533, which is x = 21, y = 2.
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < unbatched.rgb.size(); ++i)
        if (unbatched.rgb[i] != batched.rgb[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << "first at pixel " << first / 3 % kWidth << "," << first / 3 / kWidth << ": "
                             << unbatched.At(int(first / 3 % kWidth), int(first / 3 / kWidth)) << " against "
                             << batched.At(int(first / 3 % kWidth), int(first / 3 / kWidth));
}

TEST_F(PicturesWindowTest, AlphaQuadsBlendOverWhatIsThere) {
    Frame frame = Draw([&] {
        renderer->DrawQuad(0, 0, 64, 64, 0, 0, 1, 1, 0, 0, 0.8f);
        renderer->SetState(6, 1);
        renderer->DrawQuadAlpha(0, 0, 64, 64, 0, 0, 1, 1, 1, 0, 0, 0.5f);
        renderer->SetState(6, 0);
    });
    // Alpha 127 of 255 over blue 204.
    const double a = 127.0 / 255.0;
    // This gives (127, 0, 102): blue is 204 * 128 / 255 = 102.4. The comparison allows one step
    // because the renderer may round the blend differently.
    const Rgb want{int(255 * a + 0.5), 0, int(204 * (1 - a) + 0.5)};
    EXPECT_TRUE(Near(frame.At(32, 32), want, 1)) << frame.At(32, 32) << " against " << want;
}

TEST_F(PicturesWindowTest, StageOneModulatesAndAdds) {
    const int first = Texture(4, 4, Solid(4, 4, 200, 100, 40));
    const int second = Texture(4, 4, Solid(4, 4, 128, 200, 250));
    struct Case {
        D3DTEXTUREOP op;
        Rgb want;
    };
    // Modulate gives (100, 78, 39) after integer division. The sums 328, 300 and 290 all saturate
    // at 255. With the stage disabled the first texture comes through unchanged, even though the
    // second is still bound.
    const Case cases[] = {
        {D3DTOP_MODULATE, {200 * 128 / 255, 100 * 200 / 255, 40 * 250 / 255}},
        {D3DTOP_ADD, {255, 255, 255 < 290 ? 255 : 290}},
        {D3DTOP_DISABLE, {200, 100, 40}},
    };
    for (const Case& c : cases) {
        Frame frame = Draw([&] {
            IDirect3DDevice8* d = renderer->device;
            renderer->SetTexture(first);
            renderer->SetTexture1(second);
            // Stage 1 reads the same coordinate set as stage 0, so both textures are sampled at
            // the same place.
            d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
            d->SetTextureStageState(1, D3DTSS_COLOROP, c.op);
            renderer->DrawQuad(0, 0, 32, 32, 0, 0, 1, 1, 1, 1, 1);
            // Draw resets neither the operation nor the texture of stage 1, so both are put back
            // here before the next case.
            d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            renderer->SetTexture1(kNoTexture);
        });
        EXPECT_TRUE(Near(frame.At(16, 16), c.want, 1)) << c.op << ": " << frame.At(16, 16);
    }
}

TEST_F(PicturesWindowTest, WrapRepeatsAndClampHoldsTheEdge) {
    const int wrap = Quadrants();
    const int clamp = Quadrants(kTextureClamp);
    // Coordinates 0 to 2 over 64 pixels: at x = 40, u = 1.27.
    Frame wrapped = Draw([&] {
        renderer->SetTexture(wrap);
        renderer->DrawQuad(0, 0, 64, 64, 0, 0, 2, 2, 1, 1, 1);
    });
    Frame clamped = Draw([&] {
        renderer->SetTexture(clamp);
        renderer->DrawQuad(0, 0, 64, 64, 0, 0, 2, 2, 1, 1, 1);
    });
    // At y = 8, v is 0.27, in the top row. Wrapping takes u = 1.27 to 0.27, the left texel, and u
    // = 1.77 at x = 56 to 0.77, the right one.
    EXPECT_EQ(wrapped.At(40, 8), (Rgb{255, 0, 0}));
    EXPECT_EQ(wrapped.At(56, 8), (Rgb{0, 255, 0}));
    EXPECT_EQ(wrapped.At(56, 56), (Rgb{255, 255, 255}));
    // Clamping holds u = 1.27 at the right edge, so x = 40 is green here and red above. At (8, 8)
    // both coordinates are below 1 and clamping changes nothing.
    EXPECT_EQ(clamped.At(40, 8), (Rgb{0, 255, 0}));
    EXPECT_EQ(clamped.At(40, 40), (Rgb{255, 255, 255}));
    EXPECT_EQ(clamped.At(8, 8), (Rgb{255, 0, 0}));
}

TEST_F(PicturesWindowTest, CheckerAtAnEighthReadsItsMipLevel) {
    // One-pixel checker, 255 on even sums: every level past the first is 127
    // away from its first row and column, since each even pixel of a level
    // sits among four odd ones ((4 255 + 0) / 8).
    Bytes checker(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t v = (x + y) % 2 ? 0 : 255;
            uint8_t* p = &checker[(size_t(y) * 64 + x) * 4];
            p[0] = p[1] = p[2] = v, p[3] = 255;
        }
    const int mipped = Texture(64, 64, checker, kTextureMips);
    const int plain = Texture(64, 64, checker, 0);
    renderer->values.GetValueRef("PC") = 1;
    Frame withMips = Draw([&] {
        renderer->SetTexture(mipped);
        renderer->DrawQuad(0, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1);
    });
    Frame without = Draw([&] {
        renderer->SetTexture(plain);
        renderer->DrawQuad(0, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1);
    });
    // The quad shrinks 64 texels to 8 pixels, so the matching level is 8 by 8. The loop stays
    // clear of the first rows and columns, where the levels are not an even grey.
    for (int y = 2; y < 7; ++y)
        for (int x = 2; x < 7; ++x) {
            EXPECT_TRUE(Near(withMips.At(x, y), {127, 127, 127}, 1)) << x << "," << y << " " << withMips.At(x, y);
            // Each pixel centre falls at texel 8x + 4, exactly on an edge between a black and a
            // white texel. Either may be picked, but without mips never a mixture.
            Rgb c = without.At(x, y);
            EXPECT_TRUE(c == (Rgb{0, 0, 0}) || c == (Rgb{255, 255, 255})) << x << "," << y << " " << c;
        }
}

TEST_F(PicturesWindowTest, FiveByThreePictureIsStretchedOverItsSquare) {
    Bytes pixels;
    // Red encodes the column (20, 60, 100, 140, 180) and green the row (0, 100, 200), so a probed
    // colour tells which source pixel was sampled.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            pixels.insert(pixels.end(), {uint8_t(40 * x + 20), uint8_t(100 * y), 77, 255});
    CImage picture;
    picture.pixels = pixels.data();
    picture.width = 5;
    picture.height = 3;
    const int number = renderer->CreateTexture(8, picture, 0);
    // 8 texels each 5 pixels wide; texel tx samples column tx * 160 / 256,
    // texel ty row ty * 3 / 8.
    Frame frame = Draw([&] {
        renderer->SetTexture(number);
        renderer->DrawQuad(0, 0, 40, 40, 0, 0, 1, 1, 1, 1, 1);
    });
    for (int ty = 0; ty < 8; ++ty)
        for (int tx = 0; tx < 8; ++tx) {
            // Columns come out as 0, 0, 1, 1, 2, 3, 3, 4 and rows as 0, 0, 0, 1, 1, 1, 2, 2. The
            // probe two pixels into each block of five is its middle.
            const int sx = tx * 160 / 256, sy = ty * 3 / 8;
            EXPECT_EQ(frame.At(tx * 5 + 2, ty * 5 + 2), (Rgb{40 * sx + 20, 100 * sy, 77})) << tx << "," << ty;
        }
}

TEST_F(PicturesWindowTest, TrianglesAndTheScreenToWorldMarker) {
    std::vector<CVertex3D> corners(3);
    CFace3D face;
    // Zeroed before the pointers are set, as the reverse order would wipe them. The face points
    // into corners, so that vector must not be resized; both frames just move its positions.
    std::memset(&face, 0, sizeof face);
    for (int k = 0; k < 3; ++k)
        face.vertices[k] = &corners[k];
    face.colour[0] = 0, face.colour[1] = 1, face.colour[2] = 0, face.colour[3] = 1;
    // Identity transforms: positions are clip coordinates.
    Frame flat = Draw([&] {
        CMatrix identity;
        identity.MakeIdentity();
        renderer->device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(identity.m));
        renderer->device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(identity.m));
        renderer->SetWorldTransform(identity);
        // On screen these are (64, 144), (192, 144) and the apex (128, 48). So (128, 40) lies just
        // above the tip and (60, 150) just outside the lower left corner.
        corners[0].position.Set(-0.5f, -0.5f, 0.5f);
        corners[1].position.Set(0.5f, -0.5f, 0.5f);
        corners[2].position.Set(0.0f, 0.5f, 0.5f);
        renderer->DrawTriangle(&face);
    });
    // Clip y up is screen y down: the apex is in the upper half.
    EXPECT_EQ(flat.At(128, 96), (Rgb{0, 255, 0}));
    EXPECT_EQ(flat.At(128, 60), (Rgb{0, 255, 0}));
    EXPECT_EQ(flat.At(128, 40), (Rgb{0, 0, 0}));
    EXPECT_EQ(flat.At(70, 140), (Rgb{0, 255, 0}));
    EXPECT_EQ(flat.At(60, 150), (Rgb{0, 0, 0}));

    // A marker made of the world points under three pixels around (70, 50)
    // covers that pixel and not one far away.
    Frame marked = Draw([&] {
        // Projection and view are set before ScreenToWorld is called, so the points are worked out
        // for the same camera that draws them.
        renderer->SetProjection();
        CMatrix view;
        view.MakeIdentity();
        view.LookAt(3, -4, 5, -3, 4, -5, 0.4f);
        renderer->SetViewTransform(view);
        const float around[3][2] = {{66.5f, 46.5f}, {74.5f, 46.5f}, {70.5f, 54.5f}};
        for (int k = 0; k < 3; ++k)
            corners[k].position = renderer->ScreenToWorld(around[k][0], around[k][1]);
        renderer->DrawTriangle(&face);
    });
    // The marker narrows downwards from y = 46.5 to its tip at (70.5, 54.5). At row 51 it still
    // reaches 1.5 pixels either side of x = 70.5; row 60 is below the tip and column 60 left of
    // it.
    EXPECT_EQ(marked.At(70, 48), (Rgb{0, 255, 0}));
    EXPECT_EQ(marked.At(70, 51), (Rgb{0, 255, 0}));
    EXPECT_EQ(marked.At(70, 60), (Rgb{0, 0, 0}));
    EXPECT_EQ(marked.At(60, 48), (Rgb{0, 0, 0}));
}

TEST_F(PicturesWindowTest, CaptureAfterPresentHoldsTheFrameShown) {
    TempDir dir;
    const int quadrants = Quadrants();
    Frame frame = Draw([&] {
        renderer->SetTexture(quadrants);
        renderer->DrawQuad(20, 10, 128, 128, 0, 0, 1, 1, 1, 1, 1);
        renderer->SetTexture(kNoTexture);
        renderer->DrawQuad(160, 100, 60, 30, 0, 0, 1, 1, 0.3f, 0.6f, 0.9f);
    });
    // The frame was copied before this call, so the capture is compared with pixels read
    // independently of presenting.
    renderer->Present();
    renderer->SaveScreenshot("cap");
    Bytes file;
    FILE* f = std::fopen("cap0000.png", "rb");
    ASSERT_NE(f, nullptr);
    // An int, so that a data byte of 255 is not mistaken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        file.push_back(uint8_t(c));
    std::fclose(f);
    // The copy is written before the file is decoded, so a capture that fails to parse can still
    // be inspected.
    if (const char* keep = std::getenv("MELVORN_KEEP_CAPTURE")) {
        FILE* out = std::fopen(keep, "wb");
        if (out) {
            std::fwrite(file.data(), 1, file.size(), out);
            std::fclose(out);
        }
    }
    pngpeer::Picture picture = pngpeer::Read(file);
    ASSERT_TRUE(picture.ok);
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &picture.pixels[(size_t(y) * kWidth + x) * 4];
            Rgb shown = frame.At(x, y);
            // The capture is expected to keep five bits of red and blue and six of green, with the
            // low bits zero: (76, 153, 229) becomes (72, 152, 224). ASSERT stops at the first
            // wrong pixel rather than reporting up to 49152 of them.
            ASSERT_EQ((Rgb{p[0], p[1], p[2]}), (Rgb{shown.r & 0xF8, shown.g & 0xFC, shown.b & 0xF8})) << x << "," << y;
        }
    // Fixes the frame itself, since the loop above would also pass if frame and capture were both
    // black. The factors 0.3, 0.6 and 0.9 times 255 are cut down to whole numbers.
    EXPECT_EQ(frame.At(190, 115), (Rgb{76, 153, 229}));
}
