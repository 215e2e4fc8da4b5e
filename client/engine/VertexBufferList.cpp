#include "engine/VertexBufferList.h"

#include <cstddef>
#include <vector>

#include "engine/VertexBuffer.h"

namespace {

// In registration order.
std::vector<CVertexBuffer*>& Registry() {
    // Never destroyed: draw objects in static storage unregister themselves
    // when their destructors run, after any ordinary static registry would
    // already be gone.
    static std::vector<CVertexBuffer*>* registry = new std::vector<CVertexBuffer*>;
    return *registry;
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

// Each walk visits the objects in registration order; a copy of the list is
// walked where a step could change the registry.
void CVertexBufferList::RemoveDevice(IDirect3DDevice8* device) {
    std::vector<CVertexBuffer*>& registry = Registry();
    for (size_t i = 0; i < registry.size();) {
        // Every object of the device: one left behind would be walked again
        // with a device that is gone.
        if (registry[i]->device == device)
            registry.erase(registry.begin() + long(i));
        else
            ++i;
    }
}

void CVertexBufferList::OnLostDevice(IDirect3DDevice8* device) {
    for (CVertexBuffer* o : Registry())
        if (o->device == device && (o->flags & kVbEffect) && o->effect) o->effect->OnLostDevice();
}

void CVertexBufferList::OnResetDevice(IDirect3DDevice8* device) {
    for (CVertexBuffer* o : Registry()) {
        if (o->device == device && (o->flags & kVbEffect) && o->effect) {
            o->effect->OnResetDevice();
            o->effect->SetTechnique(o->technique.Index);
        }
    }
}

void CVertexBufferList::ReleaseBuffers(IDirect3DDevice8* device) {
    for (CVertexBuffer* o : Registry())
        if (o->device == device) o->ReleaseDeviceBuffers();
}

void CVertexBufferList::RestoreBuffers(IDirect3DDevice8* device) {
    for (CVertexBuffer* o : Registry())
        if (o->device == device) o->RestoreDeviceBuffers();
}
