#pragma once
// The engine's vectors, quaternion and 4x4 matrix. Left-handed coordinates,
// row vectors multiplied on the left of a matrix, translation in the fourth
// row; every composing operation multiplies on the right, so the transform
// added last is applied last.

class CVector2 {
  public:
    float u, v;

    void Set(float u, float v);
};

class CVector3 {
  public:
    float x, y, z;

    void Set(float x, float y, float z);
    float Length() const;
    // A zero vector stays zero: there is no direction to keep.
    void Normalize();
    // A unit vector perpendicular to (dx, dy, dz); with `second` the one
    // perpendicular to both the direction and the first.
    void Perpendicular(float dx, float dy, float dz, bool second);
};

CVector3 VectorScale(float s, float x, float y, float z);

// Also a plane (a, b, c, d) with a x + b y + c z + d = 0.
class CVector4 {
  public:
    float x, y, z, w;

    void Set(float x, float y, float z, float w);
    void SetPoint(float x, float y, float z);
    // The signed plane value of a point.
    float PlaneDot(float x, float y, float z) const;
};

// Stored w first.
class CQuaternion {
  public:
    float w, x, y, z;

    void Identity();
    void FromAxisAngle(float ax, float ay, float az, float angle);
    float Length() const;
    // A zero quaternion stays zero instead of turning into NaNs.
    void Normalize();
    // out = this (x) (w, x, y, z), the Hamilton product; returns out. Safe
    // when out is this.
    CQuaternion* Multiply(CQuaternion* out, float w, float x, float y, float z) const;
};

// Row-major: element (row r, column c) is m[4r + c]; a point transforms as
// (x, y, z, 1) times the matrix.
class CMatrix {
  public:
    float m[16];

    void Identity();
    void MakeIdentity();
    void Set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
             float m9, float m10, float m11, float m12, float m13, float m14, float m15);
    // The same with columns 1 and 2 negated.
    void SetFlipYZ(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                   float m9, float m10, float m11, float m12, float m13, float m14, float m15);
    void Rotate(float a, float b, float c);
    void RotateDegrees(float a, float b, float c);
    void Translate(float x, float y, float z);
    void Scale(float x, float y, float z);
    void RotateQuaternion(float w, float x, float y, float z);
    void RotateQuaternion2(float w, float x, float y, float z);
    // Projection onto plane `b` along the light `a`.
    void SetPlanarShadow(CVector4 a, CVector4 b);
    void LookAt(float ex, float ey, float ez, float dx, float dy, float dz, float roll);
    void Invert(CMatrix src);
};

// out = point x matrix with the translation row added; returns out.
CVector3* TransformPoint(CVector3* out, const CVector3& point, const CMatrix& matrix);

// out = a x b; returns out. Safe when out is also a or b.
CMatrix* MatrixMultiply(CMatrix* out, const CMatrix* a, const CMatrix* b);

// The up vector that `CMatrix::LookAt` reads; (0, -1, 0) at start.
extern CVector3 gUpVector;
void SetUpVector(float x, float y, float z);
