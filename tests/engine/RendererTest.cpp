// The renderer on the recording back end: the device calls of the engine
// state switch, the frame, device creation and its failures, device loss and
// reset. No display is needed: SDL runs its dummy video driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

#include "d3d8/D3D8Layer.h"
#include "engine/Renderer.h"
#include "RecordingVideo.h"

namespace {

// Builds the text the recording log is expected to hold, so names and separators must match the
// log's own form exactly. The value is a DWORD: a negative argument such as DWORD(-5) prints as
// 4294967291, not as -5.
std::string RS(D3DRENDERSTATETYPE state, DWORD value) {
    return std::string("SetRenderState(") + D3D8RenderStateName(state) + ", " + std::to_string(value) + ")";
}

// Same scheme as RS, with the stage number first. Whole strings are compared later, so a changed
// space or comma here fails each row that uses it.
std::string TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    return "SetTextureStageState(" + std::to_string(stage) + ", " + D3D8StageStateName(state) + ", " +
           std::to_string(value) + ")";
}

// Comparing from position 0 also works for a text shorter than the prefix: it then compares
// unequal instead of throwing, so an empty text gives false for a non-empty prefix.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The calls whose method name is one of `methods`, in order.
std::vector<std::string> Calls(IDirect3DDevice8* device, const std::vector<std::string>& methods) {
    // Keeps the log's order, because the tests check the sequence of calls as well as their
    // presence.
    std::vector<std::string> kept;
    for (const std::string& call : D3D8CallLog(device)) {
        for (const std::string& method : methods) {
            // The added "(" makes this a match of the whole method name. Without it "SetTexture"
            // would also pick up calls of "SetTextureStageState".
            if (StartsWith(call, method + "(")) {
                kept.push_back(call);
                // One match is enough: a call is kept once even if its method is listed twice.
                break;
            }
        }
    }
    return kept;
}

// Counts over whatever the log holds at that moment, so a test that wants just the calls of one
// step has to clear the log before that step.
int CountCalls(IDirect3DDevice8* device, const std::string& method) {
    return int(Calls(device, {method}).size());
}

// Each test gets its own fixture object with the video started and no renderer. A test either
// opens one through Open, stores its own in the member, or uses locals and leaves the member null.
class RendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        StartRecordingVideo();
        // An ASSERT that fails in the helper leaves just the helper, so the failure has to be
        // asked for here. Anything added below is then skipped. googletest does not run the test
        // body after a fatal failure in SetUp, but TearDown still runs.
        if (HasFatalFailure()) return;
    }
    void TearDown() override {
        // The helper takes the pointer by reference and sets it to null after deleting. It also
        // expects zero live device objects, so local renderers must have released theirs by the
        // end of the test body.
        EndRecordingVideo(renderer);
    }
    // Opens a 640 x 480 window and stores the renderer in the member, which TearDown deletes. An
    // earlier renderer must be deleted first, since the pointer is simply overwritten.
    CRenderer* Open(bool stencil = false) {
        renderer = new CRenderer;
        // Set before the opening because it is a request: InitWindowed reads it and puts back
        // whether a stencil was really obtained.
        renderer->hasStencil = stencil ? 1 : 0;
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function
        // returning a pointer cannot do. Callers that need the device check it themselves.
        EXPECT_EQ(renderer->InitWindowed(640, 480, 3), 1);
        // The calls made while opening are dropped, so a test sees what it causes itself. After a
        // failed opening there is no device to clear.
        if (renderer->device) D3D8ClearCallLog(renderer->device);
        return renderer;
    }

    // Owned by the fixture. A test that deletes it early must set it to null, or TearDown would
    // delete it a second time.
    CRenderer* renderer = nullptr;
};

// The methods whose calls the state switch rows are compared on.
const std::vector<std::string> kStateMethods = {"SetRenderState", "SetTextureStageState", "SetTexture",
                                                "SetMaterial",    "SetRenderTarget",      "SetViewport"};

// One SetState call with the device calls and the named value it should lead to. The rows run one
// after the other on the same renderer, so a row may depend on what earlier ones left behind.
struct StateRow {
    int state;
    int value;
    // Written to the renderer's hasStencil just before the call, without reopening the device.
    bool stencil;
    // The exact calls in their exact order, limited to the methods in kStateMethods. An empty list
    // means that none of those methods may be called.
    std::vector<std::string> calls;
    // Named values expected afterwards ("" when none).
    const char* name;
    // Compared just when the name is not empty; the 0 in rows without a name has no meaning.
    int expected;
};

// The order of the rows is part of the test. The row {6, 7} makes no calls and expects "N" to be
// 2, which is what {6, 58} before it stored; a row put between them that changes "N" would break
// it.
std::vector<StateRow> StateRows() {
    // Short names for the table. As DWORDs they appear in the expected text as 1 and 0.
    const DWORD T = TRUE, F = FALSE;
    // Shared by two rows. The second use is there to set "U" back to 0 before {12, 23}, which then
    // expects no STENCILZFAIL call, while {12, 22} ran with "U" at 1 and does expect one.
    const std::vector<std::string> mode19 = {RS(D3DRS_ALPHABLENDENABLE, T),
                                             RS(D3DRS_SRCBLEND, D3DBLEND_ZERO),
                                             RS(D3DRS_DESTBLEND, D3DBLEND_ONE),
                                             RS(D3DRS_STENCILFUNC, D3DCMP_ALWAYS),
                                             RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP),
                                             RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP),
                                             RS(D3DRS_ZENABLE, T),
                                             RS(D3DRS_ZWRITEENABLE, F),
                                             RS(D3DRS_STENCILENABLE, T),
                                             RS(D3DRS_SHADEMODE, D3DSHADE_FLAT)};
    // Some rows stand on either side of a limit. State 12 takes 2000 as a stencil reference of
    // 1000, but 2001 gives reference 1 and an EQUAL test. State 35 keeps 7, while 0 and 16 both
    // give 1. State 21 passes 200 and even -5 on as the alpha reference, but 260, 264 and 265
    // select a compare function or the alpha test switch, and 300 does nothing.
    return {
        {1, 0, false, {RS(D3DRS_ZENABLE, F), RS(D3DRS_ZWRITEENABLE, F)}, "Q", 0},
        {1, 265, false, {RS(D3DRS_ZENABLE, F), RS(D3DRS_ZWRITEENABLE, F)}, "Q", 265},
        {1, 264, false, {RS(D3DRS_ZENABLE, T), RS(D3DRS_ZWRITEENABLE, T)}, "Q", 264},
        {1, 17, false, {RS(D3DRS_ZWRITEENABLE, F)}, "Q", 17},
        {1, 257, false, {RS(D3DRS_ZFUNC, D3DCMP_GREATER)}, "", 0},
        {1, 262, false, {RS(D3DRS_ZFUNC, D3DCMP_NOTEQUAL)}, "", 0},
        {1, 263, false, {}, "Q", 263},
        {1, 266, false, {RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL)}, "", 0},
        {1, 99, false, {}, "Q", 99},
        {2, 1, false, {}, "", 0},
        {4, 0, false, {RS(D3DRS_CULLMODE, D3DCULL_NONE)}, "", 0},
        {4, 4, false, {RS(D3DRS_CULLMODE, D3DCULL_CW)}, "P", 0},
        {4, 5, false, {RS(D3DRS_CULLMODE, D3DCULL_CCW)}, "P", 1},
        {5,
         0,
         false,
         {"SetTexture(0, null)", "SetTexture(1, null)", TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
          TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)},
         "",
         0},
        {5,
         81,
         false,
         {TSS(0, D3DTSS_COLOROP, D3DTOP_ADD), TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
          TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
          TSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE)},
         "",
         0},
        {5, 82, false, {RS(D3DRS_WRAP0, 3), RS(D3DRS_WRAP1, 3)}, "", 0},
        {5, 83, false, {RS(D3DRS_WRAP0, 0), RS(D3DRS_WRAP1, 0)}, "", 0},
        {6, 0, false, {RS(D3DRS_ALPHABLENDENABLE, F)}, "N", 0},
        {6,
         1,
         false,
         {RS(D3DRS_ALPHABLENDENABLE, T), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
          RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)},
         "N",
         0},
        {6,
         18,
         false,
         {RS(D3DRS_ALPHABLENDENABLE, T), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
          RS(D3DRS_DESTBLEND, D3DBLEND_ONE)},
         "N",
         1},
        // 49 leaves "N" as it was (1 from 18).
        {6,
         49,
         false,
         {RS(D3DRS_ALPHABLENDENABLE, T), RS(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR),
          RS(D3DRS_DESTBLEND, D3DBLEND_ZERO)},
         "N",
         1},
        {6,
         58,
         false,
         {RS(D3DRS_ALPHABLENDENABLE, T), RS(D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA),
          RS(D3DRS_DESTBLEND, D3DBLEND_SRCALPHA)},
         "N",
         2},
        {6, 7, false, {}, "N", 2},
        {7, 8, false, {}, "Y", 1},
        {7, 12, false, {}, "Z", 0},
        {7, 15, false, {}, "X", 1},
        {7, 67, false, {}, "W", 1},
        {8, 36, false, {}, "M", 1},
        {8, 37, false, {}, "M", 0},
        // Pass modes: with a stencil and without.
        {9,
         20,
         false,
         {RS(D3DRS_SRCBLEND, D3DBLEND_ONE), RS(D3DRS_DESTBLEND, D3DBLEND_ZERO), RS(D3DRS_ZENABLE, T),
          RS(D3DRS_ZWRITEENABLE, T), RS(D3DRS_STENCILENABLE, F), RS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)},
         "J",
         20},
        {9,
         35,
         false,
         {RS(D3DRS_ALPHABLENDENABLE, T), RS(D3DRS_SRCBLEND, D3DBLEND_ZERO), RS(D3DRS_DESTBLEND, D3DBLEND_ONE),
          RS(D3DRS_ZWRITEENABLE, T)},
         "J",
         35},
        {9, 19, false, {}, "J", 19},
        {9, 19, true, mode19, "U", 0},
        {9,
         34,
         true,
         {RS(D3DRS_ALPHABLENDENABLE, T), RS(D3DRS_SRCBLEND, D3DBLEND_ZERO), RS(D3DRS_DESTBLEND, D3DBLEND_ONE),
          RS(D3DRS_STENCILFUNC, D3DCMP_ALWAYS), RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE),
          RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP), RS(D3DRS_ZENABLE, T), RS(D3DRS_ZWRITEENABLE, F),
          RS(D3DRS_STENCILENABLE, T), RS(D3DRS_SHADEMODE, D3DSHADE_FLAT)},
         "U",
         1},
        // Without a stencil only "J" changes: "U" keeps the 1 of the row above.
        {9, 34, false, {}, "U", 1},
        {9,
         21,
         true,
         {RS(D3DRS_ZENABLE, T), RS(D3DRS_ZWRITEENABLE, F), RS(D3DRS_STENCILENABLE, T),
          RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP), RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP),
          RS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)},
         "J",
         21},
        {9,
         57,
         true,
         {RS(D3DRS_ZENABLE, T), RS(D3DRS_ZWRITEENABLE, T), RS(D3DRS_STENCILENABLE, T),
          RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP), RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP),
          RS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD)},
         "J",
         57},
        {9, 57, false, {}, "J", 57},
        {9, 99, false, {}, "J", 99},
        // The back buffer bound already: only its viewport again.
        {9, 13, false, {"SetViewport("}, "J", 13},
        {10, 1, false, {RS(D3DRS_LIGHTING, T), "SetMaterial(", RS(D3DRS_SPECULARENABLE, T)}, "", 0},
        {10, 0, false, {RS(D3DRS_LIGHTING, F), RS(D3DRS_SPECULARENABLE, F)}, "", 0},
        {11, 3, false, {RS(D3DRS_ZBIAS, 3)}, "", 0},
        {12, 24, false, {}, "", 0},
        {12,
         24,
         true,
         {RS(D3DRS_STENCILREF, 1), RS(D3DRS_STENCILMASK, 0xFFFFFFFF), RS(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF),
          RS(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE), RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)},
         "",
         0},
        {12,
         2000,
         true,
         {RS(D3DRS_STENCILREF, 1000), RS(D3DRS_STENCILMASK, 0xFFFFFFFF),
          RS(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF), RS(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE),
          RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)},
         "",
         0},
        {12,
         2001,
         true,
         {RS(D3DRS_STENCILREF, 1), RS(D3DRS_STENCILFUNC, D3DCMP_EQUAL),
          RS(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE), RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)},
         "",
         0},
        // Pass mode 34 left "U" at 1: ZFAIL too. After pass mode 19 it is 0: no ZFAIL.
        {12,
         22,
         true,
         {RS(D3DRS_STENCILREF, 1), RS(D3DRS_STENCILMASK, 0xFFFFFFFF), RS(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF),
          RS(D3DRS_STENCILPASS, D3DSTENCILOP_INCR), RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP),
          RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR)},
         "",
         0},
        {9, 19, true, mode19, "U", 0},
        {12,
         23,
         true,
         {RS(D3DRS_STENCILREF, 1), RS(D3DRS_STENCILMASK, 0xFFFFFFFF), RS(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF),
          RS(D3DRS_STENCILPASS, D3DSTENCILOP_DECR), RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)},
         "",
         0},
        {12,
         30,
         true,
         {RS(D3DRS_STENCILREF, 1), RS(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL),
          RS(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP), RS(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP)},
         "",
         0},
        {12,
         74,
         true,
         {RS(D3DRS_STENCILREF, 0), RS(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL), RS(D3DRS_STENCILMASK, 0xFFFFFFFF),
          RS(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF), RS(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO),
          RS(D3DRS_STENCILFAIL, D3DSTENCILOP_INCR), RS(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR)},
         "",
         0},
        {12, 999, true, {}, "", 0},
        {13, 1, false, {RS(D3DRS_DITHERENABLE, T)}, "", 0},
        {13, 7, false, {RS(D3DRS_DITHERENABLE, F)}, "", 0},
        {14,
         0,
         false,
         {"SetTexture(0, null)", "SetTexture(1, null)", TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
          TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)},
         "",
         0},
        {14,
         1,
         false,
         {TSS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), TSS(1, D3DTSS_COLORARG2, D3DTA_CURRENT)},
         "",
         0},
        {14, 81, false, {TSS(1, D3DTSS_COLOROP, D3DTOP_ADD)}, "", 0},
        {15, 1, false, {RS(D3DRS_SPECULARENABLE, T)}, "", 0},
        {15, 2, false, {RS(D3DRS_SPECULARENABLE, F)}, "", 0},
        {15,
         54,
         false,
         {RS(D3DRS_SPECULARENABLE, F), RS(D3DRS_LIGHTING, T), "SetMaterial(", RS(D3DRS_SPECULARENABLE, T)},
         "",
         0},
        {16, 51, false, {}, "K", 1},
        {16, 50, false, {}, "K", 0},
        {17, 53, false, {}, "E", 0},
        {18, 54, false, {}, "d", 2},
        {19, 55, false, {}, "e", 1},
        {19, 56, false, {}, "e", 0},
        {21, 200, false, {RS(D3DRS_ALPHAREF, 200)}, "", 0},
        {21, -5, false, {RS(D3DRS_ALPHAREF, DWORD(-5))}, "", 0},
        {21, 260, false, {RS(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL)}, "", 0},
        {21, 264, false, {RS(D3DRS_ALPHATESTENABLE, T)}, "", 0},
        {21, 265, false, {RS(D3DRS_ALPHATESTENABLE, F)}, "", 0},
        {21, 300, false, {}, "", 0},
        {22, 0, false, {}, "R", 0},
        {23, 0x3C00 + 59, false, {}, "b", 1},
        {23, 70, false, {}, "a", 2},
        {23, 0xC00, false, {}, "c", 2},
        {23, 0x4400, false, {}, "c", 3},
        {24, 64, false, {}, "F", 2},
        {24, 79, false, {}, "H", 1},
        {28, 74, false, {}, "L", 3},
        {29, 72, false, {}, "V", 0},
        {30, 1, false, {}, "Stencil : Replace at End", 1},
        {31, 0, false, {RS(D3DRS_CLIPPING, 0)}, "", 0},
        {32, 1, false, {RS(D3DRS_EDGEANTIALIAS, 1)}, "", 0},
        {33, 77, false, {}, "I", 1},
        {34,
         84,
         false,
         {TSS(0, D3DTSS_MIPFILTER, D3DTEXF_NONE), TSS(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR),
          TSS(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR)},
         "",
         0},
        {34,
         87,
         false,
         {TSS(1, D3DTSS_MIPFILTER, D3DTEXF_NONE), TSS(1, D3DTSS_MAGFILTER, D3DTEXF_NONE),
          TSS(1, D3DTSS_MINFILTER, D3DTEXF_NONE)},
         "",
         0},
        {35, 7, false, {}, "B", 7},
        {35, 0, false, {}, "B", 1},
        {35, 16, false, {}, "B", 1},
        {36, 265, false, {}, "PC", 0},
        {0, 1, false, {}, "", 0},
        {37, 1, false, {}, "", 0},
    };
}

} // namespace

TEST_F(RendererTest, StateSwitchRows) {
    // The vector returned by StateRows lives until the loop ends, so the reference to a row stays
    // valid through the body.
    for (const StateRow& row : StateRows()) {
        // The trace names the row in a failure message, which the shared assertions below could
        // not do by themselves.
        SCOPED_TRACE("state " + std::to_string(row.state) + " value " + std::to_string(row.value) +
                     (row.stencil ? " with stencil" : ""));
        // Opens once, in the first round. Later rows go on with the same renderer, as their
        // expected values need.
        if (!renderer) Open();
        ASSERT_NE(renderer->device, nullptr);
        // The device was opened without a stencil; setting the flag by hand tests which branch the
        // state switch takes, not what the device can do.
        renderer->hasStencil = row.stencil ? 1 : 0;
        // Cleared right before the call, so the opening and the rows before do not show up in this
        // row's list.
        D3D8ClearCallLog(renderer->device);
        renderer->SetState(row.state, row.value);
        std::vector<std::string> calls = Calls(renderer->device, kStateMethods);
        // The sizes must agree before the loop, which uses one index for both lists and would run
        // past the end of the shorter expected list.
        ASSERT_EQ(calls.size(), row.calls.size()) << ::testing::PrintToString(calls);
        for (size_t i = 0; i < calls.size(); ++i) {
            // An entry ending with "(" stands for the call with any arguments.
            if (row.calls[i].back() == '(') {
                // Used for SetMaterial and SetViewport, whose arguments are not part of the check.
                EXPECT_TRUE(StartsWith(calls[i], row.calls[i])) << calls[i];
            } else {
                EXPECT_EQ(calls[i], row.calls[i]);
            }
        }
        // The first character of "" is the terminating zero, so rows without a named value skip
        // the check.
        if (*row.name) {
            EXPECT_EQ(renderer->values.GetValue(row.name), row.expected);
        }
    }
}

TEST_F(RendererTest, ProfileAndValueStates) {
    // Never opened, so this test sees the starting values and shows which states work without a
    // device.
    CRenderer r;
    const struct {
        const char* name;
        int value;
    } profile[] = {{"PC", 1}, {"J", 20}, {"D", 256}, {"R", 1}, {"T", 0}, {"e", 1}, {"Pixel Shaders 2.0", 0}};
    // The values a new renderer starts with. Other tests rely on some of them, such as "R" at 1,
    // or "D" at 256 before the device's own limit replaces it.
    for (const auto& entry : profile)
        EXPECT_EQ(r.values.GetValue(entry.name), entry.value) << entry.name;
    // Checked after the lookups above: they found existing names, so the number is still that of
    // the starting table.
    EXPECT_EQ(r.values.count, 32);
    EXPECT_STREQ(r.values.head->record.name, "PC");
    EXPECT_EQ(r.values.GetValue("T32"), kNoValue);
    // This name gets into the table through state 30, as its row in StateRows shows; a new
    // renderer does not have it yet.
    EXPECT_EQ(r.values.GetValue("Stencil : Replace at End"), kNoValue);

    // Value states need no device.
    r.SetState(8, 40);
    // Value 40 stands for three targets; elsewhere in these tests 38 stands for one and 39 for
    // two. No surface is made here, because that waits for the opening.
    EXPECT_EQ(r.renderTargetCount, 3);
    EXPECT_EQ(r.renderTargetsOn, 1);
    // Zero switches the targets off again. The test makes no statement about the count that
    // remains.
    r.SetState(8, 0);
    EXPECT_EQ(r.renderTargetsOn, 0);
    r.SetState(20, 42);
    r.SetState(25, -3);
    r.SetState(26, 8);
    EXPECT_EQ(r.state20Value, 42);
    EXPECT_EQ(r.state25Value, -3);
    EXPECT_EQ(r.state26Value, 8);
    // The pass mode is recorded in "J" even though there is no device to send render states to.
    r.SetState(9, 19);
    EXPECT_EQ(r.values.GetValue("J"), 19);
    r.SetState(23, 0x3C00);
    EXPECT_EQ(r.values.GetValue("c"), 0);

    // Switching batching either way empties it without drawing.
    r.SetState(27, 1);
    // ASSERT, since the steps below pretend that quads are queued and make sense just with a
    // vertex array in place.
    ASSERT_NE(r.quadVertices, nullptr);
    // Set by hand to stand for a queue in use; no vertices are written, which works because
    // nothing may be drawn from it here.
    r.quadCount = 6;
    // Batching is on already. Switching it on again must still empty the queue, from 6 to 0.
    r.SetState(27, 1);
    EXPECT_EQ(r.quadCount, 0);
    r.quadCount = 2;
    // Switching off also gives up the vertex array, so the pointer is null afterwards and not just
    // the count 0.
    r.SetState(27, 0);
    EXPECT_EQ(r.quadVertices, nullptr);
    EXPECT_EQ(r.quadCount, 0);
}

TEST_F(RendererTest, FlushingStatesDrawTheQueuedQuadsFirst) {
    Open();
    // State 12 appears twice: with a stencil it flushes, without one it has nothing to change and
    // leaves the queue alone. State 27 is the odd one: it empties the queue, but without a draw
    // call.
    const struct {
        int state, value;
        bool stencil;
        bool flushes;
    } rows[] = {{4, 0, false, true},  {5, 1, false, true},   {6, 0, false, true},  {9, 20, false, true},
                {10, 0, false, true}, {21, 5, false, true},  {12, 24, true, true}, {12, 24, false, false},
                {1, 1, false, false}, {14, 1, false, false}, {27, 1, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE("state " + std::to_string(row.state));
        // Switches batching on for this round and empties what the last row may have left, such as
        // the quads of a row that does not flush.
        renderer->SetState(27, 1);
        // Has to follow the switch above, which sets the count to 0.
        renderer->quadCount = 2;
        renderer->hasStencil = row.stencil;
        // Cleared after the preparation, so log[0] below is really the first call made by the
        // state under test.
        D3D8ClearCallLog(renderer->device);
        renderer->SetState(row.state, row.value);
        std::vector<std::string> log = D3D8CallLog(renderer->device);
        // One draw call for two queued quads: the queue goes out as a single batch.
        EXPECT_EQ(CountCalls(renderer->device, "DrawPrimitiveUP"), row.flushes ? 1 : 0);
        if (row.flushes) {
            // Guards the access to log[0].
            ASSERT_FALSE(log.empty());
            // The flush has to start before the new state reaches the device, or the queued quads
            // would be drawn with a state set after they were queued. SetVertexShader is the first
            // call of the flush.
            EXPECT_TRUE(StartsWith(log[0], "SetVertexShader(")) << log[0];
        }
    }
}

TEST_F(RendererTest, FrameBeginClearEndPresent) {
    for (bool stencil : {false, true}) {
        SCOPED_TRACE(stencil ? "stencil" : "no stencil");
        Open(stencil);
        // The stencil asked for is also obtained here, so the flags expected of the clear below
        // can depend on the same variable.
        EXPECT_EQ(renderer->hasStencil, stencil ? 1 : 0);
        EXPECT_EQ(renderer->renderTarget, kBackBufferTarget);
        // The client asks for colour mode 3: taken as 24-bit colour.
        EXPECT_EQ(renderer->colourMode, 2);
        EXPECT_EQ(gDefaultRenderer, renderer);
        EXPECT_EQ(gDefaultDevice, renderer->device);
        EXPECT_NE(renderer->backBuffer, nullptr);
        EXPECT_NE(renderer->triangleBuffer, nullptr);
        EXPECT_NE(renderer->blackTexture, nullptr);
        EXPECT_NE(renderer->whiteTexture, nullptr);
        EXPECT_EQ(renderer->viewport.Width, 640u);
        EXPECT_EQ(renderer->viewport.Height, 480u);

        // A value other than 0, so that the check after BeginScene shows a real reset.
        renderer->frameVertexCount = 5;
        ASSERT_TRUE(renderer->BeginScene());
        EXPECT_EQ(renderer->frameVertexCount, 0);
        renderer->ClearFrame();
        renderer->EndFrame();
        renderer->Present();
        // The flags are 1 for the target and 2 for depth, so 3 without a stencil and 7 with one.
        // Clearing a stencil that the depth format lacks is an error in Direct3D, hence the
        // condition.
        DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (stencil ? D3DCLEAR_STENCIL : 0);
        // SetRenderTarget is in the filter although none is expected: a needless switch of target
        // would make the list longer than four.
        std::vector<std::string> frame =
            Calls(renderer->device, {"BeginScene", "Clear", "EndScene", "Present", "SetRenderTarget"});
        ASSERT_EQ(frame.size(), 4u) << ::testing::PrintToString(frame);
        EXPECT_EQ(frame[0], "BeginScene()");
        // The arguments after the flags are colour 0, depth 1 and stencil 0. With a stencil the
        // text starts "Clear(0, null, 7, 0, 1, 0". Just the start is compared, so the end of the
        // text is left open.
        EXPECT_TRUE(StartsWith(frame[1], "Clear(0, null, " + std::to_string(flags) + ", 0, 1, 0"))
            << frame[1];
        EXPECT_EQ(frame[2], "EndScene()");
        EXPECT_TRUE(StartsWith(frame[3], "Present(")) << frame[3];
        std::vector<std::string> stages = Calls(renderer->device, {"SetTextureStageState"});
        // The stage setup made over the whole frame: stage 0 multiplies the texture by the vertex
        // colour, and stage 1 is disabled but still gets its arguments, so a later state that
        // switches its operation on finds them set.
        const std::vector<std::string> expectedStages = {
            TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE), TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
            TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
            TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), TSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
            TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE),  TSS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE),
            TSS(1, D3DTSS_COLORARG2, D3DTA_CURRENT), TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
            TSS(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), TSS(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT)};
        EXPECT_EQ(stages, expectedStages);

        // Released inside the loop, because the next round opens another renderer and the calls
        // without a device below need one that has let go of it.
        renderer->ReleaseVideo();
        EXPECT_EQ(renderer->device, nullptr);
        EXPECT_EQ(renderer->d3d, nullptr);
        EXPECT_EQ(renderer->adapter, -1);
        // Cleared by the release itself, not by the test, so code that uses the default device
        // cannot reach a released one.
        EXPECT_EQ(gDefaultDevice, nullptr);
        // No device: a frame is not begun, and nothing crashes.
        EXPECT_FALSE(renderer->BeginScene());
        renderer->ClearFrame();
        renderer->EndFrame();
        renderer->Present();
        delete renderer;
        // Must be null before the next Open or TearDown, which would otherwise meet a deleted
        // renderer.
        renderer = nullptr;
    }
}

TEST_F(RendererTest, EndFrameRestoresTheBackBuffer) {
    renderer = new CRenderer;
    // Must come before InitWindowed, since the targets are created during the opening from the
    // count set here.
    renderer->SetState(8, 39); // two render targets
    ASSERT_EQ(renderer->InitWindowed(640, 480, 3), 1);
    ASSERT_EQ(renderer->renderTargetsOn, 1);
    // The two targets differ in size, so the viewport check in the loop would notice if one size
    // were used for both.
    EXPECT_EQ(renderer->renderTargetSize[0], 128);
    EXPECT_EQ(renderer->renderTargetSize[1], 256);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NE(renderer->renderTargetTextures[k], nullptr);
        EXPECT_NE(renderer->renderTargetSurfaces[k], nullptr);
        EXPECT_NE(renderer->renderTargetDepths[k], nullptr);
        EXPECT_EQ(renderer->renderTargetViewports[k].Width, UINT(renderer->renderTargetSize[k]));
    }
    // Two were asked for, so the third entry stays empty.
    EXPECT_EQ(renderer->renderTargetTextures[2], nullptr);

    ASSERT_TRUE(renderer->BeginScene());
    renderer->SetState(9, 39);
    EXPECT_EQ(renderer->renderTarget, 39);
    // Set while a render target is bound and null again after EndFrame: it marks that there is
    // something to return to.
    EXPECT_NE(renderer->savedColourSurface, nullptr);
    // A target that was never made is not selected.
    renderer->SetState(9, 45);
    // An unusable choice keeps the target bound before it; it does not fall back to the back
    // buffer.
    EXPECT_EQ(renderer->renderTarget, 39);
    D3D8ClearCallLog(renderer->device);
    // No state is set to leave the target: EndFrame itself has to notice that one is still bound.
    renderer->EndFrame();
    EXPECT_EQ(renderer->renderTarget, kBackBufferTarget);
    EXPECT_EQ(renderer->savedColourSurface, nullptr);
    std::vector<std::string> calls = Calls(renderer->device, {"SetRenderTarget", "SetViewport", "EndScene"});
    // The order matters: first the surfaces, then the viewport that fits them, and EndScene last,
    // so the switch back happens while the scene is still open.
    ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "SetRenderTarget(ptr, ptr)");
    EXPECT_TRUE(StartsWith(calls[1], "SetViewport(0, 0, 640, 480")) << calls[1];
    EXPECT_EQ(calls[2], "EndScene()");
    // With the back buffer bound, EndFrame changes no target.
    ASSERT_TRUE(renderer->BeginScene());
    D3D8ClearCallLog(renderer->device);
    renderer->EndFrame();
    // Follows from the frame before: once the back buffer is restored, a second frame has nothing
    // to undo.
    EXPECT_EQ(CountCalls(renderer->device, "SetRenderTarget"), 0);
}

TEST_F(RendererTest, DeviceCreationFailures) {
    // Each case changes the profile through a lambda without captures, which converts to the plain
    // function pointer stored here. The result is what InitWindowed should return.
    struct Case {
        const char* name;
        void (*setUp)(D3D8Profile&);
        int result;
    } cases[] = {
        {"no Direct3D", [](D3D8Profile& p) { p.direct3DAvailable = false; }, 0},
        {"no display mode", [](D3D8Profile& p) { p.displayModeFails = true; }, 0},
        {"no devices at all",
         [](D3D8Profile& p) {
             p.hardwareDeviceFails = true;
             p.referenceDeviceFails = true;
         },
         0},
        {"reference device only", [](D3D8Profile& p) { p.hardwareDeviceFails = true; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the profile back to its defaults, so that the failure of one case does not carry
        // over into the next.
        D3D8UseRecordingBackEnd();
        c.setUp(D3D8GetProfile());
        CRenderer r;
        EXPECT_EQ(r.InitWindowed(640, 480, 3), c.result);
        if (c.result == 0) {
            // A failed opening has to clean up after itself: no device, no Direct3D object and no
            // adapter number may remain, or the second opening below would take itself for a
            // reopening.
            EXPECT_EQ(r.device, nullptr);
            EXPECT_EQ(r.d3d, nullptr);
            EXPECT_EQ(r.adapter, -1);
            EXPECT_FALSE(r.BeginScene());
            // Once the device can be made, the next opening is a first one again.
            D3D8UseRecordingBackEnd();
            // On the same renderer that has just failed, now with a profile that allows a device.
            EXPECT_EQ(r.InitWindowed(640, 480, 3), 1);
            EXPECT_NE(r.device, nullptr);
        }
        // Reached with an open device in all four cases: either from the second opening, or from
        // the reference device that stood in for the missing hardware one.
        EXPECT_TRUE(r.BeginScene());
        r.EndFrame();
        r.ReleaseVideo();
        // The opening made this local renderer the default one. It is destroyed at the end of the
        // round, so the global must not keep its address.
        gDefaultRenderer = nullptr;
    }
    // Full screen: the same failure leaves no Direct3D object either.
    D3D8UseRecordingBackEnd();
    // Set after the back end is chosen again, because that call resets the profile.
    D3D8GetProfile().hardwareDeviceFails = true;
    D3D8GetProfile().referenceDeviceFails = true;
    CRenderer r;
    EXPECT_EQ(r.InitFullscreen(800, 600, 3), 0);
    EXPECT_EQ(r.d3d, nullptr);
    EXPECT_EQ(r.adapter, -1);
}

TEST_F(RendererTest, VertexProcessingAndCapabilities) {
    // The cases vary the value of state 22 ("R"), the vertex shader version and the kind of
    // opening. Hardware processing is expected where "R" is 1 and the version is at least 2.0:
    // version 1.1 gives 0, while 2.0 and 3.0 give 1.
    struct Case {
        int r;
        DWORD vertexShader;
        bool fullscreen;
        int hardware;
        int t;
    } cases[] = {
        {1, D3DVS_VERSION(1, 1), false, 0, 0}, {1, D3DVS_VERSION(2, 0), false, 1, 1},
        {1, D3DVS_VERSION(3, 0), true, 1, 1},  {0, D3DVS_VERSION(2, 0), false, 0, 7},
        {0, D3DVS_VERSION(2, 0), true, 0, 0},
    };
    for (const Case& c : cases) {
        // The low 16 bits hold the version as major * 256 + minor, so the message shows 257 for
        // 1.1 and 512 for 2.0.
        SCOPED_TRACE("R " + std::to_string(c.r) + " version " + std::to_string(c.vertexShader & 0xFFFF) +
                     (c.fullscreen ? " full screen" : " window"));
        D3D8UseRecordingBackEnd();
        // A reference into the back end: the changes below must be made before the opening, which
        // reads the capabilities.
        D3D8Profile& profile = D3D8GetProfile();
        profile.vertexShaderVersion = c.vertexShader;
        profile.maxSimultaneousTextures = 1;
        profile.dot3 = false;
        profile.pixelShaderVersion = D3DPS_VERSION(1, 4);
        profile.maxTextureWidth = 512;
        profile.mipmapLodBias = false;
        CRenderer r;
        r.SetState(22, c.r);
        // 7 is a mark that no opening would write. With "R" at 0 it survives in a window but
        // becomes 0 in full screen, so "left alone" can be told from "set to 0".
        r.values.GetValueRef("T") = 7;
        ASSERT_EQ(c.fullscreen ? r.InitFullscreen(800, 600, 3) : r.InitWindowed(640, 480, 3), 1);
        // A global that outlives the renderer. The cases go from 0 to 1 and back to 0, so a value
        // left from the round before would be noticed.
        EXPECT_EQ(gHardwareVertexProcessing, c.hardware);
        EXPECT_EQ(r.values.GetValue("T"), c.t);
        // The texture width limit of 512 from the profile replaces the starting value of 256.
        EXPECT_EQ(r.values.GetValue("D"), 512);
        EXPECT_EQ(r.values.GetValue("S"), 0);
        // One simultaneous texture is not enough for multitexturing, so this is 0 whatever else
        // the device can do.
        EXPECT_EQ(gCapMultiTexture, 0);
        EXPECT_EQ(gCapDot3, 0);
        EXPECT_EQ(gCapPixelShader14, 1);
        r.ReleaseVideo();
        gDefaultRenderer = nullptr;
    }
}

TEST_F(RendererTest, ResetAfterDeviceLossForBothProfiles) {
    // Both ways of processing vertices go through the same loss and recovery, since the device is
    // created differently for each.
    for (DWORD version : {D3DVS_VERSION(1, 1), D3DVS_VERSION(2, 0)}) {
        SCOPED_TRACE(version == D3DVS_VERSION(1, 1) ? "software vertex processing"
                                                    : "mixed vertex processing");
        D3D8UseRecordingBackEnd();
        D3D8GetProfile().vertexShaderVersion = version;
        renderer = new CRenderer;
        renderer->SetState(8, 38); // one render target
        ASSERT_EQ(renderer->InitWindowed(640, 480, 3), 1);
        EXPECT_EQ(gHardwareVertexProcessing, version == D3DVS_VERSION(2, 0) ? 1 : 0);
        renderer->SetPointLight(3, 1, 2, 3, 0.5f, 0.5f, 0.5f, 0.1f, 100);
        // Light 3 is enabled and light 5 below is not. The two lead to different calls when the
        // lights are restored.
        renderer->EnableLight(3);
        renderer->SetDirectionalLight(5, 0, -2, 0, 1, 1, 1);
        // The device object stays the same through loss and reset, so this pointer can be used for
        // the log and for the loss itself.
        IDirect3DDevice8* device = renderer->device;

        ASSERT_TRUE(renderer->BeginScene());
        renderer->EndFrame();
        renderer->Present();

        // From here on the device reports itself lost. BeginScene then refuses the frame and must
        // not try a reset, however often it is called.
        D3D8LoseDevice(device);
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_FALSE(renderer->BeginScene());
        EXPECT_EQ(CountCalls(device, "Reset"), 0);

        // Lets the device be reset; the renderer learns of it in its next BeginScene, not from
        // this call.
        D3D8RegainDevice(device);
        D3D8ClearCallLog(device);
        // The frame that resets the device is skipped; the next begins.
        EXPECT_FALSE(renderer->BeginScene());
        EXPECT_EQ(CountCalls(device, "Reset"), 1);
        EXPECT_EQ(CountCalls(device, "BeginScene"), 0);
        // Direct3D demands that the back buffer and the render targets be released before a reset,
        // so these pointers being set means they were fetched or made again.
        EXPECT_NE(renderer->backBuffer, nullptr);
        EXPECT_NE(renderer->renderTargetTextures[0], nullptr);
        // One call for the one render target: the black and white helper textures are not made
        // again.
        EXPECT_EQ(CountCalls(device, "CreateTexture"), 1);
        EXPECT_EQ(renderer->renderTarget, kBackBufferTarget);
        // The named value and the member must agree after the reset, or later pass modes would
        // start from a wrong target.
        EXPECT_EQ(renderer->values.GetValue("J"), kBackBufferTarget);
        // Lights are set on the device again, each with its switch.
        // A switched-off light is set once more on the way to being switched off.
        std::vector<std::string> lights = Calls(device, {"SetLight", "LightEnable"});
        // Light 3 takes two calls, set and enable. Light 5 takes three: set, set again and
        // disable. The count guards the indexed checks below.
        ASSERT_EQ(lights.size(), 5u) << ::testing::PrintToString(lights);
        EXPECT_TRUE(StartsWith(lights[0], "SetLight(3")) << lights[0];
        EXPECT_EQ(lights[1], "LightEnable(3, 1)");
        EXPECT_TRUE(StartsWith(lights[2], "SetLight(5")) << lights[2];
        EXPECT_TRUE(StartsWith(lights[3], "SetLight(5")) << lights[3];
        EXPECT_EQ(lights[4], "LightEnable(5, 0)");
        // Starts as FALSE, so a query that writes nothing makes the test fail. It asks the device
        // itself, not the renderer's own record.
        BOOL enabled = FALSE;
        device->GetLightEnable(3, &enabled);
        EXPECT_TRUE(enabled);

        ASSERT_TRUE(renderer->BeginScene());
        renderer->ClearFrame();
        renderer->EndFrame();
        renderer->Present();
        renderer->ReleaseVideo();
        delete renderer;
        renderer = nullptr;
        // Checked for each profile while it is the current one, so a leak shows up under the right
        // trace.
        EXPECT_EQ(D3D8LiveObjectCount(), 0);
    }
}

TEST_F(RendererTest, ReopeningResetsTheDevice) {
    Open();
    IDirect3DDevice8* device = renderer->device;
    // Stored but not enabled, so that the restoring of a switched-off light is seen here as well.
    renderer->SetPointLight(0, 0, 0, 0, 1, 1, 1, 0, 10);
    D3D8ClearCallLog(device);
    // A second opening on an open renderer. It differs in size and in colour mode, so both have to
    // be taken over.
    ASSERT_EQ(renderer->InitWindowed(800, 600, 1), 1);
    // The same object: reopening resets the existing device and does not create another one.
    EXPECT_EQ(renderer->device, device);
    EXPECT_EQ(renderer->colourMode, 1);
    EXPECT_EQ(renderer->width, 800);
    EXPECT_EQ(renderer->presentParams.BackBufferWidth, 800u);
    EXPECT_EQ(CountCalls(device, "Reset"), 1);
    // Two calls for the one light, for the same reason as light 5 in the device loss test: it is
    // set again on the way to being switched off.
    EXPECT_EQ(CountCalls(device, "SetLight"), 2);
    EXPECT_NE(renderer->backBuffer, nullptr);
    // Reopening has finished the reset already, so the next frame begins at once, unlike the
    // skipped frame after a device loss.
    ASSERT_TRUE(renderer->BeginScene());
    renderer->EndFrame();
}

TEST_F(RendererTest, FullScreenModeChoice) {
    // The display modes are tried in list order, so a case has to list them in the order that
    // leads to its choice. The chosen size may differ from the one asked for.
    struct Case {
        int width, height;
        std::vector<D3DDISPLAYMODE> modes;
        int chosenWidth, chosenHeight;
    } cases[] = {
        {800, 600, {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}}, 800, 600},
        // Taller and not wider than asked: 700 x 900 replaces 800 x 600; 1024 is wider.
        {1000,
         700,
         {{800, 600, 60, D3DFMT_X8R8G8B8}, {700, 900, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}},
         700,
         900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        D3D8UseRecordingBackEnd();
        D3D8GetProfile().modes = c.modes;
        CRenderer r;
        // Two render targets, made during the opening below.
        r.SetState(8, 39);
        // Makes the presentation interval three, as "L" becoming 3 shows in the state rows. It has
        // to be set before the opening, which copies it into the presentation parameters.
        r.SetState(28, 74);
        ASSERT_EQ(r.InitFullscreen(c.width, c.height, 3), 1);
        // The renderer's own size follows the chosen mode, and the back buffer and viewport
        // checked below must follow it too.
        EXPECT_EQ(r.width, c.chosenWidth);
        EXPECT_EQ(r.height, c.chosenHeight);
        EXPECT_EQ(r.presentParams.Windowed, FALSE);
        EXPECT_EQ(r.presentParams.BackBufferWidth, UINT(c.chosenWidth));
        EXPECT_EQ(r.presentParams.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_THREE);
        EXPECT_EQ(r.viewport.Width, UINT(c.chosenWidth));
        EXPECT_EQ(r.backBufferFormat, D3DFMT_X8R8G8B8);
        EXPECT_EQ(r.renderTargetsOn, 1);
        // Every render target was cleared once, and the back buffer is bound again.
        EXPECT_EQ(r.values.GetValue("J"), kBackBufferTarget);
        EXPECT_EQ(r.renderTarget, kBackBufferTarget);
        // The log was not cleared after the opening, so this covers all of it: the two render
        // targets account for two of the three clears.
        EXPECT_EQ(CountCalls(r.device, "Clear"), 3);
        EXPECT_EQ(CountCalls(r.device, "Present"), 1);
        r.ReleaseVideo();
        gDefaultRenderer = nullptr;
    }
    // 24-bit colour falls back to 16 bits when the adapter has no X8R8G8B8.
    D3D8UseRecordingBackEnd();
    // Both the back buffer formats and the mode list are narrowed to 16 bits, so neither leaves a
    // 24-bit choice.
    D3D8GetProfile().backBufferFormats = {D3DFMT_R5G6B5};
    D3D8GetProfile().modes = {{800, 600, 60, D3DFMT_R5G6B5}};
    CRenderer r;
    ASSERT_EQ(r.InitFullscreen(800, 600, 3), 1);
    // Mode 3 was asked for. A window with 24-bit colour ends up with mode 2, whereas the fallback
    // gives 1, and the depth buffer checked below is 16 bits as well.
    EXPECT_EQ(r.colourMode, 1);
    EXPECT_EQ(r.backBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(r.presentParams.AutoDepthStencilFormat, D3DFMT_D16);
    r.ReleaseVideo();
}

TEST_F(RendererTest, StencilAndDepthChoice) {
    // A wish for a stencil can be turned down: with D24X8 and D16 on offer the opening succeeds
    // and sets hasStencil to 0. Without the wish a stencil format is passed over, so D32 is taken
    // although D24S8 is there.
    const struct {
        bool wanted;
        std::vector<D3DFORMAT> depths;
        int hasStencil;
        D3DFORMAT chosen;
    } cases[] = {
        {true, {D3DFMT_D24S8, D3DFMT_D16}, 1, D3DFMT_D24S8},
        {true, {D3DFMT_D24X8, D3DFMT_D16}, 0, D3DFMT_D24X8},
        {false, {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D16}, 0, D3DFMT_D32},
        {false, {D3DFMT_D16}, 0, D3DFMT_D16},
    };
    for (const auto& c : cases) {
        D3D8UseRecordingBackEnd();
        D3D8GetProfile().depthFormats = c.depths;
        CRenderer r;
        // Both input and output: the wish goes in here and the answer is read from the same member
        // after the opening.
        r.hasStencil = c.wanted;
        ASSERT_EQ(r.InitWindowed(320, 240, 3), 1);
        EXPECT_EQ(r.hasStencil, c.hasStencil);
        EXPECT_EQ(r.presentParams.AutoDepthStencilFormat, c.chosen);
        r.ReleaseVideo();
        gDefaultRenderer = nullptr;
    }
}

namespace {

// An effect with named techniques, of which the device "can run" those listed
// as valid; it records the techniques selected.
class FakeEffect : public ID3DXEffect {
  public:
    // The position in the first list is the technique's index. The second list may name fewer
    // techniques, or none, to stand for a device that can run just those.
    FakeEffect(std::vector<std::string> names, std::vector<std::string> valid)
        : names_(std::move(names)), valid_(std::move(valid)) {}
    ULONG AddRef() override { return ++references_; }
    // Counts but does not delete: the fakes are local variables of the tests, and deleting one
    // would be an error.
    ULONG Release() override { return --references_; }
    HRESULT GetDevice(IDirect3DDevice8**) override { return E_NOTIMPL; }
    HRESULT GetDesc(D3DXEFFECT_DESC*) override { return E_NOTIMPL; }
    // Finds a technique by its exact name, whether the device can run it or not. A null or unknown
    // name fails, which is how a test shows the renderer a missing technique.
    HRESULT GetTechniqueDesc(LPCSTR name, D3DXTECHNIQUE_DESC* desc) override {
        for (size_t i = 0; i < names_.size(); ++i) {
            if (name && names_[i] == name) {
                *desc = {names_[i].c_str(), UINT(i), 1};
                return D3D_OK;
            }
        }
        return D3DERR_INVALIDCALL;
    }
    // The search begins at the named technique itself, or at the first one for a null name. With
    // names T0, T1, T2 and T0 not valid, a null name gives T1 with index 1.
    HRESULT FindNextValidTechnique(LPCSTR name, D3DXTECHNIQUE_DESC* desc) override {
        size_t from = 0;
        if (name) {
            // An unknown name runs this to the end of the list, so the loop below finds nothing
            // and the call fails.
            while (from < names_.size() && names_[from] != name)
                ++from;
        }
        for (size_t i = from; i < names_.size(); ++i) {
            for (const std::string& valid : valid_) {
                if (valid == names_[i]) {
                    *desc = {names_[i].c_str(), UINT(i), 1};
                    return D3D_OK;
                }
            }
        }
        return E_FAIL;
    }
    HRESULT SetTechnique(UINT index) override {
        // An index outside the list is recorded as "?", which matches no expected name and so
        // makes the test fail visibly.
        selected.push_back(index < names_.size() ? names_[index] : "?");
        return D3D_OK;
    }
    // The setters and the pass calls report success and do nothing, as choosing techniques needs
    // no more from them.
    HRESULT SetDword(LPCSTR, DWORD) override { return D3D_OK; }
    HRESULT SetFloat(LPCSTR, float) override { return D3D_OK; }
    HRESULT SetVector(LPCSTR, const D3DXVECTOR4*) override { return D3D_OK; }
    HRESULT SetMatrix(LPCSTR, const D3DXMATRIX*) override { return D3D_OK; }
    HRESULT SetTexture(LPCSTR, IDirect3DBaseTexture8*) override { return D3D_OK; }
    HRESULT Begin(UINT*, DWORD) override { return D3D_OK; }
    HRESULT Pass(UINT) override { return D3D_OK; }
    HRESULT End() override { return D3D_OK; }
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

    // Public so that the tests can read it. It grows with each selection, so a technique selected
    // twice shows as two entries.
    std::vector<std::string> selected;

  private:
    // Must not change after construction: the descriptions handed out point into these strings.
    std::vector<std::string> names_;
    std::vector<std::string> valid_;
    ULONG references_ = 1;
};

// The capabilities are globals that other tests read. The member initialisers save them when the
// guard is made, and the destructor puts them back even when an ASSERT leaves the test early.
struct CapsGuard {
    uint8_t multi = gCapMultiTexture, dot3 = gCapDot3, ps14 = gCapPixelShader14;
    ~CapsGuard() {
        gCapMultiTexture = multi;
        gCapDot3 = dot3;
        gCapPixelShader14 = ps14;
    }
};

} // namespace

TEST(Techniques, ChoiceByPassModeKeysAndCapabilities) {
    // Has to be a named variable: a temporary would restore the values at once, before the cases
    // change them.
    CapsGuard guard;
    const std::vector<std::string> names = {"T0", "T1", "T2", "T3", "T4", "T7"};
    // The last two cases differ just in multitexturing, and without it the pair goes from "T2" to
    // "T3". In these rows entry 8 is the active one exactly where b is not 0, and a value of 5
    // counts like 1.
    struct Case {
        int j, a, b, c;
        bool multi, dot3, ps14;
        const char* pair;  // technique of entries 8 and 7
        const char* third; // technique of entry 9, "" for the first valid one
        bool activeIs8;
    } cases[] = {
        {19, 1, 0, 2, true, true, true, "T4", "T7", false},
        {20, 1, 1, 0, true, false, false, "T2", "T4", true},
        {20, 2, 0, 0, false, true, true, "T3", "T4", false},
        {20, 0, 0, 0, true, true, true, "T0", "", false},
        {20, 0, 5, 2, true, true, false, "T1", "T2", true},
        {20, 0, 0, 3, true, false, false, "T2", "T3", false},
        {20, 0, 0, 3, false, false, false, "T3", "T3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("J " + std::to_string(c.j) + " a " + std::to_string(c.a) + " c " + std::to_string(c.c));
        // A new renderer for each case, so no earlier choice remains in its named values or active
        // effects.
        CRenderer r;
        // The ninth effect cannot run T0. So "the first valid technique" is T1 here, and a choice
        // of index 0 would be caught.
        FakeEffect seven(names, names), eight(names, names), nine(names, {"T1", "T2", "T3", "T4", "T7"});
        r.effects[7] = &seven;
        r.effects[8] = &eight;
        r.effects[9] = &nine;
        gCapMultiTexture = c.multi;
        gCapDot3 = c.dot3;
        gCapPixelShader14 = c.ps14;
        // Written straight into the table. Going through state 23 would start a choice at once and
        // add extra entries to the lists of selected techniques.
        r.values.GetValueRef("J") = c.j;
        r.values.GetValueRef("a") = c.a;
        r.values.GetValueRef("b") = c.b;
        r.values.GetValueRef("c") = c.c;
        r.ChooseTechniques();
        // A list of one: the technique is selected exactly once. Entries 7 and 8 get the same
        // technique, although one of them becomes active.
        EXPECT_EQ(eight.selected, std::vector<std::string>{c.pair});
        EXPECT_EQ(seven.selected, std::vector<std::string>{c.pair});
        // No name: the first technique the device can run.
        EXPECT_EQ(nine.selected, std::vector<std::string>{*c.third ? c.third : "T1"});
        EXPECT_EQ(r.activeEffect, c.activeIs8 ? &eight : &seven);
        EXPECT_EQ(r.activeEffect2, &nine);
        // The fakes are declared after the renderer and so are destroyed before it. Emptying the
        // table keeps it from holding pointers to destroyed objects when the renderer goes.
        for (ID3DXEffect*& effect : r.effects)
            effect = nullptr;
    }
}

TEST(Techniques, MissingEffectsAndFailures) {
    CapsGuard guard;
    CRenderer r;
    // Without entry 7 the pair is left alone; entry 9 that runs nothing keeps
    // the effect chosen before.
    FakeEffect eight({"T0"}, {"T0"}), nine({"T2"}, {});
    r.effects[8] = &eight;
    // This effect has a technique but no valid one, so FindNextValidTechnique returns E_FAIL for
    // it.
    r.effects[9] = &nine;
    r.ChooseTechniques();
    EXPECT_TRUE(eight.selected.empty());
    // Entry 8 is present and could run "T0", but the pair is handled just when entry 7 is there as
    // well.
    EXPECT_EQ(r.activeEffect, nullptr);
    EXPECT_TRUE(nine.selected.empty());
    EXPECT_EQ(r.activeEffect2, nullptr);

    // Entry 7 without the technique asked for: nothing is selected on it.
    FakeEffect seven({"T9"}, {"T9"});
    r.effects[7] = &seven;
    // Fixed so that the choice does not depend on the machine's defaults or on earlier tests.
    gCapMultiTexture = 1;
    gCapDot3 = gCapPixelShader14 = 0;
    r.SetState(23, 60); // "a" = 1, then the choice
    EXPECT_TRUE(seven.selected.empty());
    // It becomes the active effect even though no technique was found on it: the two steps do not
    // depend on each other.
    EXPECT_EQ(r.activeEffect, &seven);
    for (ID3DXEffect*& effect : r.effects)
        effect = nullptr;
}

TEST(TextureTable, SlotsAreGivenOutAgainAndOwnersGroupTextures) {
    CTextureManager manager;
    EXPECT_FALSE(manager.Exists(0));
    // The ids count up from 0, so the six textures fill slots 0 to 5.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(manager.NewTexture()->id, i);
    manager.Delete(3);
    EXPECT_FALSE(manager.Exists(3));
    // The freed slot 3 is given out again before a new slot 6 is used, so an id kept after a
    // delete may later mean another texture.
    EXPECT_EQ(manager.NewTexture()->id, 3);
    EXPECT_EQ(manager.count, 6);
    // Ids outside the table, on either side, are ignored and leave the count as it is.
    manager.Delete(99);
    manager.Delete(-1);
    EXPECT_EQ(manager.Get(-555), nullptr);

    // Applies to textures made from now on; the six made before stay without an owner.
    manager.SetOwner("scene");
    int tagged = manager.NewTexture()->id;
    // Equal text at another address, so the deletion below works just if owners are compared by
    // their characters and not by pointer.
    std::string sameText = "scene";
    manager.SetOwner(sameText.c_str());
    manager.DeleteByOwner();
    EXPECT_FALSE(manager.Exists(tagged));
    // Seven textures less the one that belongs to "scene".
    EXPECT_EQ(manager.count, 6);
    manager.SetOwner(nullptr);
    // A null owner is a group of its own: this removes the six textures made before an owner was
    // set.
    manager.DeleteByOwner();
    EXPECT_EQ(manager.count, 0);
    // Leaves one texture in the table, so that Destroy has something to remove.
    manager.NewTexture();
    manager.Destroy();
    EXPECT_EQ(manager.slots, nullptr);
    EXPECT_EQ(manager.first, nullptr);
}

TEST_F(RendererTest, EngineLogStaysEmptyUntilSwitchedOn) {
    // Removes what an earlier run may have left, since the check below takes the mere existence of
    // the file as a sign of logging.
    std::remove("lib3d_log.txt");
    Open();
    ASSERT_TRUE(renderer->BeginScene());
    renderer->EndFrame();
    // Opening the device and running a frame must not have created the file.
    EXPECT_EQ(std::fopen("lib3d_log.txt", "r"), nullptr);
    // The first direct call creates the file. The second one must add to it and not replace it,
    // which the two expected lines show.
    Log3D("first");
    Log3D("second");
    FILE* file = std::fopen("lib3d_log.txt", "r");
    ASSERT_NE(file, nullptr);
    char text[64] = {};
    // Reads one byte less than the buffer, 63 at most. The length read is used to build the
    // string, so nothing depends on a terminating zero.
    size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(text, length), "first\nsecond\n");
    // Also keeps the working directory as it was found for the next run.
    std::remove("lib3d_log.txt");
}

TEST_F(RendererTest, MissingCapabilitiesSwitchFeaturesOff) {
    // The two flags tell which extras should exist. They are independent: lacking a render-target
    // format leaves the helper textures alone, and lacking 16-bit textures leaves the targets
    // alone.
    struct Case {
        const char* name;
        void (*setUp)(D3D8Profile&);
        bool targets;
        bool helpers;
    } cases[] = {
        {"no render-target format", [](D3D8Profile& p) { p.renderTargetFormats.clear(); }, false, true},
        {"no 16-bit texture format",
         [](D3D8Profile& p) {
             p.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
         },
         true, false},
        {"everything there", [](D3D8Profile&) {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3D8UseRecordingBackEnd();
        c.setUp(D3D8GetProfile());
        CRenderer r;
        // Before the opening, as the targets are made there. Where that is impossible, the opening
        // itself sets renderTargetsOn back to 0.
        r.SetState(8, 40); // three render targets
        // Render targets and helper textures are extras: the opening succeeds without them.
        ASSERT_EQ(r.InitWindowed(640, 480, 3), 1);
        EXPECT_EQ(r.renderTargetsOn, c.targets ? 1 : 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.renderTargetTextures[k] != nullptr, c.targets);
        EXPECT_EQ(r.blackTexture != nullptr, c.helpers);
        EXPECT_EQ(r.whiteTexture != nullptr, c.helpers);
        if (c.helpers) {
            // 16 x 16 two-byte pixels: all bits 0, and all bits 1.
            IDirect3DTexture8* textures[] = {r.blackTexture, r.whiteTexture};
            for (int t = 0; t < 2; ++t) {
                D3DLOCKED_RECT locked;
                // ASSERT, because without a successful lock the pointer and the pitch below would
                // not be set.
                ASSERT_EQ(textures[t]->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
                const uint8_t* bytes = static_cast<const uint8_t*>(locked.pBits);
                // Counts the wrong bytes, so a bad texture gives one failure and not up to 512.
                int wrong = 0;
                for (int row = 0; row < 16; ++row) {
                    // 32 bytes are the 16 pixels of a row. Rows are reached through the pitch,
                    // because Direct3D may pad them to more than 32 bytes.
                    for (int i = 0; i < 32; ++i)
                        wrong += bytes[row * locked.Pitch + i] != (t ? 0xFF : 0x00);
                }
                textures[t]->UnlockRect(0);
                EXPECT_EQ(wrong, 0);
            }
        }
        ASSERT_TRUE(r.BeginScene());
        r.SetState(9, 38); // selects nothing when the targets are off
        // Without targets the back buffer stays bound and the rest of the frame runs on it, so
        // callers need no check of their own.
        EXPECT_EQ(r.renderTarget, c.targets ? 38 : kBackBufferTarget);
        r.ClearFrame();
        r.EndFrame();
        r.Present();
        r.ReleaseVideo();
        gDefaultRenderer = nullptr;
    }
    // After the loop all three renderers have been released and destroyed, including those that
    // were opened with features missing.
    EXPECT_EQ(D3D8LiveObjectCount(), 0);
}
