#pragma once
// A scene read from a scene file: its materials, its textures and a list of
// nodes, each with an optional mesh, animation keys and transforms. The scene
// loads the file, makes the textures the file names and binds them to the
// faces, poses the node hierarchy and the skinned vertices for a frame, and
// builds and releases the draw objects of its meshes. Main thread only.
#include <cstdint>
#include <unordered_map>

#include "engine/LinkedList.h"
#include "engine/Math3D.h"
#include "engine/Object3D.h"

class CRenderer;
class CVertexBuffer;

// One "MAT_" record.
struct CSceneMaterialRecord {
    int32_t texture;  // texture record number, -1 none
    int32_t texture2; // second texture record number, -1 none
    float ambient[3], diffuse[3], specular[3];
    // The white texture that carries the colours of a material without
    // textures (made by the material pass), or -1. Kept apart from `texture`
    // so that a texture number is never read as a record number.
    int32_t whiteTexture;
};

// One "TEX_" or "TE2_" record.
struct CSceneTextureRecord {
    char* fileName;    // new[]
    int32_t textureId; // texture number once made, -1 before
    uint8_t hasAlpha;  // the picture had an alpha channel
    float matrix[16];  // identity for "TEX_"
};

// One animation key; a part the file never gave is null until the key gets
// its first part, which makes the other as identity or (0, 0, 0).
struct CSceneKey {
    CQuaternion* rotation;
    CVector3* position;
    uint32_t frame;
};

class CSceneNode {
  public:
    CSceneNode();
    ~CSceneNode();
    CSceneNode(const CSceneNode&) = delete;
    CSceneNode& operator=(const CSceneNode&) = delete;

    // Appends a key with that frame and no parts.
    CSceneKey* AddKey(uint32_t frame);
    // The first key with that frame number, or null.
    CSceneKey* FindKey(uint32_t frame);

    char* name; // new[]; null for the older forms
    // Record flags ("MESH": 0x2 pivot form, 0x4 skinned, 0x8 no geometry); 1
    // for an older-form mesh; 0 for a node only other records name.
    uint32_t flags;
    int32_t parentId; // 0 and -1: no parent
    CObject3D* mesh;
    CVertexBuffer* buffers;
    CLinkedList<CSceneKey> keys; // in order of first appearance
    CMatrix animTranslation, animRotation;
    CMatrix pivotTranslation, pivotRotation;
    CMatrix restLocal;
    CMatrix restWorld;
    CMatrix animWorld, animWorldRotation;
    CVector3 restPosition;
    CQuaternion restRotation;
    CVector3 restScale;
    CVector3 pivotPosition;
    CQuaternion pivotQuaternion;
    CVector3 pivotScale;
    int32_t level; // pass of the last SetFrame that placed the node; 0 not placed
    uint8_t secondTexture;
    uint32_t id;
    CSceneNode* next;
    CSceneNode* previous;

  private:
    std::unordered_map<uint32_t, CSceneKey*> keyIndex;
};

struct CSceneNodeList {
    CSceneNode* head = nullptr;
    CSceneNode* tail = nullptr;
    int count = 0;
};

// Longest owner tag and texture path.
const int kSceneTextMax = 511;

class VUR3D {
  public:
    VUR3D();
    ~VUR3D();
    VUR3D(const VUR3D&) = delete;
    VUR3D& operator=(const VUR3D&) = delete;

    // Reads the scene file and adds its content to the scene; a file that
    // cannot be opened or matches no form leaves the scene as it was.
    void Load(const char* path);
    // The same on a file already in memory.
    void LoadMemory(const uint8_t* data, size_t size);
    // The same on a record stream (the joined blocks of a chunked file).
    void LoadStream(const uint8_t* data, size_t size);
    // Makes the scene's textures under the owner tag, from the file names
    // taken in `directory`, and binds them to the faces and materials. Once
    // per load: it replaces the faces' material numbers by texture numbers.
    void LoadTextures(const char* tag, const char* directory);
    // LoadTextures with the owner tag "VUR3D_GROUP_<group>".
    void LoadGroupTextures(int group, const char* directory);
    // Node matrices and skinned vertices for the frame; frames below 1 give
    // the rest pose.
    void SetFrame(int32_t frame, float t);
    // SetFrame(-1, 0), then one draw object per node with a mesh, made with
    // the flags and 0x2000 (0x800 too for a node whose faces use a second
    // texture). A node's earlier draw object is released first.
    void BuildBuffers(uint32_t flags);
    // Releases and deletes every node's draw object; the scene stays.
    void ReleaseBuffers();
    // Frees every node, mesh and draw object and empties the three lists.
    void Release();
    // The first node with that identifier; a new one appended when none.
    CSceneNode* FindNode(uint32_t id);
    CSceneNode* AddNode(uint32_t id);

    // The n-th record, or null.
    CSceneMaterialRecord* Material(int n);
    CSceneTextureRecord* Texture(int n);

    uint8_t weldNormals;
    CRenderer* renderer;
    CLinkedList<CSceneMaterialRecord> materials;
    CLinkedList<CSceneTextureRecord> textures;
    CSceneNodeList nodes;
    int32_t whiteTexture;
    uint8_t makeTextures, assignFaceTextures, applyMaterials;
    char ownerTag[kSceneTextMax + 1];

  private:
    friend class CSceneLoadSink;
    std::unordered_map<uint32_t, CSceneNode*> nodeIndex;
};
