#include "engine/VertexBufferList.h"

#include <cstddef>
#include <vector>

namespace {

// In registration order.
std::vector<CVertexBuffer*>& Registry() {
    static std::vector<CVertexBuffer*> registry;
    return registry;
}

} // namespace

void CVertexBufferList::Add(CVertexBuffer* object) {
    if (!object) return;
    for (CVertexBuffer* registered : Registry()) {
        if (registered == object) return;
    }
    Registry().push_back(object);
}

void CVertexBufferList::Remove(CVertexBuffer* object) {
    std::vector<CVertexBuffer*>& registry = Registry();
    for (size_t i = 0; i < registry.size(); ++i) {
        if (registry[i] == object) {
            registry.erase(registry.begin() + long(i));
            return;
        }
    }
}

int CVertexBufferList::Count() {
    return int(Registry().size());
}

// The per-object steps of the walks below belong to the draw object, which
// reads its own device, effect and buffers; until draw objects are built the
// registry holds nothing that a reset has to touch.
void CVertexBufferList::RemoveDevice(IDirect3DDevice8*) {}
void CVertexBufferList::OnLostDevice(IDirect3DDevice8*) {}
void CVertexBufferList::OnResetDevice(IDirect3DDevice8*) {}
void CVertexBufferList::ReleaseBuffers(IDirect3DDevice8*) {}
void CVertexBufferList::RestoreBuffers(IDirect3DDevice8*) {}
