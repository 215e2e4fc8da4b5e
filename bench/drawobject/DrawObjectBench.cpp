// DrawObject against the engine's cheapest draw, one flush of the quad batch,
// in one run on the recording back end: a format-3 object, a format-5 object
// drawn by 8 ranges, and an object with a one-pass effect, with the heap
// allocations each draw makes. With a display, the same engine on OpenGL:
// frames per second and OpenGL calls per frame of 80 cards, a ranged table and
// one effect object, against the scene without the effect object.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <SDL.h>

#include "d3d8/D3D8Layer.h"
#include "engine/Object3D.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"

// Raised by both forms of operator new below. Measure reads it before and after its loop, so
// memory taken straight from malloc is not counted.
static unsigned long gAllocations = 0;
void* operator new(size_t n) {
    ++gAllocations;
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // return a real pointer even for size zero.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The compiler may call the sized forms instead of the plain ones, so these must also hand the
// memory back to free, to match the malloc above.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;

// A card: one quad of format 3.
CVertexBuffer* Card(CRenderer* r, float x, float y) {
    // The caller owns the result and gives it back through Free. Vertices and indices are each
    // written between their own lock and unlock. Corners run from the top left round to the bottom
    // left, and the two triangles share the diagonal from 0 to 2.
    auto* o = new CVertexBuffer;
    o->SetRenderer(r);
    o->flags = 0x87;
    o->CreateSimple(4, 6);
    o->LockVertices();
    const float c[4][2] = {{0, 0}, {0.1f, 0}, {0.1f, -0.15f}, {0, -0.15f}};
    for (int i = 0; i < 4; ++i) {
        o->SetPosition(i, x + c[i][0], y + c[i][1], 0.5f);
        o->SetDiffuse(i, 1, 1, 1);
        // Scales the corner offsets to texture space: 0.1 * 10 gives u = 1, and 0.15 * 6 gives v =
        // 0.9.
        o->SetTexCoord0(i, c[i][0] * 10, -c[i][1] * 6);
    }
    o->UnlockVertices();
    o->LockIndices();
    o->SetTriangle(0, 0, 1, 2);
    o->SetTriangle(1, 0, 2, 3);
    o->UnlockIndices();
    return o;
}

// A table: a grid of 16 quads of format 5 in 8 ranges (two faces a group, eight textures).
CVertexBuffer* Table(CRenderer* r, CObject3D* mesh) {
    // Five by five grid points make 16 cells of two triangles, hence 25 vertices and 32 faces.
    // Both counts must agree with the loops below.
    CFace3D* f = mesh->Allocate(25, 32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            CVertex3D& v = mesh->vertices[y * 5 + x];
            v.position = CVector3{-1 + 0.5f * x, 1 - 0.5f * y, 0.9f};
            v.normal = CVector3{0, 0, -1};
            v.uv0 = CVector2{0.25f * x, 0.25f * y};
        }
    int face = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The cell's top left vertex; a + 1 is to its right and a + 5 below it, as a row has
            // five vertices. The first cell gives the triangles 0, 1, 6 and 0, 6, 5.
            const uint32_t a = uint32_t(y * 5 + x);
            f[face].SetIndices(a, a + 1, a + 6);
            f[face + 1].SetIndices(a, a + 6, a + 5);
            // Cells k and k + 8 share a texture, so its faces are not neighbours in the list:
            // texture 3 is on faces 6, 7, 22 and 23.
            f[face].texture = f[face + 1].texture = uint16_t((y * 4 + x) % 8);
            face += 2;
        }
    return r->CreateVertexBuffers(mesh, 0x800000 | 0x8D);
}

CVertexBuffer* EffectObject(CRenderer* r) {
    CVertexBuffer* o = Card(r, 0.5f, 0.5f);
    const char text[] = "MATRIX wvp;\nTECHNIQUE T0 { PASS P0 { CullMode = None; VertexShaderConstant4[0] = <wvp>;\n"
                        "VertexShader = decl { float v0[3]; d3dcolor v5[1]; float v7[2]; }\n"
                        "asm { vs.1.1\nm4x4 oPos, v0, c0\nmov oD0, v5\nmov oT0.xy, v7\n }; } }";
    // The length leaves out the string's closing zero. The effect flag is set only after the
    // effect has been made, so on failure the caller still gets a valid object, a plain card.
    if (FAILED(D3DXCreateEffect(r->device, text, sizeof(text) - 1, &o->effect, nullptr))) return o;
    o->flags |= kVbEffect;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // With an identity matrix the shader's m4x4 passes the positions through unchanged, so the
    // card's coordinates are already clip coordinates.
    o->effect->SetMatrix("wvp", &identity);
    return o;
}

// Both runs call this before ReleaseVideo, while the renderer the buffer was given still has its
// device.
void Free(CVertexBuffer* o) {
    o->Release();
    delete o;
}

// Seconds per call of `step`, and allocations per call.
template <class F> double Measure(CRenderer& r, int n, F step, double* allocations) {
    // The caller must have a scene open, and finds one open again on return. These first 100 steps
    // count neither for time nor for allocations.
    for (int i = 0; i < 100; ++i)
        step(); // warm: effects made, caches filled
    const unsigned long before = gAllocations;
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        step();
        // Starts a new frame after each 1000 steps. With n = 100000 that is 100 frame changes,
        // whose time and allocations are part of the averages.
        if (i % 1000 == 999) {
            r.EndFrame();
            r.BeginScene();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *allocations = double(gAllocations - before) / n;
    return seconds / n;
}

void RecordingRun(int n) {
    // SDL picks its video driver during SDL_Init, so the variable has to be set first. The back
    // end must likewise be chosen before InitWindowed makes the device.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO);
    D3D8UseRecordingBackEnd();
    D3D8GetProfile().recordCalls = false;
    CRenderer r;
    if (!r.InitWindowed(800, 600, 3)) return;
    r.SetState(27, 1);
    r.values.GetValueRef("d") = 1;
    r.values.GetValueRef("Stencil : Replace at End") = 0;
    r.BeginScene();
    CObject3D mesh;
    CVertexBuffer* card = Card(&r, 0, 0);
    CVertexBuffer* table = Table(&r, &mesh);
    CVertexBuffer* effect = EffectObject(&r);
    double a0, a1, a2, a3;
    const double quads = Measure(r, n, [&] {
        // The count is in triangles, two a quad, and is set anew before each flush so that every
        // step draws the same 16 quads.
        r.quadCount = 2 * 16;
        r.FlushQuads();
    }, &a0);
    auto draw = [&](CVertexBuffer* o) {
        // o is captured by value because it is a parameter of the outer lambda and is gone once
        // that returns. r outlives the measures and can be held by reference.
        return [&r, o] {
            r.drawObject = o;
            r.DrawObject();
        };
    };
    const double format3 = Measure(r, n, draw(card), &a1);
    const double ranged = Measure(r, n, draw(table), &a2);
    const double effected = Measure(r, n, draw(effect), &a3);
    std::printf("recording back end, %d draws each\n", n);
    std::printf("  quad-batch flush (16 quads)   %8.3f us   %.2f allocations a draw\n", quads * 1e6, a0);
    std::printf("  DrawObject format 3           %8.3f us   %.2f allocations   ratio %.2f (goal <= 3)\n",
                format3 * 1e6, a1, format3 / quads);
    std::printf("  DrawObject format 5, 8 ranges %8.3f us   %.2f allocations   ratio %.2f\n", ranged * 1e6, a2,
                ranged / quads);
    std::printf("  DrawObject one-pass effect    %8.3f us   %.2f allocations   ratio %.2f (goal <= 6)\n",
                effected * 1e6, a3, effected / quads);
    r.EndFrame();
    // The objects go first, then the renderer's video, then SDL, the reverse of the order they
    // were made in.
    Free(card);
    Free(table);
    Free(effect);
    mesh.Free();
    r.ReleaseVideo();
    SDL_Quit();
}

void OpenGLRun(int frames) {
    if (!std::getenv("DISPLAY")) {
        std::printf("no display: the OpenGL part is skipped\n");
        return;
    }
    // RecordingRun left the dummy driver in the environment, and SDL would choose it again without
    // this.
    unsetenv("SDL_VIDEODRIVER");
    // A busy X server may refuse a connection for a moment.
    int status = SDL_Init(SDL_INIT_VIDEO);
    // Up to 20 more tries, 50 ms apart, so a display that stays busy delays the run by about a
    // second of waiting before it gives up.
    for (int attempt = 0; status != 0 && attempt < 20; ++attempt) {
        SDL_Delay(50);
        status = SDL_Init(SDL_INIT_VIDEO);
    }
    if (status != 0) {
        std::printf("no video: %s\n", SDL_GetError());
        return;
    }
    // RecordingRun changed this profile, so it is reset before InitWindowed makes the new device.
    D3D8ResetProfile();
    CRenderer r;
    if (!r.InitWindowed(640, 480, 3)) {
        std::printf("no OpenGL device\n");
        return;
    }
    r.values.GetValueRef("d") = 1;
    r.values.GetValueRef("Stencil : Replace at End") = 0;
    CObject3D mesh;
    CVertexBuffer* cards[80];
    // Rows of 19 cards, 0.1 apart across and 0.2 down. Card 79 is the fourth of the fifth row, at
    // x = -0.65 and y = 0.1, so all 80 stay inside the -1 to 1 range.
    for (int i = 0; i < 80; ++i)
        cards[i] = Card(&r, -0.95f + 0.1f * float(i % 19), 0.9f - 0.2f * float(i / 19));
    CVertexBuffer* table = Table(&r, &mesh);
    CVertexBuffer* effect = EffectObject(&r);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Draws the scene `frames` times and gives the averages through the two pointers. The call
    // counter keeps running from scene to scene, so only its difference is used.
    auto scene = [&](bool withEffect, double* fps, double* calls) {
        const unsigned long before = D3D8GetCounters(r.device).glCalls;
        const auto start = Clock::now();
        for (int f = 0; f < frames; ++f) {
            if (!r.BeginScene()) continue;
            r.ClearFrame();
            r.device->SetTransform(D3DTS_WORLD, &identity);
            r.device->SetTransform(D3DTS_VIEW, &identity);
            r.device->SetTransform(D3DTS_PROJECTION, &identity);
            // The table lies at depth 0.9, behind the cards at 0.5, and is drawn before them.
            r.drawObject = table;
            r.DrawObject();
            for (CVertexBuffer* c : cards) {
                r.drawObject = c;
                r.DrawObject();
            }
            if (withEffect) {
                r.drawObject = effect;
                r.DrawObject();
            }
            r.EndFrame();
            r.Present();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        *fps = frames / seconds;
        *calls = double(D3D8GetCounters(r.device).glCalls - before) / frames;
    };
    // Alternating runs, the best of each: the machine's other work spreads
    // over both scenes alike.
    double fps0 = 0, calls0 = 0, fps1 = 0, calls1 = 0;
    scene(false, &fps0, &calls0); // warm
    // Drops the warm run's speed, so that the first measured run replaces both fps0 and calls0.
    fps0 = 0;
    for (int run = 0; run < 3; ++run) {
        double f, c;
        scene(false, &f, &c);
        // The call count is taken from the same run as the best speed, so the two printed figures
        // belong together.
        if (f > fps0) fps0 = f, calls0 = c;
        scene(true, &f, &c);
        if (f > fps1) fps1 = f, calls1 = c;
    }
    std::printf("OpenGL back end, 640 x 480, %d frames each\n", frames);
    std::printf("  80 cards and a ranged table          %8.1f frames/s  %8.1f GL calls a frame\n", fps0, calls0);
    std::printf("  the same with one effect object      %8.1f frames/s  %8.1f GL calls a frame\n", fps1, calls1);
    std::printf("  ratio with / without the effect: %.2f (goal >= 0.8)\n", fps1 / fps0);
    for (CVertexBuffer* c : cards)
        Free(c);
    Free(table);
    Free(effect);
    mesh.Free();
    r.ReleaseVideo();
    SDL_Quit();
}

} // namespace

int main(int argc, char** argv) {
    const int draws = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 100;
    // The recording run comes first: the OpenGL run undoes the driver and profile settings it
    // leaves behind.
    RecordingRun(draws);
    OpenGLRun(frames);
    return 0;
}
