// Mesa as the peer of the ARB output: every mode-1 program loads with
// glProgramStringARB under native limits, the invalid forms kept from the
// language are refused, and Mesa's run of each program gives the same
// vertices as the software program's run.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ArbPeer.h"
#include "ShaderTestUtil.h"

namespace {

// Scripts are compiled to ARB text and handed to one shared peer, which keeps its GL context for
// the whole suite. The load tests stop once the peer has accepted or refused the text. The
// comparison tests compile the same script a second time for software, give both sides equal
// parameters through SetParameters, run the same vertices through each and compare outputs within
// a tolerance. The table kFunctions feeds both kinds of test, so a new row is load-tested and
// compared. A load belongs to the caller, who hands it back with Delete.
ArbPeer peer;
// Written once by SetUpTestSuite and read by SetUp before each test, because the outcome of
// opening the peer is reported per test.
bool peerOpen = false;

class MesaArb : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { peerOpen = peer.Open(); }
    static void TearDownTestSuite() { peer.Close(); }
    void SetUp() override {
        // A machine without a display skips the test. The check has to come before the assertion
        // below, which would otherwise report a failure there.
        if (!SDL_getenv("DISPLAY")) GTEST_SKIP() << "no display: DISPLAY is not set";
        ASSERT_TRUE(peerOpen) << "no OpenGL context with ARB vertex programs: " << SDL_GetError();
    }
};

// Counts the lines that begin with "TEMP r", to be compared with the number of temporaries the
// peer reports. The newline is part of the pattern, so a declaration on the very first line would
// not count. "\nTEMP r0;\nTEMP r1;" gives 2, while "\nTEMP r0, r1;" gives 1: the count is right
// only with one register per declaration.
int TempLines(const std::string& text) {
    int count = 0;
    for (size_t at = text.find("\nTEMP r"); at != std::string::npos; at = text.find("\nTEMP r", at + 1))
        count++;
    return count;
}

// Uses EXPECT throughout, so a refused program still reaches Delete and the caller's loop goes on
// to the next one.
void ExpectLoads(const std::string& text, const std::string& what) {
    ArbLoad load = peer.Load(text);
    EXPECT_TRUE(load.loaded) << what << ": position " << load.errorPosition << " " << load.message << "\n"
                             << text;
    EXPECT_EQ(load.error, static_cast<GLenum>(GL_NO_ERROR)) << what;
    EXPECT_EQ(load.underNativeLimits, 1) << what;
    EXPECT_EQ(load.temporaries, TempLines(text)) << what;
    peer.Delete(load);
}

// Common head of the function scripts. The position is passed through unchanged, and the text ends
// inside the MAPPING0 section, so the statements under test land there. LogoParameters has values
// for k and M but none for the arrays B and m, so statements using those arrays are loaded and not
// compared.
const char kFunctionDefines[] =
    "[VERTEXFORMAT] XYZ NORMAL TEX0 [DEFINES] VECTOR k; MATRIX M; MATRIX B[2]; VECTOR m[3]; "
    "[TECHNIQUE] [PASS0] [POSITION] oPos=iPos; [MAPPING0] ";

std::string FunctionScript(const char* statements) {
    return std::string(kFunctionDefines) + statements + " [END]";
}

struct FunctionCase {
    const char* statements;
    // Applies to the normal and the texture coordinate. The position keeps its own range of -1 to
    // 1, set in Vertices.
    float low, high; // range of every input component
    bool zeroW;      // both inputs get w = 0
    // Allowed difference on the texture output only; positions are held to 1e-4 whatever this
    // says.
    float tolerance;
};

// The ranges keep each function where both sides can agree: divisors and roots stay at 0.5 or
// above, away from zero, and floor gets positive values because the two modes differ below zero.
// The trigonometric rows allow 5e-3 instead of 1e-4.
const FunctionCase kFunctions[] = {
    {"t=iTexture0+iNorm;oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=iTexture0-iNorm;oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=iTexture0*iNorm;oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=iTexture0/iNorm;oTexture0=t;", 0.5f, 2, false, 1e-4f},
    {"t=iTexture0|iNorm;oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=iTexture0^iNorm;oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=iTexture0*4M;oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=iTexture0*3M;oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=iTexture0-iNorm+k-iNorm*k;oTexture0=t;", -2, 2, false, 1e-4f},
    {"oTexture0=iTexture0-iNorm*k+k;", -2, 2, false, 1e-4f},
    {"t=(iTexture0+k)*(iNorm-k);oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=rsq(iTexture0);oTexture0=t;", 0.5f, 2, false, 1e-4f},
    {"t=normalise(iTexture0);oTexture0=t;", 0.5f, 2, false, 1e-4f},
    {"t=norme(iTexture0);oTexture0=t;", 0.5f, 2, false, 1e-4f},
    {"t=inv(iTexture0);oTexture0=t;", 0.5f, 2, false, 1e-4f},
    {"t=rcp(iTexture0);oTexture0=t;", 0.5f, 2, false, 1e-4f},
    {"t=lit(iTexture0);oTexture0=t;", 0.1f, 1.5f, false, 1e-4f},
    {"t=log2(iTexture0.w);oTexture0=t;", 0.5f, 2, false, 1e-4f},
    {"t=exp2(iTexture0.w);oTexture0=t;", -1, 1, false, 1e-4f},
    {"t=abs(iTexture0);oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=tgt(iTexture0,iNorm);oTexture0=t;", -1, 1, true, 1e-4f},
    {"t=floor(iTexture0);oTexture0=t;", 0.05f, 5.95f, false, 1e-4f},
    {"t=atan(iTexture0);oTexture0=t;", -0.5f, 0.5f, false, 5e-3f},
    {"t=tan(iTexture0);oTexture0=t;", -0.5f, 0.5f, false, 5e-3f},
    {"t=asin(iTexture0);oTexture0=t;", -0.5f, 0.5f, false, 5e-3f},
    {"t=acos(iTexture0);oTexture0=t;", -0.5f, 0.5f, false, 5e-3f},
    {"t=sin(iTexture0);oTexture0=t;", -10, 10, false, 5e-3f},
    {"t=cos(iTexture0);oTexture0=t;", -10, 10, false, 5e-3f},
    {"t=interpolation(iTexture0,iNorm,k,k,M);oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=normal_interpolation(iTexture0,iNorm,k,k,M);oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=max(iTexture0,iNorm);oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=min(iTexture0,iNorm);oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=equation(iTexture0,iNorm);oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=plane(iTexture0,iNorm);oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=sge(iTexture0,iNorm);oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=slt(iTexture0,iNorm);oTexture0=t;", -2, 2, false, 1e-4f},
    {"t=max(iTexture0*k,iNorm);oTexture0=t;", -2, 2, false, 1e-4f},
};

// Programs that only load: arrays and the address register.
const char* const kLoadOnly[] = {
    "t=m[1];oTexture0=t;",
    "t=iTexture0*4B[1];oTexture0=t;",
    "i=iTexture0.x;t=m[i.x];oTexture0=t;",
    "i=iTexture0.x;t=iNorm*4B[i.x];oTexture0=t;",
    "if(iTexture0>iNorm){t=k;}else{t=iNorm;};oTexture0=t;",
};

TEST_F(MesaArb, BuiltinProgramsLoad) {
    const struct {
        const char* name;
        const char* script;
        int passes;
    } scripts[] = {{"mesh", kLogoMeshScript, 1}, {"beam", kLogoBeamScript, 2}};
    for (const auto& s : scripts) {
        CompiledScript compiled(s.script, SHADER_FLAG_ARB);
        // Each pass is a program of its own, so the beam script needs two loads from one
        // compilation.
        for (int pass = 0; pass < s.passes; pass++)
            ExpectLoads(compiled.Text(pass), s.name);
    }
}

TEST_F(MesaArb, EveryOperatorAndFunctionLoads) {
    for (const FunctionCase& c : kFunctions) {
        ExpectLoads(CompileText(FunctionScript(c.statements).c_str(), SHADER_FLAG_ARB), c.statements);
    }
    for (const char* statements : kLoadOnly) {
        ExpectLoads(CompileText(FunctionScript(statements).c_str(), SHADER_FLAG_ARB), statements);
    }
}

// Forms the language gives that ARB programs do not allow: kept as they are
// and refused by Mesa.
TEST_F(MesaArb, InvalidFormsAreRefused) {
    const char* const forms[] = {
        "t=exp2(iTexture0);oTexture0=t;",   // a scalar instruction on an unswizzled operand
        "t=log2(iNorm);oTexture0=t;",       // the same with LG2
        "t=iTexture0/iNorm.x;oTexture0=t;", // a swizzle after a swizzle (RCP of iNorm.x.w)
        "i=iTexture0;t=m[i];oTexture0=t;",  // ARL from an unswizzled register
        "oTexture0=sin(iTexture0);",        // the copy into yzw reads the output
    };
    for (const char* statements : forms) {
        std::string text = CompileText(FunctionScript(statements).c_str(), SHADER_FLAG_ARB);
        // An empty text would be refused as well, so this makes sure that the refusal below
        // concerns a program the compiler really produced.
        ASSERT_FALSE(text.empty());
        ArbLoad load = peer.Load(text);
        EXPECT_FALSE(load.loaded) << statements << "\n" << text;
        peer.Delete(load);
    }
}

// Deterministic inputs in a range.
struct Random {
    // A fixed start: each new Random repeats the same sequence, so a failing vertex index can be
    // reproduced.
    uint32_t state = 12345;
    float Next(float low, float high) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From 12345 the
        // first state is 87628868.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and give a fraction from 0 to just below 1. The
        // first state gives 342300 / 16777216, about 0.0204, so a range of -1 to 1 yields about
        // -0.959.
        return low + (high - low) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};

using Parameters = std::map<std::string, std::vector<float>>;

// Sets each declared parameter on both sides: vectors as environment
// parameters and constant registers, matrices as program matrices and matrix
// slots, in the order the ARB declarations number them.
void SetParameters(const CShaderScript* arb, CShaderScript* soft, CSoftVertexShader* program,
                   const Parameters& values) {
    // Two separate numberings. Each counter moves on even when the map holds no value for a name,
    // or the parameters after it would be written to the wrong place. With registers in the order
    // k, M, B[2], m[3], k is environment 0, M is matrix 0, B takes environment 1 to 8 and m takes
    // 9 to 11.
    int environment = 0;
    int matrix = 0;
    for (int r = 0; r < arb->constRegisterCount; r++) {
        const char* name = arb->constNames[r];
        if (!name) continue;
        // The kind sits in the low 16 bits and the array length in the high 16; length 0 means a
        // single value, not an array.
        int kind = arb->constTypes[r] & 0xffff;
        int length = arb->constTypes[r] >> 16;
        auto found = values.find(name);
        // A vector that already has a value in constValues enters neither vector branch, so it
        // takes no environment number.
        if (kind == SHADER_CONST_VECTOR && !arb->constValues[r] && length == 0) {
            if (found != values.end()) {
                peer.SetEnv(environment, found->second.data());
                // FindConstant must come just before FoundIndex, which gives the register of the
                // name last found. The software script is searched by name because its register
                // need not equal the environment number.
                ASSERT_NE(soft->FindConstant(name), nullptr);
                const float* v = found->second.data();
                program->SetConstant(soft->FoundIndex(), v[0], v[1], v[2], v[3]);
            }
            environment++;
        } else if (kind == SHADER_CONST_VECTOR && !arb->constValues[r]) {
            // Arrays receive no values here; they only reserve one number per vector.
            environment += length;
        } else if (kind == SHADER_CONST_MATRIX && length == 0) {
            if (found != values.end()) {
                peer.SetMatrix(matrix, found->second.data());
                ASSERT_NE(soft->FindConstant(name), nullptr);
                program->SetMatrix(soft->FoundIndex(), found->second.data());
            }
            matrix++;
        } else if (kind == SHADER_CONST_MATRIX) {
            // An element of a matrix array takes four environment vectors, one per row, and leaves
            // the matrix counter alone.
            environment += 4 * length;
        }
    }
}

// OpenGL clamps colours to 0..1 while the software output is raw, so the expected colour is
// clamped before comparing. A NaN fails both tests and comes back unchanged.
float Clamp01(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// Bit c of a mask selects component c: 15 compares all four, 3 only x and y, 0 none. An output the
// script does not write has to be masked out, since its content means nothing. The tolerance is
// for texture coordinates.
struct Compare {
    bool position = true;
    int colourMask = 15;
    int textureMask = 15;
    float tolerance = 1e-4f;
};

// Runs pass 0 (or the pass given) of the script in both modes over the
// vertices and compares what each writes.
void ExpectSameVertices(const char* script, int pass, const Parameters& parameters,
                        const std::vector<ArbVertex>& vertices, const Compare& compare,
                        const std::string& what) {
    // Both compilations come from the same source text, so a difference in the results lies in the
    // output modes or in the way they are run.
    CompiledScript arb(script, SHADER_FLAG_ARB);
    CompiledScript soft(script, SHADER_FLAG_SOFTWARE);
    ASSERT_TRUE(arb.result && soft.result) << what;
    CSoftVertexShader* program = soft->softPrograms[pass];
    ASSERT_NE(program, nullptr) << what;
    ArbLoad load = peer.Load(arb.Text(pass));
    ASSERT_TRUE(load.loaded) << what << ": " << load.message;
    SetParameters(arb.script, soft.script, program, parameters);
    std::vector<ArbResult> results;
    // A clipped point would give no result, and results are matched to vertices by index.
    // Positions must therefore stay inside the clip volume.
    ASSERT_TRUE(peer.Run(load, vertices, &results)) << what << ": a point was clipped";
    for (size_t i = 0; i < vertices.size(); i++) {
        const ArbVertex& v = vertices[i];
        // The attribute registers are 0 for position, 3 for normal and 7 for texture, with four
        // components each.
        SoftVertexAttribute inputs[3] = {{0, 4, {}}, {3, 4, {}}, {7, 4, {}}};
        memcpy(inputs[0].values, v.position, sizeof v.position);
        memcpy(inputs[1].values, v.normal, sizeof v.normal);
        memcpy(inputs[2].values, v.texture, sizeof v.texture);
        float out[kSoftOutputs][4];
        program->Run(inputs, 3, out);
        // The software outputs used here are row 0 for position, 1 for colour and 3 for the
        // texture coordinate.
        for (int c = 0; c < 4; c++) {
            if (compare.position) {
                EXPECT_NEAR(results[i].position[c], out[0][c], 1e-4f) << what << " vertex " << i;
            }
            if (compare.colourMask & (1 << c)) {
                EXPECT_NEAR(results[i].colour[c], Clamp01(out[1][c]), 1e-4f)
                    << what << " colour " << c << " vertex " << i;
            }
            if (compare.textureMask & (1 << c)) {
                EXPECT_NEAR(results[i].texture[c], out[3][c], compare.tolerance)
                    << what << " texture " << c << " vertex " << i << " input " << v.texture[c];
            }
        }
    }
    peer.Delete(load);
}

std::vector<float> Matrix(const float m[16]) {
    return std::vector<float>(m, m + 16);
}

// Row-major matrices of row vectors, as the engine makes them.
void Multiply(const float a[16], const float b[16], float out[16]) {
    // The output must not be one of the inputs, because row i of the first matrix is still read
    // after out[4 * i] is written. With row vectors the first matrix acts first.
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float sum = 0;
            for (int k = 0; k < 4; k++)
                sum += a[4 * i + k] * b[4 * k + j];
            out[4 * i + j] = sum;
        }
    }
}

// One map serves the built-in scripts and the function scripts alike: SetParameters looks up only
// the names a script declares, so extra entries do no harm.
Parameters LogoParameters() {
    // World: the logo's turn, about x then y.
    const float ax = 0.4f, ay = 1.1f;
    const float rx[16] = {1, 0, 0, 0, 0, std::cos(ax), std::sin(ax), 0, 0, -std::sin(ax), std::cos(ax),
                          0, 0, 0, 0, 1};
    const float ry[16] = {std::cos(ay), 0, -std::sin(ay), 0, 0, 1, 0, 0,
                          std::sin(ay), 0, std::cos(ay),  0, 0, 0, 0, 1};
    float world[16];
    Multiply(rx, ry, world);
    // View: the camera 10 units before the logo; projection: left-handed
    // perspective of focal length 768 on an 800 x 600 screen, planes 0.1 and 3000.
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    // The scales come to 1.92 across and 2.56 down.
    const float zn = 0.1f, zf = 3000.0f, xs = 2 * 768.0f / 800.0f, ys = 2 * 768.0f / 600.0f;
    // The 1 in the third row copies view depth into w. A point at depth 0.1 gets z = 0 and one at
    // 3000 gets z = w; the logo's centre, at depth 10, gets z of about 9.9 and w = 10.
    const float projection[16] = {
        xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0};
    float viewProjection[16];
    Multiply(view, projection, viewProjection);
    return {
        {"WORLD", Matrix(world)},
        {"VIEWPROJ", Matrix(viewProjection)},
        // The engine hands a float as (v, v, v, 0) and a vector as (x, y, z, 0);
        // the fade F is taken at 0.5.
        {"alpha", {1.0f, 1.0f, 1.0f, 0.0f}},
        {"color", {1.0f, 1.0f, 1.0f, 0.0f}},
        {"Light", {0.0f, 0.0f, 25.0f, 0.0f}},
        {"Decal", {0.2f, 0.2f, 0.2f, 0.0f}},
        {"longueur", {1.5f, 1.5f, 1.5f, 0.0f}},
        {"k", {0.5f, -1.25f, 2.0f, 0.75f}},
        {"M", {0.5f, 1, 0, 0.25f, -1, 0.5f, 2, 0, 0, 0.25f, 1, -0.5f, 1, 2, 3, 1}},
    };
}

// Each call starts a new generator, so two calls with the same count draw the same fractions and
// only scale them differently.
std::vector<ArbVertex> Vertices(float low, float high, bool zeroW, int count = 64) {
    Random random;
    std::vector<ArbVertex> vertices(count);
    for (ArbVertex& v : vertices) {
        for (int c = 0; c < 3; c++)
            v.position[c] = random.Next(-1, 1);
        // With w at 1, positions between -1 and 1 lie inside the clip volume when a script passes
        // them through, which the peer's run depends on.
        v.position[3] = 1;
        for (int c = 0; c < 4; c++)
            v.normal[c] = random.Next(low, high);
        for (int c = 0; c < 4; c++)
            v.texture[c] = random.Next(low, high);
        // Cleared after the draws, so the sequence for the following vertices does not depend on
        // the flag.
        if (zeroW) v.normal[3] = v.texture[3] = 0;
    }
    return vertices;
}

TEST_F(MesaArb, BuiltinScriptsGiveTheSameVertices) {
    Parameters parameters = LogoParameters();
    // Unit normals, texture coordinates in the unit square.
    std::vector<ArbVertex> vertices = Vertices(0, 1, false);
    for (ArbVertex& v : vertices) {
        float length =
            std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        // Division leaves components between 0 and 1; taking off 0.3 moves them to -0.3..0.7, so
        // both signs are tried. The length must be worked out before this loop, as the loop
        // overwrites its inputs.
        for (int c = 0; c < 3; c++)
            v.normal[c] = v.normal[c] / length - 0.3f;
        v.normal[3] = 1;
    }
    Compare mesh;
    mesh.textureMask = 3; // the mesh script writes x and y only
    // The logo itself, then its two ghosts: alpha F and 0.5 F with their colours.
    const struct {
        float alpha;
        float colour[3];
    } looks[] = {{1.0f, {1.0f, 1.0f, 1.0f}}, {0.5f, {1.0f, 0.5f, 1.0f}}, {0.25f, {1.0f, 0.1f, 0.1f}}};
    for (const auto& look : looks) {
        // Replaces the entries in place, in the engine's (v, v, v, 0) form. After the loop the
        // last look remains, so the beam passes below run with alpha 0.25 and its colour.
        parameters["alpha"] = {look.alpha, look.alpha, look.alpha, 0.0f};
        parameters["color"] = {look.colour[0], look.colour[1], look.colour[2], 0.0f};
        ExpectSameVertices(kLogoMeshScript, 0, parameters, vertices, mesh, "mesh");
    }
    Compare beam;
    for (int pass = 0; pass < 2; pass++)
        ExpectSameVertices(kLogoBeamScript, pass, parameters, vertices, beam, "beam");
}

TEST_F(MesaArb, FunctionsGiveTheSameVertices) {
    Parameters parameters = LogoParameters();
    for (const FunctionCase& c : kFunctions) {
        Compare compare;
        compare.tolerance = c.tolerance;
        // The function scripts write only the position and texture coordinate 0, so there is no
        // colour to compare.
        compare.colourMask = 0;
        ExpectSameVertices(FunctionScript(c.statements).c_str(), 0, parameters,
                           Vertices(c.low, c.high, c.zeroW), compare, c.statements);
    }
}

// The text modes floor where the software program truncates toward zero.
TEST_F(MesaArb, FloorDiffersForNegativeValues) {
    CompiledScript arb(FunctionScript("t=floor(iTexture0);oTexture0=t;").c_str(), SHADER_FLAG_ARB);
    CompiledScript soft(FunctionScript("t=floor(iTexture0);oTexture0=t;").c_str(), SHADER_FLAG_SOFTWARE);
    ArbLoad load = peer.Load(arb.Text(0));
    ASSERT_TRUE(load.loaded);
    // One vertex at the origin, inside the clip volume. Its texture coordinate mixes negative
    // values with a positive one, for which both modes agree.
    std::vector<ArbVertex> vertices = {{{0, 0, 0, 1}, {0, 0, 0, 1}, {-1.5f, -0.25f, 2.5f, -3.75f}}};
    std::vector<ArbResult> results;
    ASSERT_TRUE(peer.Run(load, vertices, &results));
    // Only the texture register is supplied, as only the texture output is checked.
    SoftVertexAttribute input = {7, 4, {-1.5f, -0.25f, 2.5f, -3.75f}};
    float out[kSoftOutputs][4];
    soft->softPrograms[0]->Run(&input, 1, out);
    // The value -0.25 shows the difference best: floor gives -1, truncation gives 0. For 2.5 both
    // give 2.
    const float floored[4] = {-2, -1, 2, -4};
    const float truncated[4] = {-1, 0, 2, -3};
    for (int c = 0; c < 4; c++) {
        EXPECT_NEAR(results[0].texture[c], floored[c], 1e-5f) << c;
        // Truncation yields whole numbers, so the software side is compared exactly; a negative
        // zero still equals 0.
        EXPECT_EQ(out[3][c], truncated[c]) << c;
    }
    peer.Delete(load);
}

} // namespace
