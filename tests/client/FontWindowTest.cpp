// Texts drawn from the atlas under Xvfb, read back from the back buffer and
// compared with SDL_ttf's own rendering of the same text: coverage times the
// text's colour over the black of a cleared frame, also across the seam
// where a text continues on the next atlas row.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ClientRenderer.h"
#include "app/TrueTypeFont.h"
#include "engine/Png.h"

namespace {
const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kWidth = 400, kHeight = 120;

// The picture as three bytes per pixel in red, green, blue order, rows packed without padding.
// At(2, 1, 0) reads byte (1 * 400 + 2) * 3 = 1206. There is no bounds check, so x and y must lie
// inside 400 x 120.
struct Frame {
    std::vector<uint8_t> rgb;
    uint8_t At(int x, int y, int c) const { return rgb[(size_t(y) * kWidth + size_t(x)) * 3 + size_t(c)]; }
};

class FontWindow : public testing::Test {
  protected:
    void SetUp() override {
        renderer = new CClientRenderer;
        // A failed ASSERT leaves SetUp at once and skips the test's body, but TearDown still runs
        // and frees the renderer.
        ASSERT_EQ(renderer->InitVideo(kWidth, kHeight, false), 1);
        ASSERT_EQ(font.Init(renderer), 1);
        ASSERT_EQ(font.OpenFont(kFont, 20), 1);
    }
    void TearDown() override {
        // The font was initialised with the renderer, so it gives up what it holds while the
        // renderer still exists.
        font.FreeAll();
        if (renderer) {
            renderer->ReleaseVideo();
            delete renderer;
        }
        SDL_Quit();
    }
    Frame Draw(int id, int x, int y) {
        Frame frame;
        EXPECT_TRUE(renderer->BeginFrame());
        font.DrawText(id, x, y, 0, 0, false, false);
        renderer->EndFrame();
        // Sized before the lock, so At has bytes to read even when the lock fails and the frame is
        // returned early.
        frame.rgb.resize(size_t(kWidth) * kHeight * 3);
        D3DLOCKED_RECT locked;
        if (FAILED(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return frame;
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kWidth; ++col) {
                // Rows are stepped by the surface's own pitch, which may be larger than 4 *
                // kWidth.
                const uint8_t* p =
                    static_cast<const uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch + 4 * col;
                uint8_t* o = &frame.rgb[(size_t(row) * kWidth + col) * 3];
                // The buffer's 32-bit pixels hold blue first, so bytes 0 and 2 change places.
                o[0] = p[2], o[1] = p[1], o[2] = p[0];
            }
        renderer->backBuffer->UnlockRect();
        // Kept for a look at what was drawn.
        CImage picture;
        std::vector<uint8_t> rgba;
        for (size_t i = 0; i < frame.rgb.size(); i += 3)
            rgba.insert(rgba.end(), {frame.rgb[i], frame.rgb[i + 1], frame.rgb[i + 2], 255});
        // The picture points into rgba, which must therefore stay alive and unchanged until the
        // file is written.
        picture.pixels = rgba.data();
        picture.width = kWidth;
        picture.height = kHeight;
        WritePNG((std::string(testing::TempDir()) + "melvorn-font-window.png").c_str(), picture, 0);
        return frame;
    }
    // Every pixel of the text's box and around it against SDL_ttf's coverage.
    void ExpectText(const Frame& frame, const std::string& text, int x0, int y0, const uint8_t colour[3]) {
        std::vector<Uint16> units;
        // Going through unsigned char keeps a byte such as 0xE8 at 232; a signed char would be
        // extended to 0xFFE8, another character.
        for (unsigned char c : text)
            units.push_back(c);
        units.push_back(0);
        SDL_Color white = {255, 255, 255, 0};
        SDL_Surface* reference = TTF_RenderUNICODE_Blended(font.Font(), units.data(), white);
        ASSERT_NE(reference, nullptr);
        int wrong = 0, covered = 0;
        // The box is widened by two pixels on each side, where coverage 0 demands black. The text
        // must therefore stand at least two pixels inside the frame.
        for (int y = y0 - 2; y < y0 + reference->h + 2; ++y)
            for (int x = x0 - 2; x < x0 + reference->w + 2; ++x) {
                int a = 0;
                if (x >= x0 && y >= y0 && x < x0 + reference->w && y < y0 + reference->h) {
                    uint32_t p = static_cast<const uint32_t*>(
                        reference->pixels)[(y - y0) * reference->pitch / 4 + (x - x0)];
                    a = int((p >> reference->format->Ashift) & 0xFF);
                }
                if (a > 0) ++covered;
                for (int c = 0; c < 3; ++c) {
                    // For colour 127 and coverage 200 this gives 25400 / 255 = 99. A difference of
                    // 1 is allowed, as blending may round otherwise.
                    int expected = colour[c] * a / 255;
                    // The count goes up for every wrong channel, but only the first five are
                    // printed.
                    if (std::abs(frame.At(x, y, c) - expected) > 1 && ++wrong <= 5)
                        ADD_FAILURE()
                            << "(" << x << ", " << y << ") channel " << c << ": " << int(frame.At(x, y, c))
                            << ", coverage " << a << " gives " << expected;
                }
            }
        SDL_FreeSurface(reference);
        EXPECT_EQ(wrong, 0);
        // Without this, a reference with hardly any coverage would match a black frame and prove
        // nothing.
        EXPECT_GT(covered, 100);
    }

    CClientRenderer* renderer = nullptr;
    CTrueTypeFont font;
};
} // namespace

TEST_F(FontWindow, ALatin1TextIsItsCoverageTimesItsColour) {
    font.SetColor(1.0f, 0.5f, 0.25f);
    const std::string text = "R\xE8gles \xE9t\xE9 \xE0 No\xEBl";
    int id = font.RenderText(text.c_str(), -1);
    font.UploadTextures(-1);
    // 255 * 0.5 is 127.5 and 255 * 0.25 is 63.75, both with the fraction dropped.
    const uint8_t colour[3] = {255, 127, 63}; // the colour bytes the quads carry
    ExpectText(Draw(id, 20, 30), text, 20, 30, colour);
}

TEST_F(FontWindow, ATextAcrossTwoAtlasRowsShowsNoSeam) {
    font.SetColor(1.0f, 1.0f, 1.0f);
    // This text is not drawn: it moves the atlas pen so that the next one starts near the end of a
    // row.
    font.RenderText("Nouvelle partie", -1);
    const std::string text = "Options du jeu";
    int id = font.RenderText(text.c_str(), -1);
    font.UploadTextures(-1);
    const TextEntry* entry = font.FindEntry(id);
    ASSERT_NE(entry, nullptr);
    ASSERT_GT(entry->x + entry->w, 256) << "the text must continue on the next row";
    // More than ten columns must also lie before the seam. A text of 100 columns at x = 200 would
    // have 56 on the first row and 44 on the next.
    ASSERT_LT(entry->x, 256 - 10);
    const uint8_t colour[3] = {255, 255, 255};
    ExpectText(Draw(id, 37, 50), text, 37, 50, colour);
}

TEST_F(FontWindow, AnIdNoPageHoldsDrawsNothing) {
    font.RenderText("x", -1);
    font.UploadTextures(-1);
    // g_NextTextId is the id the next text would get, so five past it belongs to no text.
    Frame frame = Draw(g_NextTextId + 5, 10, 10);
    for (uint8_t v : frame.rgb)
        ASSERT_EQ(v, 0);
}
