// Case tables of the language: flags and techniques, declarations, render
// states, if/else and macros, expression shapes, operands, every function.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ShaderTestUtil.h"
#include "common/TextScan.h"
#include "shader/RenderStateTable.h"
#include "shader/SectionReader.h"

namespace {

// Cuts the text at newlines and strips leading spaces, so the tests need not follow the compiler's
// indentation; tabs and trailing spaces stay. A blank line is kept as an empty string and a
// closing newline adds no further entry: "  a\n\nb\n" gives "a", "", "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Without a closing newline the last line runs to the end of the text; start then becomes
        // size + 1, which also ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t first = line.find_first_not_of(' ');
        lines.push_back(first == std::string::npos ? "" : line.substr(first));
        start = end + 1;
    }
    return lines;
}

// The lines between two marker lines (both excluded), empty lines dropped.
std::vector<std::string> Between(const std::string& text, const std::string& from, const std::string& to) {
    std::vector<std::string> all = Lines(text);
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : all) {
        // The end marker is tested before the line is stored and the start marker after it, so
        // neither gets into the result. A marker must equal the whole line once its indentation is
        // gone. If the start is missing the result is empty; if the end is missing it runs to the
        // end of the text.
        if (inside && line == to) break;
        if (inside && !line.empty()) out.push_back(line);
        if (!inside && line == from) inside = true;
    }
    return out;
}

// Wraps the statements in the smallest script the compiler gives instructions for: one technique,
// one pass, one section. The section argument brings its own brackets, and the defines need their
// own semicolons.
std::string Script(const char* defines, const char* section, const char* statements) {
    return std::string("[DEFINES] ") + defines + " [TECHNIQUE] [PASS0] " + section + " " + statements +
           " [END]";
}

// The instructions of pass 0 of a one-section script in mode 0 or 1.
std::vector<std::string> Instructions(const char* defines, const char* statements,
                                      int flags = SHADER_FLAG_EFFECT, const char* section = "[POSITION]") {
    std::string text = CompileText(Script(defines, section, statements).c_str(), flags);
    // This is an equality test, not a bit test, so a combination of flags that also holds the ARB
    // one goes on to the effect markers below.
    if (flags == SHADER_FLAG_ARB) {
        std::vector<std::string> out = Between(text, "ADDRESS A0;", "END");
        // Between drops empty lines, so pop_back has a character to remove on each line.
        for (std::string& line : out)
            line.pop_back(); // the ';'
        return out;
    }
    // Pixel code sits behind another version line. Its constant definitions come in the same block
    // and are left out, so that the tables compare instructions alone.
    if (strcmp(section, "[SHADER]") == 0) {
        std::vector<std::string> out;
        for (const std::string& line : Between(text, "ps.1.4", "};")) {
            if (line.rfind("def ", 0) != 0) out.push_back(line);
        }
        return out;
    }
    return Between(text, "vs.1.1", "};");
}

// Puts a newline after each line, the last one included, so the expected strings must end in one
// too. An empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// a c0, b c1, c c2, M c3..c6; trigo_mod c7, trigo_cst c8, trigo_cst2 c9,
// trigo_cst3 c10, trigo_cst4 c11.
const char kDefines[] = "VECTOR a; VECTOR b; VECTOR c; MATRIX M;";

// The statements are the body of a section. The expected text is the joined instruction list in
// the compile tests and the raw rewritten text in the if/else test.
struct ShapeCase {
    const char* statements;
    const char* expected;
};

// Fixes how operators group. Sums go from left to right, while a product or a quotient takes
// everything to its right first: a/b*c multiplies b by c, takes the reciprocal and then multiplies
// by a, so 8, 2 and 2 give 2 and not 8. In the same way a*b*4M transforms b before the product
// with a.
TEST(ShaderExpression, ShapesCompileAsTheGrammarGroups) {
    // x is the first name without a declaration and gets r0; intermediate results and further
    // unknown names take the registers after it. A 3M product writes three components, so the w of
    // the target is set from c8.x, which is 0.
    const ShapeCase cases[] = {
        {"x=a-b-c;", "mov r0,c0\nsub r0,r0,c1\nsub r0,r0,c2\n"},
        {"x=a-b+c;", "mov r0,c0\nsub r0,r0,c1\nadd r0,r0,c2\n"},
        {"x=a+b;", "add r0,c0,c1\n"},
        {"x=a/b*c;", "mul r1,c1,c2\nrcp r2,r1.w\nmul r0,c0,r2\n"},
        {"x=a*b*4M;", "m4x4 r1,c1,c3\nmul r0,c0,r1\n"},
        {"x=a*3M;", "m3x3 r0,c0,c3\nmov r0.w,c8.x\n"},
        {"x=a|b;", "dp3 r0,c0,c1\n"},
        {"x=a^b;", "mul r1,c0.yzxw,c1.zxyw\nmad r0,-c0.zxyw,c1.yzxw,r1\n"},
        {"x=a;x=x^b;", "mov r0,c0\nmul r2,r0.yzxw,c1.zxyw\nmad r1,-r0.zxyw,c1.yzxw,r2\nmov r0,r1\n"},
        {"x=(a+b)*c;", "add r1,c0,c1\nmul r0,r1,c2\n"},
        {"x=(a);", "mov r0,c0\n"},
        {"x=((a));", "mov r0,r1\n"},
        {"x=;", "mov r0,null\n"},
        {"x=a/b.x;", "rcp r1,c1.x.w\nmul r0,c0,r1\n"},
        {"x=mulAdd(a,b);", "mul r0,c0,c1\n"},
        {"x=lerp_sat(a,b,c);", "lrp_sat r0,c0,c1,c2\n"},
        {"x=lerp(a,b,c);", "lrp r0,c0,c1,c2\n"},
        {"oTexture0=iTexture0;", "mov oT0,v7\n"},
        {"oDiffuse=a*b;", "mul oD0,c0,c1\n"},
        // Groups that never close are left whole; a call without ')' has an
        // empty argument, which reads as a name of its own.
        {"x=(a;", "mov r0,r1\n"},
        {"x=((a);", "mov r0,r1\n"},
        {"phase;x=a;", "phase\nmov r0,c0\n"},
    };
    // Each row is compiled as a script of its own, so register numbers start again at r0 and the
    // rows do not depend on their order.
    for (const ShapeCase& c : cases) {
        EXPECT_EQ(Join(Instructions(kDefines, c.statements)), c.expected) << c.statements;
    }
}

// Output registers of vs.1.1 cannot be read back, and a running sum has to read its own target. So
// for oDiffuse the sum grows in r1, the product uses r0, and one last move writes oD0.
TEST(ShaderExpression, ProtectedTargetAccumulatesInATemporary) {
    // An output target keeps the chain out of it until the final move.
    EXPECT_EQ(Join(Instructions(kDefines, "oDiffuse=a+b*c;")),
              "mov r1,c0\nmul r0,c1,c2\nadd r1,r1,r0\nmov oD0,r1\n");
    // The same expression with an ordinary variable as the target needs no such detour: the sum
    // grows in r0 itself and the closing move falls away.
    EXPECT_EQ(Join(Instructions(kDefines, "x=a+b*c;")), "mov r0,c0\nmul r1,c1,c2\nadd r0,r0,r1\n");
}

// The call without its closing bracket still writes the full sine sequence of 22 instructions, as
// many as the closed sin(a) has in the function table. Its argument differs: it is read from the
// fresh register r1 in place of the constant c0.
TEST(ShaderExpression, UnclosedCallStillCompiles) {
    std::vector<std::string> lines = Instructions(kDefines, "x=sin(a;");
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "add r2.x,r1.x,c7.x");
}

// In this mode constants keep their declared names, where the effect mode writes c numbers. ARB
// programs have no matrix instruction, so 4M becomes one DP4 per component with the rows M[0] to
// M[3], and 3M three DP3 with w set from trigo_cst.x. The phase statement leaves no instruction
// here.
TEST(ShaderExpression, ModeOneForms) {
    const ShapeCase cases[] = {
        {"x=a*4M;", "DP4 r0.x,a,M[0]\nDP4 r0.y,a,M[1]\nDP4 r0.z,a,M[2]\nDP4 r0.w,a,M[3]\n"},
        {"x=a*3M;", "DP3 r0.x,a,M[0]\nDP3 r0.y,a,M[1]\nDP3 r0.z,a,M[2]\nMOV r0.w,trigo_cst.x\n"},
        {"oTexture0=iTexture0;", "MOV oTexture0,iTexture0\n"},
        {"x=mul_x4(a,b);", "ADD a,a,a\nADD b,b,b\nMUL r0,a,b\n"},
        {"x=mul_x2(a,b);", "ADD a,a,a\nMUL r0,a,b\n"},
        {"x=exp2(a);", "EX2 r0,a\n"},
        {"x=log2(a);", "LG2 r0,a\n"},
        {"phase;x=a;", "MOV r0,a\n"},
    };
    for (const ShapeCase& c : cases) {
        EXPECT_EQ(Join(Instructions(kDefines, c.statements, SHADER_FLAG_ARB)), c.expected) << c.statements;
    }
}

// The length functions share a start: dp3 gives the squared length and rsq its inverse root. For
// (3,4,0) that is 25 and 0.2; inv stops there, norme takes the reciprocal and gets 5, normalise
// multiplies the vector by 0.2. For floor, expp leaves the fraction in y, which is subtracted from
// the value: 2.75 - 0.75 = 2. As expp reads one component, floor needs a pair of instructions for
// each of the four.
TEST(ShaderFunctions, VertexFunctionsWriteTheirSequences) {
    // sin and tan first bring the angle into -pi to pi: add pi, divide by two pi, keep the
    // fraction, scale back, subtract pi. For sin, angle 4 becomes about -2.28; its absolute value
    // is above pi/2, so it is folded to pi - 2.28 = 0.86, the series gives about 0.76, and the
    // sign kept in r2.x makes it -0.76. atan sums odd powers up to the seventh: 0.5 gives about
    // 0.4635.
    const ShapeCase cases[] = {
        {"x=rsq(a);", "rsq r1,c0.w\nmov r0,r1\n"},
        {"x=normalise(a);", "dp3 r1,c0,c0\nrsq r1,r1.w\nmul r0,c0,r1\n"},
        {"x=norme(a);", "dp3 r1,c0,c0\nrsq r1,r1.w\nrcp r0,r1.w\n"},
        {"x=inv(a);", "dp3 r1,c0,c0\nrsq r0,r1.w\n"},
        {"x=rcp(a);", "rcp r0,c0.w\n"},
        {"x=lit(a);", "lit r0,c0\n"},
        {"x=log2(a);", "log r0,c0\n"},
        {"x=exp2(a);", "exp r0,c0\n"},
        {"x=abs(a);", "max r0,c0,-c0\n"},
        {"x=max(a,b);", "max r0,c0,c1\n"},
        {"x=max(a*b,c);", "mul r1,c0,c1\nmax r1,r1,c2\nmov r0,r1\n"},
        {"x=min(a,b);", "min r0,c0,c1\n"},
        {"x=equation(a,b);", "dp3 r0,c0,-c1\nmov r0.xyz,c0\n"},
        {"x=plane(a,b);", "mov r1,c0\nmov r1.w,c8.z\ndp4 r0,r1,c1\n"},
        {"x=sge(a,b);", "sge r0,c0,c1\n"},
        {"x=slt(a,b);", "slt r0,c0,c1\n"},
        {"x=sge((a|b),c);", "dp3 r0,c0,c1\nsge r0,r0,c2\n"},
        {"x=tgt(a,b);", "dp3 r1,c0,c1\nmad r0,-r1,c1,c0\n"},
        {"x=interpolation(a,b,c,a,M);", "mul r1,c0,c2\nmad r1,c1,c0,r1\nm4x4 r0,r1,c3\n"},
        {"x=normal_interpolation(a,b,c,a,M);",
         "mul r1.xyz,c0,c2\nmad r1.xyz,c1,c0,r1\nm3x3 r0,r1,c3\nmov r0.w,c8.x\n"},
        {"x=floor(a);", "expp r1.y,c0.x\nadd r0.x,-r1.y,c0.x\nexpp r1.y,c0.y\nadd r0.y,-r1.y,c0.y\n"
                        "expp r1.y,c0.z\nadd r0.z,-r1.y,c0.z\nexpp r1.y,c0.w\nadd r0.w,-r1.y,c0.w\n"},
        {"x=atan(a.y);",
         "mov r1.x,c0.y\nmul r1.y,r1.x,r1.x\nmul r1.z,r1.y,r1.x\nmul r1.w,r1.z,r1.y\nmul r1.y,r1.w,r1.y\n"
         "mad r1.x,c11.x,r1.z,r1.x\nmad r1.x,c11.y,r1.w,r1.x\nmad r0.x,c11.z,r1.y,r1.x\nmov r0.yzw,r0.x\n"},
        {"x=asin(a);",
         "mov r1.x,c0.x\nmul r1.y,r1.x,r1.x\nmul r1.z,r1.y,r1.x\nmul r1.w,r1.z,r1.y\nmul r1.y,r1.w,r1.y\n"
         "mad r1.x,c9.x,r1.z,r1.x\nmad r1.x,c9.y,r1.w,r1.x\nmad r0.x,c9.z,r1.y,r1.x\nmov r0.yzw,r0.x\n"},
        {"x=acos(a);",
         "mov r1.x,c0.x\nmul r1.y,r1.x,r1.x\nmul r1.z,r1.y,r1.x\nmul r1.w,r1.z,r1.y\nmul r1.y,r1.w,r1.y\n"
         "mad r1.x,c9.x,r1.z,r1.x\nmad r1.x,c9.y,r1.w,r1.x\nmad r1.x,c9.z,r1.y,r1.x\nadd r0.x,c8.y,-r1.x\n"
         "mov r0.yzw,r0.x\n"},
        {"x=tan(a);",
         "add r1.x,c0.x,c7.x\nmul r1.x,r1.x,c7.y\nexpp r1.y,r1.x\nmad r1.x,r1.y,c7.z,-c7.x\n"
         "mul r1.y,r1.x,r1.x\nmul r1.z,r1.y,r1.x\nmul r1.w,r1.z,r1.y\nmul r1.y,r1.w,r1.y\n"
         "mad r1.x,c10.x,r1.z,r1.x\nmad r1.x,c10.y,r1.w,r1.x\nmad r0.x,c10.z,r1.y,r1.x\nmov r0.yzw,r0.x\n"},
        {"x=sin(a);",
         "add r2.x,c0.x,c7.x\nmul r2.x,r2.x,c7.y\nexpp r1.y,r2.x\nmad r2.w,r1.y,c7.z,-c7.x\n"
         "sge r2.x,r2.w,c8.x\nadd r1.y,c8.z,-r2.x\nmul r1.x,r2.w,r2.x\nmad r1.x,-r2.w,r1.y,r1.x\n"
         "sge r1.y,r1.x,c8.y\nadd r1.z,c8.w,-r1.x\nadd r1.w,c8.z,-r1.y\nmul r2.y,r1.x,r1.w\n"
         "mad r2.y,r1.z,r1.y,r2.y\nslt r2.z,r2.w,c8.x\nadd r2.x,r2.x,-r2.z\nmul r1.x,r2.y,r2.y\n"
         "mul r1.y,r1.x,r2.y\nmul r1.z,r1.x,r1.y\nmad r1.x,-r1.y,c9.x,r2.y\nmad r1.x,r1.z,c9.y,r1.x\n"
         "mul r0.x,r2.x,r1.x\nmov r0.yzw,r0.x\n"},
    };
    // The comparison covers the full text, so a changed register number or a different order fails
    // a row even if the computed value would be the same.
    for (const ShapeCase& c : cases) {
        EXPECT_EQ(Join(Instructions(kDefines, c.statements)), c.expected) << c.statements;
    }
}

// The cosine is the sine sequence with another offset: c7.w is three half pi where sin adds c7.x,
// pi, which shifts the angle by pi/2. With a single component as the target the closing move that
// spreads x over yzw is not needed, hence 21 instructions and not 22.
TEST(ShaderFunctions, CosineOfAMaskedDestinationWritesItDirectly) {
    std::vector<std::string> lines = Instructions(kDefines, "x.w=cos(a);");
    // The assertion ends the test on a wrong count, so front and back are not called on an empty
    // list.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.front(), "add r2.x,c0.x,c7.w");
    EXPECT_EQ(lines.back(), "mul r0.w,r2.x,r1.x");
}

// Out is r0 and other names start at r1. In ps.1.4 the register a texld writes also names the
// texture stage, so sample(3,Tex3) must load r3 and then move the value to v in r1. A coordinate
// held in a temporary can be read by texld in the second phase alone, which is why the row that
// samples through x has a phase line before its first texld.
TEST(ShaderFunctions, PixelFunctionsWriteTheirInstructions) {
    const char* defines = "PSCONST k=1,0,0,1;";
    const ShapeCase cases[] = {
        {"Out=sample(0,Tex0);", "texld r0,t0\n"},
        {"x=Tex0;v=sample(1,x);w=sample(2,x);",
         "mov r1,t0\nphase\ntexld r1,r1\nmov r2,r1\ntexld r2,r1\nmov r3,r2\n"},
        {"v=sample(3,Tex3);", "texld r3,t3\nmov r1,r3\n"},
        {"v=coord(Tex1);", "texcrd r1.rgb,t1\n"},
        {"v.x=coord(Tex1);", "texcrd r1.x,t1\n"},
        {"Out=mul(1-Tex0,k);", "mul r0,1-t0,c0\n"},
        {"Out=mul_sat(Diffuse,Specular);", "mul_sat r0,v0,v1\n"},
        {"Out=mul_x2(Diffuse,k);", "mul_x2 r0,v0,c0\n"},
        {"Out=dot_sat(Tex0,Tex1);", "dp3_sat r0,t0,t1\n"},
        {"Out=dotbx2(Tex0,Tex1);", "dp3_x2 r0,t0_bias,-t1_bias\n"},
        {"Out=dotofbx2(Tex0,Tex1);", "dp3_x2 r0,t0_bias,-t1_bias\n"},
        {"Out=dot(Tex0,Tex1);", "dp3 r0,t0,t1\n"},
        {"Out=lerp(Tex0,Tex1,Tex2);", "lrp r0,t0,t1,t2\n"},
        {"Out=lerp_sat(Tex0,Tex1,Tex2);", "lrp_sat r0,t0,t1,t2\n"},
        // In the pixel part vertex names are no constants.
        {"Out=SCALAR_ONE;", "mov r0,r1.z\n"},
    };
    for (const ShapeCase& c : cases) {
        EXPECT_EQ(Join(Instructions(defines, c.statements, SHADER_FLAG_EFFECT, "[SHADER]")), c.expected)
            << c.statements;
    }
    // Instructions leaves out the def lines, so the definition of k is looked for in the full
    // text: the first PSCONST becomes c0, written with four decimals.
    std::string text = CompileText(Script(defines, "[SHADER]", "Out=Tex0;").c_str(), SHADER_FLAG_EFFECT);
    EXPECT_NE(text.find("\n      def  c0, 1.0000,0.0000,0.0000,1.0000\n"), std::string::npos) << text;
}

// Follows names to registers. p[10] takes c0 to c9, so m starts at c10 and m[2] is c12, while an
// index known only at run time becomes c[10+a0.x]. ARB text keeps the array name and needs no such
// base. A matrix counts as four vectors there: m[2] is written m[8], and 4B[1] uses B[4] to B[7].
TEST(ShaderOperands, ResolveByTableAndMode) {
    // The flags are part of a row because the same statement is compiled in both modes. An index
    // that is no declared name, such as i, gets a fresh register and is loaded into the address
    // register for each access, even twice in one expression. Of two declarations with the same
    // name the later one is found, so v is c1.
    const struct {
        const char* defines;
        const char* statements;
        int flags;
        const char* expected;
    } cases[] = {
        {kDefines, "x=max(-SCALAR_ONE,a);", SHADER_FLAG_EFFECT, "max r0,-c8.z,c0\n"},
        // A right side that begins with a sign is cut there, with an empty left part.
        {kDefines, "x=-SCALAR_ONE;", SHADER_FLAG_EFFECT, "sub r0,r1,c8.z\n"},
        {kDefines, "x=SCALAR_HALF;", SHADER_FLAG_EFFECT, "mov r0,c9.w\n"},
        {kDefines, "x=SCALAR_ONE.x;", SHADER_FLAG_EFFECT, "mov r0,r1.x\n"},
        {kDefines, "x=2;", SHADER_FLAG_EFFECT, "mov r0,r1\n"},
        {kDefines, "x=0.5;", SHADER_FLAG_EFFECT, "mov r0,r1.5\n"},
        {kDefines, "x=ifelse.y;", SHADER_FLAG_EFFECT, "mov r0,r11.y\n"},
        {kDefines, "oDiffuse.w=a.x;", SHADER_FLAG_EFFECT, "mov oD0.w,c0.x\n"},
        {kDefines, "x.x=b;y=x.y;", SHADER_FLAG_EFFECT, "mov r0.x,c1\nmov r1,r0.y\n"},
        {"VECTOR p[10]; VECTOR m[4];", "x=m[2].xy;", SHADER_FLAG_EFFECT, "mov r0,c12.xy\n"},
        {"VECTOR p[10]; VECTOR m[4];", "x=m[2].xy;", SHADER_FLAG_ARB, "MOV r0,m[2].xy\n"},
        {"VECTOR p[10]; MATRIX m[3];", "x=m[2].xy;y=m[2].xy;", SHADER_FLAG_ARB,
         "MOV r0,m[8].xy\nMOV r1,m[8].xy\n"},
        {"VECTOR p[10]; VECTOR m[4];", "x=m[i].x;", SHADER_FLAG_EFFECT, "mov a0.x,r1\nmov r0,c[10+a0.x].x\n"},
        {"VECTOR p[10]; VECTOR m[4];", "x=m[i].x;", SHADER_FLAG_ARB, "ARL A0.x,r1\nMOV r0,m[A0.x].x\n"},
        {"VECTOR p[10]; VECTOR m[4];", "x=m[i].x*m[i].y;", SHADER_FLAG_EFFECT,
         "mov a0.x,r1\nmov a0.x,r1\nmul r0,c[10+a0.x].x,c[10+a0.x].y\n"},
        {"MATRIX B[3];", "x=a*4B[1];", SHADER_FLAG_EFFECT, "m4x4 r0,r1,c4\n"},
        {"MATRIX B[3];", "x=a*4B[1];", SHADER_FLAG_ARB,
         "DP4 r0.x,r1,B[4]\nDP4 r0.y,r1,B[5]\nDP4 r0.z,r1,B[6]\nDP4 r0.w,r1,B[7]\n"},
        {"VECTOR v; VECTOR v;", "x=v;", SHADER_FLAG_EFFECT, "mov r0,c1\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Join(Instructions(c.defines, c.statements, c.flags)), c.expected)
            << c.defines << " " << c.statements;
    }
}

// t keeps r0 from the position section to the diffuse section of its pass. In the second pass the
// numbering starts again, so u gets r0 as well; if names lived on, it would get r1.
TEST(ShaderOperands, VariablesLiveForOnePass) {
    const char* script = "[DEFINES] VECTOR a; [TECHNIQUE] [PASS0] [POSITION] t=a; [DIFFUSE] oDiffuse=t; "
                         "[PASS1] [POSITION] u=a; [DIFFUSE] oDiffuse=u; [END]";
    std::string text = CompileText(script, SHADER_FLAG_EFFECT);
    std::vector<std::string> lines = Lines(text);
    std::vector<std::string> moves;
    for (const std::string& line : lines) {
        // The test for position 0 works because Lines has already removed the indentation.
        if (line.rfind("mov ", 0) == 0) moves.push_back(line);
    }
    const std::vector<std::string> expected = {"mov r0,c0", "mov oD0,r0", "mov r0,c0", "mov oD0,r0"};
    EXPECT_EQ(moves, expected);
}

TEST(ShaderLanguage, TextOperations) {
    RestartScratchPool();
    char* left;
    char* right;
    // The result tells which sign was found: 1 for minus, 2 for plus, 0 for none outside brackets.
    // A leading sign splits too and leaves an empty left part, which is how x=-SCALAR_ONE comes to
    // be a subtraction in the operand table.
    EXPECT_EQ(SplitAtPlusMinus("-a", &left, &right), 1);
    EXPECT_STREQ(left, "");
    EXPECT_STREQ(right, "a");
    EXPECT_EQ(SplitAtPlusMinus("a-(b+c)", &left, &right), 1);
    EXPECT_STREQ(right, "(b+c)");
    EXPECT_EQ(SplitAtPlusMinus("(a+b)", &left, &right), 0);
    EXPECT_EQ(SplitAtPlusMinus("x+y", &left, &right), 2);
    // One leading minus, a component suffix and the 1- form still count as a single operand; a
    // product or a doubled sign does not.
    EXPECT_TRUE(IsSimpleOperand("-c0.x"));
    EXPECT_TRUE(IsSimpleOperand("1-t0"));
    EXPECT_FALSE(IsSimpleOperand("a*b"));
    EXPECT_FALSE(IsSimpleOperand("--a"));
    // Missing components are 0 and a fifth one is dropped. A component that is no number reads as
    // 0 but keeps its place, so "x,2" gives 0, 2, 0, 0.
    const struct {
        const char* text;
        float v[4];
    } vectors[] = {
        {"0.5", {0.5f, 0, 0, 0}}, {"", {0, 0, 0, 0}}, {"1,2,3,4,5", {1, 2, 3, 4}}, {"x,2", {0, 2, 0, 0}}};
    for (const auto& c : vectors) {
        const float* v = ParseVector4(c.text);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(v[i], c.v[i]) << c.text;
    }
    char* prefix;
    int index;
    // Splits an array access into a text and a number, so that a row can be added to the number
    // and the bracket closed again. A plain name gets index 0. An address register stays in the
    // text with a plus sign after it: B[A0.x] gives "B[A0.x+" and 0.
    ArrayAccessPrefix("M", &prefix, &index);
    EXPECT_STREQ(prefix, "M[");
    EXPECT_EQ(index, 0);
    ArrayAccessPrefix("B[8]", &prefix, &index);
    EXPECT_STREQ(prefix, "B[");
    EXPECT_EQ(index, 8);
    ArrayAccessPrefix("B[A0.x]", &prefix, &index);
    EXPECT_STREQ(prefix, "B[A0.x+");
    EXPECT_EQ(index, 0);
}

// The returned numbers run on from 0 to 14, while the recorded mark stops at 12; a caller can
// therefore hold a number above the mark.
TEST(ShaderLanguage, NewTempKeepsCountingWhileTheMarkStaysAtTwelve) {
    CShaderScript script;
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(script.NewTemp(), i);
    EXPECT_EQ(script.tempHighWater, 12);
    // This test works on a bare CShaderScript and releases nameRecord itself. A destructor that
    // also freed it would free it twice.
    delete[] script.nameRecord;
}

TEST(ShaderLanguage, Declarations) {
    {
        // The three constants take 0 to 2 and the two vectors 3 and 4, so the lookup of v must
        // give 4, the later one. A CONST without a value, with or without the equals sign, is
        // stored as zeros, and its type is that of a vector.
        CompiledScript s("[DEFINES] CONST zero; CONST zero2=; CONST half=0.5; VECTOR v; VECTOR v;",
                         SHADER_FLAG_EFFECT);
        EXPECT_STREQ(s->constValues[0], "0.0000f,0.0000f,0.0000f,0.0000f");
        EXPECT_STREQ(s->constValues[1], "0.0000f,0.0000f,0.0000f,0.0000f");
        EXPECT_STREQ(s->constValues[2], "0.5000f,0.0000f,0.0000f,0.0000f");
        ASSERT_NE(s->FindConstant("v"), nullptr);
        EXPECT_EQ(s->FoundIndex(), 4);
        EXPECT_EQ(s->constTypes[0], SHADER_CONST_VECTOR);
    }
    {
        // In this mode the values are checked as floats, in the effect mode as text with an f
        // suffix.
        CompiledScript s("[DEFINES] CONST half=0.5;", SHADER_FLAG_ARB);
        EXPECT_EQ(s->constFloats[0][0], 0.5f);
        EXPECT_EQ(s->constFloats[0][1], 0.0f);
    }
    {
        // The effect mode declares a matrix array as separate names B0, B1 and B2, four registers
        // apart: 1, 5 and 9. The next declaration follows at 1 + 3 * 4 = 13. It is found under its
        // text as declared, so d[2] here is the whole array and not an element of it.
        CompiledScript s("[DEFINES] VECTOR v; MATRIX B[3]; DWORD d[2];", SHADER_FLAG_EFFECT);
        for (int i = 0; i < 3; i++) {
            std::string name = "B" + std::to_string(i);
            ASSERT_NE(s->FindConstant(name.c_str()), nullptr);
            EXPECT_EQ(s->FoundIndex(), 1 + 4 * i);
        }
        ASSERT_NE(s->FindConstant("d[2]"), nullptr);
        EXPECT_EQ(s->FoundIndex(), 13);
    }
    {
        // Here the matrix array is one entry under its own name, with the element count in the
        // upper 16 bits of its type. The register count is 1 for v plus 12 for B, and 5 more for
        // the trigo vectors that follow the script's own constants.
        CompiledScript s("[DEFINES] VECTOR v; MATRIX B[3];", SHADER_FLAG_ARB);
        ASSERT_NE(s->FindConstant("B"), nullptr);
        EXPECT_EQ(s->FoundIndex(), 1);
        EXPECT_EQ(s->constTypes[1], (3 << 16) | SHADER_CONST_MATRIX);
        EXPECT_EQ(s->constRegisterCount, 13 + 5);
    }
    {
        // Pixel constants are numbered from 0 in a table of their own, and their text carries no f
        // suffix.
        CompiledScript s(
            "[vertexformat] xyz normal tex0 [DEFINES] TEXTURE t1; TEXTURE t2; PSCONST p=1,2,3,4;",
            SHADER_FLAG_EFFECT);
        EXPECT_EQ(s->textureCount, 2);
        EXPECT_STREQ(s->psConstValues[0], "1.0000,2.0000,3.0000,4.0000");
    }
}

// When several mode flags are set, software wins over ARB and ARB over effect; no flag at all
// gives mode 0.
TEST(ShaderDriver, FlagsChooseModeAndTechnique) {
    const struct {
        int flags;
        int mode;
    } modes[] = {{SHADER_FLAG_EFFECT, 0},
                 {SHADER_FLAG_ARB, 1},
                 {SHADER_FLAG_SOFTWARE, 2},
                 {SHADER_FLAG_EFFECT | SHADER_FLAG_ARB, 1},
                 {SHADER_FLAG_EFFECT | SHADER_FLAG_SOFTWARE, 2},
                 {SHADER_FLAG_ARB | SHADER_FLAG_SOFTWARE, 2},
                 {0, 0}};
    for (const auto& m : modes) {
        CompiledScript s(kLogoMeshScript, m.flags);
        EXPECT_EQ(s->mode, m.mode) << m.flags;
    }
    // The first technique whose capability words are all covered by the flags is taken. Words that
    // name no capability, such as needs or plain, do not hinder it, and case does not matter:
    // multitexture in small letters is still refused without its flag.
    const char* two = "[TECHNIQUE] needs SHADERS [PASS0] [POSITION] oPos=iPos; [TECHNIQUE] plain [PASS0] "
                      "[DIFFUSE] oDiffuse=iPos; [END]";
    const struct {
        const char* script;
        int flags;
        int technique;
        const char* instruction;
    } techniques[] = {
        {two, SHADER_FLAG_EFFECT, 1, "mov oD0,v0"},
        {two, SHADER_FLAG_EFFECT | SHADER_FLAG_SHADERS, 0, "mov oPos,v0"},
        {"[TECHNIQUE] MULTITEXTURE DOT3 [PASS0] [POSITION] oPos=iPos; [END]",
         SHADER_FLAG_EFFECT | SHADER_FLAG_MULTITEXTURE | SHADER_FLAG_DOT3, 0, "mov oPos,v0"},
        {"[TECHNIQUE] multitexture [PASS0] [POSITION] oPos=iPos; [END]",
         SHADER_FLAG_EFFECT | SHADER_FLAG_DOT3, 0, nullptr},
    };
    for (const auto& t : techniques) {
        CompiledScript s(t.script, t.flags);
        std::string text = s.Text();
        if (t.instruction) {
            EXPECT_EQ(s->technique, t.technique) << t.script;
            // The line break and indentation before the instruction and the break after it make
            // this match a whole line and not a part of a longer one.
            EXPECT_NE(text.find(std::string("\n      ") + t.instruction + "\n"), std::string::npos) << text;
            // The chosen technique is written as T0 even when its index in the script is 1.
            EXPECT_NE(text.find("TECHNIQUE T0\n"), std::string::npos);
        } else {
            EXPECT_EQ(text.find("TECHNIQUE"), std::string::npos) << text;
        }
    }
}

// A pass outside a technique gives no code; what remains is the declarations and a blank line.
TEST(ShaderDriver, ScriptsWithoutTechniquesGiveDeclarationsOnly) {
    EXPECT_EQ(CompileText("", SHADER_FLAG_EFFECT), "\n");
    EXPECT_EQ(CompileText("[DEFINES] VECTOR v; [PASS0] [POSITION] oPos=iPos;", SHADER_FLAG_EFFECT),
              "VECTOR v;\n\n");
}

TEST(ShaderDriver, LaterPassesInheritOutputBlocksButNotTheShader) {
    const char* script =
        "[TECHNIQUE] [PASS0] [POSITION] oPos=iPos; [SHADER] Out=Tex0; [RENDER_STATE] Cull Cw "
        "[PASS1] [RENDER_STATE] Cull Ccw [END]";
    // The searches that start at pass1 look at the second pass alone. The vertex code of the first
    // pass must turn up again there, the pixel shader must not, and the second pass has its own
    // cull mode. The search from the start shows that the first pass did have a pixel shader.
    std::string text = CompileText(script, SHADER_FLAG_EFFECT);
    size_t pass1 = text.find("PASS P1");
    ASSERT_NE(pass1, std::string::npos);
    EXPECT_NE(text.find("mov oPos,v0", pass1), std::string::npos);
    EXPECT_EQ(text.find("PixelShader", pass1), std::string::npos);
    EXPECT_NE(text.find("PixelShader"), std::string::npos);
    EXPECT_NE(text.find("CullMode = Ccw;", pass1), std::string::npos);
}

// The header alone brings in the output declaration, although no instruction follows it: the text
// goes from the ADDRESS line straight to END.
TEST(ShaderDriver, EmptySectionStillCountsAsAnOutput) {
    std::string text = CompileText("[TECHNIQUE] [PASS0] [SPECULAR] [END]", SHADER_FLAG_ARB);
    EXPECT_NE(text.find("OUTPUT oSpecular = result.color.secondary;"), std::string::npos) << text;
    EXPECT_NE(text.find("ADDRESS A0;\n\nEND\n"), std::string::npos) << text;
}

TEST(ShaderDriver, ArbParameterLines) {
    std::string text = CompileText(
        "[DEFINES] VECTOR v; MATRIX M; CONST k=1,2,3,4; VECTOR p[3]; VECTOR q[2]; DWORD d; MATRIX N[2];",
        SHADER_FLAG_ARB);
    // The env numbers count just the constants that are read from there. The single matrix M comes
    // from a program matrix, k is a literal and d has no binding, so p follows v at 1 and N
    // follows q at 6. N holds two matrices of four vectors each and takes 6 to 13.
    const char* expected = "!!ARBvp1.0\n"
                           "PARAM v = program.env[0];\n"
                           "PARAM M[4] = { state.matrix.program[0] };\n"
                           "PARAM k = { 1.0000,2.0000,3.0000,4.0000 };\n"
                           "PARAM p[3] = { program.env[1..3] };\n"
                           "PARAM q[2] = { program.env[4..5] };\n"
                           "PARAM d;\n"
                           "PARAM N[8] = { program.env[6..13] };\n"
                           "PARAM trigo_mod = { 3.1416,0.1592,6.2832,4.7124 };\n"
                           "PARAM trigo_cst = { 0.0000,1.5708,1.0000,3.1416 };\n"
                           "PARAM trigo_cst2 = { 0.1667,0.0083,0.0002,0.5000 };\n"
                           "PARAM trigo_cst3 = { 0.3333,0.1333,0.0540,0.0000 };\n"
                           "PARAM trigo_cst4 = { -0.3333,0.2000,-0.1429,0.0000 };\n"
                           "\n"
                           "END\n";
    EXPECT_EQ(text, expected);
    // A pass without temporaries, and a pass the technique does not have.
    CompiledScript s("[TECHNIQUE] [PASS0] [MAPPING0] oTexture0=iTexture0; [END]", SHADER_FLAG_ARB);
    EXPECT_NE(s.Text(0).find("PARAM trigo_cst4 = { -0.3333,0.2000,-0.1429,0.0000 };\n\n\n\nOUTPUT"),
              std::string::npos)
        << s.Text(0);
    std::string pass1 = s.Text(1);
    EXPECT_EQ(pass1.find("MOV"), std::string::npos);
    EXPECT_NE(pass1.find("\n\nEND\n"), std::string::npos);
    // A pass number above or below the valid range gives the same text as a pass the technique
    // lacks: declarations without instructions.
    EXPECT_EQ(s.Text(9), s.Text(1));
    EXPECT_EQ(s.Text(-3), s.Text(1));
}

// The selector variable has the fixed register r11. One use of it makes the declared temporaries
// reach up to r11, and the list ends there.
TEST(ShaderDriver, ModeOneTemporariesCountIfElse) {
    std::string text = CompileText(Script(kDefines, "[POSITION]", "x=ifelse.y;").c_str(), SHADER_FLAG_ARB);
    EXPECT_NE(text.find("TEMP r11;\n\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("TEMP r12;"), std::string::npos);
}

// For a failing row slot and value are not read; the message is compared in both cases and is
// empty on success.
struct RenderStateCase {
    const char* section;
    bool ok;
    int slot;
    int value;
    const char* message;
};

TEST(ShaderRenderStates, ParsedIntoSlots) {
    // 500 marks a slot that was not set. Hex values are read as two digits, with a missing or
    // invalid digit as 0: 0X8 is 8 * 16 = 128, 0XG1 is 1. An unknown key is passed over, an
    // unknown value fails the section, and a known value is accepted for a key it does not suit,
    // as in Cull Modulate. A repeated key keeps its last value. Texture names are compared with
    // their case, so Tex does not find tex.
    const RenderStateCase cases[] = {
        {"ShadeMode Smooth", true, 54, 547, ""},
        {"AlphaRef 0x80", true, 57, 128, ""},
        {"alpharef 0X80", true, 57, 128, ""},
        {"AlphaRef 0X8", true, 57, 128, ""},
        {"AlphaRef 0XG1", true, 57, 1, ""},
        {"AlphaRef 0X", true, 57, 0, ""},
        {"Cull Modulate", true, 60, 501, ""},
        {"Cull Cw Cull Ccw", true, 60, 516, ""},
        {"Cull Sideways", false, 60, 500, "Error: RS:'SIDEWAYS'"},
        {"Texture[0] Tex", false, 60, 500, "Error: RS:'Tex'"},
        {"Texture[16] x", false, 60, 500, "Error: RS:'TEXTURE[16]'"},
        {"Nonsense Cull Cw", true, 60, 515, ""},
        {"", true, 60, 500, ""},
        {"MipFilter[0] Linear", true, 0, 500, ""},
        {"MIP[3] Linear ADDRESSV[1] Repeat", true, 31, 566, ""},
        {"ADDRESSV[1] Repeat", true, 45, 569, ""},
        {"RenderTarget Stencil Stencil Increment", true, 62, 535, ""},
    };
    for (const RenderStateCase& c : cases) {
        std::string script =
            std::string("[DEFINES] TEXTURE tex; [TECHNIQUE] [PASS0] [RENDER_STATE] ") + c.section + " [END]";
        CompiledScript s(script.c_str(), SHADER_FLAG_EFFECT);
        EXPECT_EQ(s.result, c.ok) << c.section;
        EXPECT_STREQ(s->errorText, c.message) << c.section;
        if (c.ok) {
            EXPECT_EQ(s->renderStates[0].states[c.slot], c.value) << c.section;
        } else {
            // A failed section is not stored, but the compile still gives its text.
            for (int slot = 0; slot < kRenderStateSlots; slot++)
                EXPECT_EQ(s->renderStates[0].states[slot], 500);
            EXPECT_NE(s.Text().find("TECHNIQUE T0"), std::string::npos);
        }
    }
}

TEST(ShaderRenderStates, TextureBindingAndHeaderAsValue) {
    // The texture's name is stored in a list beside the numeric states, at the index from the
    // brackets, and is written back between angle brackets.
    CompiledScript bound("[DEFINES] TEXTURE tex; [TECHNIQUE] [PASS0] [RENDER_STATE] Texture[2] tex [END]",
                         SHADER_FLAG_EFFECT);
    EXPECT_TRUE(bound.result);
    EXPECT_STREQ(bound->renderStates[0].textures[2], "tex");
    EXPECT_NE(bound.Text().find("Texture[2] = <tex>;"), std::string::npos);
    // The header taken as a value is consumed; what follows is read as keys.
    CompiledScript header("[TECHNIQUE] [PASS0] [RENDER_STATE] Cull [POSITION] Dither True [END]",
                          SHADER_FLAG_EFFECT);
    EXPECT_FALSE(header.result);
    EXPECT_STREQ(header->errorText, "Error: RS:'[POSITION]'");
    // A failure in one pass keeps later passes' sections out too.
    CompiledScript later("[TECHNIQUE] [PASS0] [RENDER_STATE] Cull Bad [PASS1] [RENDER_STATE] Cull Cw [END]",
                         SHADER_FLAG_EFFECT);
    EXPECT_FALSE(later.result);
    // Cw would have stored 515 here; 500 shows that the section of the second pass was not taken
    // over.
    EXPECT_EQ(later->renderStates[1].states[60], 500);
}

// States come back under the names of effect files, and one key can become a whole group of lines,
// as Stencil and RenderTarget do. The order follows the slots and not the script: ShadeMode in
// slot 54 is written before RenderTarget in slot 62, although the script names it last. A stencil
// value without a group of its own writes nothing.
TEST(ShaderRenderStates, WrittenBack) {
    const struct {
        const char* section;
        const char* lines;
    } cases[] = {
        {"ShadeMode Smooth", "ShadeMode = Gouraud;\n"},
        {"AlphaRef 0x80", "AlphaRef = 0x80;\n"},
        {"DstBlend InvDstColor", "DestBlend = invDestColor;\n"},
        {"TextureCoordinate[1] TexCoo2", "TexCoordIndex[1] = 2;\n"},
        {"ZBias Offset_3", "Zbias = 3;\n"},
        {"Stencil Increment RenderTarget Stencil",
         "StencilRef = 0x1;\nStencilMask = 0xffffffff;\nStencilWriteMask = 0xffffffff;\nStencilPass = Incr;\n"
         "AlphaBlendEnable = True;\nSrcBlend = Zero;\nDestBlend = One;\nStencilFunc = Always;\nStencilZFail "
         "= Keep;\n"
         "StencilFail = Keep;\nStencilEnable = True;\nShadeMode = Flat;\n"},
        {"Stencil Not_Zero", "StencilRef = 0x0;\nStencilFunc = NotEqual;\nStencilPass = Replace;\n"},
        {"RenderTarget Render ShadeMode Flat",
         "ShadeMode = Flat;\nStencilEnable = False;\nShadeMode = Gouraud;\n"},
        {"RenderTarget ZBuffer",
         "AlphaBlendEnable = True;\nSrcBlend = Zero;\nDestBlend = One;\nZWriteEnable = True;\n"},
        {"Stencil Modulate", ""},
    };
    for (const auto& c : cases) {
        std::string script = std::string("[TECHNIQUE] [PASS0] [RENDER_STATE] ") + c.section + " [END]";
        std::string text = CompileText(script.c_str(), SHADER_FLAG_EFFECT);
        std::vector<std::string> lines = Between(text, "{", "VertexShader =");
        std::string states;
        for (const std::string& line : lines) {
            // Braces and pass headers have no equals sign and drop out here; the vertex constants
            // have one and are excluded by name.
            if (line.find('=') != std::string::npos &&
                line.find("VertexShaderConstant") == std::string::npos) {
                states += line + "\n";
            }
        }
        EXPECT_EQ(states, c.lines) << c.section;
    }
}

TEST(ShaderRenderStates, Lookups) {
    // The 0X prefix is required; a bare 80 gives -1, which sets it apart from the valid value 0.
    EXPECT_EQ(ParseStateValue("0X"), 0);
    EXPECT_EQ(ParseStateValue("0X8"), 128);
    EXPECT_EQ(ParseStateValue("0XFF"), 255);
    EXPECT_EQ(ParseStateValue("80"), -1);
    EXPECT_STREQ(StateValueKey(128), "0x80");
    EXPECT_STREQ(StateValueKey(547), "SMOOTH");
    EXPECT_EQ(StateValueKey(545), nullptr);
    EXPECT_STREQ(StateKeyBySlot(60), "CULL");
    // RENDERTARGET has no single name in effect files, since it is written as a group of states.
    EXPECT_EQ(StateEffectName("RENDERTARGET"), nullptr);
    // The index is part of the key and is checked: TEXTURECOORDINATE goes up to 3, and 4 finds no
    // slot.
    EXPECT_EQ(FindStateSlot("TEXTURECOORDINATE[3]"), 27);
    EXPECT_EQ(FindStateSlot("TEXTURECOORDINATE[4]"), -1);
    EXPECT_EQ(HexDigitValue('g'), 0);
}

// The rewriter returns a new array that the caller must free, or null with the reason in limit.
// The text is copied before the array is freed, and a refusal becomes a readable string, so it
// shows up as a plain mismatch in the tables.
std::string Rewrite(const char* statements) {
    const char* limit = nullptr;
    char* out = RewriteIfElse(statements, &limit);
    std::string text = out ? out : std::string("refused: ") + limit;
    delete[] out;
    return text;
}

// A branch becomes arithmetic, since vs.1.1 cannot jump. sge and slt on the same operands give 1
// and 0 or 0 and 1, so one product of each sum drops out: with a = 3 and b = 2, x becomes c * 1 +
// e * 0. A name set in one branch takes its old value as the other term. For a<b the operands are
// swapped, and the last assignment inside a branch counts.
TEST(ShaderIfElse, RewrittenIntoSelectors) {
    const ShapeCase cases[] = {
        {"x=a;if(a>b){x=c;y=d;}else{x=e;};", "x=a\nifelse.x=sge(a,b)\nifelse.y=slt(a,b)\nx=(c)*ifelse.x+(e)*"
                                             "ifelse.y\ny=(d)*ifelse.x+(y)*ifelse.y\n\n"},
        {"if(a<b){x=c;};", "ifelse.x=sge(b,a)\nifelse.y=slt(b,a)\nx=(c)*ifelse.x+(x)*ifelse.y\n\n"},
        {"if(a>b){}else{x=e;};", "ifelse.x=sge(a,b)\nifelse.y=slt(a,b)\nx=(x)*ifelse.x+(e)*ifelse.y\n\n"},
        {"if(a){x=c;x=d;};", "ifelse.x=sge(a,a)\nifelse.y=slt(a,a)\nx=(d)*ifelse.x+(x)*ifelse.y\n\n"},
        {"z=xif(a){x=b;};", "ifelse.x=sge(a,a)\nifelse.y=slt(a,a)\nx=(b)*ifelse.x+(x)*ifelse.y\n\n"},
        {"a=b;c=d;", "a=b\nc=d\n"},
    };
    for (const ShapeCase& c : cases)
        EXPECT_EQ(Rewrite(c.statements), c.expected) << c.statements;
}

TEST(ShaderIfElse, ElseOnTheNextLineAndSectionsJoined) {
    const char* script =
        "[TECHNIQUE] [PASS0] [POSITION]\n  if(a>b)\n  {\n    x=a;\n  }\n  else\n  {\n    x=b;\n  };\n"
        "  oPos=x;\n[END]";
    // x has r0, and a and b, which are not declared, get r1 and r2. Both products are computed
    // whatever the comparison gives, and the sum is built in r4 before it is moved to x.
    std::vector<std::string> lines = Between(CompileText(script, SHADER_FLAG_EFFECT), "vs.1.1", "};");
    EXPECT_EQ(Join(lines),
              "sge r11.x,r1,r2\nslt r11.y,r1,r2\nmul r4,r1,r11.x\nmul r3,r2,r11.y\nadd r4,r4,r3\nmov r0,r4\n"
              "mov oPos,r0\n");
    // Without a ';' after the brace the next section joins the block.
    CompiledScript joined("[TECHNIQUE] [PASS0] [POSITION] if(a>b){x=a;} [DIFFUSE] oDiffuse=a; [END]",
                          SHADER_FLAG_EFFECT);
    EXPECT_EQ(joined.Text().find("mov oD0"), std::string::npos);
}

TEST(ShaderMacros, ParsedAndExpanded) {
    CShaderScript script;
    // Here the statements end in newlines, with no semicolons. The body is kept with its first
    // line break, and inner braces are counted, so the closing brace of q={p} does not end nest
    // early.
    script.ParseMacros("twice(a){\nb=a+a\nb\n}\nnest(p){\nq={p}\n}\n");
    ASSERT_EQ(script.macros.count, 2);
    EXPECT_STREQ(script.macros.first->name, "twice");
    EXPECT_STREQ(script.macros.first->parameters, "a");
    EXPECT_STREQ(script.macros.first->body, "\nb=a+a\nb\n");
    EXPECT_STREQ(script.macros.last->name, "nest");
    EXPECT_STREQ(script.macros.last->body, "\nq={p}\n");
    // Clear comes first, while the object is still complete; nameRecord is then freed by the test,
    // as in the temporaries test.
    script.Clear();
    delete[] script.nameRecord;

    const char* compiled = "[MACROS]\n twice(a)\n {\n b=a+a;\n b;\n }\n[DEFINES] VECTOR v; [TECHNIQUE] "
                           "[PASS0] [POSITION] x=twice(v); [END]";
    // The argument is copied to r1, the macro's own b gets r2, and the last line of the body, a
    // bare b, is the value handed to x in r0. With v = 3 the three instructions give 3, 6 and 6.
    std::vector<std::string> lines = Between(CompileText(compiled, SHADER_FLAG_EFFECT), "vs.1.1", "};");
    const std::vector<std::string> expected = {"mov r1,c0", "add r2,r1,r1", "mov r0,r2"};
    EXPECT_EQ(lines, expected);
}

} // namespace
