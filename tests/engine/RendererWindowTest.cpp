// The renderer in a real window: OpenGL through SDL's OpenGL video mode (Mesa's
// software renderer under Xvfb in CI).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <SDL.h>

#include "d3d8/D3D8Layer.h"
#include "engine/Renderer.h"

namespace {

// The pixel of an X8R8G8B8 back buffer as 0xRRGGBB.
DWORD ReadPixel(IDirect3DSurface8* surface, int x, int y) {
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
    const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x;
    DWORD rgb = DWORD(p[2]) << 16 | DWORD(p[1]) << 8 | p[0];
    surface->UnlockRect();
    return rgb;
}

} // namespace

TEST(RendererWindow, OpensADeviceAndPresentsAClearedFrame) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    // A busy X server can refuse a connection for a moment (EAGAIN on its
    // socket): a few more tries before giving up.
    int status = SDL_Init(SDL_INIT_VIDEO);
    for (int attempt = 0; status != 0 && attempt < 20; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status = SDL_Init(SDL_INIT_VIDEO);
    }
    ASSERT_EQ(status, 0) << SDL_GetError();
    D3D8ResetProfile();
    {
        CRenderer renderer;
        ASSERT_EQ(renderer.InitWindowed(320, 240, 3), 1);
        ASSERT_NE(renderer.device, nullptr);
        ASSERT_NE(renderer.backBuffer, nullptr);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(renderer.backBuffer->GetDesc(&desc), D3D_OK);
        ASSERT_EQ(desc.Format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(desc.Width, 320u);
        EXPECT_EQ(desc.Height, 240u);

        const int probes[][2] = {{0, 0}, {319, 0}, {160, 120}, {0, 239}, {319, 239}};
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_TRUE(renderer.BeginScene());
            // Something else on the screen first, so that the clear shows.
            renderer.device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(200, 40, 10), 1.0f, 0);
            EXPECT_EQ(ReadPixel(renderer.backBuffer, 160, 120), 0xC8280Au);
            renderer.ClearFrame();
            renderer.EndFrame();
            for (const auto& p : probes)
                EXPECT_EQ(ReadPixel(renderer.backBuffer, p[0], p[1]), 0u);
            renderer.Present();
        }
        D3D8Counters counters = D3D8GetCounters(renderer.device);
        EXPECT_EQ(counters.presents, 2u);
        EXPECT_EQ(counters.clears, 4u);
        EXPECT_GT(counters.glCalls, 0u);
        renderer.ReleaseVideo();
    }
    EXPECT_EQ(D3D8LiveObjectCount(), 0);
    SDL_Quit();
}
