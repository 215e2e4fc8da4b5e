/*
 * Fills a scene from a file or memory, makes its textures, poses its node tree and has the
 * renderer build draw objects. The readers hand whole records to a sink, which appends materials
 * and textures in order and finds or adds nodes by identifier. Faces point at materials, and
 * materials at textures, by list position until LoadTextures writes renderer numbers into the
 * faces. The expected order is load, LoadTextures, BuildBuffers, then SetFrame for each pose;
 * BuildBuffers uses the face textures and second-texture mark that LoadTextures leaves. The scene
 * owns its nodes, meshes, keys and draw objects, and Release frees them.
 */
#include "engine/Scene.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/Png.h"
#include "engine/Renderer.h"
#include "engine/SceneFile.h"
#include "engine/VertexBuffer.h"
#include "platform/os/Path.h"

namespace {

// The caller owns the copy and frees it with delete[]. The text must not be null; the extra byte
// carries the terminating zero.
char* CopyText(const char* text) {
    size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

CMatrix IdentityMatrix() {
    CMatrix m;
    m.Identity();
    return m;
}

CMatrix Product(const CMatrix& a, const CMatrix& b) {
    CMatrix out;
    MatrixMultiply(&out, &a, &b);
    return out;
}

CMatrix Inverse(const CMatrix& m) {
    CMatrix out;
    out.Invert(m);
    return out;
}

CMatrix TranslationOf(const CVector3& p) {
    CMatrix m;
    m.Identity();
    m.Translate(p.x, p.y, p.z);
    return m;
}

CMatrix RotationOf(const CQuaternion& q) {
    CMatrix m;
    m.Identity();
    m.RotateQuaternion2(q.w, q.x, q.y, q.z);
    return m;
}

// The point (x, y, z, 1) times the matrix.
CVector3 PointTimes(const CVector3& p, const CMatrix& m) {
    // A row vector times the matrix, so the translation sits in m[12] to m[14]: an identity matrix
    // with m[12] = 5 takes (1, 2, 3) to (6, 2, 3). There is no divide by a fourth component, so
    // the matrix must be affine. Normals may go through here too, provided the matrix has no
    // translation.
    CVector3 out;
    out.x = p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12];
    out.y = p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13];
    out.z = p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14];
    return out;
}

// Textures keep the owner tag by pointer, and may outlive the scene that
// made them: the tags are kept for the life of the program.
const char* InternedTag(const char* tag) {
    // A std::set never moves its elements, so a pointer given out earlier stays valid while later
    // tags are inserted, and equal tags share one pointer.
    static std::set<std::string> tags;
    return tags.insert(tag).first->c_str();
}

// The part of a file name after its last "\" or "/".
const char* BaseName(const char* name) {
    // A name without a separator comes back whole, and one that ends in a separator gives an empty
    // string. The result points into the argument and lives as long as it does.
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    return base;
}

// Each key holds its rotation and position through raw pointers, so they are deleted while the
// entries can still be walked. Either may be null, as AddKey leaves them.
void FreeKeyParts(CLinkedList<CSceneKey>& keys) {
    for (auto* entry = keys.head; entry; entry = entry->next) {
        delete entry->record.rotation;
        delete entry->record.position;
    }
    keys.Clear();
}

} // namespace

// ---- nodes ----

CSceneNode::CSceneNode()
    : name(nullptr), flags(0), parentId(-1), mesh(nullptr), buffers(nullptr), restPosition{0, 0, 0},
      restRotation{1, 0, 0, 0}, restScale{1, 1, 1}, pivotPosition{0, 0, 0}, pivotQuaternion{1, 0, 0, 0},
      pivotScale{1, 1, 1}, level(0), secondTexture(0), id(0), next(nullptr), previous(nullptr) {
    for (CMatrix* m : {&animTranslation, &animRotation, &pivotTranslation, &pivotRotation, &restLocal, &restWorld,
                       &animWorld, &animWorldRotation})
        m->Identity();
}

// The draw object is not freed here: Release calls ReleaseBuffers before it deletes the nodes, and
// any new path that deletes a node must do the same.
CSceneNode::~CSceneNode() {
    delete[] name;
    FreeKeyParts(keys);
    if (mesh) FreeSceneMesh(mesh);
}

// Does not check whether the frame already has a key, so look it up with FindKey first. The null
// rotation tells the sink that the pair of values is still to be allocated. The index keeps
// pointers to the list's own records.
CSceneKey* CSceneNode::AddKey(uint32_t frame) {
    CSceneKey* key = keys.Append();
    key->rotation = nullptr;
    key->position = nullptr;
    key->frame = frame;
    keyIndex.emplace(frame, key);
    return key;
}

CSceneKey* CSceneNode::FindKey(uint32_t frame) {
    auto found = keyIndex.find(frame);
    return found == keyIndex.end() ? nullptr : found->second;
}

// ---- loading ----

// Turns each whole record into the scene's lists and nodes.
class CSceneLoadSink : public CSceneRecordSink {
  public:
    explicit CSceneLoadSink(VUR3D& scene) : scene(scene) {}

    void Material(const CSceneMaterial& m) override {
        CSceneMaterialRecord* record = scene.materials.Append();
        record->texture = m.texture;
        record->texture2 = m.texture2;
        std::memcpy(record->ambient, m.ambient, sizeof record->ambient);
        std::memcpy(record->diffuse, m.diffuse, sizeof record->diffuse);
        std::memcpy(record->specular, m.specular, sizeof record->specular);
        // -1 means that no white texture belongs to this material; LoadTextures tests for it when
        // it picks a face's fallback.
        record->whiteTexture = -1;
    }

    void Texture(const char* fileName, const float* matrix) override {
        CSceneTextureRecord* record = scene.textures.Append();
        record->fileName = CopyText(fileName);
        // -1 until LoadTextures makes the texture; the record's place in the list, not this
        // number, is what materials refer to.
        record->textureId = -1;
        record->hasAlpha = 0;
        if (matrix)
            std::memcpy(record->matrix, matrix, sizeof record->matrix);
        else
            std::memcpy(record->matrix, IdentityMatrix().m, sizeof record->matrix);
    }

    // Records may come in any order, since FindNode adds a blank node when a mesh or keys arrive
    // first. A second record for the same identifier overwrites the header values but leaves the
    // mesh and keys in place.
    void Node(uint32_t id, uint32_t flags, const CSceneNodeHeader& h) override {
        CSceneNode* node = scene.FindNode(id);
        node->flags = flags;
        delete[] node->name;
        node->name = CopyText(h.name);
        node->parentId = h.parentId;
        node->restPosition = h.restPosition;
        node->restRotation = h.restRotation;
        node->restScale = h.restScale;
        node->pivotPosition = h.pivotPosition;
        node->pivotQuaternion = h.pivotRotation;
        node->pivotScale = h.pivotScale;
    }

    // The node takes ownership of the mesh. The weldNormals choice is read here, so it has to be
    // set before loading; changing it later does not alter meshes already read.
    void Mesh(uint32_t id, CObject3D* mesh) override {
        mesh->LinkFaces();
        if (scene.weldNormals)
            mesh->SmoothAllMaterialsWeld();
        else
            mesh->SmoothAllMaterials();
        for (int f = 0; f < mesh->faceCount; ++f) mesh->faces[f].group = 0;
        Attach(scene.FindNode(id), mesh);
    }

    void Keys(uint32_t id, const CSceneKeyRecord* keys, uint32_t count) override {
        CSceneNode* node = scene.FindNode(id);
        for (uint32_t k = 0; k < count; ++k) {
            const CSceneKeyRecord& in = keys[k];
            // Records for one frame are merged: a record for frame 5 with a rotation alone,
            // followed by one with a position alone, ends as one key holding both. A part that no
            // record supplies stays at the identity rotation or zero position.
            CSceneKey* key = node->FindKey(in.frame);
            if (!key) key = node->AddKey(in.frame);
            // Rotation and position are allocated together, so testing one pointer answers for
            // both.
            if (!key->rotation) {
                key->rotation = new CQuaternion;
                key->rotation->Identity();
                key->position = new CVector3{0, 0, 0};
            }
            if (in.hasRotation) *key->rotation = in.rotation;
            if (in.hasPosition) *key->position = in.position;
        }
    }

    // Takes over the arrays in either case: they are freed on a mismatch, otherwise the mesh keeps
    // them. The node's mesh must already be attached, or its frames are dropped.
    void Frames(uint32_t id, CSceneFrames& frames) override {
        CObject3D* mesh = scene.FindNode(id)->mesh;
        // Frames of another vertex count would be read past the mesh's end.
        if (!mesh || frames.vertexCount != uint32_t(mesh->vertexCount)) {
            FreeSceneFrames(frames);
            return;
        }
        // Wraps the mesh's present frames so that the same routine can free them before the new
        // ones replace them.
        CSceneFrames old{mesh->frames, mesh->frameCount, 0, mesh->frameNames, 0};
        FreeSceneFrames(old);
        mesh->frames = frames.frames;
        mesh->frameCount = frames.frameCount;
        mesh->frameNames = frames.names;
    }

    // A file with one bare mesh becomes node 0 with identity transforms. A newly added node has
    // parent -1, so SetFrame treats it as a root. The weldNormals setting has no effect on this
    // path.
    void SingleMesh(CObject3D* mesh) override {
        mesh->LinkFaces();
        mesh->SmoothNormals(-1);
        delete[] mesh->names;
        mesh->names = CopyText("OBJECT");
        CSceneNode* node = scene.FindNode(0);
        Attach(node, mesh);
        node->flags = 1;
        node->restPosition = node->pivotPosition = CVector3{0, 0, 0};
        node->restRotation.Identity();
        node->pivotQuaternion.Identity();
        node->restScale = node->pivotScale = CVector3{1, 1, 1};
    }

  private:
    // A node's earlier mesh is freed, not leaked.
    static void Attach(CSceneNode* node, CObject3D* mesh) {
        if (node->mesh) FreeSceneMesh(node->mesh);
        node->mesh = mesh;
    }

    VUR3D& scene;
};

// With no renderer and the switches at zero, a scene can still be loaded and posed; the making,
// material and face passes of LoadTextures each wait for their switch.
VUR3D::VUR3D()
    : weldNormals(0), renderer(nullptr), whiteTexture(0), makeTextures(0), assignFaceTextures(0),
      applyMaterials(0) {
    ownerTag[0] = 0;
}

VUR3D::~VUR3D() { Release(); }

// A file that cannot be opened leaves the scene as it was. Nothing is cleared first, so call
// Release before loading a different scene into the same object: list positions go on from the
// records already there.
void VUR3D::Load(const char* path) {
    FILE* file = PlatformOpen(path, "rb");
    if (!file) return;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    LoadMemory(bytes.data(), bytes.size());
}

void VUR3D::LoadMemory(const uint8_t* data, size_t size) {
    CSceneLoadSink sink(*this);
    ReadSceneFile(data, size, sink);
}

void VUR3D::LoadStream(const uint8_t* data, size_t size) {
    CSceneLoadSink sink(*this);
    ReadSceneStream(data, size, sink);
}

// Appending at the tail matters to SetFrame, which remembers the old tail and so can add nodes
// during a walk without visiting them.
CSceneNode* VUR3D::AddNode(uint32_t id) {
    CSceneNode* node = new CSceneNode;
    node->id = id;
    node->previous = nodes.tail;
    if (nodes.tail)
        nodes.tail->next = node;
    else
        nodes.head = node;
    nodes.tail = node;
    ++nodes.count;
    nodeIndex.emplace(id, node); // keeps the first node of an identifier
    return node;
}

// Never gives null: an unknown identifier adds a blank root node without a mesh. A plain look-up
// can therefore lengthen the list.
CSceneNode* VUR3D::FindNode(uint32_t id) {
    auto found = nodeIndex.find(id);
    return found != nodeIndex.end() ? found->second : AddNode(id);
}

// Gives null for a number outside 0 to count - 1, including the -1 that stands for no material.
// The record stays the scene's.
CSceneMaterialRecord* VUR3D::Material(int n) {
    if (n < 0 || n >= materials.count) return nullptr;
    return &materials.At(n)->record;
}

CSceneTextureRecord* VUR3D::Texture(int n) {
    if (n < 0 || n >= textures.count) return nullptr;
    return &textures.At(n)->record;
}

// ---- textures ----

void VUR3D::LoadGroupTextures(int group, const char* directory) {
    // The prefix takes 12 characters and the longest int 11, so with the terminator 24 of the 32
    // bytes are used at most.
    char tag[32];
    std::snprintf(tag, sizeof tag, "VUR3D_GROUP_%d", group);
    LoadTextures(tag, directory);
}

// Works in three passes, each with its own switch: make the textures, set the material colours,
// then write textures and coordinates into the meshes. The last pass changes faces and coordinates
// in place, so run it once per load: a second run would take renderer numbers for material numbers
// and flip v again.
void VUR3D::LoadTextures(const char* tag, const char* directory) {
    std::snprintf(ownerTag, sizeof ownerTag, "%s", tag ? tag : "");
    if (!directory) directory = "";
    // The tag may sit in a caller's local array, as in LoadGroupTextures, so the renderer gets the
    // interned pointer instead.
    if (renderer) renderer->SetTextureOwner(InternedTag(ownerTag));

    // Records by number, so that the face pass costs one step per face.
    std::vector<CSceneTextureRecord*> textureAt;
    for (auto* entry = textures.head; entry; entry = entry->next) textureAt.push_back(&entry->record);
    std::vector<CSceneMaterialRecord*> materialAt;
    for (auto* entry = materials.head; entry; entry = entry->next) materialAt.push_back(&entry->record);
    auto textureRecord = [&](int32_t n) { return n >= 0 && size_t(n) < textureAt.size() ? textureAt[n] : nullptr; };

    const bool making = makeTextures && renderer;
    if (making) {
        static const std::vector<uint8_t> white(32 * 32 * 4, 0xFF);
        static const std::vector<uint8_t> zero(32 * 32 * 4, 0);
        renderer->SetState(7, 15);
        whiteTexture = renderer->CreateTexture(32, white.data(), 32, 0);
        for (CSceneTextureRecord* record : textureAt) {
            const char* name = BaseName(record->fileName);
            // The directory is put in front as it is, so it must end in a separator; any folder
            // stored in the record's own name is dropped.
            std::string path = std::string(directory) + name;
            bool made = false;
            if (std::strlen(name) <= kSceneTextMax && path.size() <= kSceneTextMax) {
                FILE* probe = PlatformOpen(path.c_str(), "rb");
                if (probe) {
                    std::fclose(probe);
                    renderer->SetState(7, 9);
                    CImage picture;
                    PngResult result = ReadPNG(path.c_str(), picture, 0);
                    // A partly decoded picture is used as long as it has pixels; other results
                    // fall through to the placeholder.
                    if ((result == PNG_OK || result == PNG_PARTIAL) && picture.pixels) {
                        int alpha = picture.hasAlpha ? 1 : 0;
                        // The width alone sets the size of the square texture: a 64 x 32 picture
                        // gives a 64 x 64 texture, with the height stretched to fit.
                        record->textureId = renderer->CreateTexture(picture.width, picture, alpha);
                        record->hasAlpha = static_cast<uint8_t>(alpha);
                        made = true;
                    }
                    delete[] picture.pixels;
                }
            }
            // A missing file, a name too long or a file that is no picture.
            if (!made) {
                // The placeholder has every byte zero. It gives the record a number of its own, so
                // faces that refer to it need no special case.
                record->textureId = renderer->CreateTexture(32, zero.data(), 32, 0);
                record->hasAlpha = 0;
            }
        }
    } else {
        whiteTexture = 0;
    }

    if (applyMaterials && renderer) {
        static const std::vector<uint8_t> white(32 * 32 * 4, 0xFF);
        for (CSceneMaterialRecord* m : materialAt) {
            CMaterial* material = nullptr;
            // Colours belong to a renderer texture, not to a face. An untextured material
            // therefore gets a white texture of its own; if they all shared one, the last
            // material's colours would replace the others. Textured materials that name the same
            // texture do share, and the later one's colours stay.
            if (m->texture == -1 && m->texture2 == -1) {
                m->whiteTexture = renderer->CreateTexture(32, white.data(), 32, 0);
                material = renderer->GetMaterial(m->whiteTexture);
            } else if (CSceneTextureRecord* t = textureRecord(m->texture)) {
                material = renderer->GetMaterial(t->textureId);
            }
            CMaterial::SetAmbient(material, m->ambient[0], m->ambient[1], m->ambient[2], 1.0f);
            CMaterial::SetDiffuse(material, m->diffuse[0], m->diffuse[1], m->diffuse[2], 1.0f);
            CMaterial::SetSpecular(material, m->specular[0], m->specular[1], m->specular[2], 1.0f);
        }
    }

    if (assignFaceTextures) {
        const uint16_t noTexture = 0xFFFF; // the vertex flag -1
        for (CSceneNode* node = nodes.head; node; node = node->next) {
            CObject3D* mesh = node->mesh;
            if (!mesh) continue;
            // Clears the marks first, so that a vertex no textured face uses is passed over by the
            // coordinate loop below.
            for (int i = 0; i < mesh->vertexCount; ++i) mesh->vertices[i].flag = noTexture;
            for (int f = 0; f < mesh->faceCount; ++f) {
                CFace3D& face = mesh->faces[f];
                // At this point face.texture is still a material number from the file; it is
                // replaced below when textures are being made.
                CSceneMaterialRecord* m = face.texture < materialAt.size() ? materialAt[face.texture] : nullptr;
                CSceneTextureRecord* t = m ? textureRecord(m->texture) : nullptr;
                if (t) {
                    face.alpha = t->hasAlpha;
                    // Marks the vertex instead of changing its coordinates here, because a vertex
                    // shared by four faces would otherwise be transformed four times. If the faces
                    // differ in texture, the last one decides.
                    for (CVertex3D* v : face.vertices)
                        if (v) v->flag = static_cast<uint16_t>(m->texture);
                    if (making) face.texture = static_cast<uint16_t>(t->textureId);
                } else {
                    face.alpha = 0;
                    for (CVertex3D* v : face.vertices)
                        if (v) v->flag = noTexture;
                    // Prefers the material's own white texture, which carries its colours. A
                    // material with just a second texture has none and uses the scene's.
                    int32_t white = m && m->whiteTexture >= 0 ? m->whiteTexture : whiteTexture;
                    if (making) face.texture = static_cast<uint16_t>(white);
                }
                if (CSceneTextureRecord* second = m ? textureRecord(m->texture2) : nullptr) {
                    if (making) face.texture2 = static_cast<uint16_t>(second->textureId);
                    node->secondTexture = 1;
                }
            }
            for (int i = 0; i < mesh->vertexCount; ++i) {
                CVertex3D& v = mesh->vertices[i];
                CSceneTextureRecord* t = v.flag == noTexture ? nullptr : textureRecord(v.flag);
                if (!t) continue;
                const float* M = t->matrix;
                // Both old values are saved because each result needs both. The matrix is applied
                // without a translation, then v is turned over: with an identity matrix (0.25,
                // 0.25) becomes (0.25, 0.75).
                float u = v.uv0.u, w = v.uv0.v;
                v.uv0.u = u * M[0] + w * M[4];
                v.uv0.v = 1.0f - (u * M[1] + w * M[5]);
            }
        }
    }

    // Takes the tag off again, so that textures made later by other code are not counted as this
    // scene's.
    if (renderer) renderer->SetTextureOwner(nullptr);
}

// ---- posing ----

void VUR3D::SetFrame(int32_t frame, float t) {
    // Nodes that the look-ups below append are left for the next call.
    CSceneNode* last = nodes.tail;
    auto walk = [&](auto&& visit) {
        if (!last) return;
        for (CSceneNode* node = nodes.head;; node = node->next) {
            visit(node);
            if (node == last) break;
        }
    };

    walk([&](CSceneNode* node) {
        // Level 0 means not placed yet; the second stage sets it to the depth in the tree,
        // counting roots as 1.
        node->level = 0;
        node->animTranslation.Identity();
        node->animRotation.Identity();
        const int n = node->keys.count;
        // Frame 0, negative frames and nodes with fewer than two keys get no key movement.
        // BuildBuffers relies on this when it asks for frame -1.
        if (n > 1 && frame >= 1) {
            CSceneKey* k0 = node->FindKey(uint32_t(frame % n));
            // The animation loops: with 10 keys, frame 9 and t = 0.25, key 9 counts 0.75 and key 0
            // counts 0.25. The sum is made in 64 bits so that the largest frame number does not
            // overflow.
            CSceneKey* k1 = node->FindKey(uint32_t((int64_t(frame) + 1) % n));
            // Keys numbered other than 0 to n - 1 may miss: the rest pose then.
            if (k0 && k1) {
                CVector3 p0 = k0->position ? *k0->position : CVector3{0, 0, 0};
                CVector3 p1 = k1->position ? *k1->position : CVector3{0, 0, 0};
                node->animTranslation.Translate(p0.x * (1 - t) + p1.x * t, p0.y * (1 - t) + p1.y * t,
                                                p0.z * (1 - t) + p1.z * t);
            }
        }
        node->restLocal = Product(RotationOf(node->restRotation), TranslationOf(node->restPosition));
        node->pivotTranslation = TranslationOf(node->pivotPosition);
        node->pivotRotation = RotationOf(node->pivotQuaternion);
        node->animWorld.Identity();
        node->animWorldRotation.Identity();
    });

    // Each pass places one depth of the tree. For a chain A, B, C, pass 0 gives A level 1, pass 1
    // gives B level 2 and pass 2 gives C level 3, whatever their list order. The fixed limit also
    // ends the search when parents form a circle; such nodes, and those deeper than 64, keep the
    // identity animWorld.
    for (int pass = 0; pass < 64; ++pass) {
        walk([&](CSceneNode* node) {
            if (node->level != 0) return;
            if (pass == 0) {
                // Parent 0 counts as no parent, just like -1, so children of node 0 do not inherit
                // its movement.
                if (node->parentId != 0 && node->parentId != -1) return;
                node->animWorld = node->animTranslation;
                node->restWorld = node->restLocal;
                node->animWorldRotation = node->animRotation;
                node->level = 1;
                return;
            }
            // A parent that no record defined is added here at level 0, so the child stays
            // unplaced in this call. In the next call the new node is a root and the child follows
            // it in pass 1.
            CSceneNode* parent = FindNode(uint32_t(node->parentId));
            if (parent->level != pass) return;
            // With this flag the key movement happens in the pivot's own axes and the rest
            // transform is left out: without movement the node's animWorld equals its parent's.
            // Other nodes go through their accumulated rest transform first and then move about
            // the pivot.
            if (node->flags & 0x2) {
                CMatrix pivot = Product(node->pivotRotation, node->pivotTranslation);
                node->animWorld =
                    Product(Product(Product(Inverse(pivot), node->animTranslation), pivot), parent->animWorld);
            } else {
                node->restWorld = Product(node->restLocal, parent->restWorld);
                CMatrix m = Product(node->restWorld, Inverse(node->pivotTranslation));
                m = Product(Product(m, node->animTranslation), node->pivotTranslation);
                node->animWorld = Product(m, parent->animWorld);
            }
            node->level = pass + 1;
        });
    }

    walk([&](CSceneNode* node) {
        CObject3D* mesh = node->mesh;
        if (!mesh || !(node->flags & 0x4) || !mesh->skin) return;
        for (int i = 0; i < mesh->vertexCount; ++i) {
            // The skin array is read by vertex number, so it must hold a record for each vertex.
            // Results go into the transformed fields, leaving the rest position and normal as the
            // source for the next pose.
            const CSkinRecord& skin = mesh->skin[i];
            CVertex3D& v = mesh->vertices[i];
            CVector3 p{0, 0, 0}, nrm{0, 0, 0};
            float total = 0;
            for (int j = 0; j < skin.count; ++j) {
                const CSkinInfluence& in = skin.influences[j];
                // A bone identifier without a node gets a blank one with identity matrices, so its
                // offset is used unchanged.
                CSceneNode* bone = FindNode(in.bone);
                CVector3 bp = PointTimes(in.offset, bone->animWorld);
                CVector3 bn = PointTimes(v.normal, bone->animWorldRotation);
                p.x += in.weight * bp.x, p.y += in.weight * bp.y, p.z += in.weight * bp.z;
                nrm.x += in.weight * bn.x, nrm.y += in.weight * bn.y, nrm.z += in.weight * bn.z;
                total += in.weight;
            }
            // No weight to divide by: the vertex stays where it rests.
            if (total == 0) {
                v.transformedPosition = v.position;
                v.transformedNormal = v.normal;
                continue;
            }
            // Dividing by the total lets weights add up to something other than 1: weights 0.5 and
            // 0.25 on x = 2 and x = 5 give 2.25 / 0.75 = 3. The normal is averaged alike and not
            // brought back to unit length.
            v.transformedPosition = CVector3{p.x / total, p.y / total, p.z / total};
            v.transformedNormal = CVector3{nrm.x / total, nrm.y / total, nrm.z / total};
        }
    });
}

// ---- draw objects ----

namespace {

// The pointer is set to null because rebuilding, ReleaseBuffers and Release can each come here for
// the same node.
void FreeBuffers(CSceneNode* node) {
    if (!node->buffers) return;
    node->buffers->Release();
    delete node->buffers;
    node->buffers = nullptr;
}

} // namespace

// Puts the scene in its rest pose even when there is no renderer. Old draw objects are freed
// first, so it can be called again; a mesh for which the renderer gives null leaves its node
// without one.
void VUR3D::BuildBuffers(uint32_t flags) {
    SetFrame(-1, 0.0f);
    if (!renderer) return;
    for (CSceneNode* node = nodes.head; node; node = node->next) {
        if (!node->mesh) continue;
        FreeBuffers(node);
        uint32_t nodeFlags = flags | kVbKeepVertexMap;
        if (node->secondTexture) nodeFlags |= kVbSecondTexture;
        node->buffers = renderer->CreateVertexBuffers(node->mesh, nodeFlags);
    }
}

// Nodes and meshes stay, so BuildBuffers can make the draw objects again.
void VUR3D::ReleaseBuffers() {
    for (CSceneNode* node = nodes.head; node; node = node->next) FreeBuffers(node);
}

// ---- release ----

void VUR3D::Release() {
    ReleaseBuffers();
    while (CSceneNode* node = nodes.head) {
        // The head moves on before the delete, since the link to the next node is inside the node
        // being freed.
        nodes.head = node->next;
        delete node;
    }
    // The tail still points at a deleted node here, and AddNode would link to it, so the whole
    // list is reset along with the index.
    nodes = CSceneNodeList();
    nodeIndex.clear();
    materials.Clear();
    // The names are plain owned pointers in the records, so they are freed while the entries still
    // exist.
    for (auto* entry = textures.head; entry; entry = entry->next) delete[] entry->record.fileName;
    textures.Clear();
}
