// The software vertex program: operands bound at add time, each operation's
// routine, and the runner that loads inputs and reads the six outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ShaderTestUtil.h"

namespace {

struct Program {
    CSoftVertexShader shader;
    Program() { shader.CreateStreams(); }
    ~Program() { shader.FreeStreams(); }
    // A refusal fails the test but returns only from Add, and the calling test goes on. Tests that
    // expect a refusal call AddInstruction themselves.
    void Add(int op, const char* d, const char* a, const char* b = nullptr) {
        ASSERT_TRUE(shader.AddInstruction(op, d, a, b)) << d;
    }
    // Runs with v0 = (1, 2, 3, 4) and gives every register of interest.
    void Run() {
        // The fields are the input register, the number of components supplied and their values.
        SoftVertexAttribute v0 = {0, 4, {1, 2, 3, 4}};
        shader.Run(&v0, 1, outputs);
    }
    float outputs[kSoftOutputs][4];
};

// Compares as many components as the list holds, so a shorter list leaves the rest unchecked.
void ExpectVector(const float* got, std::initializer_list<float> expected, const char* what) {
    int i = 0;
    for (float e : expected) {
        EXPECT_NEAR(got[i], e, 1e-5f) << what << " component " << i;
        i++;
    }
}

TEST(SoftProgram, AddressDestinationTakesTheMaskedRoutine) {
    Program p;
    p.Add(SOFT_MOV, "a0.x", "r1");
    p.Add(SOFT_MOV, "r2.xy", "r1");
    p.Add(SOFT_MOV, "r2", "r1");
    const SoftInstruction* in = p.shader.instructions;
    EXPECT_EQ(in[0].destination, p.shader.address);
    EXPECT_EQ(in[0].destinationSet, 1);
    // Sets 1 (x) and 3 (xy) share a routine that obeys the mask, while the full set 15 gets
    // another. A write to a0.x is therefore handled like any partial write.
    EXPECT_EQ(in[0].routine, in[1].routine);
    EXPECT_NE(in[1].routine, in[2].routine);
}

TEST(SoftProgram, MatrixConstantsAreMatrixSlotsAndVectorsAreRegisters) {
    // Nothing has set c4 as a vector here, so M4X4 takes it as matrix slot 4 and the plain second
    // source stays on zeros.
    Program matrix;
    matrix.Add(SOFT_M4X4, "oPos", "r0", "c4");
    EXPECT_EQ(matrix.shader.instructions[0].source2Matrix, matrix.shader.matrices[4]);
    EXPECT_EQ(matrix.shader.instructions[0].source2, matrix.shader.zeros);
    Program vector;
    // SetConstant has to come before Add. The operand is bound when the instruction is added, and
    // a slot already set as a vector binds to constants[4] instead of the matrix.
    vector.shader.SetConstant(4, 1, 2, 3, 4);
    vector.Add(SOFT_M4X4, "oPos", "r0", "c4");
    EXPECT_EQ(vector.shader.instructions[0].source2, vector.shader.constants[4]);
}

// Each case runs a single instruction. r3 starts as 9 in all components, so a 9 in the expected
// result means that the component was not written.
TEST(SoftProgram, OperationsTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    (void)nan;
    // A one-component source is replicated, so r2.y = 10 gives 11 to 14, but the order in r2.xzy
    // is ignored. LOG uses the magnitude: -8 gives 3. LIT holds the power 500 down to
    // 127.99609375, since 2 to the 500th would overflow a float. LIT and PLANE fill all four
    // components even with a .x mask; PLANE gives 3 * 1 - 1 = 2. TGT is strict, so 1 against 1
    // gives 0. EQUATION keeps the normal and puts minus the dot product, -2, in w.
    const struct {
        const char* name;
        int op;
        const char* destination;
        const char* a;
        const char* b;
        float r1[4]; // r1 before the run
        float r2[4];
        float expected[4]; // r3 after the run
    } cases[] = {
        {"masked write", SOFT_MOV, "r3.xy", "r1", nullptr, {1, 2, 3, 4}, {}, {1, 2, 9, 9}},
        {"replicated source", SOFT_ADD, "r3", "r1", "r2.y", {1, 2, 3, 4}, {0, 10, 0, 0}, {11, 12, 13, 14}},
        {"swizzle read unchanged",
         SOFT_ADD,
         "r3",
         "r1",
         "r2.xzy",
         {1, 2, 3, 4},
         {10, 20, 30, 40},
         {11, 22, 33, 44}},
        {"log of zero", SOFT_LOG, "r3.xz", "r1", nullptr, {0, 0, 0, 0}, {}, {-1e9f, 9, -1e9f, 9}},
        {"log of minus eight", SOFT_LOG, "r3", "r1", nullptr, {0, 0, 0, -8}, {}, {3, 3, 3, 3}},
        {"floor truncates", SOFT_FLOOR, "r3", "r1", nullptr, {-1.5f, 1.5f, -0.25f, 2}, {}, {-1, 1, 0, 2}},
        {"lit power limited",
         SOFT_LIT,
         "r3",
         "r1",
         nullptr,
         {1, 2, 0, 500},
         {},
         {1, 1, std::pow(2.0f, 127.99609375f), 1}},
        {"lit unlit", SOFT_LIT, "r3.x", "r1", nullptr, {-1, 2, 0, 5}, {}, {1, 0, 0, 1}},
        {"rcp of w", SOFT_RCP, "r3", "r1", nullptr, {0, 0, 0, 4}, {}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"rsq of |w|", SOFT_RSQ, "r3", "r1", nullptr, {0, 0, 0, -4}, {}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"sge", SOFT_SGE, "r3", "r1", "r2", {1, 2, 3, 4}, {1, 3, 2, 5}, {1, 0, 1, 0}},
        {"slt", SOFT_SLT, "r3", "r1", "r2", {1, 2, 3, 4}, {1, 3, 2, 5}, {0, 1, 0, 1}},
        {"cross", SOFT_CROSS, "r3", "r1", "r2", {1, 0, 0, 7}, {0, 1, 0, 7}, {0, 0, 1, 0}},
        {"max keeps s2 on ties", SOFT_MAX, "r3", "r1", "r2", {1, 5, 3, 0}, {2, 4, 3, 0}, {2, 5, 3, 0}},
        {"min", SOFT_MIN, "r3", "r1", "r2", {1, 5, 3, 0}, {2, 4, 3, 0}, {1, 4, 3, 0}},
        {"dp3", SOFT_DP3, "r3", "r1", "r2", {1, 2, 3, 9}, {4, 5, 6, 9}, {32, 32, 32, 32}},
        {"sin of the last component",
         SOFT_SIN,
         "r3.y",
         "r1.xw",
         nullptr,
         {0, 0, 0, 1.5707963f},
         {},
         {9, 1, 9, 9}},
        {"cos", SOFT_COS, "r3", "r1", nullptr, {0, 0, 0, 0}, {}, {1, 1, 1, 1}},
        {"atan",
         SOFT_ATAN,
         "r3",
         "r1",
         nullptr,
         {1, 0, 0, 0},
         {},
         {0.7853982f, 0.7853982f, 0.7853982f, 0.7853982f}},
        {"exp of w", SOFT_EXP, "r3", "r1", nullptr, {0, 0, 0, 3}, {}, {8, 8, 8, 8}},
        {"tgt", SOFT_TGT, "r3", "r1", "r2", {1, 1, 0, 5}, {1, 0, 0, 0}, {0, 1, 0, 0}},
        {"plane", SOFT_PLANE, "r3.x", "r1", "r2", {1, 2, 3, 0}, {0, 0, 1, -1}, {2, 2, 2, 2}},
        {"equation", SOFT_EQUATION, "r3", "r1", "r2", {0, 0, 1, 0}, {5, 5, 2, 0}, {0, 0, 1, -2}},
        {"abs", SOFT_ABS, "r3", "r1", nullptr, {-1, 2, -0.5f, 0}, {}, {1, 2, 0.5f, 0}},
        {"negated source reads zeros", SOFT_ADD, "r3", "-r1", "r2", {1, 1, 1, 1}, {2, 2, 2, 2}, {2, 2, 2, 2}},
        {"missing destination writes nothing",
         SOFT_MOV,
         "oT3",
         "r1",
         nullptr,
         {1, 1, 1, 1},
         {},
         {9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        // A fresh program for each case keeps registers and instructions of one from reaching the
        // next.
        Program p;
        p.Add(c.op, c.destination, c.a, c.b);
        for (int i = 0; i < 4; i++) {
            // The registers can be filled after Add because the instruction holds their addresses
            // and reads the values during the run.
            p.shader.temps[1][i] = c.r1[i];
            p.shader.temps[2][i] = c.r2[i];
            p.shader.temps[3][i] = 9;
        }
        p.Run();
        for (int i = 0; i < 4; i++) {
            // The relative part is for the large results: -1e9 may be off by about 1000, where a
            // fixed 1e-5 would be finer than a float can hold. The fixed part covers an expected
            // 0.
            float tolerance = std::fabs(c.expected[i]) * 1e-6f + 1e-5f;
            EXPECT_NEAR(p.shader.temps[3][i], c.expected[i], tolerance) << c.name << " component " << i;
        }
    }
}

TEST(SoftProgram, RunnerLoadsInputsAndReadsOutputs) {
    Program p;
    p.Add(SOFT_MOV, "oPos", "v0");
    // v5 is not among the inputs below, so it shows what an absent attribute reads as: (0, 0, 0,
    // 1).
    p.Add(SOFT_MOV, "oD0", "v5");
    p.Add(SOFT_MOV, "oT0", "v7");
    p.Add(SOFT_M4X4, "oT1", "v0", "c8");
    // The translation is in the last row. With v0 = (1, 2, 3, 1) the result is 1 * 2 + 10 = 12, 2
    // * 3 + 20 = 26 and 3 * 4 + 30 = 42.
    const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1};
    // The matrix can be set after the instruction was added, since the record points at slot 8 and
    // not at a copy.
    p.shader.SetMatrix(8, scale);
    // The count decides what is loaded, not the values. With a count of 3 the 0 given for w is
    // replaced by 1, and with 2 the z becomes 0 and w becomes 1.
    SoftVertexAttribute inputs[] = {{0, 3, {1, 2, 3, 0}}, {7, 2, {0.5f, 0.25f, 0, 0}}};
    p.shader.Run(inputs, 2, p.outputs);
    ExpectVector(p.outputs[0], {1, 2, 3, 1}, "position with w 1");
    ExpectVector(p.outputs[1], {0, 0, 0, 1}, "absent diffuse");
    ExpectVector(p.outputs[3], {0.5f, 0.25f, 0, 1}, "texture coordinates");
    ExpectVector(p.outputs[4], {12, 26, 42, 1}, "row vector times the matrix");
}

TEST(SoftProgram, RelativeSourcesReadThroughTheAddressRegister) {
    Program p;
    for (int i = 0; i < 4; i++)
        p.shader.SetConstant(10 + i, float(i), float(i), float(i), float(i));
    // The load of a0 has to stand before the relative read, which uses whatever the address
    // register holds at that moment.
    p.Add(SOFT_MOV, "a0.x", "r1");
    p.Add(SOFT_MOV, "r3", "c[10+a0.x]");
    // The fraction is dropped, so 2.7 reads c12, which holds 2. An index outside the constants
    // reads as 0: -11 would be c[-1] and 200 would be c[210]. 1e30 does not fit an int at all, so
    // the range has to be settled before any conversion.
    const struct {
        float address;
        float expected;
    } cases[] = {{0, 0}, {2.7f, 2}, {3, 3}, {-0.5f, 0}, {-11, 0}, {200, 0}, {1e30f, 0}};
    for (const auto& c : cases) {
        p.shader.temps[1][0] = c.address;
        p.Run();
        EXPECT_EQ(p.shader.temps[3][0], c.expected) << c.address;
    }
    // The record keeps only the mark and the base 10. The address is added on each run, which lets
    // one program serve every case above.
    EXPECT_EQ(p.shader.instructions[1].relative, 1);
    EXPECT_EQ(p.shader.instructions[1].relativeBase, 10);
}

TEST(SoftProgram, RegistersOutsideTheFilesAreRefused) {
    Program p;
    // A refused instruction must leave no record behind, which the count of 0 confirms. The long
    // number checks that a register far out of range is refused like the nearest one.
    EXPECT_FALSE(p.shader.AddInstruction(SOFT_MOV, "r12", "r0", nullptr));
    EXPECT_FALSE(p.shader.AddInstruction(SOFT_MOV, "r0", "c128", nullptr));
    EXPECT_FALSE(p.shader.AddInstruction(SOFT_MOV, "r0", "r99999999", nullptr));
    EXPECT_EQ(p.shader.instructionCount, 0);
    // Exactly kSoftMaxInstructions records fit, and the next one is refused.
    for (int i = 0; i < kSoftMaxInstructions; i++)
        EXPECT_TRUE(p.shader.AddInstruction(SOFT_MOV, "r0", "r1", nullptr));
    EXPECT_FALSE(p.shader.AddInstruction(SOFT_MOV, "r0", "r1", nullptr));
}

TEST(SoftProgram, OperandParsing) {
    // The components are a mask, so order is lost: .zyx is 4 + 2 + 1 = 7. Letters may be upper
    // case, an unknown letter such as q gives 0, and no suffix gives 15. The output number counts
    // through all outputs, which makes oD1 number 2.
    const struct {
        const char* text;
        int kind;
        int number;
        int components;
    } cases[] = {
        {"r3", SOFT_REG_TEMP, 3, 15},    {"r11.zyx", SOFT_REG_TEMP, 11, 7},
        {"c7.W", SOFT_REG_CONST, 7, 8},  {"c[4+a0.x].y", SOFT_REG_CONST, 4, 2},
        {"oD1", SOFT_REG_OUTPUT, 2, 15}, {"oT4", SOFT_REG_NONE, 0, 15},
        {"v9", SOFT_REG_INPUT, 9, 15},   {"a0.x", SOFT_REG_ADDRESS, 0, 1},
        {"-r1", SOFT_REG_NONE, 1, 15},   {"t0", SOFT_REG_NONE, 0, 15},
        {"r1.q", SOFT_REG_TEMP, 1, 0},   {"", SOFT_REG_NONE, 0, 15},
    };
    for (const auto& c : cases) {
        SoftOperand operand;
        ParseSoftOperand(c.text, &operand);
        EXPECT_EQ(operand.kind, c.kind) << c.text;
        // The number means nothing without a register kind, so the 1 in the "-r1" row is not
        // compared.
        if (c.kind != SOFT_REG_NONE) {
            EXPECT_EQ(operand.number, c.number) << c.text;
        }
        EXPECT_EQ(operand.components, c.components) << c.text;
    }
}

TEST(SoftProgram, FloatAbs) {
    EXPECT_EQ(FloatAbs(-2.5f), 2.5f);
    EXPECT_EQ(FloatAbs(3.0f), 3.0f);
    // EXPECT_EQ takes 0 and -0 as equal, so the sign bit is looked at directly.
    EXPECT_FALSE(std::signbit(FloatAbs(0.0f)));
    // Negative zero and NaN do not compare below zero and come back as they are.
    EXPECT_TRUE(std::signbit(FloatAbs(-0.0f)));
    EXPECT_TRUE(std::isnan(FloatAbs(std::numeric_limits<float>::quiet_NaN())));
}

// Operands of mode 2 as records: the address load and the relative source.
TEST(SoftProgram, CompiledOperandForms) {
    // Ten vectors are declared ahead of the indexed array, so its base is 10. The second matrix
    // starts at slot 4 because each takes four constants. A negated input reads zeros, and
    // oTexture3 has no register, so its result goes to the discard slot, printed as "none".
    const struct {
        const char* defines;
        const char* statements;
        const char* records;
    } cases[] = {
        {"VECTOR p[10]; VECTOR m[4];", "x=m[i].x;",
         "MOV a0/1 r1/15 zeros/15 m0 rel0:0\nMOV r0/15 zeros/1 zeros/15 m0 rel1:10\n"},
        {"MATRIX B[2];", "x=iPos*4B[1];", "M4X4 r0/15 v0/15 zeros/15 m4 rel0:0\n"},
        {"", "oTexture0.xy=max(-iNorm,iPos);", "MAX oT0/3 zeros/15 v0/15 m0 rel0:0\n"},
        {"", "oTexture3=iPos;", "MOV none/15 v0/15 zeros/15 m0 rel0:0\n"},
    };
    for (const auto& c : cases) {
        std::string script = std::string("[DEFINES] ") + c.defines + " [TECHNIQUE] [PASS0] [POSITION] " +
                             c.statements + " [END]";
        CompiledScript s(script.c_str(), SHADER_FLAG_SOFTWARE);
        // The assertion stops the test before the dump would follow a null program.
        ASSERT_NE(s->softPrograms[0], nullptr) << c.statements;
        EXPECT_EQ(DumpSoftProgram(s->softPrograms[0]), c.records) << c.statements;
    }
}

// The compiler's mode 2: FLOOR truncates where the text modes floor.
TEST(SoftProgram, CompiledFloorTruncates) {
    // -1.5 gives -1 and -0.5 gives 0, where a true floor would give -2 and -1.
    CompiledScript s("[DEFINES] CONST k=-1.5,1.5,-0.5,2; [TECHNIQUE] [PASS0] [POSITION] oPos=floor(k); [END]",
                     SHADER_FLAG_SOFTWARE);
    ASSERT_NE(s->softPrograms[0], nullptr);
    float outputs[kSoftOutputs][4];
    // No inputs are needed: the program reads only the constant, whose values the compile has
    // already stored in it.
    s->softPrograms[0]->Run(nullptr, 0, outputs);
    ExpectVector(outputs[0], {-1, 1, 0, 2}, "floor");
}

} // namespace
