/*
 * Does the arithmetic of vectors, quaternions and 4 by 4 matrices. Matrices are stored row by row
 * and points are row vectors, so a translation sits in m[12] to m[14]. The rotating, moving and
 * scaling methods multiply their step onto the right of the current matrix, so steps act on a
 * point in the order they are called and the matrix must hold a valid start, usually the identity.
 * LookAt, Invert and the setters replace the matrix instead. The up vector is the one piece of
 * shared state, and LookAt reads it.
 */
#include "engine/Math3D.h"

#include <cmath>
#include <cstring>

CVector3 gUpVector = {0.0f, -1.0f, 0.0f};

// Stored as given. LookAt compares its dot product with 0.9999, so the vector should have unit
// length.
void SetUpVector(float x, float y, float z) {
    gUpVector.Set(x, y, z);
}

void CVector2::Set(float nu, float nv) {
    u = nu;
    v = nv;
}

void CVector3::Set(float nx, float ny, float nz) {
    x = nx;
    y = ny;
    z = nz;
}

float CVector3::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

void CVector3::Normalize() {
    float length = Length();
    // A zero vector stays zero instead of being divided by its length.
    if (length > 0.0f) {
        float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
}

static float Dot(const CVector3& a, const CVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

static CVector3 Cross(const CVector3& a, const CVector3& b) {
    CVector3 r;
    r.Set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    return r;
}

// (x, y, z) becomes (z, x, y): the fallback reference when a direction is
// nearly parallel to the usual one.
static CVector3 Rotated(const CVector3& v) {
    CVector3 r;
    r.Set(v.z, v.x, v.y);
    return r;
}

// a - d (d . a): the part of a perpendicular to the unit vector d.
static CVector3 Orthogonalised(const CVector3& a, const CVector3& d) {
    float along = Dot(d, a);
    CVector3 r;
    r.Set(a.x - d.x * along, a.y - d.y * along, a.z - d.z * along);
    return r;
}

// Gives a unit vector at right angles to the direction, or with second the one at right angles to
// both. For (0, 0, 1) the first is (0, -1, 0) and the second (1, 0, 0).
void CVector3::Perpendicular(float dx, float dy, float dz, bool second) {
    CVector3 d;
    d.Set(dx, dy, dz);
    d.Normalize();
    CVector3 reference;
    reference.Set(0.0f, -1.0f, 0.0f);
    // Within about 2.6 degrees of the y axis the projection would nearly vanish, so (0, 0, -1)
    // serves as the reference instead.
    if (std::fabs(Dot(d, reference)) > 0.999f) reference = Rotated(reference);
    CVector3 u = Orthogonalised(reference, d);
    u.Normalize();
    if (second) {
        u = Cross(d, u);
        u.Normalize();
    }
    *this = u;
}

CVector3 VectorScale(float s, float x, float y, float z) {
    CVector3 r;
    r.Set(s * x, s * y, s * z);
    return r;
}

void CVector4::Set(float nx, float ny, float nz, float nw) {
    x = nx;
    y = ny;
    z = nz;
    w = nw;
}

void CVector4::SetPoint(float nx, float ny, float nz) {
    Set(nx, ny, nz, 1.0f);
}

// Reads this vector as a plane. With a unit normal the result is the signed distance: plane (0, 1,
// 0, -5) and a point at height 8 give 3.
float CVector4::PlaneDot(float px, float py, float pz) const {
    return px * x + py * y + pz * z + w;
}

void CQuaternion::Identity() {
    w = 1.0f;
    x = y = z = 0.0f;
}

// The angle is in radians and the axis may have any length but zero. A quarter turn about z gives
// w and z of about 0.7071.
void CQuaternion::FromAxisAngle(float ax, float ay, float az, float angle) {
    CVector3 axis;
    axis.Set(ax, ay, az);
    axis.Normalize();
    float s = std::sin(angle / 2.0f);
    w = std::cos(angle / 2.0f);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
}

float CQuaternion::Length() const {
    return std::sqrt(w * w + x * x + y * y + z * z);
}

void CQuaternion::Normalize() {
    float length = Length();
    // Written as a negation so that a length that is not a number also returns here.
    if (!(length > 0.0f)) return;
    float inverse = 1.0f / length;
    w *= inverse;
    x *= inverse;
    y *= inverse;
    z *= inverse;
}

static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void CMatrix::Identity() {
    std::memcpy(m, kIdentity, sizeof m);
}

void CMatrix::MakeIdentity() {
    Identity();
}

void CMatrix::Set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                  float m9, float m10, float m11, float m12, float m13, float m14, float m15) {
    const float values[16] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15};
    std::memcpy(m, values, sizeof m);
}

void CMatrix::SetFlipYZ(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                        float m8, float m9, float m10, float m11, float m12, float m13, float m14,
                        float m15) {
    // Negates the second and third columns, so a transformed point comes out with y and z
    // reversed.
    Set(m0, -m1, -m2, m3, m4, -m5, -m6, m7, m8, -m9, -m10, m11, m12, -m13, -m14, m15);
}

// M := M x X.
static void MultiplyRight(CMatrix& target, const CMatrix& x) {
    CMatrix product;
    MatrixMultiply(&product, &target, &x);
    target = product;
}

// Turns about x by a, then y by b, then z by c, all in radians. A quarter turn in c takes (1, 0,
// 0) to (0, -1, 0).
void CMatrix::Rotate(float a, float b, float c) {
    float ca = std::cos(a), sa = std::sin(a);
    float cb = std::cos(b), sb = std::sin(b);
    float cc = std::cos(c), sc = std::sin(c);
    CMatrix r;
    r.Set(cc * cb, -sc * cb, sb, 0.0f,                                    //
          cc * sb * sa + sc * ca, cc * ca - sb * sc * sa, -cb * sa, 0.0f, //
          sc * sa - cc * sb * ca, sa * cc + sb * sc * ca, ca * cb, 0.0f,  //
          0.0f, 0.0f, 0.0f, 1.0f);
    MultiplyRight(*this, r);
}

void CMatrix::RotateDegrees(float a, float b, float c) {
    const float toRadians = 0.017453292f;
    Rotate(a * toRadians, b * toRadians, c * toRadians);
}

void CMatrix::Translate(float x, float y, float z) {
    CMatrix t;
    t.Identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    MultiplyRight(*this, t);
}

void CMatrix::Scale(float x, float y, float z) {
    CMatrix s;
    s.Identity();
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    MultiplyRight(*this, s);
}

// Expects a unit quaternion and does not normalise it. The sense is opposite to Rotate: a quarter
// turn about z takes (1, 0, 0) to (0, 1, 0).
void CMatrix::RotateQuaternion(float w, float x, float y, float z) {
    CMatrix q;
    q.Set(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0.0f, //
          2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0.0f, //
          2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0.0f, //
          0.0f, 0.0f, 0.0f, 1.0f);
    MultiplyRight(*this, q);
}

void CMatrix::RotateQuaternion2(float w, float x, float y, float z) {
    RotateQuaternion(w, x, y, z);
}

// Here b is the plane and a the light, as a point with w 1 or a direction with w 0. With plane (0,
// 1, 0, 0) and light (0, 10, 0, 1), point (1, 5, 0) becomes (10, 0, 0, 5), which is (2, 0, 0)
// after dividing by w. TransformPoint does not do that division.
void CMatrix::SetPlanarShadow(CVector4 a, CVector4 b) {
    const float av[4] = {a.x, a.y, a.z, a.w};
    const float bv[4] = {b.x, b.y, b.z, b.w};
    float s = av[0] * bv[0] + av[1] * bv[1] + av[2] * bv[2] + av[3] * bv[3];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] = (r == c ? s : 0.0f) - bv[r] * av[c];
    }
}

// The second triple is a viewing direction, not a target point. The world is first moved so that
// the eye is at the origin, then turned onto axes built from that direction.
void CMatrix::LookAt(float ex, float ey, float ez, float dx, float dy, float dz, float roll) {
    CMatrix eye;
    eye.Identity();
    eye.Translate(-ex, -ey, -ez);

    CVector3 d;
    d.Set(dx, dy, dz);
    d.Normalize();
    CVector3 u = gUpVector;
    // Looking along the up vector leaves no plane to build the camera in: take
    // the up vector's rotated components instead.
    if (std::fabs(Dot(d, u)) > 0.9999f) u = Rotated(u);
    u = Orthogonalised(u, d);
    u.Normalize();
    CVector3 s = Cross(d, u);
    s.Normalize();

    CMatrix basis;
    basis.Set(u.x, s.x, d.x, 0.0f, //
              u.y, s.y, d.y, 0.0f, //
              u.z, s.z, d.z, 0.0f, //
              0.0f, 0.0f, 0.0f, 1.0f);
    MatrixMultiply(this, &eye, &basis);
    // The basis puts u on x and s on y; the extra quarter turn moves s to x and the reverse of u
    // to y. With the default up vector, looking along +z with no roll leaves no rotation.
    RotateDegrees(0.0f, 0.0f, roll + 90.0f);
}

// Reduces w to the identity by row operations and repeats each on r, which then holds the inverse.
// src is a copy, so a matrix can be inverted into itself.
void CMatrix::Invert(CMatrix src) {
    float w[4][4];
    float r[4][4];
    for (int i = 0; i < 16; ++i) {
        w[i / 4][i % 4] = src.m[i];
        r[i / 4][i % 4] = kIdentity[i];
    }
    for (int c = 0; c < 4; ++c) {
        // The pivot is the last row below c that beats the diagonal element,
        // every candidate being compared with the diagonal and not with the
        // best so far.
        int pivot = c;
        // With 1 on the diagonal and 5, 3, 0 below it, the row holding 3 is taken.
        for (int p = c + 1; p < 4; ++p) {
            if (std::fabs(w[p][c]) > std::fabs(w[c][c])) pivot = p;
        }
        if (pivot != c) {
            for (int k = 0; k < 4; ++k) {
                float t = w[c][k];
                w[c][k] = w[pivot][k];
                w[pivot][k] = t;
                t = r[c][k];
                r[c][k] = r[pivot][k];
                r[pivot][k] = t;
            }
        }
        // A singular matrix has no inverse; its zero column is left as it is
        // rather than filling the result with infinities.
        if (w[c][c] == 0.0f) continue;
        float inverse = 1.0f / w[c][c];
        for (int k = 0; k < 4; ++k) {
            w[c][k] *= inverse;
            r[c][k] *= inverse;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == c) continue;
            float factor = w[row][c];
            if (factor == 0.0f) continue;
            for (int k = 0; k < 4; ++k) {
                w[row][k] -= factor * w[c][k];
                r[row][k] -= factor * r[c][k];
            }
        }
    }
    for (int i = 0; i < 16; ++i)
        m[i] = r[i / 4][i % 4];
}

// For points, the product applies a first and then b. It is built in a local array, so out may be
// a or b, and summed in double to limit rounding.
CMatrix* MatrixMultiply(CMatrix* out, const CMatrix* a, const CMatrix* b) {
    float result[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(a->m[4 * r + k]) * double(b->m[4 * k + c]);
            result[4 * r + c] = float(sum);
        }
    }
    std::memcpy(out->m, result, sizeof result);
    return out;
}

CQuaternion* CQuaternion::Multiply(CQuaternion* out, float w2, float x2, float y2, float z2) const {
    // Copied first because out may be this quaternion. The product turns by the argument first and
    // then by this one, the reverse of the matrix order.
    const float w1 = w, x1 = x, y1 = y, z1 = z;
    out->w = w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2;
    out->x = w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2;
    out->y = w1 * y2 + y1 * w2 + z1 * x2 - x1 * z2;
    out->z = w1 * z2 + z1 * w2 + x1 * y2 - y1 * x2;
    return out;
}

CVector3* TransformPoint(CVector3* out, const CVector3& p, const CMatrix& a) {
    // The copies allow out and p to be the same vector. The fourth column is ignored, so
    // projections need their own division.
    const float x = p.x, y = p.y, z = p.z;
    out->x = x * a.m[0] + y * a.m[4] + z * a.m[8] + a.m[12];
    out->y = x * a.m[1] + y * a.m[5] + z * a.m[9] + a.m[13];
    out->z = x * a.m[2] + y * a.m[6] + z * a.m[10] + a.m[14];
    return out;
}
