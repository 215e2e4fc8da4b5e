/*
 * Hands out numbered textures and fills them with pictures for Direct3D. Each texture sits both in
 * a slot table, which turns a number into its object, and in a doubly linked list in order of
 * creation, which bulk deletion walks; NewTexture and Remove change the two together.
 * CreateTexture takes a slot, then Upload resamples the picture, dithers it if asked, finds a
 * format the device accepts and writes the levels, each halved from the one before. The owner tag
 * and the renderer's device are copied into a texture as it is made, so both must be set
 * beforehand.
 */
#include "engine/TextureManager.h"

#include <cstring>

#include "engine/Renderer.h"

CTexture::CTexture()
    : id(-1), clamp(0), mip(0), ownerTag(nullptr), material(nullptr), device(nullptr), texture(nullptr),
      next(nullptr), previous(nullptr) {}

CTexture::~CTexture() {
    Release();
}

// Both pointers are cleared, so a second call, such as the destructor's after an explicit one,
// finds nothing left to free.
void CTexture::Release() {
    if (texture) texture->Release();
    texture = nullptr;
    delete material;
    material = nullptr;
}

void CTexture::SetDevice(IDirect3DDevice8* newDevice) {
    device = newDevice;
}

IDirect3DTexture8* CTexture::GetD3DTexture() const {
    return texture;
}

CTextureManager::CTextureManager()
    : first(nullptr), last(nullptr), cursor(nullptr), count(0), slots(nullptr), ownerTag(nullptr),
      renderer(nullptr) {}

CTextureManager::~CTextureManager() {
    Destroy();
}

// Also forgets the owner tag, so SetOwner has to follow this call. Textures already made keep the
// device they were given.
void CTextureManager::SetRenderer(CRenderer* newRenderer) {
    renderer = newRenderer;
    ownerTag = nullptr;
}

void CTextureManager::SetOwner(const char* tag) {
    ownerTag = tag;
}

bool CTextureManager::Exists(int number) const {
    return Get(number) != nullptr;
}

// Any number is accepted: one outside the table, or asked for before the first texture is made,
// gives null.
CTexture* CTextureManager::Get(int number) const {
    if (!slots || number < 0 || number >= kTextureSlots) return nullptr;
    return slots[number];
}

CTexture* CTextureManager::NewTexture() {
    // The table is made on first use, and again after Destroy; the empty parentheses set every
    // slot to null.
    if (!slots) slots = new CTexture*[kTextureSlots]();
    int slot = 0;
    while (slot < kTextureSlots && slots[slot])
        ++slot;
    if (slot == kTextureSlots) return nullptr;
    CTexture* texture = new CTexture;
    texture->previous = last;
    if (last)
        last->next = texture;
    else
        first = texture;
    last = texture;
    ++count;
    slots[slot] = texture;
    texture->id = slot;
    texture->ownerTag = ownerTag;
    // Without a renderer the device stays null, and Upload then leaves the texture without a
    // picture.
    texture->device = renderer ? renderer->device : nullptr;
    return texture;
}

// Takes the texture out of the list and the table and deletes it, so the caller must not touch the
// pointer afterwards.
void CTextureManager::Remove(CTexture* texture) {
    if (texture->previous)
        texture->previous->next = texture->next;
    else
        first = texture->next;
    if (texture->next)
        texture->next->previous = texture->previous;
    else
        last = texture->previous;
    if (cursor == texture) cursor = nullptr;
    --count;
    // The table may already be gone, since Destroy frees it before removing the last textures. The
    // slot is cleared only if it still holds this very texture.
    if (slots && texture->id >= 0 && texture->id < kTextureSlots && slots[texture->id] == texture)
        slots[texture->id] = nullptr;
    delete texture;
}

void CTextureManager::Delete(int number) {
    if (CTexture* texture = Get(number)) Remove(texture);
}

void CTextureManager::DeleteByOwner() {
    CTexture* texture = first;
    while (texture) {
        // Read before Remove deletes the texture that holds it.
        CTexture* next = texture->next;
        // Tags are compared by text, not by pointer. A texture made without a tag is removed only
        // when the manager has no tag either.
        bool owned = !ownerTag || (texture->ownerTag && std::strcmp(texture->ownerTag, ownerTag) == 0);
        if (owned) Remove(texture);
        texture = next;
    }
}

void CTextureManager::Destroy() {
    DeleteByOwner();
    delete[] slots;
    slots = nullptr;
    // Takes what DeleteByOwner left, namely the textures of other owners, so the list ends empty
    // whatever the tag.
    while (first)
        Remove(first);
}

uint8_t* BuildMipLevel(const uint8_t* pixels, int width, int height, int bytesPerPixel) {
    const int outWidth = width / 2, outHeight = height / 2;
    const int b = bytesPerPixel;
    // Even the empty buffer comes from new[], so callers can free every result alike.
    if (outWidth < 1 || outHeight < 1 || !pixels) return new uint8_t[0];
    uint8_t* out = new uint8_t[size_t(outWidth) * outHeight * b];
    const size_t stride = size_t(width) * b;
    for (int j = 0; j < outHeight; ++j) {
        const uint8_t* centreRow = pixels + size_t(2 * j) * stride;
        const uint8_t* upRow = j > 0 ? centreRow - stride : centreRow;
        // The row below and the pixel to the right need no edge check: j < height / 2 means 2j + 1
        // < height, and likewise across.
        const uint8_t* downRow = centreRow + stride;
        uint8_t* dst = out + size_t(j) * outWidth * b;
        for (int i = 0; i < outWidth; ++i) {
            const int x = 2 * i * b;
            const int left = i > 0 ? x - b : x;
            for (int c = 0; c < b; ++c) {
                int sum = 4 * centreRow[x + c] + upRow[x + c] + downRow[x + c] + centreRow[left + c] +
                          centreRow[x + b + c];
                // The weights add up to 8, so the result fits a byte. A centre of 100 with four
                // neighbours of 60 gives (400 + 240) / 8 = 80.
                dst[i * b + c] = uint8_t(sum / 8);
            }
        }
    }
    return out;
}

namespace {

// How many of a 5-bit or 6-bit step's low bits e (at most 4) raise the pixel
// at place p of the 2 x 2 pattern.
const uint8_t kDither[5][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}};

// Cuts the value down to a multiple of step and raises it by one step at some places of the
// pattern. With mask 7 and step 8, 11 becomes 8 with e = 3: place 0 gives 16, place 2 stays 8. 255
// would reach 256 and is held at 255.
uint8_t DitherChannel(uint8_t value, int lowMask, int step, int place) {
    int e = value & lowMask;
    if (e > 4) e = 4;
    int raised = (value & ~lowMask & 0xFF) + step * kDither[e][place];
    return uint8_t(raised > 255 ? 255 : raised);
}

// Keeps the top bits of each channel and multiplies them into place; in X1R5G5B5 the unused top
// bit stays 0. White in R5G6B5 is 0xF800 + 0x07E0 + 0x1F = 0xFFFF.
uint16_t Pack16(D3DFORMAT format, const uint8_t* p) {
    const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
    switch (format) {
    case D3DFMT_R5G6B5:
        return uint16_t((r & 0xF8) * 256 + (g & 0xFC) * 8 + b / 8);
    case D3DFMT_X1R5G5B5:
        return uint16_t((r & 0xF8) * 128 + (g & 0xF8) * 4 + b / 8);
    default: // A4R4G4B4
        return uint16_t((a & 0xF0) * 256 + (r & 0xF0) * 16 + (g & 0xF0) + b / 16);
    }
}

// Writes one level of 8-bit R, G, B, A pixels at the size and pitch the
// texture reports for it, never more than the buffer holds.
void WriteLevel(IDirect3DTexture8* texture, UINT level, const uint8_t* pixels, int width, int height,
                D3DFORMAT format) {
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(level, &desc))) return;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0)) || !locked.pBits) return;
    const int rows = int(desc.Height) < height ? int(desc.Height) : height;
    const int columns = int(desc.Width) < width ? int(desc.Width) : width;
    const bool wide = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* src = pixels + size_t(y) * width * 4;
        uint8_t* dst = static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
        for (int x = 0; x < columns; ++x, src += 4) {
            if (wide) {
                uint32_t value = uint32_t(src[3]) << 24 | uint32_t(src[0]) << 16 | uint32_t(src[1]) << 8 | src[2];
                // memcpy stores the pixel without asking for an aligned address.
                std::memcpy(dst + 4 * x, &value, 4);
            } else {
                uint16_t value = Pack16(format, src);
                std::memcpy(dst + 2 * x, &value, 2);
            }
        }
    }
    texture->UnlockRect(level);
}

// Counts halvings of the smaller side down to 1: 64 x 16 gives 5 levels, the last 4 x 1. So
// BuildMipLevel is never asked here to halve a side of 1.
int LevelsFor(int width, int height, bool mips) {
    if (!mips) return 1;
    int smaller = width < height ? width : height;
    int levels = 1;
    while (smaller > 1) {
        smaller /= 2;
        ++levels;
    }
    return levels;
}

} // namespace

int CTextureManager::CreateTexture(int width, int height, const uint8_t* pixels, int sourceWidth,
                                   int sourceHeight, int flags) {
    CTexture* texture = NewTexture();
    if (!texture) return kNoTexture;
    Upload(texture, width, height, pixels, sourceWidth, sourceHeight, flags);
    return texture->id;
}

// Expects a texture fresh from NewTexture: its Direct3D pointer must be null, because a former one
// is not released and the test after the format search relies on it.
void CTextureManager::Upload(CTexture* texture, int width, int height, const uint8_t* pixels, int sourceWidth,
                             int sourceHeight, int flags) {
    // Set before the early return, so the flags hold even for a texture without a picture.
    texture->clamp = (flags & kTextureClamp) ? 1 : 0;
    texture->mip = (flags & kTextureMips) ? 1 : 0;
    IDirect3DDevice8* device = texture->device;
    if (!pixels || width < 1 || height < 1 || sourceWidth < 1 || sourceHeight < 1 || !device) return;

    const bool sixteen = renderer && renderer->values.GetValue("T32") == 0;
    const bool alpha = (flags & kTextureAlpha) != 0;
    const bool dither = sixteen && (flags & kTextureDither) != 0;
    const int levels = LevelsFor(width, height, texture->mip != 0);

    // Nearest sample in 8.8 fixed point.
    uint8_t* level = new uint8_t[size_t(width) * height * 4];
    // Rounded down, so the column stays below sourceWidth. From 100 to 64 pixels the step is 400,
    // and x = 63 reads column 25200 / 256 = 98. The 64-bit type keeps the products from
    // overflowing.
    const uint64_t step = uint64_t(sourceWidth) * 256 / uint64_t(width);
    for (int y = 0; y < height; ++y) {
        const int sourceRow = int(uint64_t(y) * uint64_t(sourceHeight) / uint64_t(height));
        const uint8_t* srcRow = pixels + size_t(sourceRow) * sourceWidth * 4;
        uint8_t* dst = level + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x, dst += 4) {
            const int sourceColumn = int(uint64_t(x) * step / 256);
            std::memcpy(dst, srcRow + size_t(sourceColumn) * 4, 4);
            if (dither) {
                // The place in the 2 x 2 pattern follows the source pixel, not the output pixel,
                // so enlarged copies of one pixel are all dithered alike.
                const int place = (sourceRow & 1) + 2 * (sourceColumn & 1);
                dst[0] = DitherChannel(dst[0], 7, 8, place);
                dst[1] = DitherChannel(dst[1], 3, 4, place);
                dst[2] = DitherChannel(dst[2], 7, 8, place);
            }
        }
    }

    static const D3DFORMAT k32[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    static const D3DFORMAT k16[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4};
    // Formats are tried in order and the first one accepted wins. With alpha, only the last entry
    // of either list is left, the one that stores alpha.
    const D3DFORMAT* formats = sixteen ? k16 : k32;
    int formatCount = sixteen ? 3 : 2;
    if (alpha) {
        formats = sixteen ? k16 + 2 : k32 + 1;
        formatCount = 1;
    }
    D3DFORMAT chosen = D3DFMT_UNKNOWN;
    for (int f = 0; f < formatCount; ++f) {
        IDirect3DTexture8* made = nullptr;
        if (SUCCEEDED(device->CreateTexture(UINT(width), UINT(height), UINT(levels), 0, formats[f],
                                            D3DPOOL_MANAGED, &made)) &&
            made) {
            texture->texture = made;
            chosen = formats[f];
            break;
        }
    }
    if (!texture->texture) {
        delete[] level;
        return;
    }

    WriteLevel(texture->texture, 0, level, width, height, chosen);
    int levelWidth = width, levelHeight = height;
    for (int k = 1; k < levels; ++k) {
        // Each level is built from the one before, which is freed only after the halving has read
        // it.
        uint8_t* half = BuildMipLevel(level, levelWidth, levelHeight, 4);
        delete[] level;
        level = half;
        levelWidth /= 2;
        levelHeight /= 2;
        WriteLevel(texture->texture, UINT(k), level, levelWidth, levelHeight, chosen);
    }
    delete[] level;
}
