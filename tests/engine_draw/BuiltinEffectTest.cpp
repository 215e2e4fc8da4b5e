// The built-in shadow texts: every one is taken by the effect runtime at its
// length without the terminating zero, and its passes set the stencil and
// render states the shadow drawing relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3d8/D3D8Layer.h"
#include "d3d8/d3dx8.h"
#include "engine/BuiltinEffects.h"

namespace {

// Creates the built-in effects on a Direct3D 8 device over the recording back end and checks them
// from three sides: the techniques and passes they hold, the states each shadow pass leaves on the
// device, and the technique picked first under four capability profiles. The first two tests share
// the fixture's device, made anew for each test. The last one makes its own device for each
// profile, because it sets the profile before creation. The table of texts serves both the
// technique count and the profile test, which finds its rows by name.
class ShadowTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        // Chosen before Direct3DCreate8, so that the device below is made on it; no window handle
        // is given anywhere.
        D3D8UseRecordingBackEnd();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p{};
        p.Windowed = TRUE;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferWidth = p.BackBufferHeight = 16;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
    }
    // Googletest calls this even when an ASSERT in SetUp failed, hence the null checks. The device
    // goes before the interface that made it, and a count above zero means that a test kept a
    // reference. Live objects are counted only after both are gone.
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
    // Asks the device rather than the effect, so the tests see what a pass really applied.
    DWORD Render(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        device->GetRenderState(s, &v);
        return v;
    }
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

// The text is kept in four pieces that parse only when joined in this order. Making the first a
// std::string turns each + into an append.
std::string ThreeLight() {
    return std::string(ThreeLightEffect1) + ThreeLightEffect2 + ThreeLightEffect3 + ThreeLightEffect4;
}

// The length of passes is also the expected number of techniques, and entry i belongs to the
// technique numbered i above the first. For LightmapBump, {1, 2, 1, 2, 1, 1} means T0 to T5, with
// two passes in T1 and T3.
struct TextRow {
    const char* name;
    std::string text;
    std::vector<UINT> passes; // of T0, T1, ... in order (the first named as the text names it)
    const char* firstTechnique;
};

// The names are keys: the rows of the profile test must spell them the same way.
std::vector<TextRow> AllTexts() {
    return {
        {"EnvMap", EnvMapEffect, {1, 2}, "T0"},
        {"EnvMapTwoLights", EnvMapTwoLightsEffect, {1, 2}, "T0"},
        {"TwoTextureModMod", TwoTextureModModEffect, {1, 2}, "T0"},
        {"TwoTextureModAdd", TwoTextureModAddEffect, {1, 2}, "T0"},
        {"TwoTextureAddMod", TwoTextureAddModEffect, {1, 2}, "T0"},
        {"TwoTextureAddAdd", TwoTextureAddAddEffect, {1, 2}, "T0"},
        {"LightmapBump", LightmapBumpEffect, {1, 2, 1, 2, 1, 1}, "T0"},
        {"LightmapBumpLights", LightmapBumpLightsEffect, {1, 2, 1, 2, 1}, "T0"},
        {"ThreeLight", ThreeLight(), {2, 2, 1, 1, 2, 1, 2, 1}, "T0"},
        {"ShadowNearPlane", ShadowNearPlaneEffect, {2}, "T0"},
        {"ShadowDepthPass", ShadowDepthPassEffect, {2}, "T0"},
        {"ShadowNearPlaneBlend", ShadowNearPlaneBlendEffect, {2}, "T1"},
        {"ShadowDepthFail", ShadowDepthFailEffect, {2}, "T0"},
        {"ShadowDepthFailBlend", ShadowDepthFailBlendEffect, {2}, "T0"},
    };
}

TEST_F(ShadowTexts, EveryBuiltInTextIsTakenWithItsTechniques) {
    for (const TextRow& r : AllTexts()) {
        ID3DXEffect* e = nullptr;
        ID3DXBuffer* errors = nullptr;
        ASSERT_EQ(D3DXCreateEffect(device, r.text.data(), static_cast<UINT>(r.text.size()), &e, &errors), D3D_OK)
            << r.name << ": " << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        D3DXEFFECT_DESC d;
        e->GetDesc(&d);
        EXPECT_EQ(d.Techniques, r.passes.size()) << r.name;
        // Takes the single digit after the T: "T1" gives 1, so the only technique of
        // ShadowNearPlaneBlend is asked for as T1 and not T0.
        const int first = r.firstTechnique[1] - '0';
        for (size_t i = 0; i < r.passes.size(); ++i) {
            const std::string name = "T" + std::to_string(first + static_cast<int>(i));
            D3DXTECHNIQUE_DESC t;
            ASSERT_EQ(e->GetTechniqueDesc(name.c_str(), &t), D3D_OK) << r.name << " " << name;
            EXPECT_EQ(t.Passes, r.passes[i]) << r.name << " " << name;
        }
        EXPECT_EQ(e->Release(), 0u);
    }
}

// 0 in a cell: the pass leaves that state as it was (the test's marker value).
const DWORD kUnchanged = 0x5A5A;

// The values expected on the device once the pass has run. A clipPlanes of 0 is a value the pass
// must set; only kUnchanged means that it leaves the state alone.
struct PassRow {
    const char* text;
    const char* name;
    const char* technique;
    UINT pass;
    DWORD cull, zfunc, zenable, clipPlanes, stencilPass, stencilZFail;
};

TEST_F(ShadowTexts, EveryPassSetsTheCountingStates) {
    // The two passes of a text cull opposite faces and move the stencil in opposite directions, so
    // that entering and leaving a shadow volume cancel out. The depth-fail texts count where the
    // depth test fails and keep the value where it passes; the others do the reverse.
    const PassRow rows[] = {
        {ShadowNearPlaneEffect, "near plane", "T0", 0, D3DCULL_CCW, D3DCMP_LESS, kUnchanged, 0, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP},
        {ShadowNearPlaneEffect, "near plane", "T0", 1, D3DCULL_CW, D3DCMP_LESS, kUnchanged, 0, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP},
        {ShadowDepthPassEffect, "depth pass", "T0", 0, D3DCULL_CCW, kUnchanged, kUnchanged, kUnchanged, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP},
        {ShadowDepthPassEffect, "depth pass", "T0", 1, D3DCULL_CW, D3DCMP_LESS, kUnchanged, kUnchanged, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP},
        {ShadowNearPlaneBlendEffect, "near plane blend", "T1", 0, D3DCULL_CW, D3DCMP_LESS, kUnchanged, kUnchanged, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP},
        {ShadowNearPlaneBlendEffect, "near plane blend", "T1", 1, D3DCULL_CCW, D3DCMP_LESS, kUnchanged, kUnchanged, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP},
        {ShadowDepthFailEffect, "depth fail", "T0", 0, D3DCULL_CCW, kUnchanged, TRUE, kUnchanged, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR},
        {ShadowDepthFailEffect, "depth fail", "T0", 1, D3DCULL_CW, kUnchanged, TRUE, kUnchanged, D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR},
        {ShadowDepthFailBlendEffect, "depth fail blend", "T0", 0, D3DCULL_CCW, kUnchanged, TRUE, kUnchanged, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR},
        {ShadowDepthFailBlendEffect, "depth fail blend", "T0", 1, D3DCULL_CW, kUnchanged, TRUE, kUnchanged, D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR},
    };
    // Same order as got and want below, so the state number in a failure message is an index into
    // this list: 3 is the clip planes.
    const D3DRENDERSTATETYPE marked[] = {D3DRS_CULLMODE, D3DRS_ZFUNC, D3DRS_ZENABLE, D3DRS_CLIPPLANEENABLE,
                                         D3DRS_STENCILPASS, D3DRS_STENCILZFAIL};
    for (const PassRow& r : rows) {
        ID3DXEffect* e = nullptr;
        ID3DXBuffer* errors = nullptr;
        ASSERT_EQ(D3DXCreateEffect(device, r.text, static_cast<UINT>(std::strlen(r.text)), &e, &errors), D3D_OK)
            << r.name << ": " << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        D3DXTECHNIQUE_DESC t;
        ASSERT_EQ(e->FindNextValidTechnique(nullptr, &t), D3D_OK) << r.name;
        EXPECT_STREQ(t.Name, r.technique) << r.name;
        EXPECT_EQ(t.Passes, 2u) << r.name;
        e->SetTechnique(t.Index);
        // The markers go in before Begin, which saves the state that End brings back. Set any
        // later, they would not be what the check after End finds.
        for (D3DRENDERSTATETYPE s : marked)
            device->SetRenderState(s, kUnchanged);
        UINT passes = 0;
        e->Begin(&passes, 0);
        // Pass 1 is applied without pass 0 before it, so its row shows what that pass sets by
        // itself.
        e->Pass(r.pass);
        const DWORD got[6] = {Render(D3DRS_CULLMODE), Render(D3DRS_ZFUNC), Render(D3DRS_ZENABLE),
                              Render(D3DRS_CLIPPLANEENABLE), Render(D3DRS_STENCILPASS), Render(D3DRS_STENCILZFAIL)};
        const DWORD want[6] = {r.cull, r.zfunc, r.zenable, r.clipPlanes, r.stencilPass, r.stencilZFail};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(got[k], want[k]) << r.name << " pass " << r.pass << " state " << k;
        // What every pass of every shadow text sets.
        EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 1u);
        // Zero times the source plus one times the destination leaves the colour buffer as it was.
        // With depth writes off too, drawing a volume changes only the stencil.
        EXPECT_EQ(Render(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
        EXPECT_EQ(Render(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
        EXPECT_EQ(Render(D3DRS_ZWRITEENABLE), 0u);
        EXPECT_EQ(Render(D3DRS_SHADEMODE), static_cast<DWORD>(D3DSHADE_FLAT));
        EXPECT_EQ(Render(D3DRS_STENCILENABLE), 1u);
        // The stencil test cannot fail, so the depth test alone decides between the pass and the
        // depth-fail operation.
        EXPECT_EQ(Render(D3DRS_STENCILFUNC), static_cast<DWORD>(D3DCMP_ALWAYS));
        EXPECT_EQ(Render(D3DRS_STENCILFAIL), static_cast<DWORD>(D3DSTENCILOP_KEEP));
        EXPECT_EQ(Render(D3DRS_STENCILREF), 1u);
        EXPECT_EQ(Render(D3DRS_STENCILMASK), 0xFFFFFFFFu);
        EXPECT_EQ(Render(D3DRS_STENCILWRITEMASK), 0xFFFFFFFFu);
        // D3DTOP_DISABLE is not 0, so a read that writes nothing would fail the check.
        DWORD op = 0;
        device->GetTextureStageState(0, D3DTSS_COLOROP, &op);
        EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_DISABLE));
        e->End();
        // End has put back the marker that the pass overwrote, so the shadow states do not leak
        // into later drawing.
        EXPECT_EQ(Render(D3DRS_CULLMODE), kUnchanged);
        EXPECT_EQ(e->Release(), 0u);
    }
}

} // namespace

namespace {

// Capabilities copied into the layer's profile before a device is created.
struct Profile {
    DWORD pixel;
    DWORD stages;
    bool dot3;
};

// The first technique each text's device can run, per capability profile:
// ps.1.4 with eight stages; four stages with dot-3; two without; one.
TEST(BuiltInTechniques, ValidTechniqueFollowsEachProfile) {
    const Profile profiles[4] = {{D3DPS_VERSION(1, 4), 8, true},
                                 {D3DPS_VERSION(0, 0), 4, true},
                                 {D3DPS_VERSION(0, 0), 2, false},
                                 {D3DPS_VERSION(0, 0), 1, false}};
    // A null from searches from the first technique. A named one is itself a candidate: ThreeLight
    // from T3 gives T3 on the first profile and, where T3 cannot run, T4 on the second. The index
    // into expected is the index into profiles.
    struct Row {
        const char* name;
        const char* from;
        const char* expected[4];
    };
    // Weaker profiles fall through to later techniques: LightmapBump goes from T0 to T3, one step
    // per profile, while the shadow texts keep the same technique on all four.
    const Row rows[] = {
        {"EnvMap", nullptr, {"T0", "T0", "T0", "T1"}},
        {"EnvMapTwoLights", nullptr, {"T0", "T0", "T0", "T1"}},
        {"TwoTextureModMod", nullptr, {"T0", "T0", "T0", "T1"}},
        {"TwoTextureModAdd", nullptr, {"T0", "T0", "T0", "T1"}},
        {"TwoTextureAddMod", nullptr, {"T0", "T0", "T0", "T1"}},
        {"TwoTextureAddAdd", nullptr, {"T0", "T0", "T0", "T1"}},
        {"LightmapBump", nullptr, {"T0", "T1", "T2", "T3"}},
        {"LightmapBumpLights", nullptr, {"T0", "T1", "T2", "T3"}},
        {"ThreeLight", nullptr, {"T0", "T4", "T5", "T6"}},
        {"ThreeLight", "T7", {"T7", "T7", "T7", "T7"}},
        {"ThreeLight", "T3", {"T3", "T4", "T5", "T6"}},
        {"ShadowNearPlane", nullptr, {"T0", "T0", "T0", "T0"}},
        {"ShadowDepthPass", nullptr, {"T0", "T0", "T0", "T0"}},
        {"ShadowNearPlaneBlend", nullptr, {"T1", "T1", "T1", "T1"}},
        {"ShadowDepthFail", nullptr, {"T0", "T0", "T0", "T0"}},
        {"ShadowDepthFailBlend", nullptr, {"T0", "T0", "T0", "T0"}},
    };
    const std::vector<TextRow> texts = AllTexts();
    for (int p = 0; p < 4; ++p) {
        D3D8UseRecordingBackEnd();
        // Set before the interface and the device are made, so that the device never exists under
        // another profile.
        D3D8GetProfile().pixelShaderVersion = profiles[p].pixel;
        D3D8GetProfile().maxSimultaneousTextures = profiles[p].stages;
        D3D8GetProfile().dot3 = profiles[p].dot3;
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_FLIP;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferWidth = pp.BackBufferHeight = 16;
        IDirect3DDevice8* device = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        for (const Row& r : rows) {
            // Compares contents, since equal literals need not share an address. A misspelled row
            // name leaves the pointer null and stops the test at the assertion.
            const TextRow* text = nullptr;
            for (const TextRow& t : texts)
                if (std::string(t.name) == r.name) text = &t;
            ASSERT_NE(text, nullptr);
            ID3DXEffect* e = nullptr;
            ASSERT_EQ(D3DXCreateEffect(device, text->text.data(), static_cast<UINT>(text->text.size()), &e, nullptr),
                      D3D_OK);
            D3DXTECHNIQUE_DESC t;
            ASSERT_EQ(e->FindNextValidTechnique(r.from, &t), D3D_OK) << r.name << " profile " << p;
            EXPECT_STREQ(t.Name, r.expected[p]) << r.name << " from " << (r.from ? r.from : "start") << " profile "
                                                << p;
            // Must come before the device is released, whose count is expected to reach zero.
            e->Release();
        }
        EXPECT_EQ(device->Release(), 0u);
        EXPECT_EQ(d3d->Release(), 0u);
        // Clears this round's settings, so that neither the next profile nor a later test inherits
        // them.
        D3D8ResetProfile();
    }
}

} // namespace
