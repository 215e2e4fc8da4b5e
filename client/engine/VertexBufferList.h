#pragma once
// The registry of draw objects, through which the renderer releases and
// rebuilds their device resources and effect state around a device reset.
// Each walk acts on the objects made on the given device.
#include "d3d8/d3d8.h"

class CVertexBuffer;

class CVertexBufferList {
  public:
    // No duplicates.
    static void Add(CVertexBuffer* object);
    static void Remove(CVertexBuffer* object);
    static int Count();

    static void RemoveDevice(IDirect3DDevice8* device);
    static void OnLostDevice(IDirect3DDevice8* device);
    static void OnResetDevice(IDirect3DDevice8* device);
    static void ReleaseBuffers(IDirect3DDevice8* device);
    static void RestoreBuffers(IDirect3DDevice8* device);
};
