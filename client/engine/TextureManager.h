#pragma once
// The renderer's table of textures: texture numbers are slots of a table of
// 2048, and a freed slot is given out again by the next texture made.
#include "d3d8/d3d8.h"
#include "engine/Lights.h"

class CRenderer;

const int kTextureSlots = 2048;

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
};
