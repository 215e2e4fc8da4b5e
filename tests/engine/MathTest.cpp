/*
 * Checks vector, quaternion and matrix arithmetic against values worked out by hand or by a second
 * route inside the test. Matrices are 16 floats applied to row vectors: the translation sits in
 * elements 12 to 14, and in a product the left factor acts first. Many matrix tests start from
 * Identity(), apply an operation, then push points through TransformPoint or compare all elements
 * with ExpectMatrix.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Math3D.h"

namespace {

const float kEps = 1e-5f;

CVector3 V3(float x, float y, float z) {
    CVector3 v;
    v.Set(x, y, z);
    return v;
}

// Row vector times matrix with w taken as 1, so elements 12 to 14 are added unscaled. The fourth
// column is ignored and nothing is divided by w, which makes this unfit for projections such as
// the planar shadow.
CVector3 TransformPoint(const CMatrix& m, CVector3 p) {
    const float* e = m.m;
    return V3(p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
              p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]);
}

void ExpectVec(CVector3 actual, CVector3 expected, float eps = kEps) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Takes the values in memory order, four to a row, so a translation goes in the last row.
CMatrix FromRows(const float (&values)[16]) {
    CMatrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = values[i];
    return m;
}

CMatrix Identity() {
    CMatrix m;
    m.Identity();
    return m;
}

// An eps of 0 demands equal elements, which some tests use to show that two routes give the same
// result.
void ExpectMatrix(const CMatrix& actual, const CMatrix& expected, float eps = kEps) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], eps) << "element " << i;
}

// gUpVector is a global that outlives a test. The destructor puts it back even when a failed
// ASSERT returns early, so a changed up vector can't leak into later tests.
struct UpVectorGuard {
    CVector3 saved = gUpVector;
    ~UpVectorGuard() { gUpVector = saved; }
};

} // namespace

TEST(Vector, NormalizeAndLength) {
    struct Case {
        CVector3 in, out;
    } cases[] = {
        {V3(0, 0, 0), V3(0, 0, 0)},
        {V3(3, 4, 0), V3(0.6f, 0.8f, 0)},
        {V3(0, 0, -2), V3(0, 0, -1)},
    };
    // The zero vector must come back as zero: a division by its length would give NaN, which fails
    // every EXPECT_NEAR.
    for (const Case& c : cases) {
        CVector3 v = c.in;
        v.Normalize();
        ExpectVec(v, c.out);
    }
    EXPECT_FLOAT_EQ(V3(2, 3, 6).Length(), 7.0f);
}

TEST(Vector, PerpendicularReferences) {
    struct Case {
        CVector3 d;
        bool second;
        CVector3 expected;
    } cases[] = {
        {V3(1, 0, 0), false, V3(0, -1, 0)},
        {V3(1, 0, 0), true, V3(0, 0, -1)},
        // Along the usual reference: the (0, 0, -1) fallback.
        {V3(0, 1, 0), false, V3(0, 0, -1)},
        {V3(0, 5, 0), true, V3(-1, 0, 0)},
        {V3(0, 0, 3), false, V3(0, -1, 0)},
    };
    for (const Case& c : cases) {
        CVector3 v;
        v.Perpendicular(c.d.x, c.d.y, c.d.z, c.second);
        ExpectVec(v, c.expected);
    }
    // Any direction: both results are unit vectors perpendicular to it and to each other.
    const CVector3 directions[] = {V3(1, 2, 3), V3(-0.3f, 0.9f, 0.1f), V3(0.001f, -1, 0.002f)};
    // The last direction is almost, but not exactly, along the y axis, where little is left to
    // build a perpendicular from. The directions aren't unit length, so the dot products are only
    // expected to vanish, not to measure an angle.
    for (CVector3 d : directions) {
        CVector3 a, b;
        a.Perpendicular(d.x, d.y, d.z, false);
        b.Perpendicular(d.x, d.y, d.z, true);
        EXPECT_NEAR(a.Length(), 1.0f, kEps);
        EXPECT_NEAR(b.Length(), 1.0f, kEps);
        EXPECT_NEAR(a.x * d.x + a.y * d.y + a.z * d.z, 0.0f, kEps);
        EXPECT_NEAR(b.x * d.x + b.y * d.y + b.z * d.z, 0.0f, kEps);
        EXPECT_NEAR(a.x * b.x + a.y * b.y + a.z * b.z, 0.0f, kEps);
    }
}

TEST(Vector, SettersScaleAndPlanes) {
    ExpectVec(VectorScale(2, 1, -2, 3), V3(2, -4, 6));
    CVector4 plane;
    // PlaneDot adds the fourth component to the dot product: for (5, 3, 7) that is 3 - 2 = 1, the
    // signed distance, as the normal has unit length.
    plane.Set(0, 1, 0, -2); // y = 2
    EXPECT_FLOAT_EQ(plane.PlaneDot(5, 3, 7), 1.0f);
    EXPECT_FLOAT_EQ(plane.PlaneDot(0, 2, 0), 0.0f);
    CVector4 point;
    point.SetPoint(1, 2, 3);
    EXPECT_EQ(point.w, 1.0f);
    CVector2 uv;
    uv.Set(0.25f, 0.75f);
    EXPECT_EQ(uv.u, 0.25f);
    EXPECT_EQ(uv.v, 0.75f);
}

TEST(Quaternion, AxisAngleAndNormalize) {
    struct Case {
        CVector3 axis;
        float angle;
        float w, x, y, z;
    } cases[] = {
        {V3(0, 0, 0), 1.0f, std::cos(0.5f), 0, 0, 0},
        {V3(0, 0, 2), float(M_PI), 0, 0, 0, 1},
        {V3(3, 0, 4), float(M_PI / 2), std::cos(float(M_PI / 4)), 0.6f * std::sin(float(M_PI / 4)), 0,
         0.8f * std::sin(float(M_PI / 4))},
    };
    // The axis is normalised and the angle halved: (3, 0, 4) has length 5, so x and z are 0.6 and
    // 0.8 times sin(pi/4). A zero axis leaves x, y and z at 0 but still sets w to cos(angle / 2),
    // so that result is not a unit quaternion.
    for (const Case& c : cases) {
        CQuaternion q;
        q.FromAxisAngle(c.axis.x, c.axis.y, c.axis.z, c.angle);
        EXPECT_NEAR(q.w, c.w, kEps);
        EXPECT_NEAR(q.x, c.x, kEps);
        EXPECT_NEAR(q.y, c.y, kEps);
        EXPECT_NEAR(q.z, c.z, kEps);
    }
    CQuaternion q{2, 0, 0, 0};
    q.Normalize();
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    // A zero quaternion has no direction: it stays zero, with no NaN.
    CQuaternion zero{0, 0, 0, 0};
    zero.Normalize();
    EXPECT_EQ(zero.w, 0.0f);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.Length(), 0.0f);
    q.Identity();
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x + q.y + q.z, 0.0f);
}

TEST(Matrix, TranslateThenScaleAppliesLast) {
    CMatrix m = Identity();
    m.Translate(1, 2, 3);
    EXPECT_EQ(m.m[12], 1.0f);
    EXPECT_EQ(m.m[13], 2.0f);
    EXPECT_EQ(m.m[14], 3.0f);
    // Scale acts on what the matrix already does, translation included: (1, 1, 1) moves to (2, 3,
    // 4), then doubles to (4, 6, 8). The reverse order would give (3, 4, 5).
    m.Scale(2, 2, 2);
    EXPECT_EQ(m.m[12], 2.0f);
    EXPECT_EQ(m.m[13], 4.0f);
    EXPECT_EQ(m.m[14], 6.0f);
    ExpectVec(TransformPoint(m, V3(1, 1, 1)), V3(4, 6, 8));
}

TEST(Matrix, RotateIsXYZProduct) {
    const float angles[][3] = {{0, 0, 0.3f}, {0.5f, 0, 0}, {0, -1.2f, 0}, {0.3f, 0.7f, -1.1f}, {2, 1, 3}};
    for (const auto& a : angles) {
        float c0 = std::cos(a[0]), s0 = std::sin(a[0]);
        float c1 = std::cos(a[1]), s1 = std::sin(a[1]);
        float c2 = std::cos(a[2]), s2 = std::sin(a[2]);
        // The reference is built from three single-axis matrices, with x applied first. The minus
        // sign stands in the upper row for x and z but in the lower one for y.
        CMatrix x = FromRows({1, 0, 0, 0, 0, c0, -s0, 0, 0, s0, c0, 0, 0, 0, 0, 1});
        CMatrix y = FromRows({c1, 0, s1, 0, 0, 1, 0, 0, -s1, 0, c1, 0, 0, 0, 0, 1});
        CMatrix z = FromRows({c2, -s2, 0, 0, s2, c2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        CMatrix xy, xyz;
        MatrixMultiply(&xy, &x, &y);
        MatrixMultiply(&xyz, &xy, &z);
        CMatrix r = Identity();
        r.Rotate(a[0], a[1], a[2]);
        ExpectMatrix(r, xyz);
        CMatrix d = Identity();
        // The factor turns radians into degrees. The round trip adds rounding error, hence the
        // wider tolerance.
        d.RotateDegrees(a[0] / 0.017453292f, a[1] / 0.017453292f, a[2] / 0.017453292f);
        ExpectMatrix(d, xyz, 1e-4f);
    }
    const float t = 0.4f;
    CMatrix r = Identity();
    r.Rotate(0, 0, t);
    ExpectVec(TransformPoint(r, V3(1, 0, 0)), V3(std::cos(t), -std::sin(t), 0));
}

TEST(Matrix, QuaternionRotation) {
    CQuaternion q;
    q.FromAxisAngle(0, 0, 1, 0.5f);
    CMatrix a = Identity(), b = Identity();
    a.RotateQuaternion(q.w, q.x, q.y, q.z);
    b.RotateQuaternion2(q.w, q.x, q.y, q.z);
    ExpectMatrix(a, b, 0.0f);
    // A positive angle about z turns (1, 0, 0) towards +y here, while Rotate with a positive z
    // angle turns it towards -y. The two are not interchangeable without changing the sign.
    ExpectVec(TransformPoint(a, V3(1, 0, 0)), V3(std::cos(0.5f), std::sin(0.5f), 0));
    // Not normalised first: a doubled quaternion gives another matrix.
    CMatrix c = Identity();
    c.RotateQuaternion(2 * q.w, 2 * q.x, 2 * q.y, 2 * q.z);
    EXPECT_GT(std::fabs(c.m[0] - a.m[0]), 0.1f);
}

TEST(Matrix, SetAndFlip) {
    CMatrix m;
    m.Set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], float(i + 1));
    m.SetFlipYZ(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    for (int i = 0; i < 16; ++i) {
        // Columns 1 and 2 of each row change sign, the last row included: the sixth argument, 6,
        // lands in element 5 as -6, while 5 stays positive in element 4.
        bool flipped = i % 4 == 1 || i % 4 == 2;
        EXPECT_EQ(m.m[i], flipped ? -float(i + 1) : float(i + 1)) << i;
    }
}

TEST(Matrix, PlanarShadowLandsOnPlane) {
    CVector4 lights[2];
    lights[0].Set(1, 4, 2, 1);    // a point light
    lights[1].Set(0.3f, 1, 0, 0); // a directional light
    CVector4 plane;
    plane.Set(0, 1, 0, 0.5f); // y = -0.5
    for (const CVector4& light : lights) {
        CMatrix shadow;
        shadow.SetPlanarShadow(light, plane);
        const float points[][3] = {{0, 2, 0}, {1, 1, -3}, {-2, 0.5f, 4}};
        for (const auto& p : points) {
            // Keeps all four components, because the shadow matrix is a projection and the point
            // is found only after dividing by h[3]. The ASSERT comes first so that the division
            // never sees zero.
            float h[4];
            for (int c = 0; c < 4; ++c)
                h[c] =
                    p[0] * shadow.m[c] + p[1] * shadow.m[4 + c] + p[2] * shadow.m[8 + c] + shadow.m[12 + c];
            ASSERT_NE(h[3], 0.0f);
            EXPECT_NEAR(h[1] / h[3], -0.5f, 1e-4f);
        }
    }
}

TEST(Matrix, LookAtAxesAndFallback) {
    UpVectorGuard guard;
    CMatrix m;
    m.LookAt(0, 0, 0, 0, 0, 1, 0);
    ExpectMatrix(m, Identity());
    // The second triple is a direction, not a target: the point one unit ahead of the eye, (1, 2,
    // 4), maps to (0, 0, 1), and the length 5 scales nothing.
    m.LookAt(1, 2, 3, 0, 0, 5, 0);
    ExpectVec(TransformPoint(m, V3(1, 2, 3)), V3(0, 0, 0));
    ExpectVec(TransformPoint(m, V3(1, 2, 4)), V3(0, 0, 1));
    // A roll of 90 degrees turns the picture a quarter.
    m.LookAt(0, 0, 0, 0, 0, 1, 90);
    ExpectVec(TransformPoint(m, V3(1, 0, 0)), V3(0, -1, 0));

    // Looking along the up vector: the (0, 0, -1) fallback, no zero axis.
    const CVector3 alongUp[] = {V3(0, -1, 0), V3(0, 3, 0)};
    for (CVector3 d : alongUp) {
        m.LookAt(0, 0, 0, d.x, d.y, d.z, 0);
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(std::isfinite(m.m[i]));
        CVector3 dir = d;
        dir.Normalize();
        ExpectVec(TransformPoint(m, dir), V3(0, 0, 1));
        // A matrix with a collapsed axis has no inverse, so getting the identity back shows that
        // three independent axes were built.
        CMatrix inverse, product;
        inverse.Invert(m);
        MatrixMultiply(&product, &m, &inverse);
        ExpectMatrix(product, Identity());
    }
    SetUpVector(0, 0, 1);
    EXPECT_EQ(gUpVector.z, 1.0f);
}

TEST(Matrix, InvertAgainstProduct) {
    const float cases[][16] = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 1, 2, 3, 1},
        // First column (1, 5, 3, 2): row 3 is the first pivot row.
        {1, 2, 0, 1, 5, 1, 3, 0, 3, 0, 1, 2, 2, 1, 1, 1},
        // A zero on the diagonal needs a row swap.
        {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0},
        {4, -2, 1, 3, 3, 6, -4, 2, 2, 1, 8, -5, 1, 3, 2, 7},
    };
    for (const auto& values : cases) {
        CMatrix m = FromRows(values);
        CMatrix inverse, product;
        inverse.Invert(m);
        MatrixMultiply(&product, &m, &inverse);
        ExpectMatrix(product, Identity(), 1e-4f);
        // Tested on both sides, so that the result is a left inverse as well as a right one.
        MatrixMultiply(&product, &inverse, &m);
        ExpectMatrix(product, Identity(), 1e-4f);
    }
    // A singular matrix gives finite numbers rather than infinities.
    CMatrix singular = FromRows({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1});
    CMatrix result;
    result.Invert(singular);
    for (float e : result.m)
        EXPECT_TRUE(std::isfinite(e));
}

TEST(Matrix, MultiplyRowVectorsAndAliasing) {
    CMatrix a = Identity();
    a.Translate(1, 0, 0);
    CMatrix b = Identity();
    b.Scale(2, 3, 4);
    CMatrix ab;
    EXPECT_EQ(MatrixMultiply(&ab, &a, &b), &ab);
    // Translated first, then scaled.
    ExpectVec(TransformPoint(ab, V3(0, 1, 1)), V3(2, 3, 4));
    CMatrix alias = a;
    // The output is also the left operand. Writing elements before all inputs are read would
    // corrupt the later ones.
    MatrixMultiply(&alias, &alias, &b);
    ExpectMatrix(alias, ab, 0.0f);
}
