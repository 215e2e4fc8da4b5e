#pragma once
// The layer's objects behind the interfaces of d3d8.h: reference counting that
// survives misuse, pixel formats, vertex formats, and the resources with their
// system-memory copies.
#include <cstddef>
#include <vector>

#include "D3D8Layer.h"

namespace d3d8 {

class DeviceImpl;

// Every object the layer hands out derives from Object. References are the
// caller's (AddRef/Release); bindings are the device's own holds (a texture
// set on a stage, a buffer set as a stream). The payload is freed when both
// reach zero, but the object's memory is kept until the process ends, so that
// a call through a pointer whose last reference is gone finds a dead object
// and fails cleanly instead of touching freed memory.
class Object {
  public:
    Object();
    virtual ~Object() = default;
    bool Alive() const { return alive_; }
    ULONG AddReference();
    ULONG DropReference();
    void Bind() { ++bindings_; }
    void Unbind();
    ULONG References() const { return references_; }
    // Frees the payload now, whatever references remain (the owner goes away).
    void Kill();

  protected:
    // Frees the payload; runs once, when the last reference and binding go.
    virtual void Destroy() = 0;
    // How long the dead object's memory is kept.
    enum class Keep { Recent, ByOwner, Forever };
    virtual Keep Keeping() const { return Keep::Recent; }

  private:
    void DestroyIfUnused();
    void Bury();
    ULONG references_ = 1;
    ULONG bindings_ = 0;
    bool alive_ = true;
};

// Pixel formats.
struct FormatInfo {
    UINT bytesPerPixel; // 0 for formats the layer does not store
    bool depth;
    bool stencil;
};
FormatInfo DescribeFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
// Packs a D3DCOLOR into one pixel of a colour format (1 to 4 bytes).
void PackColour(D3DFORMAT format, D3DCOLOR colour, BYTE* pixel);
D3DCOLOR UnpackColour(D3DFORMAT format, const BYTE* pixel);

// A vertex format decoded from its bits: where each element is and how big the
// vertex is.
struct VertexLayout {
    bool valid = false;
    bool transformed = false; // XYZRHW: screen-space x, y, z and 1/w
    UINT stride = 0;
    int weights = 0;             // blend weights after the position
    bool lastBetaUByte4 = false; // the last weight is four index bytes
    int normal = -1;             // byte offsets, -1 when absent
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    int tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int texFloats[8] = {2, 2, 2, 2, 2, 2, 2, 2};  // floats in each set
    int position2 = -1; // tweening: second position and normal, in stream 1
    int normal2 = -1;
    UINT stride2 = 0;
};
VertexLayout DecodeFvf(DWORD fvf);

// One surface: a level of a texture, the back buffer, or a depth buffer.
class SurfaceImpl final : public IDirect3DSurface8, public Object {
  public:
    SurfaceImpl(DeviceImpl* device, class TextureImpl* container, UINT level, UINT width, UINT height,
                D3DFORMAT format, DWORD usage, D3DPOOL pool);
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    bool Usable() const;
    DeviceImpl* device;
    TextureImpl* container; // null for stand-alone surfaces
    UINT level;
    UINT width, height;
    D3DFORMAT format;
    DWORD usage;
    D3DPOOL pool;
    UINT pitch;
    std::vector<BYTE> pixels; // system-memory copy, row 0 at the top
    bool locked = false;
    bool lockedReadOnly = false;
    bool cpuNewer = true;    // the copy holds changes the back end has not seen
    bool gpuNewer = false;   // the back end drew into it since the copy was read
    bool swapChain = false;  // the back buffer or the automatic depth buffer
    void* backEnd = nullptr; // the back end's object for it
    unsigned generation = 0; // bumped on every change of the copy

  protected:
    void Destroy() override;
    Keep Keeping() const override { return container ? Keep::ByOwner : Keep::Recent; }
};

class TextureImpl final : public IDirect3DTexture8, public Object {
  public:
    TextureImpl(DeviceImpl* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                D3DPOOL pool);
    ~TextureImpl() override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    bool Usable() const;
    DeviceImpl* device;
    UINT width, height;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    std::vector<SurfaceImpl*> levels;
    void* backEnd = nullptr;

  protected:
    void Destroy() override;
};

// Vertex and index buffers share their storage and locking.
class BufferStore {
  public:
    HRESULT LockStore(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT UnlockStore();
    std::vector<BYTE> bytes;
    UINT lockCount = 0;
    unsigned generation = 0; // bumped on every unlock
};

class VertexBufferImpl final : public IDirect3DVertexBuffer8, public Object, public BufferStore {
  public:
    VertexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    bool Usable() const;
    DeviceImpl* device;
    DWORD usage, fvf;
    D3DPOOL pool;

  protected:
    void Destroy() override;
};

class IndexBufferImpl final : public IDirect3DIndexBuffer8, public Object, public BufferStore {
  public:
    IndexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    bool Usable() const;
    DeviceImpl* device;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;

  protected:
    void Destroy() override;
};

// The texture behind a base-texture pointer handed in by a caller, or null
// when it is null or not one of ours.
TextureImpl* AsTexture(IDirect3DBaseTexture8* texture);

} // namespace d3d8
