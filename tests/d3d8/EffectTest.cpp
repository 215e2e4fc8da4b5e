// The effect runtime on the recording back end: what texts it takes and
// refuses, the assemblers' judgements, technique validity by capabilities,
// and what Begin, Pass and End do to the device's states.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "D3D8Layer.h"
#include "ShaderAssembler.h"
#include "d3dx8.h"

namespace {

// A text in the form the shader-script compiler writes.
const char kCompilerForm[] = "MATRIX matWorldViewProj;\n"
                             "VECTOR vecLight;\n"
                             "TEXTURE tex0;\n"
                             "\n"
                             "TECHNIQUE T0\n"
                             "{\n"
                             "\n"
                             "  PASS P0\n"
                             "  {\n"
                             "    Texture[0] = <tex0>;\n"
                             "    ColorOp[0] = Modulate;\n"
                             "    ColorArg1[0] = Texture;\n"
                             "    ColorArg2[0] = Diffuse;\n"
                             "    TexCoordIndex[0] = 0x00;\n"
                             "    AlphaBlendEnable = True;\n"
                             "    SrcBlend = SrcAlpha;\n"
                             "    DestBlend = invDestColor;\n"
                             "    ShadeMode = Gouraud;\n"
                             "    AlphaRef = 0x80;\n"
                             "    StencilRef = 0x1;\n"
                             "    StencilMask = 0xffffffff;\n"
                             "    StencilWriteMask = 0xffffffff;\n"
                             "    StencilPass = Incr;\n"
                             "\n"
                             "\n"
                             "    VertexShaderConstant4[0] = <matWorldViewProj>;\n"
                             "    VertexShaderConstant1[4] = <vecLight>;\n"
                             "    VertexShaderConstant1[5] = { 0.5, 1.0, -2.0, 0.0 };\n"
                             "\n"
                             "    VertexShader =\n"
                             "    decl\n"
                             "    {\n"
                             "      float v0[3];\n"
                             "      float v3[3];\n"
                             "      d3dcolor v5[1];\n"
                             "      float v7[2];\n"
                             "    }\n"
                             "    asm\n"
                             "    {\n"
                             "      vs.1.1\n"
                             "      m4x4 oPos, v0, c0\n"
                             "      dp3 r0.x, v3, c4\n"
                             "      max r0.x, r0.x, c5.z\n"
                             "      mul oD0, v5, r0.x\n"
                             "      mov oT0.xy, v7\n"
                             "    };\n"
                             "\n"
                             "    PixelShader =\n"
                             "    asm\n"
                             "    {\n"
                             "      ps.1.4\n"
                             "\n"
                             "      def  c0, 0.5, 0.5, 0.5, 1.0\n"
                             "      texld r1, t0\n"
                             "      mul_x2 r0, r1, v0\n"
                             "      +mov r0.a, c0.a\n"
                             "    };\n"
                             "\n"
                             "  }\n"
                             "}\n";

// Starting from {} zeroes the fields not named here, so BackBufferCount and Flags go in as 0. The
// depth format carries 8 stencil bits, which suits the stencil states that the effect texts set.
D3DPRESENT_PARAMETERS Params() {
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferWidth = 16;
    p.BackBufferHeight = 16;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return p;
}

// Each test calls Open itself rather than relying on SetUp, because the capabilities a test wants
// have to be in the profile before the device is created. Until then both pointers are null, which
// TearDown accepts. Objects a test makes must be released in its body, since TearDown counts what
// is left.
class EffectRuntime : public ::testing::Test {
  protected:
    // The defaults describe a device on which every technique in these tests is valid: ps.1.4,
    // four texture stages and dot-3. Open returns void because the ASSERT macros leave the
    // function with a plain return.
    void Open(DWORD pixelVersion = D3DPS_VERSION(1, 4), DWORD stages = 4, bool dot3 = true) {
        // The back end and the profile are settled before Direct3DCreate8, so the object and its
        // device are created under the capabilities given to this call.
        D3D8UseRecordingBackEnd();
        D3D8GetProfile().pixelShaderVersion = pixelVersion;
        D3D8GetProfile().maxSimultaneousTextures = stages;
        D3D8GetProfile().dot3 = dot3;
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p = Params();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
    }
    // The device goes before the Direct3D object, and both counts must reach 0, so a reference
    // kept by an effect or a texture shows up here. The live count catches objects the test itself
    // forgot. Resetting the profile keeps one test's capabilities from reaching the next. The
    // pointers are left as they are, so whoever calls this by hand must null them.
    void TearDown() override {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        EXPECT_EQ(D3D8LiveObjectCount(), 0);
        D3D8ResetProfile();
    }
    // Hands over the text by pointer and length. The error buffer is asked for when the caller
    // wants the message; otherwise the runtime gets a null in its place, so both ways of calling
    // are exercised.
    HRESULT Make(const std::string& text, ID3DXEffect** e, std::string* message = nullptr) {
        ID3DXBuffer* errors = nullptr;
        const HRESULT hr =
            D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), e, message ? &errors : nullptr);
        // The buffer stays null when there is nothing to report, so message then keeps its old
        // content. The characters belong to the buffer, which is why they are copied before
        // Release.
        if (errors) {
            *message = static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        return hr;
    }
    // Reads one render state back from the device. v starts at 0, so a call that stores nothing
    // would read as 0, and an expectation of 0 alone does not prove that the call worked.
    DWORD Render(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        device->GetRenderState(s, &v);
        return v;
    }
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

// Takes the compiler's form through the whole cycle: create, look up the technique by name, find
// it as valid, select it by index, then Begin, Pass and End. States are read back after Pass to
// see the assignments and after End to see them undone.
TEST_F(EffectRuntime, CompilerFormIsTakenAndItsPassSetsWhatItSays) {
    Open();
    ID3DXEffect* e = nullptr;
    std::string message;
    ASSERT_EQ(Make(kCompilerForm, &e, &message), D3D_OK) << message;
    D3DXTECHNIQUE_DESC t;
    ASSERT_EQ(e->GetTechniqueDesc("T0", &t), D3D_OK);
    EXPECT_STREQ(t.Name, "T0");
    EXPECT_EQ(t.Passes, 1u);
    // A null start means the search begins at the first technique. It fills t again, and the index
    // used by SetTechnique comes from this call.
    EXPECT_EQ(e->FindNextValidTechnique(nullptr, &t), D3D_OK);
    ASSERT_EQ(e->SetTechnique(t.Index), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(e->Pass(0), D3D_OK);
    EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 1u);
    // The text spells this value invDestColor, so the match also shows that value names are taken
    // whatever their case.
    EXPECT_EQ(Render(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVDESTCOLOR));
    EXPECT_EQ(Render(D3DRS_ALPHAREF), 0x80u);
    // The text gives 0xffffffff, which does not fit a signed 32-bit number, so the reader has to
    // keep all 32 bits.
    EXPECT_EQ(Render(D3DRS_STENCILMASK), 0xFFFFFFFFu);
    EXPECT_EQ(Render(D3DRS_STENCILPASS), static_cast<DWORD>(D3DSTENCILOP_INCR));
    DWORD vs = 0, ps = 0;
    device->GetVertexShader(&vs);
    device->GetPixelShader(&ps);
    EXPECT_EQ(vs & 1u, 1u); // a made shader, not a vertex format
    EXPECT_NE(ps, 0u);
    ASSERT_EQ(e->End(), D3D_OK);
    // The test set no states of its own before Begin, so End has to bring back the device's
    // defaults: blending off, a destination factor of ZERO, and no shaders.
    EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(Render(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
    device->GetVertexShader(&vs);
    device->GetPixelShader(&ps);
    EXPECT_EQ(vs, 0u);
    EXPECT_EQ(ps, 0u);
    EXPECT_EQ(e->Release(), 0u);
}

// The two passes assign CullMode, AlphaBlendEnable and ZWriteEnable between them, and those are
// what End must put back. StencilPass is assigned by neither, so the caller's last choice has to
// outlive End.
TEST_F(EffectRuntime, EndRestoresOnlyWhatThePassesAssign) {
    Open();
    const std::string text = "DWORD on;\nTECHNIQUE T0 { PASS P0 { CullMode = Cw; AlphaBlendEnable = <on>; } "
                             "PASS P1 { ZWriteEnable = False; } }";
    ID3DXEffect* e = nullptr;
    ASSERT_EQ(Make(text, &e), D3D_OK);
    // NONE differs both from the device's default of CCW and from the pass's Cw. Afterwards it can
    // be told apart whether End restored the caller's value or merely reset the state.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The pass takes AlphaBlendEnable from this parameter, so it is given its value before Begin
    // and Pass.
    ASSERT_EQ(e->SetDword("on", 1), D3D_OK);
    UINT passes = 0;
    e->Begin(&passes, 0);
    ASSERT_EQ(passes, 2u);
    for (UINT i = 0; i < passes; ++i) {
        // The caller's stencil choice between passes is not the effect's.
        device->SetRenderState(D3DRS_STENCILPASS, i + 1 == passes ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
        e->Pass(i);
    }
    // P0 set the first two and P1 the third. All three hold after the last pass, so Pass(1) does
    // not undo what Pass(0) did; that is left to End.
    EXPECT_EQ(Render(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(Render(D3DRS_ZWRITEENABLE), 0u);
    e->End();
    EXPECT_EQ(Render(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(Render(D3DRS_ZWRITEENABLE), 1u);
    // The loop set KEEP before pass 0 and REPLACE before pass 1. A restore of every state saved at
    // Begin would lose REPLACE here.
    EXPECT_EQ(Render(D3DRS_STENCILPASS), static_cast<DWORD>(D3DSTENCILOP_REPLACE));
    e->Release();
}

// Follows the reference counts of two textures through an effect: one set as its parameter, the
// other bound to the same stage by the caller before Begin.
TEST_F(EffectRuntime, TexturesAreHeldByReferenceAndRestored) {
    Open();
    IDirect3DTexture8 *mine = nullptr, *theirs = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mine), D3D_OK);
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &theirs), D3D_OK);
    ID3DXEffect* e = nullptr;
    ASSERT_EQ(Make("TEXTURE t;\nTECHNIQUE T0 { PASS P0 { Texture[3] = <t>; } }", &e), D3D_OK);
    e->SetTexture("t", mine);
    // Creation gave one reference and SetTexture on the effect added a second, so releasing the
    // first leaves 1. From here on the texture lives through the effect, and mine may be used only
    // while the effect exists.
    EXPECT_EQ(mine->Release(), 1u); // the effect's reference remains
    device->SetTexture(3, theirs);
    UINT n = 0;
    e->Begin(&n, 0);
    e->Pass(0);
    IDirect3DBaseTexture8* bound = nullptr;
    // GetTexture adds a reference to what it returns, so each successful read is paired with a
    // Release; otherwise the final counts would not reach 0.
    device->GetTexture(3, &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture8*>(mine));
    if (bound) bound->Release();
    e->End();
    device->GetTexture(3, &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture8*>(theirs));
    if (bound) bound->Release();
    // The stage lets go of the texture first, so that the test's own reference is the last one and
    // its Release returns 0.
    device->SetTexture(3, nullptr);
    EXPECT_EQ(e->Release(), 0u);
    EXPECT_EQ(theirs->Release(), 0u);
}

TEST_F(EffectRuntime, MalformedTextsFailCleanly) {
    Open();
    // Each text breaks one rule. Some sit just past a limit: a matrix at constant 93 takes 93 to
    // 96, one beyond the last register, c95. Others give a matrix where one register is set, or a
    // vector where four are. The declaration float v0[5] asks for more than the four components a
    // register has, and the last text never closes its asm block.
    const char* const texts[] = {
        "",                                                         // nothing
        "VECTOR v;",                                                // no technique
        "TECHNIQUE T0 { PASS P0 { CullMode = Modulate; } }",        // ill-kinded value
        "TECHNIQUE T0 { PASS P0 { CullMode = Sideways; } }",        // unknown value
        "TECHNIQUE T0 { PASS P0 { CullMode = ; } }",                // empty value
        "TECHNIQUE T0 { PASS P0 { Frobnicate = 1; } }",             // unknown state
        "TECHNIQUE T0 { PASS P0 { ColorOp[8] = Modulate; } }",      // stage above 7
        "TECHNIQUE T0 { PASS P0 { Texture[0] = <t>; } }",           // undeclared
        "VECTOR t;\nTECHNIQUE T0 { PASS P0 { Texture[0] = <t>; } }", // mistyped
        "MATRIX m;\nTECHNIQUE T0 { PASS P0 { VertexShaderConstant1[0] = <m>; } }",
        "VECTOR v;\nTECHNIQUE T0 { PASS P0 { VertexShaderConstant4[0] = <v>; } }",
        "MATRIX m;\nTECHNIQUE T0 { PASS P0 { VertexShaderConstant4[93] = <m>; } }",
        "DWORD d;\nDWORD d;\nTECHNIQUE T0 { PASS P0 { } }",         // declared twice
        "TECHNIQUE T0 { PASS P0 { CullMode = Cw; }",                // unbalanced
        "TECHNIQUE T0 { PASS P0 { CullMode = Cw; } } }",
        "TECHNIQUE T0 { PASS P0 { PixelShader = asm { ps.1.1 mov r0, v0 }; } }",
        "TECHNIQUE T0 { PASS P0 { VertexShader = decl { float v0[3]; } asm { vs.1.1\nmov oPos, r0\n }; } }",
        "TECHNIQUE T0 { PASS P0 { VertexShader = decl { float v0[5]; } asm { vs.1.1\nmov oPos, v0\n }; } }",
        "TECHNIQUE T0 { PASS P0 { VertexShader = decl { float v0[3]; } asm { vs.1.1\nmov oPos, v0\n ; } }",
    };
    for (const char* text : texts) {
        // A non-null marker that is never dereferenced. It shows that a failed creation writes
        // null to the result rather than leaving it untouched.
        ID3DXEffect* e = reinterpret_cast<ID3DXEffect*>(1);
        std::string message;
        const HRESULT hr = Make(text, &e, &message);
        EXPECT_TRUE(FAILED(hr)) << text;
        EXPECT_EQ(e, nullptr) << text;
        // For the empty text only the failure and the null result are required; every other text
        // must also yield a message.
        if (*text) {
            EXPECT_FALSE(message.empty()) << text;
        }
    }
}

// Keywords, state names and value names appear here in unusual case and are accepted, while the
// technique Main and the parameter On answer only to their exact spelling.
TEST_F(EffectRuntime, KeywordsIgnoreCaseNamesDoNot) {
    Open();
    ID3DXEffect* e = nullptr;
    ASSERT_EQ(Make("dword On;\ntechnique Main { pass p { cullmode = CCW; ALPHABLENDENABLE = <On>; } }", &e), D3D_OK);
    D3DXTECHNIQUE_DESC t;
    EXPECT_EQ(e->GetTechniqueDesc("Main", &t), D3D_OK);
    EXPECT_NE(e->GetTechniqueDesc("main", &t), D3D_OK);
    EXPECT_NE(e->SetDword("on", 1), D3D_OK);
    EXPECT_EQ(e->SetDword("On", 1), D3D_OK);
    e->Release();
    // Inside a text the same rule holds: <on> does not find the declared On, so creation fails as
    // for an undeclared name.
    ASSERT_NE(Make("DWORD On;\nTECHNIQUE T { PASS P { AlphaBlendEnable = <on>; } }", &e), D3D_OK);
}

// Passes a length that disagrees with the string's end in both directions, so neither a terminator
// nor the bytes behind the text may influence the result.
TEST_F(EffectRuntime, ExactlyTheGivenLengthIsRead) {
    Open();
    const std::string whole = "TECHNIQUE T0 { PASS P0 { CullMode = Cw; } }";
    ID3DXEffect* e = nullptr;
    // Bytes past the length are not part of the text.
    const std::string padded = whole + " garbage {";
    ASSERT_EQ(D3DXCreateEffect(device, padded.data(), static_cast<UINT>(whole.size()), &e, nullptr), D3D_OK);
    e->Release();
    // One character less cuts off the last closing brace, which leaves the technique open and must
    // be refused.
    EXPECT_NE(D3DXCreateEffect(device, whole.data(), static_cast<UINT>(whole.size() - 1), &e, nullptr), D3D_OK);
}

TEST_F(EffectRuntime, ValidTechniqueFollowsTheCapabilities) {
    // T0 needs ps.1.4, T1 a dot-3 stage pair, T2 two stages, T3 one.
    const std::string text = "TEXTURE a;\nTEXTURE b;\n"
                             "TECHNIQUE T0 { PASS P0 { Texture[0] = <a>; PixelShader = asm { ps.1.4\ntexld r0, t0\n }; } }\n"
                             "TECHNIQUE T1 { PASS P0 { Texture[0] = <a>; Texture[1] = <b>; ColorOp[1] = DotProduct3; } }\n"
                             "TECHNIQUE T2 { PASS P0 { Texture[0] = <a>; Texture[1] = <b>; ColorOp[1] = Modulate; } }\n"
                             "TECHNIQUE T3 { PASS P0 { Texture[0] = <a>; } PASS P1 { Texture[0] = <b>; } }\n";
    // The capabilities of one device, the technique name the search starts from (null for the
    // first), and the technique it should find.
    struct Row {
        DWORD pixel;
        DWORD stages;
        bool dot3;
        const char* from;
        const char* expected;
    };
    // The start itself counts: from T2 the answer is T2, although T0 would be valid too. In the
    // last row T1 and T2 fail for lack of a second stage and T0 lies before the start, so T3 is
    // found. Row four has dot-3 but one stage, which rules out T1 just the same.
    const Row rows[] = {
        {D3DPS_VERSION(1, 4), 4, true, nullptr, "T0"}, {D3DPS_VERSION(0, 0), 4, true, nullptr, "T1"},
        {D3DPS_VERSION(0, 0), 2, false, nullptr, "T2"}, {D3DPS_VERSION(0, 0), 1, true, nullptr, "T3"},
        {D3DPS_VERSION(1, 4), 4, true, "T2", "T2"},    {D3DPS_VERSION(1, 4), 1, true, "T1", "T3"},
    };
    for (const Row& r : rows) {
        Open(r.pixel, r.stages, r.dot3);
        ID3DXEffect* e = nullptr;
        ASSERT_EQ(Make(text, &e), D3D_OK);
        D3DXTECHNIQUE_DESC t;
        ASSERT_EQ(e->FindNextValidTechnique(r.from, &t), D3D_OK);
        EXPECT_STREQ(t.Name, r.expected) << r.stages;
        EXPECT_EQ(e->Release(), 0u);
        // Each row needs a device with other capabilities, so the fixture is taken down by hand.
        // The pointers are then nulled, because the next Open may stop early and the framework
        // calls TearDown once more at the end, which would release them again.
        TearDown();
        device = nullptr;
        d3d = nullptr;
    }
}

// Runs the vertex assembler directly, without a device. Most refusals have an accepted neighbour,
// so a row shows where the limit lies: c95 passes and c96 fails, r11 passes and r12 fails.
TEST(VertexAssembler, JudgesWhatDirect3DWouldRefuse) {
    struct Row {
        const char* text;
        bool ok;
    };
    // Each m4x4 takes four instruction slots, so 32 of them make 128, the most that is accepted.
    // One further mov gives 129. Both strings must outlive the table, which keeps pointers into
    // them.
    std::string longest = "vs.1.1\n";
    for (int i = 0; i < 32; ++i)
        longest += "m4x4 r0, v0, c0\n";
    const std::string tooLong = longest + "mov oPos, r0\n";
    // Temporaries are tracked by component. After mov r0.xyz a dp3 may read r0, since it needs
    // three components, but after mov r0.xy a full mov may not. The constant limit counts
    // different registers, not operands, so c1 twice is one.
    const Row rows[] = {
        {"vs.1.1\nmov oPos, v0\n", true},
        {"vs.1.1\nmov r11, v15\nmov oT7, r11\n", true},
        {"vs.1.1\nmov r12, v0\n", false},
        {"vs.1.1\nmov oPos, c96\n", false},
        {"vs.1.1\nmov oPos, c95\n", true},
        {"vs.1.1\nmov oPos, v0\nmov r0, oPos\n", false},        // output read
        {"vs.1.1\nmov oPos, r3\n", false},                      // unwritten temporary
        {"vs.1.1\nmov r0.xy, v0\nmov oPos, r0\n", false},       // z and w unwritten
        {"vs.1.1\nmov r0.xyz, v0\ndp3 r1, r0, r0\nmov oPos, r1\n", true},
        {"vs.1.1\nadd r0, c1, c2\n", false},                    // two constant registers
        {"vs.1.1\nmad r0, v0, c1, c1\nmov oPos, r0\n", true},   // one, twice
        {"vs.1.1\nmov a0.x, v0.x\nmov oPos, c[a0.x + 3]\n", true},
        {"vs.1.1\nmov oPos, c[a0.x + 3]\n", false},             // a0 unwritten
        {"vs.1.1\nrcp r0.x, v0\nmov oPos, r0.x\n", true},
        {"vs.1.1\nm3x3 r1, v3, c0\nmov r1.w, c4.x\nsub oPos, r1, c5\n", true}, // m3x3 writes x, y, z
        {"vs.1.1\nm3x3 r1, v3, c0\nmov oPos, r1\n", false},                       // so w is unwritten
        {"vs.1.1\nm3x2 r1.xyz, v3, c0\n", false},                                  // wider than the matrix
        {"vs.1.2\nmov oPos, v0\n", false},
        {"mov oPos, v0\n", false},
        {"vs.1.1\nfrob oPos, v0\n", false},
        {"vs.1.1\nmov oPos\n", false},
        {"vs.1.1\nmov oPos, v0 // a comment\n; another\n", true},
        {longest.c_str(), true},
        {tooLong.c_str(), false},                               // 129 slots
    };
    // The assembler's own error text is added to the failure output, so an unexpected refusal
    // names its reason.
    for (const Row& r : rows) {
        std::string program, error;
        EXPECT_EQ(d3d8::AssembleVertexShader(r.text, std::strlen(r.text), 0xFFFF, &program, &error), r.ok)
            << r.text << " -> " << error;
    }
}

TEST(PixelAssembler, TakesVersion14Only) {
    struct Row {
        const char* text;
        bool ok;
    };
    // The refused rows mark the limits: r6 lies past the last temporary r5, c8 past the last
    // constant c7, _x3 is no modifier, and a second phase is one too many. The form texld r2, r1
    // is accepted behind phase in the third row, while the same kind of read without a phase is
    // refused.
    const Row rows[] = {
        {"ps.1.4\ntexld r0, t0\n", true},
        {"ps.1.4\ndef c0, 1, 0, 0, 1\ntexld r1, t1\ntexcrd r2.rgb, t2\nmad_x2_sat r0, r1_bx2, 1-r2, c0\n", true},
        {"ps.1.4\ntexld r1, t0\nphase\ntexld r2, r1\ncnd r0, r1.a, r2, -c1\n+mov r0.a, v0\n", true},
        {"ps.1.4\nmov r0, t0\n", false},   // t registers are read by texld and texcrd
        {"ps.1.4\nmov r6, c0\n", false},
        {"ps.1.4\nmov r0, c8\n", false},
        {"ps.1.4\nmul_x3 r0, c0, c1\n", false},
        {"ps.1.4\ntexld r0, r1\n", false}, // dependent reads come after the phase
        {"ps.1.1\ntex t0\n", false},
        {"ps.2.0\nmov r0, c0\n", false},
        {"ps.1.4\nphase\nphase\n", false},
    };
    for (const Row& r : rows) {
        std::string program, error;
        EXPECT_EQ(d3d8::AssemblePixelShader(r.text, std::strlen(r.text), &program, &error), r.ok)
            << r.text << " -> " << error;
    }
}

} // namespace
