// Effects drawn by the OpenGL back end (label gl): Mesa's own ARB parser
// judges the programs the assemblers write, and pixels read back show that a
// vertex program places and textures what fixed function would.
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "D3D8Layer.h"
#include "GlWindow.h"
#include "EffectText.h"
#include "ShaderAssembler.h"
#include "d3dx8.h"

namespace {

// Checks the shader assemblers and the effects against a real OpenGL driver in two ways. Some
// tests load the assembled text straight through the ARB entry points, to see whether it is
// accepted and, for vertex programs, what it computes. The others draw effects through the
// Direct3D 8 device, in the order Clear, Begin, Pass, draw, End, and then read the picture with
// Pixels. The fixture opens one small window for the suite and gives each test a fresh device with
// a scene already begun. What a test creates must be released before TearDown, which checks the
// reference counts.
const int kSize = 32;

// The display and window state is static because the suite sets it up once; the Direct3D object
// and the device belong to a single test.
class EffectOnOpenGL : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
        hasDisplay = true;
        screenReady = OpenGlTestWindow(kSize, kSize, 20, 100);
    }
    // Without a display SetUpTestSuite returns early, so SDL is shut down only if its video part
    // was started.
    static void TearDownTestSuite() {
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
    }
    void SetUp() override {
        // A machine without a display skips the tests, but a display on which the window cannot be
        // opened fails them.
        if (!hasDisplay) GTEST_SKIP() << "no display: DISPLAY is not set";
        ASSERT_TRUE(screenReady) << SDL_GetError();
        // The reset comes first, so settings of an earlier test do not carry over and the version
        // set next is not wiped. Both come before CreateDevice, so the device is made with this
        // profile in place.
        D3D8ResetProfile();
        D3D8GetProfile().pixelShaderVersion = D3DPS_VERSION(1, 4); // the tests claim pixel programs
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p{};
        p.Windowed = TRUE;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferWidth = kSize;
        p.BackBufferHeight = kSize;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Direct3D 8 lets the back buffer be locked only when this flag is given, and Pixels locks
        // it.
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // With lighting off and stage 0 passing its second argument through, the colour drawn by
        // fixed function is the vertex colour itself. Culling is off, so the winding of the test
        // shapes does not matter.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }
    // Also runs after a skipped or failed SetUp, hence the null checks. The device goes first
    // because it holds a reference on the object that created it. A count other than 0 means that
    // something still holds a reference.
    void TearDown() override {
        if (device) {
            device->EndScene();
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }
    // The back buffer as 0xRRGGBB values, row 0 at the top.
    std::vector<DWORD> Pixels() {
        // GetBackBuffer adds a reference, which is given back below; otherwise the device check in
        // TearDown would fail.
        IDirect3DSurface8* back = nullptr;
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        D3DLOCKED_RECT r{};
        back->LockRect(&r, nullptr, D3DLOCK_READONLY);
        std::vector<DWORD> out(kSize * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                DWORD v;
                // Rows are stepped by Pitch, which may be larger than 4 * kSize. The mask below
                // removes the unused top byte, so pixels compare as plain RGB.
                std::memcpy(&v, static_cast<const BYTE*>(r.pBits) + y * r.Pitch + 4 * x, 4);
                out[static_cast<size_t>(y * kSize + x)] = v & 0xFFFFFFu;
            }
        back->UnlockRect();
        back->Release();
        return out;
    }
    // Compiles effect text and shows the compiler's message if that fails. The result is null on
    // failure, so callers assert on it, and they release the effect themselves.
    ID3DXEffect* Make(const std::string& text) {
        ID3DXEffect* e = nullptr;
        ID3DXBuffer* errors = nullptr;
        const HRESULT hr = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), &e, &errors);
        EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors) errors->Release();
        return e;
    }
    static bool hasDisplay, screenReady;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};
bool EffectOnOpenGL::hasDisplay = false;
bool EffectOnOpenGL::screenReady = false;

// The order of the members is the vertex layout that D3DFVF_XYZ | D3DFVF_DIFFUSE describes, and
// also the one that the effect's decl reads as v0 and v5: 12 bytes of position, then 4 of colour.
struct ColourVertex {
    float x, y, z;
    DWORD colour;
};

// Loads the program into the current context and asks Mesa what it thinks.
void ExpectMesaTakes(GLenum target, const std::string& program) {
    // The ARB functions are looked up at run time, which needs a current OpenGL context; SetUp has
    // already created the device by then.
    auto gen = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glGenProgramsARB"));
    auto bind = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(SDL_GL_GetProcAddress("glBindProgramARB"));
    auto load = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(SDL_GL_GetProcAddress("glProgramStringARB"));
    auto query = reinterpret_cast<PFNGLGETPROGRAMIVARBPROC>(SDL_GL_GetProcAddress("glGetProgramivARB"));
    auto drop = reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glDeleteProgramsARB"));
    ASSERT_TRUE(gen && bind && load && query && drop);
    GLuint name = 0;
    gen(1, &name);
    bind(target, name);
    load(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(program.size()), program.data());
    GLint at = 0, native = 0;
    // The error position is -1 when the whole text was accepted and otherwise the offset at which
    // parsing stopped, so the failure message prints the program and the driver's error text.
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &at);
    // Asks separately whether the program fits the native limits, because a program can be valid
    // and still exceed them.
    query(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
    EXPECT_EQ(at, -1) << program << "\n" << reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    EXPECT_EQ(native, 1) << program;
    // Unbinds the program before deleting it, so the target is left at the default program for the
    // next one.
    bind(target, 0);
    drop(1, &name);
}

TEST_F(EffectOnOpenGL, MesaTakesEveryProgramTheAssemblersWrite) {
    // Between them the three programs use the matrix macros, relative addressing, partial write
    // masks, negated and swizzled sources, and the fog, colour and texture outputs.
    const char* const vertex[] = {
        ("vs.1.1\nm4x4 oPos, v0, c0\nm3x3 r0.xyz, v3, c4\ndp3 r0.w, r0, r0\nrsq r0.w, r0.w\nmul oT1.xyz, r0, r0.w\n"
         "mov oT0.xy, v7\nmov oD0, v5\n"),
        ("vs.1.1\nmov a0.x, c10.x\nmov r1, c[a0.x + 2]\nexpp r2, r1.y\nlogp r3, r1.z\nlit r4, r1\n"
         "dst r5, r1, r4\nsge r6, r1, -r4\nslt r7, r1, r4\nmin r8, r6, r7\nmax r9, r8, r5\nfrc r10, r9\n"
         "exp r11.x, r2.x\nlog r11.y, r3.x\nrcp r11.z, r3.x\nmov r11.w, c0.x\nmad oPos, r11, r10, r9\n"
         "mov oFog, r1.x\nmov oT7, r11.wzyx\n"),
        ("vs.1.1\nm4x3 r0.xyz, v0, c0\nm3x4 r1, v3, c4\nm3x2 r2.xy, v3, c8\nmov r0.w, c9.w\nadd oPos, r0, r1\n"
         "mov oT2.xy, r2\nmov oD1, v6\n"),
    };
    for (const char* t : vertex) {
        std::string program, error;
        // The mask has one bit for each input register that the declaration feeds; 0xFFFF claims
        // v0 to v15, so these programs may read any of them.
        ASSERT_TRUE(d3d8::AssembleVertexShader(t, std::strlen(t), 0xFFFF, &program, &error)) << error;
        ExpectMesaTakes(GL_VERTEX_PROGRAM_ARB, program);
    }
    // These cover the source and result modifiers, a paired instruction, a second phase that
    // samples with computed coordinates, and texkill.
    const char* const pixel[] = {
        ("ps.1.4\ndef c0, 0.5, 0.25, 1, 0\ntexld r0, t0\ntexld r1, t1_dw\ntexcrd r2.rgb, t2\n"
         "dp3_sat r3, r0_bx2, r1_bx2\nmul_x2 r0.rgb, r0, r3\n+mov_d2 r0.a, 1-r1\nlrp r4, c0, r0, -r1\n"
         "cmp r5, r4_bias, r0, c1\ncnd r0, r5.a, r0, r4\ndp4 r1, r0, c0\nmad_x4 r0, r1.r, r0.g, c0.b\n"),
        ("ps.1.4\ntexld r1, t0\ntexcrd r3.rgb, t3\nphase\ntexld r2, r1\ntexld r4, r3_dz\nmul r0, r2, r4\n"
         "add r0, r0, v0\nsub_sat r0, r0, v1\ntexkill t1\n"),
        "ps.1.4\ndef c0, 1, 1, 1, 1\nmov r0, 1-v0\n",
    };
    for (const char* t : pixel) {
        std::string program, error;
        ASSERT_TRUE(d3d8::AssemblePixelShader(t, std::strlen(t), &program, &error)) << error;
        ExpectMesaTakes(GL_FRAGMENT_PROGRAM_ARB, program);
    }
}

// Each row runs one instruction on one point in OpenGL's feedback mode and
// compares what reaches texture coordinate 0 with the value worked out here.
TEST_F(EffectOnOpenGL, VertexInstructionsComputeWhatDirect3DDefines) {
    auto load = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(SDL_GL_GetProcAddress("glProgramStringARB"));
    auto gen = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glGenProgramsARB"));
    auto bind = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(SDL_GL_GetProcAddress("glBindProgramARB"));
    auto env = reinterpret_cast<PFNGLPROGRAMENVPARAMETER4FVARBPROC>(SDL_GL_GetProcAddress("glProgramEnvParameter4fvARB"));
    auto attrib = reinterpret_cast<PFNGLVERTEXATTRIB4FVARBPROC>(SDL_GL_GetProcAddress("glVertexAttrib4fvARB"));
    ASSERT_TRUE(load && gen && bind && env && attrib);
    const float v1[4] = {0.5f, -2.0f, 4.0f, 1.5f};
    // c0 to c3 also serve as a matrix. Since c1 to c3 are the unit vectors for x, y and z, m4x4 on
    // v1 gives (-8.25, 0.5, -2, 4), so a mix-up of rows and columns would show.
    const float c[6][4] = {{2, 3, -1, 0.5f}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 4}, {7, 8, 9, 10}};
    // Row 0 of the matrix c0..c3 is c0, and so on.
    auto dp4 = [&](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; };
    auto dp3 = [&](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    struct Row {
        const char* code;
        float expected[4];
    };
    // With v1 and c0 the three-part product is 1 - 6 - 4 = -9, and the fourth part adds 0.75,
    // which gives -8.25.
    const float d3 = dp3(v1, c[0]), d4 = dp4(v1, c[0]);
    // The fraction is measured from the next lower whole number, so -2 gives 0 and 1.5 gives 0.5.
    const float frac[4] = {0.5f, 0.0f, 0.0f, 0.5f};
    const Row rows[] = {
        {"add oT0, v1, c0", {2.5f, 1.0f, 3.0f, 2.0f}},
        {"sub oT0, v1, c0", {-1.5f, -5.0f, 5.0f, 1.0f}},
        {"mul oT0, v1, -c0", {-1.0f, 6.0f, 4.0f, -0.75f}},
        {"mad oT0, v1, c0, c0", {3.0f, -3.0f, -5.0f, 1.25f}},
        {"dp3 oT0, v1, c0", {d3, d3, d3, d3}},
        {"dp4 oT0, v1, c0", {d4, d4, d4, d4}},
        {"max oT0, v1, c0", {2, 3, 4, 1.5f}},
        {"min oT0, v1, c0", {0.5f, -2, -1, 0.5f}},
        {"slt oT0, v1, c0", {1, 1, 0, 0}},
        {"sge oT0, v1, c0", {0, 0, 1, 1}},
        {"rcp oT0, v1.y", {-0.5f, -0.5f, -0.5f, -0.5f}},
        {"rsq oT0, v1.z", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rcp oT0, v1", {1 / 1.5f, 1 / 1.5f, 1 / 1.5f, 1 / 1.5f}}, // w when no swizzle
        {"mov oT0, -v1.wzyx", {-1.5f, -4.0f, 2.0f, -0.5f}},
        {"m4x4 oT0, v1, c0", {dp4(v1, c[0]), dp4(v1, c[1]), dp4(v1, c[2]), dp4(v1, c[3])}},
        {"m3x3 oT0.xyz, v1, c0", {dp3(v1, c[0]), dp3(v1, c[1]), dp3(v1, c[2]), 1.0f}},
        {"mov oT0.xy, v1", {0.5f, -2.0f, 0.0f, 1.0f}},
        {"exp oT0, v1.z", {16, 16, 16, 16}},
        {"log oT0, v1.z", {2, 2, 2, 2}},
        {"frc oT0, v1", {frac[0], frac[1], frac[2], frac[3]}},
        {"mov a0.x, c1.x\nmov oT0, c[a0.x + 4]", {7, 8, 9, 10}},
        {"mov oT0, v2", {0, 0, 0, 1}}, // an input the declaration does not feed
    };
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glEnable(GL_VERTEX_PROGRAM_ARB);
    for (const Row& r : rows) {
        // Each program copies the position as well, since a point without a usable position would
        // be clipped and return nothing. The row that writes only oT0.xy expects 0 and 1 in z and
        // w, the values of components left unwritten.
        const std::string text = std::string("vs.1.1\nmov oPos, v0\n") + r.code + "\n";
        std::string program, error;
        // 0x3 says that only v0 and v1 are fed, which the last row relies on when it reads v2 and
        // expects (0, 0, 0, 1).
        ASSERT_TRUE(d3d8::AssembleVertexShader(text.data(), text.size(), 0x3, &program, &error)) << error;
        GLuint name = 0;
        gen(1, &name);
        bind(GL_VERTEX_PROGRAM_ARB, name);
        load(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(program.size()), program.data());
        // The assembled programs read c0 to c5 from the program environment, so the constants are
        // set there. The relative row loads a0 with c1.x = 1 and reads c[1 + 4], which is c5.
        for (GLuint k = 0; k < 6; ++k)
            env(GL_VERTEX_PROGRAM_ARB, k, c[k]);
        GLfloat feedback[64] = {};
        // OpenGL requires the buffer to be named before feedback mode is entered.
        glFeedbackBuffer(64, GL_4D_COLOR_TEXTURE, feedback);
        glRenderMode(GL_FEEDBACK);
        // This point lies inside the clip volume, so it is not clipped away.
        const float position[4] = {0, 0, 0.5f, 1};
        glBegin(GL_POINTS);
        // Attribute 0 comes last because setting it is what sends the vertex; v1 has to be in
        // place by then.
        attrib(1, v1);
        attrib(0, position);
        glEnd();
        // Leaving feedback mode returns the number of values written. One point takes 13: a token,
        // 4 for the position, 4 for the colour and 4 for the texture coordinate, which therefore
        // starts at index 9.
        const GLint values = glRenderMode(GL_RENDER);
        ASSERT_GE(values, 13) << r.code;
        // Token, x, y, z, w, r, g, b, a, then s, t, r, q.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(feedback[9 + k], r.expected[k], 1e-3f) << r.code << " component " << k;
    }
    // The switch was turned on directly in OpenGL and not through the device, so it is turned off
    // by hand.
    glDisable(GL_VERTEX_PROGRAM_ARB);
}

// Direct3D multiplies row vectors from the left, so the offset stands in the fourth row and
// transforms combine as world, view, projection.
D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

TEST_F(EffectOnOpenGL, VertexProgramCoversThePixelsFixedFunctionDoes) {
    D3DXMATRIX world = Translation(0.3f, -0.2f, 0.0f), view = Translation(0, 0, 4), projection;
    // Scales x before the offset is added, so x = -1 goes to -1.2. With this the world matrix is
    // more than a plain shift.
    world._11 = 1.5f;
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1.0f, 1.0f, 10.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    const ColourVertex tri[3] = {{-1, -1, 0, 0xFFFF0000u}, {0.2f, 1.1f, 0.5f, 0xFFFF0000u}, {0.9f, -0.6f, 0, 0xFFFF0000u}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ColourVertex)), D3D_OK);
    // Reads the first picture before the second Clear wipes it.
    const std::vector<DWORD> fixed = Pixels();

    // The matrix fills c8 to c11, four registers from 8 on. Swapping z and x of the colour turns
    // the red triangle blue, which proves that the second picture came from the program and not
    // from fixed function.
    ID3DXEffect* e = Make("MATRIX wvp;\nTECHNIQUE T0 { PASS P0 { VertexShaderConstant4[8] = <wvp>;\n"
                          "VertexShader = decl { float v0[3]; d3dcolor v5[1]; }\n"
                          "asm { vs.1.1\nm4x4 oPos, v0, c8\nmov oD0, v5.zyxw\n }; } }");
    ASSERT_NE(e, nullptr);
    D3DXMATRIX wv, wvp;
    D3DXMatrixMultiply(&wv, &world, &view);
    D3DXMatrixMultiply(&wvp, &wv, &projection);
    // The matrix is passed as Direct3D lays it out, while m4x4 takes the dot product of the
    // position with one register at a time. For the pictures to agree, the effect has to put the
    // columns of the matrix into the registers.
    e->SetMatrix("wvp", &wvp);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    UINT passes = 0;
    e->Begin(&passes, 0);
    e->Pass(0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ColourVertex)), D3D_OK);
    e->End();
    const std::vector<DWORD> program = Pixels();
    e->Release();

    // Counting the covered pixels guards against two empty or two full pictures, which would agree
    // without proving anything: the triangle must cover more than 40 and fewer than 512 of the
    // 1024 pixels.
    int covered = 0;
    for (size_t i = 0; i < fixed.size(); ++i) {
        // Red by fixed function; the program swaps red and blue.
        EXPECT_EQ(fixed[i] == 0xFF0000u, program[i] == 0x0000FFu) << "pixel " << i % kSize << ", " << i / kSize;
        covered += fixed[i] == 0xFF0000u;
    }
    EXPECT_GT(covered, 40);
    EXPECT_LT(covered, kSize * kSize / 2);
}

// Each row runs one ps.1.4 arithmetic instruction over a quad on constants
// c0 = (0.2, 0.4, 0.6, 0.8), c1 = (0.5, 0.25, 1, 0.1), c2 = (0.9, 0.1, 0.3, 0.7)
// and compares the colour with the value worked out here (clamped to 0..1).
TEST_F(EffectOnOpenGL, PixelInstructionsComputeWhatDirect3DDefines) {
    // The same numbers stand in the def lines of the effect text below; the two have to be changed
    // together.
    const float c0[4] = {0.2f, 0.4f, 0.6f, 0.8f}, c1[4] = {0.5f, 0.25f, 1.0f, 0.1f}, c2[4] = {0.9f, 0.1f, 0.3f, 0.7f};
    struct Row {
        const char* code;
        float rgb[3];
    };
    auto dot3 = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    float bx2[3], bias[3];
    for (int k = 0; k < 3; ++k) {
        // _bx2 maps 0..1 to -1..1: for blue, 2 * 0.6 - 1 = 0.2, times 1. _bias subtracts 0.5: for
        // red, 0.9 - 0.5 = 0.4, to which its row adds 0.2.
        bx2[k] = (2 * c0[k] - 1) * c1[k];
        bias[k] = c2[k] - 0.5f;
    }
    // 0.1 + 0.1 + 0.6 = 0.8, which dp3 writes to all three channels.
    const float d = dot3(c0, c1);
    const Row rows[] = {
        {"mul r0, c0, c1", {0.1f, 0.1f, 0.6f}},
        {"add r0, c0, c1", {0.7f, 0.65f, 1.0f}},
        {"sub r0, c2, c0", {0.7f, 0.0f, 0.0f}},
        {"mad r0, c0, c1, c2", {1.0f, 0.2f, 0.9f}},
        {"lrp r0, c1, c0, c2", {0.55f, 0.175f, 0.6f}},
        {"cnd r0, c2, c0, c1", {0.2f, 0.25f, 1.0f}},      // per channel: c0 where c2 > 0.5
        {"cmp r0, -c1, c2, c0", {0.2f, 0.4f, 0.6f}},      // -c1 >= 0 picks c2: never here
        {"dp3 r0, c0, c1", {d, d, d}},
        {"mul r0, c0_bx2, c1", {0.0f, 0.0f, bx2[2]}},
        {"add r0, c2_bias, c0", {bias[0] + 0.2f, 0.0f, bias[2] + 0.6f}},
        {"mov r0, 1-c0", {0.8f, 0.6f, 0.4f}},
        {"mul_x2 r0, c0, c1", {0.2f, 0.2f, 1.0f}},
        {"mul_d2 r0, c2, c1", {0.225f, 0.0125f, 0.15f}},
        {"add r0, c0_x2, -c1", {0.0f, 0.55f, 0.2f}},
        {"mov r0, c0.b", {0.6f, 0.6f, 0.6f}},
    };
    // Already in clip space, so the vertex program only copies it. As a fan the four corners make
    // two triangles that fill the target, and 12 is the size of one vertex.
    const float quad[4][3] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
    for (const Row& r : rows) {
        const std::string text = std::string("TECHNIQUE T0 { PASS P0 { VertexShader = decl { float v0[3]; }\n"
                                             "asm { vs.1.1\nmov oPos, v0\n };\nPixelShader = asm { ps.1.4\n"
                                             "def c0, 0.2, 0.4, 0.6, 0.8\ndef c1, 0.5, 0.25, 1, 0.1\n"
                                             "def c2, 0.9, 0.1, 0.3, 0.7\n") +
                                 r.code + "\n }; } }";
        ID3DXEffect* e = Make(text);
        ASSERT_NE(e, nullptr) << r.code;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        UINT passes = 0;
        e->Begin(&passes, 0);
        e->Pass(0);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 12), D3D_OK);
        e->End();
        e->Release();
        // Index 528 is column 16 of row 16, near the centre and well inside the quad.
        const DWORD p = Pixels()[kSize * kSize / 2 + kSize / 2];
        const int got[3] = {static_cast<int>(p >> 16), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
        for (int k = 0; k < 3; ++k) {
            const float v = std::min(std::max(r.rgb[k], 0.0f), 1.0f);
            // The target stores 8 bits per channel, so the result is rounded: 0.55 works out at
            // 140.25, and the margin accepts 139, 140 and 141.
            EXPECT_NEAR(got[k], v * 255.0f, 1.5f) << r.code << " channel " << k;
        }
    }
}

TEST_F(EffectOnOpenGL, DwordParametersReachConstantsAsFloats) {
    ID3DXEffect* e = Make("DWORD on;\nTECHNIQUE T0 { PASS P0 { VertexShaderConstant1[3] = <on>;\n"
                          "VertexShader = decl { float v0[3]; }\nasm { vs.1.1\nmov oPos, v0\nmov oD0, c3\n }; } }");
    ASSERT_NE(e, nullptr);
    const float quad[4][3] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
    // The integer 1 must arrive as 1.0, which draws white. If its bits were copied unchanged they
    // would be a tiny float, and the quad would stay black.
    for (DWORD on : {0u, 1u}) {
        e->SetDword("on", on);
        // Grey is neither of the expected colours, so a quad that was not drawn cannot pass for
        // the black case.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.0f, 0);
        UINT passes = 0;
        e->Begin(&passes, 0);
        e->Pass(0);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 12);
        e->End();
        EXPECT_EQ(Pixels()[kSize * kSize / 2 + kSize / 2], on ? 0xFFFFFFu : 0u) << on;
    }
    e->Release();
}

TEST_F(EffectOnOpenGL, TexCoordXYAloneSamplesTheTexelItNames) {
    // Four texels: top left red, top right green, bottom left blue, bottom right white.
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT r{};
    t->LockRect(0, &r, nullptr, 0);
    const DWORD texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    // Copies one row of two texels, 8 bytes, at a time, because Pitch may be larger than that.
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch, texels + 2 * y, 8);
    t->UnlockRect(0);
    struct Row {
        float u, v;
        DWORD expected;
    };
    // The coordinates 0.25 and 0.75 are the centres of the texels in a texture two wide, so point
    // sampling has no border case to decide.
    const Row rows[] = {{0.25f, 0.25f, 0xFF0000u}, {0.75f, 0.25f, 0x00FF00u}, {0.25f, 0.75f, 0x0000FFu},
                        {0.75f, 0.75f, 0xFFFFFFu}};
    // The effect switches stage 0 from the vertex colour, which SetUp selects, to the texture. The
    // coordinate is a constant, so every pixel of the quad samples the same texel, and point
    // filters keep its neighbours out of the result.
    ID3DXEffect* e = Make("VECTOR uv;\nTEXTURE tex;\nTECHNIQUE T0 { PASS P0 { Texture[0] = <tex>;\n"
                          "ColorOp[0] = SelectArg1; ColorArg1[0] = Texture; MinFilter[0] = Point; MagFilter[0] = Point;\n"
                          "VertexShaderConstant1[0] = <uv>;\n"
                          "VertexShader = decl { float v0[3]; }\nasm { vs.1.1\nmov oPos, v0\nmov oT0.xy, c0\n }; } }");
    ASSERT_NE(e, nullptr);
    e->SetTexture("tex", t);
    // A quad over the whole target in clip space.
    const float quad[4][3] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
    for (const Row& row : rows) {
        // The 7s would show if they leaked through: dividing by a w of 7 would turn 0.75 into
        // about 0.11 and pick the first texel.
        const D3DXVECTOR4 uv = {row.u, row.v, 7.0f, 7.0f}; // z and w are not written
        e->SetVector("uv", &uv);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        UINT passes = 0;
        e->Begin(&passes, 0);
        e->Pass(0);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 12), D3D_OK);
        e->End();
        const std::vector<DWORD> p = Pixels();
        EXPECT_EQ(p[kSize * kSize / 2 + kSize / 2], row.expected) << row.u << ", " << row.v;
    }
    // The effect and the texture both have to go before TearDown, which expects the device's count
    // to reach 0.
    e->Release();
    t->Release();
}

} // namespace
