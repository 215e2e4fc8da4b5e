// Reference counting, formats, vertex formats and the resources.
#include "D3D8Objects.h"

#include <cstring>
#include <deque>
#include <memory>
#include <unordered_set>

#include "D3D8Device.h"

namespace d3d8 {

namespace {

// Where objects go when their last reference and binding are gone. The
// graveyard is never freed, so that objects the caller never released stay
// reachable at exit and static destructors elsewhere may still release theirs.
struct Graveyard {
    // Entered by Object's constructor and erased only in Bury. Object's destructor does not touch
    // it, so an object must be buried before it is deleted or a stale pointer stays here for
    // D3D8LiveObjectCount to follow.
    std::unordered_set<Object*> live;
    std::deque<Object*> dead;     // recent dead resources, oldest first
    std::vector<Object*> forever; // dead devices and Direct3D objects
};
// Built on first use, so an object made during static initialisation elsewhere finds it ready.
Graveyard& TheGraveyard() {
    static Graveyard* graveyard = new Graveyard;
    return *graveyard;
}

// A pointer used after its object died finds a dead object that fails
// cleanly, as long as the object is among the most recent dead ones; older
// ones are freed so that a long game does not grow.
constexpr size_t kDeadKept = 4096;

} // namespace

Object::Object() {
    TheGraveyard().live.insert(this);
}

// The count starts at 1 for the creator, so AddReference is only for further holders. A dead
// object answers 0 and cannot be revived.
ULONG Object::AddReference() {
    if (!alive_) return 0;
    return ++references_;
}

ULONG Object::DropReference() {
    if (!alive_ || references_ == 0) return 0;
    // The result is taken before DestroyIfUnused runs. A return of 0 means no caller references
    // are left, yet the object may live on through bindings.
    const ULONG left = --references_;
    DestroyIfUnused();
    return left;
}

// An Unbind that arrives after Kill finds both counts at zero and the object dead, so it changes
// nothing.
void Object::Unbind() {
    if (bindings_ > 0) --bindings_;
    DestroyIfUnused();
}

void Object::Kill() {
    if (!alive_) return;
    // Cleared before Destroy so that any release or Unbind reaching this object during its own
    // teardown returns early instead of destroying it twice.
    alive_ = false;
    // With the counts zeroed, a caller who still holds a pointer and releases it later gets 0 from
    // DropReference.
    references_ = 0;
    bindings_ = 0;
    Destroy();
    Bury();
}

void Object::DestroyIfUnused() {
    if (alive_ && references_ == 0 && bindings_ == 0) {
        alive_ = false;
        Destroy();
        Bury();
    }
}

// Runs after Destroy, when the payload is gone and only the object's memory is left to place.
// Keeping() is virtual, so it must be asked before the object's destructor runs.
void Object::Bury() {
    Graveyard& g = TheGraveyard();
    g.live.erase(this);
    switch (Keeping()) {
    // Texture levels take this path: their memory stays with the texture, whose destructor deletes
    // them. Queuing them here as well would free them twice.
    case Keep::ByOwner:
        return; // freed with its owner
    case Keep::Forever:
        g.forever.push_back(this);
        return;
    case Keep::Recent:
        g.dead.push_back(this);
        // The 4097th burial frees the oldest entry. The object just buried is at the back, so it
        // outlives the call that buried it. Deleting a texture here takes its levels with it.
        if (g.dead.size() > kDeadKept) {
            delete g.dead.front();
            g.dead.pop_front();
        }
        return;
    }
}

} // namespace d3d8

int D3D8LiveObjectCount() {
    int n = 0;
    for (d3d8::Object* o : d3d8::TheGraveyard().live) {
        // An object kept only by bindings is still in the live set but has no references, so it is
        // not counted.
        if (o->References() > 0) ++n;
    }
    return n;
}

namespace d3d8 {

// ---------------------------------------------------------------------------
// Formats.
FormatInfo DescribeFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return {4, false, false};
    case D3DFMT_R8G8B8:
        return {3, false, false};
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return {2, false, false};
    case D3DFMT_A8:
        return {1, false, false};
    case D3DFMT_D16_LOCKABLE:
        return {2, true, false};
    case D3DFMT_D16:
    case D3DFMT_D32:
    case D3DFMT_D24X8:
        return {0, true, false};
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
        return {0, true, true};
    default:
        return {0, false, false};
    }
}

bool IsDepthFormat(D3DFORMAT format) {
    return DescribeFormat(format).depth;
}

// Channels are narrowed by dropping their low bits, without rounding. For R5G6B5, 0xFFFF8000 has r
// 255, g 128, b 0, which become 31, 32 and 0 and pack to 0xFC00. A format not listed leaves the
// pixel untouched.
void PackColour(D3DFORMAT format, D3DCOLOR c, BYTE* p) {
    const DWORD a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    WORD w = 0;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        std::memcpy(p, &c, 4);
        return;
    case D3DFMT_R8G8B8:
        p[0] = static_cast<BYTE>(b);
        p[1] = static_cast<BYTE>(g);
        p[2] = static_cast<BYTE>(r);
        return;
    case D3DFMT_A8:
        p[0] = static_cast<BYTE>(a);
        return;
    case D3DFMT_R5G6B5:
        w = static_cast<WORD>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        // X1R5G5B5 also gets the top alpha bit in its unused bit 15; UnpackColour ignores it there
        // and reports the pixel as opaque.
        w = static_cast<WORD>(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        break;
    case D3DFMT_A4R4G4B4:
        w = static_cast<WORD>(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
        break;
    default:
        return;
    }
    // Copied bytewise because the pixel pointer need not be aligned for a WORD.
    std::memcpy(p, &w, 2);
}

D3DCOLOR UnpackColour(D3DFORMAT format, const BYTE* p) {
    DWORD c = 0;
    WORD w = 0;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        std::memcpy(&c, p, 4);
        return c;
    case D3DFMT_X8R8G8B8:
        std::memcpy(&c, p, 4);
        // The X byte holds no meaning, so alpha is forced to 0xFF whatever was stored.
        return c | 0xFF000000u;
    case D3DFMT_R8G8B8:
        return D3DCOLOR_XRGB(p[2], p[1], p[0]);
    case D3DFMT_A8:
        return static_cast<DWORD>(p[0]) << 24;
    default:
        break;
    }
    // Formats not handled above all arrive here, unknown ones too, so two bytes must be readable
    // at p even when the answer will be 0.
    std::memcpy(&w, p, 2);
    // Repeats the top bits in the freed low bits so that full scale stays full scale: five-bit 31
    // gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. The right shift needs bits to be at least
    // 4.
    auto expand = [](DWORD v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
    switch (format) {
    case D3DFMT_R5G6B5:
        return D3DCOLOR_XRGB(expand(w >> 11, 5), expand((w >> 5) & 0x3F, 6), expand(w & 0x1F, 5));
    case D3DFMT_X1R5G5B5:
        return D3DCOLOR_XRGB(expand((w >> 10) & 0x1F, 5), expand((w >> 5) & 0x1F, 5), expand(w & 0x1F, 5));
    case D3DFMT_A1R5G5B5:
        return D3DCOLOR_ARGB((w & 0x8000) ? 0xFF : 0, expand((w >> 10) & 0x1F, 5), expand((w >> 5) & 0x1F, 5),
                             expand(w & 0x1F, 5));
    case D3DFMT_A4R4G4B4:
        // Multiplying by 17 repeats the four bits in both halves of the byte: 8 becomes 136 (0x88)
        // and 15 becomes 255.
        return D3DCOLOR_ARGB((w >> 12) * 17, ((w >> 8) & 0xF) * 17, ((w >> 4) & 0xF) * 17, (w & 0xF) * 17);
    default:
        return 0;
    }
}

// Walks the elements in the fixed order Direct3D lays them out, with offset as the running end of
// the vertex. XYZ with normal, diffuse and one two-float texture set gives normal 12, diffuse 24,
// tex[0] 28 and stride 36. The order of the ifs below is therefore part of the format.
VertexLayout DecodeFvf(DWORD fvf) {
    VertexLayout l;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        offset = 12;
        break;
    case D3DFVF_XYZRHW:
        offset = 16;
        l.transformed = true;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5: {
        // The position codes XYZB1 to XYZB5 follow XYZRHW in steps of 2, so the difference halved
        // is the number of betas: 6 - 4 gives 1, 14 - 4 gives 5.
        const int betas = static_cast<int>(((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZRHW) / 2);
        offset = 12 + 4 * betas;
        l.lastBetaUByte4 = (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
        // The index bytes still take their four bytes in the vertex but are not a weight. XYZB4
        // with LASTBETA_UBYTE4 has 3 weights, and the next element starts at 28.
        l.weights = l.lastBetaUByte4 ? betas - 1 : betas;
        break;
    }
    default:
        return l; // no position: not a vertex format
    }
    if (fvf & D3DFVF_NORMAL) {
        l.normal = static_cast<int>(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        l.pointSize = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = static_cast<int>(offset);
        offset += 4;
    }
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The count field can hold up to 15 while tex and texFloats have room for 8. A fresh layout is
    // returned so that no half-filled offsets get out with valid still false.
    if (l.texCount > 8) return VertexLayout{};
    for (int i = 0; i < l.texCount; ++i) {
        // Two bits per set above bit 16 give its size: 0 two floats, 1 three,
        // 2 four, 3 one.
        static const UINT kFloats[4] = {2, 3, 4, 1};
        l.tex[i] = static_cast<int>(offset);
        l.texFloats[i] = static_cast<int>(kFloats[(fvf >> (16 + 2 * i)) & 3]);
        offset += 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
    }
    l.stride = offset;
    l.valid = true;
    return l;
}

// ---------------------------------------------------------------------------
// Surfaces.
SurfaceImpl::SurfaceImpl(DeviceImpl* d, TextureImpl* c, UINT lv, UINT w, UINT h, D3DFORMAT f, DWORD u,
                         D3DPOOL p)
    : device(d), container(c), level(lv), width(w), height(h), format(f), usage(u), pool(p) {
    const FormatInfo info = DescribeFormat(f);
    // Rows are packed with no padding: a 5-pixel R8G8B8 row has a pitch of 15. Code that walks the
    // pixels must use pitch and not assume alignment.
    pitch = w * info.bytesPerPixel;
    pixels.assign(static_cast<size_t>(pitch) * h, 0);
}

// A texture level shares its texture's count, so holding one level keeps the whole texture alive;
// the level's own count stays out of it.
ULONG SurfaceImpl::AddRef() {
    if (container) return container->AddRef();
    return AddReference();
}

ULONG SurfaceImpl::Release() {
    if (container) return container->Release();
    return DropReference();
}

bool SurfaceImpl::Usable() const {
    // The device pointer is a plain pointer without a reference. Asking a dead device is possible
    // because dead devices stay in the graveyard for good.
    return Alive() && device && device->Alive();
}

HRESULT SurfaceImpl::GetDevice(IDirect3DDevice8** out) {
    if (!out || !Usable()) return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and must release it.
    device->AddRef();
    *out = device;
    return D3D_OK;
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc || !Alive()) return D3DERR_INVALIDCALL;
    desc->Format = format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->Size = static_cast<UINT>(pixels.size());
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = width;
    desc->Height = height;
    return D3D_OK;
}

// Only one lock at a time is allowed, and each refusal comes before any state changes. A null rect
// means the whole surface; otherwise right and bottom are exclusive and an empty rectangle is
// refused.
HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
    if (!out || !Usable() || locked) return D3DERR_INVALIDCALL;
    const FormatInfo info = DescribeFormat(format);
    if (info.bytesPerPixel == 0) return D3DERR_INVALIDCALL; // depth buffers cannot be read
    // For swap-chain surfaces the device decides, and the pool rule below is not applied to them.
    if (swapChain) {
        if (!device->SwapChainLockable()) return D3DERR_INVALIDCALL;
    } else if (pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC)) {
        return D3DERR_INVALIDCALL; // default-pool resources live where the CPU cannot reach
    }
    UINT left = 0, top = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(width) ||
            rect->bottom > static_cast<LONG>(height) || rect->left >= rect->right ||
            rect->top >= rect->bottom) {
            return D3DERR_INVALIDCALL;
        }
        left = static_cast<UINT>(rect->left);
        top = static_cast<UINT>(rect->top);
    }
    // Must come before the pointer is taken and the lock marked, so the caller sees the copy as it
    // is after the sync.
    device->SyncToMemory(this);
    locked = true;
    lockedReadOnly = (flags & D3DLOCK_READONLY) != 0;
    out->Pitch = static_cast<INT>(pitch);
    // With 4 bytes per pixel and a pitch of 256, a rectangle at left 10, top 2 starts at byte 2 *
    // 256 + 40 = 552. The pitch stays that of the full surface.
    out->pBits = pixels.data() + static_cast<size_t>(top) * pitch + left * info.bytesPerPixel;
    return D3D_OK;
}

HRESULT SurfaceImpl::UnlockRect() {
    // Asks only for a live surface, not a live device, so a lock can still be closed after the
    // device has gone.
    if (!Alive() || !locked) return D3DERR_INVALIDCALL;
    locked = false;
    // A read-only lock leaves both marks alone, so it causes no new upload. A writable one marks
    // the whole surface, since the locked rectangle is not remembered.
    if (!lockedReadOnly) {
        cpuNewer = true;
        ++generation;
    }
    return D3D_OK;
}

void SurfaceImpl::Destroy() {
    // The back end is told first, while the surface's fields are still intact, and only if the
    // device is alive and still has a back end.
    if (device && device->Alive() && device->Back()) device->Back()->ForgetSurface(this);
    // Levels are left out because their texture is counted once as a whole, and swap-chain
    // surfaces are not counted at all.
    if (!container && pool == D3DPOOL_DEFAULT && !swapChain && device) --device->defaultPoolResources;
    // Swapping with an empty vector gives the memory back, which clear() would not do. Pointers
    // from LockRect end here.
    std::vector<BYTE>().swap(pixels);
}

// ---------------------------------------------------------------------------
// Textures.
TextureImpl::TextureImpl(DeviceImpl* d, UINT w, UINT h, UINT count, DWORD u, D3DFORMAT f, D3DPOOL p)
    : device(d), width(w), height(h), usage(u), format(f), pool(p) {
    UINT lw = w, lh = h;
    for (UINT i = 0; i < count; ++i) {
        levels.push_back(new SurfaceImpl(d, this, i, lw, lh, f, u, p));
        lw = lw > 1 ? lw / 2 : 1;
        lh = lh > 1 ? lh / 2 : 1;
    }
}

// Runs when the graveyard lets the texture go, long after Destroy. Until then a stale level
// pointer still finds a dead surface.
TextureImpl::~TextureImpl() {
    for (SurfaceImpl* s : levels)
        delete s;
}

ULONG TextureImpl::AddRef() {
    return AddReference();
}
ULONG TextureImpl::Release() {
    return DropReference();
}
bool TextureImpl::Usable() const {
    return Alive() && device && device->Alive();
}

HRESULT TextureImpl::GetDevice(IDirect3DDevice8** out) {
    if (!out || !Usable()) return D3DERR_INVALIDCALL;
    device->AddRef();
    *out = device;
    return D3D_OK;
}

DWORD TextureImpl::GetLevelCount() {
    return Alive() ? static_cast<DWORD>(levels.size()) : 0;
}

HRESULT TextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!Alive() || level >= levels.size()) return D3DERR_INVALIDCALL;
    return levels[level]->GetDesc(desc);
}

HRESULT TextureImpl::GetSurfaceLevel(UINT level, IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!Usable() || level >= levels.size()) return D3DERR_INVALIDCALL;
    // The reference is taken on the texture, and the level's Release gives it back there.
    AddRef();
    *out = levels[level];
    return D3D_OK;
}

HRESULT TextureImpl::LockRect(UINT level, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
    if (!Usable() || level >= levels.size()) return D3DERR_INVALIDCALL;
    return levels[level]->LockRect(out, rect, flags);
}

HRESULT TextureImpl::UnlockRect(UINT level) {
    if (!Alive() || level >= levels.size()) return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
}

// The texture is already marked dead here. The levels are killed last, and each still tells the
// back end to forget it through its own Destroy.
void TextureImpl::Destroy() {
    if (device && device->Alive() && device->Back()) device->Back()->ForgetTexture(this);
    if (pool == D3DPOOL_DEFAULT && device) --device->defaultPoolResources;
    for (SurfaceImpl* s : levels)
        s->Kill();
}

TextureImpl* AsTexture(IDirect3DBaseTexture8* texture) {
    if (!texture) return nullptr;
    // Every base texture the layer hands out is one of its 2D textures.
    auto* t = static_cast<TextureImpl*>(static_cast<IDirect3DTexture8*>(texture));
    // A dead texture is treated like none, so a stale pointer is not put to use.
    return t->Alive() ? t : nullptr;
}

// ---------------------------------------------------------------------------
// Buffers.
HRESULT BufferStore::LockStore(UINT offset, UINT size, BYTE** data, DWORD) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    const size_t length = bytes.size();
    if (offset > length) return D3DERR_INVALIDCALL;
    // Size 0 means the rest of the buffer: 100 bytes locked at offset 40 give 60. An offset equal
    // to the length passes with nothing to write.
    if (size == 0) size = static_cast<UINT>(length - offset);
    // Widened before adding so that, where size_t is 64 bits, a huge size cannot wrap round and
    // pass the test.
    if (static_cast<size_t>(offset) + size > length) return D3DERR_INVALIDCALL;
    ++lockCount;
    *data = bytes.data() + offset;
    return D3D_OK;
}

HRESULT BufferStore::UnlockStore() {
    if (lockCount == 0) return D3DERR_INVALIDCALL;
    --lockCount;
    // Rises even after a read-only lock, because the lock flags were not kept.
    ++generation;
    return D3D_OK;
}

VertexBufferImpl::VertexBufferImpl(DeviceImpl* d, UINT length, DWORD u, DWORD f, D3DPOOL p)
    : device(d), usage(u), fvf(f), pool(p) {
    bytes.assign(length, 0);
}
ULONG VertexBufferImpl::AddRef() {
    return AddReference();
}
ULONG VertexBufferImpl::Release() {
    return DropReference();
}
bool VertexBufferImpl::Usable() const {
    return Alive() && device && device->Alive();
}
HRESULT VertexBufferImpl::GetDevice(IDirect3DDevice8** out) {
    if (!out || !Usable()) return D3DERR_INVALIDCALL;
    device->AddRef();
    *out = device;
    return D3D_OK;
}
HRESULT VertexBufferImpl::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    if (!Usable()) {
        // LockStore is not reached here, so the caller's pointer is nulled to match its own
        // failures.
        if (data) *data = nullptr;
        return D3DERR_INVALIDCALL;
    }
    return LockStore(offset, size, data, flags);
}
HRESULT VertexBufferImpl::Unlock() {
    return Alive() ? UnlockStore() : D3DERR_INVALIDCALL;
}
HRESULT VertexBufferImpl::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc || !Alive()) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->Size = static_cast<UINT>(bytes.size());
    desc->FVF = fvf;
    return D3D_OK;
}
void VertexBufferImpl::Destroy() {
    // The constructor does not raise this counter, so whatever creates a default-pool buffer has
    // to, or the count drifts.
    if (pool == D3DPOOL_DEFAULT && device) --device->defaultPoolResources;
    std::vector<BYTE>().swap(bytes);
}

IndexBufferImpl::IndexBufferImpl(DeviceImpl* d, UINT length, DWORD u, D3DFORMAT f, D3DPOOL p)
    : device(d), usage(u), format(f), pool(p) {
    bytes.assign(length, 0);
}
ULONG IndexBufferImpl::AddRef() {
    return AddReference();
}
ULONG IndexBufferImpl::Release() {
    return DropReference();
}
bool IndexBufferImpl::Usable() const {
    return Alive() && device && device->Alive();
}
HRESULT IndexBufferImpl::GetDevice(IDirect3DDevice8** out) {
    if (!out || !Usable()) return D3DERR_INVALIDCALL;
    device->AddRef();
    *out = device;
    return D3D_OK;
}
HRESULT IndexBufferImpl::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    // Same contract as the vertex buffer: on failure the caller's pointer is null, not left as it
    // was.
    if (!Usable()) {
        if (data) *data = nullptr;
        return D3DERR_INVALIDCALL;
    }
    return LockStore(offset, size, data, flags);
}
HRESULT IndexBufferImpl::Unlock() {
    return Alive() ? UnlockStore() : D3DERR_INVALIDCALL;
}
HRESULT IndexBufferImpl::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc || !Alive()) return D3DERR_INVALIDCALL;
    desc->Format = format;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->Size = static_cast<UINT>(bytes.size());
    return D3D_OK;
}
void IndexBufferImpl::Destroy() {
    if (pool == D3DPOOL_DEFAULT && device) --device->defaultPoolResources;
    // Any pointer from an earlier Lock is invalid from here on, even if the lock was never closed.
    std::vector<BYTE>().swap(bytes);
}

} // namespace d3d8
