#pragma once
// The engine's triangle mesh: vertex and face arrays with the operations that
// build a mesh by hand, transform it, compute normals, pick it with a segment
// and split out the faces of one group.
#include <cstddef>
#include <cstdint>

#include "engine/Math3D.h"

struct CVertex3D {
    // Scratch mark and counter of the normal and extraction operations; the
    // scene loader keeps a texture index in it.
    uint16_t flag;
    // Scratch mark of the welded smoothing.
    uint16_t mark;
    CVector3 position;
    CVector3 transformedPosition;
    CVector3 normal;
    CVector3 transformedNormal;
    CVector2 uv0;
    CVector2 uv1;
    float colour[4];
    float weights[4];
    uint8_t blendIndices[4];

    void SetColor(float r, float g, float b, float a);
    void SetTexCoords(float u0, float v0, float u1, float v1);
};

struct CFace3D {
    uint32_t indices[3];
    // The same three vertices, set by `CObject3D::LinkFaces`.
    CVertex3D* vertices[3];
    CVector3 normal;
    CVector3 transformedNormal;
    CVector2 uv[3];
    // The face's own colour follows its corner coordinates: the triangle
    // drawing of the start-up logo reads it.
    float colour[4];
    // Smoothing group or material number.
    int32_t group;
    uint16_t texture;
    uint16_t texture2;
    int32_t lightmap;
    // 1 when the face's texture has an alpha channel.
    uint8_t alpha;

    void SetIndices(uint32_t a, uint32_t b, uint32_t c);
};

// One bone's pull on a skinned vertex.
struct CSkinInfluence {
    CVector3 offset;
    float weight;
    uint16_t bone;
    uint16_t secondBone;
};

struct CSkinRecord {
    uint16_t count;
    CSkinInfluence influences[32];
};

struct CTreeNode {
    CTreeNode* children[3];
};

struct CCountedBuffer {
    int32_t count;
    void* data;

    void Free();
};

class CObject3DExtra {
  public:
    CObject3DExtra();
    ~CObject3DExtra();
    CObject3DExtra(const CObject3DExtra&) = delete;
    CObject3DExtra& operator=(const CObject3DExtra&) = delete;

    static void FreeTree(CTreeNode* node);

    CTreeNode* tree;
    CCountedBuffer buffer;
    void* block;
    CMatrix matrices[9];
    CVector3 vector;
    float factor;
};

class CObject3D {
  public:
    CObject3D();
    ~CObject3D();
    // A mesh owns its arrays; copies would free them twice.
    CObject3D(const CObject3D&) = delete;
    CObject3D& operator=(const CObject3D&) = delete;

    // Allocates both arrays and stores the counts; returns the faces. Arrays
    // held before are not released: a caller that reuses a mesh frees it first.
    CFace3D* Allocate(int vertexCount, int faceCount);
    void LinkFaces();
    // Faces f and f + 1 become the two triangles of the quad a, b, c, d.
    void SetQuad(int f, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    // Positions by P; normals by N plus N's translation row.
    void Transform(CMatrix positionMatrix, CMatrix normalMatrix);
    // Works on transformed data: run `Transform` first.
    bool SegmentHitsFace(float sx, float sy, float sz, float ex, float ey, float ez, int face);
    bool HitTest(float sx, float sy, float sz, float ex, float ey, float ez, float lx, float ly, float lz);
    bool FaceNormal(int face);
    // group -1 smooths every face.
    void SmoothNormals(int group);
    void SmoothNormalsWeld(int group);
    void SmoothAllMaterials();
    void SmoothAllMaterialsWeld();
    // Copies the faces of one group and the vertices they use into `out`,
    // which the caller owns from then on.
    CObject3D& ExtractMaterial(CObject3D& out, int group);
    void Free();

    int vertexCount;
    int faceCount;
    CVertex3D* vertices;
    CFace3D* faces;
    // One per vertex; filled by the scene loader only.
    CSkinRecord* skin;
    CObject3DExtra extra;
    // NUL-separated names read from a scene file; null when absent.
    char* names;
    // Vertex frames added by the scene loader: frameCount arrays of one
    // position per vertex, and the block of their names.
    int frameCount;
    CVector3** frames;
    char* frameNames;

    int hitFace;
    CVector3 hitPoint;
    float hitParameter;
    CVector3 hitNormal;

  private:
    bool FaceIsValid(int face) const;
    void PrepareSmoothing(int group);
    void NormalizeVertexNormals();
};

struct CEdge {
    uint32_t a;
    uint32_t b;
    uint32_t reserved;
};

struct CEdgeList {
    CEdge* edges;
    int count;

    // The first edge (a, b) or (b, a); -1 when there is none.
    int Find(uint32_t a, uint32_t b) const;
};

// The scene loader's memory stream.
struct MemStream {
    const uint8_t* data;
    size_t size;
    size_t position;

    // Three little-endian floats. A read past the end gives (0, 0, 0) and
    // leaves the position at the end.
    static CVector3& ReadVec3(MemStream& stream, CVector3& out);
};
