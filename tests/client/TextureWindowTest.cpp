// Pictures loaded by the client renderer under Xvfb: a missing or broken
// file still gives a texture (white), and a picture less tall than wide is
// taken as square with transparent rows below it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <vector>

#include "TestFolder.h"
#include "app/ClientRenderer.h"
#include "engine/Png.h"

namespace {
constexpr int kWidth = 160, kHeight = 120;

class TextureWindow : public testing::Test {
  protected:
    void SetUp() override {
        renderer = new CClientRenderer;
        // If this fails, the test's body is skipped but TearDown still runs.
        ASSERT_EQ(renderer->InitVideo(kWidth, kHeight, false), 1);
    }
    void TearDown() override {
        renderer->ReleaseVideo();
        delete renderer;
        SDL_Quit();
    }
    // One textured 40 x 40 quad at (0, 0), blended over the cleared black.
    std::vector<uint8_t> Draw(int texture) {
        EXPECT_TRUE(renderer->BeginFrame());
        renderer->SetState(1, 0);
        renderer->SetState(10, 0);
        renderer->SetState(4, 0);
        renderer->SetState(5, 1);
        renderer->SetTexture(texture);
        renderer->SetState(6, 1);
        renderer->DrawQuad(0, 0, 40, 40, 0, 0, 1, 1, 1, 1, 1);
        renderer->SetState(6, 0);
        renderer->EndFrame();
        // Starts as zeros, so a failed lock gives a black picture of the full size.
        std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
        D3DLOCKED_RECT locked;
        if (FAILED(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return rgb;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Rows are Pitch bytes apart, which may be more than 4 * kWidth. The bytes of a
                // pixel lie in the order blue, green, red, and are turned round for the result.
                const uint8_t* p =
                    static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + 4 * x;
                uint8_t* o = &rgb[(size_t(y) * kWidth + x) * 3];
                o[0] = p[2], o[1] = p[1], o[2] = p[0];
            }
        renderer->backBuffer->UnlockRect();
        return rgb;
    }
    static std::vector<int> At(const std::vector<uint8_t>& rgb, int x, int y) {
        // No bounds check: x and y must lie inside the window. For (20, 20) the index is (20 * 160
        // + 20) * 3 = 9660.
        const uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
        return {p[0], p[1], p[2]};
    }
    CClientRenderer* renderer = nullptr;
};
} // namespace

TEST_F(TextureWindow, MissingAndBrokenPicturesAreWhite) {
    TestFolder folder;
    // This also makes the textures folder, so missing.png is absent from a folder that exists.
    folder.Write("data/textures/broken.png", "not a picture at all");
    for (const char* name : {"missing.png", "broken.png"}) {
        testing::internal::CaptureStderr();
        int texture = renderer->LoadTexture(name);
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");
        ASSERT_GE(texture, 0) << name;
        std::vector<uint8_t> frame = Draw(texture);
        EXPECT_EQ(At(frame, 20, 20), (std::vector<int>{255, 255, 255})) << name;
        // To the right of the 40-pixel quad the cleared black must remain, which shows that the
        // white comes from the texture.
        EXPECT_EQ(At(frame, 60, 20), (std::vector<int>{0, 0, 0})) << name;
    }
}

TEST_F(TextureWindow, APictureLessTallThanWideGetsTransparentRows) {
    TestFolder folder;
    // Written only for the folder it creates, which WritePNG needs below.
    folder.Write("data/textures/.keep", "");
    // 4 x 2: a red row over a green one.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.insert(pixels.end(), {uint8_t(y == 0 ? 255 : 0), uint8_t(y == 1 ? 255 : 0), 0, 255});
    CImage picture;
    // Points into the vector, which must not change or go away before the file is written.
    picture.pixels = pixels.data();
    picture.width = 4;
    picture.height = 2;
    ASSERT_TRUE(WritePNG("data/textures/wide.png", picture, 0));
    // The same folder as above, given with backslashes.
    SetTextureDirectory("data\\textures\\");
    int texture = renderer->LoadTexture("wide.png");
    ASSERT_GE(texture, 0);
    // Taken as square, the 4 x 2 picture has 4 rows of 10 pixels on the quad: red from 0, green
    // from 10, and transparent from 20 to 39, where the black shows through. Stretched to the full
    // height instead, it would still be red at y = 15.
    std::vector<uint8_t> frame = Draw(texture);
    // Each texel covers 10 x 10 pixels; the probes are at their centres.
    struct Probe {
        int y;
        std::vector<int> rgb;
    } probes[] = {{5, {248, 0, 0}}, {15, {0, 252, 0}}, {25, {0, 0, 0}}, {35, {0, 0, 0}}};
    for (const Probe& p : probes) {
        std::vector<int> got = At(frame, 15, p.y);
        // 248 and 252 are the highest values of a 5-bit and a 6-bit channel widened with zero
        // bits. The tolerance of 8 also accepts a full 255, which is 7 away from 248.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], p.rgb[c], 8) << "row " << p.y << " channel " << c;
    }
}
