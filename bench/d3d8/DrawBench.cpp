// Prints the CPU time per draw call of the layer on the recording back end
// and, when a display is there (DISPLAY set, e.g. Xvfb), the frames per
// second of a table-like scene with the OpenGL calls each frame makes.
#include <SDL/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "D3D8Layer.h"
#include "d3dx8.h"

namespace {

// Eight packed floats, 32 bytes, and sizeof(MeshVertex) is handed over as the stream stride. The
// member order is the layout the 0x112 code promises, so a change to one needs a change to the
// other.
struct MeshVertex { // 0x112: position, normal, one texture coordinate pair
    float x, y, z, nx, ny, nz, u, v;
};
// Positions are already in screen pixels and rhw is 1, so the camera and world transforms play no
// part. One vertex takes 28 bytes, the stride given to DrawPrimitiveUP.
struct QuadVertex { // 0x144
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};

// Returns null on failure. Otherwise the caller owns the one reference and must release it before
// the IDirect3D8 object.
IDirect3DDevice8* OpenDevice(IDirect3D8* d3d, UINT w, UINT h) {
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferCount = 1;
    // DrawFrame clears with D3DCLEAR_ZBUFFER, which needs a depth surface to exist.
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    IDirect3DDevice8* device = nullptr;
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                 &device))) {
        return nullptr;
    }
    return device;
}

// A grid of cards: `cards` quads of two triangles each in one buffer.
struct Scene {
    // The pointers start null, so Free also works when Make was never called or stopped part-way.
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;
    IDirect3DTexture8* texture = nullptr;
    int cards = 0;

    // The || chain stops at the first failure, leaving later pointers null; what was already
    // created waits for Free. Indices are 16 bits wide and each card takes four vertices, so count
    // may not exceed 16384. With 96 cards the highest index is 383.
    bool Make(IDirect3DDevice8* device, int count) {
        cards = count;
        if (FAILED(device->CreateVertexBuffer(count * 4 * sizeof(MeshVertex), D3DUSAGE_WRITEONLY, 0x112,
                                              D3DPOOL_MANAGED, &vertices)) ||
            FAILED(device->CreateIndexBuffer(count * 6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                             D3DPOOL_MANAGED, &indices)) ||
            FAILED(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) {
            return false;
        }
        MeshVertex* v = nullptr;
        WORD* i = nullptr;
        vertices->Lock(0, 0, reinterpret_cast<BYTE**>(&v), 0);
        indices->Lock(0, 0, reinterpret_cast<BYTE**>(&i), 0);
        for (int c = 0; c < count; ++c) {
            // Eight cards to a row, using integer division for the row. Card 95 is column 7, row
            // 11, which gives x = 3 and y = 3.5.
            const float x = static_cast<float>(c % 8) - 4.0f, y = static_cast<float>(c / 8) * 0.5f - 2.0f;
            // The corners run clockwise from the top left as the camera sees them, the
            // front-facing order under Direct3D's default culling. The normal points along -z,
            // towards the camera.
            const MeshVertex quad[4] = {{x, y + 0.4f, 0, 0, 0, -1, 0, 0},
                                        {x + 0.3f, y + 0.4f, 0, 0, 0, -1, 1, 0},
                                        {x + 0.3f, y, 0, 0, 0, -1, 1, 1},
                                        {x, y, 0, 0, 0, -1, 0, 1}};
            std::memcpy(v + 4 * c, quad, sizeof(quad));
            // Indices count from the start of the whole buffer, which is why SetIndices is given a
            // base of 0. Card 2 gets 8, 9, 10 and 8, 10, 11.
            const WORD b = static_cast<WORD>(4 * c);
            const WORD tri[6] = {b, static_cast<WORD>(b + 1), static_cast<WORD>(b + 2),
                                 b, static_cast<WORD>(b + 2), static_cast<WORD>(b + 3)};
            std::memcpy(i + 6 * c, tri, sizeof(tri));
        }
        vertices->Unlock();
        indices->Unlock();
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < 64; ++y) {
            // Pitch is in bytes and may be more than 64 * 4, so the row address is worked out on a
            // byte pointer before the cast.
            DWORD* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            // Bit 3 of x ^ y makes a checkerboard of 8 x 8 texel squares: (8, 0) is light, (8, 8)
            // is dark again.
            for (int x = 0; x < 64; ++x)
                row[x] = ((x ^ y) & 8) ? 0xFFE0E0E0u : 0xFF2040A0u;
        }
        texture->UnlockRect(0);
        return true;
    }
    void Free() {
        if (vertices) vertices->Release();
        if (indices) indices->Release();
        if (texture) texture->Release();
    }
};

// One frame as the engine draws it: clear, camera, a light, each card on its
// own with its world transform, then a batch of 2D quads.
void DrawFrame(IDirect3DDevice8* device, Scene& scene, int frame) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF103020u, 1.0f, 0);
    D3DXMATRIX view, projection;
    D3DXMatrixIdentity(&view);
    // Moves the world 8 units along +z, in front of a left-handed camera at the origin.
    view._43 = 8.0f;
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 4.0f / 3.0f, 0.1f, 3000.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Direction = {0.3f, -0.4f, 1.0f};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    const D3DMATERIAL8 material{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 20.0f};
    device->SetMaterial(&material);
    device->SetTexture(0, scene.texture);
    device->SetVertexShader(0x112);
    device->SetStreamSource(0, scene.vertices, sizeof(MeshVertex));
    device->SetIndices(scene.indices, 0);
    for (int c = 0; c < scene.cards; ++c) {
        D3DXMATRIX world;
        D3DXMatrixIdentity(&world);
        // Every card shifts by the same amount, from 0 to 0.09 over ten frames, then starts over.
        world._41 = 0.01f * static_cast<float>(frame % 10);
        device->SetTransform(D3DTS_WORLD, &world);
        // The arguments are lowest vertex, vertex count, first index and triangle count. Card 3
        // uses vertices 12 to 15 and indices 18 to 23.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4 * c, 4, 6 * c, 2);
    }
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Static keeps these 384 vertices off the stack. They are filled again on each call, so two
    // calls must not overlap.
    static QuadVertex quads[6 * 64];
    for (int q = 0; q < 64; ++q) {
        // Sixteen quads to a row in four rows, 12 pixels apart and 10 wide. Quad 63 starts at x =
        // 190, y = 46.
        const float x = 10.0f + 12.0f * static_cast<float>(q % 16),
                    y = 10.0f + 12.0f * static_cast<float>(q / 16);
        const QuadVertex a{x, y, 0.01f, 1, 0xC0FFFFFFu, 0, 0}, b{x + 10, y, 0.01f, 1, 0xC0FFFFFFu, 1, 0};
        const QuadVertex c{x + 10, y + 10, 0.01f, 1, 0xC0FFFFFFu, 1, 1},
            d{x, y + 10, 0.01f, 1, 0xC0FFFFFFu, 0, 1};
        const QuadVertex six[6] = {a, b, c, a, c, d};
        std::memcpy(quads + 6 * q, six, sizeof(six));
    }
    device->SetVertexShader(0x144);
    // 64 quads of two triangles go out as a single draw call, counted as the + 1 in the printed
    // totals.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 128, quads, sizeof(QuadVertex));
    // The next frame's cards are drawn without setting blending, so it has to be off again here.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// The steady clock never runs backwards, so a change of the system time cannot spoil a
// measurement.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void RecordingBench(bool record) {
    D3D8UseRecordingBackEnd();
    D3D8GetProfile().recordCalls = record;
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* device = d3d ? OpenDevice(d3d, 800, 600) : nullptr;
    Scene scene;
    if (!device || !scene.Make(device, 96)) {
        std::printf("recording back end: no device\n");
        return;
    }
    // Draw calls alone, each with the world transform and texture a draw
    // object sets before it.
    const int draws = 200000;
    device->BeginScene();
    DrawFrame(device, scene, 0);
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    // DrawFrame ended on the 2D format, and by Direct3D 8 rules DrawPrimitiveUP leaves stream 0
    // unset, so the mesh state is bound again before the clock starts.
    device->SetVertexShader(0x112);
    device->SetStreamSource(0, scene.vertices, sizeof(MeshVertex));
    device->SetIndices(scene.indices, 0);
    auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < draws; ++n) {
        // Walking through the cards gives each draw a different world transform from the one
        // before.
        const int c = n % scene.cards;
        world._41 = static_cast<float>(c);
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTexture(0, scene.texture);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4 * c, 4, 6 * c, 2);
        // Empties the log once per pass over the cards, every 96 draws, so it doesn't grow over
        // the whole run. The clearing is part of the measured time.
        if (record && c == 0) D3D8ClearCallLog(device);
    }
    const double drawSeconds = Seconds(start);
    device->EndScene();
    // Whole frames, with their clear of an 800 x 600 back buffer.
    const int frames = 500;
    start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        device->BeginScene();
        DrawFrame(device, scene, f);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        if (record) D3D8ClearCallLog(device);
    }
    const double frameSeconds = Seconds(start);
    std::printf("recording back end%s: %.3f us per draw call (with its transform and texture), "
                "%.1f us per frame of %d draws\n",
                record ? ", call record on" : "", 1e6 * drawSeconds / draws, 1e6 * frameSeconds / frames,
                scene.cards + 1);
    // Resources go first, then the device, then the object that created it.
    scene.Free();
    device->Release();
    d3d->Release();
    D3D8ResetProfile();
}

void OpenGLBench() {
    if (!std::getenv("DISPLAY")) {
        std::printf("OpenGL back end: no display (set DISPLAY, e.g. under Xvfb)\n");
        return;
    }
    // The video mode comes before the device because it creates the OpenGL context that the back
    // end draws into.
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !SDL_SetVideoMode(800, 600, 32, SDL_OPENGL)) {
        std::printf("OpenGL back end: no OpenGL video mode: %s\n", SDL_GetError());
        return;
    }
    D3D8ResetProfile();
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* device = d3d ? OpenDevice(d3d, 800, 600) : nullptr;
    Scene scene;
    if (device && scene.Make(device, 96)) {
        const int frames = 100;
        DrawFrame(device, scene, 0); // first uploads out of the measure
        // Held by value, so the reading after the loop can be subtracted from it and the warm-up
        // frame drops out of the count.
        const D3D8Counters before = D3D8GetCounters(device);
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            device->BeginScene();
            DrawFrame(device, scene, f);
            device->EndScene();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        const double s = Seconds(start);
        const D3D8Counters after = D3D8GetCounters(device);
        std::printf("OpenGL back end: %d frames of %d draws in %.3f s: %.1f frames per second, "
                    "%lu OpenGL calls per frame\n",
                    frames, scene.cards + 1, s, frames / s, (after.glCalls - before.glCalls) / frames);
    } else {
        std::printf("OpenGL back end: no device\n");
    }
    scene.Free();
    if (device) device->Release();
    if (d3d) d3d->Release();
    // Comes after the releases, since it takes the window and its OpenGL context away.
    SDL_Quit();
}

} // namespace

// The same recording run is made with the call record off and then on, so the two printed lines
// show what recording costs. The exit code is 0 even when a bench could not run.
int main() {
    RecordingBench(false);
    RecordingBench(true);
    OpenGLBench();
    return 0;
}
