// CRenderer::DrawObject on the recording back end: what each way of drawing
// says to the device, read back from the call record.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8/D3D8Layer.h"
#include "engine/BuiltinEffects.h"
#include "engine/Object3D.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"
#include "engine/VertexBufferList.h"
#include "../engine/RecordingVideo.h"

namespace {

// The count given to compare is cut to the length of s, so a call shorter than the prefix compares
// unequal instead of throwing: StartsWith("Set", "SetTexture") is false.
bool StartsWith(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

// SetUp leaves an open 64 x 64 window with the scene begun, so a test can draw at once. A test
// builds an object with Strip, passes it to Draw, sorts the returned calls with Only, StateAtDraws
// or Tail, and ends with Free.
class Drawing : public ::testing::Test {
  protected:
    void SetUp() override {
        StartRecordingVideo();
        // A fatal assertion inside StartRecordingVideo returns from that function alone, so SetUp
        // has to ask for it and stop by itself.
        if (HasFatalFailure()) return;
        renderer = new CRenderer;
        renderer->hasStencil = 1;
        ASSERT_EQ(renderer->InitWindowed(64, 64, 3), 1);
        ASSERT_TRUE(renderer->BeginScene());
        // These two values are the baseline the tests start from: the stencil operation is left
        // alone, and with "d" at 1 a ranged object draws its layers 0 and 1. Tests that need
        // something else set it before Draw.
        renderer->values.GetValueRef("Stencil : Replace at End") = 0;
        renderer->values.GetValueRef("d") = 1;
    }
    void TearDown() override {
        // Closes the scene that SetUp began, before the renderer is handed over for shutdown.
        renderer->EndFrame();
        EndRecordingVideo(renderer);
        // The list has to be empty again here, so a test that leaves a buffer behind fails even
        // when its own checks passed.
        EXPECT_EQ(CVertexBufferList::Count(), 0);
    }
    // Draws and gives the calls made by the draw.
    std::vector<std::string> Draw(CVertexBuffer* o) {
        // Creating and locking buffers also talks to the device; clearing the record at this point
        // leaves just what DrawObject says.
        D3D8ClearCallLog(renderer->device);
        renderer->drawObject = o;
        renderer->DrawObject();
        return D3D8CallLog(renderer->device);
    }
    static std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& method) {
        std::vector<std::string> kept;
        // The opening bracket makes the match exact: "SetTexture(" does not take in
        // "SetTextureStageState(".
        for (const std::string& c : calls)
            if (StartsWith(c, method + "(")) kept.push_back(c);
        return kept;
    }
    // The last value given to a render state before each draw call.
    static std::vector<std::string> StateAtDraws(const std::vector<std::string>& calls, const std::string& prefix) {
        std::vector<std::string> out;
        // The dash stands for a draw made before the state was set at all, so such a draw still
        // gets its place in the result.
        std::string last = "-";
        // A value lasts until the next one, as on the device: the calls state 2, draw, draw, state
        // 3, draw give 2, 2, 3. The result therefore has one entry per indexed draw, and its
        // length checks the number of passes too.
        for (const std::string& c : calls) {
            if (StartsWith(c, prefix)) last = c;
            if (StartsWith(c, "DrawIndexedPrimitive(")) out.push_back(last);
        }
        return out;
    }
    // A strip of n triangles over n + 2 vertices.
    CVertexBuffer* Strip(uint32_t flags, int triangles) {
        auto* o = new CVertexBuffer;
        o->SetRenderer(renderer);
        o->flags = flags;
        // The triangles are stored as a list with three indices of their own: three triangles take
        // 5 vertices and 9 indices.
        o->CreateSimple(triangles + 2, 3 * triangles);
        o->LockVertices();
        // Vertices go in pairs up the strip: 0 is (0, 0), 1 is (1, 0), 2 is (0, 1) and 3 is (1,
        // 1), all at depth 0.5.
        for (int i = 0; i < triangles + 2; ++i)
            o->SetPosition(i, float(i % 2), float(i / 2), 0.5f);
        o->UnlockVertices();
        o->LockIndices();
        // Triangle t uses vertices t to t + 2 and its indices start at 3 t. The ranged tests count
        // on this when they expect start index 3 to go with first vertex 1.
        for (int t = 0; t < triangles; ++t)
            o->SetTriangle(t, uint16_t(t), uint16_t(t + 1), uint16_t(t + 2));
        o->UnlockIndices();
        return o;
    }
    // The caller owns what Strip returns. Release has to come first, while the object still exists
    // to give up its buffers, effect and textures.
    static void Free(CVertexBuffer* o) {
        o->Release();
        delete o;
    }
    CRenderer* renderer = nullptr;
};

// The eight calls that put the texture stages back, in the order a draw makes them. Stages 0 and 1
// read coordinate sets 0 and 1 again, and stage 1 is switched off (operation 1 is D3DTOP_DISABLE)
// with texture (2) and current (1) as its arguments.
const std::vector<std::string> kRestore = {
    "SetTextureStageState(0, TEXCOORDINDEX, 0)", "SetTextureStageState(1, TEXCOORDINDEX, 1)",
    "SetTextureStageState(1, COLOROP, 1)",       "SetTextureStageState(1, COLORARG1, 2)",
    "SetTextureStageState(1, COLORARG2, 1)",     "SetTextureStageState(1, ALPHAOP, 1)",
    "SetTextureStageState(1, ALPHAARG1, 2)",     "SetTextureStageState(1, ALPHAARG2, 1)"};

std::vector<std::string> Tail(const std::vector<std::string>& calls, size_t n) {
    // With fewer than n calls the whole list comes back, so a comparison with kRestore fails on
    // its length instead of stepping in front of the first call.
    return calls.size() < n ? calls : std::vector<std::string>(calls.end() - long(n), calls.end());
}

TEST_F(Drawing, NullObjectTouchesNothing) {
    // An empty record also means that the closing stage calls were not made: the null check comes
    // before any device work.
    EXPECT_TRUE(Draw(nullptr).empty());
    EXPECT_EQ(renderer->frameTriangleCount, 0);
}

TEST_F(Drawing, SimpleDrawCountsAndRestores) {
    CVertexBuffer* o = Strip(0x87, 3);
    // A count that is no multiple of three is rounded down: 7 / 3 gives 2 triangles, and the
    // seventh index is not used.
    o->drawIndexCount = 7; // two whole triangles
    const int before = renderer->frameTriangleCount;
    const std::vector<std::string> calls = Draw(o);
    EXPECT_EQ(renderer->frameTriangleCount - before, 2);
    // 322 is 0x142, the Direct3D vertex format bits for position, diffuse colour and one
    // coordinate set. That takes 12 + 4 + 8 = 24 bytes, the stride expected for the stream below.
    EXPECT_EQ(Only(calls, "SetVertexShader"), (std::vector<std::string>{"SetVertexShader(322)"}));
    EXPECT_EQ(Only(calls, "SetStreamSource"), (std::vector<std::string>{"SetStreamSource(0, ptr, 24)"}));
    // Type 4 is a triangle list. The vertex window stays at the object's full 5 vertices although
    // two triangles reach only the first 4; the shortened index count changes the triangle count
    // alone.
    EXPECT_EQ(Only(calls, "DrawIndexedPrimitive"), (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 5, 0, 2)"}));
    EXPECT_EQ(Tail(calls, kRestore.size()), kRestore);
    // A plain whole-object draw leaves the stencil operation alone.
    EXPECT_TRUE(Only(calls, "SetRenderState").size() == 1); // VERTEXBLEND only
    Free(o);
}

TEST_F(Drawing, OtherTargetWithTargetsOffDrawsNothingButCounts) {
    CVertexBuffer* o = Strip(0x87, 2);
    // With render targets off, target 3 has no surface to draw on. The indexed draw is skipped,
    // but the frame's triangle count still grows by the strip's two triangles.
    renderer->renderTargetsOn = 0;
    renderer->renderTarget = 3;
    const std::vector<std::string> calls = Draw(o);
    EXPECT_TRUE(Only(calls, "DrawIndexedPrimitive").empty());
    EXPECT_EQ(renderer->frameTriangleCount, 2);
    // Put back so that EndFrame in TearDown runs with the back buffer as its target again.
    renderer->renderTarget = kBackBufferTarget;
    Free(o);
}

TEST_F(Drawing, AnObjectWithoutBuffersDrawsNothing) {
    CVertexBuffer none; // never created, like one too big for 16-bit indices
    none.flags = 0x87;
    const std::vector<std::string> calls = Draw(&none);
    // Neither a draw nor an index binding may be recorded, so the missing buffers have to be
    // noticed before SetIndices.
    EXPECT_TRUE(Only(calls, "DrawIndexedPrimitive").empty());
    EXPECT_TRUE(Only(calls, "SetIndices").empty());
}

// The lightmap-bump lights effect reads three light slots by the object's
// indexes; ones outside the table are not read (the sanitizers' bounds checks
// would see it) and give zero vectors.
TEST_F(Drawing, LightSlotsOutsideTheTableAreNotRead) {
    CObject3D mesh;
    CFace3D* f = mesh.Allocate(3, 1);
    // The corners lie on one line and the face has no area, which is enough here because calls are
    // counted and not pixels.
    for (int i = 0; i < 3; ++i)
        mesh.vertices[i].position = CVector3{float(i), 0, 0};
    f[0].SetIndices(0, 1, 2);
    renderer->lights[5].position[0] = 9;
    CVertexBuffer* o = renderer->CreateVertexBuffers(&mesh, 0x400);
    ASSERT_NE(o, nullptr);
    // One index inside the table and one beyond each end: 5 can be read, while -1 and 1024 must be
    // caught before the table is touched.
    o->effectLights[0] = 5;
    o->effectLights[1] = -1;
    o->effectLights[2] = 1024;
    renderer->values.GetValueRef("J") = 0;
    renderer->values.GetValueRef("a") = 0;
    renderer->values.GetValueRef("b") = 1;
    const std::vector<std::string> calls = Draw(o);
    ASSERT_NE(renderer->effects[8], nullptr);
    EXPECT_EQ(Only(calls, "DrawIndexedPrimitive").size(), 2u); // T1 of the default profile: two passes
    // The buffers made from the mesh and the mesh's own arrays are separate, so both are given up
    // here.
    o->Release();
    delete o;
    mesh.Free();
}

TEST_F(Drawing, FormatFiveWithoutMaterialIsLitWhite) {
    CVertexBuffer* o = Strip(0x8D, 1);
    // With no texture on stage 0 there is no texture material to take, which leaves the white
    // default checked below.
    renderer->stage0Texture = kNoTexture;
    const std::vector<std::string> calls = Draw(o);
    // 274 is 0x112: position, normal and one coordinate set. The format carries no vertex colour,
    // so the lit result depends on the device's material.
    EXPECT_EQ(Only(calls, "SetVertexShader"), (std::vector<std::string>{"SetVertexShader(274)"}));
    D3DMATERIAL8 m;
    renderer->device->GetMaterial(&m);
    EXPECT_EQ(m.Diffuse.r, 1.0f);
    EXPECT_EQ(m.Ambient.g, 1.0f);
    EXPECT_EQ(m.Specular.b, 1.0f);
    EXPECT_EQ(m.Emissive.r, 0.0f);
    EXPECT_EQ(m.Power, 20.0f);
    Free(o);
}

// Ranges of layers 0, 1 and 2 over one strip.
CVertexBuffer* Layered(Drawing* t, CVertexBuffer* o) {
    (void)t;
    // Layer 1 appears twice with layer 2 between, so a draw of layer 1 has to pick up both and
    // step over the one in the middle.
    const int layers[4] = {0, 1, 2, 1};
    for (int i = 0; i < 4; ++i) {
        CDrawRange* r = o->ranges.Append();
        // The index range is half open and covers one triangle: range 1 runs from 3 up to but not
        // including 6.
        r->firstIndex = 3 * i;
        r->endIndex = 3 * i + 3;
        r->minVertex = i;
        // The vertex window is half open as well, 3 vertices wide for the first three ranges. An
        // end of -1 means no window: range 3 is then drawn with the whole object, first vertex 0
        // and 6 vertices, and its minVertex of 3 has no effect.
        r->vertexEnd = i == 3 ? -1 : i + 3;
        r->texture0 = r->texture1 = r->texture2 = r->texture3 = -1;
        r->layer = static_cast<int16_t>(layers[i]);
    }
    o->drawByRanges = 1;
    return o;
}

TEST_F(Drawing, RangesDrawLayerByLayerInTheirWindow) {
    struct Row {
        int d;
        std::vector<std::string> draws;
        std::vector<std::string> blending;
    };
    const std::string r0 = "DrawIndexedPrimitive(4, 0, 3, 0, 1)", r1 = "DrawIndexedPrimitive(4, 1, 3, 3, 1)",
                      r3 = "DrawIndexedPrimitive(4, 0, 6, 9, 1)";
    // "d" chooses the layers: 0 draws layer 0, 1 draws layers 0 and 1, and 2 draws layer 1 alone.
    // Range 2, on layer 2, is expected in none of the rows. Blending is off for layer 0 and on for
    // layer 1.
    const Row rows[] = {
        {0, {r0}, {"SetRenderState(ALPHABLENDENABLE, 0)"}},
        {1, {r0, r1, r3}, {"SetRenderState(ALPHABLENDENABLE, 0)", "SetRenderState(ALPHABLENDENABLE, 1)",
                           "SetRenderState(ALPHABLENDENABLE, 1)"}},
        {2, {r1, r3}, {"SetRenderState(ALPHABLENDENABLE, 1)", "SetRenderState(ALPHABLENDENABLE, 1)"}},
    };
    for (const Row& r : rows) {
        CVertexBuffer* o = Layered(this, Strip(0x85, 4));
        renderer->values.GetValueRef("d") = r.d;
        const std::vector<std::string> calls = Draw(o);
        EXPECT_EQ(Only(calls, "DrawIndexedPrimitive"), r.draws) << r.d;
        EXPECT_EQ(StateAtDraws(calls, "SetRenderState(ALPHABLENDENABLE"), r.blending) << r.d;
        EXPECT_EQ(Tail(calls, kRestore.size()), kRestore);
        Free(o);
    }
}

TEST_F(Drawing, PlainRangesReplaceStencilWhenAsked) {
    CVertexBuffer* o = Layered(this, Strip(0x85, 4));
    renderer->values.GetValueRef("Stencil : Replace at End") = 1;
    const std::vector<std::string> calls = Draw(o);
    // "d" is still 1 from SetUp, so ranges 0, 1 and 3 are drawn, and all three have operation 3,
    // D3DSTENCILOP_REPLACE, in force.
    EXPECT_EQ(StateAtDraws(calls, "SetRenderState(STENCILPASS"),
              (std::vector<std::string>(3, "SetRenderState(STENCILPASS, 3)")));
    Free(o);
}

TEST_F(Drawing, OwnEffectPassesKeepThenReplaceAndDropItsTextures) {
    CVertexBuffer* o = Strip(0x87, 1);
    ID3DXEffect* e = nullptr;
    // Three passes show which one counts as the last. P2 sets no cull mode, so the value 3
    // (counter-clockwise) from P1 is still in force at the third draw.
    const char text[] = "TEXTURE t;\nTECHNIQUE T0 { PASS P0 { CullMode = Cw; } PASS P1 { CullMode = Ccw; } "
                        "PASS P2 { Texture[0] = <t>; } }";
    ASSERT_EQ(D3DXCreateEffect(renderer->device, text, sizeof(text) - 1, &e, nullptr), D3D_OK);
    // The pointer is stored without a further reference, so the object now holds the effect and
    // Free lets it go.
    o->effect = e;
    o->flags |= kVbEffect;
    IDirect3DTexture8* tex = nullptr;
    renderer->device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex);
    renderer->device->SetTexture(0, tex);
    o->SetEffectTexture("t", -1); // hands the bound texture over
    // Takes away the device's reference; otherwise the count at the end of the test could not
    // reach 0.
    renderer->device->SetTexture(0, nullptr);
    EXPECT_EQ(o->effectTextureCount, 1);
    renderer->values.GetValueRef("Stencil : Replace at End") = 1;
    const std::vector<std::string> calls = Draw(o);
    // Passes before the last keep the stencil (1) and the last one replaces it (3), so the
    // object's mark is written once, when its picture is complete.
    EXPECT_EQ(StateAtDraws(calls, "SetRenderState(STENCILPASS"),
              (std::vector<std::string>{"SetRenderState(STENCILPASS, 1)", "SetRenderState(STENCILPASS, 1)",
                                        "SetRenderState(STENCILPASS, 3)"}));
    EXPECT_EQ(StateAtDraws(calls, "SetRenderState(CULLMODE"),
              (std::vector<std::string>{"SetRenderState(CULLMODE, 2)", "SetRenderState(CULLMODE, 3)",
                                        "SetRenderState(CULLMODE, 3)"}));
    // The draw itself empties the texture list, before Free is called.
    EXPECT_EQ(o->effectTextureCount, 0);
    EXPECT_EQ(o->effectTextures[0], nullptr);
    Free(o);
    EXPECT_EQ(tex->Release(), 0u); // neither the object nor the effect holds it
}

TEST_F(Drawing, SeventhEffectTextureReachesTheEffectOnly) {
    CVertexBuffer* o = Strip(0x87, 1);
    const char text[] = "TEXTURE t;\nTECHNIQUE T0 { PASS P0 { Texture[0] = <t>; } }";
    ASSERT_EQ(D3DXCreateEffect(renderer->device, text, sizeof(text) - 1, &o->effect, nullptr), D3D_OK);
    o->flags |= kVbEffect;
    IDirect3DTexture8* tex = nullptr;
    renderer->device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex);
    renderer->device->SetTexture(0, tex);
    // The same texture is handed over seven times. The object has room to hold six; the seventh
    // goes to the effect alone, but the count still rises.
    for (int i = 0; i < 7; ++i)
        o->SetEffectTexture("t", -1);
    o->SetEffectTextureSampler("t", -11); // below the render targets: binds nothing
    EXPECT_EQ(o->effectTextureCount, 8);
    renderer->device->SetTexture(0, nullptr);
    Free(o); // releases the six held references and the effect's
    EXPECT_EQ(tex->Release(), 0u);
}

TEST_F(Drawing, TwoTextureOperationsChooseTheirText) {
    struct Row {
        int op0, op1;
        DWORD stage0, stage1; // the colour operations the chosen text sets
    };
    // Operation 4 is D3DTOP_MODULATE and 7 is D3DTOP_ADD. The pairs pass through unchanged except
    // 4 followed by 7, where stage 1 gets 8, D3DTOP_ADDSIGNED.
    const Row rows[] = {{4, 4, 4, 4}, {4, 7, 4, 8}, {7, 4, 7, 4}, {7, 7, 7, 7}};
    for (const Row& r : rows) {
        CVertexBuffer* o = Strip(0x42, 1); // format 4
        renderer->stage0Op = r.op0;
        renderer->stage1Op = r.op1;
        const std::vector<std::string> calls = Draw(o);
        // The expected list has a single entry, so the test also fixes that the chosen text draws
        // in one pass.
        EXPECT_EQ(StateAtDraws(calls, "SetTextureStageState(0, COLOROP"),
                  (std::vector<std::string>{"SetTextureStageState(0, COLOROP, " + std::to_string(r.stage0) + ")"}));
        EXPECT_EQ(StateAtDraws(calls, "SetTextureStageState(1, COLOROP"),
                  (std::vector<std::string>{"SetTextureStageState(1, COLOROP, " + std::to_string(r.stage1) + ")"}));
        EXPECT_EQ(Tail(calls, kRestore.size()), kRestore);
        Free(o);
    }
    renderer->stage0Op = renderer->stage1Op = 4;
}

TEST_F(Drawing, ShadowCountingPassesAndTheNearPlaneGuard) {
    CVertexBuffer* o = Strip(0x8D | kVbShadowVolume, 2);
    o->shadowLight = 0;
    o->shadowLength = 10.0f;
    // Light 0 stands at (0, 0, 1), in white.
    renderer->SetPointLight(0, 0, 0, 1, 1, 1, 1, 0, 100);
    renderer->values.GetValueRef("Stencil : Replace at End") = 1; // does not apply to shadows
    renderer->values.GetValueRef("F") = 1;
    std::vector<std::string> calls = Draw(o);
    EXPECT_EQ(Only(calls, "DrawIndexedPrimitive").size(), 2u);
    // With "F" at 1 the counting happens where the depth test fails: the first pass increments
    // (7), the second decrements (8), and the operation for passing pixels stays at keep (1).
    EXPECT_EQ(StateAtDraws(calls, "SetRenderState(STENCILZFAIL"),
              (std::vector<std::string>{"SetRenderState(STENCILZFAIL, 7)", "SetRenderState(STENCILZFAIL, 8)"}));
    EXPECT_EQ(StateAtDraws(calls, "SetRenderState(STENCILPASS"),
              (std::vector<std::string>{"SetRenderState(STENCILPASS, 1)", "SetRenderState(STENCILPASS, 1)"}));
    EXPECT_EQ(Tail(calls, kRestore.size()), kRestore);

    // The camera at the origin looks along +z; the light is 1 in front of it,
    // the object 5 behind: with "H" nothing is drawn and nothing restored.
    renderer->values.GetValueRef("F") = 0;
    renderer->values.GetValueRef("H") = 1;
    D3DMATRIX world = {};
    world._11 = world._22 = world._33 = world._44 = 1;
    // Vectors are rows here, so the fourth row holds the movement: the object goes to z = -5.
    world._43 = -5;
    renderer->device->SetTransform(D3DTS_WORLD, &world);
    D3DMATRIX view = {};
    view._11 = view._22 = view._33 = view._44 = 1;
    renderer->device->SetTransform(D3DTS_VIEW, &view);
    calls = Draw(o);
    EXPECT_TRUE(Only(calls, "DrawIndexedPrimitive").empty());
    EXPECT_NE(Tail(calls, kRestore.size()), kRestore);
    // Nothing but "H" changes from the draw before, so the two passes coming back show that the
    // guard hangs on this value and not on the position alone.
    renderer->values.GetValueRef("H") = 0;
    calls = Draw(o);
    EXPECT_EQ(Only(calls, "DrawIndexedPrimitive").size(), 2u);
    Free(o);
}

} // namespace

namespace {

// ChooseTechniques on the real three-light and lightmap effects: the pass
// counts of the techniques it selects (T0 2, T3 1, T4 2, T6 2, T7 1 for the
// three-light text; T0 1, T3 2, T4 1 for the lightmap ones).
TEST(ChooseTechniques, SelectsOnTheRealEffectsPerProfile) {
    struct Row {
        DWORD pixel, stages;
        bool dot3;
        int J, a, c;
        UINT threeLightPasses, lightmapPasses;
    };
    const Row rows[] = {
        {D3DPS_VERSION(1, 4), 8, true, 0, 0, 0, 2, 1},   // T0, T0
        {D3DPS_VERSION(1, 4), 8, true, 19, 0, 0, 1, 1},  // T7, T4
        {D3DPS_VERSION(1, 4), 8, true, 0, 0, 3, 1, 1},   // T3, T0
        {D3DPS_VERSION(1, 4), 8, true, 0, 1, 0, 2, 1},   // T4, T2
        {D3DPS_VERSION(0, 0), 1, false, 0, 0, 0, 2, 2},  // T6, T3
        {D3DPS_VERSION(0, 0), 1, false, 0, 1, 0, 2, 2},  // from T4: T6; T3
    };
    // Each row needs its own device, because the capabilities in the profile have to be set before
    // InitWindowed opens it.
    for (const Row& r : rows) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        D3D8UseRecordingBackEnd();
        D3D8GetProfile().pixelShaderVersion = r.pixel;
        D3D8GetProfile().maxSimultaneousTextures = r.stages;
        D3D8GetProfile().dot3 = r.dot3;
        // Both defaults are cleared before and after a row, so that no pointer to a deleted
        // renderer or device reaches the next one.
        gDefaultRenderer = nullptr;
        gDefaultDevice = nullptr;
        CRenderer* renderer = new CRenderer;
        ASSERT_EQ(renderer->InitWindowed(64, 64, 3), 1);
        // The effect's text is kept in four pieces, while D3DXCreateEffect wants one run of bytes
        // and its length.
        const std::string three =
            std::string(ThreeLightEffect1) + ThreeLightEffect2 + ThreeLightEffect3 + ThreeLightEffect4;
        ASSERT_EQ(D3DXCreateEffect(renderer->device, three.data(), UINT(three.size()), &renderer->effects[9], nullptr),
                  D3D_OK);
        ASSERT_EQ(D3DXCreateEffect(renderer->device, LightmapBumpEffect, UINT(std::strlen(LightmapBumpEffect)),
                                   &renderer->effects[7], nullptr),
                  D3D_OK);
        renderer->values.GetValueRef("J") = r.J;
        renderer->values.GetValueRef("a") = r.a;
        renderer->values.GetValueRef("b") = 0;
        renderer->values.GetValueRef("c") = r.c;
        // Starting from null shows that ChooseTechniques itself makes effects[9] the active one.
        renderer->activeEffect2 = nullptr;
        renderer->ChooseTechniques();
        ASSERT_EQ(renderer->activeEffect2, renderer->effects[9]);
        UINT passes = 0;
        // Begin reports the number of passes of the technique now selected. No pass is run between
        // Begin and End, so nothing is drawn.
        renderer->effects[9]->Begin(&passes, 0);
        renderer->effects[9]->End();
        EXPECT_EQ(passes, r.threeLightPasses) << r.J << " " << r.a << " " << r.c << " stages " << r.stages;
        renderer->effects[7]->Begin(&passes, 0);
        renderer->effects[7]->End();
        EXPECT_EQ(passes, r.lightmapPasses) << r.J << " " << r.a << " stages " << r.stages;
        renderer->ReleaseVideo();
        delete renderer;
        gDefaultRenderer = nullptr;
        gDefaultDevice = nullptr;
        // ReleaseVideo has to have let go of the two effects put into the table by hand, along
        // with the device, for this to be 0.
        EXPECT_EQ(D3D8LiveObjectCount(), 0);
        D3D8ResetProfile();
        SDL_Quit();
    }
}

} // namespace

namespace {

// A device reset through the renderer, on both vertex-processing profiles: the
// objects' contents and effect techniques come back.
TEST(DeviceReset, ObjectsSurviveOnBothProfiles) {
    for (bool hardware : {false, true}) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        D3D8UseRecordingBackEnd();
        if (hardware) D3D8GetProfile().vertexShaderVersion = D3DVS_VERSION(2, 0);
        gDefaultRenderer = nullptr;
        gDefaultDevice = nullptr;
        CRenderer* renderer = new CRenderer;
        // "R" and the profile's shader version go together, and both are set before InitWindowed,
        // which settles gHardwareVertexProcessing.
        renderer->values.GetValueRef("R") = hardware ? 1 : 0;
        ASSERT_EQ(renderer->InitWindowed(64, 64, 3), 1);
        ASSERT_EQ(gHardwareVertexProcessing, hardware ? 1 : 0);
        CVertexBuffer o;
        o.SetRenderer(renderer);
        o.flags = 0x87;
        o.CreateSimple(3, 3);
        o.LockVertices();
        // One vertex and a reversed triangle serve as marks to be recognised after the reset.
        o.SetPosition(2, 1.5f, 2.5f, 3.5f);
        o.UnlockVertices();
        o.LockIndices();
        o.SetTriangle(0, 2, 1, 0);
        o.UnlockIndices();
        const char text[] = "TECHNIQUE T0 { PASS P0 { CullMode = Cw; } } TECHNIQUE T1 { PASS P0 { } PASS P1 { } }";
        ASSERT_EQ(D3DXCreateEffect(renderer->device, text, sizeof(text) - 1, &o.effect, nullptr), D3D_OK);
        o.effect->GetTechniqueDesc("T0", &o.technique);
        o.flags |= kVbEffect;
        // "T1" has two passes and "T0" has one, so the pass count at the end tells whether the
        // stored technique was selected anew.
        o.effect->SetTechnique(1); // something else than "T0" before the reset
        IDirect3DVertexBuffer8* before = o.vertexBuffer;

        D3D8LoseDevice(renderer->device);
        // While the device is lost the scene cannot begin. Once it is regained, the next
        // BeginScene carries out the reset and brings the objects back.
        EXPECT_FALSE(renderer->BeginScene());
        D3D8RegainDevice(renderer->device);
        renderer->BeginScene(); // resets
        ASSERT_NE(o.vertexBuffer, nullptr);
        if (!hardware) {
            EXPECT_EQ(o.vertexBuffer, before); // managed buffers survive as they are
        }
        ASSERT_EQ(o.LockVertices(), D3D_OK);
        float p[3];
        // Vertices are 24 bytes apart with the position first, so vertex 2 starts at byte 48 and
        // its y is p[1].
        std::memcpy(p, o.lockedVertices + 2 * 24, 12);
        EXPECT_EQ(p[1], 2.5f);
        o.UnlockVertices();
        ASSERT_EQ(o.LockIndices(), D3D_OK);
        EXPECT_EQ(o.lockedIndices[0], 2);
        o.UnlockIndices();
        UINT passes = 0;
        o.effect->Begin(&passes, 0);
        o.effect->End();
        EXPECT_EQ(passes, 1u); // "T0" selected again by its index
        // The object lives on the stack and holds device resources, so it is released before the
        // device goes in ReleaseVideo.
        o.Release();
        renderer->ReleaseVideo();
        delete renderer;
        gDefaultRenderer = nullptr;
        gDefaultDevice = nullptr;
        EXPECT_EQ(D3D8LiveObjectCount(), 0);
        D3D8ResetProfile();
        SDL_Quit();
    }
}

} // namespace
