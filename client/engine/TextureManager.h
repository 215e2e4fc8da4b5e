#pragma once
// The renderer's table of textures: texture numbers are slots of a table of
// 2048, and a freed slot is given out again by the next texture made.
#include <cstdint>

#include "d3d8/d3d8.h"
#include "engine/Lights.h"

class CRenderer;

const int kTextureSlots = 2048;

// Flags of `CTextureManager::CreateTexture`.
const int kTextureAlpha = 1;  // only formats with alpha
const int kTextureDither = 2; // ordered dither before 16-bit packing
const int kTextureClamp = 4;  // clamp addressing when selected
const int kTextureMips = 16;  // a full mipmap chain

// Halves a picture of `bytesPerPixel` (3 or 4) bytes per pixel: a new buffer
// of width / 2 by height / 2 pixels (whole halves) that the caller frees with
// delete[]; each channel is (4 C + up + down + left + right) / 8 around the
// source pixel C at (2i, 2j), the missing neighbours of the first row and
// column taken as C. Of 0 bytes when a side is below 2.
uint8_t* BuildMipLevel(const uint8_t* pixels, int width, int height, int bytesPerPixel);

class CTexture {
  public:
    CTexture();
    ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    // Drops the Direct3D texture and the material.
    void Release();
    void SetDevice(IDirect3DDevice8* device);
    IDirect3DTexture8* GetD3DTexture() const;

    int id;
    int clamp;
    int mip;
    // The manager's tag when the texture was made (not a copy).
    const char* ownerTag;
    CMaterial* material;
    IDirect3DDevice8* device;
    IDirect3DTexture8* texture;
    CTexture* next;
    CTexture* previous;
};

class CTextureManager {
  public:
    CTextureManager();
    ~CTextureManager();
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    void SetRenderer(CRenderer* renderer);
    // The text is not copied: it must outlive the textures made under it.
    void SetOwner(const char* tag);
    bool Exists(int number) const;
    CTexture* Get(int number) const;
    // A texture in the first free slot; null when every slot is taken.
    CTexture* NewTexture();
    // A texture of width x height made from a picture of sourceWidth x
    // sourceHeight pixels (R, G, B, A bytes) by nearest sampling, in 32-bit
    // formats, or 16-bit ones when the named value "T32" is 0. Gives the new
    // number, also when no format was accepted or the picture is empty (then
    // the number has no Direct3D texture and nothing is read); kNoTexture
    // (-555) when the table is full.
    int CreateTexture(int width, int height, const uint8_t* pixels, int sourceWidth, int sourceHeight, int flags);
    void Delete(int number);
    // Without an owner tag every texture; with one, the textures of that tag.
    void DeleteByOwner();
    void Destroy();

    CTexture* first;
    CTexture* last;
    CTexture* cursor;
    int count;
    CTexture** slots;
    const char* ownerTag;
    CRenderer* renderer;

  private:
    void Remove(CTexture* texture);
    void Upload(CTexture* texture, int width, int height, const uint8_t* pixels, int sourceWidth,
                int sourceHeight, int flags);
};
