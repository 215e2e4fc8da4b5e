// The device's semantics on the recording back end: defaults, resources and
// their lifetimes, locks, device loss and reset, failures, the call record.
#include <gtest/gtest.h>

#include <cstring>

#include "D3D8Device.h"
#include "D3D8Layer.h"
#include "D3D8Objects.h"
#include "d3dx8.h"

namespace {

// Builds the smallest set of presentation parameters the layer accepts, for tests to alter. The
// defaults are relied on elsewhere: the viewport, clear and render-target tests expect a 64 by 32
// back buffer, so changing the size here changes their numbers too. Fields not set below are zero
// from the brace initialiser.
D3DPRESENT_PARAMETERS WindowedParams(UINT w = 64, UINT h = 32) {
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    // A windowed device must use the display's own format; the refused-parameters test swaps this
    // for R5G6B5 and expects creation to fail.
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferCount = 1;
    p.EnableAutoDepthStencil = TRUE;
    // D24S8 carries stencil bits, which the clear test needs because it clears target, depth and
    // stencil in one call.
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    // The clear and full-screen tests read pixels back by locking the back buffer, which Direct3D
    // permits only when this flag was given at creation.
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return p;
}

// Gives each test a fresh device on the recording back end and checks afterwards that nothing is
// left alive. A test must therefore give up the references it took, and a texture or buffer it
// created must have no reference left by the end. Tests that need to change the profile before
// creation use the other fixture, further down.
class RecordingDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        // The back end is chosen before the Direct3D object is made, so that the object and its
        // device are both created under it.
        D3D8UseRecordingBackEnd();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        // A fatal failure in SetUp skips the test body but still runs TearDown, which is why
        // TearDown tests both pointers for null.
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p = WindowedParams();
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
            D3D_OK);
    }
    void TearDown() override {
        if (device) {
            // The device goes first because it holds a reference to the Direct3D object. Released
            // the other way round, the Direct3D object would report 1 and the check below would
            // fail.
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        // Counts live objects of the whole layer, so a texture or surface a test forgot to release
        // shows up here even when both counts above reached 0.
        EXPECT_EQ(D3D8LiveObjectCount(), 0);
        D3D8ResetProfile();
    }
    // Reads one state back. The value is preset to a pattern no test expects, so a getter that
    // reports success without writing its output still fails the comparison in the caller.
    DWORD RenderState(D3DRENDERSTATETYPE s) {
        DWORD v = 0xDEADBEEF;
        EXPECT_EQ(device->GetRenderState(s, &v), D3D_OK);
        return v;
    }
    // Does the same for a texture stage state, with the same preset value to expose an output that
    // was not written.
    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s) {
        DWORD v = 0xDEADBEEF;
        EXPECT_EQ(device->GetTextureStageState(stage, s, &v), D3D_OK);
        return v;
    }
    // Both start as null so that TearDown can tell what SetUp managed to create.
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

// Walks a table of states on an untouched device. The depth-test row depends on the fixture: it is
// on because WindowedParams asks for an automatic depth buffer. The two stencil masks and the
// texture factor start with all bits set, not at zero.
TEST_F(RecordingDevice, RenderStatesStartAtTheDocumentedDefaults) {
    struct Row {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Row rows[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE}, // an automatic depth buffer was asked for
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_AMBIENT, 0},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILMASK, 0xFFFFFFFFu},
        {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_CLIPPING, TRUE},
        {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
        {D3DRS_COLORWRITEENABLE, 0x0F},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
        {D3DRS_WRAP0, 0},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    };
    // The state's name is added to the message, since a bare mismatch of two numbers would not
    // tell which row failed.
    for (const Row& r : rows)
        EXPECT_EQ(RenderState(r.state), r.value) << D3D8RenderStateName(r.state);
}

TEST_F(RecordingDevice, StageStatesStartAtTheDocumentedDefaults) {
    // Stage 0 starts active and stages 1 to 7 start disabled, so an untouched device draws with
    // one texture. The remaining states checked here are alike on the eight stages, apart from the
    // coordinate index.
    for (DWORD stage = 0; stage < 8; ++stage) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(StageState(stage, D3DTSS_COLOROP), stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        EXPECT_EQ(StageState(stage, D3DTSS_ALPHAOP), stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
        EXPECT_EQ(StageState(stage, D3DTSS_COLORARG1), D3DTA_TEXTURE);
        EXPECT_EQ(StageState(stage, D3DTSS_COLORARG2), D3DTA_CURRENT);
        EXPECT_EQ(StageState(stage, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
        EXPECT_EQ(StageState(stage, D3DTSS_ALPHAARG2), D3DTA_CURRENT);
        // By default a stage reads the texture coordinate set of its own number: stage 3 reads set
        // 3.
        EXPECT_EQ(StageState(stage, D3DTSS_TEXCOORDINDEX), stage);
        EXPECT_EQ(StageState(stage, D3DTSS_ADDRESSU), D3DTADDRESS_WRAP);
        EXPECT_EQ(StageState(stage, D3DTSS_ADDRESSV), D3DTADDRESS_WRAP);
        EXPECT_EQ(StageState(stage, D3DTSS_MAGFILTER), D3DTEXF_POINT);
        EXPECT_EQ(StageState(stage, D3DTSS_MINFILTER), D3DTEXF_POINT);
        EXPECT_EQ(StageState(stage, D3DTSS_MIPFILTER), D3DTEXF_NONE);
    }
}

// Here empty means identity matrices, a viewport over the whole back buffer and no lights known to
// the device.
TEST_F(RecordingDevice, TransformsViewportAndLightsStartEmpty) {
    D3DMATRIX m;
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
        ASSERT_EQ(device->GetTransform(t, &m), D3D_OK);
        for (int r = 0; r < 4; ++r) {
            // Exact comparison is fine here, because an identity matrix holds only 0 and 1 and no
            // arithmetic is involved.
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
        }
    }
    D3DVIEWPORT8 v;
    ASSERT_EQ(device->GetViewport(&v), D3D_OK);
    EXPECT_EQ(v.X, 0u);
    EXPECT_EQ(v.Y, 0u);
    // Nobody has set a viewport yet; 64 by 32 comes from the back buffer size in WindowedParams.
    EXPECT_EQ(v.Width, 64u);
    EXPECT_EQ(v.Height, 32u);
    EXPECT_EQ(v.MinZ, 0.0f);
    EXPECT_EQ(v.MaxZ, 1.0f);
    D3DLIGHT8 light;
    // A light index that was neither set nor enabled is an error to read, not a default light.
    // This must run before the enabling below, which brings such an entry into being.
    EXPECT_EQ(device->GetLight(0, &light), D3DERR_INVALIDCALL);
    // Switching on a light that was never set makes the default light.
    ASSERT_EQ(device->LightEnable(5, TRUE), D3D_OK);
    ASSERT_EQ(device->GetLight(5, &light), D3D_OK);
    // The light made by enabling is white and directional, shining along positive z. Index 5 works
    // without lights 0 to 4 existing.
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(light.Diffuse.r, 1.0f);
    EXPECT_EQ(light.Direction.z, 1.0f);
    // Starts as FALSE so that the TRUE expected below can only have come from the call.
    BOOL on = FALSE;
    ASSERT_EQ(device->GetLightEnable(5, &on), D3D_OK);
    EXPECT_TRUE(on);
}

TEST_F(RecordingDevice, InvalidArgumentsFailWithoutChangingState) {
    // The count of states is used as an index just outside the accepted ones.
    EXPECT_EQ(device->SetRenderState(D3DRS_STATE_COUNT, 1), D3DERR_INVALIDCALL);
    // Stages run from 0 to 7, so 8 is the first one out of range, here and in the SetTexture call
    // below. That call is refused even though a null texture is a valid value for unbinding.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(D3DTS_WORLD, nullptr), D3DERR_INVALIDCALL);
    // X plus width is 65 on a target 64 pixels wide. One pixel too many is enough for refusal; the
    // viewport is not clipped to fit.
    const D3DVIEWPORT8 tooWide{0, 0, 65, 32, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&tooWide), D3DERR_INVALIDCALL);
    // Shader handles have their lowest bit set, while vertex format codes are even. An odd value
    // such as 3 is therefore looked up as a handle, and none has been created.
    EXPECT_EQ(device->SetVertexShader(3), D3DERR_INVALIDCALL); // no such shader
    EXPECT_EQ(device->GetRenderState(D3DRS_ZENABLE, nullptr), D3DERR_INVALIDCALL);
    // Starts as a non-null dummy so that the check below proves a failed creation writes null to
    // the output. A caller that ignores the result then holds null and not a stray pointer.
    IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_EQ(device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
    EXPECT_EQ(t, nullptr);
    // The height, format and pool match requests that succeed elsewhere; the width of 4096 is what
    // gets this one refused.
    EXPECT_EQ(device->CreateTexture(4096, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
              D3DERR_INVALIDCALL);
    // A depth format is not accepted for a plain managed texture.
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
    // Render targets live in the default pool only.
    EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t),
              D3DERR_INVALIDCALL);
}

TEST_F(RecordingDevice, TextureLevelsAndLocks) {
    IDirect3DTexture8* t = nullptr;
    // A level count of 0 asks for the full chain. The larger side decides its length: 256 halves
    // eight times before reaching 1, which makes nine levels numbered 0 to 8.
    ASSERT_EQ(device->CreateTexture(256, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 9u); // 256x64 down to 1x1
    D3DSURFACE_DESC desc;
    ASSERT_EQ(t->GetLevelDesc(2, &desc), D3D_OK);
    // Each level halves both sides, so level 2 is 256 / 4 = 64 by 64 / 4 = 16.
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 16u);
    ASSERT_EQ(t->GetLevelDesc(8, &desc), D3D_OK);
    // The shorter side reaches 1 at level 6 and must stay there while the width goes on halving to
    // 1 at level 8.
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(t->GetLevelDesc(9, &desc), D3DERR_INVALIDCALL);

    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // The pitch is in bytes: 256 pixels of four bytes give 1024, with no padding between rows.
    EXPECT_EQ(locked.Pitch, 256 * 4);
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL); // already locked
    // Byte 5 belongs to the second pixel of row 0. It lies outside the rectangle locked next, so
    // finding it again shows that the second lock maps the texture's own storage and not a copy of
    // the rectangle.
    static_cast<BYTE*>(locked.pBits)[5] = 0x7F;
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // Locks and unlocks must pair up exactly; a surplus unlock is an error and not ignored.
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);

    // The members are left, top, right and bottom, with right and bottom exclusive: columns 4 to 7
    // of row 2.
    const RECT part{4, 2, 8, 3};
    ASSERT_EQ(t->LockRect(0, &locked, &part, D3DLOCK_READONLY), D3D_OK);
    // The returned pointer addresses the rectangle's first pixel. Stepping back two rows of 1024
    // bytes and four pixels of four bytes, 2064 bytes in total, gives the start of the level.
    const BYTE* whole = static_cast<const BYTE*>(locked.pBits) - 2 * 256 * 4 - 4 * 4;
    EXPECT_EQ(whole[5], 0x7F); // the same memory, offset to the rectangle
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // The right edge of 257 passes the width of 256 by one. The whole lock is refused; the
    // rectangle is not trimmed.
    const RECT outside{250, 0, 257, 1};
    EXPECT_EQ(t->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->Release(), 0u);
}

TEST_F(RecordingDevice, BuffersLockWithinTheirLength) {
    IDirect3DVertexBuffer8* vb = nullptr;
    // 96 bytes hold four vertices, since format 0x142 takes 24 bytes each: position 12, colour 4,
    // one coordinate pair 8.
    ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK); // 0: the whole buffer
    ASSERT_NE(data, nullptr);
    std::memset(data, 1, 96);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    // Offset 72 plus 48 bytes ends at 120, past the 96 available. The pointer still holds the
    // address from the earlier lock, so the null expected next shows that a failed lock clears it.
    EXPECT_EQ(vb->Lock(72, 48, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    // The refused lock did not leave the buffer locked, so there is nothing to unlock.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 96u);
    EXPECT_EQ(desc.FVF, 0x142u);

    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    // Naming the full length of 12 bytes is as valid as passing 0, and the extra lock flag is
    // accepted.
    ASSERT_EQ(ib->Lock(0, 12, &data, D3DLOCK_NOSYSLOCK), D3D_OK);
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    IDirect3DIndexBuffer8* refused = nullptr;
    // An index buffer must have an index format; a colour format is refused and no object is
    // handed out.
    EXPECT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &refused),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
}

// Shows that two things keep a resource alive: the caller's reference count and the device's
// binding. Only the first is visible in what Release returns, and the object dies when both are
// gone.
TEST_F(RecordingDevice, ABoundResourceLivesUntilUnbound) {
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
    EXPECT_EQ(t->Release(), 0u); // no reference of the caller's is left
    IDirect3DBaseTexture8* back = nullptr;
    // GetTexture adds a reference for the caller, so the count goes from 0 back to 1 and has to be
    // released again. That release returns 0 without destroying the texture, because stage 0 still
    // binds it.
    ASSERT_EQ(device->GetTexture(0, &back), D3D_OK);
    EXPECT_EQ(back, t); // but the device still holds it
    EXPECT_EQ(back->GetLevelCount(), 1u);
    EXPECT_EQ(back->Release(), 0u);
    // The caller's count is already 0, so ending the binding is what kills the texture.
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    // Now it is gone: calls through the old pointer fail instead of crashing.
    EXPECT_EQ(t->GetLevelCount(), 0u);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Counting does not revive a dead object: Release and AddRef both answer 0, and binding it
    // again below is refused.
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(t->AddRef(), 0u);
    EXPECT_EQ(device->SetTexture(0, t), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDevice, ManyTexturesComeAndGo) {
    // Far more than the layer keeps of dead objects: the oldest are freed.
    IDirect3DTexture8* last = nullptr;
    // The textures alternate between stages 0 and 1, so each stays alive until the one two rounds
    // later replaces it. At most two are bound at a time, while the number of dead ones keeps
    // growing.
    for (int i = 0; i < 6000; ++i) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
        // The texture has to be bound before it is released. In the other order the release would
        // kill it, and SetTexture refuses a dead texture.
        ASSERT_EQ(device->SetTexture(i % 2, t), D3D_OK);
        ASSERT_EQ(t->Release(), 0u);
        last = t;
    }
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    // The last texture, number 5999, sits on stage 1 because its number is odd. Clearing stage 1
    // second makes it the most recent to die, which the next check depends on.
    ASSERT_EQ(device->SetTexture(1, nullptr), D3D_OK);
    EXPECT_EQ(last->GetLevelCount(), 0u); // the latest dead one still answers
    EXPECT_EQ(D3D8LiveObjectCount(), 4);  // the device, its two swap-chain surfaces, Direct3D
}

TEST_F(RecordingDevice, StatesCanBeKeptAndPutBack) {
    // Saving and restoring are not part of the Direct3D interface, so the test goes through the
    // layer's own implementation class.
    d3d8::DeviceImpl* impl = d3d8::AsDevice(device);
    ASSERT_NE(impl, nullptr);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    // Held by value, as a snapshot: the changes that follow must not show through in it.
    const d3d8::DeviceState kept = impl->State();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // Enabling light 2 creates it, which gives the restore something to take away and not just
    // values to overwrite.
    device->LightEnable(2, TRUE);
    impl->RestoreState(kept);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    // This state was untouched when the snapshot was taken, so it must return to its default. A
    // restore that put back only the states set before the snapshot would miss it.
    EXPECT_EQ(RenderState(D3DRS_SHADEMODE), static_cast<DWORD>(D3DSHADE_GOURAUD));
    EXPECT_EQ(StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_ADD));
    BOOL on = FALSE;
    // Light 2 was unknown at the time of the snapshot, so after the restore it is unknown again
    // and not merely switched off.
    EXPECT_EQ(device->GetLightEnable(2, &on), D3DERR_INVALIDCALL);
}

// A surface level has no count of its own. Creation makes the shared count 1, GetSurfaceLevel
// makes it 2, releasing the texture leaves 1, and releasing the level ends both objects.
TEST_F(RecordingDevice, SurfaceLevelsShareTheirTexturesCount) {
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 2, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(1, &level), D3D_OK);
    EXPECT_EQ(t->Release(), 1u); // the level's reference keeps the texture
    D3DSURFACE_DESC desc;
    ASSERT_EQ(level->GetDesc(&desc), D3D_OK);
    // Level 1 of a 16-pixel texture is 8 wide, so the surface describes its own level and not the
    // top one. The format is taken over unchanged.
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(level->Release(), 0u);
    EXPECT_EQ(level->GetDesc(&desc), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDevice, ClearFillsTheBackBufferWithinTheViewport) {
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // Clears the full 64 by 32 area first, which works because the viewport has not been narrowed
    // yet. The colour is 0x000A141E: 10, 20 and 30 in hexadecimal with alpha 0.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                            D3DCOLOR_ARGB(0, 10, 20, 30), 1.0f, 0),
              D3D_OK);
    const D3DVIEWPORT8 left{0, 0, 16, 32, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&left), D3D_OK);
    // These are corner coordinates, x1, y1, x2, y2, with the far edges exclusive. Cut to the
    // 16-pixel viewport, columns 8 to 39 of row 4 shrink to columns 8 to 15.
    const D3DRECT rect{8, 4, 40, 5};
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF112233u, 1.0f, 0), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Reads a pixel through the current lock, so it may be used only until the unlock below. Rows
    // are stepped by the pitch reported by the lock, and the copy avoids reading a DWORD through a
    // byte pointer.
    auto pixel = [&](int x, int y) {
        DWORD p;
        std::memcpy(&p, static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + 4 * x, 4);
        return p;
    };
    // The unused top byte keeps the 0 of the clear colour, since this reads raw memory and not an
    // unpacked colour.
    EXPECT_EQ(pixel(0, 0), 0x000A141Eu);
    EXPECT_EQ(pixel(8, 4), 0xFF112233u);
    // The four checks around the edge fix the limits: 15 is the last column inside the viewport,
    // 16 the first outside, and row 5 is already past the rectangle.
    EXPECT_EQ(pixel(15, 4), 0xFF112233u);
    EXPECT_EQ(pixel(16, 4), 0x000A141Eu); // outside the viewport
    EXPECT_EQ(pixel(8, 5), 0x000A141Eu);
    ASSERT_EQ(back->UnlockRect(), D3D_OK);
    EXPECT_EQ(back->Release(), 1u); // the device keeps its own
    // A rectangle count of 1 with no rectangles is refused; it does not fall back to a full clear.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDevice, SceneCallsPairUpAndPresentOutsideAScene) {
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The refused second call leaves the first scene open, so the single EndScene below still
    // matches it.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Two presents were tried but only the one outside the scene succeeded; refused calls are not
    // counted.
    EXPECT_EQ(D3D8GetCounters(device).presents, 1u);
}

// Matches vertex format 0x144 in memory: four position floats, the colour at byte 16 and one
// coordinate pair at byte 20, 28 bytes in total. The order and size of the members must stay as
// they are, because the draw reads them as raw bytes.
struct QuadVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};

TEST_F(RecordingDevice, DrawsCheckTheirBuffersAndIndices) {
    IDirect3DVertexBuffer8* vb = nullptr;
    // Four vertices of 24 bytes, numbered 0 to 3. The draws below are chosen to end exactly at
    // this limit or one past it.
    ASSERT_EQ(device->CreateVertexBuffer(4 * 24, 0, 0x142, D3DPOOL_MANAGED, &vb), D3D_OK);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    WORD* indices = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<BYTE**>(&indices), 0), D3D_OK);
    // Two triangles that make a quad from the four vertices, using up the six indices.
    const WORD good[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(indices, good, sizeof(good));
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(0x142), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, 24), D3D_OK);
    ASSERT_EQ(device->SetIndices(ib, 0), D3D_OK);

    // The shader, stream and indices are already in place, so the missing scene is what is left to
    // refuse the draw.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL); // no scene
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    // Two triangles starting at index 3 need indices 3 to 8, but the buffer ends at 5.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    // One triangle from vertex 2 needs vertices 2, 3 and 4, and 4 does not exist.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), D3DERR_INVALIDCALL); // past the end
    // A fan of two triangles needs 2 + 2 = 4 vertices, which just fits. As a list, the same two
    // triangles would need six.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    // An index past the end of the vertex buffer is refused, not read.
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<BYTE**>(&indices), 0), D3D_OK);
    // The fifth index changes from 2 to 4. The indices are checked when drawing, so an edit made
    // after the buffer was bound is noticed.
    indices[4] = 4;
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // The base of 1 is added to each index. The single triangle below uses 0, 1, 2 and so reaches
    // vertices 1, 2, 3, which fit, and it stops before the altered index.
    EXPECT_EQ(device->SetIndices(ib, 1), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);

    // Drawing from the caller's memory leaves stream 0 unset.
    QuadVertex quad[4] = {};
    // The format has to match QuadVertex before its memory is handed to the draw; the one set
    // earlier describes vertices of 24 bytes.
    ASSERT_EQ(device->SetVertexShader(0x144), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(QuadVertex)), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    // A stride of 16 is smaller than the 28 bytes the format needs per vertex.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 16), D3DERR_INVALIDCALL);
    // A count whose vertex count overflows 32 bits is refused too.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0x55555556u, quad, sizeof(QuadVertex)),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The successful draws are the indexed quad, the fan, the triangle with base 1 and the fan
    // from caller memory. Refused draws leave the counter alone.
    EXPECT_EQ(D3D8GetCounters(device).draws, 4u);
    EXPECT_EQ(vb->Release(), 0u);
    // The device still binds the index buffer, and its last release destroys it only once that
    // binding is gone.
    ASSERT_EQ(device->SetIndices(nullptr, 0), D3D_OK);
    EXPECT_EQ(ib->Release(), 0u);
}

TEST_F(RecordingDevice, DrawsWithReleasedBuffersFailCleanly) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, 0, 0x142, D3DPOOL_MANAGED, &vb), D3D_OK);
    // The buffer was not bound, so this release destroys it at once. The pointer stays usable for
    // calls that are expected to fail.
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(device->SetStreamSource(0, vb, 24), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetVertexShader(0x142), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The dead buffer was refused as a stream, so stream 0 is still empty. The indexed draw below
    // lacks an index buffer as well.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, 24), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    BYTE* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    // As with a live buffer, a failed lock leaves a null pointer in the output.
    EXPECT_EQ(data, nullptr);
}

// Follows a device from lost, to ready for reset, to working again. Each step is observed through
// TestCooperativeLevel, as a program's own recovery loop would do.
TEST_F(RecordingDevice, LostDeviceRecoversThroughReset) {
    IDirect3DTexture8* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    // One texture from each pool, because they fare differently: the managed one may be kept
    // through the reset, the default-pool one must be released first.
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
        D3D_OK);
    // Moved off its default of TRUE, so that the check after the reset can tell whether the states
    // were put back.
    ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);

    D3D8LoseDevice(device);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Differs from the original 64 by 32 so that the new viewport and back buffer can be told from
    // the old ones.
    D3DPRESENT_PARAMETERS p = WindowedParams(80, 40);
    // While the device is lost, a reset is refused as lost; the device has to be regained first.
    EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
    // Drawing and clearing go on silently while the device is lost.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    D3D8RegainDevice(device);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A default-pool resource still held makes the reset fail.
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    // The refused reset changes nothing, so the program can release what it still holds and try
    // again with the same parameters.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(target->Release(), 0u);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // States are back at their defaults; managed resources survive.
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
    // The viewport is set again from the new back buffer, and does not keep its old 64 by 32.
    D3DVIEWPORT8 v;
    ASSERT_EQ(device->GetViewport(&v), D3D_OK);
    EXPECT_EQ(v.Width, 80u);
    EXPECT_EQ(v.Height, 40u);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 80u);
    back->Release();
    // The managed texture still answers through the pointer obtained before the loss.
    EXPECT_EQ(managed->GetLevelCount(), 1u);
    EXPECT_EQ(managed->Release(), 0u);
}

// Switches to a texture and back, as a program does when rendering to a texture, and checks that
// the viewport follows the target each time.
TEST_F(RecordingDevice, RenderTargetsSwitchWithTheirViewport) {
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
        D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    IDirect3DSurface8* savedColour = nullptr;
    IDirect3DSurface8* savedDepth = nullptr;
    // The current pair is fetched before the switch, so that it can be put back afterwards. Both
    // calls give the caller references, which are released further down.
    ASSERT_EQ(device->GetRenderTarget(&savedColour), D3D_OK);
    ASSERT_EQ(device->GetDepthStencilSurface(&savedDepth), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(level, depth), D3D_OK);
    D3DVIEWPORT8 v;
    ASSERT_EQ(device->GetViewport(&v), D3D_OK);
    // Changing the target sets the viewport to its full size, 16 wide here, without a SetViewport
    // call.
    EXPECT_EQ(v.Width, 16u);
    // The depth buffer must cover the target.
    EXPECT_EQ(device->SetRenderTarget(savedColour, depth), D3DERR_INVALIDCALL);
    // Default-pool textures cannot be locked.
    D3DLOCKED_RECT locked;
    EXPECT_EQ(level->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetRenderTarget(savedColour, savedDepth), D3D_OK);
    ASSERT_EQ(device->GetViewport(&v), D3D_OK);
    // Going back widens the viewport to the whole back buffer again. A program that had set a
    // smaller viewport would need to set it anew after the switch.
    EXPECT_EQ(v.Width, 64u);
    savedColour->Release();
    savedDepth->Release();
    // The level shares the texture's count, so 1 is the reference still held through the texture
    // pointer.
    EXPECT_EQ(level->Release(), 1u);
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(depth->Release(), 0u);
    // With both gone, a reset can go ahead.
    D3DPRESENT_PARAMETERS p = WindowedParams();
    EXPECT_EQ(device->Reset(&p), D3D_OK);
}

// Compares the log text exactly, so any change to how calls are printed has to be matched here.
TEST_F(RecordingDevice, CallRecordPrintsEachCall) {
    // Empties the log first, so that it holds just the four calls below and nothing from creating
    // the device.
    D3D8ClearCallLog(device);
    // Depth testing is on already, and the call is logged all the same: the record shows calls
    // made, not changes of state.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTexture(0, nullptr);
    device->LightEnable(3, FALSE);
    // States print by name without their prefix, values print as plain numbers, so D3DTOP_ADD
    // appears as 7, and a null texture prints as null.
    const std::vector<std::string> expected = {"SetRenderState(ZENABLE, 1)",
                                               "SetTextureStageState(1, COLOROP, 7)", "SetTexture(0, null)",
                                               "LightEnable(3, 0)"};
    EXPECT_EQ(D3D8CallLog(device), expected);
}

// Tweening blends two poses of a mesh. Stream 0 carries the first position and normal with the
// coordinates, stream 1 the second position and normal, so the two poses can come from different
// buffers.
TEST_F(RecordingDevice, VertexShaderDeclarationsForTweening) {
    const DWORD declaration[] = {D3DVSD_STREAM(0),
                                 D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2),
                                 D3DVSD_STREAM(1),
                                 D3DVSD_REG(D3DVSDE_POSITION2, D3DVSDT_FLOAT3),
                                 D3DVSD_REG(D3DVSDE_NORMAL2, D3DVSDT_FLOAT3),
                                 D3DVSD_END()};
    DWORD handle = 0;
    // The null function asks for a declaration alone, to be used with the fixed-function pipeline
    // and not with shader code.
    ASSERT_EQ(device->CreateVertexShader(declaration, nullptr, &handle, 0), D3D_OK);
    EXPECT_EQ(handle & 1u, 1u); // never mistaken for a vertex format
    ASSERT_EQ(device->SetVertexShader(handle), D3D_OK);
    // Deletes the shader while it is the current one. The device falls back to 0, meaning no
    // shader, and does not keep a handle to something gone.
    ASSERT_EQ(device->DeleteVertexShader(handle), D3D_OK);
    // Starts as 1 so that the 0 expected below must have been written by the call.
    DWORD current = 1;
    ASSERT_EQ(device->GetVertexShader(&current), D3D_OK);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(device->DeleteVertexShader(handle), D3DERR_INVALIDCALL);
    // This declaration does end with D3DVSD_END. It has a normal but no position, and creation
    // refuses it.
    const DWORD noEnd[] = {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3), D3DVSD_END()};
    EXPECT_EQ(device->CreateVertexShader(noEnd, nullptr, &handle, 0), D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------------------
// Creation and the capability profile.
class Creation : public ::testing::Test {
  protected:
    // Only the back end is chosen here. The tests create Direct3D themselves, since several must
    // change the profile beforehand.
    void SetUp() override { D3D8UseRecordingBackEnd(); }
    void TearDown() override {
        EXPECT_EQ(D3D8LiveObjectCount(), 0);
        // The profile is shared by the whole layer, so without this one test's changes would carry
        // over into the next.
        D3D8ResetProfile();
    }
};

TEST_F(Creation, WrongVersionOrMissingDirect3DGivesNull) {
    EXPECT_EQ(Direct3DCreate8(120), nullptr);
    // The profile is returned by reference, so the assignment changes the layer itself. With the
    // right version passed below, this flag alone causes the null.
    D3D8GetProfile().direct3DAvailable = false;
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
}

// Plays through the usual fallback: a program tries the hardware device, is refused, and then asks
// for the reference one.
TEST_F(Creation, FailingHardwareDeviceLeavesTheReferenceDevice) {
    D3D8GetProfile().hardwareDeviceFails = true;
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p = WindowedParams();
    // A non-null dummy, so that the null check proves the failed call wrote its output.
    IDirect3DDevice8* device = reinterpret_cast<IDirect3DDevice8*>(1);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    // The flag blocks only the hardware type; the same parameters work for the reference device.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(Creation, BadPresentationParametersAreRefused) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    IDirect3DDevice8* device = nullptr;
    struct Row {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each makes one change to good parameters, or none where the creation flags are what is
        // wrong.
        void (*change)(D3DPRESENT_PARAMETERS&);
        DWORD behaviour;
    };
    const Row rows[] = {
        {"no depth format", [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_UNKNOWN; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {"windowed format unlike the display",
         [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_R5G6B5; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {"full screen size not listed",
         [](D3DPRESENT_PARAMETERS& p) {
             p.Windowed = FALSE;
             // 1000 by 700 is not among the display modes. In a window the size is not tied to
             // that list, so the row also has to turn windowed mode off.
             p.BackBufferWidth = 1000;
             p.BackBufferHeight = 700;
         },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {"two kinds of vertex processing", [](D3DPRESENT_PARAMETERS&) {},
         D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING},
        {"no kind of vertex processing", [](D3DPRESENT_PARAMETERS&) {}, D3DCREATE_FPU_PRESERVE},
    };
    for (const Row& r : rows) {
        // Starts afresh for each row, so that one row's change cannot cause the next row's
        // refusal.
        D3DPRESENT_PARAMETERS p = WindowedParams();
        r.change(p);
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, r.behaviour, &p, &device), D3DERR_INVALIDCALL)
            << r.what;
        EXPECT_EQ(device, nullptr) << r.what;
    }
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(Creation, ProfileDecidesCapsFormatsAndModes) {
    // The changes go in before Direct3D is created, so that the object is made under the altered
    // profile.
    D3D8Profile& profile = D3D8GetProfile();
    profile.maxTextureWidth = 256;
    profile.maxSimultaneousTextures = 1;
    profile.dot3 = false;
    profile.vertexShaderVersion = D3DVS_VERSION(2, 0);
    profile.pixelShaderVersion = D3DPS_VERSION(1, 4);
    profile.depthFormats = {D3DFMT_D16};
    profile.displayModeFails = true;
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 256u);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 1u);
    EXPECT_EQ(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3, 0u);
    // A version code is a marker in the upper half with the major and minor numbers in the two
    // lower bytes: 2.0 gives 0x0200 and 1.4 gives 0x0104. Vertex and pixel shaders differ in the
    // marker.
    EXPECT_EQ(caps.VertexShaderVersion, 0xFFFE0200u);
    EXPECT_EQ(caps.PixelShaderVersion, 0xFFFF0104u);
    // D24S8 was dropped when the depth list was replaced by D16 alone, which passes the same check
    // below.
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                     D3DRTYPE_TEXTURE, D3DFMT_R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    D3DDISPLAYMODE mode;
    // Only the query for the current mode fails; counting and listing the modes below still work.
    EXPECT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(d3d->GetAdapterModeCount(0), 6u);
    ASSERT_EQ(d3d->EnumAdapterModes(0, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    // Six modes are numbered 0 to 5, so 6 is the first index out of range.
    EXPECT_EQ(d3d->EnumAdapterModes(0, 6, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(Creation, FullScreenDeviceInAListedMode) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p = WindowedParams(800, 600);
    p.Windowed = FALSE;
    // Full screen may use a 16-bit format although the display is not in it; in a window the same
    // format is refused.
    p.BackBufferFormat = D3DFMT_R5G6B5;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    // A 16-bit depth buffer has no stencil to clear.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // The same clear without stencil goes through, so the refusal above came from the stencil
    // flag.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // 800 pixels of two bytes each.
    EXPECT_EQ(locked.Pitch, 1600);
    // Opaque red is 0xFFFF0000. Its red byte keeps the top five bits, 31, shifted up by 11 to give
    // 0xF800.
    EXPECT_EQ(static_cast<WORD*>(locked.pBits)[0], 0xF800); // red in 5:6:5
    back->UnlockRect();
    back->Release();
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

// Covers which object keeps which alive: a device holds its Direct3D object, but a texture does
// not hold its device.
TEST_F(Creation, TheDeviceKeepsTheDirect3DObject) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p = WindowedParams();
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    // The caller's reference is gone and the 1 left is the device's. The Direct3D object dies with
    // the device, which the fixture confirms by finding no live objects.
    EXPECT_EQ(d3d->Release(), 1u);
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    // Returns 0 although the texture is still alive.
    EXPECT_EQ(device->Release(), 0u);
    // A resource that outlives its device answers, but cannot reach it.
    IDirect3DDevice8* owner = nullptr;
    EXPECT_EQ(t->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL); // the released device is dead
}

// ---------------------------------------------------------------------------
// D3DX matrices.
TEST(D3DXMath, ProductInverseAndPerspective) {
    // Listed row by row. The matrix is lower triangular, so its determinant is the product of the
    // diagonal: 2 * 3 * 4 * 1 = 24.
    const float values[16] = {2, 0, 0, 0, 0, 3, 0, 0, 1, 5, 4, 0, 7, -2, 1, 1};
    D3DXMATRIX m(values), inv, product;
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    EXPECT_FLOAT_EQ(det, 24.0f);
    D3DXMatrixMultiply(&product, &m, &inv);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    }
    // The output may be one of the inputs.
    D3DXMatrixMultiply(&m, &m, &inv);
    EXPECT_NEAR(m._11, 1.0f, 1e-5f);
    D3DXMATRIX singular{};
    // A matrix of zeros has determinant 0 and no inverse, which is reported by returning null.
    EXPECT_EQ(D3DXMatrixInverse(&inv, &det, &singular), nullptr);

    D3DXMATRIX p;
    // The view angle is a quarter turn, so the vertical scale is 1 / tan(45 degrees) = 1, and the
    // aspect ratio of 2 halves it horizontally. Depth scale is 11 / (11 - 1) = 1.1, and the offset
    // is minus the near distance times that.
    D3DXMatrixPerspectiveFovLH(&p, 1.5707964f, 2.0f, 1.0f, 11.0f);
    EXPECT_NEAR(p._11, 0.5f, 1e-6f);
    EXPECT_NEAR(p._22, 1.0f, 1e-6f);
    EXPECT_NEAR(p._33, 1.1f, 1e-6f);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_NEAR(p._43, -1.1f, 1e-6f);
    // A point on the near plane gets depth 0, one on the far plane depth 1.
    for (float z : {1.0f, 11.0f}) {
        // At z = 1 this gives (1.1 - 1.1) / 1 = 0, and at z = 11 it gives (12.1 - 1.1) / 11 = 1.
        const float clipZ = z * p._33 + p._43, clipW = z * p._34;
        EXPECT_NEAR(clipZ / clipW, z == 1.0f ? 0.0f : 1.0f, 1e-6f);
    }
}

TEST(D3DXEffectCreation, IsNotAvailableYetAndSaysSo) {
    // A non-null dummy again, so that the null expected below shows the failing call clears its
    // output.
    ID3DXEffect* effect = reinterpret_cast<ID3DXEffect*>(1);
    EXPECT_TRUE(FAILED(D3DXCreateEffect(nullptr, "x", 1, &effect, nullptr)));
    EXPECT_EQ(effect, nullptr);
}

// ---------------------------------------------------------------------------
// Vertex formats: the codes the engine's draw objects use, and the size and
// element offsets decoded from their bits.
TEST(VertexFormats, DecodeToTheEnginesLayouts) {
    struct Row {
        DWORD fvf;
        UINT stride;
        // Byte offsets from the start of a vertex, with -1 for an element the format lacks.
        int normal, diffuse, tex0, tex1;
    };
    // Taking 0x142 as an example: the position fills bytes 0 to 11, the colour starts at 12 and
    // one coordinate pair at 16, ending at 24. In 0x114E, five blend values of four bytes follow
    // the position, so the colour starts at 12 + 20 = 32. Rows with more than two coordinate sets
    // check the further ones only through the stride.
    const Row rows[] = {
        {0x142, 24, -1, 12, 16, -1},  {0x42, 16, -1, 12, -1, -1},   {0x144, 28, -1, 16, 20, -1},
        {0x242, 32, -1, 12, 16, 24},  {0x112, 32, 12, -1, 24, -1},  {0x342, 40, -1, 12, 16, 24},
        {0x252, 44, 12, 24, 28, 36},  {0x452, 60, 12, 24, 28, 36},  {0x114E, 44, -1, 32, 36, -1},
        {0x104E, 36, -1, 32, -1, -1}, {0x124E, 52, -1, 32, 36, 44}, {0x111E, 52, 32, -1, 44, -1},
        {0x134E, 60, -1, 32, 36, 44}, {0x125E, 64, 32, 44, 48, 56}, {0x145E, 80, 32, 44, 48, 56},
    };
    for (const Row& r : rows) {
        const d3d8::VertexLayout l = d3d8::DecodeFvf(r.fvf);
        // Prints the code in hexadecimal, as the table writes it, so a failure can be matched to
        // its row.
        SCOPED_TRACE(testing::Message() << std::hex << r.fvf);
        EXPECT_TRUE(l.valid);
        EXPECT_EQ(l.stride, r.stride);
        EXPECT_EQ(l.normal, r.normal);
        EXPECT_EQ(l.diffuse, r.diffuse);
        EXPECT_EQ(l.tex[0], r.tex0);
        EXPECT_EQ(l.tex[1], r.tex1);
    }
    const d3d8::VertexLayout blended = d3d8::DecodeFvf(0x114E);
    // The format has five blend values, but the last holds four packed byte indices and is not a
    // weight, which leaves four.
    EXPECT_EQ(blended.weights, 4);
    EXPECT_TRUE(blended.lastBetaUByte4);
    // 0x144 has a four-float position already in screen space, unlike the three-float one of
    // 0x142.
    EXPECT_TRUE(d3d8::DecodeFvf(0x144).transformed);
    // The colour and texture bits alone are not enough for a valid vertex.
    EXPECT_FALSE(d3d8::DecodeFvf(0x140).valid); // no position
}

TEST(PixelFormats, PackAndUnpackColours) {
    struct Row {
        D3DFORMAT format;
        D3DCOLOR colour;
        DWORD packed;
        // What unpacking returns, which differs from the input wherever the format drops bits or
        // has no alpha.
        D3DCOLOR back;
    };
    // In R5G6B5, 0xFF, 0x80 and 0x40 become 31, 32 and 8, packed as 0xF800 + 0x0400 + 8 = 0xFC08.
    // Widening gives 0xFF, 0x82 and 0x42, so full brightness survives while the lower values shift
    // slightly. Formats without alpha unpack as opaque, even where the stored top byte is 0, and
    // X1R5G5B5 is packed with its spare bit set.
    const Row rows[] = {
        {D3DFMT_A8R8G8B8, 0x80FF8040u, 0x80FF8040u, 0x80FF8040u},
        {D3DFMT_X8R8G8B8, 0x00FF8040u, 0x00FF8040u, 0xFFFF8040u},
        {D3DFMT_R5G6B5, 0xFFFF8040u, 0xFC08u, 0xFFFF8242u},
        {D3DFMT_X1R5G5B5, 0xFFFF8040u, 0xFE08u, 0xFFFF8442u},
        {D3DFMT_A4R4G4B4, 0x80FF8040u, 0x8F84u, 0x88FF8844u},
    };
    for (const Row& r : rows) {
        BYTE pixel[4] = {};
        d3d8::PackColour(r.format, r.colour, pixel);
        DWORD packed = 0;
        // Only the format's own bytes are copied, two for the 16-bit formats. The value starts at
        // 0 so that its upper half compares clean.
        std::memcpy(&packed, pixel, d3d8::DescribeFormat(r.format).bytesPerPixel);
        EXPECT_EQ(packed, r.packed) << r.format;
        EXPECT_EQ(d3d8::UnpackColour(r.format, pixel), r.back) << r.format;
    }
}

} // namespace
