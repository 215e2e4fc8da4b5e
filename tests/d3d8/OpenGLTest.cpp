// Pixel probes of the OpenGL back end (Mesa under Xvfb): each colour is
// computed in the test from Direct3D's rules, then read back from the back
// buffer.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "D3D8Layer.h"
#include "GlWindow.h"
#include "d3dx8.h"

namespace {

// Side of both the window and the back buffer. Many probes and expected positions below are
// written out for 64, such as column 63 as the last one, so they have to change along with it.
constexpr UINT kSize = 64;

// The fields must stay in the order Direct3D lays out this format: position, diffuse, texture
// coordinates. The size, 16 + 4 + 8 = 28 bytes, is passed as the stride.
struct ScreenVertex { // 0x144: XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The size of 16 bytes matters beyond the stride here: the tweening test copies an array of these
// into a buffer it reads with a literal stride of 16.
struct ColourVertex { // 0x42: XYZ | DIFFUSE
    float x, y, z;
    D3DCOLOR colour;
};
constexpr DWORD kColourFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Colour comes last so that the same array can be drawn without D3DFVF_DIFFUSE: the stride stays
// 28 bytes and the trailing colour is stepped over.
struct LitVertex { // 0x52: XYZ | NORMAL | DIFFUSE
    float x, y, z, nx, ny, nz;
    D3DCOLOR colour;
};

// Channels are plain ints, so the difference of two colours can be negative without wrapping.
struct Rgb {
    int r, g, b;
};

// One window serves the whole suite, while each test gets its own Direct3D object and device, so
// render states do not carry over. A test body starts inside an open scene and has to leave one
// open for TearDown.
class OpenGLDevice : public ::testing::Test {
  protected:
    // Without DISPLAY both flags stay false and the tests are skipped. With a display but no
    // window, hasDisplay alone is true, and SetUp fails instead. Five attempts with 200 ms between
    // them wait at most 800 ms in pauses.
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
        hasDisplay = true;
        screenReady = OpenGlTestWindow(kSize, kSize, 5, 200);
    }
    // The window helper shuts SDL down after a failed attempt, and without a display it is not
    // called at all, so SDL may not be running here.
    static void TearDownTestSuite() {
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
    }

    // Creates the device and puts it in the common starting state. The framework runs TearDown
    // even after a skip or a failed assertion here, which is why TearDown checks both pointers.
    void SetUp() override {
        if (!hasDisplay) GTEST_SKIP() << "no display: DISPLAY is not set";
        ASSERT_TRUE(screenReady) << "no OpenGL video mode: " << SDL_GetError();
        // A test may change the profile, as the 16-bit one does with displayFormat, and TearDown
        // does not undo it. The reset therefore comes before the objects are created.
        D3D8ResetProfile();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p{};
        p.Windowed = TRUE;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferWidth = kSize;
        p.BackBufferHeight = kSize;
        p.BackBufferCount = 1;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Pixel locks the back buffer to read it, and Direct3D allows that only for a back buffer
        // created with this flag.
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
            D3D_OK);
        // The stage set-up the engine draws with: texture times diffuse.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        // Alpha is multiplied like colour, so the vertex alpha reaches blending and the alpha
        // test. Tests that bind no texture expect the plain diffuse colour, so a missing texture
        // has to count as opaque white.
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Lighting is on by default in Direct3D. Left on, the vertices without normals would not
        // show their plain diffuse colour.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }
    void TearDown() override {
        if (device) {
            device->EndScene();
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }

    // Depth goes back to 1.0 and stencil to 0 along with the colour, so a loop can start each row
    // afresh. It needs a depth format with stencil bits, and it fills the current viewport rather
    // than the whole target.
    void ClearTo(D3DCOLOR c) {
        ASSERT_EQ(
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, c, 1.0f, 0),
            D3D_OK);
    }
    // Draws x0 to x1 by y0 to y1 in pixels, the right and bottom edges excluded, with the texture
    // stretched once across. The corners run clockwise on the screen, so the quad survives the
    // default culling. The screen vertex format stays selected afterwards.
    void ScreenQuad(float x0, float y0, float x1, float y1, float z, D3DCOLOR c) {
        const ScreenVertex v[4] = {{x0, y0, z, 1, c, 0, 0},
                                   {x1, y0, z, 1, c, 1, 0},
                                   {x1, y1, z, 1, c, 1, 1},
                                   {x0, y1, z, 1, c, 0, 1}};
        ASSERT_EQ(device->SetVertexShader(kScreenFvf), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);
    }
    // Reads one pixel of the back buffer.
    Rgb Pixel(int x, int y) {
        // GetBackBuffer adds a reference that must be given back, or the device's count would not
        // reach 0 in TearDown.
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Rows are stepped by the pitch, which may exceed the width. The arithmetic assumes four
        // bytes per pixel, stored as blue, green, red, unused, so red is at p[2]. A 16-bit back
        // buffer needs its own reading code.
        const BYTE* p = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + 4 * x;
        const Rgb rgb{p[2], p[1], p[0]};
        back->UnlockRect();
        back->Release();
        return rgb;
    }
    static Rgb RgbOf(D3DCOLOR c) {
        return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>(c & 0xFF)};
    }
    // Compares channel by channel, so a failure names the channel. The callers pass 0 where the
    // result is exact, 1 where a value is rounded to 8 bits, and 2 for lighting, where rounding
    // adds up over several steps.
    static void ExpectNear(Rgb got, Rgb want, int tolerance, const char* what) {
        EXPECT_LE(std::abs(got.r - want.r), tolerance) << what << " red " << got.r << " vs " << want.r;
        EXPECT_LE(std::abs(got.g - want.g), tolerance) << what << " green " << got.g << " vs " << want.g;
        EXPECT_LE(std::abs(got.b - want.b), tolerance) << what << " blue " << got.b << " vs " << want.b;
    }

    // Both are static because they are set by the suite's set-up, which runs before any fixture
    // object exists.
    static bool hasDisplay;
    static bool screenReady;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};
bool OpenGLDevice::hasDisplay = false;
bool OpenGLDevice::screenReady = false;

// The probes include the first and last row and column, so a clear that misses an edge of the
// target is noticed.
TEST_F(OpenGLDevice, ClearColourFillsTheTarget) {
    ClearTo(D3DCOLOR_XRGB(0x33, 0x66, 0x99));
    for (int y : {0, 31, 63}) {
        for (int x : {0, 40, 63})
            ExpectNear(Pixel(x, y), {0x33, 0x66, 0x99}, 0, "clear");
    }
}

// The first clear covers the whole target while the masks are still open. The second runs with
// colour and depth writes off and must still fill columns 32 to 63, leaving column 31 as it was.
TEST_F(OpenGLDevice, ClearIgnoresWriteMasksAndKeepsToTheViewport) {
    ClearTo(D3DCOLOR_XRGB(0, 0, 0));
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    const D3DVIEWPORT8 right{32, 0, 32, 64, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&right), D3D_OK);
    ClearTo(D3DCOLOR_XRGB(200, 100, 50));
    ExpectNear(Pixel(31, 10), {0, 0, 0}, 0, "left of the viewport");
    ExpectNear(Pixel(32, 10), {200, 100, 50}, 0, "inside the viewport");
}

TEST_F(OpenGLDevice, ScreenSpaceQuadCoversItsPixels) {
    ClearTo(D3DCOLOR_XRGB(0, 0, 0));
    ScreenQuad(16, 8, 48, 24, 0.5f, D3DCOLOR_XRGB(255, 0, 0));
    struct Row {
        int x, y;
        bool inside;
    };
    // Direct3D 8 puts pixel centres at whole coordinates and counts the left and top edges as
    // inside. An edge from 16 to 48 therefore covers columns 16 to 47. Each inside corner has a
    // neighbour just past the edge, so a shift of one pixel fails.
    const Row rows[] = {{16, 8, true},  {47, 8, true},  {16, 23, true}, {47, 23, true},
                        {15, 8, false}, {48, 8, false}, {16, 7, false}, {16, 24, false}};
    for (const Row& r : rows) {
        const Rgb want = r.inside ? Rgb{255, 0, 0} : Rgb{0, 0, 0};
        ExpectNear(Pixel(r.x, r.y), want, 0, r.inside ? "inside" : "outside");
    }
}

TEST_F(OpenGLDevice, TextureRowsAndColumnsKeepTheirPlace) {
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const DWORD texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int y = 0; y < 2; ++y) {
        // Two texels of four bytes are copied per row, and the target row is found by the pitch,
        // which need not be 8.
        std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, texels + 2 * y, 8);
    }
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    ClearTo(0);
    ScreenQuad(0, 0, 64, 64, 0.5f, 0xFFFFFFFFu);
    // Column 8 of 64 samples at about 0.125 and column 56 at about 0.875, well inside the two
    // texels. Four different colours make a swap of rows, of columns or of both visible.
    ExpectNear(Pixel(8, 8), {255, 0, 0}, 0, "texel (0, 0) at the top left");
    ExpectNear(Pixel(56, 8), {0, 255, 0}, 0, "texel (1, 0) at the top right");
    ExpectNear(Pixel(8, 56), {0, 0, 255}, 0, "texel (0, 1) at the bottom left");
    ExpectNear(Pixel(56, 56), {255, 255, 255}, 0, "texel (1, 1) at the bottom right");
    device->SetTexture(0, nullptr);
    EXPECT_EQ(t->Release(), 0u);
}

TEST_F(OpenGLDevice, DepthTestKeepsTheNearerQuad) {
    struct Row {
        DWORD zfunc;
        Rgb want;
    };
    // The far quad at 0.8 meets 0.2 in the depth buffer. LESSEQUAL rejects it and green stays,
    // while ALWAYS and GREATER let red through.
    const Row rows[] = {
        {D3DCMP_LESSEQUAL, {0, 255, 0}}, {D3DCMP_ALWAYS, {255, 0, 0}}, {D3DCMP_GREATER, {255, 0, 0}}};
    for (const Row& r : rows) {
        ClearTo(0);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        // The near quad is drawn under a fixed comparison so that it passes against the cleared
        // 1.0 in each row; under GREATER it would be rejected and the far quad would have nothing
        // to meet.
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        ScreenQuad(8, 8, 56, 56, 0.2f, D3DCOLOR_XRGB(0, 255, 0)); // near, drawn first
        device->SetRenderState(D3DRS_ZFUNC, r.zfunc);
        ScreenQuad(8, 8, 56, 56, 0.8f, D3DCOLOR_XRGB(255, 0, 0)); // far
        ExpectNear(Pixel(32, 32), r.want, 0, "depth");
    }
    // Without depth testing the last quad wins.
    ClearTo(0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // LESSEQUAL would reject the far quad if the test were still running, so red here shows that
    // ZENABLE alone switches it off.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    ScreenQuad(8, 8, 56, 56, 0.2f, D3DCOLOR_XRGB(0, 255, 0));
    ScreenQuad(8, 8, 56, 56, 0.8f, D3DCOLOR_XRGB(255, 0, 0));
    ExpectNear(Pixel(32, 32), {255, 0, 0}, 0, "no depth test");
}

TEST_F(OpenGLDevice, CullingFollowsTheWindingOnScreen) {
    // Clockwise on the screen (y grows downwards): top left, top right, bottom left.
    const float clockwise[3][2] = {{8, 8}, {56, 8}, {8, 56}};
    struct Row {
        DWORD cull;
        bool clockwiseTriangle;
        bool drawn;
    };
    // D3DCULL_CW removes triangles that run clockwise on the screen, D3DCULL_CCW the others, and
    // NONE keeps both. The table must hold for transformed and for screen-space vertices alike.
    const Row rows[] = {{D3DCULL_NONE, true, true}, {D3DCULL_NONE, false, true}, {D3DCULL_CW, true, false},
                        {D3DCULL_CW, false, true},  {D3DCULL_CCW, true, true},   {D3DCULL_CCW, false, false}};
    for (bool worldSpace : {false, true}) {
        for (const Row& r : rows) {
            ClearTo(0);
            device->SetRenderState(D3DRS_CULLMODE, r.cull);
            int order[3] = {0, 1, 2};
            // Swapping two corners reverses the winding but covers the same area, so one probe
            // point serves all rows. It lies inside: the slanted edge runs along x + y = 64, and
            // 16 + 16 is 32.
            if (!r.clockwiseTriangle) std::swap(order[1], order[2]);
            if (worldSpace) {
                // Identity transforms: clip space is the world, y up, so screen row y
                // is at 1 - 2 (y + 0.5) / 64.
                ColourVertex v[3];
                for (int i = 0; i < 3; ++i) {
                    const float* p = clockwise[order[i]];
                    // Maps a pixel position to clip space with y turned over. The corner (8, 8)
                    // becomes (-0.75, 0.75) and (56, 8) becomes (0.75, 0.75), so both variants
                    // cover the same part of the screen with the same winding.
                    v[i] = {p[0] / 32.0f - 1.0f, 1.0f - p[1] / 32.0f, 0.5f, D3DCOLOR_XRGB(255, 255, 0)};
                }
                device->SetVertexShader(kColourFvf);
                ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColourVertex)), D3D_OK);
            } else {
                ScreenVertex v[3];
                for (int i = 0; i < 3; ++i) {
                    const float* p = clockwise[order[i]];
                    v[i] = {p[0], p[1], 0.5f, 1.0f, D3DCOLOR_XRGB(255, 255, 0), 0, 0};
                }
                device->SetVertexShader(kScreenFvf);
                ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3D_OK);
            }
            const Rgb want = r.drawn ? Rgb{255, 255, 0} : Rgb{0, 0, 0};
            // The probe is the same in all twelve cases, so the trace tells which combination
            // failed.
            SCOPED_TRACE(testing::Message() << (worldSpace ? "world" : "screen") << " cull " << r.cull
                                            << (r.clockwiseTriangle ? " clockwise" : " counter"));
            ExpectNear(Pixel(16, 16), want, 0, "culling");
        }
    }
}

// Draws one translucent colour over a known background and compares with source times source
// factor plus destination times destination factor. Source, destination and alpha all differ, so a
// factor taken from the wrong place changes the result.
TEST_F(OpenGLDevice, EachBlendModeMixesAsComputed) {
    const D3DCOLOR dst = D3DCOLOR_XRGB(51, 102, 153);
    const D3DCOLOR src = D3DCOLOR_ARGB(64, 204, 153, 51);
    struct Row {
        DWORD srcBlend, destBlend;
    };
    const Row rows[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                        {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
                        {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA},
                        {D3DBLEND_ZERO, D3DBLEND_ONE},
                        {D3DBLEND_ONE, D3DBLEND_ZERO},
                        {D3DBLEND_ONE, D3DBLEND_ONE},
                        {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR},
                        {D3DBLEND_INVDESTCOLOR, D3DBLEND_DESTCOLOR},
                        {D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA}};
    const float s[4] = {204 / 255.0f, 153 / 255.0f, 51 / 255.0f, 64 / 255.0f};
    const float d[4] = {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f}; // X8R8G8B8: alpha reads 1
    // Returns the factor a blend mode stands for in colour channel c. The alpha modes use entry 3
    // whatever the channel. Every mode in the table has its own case, so a new row with another
    // mode needs one too, or it would count as 0.
    auto factor = [&](DWORD f, int c) -> float {
        switch (f) {
        case D3DBLEND_ZERO:
            return 0;
        case D3DBLEND_ONE:
            return 1;
        case D3DBLEND_SRCCOLOR:
            return s[c];
        case D3DBLEND_INVSRCCOLOR:
            return 1 - s[c];
        case D3DBLEND_SRCALPHA:
            return s[3];
        case D3DBLEND_INVSRCALPHA:
            return 1 - s[3];
        case D3DBLEND_DESTALPHA:
            return d[3];
        case D3DBLEND_INVDESTALPHA:
            return 1 - d[3];
        case D3DBLEND_DESTCOLOR:
            return d[c];
        case D3DBLEND_INVDESTCOLOR:
            return 1 - d[c];
        default:
            return 0;
        }
    };
    for (const Row& r : rows) {
        ClearTo(dst);
        // Blending stays on for the following rows; Clear is not blended, so the background is
        // still stored exactly.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, r.srcBlend);
        device->SetRenderState(D3DRS_DESTBLEND, r.destBlend);
        ScreenQuad(0, 0, 64, 64, 0.5f, src);
        int want[3];
        for (int c = 0; c < 3; ++c) {
            // For SRCALPHA with INVSRCALPHA, red is 0.8 * 0.251 + 0.2 * 0.749 = 0.351, which gives
            // 89. The sum is limited to 1 as the target would do; ONE with ONE just reaches it in
            // red, 204 + 51 = 255.
            const float v = s[c] * factor(r.srcBlend, c) + d[c] * factor(r.destBlend, c);
            want[c] = static_cast<int>(std::lround(std::min(1.0f, v) * 255.0f));
        }
        SCOPED_TRACE(testing::Message() << "blend " << r.srcBlend << ", " << r.destBlend);
        ExpectNear(Pixel(32, 32), {want[0], want[1], want[2]}, 1, "blend");
    }
}

// Direct3D takes the flat colour of a triangle from its first vertex, while OpenGL by default
// takes it from the last. Without an adjustment for that, this triangle would come out blue.
TEST_F(OpenGLDevice, FlatShadingTakesTheFirstVertex) {
    ClearTo(0);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    const ScreenVertex v[3] = {{8, 8, 0.5f, 1, D3DCOLOR_XRGB(255, 0, 0), 0, 0},
                               {56, 8, 0.5f, 1, D3DCOLOR_XRGB(0, 255, 0), 0, 0},
                               {8, 56, 0.5f, 1, D3DCOLOR_XRGB(0, 0, 255), 0, 0}};
    device->SetVertexShader(kScreenFvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3D_OK);
    ExpectNear(Pixel(20, 20), {255, 0, 0}, 0, "flat");
    // Smooth shading would give a strongly green pixel here, so red also rules out interpolation.
    ExpectNear(Pixel(40, 10), {255, 0, 0}, 0, "flat, near the second vertex");
}

// Camera at the origin looking along +x (left-handed: x of the view is world
// -z, y is world y): a light given in world space must light the face that
// faces it in the world, whatever the view.
TEST_F(OpenGLDevice, LitTriangleMatchesTheLightingFormula) {
    D3DXMATRIX view{};
    view._13 = 1.0f;  // world x -> view z
    view._22 = 1.0f;  // world y -> view y
    view._31 = -1.0f; // world z -> view -x
    view._44 = 1.0f;
    D3DXMATRIX world, projection;
    D3DXMatrixIdentity(&world);
    // The angle is a quarter turn in radians. At distance 5 the view therefore reaches 5 units to
    // each side, and the triangle, with corners up to 20 units out, covers the centre pixel.
    D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, 1.0f, 1.0f, 100.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);

    // A big triangle in the plane x = 5 facing the camera (normal -x).
    auto triangle = [&](D3DCOLOR colour, DWORD fvf) {
        const LitVertex v[3] = {
            {5, -20, -20, -1, 0, 0, colour}, {5, 20, 0, -1, 0, 0, colour}, {5, -20, 20, -1, 0, 0, colour}};
        device->SetVertexShader(fvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(LitVertex)), D3D_OK);
    };
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The test is about light, so neither winding may make the triangle vanish.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(0x20, 0x40, 0x10));
    // The groups are diffuse, ambient, specular and emissive, then power. Specular is zero so that
    // no highlight enters the sums, and the red emissive part shows whether emission is added
    // once.
    const D3DMATERIAL8 material{
        {0.8f, 0.6f, 0.4f, 1.0f}, {0.5f, 0.5f, 1.0f, 1.0f}, {0, 0, 0, 0}, {0.05f, 0.0f, 0.0f, 0.0f}, 20.0f};
    device->SetMaterial(&material);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.9f, 0.7f, 1.0f, 0.0f};
    light.Ambient = {0.1f, 0.1f, 0.1f, 0.0f};
    const float len = std::sqrt(2.0f);
    // Dividing by the length gives a unit vector, so the dot product below can be used directly as
    // a cosine.
    light.Direction = {1.0f / len, -1.0f / len, 0.0f}; // travelling along +x, downwards
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);

    const float normal[3] = {-1, 0, 0};
    // The light's direction says where it travels, so it is negated to point from the surface to
    // the light. With the normal (-1, 0, 0) the cosine is 1 / sqrt(2), about 0.707.
    const float towardsLight[3] = {-light.Direction.x, -light.Direction.y, -light.Direction.z};
    const float lambert = std::max(0.0f, normal[0] * towardsLight[0] + normal[1] * towardsLight[1] +
                                             normal[2] * towardsLight[2]);
    const float globalAmbient[3] = {0x20 / 255.0f, 0x40 / 255.0f, 0x10 / 255.0f};
    // Computes emission, plus ambient reflection of the global and the light's own ambient, plus
    // the diffuse part. For the material's red: 0.05 + 0.5 * (0.125 + 0.1) + 0.8 * 0.9 * 0.707 =
    // 0.672, which gives 171. The diffuse colour is a parameter because it may come from the
    // material or from the vertex.
    auto expected = [&](const float diffuse[3]) {
        const float lightDiffuse[3] = {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b};
        const float lightAmbient[3] = {light.Ambient.r, light.Ambient.g, light.Ambient.b};
        const float ambient[3] = {material.Ambient.r, material.Ambient.g, material.Ambient.b};
        const float emissive[3] = {material.Emissive.r, material.Emissive.g, material.Emissive.b};
        int out[3];
        for (int c = 0; c < 3; ++c) {
            const float v = emissive[c] + ambient[c] * (globalAmbient[c] + lightAmbient[c]) +
                            diffuse[c] * lightDiffuse[c] * lambert;
            out[c] = static_cast<int>(std::lround(std::min(1.0f, v) * 255.0f));
        }
        return Rgb{out[0], out[1], out[2]};
    };

    ClearTo(0);
    // The format leaves out D3DFVF_DIFFUSE, so the colour 0 passed here is not read and the
    // material's diffuse colour applies.
    triangle(0, D3DFVF_XYZ | D3DFVF_NORMAL);
    const float materialDiffuse[3] = {material.Diffuse.r, material.Diffuse.g, material.Diffuse.b};
    ExpectNear(Pixel(32, 32), expected(materialDiffuse), 2, "material diffuse");

    // With a vertex colour, the colour is the lit diffuse colour.
    ClearTo(0);
    const D3DCOLOR vertexColour = D3DCOLOR_XRGB(255, 128, 0);
    // With D3DFVF_DIFFUSE present, Direct3D's default settings take the diffuse colour from the
    // vertex. Ambient and emission still come from the material, so the blue channel, whose vertex
    // colour is 0, keeps its ambient part.
    triangle(vertexColour, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    const float colourDiffuse[3] = {1.0f, 128 / 255.0f, 0.0f};
    ExpectNear(Pixel(32, 32), expected(colourDiffuse), 2, "vertex colour");

    // A light switched off leaves the ambient part only.
    device->LightEnable(0, FALSE);
    ClearTo(0);
    triangle(0, D3DFVF_XYZ | D3DFVF_NORMAL);
    int ambientOnly[3];
    const float ambientMaterial[3] = {material.Ambient.r, material.Ambient.g, material.Ambient.b};
    // Green and blue are written as 0 because the material emits only red. The light's own ambient
    // vanishes with the light: red is 0.05 + 0.5 * 0.125 = 0.113, which gives 29.
    const float emissive[3] = {material.Emissive.r, 0, 0};
    for (int c = 0; c < 3; ++c) {
        ambientOnly[c] =
            static_cast<int>(std::lround((emissive[c] + ambientMaterial[c] * globalAmbient[c]) * 255.0f));
    }
    ExpectNear(Pixel(32, 32), {ambientOnly[0], ambientOnly[1], ambientOnly[2]}, 2, "no light");
}

// Checks the falloff of a point light against a hand-computed value. Light is computed at the
// corners and interpolated, so the centre pixel shows the corner value and not the much brighter
// one of a point straight below the light.
TEST_F(OpenGLDevice, PointLightAttenuatesWithDistance) {
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, 1.0f, 1.0f, 100.0f);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Only diffuse reflection is left, in white, so all three channels must give the same number.
    const D3DMATERIAL8 material{{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
    device->SetMaterial(&material);
    // An equilateral triangle in the plane z = 4 with the light on its axis:
    // every corner is at the same distance, so the colour is even.
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 0};
    light.Position = {0, 0, 1};
    light.Range = 1000;
    light.Attenuation0 = 1;
    light.Attenuation1 = 0.1f;
    // Slot 2 is used while slots 0 and 1 stay unset, so lights need not be numbered without gaps.
    device->SetLight(2, &light);
    device->LightEnable(2, TRUE);
    const float r = 12.0f;
    LitVertex v[3];
    for (int i = 0; i < 3; ++i) {
        // The corners start at 90 degrees and follow every 120 degrees, on a circle of radius 12
        // around the view axis.
        const float a = 1.5707964f + i * 2.0943952f;
        v[i] = {r * std::cos(a), r * std::sin(a), 4, 0, 0, -1, 0};
    }
    ClearTo(0);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(LitVertex)), D3D_OK);
    // The light is 3 units in front of the plane, so the distance is sqrt(144 + 9) = 12.37. The
    // cosine is 3 / 12.37 = 0.243 and the attenuation 1 + 1.237, which leaves 0.108 of full light,
    // or 28.
    const float dist = std::sqrt(r * r + 9.0f);
    const float lambert = 3.0f / dist; // normal (0, 0, -1) against the way to the light
    const float intensity = lambert / (1.0f + 0.1f * dist);
    const int want = static_cast<int>(std::lround(intensity * 255.0f));
    ExpectNear(Pixel(32, 32), {want, want, want}, 2, "point light");
}

// A left-handed camera at the origin looking along +z with y up: +x is to
// the right on the screen, +y upwards, +z straight ahead; what is behind the
// camera is not seen. A mirror or a flip anywhere moves a marker.
TEST_F(OpenGLDevice, WorldAxesAppearWhereALeftHandedCameraSeesThem) {
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, 1.0f, 0.5f, 50.0f);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ClearTo(0);
    // Draws a square of half a unit facing the camera. At depth 3 it is about 5 pixels wide, so
    // each marker covers its own probe and none of the others.
    auto marker = [&](float x, float y, float z, D3DCOLOR c) {
        const float h = 0.25f;
        const ColourVertex v[4] = {
            {x - h, y + h, z, c}, {x + h, y + h, z, c}, {x + h, y - h, z, c}, {x - h, y - h, z, c}};
        device->SetVertexShader(kColourFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ColourVertex)), D3D_OK);
    };
    marker(1.5f, 0, 3, D3DCOLOR_XRGB(255, 0, 0));   // +x
    marker(0, 1.5f, 3, D3DCOLOR_XRGB(0, 255, 0));   // +y
    marker(0, 0, 3, D3DCOLOR_XRGB(0, 0, 255));      // +z, ahead
    // Seen without clipping, this point would project to the centre as well. It is drawn last, so
    // the blue probe at the centre would be disturbed if it appeared.
    marker(0, 0, -3, D3DCOLOR_XRGB(255, 255, 255)); // behind the camera
    // With a 90-degree field of view a point (x, y, 3) lands at column
    // 32 + 32 x / 3 and row 32 - 32 y / 3.
    ExpectNear(Pixel(48, 32), {255, 0, 0}, 0, "+x to the right");
    ExpectNear(Pixel(16, 32), {0, 0, 0}, 0, "nothing to the left");
    ExpectNear(Pixel(32, 16), {0, 255, 0}, 0, "+y upwards");
    ExpectNear(Pixel(32, 48), {0, 0, 0}, 0, "nothing below");
    ExpectNear(Pixel(32, 32), {0, 0, 255}, 0, "+z ahead, nothing from behind");
}

// What is drawn into a render-target texture keeps its orientation when that
// texture is drawn again.
TEST_F(OpenGLDevice, RenderTargetTextureKeepsItsOrientation) {
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
        D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface8* depth = nullptr;
    // The target gets a depth surface of its own size and is not paired with the one of the back
    // buffer. It has stencil bits too, because ClearTo clears stencil.
    ASSERT_EQ(device->CreateDepthStencilSurface(32, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    IDirect3DSurface8* backColour = nullptr;
    IDirect3DSurface8* backDepth = nullptr;
    // Both getters add a reference. The surfaces are kept so that the back buffer can be set
    // again, and released at the end.
    device->GetRenderTarget(&backColour);
    device->GetDepthStencilSurface(&backDepth);
    ASSERT_EQ(device->SetRenderTarget(level, depth), D3D_OK);
    ClearTo(D3DCOLOR_XRGB(0, 0, 255));
    // Covers a quarter of the 32 by 32 target. Selecting a render target sets the viewport to its
    // full size, so the coordinates count from its own corner.
    ScreenQuad(0, 0, 16, 16, 0.5f, D3DCOLOR_XRGB(255, 0, 0)); // top left of the target
    ASSERT_EQ(device->SetRenderTarget(backColour, backDepth), D3D_OK);
    ClearTo(0);
    // The texture is bound only after the back buffer is the target again, since it must not be
    // read and drawn into at the same time.
    device->SetTexture(0, target);
    ScreenQuad(0, 0, 64, 64, 0.5f, 0xFFFFFFFFu);
    ExpectNear(Pixel(8, 8), {255, 0, 0}, 0, "top left");
    ExpectNear(Pixel(56, 8), {0, 0, 255}, 0, "top right");
    // OpenGL counts rows from the bottom. If the target were stored the other way up, red would
    // appear here and not at the top left.
    ExpectNear(Pixel(8, 56), {0, 0, 255}, 0, "bottom left");
    device->SetTexture(0, nullptr);
    backColour->Release();
    backDepth->Release();
    // The surface belongs to the texture, so its reference is given back first; then the texture's
    // count can reach 0.
    level->Release();
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(depth->Release(), 0u);
}

TEST_F(OpenGLDevice, IndexedDrawFromBuffersAndPresent) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf,
                                         D3DPOOL_MANAGED, &vb),
              D3D_OK);
    ScreenVertex* v = nullptr;
    // Offset and size of 0 lock the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<BYTE**>(&v), 0), D3D_OK);
    const D3DCOLOR c = D3DCOLOR_XRGB(10, 200, 30);
    v[0] = {0, 0, 0.5f, 1, c, 0, 0};
    v[1] = {32, 0, 0.5f, 1, c, 0, 0};
    v[2] = {32, 32, 0.5f, 1, c, 0, 0};
    v[3] = {0, 32, 0.5f, 1, c, 0, 0};
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    IDirect3DIndexBuffer8* ib = nullptr;
    // The size is in bytes: six 16-bit indices make 12.
    ASSERT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib),
              D3D_OK);
    WORD* idx = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<BYTE**>(&idx), 0), D3D_OK);
    // Two triangles share the corners 0 and 2. Both run clockwise on the screen, as the default
    // culling requires.
    const WORD quad[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(idx, quad, sizeof(quad));
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    ClearTo(0);
    device->SetVertexShader(kScreenFvf);
    device->SetStreamSource(0, vb, sizeof(ScreenVertex));
    device->SetIndices(ib, 0);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    ExpectNear(Pixel(16, 16), {10, 200, 30}, 0, "indexed");
    ExpectNear(Pixel(40, 16), {0, 0, 0}, 0, "outside");
    // Present belongs outside a scene, so the scene is closed here and opened again below for the
    // EndScene in TearDown.
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The counter shows that the drawing did go through OpenGL rather than a back end that merely
    // records.
    EXPECT_GT(D3D8GetCounters(device).glCalls, 0u);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The device lets go of both buffers first, so that the test's references are the last ones
    // and each Release returns 0.
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
}

// The texture formats of the engine's 32-bit and 16-bit uploads sample as
// their bits say.
TEST_F(OpenGLDevice, TextureFormatsSampleTheirPackedColours) {
    struct Row {
        D3DFORMAT format;
        DWORD packed; // one texel
        Rgb want;
    };
    // Short channels are widened to the full range: green 0x20 of 6 bits is 32 * 255 / 63 = 129.5,
    // so 130, red 0x10 of 5 bits is 132, and 4-bit values are multiplied by 17, so 8 gives 136.
    // Each texel uses unequal channels, so a mix-up of the channel order shows.
    const Row rows[] = {{D3DFMT_A8R8G8B8, 0xFF336699u, {0x33, 0x66, 0x99}},
                        {D3DFMT_X8R8G8B8, 0x00336699u, {0x33, 0x66, 0x99}},
                        {D3DFMT_R5G6B5, 0xF800u | (0x20u << 5) | 0x1Fu, {255, 130, 255}},
                        {D3DFMT_X1R5G5B5, (0x10u << 10) | (0x1Fu << 5), {132, 255, 0}},
                        {D3DFMT_A4R4G4B4, 0xF000u | 0x0F00u | 0x0080u | 0x0003u, {255, 136, 51}}};
    for (const Row& r : rows) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, r.format, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // The 16-bit formats take the low two bytes of the DWORD, which come first in memory on a
        // little-endian machine.
        std::memcpy(locked.pBits, &r.packed,
                    r.format == D3DFMT_A8R8G8B8 || r.format == D3DFMT_X8R8G8B8 ? 4 : 2);
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
        device->SetTexture(0, t);
        ClearTo(0);
        ScreenQuad(0, 0, 64, 64, 0.5f, 0xFFFFFFFFu);
        SCOPED_TRACE(testing::Message() << "format " << r.format);
        ExpectNear(Pixel(32, 32), r.want, 1, "texel");
        device->SetTexture(0, nullptr);
        EXPECT_EQ(t->Release(), 0u);
    }
}

// The first half marks an area in the stencil buffer and draws through it; the second half checks
// both sides of the alpha limit. All quads share the depth 0.5, which passes because the default
// comparison also accepts equal values.
TEST_F(OpenGLDevice, StencilMasksAndAlphaTestRejects) {
    ClearTo(0);
    // Mark the left half in the stencil buffer without drawing colour.
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    // With all colour channels masked, the quad still writes stencil. The mask must be opened
    // again before the next quad, or that one would stay invisible too.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    ScreenQuad(0, 0, 32, 64, 0.5f, 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x0F);
    ExpectNear(Pixel(16, 32), {0, 0, 0}, 0, "no colour written");
    // The reference is still 1, so the quad is drawn only where the first one left its mark. KEEP
    // leaves the marks as they are.
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    ScreenQuad(0, 0, 64, 64, 0.5f, D3DCOLOR_XRGB(0, 255, 0));
    ExpectNear(Pixel(16, 32), {0, 255, 0}, 0, "stencil 1");
    ExpectNear(Pixel(48, 32), {0, 0, 0}, 0, "stencil 0");
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);

    // Alpha test: texels below the reference are not drawn.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    // An alpha of 0x7F lies one below the reference and 0x80 exactly on it, so the two quads
    // separate GREATEREQUAL from GREATER and show that no rounding shifts the limit.
    ScreenQuad(0, 0, 64, 32, 0.5f, D3DCOLOR_ARGB(0x7F, 255, 0, 0));
    ScreenQuad(0, 32, 64, 64, 0.5f, D3DCOLOR_ARGB(0x80, 0, 0, 255));
    // Column 48 was left black by the stencil part, so black still means that nothing was drawn;
    // on the left half green would be there already.
    ExpectNear(Pixel(48, 16), {0, 0, 0}, 0, "alpha below the reference");
    ExpectNear(Pixel(48, 48), {0, 0, 255}, 0, "alpha at the reference");
}

// Puts the device through loss, recovery and Reset with a smaller back buffer, then draws to its
// edges. The window itself keeps its size.
TEST_F(OpenGLDevice, ResetToAnotherSizeDrawsAtThatSize) {
    ASSERT_EQ(device->EndScene(), D3D_OK);
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferWidth = 32;
    p.BackBufferHeight = 16;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // The loss is followed at once by the regain, which leaves the device in the state where an
    // application has to call Reset.
    D3D8LoseDevice(device);
    D3D8RegainDevice(device);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Reset returns the render states to their defaults, lighting included, so it is switched off
    // again as in SetUp.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ClearTo(D3DCOLOR_XRGB(0, 0, 80));
    ScreenQuad(16, 0, 32, 16, 0.5f, D3DCOLOR_XRGB(255, 255, 255));
    ExpectNear(Pixel(8, 8), {0, 0, 80}, 0, "left half");
    // The last pixel of a 32 by 16 target. A viewport or a row flip still using the old height of
    // 64 would miss it.
    ExpectNear(Pixel(31, 15), {255, 255, 255}, 0, "bottom right corner");
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
}

// Viewports are measured from the top left; clip space fills the viewport.
TEST_F(OpenGLDevice, ViewportPlacesClipSpaceFromTheTopLeft) {
    ClearTo(0);
    const D3DVIEWPORT8 topRight{32, 0, 32, 16, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&topRight), D3D_OK);
    const D3DCOLOR c = D3DCOLOR_XRGB(0, 200, 200);
    // With no transform set, these corners are clip space itself, so the quad should fill the
    // viewport exactly: columns 32 to 63 and rows 0 to 15.
    const ColourVertex v[4] = {{-1, 1, 0.5f, c}, {1, 1, 0.5f, c}, {1, -1, 0.5f, c}, {-1, -1, 0.5f, c}};
    device->SetVertexShader(kColourFvf);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ColourVertex)), D3D_OK);
    // Only the upper half of the clip square, at the top of the viewport.
    const ColourVertex upper[4] = {{-1, 1, 0.5f, 0xFFFF0000u},
                                   {1, 1, 0.5f, 0xFFFF0000u},
                                   {1, 0, 0.5f, 0xFFFF0000u},
                                   {-1, 0, 0.5f, 0xFFFF0000u}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, upper, sizeof(ColourVertex)), D3D_OK);
    struct Row {
        int x, y;
        Rgb want;
    };
    // Half of 16 rows is 8, so the upper quad ends with row 7 and the lower colour begins with row
    // 8. The last two probes lie just outside the viewport, to its left and below it.
    const Row rows[] = {{32, 0, {255, 0, 0}},    {63, 7, {255, 0, 0}}, {32, 8, {0, 200, 200}},
                        {63, 15, {0, 200, 200}}, {31, 4, {0, 0, 0}},   {40, 16, {0, 0, 0}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
        ExpectNear(Pixel(r.x, r.y), r.want, 0, "viewport");
    }
}

// Specular highlights: the half-way vector of the light and the viewer, with
// the viewer along the view axis when LOCALVIEWER is off.
TEST_F(OpenGLDevice, SpecularFollowsTheHalfwayVector) {
    // Computes the highlight by hand for a surface facing the viewer and draws it with specular
    // off and on. The diffuse part is the same both times, so the difference is the highlight
    // alone.
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, 1.0f, 1.0f, 100.0f);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // With the viewer along the view axis, the half-way vector is the same at each corner. The
    // colour is then even over the triangle and one probe is enough.
    device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The three specular channels differ, so a highlight added in the wrong colour is noticed. The
    // last value, 8, is the exponent.
    const D3DMATERIAL8 material{
        {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 0}, {0.5f, 0.25f, 1.0f, 1}, {0, 0, 0, 0}, 8.0f};
    device->SetMaterial(&material);
    // Light arriving 30 degrees off the view axis, in the x-z plane.
    const float angle = 0.5235988f;
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Specular = {1, 1, 1, 0};
    light.Direction = {-std::sin(angle), 0.0f, std::cos(angle)};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    const LitVertex v[3] = {{-20, -20, 5, 0, 0, -1, 0}, {0, 20, 5, 0, 0, -1, 0}, {20, -20, 5, 0, 0, -1, 0}};
    const float nDotL = std::cos(angle);
    const float nDotH = std::cos(angle / 2); // the half-way vector halves the angle
    for (BOOL specularOn : {FALSE, TRUE}) {
        device->SetRenderState(D3DRS_SPECULARENABLE, specularOn);
        ClearTo(0);
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(LitVertex)), D3D_OK);
        // cos(15 degrees) to the 8th power is 0.758. Red is then 0.2 * 0.866 + 0.5 * 0.758 =
        // 0.552, which gives 141; with specular off all channels stay at the diffuse 44.
        const float highlight = specularOn ? std::pow(nDotH, material.Power) : 0.0f;
        const float diffuse = 0.2f * nDotL;
        auto channel = [&](float s) {
            return static_cast<int>(std::lround(std::min(1.0f, diffuse + s * highlight) * 255.0f));
        };
        SCOPED_TRACE(specularOn ? "specular on" : "specular off");
        ExpectNear(Pixel(32, 32), {channel(0.5f), channel(0.25f), channel(1.0f)}, 2, "specular");
    }
}

// Tweening: positions blended between stream 0 and stream 1 by the factor,
// through a vertex shader declaration as the engine's blended objects use.
TEST_F(OpenGLDevice, TweeningBlendsTheTwoStreams) {
    // Stream 0 supplies position and colour, 16 bytes a vertex, and stream 1 the second position,
    // 12 bytes. The strides given to SetStreamSource below must match these sums.
    const DWORD declaration[] = {D3DVSD_STREAM(0),
                                 D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR),
                                 D3DVSD_STREAM(1),
                                 D3DVSD_REG(D3DVSDE_POSITION2, D3DVSDT_FLOAT3),
                                 D3DVSD_END()};
    DWORD shader = 0;
    // A null function creates a shader that has only a declaration, so the fixed pipeline
    // processes the vertices and can apply the tweening.
    ASSERT_EQ(device->CreateVertexShader(declaration, nullptr, &shader, 0), D3D_OK);
    IDirect3DVertexBuffer8* first = nullptr;
    IDirect3DVertexBuffer8* second = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * 16, 0, 0, D3DPOOL_MANAGED, &first), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(4 * 12, 0, 0, D3DPOOL_MANAGED, &second), D3D_OK);
    const D3DCOLOR c = D3DCOLOR_XRGB(250, 120, 10);
    // One quad fills the left half of clip space and the other the right half. Half-way between
    // them x runs from -0.5 to 0.5, which is columns 16 to 47.
    const ColourVertex left[4] = {{-1, 1, 0.5f, c}, {0, 1, 0.5f, c}, {0, -1, 0.5f, c}, {-1, -1, 0.5f, c}};
    const float right[4][3] = {{0, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}, {0, -1, 0.5f}};
    BYTE* data = nullptr;
    ASSERT_EQ(first->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, left, sizeof(left));
    first->Unlock();
    ASSERT_EQ(second->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, right, sizeof(right));
    second->Unlock();
    ClearTo(0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
    const float half = 0.5f;
    DWORD bits;
    // Render states are DWORDs, so the float's bits are copied unchanged. A numeric conversion
    // would turn 0.5 into 0 and show the first stream only.
    std::memcpy(&bits, &half, 4);
    device->SetRenderState(D3DRS_TWEENFACTOR, bits);
    device->SetVertexShader(shader);
    device->SetStreamSource(0, first, 16);
    device->SetStreamSource(1, second, 12);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    // Columns 10 and 54 lie in the unblended left and right quads, so a black pixel there shows
    // that neither stream was drawn by itself.
    ExpectNear(Pixel(10, 32), {0, 0, 0}, 0, "left of the blend");
    ExpectNear(Pixel(20, 32), {250, 120, 10}, 0, "inside the blend");
    ExpectNear(Pixel(44, 32), {250, 120, 10}, 0, "inside the blend");
    ExpectNear(Pixel(54, 32), {0, 0, 0}, 0, "right of the blend");
    // The device stops using the streams and the shader before they are deleted and released, so
    // the final counts can be 0.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetStreamSource(0, nullptr, 0);
    device->SetStreamSource(1, nullptr, 0);
    device->SetVertexShader(kColourFvf);
    EXPECT_EQ(device->DeleteVertexShader(shader), D3D_OK);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);
}

// The renderer changes resolution by opening the video mode again and
// resetting the device: textures made before survive in the new mode.
TEST_F(OpenGLDevice, NewVideoModeThenResetKeepsManagedTextures) {
    // Draws with a managed texture, opens another video mode, resets the device and draws with the
    // same texture. Its contents are not written again in between, so they have to come from the
    // copy that managed textures keep.
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *static_cast<DWORD*>(locked.pBits) = 0x00C08040u;
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    device->SetTexture(0, t);
    // The texture is used once in the old mode. Otherwise its first upload would happen after the
    // change and the test would prove nothing about survival.
    ScreenQuad(0, 0, 8, 8, 0.5f, 0xFFFFFFFFu); // the texture reaches OpenGL
    ASSERT_EQ(device->EndScene(), D3D_OK);
    device->SetTexture(0, nullptr);

    // The window changes before Reset, so that the device is set up again on the new drawing
    // surface. The size must agree with the back buffer described below.
    ASSERT_NE(SDL_SetVideoMode(48, 40, 32, SDL_OPENGL), nullptr);
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferWidth = 48;
    p.BackBufferHeight = 40;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The binding was dropped before the change, so the texture is bound again for the new draw.
    device->SetTexture(0, t);
    ClearTo(0);
    ScreenQuad(0, 0, 48, 40, 0.5f, 0xFFFFFFFFu);
    ExpectNear(Pixel(47, 39), {0xC0, 0x80, 0x40}, 0, "texture after the new mode");
    device->SetTexture(0, nullptr);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(t->Release(), 0u);
    // The suite opened its window once at the start, so the shared size is restored here for the
    // tests that follow.
    ASSERT_NE(SDL_SetVideoMode(kSize, kSize, 32, SDL_OPENGL), nullptr);
}

// A 16-bit back buffer reads back in its own format (screen captures).
TEST_F(OpenGLDevice, SixteenBitBackBufferReadsBackPacked) {
    // The fixture's device has a 32-bit back buffer, so it is closed and released here and a new
    // one is created. The pointer is nulled so that TearDown has nothing to release if a later
    // step stops the test.
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(device->Release(), 0u);
    device = nullptr;
    d3d->Release();
    // The display format is changed before the new Direct3D object exists, and the back buffer
    // below uses the same format. SetUp resets the profile for the next test.
    D3D8GetProfile().displayFormat = D3DFMT_R5G6B5;
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.BackBufferFormat = D3DFMT_R5G6B5;
    p.BackBufferWidth = kSize;
    p.BackBufferHeight = kSize;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    // Clears the target alone and does not use ClearTo, since a D16 depth buffer has no stencil to
    // clear.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0xF8, 0x80, 0x18), 1.0f, 0), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(locked.Pitch, static_cast<INT>(2 * kSize));
    // Reads row 10, column 5. Indexing by kSize is right because the pitch is expected to be
    // exactly two bytes times 64, with no padding.
    const WORD pixel = static_cast<const WORD*>(locked.pBits)[kSize * 10 + 5];
    // The format keeps the top 5, 6 and 5 bits: 0xF8 >> 3 is 0x1F, 0x80 >> 2 is 0x20 and 0x18 >> 3
    // is 0x03. The bits dropped are all zero, so no rounding rule affects the result.
    EXPECT_EQ(pixel >> 11, 0x1F);
    EXPECT_EQ((pixel >> 5) & 0x3F, 0x20);
    EXPECT_EQ(pixel & 0x1F, 0x03);
    back->UnlockRect();
    back->Release();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
}

// Draws that follow one another with the same states reach OpenGL together:
// each must still show the vertices and the texture as they were when it was
// made, though the buffer and the texture are written again in between.
TEST_F(OpenGLDevice, EachDrawShowsTheDataItWasMadeWith) {
    struct TexturedVertex { // XYZ | DIFFUSE | TEX1
        float x, y, z;
        D3DCOLOR colour;
        float u, v;
    };
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(6 * sizeof(TexturedVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // Overwrites the single texel. A D3DCOLOR has the same layout as an A8R8G8B8 texel, so its
    // four bytes are copied as they are.
    auto fill = [&](D3DCOLOR c) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        std::memcpy(locked.pBits, &c, 4);
        texture->UnlockRect(0);
    };
    // A quad of clip space, x0..x1 by y0..y1 (y up), as two triangles.
    auto quad = [&](float x0, float y0, float x1, float y1) {
        // Each call locks and rewrites the same buffer from its start, so the vertices of the
        // previous quad are gone by the time of the next draw.
        BYTE* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        const TexturedVertex v[6] = {{x0, y1, 0.5f, 0xFFFFFFFFu, 0, 0}, {x1, y1, 0.5f, 0xFFFFFFFFu, 1, 0},
                                     {x1, y0, 0.5f, 0xFFFFFFFFu, 1, 1}, {x0, y1, 0.5f, 0xFFFFFFFFu, 0, 0},
                                     {x1, y0, 0.5f, 0xFFFFFFFFu, 1, 1}, {x0, y0, 0.5f, 0xFFFFFFFFu, 0, 1}};
        std::memcpy(data, v, sizeof(v));
        vb->Unlock();
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    };
    ClearTo(D3DCOLOR_XRGB(0, 0, 0));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The quads do not overlap and all lie at one depth, so the depth test is left out and only
    // the data decides what is seen.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, sizeof(TexturedVertex)), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    const D3DCOLOR red = D3DCOLOR_XRGB(200, 40, 0), blue = D3DCOLOR_XRGB(0, 60, 220);
    fill(red);
    quad(-1, 0, 0, 1); // top left
    // If the draws shared the buffer's latest contents, the top left quad would vanish and both
    // would land here.
    quad(0, 0, 1, 1);  // top right: the same buffer written again, nothing else changed
    fill(blue);
    quad(-1, -1, 0, 0); // bottom left, after the texture changed
    // Nothing is read until all three draws are made, because reading the back buffer in between
    // could push the waiting draws out early and hide a mistake.
    ExpectNear(Pixel(16, 16), RgbOf(red), 1, "first draw");
    ExpectNear(Pixel(48, 16), RgbOf(red), 1, "second draw, same states and new vertices");
    ExpectNear(Pixel(16, 48), RgbOf(blue), 1, "third draw, after the texture was written");
    ExpectNear(Pixel(48, 48), RgbOf(0), 0, "never drawn");
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    texture->Release();
    vb->Release();
}

} // namespace
