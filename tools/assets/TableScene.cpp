#include "tools/assets/TableScene.h"

#include <cmath>
#include <string>

#include "scene/SceneWriter.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kSegments = 64;
constexpr float kRimRadius = 490, kRimTopY = 5, kBodyBottomY = -40;

// One mesh being built in world coordinates; written in scene coordinates.
struct MeshBuilder {
    std::vector<SceneVertex> vertices;
    std::vector<SceneFace> faces;

    // The loader turns every v into 1 - v (the identity texture matrix), so
    // the file holds 1 - v for the v wanted.
    uint32_t Vertex(float x, float y, float z, float u, float v) {
        vertices.push_back(
            SceneVertex{x + kSceneOffset[0], y + kSceneOffset[1], z + kSceneOffset[2], u, 1 - v});
        return static_cast<uint32_t>(vertices.size() - 1);
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c, uint16_t material, uint32_t group) {
        faces.push_back(SceneFace{a, b, c, group, material});
    }
};

// Adds the triangle (a, b, c), seen from the side want points to. The client
// culls faces whose corners turn counter-clockwise on the screen, and its
// view is mirrored (the look-at's first axis is d x u, and the view
// transform negates the second column): what it keeps is the side away from
// which (b - a) x (c - a) points, as on the cards. So that cross product is
// made to point against want.
void Facing(MeshBuilder& m, uint32_t a, uint32_t b, uint32_t c, const float want[3], uint16_t material,
            uint32_t group) {
    const SceneVertex &p = m.vertices[a], &q = m.vertices[b], &r = m.vertices[c];
    float ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
    float vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
    float n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    if (n[0] * want[0] + n[1] * want[1] + n[2] * want[2] > 0) std::swap(b, c);
    m.Triangle(a, b, c, material, group);
}

void FacingQuad(MeshBuilder& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d, const float want[3],
                uint16_t material, uint32_t group) {
    Facing(m, a, b, c, want, material, group);
    Facing(m, a, c, d, want, material, group);
}

enum Material : uint16_t { kFelt, kWood, kFloor, kWall, kCeiling };

float CosOf(int k) {
    return std::cos(2 * kPi * k / kSegments);
}
float SinOf(int k) {
    return std::sin(2 * kPi * k / kSegments);
}

void Table(MeshBuilder& m) {
    const float cx = kTableCentreX, cz = kTableCentreZ;
    const float up[3] = {0, 1, 0}, down[3] = {0, -1, 0};
    // The felt: a fan around the centre, its texture over the whole disc.
    uint32_t centre = m.Vertex(cx, kFeltY, cz, 0.5f, 0.5f);
    for (int k = 0; k < kSegments; ++k) {
        uint32_t a = m.Vertex(cx + kFeltRadius * CosOf(k), kFeltY, cz + kFeltRadius * SinOf(k),
                              0.5f + 0.5f * CosOf(k), 0.5f + 0.5f * SinOf(k));
        uint32_t b = m.Vertex(cx + kFeltRadius * CosOf(k + 1), kFeltY, cz + kFeltRadius * SinOf(k + 1),
                              0.5f + 0.5f * CosOf(k + 1), 0.5f + 0.5f * SinOf(k + 1));
        Facing(m, centre, a, b, up, kFelt, 1);
    }
    // The wooden rim: an inner lip, a flat top, an outer band, the underside.
    for (int k = 0; k < kSegments; ++k) {
        float c0 = CosOf(k), s0 = SinOf(k), c1 = CosOf(k + 1), s1 = SinOf(k + 1);
        float u0 = 8.0f * k / kSegments, u1 = 8.0f * (k + 1) / kSegments;
        float inward0[3] = {-c0, 0, -s0}, outward0[3] = {c0, 0, s0};
        // Inner lip: from the felt up to the rim's top, facing the centre.
        {
            uint32_t a = m.Vertex(cx + kFeltRadius * c0, kFeltY, cz + kFeltRadius * s0, u0, 0);
            uint32_t b = m.Vertex(cx + kFeltRadius * c1, kFeltY, cz + kFeltRadius * s1, u1, 0);
            uint32_t c = m.Vertex(cx + kFeltRadius * c1, kRimTopY, cz + kFeltRadius * s1, u1, 0.1f);
            uint32_t d = m.Vertex(cx + kFeltRadius * c0, kRimTopY, cz + kFeltRadius * s0, u0, 0.1f);
            FacingQuad(m, a, b, c, d, inward0, kWood, 2);
        }
        // Top of the rim.
        {
            uint32_t a = m.Vertex(cx + kFeltRadius * c0, kRimTopY, cz + kFeltRadius * s0, u0, 0.1f);
            uint32_t b = m.Vertex(cx + kFeltRadius * c1, kRimTopY, cz + kFeltRadius * s1, u1, 0.1f);
            uint32_t c = m.Vertex(cx + kRimRadius * c1, kRimTopY, cz + kRimRadius * s1, u1, 0.5f);
            uint32_t d = m.Vertex(cx + kRimRadius * c0, kRimTopY, cz + kRimRadius * s0, u0, 0.5f);
            FacingQuad(m, a, b, c, d, up, kWood, 3);
        }
        // Outer band, down to the underside.
        {
            uint32_t a = m.Vertex(cx + kRimRadius * c0, kRimTopY, cz + kRimRadius * s0, u0, 0.5f);
            uint32_t b = m.Vertex(cx + kRimRadius * c1, kRimTopY, cz + kRimRadius * s1, u1, 0.5f);
            uint32_t c = m.Vertex(cx + kRimRadius * c1, kBodyBottomY, cz + kRimRadius * s1, u1, 1);
            uint32_t d = m.Vertex(cx + kRimRadius * c0, kBodyBottomY, cz + kRimRadius * s0, u0, 1);
            FacingQuad(m, a, b, c, d, outward0, kWood, 4);
        }
        // Underside.
        {
            uint32_t mid = m.Vertex(cx, kBodyBottomY, cz, 0.5f, 0.5f);
            uint32_t a = m.Vertex(cx + kRimRadius * c0, kBodyBottomY, cz + kRimRadius * s0, 0.5f + 0.5f * c0,
                                  0.5f + 0.5f * s0);
            uint32_t b = m.Vertex(cx + kRimRadius * c1, kBodyBottomY, cz + kRimRadius * s1, 0.5f + 0.5f * c1,
                                  0.5f + 0.5f * s1);
            Facing(m, mid, a, b, down, kWood, 5);
        }
    }
    // Four legs: square posts from the underside to the floor.
    for (int leg = 0; leg < 4; ++leg) {
        float angle = kPi / 4 + leg * kPi / 2;
        float lx = cx + 320 * std::cos(angle), lz = cz + 320 * std::sin(angle);
        const float h = 22;
        float corners[4][2] = {{lx - h, lz - h}, {lx + h, lz - h}, {lx + h, lz + h}, {lx - h, lz + h}};
        for (int side = 0; side < 4; ++side) {
            const float* p = corners[side];
            const float* q = corners[(side + 1) % 4];
            float out[3] = {(p[0] + q[0]) / 2 - lx, 0, (p[1] + q[1]) / 2 - lz};
            uint32_t a = m.Vertex(p[0], kBodyBottomY, p[1], 0, 0);
            uint32_t b = m.Vertex(q[0], kBodyBottomY, q[1], 0.25f, 0);
            uint32_t c = m.Vertex(q[0], kFloorY, q[1], 0.25f, 2);
            uint32_t d = m.Vertex(p[0], kFloorY, p[1], 0, 2);
            FacingQuad(m, a, b, c, d, out, kWood, 6 + side);
        }
    }
}

void Room(MeshBuilder& m) {
    const float x0 = kTableCentreX - kRoomHalfSide, x1 = kTableCentreX + kRoomHalfSide;
    const float z0 = kTableCentreZ - kRoomHalfSide, z1 = kTableCentreZ + kRoomHalfSide;
    const float up[3] = {0, 1, 0}, down[3] = {0, -1, 0};
    // Floor and ceiling, their textures repeated (scene textures wrap).
    const float tiles = 12;
    FacingQuad(m, m.Vertex(x0, kFloorY, z0, 0, 0), m.Vertex(x1, kFloorY, z0, tiles, 0),
               m.Vertex(x1, kFloorY, z1, tiles, tiles), m.Vertex(x0, kFloorY, z1, 0, tiles), up, kFloor, 10);
    FacingQuad(m, m.Vertex(x0, kCeilingY, z0, 0, 0), m.Vertex(x1, kCeilingY, z0, 6, 0),
               m.Vertex(x1, kCeilingY, z1, 6, 6), m.Vertex(x0, kCeilingY, z1, 0, 6), down, kCeiling, 11);
    // Four walls facing into the room.
    struct Wall {
        float ax, az, bx, bz, in[3];
    } walls[] = {{x0, z1, x1, z1, {0, 0, -1}},
                 {x1, z0, x0, z0, {0, 0, 1}},
                 {x0, z0, x0, z1, {1, 0, 0}},
                 {x1, z1, x1, z0, {-1, 0, 0}}};
    for (int w = 0; w < 4; ++w) {
        const Wall& wall = walls[w];
        float across = 10, high = 4;
        FacingQuad(m, m.Vertex(wall.ax, kCeilingY, wall.az, 0, 0),
                   m.Vertex(wall.bx, kCeilingY, wall.bz, across, 0),
                   m.Vertex(wall.bx, kFloorY, wall.bz, across, high),
                   m.Vertex(wall.ax, kFloorY, wall.az, 0, high), wall.in, kWall, 12 + w);
    }
}

SceneNodeHeader NodeNamed(const char* name) {
    SceneNodeHeader h;
    h.name = name; // identity rotations (0, 0, 0, 1), no parent, at the origin
    return h;
}

// Felt: a deep green cloth with a fine weave.
Canvas Felt() {
    Canvas c(256, 256, Hex(0x1E6B3A));
    c.AddNoise(41, 0.05f, 2);
    c.AddNoise(42, 0.04f, 24);
    return c;
}

// Wood: warm grain along u.
Canvas Wood(uint32_t base, uint64_t seed) {
    Canvas c(256, 256);
    SeededRandom random(seed);
    float phase[8];
    for (float& p : phase)
        p = random.Unit() * 6.28f;
    Rgba dark = Hex(base), light = MixColour(Hex(base), Hex(0xE0B070), 0.35f);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float t = 0;
            for (int k = 0; k < 4; ++k)
                t += std::sin(y * (0.05f + 0.03f * k) + phase[k] + 0.6f * std::sin(x * 0.02f + phase[4 + k]));
            c.Set(x, y, MixColour(dark, light, 0.5f + 0.125f * t));
        }
    c.AddNoise(seed + 1, 0.03f, 3);
    return c;
}

// Floor planks: wood in rows with dark seams.
Canvas Floor() {
    Canvas c = Wood(0x6B4226, 51);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            bool seam = y % 64 < 2 || ((x + (y / 64) * 97) % 256) < 2;
            if (seam) c.Set(x, y, Hex(0x2A1A10));
        }
    return c;
}

// Wallpaper: a muted stripe with a small diamond.
Canvas Wall() {
    Canvas c(256, 256, Hex(0x8A7B62));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float stripe = std::fabs(std::fmod(x, 64.0f) - 32) < 3 ? 1.0f : 0.0f;
            float d = std::fabs(std::fmod(x, 64.0f) - 32) + std::fabs(std::fmod(y, 64.0f) - 32);
            float diamond = d < 9 ? 1.0f : 0.0f;
            c.Set(x, y, MixColour(MixColour(Hex(0x8A7B62), Hex(0x6E604A), stripe), Hex(0xB0A27E), diamond));
        }
    c.AddNoise(61, 0.02f, 8);
    return c;
}

Canvas Ceiling() {
    Canvas c(128, 128, Hex(0xC8C0B0));
    c.AddNoise(71, 0.03f, 6);
    return c;
}

const char* kTextureNames[] = {"felt.png", "wood.png", "floor.png", "wall.png", "ceiling.png"};

} // namespace

std::vector<uint8_t> TableSceneFile() {
    SceneWriter w;
    w.Header();
    // Textures by their bare names: the client loads them from the folder in
    // force, data\mesh\table\.
    for (const char* name : kTextureNames)
        w.Texture(name);
    // One material per texture, no second texture (so no environment map).
    // The client lights the table with a white ambient light of 1 and a point
    // light below the table's top: the ambient part carries the picture.
    for (int t = 0; t < 5; ++t) {
        SceneMaterial m;
        m.texture = t;
        m.texture2 = -1;
        for (int c = 0; c < 3; ++c) {
            m.ambient[c] = 0.75f;
            m.diffuse[c] = 0.25f;
            m.specular[c] = 0.0f;
        }
        w.Material(m);
    }
    MeshBuilder table, room;
    Table(table);
    Room(room);
    w.Mesh(1, 0, NodeNamed("table"), table.vertices, table.faces);
    w.Mesh(2, 0, NodeNamed("room"), room.vertices, room.faces);
    w.End();
    return ChunkedSceneFile(w.Stream(), w.Stream().size());
}

std::vector<Picture> TableScenePictures() {
    Canvas pictures[] = {Felt(), Wood(0x5A2E14, 31), Floor(), Wall(), Ceiling()};
    std::vector<Picture> out;
    for (int t = 0; t < 5; ++t)
        out.push_back(Picture{std::string("data/mesh/table/") + kTextureNames[t], pictures[t], false});
    return out;
}
