/*
 * Turns PNG data into pixel arrays and back. ReadPNG loads a whole file and hands it to DecodePNG,
 * which checks the header, locates the image data, inflates it, undoes the row filters and expands
 * palette and RGB pixels to four bytes, with an RGB pixel's alpha chosen by alphaMode. WritePNG
 * goes the other way: it reduces the colours, filters the rows, compresses them and wraps the
 * result in chunks. Crc32 serves both directions, and the filter arithmetic of the two has to stay
 * in step.
 */
#include "engine/Png.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "common/CompressedBlock.h"
#include "common/Inflate.h"
#include "os/Path.h"

// The alpha that modes 1, 6 and 7 of SetRgbAlpha give to visible pixels. DecodePNG reads it once
// per picture.
uint8_t gPngDefaultAlpha = 255;

namespace {

const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// A chunk length is a 31-bit number.
const uint32_t kMaxChunkLength = 0x7FFFFFFFu;

// t[0] is the usual table for one byte: n = 128 is shifted down to 1 in seven steps and becomes
// 0xEDB88320 in the eighth. t[k][n] is the same byte followed by k zero bytes, which lets Crc32
// take eight bytes in one step. Row k is built from row k - 1, so k has to rise.
struct CrcTables {
    uint32_t t[8][256];
    CrcTables() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
};

const CrcTables& Tables() {
    static const CrcTables tables;
    return tables;
}

uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Picks the neighbour nearest to a + b - c. With a = 10, b = 20, c = 12 the estimate is 18, the
// distances are 8, 2 and 6, and b is returned. Ties go to a, then b; another order would decode
// some files wrongly.
uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = p > a ? p - a : a - p;
    int pb = p > b ? p - b : b - p;
    int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return uint8_t(a);
    if (pb <= pc) return uint8_t(b);
    return uint8_t(c);
}

// Undoes the filters in place. Each row is its filter byte and `rowBytes`
// bytes; the row above the first and the bytes left of the first pixel count
// as zeros. Filter types above 4 are taken as Paeth.
void Unfilter(uint8_t* rows, uint32_t rowBytes, uint32_t height, uint32_t bpp) {
    const uint32_t stride = rowBytes + 1;
    // Rows go from top to bottom because the filters add bytes of the row above that are already
    // restored. Sums wrap at 256 by design: 200 + 100 gives 44.
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = rows + size_t(y) * stride;
        uint8_t filter = row[0];
        uint8_t* cur = row + 1;
        const uint8_t* up = y > 0 ? cur - stride : nullptr;
        switch (filter) {
        case 0:
            break;
        case 1:
            for (uint32_t i = bpp; i < rowBytes; ++i)
                cur[i] = uint8_t(cur[i] + cur[i - bpp]);
            break;
        case 2:
            if (up)
                for (uint32_t i = 0; i < rowBytes; ++i)
                    cur[i] = uint8_t(cur[i] + up[i]);
            break;
        case 3:
            if (up) {
                uint32_t i = 0;
                for (; i < bpp && i < rowBytes; ++i)
                    cur[i] = uint8_t(cur[i] + (up[i] >> 1));
                // The sum is formed as int, so its ninth bit is kept: (200 + 100) >> 1 is 150.
                for (; i < rowBytes; ++i)
                    cur[i] = uint8_t(cur[i] + ((cur[i - bpp] + up[i]) >> 1));
            } else {
                for (uint32_t i = bpp; i < rowBytes; ++i)
                    cur[i] = uint8_t(cur[i] + (cur[i - bpp] >> 1));
            }
            break;
        default:
            if (up) {
                uint32_t i = 0;
                // The first pixel has zeros to its left and upper left, and Paeth(0, b, 0) is b,
                // so the byte above is added directly.
                for (; i < bpp && i < rowBytes; ++i)
                    cur[i] = uint8_t(cur[i] + up[i]);
                for (; i < rowBytes; ++i)
                    cur[i] = uint8_t(cur[i] + Paeth(cur[i - bpp], up[i], up[i - bpp]));
            } else {
                // With a zero row above, Paeth always picks the left byte.
                for (uint32_t i = bpp; i < rowBytes; ++i)
                    cur[i] = uint8_t(cur[i] + cur[i - bpp]);
            }
            break;
        }
    }
}

// The alpha of an RGB pixel; mode 7's key also clears the colour.
inline void SetRgbAlpha(uint8_t* px, int alphaMode, uint8_t defaultAlpha) {
    int r = px[0], g = px[1], b = px[2];
    switch (alphaMode) {
    case 0:
        px[3] = 255;
        break;
    case 1:
        px[3] = r + g + b < 10 ? 0 : defaultAlpha;
        break;
    case 2: {
        // The brightness from 0.2 to 0.7 is spread over the alpha range: 0.5 * 510 = 255 at the
        // top, and 0.45 gives 127.
        float l = (0.2f * float(r) + 0.7f * float(g) + 0.1f * float(b)) / 255.0f;
        if (l > 0.7f)
            px[3] = 255;
        else if (l < 0.2f)
            px[3] = 0;
        else
            px[3] = uint8_t(int((l - 0.2f) * 510.0f));
        break;
    }
    case 3:
        px[3] = 128;
        break;
    case 4:
        px[3] = 70;
        break;
    case 5:
        px[3] = 150;
        break;
    case 6:
        px[3] = defaultAlpha;
        break;
    case 7:
        // Matches red and blue from 253 up with green up to 2, so near-magenta counts as the key
        // too.
        if (255 - r < 3 && 255 - b < 3 && g < 3) {
            px[0] = px[1] = px[2] = px[3] = 0;
        } else {
            px[3] = defaultAlpha;
        }
        break;
    default:
        px[3] = 0;
        break;
    }
}

} // namespace

// Passing an earlier result as crc continues it over the next piece, since the inversion at the
// end is undone at the start. A fresh sum starts from 0.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
    const CrcTables& tb = Tables();
    uint32_t c = ~crc;
    while (size >= 8) {
        // The running value is mixed into the first four bytes. data[0] has seven more bytes after
        // it in this step and so uses t[7], while data[7] is last and uses t[0]. Reading byte by
        // byte avoids alignment and byte order concerns.
        uint32_t lo = c ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                           uint32_t(data[3]) << 24);
        c = tb.t[7][lo & 0xFF] ^ tb.t[6][(lo >> 8) & 0xFF] ^ tb.t[5][(lo >> 16) & 0xFF] ^ tb.t[4][lo >> 24] ^
            tb.t[3][data[4]] ^ tb.t[2][data[5]] ^ tb.t[1][data[6]] ^ tb.t[0][data[7]];
        data += 8;
        size -= 8;
    }
    while (size--)
        c = tb.t[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler) {
    // 5552 bytes is the longest run whose sums cannot overflow 32 bits.
    const uint32_t kBase = 65521;
    // The low half sums the bytes, the high half sums the low half after each byte. Starting from
    // 1, a single byte 97 gives 98 in both halves, 0x00620062.
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        size_t n = size < 5552 ? size : 5552;
        size -= n;
        while (n--) {
            a += *data++;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return b << 16 | a;
}

const char* PngResultText(PngResult result) {
    switch (result) {
    case PNG_OK:
        return "ok";
    case PNG_PARTIAL:
        return "image data ends early";
    case PNG_CANNOT_OPEN:
        return "cannot open or read the file";
    case PNG_BAD_SIGNATURE:
        return "not a PNG file";
    case PNG_NO_HEADER:
        return "first chunk is not a 13-byte IHDR";
    case PNG_BAD_HEADER_CRC:
        return "IHDR CRC does not match";
    case PNG_BAD_BIT_DEPTH:
        return "bit depth other than 8";
    case PNG_INTERLACED:
        return "interlaced";
    case PNG_BAD_COLOUR_TYPE:
        return "colour type other than grey, RGB, palette and RGB with alpha";
    case PNG_BAD_SIZE:
        return "width or height is 0 or too large";
    case PNG_TOO_LITTLE_DATA:
        return "image data too short for the picture";
    case PNG_OUT_OF_MEMORY:
        return "out of memory";
    }
    return "unknown result";
}

// The image is emptied first, so every error return leaves it empty; PNG_OK and PNG_PARTIAL both
// deliver a picture. The pixels are a new[] array handed over to image. Grey pictures get one byte
// per pixel, the others four.
PngResult DecodePNG(const uint8_t* data, size_t size, CImage& image, int alphaMode) {
    image = CImage();
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0) return PNG_BAD_SIGNATURE;
    // Signature, chunk length and type, 13 header bytes and CRC make 33 bytes. That puts the type
    // at 12, the body at 16 and the CRC at 29, and the next chunk at 33, where the walk starts.
    if (size < 8 + 8 + 13 + 4 || Big32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return PNG_NO_HEADER;
    const uint8_t* ihdr = data + 16;
    if (Crc32(data + 12, 4 + 13) != Big32(data + 29)) return PNG_BAD_HEADER_CRC;
    uint32_t width = Big32(ihdr), height = Big32(ihdr + 4);
    int depth = ihdr[8], colourType = ihdr[9], interlace = ihdr[12];
    if (depth != 8) return PNG_BAD_BIT_DEPTH;
    if (interlace != 0) return PNG_INTERLACED;
    uint32_t bpp;
    switch (colourType) {
    case 0:
    case 3:
        bpp = 1;
        break;
    case 2:
        bpp = 3;
        break;
    case 6:
        bpp = 4;
        break;
    default:
        return PNG_BAD_COLOUR_TYPE;
    }
    if (width == 0 || height == 0 || width > uint32_t(kPngMaxSide) || height > uint32_t(kPngMaxSide))
        return PNG_BAD_SIZE;

    // Walk the chunks first: the good image data and the palette are only
    // located here, so that nothing is allocated before the sizes agree. The
    // first kRecordedSpans good IDATs are remembered; any later ones are
    // found again, and checked again, when the data is joined.
    struct Span {
        const uint8_t* data;
        uint32_t size;
    };
    const size_t kRecordedSpans = 1024;
    Span spans[kRecordedSpans];
    size_t spanCount = 0;
    size_t afterRecorded = 0; // where the chunk after the last recorded IDAT starts
    uint64_t dataBytes = 0;
    const uint8_t* palette = nullptr;
    uint32_t paletteEntries = 0;
    // Calls found(type, body, length) for every chunk the loop takes, until a
    // type ending in "D", a length above 2^31 - 1 or the end of the file.
    auto walk = [data, size](size_t at, auto&& found) {
        // Twelve bytes are a chunk's length, type and CRC. The length test below keeps at from
        // passing size, so the unsigned subtraction cannot wrap. IEND stops the walk through its
        // final D, which neither PLTE nor IDAT has.
        while (size - at >= 12) {
            uint32_t length = Big32(data + at);
            if (length > kMaxChunkLength || length > size - at - 12) break;
            const uint8_t* type = data + at + 4;
            at += size_t(length) + 12;
            found(type, type + 4, length, at);
            if (type[3] == 'D') break;
        }
    };
    auto goodIdat = [](const uint8_t* type, const uint8_t* body, uint32_t length) {
        // The CRC covers type and body, which lie next to each other. An empty or damaged IDAT is
        // left out and the remaining ones are still joined.
        return length > 0 && std::memcmp(type, "IDAT", 4) == 0 && Crc32(type, size_t(length) + 4) == Big32(body + length);
    };
    walk(33, [&](const uint8_t* type, const uint8_t* body, uint32_t length, size_t next) {
        if (std::memcmp(type, "PLTE", 4) == 0) {
            palette = body;
            paletteEntries = length / 3 < 256 ? length / 3 : 256;
        } else if (goodIdat(type, body, length)) {
            if (spanCount < kRecordedSpans) {
                spans[spanCount] = {body, length};
                afterRecorded = next;
            }
            ++spanCount;
            dataBytes += length;
        }
    });

    const uint32_t rowBytes = bpp * width;
    const uint64_t filteredSize = uint64_t(rowBytes + 1) * height;
    // Two RGB pixels in three rows need (6 + 1) * 3 = 21 bytes. The ratio test ties the
    // allocations below to the amount of data really present. Without a good IDAT dataBytes is 0
    // and this returns, so spanCount is at least 1 from here on.
    if (filteredSize > kInflateMaxRatio * dataBytes || dataBytes > 0xFFFFFFFFu) return PNG_TOO_LITTLE_DATA;

    // One chunk is inflated where it lies; several are joined first.
    const uint8_t* stream = spanCount == 1 ? spans[0].data : nullptr;
    uint8_t* joined = nullptr;
    uint8_t* rows = nullptr;
    uint8_t* pixels = nullptr;
    const size_t pixelCount = size_t(width) * height;
    const size_t pixelBytes = colourType == 0 ? pixelCount : pixelCount * 4;
    const bool inPlace = colourType == 0 || colourType == 6;
    try {
        if (spanCount > 1) {
            joined = new uint8_t[size_t(dataBytes)];
            size_t off = 0;
            for (size_t i = 0; i < spanCount && i < kRecordedSpans; ++i) {
                std::memcpy(joined + off, spans[i].data, spans[i].size);
                off += spans[i].size;
            }
            if (spanCount > kRecordedSpans) {
                // This walk applies the same test to the same chunks as the first one, so off ends
                // at dataBytes, the size of joined.
                walk(afterRecorded, [&](const uint8_t* type, const uint8_t* body, uint32_t length, size_t) {
                    if (!goodIdat(type, body, length)) return;
                    std::memcpy(joined + off, body, length);
                    off += length;
                });
            }
            stream = joined;
        }
        rows = new uint8_t[size_t(filteredSize)];
        // Grey and RGBA rows hold their pixels as they are: the picture is
        // the rows buffer itself, its filter bytes squeezed out.
        if (!inPlace) pixels = new uint8_t[pixelBytes];
    } catch (const std::bad_alloc&) {
        // pixels is allocated last, so it holds nothing when a new throws; pointers not reached
        // yet are null, which delete[] accepts.
        delete[] joined;
        delete[] rows;
        return PNG_OUT_OF_MEMORY;
    }

    InflateLimit = uint32_t(filteredSize);
    InflateReset();
    uint32_t produced = InflateZlib(stream, uint32_t(dataBytes), rows, 0);
    InflateReset();
    delete[] joined;
    PngResult result = PNG_OK;
    if (produced < filteredSize) {
        // The buffer came uninitialised from new. Zeroed rows read as filter type 0 with zero
        // samples, so wholly missing rows come out black, as palette entry 0, or fully transparent
        // for RGBA.
        std::memset(rows + produced, 0, size_t(filteredSize - produced));
        result = PNG_PARTIAL;
    }
    Unfilter(rows, rowBytes, height, bpp);

    const uint8_t defaultAlpha = gPngDefaultAlpha;
    if (inPlace) {
        // Row y moves y + 1 bytes towards the start: never onto bytes still unread.
        for (uint32_t y = 0; y < height; ++y)
            std::memmove(rows + size_t(y) * rowBytes, rows + size_t(y) * (rowBytes + 1) + 1, rowBytes);
        pixels = rows;
        // The picture now owns this buffer; the null keeps the delete[] below from releasing it.
        rows = nullptr;
    }
    for (uint32_t y = 0; !inPlace && y < height; ++y) {
        const uint8_t* src = rows + size_t(y) * (rowBytes + 1) + 1;
        uint8_t* dst = pixels + size_t(y) * width * 4;
        if (colourType == 3) {
            for (uint32_t x = 0; x < width; ++x, dst += 4) {
                uint32_t index = src[x];
                // An index past the palette becomes black. Without a PLTE chunk paletteEntries is
                // 0, so the null palette is not read.
                if (index < paletteEntries) {
                    dst[0] = palette[3 * index];
                    dst[1] = palette[3 * index + 1];
                    dst[2] = palette[3 * index + 2];
                } else {
                    dst[0] = dst[1] = dst[2] = 0;
                }
                dst[3] = 255;
            }
        } else {
            for (uint32_t x = 0; x < width; ++x, src += 3, dst += 4) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                SetRgbAlpha(dst, alphaMode, defaultAlpha);
            }
        }
    }
    delete[] rows;

    image.pixels = pixels;
    image.width = int32_t(width);
    image.height = int32_t(height);
    // Tells whether the file itself carried alpha: an RGB picture given alpha through alphaMode
    // still reports 0.
    image.hasAlpha = colourType == 6 ? 1 : 0;
    image.grey = colourType == 0 ? 1 : 0;
    return result;
}

PngResult ReadPNG(const char* path, CImage& image, int alphaMode) {
    image = CImage();
    FILE* file = PlatformOpen(path, "rb");
    if (!file) return PNG_CANNOT_OPEN;
    std::vector<uint8_t> bytes;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long length = ok ? std::ftell(file) : -1;
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) ok = false;
    if (ok) {
        try {
            bytes.resize(size_t(length));
        } catch (const std::bad_alloc&) {
            std::fclose(file);
            return PNG_OUT_OF_MEMORY;
        }
        // An empty file passes here with 0 bytes read and is then refused by DecodePNG as
        // PNG_BAD_SIGNATURE.
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    if (!ok) return PNG_CANNOT_OPEN;
    return DecodePNG(bytes.data(), bytes.size(), image, alphaMode);
}

// Writes 8-bit RGB with one filter type for the whole picture; a filter outside 0 to 3 becomes 0.
// Alpha is dropped, and a grey sample is repeated in the three colours. Red and blue keep their
// top 5 bits and green its top 6, so white is stored as (248, 252, 248).
bool WritePNG(const char* path, const CImage& image, int filter) {
    if (!image.pixels || image.width < 1 || image.height < 1) return false;
    if (filter < 0 || filter > 3) filter = 0;
    const uint32_t width = uint32_t(image.width), height = uint32_t(image.height);
    const uint64_t stride = 1 + 3 * uint64_t(width);
    const uint64_t total = stride * height;
    if (total > 0x7FFFFFFFu) return false;
    const size_t inBpp = image.grey ? 1 : 4;

    // Filters predict from unfiltered bytes, so two raw rows are kept apart from the filtered
    // output. The swap after each row makes the current one the row above.
    std::vector<uint8_t> masked(size_t(stride), 0), previous(size_t(stride), 0);
    std::vector<uint8_t> rows(static_cast<size_t>(total));
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = image.pixels + size_t(y) * width * inBpp;
        for (uint32_t x = 0; x < width; ++x, src += inBpp) {
            uint8_t r = src[0], g = image.grey ? src[0] : src[1], b = image.grey ? src[0] : src[2];
            masked[1 + 3 * x] = r & 0xF8;
            masked[2 + 3 * x] = g & 0xFC;
            masked[3 + 3 * x] = b & 0xF8;
        }
        uint8_t* out = rows.data() + size_t(y) * stride;
        out[0] = uint8_t(filter);
        const uint8_t* cur = masked.data() + 1;
        const uint8_t* up = previous.data() + 1;
        const uint32_t n = 3 * width;
        for (uint32_t i = 0; i < n; ++i) {
            int left = i >= 3 ? cur[i - 3] : 0;
            int above = y > 0 ? up[i] : 0;
            int predictor = filter == 1 ? left : filter == 2 ? above : filter == 3 ? (left + above) >> 1 : 0;
            // The difference wraps at 256 and the reader's sum wraps back: 8 - 16 is stored as
            // 248, and 248 + 16 gives 8 again.
            out[1 + i] = uint8_t(cur[i] - predictor);
        }
        masked.swap(previous);
    }

    CompressedBlock* block = CompressBlock(rows.data(), uint32_t(total));
    if (!block) return false;
    std::vector<uint8_t> file;
    file.insert(file.end(), kSignature, kSignature + 8);
    auto chunk = [&file](const char* type, const uint8_t* body, uint32_t length) {
        PutBig32(file, length);
        // The CRC leaves out the length field, so it starts here.
        size_t start = file.size();
        file.insert(file.end(), type, type + 4);
        if (length) file.insert(file.end(), body, body + length);
        PutBig32(file, Crc32(file.data() + start, file.size() - start));
    };
    uint8_t header[13] = {0};
    for (int i = 0; i < 4; ++i) {
        // Most significant byte first: a width of 300 is stored as 0, 0, 1, 44.
        header[i] = uint8_t(width >> (24 - 8 * i));
        header[4 + i] = uint8_t(height >> (24 - 8 * i));
    }
    header[8] = 8;
    header[9] = 2;
    chunk("IHDR", header, 13);
    // The image data is a zlib stream: header 0x78 0x9C, the DEFLATE data and
    // the Adler-32 of the filtered rows.
    std::vector<uint8_t> zlib;
    zlib.reserve(size_t(block->packedSize) + 6);
    zlib.push_back(0x78);
    zlib.push_back(0x9C);
    zlib.insert(zlib.end(), block->data, block->data + block->packedSize);
    PutBig32(zlib, Adler32(rows.data(), rows.size()));
    delete[] block->data;
    delete block;
    chunk("IDAT", zlib.data(), uint32_t(zlib.size()));
    chunk("IEND", nullptr, 0);

    FILE* out = PlatformOpen(path, "wb");
    if (!out) return false;
    bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // Buffered bytes may reach the disk only on closing, so a failing fclose counts as a failed
    // write. It stands first in the condition so that the file is closed even after a short
    // fwrite.
    written = std::fclose(out) == 0 && written;
    if (!written) std::remove(PlatformPath(path).c_str());
    return written;
}
