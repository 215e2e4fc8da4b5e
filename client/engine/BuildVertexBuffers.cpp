// Meshes into draw objects whose faces are sorted into ranges by texture and
// transparency.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/Object3D.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"

namespace {

// The length of KeyNode's array; Group clamps to it, so its result can index that array directly.
const int kGroups = 8;

// Range keys: the face's texture, the second texture number, the second
// lightmap's texture and the alpha, in that order of significance. Twelve
// bits a texture field hold every texture number (0 to 2047) and the sum of
// two, so that faces share a range only when all their numbers match; the
// order of keys is that of the 10-bit fields whenever the numbers fit them.
const int kTextureShift = 26, kSecondShift = 14, kThirdShift = 2;
// Twelve ones, so a field holds 0 to 4095 and the sum of two numbers up to 2047 still fits. The
// top field ends at bit 37, which is why keys are 64 bits wide. Texture 5, second 3, third 0 and
// alpha 1 give 335544320 + 49152 + 1 = 335593473.
const uint64_t kField = 0xFFF;

// The faces that share one key, as face numbers in mesh order, with a list for each group.
struct KeyNode {
    std::vector<int> faces[kGroups];
};

int Group(const CFace3D& f) {
    return std::min(std::max(f.group, 0), kGroups - 1);
}

} // namespace

// Without a table, lightmap numbers are looked up in the renderer's own list.
CVertexBuffer* CRenderer::CreateVertexBuffers(CObject3D* mesh, uint32_t flags) {
    return BuildVertexBuffers(mesh, flags, nullptr);
}

// Works in four steps: choose the buffer's vertices, fill them, sort the faces by key, then write
// the indices range by range. Returns null for a mesh without faces or vertices, for too many
// vertices and for a face index out of range. On success the caller receives the new object.
CVertexBuffer* CRenderer::BuildVertexBuffers(CObject3D* mesh, uint32_t flags, CLightmap* table) {
    if (!mesh || mesh->faceCount <= 0 || !mesh->faces || !mesh->vertices) return nullptr;
    // This flag takes the mesh's vertices one to one and ignores the face groups; it is removed
    // from the flags stored in the object.
    const bool shared = (flags & 0x800000u) != 0;
    const int faces = mesh->faceCount;
    // Face groups outside 0..7 count as the nearest of them.
    int highest = 0;
    if (!shared)
        for (int f = 0; f < faces; ++f)
            highest = std::max(highest, Group(mesh->faces[f]));
    const int groups = shared ? 1 : highest + 1;

    // Buffer vertex of each mesh vertex, per group.
    std::vector<std::vector<int>> map(static_cast<size_t>(groups));
    std::vector<int> source; // mesh vertex of each buffer vertex
    if (shared) {
        source.resize(static_cast<size_t>(mesh->vertexCount));
        for (int i = 0; i < mesh->vertexCount; ++i)
            source[static_cast<size_t>(i)] = i;
    } else {
        // Each group gets its own run of vertices, so a vertex used by two groups is stored twice,
        // and one used by no face is left out. With group 0 using 0, 1, 2 and group 1 using 1, 2,
        // 3, source becomes 0, 1, 2, 1, 2, 3 and map[1][1] is 3.
        for (int g = 0; g < groups; ++g) {
            std::vector<int>& m = map[static_cast<size_t>(g)];
            m.assign(static_cast<size_t>(mesh->vertexCount), -1);
            std::vector<char> used(static_cast<size_t>(mesh->vertexCount), 0);
            for (int f = 0; f < faces; ++f) {
                if (Group(mesh->faces[f]) != g) continue;
                // Indices out of range are skipped to keep the writes to used in bounds; the check
                // further down then rejects the mesh.
                for (uint32_t i : mesh->faces[f].indices)
                    if (i < static_cast<uint32_t>(mesh->vertexCount)) used[i] = 1;
            }
            for (int i = 0; i < mesh->vertexCount; ++i) {
                if (!used[static_cast<size_t>(i)]) continue;
                m[static_cast<size_t>(i)] = static_cast<int>(source.size());
                source.push_back(i);
            }
        }
    }
    // 16-bit indices name at most 65536 vertices: a mesh that needs more
    // makes no object instead of one whose indices wrap.
    if (source.size() > 65536 || source.empty()) return nullptr;
    // Runs before the object is allocated, so a bad index returns with nothing to free. The
    // bufferVertex lookups rely on it.
    for (int f = 0; f < faces; ++f)
        for (uint32_t i : mesh->faces[f].indices)
            if (i >= static_cast<uint32_t>(mesh->vertexCount)) return nullptr;

    CVertexBuffer* object = new CVertexBuffer();
    object->SetRenderer(this);
    object->flags = flags & ~0x800000u;
    const int vertices = static_cast<int>(source.size());
    // Leads from a buffer vertex back to its mesh vertex; the array is handed to the object and
    // not freed here.
    if (flags & kVbKeepVertexMap) {
        object->vertexMap = new uint32_t[source.size()];
        for (size_t i = 0; i < source.size(); ++i)
            object->vertexMap[i] = static_cast<uint32_t>(source[i]);
    }
    // Three indices a face are exact: each face lands in one list of one key and is written once.
    object->CreateSimple(vertices, 3 * faces);
    // The vertices stay locked through the face loop as well, because it writes the coordinates
    // that depend on faces.
    object->LockVertices();
    for (int b = 0; b < vertices; ++b) {
        const CVertex3D& v = mesh->vertices[source[static_cast<size_t>(b)]];
        // This layout takes colour, position and the first coordinates only, then skips the rest;
        // a shared buffer gets white in place of the vertex colours.
        if ((flags & kVbThreeSets) && !(flags & kVbHandedness)) {
            if (shared)
                object->SetDiffuse(b, 1.0f, 1.0f, 1.0f);
            else
                object->SetDiffuse(b, v.colour[0], v.colour[1], v.colour[2]);
            object->SetPosition(b, v.position.x, v.position.y, v.position.z);
            object->SetTexCoord0(b, v.uv0.u, v.uv0.v);
            continue;
        }
        if (flags & kVbDiffuse) object->SetDiffuseAlpha(b, v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
        if (flags & kVbNormal) {
            const CVector3& n = (flags & kVbTransformed) ? v.transformedNormal : v.normal;
            object->SetNormal(b, n.x, n.y, n.z);
        }
        const CVector3& p = (flags & kVbTransformed) ? v.transformedPosition : v.position;
        object->SetPosition(b, p.x, p.y, p.z);
        if (flags & kVbUv) object->SetTexCoord0(b, v.uv0.u, v.uv0.v);
        if (flags & kVbUv1) object->SetTexCoord1(b, v.uv1.u, v.uv1.v);
        if (flags & kVbBlended) {
            for (int j = 0; j < 4; ++j) {
                object->SetBlendWeight(b, j, v.weights[j]);
                object->SetBlendIndex(b, j, v.blendIndices[j]);
            }
        }
    }

    // Never yields -1: every corner of a face was marked as used in that face's own group.
    auto bufferVertex = [&](int face, int corner) {
        const CFace3D& f = mesh->faces[face];
        const int i = static_cast<int>(f.indices[corner]);
        return shared ? i : map[static_cast<size_t>(Group(f))][static_cast<size_t>(i)];
    };
    // The texture number of a face's lightmap record. No operation fills the
    // records' atlas places, so lightmapped faces get zero coordinates.
    auto lightmapTexture = [&](const CFace3D& f) -> int {
        if (table) {
            // An out-of-range number falls back to record 0, so a table needs at least one record.
            // The limit is the renderer's lightmap count, which the table has to match.
            const int n = f.lightmap >= 0 && f.lightmap < lightmaps.count ? f.lightmap : 0;
            return table[n].texture;
        }
        if (f.lightmap < 0 || f.lightmap >= lightmaps.count) return 0;
        CLinkedList<CLightmap>::Node* node = lightmaps.At(f.lightmap);
        return node ? node->record.texture : 0;
    };

    CLinkedList<KeyNode*> keys;
    for (int f = 0; f < faces; ++f) {
        const CFace3D& face = mesh->faces[f];
        if (flags & (kVbFormat6 | kVbThreeSets)) {
            for (int k = 0; k < 3; ++k) {
                if (flags & kVbFormat6) object->SetTexCoord1(bufferVertex(f, k), 0.0f, 0.0f);
                if (flags & kVbThreeSets) object->SetTexCoord2(bufferVertex(f, k), 0.0f, 0.0f);
            }
        }
        if (flags & kVbHandedness) {
            const CVector2 *a = &face.uv[0], *b = &face.uv[1], *c = &face.uv[2];
            // Twice the signed area of the triangle in texture space. Corners (0,0), (1,0), (0,1)
            // give 1 and so s = 1; swapping the last two gives -1, as does an area of zero. A
            // vertex shared by several faces keeps the sign of the last one.
            const float cross = (b->u - a->u) * (c->v - a->v) - (b->v - a->v) * (c->u - a->u);
            const float s = cross > 0.0f ? 1.0f : -1.0f;
            for (int k = 0; k < 3; ++k)
                object->SetTexCoord3(bufferVertex(f, k), s, 1.0f);
        }
        uint64_t second = 0;
        if (flags & (kVbUv1 | kVbSecondTexture | 0x10000u)) second = face.texture2;
        // Adds to the second texture number, so 3 and a lightmap texture of 40 are keyed as 43.
        // The max stops a negative number from turning into a huge unsigned one.
        if (flags & kVbFormat6) second += static_cast<uint64_t>(std::max(lightmapTexture(face), 0));
        uint64_t third = 0;
        if (flags & kVbThreeSets) third = static_cast<uint64_t>(std::max(lightmapTexture(face), 0));
        const uint64_t key = (static_cast<uint64_t>(face.texture & kField) << kTextureShift) |
                             ((second & kField) << kSecondShift) | ((third & kField) << kThirdShift) |
                             (face.alpha & 3u);
        CLinkedList<KeyNode*>::Node* node = keys.FindOrAdd(key);
        // A null record means the key is new; the final loop frees what is allocated here.
        if (!node->record) node->record = new KeyNode();
        node->record->faces[shared ? 0 : Group(face)].push_back(f);
    }
    object->UnlockVertices();
    object->LockIndices();

    int triangles = 0;
    // Each pair of key and group that has faces becomes one range, and the triangle count runs on
    // across them: two faces in the first range give indices 0 to 6, and the next range starts at
    // 6.
    for (CLinkedList<KeyNode*>::Node* node = keys.head; node; node = node->next) {
        for (int g = 0; g < groups; ++g) {
            const std::vector<int>& list = node->record->faces[g];
            if (list.empty()) continue;
            CDrawRange* r = object->ranges.Append();
            r->firstIndex = 3 * triangles;
            int lowest = vertices, top = -1;
            for (int f : list) {
                int v[3];
                for (int k = 0; k < 3; ++k) {
                    v[k] = bufferVertex(f, k);
                    lowest = std::min(lowest, v[k]);
                    top = std::max(top, v[k]);
                }
                // The casts lose nothing, as the buffer was limited to 65536 vertices above.
                object->SetTriangle(triangles++, static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]),
                                    static_cast<uint16_t>(v[2]));
            }
            r->endIndex = 3 * triangles;
            // The start is widened by one vertex and the end is exclusive, both clamped to the
            // buffer: vertices 5 to 9 of 20 give 4 and 10.
            r->minVertex = std::max(lowest - 1, 0);
            r->vertexEnd = std::min(top + 1, vertices);
            const uint64_t key = node->key;
            const int16_t second = static_cast<int16_t>((key >> kSecondShift) & kField);
            r->texture0 = static_cast<int16_t>((key >> kTextureShift) & kField);
            // The key does not tell which numbers went into its second field, so the flags decide
            // which texture slots receive it.
            r->texture1 = (flags & (kVbUv1 | kVbSecondTexture | 0x10000u)) ? second : 0;
            r->texture2 = (flags & kVbFormat6) ? second : 0;
            r->texture3 = static_cast<int16_t>((key >> kThirdShift) & kField);
            r->layer = static_cast<int16_t>(key & 3u);
        }
        delete node->record;
        node->record = nullptr;
    }
    object->UnlockIndices();
    object->drawByRanges = 1;
    return object;
}
