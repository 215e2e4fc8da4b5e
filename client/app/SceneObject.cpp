/*
 * Draws placed objects by handing the renderer a world matrix and then a draw object.
 * CObjectSimple and CObjectMesh build their buffers at the first Render and keep them until Free,
 * after which the next Render builds them again. A simple object has one draw object, a mesh one
 * for each scene node with geometry.
 */
#include "app/SceneObject.h"

#include <cstdio>

#include "app/ClientRenderer.h"
#include "common/Log.h"
#include "engine/VertexBuffer.h"
#include "os/Path.h"

CMatrix WorldMatrix(const CMovable& place) {
    CMatrix m;
    m.Identity();
    const CQuaternion& q = place.GetRotation();
    // The turn must come before the move: an object at x = 100 given a half turn about y stays at
    // 100, while the other order would swing it to -100.
    m.RotateQuaternion(q.w, q.x, q.y, q.z);
    const CVector3& p = place.GetPosition();
    m.Translate(p.x, p.y, p.z);
    return m;
}

CObject::CObject(CClientRenderer* owner) : renderer(owner) {
    // Together these bits make 0x20008D, the value of kObjectFlags.
    for (uint32_t bit : {0x1u, 0x4u, 0x8u, 0x80u, 0x200000u})
        SetFlag(bit);
}

CObject::~CObject() {
    ReleaseDrawObject();
    renderer = nullptr;
}

void CObject::Free() {
    ReleaseDrawObject();
}

void CObject::ReleaseDrawObject() {
    if (!drawObject) return;
    drawObject->Release();
    delete drawObject;
    drawObject = nullptr;
}

CObjectSimple::CObjectSimple(CClientRenderer* owner, float x, float y, float z, float w, float qx, float qy, float qz)
    : CObject(owner), CMovable(x, y, z, w, qx, qy, qz) {}

CObjectSimple::~CObjectSimple() {
    // Named in full because both bases have a Free; the draw object is released later, by the
    // CObject destructor.
    CObject3D::Free();
}

void CObjectSimple::Render() {
    if (!renderer) return;
    if (!drawObject) drawObject = renderer->CreateVertexBuffers(this, flags);
    renderer->SetWorldTransform(WorldMatrix(*this));
    renderer->drawObject = drawObject;
    renderer->DrawObject();
}

CObjectMesh::CObjectMesh(CClientRenderer* owner) : CObject(owner) {
    // Each of the two bases has its own renderer pointer, and both must be set.
    VUR3D::renderer = owner;
    makeTextures = assignFaceTextures = applyMaterials = 1;
}

void CObjectMesh::Load(const char* path) {
    // Freeing first lets a second Load replace the scene, and leaves it empty when the file cannot
    // be opened.
    Free();
    FILE* probe = PlatformOpen(path, "rb");
    if (!probe) {
        std::fprintf(stderr, "Cannot read the scene %s\n", path ? path : "");
        Log("Cannot read the scene %s\n", path ? path : "");
        return;
    }
    std::fclose(probe);
    VUR3D::Load(path);
    if (!nodes.head) std::fprintf(stderr, "The scene %s holds nothing to draw\n", path);
    LoadGroupTextures(0, g_TextureDirectory.c_str());
    SetFrame(-1, 0.0f);
}

void CObjectMesh::Render() {
    if (!CObject::renderer) return;
    if (!created) {
        BuildBuffers(flags);
        created = 1;
    }
    CMatrix m;
    m.Identity();
    m.RotateQuaternion2(rotation.w, rotation.x, rotation.y, rotation.z);
    m.Translate(position.x, position.y, position.z);
    // Set once, as all nodes share the object's place.
    CObject::renderer->SetWorldTransform(m);
    for (CSceneNode* node = nodes.head; node; node = node->next) {
        // A node without geometry has nothing to draw.
        if (!node->buffers) continue;
        CObject::renderer->drawObject = node->buffers;
        CObject::renderer->DrawObject();
    }
}

void CObjectMesh::Free() {
    created = 0;
    Log("Free ObjectMesh\n");
    ReleaseBuffers();
    Release();
}

CObjectMesh* CreateObjectMesh(CClientRenderer* renderer, const char* path) {
    CObjectMesh* mesh = new CObjectMesh(renderer);
    mesh->Load(path);
    return mesh;
}
