// Matrix helpers of the D3DX library, row-vector convention.
#include <cmath>
#include <cstring>
#include <utility>

#include "d3dx8.h"

// Builds, multiplies and inverts 4x4 float matrices and makes a left-handed perspective
// projection. Elements are m[row][column], and the constructor copies 16 consecutive floats row by
// row. The functions write through `out` and return it, so calls can be nested. A null `out`
// yields null, while the multiply also returns `out` unwritten when an input is null.
D3DXMATRIX::D3DXMATRIX(const float* values) {
    std::memcpy(m, values, sizeof(m));
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    if (!out) return nullptr;
    std::memset(out->m, 0, sizeof(out->m));
    out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    if (!out || !a || !b) return out;
    // Computed into a temporary: callers may pass the output as an input.
    float r[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a->m[i][k] * b->m[k][j];
            r[i][j] = s;
        }
    }
    std::memcpy(out->m, r, sizeof(r));
    return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    if (!out || !m) return nullptr;
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double w[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            w[r][c] = m->m[r][c];
            w[r][c + 4] = (r == c) ? 1.0 : 0.0;
        }
    }
    double det = 1.0;
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
        }
        // After pivoting, an exact zero means the whole rest of the column is zero, so no inverse
        // exists. `out` keeps its old contents.
        if (w[pivot][c] == 0.0) {
            if (determinant) *determinant = 0.0f;
            return nullptr;
        }
        if (pivot != c) {
            for (int k = 0; k < 8; ++k)
                std::swap(w[pivot][k], w[c][k]);
            det = -det;
        }
        const double p = w[c][c];
        det *= p;
        for (int k = 0; k < 8; ++k)
            w[c][k] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = w[r][c];
            if (f == 0.0) continue;
            for (int k = 0; k < 8; ++k)
                w[r][k] -= f * w[c][k];
        }
    }
    // `out` is first written here, so it may be the same matrix as `m`.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = static_cast<float>(w[r][c + 4]);
    }
    if (determinant) *determinant = static_cast<float>(det);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar) {
    if (!out) return nullptr;
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
    std::memset(out->m, 0, sizeof(out->m));
    out->_11 = xScale;
    out->_22 = yScale;
    // With _43 this maps zNear to depth 0 and zFar to 1. For 1 and 101, _33 is 1.01 and _43 is
    // -1.01, so z = 101 gives (102.01 - 1.01) / 101 = 1.
    out->_33 = zFar / (zFar - zNear);
    out->_34 = 1.0f;
    out->_43 = -zNear * zFar / (zFar - zNear);
    return out;
}
