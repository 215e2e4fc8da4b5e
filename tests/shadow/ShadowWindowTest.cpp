// Shadow volumes under Xvfb: a floor, a square occluder above it and a point
// light above both, seen from straight above. The shadow's square on the floor
// is computed here by projecting the occluder from the light; the stencil read
// back must be non-zero inside it and zero elsewhere, the colour and depth
// buffers untouched, and a darkening quad drawn where the stencil is set must
// darken exactly the shadow.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "d3d8/D3D8Layer.h"
#include "engine/Png.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"

namespace {

const int kSide = 128;
const float kFar = 100.0f;
const float kLightY = 4.0f;
// The occluder: a closed box over [-1, 1] x [1.9, 2] x [-1, 1]; its visible
// top is drawn just above the box so that it does not fight the volume's cap.
const float kBoxLow = 1.9f, kBoxHigh = 2.0f, kTopY = 2.05f;

struct ColourVertex {
    float x, y, z;
    D3DCOLOR colour;
};
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
struct Vec {
    float x, y, z;
};

Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Unit(Vec a) {
    float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / l, a.y / l, a.z / l};
}

// The camera straight above (0, eyeY, 0), looking down, +z up on the screen.
D3DXMATRIX ViewFromAbove(float eyeY) {
    D3DXMATRIX v;
    D3DXMatrixIdentity(&v);
    // Columns: right (1, 0, 0), up (0, 0, 1), forward (0, -1, 0).
    v.m[0][0] = 1, v.m[1][0] = 0, v.m[2][0] = 0;
    v.m[0][1] = 0, v.m[1][1] = 0, v.m[2][1] = 1;
    v.m[0][2] = 0, v.m[1][2] = -1, v.m[2][2] = 0;
    v.m[3][0] = 0, v.m[3][1] = 0, v.m[3][2] = eyeY;
    return v;
}

// The closed box as a shadow volume: every face with its normal, and a quad
// of zero area on every edge, whose halves carry the normals of the two faces
// that meet there. `weight` is every vertex's extrusion weight u.
CVertexBuffer* MakeVolume(CRenderer* renderer, float weight) {
    const float lo = kBoxLow, hi = kBoxHigh;
    const Vec corner[8] = {{-1, lo, -1}, {1, lo, -1}, {1, lo, 1}, {-1, lo, 1},
                           {-1, hi, -1}, {1, hi, -1}, {1, hi, 1}, {-1, hi, 1}};
    // Each face wound so that (b - a) x (c - a) points out of the box: the
    // clockwise front faces of a left-handed device.
    std::vector<std::array<int, 3>> faces = {
        {4, 7, 6}, {4, 6, 5}, // top
        {0, 1, 2}, {0, 2, 3}, // bottom
        {0, 4, 5}, {0, 5, 1}, // z = -1
        {3, 2, 6}, {3, 6, 7}, // z = +1
        {0, 3, 7}, {0, 7, 4}, // x = -1
        {1, 5, 6}, {1, 6, 2}, // x = +1
    };
    for (auto& f : faces) {
        Vec n = Cross(Sub(corner[f[1]], corner[f[0]]), Sub(corner[f[2]], corner[f[0]]));
        Vec centre = {(corner[f[0]].x + corner[f[1]].x + corner[f[2]].x) / 3, 0,
                      (corner[f[0]].z + corner[f[1]].z + corner[f[2]].z) / 3};
        centre.y = (corner[f[0]].y + corner[f[1]].y + corner[f[2]].y) / 3 - (lo + hi) / 2;
        if (n.x * centre.x + n.y * centre.y + n.z * centre.z < 0) std::swap(f[1], f[2]);
    }
    struct V {
        Vec p, n;
    };
    std::vector<V> vertices;
    std::vector<uint16_t> indices;
    auto normalOf = [&](const std::array<int, 3>& f) {
        return Unit(Cross(Sub(corner[f[1]], corner[f[0]]), Sub(corner[f[2]], corner[f[0]])));
    };
    // The faces keep their outward normals, which decide what moves (the
    // faces towards the light), but are wound the other way round: moved to
    // the far end, or left where the volume starts, they then face out of
    // the volume as the edge quads do.
    for (const auto& f : faces) {
        Vec n = normalOf(f);
        for (int k : {0, 2, 1}) {
            indices.push_back(uint16_t(vertices.size()));
            vertices.push_back({corner[f[k]], n});
        }
    }
    for (size_t f1 = 0; f1 < faces.size(); ++f1)
        for (int k = 0; k < 3; ++k) {
            const int a = faces[f1][k], b = faces[f1][(k + 1) % 3];
            if (a > b) continue; // one quad an edge: from the face that runs it upwards
            for (size_t f2 = 0; f2 < faces.size(); ++f2)
                for (int j = 0; j < 3; ++j)
                    if (faces[f2][j] == b && faces[f2][(j + 1) % 3] == a) {
                        const uint16_t base = uint16_t(vertices.size());
                        const Vec n1 = normalOf(faces[f1]), n2 = normalOf(faces[f2]);
                        vertices.push_back({corner[a], n1});
                        vertices.push_back({corner[b], n1});
                        vertices.push_back({corner[b], n2});
                        vertices.push_back({corner[a], n2});
                        for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(base + i));
                    }
        }
    CVertexBuffer* object = new CVertexBuffer;
    object->SetRenderer(renderer);
    object->flags = 0x8D | kVbShadowVolume;
    object->CreateSimple(int(vertices.size()), int(indices.size()));
    object->LockVertices();
    object->LockIndices();
    for (size_t i = 0; i < vertices.size(); ++i) {
        object->SetPosition(int(i), vertices[i].p.x, vertices[i].p.y, vertices[i].p.z);
        object->SetNormal(int(i), vertices[i].n.x, vertices[i].n.y, vertices[i].n.z);
        object->SetTexCoord0(int(i), weight, 0);
    }
    for (size_t t = 0; t < indices.size() / 3; ++t)
        object->SetTriangle(int(t), indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]);
    object->UnlockVertices();
    object->UnlockIndices();
    object->shadowLight = 2;
    object->shadowLength = 50;
    return object;
}

enum class Region { Occluder, Shadow, Lit, Edge };

class ShadowWindowTest : public ::testing::Test {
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
    }
    void TearDown() override {
        delete volume;
        if (renderer) {
            renderer->ReleaseVideo();
            delete renderer;
        }
        gDefaultRenderer = nullptr;
        gDefaultDevice = nullptr;
        if (SDL_WasInit(SDL_INIT_VIDEO)) {
            EXPECT_EQ(D3D8LiveObjectCount(), 0);
            SDL_Quit();
        }
    }

    void Open(bool stencil, float eyeY, float nearPlane, float fov = 0.8f) {
        renderer = new CRenderer;
        renderer->hasStencil = stencil ? 1 : 0;
        ASSERT_EQ(renderer->InitWindowed(kSide, kSide, 3), 1);
        device = renderer->device;
        eye = eyeY;
        zNear = nearPlane;
        renderer->nearPlane = nearPlane;
        view = ViewFromAbove(eyeY);
        D3DXMatrixPerspectiveFovLH(&projection, fov, 1.0f, nearPlane, kFar);
        renderer->SetPointLight(2, 0, kLightY, 0, 1, 1, 1, 0, 1000);
    }

    // Screen position of a world point (pixel centres at whole numbers).
    void ToScreen(Vec p, float* sx, float* sy) const {
        float v[4] = {p.x, p.y, p.z, 1}, c[4];
        D3DXMATRIX vp;
        D3DXMatrixMultiply(&vp, &view, &projection);
        for (int j = 0; j < 4; ++j) c[j] = v[0] * vp.m[0][j] + v[1] * vp.m[1][j] + v[2] * vp.m[2][j] + vp.m[3][j];
        *sx = (c[0] / c[3] + 1) * 0.5f * kSide - 0.5f;
        *sy = (1 - c[1] / c[3]) * 0.5f * kSide - 0.5f;
    }
    // The depth the floor has on the screen (the view looks straight down).
    float FloorDepth() const {
        const float d = eye; // view-space z of y = 0
        return kFar / (kFar - zNear) - zNear * kFar / (kFar - zNear) / d;
    }

    // What a pixel shows: the occluder's top, floor in the shadow, lit floor,
    // or within 1.5 pixels of an edge (not probed).
    Region RegionOf(int x, int y) const {
        // The shadow of the box on y = 0 is its bottom or top square scaled
        // from the light, whichever reaches farther: the top.
        const float scale = kLightY / (kLightY - kBoxHigh);
        float sx0, sy0, sx1, sy1, ox0, oy0, ox1, oy1;
        ToScreen({-scale, 0, -scale}, &sx0, &sy1);
        ToScreen({scale, 0, scale}, &sx1, &sy0);
        const bool seesOccluder = eye > kTopY;
        ToScreen({-1, kTopY, -1}, &ox0, &oy1);
        ToScreen({1, kTopY, 1}, &ox1, &oy0);
        auto inside = [&](float x0, float y0, float x1, float y1, float margin) {
            return x >= x0 + margin && x <= x1 - margin && y >= y0 + margin && y <= y1 - margin;
        };
        if (seesOccluder && inside(ox0, oy0, ox1, oy1, -1.5f)) {
            return inside(ox0, oy0, ox1, oy1, 1.5f) ? Region::Occluder : Region::Edge;
        }
        if (inside(sx0, sy0, sx1, sy1, 1.5f)) return Region::Shadow;
        if (inside(sx0, sy0, sx1, sy1, -1.5f)) return Region::Edge;
        return Region::Lit;
    }

    void DrawScene() {
        ASSERT_TRUE(renderer->BeginScene());
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (renderer->hasStencil ? D3DCLEAR_STENCIL : 0),
                      D3DCOLOR_XRGB(0, 0, 64), 1.0f, 0);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        const D3DCOLOR floor = D3DCOLOR_XRGB(200, 200, 200), top = D3DCOLOR_XRGB(220, 40, 40);
        const ColourVertex floorQuad[4] = {
            {-30, 0, -30, floor}, {30, 0, -30, floor}, {30, 0, 30, floor}, {-30, 0, 30, floor}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, floorQuad, sizeof(ColourVertex));
        const ColourVertex topQuad[4] = {{-1, kTopY, -1, top}, {1, kTopY, -1, top}, {1, kTopY, 1, top}, {-1, kTopY, 1, top}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, topQuad, sizeof(ColourVertex));
    }

    std::vector<uint32_t> Colours() {
        std::vector<uint32_t> out(size_t(kSide) * kSide);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x;
                out[size_t(y) * kSide + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        renderer->backBuffer->UnlockRect();
        return out;
    }

    void Capture(const std::string& name) {
        const char* dir = std::getenv("MELVORN_CAPTURE_DIR");
        if (!dir) return;
        std::vector<uint32_t> c = Colours();
        std::vector<uint8_t> rgba(c.size() * 4);
        for (size_t i = 0; i < c.size(); ++i) {
            rgba[4 * i] = uint8_t(c[i] >> 16), rgba[4 * i + 1] = uint8_t(c[i] >> 8), rgba[4 * i + 2] = uint8_t(c[i]);
            rgba[4 * i + 3] = 255;
        }
        CImage image;
        image.pixels = rgba.data();
        image.width = image.height = kSide;
        WritePNG((std::string(dir) + "/" + name + ".png").c_str(), image, 0);
    }

    // Draws the volume with counting way f; checks the stencil against the
    // regions, the colours against those before, and the depth by a quad
    // just in front of the floor that must show wherever the floor did.
    void CountAndCheck(int f, bool expectShadow) {
        SCOPED_TRACE("F " + std::to_string(f));
        DrawScene();
        const std::vector<uint32_t> before = Colours();
        renderer->values.GetValueRef("F") = f;
        renderer->drawObject = volume;
        renderer->DrawObject();
        EXPECT_EQ(Colours(), before) << "the volume wrote colour";

        std::vector<uint8_t> stencil;
        ASSERT_TRUE(D3D8ReadStencil(device, RECT{0, 0, kSide, kSide}, stencil));
        int shadowPixels = 0, wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const Region r = RegionOf(x, y);
                if (r == Region::Edge) continue;
                const bool set = stencil[size_t(y) * kSide + x] != 0;
                const bool wanted = expectShadow && r == Region::Shadow;
                shadowPixels += wanted;
                if (set != wanted && wrong++ < 5) ADD_FAILURE() << "stencil at " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
        if (expectShadow) {
            EXPECT_GT(shadowPixels, 300);
        }

        // Depth untouched: a green quad just in front of the floor shows
        // exactly where the floor is seen.
        device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        const float z = FloorDepth() - 0.0005f;
        const D3DCOLOR green = D3DCOLOR_XRGB(0, 255, 0);
        const ScreenVertex quad[4] = {{-1, -1, z, 1, green}, {kSide + 1.0f, -1, z, 1, green},
                                      {kSide + 1.0f, kSide + 1.0f, z, 1, green}, {-1, kSide + 1.0f, z, 1, green}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
        const std::vector<uint32_t> after = Colours();
        wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const Region r = RegionOf(x, y);
                if (r == Region::Edge) continue;
                const uint32_t want = r == Region::Occluder ? before[size_t(y) * kSide + x] : 0x00FF00u;
                if (after[size_t(y) * kSide + x] != want && wrong++ < 5)
                    ADD_FAILURE() << "depth at " << x << "," << y << ": " << std::hex << after[size_t(y) * kSide + x];
            }
        EXPECT_EQ(wrong, 0);
        renderer->EndFrame();
    }

    // After counting: the engine's stencil states 9 = 21 and 12 = 29 and a
    // black quad darken the pixels whose count is not zero.
    void Darken(int f, const std::string& capture) {
        SCOPED_TRACE("darkening, F " + std::to_string(f));
        DrawScene();
        renderer->values.GetValueRef("F") = f;
        renderer->drawObject = volume;
        renderer->DrawObject();
        renderer->SetState(9, 21);
        renderer->SetState(12, 29);
        renderer->DrawQuad(0, 0, kSide, kSide, 0, 0, 1, 1, 0, 0, 0);
        renderer->FlushQuads();
        renderer->EndFrame();
        const std::vector<uint32_t> c = Colours();
        Capture(capture);
        int wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const Region r = RegionOf(x, y);
                if (r == Region::Edge) continue;
                const uint32_t want = r == Region::Shadow ? 0 : r == Region::Lit ? 0xC8C8C8u : 0xDC2828u;
                if (c[size_t(y) * kSide + x] != want && wrong++ < 5)
                    ADD_FAILURE() << "colour at " << x << "," << y << ": " << std::hex << c[size_t(y) * kSide + x];
            }
        EXPECT_EQ(wrong, 0);
        renderer->SetState(9, 20);
    }

    CRenderer* renderer = nullptr;
    IDirect3DDevice8* device = nullptr;
    CVertexBuffer* volume = nullptr;
    D3DXMATRIX view, projection;
    float eye = 0, zNear = 1;
};

TEST_F(ShadowWindowTest, CountsTheShadowInTheThreeWays) {
    Open(true, 20, 1);
    volume = MakeVolume(renderer, 1);
    for (int f : {0, 1, 2}) CountAndCheck(f, true);
    for (int f : {0, 1, 2}) Darken(f, "shadow_f" + std::to_string(f));
}

TEST_F(ShadowWindowTest, DepthFailWithTheEyeInsideTheVolume) {
    Open(true, 1.5f, 0.1f, 2.0f);
    volume = MakeVolume(renderer, 1);
    CountAndCheck(1, true);
    Darken(1, "shadow_inside");
}

TEST_F(ShadowWindowTest, NoExtrusionCountsNothing) {
    Open(true, 20, 1);
    volume = MakeVolume(renderer, 1);
    volume->shadowLength = 0;
    for (int f : {0, 1, 2}) CountAndCheck(f, false);
    delete volume;
    volume = MakeVolume(renderer, 0); // every extrusion weight 0
    for (int f : {0, 1, 2}) CountAndCheck(f, false);
}

TEST_F(ShadowWindowTest, WithoutAStencilBufferNothingChanges) {
    Open(false, 20, 1);
    ASSERT_EQ(renderer->hasStencil, 0);
    volume = MakeVolume(renderer, 1);
    for (int f : {0, 1, 2}) {
        DrawScene();
        const std::vector<uint32_t> before = Colours();
        renderer->values.GetValueRef("F") = f;
        renderer->drawObject = volume;
        renderer->DrawObject();
        EXPECT_EQ(Colours(), before);
        std::vector<uint8_t> stencil;
        EXPECT_FALSE(D3D8ReadStencil(device, RECT{0, 0, kSide, kSide}, stencil));
        renderer->EndFrame();
    }
}

} // namespace
