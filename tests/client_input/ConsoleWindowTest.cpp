// The chat console drawn under Xvfb on an 800 x 600 window and read back:
// which band of rows holds which line, in the lines' and the input's colours.
#include <gtest/gtest.h>

#include <SDL.h>
#include <string>
#include <vector>

#include "app/ClientRenderer.h"
#include "app/Console.h"
#include "engine/Png.h"

namespace {
// The test opens a real window, fills a CConsole through Print and HandleKey, draws one frame and
// copies the back buffer into a plain RGBA array. The renderer is gone before the pixels are
// counted, so the checks depend on that copy alone.
constexpr int kWidth = 800, kHeight = 600;

// Every event names the same key, SDLK_a; the letter travels in the unicode field, so "salut"
// arrives correctly only if the console reads that field.
SDL_Event Typed(char c) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_a;
    event.key.keysym.unicode = Uint16(c);
    return event;
}
} // namespace

TEST(ConsoleWindow, TheNewestLinesSitAboveTheInputLineAtTheLowerLeft) {
    CClientRenderer* renderer = new CClientRenderer;
    ASSERT_EQ(renderer->InitVideo(kWidth, kHeight, false), 1);
    {
        // The inner block destroys the console while the renderer it was given still exists.
        CConsole console(renderer, 8);
        // Twelve lines are more than the eight rows asked for, so numbers 4 to 11 are due on
        // screen and 0 to 3 are not.
        for (int i = 0; i < 12; ++i)
            console.Print(("ligne numero " + std::to_string(i)).c_str());
        for (char c : std::string("salut"))
            {
                SDL_Event key = Typed(c);
                console.HandleKey(&key);
            }
        ASSERT_TRUE(renderer->BeginFrame());
        console.Draw();
        renderer->EndFrame();
        ASSERT_TRUE(console.IsShown());
    }
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Rows are stepped by Pitch, which may be larger than 4 * kWidth.
            const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + 4 * x;
            uint8_t* o = &rgba[(size_t(y) * kWidth + x) * 4];
            // Locked pixels lie as blue, green, red; the swap gives RGBA, and alpha is forced
            // opaque.
            o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 255;
        }
    renderer->backBuffer->UnlockRect();
    CImage picture;
    // The picture points into rgba, which must not be resized before WritePNG returns.
    picture.pixels = rgba.data();
    picture.width = kWidth;
    picture.height = kHeight;
    WritePNG((std::string(testing::TempDir()) + "melvorn-console.png").c_str(), picture, 0);
    renderer->ReleaseVideo();
    delete renderer;
    SDL_Quit();

    // Bright pixels of the lines' colour (1, 1, 0.5) and of the input's
    // (1, 1, 0) in the 20 rows from y, left of x = 400.
    auto count = [&](int y0, bool input) {
        int n = 0;
        for (int y = y0; y < y0 + 20 && y < kHeight; ++y)
            for (int x = 0; x < 400; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
                // Both colours have full red and green, so only blue tells them apart: 0.5 gives
                // about 127, inside 81 to 149, while the input's 0 stays under 20.
                if (p[0] < 200 || p[1] < 200) continue;
                if (input ? p[2] < 20 : (p[2] > 80 && p[2] < 150)) ++n;
            }
        return n;
    };
    // Line n, counted from the newest, starts at 560 - 20 * n: the first at 540, the eighth at
    // 400, and a ninth would be at 380.
    struct Band {
        const char* what;
        int y;
        bool input;
        bool drawn;
    } bands[] = {
        {"the input line", 560, true, true},     {"the newest line", 540, false, true},
        {"the eighth line", 400, false, true},   {"no ninth line", 380, false, false},
        {"no tenth line", 360, false, false},    {"no input above the lines", 540, true, false},
        {"no line in the input's place", 560, false, false},
    };
    for (const Band& b : bands) {
        if (b.drawn)
            EXPECT_GT(count(b.y, b.input), 20) << b.what;
        else
            EXPECT_EQ(count(b.y, b.input), 0) << b.what;
    }
    // Nothing left of x = 20.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_LT(rgba[(size_t(y) * kWidth + x) * 4], 100) << x << ", " << y;
}
