#pragma once
// The helper library over the device: matrix product, inverse and the
// left-handed perspective projection, and effect objects made from effect
// text. Matrices are row-major with row vectors, as in d3d8.h.
#include "d3d8.h"

struct D3DXMATRIX : D3DMATRIX {
    D3DXMATRIX() = default;
    explicit D3DXMATRIX(const float* values);
    float& operator()(UINT row, UINT column) { return m[row][column]; }
    float operator()(UINT row, UINT column) const { return m[row][column]; }
};

struct D3DXVECTOR4 {
    float x, y, z, w;
};

// out = a x b (a's transform first). out may be a or b.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);

// out = the inverse of m; *determinant (when not null) receives the
// determinant. Null, with out unchanged, when m has no inverse.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);

// Left-handed perspective: vertical field of view in radians, aspect = width /
// height; depth 0 at the near plane and 1 at the far plane.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar);

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);

// ---------------------------------------------------------------------------
// Effects.
struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

  protected:
    ~ID3DXBuffer() = default;
};

// A technique as an effect describes it: Index is what SetTechnique takes.
struct D3DXTECHNIQUE_DESC {
    LPCSTR Name;
    UINT Index;
    UINT Passes;
};

struct D3DXEFFECT_DESC {
    UINT Parameters;
    UINT Techniques;
};

struct ID3DXEffect : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
    // The technique of that name; D3DERR_INVALIDCALL when there is none.
    virtual HRESULT GetTechniqueDesc(LPCSTR name, D3DXTECHNIQUE_DESC* desc) = 0;
    // The first technique, from the named one on (null: from the first), that
    // the device can run; E_FAIL when none can.
    virtual HRESULT FindNextValidTechnique(LPCSTR name, D3DXTECHNIQUE_DESC* desc) = 0;
    virtual HRESULT SetTechnique(UINT index) = 0;
    virtual HRESULT SetDword(LPCSTR name, DWORD value) = 0;
    virtual HRESULT SetFloat(LPCSTR name, float value) = 0;
    virtual HRESULT SetVector(LPCSTR name, const D3DXVECTOR4* value) = 0;
    virtual HRESULT SetMatrix(LPCSTR name, const D3DXMATRIX* value) = 0;
    virtual HRESULT SetTexture(LPCSTR name, IDirect3DBaseTexture8* texture) = 0;
    // Begin saves the device states the technique's passes set (flags 0); End
    // puts them back.
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT Pass(UINT pass) = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;

  protected:
    ~ID3DXEffect() = default;
};

// Makes an effect from effect text of the given length (no terminating zero
// needed). Compilation messages go to *errors when errors is not null.
HRESULT D3DXCreateEffect(IDirect3DDevice8* device, const void* text, UINT length, ID3DXEffect** effect,
                         ID3DXBuffer** errors);
