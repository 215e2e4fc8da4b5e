// The logo's meshes without a device: the outline table, the tubes swept
// around small fixture outlines, the lightning ribbon, the random numbers and
// the bolts.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "app/LogoGeometry.h"
#include "app/LogoOutline.h"

namespace {

const float kPi = 3.14159265358979f;
const float kR = 0.05f;
const int kSides = 8;
const float kEnd = -1.0f;

struct Point {
    float x, y;
};

// A fixture table: each contour's points, an end mark after each, and a
// second end mark after the last.
std::vector<float> Table(const std::vector<std::vector<Point>>& contours) {
    std::vector<float> table;
    for (const auto& contour : contours) {
        for (const Point& p : contour)
            table.insert(table.end(), {p.x, p.y, 0.0f});
        table.insert(table.end(), {0.0f, 0.0f, kEnd});
    }
    table.insert(table.end(), {0.0f, 0.0f, kEnd});
    return table;
}

struct Tube {
    CObject3D* mesh = nullptr;
    ~Tube() {
        if (mesh) mesh->Free();
        delete mesh;
    }
};

void BuildFrom(const std::vector<float>& table, Tube& tube) {
    BuildLogoOutline(table.data(), int(table.size() / 3));
    tube.mesh = BuildLogoTube(kSides, kR);
}

bool Finite(const CVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

CVector3 V(float x, float y, float z) {
    CVector3 v;
    v.Set(x, y, z);
    return v;
}

CVector3 Minus(const CVector3& a, const CVector3& b) {
    return V(a.x - b.x, a.y - b.y, a.z - b.z);
}

float Dot(const CVector3& a, const CVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The centre of the ring of kSides vertices from `first`, and its radius.
void RingShape(const CObject3D& mesh, int first, CVector3& centre, float& radius) {
    centre = V(0, 0, 0);
    for (int j = 0; j < kSides; ++j) {
        const CVector3& p = mesh.vertices[first + j].position;
        centre = V(centre.x + p.x / kSides, centre.y + p.y / kSides, centre.z + p.z / kSides);
    }
    radius = Minus(mesh.vertices[first].position, centre).Length();
    for (int j = 1; j < kSides; ++j)
        EXPECT_NEAR(Minus(mesh.vertices[first + j].position, centre).Length(), radius, 1e-5f);
}

int OpenVertices(int n) {
    return (n + 6) * kSides + 1;
}
int OpenFaces(int n) {
    return (n + 5) * 2 * kSides + kSides + kSides - 2;
}

TEST(LogoOutline, HasTheFormTheReaderExpects) {
    ASSERT_EQ(g_LogoOutlineTriples, 188);
    int marks = 0;
    int contours = 0;
    bool previousWasMark = false;
    for (int i = 0; i < g_LogoOutlineTriples; ++i) {
        const float* t = &g_LogoOutline[3 * i];
        if (t[2] < -0.5f) {
            ++marks;
            EXPECT_EQ(t[0], 0.0f);
            EXPECT_EQ(t[1], 0.0f);
            EXPECT_EQ(t[2], -1.0f);
            // Only the very end holds two marks in a row.
            EXPECT_EQ(previousWasMark, i == g_LogoOutlineTriples - 1) << i;
            if (!previousWasMark) ++contours;
            previousWasMark = true;
        } else {
            EXPECT_EQ(t[2], 0.0f) << i;
            EXPECT_LE(std::fabs(t[0]), 0.8f) << i;
            EXPECT_LE(std::fabs(t[1]), 0.8f) << i;
            previousWasMark = false;
        }
    }
    EXPECT_EQ(marks, 9);
    EXPECT_EQ(contours, 8);

    BuildLogoOutline();
    ASSERT_EQ(g_LogoContours.size(), 8u);
    // Contours 5 and 6 close on themselves: the only two closed contours,
    // which take materials 1 and 2.
    std::vector<bool> closed;
    int points = 0;
    for (LogoContour& contour : g_LogoContours) {
        closed.push_back(contour.closed);
        points += contour.pointCount;
    }
    EXPECT_EQ(closed, (std::vector<bool>{false, false, false, false, true, true, false, false}));
    EXPECT_EQ(points, 188 - 9);
    FreeLogoOutline();
}

TEST(LogoOutline, ReaderStopsAtTheTableEnd) {
    struct Case {
        std::vector<float> table;
        std::vector<int> counts;
    } cases[] = {
        {{0.1f, 0.1f, 0, 0.2f, 0.1f, 0}, {2}},                         // no end mark at all
        {{0.1f, 0.1f, 0, 0.2f, 0.1f, 0, 0, 0, kEnd}, {2}},             // one mark only
        {{0.1f, 0.1f, 0, 0, 0, kEnd, 0.3f, 0.1f, 0}, {1, 1}},          // the last contour unmarked
        {{0.1f, 0.1f, 0, 0, 0, kEnd, 0, 0, kEnd, 0.5f, 0.5f, 0}, {1}}, // nothing read after the double mark
        {{}, {}},
    };
    for (const Case& c : cases) {
        BuildLogoOutline(c.table.data(), int(c.table.size() / 3));
        std::vector<int> counts;
        for (LogoContour& contour : g_LogoContours)
            counts.push_back(contour.pointCount);
        EXPECT_EQ(counts, c.counts);
    }
    FreeLogoOutline();
}

TEST(LogoOutline, GetContourPointClampsAndReadsInAnyOrder) {
    std::vector<float> table = Table({{{0.1f, 0}, {0.2f, 0}, {0.3f, 0}, {0.4f, 0}}});
    BuildLogoOutline(table.data(), int(table.size() / 3));
    LogoContour* contour = &g_LogoContours.front();
    const int order[] = {-3, 0, 1, 3, 2, 1, 7, 2, 0};
    const float expected[] = {0.1f, 0.1f, 0.2f, 0.4f, 0.3f, 0.2f, 0.4f, 0.3f, 0.1f};
    for (size_t k = 0; k < sizeof(order) / sizeof(order[0]); ++k)
        EXPECT_FLOAT_EQ(GetContourPoint(contour, order[k]).x, expected[k]) << order[k];
    FreeLogoOutline();
}

// Vertex and face counts of small outlines, and what each contour becomes.
TEST(LogoTube, CountsOfSmallOutlines) {
    const std::vector<Point> square = {{0, 0}, {0.2f, 0}, {0.2f, 0.2f}, {0, 0.2f}, {0, 0}};
    const std::vector<Point> polyline = {{0, 0}, {0.2f, 0}, {0.3f, 0.1f}};
    const std::vector<Point> repeated = {{0, 0}, {0, 0}, {0.2f, 0}, {0.2f, 0.000001f}, {0.3f, 0.1f}};
    const std::vector<Point> cusp = {{0, 0}, {0.2f, 0}, {0.1f, 0}};
    const std::vector<Point> lone = {{0.1f, 0.1f}};
    const std::vector<Point> twice = {{0.1f, 0.1f}, {0.1f, 0.1f}};
    const std::vector<Point> there_and_back = {{0, 0}, {0.2f, 0}, {0, 0}};
    struct Case {
        const char* name;
        std::vector<Point> contour;
        int vertices, faces, material;
    } cases[] = {
        {"closed square", square, 4 * kSides, 4 * 2 * kSides, 1},
        {"open polyline", polyline, OpenVertices(3), OpenFaces(3), 0},
        {"repeated points", repeated, OpenVertices(3), OpenFaces(3), 0},
        {"cusp", cusp, OpenVertices(3), OpenFaces(3), 0},
        {"lone point", lone, 0, 0, -1},
        {"a point twice", twice, 0, 0, -1},
        {"closed on two points", there_and_back, 0, 0, -1},
    };
    for (const Case& c : cases) {
        Tube tube;
        BuildFrom(Table({c.contour}), tube);
        EXPECT_EQ(tube.mesh->vertexCount, c.vertices) << c.name;
        EXPECT_EQ(tube.mesh->faceCount, c.faces) << c.name;
        for (int f = 0; f < tube.mesh->faceCount; ++f) {
            const CFace3D& face = tube.mesh->faces[f];
            ASSERT_EQ(face.group, c.material) << c.name;
            for (int k = 0; k < 3; ++k) {
                ASSERT_LT(int(face.indices[k]), tube.mesh->vertexCount) << c.name;
                ASSERT_EQ(face.vertices[k], &tube.mesh->vertices[face.indices[k]]) << c.name;
            }
        }
        for (int v = 0; v < tube.mesh->vertexCount; ++v) {
            ASSERT_TRUE(Finite(tube.mesh->vertices[v].position)) << c.name;
            ASSERT_TRUE(Finite(tube.mesh->vertices[v].normal)) << c.name;
        }
    }
    FreeLogoOutline();
}

// Repeated points leave no segment of zero length: every ring of the tube
// stands apart from the one before it.
TEST(LogoTube, RepeatedPointsMakeNoZeroLengthSegment) {
    Tube tube;
    BuildFrom(Table({{{0, 0}, {0, 0}, {0.2f, 0}, {0.2f, 0.000001f}, {0.2f, 0}, {0.3f, 0.1f}}}), tube);
    ASSERT_EQ(tube.mesh->vertexCount, OpenVertices(3));
    CVector3 previous;
    float radius;
    for (int ring = 0; ring < 9; ++ring) {
        CVector3 centre;
        RingShape(*tube.mesh, 1 + ring * kSides, centre, radius);
        if (ring > 0) {
            EXPECT_GT(Minus(centre, previous).Length(), 0.001f) << ring;
        }
        previous = centre;
    }
    FreeLogoOutline();
}

// A turn back on itself has no tangent and no in-plane axis: its ring
// flattens onto the line through the point along z, with no NaN.
TEST(LogoTube, CuspRingFlattensOntoItsPoint) {
    Tube tube;
    BuildFrom(Table({{{0, 0}, {0.2f, 0}, {0.1f, 0}}}), tube);
    // Centre, three start-cap rings, then the rings of points 0, 1, 2.
    int cuspRing = 1 + 4 * kSides;
    for (int j = 0; j < kSides; ++j) {
        const CVector3& p = tube.mesh->vertices[cuspRing + j].position;
        EXPECT_FLOAT_EQ(p.x, 0.2f);
        EXPECT_FLOAT_EQ(p.y, 0.0f);
        EXPECT_NEAR(p.z, kR * std::sin(2 * kPi * j / kSides), 1e-6f);
        EXPECT_TRUE(Finite(tube.mesh->vertices[cuspRing + j].normal));
    }
    FreeLogoOutline();
}

// The open polyline: ring radii, the caps' radii and distances beyond the
// ends, rings at right angles to their tangent, and the two fans.
TEST(LogoTube, OpenContourRingsAndCaps) {
    Tube tube;
    const CVector3 p0 = V(0, 0, 0), p1 = V(0.2f, 0, 0), p2 = V(0.3f, 0.1f, 0);
    BuildFrom(Table({{{0, 0}, {0.2f, 0}, {0.3f, 0.1f}}}), tube);
    const CObject3D& mesh = *tube.mesh;
    ASSERT_EQ(mesh.vertexCount, OpenVertices(3));
    const CVector3 d0 = V(1, 0, 0);
    const CVector3 d1 = V(std::sqrt(0.5f), std::sqrt(0.5f), 0);
    // Tangent at the middle point: the mean of the two unit directions.
    CVector3 middle = V(1 + d1.x, d1.y, 0);
    middle.Normalize();
    struct Ring {
        CVector3 centre, tangent;
        float radius;
    };
    std::vector<Ring> rings;
    for (int k = 3; k >= 1; --k) {
        float s = kR * std::sin(k * kPi / 8);
        rings.push_back({V(-s, 0, 0), d0, kR * std::cos(k * kPi / 8)});
    }
    rings.push_back({p0, d0, kR});
    rings.push_back({p1, middle, kR});
    rings.push_back({p2, d1, kR});
    for (int k = 1; k <= 3; ++k) {
        float s = kR * std::sin(k * kPi / 8);
        rings.push_back({V(p2.x + d1.x * s, p2.y + d1.y * s, 0), d1, kR * std::cos(k * kPi / 8)});
    }
    for (size_t r = 0; r < rings.size(); ++r) {
        CVector3 centre;
        float radius;
        int first = 1 + int(r) * kSides;
        RingShape(mesh, first, centre, radius);
        EXPECT_NEAR(Minus(centre, rings[r].centre).Length(), 0.0f, 1e-6f) << r;
        EXPECT_NEAR(radius, rings[r].radius, 1e-6f) << r;
        for (int j = 0; j < kSides; ++j)
            EXPECT_NEAR(Dot(Minus(mesh.vertices[first + j].position, centre), rings[r].tangent), 0.0f, 1e-6f)
                << r;
    }
    // The start centre sits at the centre of the outermost start ring.
    EXPECT_NEAR(Minus(mesh.vertices[0].position, rings[0].centre).Length(), 0.0f, 1e-6f);
    // The start fan (centre, j, j + 1) and the end fan (L7, Lj+1, Lj).
    const int fanStart = 0;
    for (int j = 0; j < kSides; ++j) {
        const CFace3D& face = mesh.faces[fanStart + j];
        EXPECT_EQ(face.indices[0], 0u);
        EXPECT_EQ(face.indices[1], uint32_t(1 + j));
        EXPECT_EQ(face.indices[2], uint32_t(1 + (j + 1) % kSides));
    }
    const int last = 1 + 8 * kSides;
    for (int j = 0; j < kSides - 2; ++j) {
        const CFace3D& face = mesh.faces[mesh.faceCount - (kSides - 2) + j];
        EXPECT_EQ(face.indices[0], uint32_t(last + kSides - 1));
        EXPECT_EQ(face.indices[1], uint32_t(last + j + 1));
        EXPECT_EQ(face.indices[2], uint32_t(last + j));
    }
    FreeLogoOutline();
}

// Materials and radii by contour number and closed count.
TEST(LogoTube, MaterialsFollowContourNumbers) {
    const std::vector<Point> stroke = {{0, 0}, {0.1f, 0}};
    const std::vector<Point> square = {{0, 0}, {0.1f, 0}, {0.1f, 0.1f}, {0, 0.1f}, {0, 0}};
    struct Contour {
        std::vector<Point> points;
        int material;
        float radius;
    } contours[] = {
        {stroke, 0, kR},        {stroke, 0, kR}, {square, 1, kR * 0.5f},
        {stroke, 0, kR},        {stroke, 0, kR}, {stroke, 2, kR},
        {square, 2, kR * 0.7f}, {stroke, 2, kR}, {square, 3, kR * 0.7f},
    };
    std::vector<std::vector<Point>> outline;
    for (const Contour& c : contours)
        outline.push_back(c.points);
    Tube tube;
    BuildFrom(Table(outline), tube);
    int vertex = 0, face = 0;
    for (const Contour& c : contours) {
        bool closed = c.points.size() == 5;
        int rings = closed ? 4 : 2 + 6;
        int faces = closed ? rings * 2 * kSides : OpenFaces(2);
        for (int f = face; f < face + faces; ++f)
            ASSERT_EQ(tube.mesh->faces[f].group, c.material) << f;
        // A body ring: the first ring of a closed contour, the ring at
        // point 0 of an open one.
        CVector3 centre;
        float radius;
        RingShape(*tube.mesh, vertex + (closed ? 0 : 1 + 3 * kSides), centre, radius);
        EXPECT_NEAR(radius, c.radius, 1e-6f);
        vertex += rings * kSides + (closed ? 0 : 1);
        face += faces;
    }
    EXPECT_EQ(tube.mesh->vertexCount, vertex);
    EXPECT_EQ(tube.mesh->faceCount, face);
    FreeLogoOutline();
}

// Room for 10000 vertices and faces: a contour that no longer fits is left
// out whole, and the contours after it still get theirs.
TEST(LogoTube, ContoursBeyondTheRoomAreLeftOut) {
    auto line = [](int n) {
        std::vector<Point> points;
        for (int i = 0; i < n; ++i)
            points.push_back({-0.8f + 1.6f * float(i) / float(n), 0.0f});
        return points;
    };
    struct Case {
        std::vector<int> lengths;
        std::vector<int> built;
    } cases[] = {
        {{700, 2}, {2}},           // 11294 faces: never fits
        {{500, 200, 2}, {500, 2}}, // 8094 + 3294 faces: the second is left out
        {{619}, {619}},            // 9998 faces: just fits
        {{620}, {}},               // 10014 faces
    };
    for (const Case& c : cases) {
        std::vector<std::vector<Point>> outline;
        for (int n : c.lengths)
            outline.push_back(line(n));
        Tube tube;
        BuildFrom(Table(outline), tube);
        int vertices = 0, faces = 0;
        for (int n : c.built) {
            vertices += OpenVertices(n);
            faces += OpenFaces(n);
        }
        EXPECT_EQ(tube.mesh->vertexCount, vertices);
        EXPECT_EQ(tube.mesh->faceCount, faces);
        EXPECT_LE(tube.mesh->vertexCount, kLogoTubeRoom);
        EXPECT_LE(tube.mesh->faceCount, kLogoTubeRoom);
    }
    FreeLogoOutline();
}

// The game's own outline: totals per material, finite unit normals, and the
// same tube from a second reading.
TEST(LogoTube, OurOutline) {
    // Open contours of 28, 5, 36, 5 points (material 0) and 28, 27 (material 2);
    // closed ones of 32 (material 1) and 16 points (material 2).
    const int open0[] = {28, 5, 36, 5};
    const int open2[] = {28, 27};
    int faces[3] = {0, 32 * 2 * kSides, 16 * 2 * kSides};
    int vertices = (32 + 16) * kSides;
    for (int n : open0) {
        faces[0] += OpenFaces(n);
        vertices += OpenVertices(n);
    }
    for (int n : open2) {
        faces[2] += OpenFaces(n);
        vertices += OpenVertices(n);
    }
    Tube first, second;
    BuildLogoOutline();
    first.mesh = BuildLogoTube(kSides, kR);
    BuildLogoOutline();
    second.mesh = BuildLogoTube(kSides, kR);
    EXPECT_EQ(first.mesh->vertexCount, vertices);
    int counted[3] = {0, 0, 0};
    for (int f = 0; f < first.mesh->faceCount; ++f) {
        int group = first.mesh->faces[f].group;
        ASSERT_GE(group, 0);
        ASSERT_LE(group, 2);
        ++counted[group];
    }
    EXPECT_EQ(counted[0], faces[0]);
    EXPECT_EQ(counted[1], faces[1]);
    EXPECT_EQ(counted[2], faces[2]);
    ASSERT_EQ(second.mesh->vertexCount, first.mesh->vertexCount);
    ASSERT_EQ(second.mesh->faceCount, first.mesh->faceCount);
    for (int v = 0; v < first.mesh->vertexCount; ++v) {
        const CVertex3D& a = first.mesh->vertices[v];
        const CVertex3D& b = second.mesh->vertices[v];
        ASSERT_TRUE(Finite(a.normal));
        EXPECT_NEAR(a.normal.Length(), 1.0f, 1e-4f) << v;
        ASSERT_EQ(a.position.x, b.position.x);
        ASSERT_EQ(a.position.y, b.position.y);
        ASSERT_EQ(a.position.z, b.position.z);
    }
    for (int f = 0; f < first.mesh->faceCount; ++f)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(first.mesh->faces[f].indices[k], second.mesh->faces[f].indices[k]);
    FreeLogoOutline();
}

TEST(LogoRibbon, VerticesFacesAndBothWindings) {
    BuildBoltRibbon();
    ASSERT_EQ(g_LogoRibbon.vertexCount, 64);
    ASSERT_EQ(g_LogoRibbon.faceCount, 124);
    for (int i = 0; i < 64; ++i) {
        EXPECT_FLOAT_EQ(g_LogoRibbon.vertices[i].uv0.u, i % 2 == 0 ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(g_LogoRibbon.vertices[i].uv0.v, 0.125f);
    }
    // Laid flat as a strip (left edge at y = 0, right edge at y = 1), each
    // quad is covered once by its first two faces and once more, in the
    // other winding, by the next two.
    for (int i = 0; i < 32; ++i) {
        g_LogoRibbon.vertices[2 * i].position = V(float(i), 0, 0);
        g_LogoRibbon.vertices[2 * i + 1].position = V(float(i), 1, 0);
    }
    for (int q = 0; q < 31; ++q) {
        float area[4];
        for (int k = 0; k < 4; ++k) {
            const CFace3D& f = g_LogoRibbon.faces[4 * q + k];
            CVector3 a = g_LogoRibbon.vertices[f.indices[0]].position;
            CVector3 e1 = Minus(g_LogoRibbon.vertices[f.indices[1]].position, a);
            CVector3 e2 = Minus(g_LogoRibbon.vertices[f.indices[2]].position, a);
            area[k] = 0.5f * (e1.x * e2.y - e1.y * e2.x);
        }
        EXPECT_FLOAT_EQ(std::fabs(area[0]), 0.5f) << q;
        EXPECT_FLOAT_EQ(area[0], area[1]) << q;
        EXPECT_FLOAT_EQ(area[2], area[3]) << q;
        EXPECT_FLOAT_EQ(area[0], -area[2]) << q;
        std::set<uint32_t> used;
        for (int k = 0; k < 4; ++k)
            for (uint32_t index : g_LogoRibbon.faces[4 * q + k].indices)
                used.insert(index);
        uint32_t v = uint32_t(2 * q + 2);
        EXPECT_EQ(used, (std::set<uint32_t>{v - 2, v - 1, v, v + 1}));
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(g_LogoRibbon.faces[4 * q + k].vertices[c],
                          &g_LogoRibbon.vertices[g_LogoRibbon.faces[4 * q + k].indices[c]]);
    }
    FreeBoltRibbon();
}

TEST(LogoRandom, WrapsAfter1024) {
    BuildBoltRibbon();
    g_LogoRandomIndex = 0;
    for (int i = 0; i < 1024; ++i) {
        ASSERT_GE(g_LogoRandomTable[i], 0);
        ASSERT_LE(g_LogoRandomTable[i], RAND_MAX);
        ASSERT_EQ(LogoRandom(), g_LogoRandomTable[i]);
    }
    EXPECT_EQ(g_LogoRandomIndex, 0);
    EXPECT_EQ(LogoRandom(), g_LogoRandomTable[0]);
    FreeBoltRibbon();
}

TEST(LogoBolt, SubdivideKeepsEndsAndBoundsEachOffset) {
    BuildBoltRibbon();
    const CVector3 a = V(-0.3f, 0.2f, 0.1f), b = V(0.5f, -0.1f, 0.4f);
    CVector3 d = Minus(b, a);
    const float length = d.Length();
    d.Normalize();
    for (int start : {0, 1, 500, 1022, 1023}) {
        g_LogoRandomIndex = start;
        SubdivideBolt(0, 2, a, b);
        // Three calls, two numbers each.
        EXPECT_EQ(g_LogoRandomIndex, (start + 6) % 1024);
        for (int k : {0, 2}) {
            const CVector3& p = g_BoltPoints[k];
            const CVector3& e = k == 0 ? a : b;
            EXPECT_EQ(p.x, e.x);
            EXPECT_EQ(p.y, e.y);
            EXPECT_EQ(p.z, e.z);
        }
        // The middle point moved off the midpoint at right angles to the
        // bolt, by the two numbers of the first call along two unit axes.
        int r1 = g_LogoRandomTable[start] % 100 - 50;
        int r2 = g_LogoRandomTable[(start + 1) % 1024] % 100 - 50;
        CVector3 offset = Minus(g_BoltPoints[1], V((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2));
        EXPECT_NEAR(Dot(offset, d), 0.0f, 1e-6f);
        EXPECT_NEAR(offset.Length(), std::sqrt(float(r1 * r1 + r2 * r2)) * length / 450.0f, 1e-5f);
        EXPECT_LE(offset.Length(), std::sqrt(2.0f) * 50.0f * length / 450.0f);
    }
    // A whole bolt takes 65 calls; the same index gives the same bolt.
    g_LogoRandomIndex = 100;
    SubdivideBolt(0, 33, a, b);
    EXPECT_EQ(g_LogoRandomIndex, 100 + 130);
    std::vector<float> first;
    for (const CVector3& p : g_BoltPoints)
        first.insert(first.end(), {p.x, p.y, p.z});
    g_LogoRandomIndex = 100;
    SubdivideBolt(0, 33, a, b);
    std::vector<float> again;
    for (const CVector3& p : g_BoltPoints)
        again.insert(again.end(), {p.x, p.y, p.z});
    EXPECT_EQ(first, again);
    g_LogoRandomIndex = 116;
    SubdivideBolt(0, 33, a, b);
    std::vector<float> other;
    for (const CVector3& p : g_BoltPoints)
        other.insert(other.end(), {p.x, p.y, p.z});
    EXPECT_NE(first, other);
    FreeBoltRibbon();
}

TEST(LogoBolt, RibbonWidthHeightAndColour) {
    BuildBoltRibbon();
    struct Case {
        CVector3 from, to;
        float life;
    } cases[] = {
        {V(-0.4f, 0.3f, 1.0f), V(0.6f, -0.2f, 1.2f), 0.75f},  // far behind z = 0.15: no raise
        {V(-0.4f, 0.3f, -1.0f), V(0.2f, 0.1f, -0.8f), 0.25f}, // in front: every z raised
        {V(0.3f, 0.2f, 0.0f), V(0.3f, 0.2f, 0.0f), 1.0f},     // equal points
    };
    for (const Case& c : cases) {
        g_LogoRandomIndex = 7;
        BuildBolt(c.from, c.to, c.life);
        float w = Minus(c.to, c.from).Length() / 90.0f;
        for (int i = 0; i < 32; ++i) {
            const CVector3& left = g_LogoRibbon.vertices[2 * i].position;
            const CVector3& right = g_LogoRibbon.vertices[2 * i + 1].position;
            ASSERT_TRUE(Finite(left));
            ASSERT_TRUE(Finite(right));
            EXPECT_GE(left.z, 0.15f);
            EXPECT_GE(right.z, 0.15f);
            if (c.from.z > 0.5f) {
                EXPECT_NEAR(Minus(right, left).Length(), 2 * w, 1e-5f) << i;
            }
            if (c.from.z < -0.5f) {
                EXPECT_EQ(left.z, 0.15f);
                EXPECT_EQ(right.z, 0.15f);
            }
            if (w == 0.0f) {
                EXPECT_EQ(left.x, c.from.x);
                EXPECT_EQ(left.y, c.from.y);
                EXPECT_EQ(left.z, 0.15f);
                EXPECT_EQ(right.x, c.from.x);
                EXPECT_EQ(right.y, c.from.y);
                EXPECT_EQ(right.z, 0.15f);
            }
        }
        for (int f = 0; f < g_LogoRibbon.faceCount; ++f) {
            const float* colour = g_LogoRibbon.faces[f].colour;
            EXPECT_EQ(colour[0], 1.0f);
            EXPECT_EQ(colour[1], 1.0f);
            EXPECT_EQ(colour[2], 1.0f);
            EXPECT_EQ(colour[3], c.life);
        }
    }
    FreeBoltRibbon();
}

} // namespace
