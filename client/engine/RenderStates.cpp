// The named-value profile, the engine state switch and the choice of the
// built-in effects' techniques.
#include <cstdio>
#include <cstring>

#include "engine/Math3D.h"
#include "engine/Renderer.h"

namespace {

// Turns numeric engine state codes into Direct3D 8 render states and into named integers kept in
// `values`, and re-sends stored lights to the device. SetState is the hub: it draws queued quads
// where needed, handles the codes that just store a value, then those that need a device. Later
// code reads the stored names back: "J" and the "a", "b" and "c" values steer ChooseTechniques,
// and "U" changes how stencil presets act. Order therefore matters, since state 9 sets up a pass
// that state 12 then refines. The light methods fill a slot first and then pass it to the device
// through ApplyLight.
struct ProfileEntry {
    const char* name;
    int value;
};

// Names that differ just in case are separate entries: state 17 writes "E" and state 19 writes
// "e". "J" starts at 20, the state 9 value for plain opaque drawing, and "Q" at 1, the state 1
// value that turns depth test and depth writes on.
const ProfileEntry kProfile[] = {
    {"PC", 1}, {"B", 1}, {"H", 1}, {"I", 0}, {"J", 20},  {"K", 1}, {"L", 1}, {"Q", 1},
    {"M", 1},  {"N", 0}, {"O", 0}, {"P", 0}, {"R", 1},   {"T", 0}, {"S", 0}, {"U", 0},
    {"W", 0},  {"X", 0}, {"Y", 0}, {"Z", 0}, {"D", 256}, {"a", 0}, {"c", 0}, {"b", 0},
    {"E", 1},  {"G", 0}, {"F", 0}, {"d", 1}, {"e", 1},   {"V", 1}, {"A", 0}, {"Pixel Shaders 2.0", 0},
};

// The engine's comparison codes 256 to 263; 0 for any other value.
DWORD Comparison(int code) {
    // The codes do not follow the order of the D3DCMP constants (256 is LESS, 257 is GREATER), so
    // they need a table and not an offset. Valid D3DCMP values start at 1, so 0 cannot be mistaken
    // for a comparison. State 1 passes 256 to 262 and state 21 passes 256 to 263, so neither
    // reaches the default.
    switch (code) {
    case 256:
        return D3DCMP_LESS;
    case 257:
        return D3DCMP_GREATER;
    case 258:
        return D3DCMP_ALWAYS;
    case 259:
        return D3DCMP_LESSEQUAL;
    case 260:
        return D3DCMP_GREATEREQUAL;
    case 261:
        return D3DCMP_EQUAL;
    case 262:
        return D3DCMP_NOTEQUAL;
    case 263:
        return D3DCMP_NEVER;
    default:
        return 0;
    }
}

// Stencil presets of engine state 12. 0 in func or zfail leaves that state
// as it is; zfailWhenU applies zfail only while "U" is 1.
struct StencilPreset {
    int value;
    // The number the stencil test compares with the buffer, and the number a REPLACE operation
    // writes.
    DWORD ref;
    // Zero can stand for "leave alone" here and in zfail because both D3DCMP and D3DSTENCILOP
    // constants start at 1.
    DWORD func;
    // True opens the read and write masks to all 32 bits; false keeps the masks set earlier.
    bool masks;
    DWORD pass;
    DWORD fail;
    DWORD zfail;
    bool zfailWhenU;
};

// The value column must stay unique, because the search in state 12 runs to the end and the last
// match would win. It must also stay below 1000, where the computed presets begin. Direct3D
// compares the reference with the buffer in that order, so row 30 (1 LESSEQUAL stencil) draws
// where the stencil is 1 or more, and row 31 where it is 1 or 0. Rows with func 0 rely on the
// function already set, which is ALWAYS after state 9 with 19 or 34.
const StencilPreset kStencilPresets[] = {
    {22, 1, 0, true, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR, true},
    {23, 1, 0, true, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR, true},
    {24, 1, 0, true, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, 0, false},
    {65, 0, 0, true, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, 0, false},
    {32, 1, 0, true, D3DSTENCILOP_INCRSAT, D3DSTENCILOP_KEEP, 0, false},
    {33, 1, 0, true, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_KEEP, 0, false},
    {25, 0, D3DCMP_EQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, 0, false},
    {26, 1, D3DCMP_EQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, 0, false},
    {28, 1, D3DCMP_NOTEQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, 0, false},
    {29, 0, D3DCMP_NOTEQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, 0, false},
    {30, 1, D3DCMP_LESSEQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, 0, false},
    {31, 1, D3DCMP_GREATEREQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, 0, false},
    {258, 1, D3DCMP_ALWAYS, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, 0, false},
    {75, 0, D3DCMP_NOTEQUAL, false, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, 0, false},
    {76, 0, D3DCMP_EQUAL, false, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, 0, false},
    {74, 0, D3DCMP_NOTEQUAL, true, D3DSTENCILOP_ZERO, D3DSTENCILOP_INCR, D3DSTENCILOP_INCR, false},
};

// Gives all four channels, alpha included, the same strength. The memset leaves the emissive
// colour at zero, so a surface with this material gives off no light of its own.
D3DMATERIAL8 Material(float diffuse, float ambient, float specular, float power) {
    D3DMATERIAL8 material;
    std::memset(&material, 0, sizeof material);
    material.Diffuse = {diffuse, diffuse, diffuse, diffuse};
    material.Ambient = {ambient, ambient, ambient, ambient};
    material.Specular = {specular, specular, specular, specular};
    material.Power = power;
    return material;
}

} // namespace

// Writes stored values alone: no render state is sent and no technique is chosen. Names outside
// the table keep what they had.
void CRenderer::SetDefaultProfile() {
    for (const ProfileEntry& entry : kProfile)
        values.GetValueRef(entry.name) = entry.value;
}

// Switches between the back buffer and the off-screen targets. The back buffer's surfaces and
// viewport are saved on the way out and put back on return, and any other code is ignored, which
// lets state 9 pass its pass codes through here too.
void CRenderer::SetTarget(int code) {
    if (code == kBackBufferTarget) {
        if (renderTarget != kBackBufferTarget) {
            renderTarget = kBackBufferTarget;
            // The surfaces go back to the device before their references are released. The
            // viewport follows SetRenderTarget because Direct3D 8 resets the viewport to the whole
            // target on that call.
            device->SetRenderTarget(savedColourSurface, savedDepthSurface);
            device->SetViewport(&savedViewport);
            device->GetViewport(&viewport);
            // GetRenderTarget and GetDepthStencilSurface each added a reference when the surfaces
            // were saved; this gives them back. Clearing the pointers afterwards keeps them from
            // being released twice.
            if (savedColourSurface) savedColourSurface->Release();
            if (savedDepthSurface) savedDepthSurface->Release();
            savedColourSurface = savedDepthSurface = nullptr;
        } else {
            // The back buffer is already selected, so just the viewport is sent again.
            device->SetViewport(&viewport);
        }
        return;
    }
    int k;
    // Codes 14 and 38 both select slot 0, and 47 selects slot 9.
    if (code == 14)
        k = 0;
    else if (code >= 38 && code <= 47)
        k = code - 38;
    else
        return;
    // A target that was never made (render targets off, or one the device
    // refused) is not selected: the frame goes on into the current target.
    if (!renderTargetsOn || k >= renderTargetCount || !renderTargetSurfaces[k]) return;
    // Saved only when leaving the back buffer. Going straight from one off-screen target to
    // another must not save again, or the off-screen surface would replace the back buffer's in
    // the saved fields and the first references would leak.
    if (renderTarget == kBackBufferTarget) {
        device->GetRenderTarget(&savedColourSurface);
        device->GetDepthStencilSurface(&savedDepthSurface);
        device->GetViewport(&savedViewport);
    }
    renderTarget = code;
    device->SetRenderTarget(renderTargetSurfaces[k], renderTargetDepths[k]);
    device->SetViewport(&renderTargetViewports[k]);
}

// Works in three steps: flush, value-only states, device states. The meaning of a value depends on
// the state it comes with: 73 sets "F" to 0 under state 24 but "L" to 2 under state 28. Values a
// state does not know mostly change nothing; states 10, 13, 19 and 35 instead treat them as off or
// as a default.
void CRenderer::SetState(int state, int value) {
    // States whose render states the queued quads depend on draw them first.
    switch (state) {
    case 4:
    case 5:
    case 6:
    case 9:
    case 10:
    case 21:
        FlushQuads();
        break;
    case 12:
        // Without a stencil buffer state 12 changes nothing further down, so the batch need not be
        // broken.
        if (hasStencil) FlushQuads();
        break;
    default:
        break;
    }

    // States that only keep values need no device.
    switch (state) {
    case 7:
        switch (value) {
        case 8:
            values.GetValueRef("Y") = 1;
            break;
        case 9:
            values.GetValueRef("Y") = 0;
            break;
        case 11:
            values.GetValueRef("Z") = 1;
            break;
        case 12:
            values.GetValueRef("Z") = 0;
            break;
        case 15:
            values.GetValueRef("X") = 1;
            break;
        case 16:
            values.GetValueRef("X") = 0;
            break;
        case 66:
            values.GetValueRef("W") = 0;
            break;
        case 67:
            values.GetValueRef("W") = 1;
            break;
        default:
            break;
        }
        return;
    case 8:
        if (value == 0) {
            renderTargetsOn = 0;
        } else if (value == 1) {
            renderTargetsOn = 1;
            renderTargetCount = 1;
        } else if (value == 36) {
            values.GetValueRef("M") = 1;
        } else if (value == 37) {
            values.GetValueRef("M") = 0;
        } else if (value >= 38 && value <= 47) {
            // The count is one more than the slot SetTarget derives from the same code: 38 gives 1
            // target and slot 0, 47 gives 10 targets and slot 9. No surfaces are made here, so
            // SetTarget still tests each slot for null.
            renderTargetCount = value - 37;
            renderTargetsOn = 1;
        }
        return;
    case 16:
        if (value == 51)
            values.GetValueRef("K") = 1;
        else if (value == 50)
            values.GetValueRef("K") = 0;
        return;
    case 17:
        if (value == 53)
            values.GetValueRef("E") = 0;
        else if (value == 52)
            values.GetValueRef("E") = 1;
        return;
    case 18:
        if (value == 53)
            values.GetValueRef("d") = 0;
        else if (value == 52)
            values.GetValueRef("d") = 1;
        else if (value == 54)
            values.GetValueRef("d") = 2;
        return;
    case 19:
        // Any value other than 55 stores 0, unlike the neighbouring states, which ignore unknown
        // values.
        values.GetValueRef("e") = value == 55 ? 1 : 0;
        return;
    case 20:
        state20Value = value;
        return;
    case 22:
        if (value == 1)
            values.GetValueRef("R") = 1;
        else if (value == 0)
            values.GetValueRef("R") = 0;
        return;
    case 23: {
        // The value packs a code in its low 10 bits and flags above them. The flags are looked at
        // only when the low part is not one of the listed codes.
        int low = value & 0x3FF;
        int high = value & ~0x3FF;
        switch (low) {
        case 59:
            values.GetValueRef("b") = 1;
            break;
        case 62:
            values.GetValueRef("b") = 0;
            break;
        case 60:
            values.GetValueRef("a") = 1;
            break;
        case 70:
            values.GetValueRef("a") = 2;
            break;
        case 61:
            values.GetValueRef("a") = 0;
            break;
        default:
            // The flag groups are compared whole, not bit by bit. 0xC00 gives "c" = 2 and "a" = 0,
            // while 0x400 gives "c" = 3 and keeps "a".
            if (high == 0x3C00 || high == 0x1C00) {
                values.GetValueRef("c") = 0;
                values.GetValueRef("a") = 0;
            } else if (high == 0xC00) {
                values.GetValueRef("c") = 2;
                values.GetValueRef("a") = 0;
            } else if (high == 0x400) {
                values.GetValueRef("c") = 3;
            }
            // Bit 0x4000 is tested by itself, after the exact matches. 0x4C00 matches none of
            // them, so it ends with "c" = 3 and "a" unchanged.
            if (high & 0x4000) values.GetValueRef("c") = 3;
            break;
        }
        // "a", "b" and "c" are inputs of the technique choice, so it is made again at once. State
        // 9 changes "J", another input, without this call; the new "J" counts the next time
        // ChooseTechniques runs.
        ChooseTechniques();
        return;
    }
    case 24:
        switch (value) {
        case 63:
            values.GetValueRef("F") = 1;
            break;
        case 64:
            values.GetValueRef("F") = 2;
            break;
        case 73:
            values.GetValueRef("F") = 0;
            break;
        case 79:
            values.GetValueRef("H") = 1;
            break;
        case 80:
            values.GetValueRef("H") = 0;
            break;
        default:
            break;
        }
        return;
    case 25:
        state25Value = value;
        return;
    case 26:
        state26Value = value;
        return;
    case 27:
        // Switching batching either way drops what was queued, undrawn.
        if (value == 1) {
            // Switching on twice reuses the buffer and just empties the queue. The buffer belongs
            // to the renderer until value 0 deletes it, and a second value 0 is harmless because
            // delete[] accepts null.
            if (!quadVertices) quadVertices = new uint8_t[kQuadBatchBytes]();
            quadCount = 0;
        } else if (value == 0) {
            delete[] quadVertices;
            quadVertices = nullptr;
            quadCount = 0;
        }
        return;
    case 28:
        switch (value) {
        case 68:
            values.GetValueRef("L") = 1;
            break;
        case 69:
            values.GetValueRef("L") = 0;
            break;
        case 73:
            values.GetValueRef("L") = 2;
            break;
        case 74:
            values.GetValueRef("L") = 3;
            break;
        default:
            break;
        }
        return;
    case 29:
        if (value == 71)
            values.GetValueRef("V") = 1;
        else if (value == 72)
            values.GetValueRef("V") = 0;
        return;
    case 30:
        if (value == 0 || value == 1) values.GetValueRef("Stencil : Replace at End") = value;
        return;
    case 33:
        if (value == 77)
            values.GetValueRef("I") = 1;
        else if (value == 78)
            values.GetValueRef("I") = 0;
        return;
    case 35:
        // Values outside 1 to 15 fall back to 1 and are not ignored.
        values.GetValueRef("B") = value >= 1 && value <= 15 ? value : 1;
        return;
    case 36:
        if (value == 264)
            values.GetValueRef("PC") = 1;
        else if (value == 265)
            values.GetValueRef("PC") = 0;
        return;
    default:
        break;
    }

    // Engine state 1 and state 9 keep their value even without a device.
    if (state == 1) values.GetValueRef("Q") = value;
    // With no device, "J" is still stored so that a later technique choice sees the pass, but the
    // render target is left alone. The other states that reach this point, apart from state 1
    // above, are dropped.
    if (!device) {
        if (state == 9) values.GetValueRef("J") = value;
        return;
    }
    IDirect3DDevice8* d = device;
    switch (state) {
    case 1:
        if (value == 0 || value == 265) {
            d->SetRenderState(D3DRS_ZENABLE, FALSE);
            d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        } else if (value == 1 || value == 264) {
            d->SetRenderState(D3DRS_ZENABLE, TRUE);
            d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        } else if (value == 17) {
            // Stops depth writes but leaves the depth test as it was.
            d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        } else if (value >= 256 && value <= 262) {
            // The range ends at 262, so NEVER (263) cannot be chosen for the depth test. Value 266
            // below returns to LESSEQUAL.
            d->SetRenderState(D3DRS_ZFUNC, Comparison(value));
        } else if (value == 266) {
            d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        }
        break;
    case 4:
        if (value == 0) {
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        } else if (value == 4) {
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
            // "P" records which winding is culled, 0 for clockwise and 1 for counter-clockwise.
            // Turning culling off with value 0 leaves "P" at the last choice.
            values.GetValueRef("P") = 0;
        } else if (value == 5) {
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            values.GetValueRef("P") = 1;
        }
        break;
    case 5:
        if (value == 0) {
            // The remembered textures are cleared together with the device's, so the two stay in
            // step.
            stage0Texture = stage1Texture = kNoTexture;
            d->SetTexture(0, nullptr);
            d->SetTexture(1, nullptr);
            d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        } else if (value == 1) {
            d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        } else if (value == 6 || value == 81) {
            // The operation is remembered in stage0Op as well as sent. State 14 does the same for
            // stage 1 with stage1Op.
            stage0Op = value == 6 ? D3DTOP_MODULATE : D3DTOP_ADD;
            d->SetTextureStageState(0, D3DTSS_COLOROP, DWORD(stage0Op));
            d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        } else if (value == 82 || value == 83) {
            DWORD wrap = value == 82 ? (D3DWRAP_U | D3DWRAP_V) : 0;
            d->SetRenderState(D3DRS_WRAP0, wrap);
            d->SetRenderState(D3DRS_WRAP1, wrap);
        }
        break;
    case 6:
        if (value == 0) {
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            values.GetValueRef("N") = 0;
            break;
        }
        {
            DWORD source, destination;
            // Stays -1 for value 49, the multiply blend (source times destination), so that "N"
            // keeps its earlier value.
            int kind = -1;
            if (value == 1) {
                source = D3DBLEND_SRCALPHA, destination = D3DBLEND_INVSRCALPHA, kind = 0;
            } else if (value == 18) {
                source = D3DBLEND_SRCALPHA, destination = D3DBLEND_ONE, kind = 1;
            } else if (value == 49) {
                source = D3DBLEND_DESTCOLOR, destination = D3DBLEND_ZERO;
            } else if (value == 58) {
                // The reverse of value 1: source alpha 0 shows the source in full and alpha 1
                // shows what was already there.
                source = D3DBLEND_INVSRCALPHA, destination = D3DBLEND_SRCALPHA, kind = 2;
            } else {
                // Leaves the whole switch, so an unknown value changes neither the blending nor
                // "N".
                break;
            }
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            d->SetRenderState(D3DRS_SRCBLEND, source);
            d->SetRenderState(D3DRS_DESTBLEND, destination);
            // "N" is 0 both for ordinary alpha blending and for blending switched off, so it
            // cannot tell those two apart.
            if (kind >= 0) values.GetValueRef("N") = kind;
        }
        break;
    case 9: {
        // The target changes before the render states of the pass are set. Codes SetTarget does
        // not take, such as 19 or 34, leave the current target in place.
        SetTarget(value);
        values.GetValueRef("J") = value;
        bool stencilMode = value == 19 || value == 34 || value == 21 || value == 57;
        // Target and "J" are already updated here, so without a stencil buffer the pass is still
        // recorded and just its render states are left out.
        if (stencilMode && !hasStencil) break;
        if (value == 19 || value == 34) {
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            // ZERO and ONE give 0 * source + 1 * destination, so the picture stays as it is and
            // drawing affects the stencil alone. Depth is tested but not written.
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
            d->SetRenderState(D3DRS_STENCILZFAIL, value == 19 ? D3DSTENCILOP_KEEP : D3DSTENCILOP_REPLACE);
            d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
            d->SetRenderState(D3DRS_ZENABLE, TRUE);
            d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
            d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
            // "U" tells state 12 which pass is running. After 34 it is 1, so presets 22 and 23
            // also count on depth failure; after 19 it is 0 and depth failure keeps the stencil.
            values.GetValueRef("U") = value == 19 ? 0 : 1;
        } else if (value == 35) {
            // The same blend keeps the colours unchanged, but here depth is written: a depth-only
            // pass.
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        } else if (value == 20) {
            // Alpha blending is not switched off here. If it is still on, ONE and ZERO make the
            // source replace the destination, which gives the same opaque result.
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
            d->SetRenderState(D3DRS_ZENABLE, TRUE);
            d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
            d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        } else if (value == 21 || value == 57) {
            d->SetRenderState(D3DRS_ZENABLE, TRUE);
            d->SetRenderState(D3DRS_ZWRITEENABLE, value == 57 ? TRUE : FALSE);
            // Turns the stencil test on without choosing its function or the blend factors. Those
            // stay as earlier calls left them, so a caller picks them with states 12 and 6. Value
            // 57 differs from 21 in writing depth too.
            d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
            d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
            d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
            d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        }
        break;
    }
    case 10:
        if (value == 1) {
            d->SetRenderState(D3DRS_LIGHTING, TRUE);
            D3DMATERIAL8 material = Material(1.0f, 1.0f, 1.0f, 20.0f);
            d->SetMaterial(&material);
            // Follows the choice made through state 15. The else branch leaves specularOn alone,
            // so highlights return when lighting is switched on again.
            d->SetRenderState(D3DRS_SPECULARENABLE, specularOn ? TRUE : FALSE);
        } else {
            d->SetRenderState(D3DRS_LIGHTING, FALSE);
            d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        }
        break;
    case 11:
        // Passed on as given; Direct3D 8 defines this bias for 0 to 16.
        d->SetRenderState(D3DRS_ZBIAS, DWORD(value));
        break;
    case 12: {
        if (!hasStencil) break;
        const StencilPreset* preset = nullptr;
        // Start of a computed preset: it writes the reference number wherever a pixel passes. 1005
        // gives reference 5 and marks pixels with 5; 2005 gives reference 5 with EQUAL and draws
        // just where that 5 stands. The value 2000 itself belongs to the first range, as reference
        // 1000.
        StencilPreset ranged{value, 0, 0, true, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, 0, false};
        if (value >= 1000 && value <= 2000) {
            ranged.ref = DWORD(value - 1000);
            preset = &ranged;
        } else if (value > 2000) {
            ranged.ref = DWORD(value - 2000);
            ranged.func = D3DCMP_EQUAL;
            ranged.masks = false;
            preset = &ranged;
        } else {
            for (const StencilPreset& candidate : kStencilPresets) {
                if (candidate.value == value) preset = &candidate;
            }
        }
        // A value with no preset leaves the stencil states untouched.
        if (!preset) break;
        d->SetRenderState(D3DRS_STENCILREF, preset->ref);
        if (preset->func) d->SetRenderState(D3DRS_STENCILFUNC, preset->func);
        if (preset->masks) {
            d->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
            d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
        }
        d->SetRenderState(D3DRS_STENCILPASS, preset->pass);
        d->SetRenderState(D3DRS_STENCILFAIL, preset->fail);
        // "U" is read at the moment of the call, so state 9 must come before state 12. State 9
        // also sets the depth-fail operation itself and would overwrite what a preset put there.
        if (preset->zfail && (!preset->zfailWhenU || values.GetValue("U") == 1))
            d->SetRenderState(D3DRS_STENCILZFAIL, preset->zfail);
        break;
    }
    case 13:
        d->SetRenderState(D3DRS_DITHERENABLE, value == 1 ? TRUE : FALSE);
        break;
    case 14:
        if (value == 0) {
            stage0Texture = stage1Texture = kNoTexture;
            d->SetTexture(0, nullptr);
            d->SetTexture(1, nullptr);
            // Disabling stage 1 ends the texture cascade after stage 0. Value 1 sets just the
            // arguments, so it takes value 6 or 81 to bring the stage back.
            d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        } else if (value == 1) {
            d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        } else if (value == 6 || value == 81) {
            stage1Op = value == 6 ? D3DTOP_MODULATE : D3DTOP_ADD;
            d->SetTextureStageState(1, D3DTSS_COLOROP, DWORD(stage1Op));
        }
        break;
    case 15:
        if (value == 1) {
            specularOn = 1;
            d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
            break;
        }
        d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        // Cleared first, so that values other than 1 and 54 end with highlights off; 54 then turns
        // them on again below.
        specularOn = 0;
        if (value == 54) {
            // Highlights alone: a black material that only reflects.
            d->SetRenderState(D3DRS_LIGHTING, TRUE);
            D3DMATERIAL8 material = Material(0.0f, 0.0f, 1.0f, 60.0f);
            d->SetMaterial(&material);
            specularOn = 1;
            d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        }
        break;
    case 21:
        // One state carries three kinds of value: up to 255 is the alpha reference, 256 to 263 the
        // comparison, and 264 or 265 switches the test on or off. Higher values do nothing.
        if (value <= 255)
            d->SetRenderState(D3DRS_ALPHAREF, DWORD(value));
        else if (value <= 263)
            d->SetRenderState(D3DRS_ALPHAFUNC, Comparison(value));
        else if (value == 264)
            d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        else if (value == 265)
            d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        break;
    case 31:
        if (value == 0 || value == 1) d->SetRenderState(D3DRS_CLIPPING, DWORD(value));
        break;
    case 32:
        if (value == 0 || value == 1) d->SetRenderState(D3DRS_EDGEANTIALIAS, DWORD(value));
        break;
    case 34: {
        // 84 and 86 address stage 0, 85 and 87 stage 1. Other values also arrive at 1 here but
        // match neither branch below.
        DWORD stage = value == 84 || value == 86 ? 0 : 1;
        if (value == 84 || value == 85) {
            d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_NONE);
            d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
            d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        } else if (value == 86 || value == 87) {
            d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_NONE);
            d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_NONE);
            d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_NONE);
        }
        break;
    }
    default:
        break;
    }
}

// Picks techniques from the stored pass "J", the values "a", "b" and "c", and the device
// capabilities. Effects 7 and 8 share one name, while effect 9 has its own rule.
void CRenderer::ChooseTechniques() {
    int pass = values.GetValue("J");
    int a = values.GetValue("a");
    int b = values.GetValue("b");
    int c = values.GetValue("c");

    if (effects[7]) {
        const char* name;
        // The first match wins. Pass 19 comes before everything; with "a" at 1 or 2 only
        // multitexturing is asked about, so T0 and T1 are passed over even on a device that has
        // them.
        if (pass == 19)
            name = "T4";
        else if (a == 1 || a == 2)
            name = gCapMultiTexture ? "T2" : "T3";
        else if (gCapPixelShader14)
            name = "T0";
        else if (gCapDot3)
            name = "T1";
        else if (gCapMultiTexture)
            name = "T2";
        else
            name = "T3";
        ID3DXEffect* pair[2] = {effects[8], effects[7]};
        // Both effects get the technique, whichever is active, so they agree whatever "b" selects.
        // An effect that lacks the name keeps its earlier technique.
        for (ID3DXEffect* effect : pair) {
            if (!effect) continue;
            D3DXTECHNIQUE_DESC description;
            // Without the technique there is no identifier to select.
            if (SUCCEEDED(effect->GetTechniqueDesc(name, &description)))
                effect->SetTechnique(description.Index);
        }
        activeEffect = b != 0 ? effects[8] : effects[7];
    }

    if (effects[9]) {
        // Declared outside the branch because `name` may point into it until the search below.
        // Sixteen bytes hold "T" with any 32-bit number and the terminator.
        char numbered[16];
        const char* name;
        if (pass == 19) {
            name = "T7";
        } else if (a != 0) {
            // A non-zero "a" wins over "c". With "a" at 0, "c" = 2 gives "T2", and "c" = 0 gives
            // null.
            name = "T4";
        } else if (c == 0) {
            name = nullptr;
        } else {
            std::snprintf(numbered, sizeof numbered, "T%d", c);
            name = numbered;
        }
        D3DXTECHNIQUE_DESC description;
        // The name steers a search for a technique the device can run, and null starts that search
        // from the first one. If the call fails, activeEffect2 keeps its earlier value.
        if (SUCCEEDED(effects[9]->FindNextValidTechnique(name, &description))) {
            effects[9]->SetTechnique(description.Index);
            activeEffect2 = effects[9];
        }
    }
}

// Builds the Direct3D light from the slot and does not check the index, so callers must. Without a
// device nothing is sent, but the slot keeps its data for RestoreLights.
void CRenderer::ApplyLight(int index) {
    const CLight& slot = lights[index];
    D3DLIGHT8 light;
    std::memset(&light, 0, sizeof light);
    light.Type = slot.directional ? D3DLIGHT_DIRECTIONAL : D3DLIGHT_POINT;
    light.Diffuse = {slot.diffuse[0], slot.diffuse[1], slot.diffuse[2], 0.0f};
    light.Specular = {slot.specular[0], slot.specular[1], slot.specular[2], 0.0f};
    if (slot.directional) {
        // For a directional light the slot's position field holds the direction.
        light.Direction = {slot.position[0], slot.position[1], slot.position[2]};
    } else {
        light.Position = {slot.position[0], slot.position[1], slot.position[2]};
        light.Range = slot.range;
        // With the squared term left at zero, brightness falls as 1 / (1 + attenuation *
        // distance): attenuation 0.5 at distance 2 gives 0.5. The constant 1 keeps the divisor
        // from being zero at the light itself.
        light.Attenuation0 = 1.0f;
        light.Attenuation1 = slot.attenuation;
    }
    if (device) device->SetLight(DWORD(index), &light);
}

static bool ValidLight(int index) {
    return index >= 0 && index < kLightSlots;
}

static void SetColour4(float* colour, float r, float g, float b, float a) {
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
}

// Fills the slot and sends it but does not switch the light on; EnableLight does that. An index
// out of range is ignored.
void CRenderer::SetPointLight(int index, float x, float y, float z, float r, float g, float b,
                              float attenuation, float range) {
    if (!ValidLight(index)) return;
    lightDefined[index] = 1;
    CLight& slot = lights[index];
    slot.position[0] = x;
    slot.position[1] = y;
    slot.position[2] = z;
    slot.colour[0] = r;
    slot.colour[1] = g;
    slot.colour[2] = b;
    slot.attenuation = attenuation;
    slot.range = range;
    slot.directional = 0;
    SetColour4(slot.diffuse, r, g, b, 1.0f);
    // The second copy is what DisableLight puts back, so a later change to diffuse alone lasts
    // until the light is disabled.
    SetColour4(slot.savedDiffuse, r, g, b, 1.0f);
    SetColour4(slot.specular, 1.0f, 1.0f, 1.0f, 1.0f);
    ApplyLight(index);
}

void CRenderer::SetDirectionalLight(int index, float dx, float dy, float dz, float r, float g, float b) {
    if (!ValidLight(index)) return;
    CVector3 direction;
    direction.Set(dx, dy, dz);
    // Normalised so that the slot holds a direction without its length. The slot's range and
    // colour fields are not written here.
    direction.Normalize();
    lightDefined[index] = 1;
    CLight& slot = lights[index];
    slot.position[0] = direction.x;
    slot.position[1] = direction.y;
    slot.position[2] = direction.z;
    slot.directional = 1;
    slot.attenuation = 0.0f;
    SetColour4(slot.diffuse, r, g, b, 1.0f);
    SetColour4(slot.savedDiffuse, r, g, b, 1.0f);
    SetColour4(slot.specular, 1.0f, 1.0f, 1.0f, 1.0f);
    ApplyLight(index);
}

void CRenderer::EnableLight(int index) {
    if (!ValidLight(index)) return;
    if (device) device->LightEnable(DWORD(index), TRUE);
    // Recorded even without a device, so that RestoreLights can switch the light on later.
    lights[index].enabled = 1;
}

void CRenderer::DisableLight(int index) {
    if (!ValidLight(index)) return;
    CLight& slot = lights[index];
    // Brings back the colour given when the light was set and sends it before switching off, so
    // the light starts from that colour when it is next enabled.
    std::memcpy(slot.diffuse, slot.savedDiffuse, sizeof slot.diffuse);
    ApplyLight(index);
    if (device) device->LightEnable(DWORD(index), FALSE);
    slot.enabled = 0;
}

// Sends the defined slots to the device again, as is needed once its state is gone, for example
// after a Direct3D Reset. Slots that were never set are skipped.
void CRenderer::RestoreLights() {
    for (int index = 0; index < kLightSlots; ++index) {
        if (!lightDefined[index]) continue;
        // A copy, because the setters below rewrite the slot it came from. They are given the
        // current diffuse colour, which thereby also becomes the saved one, and they put specular
        // back to white.
        CLight slot = lights[index];
        if (slot.directional)
            SetDirectionalLight(index, slot.position[0], slot.position[1], slot.position[2], slot.diffuse[0],
                                slot.diffuse[1], slot.diffuse[2]);
        else
            SetPointLight(index, slot.position[0], slot.position[1], slot.position[2], slot.diffuse[0],
                          slot.diffuse[1], slot.diffuse[2], slot.attenuation, slot.range);
        // The setters do not touch the enabled flag, so it is applied afterwards, once the light's
        // data is on the device.
        if (slot.enabled)
            EnableLight(index);
        else
            DisableLight(index);
    }
}
