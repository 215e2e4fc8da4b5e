#pragma once
// The drawable things of the table that are not containers: a base that
// draws through an engine draw object, an object made of one engine mesh
// with a place (every card), and an object drawn from a scene file (the
// table scene).
#include <cstdint>

#include "app/Move.h"
#include "engine/Object3D.h"
#include "engine/Scene.h"

class CClientRenderer;
class CVertexBuffer;

// The creation flags every object hands to the engine: positions, first
// texture coordinates, normals, coordinates from the vertices, static buffers.
constexpr uint32_t kObjectFlags = 0x1 | 0x4 | 0x8 | 0x80 | 0x200000;

// The world matrix of a place: turned by q, then moved to P.
CMatrix WorldMatrix(const CMovable& place);

class CObject {
  public:
    explicit CObject(CClientRenderer* renderer);
    virtual ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    virtual void Render() {}
    // Releases what the object draws with.
    virtual void Free();

    void SetFlag(uint32_t bits) { flags |= bits; }
    uint32_t GetFlags() const { return flags; }
    CVertexBuffer* GetDrawObject() const { return drawObject; }

  protected:
    void ReleaseDrawObject();

    CClientRenderer* renderer;
    int created = 0;
    uint32_t flags = 0;
    CVertexBuffer* drawObject = nullptr;
};

class CObjectSimple : public CObject, public CObject3D, public CMovable {
  public:
    CObjectSimple(CClientRenderer* renderer, float x, float y, float z, float w, float qx, float qy, float qz);
    ~CObjectSimple() override;

    void Render() override;
};

class CObjectMesh : public CObject, public VUR3D, public CMovable {
  public:
    explicit CObjectMesh(CClientRenderer* renderer);

    // Reads a scene file, its textures from the current texture folder.
    // A missing or unreadable file leaves an empty scene and says so.
    void Load(const char* path);
    void Render() override;
    void Free() override;
    bool IsCreated() const { return created != 0; }
};

// A new scene object with that file loaded; the caller owns it.
CObjectMesh* CreateObjectMesh(CClientRenderer* renderer, const char* path);
