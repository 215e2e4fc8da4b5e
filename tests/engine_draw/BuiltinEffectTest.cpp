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

class ShadowTexts : public ::testing::Test {
  protected:
    void SetUp() override {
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
    DWORD Render(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        device->GetRenderState(s, &v);
        return v;
    }
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

// 0 in a cell: the pass leaves that state as it was (the test's marker value).
const DWORD kUnchanged = 0x5A5A;

struct PassRow {
    const char* text;
    const char* name;
    const char* technique;
    UINT pass;
    DWORD cull, zfunc, zenable, clipPlanes, stencilPass, stencilZFail;
};

TEST_F(ShadowTexts, EveryPassSetsTheCountingStates) {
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
        for (D3DRENDERSTATETYPE s : marked)
            device->SetRenderState(s, kUnchanged);
        UINT passes = 0;
        e->Begin(&passes, 0);
        e->Pass(r.pass);
        const DWORD got[6] = {Render(D3DRS_CULLMODE), Render(D3DRS_ZFUNC), Render(D3DRS_ZENABLE),
                              Render(D3DRS_CLIPPLANEENABLE), Render(D3DRS_STENCILPASS), Render(D3DRS_STENCILZFAIL)};
        const DWORD want[6] = {r.cull, r.zfunc, r.zenable, r.clipPlanes, r.stencilPass, r.stencilZFail};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(got[k], want[k]) << r.name << " pass " << r.pass << " state " << k;
        // What every pass of every shadow text sets.
        EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(Render(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
        EXPECT_EQ(Render(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
        EXPECT_EQ(Render(D3DRS_ZWRITEENABLE), 0u);
        EXPECT_EQ(Render(D3DRS_SHADEMODE), static_cast<DWORD>(D3DSHADE_FLAT));
        EXPECT_EQ(Render(D3DRS_STENCILENABLE), 1u);
        EXPECT_EQ(Render(D3DRS_STENCILFUNC), static_cast<DWORD>(D3DCMP_ALWAYS));
        EXPECT_EQ(Render(D3DRS_STENCILFAIL), static_cast<DWORD>(D3DSTENCILOP_KEEP));
        EXPECT_EQ(Render(D3DRS_STENCILREF), 1u);
        EXPECT_EQ(Render(D3DRS_STENCILMASK), 0xFFFFFFFFu);
        EXPECT_EQ(Render(D3DRS_STENCILWRITEMASK), 0xFFFFFFFFu);
        DWORD op = 0;
        device->GetTextureStageState(0, D3DTSS_COLOROP, &op);
        EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_DISABLE));
        e->End();
        EXPECT_EQ(Render(D3DRS_CULLMODE), kUnchanged);
        EXPECT_EQ(e->Release(), 0u);
    }
}

} // namespace
