// Under X (Xvfb in CI's machines): the cost of one shadow volume. A frame of
// a floor and a 1,000-face occluder, with and without the occluder's volume
// counted into the stencil and the shadow darkened, as a ratio of frame times.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "d3d8/D3D8Layer.h"
#include "engine/Png.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;
// The window is square, which the aspect ratio of 1 in the projection relies on.
const int kSide = 256;

struct Vec {
    float x, y, z;
};
struct ColourVertex {
    float x, y, z;
    D3DCOLOR colour;
};

Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Unit(Vec a) {
    float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // A vector of zero length comes back unchanged instead of being divided by zero.
    return l > 0 ? Vec{a.x / l, a.y / l, a.z / l} : a;
}

// A closed sphere of radius 1 at height 2: 20 rings of 25 segments with the
// poles fanned, 1,000 faces, wound clockwise seen from outside.
void Sphere(std::vector<Vec>& points, std::vector<std::array<int, 3>>& faces) {
    // The loop below runs r from 1 to 20, as r = 0 and r = 21 would be the poles. That makes 1 +
    // 20 * 25 + 1 = 502 points.
    const int rings = 21, segments = 25;
    points.push_back({0, 3, 0});
    for (int r = 1; r < rings; ++r) {
        float phi = 3.14159265f * r / rings;
        for (int s = 0; s < segments; ++s) {
            float theta = 2 * 3.14159265f * s / segments;
            points.push_back({std::sin(phi) * std::cos(theta), 2 + std::cos(phi), std::sin(phi) * std::sin(theta)});
        }
    }
    points.push_back({0, 1, 0});
    const int bottom = int(points.size()) - 1;
    // Index of segment s on ring r, after the top pole at 0. The remainder closes the ring: at(1,
    // 25) is at(1, 0) = 1, and at(20, 24) = 500 is the last point before the bottom pole.
    auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    for (int s = 0; s < segments; ++s) faces.push_back({0, at(1, s + 1), at(1, s)});
    // 19 bands of 25 quads make 950 faces; the two fans add 25 each.
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            faces.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1)});
            faces.push_back({at(r, s), at(r + 1, s + 1), at(r + 1, s)});
        }
    for (int s = 0; s < segments; ++s) faces.push_back({bottom, at(rings - 1, s), at(rings - 1, s + 1)});
    // Make every face's (b - a) x (c - a) point outwards.
    for (auto& f : faces) {
        // The sphere is convex around (0, 2, 0), so a normal pointing against the direction from
        // the centre to a corner marks an inward face; swapping two corners turns it round.
        Vec n = Cross(Sub(points[f[1]], points[f[0]]), Sub(points[f[2]], points[f[0]]));
        Vec c = Sub(points[f[0]], Vec{0, 2, 0});
        if (n.x * c.x + n.y * c.y + n.z * c.z < 0) std::swap(f[1], f[2]);
    }
}

// Faces (wound the other way, outward normals) and one quad of zero area on
// every edge: a closed volume once the faces towards the light have moved.
CVertexBuffer* Volume(CRenderer* renderer, const std::vector<Vec>& p, const std::vector<std::array<int, 3>>& faces) {
    struct V {
        Vec p, n;
    };
    std::vector<V> vertices;
    std::vector<uint16_t> indices;
    std::vector<Vec> normals;
    // Keyed by directed edge. With all faces wound alike, an edge a to b belongs to one face and
    // its neighbour holds b to a, which is how the neighbour is found below.
    std::map<std::pair<int, int>, int> faceOfEdge;
    for (size_t f = 0; f < faces.size(); ++f) {
        normals.push_back(Unit(Cross(Sub(p[faces[f][1]], p[faces[f][0]]), Sub(p[faces[f][2]], p[faces[f][0]]))));
        for (int k = 0; k < 3; ++k) faceOfEdge[{faces[f][k], faces[f][(k + 1) % 3]}] = int(f);
        // Taking the corners as 0, 2, 1 reverses the winding, while the normal computed from the
        // original order still points outwards. Each face gets vertices of its own, so its normal
        // is not shared.
        for (int k : {0, 2, 1}) {
            indices.push_back(uint16_t(vertices.size()));
            vertices.push_back({p[faces[f][k]], normals[f]});
        }
    }
    for (const auto& edge : faceOfEdge) {
        const int a = edge.first.first, b = edge.first.second;
        // Both directions of an edge are in the map; only the one with a < b makes a quad, so none
        // is doubled.
        if (a > b) continue;
        auto other = faceOfEdge.find({b, a});
        if (other == faceOfEdge.end()) continue;
        const uint16_t base = uint16_t(vertices.size());
        // The quad joins the edge to itself, one side with this face's normal and the other with
        // the neighbour's. It has no area until the vertices of one face move and those of the
        // other stay; then it stretches to fill the gap. Its sides run against the reversed faces'
        // edges, so the whole volume is wound consistently.
        vertices.push_back({p[a], normals[edge.second]});
        vertices.push_back({p[b], normals[edge.second]});
        vertices.push_back({p[b], normals[other->second]});
        vertices.push_back({p[a], normals[other->second]});
        for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(base + i));
    }
    CVertexBuffer* object = new CVertexBuffer;
    object->SetRenderer(renderer);
    object->flags = 0x8D | kVbShadowVolume;
    // For the sphere, 1,000 faces give 3,000 vertices and 1,500 edges give 6,000 more: 9,000
    // vertices, within 16-bit indices, and 12,000 indices.
    object->CreateSimple(int(vertices.size()), int(indices.size()));
    object->LockVertices();
    object->LockIndices();
    for (size_t i = 0; i < vertices.size(); ++i) {
        object->SetPosition(int(i), vertices[i].p.x, vertices[i].p.y, vertices[i].p.z);
        object->SetNormal(int(i), vertices[i].n.x, vertices[i].n.y, vertices[i].n.z);
        object->SetTexCoord0(int(i), 1, 0);
    }
    for (size_t t = 0; t < indices.size() / 3; ++t)
        object->SetTriangle(int(t), indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]);
    object->UnlockVertices();
    object->UnlockIndices();
    object->shadowLight = 0;
    object->shadowLength = 50;
    return object;
}

} // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        // Without a display the benchmark is skipped with exit code 0, not counted as a failure.
        std::printf("bench_shadow: needs an X display (DISPLAY)\n");
        return 0;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    CRenderer renderer;
    // Set before the device is made and tested again after it.
    renderer.hasStencil = 1;
    if (renderer.InitWindowed(kSide, kSide, 3) != 1 || !renderer.hasStencil) {
        std::printf("bench_shadow: no device with a stencil buffer\n");
        return 1;
    }
    IDirect3DDevice8* device = renderer.device;
    std::vector<Vec> points;
    std::vector<std::array<int, 3>> faces;
    Sphere(points, faces);
    std::vector<ColourVertex> occluder;
    // Corners are written out per face, since the occluder is drawn without indices: 3,000
    // vertices.
    for (const auto& f : faces)
        for (int k : f) occluder.push_back({points[k].x, points[k].y, points[k].z, D3DCOLOR_XRGB(200, 50, 50)});
    CVertexBuffer* volume = Volume(&renderer, points, faces);
    renderer.SetPointLight(0, 0.3f, 6, 0.2f, 1, 1, 1, 0, 1000);
    // The same near distance as in the projection below.
    renderer.nearPlane = 1;

    D3DXMATRIX view, projection, world;
    D3DXMatrixIdentity(&view);
    // Looks straight down from height 12: world z becomes screen up and depth is 12 - y. The floor
    // lies at depth 12, the sphere's top (y = 3) at 9.
    view.m[1][1] = 0, view.m[2][1] = 1, view.m[1][2] = -1, view.m[2][2] = 0, view.m[3][2] = 12;
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1.0f, 1.0f, 100.0f);
    D3DXMatrixIdentity(&world);
    const D3DCOLOR grey = D3DCOLOR_XRGB(200, 200, 200);
    const ColourVertex floor[4] = {{-20, 0, -20, grey}, {20, 0, -20, grey}, {20, 0, 20, grey}, {-20, 0, 20, grey}};

    auto frame = [&](bool shadow) {
        renderer.BeginScene();
        // The stencil goes back to 0 so that the volume's counts do not build up from frame to
        // frame.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        // The floor and the occluder must fill the depth buffer before the volume is counted
        // against it.
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        // The layout must match ColourVertex: three floats, then the colour.
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, floor, sizeof(ColourVertex));
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(faces.size()), occluder.data(), sizeof(ColourVertex));
        if (shadow) {
            renderer.values.GetValueRef("F") = 1;
            // DrawShadowVolume takes no argument; the volume reaches it through drawObject.
            renderer.drawObject = volume;
            renderer.DrawShadowVolume();
            renderer.SetState(9, 21);
            renderer.SetState(12, 29);
            renderer.DrawQuad(0, 0, kSide, kSide, 0, 0, 1, 1, 0, 0, 0);
            // Flushed before state 9 changes again, so the darkening quad over the whole window is
            // drawn under the states set for it.
            renderer.FlushQuads();
            renderer.SetState(9, 20);
        }
        renderer.EndFrame();
        // Reading a pixel back waits for the frame to be drawn.
        D3DLOCKED_RECT locked;
        renderer.backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        renderer.backBuffer->UnlockRect();
        renderer.Present();
    };
    auto time = [&](bool shadow) {
        // Three untimed frames first, so that first-use costs stay out of the figures.
        for (int i = 0; i < 3; ++i) frame(shadow);
        double best = 1e30;
        for (int run = 0; run < 5; ++run) {
            auto start = Clock::now();
            for (int i = 0; i < 10; ++i) frame(shadow);
            // Mean of a batch of ten frames, and the best batch of five: 25 ms for a batch counts
            // as 2.5 ms.
            best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 10);
        }
        return best;
    };
    // Both times include the clear, the read-back and Present, so the ratio compares whole frames,
    // not the volume alone.
    const double plain = time(false), shadowed = time(true);
    std::printf("frame without the volume           %8.2f ms\n", plain);
    std::printf("frame with a 1,000-face occluder's volume %8.2f ms  ratio %.2f (goal <= 3)\n", shadowed,
                shadowed / plain);
    // A look at what was measured: the last shadowed frame as a picture.
    if (const char* dir = std::getenv("MELVORN_CAPTURE_DIR")) {
        frame(true);
        D3DLOCKED_RECT locked;
        renderer.backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Rows are stepped by Pitch, which may be more than the 1,024 bytes of 256 pixels.
                const uint8_t* q = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x;
                uint8_t* o = &rgba[(size_t(y) * kSide + x) * 4];
                // The back buffer holds blue, green, red; the picture wants red first, and alpha
                // is forced opaque.
                o[0] = q[2], o[1] = q[1], o[2] = q[0], o[3] = 255;
            }
        renderer.backBuffer->UnlockRect();
        CImage image;
        image.pixels = rgba.data();
        image.width = image.height = kSide;
        WritePNG((std::string(dir) + "/bench_shadow.png").c_str(), image, 0);
    }
    std::printf("volume: %u vertices, %u triangles\n", volume->drawVertexCount, volume->drawIndexCount / 3);
    // Deleted while the renderer it was created with still has its device.
    delete volume;
    renderer.ReleaseVideo();
    SDL_Quit();
    return 0;
}
