// Textures, texture stages, quads, lights, transforms and captures on the
// layer's recording back end: the levels a texture holds are read back
// through LockRect, the device calls from the call record, and captures with
// libpng. No display is needed: SDL runs its dummy video driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "../common/TempDir.h"
#include "../png/PngPeer.h"
#include "d3d8/D3D8Layer.h"
#include "engine/Object3D.h"
#include "engine/Png.h"
#include "engine/Renderer.h"
#include "os/Path.h"
#include "../engine/RecordingVideo.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Reads the record since it was last cleared. The bracket keeps "SetTexture" from matching the
// stage state calls, and "DrawPrimitive" from matching "DrawPrimitiveUP".
std::vector<std::string> Calls(IDirect3DDevice8* device, const std::string& method) {
    std::vector<std::string> kept;
    for (const std::string& call : D3D8CallLog(device))
        if (StartsWith(call, method + "(")) kept.push_back(call);
    return kept;
}

// Writes a stage state call in the form the record uses, with the state's name from the layer, so
// that expected lists can be compared as plain strings.
std::string TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    return "SetTextureStageState(" + std::to_string(stage) + ", " + D3D8StageStateName(state) + ", " +
           std::to_string(value) + ")";
}

// A level's pixels as 32-bit or 16-bit values, row by row.
struct Level {
    UINT width = 0, height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<uint32_t> values;
    // There is no range check: x and y must lie inside the level, and a level that could not be
    // read has no values at all.
    uint32_t At(UINT x, UINT y) const { return values[size_t(y) * width + x]; }
};

// A null texture or a level that does not exist gives the empty Level, with format D3DFMT_UNKNOWN.
// If only the lock fails, the sizes and the format are filled in but values stays empty.
Level ReadLevel(IDirect3DTexture8* texture, UINT level) {
    Level out;
    D3DSURFACE_DESC desc;
    if (!texture || FAILED(texture->GetLevelDesc(level, &desc))) return out;
    out.width = desc.Width;
    out.height = desc.Height;
    out.format = desc.Format;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) return out;
    // Formats other than these two are read as two bytes per pixel, so the helper suits the 16-bit
    // formats used here and no narrower or compressed ones.
    const bool wide = desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8;
    for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are stepped by Pitch, which may be larger than the width times the pixel size.
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
        for (UINT x = 0; x < desc.Width; ++x) {
            // Starts at zero because a 16-bit pixel fills just the two low bytes.
            uint32_t v = 0;
            std::memcpy(&v, row + x * (wide ? 4 : 2), wide ? 4 : 2);
            out.values.push_back(v);
        }
    }
    texture->UnlockRect(level);
    return out;
}

// Source pictures hold their bytes in the order r, g, b, a, while the values read back from 32-bit
// textures have alpha on top, as Argb builds them.
Bytes Picture(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Bytes p(size_t(width) * height * 4);
    for (size_t i = 0; i < p.size(); i += 4)
        p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
    return p;
}

// SetUp opens no window, so a test can first change the layer's profile and then call Open. The
// one renderer held here is what D3DTexture and Make work on, so Open has to come before them.
class PicturesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        StartRecordingVideo();
        if (HasFatalFailure()) return;
    }
    void TearDown() override {
        // The pointer may be null here: a test that deletes its own renderer sets it so, which
        // keeps it from being deleted twice.
        EndRecordingVideo(renderer);
    }
    // The pointer is overwritten, so an earlier renderer must have been released and deleted
    // before. The record is cleared last, to keep the calls of starting up out of the counts.
    CRenderer* Open(int colourMode = 3) {
        renderer = new CRenderer;
        EXPECT_EQ(renderer->InitWindowed(64, 48, colourMode), 1);
        if (renderer->device) D3D8ClearCallLog(renderer->device);
        return renderer;
    }
    IDirect3DTexture8* D3DTexture(int number) {
        return GetTextureInterface(renderer->textureManager, number);
    }
    // Goes straight to the texture manager: w and h are the texture's sides, sw and sh those of
    // the source. The size limit and texture options are tested through the renderer's
    // CreateTexture instead.
    int Make(int w, int h, const Bytes& pixels, int sw, int sh, int flags) {
        return renderer->textureManager->CreateTexture(w, h, pixels.data(), sw, sh, flags);
    }

    CRenderer* renderer = nullptr;
};

uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    // The casts matter: a uint8_t is promoted to a signed int, and 200 << 24 would not fit in one.
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

} // namespace

TEST_F(PicturesTest, ScalingSamplesNearestInFixedPoint) {
    Open();
    // 3 x 3 to 4 x 4: step 192, source columns and rows 0, 0, 1, 2.
    Bytes pixels;
    // Red carries the column and green the row, so exchanged axes or a wrong sample show up in the
    // value.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            pixels.insert(pixels.end(), {uint8_t(10 + x), uint8_t(20 + y), 7, 200});
    int number = Make(4, 4, pixels, 3, 3, kTextureAlpha);
    Level level = ReadLevel(D3DTexture(number), 0);
    ASSERT_EQ(level.format, D3DFMT_A8R8G8B8);
    // The step is 3 * 256 / 4 = 192. The positions 0, 192, 384 and 576, divided by 256 and cut
    // off, give 0, 0, 1 and 2, so it is the first source pixel that is doubled.
    const int source[4] = {0, 0, 1, 2};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(level.At(x, y), Argb(200, uint8_t(10 + source[x]), uint8_t(20 + source[y]), 7)) << x << "," << y;
    // Without the alpha flag the format without alpha comes first.
    EXPECT_EQ(ReadLevel(D3DTexture(Make(4, 4, pixels, 3, 3, 0)), 0).format, D3DFMT_X8R8G8B8);
}

TEST(BuildMipLevel, AveragesAroundTheEvenPixel) {
    // 2 x 2 of 8, 0 / 0, 0 gives (4 8 + 8 + 0 + 8 + 0) / 8 = 6.
    const uint8_t grid[16] = {8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // At the corner the upper and left neighbours are missing and the pixel itself stands in for
    // them, hence the two further eights in the sum. The returned array belongs to the caller.
    uint8_t* out = BuildMipLevel(grid, 2, 2, 4);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[3], 6);
    delete[] out;
    // The neighbours of an inner pixel: 4 C + up + down + left + right.
    uint8_t big[4 * 4 * 4] = {0};
    auto at = [&](int x, int y) -> uint8_t& { return big[(y * 4 + x) * 4]; };
    at(2, 2) = 100, at(2, 1) = 8, at(2, 3) = 16, at(1, 2) = 24, at(3, 2) = 32;
    out = BuildMipLevel(big, 4, 4, 4);
    // Pixel (1, 1) of the new level comes from source pixel (2, 2), twice its place: 480 / 8 = 60.
    EXPECT_EQ(out[(1 * 2 + 1) * 4], (400 + 8 + 16 + 24 + 32) / 8);
    delete[] out;
    // Three bytes per pixel, and a side below 2 gives an empty level.
    const uint8_t rgb[2 * 2 * 3] = {8, 16, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out = BuildMipLevel(rgb, 2, 2, 3);
    // The weights are the same as for four bytes, 6 / 8 of the lone lit pixel in each channel: 8,
    // 16 and 24 become 6, 12 and 18.
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{6, 12, 18}));
    delete[] out;
    delete[] BuildMipLevel(rgb, 4, 1, 3);
}

TEST_F(PicturesTest, MipChainsHaveOneLevelPerHalvingOfTheSmallerSide) {
    Open();
    struct Case {
        int width, height, levels;
    };
    // The chain ends when the smaller side reaches 1: 256 x 64 has 7 levels, the last being 4 x 1,
    // and 5 x 3 has two, 5 x 3 and 2 x 1. A side of 1 allows no halving, so 1 x 8 stays at one
    // level.
    const Case cases[] = {{256, 256, 9}, {256, 64, 7}, {64, 256, 7}, {5, 3, 2}, {1, 8, 1}, {6, 6, 3}};
    for (const Case& c : cases) {
        Bytes pixels = Picture(c.width, c.height, 90, 60, 30, 255);
        int number = Make(c.width, c.height, pixels, c.width, c.height, kTextureMips);
        IDirect3DTexture8* texture = D3DTexture(number);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(int(texture->GetLevelCount()), c.levels) << c.width << "x" << c.height;
        EXPECT_EQ(renderer->textureManager->Get(number)->mip, 1);
        for (int k = 0; k < c.levels; ++k) {
            Level level = ReadLevel(texture, UINT(k));
            EXPECT_EQ(level.width, UINT(std::max(1, c.width >> k)));
            EXPECT_EQ(level.height, UINT(std::max(1, c.height >> k)));
            // Averaging a single colour must give it back exactly, (4 c + 4 c) / 8 = c, so a pixel
            // taken from outside the picture would show at any level.
            for (uint32_t v : level.values)
                ASSERT_EQ(v, Argb(255, 90, 60, 30)) << "level " << k;
        }
    }
    // A 2 x 2 picture: level 1 is the average around its first pixel.
    Bytes two = {8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int number = Make(2, 2, two, 2, 2, kTextureMips | kTextureAlpha);
    EXPECT_EQ(ReadLevel(D3DTexture(number), 1).At(0, 0), Argb(6, 6, 6, 6));
}

TEST_F(PicturesTest, SixteenBitPackingAndDither) {
    // The channels are cut off, not rounded: green 132 is 33 in six bits, 16 in five and 8 in
    // four, and blue 33 is 4 in five bits and 2 in four.
    const Bytes colour = Picture(2, 2, 255, 132, 33, 0x9C);
    struct Case {
        // What the device takes. Without alpha the order of choice is 5-6-5, then 1-5-5-5, then
        // 4-4-4-4; with the alpha flag 4-4-4-4 is chosen even when the other two are there.
        std::vector<D3DFORMAT> accepted;
        int flags;
        D3DFORMAT format;
        uint32_t value;
    };
    // R5G6B5 0xF800 | 0x420 | 4; X1R5G5B5 0x7C00 | 0x200 | 4; A4R4G4B4 0x9000 | 0xF00 | 0x80 | 2.
    const Case cases[] = {
        {{D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4}, 0, D3DFMT_R5G6B5, 0xFC24},
        {{D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4}, 0, D3DFMT_X1R5G5B5, 0x7E04},
        {{D3DFMT_A4R4G4B4}, 0, D3DFMT_A4R4G4B4, 0x9F82},
        {{D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4}, kTextureAlpha, D3DFMT_A4R4G4B4, 0x9F82},
        // No format accepted: the number is given, without a Direct3D texture.
        {{D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, 0, D3DFMT_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        // The profile is set before Open, so the renderer meets a device with these formats from
        // the start.
        D3D8UseRecordingBackEnd();
        D3D8GetProfile().textureFormats = c.accepted;
        Open();
        renderer->values.GetValueRef("T32") = 0;
        int number = Make(2, 2, colour, 2, 2, c.flags);
        EXPECT_TRUE(renderer->textureManager->Exists(number));
        // In the last case there is no texture to read: ReadLevel gives D3DFMT_UNKNOWN and no
        // values, and the loop over the values does not run.
        Level level = ReadLevel(D3DTexture(number), 0);
        EXPECT_EQ(level.format, c.format);
        for (uint32_t v : level.values)
            EXPECT_EQ(v, c.value) << std::hex << v;
        renderer->ReleaseVideo();
        delete renderer;
        // Cleared so that the next Open, or TearDown, does not meet the deleted renderer.
        renderer = nullptr;
    }
    D3D8UseRecordingBackEnd();
    D3D8GetProfile().textureFormats = {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8};
    Open();
    renderer->values.GetValueRef("T32") = 0;

    // Red 12 everywhere (low bits 4) becomes 16 everywhere; red 9 (low bits 1)
    // becomes 16 at place 0 of each 2 x 2 block and 8 elsewhere.
    for (int red : {12, 9}) {
        Level level = ReadLevel(D3DTexture(Make(4, 4, Picture(4, 4, uint8_t(red), 0, 0, 255), 4, 4, kTextureDither)), 0);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x) {
                int want = red == 12 ? 16 : (x % 2 == 0 && y % 2 == 0) ? 16 : 8;
                // Shifting by 11 leaves the five red bits of a 5-6-5 value, and the expected 8-bit
                // red loses its three low bits to match: 16 becomes 2 and 8 becomes 1.
                EXPECT_EQ(level.At(x, y) >> 11, uint32_t(want >> 3)) << red << " at " << x << "," << y;
            }
    }
    // Green 2 (low bits 2): places 0 and 3 are raised by one 6-bit step.
    Level green = ReadLevel(D3DTexture(Make(2, 2, Picture(2, 2, 0, 2, 0, 255), 2, 2, kTextureDither)), 0);
    // 4 << 3 is 32, the lowest of the six green bits, which start at bit 5: (4 >> 2) << 5 gives
    // the same.
    EXPECT_EQ(green.At(0, 0), 4u << 3);
    EXPECT_EQ(green.At(1, 0), 0u);
    EXPECT_EQ(green.At(0, 1), 0u);
    EXPECT_EQ(green.At(1, 1), 4u << 3);
    // Without "T32" 0 the dither flag changes nothing.
    renderer->values.GetValueRef("T32") = 1;
    EXPECT_EQ(ReadLevel(D3DTexture(Make(2, 2, Picture(2, 2, 9, 0, 0, 255), 2, 2, kTextureDither)), 0).At(0, 0),
              Argb(255, 9, 0, 0));
}

TEST_F(PicturesTest, PicturesFromTheReaderKeepTheirOwnSidesAndGreyBecomesOpaque) {
    Open();
    // With both values at 0 a texture gets just what its flags ask for; at 1 they add clamping and
    // mip levels by themselves, as the test of the texture options shows.
    renderer->values.GetValueRef("X") = 0;
    renderer->values.GetValueRef("Y") = 0;
    // A 4 x 2 picture on a 4 x 4 texture: rows 0, 0, 1, 1.
    Bytes wide;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            wide.insert(wide.end(), {uint8_t(x * 50), uint8_t(y * 100), 9, 255});
    CImage picture;
    // The image just points at the vector's bytes, so the vector has to stay unchanged until the
    // texture is made.
    picture.pixels = wide.data();
    picture.width = 4;
    picture.height = 2;
    // One side is given for a square texture, while the source's width and height come from the
    // image. The two rows are therefore stretched to four and the columns stay as they are.
    Level level = ReadLevel(D3DTexture(renderer->CreateTexture(4, picture, 0)), 0);
    ASSERT_EQ(level.width, 4u);
    ASSERT_EQ(level.height, 4u);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            EXPECT_EQ(level.At(x, y), Argb(255, uint8_t(x * 50), uint8_t(y / 2 * 100), 9));
    // A grey 2 x 2 picture: one byte per pixel read as (g, g, g, 255).
    uint8_t grey[4] = {0, 80, 160, 240};
    CImage g;
    g.pixels = grey;
    g.width = g.height = 2;
    g.grey = 1;
    Level greyLevel = ReadLevel(D3DTexture(renderer->CreateTexture(2, g, 0)), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(greyLevel.values[i], Argb(255, grey[i], grey[i], grey[i]));
    // No pixels or no size: a number, nothing read, no Direct3D texture.
    CImage empty;
    // A number is handed out even though there is nothing to show, so callers can keep and delete
    // it like any other; just the Direct3D texture is null.
    int number = renderer->CreateTexture(32, empty, 0);
    EXPECT_TRUE(renderer->TextureExists(number));
    EXPECT_EQ(D3DTexture(number), nullptr);
    EXPECT_EQ(D3DTexture(renderer->CreateTexture(0, wide.data(), 4, 0)), nullptr);
}

TEST_F(PicturesTest, TheTableHoldsTwoThousandAndFortyEightTextures) {
    Open();
    Bytes one = Picture(1, 1, 1, 2, 3, 4);
    // Numbers are given out in order from 0, so the loop index is also the expected number.
    for (int i = 0; i < kTextureSlots; ++i)
        ASSERT_EQ(renderer->CreateTexture(1, one.data(), 1, 0), i);
    // With the table full the call gives kNoTexture and leaves the count as it was.
    EXPECT_EQ(renderer->CreateTexture(1, one.data(), 1, 0), kNoTexture);
    EXPECT_EQ(renderer->textureManager->count, kTextureSlots);
    renderer->DeleteTexture(3);
    EXPECT_FALSE(renderer->TextureExists(3));
    // The slot just freed is used again, so a number kept after DeleteTexture can come to mean
    // another texture.
    EXPECT_EQ(renderer->CreateTexture(1, one.data(), 1, 0), 3);
    EXPECT_FALSE(renderer->TextureExists(kNoTexture));
}

TEST_F(PicturesTest, TheLargestEdgeAndTheTextureOptions) {
    Open();
    // "D" limits the side: the 512 asked for becomes 256. The flags passed below are 0, so the
    // clamping and the mip levels come from "X" and "Y".
    renderer->values.GetValueRef("D") = 256;
    renderer->values.GetValueRef("X") = 1;
    renderer->values.GetValueRef("Y") = 1;
    Bytes big = Picture(512, 512, 4, 5, 6, 7);
    int number = renderer->CreateTexture(512, big.data(), 512, 0);
    CTexture* texture = renderer->textureManager->Get(number);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->clamp, 1);
    EXPECT_EQ(texture->mip, 1);
    Level level = ReadLevel(texture->GetD3DTexture(), 0);
    EXPECT_EQ(level.width, 256u);
    EXPECT_EQ(level.height, 256u);
    // 256 halved down to 1 gives nine levels, counted from the reduced side; 512 would give ten.
    EXPECT_EQ(texture->GetD3DTexture()->GetLevelCount(), 9u);
}

TEST_F(PicturesTest, SetTextureBindsByNumber) {
    Open();
    renderer->values.GetValueRef("X") = 0;
    renderer->values.GetValueRef("Y") = 0;
    Bytes one = Picture(2, 2, 1, 2, 3, 4);
    const int wrap = renderer->CreateTexture(2, one.data(), 2, 0);
    const int clampMip = renderer->CreateTexture(2, one.data(), 2, kTextureClamp | kTextureMips);
    IDirect3DDevice8* device = renderer->device;
    struct Case {
        const char* name;
        int number;
        int pc;
        std::vector<std::string> calls;
    };
    // Linear mip filtering needs both a texture with mip levels and "PC" at 1. A number that
    // stands for no texture gives a single null bind and leaves the addressing and the filters
    // alone, whereas a render target sets them even while its texture is null.
    const std::vector<Case> cases = {
        {"wrap", wrap, 1, {"SetTexture(0, ptr)", TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
                           TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP), TSS(0, D3DTSS_MIPFILTER, D3DTEXF_NONE)}},
        {"clamp and mips", clampMip, 1,
         {"SetTexture(0, ptr)", TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP),
          TSS(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR)}},
        {"mips off by PC", clampMip, 0,
         {"SetTexture(0, ptr)", TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP),
          TSS(0, D3DTSS_MIPFILTER, D3DTEXF_NONE)}},
        // Render targets are off: target 0's texture is null.
        {"render target 0", -1, 1,
         {"SetTexture(0, null)", TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP),
          TSS(0, D3DTSS_MIPFILTER, D3DTEXF_NONE), TSS(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR),
          TSS(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR)}},
        {"below the targets", -11, 1, {"SetTexture(0, null)"}},
        {"none", kNoTexture, 1, {"SetTexture(0, null)"}},
        {"free slot", 77, 1, {"SetTexture(0, null)"}},
    };
    for (const Case& c : cases) {
        renderer->values.GetValueRef("PC") = c.pc;
        D3D8ClearCallLog(device);
        renderer->SetTexture(c.number);
        std::vector<std::string> calls;
        for (const std::string& call : D3D8CallLog(device))
            if (StartsWith(call, "SetTexture")) calls.push_back(call);
        EXPECT_EQ(calls, c.calls) << c.name;
        // The number asked for is remembered even when nothing could be bound for it.
        EXPECT_EQ(renderer->stage0Texture, c.number);
    }
    // Stage 1 binds the same way, on its own stage.
    D3D8ClearCallLog(device);
    renderer->SetTexture1(wrap);
    EXPECT_EQ(Calls(device, "SetTexture"), std::vector<std::string>{"SetTexture(1, ptr)"});
    EXPECT_EQ(renderer->stage1Texture, wrap);
}

TEST_F(PicturesTest, QuadBatchFillsAtTwoHundredAndFiftySixQuads) {
    Open();
    IDirect3DDevice8* device = renderer->device;
    // State 27 switches the quad batch on; further down the same state switches it off.
    renderer->SetState(27, 1);
    ASSERT_TRUE(renderer->BeginScene());
    D3D8ClearCallLog(device);
    for (int i = 0; i < 256; ++i)
        renderer->DrawQuad(float(i), 2, 3, 4, 0, 0, 1, 1, 1, 0.5f, 0);
    // quadCount counts triangles, two for each quad. A full batch is not sent yet: it waits for
    // the next quad.
    EXPECT_EQ(renderer->quadCount, 512);
    EXPECT_TRUE(Calls(device, "DrawPrimitiveUP").empty());
    renderer->DrawQuadAlpha(7, 8, 9, 10, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 0, 1, 0.5f);
    // Quad 257 sends the 512 waiting triangles and then starts the new batch alone, hence the
    // count of 2 below. Type 4 is a triangle list, and a vertex takes 4 * 4 + 4 + 2 * 4 = 28
    // bytes.
    EXPECT_EQ(Calls(device, "DrawPrimitiveUP"), std::vector<std::string>{"DrawPrimitiveUP(4, 512, ptr, 28)"});
    ASSERT_EQ(renderer->quadCount, 2);
    // The new batch's first triangle: corners, z, rhw, colour, coordinates.
    struct V {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    } v[3];
    std::memcpy(v, renderer->quadVertices, sizeof v);
    const float rhw = renderer->nearPlane + 0.1f;
    const uint32_t colour = 0x7F7E00FFu; // a 0.5 -> 127, r 1.5 -> 126, b 1 -> 255
    // Width and height are added to the corner: 7 + 9 = 16 and 8 + 10 = 18. The texture
    // coordinates are given as two corners and are used as they are.
    const V want[3] = {{7, 8, 0.01f, rhw, colour, 0.25f, 0.5f},
                       {16, 8, 0.01f, rhw, colour, 0.75f, 0.5f},
                       {16, 18, 0.01f, rhw, colour, 0.75f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        // Seven members of four bytes leave no padding, so comparing the bytes is sound and asks
        // for exactly equal floats.
        EXPECT_EQ(std::memcmp(&v[i], &want[i], sizeof(V)), 0) << "vertex " << i;
    }
    // A texture change flushes; binding the same number again does not.
    D3D8ClearCallLog(device);
    renderer->SetTexture(kNoTexture);
    EXPECT_TRUE(Calls(device, "DrawPrimitiveUP").empty());
    // Number 5 was never created, yet the quad waiting is sent: it is the change of number that
    // counts, not whether a texture exists.
    renderer->SetTexture(5);
    EXPECT_EQ(Calls(device, "DrawPrimitiveUP").size(), 1u);
    EXPECT_EQ(renderer->quadCount, 0);
    // Batching off: a fan of two triangles at once.
    renderer->SetState(27, 0);
    D3D8ClearCallLog(device);
    // Type 6 is a triangle fan. Without the batch the quad goes out inside the call.
    renderer->DrawQuad(0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1);
    EXPECT_EQ(Calls(device, "DrawPrimitiveUP"), std::vector<std::string>{"DrawPrimitiveUP(6, 2, ptr, 28)"});
    renderer->EndFrame();
}

TEST(ColourByte, AnyFloatGivesAByte) {
    // The value is multiplied by 255, cut to an integer, and its low eight bits are kept: 1.5
    // gives 382 and so 126, -1 gives -255 and so 1. Products beyond the int range, infinities and
    // NaN give 0. 8421504 is still inside: its product 2147483520 ends in 0x80, which is 128.
    const struct {
        float in;
        uint8_t out;
    } cases[] = {{0, 0}, {1, 255}, {0.5f, 127}, {1.5f, 126}, {-1, 1}, {std::nanf(""), 0}, {1e30f, 0}, {-1e30f, 0},
                 {INFINITY, 0}, {8421504.0f, 128}, {1e8f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ColourByte(c.in), c.out) << c.in;
}

TEST_F(PicturesTest, AmbientMaterialsAndNearestLights) {
    Open();
    IDirect3DDevice8* device = renderer->device;
    renderer->SetAmbient(1.5f, 1.0f, 0.0f);
    // Too bright a channel wraps instead of stopping at 255: 1.5 becomes 0x7E. The floats are kept
    // as they were given, as the next check shows.
    EXPECT_EQ(Calls(device, "SetRenderState"),
              std::vector<std::string>{"SetRenderState(AMBIENT, " + std::to_string(0x7EFF00) + ")"});
    EXPECT_EQ(renderer->ambient[0], 1.5f);

    // No texture has number 0 yet, so it has no material either.
    EXPECT_EQ(renderer->GetMaterial(0), nullptr);
    Bytes one = Picture(1, 1, 0, 0, 0, 0);
    int number = renderer->CreateTexture(1, one.data(), 1, 0);
    CMaterial* material = renderer->GetMaterial(number);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->power, 20);
    EXPECT_EQ(material->specularColour[3], 1.0f);
    // Asking again gives the same material, so changes made through the pointer last.
    EXPECT_EQ(renderer->GetMaterial(number), material);
    CMaterial::SetDiffuse(material, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(material->diffuseColour[2], 0.3f);
    CMaterial::SetAmbient(renderer->GetMaterial(999), 1, 1, 1, 1); // no texture: nothing

    // Slot 64 is never counted; equal distances go to the lower index.
    renderer->SetPointLight(64, 0, 0, 0, 1, 1, 1, 0, 10);
    renderer->EnableLight(64);
    EXPECT_EQ(renderer->FindNearestLight(0, 0, 0), -1);
    renderer->SetPointLight(9, 5, 0, 0, 1, 1, 1, 0, 10);
    renderer->SetPointLight(4, -5, 0, 0, 1, 1, 1, 0, 10);
    // The closest light of the three, but not enabled yet; the searches pass over it until
    // EnableLight(7).
    renderer->SetPointLight(7, 1, 0, 0, 1, 1, 1, 0, 10);
    renderer->EnableLight(9);
    renderer->EnableLight(4);
    EXPECT_EQ(renderer->FindNearestLight(0, 0, 0), 4);
    EXPECT_EQ(renderer->FindNearestLightExcept(4, 0, 0, 0), 9);
    // Seen from x = 4, light 9 is 1 away and light 4 is 9 away.
    EXPECT_EQ(renderer->FindNearestLight(4, 0, 0), 9);
    renderer->EnableLight(7);
    EXPECT_EQ(renderer->FindNearestLight(0, 0, 0), 7);
    renderer->DisableLight(7);
    EXPECT_EQ(renderer->FindNearestLight(0, 0, 0), 4);
}

TEST_F(PicturesTest, ScreenToWorldUndoesTheDeviceMatrices) {
    Open();
    IDirect3DDevice8* device = renderer->device;
    // The order matters: SetProjection resets the view, so the view has to be set after it.
    renderer->SetProjection();
    CMatrix view;
    view.MakeIdentity();
    view.LookAt(10, -20, 30, -10, 20, -30, 0.3f);
    renderer->SetViewTransform(view);
    D3DMATRIX v, p;
    device->GetTransform(D3DTS_VIEW, &v);
    device->GetTransform(D3DTS_PROJECTION, &p);
    // Row-vector products through the device's own matrices.
    auto times = [](const float in[4], const D3DMATRIX& m, float out[4]) {
        for (int c = 0; c < 4; ++c)
            out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
    };
    const float samples[][2] = {{32, 24}, {0, 0}, {63, 47}, {10.5f, 40}};
    for (const auto& s : samples) {
        CVector3 world = renderer->ScreenToWorld(s[0], s[1]);
        float w4[4] = {world.x, world.y, world.z, 1}, eye[4], clip[4];
        times(w4, v, eye);
        // The returned point lies at depth 1 in front of the camera, whatever the pixel.
        EXPECT_NEAR(eye[2], 1.0f, 1e-3f);
        times(eye, p, clip);
        // Turns clip coordinates back into pixels of the 64 x 48 window. After the division x and
        // y run from -1 to 1, and y is turned over because rows count downwards.
        const float sx = (clip[0] / clip[3] + 1) * 0.5f * 64, sy = (1 - clip[1] / clip[3]) * 0.5f * 48;
        EXPECT_NEAR(sx, s[0], 1e-2f);
        EXPECT_NEAR(sy, s[1], 1e-2f);
    }
    // A view without an inverse gives the view-space point.
    CMatrix zero;
    std::memset(zero.m, 0, sizeof zero.m);
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(zero.m));
    CVector3 flat = renderer->ScreenToWorld(32, 24);
    EXPECT_FLOAT_EQ(flat.x, 0.0f);
    EXPECT_FLOAT_EQ(flat.y, 0.0f);
    EXPECT_FLOAT_EQ(flat.z, 1.0f);
    // The projection clears a view set before it.
    renderer->SetViewTransform(view);
    renderer->SetProjection();
    device->GetTransform(D3DTS_VIEW, &v);
    // The view is the identity again: no movement in the fourth row, and 1 on the diagonal.
    EXPECT_EQ(v.m[3][0], 0.0f);
    EXPECT_EQ(v.m[0][0], 1.0f);
}

TEST_F(PicturesTest, CapturesTakeTheNextFreeNumber) {
    TempDir dir;
    Open();
    auto exists = [](const std::string& name) { return FileExists(name.c_str()) == 1; };
    renderer->SaveScreenshot("p");
    EXPECT_TRUE(exists("p0000.png"));
    // An empty file is enough to take a number. The next capture fills the gap at 1, and the one
    // after steps over 2 to 3.
    std::fclose(std::fopen("p0002.png", "wb"));
    renderer->SaveScreenshot("p");
    EXPECT_TRUE(exists("p0001.png"));
    renderer->SaveScreenshot("p");
    EXPECT_TRUE(exists("p0003.png"));
    for (int n = 4; n <= 9999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "p%04d.png", n);
        std::fclose(std::fopen(name, "wb"));
    }
    // Four digits are the least and not the limit: with 0 to 9999 taken, the number grows to five.
    renderer->SaveScreenshot("p");
    EXPECT_TRUE(exists("p10000.png"));
    // A name of 511 characters is written; one of 512 is not, nor its
    // first 511 characters. Names of files are at most 255 long: the long
    // names run through folders.
    std::string folders;
    for (int i = 0; i < 4; ++i) {
        folders += std::string(100, char('a' + i));
        ASSERT_EQ(PlatformCreateDirectory(folders.c_str()), 1);
        folders += "/";
    }
    // The four folders with their slashes take 404 characters. 99 more make 503, and "0000.png"
    // adds 8 to reach 511; the name below is one longer.
    const std::string longest = folders + std::string(503 - folders.size(), 'q');
    renderer->SaveScreenshot(longest.c_str());
    EXPECT_TRUE(exists(longest + "0000.png"));
    const std::string tooLong = folders + std::string(504 - folders.size(), 'r');
    renderer->SaveScreenshot(tooLong.c_str());
    EXPECT_FALSE(exists(tooLong + "0000.png"));
    // This is the long name cut to 511 characters, which would turn up if the name were shortened
    // instead of refused.
    EXPECT_FALSE(exists(tooLong + "0000.pn"));
}

TEST_F(PicturesTest, CapturesOfClearedBackBuffersReadWithLibpng) {
    struct Case {
        D3DFORMAT format;
        int colourMode;
        DWORD clear;
        uint8_t r, g, b;
    };
    // The colour the back buffer keeps at its precision, then masked to 5-6-5.
    const Case cases[] = {{D3DFMT_X8R8G8B8, 3, 0x00C86432, 0xC8, 0x64, 0x30},
                          {D3DFMT_R5G6B5, 1, 0x00C86432, 0xC8, 0x64, 0x30},
                          {D3DFMT_X1R5G5B5, 1, 0x00C86432, 0xC8, 0x60, 0x30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TempDir dir;
        D3D8UseRecordingBackEnd();
        D3D8GetProfile().displayFormat = c.format;
        Open(c.colourMode);
        ASSERT_EQ(renderer->backBufferFormat, c.format);
        ASSERT_TRUE(renderer->BeginScene());
        // Blue 0x32 loses its low three bits and becomes 0x30 in all three cases. Green 0x64 fits
        // six bits exactly, but five bits leave 0x60, which is why the third case differs.
        renderer->device->Clear(0, nullptr, D3DCLEAR_TARGET, c.clear, 1.0f, 0);
        renderer->EndFrame();
        renderer->Present();
        renderer->SaveScreenshot("shot");
        Bytes file;
        FILE* f = std::fopen("shot0000.png", "rb");
        ASSERT_NE(f, nullptr);
        // An int, so that the byte 0xFF can be told from EOF.
        int ch;
        while ((ch = std::fgetc(f)) != EOF)
            file.push_back(uint8_t(ch));
        std::fclose(f);
        pngpeer::Picture picture = pngpeer::Read(file);
        ASSERT_TRUE(picture.ok);
        ASSERT_EQ(picture.width, 64);
        ASSERT_EQ(picture.height, 48);
        // Pixels come as four bytes; the fourth, alpha, is not compared.
        for (size_t i = 0; i < picture.pixels.size(); i += 4) {
            ASSERT_EQ(picture.pixels[i], c.r);
            ASSERT_EQ(picture.pixels[i + 1], c.g);
            ASSERT_EQ(picture.pixels[i + 2], c.b);
        }
        renderer->ReleaseVideo();
        delete renderer;
        renderer = nullptr;
    }
}

TEST_F(PicturesTest, DrawTriangleNeedsItsCorners) {
    Open();
    IDirect3DDevice8* device = renderer->device;
    CVertex3D corners[3];
    std::memset(corners, 0, sizeof corners);
    CFace3D face;
    std::memset(&face, 0, sizeof face);
    ASSERT_TRUE(renderer->BeginScene());
    D3D8ClearCallLog(device);
    // The corner pointers are null, and the call has to return without a draw.
    renderer->DrawTriangle(&face);
    EXPECT_TRUE(Calls(device, "DrawPrimitive").empty());
    for (int k = 0; k < 3; ++k)
        face.vertices[k] = &corners[k];
    renderer->DrawTriangle(&face);
    EXPECT_EQ(Calls(device, "DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4, 0, 1)"});
    renderer->EndFrame();
}

TEST_F(PicturesTest, TransformsProjectionAndViewport) {
    Open();
    IDirect3DDevice8* device = renderer->device;
    CMatrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(i + 1);
    renderer->SetWorldTransform(m);
    renderer->SetViewTransform(m);
    D3DMATRIX world, view;
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(world.m[i / 4][i % 4], float(i + 1));
        // The second column turns over: the engine's y runs the other way.
        EXPECT_EQ(view.m[i / 4][i % 4], i % 4 == 1 ? -float(i + 1) : float(i + 1)) << i;
    }
    // 64 x 48 with focal 768: tan(fov / 2) = 48 / 1536, so _22 = 32; _11 = 32 / aspect.
    struct Case {
        int target, m;
        float p11;
    };
    // The aspect is 64 / 48, so _11 is 32 * 48 / 64 = 24. Only a render target with "M" at 0 is
    // taken as square and keeps 32 in both directions.
    const Case cases[] = {{kBackBufferTarget, 0, 24}, {kBackBufferTarget, 1, 24}, {0, 1, 24}, {0, 0, 32}};
    for (const Case& c : cases) {
        renderer->renderTarget = c.target;
        renderer->values.GetValueRef("M") = c.m;
        renderer->SetProjection();
        D3DMATRIX p;
        device->GetTransform(D3DTS_PROJECTION, &p);
        EXPECT_NEAR(p._22, 32.0f, 1e-3f);
        EXPECT_NEAR(p._11, c.p11, 1e-3f) << c.target << " " << c.m;
        const float n = renderer->nearPlane, f = renderer->farPlane;
        // Depth n comes out as 0 and depth f as 1 after the division by w, which _34 = 1 makes
        // equal to the depth in front of the camera.
        EXPECT_NEAR(p._33, f / (f - n), 1e-5f);
        EXPECT_NEAR(p._43, -n * f / (f - n), 1e-5f);
        EXPECT_EQ(p._34, 1.0f);
    }
    // The viewport below is expected at the window's size, so the back buffer has to be the target
    // again.
    renderer->renderTarget = kBackBufferTarget;
    D3D8ClearCallLog(device);
    renderer->SetViewport();
    EXPECT_EQ(Calls(device, "SetViewport"), std::vector<std::string>{"SetViewport(0, 0, 64, 48, 0, 1)"});
    EXPECT_EQ(renderer->viewport.Width, 64u);
    EXPECT_EQ(renderer->viewport.Height, 48u);
}

TEST_F(PicturesTest, OwnerTagsAndLightColours) {
    Open();
    Bytes one = Picture(1, 1, 1, 1, 1, 1);
    // An array of its own, so its address differs from the literal's and the owners can match by
    // their text alone.
    char tag[] = "scene";
    renderer->SetTextureOwner(tag);
    const int a = renderer->CreateTexture(1, one.data(), 1, 0);
    renderer->SetTextureOwner(nullptr);
    const int b = renderer->CreateTexture(1, one.data(), 1, 0);
    renderer->SetTextureOwner("scene"); // the same text elsewhere
    // Deletes what carries the tag now set; the texture made while the tag was null stays.
    renderer->DeleteOwnedTextures();
    EXPECT_FALSE(renderer->TextureExists(a));
    EXPECT_TRUE(renderer->TextureExists(b));

    IDirect3DDevice8* device = renderer->device;
    renderer->SetPointLight(2, 1, 2, 3, 0.25f, 0.5f, 0.75f, 0.1f, 50);
    renderer->EnableLight(2);
    renderer->lights[2].diffuse[0] = 0.9f; // drawing may change the colour in use
    D3D8ClearCallLog(device);
    renderer->DisableLight(2);
    renderer->EnableLight(2);
    D3DLIGHT8 light;
    ASSERT_EQ(device->GetLight(2, &light), D3D_OK);
    // EnableLight goes back to the colour given to SetPointLight: the 0.9 written into the light
    // in use is gone and 0.25 reaches the device.
    EXPECT_EQ(light.Diffuse.r, 0.25f);
    EXPECT_EQ(light.Diffuse.b, 0.75f);
    EXPECT_EQ(light.Attenuation1, 0.1f);
    EXPECT_EQ(Calls(device, "LightEnable"), (std::vector<std::string>{"LightEnable(2, 0)", "LightEnable(2, 1)"}));
    EXPECT_EQ(renderer->lights[2].enabled, 1);
}
