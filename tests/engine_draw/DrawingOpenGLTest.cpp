// DrawObject through the OpenGL back end (label gl): pixels read back and
// compared with values the test computes from the textures and states.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "d3d8/D3D8Layer.h"
#include "engine/Object3D.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"

namespace {

const int kSize = 32;

struct Rgb {
    int r, g, b;
};

class DrawingOnOpenGL : public ::testing::Test {
  protected:
    void Open(DWORD stages = 4, DWORD pixel = D3DPS_VERSION(0, 0)) {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        int status = SDL_Init(SDL_INIT_VIDEO);
        for (int attempt = 0; status != 0 && attempt < 20; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            status = SDL_Init(SDL_INIT_VIDEO);
        }
        ASSERT_EQ(status, 0) << SDL_GetError();
        D3D8ResetProfile();
        D3D8GetProfile().maxSimultaneousTextures = stages;
        D3D8GetProfile().pixelShaderVersion = pixel;
        gDefaultRenderer = nullptr;
        gDefaultDevice = nullptr;
        renderer = new CRenderer;
        renderer->hasStencil = 1;
        ASSERT_EQ(renderer->InitWindowed(kSize, kSize, 3), 1);
        ASSERT_TRUE(renderer->BeginScene());
        device = renderer->device;
        renderer->values.GetValueRef("Stencil : Replace at End") = 0;
        renderer->values.GetValueRef("d") = 1;
        D3DMATRIX identity = {};
        identity._11 = identity._22 = identity._33 = identity._44 = 1;
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &identity);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    }
    void TearDown() override {
        if (!renderer) return;
        for (IDirect3DTexture8* t : textures)
            t->Release();
        renderer->EndFrame();
        renderer->ReleaseVideo();
        delete renderer;
        gDefaultRenderer = nullptr;
        gDefaultDevice = nullptr;
        EXPECT_EQ(D3D8LiveObjectCount(), 0);
        D3D8ResetProfile();
        SDL_Quit();
    }
    IDirect3DTexture8* Solid(DWORD argb) {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DLOCKED_RECT r{};
        t->LockRect(0, &r, nullptr, 0);
        std::memcpy(r.pBits, &argb, 4);
        t->UnlockRect(0);
        textures.push_back(t);
        return t;
    }
    Rgb Pixel(int x, int y) {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x;
        const Rgb rgb{p[2], p[1], p[0]};
        renderer->backBuffer->UnlockRect();
        return rgb;
    }
    static void Near(Rgb got, Rgb want, const char* what) {
        EXPECT_LE(std::abs(got.r - want.r), 2) << what << " red " << got.r << " vs " << want.r;
        EXPECT_LE(std::abs(got.g - want.g), 2) << what << " green " << got.g << " vs " << want.g;
        EXPECT_LE(std::abs(got.b - want.b), 2) << what << " blue " << got.b << " vs " << want.b;
    }
    // A quad in clip space from x0 to x1 over the whole height, at depth z,
    // wound clockwise on screen unless `counterClockwise`.
    CVertexBuffer* Quad(uint32_t flags, float x0, float x1, float z, float r, float g, float b, float a,
                        bool counterClockwise = false) {
        auto* o = new CVertexBuffer;
        o->SetRenderer(renderer);
        o->flags = flags;
        o->CreateSimple(4, 6);
        o->LockVertices();
        const float corners[4][2] = {{x0, 1}, {x1, 1}, {x1, -1}, {x0, -1}};
        for (int i = 0; i < 4; ++i) {
            o->SetPosition(i, corners[i][0], corners[i][1], z);
            o->SetDiffuseAlpha(i, r, g, b, a);
            o->SetTexCoord0(i, 0.5f, 0.5f);
            o->SetTexCoord1(i, 0.5f, 0.5f);
        }
        o->UnlockVertices();
        o->LockIndices();
        if (counterClockwise) {
            o->SetTriangle(0, 0, 2, 1);
            o->SetTriangle(1, 0, 3, 2);
        } else {
            o->SetTriangle(0, 0, 1, 2);
            o->SetTriangle(1, 0, 2, 3);
        }
        o->UnlockIndices();
        objects.push_back(o);
        return o;
    }
    void Draw(CVertexBuffer* o) {
        renderer->drawObject = o;
        renderer->DrawObject();
    }
    void FreeObjects() {
        for (CVertexBuffer* o : objects) {
            o->Release();
            delete o;
        }
        objects.clear();
    }
    CRenderer* renderer = nullptr;
    IDirect3DDevice8* device = nullptr;
    std::vector<IDirect3DTexture8*> textures;
    std::vector<CVertexBuffer*> objects;
};

int Mul(int a, int b) {
    return (a * b + 127) / 255;
}

TEST_F(DrawingOnOpenGL, TwoTextureTextsGiveTheProductInOnePassOrTwo) {
    // Four stages run T0 in one pass; one stage falls back to T1's two passes.
    for (DWORD stages : {4u, 1u}) {
        Open(stages);
        if (HasFatalFailure() || IsSkipped()) return;
        const DWORD a = 0xFFC86432u, b = 0xFF80FF40u; // (200, 100, 50) and (128, 255, 64)
        device->SetTexture(0, Solid(a));
        device->SetTexture(1, Solid(b));
        renderer->stage0Op = renderer->stage1Op = D3DTOP_MODULATE;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
        Draw(Quad(0x42, -1, 1, 0.5f, 1, 1, 1, 1)); // format 4
        Near(Pixel(16, 16), {Mul(200, 128), Mul(100, 255), Mul(50, 64)}, stages == 4 ? "T0" : "T1");
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        FreeObjects();
        TearDown();
        renderer = nullptr;
        textures.clear();
    }
}

TEST_F(DrawingOnOpenGL, APlainDrawAfterAnEffectCullsBlendsAndWritesDepthAsBefore) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    renderer->stage0Op = D3DTOP_MODULATE;
    device->SetTexture(0, nullptr);
    // The effect pass: clockwise culling, added colour, no depth written.
    CVertexBuffer* added = Quad(0x2, -1, 1, 0.2f, 0.25f, 0, 0, 1, true);
    const char text[] = "TECHNIQUE T0 { PASS P0 { CullMode = Cw; AlphaBlendEnable = True; SrcBlend = One; "
                        "DestBlend = One; ZWriteEnable = False; } }";
    ASSERT_EQ(D3DXCreateEffect(device, text, sizeof(text) - 1, &added->effect, nullptr), D3D_OK);
    added->flags |= kVbEffect;
    Draw(added);
    Draw(added); // twice: added twice, and no depth to stop the second
    Near(Pixel(4, 16), {126, 0, 0}, "added twice");
    // Plain draws after it: a counter-clockwise quad is culled again...
    Draw(Quad(0x2, -1, 0, 0.5f, 0, 1, 0, 1, true));
    Near(Pixel(4, 16), {126, 0, 0}, "culled");
    // ...a clockwise one replaces the colour and writes its depth...
    Draw(Quad(0x2, -1, 0, 0.5f, 0, 0, 1, 1));
    Near(Pixel(4, 16), {0, 0, 255}, "replaced");
    // ...so that a farther quad behind it stays hidden.
    Draw(Quad(0x2, -1, 1, 0.8f, 1, 1, 1, 1));
    Near(Pixel(4, 16), {0, 0, 255}, "hidden");
    Near(Pixel(28, 16), {255, 255, 255}, "drawn where nothing was nearer");
    FreeObjects();
}

TEST_F(DrawingOnOpenGL, LayerZeroIsOpaqueLayerOneBlends) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    // Two faces per half: the left opaque red, the right half-transparent blue.
    CObject3D mesh;
    CFace3D* f = mesh.Allocate(8, 4);
    const float xs[2][2] = {{-1, 0}, {0, 1}};
    for (int h = 0; h < 2; ++h) {
        const float corners[4][2] = {{xs[h][0], 1}, {xs[h][1], 1}, {xs[h][1], -1}, {xs[h][0], -1}};
        for (int i = 0; i < 4; ++i) {
            CVertex3D& v = mesh.vertices[4 * h + i];
            v.position = CVector3{corners[i][0], corners[i][1], 0.5f};
            if (h == 0)
                v.SetColor(1, 0, 0, 1);
            else
                v.SetColor(0, 0, 1, 0.5f);
        }
        f[2 * h].SetIndices(4 * h, 4 * h + 1, 4 * h + 2);
        f[2 * h + 1].SetIndices(4 * h, 4 * h + 2, 4 * h + 3);
        f[2 * h].alpha = f[2 * h + 1].alpha = static_cast<uint8_t>(h);
        f[2 * h].texture = f[2 * h + 1].texture = 0;
    }
    CVertexBuffer* o = renderer->CreateVertexBuffers(&mesh, 0x800002); // shared vertices, diffuse: format 2
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->ranges.count, 2);
    objects.push_back(o);
    renderer->stage0Op = D3DTOP_MODULATE;
    struct Row {
        int d;
        Rgb left, right;
    };
    const Rgb clear = {0, 200, 0};
    const Row rows[] = {{0, {255, 0, 0}, clear}, {1, {255, 0, 0}, {0, 100, 128}}, {2, clear, {0, 100, 128}}};
    for (const Row& r : rows) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00C800u, 1.0f, 0);
        renderer->values.GetValueRef("d") = r.d;
        Draw(o);
        Near(Pixel(8, 16), r.left, "left");
        Near(Pixel(24, 16), r.right, "right");
    }
    mesh.Free();
    FreeObjects();
}

// A solid 2 x 2 picture in one of the renderer's managers.
int SolidTexture(CRenderer* r, CTextureManager* manager, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    uint8_t pixels[16];
    for (int i = 0; i < 4; ++i) {
        pixels[4 * i] = red;
        pixels[4 * i + 1] = green;
        pixels[4 * i + 2] = blue;
        pixels[4 * i + 3] = alpha;
    }
    (void)r;
    return manager->CreateTexture(2, 2, pixels, 2, 2, kTextureAlpha);
}

TEST_F(DrawingOnOpenGL, LightmapBumpRunsItsPixelProgram) {
    Open(8, D3DPS_VERSION(1, 4));
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(gCapPixelShader14, 1);
    // Without lightmap records the second manager's texture 0 is both "tex"
    // and "vectors"; the face's texture is both "lightmap" and "bump".
    const int l[3] = {192, 128, 255}, t[3] = {255, 128, 128};
    const int second = SolidTexture(renderer, renderer->secondTextureManager, 255, 128, 128, 255);
    ASSERT_EQ(second, 0);
    const int main = SolidTexture(renderer, renderer->textureManager, 192, 128, 255, 64);
    ASSERT_GE(main, 0);
    CObject3D mesh;
    CFace3D* f = mesh.Allocate(4, 2);
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i) {
        mesh.vertices[i].position = CVector3{corners[i][0], corners[i][1], 0.5f};
        mesh.vertices[i].uv0 = CVector2{0.5f, 0.5f};
    }
    f[0].SetIndices(0, 1, 2);
    f[1].SetIndices(0, 2, 3);
    f[0].texture = f[1].texture = static_cast<uint16_t>(main);
    CVertexBuffer* o = renderer->CreateVertexBuffers(&mesh, 0x400); // three coordinate sets: format 7
    ASSERT_NE(o, nullptr);
    objects.push_back(o);
    renderer->values.GetValueRef("J") = 0;
    renderer->values.GetValueRef("a") = 0;
    renderer->values.GetValueRef("b") = 0;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    Draw(o);
    // d = dot of both expanded to -1..1, clamped; colour = 2 lightmap tex d.
    float d = 0;
    for (int k = 0; k < 3; ++k)
        d += (2.0f * l[k] / 255 - 1) * (2.0f * t[k] / 255 - 1);
    d = std::min(std::max(d, 0.0f), 1.0f);
    int want[3];
    for (int k = 0; k < 3; ++k)
        want[k] = static_cast<int>(std::min(2.0f * l[k] / 255 * t[k] / 255 * d, 1.0f) * 255 + 0.5f);
    Near(Pixel(16, 16), {want[0], want[1], want[2]}, "lightmap bump T0");
    mesh.Free();
    FreeObjects();
}

// The three-light text's T0 with textures that leave the parallax shift, the
// highlight and the horizon pass at zero: what stays is 2 lightmap tex d with
// the grey of three lights that darken nothing.
TEST_F(DrawingOnOpenGL, ThreeLightRunsItsParallaxPrograms) {
    Open(8, D3DPS_VERSION(1, 4));
    if (HasFatalFailure() || IsSkipped()) return;
    // The face's texture is lightmap, bump, displace and horizon at once; the
    // second manager's texture 0 is tex and vectors.
    // vectors expand to (0.5, 0, 0.5) and bump to half of that, so that the
    // highlight's vector is zero and d = 0.25: a fixed-function fallback
    // (lightmap x tex) would come out twice as bright.
    const int l[3] = {159, 128, 159}, t[3] = {191, 128, 191};
    ASSERT_EQ(SolidTexture(renderer, renderer->secondTextureManager, 191, 128, 191, 255), 0);
    const int main = SolidTexture(renderer, renderer->textureManager, 159, 128, 159, 128);
    CObject3D mesh;
    CFace3D* f = mesh.Allocate(4, 2);
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i) {
        mesh.vertices[i].position = CVector3{corners[i][0], corners[i][1], 0.5f};
        mesh.vertices[i].normal = CVector3{0, 0, -1};
        mesh.vertices[i].uv0 = CVector2{0.5f, 0.5f};
        mesh.vertices[i].SetColor(1, 1, 1, 1);
    }
    f[0].SetIndices(0, 1, 2);
    f[1].SetIndices(0, 2, 3);
    for (int k = 0; k < 2; ++k) {
        f[k].texture = static_cast<uint16_t>(main);
        f[k].uv[0] = CVector2{0, 0};
        f[k].uv[1] = CVector2{1, 0};
        f[k].uv[2] = CVector2{1, 1};
    }
    CVertexBuffer* o = renderer->CreateVertexBuffers(&mesh, 0x40408 | 0x4); // format 9
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->format, 9u);
    objects.push_back(o);
    renderer->values.GetValueRef("J") = 0;
    renderer->values.GetValueRef("a") = 0;
    renderer->values.GetValueRef("c") = 0;
    renderer->activeEffect2 = nullptr;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    Draw(o);
    ASSERT_NE(renderer->effects[9], nullptr);
    float d = 0;
    for (int k = 0; k < 3; ++k)
        d += (2.0f * l[k] / 255 - 1) * (2.0f * t[k] / 255 - 1);
    int want[3];
    for (int k = 0; k < 3; ++k)
        want[k] = static_cast<int>(std::min(2.0f * l[k] / 255 * t[k] / 255 * d, 1.0f) * 255 + 0.5f);
    Near(Pixel(16, 16), {want[0], want[1], want[2]}, "three-light T0");
    mesh.Free();
    FreeObjects();
}

TEST_F(DrawingOnOpenGL, EnvironmentMapLooksUpByTheTurnedNormal) {
    Open();
    if (HasFatalFailure() || IsSkipped()) return;
    // The environment map: a 16 x 16 gradient, red across and green down.
    IDirect3DTexture8* env = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &env), D3D_OK);
    textures.push_back(env);
    D3DLOCKED_RECT lr{};
    env->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const DWORD c = 0xFF000000u | DWORD(x * 16 + 8) << 16 | DWORD(y * 16 + 8) << 8;
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + 4 * x, &c, 4);
        }
    env->UnlockRect(0);
    device->SetTexture(0, env);
    device->SetTexture(1, Solid(0xFF000000u)); // the base map adds nothing
    // The object at the origin, its position behind it: d = (0, 0, 1).
    auto* o = new CVertexBuffer;
    objects.push_back(o);
    o->SetRenderer(renderer);
    o->flags = 0x8D | kVbSecondTexture;
    o->position[0] = o->position[1] = 0;
    o->position[2] = -1;
    o->CreateSimple(4, 6);
    o->LockVertices();
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float n[3] = {-0.6f, 0.0f, -0.8f}; // -N = (0.6, 0, 0.8)
    for (int i = 0; i < 4; ++i) {
        o->SetPosition(i, corners[i][0], corners[i][1], 0.5f);
        o->SetNormal(i, n[0], n[1], n[2]);
        o->SetTexCoord0(i, 0.5f, 0.5f);
    }
    o->UnlockVertices();
    o->LockIndices();
    o->SetTriangle(0, 0, 1, 2);
    o->SetTriangle(1, 0, 2, 3);
    o->UnlockIndices();
    renderer->values.GetValueRef("K") = 0;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    Draw(o);
    // m = (-N) times the light matrix; coordinates 0.5 - 0.5 m; the diffuse
    // (-N) . (0, 0, 1) scales the texel.
    CMatrix look;
    look.Identity();
    look.LookAt(0, 0, 0, 0, 0, -1, 0);
    const float minus[3] = {0.6f, 0.0f, 0.8f};
    float m[2];
    for (int k = 0; k < 2; ++k)
        m[k] = minus[0] * look.m[k] + minus[1] * look.m[4 + k] + minus[2] * look.m[8 + k];
    const float u = 0.5f - 0.5f * m[0], v = 0.5f - 0.5f * m[1];
    const float shade = 0.8f;
    const Rgb want = {static_cast<int>((u * 256) * shade), static_cast<int>((v * 256) * shade), 0};
    const Rgb got = Pixel(16, 16);
    // Linear filtering between neighbouring texels: within one texel's step.
    EXPECT_LE(std::abs(got.r - want.r), 16) << got.r << " vs " << want.r << " (u " << u << ")";
    EXPECT_LE(std::abs(got.g - want.g), 16) << got.g << " vs " << want.g << " (v " << v << ")";
    EXPECT_EQ(got.b, 0);
    // The lookup moved off the centre: the light matrix turned the normal.
    EXPECT_GT(std::abs(u - 0.5f) + std::abs(v - 0.5f), 0.2f);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    FreeObjects();
}

} // namespace
