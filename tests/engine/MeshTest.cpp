/*
 * Takes CObject3D from construction to use. Tests allocate vertices and faces, fill in positions
 * and indices, and call LinkFaces to connect faces to vertices; normals are then smoothed, and
 * Transform fills the transformed copies before any hit test. Winding matters throughout, since a
 * face normal is (c - a) x (b - a). The last tests cover extracting one group, releasing memory,
 * edge lookup and reading vectors from a byte stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/Object3D.h"

namespace {

CVector3 V3(float x, float y, float z) {
    CVector3 v;
    v.Set(x, y, z);
    return v;
}

void ExpectVec(CVector3 actual, CVector3 expected, float eps = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

CMatrix Identity() {
    CMatrix m;
    m.Identity();
    return m;
}

// A mesh freed at the end of the test.
struct Mesh : CObject3D {
    // Runs even when a failed ASSERT leaves the test early. After a test that calls Free itself,
    // this is a second call on an emptied mesh.
    ~Mesh() { Free(); }
};

// Builds one separate triangle per entry of groups, so points must hold three positions for each.
// No vertices are shared, which keeps smoothing from mixing the faces.
void Triangles(CObject3D& mesh, const std::vector<CVector3>& points, const std::vector<int>& groups) {
    int faces = int(groups.size());
    mesh.Allocate(faces * 3, faces);
    for (int f = 0; f < faces; ++f) {
        for (int k = 0; k < 3; ++k)
            mesh.vertices[3 * f + k].position = points[3 * f + k];
        mesh.faces[f].SetIndices(3 * f, 3 * f + 1, 3 * f + 2);
        mesh.faces[f].group = groups[f];
    }
    // Linking comes after the indices are set, because it reads them.
    mesh.LinkFaces();
}

// A cube of side 2 around the origin whose six sides do not share vertices,
// wound so that every side's normal points outwards.
void Cube(CObject3D& mesh) {
    mesh.Allocate(24, 12);
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int side = 0; side < 6; ++side) {
        CVector3 n = V3(axes[side][0], axes[side][1], axes[side][2]);
        // Two tangents t1, t2 with t2 x t1 = n, which is the winding whose
        // face normal (c - a) x (b - a) is n.
        CVector3 t1 = V3(n.y, n.z, n.x);
        CVector3 t2 = V3(t1.y * n.z - t1.z * n.y, t1.z * n.x - t1.x * n.z, t1.x * n.y - t1.y * n.x);
        // Going from the first corner, b - a is 2 t1 and c - a is 2 t1 + 2 t2, so (c - a) x (b -
        // a) is 4 n. Listing the corners the other way round would turn the normals inwards.
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int k = 0; k < 4; ++k) {
            float a = corners[k][0], b = corners[k][1];
            mesh.vertices[4 * side + k].position =
                V3(n.x + a * t2.x + b * t1.x, n.y + a * t2.y + b * t1.y, n.z + a * t2.z + b * t1.z);
        }
        // Side s owns vertices 4s to 4s + 3 and faces 2s and 2s + 1; the smoothing test relies on
        // this numbering.
        mesh.SetQuad(2 * side, 4 * side, 4 * side + 1, 4 * side + 2, 4 * side + 3);
    }
    mesh.LinkFaces();
}

} // namespace

TEST(Mesh, SetQuadIndicesAndCorners) {
    Mesh mesh;
    mesh.Allocate(4, 2);
    // A non-zero group makes it visible that SetQuad resets it to 0.
    mesh.faces[0].group = 7;
    // The quad is split along the diagonal from its first to its third corner. The indices lie
    // past the four vertices on purpose: SetQuad stores them as given, and LinkFaces deals with
    // them below.
    mesh.SetQuad(0, 10, 11, 12, 13);
    const uint32_t expectedIndices[2][3] = {{10, 11, 12}, {10, 12, 13}};
    const float expectedUv[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(mesh.faces[f].group, 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(mesh.faces[f].indices[k], expectedIndices[f][k]);
            EXPECT_EQ(mesh.faces[f].uv[k].u, expectedUv[f][k][0]);
            EXPECT_EQ(mesh.faces[f].uv[k].v, expectedUv[f][k][1]);
        }
    }
    mesh.vertices[1].SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    mesh.vertices[1].SetTexCoords(1, 2, 3, 4);
    EXPECT_EQ(mesh.vertices[1].colour[3], 0.4f);
    EXPECT_EQ(mesh.vertices[1].uv1.v, 4.0f);
    // Out-of-range indices link to no vertex rather than past the array.
    mesh.LinkFaces();
    EXPECT_EQ(mesh.faces[0].vertices[0], nullptr);
}

TEST(Mesh, FaceNormalCorners) {
    struct Case {
        const char* name;
        CVector3 v0, v1, v2;
        bool ok;
        CVector3 normal;
    } cases[] = {
        {"plain", V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), true, V3(0, 0, -1)},
        {"reversed", V3(0, 0, 0), V3(0, 1, 0), V3(1, 0, 0), true, V3(0, 0, 1)},
        {"short edge at v0", V3(0, 0, 0), V3(0.0005f, 0, 0), V3(0, 1, 0), true, V3(0, 0, -1)},
        {"collinear", V3(0, 0, 0), V3(1, 0, 0), V3(2, 0, 0), false, V3(0, 0, 0)},
        {"all in one point", V3(1, 1, 1), V3(1, 1, 1), V3(1, 1, 1), false, V3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        // The face is in group -5, so a result from SmoothNormals(-1) shows that -1 selects faces
        // of any group instead of matching a group number.
        Triangles(mesh, {c.v0, c.v1, c.v2}, {-5});
        mesh.SmoothNormals(-1);
        // For "plain", (0, 1, 0) x (1, 0, 0) = (0, 0, -1). An edge of 0.0005 still yields a unit
        // normal, while collinear points give a zero cross product, so the normal stays zero and
        // FaceNormal returns false.
        ExpectVec(mesh.faces[0].normal, c.normal);
        for (int k = 0; k < 3; ++k) {
            ExpectVec(mesh.vertices[k].normal, c.normal);
            EXPECT_EQ(mesh.vertices[k].flag, c.ok ? 1 : 0);
        }
        EXPECT_EQ(mesh.FaceNormal(0), c.ok);
    }
}

TEST(Mesh, SmoothCubeBySideAndWelded) {
    Mesh mesh;
    Cube(mesh);
    mesh.SmoothNormals(-1);
    for (int side = 0; side < 6; ++side) {
        CVector3 n = mesh.faces[2 * side].normal;
        ExpectVec(mesh.faces[2 * side + 1].normal, n);
        // Outwards: along the side's centre.
        CVector3 centre = mesh.vertices[4 * side].position;
        for (int k = 1; k < 4; ++k) {
            centre.x += mesh.vertices[4 * side + k].position.x;
            centre.y += mesh.vertices[4 * side + k].position.y;
            centre.z += mesh.vertices[4 * side + k].position.z;
        }
        // In a cube of side 2 around the origin, the average of a side's four corners is exactly
        // its outward unit normal.
        ExpectVec(n, V3(centre.x / 4, centre.y / 4, centre.z / 4));
        for (int k = 0; k < 4; ++k)
            ExpectVec(mesh.vertices[4 * side + k].normal, n);
    }

    // Copied before the welded pass, so the expected sums don't depend on anything that pass
    // writes to the faces.
    std::vector<CVector3> faceNormals;
    for (int f = 0; f < mesh.faceCount; ++f)
        faceNormals.push_back(mesh.faces[f].normal);
    mesh.SmoothNormalsWeld(-1);
    for (int i = 0; i < mesh.vertexCount; ++i) {
        const CVector3 p = mesh.vertices[i].position;
        // The normalised sum over the triangles that touch this corner.
        CVector3 sum = V3(0, 0, 0);
        // A slow but independent reference: corners are matched by exact position, and the break
        // counts a triangle once. At (1, 1, 1), three sides give two triangles each, so the sum is
        // (2, 2, 2) and each component normalises to about 0.577.
        for (int f = 0; f < mesh.faceCount; ++f) {
            for (uint32_t index : mesh.faces[f].indices) {
                const CVector3 q = mesh.vertices[index].position;
                if (q.x == p.x && q.y == p.y && q.z == p.z) {
                    sum = V3(sum.x + faceNormals[f].x, sum.y + faceNormals[f].y, sum.z + faceNormals[f].z);
                    break;
                }
            }
        }
        sum.Normalize();
        ExpectVec(mesh.vertices[i].normal, sum);
        // Pointing out of the cube, into the corner's octant.
        EXPECT_GT(sum.x * p.x, 0.0f);
        EXPECT_GT(sum.y * p.y, 0.0f);
        EXPECT_GT(sum.z * p.z, 0.0f);
    }
}

TEST(Mesh, SmoothingByGroup) {
    // Two triangles that share vertex 0: group 1 faces -z, group 2 faces -y.
    Mesh mesh;
    mesh.Allocate(5, 2);
    // The last point repeats the second, which lets the welded pass below show whether equal
    // positions merge across groups.
    const CVector3 points[] = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1), V3(1, 0, 0)};
    for (int i = 0; i < 5; ++i)
        mesh.vertices[i].position = points[i];
    mesh.faces[0].SetIndices(0, 1, 2);
    mesh.faces[0].group = 1;
    mesh.faces[1].SetIndices(0, 3, 4);
    mesh.faces[1].group = 2;
    mesh.LinkFaces();

    mesh.SmoothNormals(1);
    ExpectVec(mesh.vertices[0].normal, V3(0, 0, -1));
    // No face of group 1 uses vertex 3, so its normal stays zero and its flag is 65535.
    ExpectVec(mesh.vertices[3].normal, V3(0, 0, 0));
    EXPECT_EQ(mesh.vertices[3].flag, 65535);
    mesh.SmoothNormals(2);
    // The shared vertex keeps the normal of the last group smoothed.
    ExpectVec(mesh.vertices[0].normal, V3(0, -1, 0));
    // Vertex 1 belongs to group 1 alone, so the pass for group 2 must leave its earlier normal in
    // place.
    ExpectVec(mesh.vertices[1].normal, V3(0, 0, -1));

    mesh.SmoothAllMaterials();
    ExpectVec(mesh.vertices[0].normal, V3(0, -1, 0));

    // Group 2 (now face 0) is smoothed first, then group 1. Vertex 4 sits where
    // vertex 1 is, but each welded pass touches only the vertices of its group.
    mesh.faces[1].group = 1;
    mesh.faces[0].group = 2;
    mesh.SmoothAllMaterialsWeld();
    ExpectVec(mesh.vertices[0].normal, V3(0, -1, 0));
    ExpectVec(mesh.vertices[1].normal, V3(0, 0, -1));
    ExpectVec(mesh.vertices[4].normal, V3(0, -1, 0));
    EXPECT_EQ(mesh.vertices[4].flag, 1);
}

TEST(Mesh, TransformAddsNormalTranslation) {
    Mesh mesh;
    Triangles(mesh, {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)}, {0});
    mesh.SmoothNormals(-1);
    CMatrix move = Identity();
    move.Translate(1, 2, 3);
    CMatrix turn = Identity();
    turn.Translate(0, 0, 0.5f);
    // The first matrix moves positions, the second is applied to normals with its translation and
    // without renormalising: (0, 0, -1) + (0, 0, 0.5) = (0, 0, -0.5). The source positions stay
    // unchanged.
    mesh.Transform(move, turn);
    ExpectVec(mesh.vertices[1].transformedPosition, V3(2, 2, 3));
    ExpectVec(mesh.vertices[1].transformedNormal, V3(0, 0, -0.5f));
    ExpectVec(mesh.faces[0].transformedNormal, V3(0, 0, -0.5f));
    ExpectVec(mesh.vertices[1].position, V3(1, 0, 0));
}

TEST(Mesh, SegmentHits) {
    // The square (0..1, 0..1) in the plane z = 0, as two triangles.
    Mesh mesh;
    mesh.Allocate(4, 2);
    const CVector3 points[] = {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0)};
    for (int i = 0; i < 4; ++i)
        mesh.vertices[i].position = points[i];
    // The diagonal runs from (0, 0) to (1, 1): (0.8, 0.2) falls in face 0 and (0.2, 0.8) in face
    // 1.
    mesh.SetQuad(0, 0, 1, 2, 3);
    mesh.LinkFaces();
    mesh.SmoothNormals(-1);
    mesh.Transform(Identity(), Identity());

    struct Case {
        const char* name;
        CVector3 s, e;
        bool hit;
        int face;
        float t;
    } cases[] = {
        {"through the first triangle", V3(0.8f, 0.2f, -1), V3(0.8f, 0.2f, 3), true, 0, 0.25f},
        {"through the second triangle", V3(0.2f, 0.8f, 1), V3(0.2f, 0.8f, -1), true, 1, 0.5f},
        {"ends on the plane", V3(0.8f, 0.2f, -1), V3(0.8f, 0.2f, 0), false, -1, 0},
        {"starts on the plane", V3(0.8f, 0.2f, 0), V3(0.8f, 0.2f, 1), false, -1, 0},
        {"both ends on one side", V3(0.5f, 0.5f, 1), V3(0.5f, 0.5f, 2), false, -1, 0},
        {"beside the square", V3(1.5f, 0.5f, -1), V3(1.5f, 0.5f, 1), false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mesh.hitFace = -1;
        // The arguments are the segment's start, its end and a limit point, here set to the start
        // so that it excludes nothing. The hit parameter is the fraction of the way along: from z
        // = -1 to z = 3, the plane z = 0 is at 1/4. A segment that merely touches the plane with
        // an end is no hit.
        bool hit = mesh.HitTest(c.s.x, c.s.y, c.s.z, c.e.x, c.e.y, c.e.z, c.s.x, c.s.y, c.s.z);
        EXPECT_EQ(hit, c.hit);
        if (!c.hit) continue;
        EXPECT_EQ(mesh.hitFace, c.face);
        EXPECT_NEAR(mesh.hitParameter, c.t, 1e-5f);
        EXPECT_NEAR(mesh.hitPoint.z, 0.0f, 1e-5f);
        ExpectVec(mesh.hitNormal, mesh.faces[c.face].transformedNormal);
    }
    // Face numbers at or past faceCount, or below zero, are refused instead of reading outside the
    // array.
    EXPECT_FALSE(mesh.SegmentHitsFace(0, 0, -1, 0, 0, 1, 2));
    EXPECT_FALSE(mesh.SegmentHitsFace(0, 0, -1, 0, 0, 1, -1));
}

TEST(Mesh, HitTestFaceOrderAndLimit) {
    // Face 0 at z = 2 (far), face 1 at z = 1 (near), both crossed by the segment.
    Mesh mesh;
    Triangles(mesh, {V3(0, 0, 2), V3(1, 0, 2), V3(0, 1, 2), V3(0, 0, 1), V3(1, 0, 1), V3(0, 1, 1)}, {0, 0});
    mesh.SmoothNormals(-1);
    mesh.Transform(Identity(), Identity());
    // With the limit at the start: the first face in face order, not the nearest.
    ASSERT_TRUE(mesh.HitTest(0.2f, 0.2f, 0, 0.2f, 0.2f, 4, 0.2f, 0.2f, 0));
    EXPECT_EQ(mesh.hitFace, 0);
    EXPECT_NEAR(mesh.hitPoint.z, 2.0f, 1e-5f);
    // A limit beyond face 0 skips it; face 1 is nearer still, so nothing qualifies,
    // and the record keeps the last face crossed.
    EXPECT_FALSE(mesh.HitTest(0.2f, 0.2f, 0, 0.2f, 0.2f, 4, 0.2f, 0.2f, 3));
    EXPECT_EQ(mesh.hitFace, 1);
    EXPECT_NEAR(mesh.hitPoint.z, 1.0f, 1e-5f);
    // A limit between the two: face 0 (z = 2) lies beyond it.
    ASSERT_TRUE(mesh.HitTest(0.2f, 0.2f, 0, 0.2f, 0.2f, 4, 0.2f, 0.2f, 1.5f));
    EXPECT_EQ(mesh.hitFace, 0);
}

TEST(Mesh, ExtractMaterial) {
    Mesh mesh;
    Triangles(mesh, {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(5, 0, 0), V3(6, 0, 0), V3(5, 1, 0)}, {3, 4});
    mesh.faces[1].texture = 9;
    mesh.faces[1].alpha = 1;
    mesh.vertices[4].SetColor(0.5f, 0.25f, 1, 1);
    mesh.vertices[4].flag = 77;
    mesh.SmoothNormals(-1);
    const char names[] = "first\0second";
    // sizeof counts the inner and the closing terminator, and memcpy is needed because a string
    // copy would stop at the inner one.
    mesh.names = new char[sizeof names];
    std::memcpy(mesh.names, names, sizeof names);

    Mesh part;
    EXPECT_EQ(&mesh.ExtractMaterial(part, 4), &part);
    ASSERT_EQ(part.vertexCount, 3);
    ASSERT_EQ(part.faceCount, 1);
    // The part is renumbered from zero: source vertices 3, 4 and 5 become 0, 1 and 2.
    ExpectVec(part.vertices[0].position, V3(5, 0, 0));
    ExpectVec(part.vertices[1].normal, V3(0, 0, -1));
    EXPECT_EQ(part.vertices[1].colour[1], 0.25f);
    // The flag is not carried over; the source vertex has a non-zero one.
    EXPECT_EQ(part.vertices[1].flag, 0);
    EXPECT_EQ(part.faces[0].indices[2], 2u);
    // The links must point into the part's own array, or they would dangle once the source mesh is
    // freed.
    EXPECT_EQ(part.faces[0].vertices[2], &part.vertices[2]);
    EXPECT_EQ(part.faces[0].texture, 9);
    EXPECT_EQ(part.faces[0].alpha, 1);
    EXPECT_EQ(part.faces[0].group, 4);
    ASSERT_NE(part.names, nullptr);
    EXPECT_STREQ(part.names, "first");

    Mesh empty;
    // A group that no face uses gives an empty mesh.
    mesh.ExtractMaterial(empty, 12);
    EXPECT_EQ(empty.vertexCount, 0);
    EXPECT_EQ(empty.faceCount, 0);
}

TEST(Mesh, FreeAndExtraBlock) {
    Mesh mesh;
    mesh.Allocate(3, 1);
    mesh.skin = new CSkinRecord[3]();
    mesh.frameCount = 2;
    // An array of separately allocated arrays: frameCount must match the number of inner ones,
    // since it is the record of how many there are.
    mesh.frames = new CVector3* [2] { new CVector3[3](), new CVector3[3]() };
    mesh.Free();
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.skin, nullptr);
    EXPECT_EQ(mesh.frames, nullptr);
    EXPECT_EQ(mesh.vertexCount + mesh.faceCount + mesh.frameCount, 0);
    EXPECT_FLOAT_EQ(mesh.extra.factor, 0.3f);
    EXPECT_EQ(mesh.extra.matrices[8].m[15], 1.0f);

    CObject3DExtra extra;
    // The middle slot is null while the last one holds a node with a child, so a walk that stops
    // at the first null would skip that branch.
    extra.tree =
        new CTreeNode{{new CTreeNode{}, nullptr, new CTreeNode{{new CTreeNode{}, nullptr, nullptr}}}};
    extra.buffer.count = 4;
    extra.buffer.data = new uint8_t[4];
    extra.buffer.Free();
    EXPECT_EQ(extra.buffer.data, nullptr);
    EXPECT_EQ(extra.buffer.count, 0);
}

TEST(Mesh, EdgeListFind) {
    // Edges 1 and 2 join the same vertices in opposite directions. Find ignores direction and
    // returns the first match, so both (3, 7) and (7, 3) give 1, and an unknown pair gives -1.
    CEdge edges[] = {{1, 2, 0}, {7, 3, 0}, {3, 7, 0}};
    CEdgeList list{edges, 3};
    struct Case {
        uint32_t a, b;
        int index;
    } cases[] = {{3, 7, 1}, {7, 3, 1}, {2, 1, 0}, {1, 3, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(list.Find(c.a, c.b), c.index);
    CEdgeList empty{nullptr, 0};
    EXPECT_EQ(empty.Find(1, 2), -1);
}

TEST(Mesh, MemStreamReadVec3) {
    const uint8_t bytes[] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x60, 0xC0, 0x01};
    MemStream stream{bytes, sizeof bytes, 0};
    CVector3 v;
    EXPECT_EQ(&MemStream::ReadVec3(stream, v), &v);
    ExpectVec(v, V3(1, 2, -3.5f), 0);
    EXPECT_EQ(stream.position, 12u);
    // One byte left: no read past the end.
    MemStream::ReadVec3(stream, v);
    ExpectVec(v, V3(0, 0, 0), 0);
    EXPECT_EQ(stream.position, sizeof bytes);
}
