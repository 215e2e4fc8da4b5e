/*
 * Turns the logo's outline table into a tube mesh and lays lightning bolts along a ribbon. The
 * table is read into the contour list; each contour is then cleaned, copied to an array and swept
 * with rings of vertices joined by faces, so the outline must be read before the tube is built.
 * Bolts take a separate path: random numbers displace midpoints into the shared point array, and
 * the ribbon's vertices follow it. The ribbon has to be built first, since that also fills the
 * random table.
 */
#include "app/LogoGeometry.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/LogoOutline.h"

std::list<LogoContour> g_LogoContours;
int g_LogoRandomTable[kLogoRandomCount];
int g_LogoRandomIndex = 0;
CVector3 g_BoltPoints[kBoltPoints];
CObject3D g_LogoRibbon;

namespace {

const float kPi = 3.14159265358979f;
// Points closer than this are one point.
const float kSamePoint = 0.00001f;

CVector3 Vec(float x, float y, float z) {
    CVector3 v;
    v.Set(x, y, z);
    return v;
}

CVector3 Add(const CVector3& a, const CVector3& b) {
    return Vec(a.x + b.x, a.y + b.y, a.z + b.z);
}

CVector3 Sub(const CVector3& a, const CVector3& b) {
    return Vec(a.x - b.x, a.y - b.y, a.z - b.z);
}

CVector3 Mul(const CVector3& a, float s) {
    return Vec(a.x * s, a.y * s, a.z * s);
}

CVector3 Unit(CVector3 v) {
    v.Normalize();
    return v;
}

float Distance(const CVector3& a, const CVector3& b) {
    return Sub(a, b).Length();
}

// A single point also counts as closed, being its own first and last; the tube's minimum of three
// distinct points then drops it.
void SetClosedFlag(LogoContour& contour) {
    contour.closed =
        contour.pointCount > 0 && Distance(contour.points.front(), contour.points.back()) < kSamePoint;
}

// A frame from the tangent t (zero at a cusp, which leaves the ring a point).
CMatrix FrameFromTangent(const CVector3& t, const CVector3& origin) {
    // The tangent turned a quarter in the plane: t = (1, 0, 0) gives n = (0, 1, 0). For a t flat
    // in z = 0, a ring spanned by n and z stands square across the path.
    CVector3 n = Unit(Vec(-t.y, t.x, 0.0f));
    CMatrix m;
    m.Set(n.x, n.y, n.z, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, t.x, t.y, t.z, 0.0f, origin.x, origin.y, origin.z,
          1.0f);
    return m;
}

// Builds tubes into one mesh of fixed room; every contour is built whole or
// not at all.
class TubeBuilder {
  public:
    TubeBuilder(CObject3D& mesh, int sides) : mesh(mesh), sides(sides) {}

    // Ring, Vertex and Face write without checking the room, so a contour's whole need has to be
    // asked for here before its first ring.
    bool Fits(int vertices, int faces) const {
        return vertexUsed + vertices <= kLogoTubeRoom && faceUsed + faces <= kLogoTubeRoom;
    }

    // A ring of `sides` vertices in the frame; returns its first index.
    int Ring(const CMatrix& frame, float radius) {
        int first = vertexUsed;
        for (int j = 0; j < sides; ++j) {
            float angle = 2.0f * kPi * float(j) / float(sides);
            float a = radius * std::cos(angle);
            float b = radius * std::sin(angle);
            CVertex3D& v = mesh.vertices[vertexUsed++];
            // (a, b, 0, 1) times the frame.
            v.position.Set(a * frame.m[0] + b * frame.m[4] + frame.m[12],
                           a * frame.m[1] + b * frame.m[5] + frame.m[13],
                           a * frame.m[2] + b * frame.m[6] + frame.m[14]);
        }
        return first;
    }

    int Vertex(const CVector3& p) {
        mesh.vertices[vertexUsed].position = p;
        return vertexUsed++;
    }

    void Face(int a, int b, int c, int material) {
        CFace3D& f = mesh.faces[faceUsed++];
        f.SetIndices(uint32_t(a), uint32_t(b), uint32_t(c));
        f.group = material;
    }

    // Makes two faces a side, 2 * sides in all, which the room counts in BuildLogoTube rely on.
    // The last side wraps: with 4 sides, j = 3 pairs with k = 0.
    void Join(int ringA, int ringB, int material) {
        for (int j = 0; j < sides; ++j) {
            int k = (j + 1) % sides;
            Face(ringA + j, ringB + j, ringB + k, material);
            Face(ringA + j, ringB + k, ringA + k, material);
        }
    }

    CObject3D& mesh;
    int sides;
    int vertexUsed = 0;
    int faceUsed = 0;
};

// The points of a contour as an array, read in order through the cache.
std::vector<CVector3> Points(LogoContour& contour) {
    std::vector<CVector3> points;
    points.reserve(size_t(contour.pointCount));
    for (int i = 0; i < contour.pointCount; ++i)
        points.push_back(GetContourPoint(&contour, i));
    return points;
}

// Each point is compared with the last one kept. Repeated points would leave the ring frames
// without a direction.
void Clean(LogoContour& contour) {
    auto& points = contour.points;
    if (!points.empty()) {
        auto previous = points.begin();
        for (auto it = std::next(previous); it != points.end();) {
            if (Distance(*it, *previous) < kSamePoint) {
                it = points.erase(it);
            } else {
                previous = it;
                ++it;
            }
        }
    }
    contour.pointCount = int(points.size());
    // Erasing may have removed the node the cache points to, so the next read must start from the
    // front.
    contour.cachedIndex = -1;
    SetClosedFlag(contour);
}

// p holds n distinct points and then the repeat of the first, which gets no ring. Neighbours wrap
// round: with n = 5, the point before 0 is 4.
void BuildClosed(TubeBuilder& tube, const std::vector<CVector3>& p, int n, int material, float radius) {
    int first = -1;
    int previous = -1;
    for (int i = 0; i < n; ++i) {
        CMatrix frame = RingFrameInner(p[size_t((i + n - 1) % n)], p[size_t(i)], p[size_t((i + 1) % n)]);
        int ring = tube.Ring(frame, radius);
        if (previous >= 0) tube.Join(previous, ring, material);
        if (first < 0) first = ring;
        previous = ring;
    }
    // The last ring joins the first one's own vertices, so the seam needs no extra ring.
    tube.Join(previous, first, material);
}

// Lays n + 6 rings: three for the rounded start, one at each point and three for the rounded end.
// At least two points are needed, as the end directions come from the first and last pair.
void BuildOpen(TubeBuilder& tube, const std::vector<CVector3>& p, int n, int material, float radius) {
    const int sides = tube.sides;
    CVector3 startDirection = Unit(Sub(p[1], p[0]));
    CVector3 endDirection = Unit(Sub(p[size_t(n - 1)], p[size_t(n - 2)]));
    int previous = -1;
    auto next = [&](int ring) {
        if (previous >= 0) tube.Join(previous, ring, material);
        previous = ring;
    };
    // Start cap, outermost ring first, and its centre.
    int startCentre = -1;
    // Cap rings follow a quarter circle in steps of 22.5 degrees. For k = 3 the ring lies 0.924 of
    // the radius beyond the point with 0.383 of its size; k = 1 swaps the two.
    for (int k = 3; k >= 1; --k) {
        float along = radius * std::sin(float(k) * kPi / 8.0f);
        CVector3 centre = Sub(p[0], Mul(startDirection, along));
        if (k == 3) startCentre = tube.Vertex(centre);
        int ring = tube.Ring(RingFrameEnd(p[0], p[1], centre), radius * std::cos(float(k) * kPi / 8.0f));
        if (k == 3) {
            for (int j = 0; j < sides; ++j)
                tube.Face(startCentre, ring + j, ring + (j + 1) % sides, material);
        }
        next(ring);
    }
    for (int i = 0; i < n; ++i) {
        CMatrix frame = i == 0       ? RingFrameEnd(p[0], p[1], p[0])
                        : i == n - 1 ? RingFrameEnd(p[size_t(n - 2)], p[size_t(n - 1)], p[size_t(n - 1)])
                                     : RingFrameInner(p[size_t(i - 1)], p[size_t(i)], p[size_t(i + 1)]);
        next(tube.Ring(frame, radius));
    }
    // Counts up, since these rings move away from the tube. The closing fan uses the last ring's
    // own vertices: sides - 2 faces and no centre.
    for (int k = 1; k <= 3; ++k) {
        float along = radius * std::sin(float(k) * kPi / 8.0f);
        CVector3 centre = Add(p[size_t(n - 1)], Mul(endDirection, along));
        next(tube.Ring(RingFrameEnd(p[size_t(n - 2)], p[size_t(n - 1)], centre),
                       radius * std::cos(float(k) * kPi / 8.0f)));
    }
    // End cap: a fan from the ring's last vertex.
    for (int j = 0; j + 2 < sides; ++j)
        tube.Face(previous + sides - 1, previous + j + 1, previous + j, material);
}

} // namespace

void BuildLogoOutline() {
    BuildLogoOutline(g_LogoOutline, g_LogoOutlineTriples);
}

// A null table leaves the list empty. For A, B, mark, C, D, mark, mark, the first contour takes
// triples 0 and 1, the second 3 and 4, and the mark at 6 stops the reading before an empty third
// contour is added.
void BuildLogoOutline(const float* table, int triples) {
    FreeLogoOutline();
    if (!table) return;
    int i = 0;
    while (i < triples) {
        LogoContour* contour = AddContour();
        for (; i < triples && !(table[3 * i + 2] < -0.5f); ++i)
            AddContourPoint(contour, table[3 * i], table[3 * i + 1], table[3 * i + 2]);
        // The end mark of this contour; a second one right after ends the table.
        ++i;
        SetClosedFlag(*contour);
        if (i < triples && table[3 * i + 2] < -0.5f) break;
    }
}

void FreeLogoOutline() {
    g_LogoContours.clear();
}

// List nodes stay in place, so the pointer holds while more contours are added, until the list is
// cleared.
LogoContour* AddContour() {
    g_LogoContours.emplace_back();
    return &g_LogoContours.back();
}

void AddContourPoint(LogoContour* contour, float x, float y, float z) {
    contour->points.push_back(Vec(x, y, z));
    ++contour->pointCount;
}

CVector3 GetContourPoint(LogoContour* contour, int i) {
    if (contour->pointCount <= 0) return Vec(0.0f, 0.0f, 0.0f);
    if (i <= 0) return contour->points.front();
    if (i >= contour->pointCount - 1) return contour->points.back();
    // The cache only walks forward; an earlier point restarts it at the front.
    if (contour->cachedIndex < 0 || contour->cachedIndex > i) {
        contour->cachedIndex = 0;
        contour->cachedNode = contour->points.begin();
    }
    while (contour->cachedIndex < i) {
        ++contour->cachedNode;
        ++contour->cachedIndex;
    }
    return *contour->cachedNode;
}

// Averages the directions into and out of the point, so that the ring at a corner stands on the
// bisector.
CMatrix RingFrameInner(const CVector3& previous, const CVector3& current, const CVector3& next) {
    CVector3 t = Unit(Mul(Add(Unit(Sub(current, previous)), Unit(Sub(next, current))), 0.5f));
    return FrameFromTangent(t, current);
}

CMatrix RingFrameEnd(const CVector3& a, const CVector3& b, const CVector3& origin) {
    return FrameFromTangent(Unit(Sub(b, a)), origin);
}

CObject3D* BuildLogoTube(int sides, float radius) {
    CObject3D* mesh = new CObject3D;
    mesh->Allocate(kLogoTubeRoom, kLogoTubeRoom);
    TubeBuilder tube(*mesh, sides);
    int number = 0;
    int closedMaterial = 1;
    for (LogoContour& contour : g_LogoContours) {
        ++number;
        Clean(contour);
        if (sides < 3) continue;
        std::vector<CVector3> points = Points(contour);
        if (contour.closed) {
            // The last point repeats the first.
            int n = contour.pointCount - 1;
            if (n < 3 || !tube.Fits(n * sides, n * 2 * sides)) continue;
            // Only closed contours that are built move this on; the first gets material 1 and half
            // the radius.
            int material = closedMaterial++;
            BuildClosed(tube, points, n, material, radius * (material == 1 ? 0.5f : 0.7f));
        } else {
            int n = contour.pointCount;
            // With n = 2 and 8 sides there are 8 rings, 65 vertices with the start centre, and 112
            // + 8 + 6 = 126 faces for joins, start fan and end fan.
            int rings = n + 6;
            if (n < 2 || !tube.Fits(rings * sides + 1, (rings - 1) * 2 * sides + sides + sides - 2)) continue;
            BuildOpen(tube, points, n, number <= 5 ? 0 : 2, radius);
        }
    }
    // The counts must state the filled part, not the allocated room, before faces are linked and
    // normals smoothed.
    mesh->vertexCount = tube.vertexUsed;
    mesh->faceCount = tube.faceUsed;
    mesh->LinkFaces();
    mesh->SmoothNormals(-1);
    return mesh;
}

// Reads the table as a ring. Putting g_LogoRandomIndex back to an earlier value replays the same
// numbers, and so the same bolt between the same ends.
int LogoRandom() {
    int value = g_LogoRandomTable[g_LogoRandomIndex];
    g_LogoRandomIndex = (g_LogoRandomIndex + 1) % kLogoRandomCount;
    return value;
}

// The 64 vertices are 32 pairs; the 31 quads between them take 4 faces each, hence 124. BuildBolt
// later changes only positions and face colours.
void BuildBoltRibbon() {
    // Never seeded: the same numbers at every start.
    for (int& value : g_LogoRandomTable)
        value = rand();
    FreeBoltRibbon();
    g_LogoRibbon.Allocate(64, 124);
    for (int i = 0; i < 64; ++i) {
        CVertex3D& v = g_LogoRibbon.vertices[i];
        v.position.Set(0.0f, 0.0f, 0.0f);
        v.SetTexCoords(i % 2 == 0 ? 0.0f : 1.0f, 0.125f, 0.0f, 0.0f);
        v.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    int f = 0;
    auto face = [&](int a, int b, int c) {
        CFace3D& face = g_LogoRibbon.faces[f++];
        face.SetIndices(uint32_t(a), uint32_t(b), uint32_t(c));
        const int corners[3] = {a, b, c};
        for (int k = 0; k < 3; ++k)
            face.uv[k] = g_LogoRibbon.vertices[corners[k]].uv0;
        for (float& channel : face.colour)
            channel = 1.0f;
    };
    // Each quad twice, in both windings, so that the ribbon shows from both sides.
    for (int v = 2; v <= 62; v += 2) {
        face(v - 2, v - 1, v + 1);
        face(v - 2, v + 1, v);
        face(v - 1, v - 2, v);
        face(v - 1, v, v + 1);
    }
    g_LogoRibbon.LinkFaces();
}

void FreeBoltRibbon() {
    g_LogoRibbon.Free();
}

// Offsets stay within a ninth of the current length, as r1 and r2 run from -50 to 49 and are
// divided by 450, so the jags shrink with the halves. Both halves share the point at m.
void SubdivideBolt(int i0, int i1, CVector3 a, CVector3 b) {
    if (i0 == i1 || i0 < 0 || i1 >= kBoltPoints || i0 > i1) return;
    CVector3 d = Sub(b, a);
    float length = d.Length();
    // Drawn even for a segment that is not split, so a whole bolt of 33 segments makes 65 calls
    // and uses 130 numbers.
    int r1 = LogoRandom() % 100 - 50;
    int r2 = LogoRandom() % 100 - 50;
    float e1 = float(r1) * length / 450.0f;
    float e2 = float(r2) * length / 450.0f;
    d.Normalize();
    CVector3 p1, p2;
    p1.Perpendicular(d.x, d.y, d.z, false);
    p2.Perpendicular(d.x, d.y, d.z, true);
    g_BoltPoints[i0] = a;
    g_BoltPoints[i1] = b;
    CVector3 middle = Add(Add(Mul(Add(a, b), 0.5f), Mul(p1, e1)), Mul(p2, e2));
    if (i1 - i0 > 1) {
        int m = (i0 + i1) / 2;
        SubdivideBolt(i0, m, a, middle);
        SubdivideBolt(m, i1, middle, b);
    }
}

void BuildBolt(CVector3 from, CVector3 to, float life) {
    if (!g_LogoRibbon.vertices) return;
    SubdivideBolt(0, kBoltPoints - 1, from, to);
    float w = Distance(to, from) / 90.0f;
    // The ribbon runs over points 1 to 32. Points 0 and 33, the bolt's exact ends, only give the
    // outer pairs their direction.
    for (int i = 0; i < 32; ++i) {
        const CVector3& a = g_BoltPoints[i];
        const CVector3& b = g_BoltPoints[i + 1];
        const CVector3& c = g_BoltPoints[i + 2];
        CVector3 t = Unit(Mul(Add(Unit(Sub(c, b)), Unit(Sub(b, a))), 0.5f));
        // For a flat tangent this points straight sideways; the ribbon is then 2 * w wide, a 45th
        // of the distance between the ends.
        CVector3 o = Vec(w * t.y, -w * t.x, w * t.z);
        CVector3 left = Sub(b, o);
        CVector3 right = Add(b, o);
        // Lifts both edges to z = 0.15 or more, so a bolt between points at z = 0 leaves their
        // plane.
        left.z = std::fmax(left.z, 0.15f);
        right.z = std::fmax(right.z, 0.15f);
        g_LogoRibbon.vertices[2 * i].position = left;
        g_LogoRibbon.vertices[2 * i + 1].position = right;
    }
    for (int f = 0; f < g_LogoRibbon.faceCount; ++f) {
        float* colour = g_LogoRibbon.faces[f].colour;
        colour[0] = colour[1] = colour[2] = 1.0f;
        colour[3] = life;
    }
}
