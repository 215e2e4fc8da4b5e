// Effects from effect text. The runtime that reads effect text is not part of
// this layer yet: creation fails cleanly, so that callers take their
// documented fallback (no effect, no draw).
#include "d3dx8.h"

HRESULT D3DXCreateEffect(IDirect3DDevice8* device, const void* text, UINT length, ID3DXEffect** effect,
                         ID3DXBuffer** errors) {
    if (errors) *errors = nullptr;
    if (!effect) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    if (!device || !text || length == 0) return D3DERR_INVALIDCALL;
    return E_NOTIMPL;
}
