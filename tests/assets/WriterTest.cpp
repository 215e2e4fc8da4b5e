// The generator's writers against their peers: libpng reads our PNG files
// strictly to the pixels we gave; SDL reads our WAV files to our samples;
// and the two source tables are parsed or refused as they should be.
#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Png.h"
#include "tests/assets/Peers.h"
#include "tools/assets/Canvas.h"
#include "tools/assets/PngWriter.h"
#include "tools/assets/Sources.h"
#include "tools/assets/Wav.h"

namespace {

// Pixels that exercise every filter: smooth ramps, edges and noise.
std::vector<uint8_t> TestPixels(int w, int h, int channels, uint64_t seed) {
    // The same seed is meant to give the same picture again; the test of sizes derives it from w
    // and h, so 17 x 9 uses 17 * 31 + 9 = 536.
    SeededRandom random(seed);
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                size_t i = (static_cast<size_t>(y) * w + x) * channels + c;
                // The ramp wraps at 256: x 3, y 1, channel 2 gives 21 + 3 + 100 = 124, and the
                // mask folds larger sums back to 0.
                int ramp = (x * 7 + y * 3 + c * 50) & 255;
                // The picture is cut into three upright bands. With w 17 the columns 0 to 4 are
                // ramp, 5 to 10 noise and 11 to 16 stripes that change every 8 rows. With w 1 both
                // limits round down to 0, so the whole column is stripe.
                p[i] = static_cast<uint8_t>(
                    x < w / 3 ? ramp : (x < 2 * w / 3 ? (random.Next() & 255) : (y & 8 ? 255 : 0)));
            }
    return p;
}

TEST(PngWriter, LibpngReadsEveryFormSizeAndFilterToOurPixels) {
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {2, 1}, {1, 2}, {3, 5}, {17, 9}, {1, 256}, {256, 1}, {64, 64}, {255, 3}, {256, 256}};
    PngFilter filters[] = {PngFilter::None,    PngFilter::Sub,   PngFilter::Up,
                           PngFilter::Average, PngFilter::Paeth, PngFilter::Adaptive};
    for (int channels : {3, 4})
        for (const Size& s : sizes)
            for (PngFilter f : filters) {
                // Three nested loops share the checks below, so each failure has to name the form,
                // size and filter it came from.
                SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(s.w) + " x " +
                             std::to_string(s.h) + ", filter " + std::to_string(static_cast<int>(f)));
                std::vector<uint8_t> pixels = TestPixels(s.w, s.h, channels, s.w * 31 + s.h);
                std::vector<uint8_t> file = EncodePng(pixels.data(), s.w, s.h, channels, f);
                ASSERT_FALSE(file.empty());
                PeerPicture read = ReadWithLibpng(file);
                // This must stop the test on an error, because the loop below indexes the pixels
                // that were read.
                ASSERT_EQ("", read.error);
                EXPECT_EQ(s.w, read.width);
                EXPECT_EQ(s.h, read.height);
                // In PNG, colour type 2 is RGB and 6 is RGB with alpha.
                EXPECT_EQ(channels == 4 ? 6 : 2, read.colourType);
                EXPECT_EQ(8, read.bitDepth);
                EXPECT_EQ(0, read.interlace);
                // Wrong bytes are counted and checked once; a broken 256 x 256 picture would
                // otherwise report up to 262144 failures.
                size_t wrong = 0;
                for (size_t i = 0; i < static_cast<size_t>(s.w) * s.h; ++i)
                    for (int c = 0; c < 4; ++c) {
                        // The picture read back has four channels even for a file of three, and
                        // its alpha must then be 255.
                        uint8_t want = c < channels ? pixels[i * channels + c] : 255;
                        wrong += read.rgba[i * 4 + c] != want;
                    }
                EXPECT_EQ(0u, wrong);
            }
}

// The filter bytes of every row, from the IDAT inflated by zlib.
std::vector<int> RowFilters(const std::vector<uint8_t>& file, int w, int h, int channels) {
    // The IDAT chunk is taken to follow the IHDR directly: 8 bytes of signature, then 4 of length,
    // 4 of type, 13 of data and 4 of CRC make 33. One IDAT must hold all the rows, since no later
    // chunk is looked at.
    size_t idat = 33;
    uint32_t length = (file[idat] << 24) | (file[idat + 1] << 16) | (file[idat + 2] << 8) | file[idat + 3];
    // Each row is led by its filter byte: 96 pixels of 3 channels take 289 bytes, so the filter
    // bytes lie at 0, 289, 578 and so on.
    size_t rowBytes = static_cast<size_t>(w) * channels + 1;
    std::vector<uint8_t> rows(rowBytes * h);
    // On entry to uncompress this is the room in the buffer, afterwards the bytes written. Too
    // much data fails the call and too little fails the comparison; both give an empty list, which
    // the callers' checks refuse.
    uLongf size = rows.size();
    if (uncompress(rows.data(), &size, file.data() + idat + 8, length) != Z_OK || size != rows.size())
        return {};
    std::vector<int> filters;
    for (int y = 0; y < h; ++y)
        filters.push_back(rows[rowBytes * y]);
    return filters;
}

TEST(PngWriter, FixedFiltersFillEveryRowAndTheAdaptiveOneMixesThem) {
    std::vector<uint8_t> pixels = TestPixels(96, 40, 3, 9);
    // The cast relies on the values of PngFilter being the filter numbers that PNG writes at the
    // head of a row.
    for (int f = 0; f <= 4; ++f) {
        std::vector<uint8_t> file = EncodePng(pixels.data(), 96, 40, 3, static_cast<PngFilter>(f));
        EXPECT_EQ(std::vector<int>(40, f), RowFilters(file, 96, 40, 3)) << "filter " << f;
    }
    std::vector<int> used = RowFilters(EncodePng(pixels.data(), 96, 40, 3, PngFilter::Adaptive), 96, 40, 3);
    ASSERT_EQ(40u, used.size());
    // Counts the different filters found, not the rows: each filter that occurs at least once adds
    // 1.
    int kinds = 0;
    for (int f = 0; f <= 4; ++f)
        kinds += std::count(used.begin(), used.end(), f) > 0;
    EXPECT_GE(kinds, 2);
}

TEST(PngWriter, DamageIsCaughtByTheCrcAndTheAdler32) {
    std::vector<uint8_t> pixels = TestPixels(16, 16, 4, 3);
    std::vector<uint8_t> file = EncodePng(pixels.data(), 16, 16, 4, PngFilter::Adaptive);
    // The untouched file has to pass first, or the errors below would prove nothing about the
    // damage.
    ASSERT_EQ("", ReadWithLibpng(file).error);
    // A flipped bit in the IHDR data, then one in the Adler-32 (last 4 bytes
    // of the IDAT data, before its CRC) with the chunk CRC made right again.
    std::vector<uint8_t> header = file;
    // The IHDR data starts at 16, after the signature, length and type. Its byte 3 is the low byte
    // of the width, so 16 becomes 17 while the CRC stays that of the old data.
    header[16 + 3] ^= 1;
    EXPECT_NE("", ReadWithLibpng(header).error);

    std::vector<uint8_t> adler = file;
    size_t idat = 33;
    uint32_t length =
        (adler[idat] << 24) | (adler[idat + 1] << 16) | (adler[idat + 2] << 8) | adler[idat + 3];
    // This is the first byte of the chunk's CRC, so the byte before it is the last one of the
    // Adler-32.
    size_t dataEnd = idat + 8 + length;
    adler[dataEnd - 1] ^= 1;
    // A chunk's CRC covers its type and data but not its length, hence the start 4 bytes in and
    // the 4 added. With the CRC right again, the refusal has to come from the zlib stream.
    uint32_t crc = Crc32(adler.data() + idat + 4, length + 4);
    for (int k = 0; k < 4; ++k)
        adler[dataEnd + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    EXPECT_NE("", ReadWithLibpng(adler).error);
}

TEST(PngWriter, RefusesWhatIsNoPicture) {
    // Four bytes are enough for every channel count tried, so each call is refused for its one bad
    // argument.
    uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_TRUE(EncodePng(nullptr, 1, 1, 3).empty());
    EXPECT_TRUE(EncodePng(pixel, 0, 1, 3).empty());
    EXPECT_TRUE(EncodePng(pixel, 1, -1, 3).empty());
    EXPECT_TRUE(EncodePng(pixel, 1, 1, 1).empty());
    EXPECT_TRUE(EncodePng(pixel, 1, 1, 2).empty());
}

TEST(WavWriter, SdlLoadsOurSamples) {
    struct Case {
        int rate, channels;
        size_t frames;
    } cases[] = {{44100, 1, 1}, {44100, 1, 1000}, {22050, 2, 777}, {44100, 2, 44100}, {8000, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        Sound s;
        s.rate = c.rate;
        s.channels = c.channels;
        SeededRandom random(c.frames);
        // The factor 1.2 stretches the samples, and the comparison below expects whatever passes
        // full scale to be clamped.
        for (size_t i = 0; i < c.frames * c.channels; ++i)
            s.samples.push_back(random.Signed() * 1.2f);
        std::vector<uint8_t> file = EncodeWav(s);
        SDL_AudioSpec audioSpec;
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        // SDL reads straight from this memory without a copy, so file must live until the load is
        // done. The 1 passed to the load makes SDL close rw itself.
        SDL_RWops* rw = SDL_RWFromMem(file.data(), static_cast<int>(file.size()));
        ASSERT_NE(nullptr, SDL_LoadWAV_RW(rw, 1, &audioSpec, &buffer, &length)) << SDL_GetError();
        EXPECT_EQ(c.rate, audioSpec.freq);
        EXPECT_EQ(c.channels, audioSpec.channels);
        EXPECT_EQ(AUDIO_S16LSB, audioSpec.format);
        // The length is in bytes, two to a sample: 777 stereo frames give 3108. It must hold
        // before the loop walks the buffer.
        ASSERT_EQ(c.frames * c.channels * 2, length);
        const int16_t* got = reinterpret_cast<const int16_t*>(buffer);
        size_t wrong = 0;
        for (size_t i = 0; i < c.frames * c.channels; ++i) {
            // A sample of 1.2 becomes 32767 and -1.2 becomes -32767, so -32768 is not expected.
            // 0.5 gives 16383.5, which lround takes to 16384.
            float v = std::fmax(-1.0f, std::fmin(1.0f, s.samples[i]));
            wrong += got[i] != static_cast<int16_t>(std::lround(v * 32767.0f));
        }
        EXPECT_EQ(0u, wrong);
        SDL_FreeWAV(buffer);
    }
}

TEST(TextTable, ReadsRowsAndRefusesBrokenOnes) {
    struct Case {
        const char* content;
        bool ok;
        const char* error; // part of the message
    } cases[] = {
        {"# comment\n\n0\tMenu\tMenu\ttitle\n", true, ""},
        {"55\tR\xC3\xA8gles\tRules\tuse\r\n", true, ""},
        {"0\tMenu\tMenu\n", false, "4 fields"},
        {"56\ta\tb\tc\n", false, "id 0 to 55"},
        {"x\ta\tb\tc\n", false, "id 0 to 55"},
        {"1\ta\tb\tc\n1\td\te\tf\n", false, "given twice"},
        {"2\t\xE2\x82\xAC\tb\tc\n", false, "ISO 8859-1"}, // the euro sign has no ISO 8859-1 byte
        {"2\t\xC3\tb\tc\n", false, "ISO 8859-1"},         // cut UTF-8
        {"2\t\xC0\x80\tb\tc\n", false, "ISO 8859-1"},     // overlong
        {"2\ta\x01\tb\tc\n", false, "control"},
        {"3\ta\tb\tc\td\n", false, "4 fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        std::vector<TextRow> rows;
        std::string error;
        EXPECT_EQ(c.ok, ReadTextTable(c.content, rows, error));
        // For the good rows the part looked for is empty and is found in any message, so this
        // checks the bad rows alone.
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
    std::vector<TextRow> rows;
    std::string error;
    // The limit is tried from both sides: a text of exactly kTextLineMost bytes passes and one
    // byte more is refused.
    std::string longest(kTextLineMost, 'a');
    EXPECT_TRUE(ReadTextTable("4\t" + longest + "\tb\tc\n", rows, error));
    EXPECT_FALSE(ReadTextTable("4\t" + longest + "a\tb\tc\n", rows, error));
    EXPECT_NE(std::string::npos, error.find("longer"));
}

TEST(TextTable, FileHasEveryIdOnItsLineInIso88591) {
    std::vector<TextRow> rows;
    std::string error;
    // The rows come with id 2 before id 0, so the files must be ordered by id and not by the order
    // of the table.
    ASSERT_TRUE(ReadTextTable("2\tR\xC3\xA8gles\tRules\tu\n0\tA\tB\tu\n", rows, error));
    std::string french = BuildTextFile(rows, 0), english = BuildTextFile(rows, 1);
    // Id 1 has no row and still takes an empty line, as do the ids after 2; a line's place is its
    // id. The two UTF-8 bytes C3 A8 have become the single byte E8.
    std::string wantFrench = "A\n\nR\xE8gles\n" + std::string(kTextCount - 3, '\n');
    std::string wantEnglish = "B\n\nRules\n" + std::string(kTextCount - 3, '\n');
    EXPECT_EQ(wantFrench, french);
    EXPECT_EQ(wantEnglish, english);
}

TEST(CardNames, ReadsNamesAndRefusesBrokenOnes) {
    struct Case {
        const char* content;
        bool ok;
        size_t count;
    } cases[] = {
        {"# c\n0 1 coeur_7\n3 8 trefle_as\n", true, 2},
        {"0 1\n", false, 0},
        {"0 1 a b\n", false, 0},
        {"0 1 ../x\n", false, 0},
        {"0 1 a\n1 2 a\n", false, 0},
        {"x 1 a\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        std::vector<CardName> cards;
        std::string error;
        EXPECT_EQ(c.ok, ReadCardNames(c.content, cards, error));
        // A refused table must give a message, but its words are left open here, unlike in the
        // text table test.
        if (c.ok)
            EXPECT_EQ(c.count, cards.size());
        else
            EXPECT_FALSE(error.empty());
    }
}

} // namespace
