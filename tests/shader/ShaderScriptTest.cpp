// The built-in scripts in every mode against goldens written out by hand
// from the language's rules, and the calls the engine's draw object makes.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ShaderTestUtil.h"

namespace {

// The pass is the number handed to Text, and golden is both the file to read and the label of a
// failure.
struct GoldenCase {
    const char* script;
    const char* name;
    int flags;
    int pass;
    const char* golden;
};

// An effect text holds all passes at once, so one golden per script is enough. An ARB text covers
// a single pass, which is why the two-pass beam script has two goldens in that mode.
const GoldenCase kGoldens[] = {
    {kLogoMeshScript, "mesh", SHADER_FLAG_EFFECT, 0, "mesh_effect.txt"},
    {kLogoBeamScript, "beam", SHADER_FLAG_EFFECT, 0, "beam_effect.txt"},
    {kLogoMeshScript, "mesh", SHADER_FLAG_ARB, 0, "mesh_arb_pass0.txt"},
    {kLogoBeamScript, "beam", SHADER_FLAG_ARB, 0, "beam_arb_pass0.txt"},
    {kLogoBeamScript, "beam", SHADER_FLAG_ARB, 1, "beam_arb_pass1.txt"},
};

TEST(ShaderGolden, BuiltinScriptsGiveTheirTexts) {
    for (const GoldenCase& c : kGoldens) {
        CompiledScript compiled(c.script, c.flags);
        EXPECT_TRUE(compiled.result) << c.golden;
        std::string expected = ReadGolden(c.golden);
        // Without this check an empty golden would match an empty program text and the comparison
        // would prove nothing.
        ASSERT_FALSE(expected.empty()) << c.golden;
        EXPECT_EQ(compiled.Text(c.pass), expected) << c.golden;
    }
}

// Software mode leaves its result in program records rather than in text, so the records are
// dumped to text first and that dump is compared.
TEST(ShaderGolden, BuiltinScriptsGiveTheirSoftwareRecords) {
    const struct {
        const char* script;
        const char* golden;
    } cases[] = {{kLogoMeshScript, "mesh_soft.txt"}, {kLogoBeamScript, "beam_soft.txt"}};
    for (const auto& c : cases) {
        CompiledScript compiled(c.script, SHADER_FLAG_SOFTWARE);
        EXPECT_TRUE(compiled.result);
        EXPECT_EQ(DumpSoftPrograms(compiled.script), ReadGolden(c.golden)) << c.golden;
        // Mode 2 produces no program text.
        EXPECT_EQ(compiled.Text(0), "!!ARBvp1.0\nEND\n");
    }
}

// The texts the rules give word for word, each found in its golden.
TEST(ShaderGolden, GoldensHoldTheTextsGivenVerbatim) {
    // The register numbers follow the order of the mesh script's declarations: WORLD takes c0 to
    // c3, VIEWPROJ c4 to c7, zero c8, one c9, half c10, alpha c11 and color c12. So "mul
    // oD0,c11,r2" is alpha times the color just moved to r2, and the constant index 4 belongs to
    // VIEWPROJ.
    const struct {
        const char* golden;
        const char* text;
    } pieces[] = {
        {"mesh_effect.txt",
         "TEXTURE tex;\nMATRIX WORLD;\nMATRIX VIEWPROJ;\nVECTOR alpha;\nVECTOR color;\n\nTECHNIQUE T0\n{\n"},
        {"mesh_effect.txt",
         "      m4x4 r0,v0,c0\n      m3x3 r1,v3,c0\n      mov r1.w,c14.x\n      m4x4 oPos,r0,c4\n"
         "      mov r2,c12\n      mul oD0,c11,r2\n      mov oD0.w,c9.x\n"
         "      mov r4.x,c10.x\n      mul r3.x,c10.x,r1.x\n      add r4.x,r4.x,r3.x\n      mov oT0.x,r4.x\n"
         "      mov r4.x,c10.x\n      mul r3.x,c10.x,r1.y\n      add r4.x,r4.x,r3.x\n      mov oT0.y,r4.x\n"},
        {"mesh_effect.txt", "    ShadeMode = Gouraud;\n"},
        {"mesh_effect.txt", "    TexCoordIndex[0] = 0;\n"},
        {"mesh_effect.txt", "    Texture[0] = <tex>;\n"},
        {"mesh_effect.txt", "    VertexShaderConstant4[4] = <VIEWPROJ>;\n"},
        {"mesh_effect.txt",
         "    decl\n    {\n      float v0[3];\n      float v3[3];\n      float v7[2];\n    }\n"},
        {"mesh_effect.txt", "\n  \n  PASS P0\n  {\n"},
        {"mesh_effect.txt", "    };\n    \n    \n  }\n}\n\n"},
        {"beam_effect.txt", "      mov oT0,v7\n"},
        {"beam_effect.txt", "  PASS P1\n"},
        {"beam_effect.txt", "    CullMode = Cw;\n"},
        {"mesh_arb_pass0.txt", "DP4 r0.x,iPos,WORLD[0];\nDP4 r0.y,iPos,WORLD[1];\nDP4 "
                               "r0.z,iPos,WORLD[2];\nDP4 r0.w,iPos,WORLD[3];\n"},
        {"mesh_arb_pass0.txt", "PARAM trigo_mod = { 3.1416,0.1592,6.2832,4.7124 };\n"},
        {"mesh_arb_pass0.txt", "PARAM WORLD[4] = { state.matrix.program[0] };\n"},
        {"mesh_arb_pass0.txt", "PARAM alpha = program.env[0];\n"},
        {"beam_arb_pass1.txt", "MOV oTexture0,iTexture0;\n"},
        {"beam_arb_pass0.txt", "TEMP r9;\n\nATTRIB iPos = vertex.attrib[0];\n"},
    };
    for (const auto& p : pieces) {
        std::string golden = ReadGolden(p.golden);
        // Only the presence of the piece is tested, not its place or how often it occurs.
        EXPECT_NE(golden.find(p.text), std::string::npos) << p.golden << " lacks:\n" << p.text;
    }
}

// The calls of the draw object: construct, reset, compile with the device's
// capabilities, take the text, clear, free the name record, delete.
TEST(ShaderObject, DrawObjectCallsGiveTheEffectText) {
    // The capability bits are combined with the mode in one flags value. The effect text must come
    // out the same for every combination listed, so all of them share one golden.
    const int capabilities[] = {0, SHADER_FLAG_MULTITEXTURE, SHADER_FLAG_DOT3, SHADER_FLAG_SHADERS,
                                SHADER_FLAG_MULTITEXTURE | SHADER_FLAG_DOT3 | SHADER_FLAG_SHADERS};
    std::string golden = ReadGolden("beam_effect.txt");
    for (int caps : capabilities) {
        CShaderScript* script = new CShaderScript;
        // The constructor allocates the name record, before Reset or Compile has run.
        ASSERT_NE(script->nameRecord, nullptr);
        script->Reset();
        script->Compile(kLogoBeamScript, SHADER_FLAG_EFFECT | caps);
        char* text = script->GetText(0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), golden);
        // GetText hands over a C-allocated buffer that the caller owns, so it goes back with free
        // and not with delete.
        free(text);
        script->Clear();
        // The record is an array that neither Clear nor the destructor releases. It has to go
        // before the object, because the pointer to it is lost with the object.
        delete[] script->nameRecord;
        delete script;
    }
}

// The effect text contains every pass, so the pass number has no influence on it, not even a
// negative or a far too large one.
TEST(ShaderObject, EffectTextIsTheSameForEveryPassNumber) {
    CompiledScript compiled(kLogoMeshScript, SHADER_FLAG_EFFECT);
    std::string first = compiled.Text(0);
    for (int pass : {1, 3, 7, 8, -1, 1000})
        EXPECT_EQ(compiled.Text(pass), first) << pass;
}

// One object compiles in software, ARB and effect mode in turn, with no Reset or Clear between.
// Each Compile must therefore drop what the one before it left behind, or old lines and names
// would show up in the later texts.
TEST(ShaderObject, SecondCompileGivesWhatAFreshObjectGives) {
    CShaderScript script;
    script.Reset();
    script.Compile(kLogoBeamScript, SHADER_FLAG_SOFTWARE);
    script.Compile(kLogoMeshScript, SHADER_FLAG_ARB);
    char* text = script.GetText(0);
    EXPECT_EQ(std::string(text), ReadGolden("mesh_arb_pass0.txt"));
    free(text);
    script.Compile(kLogoMeshScript, SHADER_FLAG_EFFECT);
    text = script.GetText(0);
    EXPECT_EQ(std::string(text), ReadGolden("mesh_effect.txt"));
    free(text);
    // The first compile filled software programs; after compiling in another mode no pointer to
    // them may remain.
    for (CSoftVertexShader* program : script.softPrograms)
        EXPECT_EQ(program, nullptr);
    script.Clear();
    delete[] script.nameRecord;
}

// A locale whose decimal separator is a comma: an installed one, or one
// built for the test with localedef into a folder of its own.
std::string builtLocaleFolder;

// Returns the name of the locale it has made current for LC_NUMERIC, or null when there is none.
// On success the locale stays set, so the caller must restore the old one, and must remove
// builtLocaleFolder whenever it is not empty, also after a null result.
const char* CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"}) {
        // setlocale returns null for a locale that is not installed and leaves the current one
        // unchanged, so the next name can simply be tried.
        if (setlocale(LC_NUMERIC, name)) return name;
    }
    // mkdtemp writes the folder's real name over the X characters, so this must be a writable
    // array and not a pointer to a literal.
    static char folder[] = "/tmp/shader-locale-XXXXXX";
    if (!mkdtemp(folder)) return nullptr;
    // Noted before localedef runs, so that the caller can remove the folder even when the command
    // fails.
    builtLocaleFolder = folder;
    std::string command =
        std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (system(command.c_str()) != 0) return nullptr;
    // glibc looks for compiled locales in the folder LOCPATH names, so this has to come before the
    // setlocale call that loads the new one.
    setenv("LOCPATH", folder, 1);
    return setlocale(LC_NUMERIC, "de_DE.UTF-8") ? "de_DE.UTF-8" : nullptr;
}

TEST(ShaderObject, NumbersKeepTheirPointUnderAnyLocale) {
    // A null locale only asks for the current setting and changes nothing.
    const char* before = setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text it returned.
    std::string saved = before ? before : "C";
    const char* chosen = CommaLocale();
    if (!chosen) {
        // Every attempt to change the locale has failed by now, so only the folder needs tidying
        // up before the skip leaves the test.
        if (!builtLocaleFolder.empty()) std::filesystem::remove_all(builtLocaleFolder);
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    }
    char probe[16];
    snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Proves that the comma is really in force; otherwise the comparisons below would pass without
    // testing anything.
    EXPECT_STREQ(probe, "1,5");
    std::string mesh = CompileText(kLogoMeshScript, SHADER_FLAG_EFFECT);
    // Covers reading as well as writing: a number reader that follows the locale would stop at the
    // point in 0.25 and give 0. The commas between the values must still count as separators.
    std::string arb = CompileText("[DEFINES] CONST k=0.25,1.5,2,3;", SHADER_FLAG_ARB);
    // Printed a second time to show that compiling has not switched the locale for the rest of the
    // process.
    snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the process locale is left as it was";
    // Restored before the remaining checks, so they and later tests run under the original locale.
    // Both texts were already made under the comma.
    setlocale(LC_NUMERIC, saved.c_str());
    if (!builtLocaleFolder.empty()) std::filesystem::remove_all(builtLocaleFolder);
    EXPECT_EQ(mesh, ReadGolden("mesh_effect.txt")) << chosen;
    EXPECT_NE(arb.find("PARAM k = { 0.2500,1.5000,2.0000,3.0000 };"), std::string::npos) << arb;
}

// Each line is indented by the braces that open lines before it; a closing
// line without its opening makes the counter negative, and such lines have
// no indentation until enough opening lines follow.
TEST(ShaderObject, TextIsIndentedByOpeningLines) {
    CompiledScript compiled("", SHADER_FLAG_EFFECT);
    // Swaps the compiled lines for hand-made ones, so only the indentation done when the text is
    // taken is tested.
    compiled->lines.Clear();
    // A closing line lowers the counter before it is printed, an opening line raises it
    // afterwards, and each level is two blanks. The counter runs 1, 2, 1 for the first three
    // lines, stays 1 at "x", then falls to 0 and -1. The next "{" only brings it back to 0, so "w"
    // is not indented, while "v" after one more "{" is. An empty line gets its indentation too.
    for (const char* line : {"{", "{", "} a", "x", "}", "}", "y", "{", "w", "{", "v", "", "}"}) {
        compiled->lines.Append(TextLine(line));
    }
    EXPECT_EQ(compiled.Text(), "{\n  {\n  } a\n  x\n}\n}\ny\n{\nw\n{\n  v\n  \n}\n");
}

// The built-in scripts line by line: leading tabs, then the text with each
// run of tabs inside it shown as one '|'. The ColorArg1 values end in a blank.
std::vector<std::string> Layout(const char* script) {
    std::vector<std::string> lines;
    std::string text = script;
    size_t start = 0;
    // Relies on the text ending in a line feed, as both built-in scripts do: each round moves
    // start just behind the feed it found.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        size_t tabs = line.find_first_not_of('\t');
        // A line with nothing but tabs has no first other character, so all of it counts as
        // indentation: a single tab is shown as "1 ".
        if (tabs == std::string::npos) tabs = line.size();
        std::string shown = std::to_string(tabs) + " ";
        for (size_t i = tabs; i < line.size(); i++) {
            if (line[i] == '\t') {
                // The text shown already holds the number and a blank, so back() always has a
                // character to look at. Later tabs of a run find the bar and add nothing.
                if (shown.back() != '|') shown += '|';
            } else {
                shown += line[i];
            }
        }
        lines.push_back(shown);
        start = end + 1;
    }
    return lines;
}

TEST(ShaderBuiltins, ScriptsAreLaidOutAsTabled) {
    // The closing "0 " is the empty line after [END]; the "1 " before [TECHNIQUE] is a line with a
    // single tab.
    const std::vector<std::string> mesh = {"0 [VERTEXFORMAT]",
                                           "1 XYZ NORMAL TEX0",
                                           "0 [DEFINES]",
                                           "1 MATRIX WORLD;",
                                           "1 MATRIX VIEWPROJ;",
                                           "1 CONST zero;",
                                           "1 CONST one=1.0,1.0,1.0,1.0;",
                                           "1 CONST half=0.5;",
                                           "1 VECTOR alpha;",
                                           "1 VECTOR color;",
                                           "1 TEXTURE tex;",
                                           "1 ",
                                           "0 [TECHNIQUE]|All cards",
                                           "0 [PASS0]",
                                           "1 [POSITION]",
                                           "2 tPos=iPos*4WORLD;",
                                           "2 tNorm=iNorm*3WORLD;",
                                           "2 oPos=tPos*4VIEWPROJ;",
                                           "1 [DIFFUSE]",
                                           "2 c=color;",
                                           "2 oDiffuse=alpha*c;",
                                           "2 oDiffuse.w=one.x;",
                                           "1 [MAPPING0]",
                                           "2 oTexture0.x=half.x+half.x*tNorm.x;",
                                           "2 oTexture0.y=half.x+half.x*tNorm.y;",
                                           "1 [RENDER_STATE]",
                                           "2 ShadeMode|Smooth",
                                           "2 Texture[0]|tex",
                                           "2 ColorOp[0]|Modulate",
                                           "2 ColorArg1[0]|Texture ",
                                           "2 ColorArg2[0]|Diffuse",
                                           "2 AlphaOp[0]|SelectArg2",
                                           "2 AlphaArg2[0]|Diffuse",
                                           "2 ColorOp[1]|Disable",
                                           "2 AlphaOp[1]|Disable",
                                           "2 Cull|Ccw",
                                           "2 TextureCoordinate[0]|TexCoo0",
                                           "0 [END]",
                                           "0 "};
    EXPECT_EQ(Layout(kLogoMeshScript), mesh);
    // The body shared by both passes of the beam script, kept once so that the two cannot drift
    // apart in the table.
    std::vector<std::string> pass = {"1 [POSITION]",
                                     "2 tPos=iPos*4WORLD;",
                                     "2 tNorm=iNorm*3WORLD;",
                                     "2 u=tPos-Light;",
                                     "2 s=sge((u|tNorm),zero);",
                                     "2 u1=tPos+longueur*s*u*rsq(u|u);",
                                     "2 oPos=u1*4VIEWPROJ;",
                                     "1 [DIFFUSE]",
                                     "2 oDiffuse=half-s;",
                                     "1 [MAPPING0]",
                                     "2 oTexture0=iTexture0;",
                                     "1 [RENDER_STATE]",
                                     "2 ShadeMode|Smooth",
                                     "2 Blend|True",
                                     "2 SrcBlend|SrcAlpha",
                                     "2 DstBlend|One",
                                     "2 Texture[0]|tex",
                                     "2 ColorOp[0]|Modulate",
                                     "2 ColorArg1[0]|Texture ",
                                     "2 ColorArg2[0]|Diffuse",
                                     "2 AlphaOp[0]|SelectArg2",
                                     "2 AlphaArg2[0]|Diffuse",
                                     "2 ColorOp[1]|Disable",
                                     "2 AlphaOp[1]|Disable",
                                     "2 Cull|Ccw",
                                     "2 ZBuffer|False",
                                     "2 ZBufferWrite|False",
                                     "2 TextureCoordinate[0]|TexCoo0"};
    std::vector<std::string> beam = {"0 [VERTEXFORMAT]",
                                     "1 XYZ NORMAL TEX0",
                                     "0 [DEFINES]",
                                     "1 MATRIX WORLD;",
                                     "1 MATRIX VIEWPROJ;",
                                     "1 VECTOR longueur;",
                                     "1 VECTOR Light;",
                                     "1 VECTOR Decal;",
                                     "1 CONST zero=;",
                                     "1 CONST one=1.0,1.0,1.0,1.0;",
                                     "1 CONST half=0.5,0.5,0.5,0.5;",
                                     "1 TEXTURE tex;",
                                     "1 ",
                                     "0 [TECHNIQUE]|All cards",
                                     "0 [PASS0]"};
    beam.insert(beam.end(), pass.begin(), pass.end());
    beam.push_back("0 [PASS1]");
    // The second pass repeats the first except for its culling, which is turned from Ccw to Cw.
    // The loop takes each line by value, so the shared body stays unchanged.
    for (std::string line : pass)
        beam.push_back(line == "2 Cull|Ccw" ? "2 Cull|Cw" : line);
    beam.push_back("0 [END]");
    beam.push_back("0 ");
    EXPECT_EQ(Layout(kLogoBeamScript), beam);
    // Each text ends with [END] and two line feeds.
    for (const char* script : {kLogoMeshScript, kLogoBeamScript}) {
        std::string text = script;
        // The last 7 characters are the five of [END] and the two line feeds.
        EXPECT_EQ(text.substr(text.size() - 7), "[END]\n\n");
    }
}

} // namespace
