// The PNG reader and writer against libpng: what we write libpng reads with
// its checks on, what libpng writes we read as libpng does, the forms we do
// not take are refused with their result, and hand-made damage is handled as
// documented.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "../common/TempDir.h"
#include "PngPeer.h"
#include "engine/Png.h"

using namespace pngpeer;

namespace {

// A linear congruential step modulo 2^32: the same seed gives the same bytes in each run. The low
// 8 bits are shifted out because they repeat after at most 256 steps, and callers keep the lowest
// byte of what is left.
uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// RGBA pictures the writer is given.
struct Sample {
    const char* name;
    int width, height;
    std::function<void(int x, int y, uint8_t* px)> colour;
};

// The sizes cover a single pixel, a single row, a single column and odd widths. The alphas differ
// although the written files carry none, so an alpha that slipped into the colours would show.
std::vector<Sample> Samples() {
    return {
        {"1x1 white", 1, 1, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 255; }},
        {"7x5 odd", 7, 5,
         [](int x, int y, uint8_t* p) {
             // The casts wrap modulo 256: at x = 6, y = 4 the blue is 312 - 256 = 56.
             p[0] = uint8_t(x * 37), p[1] = uint8_t(y * 51), p[2] = uint8_t(x * y * 13), p[3] = 9;
         }},
        {"1x300", 1, 300, [](int, int y, uint8_t* p) { p[0] = uint8_t(y), p[1] = uint8_t(255 - y), p[2] = 77, p[3] = 0; }},
        {"300x1", 300, 1, [](int x, int, uint8_t* p) { p[0] = uint8_t(x * 3), p[1] = 1, p[2] = uint8_t(x), p[3] = 255; }},
        {"noise 61x47", 61, 47,
         [](int x, int y, uint8_t* p) {
             // Each pixel seeds its own sequence from its place, so its colour does not depend on
             // the order in which Pixels asks.
             uint32_t s = uint32_t(x * 7919 + y * 104729);
             for (int c = 0; c < 4; ++c)
                 p[c] = uint8_t(Next(s));
         }},
        {"shading 128x96", 128, 96,
         [](int x, int y, uint8_t* p) { p[0] = uint8_t(2 * x), p[1] = uint8_t(y * 255 / 95), p[2] = uint8_t(x + y), p[3] = 1; }},
    };
}

Bytes Pixels(const Sample& s) {
    Bytes pixels(size_t(s.width) * s.height * 4);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.colour(x, y, &pixels[(size_t(y) * s.width + x) * 4]);
    return pixels;
}

Bytes ReadFile(const std::string& path) {
    Bytes bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    // An int, so that a byte of 255 is not taken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

// pixels is the copy the tests compare; image.pixels is null by the time they see it, while the
// size and the flags stay.
struct Decoded {
    PngResult result;
    CImage image;
    Bytes pixels;
};

// The decoded array is copied and then freed with delete[] here. The test is on the pointer and
// not on the result, because a PNG_PARTIAL picture has pixels too.
Decoded Decode(const Bytes& file, int alphaMode = 0) {
    Decoded d;
    d.result = DecodePNG(file.data(), file.size(), d.image, alphaMode);
    if (d.image.pixels) {
        size_t n = size_t(d.image.width) * d.image.height * (d.image.grey ? 1 : 4);
        d.pixels.assign(d.image.pixels, d.image.pixels + n);
        delete[] d.image.pixels;
        d.image.pixels = nullptr;
    }
    return d;
}

// The IDAT data of a file, joined and inflated by zlib.
Bytes InflatedRows(const Bytes& file, size_t expected) {
    // The walk starts past the 8-byte signature and moves 12 + length bytes a chunk, for length,
    // type, data and CRC. Lengths are taken as they stand, so this is for files the writer made,
    // not for damaged ones.
    Bytes stream;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
            stream.insert(stream.end(), file.begin() + long(at) + 8, file.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    // The 16 spare bytes let a stream slightly longer than expected inflate and show in the size
    // of the result.
    Bytes rows(expected + 16);
    uLongf size = uLongf(rows.size());
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(uncompress(rows.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
    rows.resize(size);
    return rows;
}

} // namespace

// Each written file is judged three ways: by the picture libpng reads, by the filter bytes in the
// inflated rows and by what Decode gives back.
TEST(PngWrite, LibpngReadsTheMaskedPictureForEveryFilter) {
    TempDir dir;
    for (const Sample& sample : Samples()) {
        Bytes pixels = Pixels(sample);
        for (int filter = 0; filter <= 3; ++filter) {
            SCOPED_TRACE(std::string(sample.name) + " filter " + std::to_string(filter));
            CImage image;
            // The image borrows the vector's buffer, so pixels has to outlive its use.
            image.pixels = pixels.data();
            image.width = sample.width;
            image.height = sample.height;
            ASSERT_TRUE(WritePNG("out.png", image, filter));
            Bytes file = ReadFile("out.png");
            Picture peer = Read(file);
            ASSERT_TRUE(peer.ok);
            EXPECT_EQ(peer.colourType, PNG_COLOR_TYPE_RGB);
            ASSERT_EQ(peer.width, sample.width);
            ASSERT_EQ(peer.height, sample.height);
            Bytes expected = pixels;
            // The writer keeps the top 5, 6 and 5 bits of red, green and blue, so a blue of 77
            // becomes 72. It writes no alpha, and both readers fill in 255.
            for (size_t i = 0; i < expected.size(); i += 4) {
                expected[i] &= 0xF8, expected[i + 1] &= 0xFC, expected[i + 2] &= 0xF8, expected[i + 3] = 255;
            }
            EXPECT_EQ(peer.pixels, expected);
            // Every row carries the filter asked for.
            const size_t stride = 1 + 3 * size_t(sample.width);
            // A row is one filter byte and three bytes a pixel: 22 bytes for the picture 7 pixels
            // wide.
            Bytes rows = InflatedRows(file, stride * sample.height);
            ASSERT_EQ(rows.size(), stride * sample.height);
            for (int y = 0; y < sample.height; ++y)
                ASSERT_EQ(rows[stride * y], filter);
            // And our reader gives the same picture back.
            Decoded ours = Decode(file);
            EXPECT_EQ(ours.result, PNG_OK);
            EXPECT_EQ(ours.pixels, expected);
            EXPECT_EQ(ours.image.hasAlpha, 0);
            EXPECT_EQ(ours.image.grey, 0);
        }
    }
}

TEST(PngWrite, OnePixelWithSubIsTheMaskedRow) {
    TempDir dir;
    uint8_t white[4] = {255, 255, 255, 255};
    CImage image;
    image.pixels = white;
    image.width = image.height = 1;
    ASSERT_TRUE(WritePNG("one.png", image, 1));
    // With no pixel to the left, Sub takes 0 from each byte, so the filter byte 1 is followed by
    // the masked values themselves.
    EXPECT_EQ(InflatedRows(ReadFile("one.png"), 4), (Bytes{1, 248, 252, 248}));
}

TEST(PngWrite, GreyIsWrittenAsEqualChannelsAndOddFiltersAsNone) {
    TempDir dir;
    uint8_t grey[6] = {0, 7, 100, 200, 250, 255};
    CImage image;
    image.pixels = grey;
    image.width = 3;
    image.height = 2;
    image.grey = 1;
    // 9 is not one of the filters 0 to 3; the rows checked below must carry 0 instead.
    ASSERT_TRUE(WritePNG("grey.png", image, 9));
    Bytes file = ReadFile("grey.png");
    Picture peer = Read(file);
    ASSERT_TRUE(peer.ok);
    // Green keeps one bit more than red and blue, so a grey may come back slightly tinted: 7
    // becomes 0, 4, 0 and 100 becomes 96, 100, 96.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(peer.pixels[4 * i], grey[i] & 0xF8);
        EXPECT_EQ(peer.pixels[4 * i + 1], grey[i] & 0xFC);
        EXPECT_EQ(peer.pixels[4 * i + 2], grey[i] & 0xF8);
    }
    // Two rows of 1 + 3 * 3 = 10 bytes, so the filter bytes are at 0 and 10.
    Bytes rows = InflatedRows(file, 20);
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[10], 0);
}

TEST(PngWrite, FailuresWriteNothingAndLeaveNoFile) {
    TempDir dir;
    uint8_t px[4] = {1, 2, 3, 4};
    CImage image;
    image.pixels = px;
    image.width = image.height = 1;
    EXPECT_FALSE(WritePNG("missing-folder/x.png", image, 1));
    // A file-size limit below the file: the write fails and the partial file goes.
    Bytes noise(64 * 64 * 4);
    // Noise hardly compresses: even at 16 kept bits a pixel, 64 x 64 pixels need about 8192 bytes,
    // far above the limit of 200.
    uint32_t s = 3;
    for (uint8_t& b : noise)
        b = uint8_t(Next(s));
    CImage big;
    big.pixels = noise.data();
    big.width = big.height = 64;
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
    // write fail with an error instead.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, since a process without privilege could not raise the hard
    // one again.
    struct rlimit small = saved;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = WritePNG("limited.png", big, 1);
    // The limit holds for the whole process, so it is lifted before a failing check could write
    // its own output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(std::fopen("limited.png", "rb"), nullptr);
    // An image that was given no pixels and no size is refused and leaves no file either.
    CImage empty;
    EXPECT_FALSE(WritePNG("empty.png", empty, 0));
    EXPECT_EQ(std::fopen("empty.png", "rb"), nullptr);
}

// libpng's files, every colour type at depth 8 with each filter forced, tiny
// IDATs and both ends of the compression levels.
TEST(PngRead, LibpngFilesReadAsLibpngReadsThem) {
    const int width = 13, height = 11;
    struct Type {
        int colourType, channels;
    };
    const Type types[] = {{0, 1}, {2, 3}, {3, 1}, {6, 4}};
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
    // Level 0 stores the rows as they are, level 9 compresses them hardest, so both kinds of
    // deflate block are read.
    const int levels[] = {0, 9};
    const size_t buffers[] = {8192, 7};
    for (const Type& type : types) {
        Bytes rows(size_t(width) * height * type.channels);
        uint32_t s = 99;
        // Every third byte follows a ramp and the others are noise, so the filters meet both
        // regular and irregular neighbours.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(i % 3 ? Next(s) : i * 5);
        // Made anew for each type, so that the palette does not carry over to RGBA, which comes
        // after it.
        WriteOptions options;
        options.colourType = type.colourType;
        if (type.colourType == 3) {
            // A short palette: 5 entries, every index within it.
            for (int e = 0; e < 5; ++e)
                options.palette.push_back({uint8_t(e * 50), uint8_t(255 - e * 40), uint8_t(e * 13)});
            for (uint8_t& index : rows)
                index %= 5;
        }
        for (int filter : filters)
            for (int level : levels)
                for (size_t buffer : buffers) {
                    SCOPED_TRACE("type " + std::to_string(type.colourType) + " filter " + std::to_string(filter) +
                                 " level " + std::to_string(level) + " buffer " + std::to_string(buffer));
                    options.filters = filter;
                    options.level = level;
                    options.bufferSize = buffer;
                    Bytes file = Write(width, height, rows, options);
                    ASSERT_FALSE(file.empty());
                    Picture peer = Read(file);
                    ASSERT_TRUE(peer.ok);
                    Decoded ours = Decode(file);
                    EXPECT_EQ(ours.result, PNG_OK);
                    EXPECT_EQ(ours.image.width, width);
                    EXPECT_EQ(ours.image.height, height);
                    EXPECT_EQ(ours.image.grey, type.colourType == 0 ? 1 : 0);
                    EXPECT_EQ(ours.image.hasAlpha, type.colourType == 6 ? 1 : 0);
                    // Read also gives grey as one byte a pixel, so the two arrays compare directly
                    // for all four types.
                    EXPECT_EQ(ours.pixels, peer.pixels);
                }
    }
}

TEST(PngRead, FormsNotTakenAreRefusedWithTheirResult) {
    struct Case {
        const char* name;
        int colourType, depth, interlace;
        PngResult result;
    };
    const Case cases[] = {
        {"grey depth 1", 0, 1, 0, PNG_BAD_BIT_DEPTH},      {"grey depth 2", 0, 2, 0, PNG_BAD_BIT_DEPTH},
        {"palette depth 4", 3, 4, 0, PNG_BAD_BIT_DEPTH},   {"RGB depth 16", 2, 16, 0, PNG_BAD_BIT_DEPTH},
        {"grey and alpha", 4, 8, 0, PNG_BAD_COLOUR_TYPE}, {"interlaced RGB", 2, 8, 1, PNG_INTERLACED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteOptions options;
        options.colourType = c.colourType;
        options.depth = c.depth;
        options.interlace = c.interlace;
        // Every row byte is 1, which at depth 4 means the indexes 0 and 1, both within these two
        // entries.
        if (c.colourType == 3) options.palette = {{1, 2, 3}, {4, 5, 6}};
        const int channels = c.colourType == 2 ? 3 : c.colourType == 4 ? 2 : 1;
        const int width = 9, height = 4;
        // Rows are packed at the file's depth and rounded up to whole bytes: 9 grey pixels take 2
        // bytes at depth 1 and 3 at depth 2.
        Bytes rows(size_t((width * channels * c.depth + 7) / 8) * height, 1);
        Bytes file = Write(width, height, rows, options);
        ASSERT_FALSE(file.empty());
        Decoded ours = Decode(file);
        EXPECT_EQ(ours.result, c.result) << PngResultText(ours.result);
        // A refusal must leave no buffer to free and no size that a caller could take for a
        // picture.
        EXPECT_EQ(ours.image.pixels, nullptr);
        EXPECT_EQ(ours.image.width, 0);
        EXPECT_EQ(ours.image.height, 0);
    }
}

namespace {

// A 4 x 3 RGB picture and its rows with filter 0.
Bytes SmallRows(Bytes* pixels = nullptr) {
    // x counts bytes, not pixels. The largest value is 2 * 40 + 11 * 9 + 1 = 180, so none wraps.
    // When pixels is given, it gets the RGBA picture a reader should return, with 255 after each
    // third byte.
    Bytes rows;
    for (int y = 0; y < 3; ++y) {
        rows.push_back(0);
        for (int x = 0; x < 12; ++x) {
            rows.push_back(uint8_t(y * 40 + x * 9 + 1));
            if (pixels) {
                pixels->push_back(rows.back());
                if (x % 3 == 2) pixels->push_back(255);
            }
        }
    }
    return rows;
}

Bytes Idat(const Bytes& data) {
    return Chunk("IDAT", data);
}

// from is included and to is not; to must not pass the end.
Bytes Slice(const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

} // namespace

TEST(PngRead, HandMadeDamage) {
    Bytes expected;
    const Bytes rows = SmallRows(&expected);
    const Bytes stream = Zlib(rows);
    const Bytes header = Join({Signature(), Header(4, 3, 8, 2)});
    const Bytes end = Chunk("IEND", {});
    const Bytes whole = Join({header, Idat(stream), end});
    // The undamaged file is checked first, so that a failure below comes from the damage and not
    // from the parts.
    ASSERT_EQ(Decode(whole).pixels, expected);

    // A bad IDAT among three is dropped: the two good ones are the stream.
    Bytes bad = Idat({1, 2, 3, 4, 5});
    // The last byte belongs to the CRC, so only the checksum is wrong.
    bad[bad.size() - 1] ^= 1;
    // A zlib stream may be split at any byte. Were the bad chunk's five bytes kept, they would
    // land in its middle and spoil the inflating.
    const size_t half = stream.size() / 2;
    Decoded dropped = Decode(Join({header, Idat(Slice(stream, 0, half)), bad, Idat(Slice(stream, half, stream.size())), end}));
    EXPECT_EQ(dropped.result, PNG_OK);
    EXPECT_EQ(dropped.pixels, expected);

    // A private chunk ending in "D" ends the chunks before the image data.
    EXPECT_EQ(Decode(Join({header, Chunk("prvD", {7}), Idat(stream), end})).result, PNG_TOO_LITTLE_DATA);
    // A length above 2^31 - 1, and one past the end of the file, end the chunks unused.
    for (uint32_t length : {0x80000000u, 0xFFFFFFF0u, 1000u}) {
        Bytes huge = Chunk("tEXt", {1, 2, 3});
        // The CRC covers type and data but not the length, so the length is the only thing wrong
        // with this chunk.
        huge[0] = uint8_t(length >> 24), huge[1] = uint8_t(length >> 16), huge[2] = uint8_t(length >> 8),
        huge[3] = uint8_t(length);
        EXPECT_EQ(Decode(Join({header, huge, Idat(stream), end})).result, PNG_TOO_LITTLE_DATA) << length;
    }
    // Filter byte 5 is undone as Paeth.
    Bytes paeth = rows;
    const size_t stride = 13;
    // The neighbours come from rows, which stays unfiltered. At y = 1, i = 3 the byte is 68 with a
    // = 41, b = 28, c = 1: p = 68, the distances are 27, 40 and 67, so a is taken and 68 - 41 = 27
    // is stored.
    for (int y = 2; y >= 0; --y) {
        paeth[stride * y] = 5;
        for (int i = 11; i >= 0; --i) {
            int a = i >= 3 ? rows[stride * y + 1 + i - 3] : 0;
            int b = y > 0 ? rows[stride * (y - 1) + 1 + i] : 0;
            int c = (y > 0 && i >= 3) ? rows[stride * (y - 1) + 1 + i - 3] : 0;
            int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // Ties go to a, then b, then c; the reader must break them in the same order or the
            // bytes do not come back.
            int predictor = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
            paeth[stride * y + 1 + i] = uint8_t(rows[stride * y + 1 + i] - predictor);
        }
    }
    EXPECT_EQ(Decode(Join({header, Idat(Zlib(paeth)), end})).pixels, expected);

    // Cut inside the second IDAT: the first one's rows stay, the rest is 0.
    const Bytes stored = Zlib(rows, 0);
    // The first IDAT ends at byte 24 of the stream, after the 13 bytes of row 0 and 4 of row 1.
    Bytes cut = Join({header, Idat(Slice(stored, 0, 2 + 5 + 13 + 4)), Idat(Slice(stored, 24, stored.size())), end});
    // The 20 bytes are the 12 of IEND, the second IDAT's CRC and the last 4 of its data, so that
    // chunk's length now runs past the end.
    cut.resize(cut.size() - 20);
    Decoded partial = Decode(cut);
    EXPECT_EQ(partial.result, PNG_PARTIAL);
    ASSERT_EQ(partial.pixels.size(), 48u);
    // Row 1 arrives only in part and is not checked. Row 2 lies wholly in the cut chunk, so its
    // colours are 0, with the alpha of 255 an RGB file gets.
    EXPECT_EQ(Slice(partial.pixels, 0, 16), Slice(expected, 0, 16));
    EXPECT_EQ(Slice(partial.pixels, 32, 48), (Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));

    // A picture far bigger than its data is refused before anything is made.
    Decoded big = Decode(Join({Signature(), Header(16384, 16384, 8, 6), Idat(stream), end}));
    EXPECT_EQ(big.result, PNG_TOO_LITTLE_DATA);
    EXPECT_EQ(big.image.pixels, nullptr);
}

TEST(PngRead, PaletteOfSevenBytesHasTwoEntriesAndIndexesPastThemAreBlack) {
    // Filter byte 0, then the indexes 0, 1, 2 and 255.
    const Bytes rows = {0, 0, 1, 2, 255};
    // 7 / 3 gives two whole entries; the left-over 70 makes no third, so index 2 must give black
    // and not a red of 70.
    Bytes file = Join({Signature(), Header(4, 1, 8, 3), Chunk("PLTE", {10, 20, 30, 40, 50, 60, 70}),
                       Idat(Zlib(rows)), Chunk("IEND", {})});
    Decoded d = Decode(file);
    EXPECT_EQ(d.result, PNG_OK);
    EXPECT_EQ(d.pixels, (Bytes{10, 20, 30, 255, 40, 50, 60, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(PngRead, BrokenHeadersAreRefused) {
    const Bytes stream = Zlib(SmallRows());
    const Bytes rest = Join({Idat(stream), Chunk("IEND", {})});
    Bytes badCrc = Header(4, 3, 8, 2);
    // Byte 20 is the last data byte, the interlace method. The expected result is the CRC's and
    // not PNG_INTERLACED, so the CRC has to be checked before the fields are judged.
    badCrc[20] ^= 0x40;
    // The type and the CRC are right, but the data are one byte longer than a header's 13.
    Bytes longHeader = Chunk("IHDR", Bytes(14, 0));
    Bytes badSignature = Signature();
    badSignature[1] = 'Q';
    struct Case {
        const char* name;
        Bytes file;
        PngResult result;
    };
    // Signature and header make 8 + 25 = 33 bytes, so the cut at 30 leaves the header's fields
    // whole and takes 3 bytes of its CRC.
    const Case cases[] = {
        {"signature", Join({badSignature, Header(4, 3, 8, 2), rest}), PNG_BAD_SIGNATURE},
        {"empty", {}, PNG_BAD_SIGNATURE},
        {"first chunk not IHDR", Join({Signature(), Chunk("IDAT", Bytes(13, 0)), rest}), PNG_NO_HEADER},
        {"14-byte IHDR", Join({Signature(), longHeader, rest}), PNG_NO_HEADER},
        {"cut in IHDR", Slice(Join({Signature(), Header(4, 3, 8, 2)}), 0, 30), PNG_NO_HEADER},
        {"IHDR CRC", Join({Signature(), badCrc, rest}), PNG_BAD_HEADER_CRC},
        {"width 0", Join({Signature(), Header(0, 3, 8, 2), rest}), PNG_BAD_SIZE},
        {"height 16385", Join({Signature(), Header(4, 16385, 8, 2), rest}), PNG_BAD_SIZE},
        {"colour type 5", Join({Signature(), Header(4, 3, 8, 5), rest}), PNG_BAD_COLOUR_TYPE},
        {"no IDAT", Join({Signature(), Header(4, 3, 8, 2), Chunk("IEND", {})}), PNG_TOO_LITTLE_DATA},
    };
    for (const Case& c : cases) {
        Decoded d = Decode(c.file);
        EXPECT_EQ(d.result, c.result) << c.name;
        EXPECT_EQ(d.image.pixels, nullptr) << c.name;
        EXPECT_EQ(d.image.width, 0) << c.name;
    }
    CImage image;
    EXPECT_EQ(ReadPNG("no-such-file.png", image, 0), PNG_CANNOT_OPEN);
    EXPECT_EQ(image.pixels, nullptr);
}

TEST(PngRead, AlphaModesOfRgbFiles) {
    // Dark, magenta key, near key, bright, mid grey, the luminance band.
    const uint8_t colours[][3] = {{3, 3, 3}, {255, 0, 255}, {253, 2, 254}, {250, 250, 250},
                                  {128, 128, 128}, {90, 60, 200}, {252, 0, 255}};
    const int count = int(sizeof colours / sizeof colours[0]);
    Bytes rows = {0};
    for (const auto& c : colours)
        rows.insert(rows.end(), c, c + 3);
    const Bytes file = Join({Signature(), Header(uint32_t(count), 1, 8, 2), Idat(Zlib(rows)), Chunk("IEND", {})});
    for (int defaultAlpha : {255, 128}) {
        // A global that modes 1, 6 and 7 take their alpha from; the second value, 128, tells it
        // apart from the fixed 255 of mode 0.
        gPngDefaultAlpha = uint8_t(defaultAlpha);
        for (int mode = 0; mode <= 9; ++mode) {
            Decoded d = Decode(file, mode);
            ASSERT_EQ(d.result, PNG_OK);
            for (int i = 0; i < count; ++i) {
                int r = colours[i][0], g = colours[i][1], b = colours[i][2];
                Bytes want = {uint8_t(r), uint8_t(g), uint8_t(b), 0};
                // The colour (90, 60, 200) gives (18 + 42 + 20) / 255, about 0.31, which falls
                // between the two bounds of mode 2 and gets an alpha of about 58.
                float l = (0.2f * r + 0.7f * g + 0.1f * b) / 255.0f;
                switch (mode) {
                case 0: want[3] = 255; break;
                // The first colour sums to 9, just under the bound, and is the only one made clear
                // here.
                case 1: want[3] = r + g + b < 10 ? 0 : uint8_t(defaultAlpha); break;
                // The product is cut to an int, so the float arithmetic has to match the reader's:
                // a different rounding could move the alpha by one.
                case 2: want[3] = l > 0.7f ? 255 : l < 0.2f ? 0 : uint8_t(int((l - 0.2f) * 510.0f)); break;
                case 3: want[3] = 128; break;
                case 4: want[3] = 70; break;
                case 5: want[3] = 150; break;
                case 6: want[3] = uint8_t(defaultAlpha); break;
                case 7:
                    // (253, 2, 254) just meets the bounds and loses its colour as well as its
                    // alpha; (252, 0, 255) misses by one in red and is kept.
                    if (r >= 253 && b >= 253 && g <= 2)
                        want = {0, 0, 0, 0};
                    else
                        want[3] = uint8_t(defaultAlpha);
                    break;
                // Modes 8 and 9 keep the colour and give alpha 0.
                default: want[3] = 0; break;
                }
                EXPECT_EQ(Slice(d.pixels, 4 * i, 4 * i + 4), want) << "mode " << mode << " pixel " << i;
            }
        }
    }
    gPngDefaultAlpha = 255;
}

TEST(PngChecksums, AgreeWithZlib) {
    Bytes data(100000);
    uint32_t s = 5;
    for (uint8_t& b : data)
        b = uint8_t(Next(s));
    // The lengths try no data, both sides of 8 bytes, and both sides of 5552, the most bytes
    // zlib's Adler-32 sums before it must reduce modulo 65521.
    for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(5552), size_t(5553), data.size()}) {
        EXPECT_EQ(Crc32(data.data(), n), uint32_t(crc32(0, data.data(), uInt(n)))) << n;
        EXPECT_EQ(Adler32(data.data(), n), uint32_t(adler32(1, data.data(), uInt(n)))) << n;
    }
    // Continued over two pieces.
    EXPECT_EQ(Crc32(data.data() + 10, 90, Crc32(data.data(), 10)), uint32_t(crc32(0, data.data(), 100)));
    // The second piece is itself longer than 5552 bytes, so the continued sum also has to be
    // reduced on the way.
    EXPECT_EQ(Adler32(data.data() + 10, 9000, Adler32(data.data(), 10)), uint32_t(adler32(1, data.data(), 9010)));
}

TEST(PngRead, ThousandsOfIdatsWithABadOneFarIn) {
    const int width = 40, height = 40;
    Bytes rows, expected;
    uint32_t s = 17;
    // Each row is a filter byte and 120 bytes of noise, 4840 bytes in all, which compress too
    // little to shorten the stream much.
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                rows.push_back(uint8_t(Next(s)));
                expected.push_back(rows.back());
            }
            expected.push_back(255);
        }
    }
    const Bytes stream = Zlib(rows);
    Bytes file = Join({Signature(), Header(width, height, 8, 2)});
    Bytes bad = Idat({9, 9, 9});
    // This changes one byte of the CRC and leaves the three data bytes alone.
    bad[bad.size() - 2] ^= 0x10;
    for (size_t at = 0, piece = 0; at < stream.size(); at += 2, ++piece) {
        // Piece 2000 starts at byte 4000 of the stream; the bad chunk's bytes, if kept, would
        // break the inflating there.
        if (piece == 2000) file = Join({file, bad});
        file = Join({file, Idat(Slice(stream, at, std::min(at + 2, stream.size())))});
    }
    file = Join({file, Chunk("IEND", {})});
    // A stream too short to reach piece 2000 would leave the bad chunk out, and the test would
    // pass without trying it.
    ASSERT_GT(stream.size() / 2, 2000u);
    Decoded d = Decode(file);
    EXPECT_EQ(d.result, PNG_OK);
    EXPECT_EQ(d.pixels, expected);
}
