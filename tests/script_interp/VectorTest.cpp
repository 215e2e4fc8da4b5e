// The script's vectors and matrices against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>

#include "Sandbox.h"

namespace {

// Runs small pieces of script text against a fresh sandbox and compares the resulting storage with
// values worked out by hand or multiplied here in double precision. The fixture's locals are
// addressed in two ways, by index when a test reads or fills floats and by operand text when the
// script code does. Expressions are evaluated and stored directly, while vector and matrix methods
// go through a complete run of a one-statement function. Values carry over from step to step
// inside a test, so the order of the steps matters. The last test needs no sandbox and calls the
// struct value operations themselves.
typedef Sandbox S;

class VectorTest : public ::testing::Test {
  protected:
    // The order of the AddLocal calls fixes the indexes 0 to 7, which the operand constants below
    // and the literal indexes in the tests rely on; a new local belongs at the end.
    void SetUp() override {
        for (int i = 0; i < 3; i++)
            S::MakeStruct(box.AddLocal(0), box.engine.structTypes[0], 0, 1); // a, b, v
        S::MakeStruct(box.AddLocal(0), box.engine.structTypes[1], 1, 1);     // m
        S::MakeStruct(box.AddLocal(0), box.engine.structTypes[1], 1, 1);     // n
        box.AddLocal(VALUE_FLOAT);                                           // f
        box.AddLocal(VALUE_INT);                                             // i
        S::MakeStruct(box.AddLocal(0), box.engine.structTypes[0], 0, 3);     // pts[3]
    }
    float* Floats(int local) { return box.function->locals[local].floatStorage; }
    void SetVector(int local, float x, float y, float z) {
        Floats(local)[0] = x;
        Floats(local)[1] = y;
        Floats(local)[2] = z;
    }
    // Runs one method statement on its own.
    void Method(char form, int method, const std::string& operand, const std::string& arguments) {
        // Resetting the count puts the new statement in slot 0, the slot cleaned up after the run.
        box.function->statementCount = 0;
        std::string call(1, form);
        call += static_cast<char>(kIndexBias + method);
        call += ":" + operand + "(" + arguments + ")";
        box.AddStatement(TYPE_ACTION, "", call);
        box.function->Run(nullptr);
        // The texts are freed before the slot is overwritten, since the assignment would drop
        // their pointers.
        free(box.function->statements[0].text1);
        free(box.function->statements[0].text2);
        free(box.function->statements[0].text3);
        box.function->statements[0] = ScriptStatement();
    }
    // The value is fully evaluated before the store, so the target may also appear in the
    // expression. No run takes place, so int locals are not reset here.
    void Assign(const std::string& target, const std::string& value) {
        box.function->StoreStruct(target.c_str(),
                                  box.function->EvalStructRange(value.c_str(), 0, value.size()));
    }
    // Elements lie three floats apart: element 2 starts at word 6.
    void ExpectVector(int local, float x, float y, float z, int element = 0) {
        const float* w = Floats(local) + 3 * element;
        EXPECT_NEAR(w[0], x, 1e-6) << "x";
        EXPECT_NEAR(w[1], y, 1e-6) << "y";
        EXPECT_NEAR(w[2], z, 1e-6) << "z";
    }

    Sandbox box;
    const std::string a = Op('V', 0), b = Op('V', 1), v = Op('V', 2), m = Op('V', 3), n = Op('V', 4),
                      f = Op('V', 5), i = Op('V', 6), pts = Op('V', 7);
};

TEST_F(VectorTest, MatrixMethods) {
    Method('M', 0, m, "");
    for (int k = 0; k < 16; k++)
        EXPECT_FLOAT_EQ(Floats(3)[k], k % 5 == 0 ? 1.0f : 0.0f) << k;
    // Filling with 9 shows that the rotation method writes all sixteen floats, not just those that
    // differ from the identity.
    for (int k = 0; k < 16; k++)
        Floats(3)[k] = 9.0f;
    Method('M', 1, m, "0,0,0");
    for (int k = 0; k < 16; k++)
        EXPECT_NEAR(Floats(3)[k], k % 5 == 0 ? 1.0f : 0.0f, 1e-7) << k;
    // A quarter turn about z: word 1 is row 0, column 1, which holds -sin, and word 4 is row 1,
    // column 0, which holds +sin.
    Method('M', 1, m, "0,0,1.5707964");
    EXPECT_NEAR(Floats(3)[0], 0.0f, 1e-6);
    EXPECT_NEAR(Floats(3)[1], -1.0f, 1e-6);
    EXPECT_NEAR(Floats(3)[4], 1.0f, 1e-6);
    EXPECT_NEAR(Floats(3)[5], 0.0f, 1e-6);
    // Rx(0.3) Ry(0.5) Rz(0.7), the usual rotations for column vectors, multiplied here.
    const double x = 0.3, y = 0.5, z = 0.7;
    const double rx[3][3] = {{1, 0, 0}, {0, cos(x), -sin(x)}, {0, sin(x), cos(x)}};
    const double ry[3][3] = {{cos(y), 0, sin(y)}, {0, 1, 0}, {-sin(y), 0, cos(y)}};
    const double rz[3][3] = {{cos(z), -sin(z), 0}, {sin(z), cos(z), 0}, {0, 0, 1}};
    double rxy[3][3] = {}, expected[3][3] = {};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++)
                rxy[r][c] += rx[r][k] * ry[k][c];
    // Matrix products do not commute, so Rz has to be multiplied on the right of Rx Ry.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++)
                expected[r][c] += rxy[r][k] * rz[k][c];
    Method('M', 1, m, "0.3,0.5,0.7");
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(Floats(3)[r * 4 + c], expected[r][c], 1e-6) << r << c;
    }
    EXPECT_FLOAT_EQ(Floats(3)[15], 1.0f);

    // Translation then v * m and m * v.
    Method('M', 2, m, "1,2,3");
    // A zero vector isolates the translation, which sits in the last row: v * m picks it up, m * v
    // does not.
    SetVector(2, 0, 0, 0);
    Assign(v, v + "*" + m);
    ExpectVector(2, 1, 2, 3);
    SetVector(2, 0, 0, 0);
    Assign(v, m + "*" + v);
    ExpectVector(2, 0, 0, 0);
    // Scaling.
    Method('M', 3, m, "2,3,4");
    // The result 2, 3, 4 also shows that scaling replaces the earlier translation instead of
    // adding to it.
    SetVector(2, 1, 1, 1);
    Assign(v, v + "*" + m);
    ExpectVector(2, 2, 3, 4);
}

TEST_F(VectorTest, MatrixProductAndAssignment) {
    // m = Translation(1,2,3), n = Scaling(2,2,2): v * (m * n) translates then scales.
    Method('M', 2, m, "1,2,3");
    Method('M', 3, n, "2,2,2");
    Assign(n, m + "*" + n);
    // All sixteen floats of the product are stored.
    const float product[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1};
    for (int k = 0; k < 16; k++)
        EXPECT_FLOAT_EQ(Floats(4)[k], product[k]) << k;
    SetVector(2, 1, 1, 1);
    Assign(v, v + "*" + n);
    // (1+1)*2, (1+2)*2, (1+3)*2; scaling first would give 3, 4, 5.
    ExpectVector(2, 4, 6, 8);
}

TEST_F(VectorTest, VectorOperations) {
    SetVector(0, 1, 0, 0);
    SetVector(1, 0, 1, 0);
    Assign(v, a + "^" + b);
    ExpectVector(2, 0, 0, 1);
    SetVector(0, 1, 2, 3);
    SetVector(1, 4, 5, 6);
    // 1*4 + 2*5 + 3*6 = 32, stored through a float and an int target.
    Assign(f, a + "|" + b);
    Assign(i, a + "|" + b);
    EXPECT_FLOAT_EQ(box.function->locals[5].floatValue, 32.0f);
    EXPECT_EQ(box.function->locals[6].intValue, 32);
    Assign(v, a + "+" + b);
    ExpectVector(2, 5, 7, 9);
    // Grouping from the left gives 4-1-1, 5-2-2, 6-3-3; grouping from the right would give b back.
    Assign(v, b + "-" + a + "-" + a);
    ExpectVector(2, 2, 1, 0);
    Assign(v, b + "-" + a + "+" + a);
    ExpectVector(2, 4, 5, 6);
    Assign(v, a + "*2");
    ExpectVector(2, 2, 4, 6);
    Assign(v, "2*" + a);
    ExpectVector(2, 2, 4, 6);
    // Without the parentheses only b would be halved, giving 3, 4.5, 6.
    Assign(v, "(" + a + "+" + b + ")*0.5");
    ExpectVector(2, 2.5f, 3.5f, 4.5f);
    // Members are ordinary floats: a.y * 2 + 1.
    Assign(f, a + Member(1) + "*2+1");
    EXPECT_FLOAT_EQ(box.function->locals[5].floatValue, 5.0f);
    // Elements of a struct array.
    Assign(pts + ":(2)", a);
    ExpectVector(7, 1, 2, 3, 2);
    Assign(v, pts + ":(2)+" + b);
    ExpectVector(2, 5, 7, 9);
    // Out of range elements are neither read nor written.
    Assign(pts + ":(3)", b);
    Assign(v, pts + ":(5)");
    ExpectVector(2, 5, 7, 9);
}

TEST_F(VectorTest, VectorMethods) {
    Method('N', 1, v, "1,2,3");
    ExpectVector(2, 1, 2, 3);
    Method('N', 0, v, "");
    ExpectVector(2, 0, 0, 0);
    box.function->locals[6].initialInt = 4; // a run starts its int locals from their initial values
    Method('N', 1, v, "(" + i + "+1),0,0");
    ExpectVector(2, 5, 0, 0);
    // Fewer arguments than three: the rest are 0; more: the first three count.
    Method('N', 1, v, "7");
    ExpectVector(2, 7, 0, 0);
    Method('N', 1, v, "1,2,3,4,5");
    ExpectVector(2, 1, 2, 3);
    Method('N', 1, pts + ":(1)", "4,5,6");
    ExpectVector(7, 4, 5, 6, 1);
    Method('N', 1, pts + ":(9)", "4,5,6");
    // Method number 9 leaves v as it was.
    Method('N', 9, v, "9,9,9");
    ExpectVector(2, 1, 2, 3);
    // A matrix method on a vector writes only the members it has.
    Method('M', 0, v, "");
    // The first three floats of an identity matrix are 1, 0, 0.
    ExpectVector(2, 1, 0, 0);
}

// Mismatched operands still return a value with a definite kind or a zero scalar; scalar plus
// scalar is the ordinary case, 3 + 3 = 6.
TEST(StructValueTest, OperationsWithoutAResult) {
    ScriptStructValue scalar{};
    scalar.kind = 2;
    scalar.scalar = 3.0f;
    ScriptStructValue matrix{};
    float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    matrix.SetMatrix(id);
    ScriptStructValue vec{};
    vec.kind = 0;
    vec.x = 1;
    EXPECT_EQ(ScriptStructValue::Multiply(matrix, scalar).kind, 2);
    EXPECT_EQ(ScriptStructValue::Multiply(vec, vec).scalar, 0.0f);
    EXPECT_EQ(ScriptStructValue::Add(vec, scalar).kind, 0);
    EXPECT_EQ(ScriptStructValue::Add(scalar, scalar).scalar, 6.0f);
    EXPECT_EQ(ScriptStructValue::Dot(vec, matrix).scalar, 0.0f);
    EXPECT_EQ(ScriptStructValue::Cross(vec, scalar).kind, 0);
}

} // namespace
