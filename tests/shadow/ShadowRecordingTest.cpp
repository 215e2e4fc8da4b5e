// The shadow way of drawing on the recording back end. The five effect
// entries hold recording effects (the renderer's table is public), so that a
// test sees which counting way was chosen and every parameter it was given;
// the last case lets the renderer make the real effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <array>
#include <map>
#include <string>
#include <vector>

#include <SDL.h>

#include "d3d8/D3D8Layer.h"
#include "engine/Renderer.h"
#include "engine/VertexBuffer.h"

namespace {

// One log is shared by the five effects, so it keeps the order of calls across them. For the two
// logged setters the text is the method, a space and the parameter name, which the first test
// splits again.
struct Call {
    int entry;
    std::string what;
};

// Answers as a working effect would, but only logs what the tests look at. The setters that are
// not logged still succeed, so the renderer goes on as usual.
class RecordingEffect final : public ID3DXEffect {
  public:
    RecordingEffect(int entry, std::vector<Call>* calls) : entry(entry), calls(calls) {}
    ULONG AddRef() override { return ++references; }
    // Counts but does not delete, so a test can still read releases after the renderer has let go.
    // The fixture deletes the object. The count stops at 0 because ULONG would wrap round.
    ULONG Release() override {
        ++releases;
        return references > 0 ? --references : 0;
    }
    HRESULT GetDevice(IDirect3DDevice8**) override { return E_FAIL; }
    HRESULT GetDesc(D3DXEFFECT_DESC*) override { return E_FAIL; }
    HRESULT GetTechniqueDesc(LPCSTR, D3DXTECHNIQUE_DESC*) override { return E_FAIL; }
    // Whatever name the search starts from, it finds this one technique.
    HRESULT FindNextValidTechnique(LPCSTR, D3DXTECHNIQUE_DESC* d) override {
        if (d) *d = {"T0", 0, 2};
        return D3D_OK;
    }
    HRESULT SetTechnique(UINT) override { return D3D_OK; }
    HRESULT SetDword(LPCSTR, DWORD) override { return D3D_OK; }
    HRESULT SetFloat(LPCSTR, float) override { return D3D_OK; }
    // The value is copied, because the caller's vector may be gone when the test reads it. A
    // second set of the same name replaces the first.
    HRESULT SetVector(LPCSTR name, const D3DXVECTOR4* v) override {
        vectors[name] = *v;
        calls->push_back({entry, std::string("SetVector ") + name});
        return D3D_OK;
    }
    HRESULT SetMatrix(LPCSTR name, const D3DXMATRIX* m) override {
        matrices[name] = *m;
        calls->push_back({entry, std::string("SetMatrix ") + name});
        return D3D_OK;
    }
    HRESULT SetTexture(LPCSTR, IDirect3DBaseTexture8*) override { return D3D_OK; }
    // Two passes are reported, which is why the tests expect two draw calls for one volume.
    HRESULT Begin(UINT* passes, DWORD) override {
        *passes = 2;
        calls->push_back({entry, "Begin"});
        return D3D_OK;
    }
    HRESULT Pass(UINT) override { return D3D_OK; }
    HRESULT End() override {
        calls->push_back({entry, "End"});
        return D3D_OK;
    }
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

    int entry;
    std::vector<Call>* calls;
    // The first reference stands for the one held by the renderer's table.
    ULONG references = 1;
    int releases = 0;
    // Reading with [] adds an empty entry for a missing name, so a test asks count first when a
    // parameter may not have been set.
    std::map<std::string, D3DXVECTOR4> vectors;
    std::map<std::string, D3DXMATRIX> matrices;
};

// The places of the five effects in the renderer's table. In the cases tested, F = 1 takes 16, or
// 18 when blended. Of the other values, 0 takes 10 and the rest 12, and blended ones take 14.
const int kEntries[5] = {10, 12, 14, 16, 18};
// Used for both the projection matrix and the renderer's own nearPlane, which have to agree for
// the expected numbers to hold.
const float kNear = 1.0f;

// Vectors are rows here, so the translation belongs in the last row.
D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

class ShadowRecordingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The driver has to be chosen before SDL_Init reads it. The dummy one lets the tests run
        // without a display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The back end has to be chosen before InitWindowed makes the device.
        D3D8UseRecordingBackEnd();
        renderer = new CRenderer;
        renderer->hasStencil = 1;
        ASSERT_EQ(renderer->InitWindowed(320, 240, 3), 1);
        renderer->nearPlane = kNear;
        // All five places are filled, because a single empty one makes the renderer build real
        // effects for all of them.
        for (int k = 0; k < 5; ++k) {
            fakes[k] = new RecordingEffect(kEntries[k], &calls);
            renderer->effects[kEntries[k]] = fakes[k];
        }
        device = renderer->device;
        // The eye at (0, 0, -10) looking along +z.
        D3DXMATRIX view = Translation(0, 0, 10), projection;
        // The aspect 4/3 is that of the 320 x 240 window.
        D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 4.0f / 3.0f, kNear, 100.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        D3DXMATRIX world = Translation(1, 2, 3);
        device->SetTransform(D3DTS_WORLD, &world);
        // Slot 3 is the one MakeVolume refers to. Its position (0, 5, -2) is expected back in the
        // "Light" parameter.
        renderer->SetPointLight(3, 0, 5, -2, 1, 1, 1, 0, 1000);
    }
    void TearDown() override {
        // The volume goes first, while the renderer it was given still exists.
        delete object;
        // The fakes are taken out of the table before ReleaseVideo, which must not meet objects
        // that are already deleted. Only places that still hold a fake are emptied, so real
        // effects made by the last test stay for the renderer to release.
        for (int entry : kEntries)
            for (RecordingEffect* fake : fakes)
                if (renderer->effects[entry] == fake) renderer->effects[entry] = nullptr;
        for (RecordingEffect* fake : fakes) delete fake;
        renderer->ReleaseVideo();
        delete renderer;
        // Cleared so that the next test does not find pointers to the renderer and device deleted
        // here.
        gDefaultRenderer = nullptr;
        gDefaultDevice = nullptr;
        // An object of the recording back end that was not released fails the test here, whichever
        // case made it.
        EXPECT_EQ(D3D8LiveObjectCount(), 0);
        D3D8ResetProfile();
        SDL_Quit();
    }

    // A shadow volume of format 5, blended with a second stream or not.
    void MakeVolume(bool blended) {
        // The old pointer is overwritten, so a test that makes several volumes deletes the
        // previous one first.
        object = new CVertexBuffer;
        object->SetRenderer(renderer);
        object->flags = 0x8D | kVbShadowVolume | (blended ? uint32_t(kVbTweened) : 0u);
        // Four vertices and six indices, which are two triangles, give the draw call that Draws
        // looks for. The last argument asks for the second stream when blended.
        ASSERT_EQ(object->Create(4, 6, blended ? 1 : 0), D3D_OK);
        // These values are expected back as effect parameters: the length in x, y and z of "Len",
        // the factor in w of "Interpolant".
        object->shadowLight = 3;
        object->shadowLength = 7.5f;
        object->tweenFactor = 0.25f;
        renderer->drawObject = object;
    }

    // The entries that began drawing, and the draw calls made.
    std::vector<int> Began() const {
        std::vector<int> entries;
        for (const Call& c : calls)
            if (c.what == "Begin") entries.push_back(c.entry);
        return entries;
    }
    int Draws() const {
        int n = 0;
        // rfind at position 0 tests for a prefix. The call counted is a triangle list (4) with 4
        // vertices and 2 triangles.
        for (const std::string& call : D3D8CallLog(device)) n += call.rfind("DrawIndexedPrimitive(4, 0, 4, 0, 2)", 0) == 0;
        return n;
    }
    bool StreamOneSet() const {
        // The log writes "ptr" for the pointer, so the whole line can be compared. Only a blended
        // volume should set stream 1.
        for (const std::string& call : D3D8CallLog(device))
            if (call == "SetStreamSource(1, ptr, 32)") return true;
        return false;
    }
    // Looks by the fake's own entry and not in the renderer's table, so it works even after the
    // table has changed.
    RecordingEffect* Fake(int entry) {
        for (RecordingEffect* f : fakes)
            if (f->entry == entry) return f;
        return nullptr;
    }

    CRenderer* renderer = nullptr;
    IDirect3DDevice8* device = nullptr;
    RecordingEffect* fakes[5] = {};
    std::vector<Call> calls;
    CVertexBuffer* object = nullptr;
};

TEST_F(ShadowRecordingTest, CountingWayByFAndBlending) {
    struct Case {
        int f;
        bool blended;
        int entry;
        std::vector<std::string> parameters;
    };
    // The parameters are compared in the order they are set, and the blended way sets them in
    // another order, so it has a list of its own.
    const std::vector<std::string> nearPlane = {"matProjNearPlane", "matWorld", "matViewProj", "matView",
                                                "Light",            "Len",      "ZNear"};
    const std::vector<std::string> nearPlaneBlend = {"matWorld", "matViewProj", "matProjNearPlane", "Light",
                                                     "Len",      "ZNear",       "Interpolant",      "matView"};
    const Case cases[] = {
        {1, false, 16, {"matWorld", "matViewProj", "Light", "Len"}},
        {1, true, 18, {"matWorld", "matViewProj", "Light", "Len", "Interpolant"}},
        {0, false, 10, nearPlane},
        {2, false, 12, nearPlane},
        {-3, false, 12, nearPlane},
        {0, true, 14, nearPlaneBlend},
        {2, true, 14, nearPlaneBlend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("F " + std::to_string(c.f) + (c.blended ? " blended" : ""));
        calls.clear();
        delete object;
        MakeVolume(c.blended);
        // Cleared after the volume is made, so that only calls of the draw itself are left in the
        // log.
        D3D8ClearCallLog(device);
        renderer->values.GetValueRef("F") = c.f;
        EXPECT_TRUE(renderer->DrawShadowVolume());
        EXPECT_EQ(Began(), std::vector<int>{c.entry});
        std::vector<std::string> set;
        for (const Call& call : calls)
            if (call.what.rfind("Set", 0) == 0) {
                // No parameter may reach an effect other than the chosen one.
                EXPECT_EQ(call.entry, c.entry);
                set.push_back(call.what.substr(call.what.find(' ') + 1));
            }
        EXPECT_EQ(set, c.parameters);
        EXPECT_EQ(Draws(), 2);
        EXPECT_EQ(StreamOneSet(), c.blended);

        RecordingEffect* e = Fake(c.entry);
        const D3DXVECTOR4 light = e->vectors["Light"], len = e->vectors["Len"];
        // The light arrives in world space, unchanged from SetPointLight, with w = 0.
        EXPECT_EQ((std::vector<float>{light.x, light.y, light.z, light.w}), (std::vector<float>{0, 5, -2, 0}));
        EXPECT_EQ((std::vector<float>{len.x, len.y, len.z, len.w}), (std::vector<float>{7.5f, 7.5f, 7.5f, 0}));
        if (c.blended) {
            EXPECT_FLOAT_EQ(e->vectors["Interpolant"].w, 0.25f);
        }
        if (e->vectors.count("ZNear")) {
            // The y of "ZNear" is 1.005, the distance of the plane that matProjNearPlane projects
            // onto.
            EXPECT_FLOAT_EQ(e->vectors["ZNear"].y, kNear + 0.005f);
        }
        // View x projection: the point (0, 0, -10 + near) is at depth 0.
        const D3DXMATRIX& vp = e->matrices["matViewProj"];
        // With x = y = 0 and z = -10 + 1 = -9, only rows 2 and 3 contribute. Column 3 gives w and
        // column 2 gives z.
        const float w = -9 * vp.m[2][3] + vp.m[3][3], z = -9 * vp.m[2][2] + vp.m[3][2];
        EXPECT_NEAR(z / w, 0.0f, 1e-5f);
        // The world matrix arrives as it was set, not transposed: the 2 is still in the last row.
        EXPECT_FLOAT_EQ(e->matrices["matWorld"].m[3][1], 2.0f);
    }
}

// matProjNearPlane sends every point along the line from the light onto the
// plane 0.005 in front of the camera's near plane, whichever side the light is.
TEST_F(ShadowRecordingTest, NearPlaneProjectionFromTheLight) {
    struct Case {
        const char* name;
        float lightZ;
    };
    // The plane is at z = -8.995, so the two lights are on opposite sides of it.
    const Case cases[] = {{"light in front of the near plane", -2}, {"light behind it: the plane turns", -30}};
    const float planeZ = -10 + kNear + 0.005f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        delete object;
        MakeVolume(false);
        // Replaces the light from SetUp. Its x of 1 makes an error in x show, which a light at x =
        // 0 could hide.
        renderer->SetPointLight(3, 1, 5, c.lightZ, 1, 1, 1, 0, 1000);
        // F = 0 without blending leads to entry 10, whose matrix is read below.
        renderer->values.GetValueRef("F") = 0;
        ASSERT_TRUE(renderer->DrawShadowVolume());
        const D3DXMATRIX& m = Fake(10)->matrices["matProjNearPlane"];
        const float light[3] = {1, 5, c.lightZ};
        for (const auto& p : std::vector<std::array<float, 3>>{{0, 0, 5}, {3, -2, 20}, {-4, 1, -5}}) {
            float q[4];
            for (int col = 0; col < 4; ++col)
                q[col] = p[0] * m.m[0][col] + p[1] * m.m[1][col] + p[2] * m.m[2][col] + m.m[3][col];
            // A w near 0 would mean that the line runs parallel to the plane and has no point on
            // it, so the division waits for this check.
            ASSERT_GT(std::fabs(q[3]), 1e-6f);
            // For the light (1, 5, -2) and the point (0, 0, 5), s is -6.995 / 7 = -0.99929. The
            // result should be x = 1 + 0.99929 = 1.99929 and y = 5 + 4.99643 = 9.99643. A negative
            // s means that the plane is on the far side of the light.
            const float x = q[0] / q[3], y = q[1] / q[3], z = q[2] / q[3];
            EXPECT_NEAR(z, planeZ, 1e-3f);
            // On the line from the light through p.
            const float s = (planeZ - light[2]) / (p[2] - light[2]);
            EXPECT_NEAR(x, light[0] + s * (p[0] - light[0]), 1e-3f);
            EXPECT_NEAR(y, light[1] + s * (p[1] - light[1]), 1e-3f);
        }
        // The plane's w is N(L): the light lies on its positive side.
        const float nl = m.m[0][0] + m.m[1][1] + m.m[2][2] + m.m[3][3]; // the trace is 3 (N.L)
        // The quotients above cannot show a wrong sign, since a matrix multiplied by -1 gives the
        // same points. The sign of w is therefore checked by itself.
        EXPECT_GT(nl, 0.0f);
    }
}

// The stage states that DrawObject's restore leaves, last of its calls.
const std::vector<std::string> kRestore = {
    "SetTextureStageState(0, TEXCOORDINDEX, 0)", "SetTextureStageState(1, TEXCOORDINDEX, 1)",
    "SetTextureStageState(1, COLOROP, 1)",       "SetTextureStageState(1, COLORARG1, 2)",
    "SetTextureStageState(1, COLORARG2, 1)",     "SetTextureStageState(1, ALPHAOP, 1)",
    "SetTextureStageState(1, ALPHAARG1, 2)",     "SetTextureStageState(1, ALPHAARG2, 1)"};

bool EndsWithRestore(const std::vector<std::string>& calls) {
    // The size is checked first, because stepping back past the start of a shorter log would be
    // undefined.
    return calls.size() >= kRestore.size() &&
           std::vector<std::string>(calls.end() - kRestore.size(), calls.end()) == kRestore;
}

// Through DrawObject: "H" culls an object behind the near plane farther from
// it than the light (nothing drawn, nothing restored); without "H" it is
// drawn; a light slot never set draws nothing but restores.
TEST_F(ShadowRecordingTest, DrawObjectDrawsAndRestores) {
    struct Case {
        const char* name;
        int h;
        int light;
        int draws;
        bool restored;
    };
    // The last case keeps H = 1 but has no light to compare with, so it takes the way that draws
    // nothing and still restores.
    const Case cases[] = {{"H = 1", 1, 3, 0, false}, {"H = 0", 0, 3, 2, true}, {"light slot never set", 1, 9, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete object;
        MakeVolume(false);
        object->shadowLight = c.light;
        // The light is at z = -7.995, 1 in front of the plane at -8.995. The object below is at
        // -13.995, 5 behind it, so with H set it is culled.
        renderer->SetPointLight(3, 0, 0, -9.0f + 0.005f + 1, 1, 1, 1, 0, 1000);
        D3DXMATRIX world = Translation(0, 0, -9.0f + 0.005f - 5);
        device->SetTransform(D3DTS_WORLD, &world);
        renderer->values.GetValueRef("F") = 0;
        renderer->values.GetValueRef("H") = c.h;
        ASSERT_TRUE(renderer->BeginScene());
        // Cleared after BeginScene, so that its calls do not count as part of the draw.
        D3D8ClearCallLog(device);
        renderer->DrawObject();
        EXPECT_EQ(Draws(), c.draws);
        EXPECT_EQ(EndsWithRestore(D3D8CallLog(device)), c.restored);
        // Closes the scene so that the next case can begin its own.
        renderer->EndFrame();
    }
}

// "H" culls an object behind the near plane farther from it than the light:
// the draw ends at once (false), nothing drawn.
TEST_F(ShadowRecordingTest, BehindTheNearPlaneWithH) {
    struct Case {
        int h;
        bool drawn;
    };
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.h);
        calls.clear();
        delete object;
        MakeVolume(false);
        D3D8ClearCallLog(device);
        // The near plane is at z = -10 + 1.005; the light 1 in front of it,
        // the object 5 behind it.
        renderer->SetPointLight(3, 0, 0, -9.0f + 0.005f + 1, 1, 1, 1, 0, 1000);
        D3DXMATRIX world = Translation(0, 0, -9.0f + 0.005f - 5);
        device->SetTransform(D3DTS_WORLD, &world);
        renderer->values.GetValueRef("F") = 0;
        renderer->values.GetValueRef("H") = c.h;
        // The result tells a cull from an ordinary end: false goes with the case in which
        // DrawObject skips the restore.
        EXPECT_EQ(renderer->DrawShadowVolume(), c.drawn);
        EXPECT_EQ(Draws(), c.drawn ? 2 : 0);
        // A culled volume ends before any effect has begun, so nothing is left open.
        EXPECT_EQ(Began().size(), c.drawn ? 1u : 0u);
    }
}

TEST_F(ShadowRecordingTest, NothingToCountFrom) {
    struct Case {
        const char* name;
        int light;
        bool blended;
        bool dropStream;
    };
    // The slot has to be checked at both ends before the table is read, and a slot within it may
    // still hold no light. All of these end the same way, without a draw.
    const Case cases[] = {
        {"light slot never set", 7, false, false},
        {"light slot below 0", -1, false, false},
        {"light slot past the table", 5000, false, false},
        {"blended without its second stream", 3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        delete object;
        MakeVolume(c.blended);
        object->shadowLight = c.light;
        IDirect3DVertexBuffer8* stream = nullptr;
        // Trades the second stream for null, so the object is still marked as blended but has
        // nothing to blend with.
        if (c.dropStream) std::swap(stream, object->extraStreams[0]);
        D3D8ClearCallLog(device);
        renderer->values.GetValueRef("F") = 1;
        EXPECT_TRUE(renderer->DrawShadowVolume()); // the restore still runs
        EXPECT_TRUE(Began().empty());
        EXPECT_EQ(Draws(), 0);
        // Puts the stream back so that deleting the object releases it. Otherwise the live object
        // count in TearDown would not be 0.
        if (c.dropStream) std::swap(stream, object->extraStreams[0]);
    }
}

// One entry missing: those present are let go, then all five are made again
// from their texts; the real plain depth-pass effect has no "ZNear", which
// changes nothing.
TEST_F(ShadowRecordingTest, MissingEffectMakesAllFiveAgain) {
    // The fake is taken out without a Release and stays with the fixture, so its count is expected
    // to be 0 below.
    renderer->effects[12] = nullptr;
    MakeVolume(false);
    // F = 2 without blending needs entry 12, the one that is missing.
    renderer->values.GetValueRef("F") = 2;
    D3D8ClearCallLog(device);
    EXPECT_TRUE(renderer->DrawShadowVolume());
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(kEntries[k]);
        EXPECT_EQ(fakes[k]->releases, kEntries[k] == 12 ? 0 : 1);
        ASSERT_NE(renderer->effects[kEntries[k]], nullptr);
        // No place may hold any of the fakes, not just its own former one.
        for (RecordingEffect* fake : fakes) EXPECT_NE(renderer->effects[kEntries[k]], fake);
    }
    // The real effects do not write to this log, so the drawing shows only in the device's calls.
    EXPECT_TRUE(Began().empty());
    EXPECT_EQ(Draws(), 2);
    // Made once: the next draw uses them as they are.
    ID3DXEffect* made = renderer->effects[10];
    EXPECT_TRUE(renderer->DrawShadowVolume());
    EXPECT_EQ(renderer->effects[10], made);
    // The device log was not cleared between the two draws, so their calls add up: 2 + 2.
    EXPECT_EQ(Draws(), 4);
}

} // namespace
