// The layer's stencil read-back: the stencil values a draw left, rows from the
// top, matching where the same draw's colour lies in the back buffer.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "d3d8/D3D8Layer.h"

namespace {

constexpr UINT kSize = 32;

// Field order has to match D3DFVF_XYZRHW | D3DFVF_DIFFUSE, which DrawMarkedQuad sets: four floats,
// then the packed colour. Positions are already in pixels, so no matrices need setting.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

// The depth format alone decides whether the device has stencil bits. The result of CreateDevice
// is not checked here: the pointer starts null and the callers assert on it. The caller owns the
// reference returned.
IDirect3DDevice8* OpenDevice(IDirect3D8* d3d, D3DFORMAT depth) {
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferWidth = kSize;
    p.BackBufferHeight = kSize;
    p.BackBufferCount = 1;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = depth;
    // Without this flag the back buffer could not be locked to compare its colours with the
    // stencil.
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    IDirect3DDevice8* device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device);
    return device;
}

// A red quad over x 4..12, y 2..8 that writes 7 into the stencil.
void DrawMarkedQuad(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILREF, 7);
    // The pass operation runs only where the depth test succeeds too; z 0.5 against a depth
    // cleared to 1.0 does.
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    const D3DCOLOR red = 0xFFFF0000;
    // The right and bottom edges are not filled, so the quad covers columns 4 to 11 and rows 2 to
    // 7: 8 x 6 = 48 pixels.
    const ScreenVertex v[4] = {{4, 2, 0.5f, 1, red}, {12, 2, 0.5f, 1, red}, {12, 8, 0.5f, 1, red}, {4, 8, 0.5f, 1, red}};
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
}

TEST(StencilRead, RowsFromTheTopWhereTheColourIs) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: DISPLAY is not set";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    ASSERT_TRUE(SDL_SetVideoMode(kSize, kSize, 32, SDL_OPENGL));
    D3D8ResetProfile();
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    IDirect3DDevice8* device = OpenDevice(d3d, D3DFMT_D24S8);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Clearing to 3 rather than 0 tells pixels the quad missed from a result that was merely
    // zero-filled.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 3);
    DrawMarkedQuad(device);
    device->EndScene();

    std::vector<uint8_t> stencil;
    ASSERT_TRUE(D3D8ReadStencil(device, RECT{0, 0, LONG(kSize), LONG(kSize)}, stencil));
    ASSERT_EQ(stencil.size(), kSize * kSize);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    int marked = 0;
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < 8;
            const BYTE* p = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + 4 * x;
            // X8R8G8B8 lies in memory as blue, green, red, unused, so byte 2 is red.
            ASSERT_EQ(p[2], inside ? 255 : 0) << x << "," << y;
            ASSERT_EQ(stencil[y * kSize + x], inside ? 7 : 3) << x << "," << y;
            marked += inside;
        }
    back->UnlockRect();
    back->Release();
    EXPECT_EQ(marked, 48);

    // A rectangle of its own: rows from its top.
    ASSERT_TRUE(D3D8ReadStencil(device, RECT{10, 7, 14, 9}, stencil));
    // Right and bottom are exclusive: 4 columns by 2 rows. Row 7 is the quad's last, with columns
    // 10 and 11 inside it and 12 and 13 outside; row 8 is below it. Rows returned bottom first
    // would put the 7s in the second half.
    EXPECT_EQ(stencil, (std::vector<uint8_t>{7, 7, 3, 3, 3, 3, 3, 3}));
    // Outside the surface, or empty: nothing.
    EXPECT_FALSE(D3D8ReadStencil(device, RECT{0, 0, LONG(kSize) + 1, 4}, stencil));
    // The vector still held eight values from the read before, so a failed read must clear it.
    EXPECT_TRUE(stencil.empty());
    EXPECT_FALSE(D3D8ReadStencil(device, RECT{5, 5, 5, 9}, stencil));
    // A count of 0 also shows that the back buffer reference was given back.
    EXPECT_EQ(device->Release(), 0u);

    // A depth format without stencil bits has no stencil to read.
    device = OpenDevice(d3d, D3DFMT_D16);
    ASSERT_TRUE(device);
    EXPECT_FALSE(D3D8ReadStencil(device, RECT{0, 0, 4, 4}, stencil));
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
    SDL_Quit();
}

TEST(StencilRead, TheRecordingBackEndKeepsNoStencil) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    D3D8UseRecordingBackEnd();
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    IDirect3DDevice8* device = OpenDevice(d3d, D3DFMT_D24S8);
    ASSERT_TRUE(device);
    // Starts with one element so that the emptiness check below proves the call cleared it.
    std::vector<uint8_t> stencil{1};
    EXPECT_FALSE(D3D8ReadStencil(device, RECT{0, 0, 4, 4}, stencil));
    EXPECT_TRUE(stencil.empty());
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
    D3D8ResetProfile();
    // The environment belongs to the whole process; left set, a later SDL_Init would pick the
    // dummy driver.
    unsetenv("SDL_VIDEODRIVER");
}

} // namespace
