// Scripts past the compiler's limits are refused, never overrun or cut: the
// compile gives false, the error names the limit and every pass's text is
// empty. Each fixture is the smallest script that reaches its limit.
#include <gtest/gtest.h>

#include <string>

#include "ShaderTestUtil.h"
#include "shader/TextLines.h"

namespace {

// Appends piece count times; a count of zero or less gives an empty text. The lengths in the
// tables below are built from it: 255 times "a+" is 510 characters.
std::string Repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; i++)
        out += piece;
    return out;
}

// Wraps the statements in the least script that puts them into one position section. Each
// statement brings its own semicolon, since none is added here.
std::string Position(const std::string& statements) {
    return "[TECHNIQUE] [PASS0] [POSITION] " + statements + " [END]";
}

// Joins count copies of format with the numbers from 0 up: "t%d=iPos;" with 2 gives
// "t0=iPos;t1=iPos;". The format must take exactly one int, and one piece can hold at most 127
// characters.
std::string Numbered(const char* format, int count) {
    std::string out;
    char piece[128];
    for (int i = 0; i < count; i++) {
        snprintf(piece, sizeof piece, format, i);
        out += piece;
    }
    return out;
}

// The message is only the part of the error text that must appear in it, while name just labels a
// failing row.
struct LimitCase {
    const char* name;
    std::string script;
    int flags;
    const char* message;
};

// Each script has to pass the other limits to reach its own. The 255 operands of the scratch pool
// row make 2+508+1=511 characters, which is still a legal statement. In the row on rewriting, the
// text up to the first semicolon is also 511 long, so only the rewritten form is too long.
std::vector<LimitCase> Cases() {
    // The name alone is under 511 characters, but the generated line "TEXTURE name;" has
    // 8+510+1=519.
    const std::string name510 = Repeat("n", 510);
    // Sizes behind some rows: the statement has 2+510+1=513 characters without its semicolon, the
    // section 7000*10=70000 bytes against 65536, and the macro body 440*5=2200 characters. A
    // matrix takes four registers, so M[31] and v[4] need 128 and the five built-in ones make it
    // 133.
    return {
        {"statement", Position("x=" + Repeat("a+", 255) + "a;"), SHADER_FLAG_EFFECT, "a statement over 511"},
        {"statement after rewriting", Position("if(a>b){x=" + Repeat("c+", 250) + "c;}else{x=d;};"),
         SHADER_FLAG_EFFECT, "a statement over 511"},
        {"generated line", "[DEFINES] TEXTURE " + name510 + ";", SHADER_FLAG_EFFECT,
         "a generated line over 511"},
        {"section", Position(Repeat("oPos=iPos;", 7000)), SHADER_FLAG_EFFECT, "a section over 64 KiB"},
        {"operand", Position("x=" + Repeat("o", 128) + ";"), SHADER_FLAG_EFFECT, "an operand over 127"},
        {"techniques", Repeat("[TECHNIQUE] ", 5), SHADER_FLAG_EFFECT, "more than 4 techniques"},
        {"constant registers", "[DEFINES] MATRIX M[31]; VECTOR v[4];", SHADER_FLAG_EFFECT,
         "more than 128 constant registers"},
        {"constant registers, mode 1", "[DEFINES] MATRIX M[32];", SHADER_FLAG_ARB,
         "more than 128 constant registers"},
        {"pixel constants", "[DEFINES] " + Numbered("PSCONST p%d=1;", 9), SHADER_FLAG_EFFECT,
         "more than 8 pixel constants"},
        {"textures", "[DEFINES] " + Numbered("TEXTURE t%d;", 17), SHADER_FLAG_EFFECT,
         "more than 16 textures"},
        {"sample stage", "[TECHNIQUE] [PASS0] [SHADER] Out=sample(6,Tex0); [END]", SHADER_FLAG_EFFECT,
         "a sample stage outside 0..5"},
        {"sample stage text", "[TECHNIQUE] [PASS0] [SHADER] Out=sample(x,Tex0); [END]", SHADER_FLAG_EFFECT,
         "a sample stage outside 0..5"},
        {"array length", "[DEFINES] VECTOR v[n];", SHADER_FLAG_EFFECT,
         "an array length that is not a decimal number"},
        {"empty array length", "[DEFINES] MATRIX m[];", SHADER_FLAG_ARB,
         "an array length that is not a decimal number"},
        {"software temporary", Position(Numbered("t%d=iPos;", 13)), SHADER_FLAG_SOFTWARE,
         "a software register outside r0..r11"},
        {"software instructions", Position(Repeat("oPos=iPos;", 129)), SHADER_FLAG_SOFTWARE,
         "a software program over 128 instructions"},
        {"macro calling itself", "[MACROS]\nm(a){\nb=m(a);\nb;\n}\n" + Position("x=m(iPos);"),
         SHADER_FLAG_EFFECT, "the macro m calls itself"},
        {"macros calling each other",
         "[MACROS]\nf(a){\nb=g(a);\nb;\n}\ng(a){\nc=f(a);\nc;\n}\n" + Position("x=f(iPos);"),
         SHADER_FLAG_SOFTWARE, "the macro f calls itself"},
        {"macro body", "[MACROS]\nm(a){\n" + Repeat("b=a;\n", 440) + "}\n", SHADER_FLAG_EFFECT,
         "a macro body over 2175"},
        {"declaration", "[DEFINES] VECTOR " + Repeat("v", 1100) + ";", SHADER_FLAG_EFFECT,
         "a declaration over 1023"},
        // Cross products group to the right: every level takes scratch texts until the pool is used up.
        {"scratch pool", Position("x=" + Repeat("a^", 254) + "a;"), SHADER_FLAG_EFFECT,
         "more than 1024 scratch texts"},
    };
}

TEST(ShaderLimits, ScriptsPastALimitAreRefused) {
    for (const LimitCase& c : Cases()) {
        CompiledScript s(c.script.c_str(), c.flags);
        EXPECT_FALSE(s.result) << c.name;
        // Searching for a part leaves the rest of the wording free, such as a prefix before the
        // limit.
        EXPECT_NE(std::string(s->errorText).find(c.message), std::string::npos)
            << c.name << ": " << s->errorText;
        // A refused script must leave no partial text under any of these pass numbers, unlike a
        // render-state error, which keeps its text.
        for (int pass : {0, 1, 3, 8})
            EXPECT_EQ(s.Text(pass), "") << c.name;
    }
}

// Just inside each limit the script compiles.
TEST(ShaderLimits, ScriptsAtALimitCompile) {
    // The counterparts of the refused rows: 2+508+1=511 characters for the statement, 30*4+3=123
    // declared registers plus five built-in ones for 128, and t0 to t11 for the registers r0 to
    // r11.
    const struct {
        const char* name;
        std::string script;
        int flags;
    } cases[] = {
        {"statement of 511", Position("x=" + Repeat("a+", 254) + "a;"), SHADER_FLAG_EFFECT},
        {"operand of 127", Position("x=" + Repeat("o", 127) + ";"), SHADER_FLAG_EFFECT},
        {"four techniques", Repeat("[TECHNIQUE] ", 4), SHADER_FLAG_EFFECT},
        {"123 registers and the five built-in ones", "[DEFINES] MATRIX M[30]; VECTOR v[3];",
         SHADER_FLAG_EFFECT},
        {"eight pixel constants", "[DEFINES] " + Numbered("PSCONST p%d=1;", 8), SHADER_FLAG_EFFECT},
        {"sixteen textures", "[DEFINES] " + Numbered("TEXTURE t%d;", 16), SHADER_FLAG_EFFECT},
        {"stage 5", "[TECHNIQUE] [PASS0] [SHADER] Out=sample(5,Tex0); [END]", SHADER_FLAG_EFFECT},
        {"twelve software temporaries", Position(Numbered("t%d=iPos;", 12)), SHADER_FLAG_SOFTWARE},
        {"128 software instructions", Position(Repeat("oPos=iPos;", 128)), SHADER_FLAG_SOFTWARE},
    };
    for (const auto& c : cases) {
        CompiledScript s(c.script.c_str(), c.flags);
        EXPECT_TRUE(s.result) << c.name << ": " << s->errorText;
        // This holds in software mode too, where the text is still the bare program header and
        // END.
        EXPECT_NE(s.Text(), "") << c.name;
    }
}

// Modes 0 and 1 keep a thirteenth variable in r12: only the device judges it.
TEST(ShaderLimits, TextModesKeepRegisterTwelve) {
    // The variables are t0 to t12, so the last one is the thirteenth and lands in r12.
    std::string script = Position(Numbered("t%d=iPos;", 13));
    EXPECT_NE(CompileText(script.c_str(), SHADER_FLAG_EFFECT).find("mov r12,v0"), std::string::npos);
    std::string arb = CompileText(script.c_str(), SHADER_FLAG_ARB);
    EXPECT_NE(arb.find("MOV r12,iPos;"), std::string::npos);
    // An ARB program must declare a temporary before using it, so the MOV alone would not be
    // enough.
    EXPECT_NE(arb.find("TEMP r12;"), std::string::npos);
}

// A piece of a long statement is kept whole: a group of 400 characters
// compiles into as many additions as it holds.
TEST(ShaderLimits, LongPiecesAreNotCut) {
    // Vectors get registers in the order they are declared: a is c0 and b is c1.
    std::string script = "[DEFINES] VECTOR a; VECTOR b;" + Position("x=(" + Repeat("a+", 200) + "a)*b;");
    std::string text = CompileText(script.c_str(), SHADER_FLAG_EFFECT);
    size_t adds = 0;
    // Starting one character after the last match counts every addition once, as the pattern
    // cannot overlap itself.
    for (size_t at = text.find("add r1,r1,c0"); at != std::string::npos;
         at = text.find("add r1,r1,c0", at + 1))
        adds++;
    // The group has 201 operands joined by 200 plus signs; a group cut short would give fewer
    // additions.
    EXPECT_EQ(adds, 200u);
    EXPECT_NE(text.find("mul r0,r1,c1"), std::string::npos);
}

TEST(ShaderLimits, MacroCallsWithTooManyArgumentsAreRefused) {
    CShaderScript script;
    // ExpandMacro is called directly below, so the object first goes through Reset and a Compile
    // of an empty script.
    script.Reset();
    script.Compile("", SHADER_FLAG_EFFECT);
    MacroRecord record;
    snprintf(record.name, sizeof record.name, "m");
    snprintf(record.parameters, sizeof record.parameters, "%s", "p");
    snprintf(record.body, sizeof record.body, "%s", "\np\n");
    TextLineList list;
    // Gives "a0 a1 ... a16 ", 17 arguments with a blank after each, one past the 16 allowed.
    std::string arguments = Numbered("a%d ", 17);
    // The refused call returns the word "null" as a text, not a null pointer.
    EXPECT_STREQ(script.ExpandMacro(&record, arguments.c_str(), &list), "null");
    EXPECT_TRUE(script.Refused());
    EXPECT_NE(std::string(script.errorText).find("more than 16"), std::string::npos);
    script.Clear();
    // Clear leaves the name record in place, so it is released here by the caller.
    delete[] script.nameRecord;
}

TEST(ShaderLimits, MessagesAreCutToFit) {
    // The message would need 11 characters for "Error: RS:'" and 1020 for the value, 1031 in all,
    // so it has to be cut.
    std::string script = "[TECHNIQUE] [PASS0] [RENDER_STATE] Cull " + Repeat("v", 1020) + " [END]";
    CompiledScript s(script.c_str(), SHADER_FLAG_EFFECT);
    EXPECT_FALSE(s.result);
    std::string message = s->errorText;
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test. The value appears in capitals.
    EXPECT_EQ(message.rfind("Error: RS:'VVV", 0), 0u);
    EXPECT_LT(message.size(), 1024u);
    // The render-state failure still gives the text.
    EXPECT_NE(s.Text().find("TECHNIQUE T0"), std::string::npos);
}

// The constructors shorten a long text to what the record holds, and Fits tells whether a text
// would go in whole. An operand record holds 131 characters, a little more than the 127 a script's
// operand may have.
TEST(ShaderLimits, RecordsCopyOnlyWhatTheyHold) {
    std::string longText = Repeat("z", 600);
    TextLine line(longText.c_str());
    EXPECT_EQ(strlen(line.text), 511u);
    EXPECT_FALSE(TextLine::Fits(longText.c_str()));
    OperandRecord record(1, longText.c_str());
    EXPECT_EQ(strlen(record.text), 131u);
    EXPECT_FALSE(OperandRecord::Fits(longText.c_str()));
}

} // namespace
