/*
 * Builds and works on a triangle mesh whose faces refer to vertices by index. A builder calls
 * Allocate, fills both arrays and runs LinkFaces for the direct pointers; the smoothing methods
 * derive normals from the untransformed positions. Transform writes separate copies, which
 * SegmentHitsFace and HitTest read, leaving their result in the hit fields. Smoothing and
 * ExtractMaterial use the vertex flag as scratch space, so its value does not survive them. The
 * owner has to call Free, as the destructor releases just what extra holds.
 */
#include "engine/Object3D.h"

#include <cmath>
#include <cstring>

namespace {

CVector3 Make(float x, float y, float z) {
    CVector3 v;
    v.Set(x, y, z);
    return v;
}

CVector3 Sub(const CVector3& a, const CVector3& b) {
    return Make(a.x - b.x, a.y - b.y, a.z - b.z);
}

CVector3 Cross(const CVector3& a, const CVector3& b) {
    return Make(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(const CVector3& a, const CVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void AddTo(CVector3& target, const CVector3& v) {
    target.Set(target.x + v.x, target.y + v.y, target.z + v.z);
}

// (v, 1) x M, or v x M plus M's translation row: the same sum.
CVector3 TransformPoint(const CVector3& v, const CMatrix& m) {
    const float* e = m.m;
    return Make(v.x * e[0] + v.y * e[4] + v.z * e[8] + e[12], v.x * e[1] + v.y * e[5] + v.z * e[9] + e[13],
                v.x * e[2] + v.y * e[6] + v.z * e[10] + e[14]);
}

const float kMinEdge = 0.001f;
const float kWeldDistance = 0.00001f;

} // namespace

void CVertex3D::SetColor(float r, float g, float b, float a) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

void CVertex3D::SetTexCoords(float u0, float v0, float u1, float v1) {
    uv0.Set(u0, v0);
    uv1.Set(u1, v1);
}

void CFace3D::SetIndices(uint32_t a, uint32_t b, uint32_t c) {
    indices[0] = a;
    indices[1] = b;
    indices[2] = c;
}

void CCountedBuffer::Free() {
    delete[] static_cast<uint8_t*>(data);
    data = nullptr;
    count = 0;
}

CObject3DExtra::CObject3DExtra() : tree(nullptr), buffer{0, nullptr}, block(nullptr), factor(0.3f) {
    for (CMatrix& matrix : matrices)
        matrix.Identity();
    vector.Set(0.0f, 0.0f, 0.0f);
}

// buffer and block are released as byte arrays, so whatever is stored there has to come from new
// uint8_t[].
CObject3DExtra::~CObject3DExtra() {
    FreeTree(tree);
    tree = nullptr;
    buffer.Free();
    delete[] static_cast<uint8_t*>(block);
    block = nullptr;
}

// A node reachable by two paths would be deleted twice, so the links have to form a tree.
void CObject3DExtra::FreeTree(CTreeNode* node) {
    if (!node) return;
    for (CTreeNode* child : node->children)
        FreeTree(child);
    delete node;
}

CObject3D::CObject3D()
    : vertexCount(0), faceCount(0), vertices(nullptr), faces(nullptr), skin(nullptr), names(nullptr),
      frameCount(0), frames(nullptr), frameNames(nullptr), hitFace(0), hitPoint{0, 0, 0},
      hitParameter(0), hitNormal{0, 0, 0} {}

CObject3D::~CObject3D() {}

CFace3D* CObject3D::Allocate(int newVertexCount, int newFaceCount) {
    if (newVertexCount < 0) newVertexCount = 0;
    if (newFaceCount < 0) newFaceCount = 0;
    vertexCount = newVertexCount;
    faceCount = newFaceCount;
    // Value-initialised, so that a field the builder leaves alone reads as 0.
    vertices = new CVertex3D[vertexCount]();
    faces = new CFace3D[faceCount]();
    return faces;
}

// Guards the methods that follow indices into the vertex array. With vertexCount 0 no index
// passes, so a null vertex array is not reached through a face.
bool CObject3D::FaceIsValid(int face) const {
    if (face < 0 || face >= faceCount || !faces) return false;
    const CFace3D& f = faces[face];
    for (uint32_t index : f.indices) {
        if (index >= uint32_t(vertexCount)) return false;
    }
    return true;
}

// The pointers aim into the current vertex array, so this has to run again when the array is
// replaced or an index changes. An index out of range gives null.
void CObject3D::LinkFaces() {
    for (int f = 0; f < faceCount; ++f) {
        for (int k = 0; k < 3; ++k) {
            uint32_t index = faces[f].indices[k];
            faces[f].vertices[k] = index < uint32_t(vertexCount) ? &vertices[index] : nullptr;
        }
    }
}

// The triangles share the diagonal a to c and run the same way round, so on a flat convex quad
// their normals agree. Without a face f + 1 nothing changes. The linked vertex pointers are left
// as they were.
void CObject3D::SetQuad(int f, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (f < 0 || f + 1 >= faceCount) return;
    CFace3D& first = faces[f];
    CFace3D& second = faces[f + 1];
    first.SetIndices(a, b, c);
    second.SetIndices(a, c, d);
    first.group = 0;
    second.group = 0;
    first.uv[0].Set(0, 0);
    first.uv[1].Set(1, 0);
    first.uv[2].Set(1, 1);
    second.uv[0].Set(0, 0);
    second.uv[1].Set(1, 1);
    second.uv[2].Set(0, 1);
}

// Reads the originals and writes the copies, so repeated calls do not add up. Normals are not
// brought back to length 1, and a translation row other than zero in normalMatrix would shift
// them.
void CObject3D::Transform(CMatrix positionMatrix, CMatrix normalMatrix) {
    for (int i = 0; i < vertexCount; ++i) {
        vertices[i].transformedPosition = TransformPoint(vertices[i].position, positionMatrix);
        vertices[i].transformedNormal = TransformPoint(vertices[i].normal, normalMatrix);
    }
    for (int f = 0; f < faceCount; ++f)
        faces[f].transformedNormal = TransformPoint(faces[f].normal, normalMatrix);
}

bool CObject3D::SegmentHitsFace(float sx, float sy, float sz, float ex, float ey, float ez, int face) {
    if (!FaceIsValid(face)) return false;
    const CFace3D& f = faces[face];
    const CVector3 corners[3] = {vertices[f.indices[0]].transformedPosition,
                                 vertices[f.indices[1]].transformedPosition,
                                 vertices[f.indices[2]].transformedPosition};
    const CVector3& n = f.transformedNormal;
    CVector3 s = Make(sx, sy, sz);
    CVector3 e = Make(ex, ey, ez);
    float ds = Dot(n, Sub(s, corners[0]));
    float de = Dot(n, Sub(e, corners[0]));
    // Both ends on one side, or an end on the plane: no crossing.
    if (!(ds * de < 0.0f)) return false;
    // The signs of ds and de differ here, so the divisor is not 0. With ds = 2 and de = -6, t = -2
    // / -8 = 0.25, a quarter of the way from start to end.
    float t = -ds / (de - ds);
    CVector3 h = Make(s.x * (1 - t) + e.x * t, s.y * (1 - t) + e.y * t, s.z * (1 - t) + e.z * t);
    for (int k = 0; k < 3; ++k) {
        const CVector3& start = corners[k];
        const CVector3& end = corners[(k + 1) % 3];
        // Relies on the direction FaceNormal gives: corners (0,0,0), (1,0,0), (0,1,0) have the
        // normal (0,0,-1). On the first edge the point (0.25,0.25,0) gives 0.25 and stays, while
        // (0.25,-0.25,0) gives -0.25 and is rejected. A point exactly on an edge counts as inside.
        if (Dot(Cross(Sub(h, start), Sub(end, start)), n) < 0.0f) return false;
    }
    hitPoint = h;
    hitParameter = t;
    hitNormal = n;
    return true;
}

// Tries the faces in index order and stops at the first one hit farther from the start than (lx,
// ly, lz) lies, which need not be the nearest such face. A closer hit does not end the search but
// still overwrites the hit fields, so after false they hold no result.
bool CObject3D::HitTest(float sx, float sy, float sz, float ex, float ey, float ez, float lx, float ly,
                        float lz) {
    CVector3 s = Make(sx, sy, sz);
    float limit = Sub(Make(lx, ly, lz), s).Length();
    for (int f = 0; f < faceCount; ++f) {
        if (!SegmentHitsFace(sx, sy, sz, ex, ey, ez, f)) continue;
        hitFace = f;
        if (limit < Sub(hitPoint, s).Length()) return true;
    }
    return false;
}

// Besides setting the face's normal this adds it to the three vertices, so PrepareSmoothing has to
// clear the sums first and NormalizeVertexNormals has to follow. On failure the old face normal
// stays; SmoothNormals then zeroes it.
bool CObject3D::FaceNormal(int face) {
    if (!FaceIsValid(face)) return false;
    CFace3D& f = faces[face];
    const CVector3 v[3] = {vertices[f.indices[0]].position, vertices[f.indices[1]].position,
                           vertices[f.indices[2]].position};
    for (int corner = 0; corner < 3; ++corner) {
        CVector3 e1 = Sub(v[(corner + 1) % 3], v[corner]);
        CVector3 e2 = Sub(v[(corner + 2) % 3], v[corner]);
        // When corners 0 and 1 nearly coincide, both have a short edge, but the two edges at
        // corner 2 can still be long enough to give the normal.
        if (e1.Length() < kMinEdge || e2.Length() < kMinEdge) continue;
        CVector3 n = Cross(e2, e1);
        n.Normalize();
        if (n.Length() < kMinEdge) continue;
        f.normal = n;
        for (uint32_t index : f.indices) {
            AddTo(vertices[index].normal, n);
            ++vertices[index].flag;
        }
        return true;
    }
    return false;
}

// The flags say which vertices take part (0) and those that do will sum
// their normals afresh; vertices of other groups keep theirs.
void CObject3D::PrepareSmoothing(int group) {
    for (int i = 0; i < vertexCount; ++i)
        vertices[i].flag = group == -1 ? 0 : 65535;
    if (group != -1) {
        for (int f = 0; f < faceCount; ++f) {
            if (faces[f].group != group || !FaceIsValid(f)) continue;
            for (uint32_t index : faces[f].indices)
                vertices[index].flag = 0;
        }
    }
    for (int i = 0; i < vertexCount; ++i) {
        if (vertices[i].flag == 0) vertices[i].normal.Set(0, 0, 0);
    }
}

void CObject3D::NormalizeVertexNormals() {
    for (int i = 0; i < vertexCount; ++i) {
        if (vertices[i].normal.Length() > 0.0f) vertices[i].normal.Normalize();
    }
}

void CObject3D::SmoothNormals(int group) {
    PrepareSmoothing(group);
    for (int f = 0; f < faceCount; ++f) {
        if (group != -1 && faces[f].group != group) continue;
        if (!FaceNormal(f)) faces[f].normal.Set(0, 0, 0);
    }
    NormalizeVertexNormals();
}

void CObject3D::SmoothNormalsWeld(int group) {
    PrepareSmoothing(group);
    // Membership is kept in mark because flag is counted up while the normals are summed.
    for (int i = 0; i < vertexCount; ++i)
        vertices[i].mark = 0;
    for (int f = 0; f < faceCount; ++f) {
        if ((group != -1 && faces[f].group != group) || !FaceIsValid(f)) continue;
        for (uint32_t index : faces[f].indices)
            vertices[index].mark = 1;
    }
    for (int f = 0; f < faceCount; ++f) {
        if ((group != -1 && faces[f].group != group) || !FaceIsValid(f)) continue;
        CFace3D& face = faces[f];
        const CVector3 v[3] = {vertices[face.indices[0]].position, vertices[face.indices[1]].position,
                               vertices[face.indices[2]].position};
        CVector3 n = Cross(Sub(v[2], v[0]), Sub(v[1], v[0]));
        n.Normalize();
        face.normal = n;
        // Welded copies of a corner (same place, other texture coordinates)
        // all share the normal of every face around that place.
        for (int i = 0; i < vertexCount; ++i) {
            CVertex3D& vertex = vertices[i];
            if (vertex.mark != 1) continue;
            for (const CVector3& corner : v) {
                if (Sub(vertex.position, corner).Length() < kWeldDistance) {
                    // Leaving after the first matching corner adds the normal once, even when two
                    // corners of the face lie within the weld distance of this vertex.
                    AddTo(vertex.normal, n);
                    ++vertex.flag;
                    break;
                }
            }
        }
    }
    NormalizeVertexNormals();
}

// Runs the method once per different group number, in order of first appearance: groups 3, 5, 3, 5
// give one call for 3 and one for 5. A vertex used by both ends with the normal of the later
// group, because PrepareSmoothing clears it again.
static void ForEachGroup(CObject3D& mesh, void (CObject3D::*smooth)(int)) {
    for (int f = 0; f < mesh.faceCount; ++f) {
        int group = mesh.faces[f].group;
        bool seen = false;
        for (int earlier = 0; earlier < f && !seen; ++earlier)
            seen = mesh.faces[earlier].group == group;
        if (!seen) (mesh.*smooth)(group);
    }
}

void CObject3D::SmoothAllMaterials() {
    ForEachGroup(*this, &CObject3D::SmoothNormals);
}

void CObject3D::SmoothAllMaterialsWeld() {
    ForEachGroup(*this, &CObject3D::SmoothNormalsWeld);
}

// Counts first and copies second; both passes over the faces use the same test, which keeps next
// below groupFaces. Fields not copied read as 0 from Allocate, so out needs its own Transform
// before picking. out has to be another mesh without arrays, since its pointers are overwritten.
CObject3D& CObject3D::ExtractMaterial(CObject3D& out, int group) {
    for (int i = 0; i < vertexCount; ++i)
        vertices[i].flag = 0;
    int groupFaces = 0;
    for (int f = 0; f < faceCount; ++f) {
        if (faces[f].group != group || !FaceIsValid(f)) continue;
        ++groupFaces;
        for (uint32_t index : faces[f].indices)
            vertices[index].flag = 1;
    }
    // New numbers of the flagged vertices, in their order.
    uint32_t* renumber = new uint32_t[vertexCount > 0 ? vertexCount : 1];
    int kept = 0;
    // Flags 1, 0, 1, 1 give the numbers 0, 0, 1, 2 and kept = 3; the 0 of the unused vertex is not
    // read.
    for (int i = 0; i < vertexCount; ++i)
        renumber[i] = vertices[i].flag ? uint32_t(kept++) : 0;

    out.Allocate(kept, groupFaces);
    for (int i = 0; i < vertexCount; ++i) {
        if (!vertices[i].flag) continue;
        const CVertex3D& from = vertices[i];
        CVertex3D& to = out.vertices[renumber[i]];
        to.position = from.position;
        to.normal = from.normal;
        to.uv0 = from.uv0;
        to.uv1 = from.uv1;
        std::memcpy(to.colour, from.colour, sizeof to.colour);
        std::memcpy(to.weights, from.weights, sizeof to.weights);
        std::memcpy(to.blendIndices, from.blendIndices, sizeof to.blendIndices);
    }
    int next = 0;
    for (int f = 0; f < faceCount; ++f) {
        if (faces[f].group != group || !FaceIsValid(f)) continue;
        const CFace3D& from = faces[f];
        CFace3D& to = out.faces[next++];
        to.SetIndices(renumber[from.indices[0]], renumber[from.indices[1]], renumber[from.indices[2]]);
        to.normal = from.normal;
        for (int k = 0; k < 3; ++k)
            to.uv[k] = from.uv[k];
        to.group = from.group;
        to.texture = from.texture;
        to.texture2 = from.texture2;
        to.alpha = from.alpha;
    }
    delete[] renumber;
    out.LinkFaces();

    out.names = nullptr;
    if (names) {
        size_t length = std::strlen(names) + 1;
        out.names = new char[length];
        std::memcpy(out.names, names, length);
    }
    return out;
}

// Pointers and counts are reset, so a second call finds nothing to delete and the mesh can be
// allocated again. extra is not touched; its own destructor releases it.
void CObject3D::Free() {
    delete[] vertices;
    delete[] faces;
    delete[] skin;
    for (int i = 0; i < frameCount; ++i)
        delete[](frames ? frames[i] : nullptr);
    delete[] frames;
    delete[] frameNames;
    delete[] names;
    vertices = nullptr;
    faces = nullptr;
    skin = nullptr;
    frames = nullptr;
    frameNames = nullptr;
    names = nullptr;
    vertexCount = 0;
    faceCount = 0;
    frameCount = 0;
}

int CEdgeList::Find(uint32_t a, uint32_t b) const {
    for (int i = 0; i < count; ++i) {
        if ((edges[i].a == a && edges[i].b == b) || (edges[i].a == b && edges[i].b == a)) return i;
    }
    return -1;
}

CVector3& MemStream::ReadVec3(MemStream& stream, CVector3& out) {
    // The position is compared before the subtraction because size_t would wrap below zero. With
    // size 20 and position 12 just 8 bytes are left, so the result is zero and the position
    // becomes 20.
    if (!stream.data || stream.position > stream.size || stream.size - stream.position < 12) {
        out.Set(0, 0, 0);
        stream.position = stream.size;
        return out;
    }
    float values[3];
    for (int k = 0; k < 3; ++k) {
        const uint8_t* p = stream.data + stream.position + 4 * k;
        uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        std::memcpy(&values[k], &bits, 4);
    }
    stream.position += 12;
    out.Set(values[0], values[1], values[2]);
    return out;
}
