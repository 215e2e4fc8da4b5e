#include "engine/TextureManager.h"

#include <cstring>

#include "engine/Renderer.h"

CTexture::CTexture()
    : id(-1), clamp(0), mip(0), ownerTag(nullptr), material(nullptr), device(nullptr), texture(nullptr),
      next(nullptr), previous(nullptr) {}

CTexture::~CTexture() {
    Release();
}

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

CTexture* CTextureManager::Get(int number) const {
    if (!slots || number < 0 || number >= kTextureSlots) return nullptr;
    return slots[number];
}

CTexture* CTextureManager::NewTexture() {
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
    texture->device = renderer ? renderer->device : nullptr;
    return texture;
}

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
        CTexture* next = texture->next;
        bool owned = !ownerTag || (texture->ownerTag && std::strcmp(texture->ownerTag, ownerTag) == 0);
        if (owned) Remove(texture);
        texture = next;
    }
}

void CTextureManager::Destroy() {
    DeleteByOwner();
    delete[] slots;
    slots = nullptr;
    while (first)
        Remove(first);
}
