/*
 * Two ways to get a PNG file in memory and one way to check it. Write hands packed rows to libpng
 * and gives the whole file back, and Read takes a file through libpng into RGBA or grey bytes to
 * compare with. For damaged files, Signature, Header, Chunk and Zlib make the pieces and Join puts
 * them in order, so a test can change one piece and leave the others right. In Write and Read a
 * libpng error jumps back to the setjmp point, which frees the structs and returns an empty
 * result.
 */
#pragma once
// libpng and zlib as the peers of the engine's PNG code: files written in
// memory with every choice libpng offers, files read back with its checks on,
// and hand-made chunks with zlib's CRC.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace pngpeer {

using Bytes = std::vector<uint8_t>;

struct WriteOptions {
    int colourType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    int interlace = PNG_INTERLACE_NONE;
    int filters = PNG_ALL_FILTERS; // PNG_FILTER_NONE ... for one forced filter
    int level = 6;
    size_t bufferSize = 8192; // IDAT chunk size
    std::vector<png_color> palette;
};

// libpng calls this for each piece of output; the io pointer is the vector given to
// png_set_write_fn.
inline void AppendData(png_structp png, png_bytep data, png_size_t n) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
inline void FlushNothing(png_structp) {}

// Rows are packed at the file's own depth: width * channels * depth / 8 bytes
// (rounded up) each.
inline Bytes Write(int width, int height, const Bytes& rows, const WriteOptions& o) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng lands here; callers take the empty result as failure, since a
    // finished file holds at least a signature.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendData, FlushNothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), o.depth, o.colourType, o.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!o.palette.empty()) png_set_PLTE(png, info, o.palette.data(), int(o.palette.size()));
    png_set_filter(png, 0, o.filters);
    png_set_compression_level(png, o.level);
    // The buffer goes out as one IDAT each time it fills, so a size of 7 spreads the stream over
    // many chunks.
    png_set_compression_buffer_size(png, o.bufferSize);
    png_write_info(png, info);
    // height must not be 0, and rows must hold whole rows of equal length: 13 x 11 RGB pixels give
    // 429 / 11 = 39 bytes.
    const size_t stride = rows.size() / size_t(height);
    // An interlaced file is given all its full rows once per pass, and libpng picks the pixels
    // that belong to the pass.
    int passes = o.interlace ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_write_row(png, rows.data() + stride * size_t(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Source {
    const Bytes* bytes;
    size_t at;
};
inline void ReadData(png_structp png, png_bytep data, png_size_t n) {
    Source* s = static_cast<Source*>(png_get_io_ptr(png));
    // png_error does not return but ends in the jump to Read's setjmp, so a file cut short never
    // reaches the copy below.
    if (s->at + n > s->bytes->size()) png_error(png, "read past the end");
    std::memcpy(data, s->bytes->data() + s->at, n);
    s->at += n;
}

struct Picture {
    bool ok = false;
    int width = 0, height = 0;
    int colourType = 0;
    Bytes pixels; // RGBA, or one grey byte per pixel for grey files
};

// libpng needs an error function that does not return; this one jumps without printing, so refused
// files add nothing to the test output.
inline void FailQuietly(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
inline void WarnQuietly(png_structp, png_const_charp) {}

// Reads an 8-bit file with every check on; palette entries expanded by hand
// (no tRNS; an index past the palette black), RGB given alpha 255, no gamma.
// Sides above `largest` are refused.
inline Picture Read(const Bytes& file, png_uint_32 largest = 1u << 20) {
    Picture picture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, FailQuietly, WarnQuietly);
    png_infop info = png_create_info_struct(png);
    // Set before png_read_info, which checks the header's sides against these limits.
    png_set_user_limits(png, largest, largest);
    Source source{&file, 0};
    Bytes raw;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Picture();
    }
    png_set_read_fn(png, &source, ReadData);
    png_read_info(png, info);
    picture.width = int(png_get_image_width(png, info));
    picture.height = int(png_get_image_height(png, info));
    picture.colourType = png_get_color_type(png, info);
    // The code below counts one byte per sample and reads each row once, so other depths and
    // interlaced files stop here.
    if (png_get_bit_depth(png, info) != 8 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Picture();
    }
    const size_t stride = png_get_rowbytes(png, info);
    raw.resize(stride * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y)
        png_read_row(png, raw.data() + stride * size_t(y), nullptr);
    png_read_end(png, nullptr);
    png_colorp palette = nullptr;
    int entries = 0;
    // The palette still belongs to info, so the structs may be destroyed only after the pixels are
    // expanded.
    if (picture.colourType == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(png, info, &palette, &entries);
    const size_t count = size_t(picture.width) * size_t(picture.height);
    if (picture.colourType == PNG_COLOR_TYPE_GRAY) {
        picture.pixels = raw;
    } else {
        picture.pixels.resize(count * 4);
        for (size_t i = 0; i < count; ++i) {
            uint8_t* d = &picture.pixels[4 * i];
            switch (picture.colourType) {
            case PNG_COLOR_TYPE_RGB:
                d[0] = raw[3 * i], d[1] = raw[3 * i + 1], d[2] = raw[3 * i + 2], d[3] = 255;
                break;
            case PNG_COLOR_TYPE_RGBA:
                std::memcpy(d, &raw[4 * i], 4);
                break;
            case PNG_COLOR_TYPE_PALETTE:
                if (raw[i] < entries)
                    d[0] = palette[raw[i]].red, d[1] = palette[raw[i]].green, d[2] = palette[raw[i]].blue;
                else
                    d[0] = d[1] = d[2] = 0;
                d[3] = 255;
                break;
            default:
                break;
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    picture.ok = true;
    return picture;
}

// Most significant byte first, as PNG stores numbers: 300 becomes 0, 0, 1, 44.
inline void Put32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// One chunk: length, type, data and zlib's CRC over type and data.
inline Bytes Chunk(const std::string& type, const Bytes& data) {
    Bytes out;
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // Four bytes go into the CRC whatever the string's length, so type must have four characters.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    // An empty vector's data may be null, and zlib's crc32 answers a null pointer with its
    // starting value, which would lose the sum over the type.
    if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
    Put32(out, uint32_t(crc));
    return out;
}

// Nothing is checked, so a test can ask for sizes and types a reader must refuse. The chunk is 4 +
// 4 + 13 + 4 = 25 bytes.
inline Bytes Header(uint32_t width, uint32_t height, int depth, int colourType, int interlace = 0) {
    Bytes data;
    Put32(data, width);
    Put32(data, height);
    data.push_back(uint8_t(depth));
    data.push_back(uint8_t(colourType));
    data.push_back(0);
    data.push_back(0);
    data.push_back(uint8_t(interlace));
    return Chunk("IHDR", data);
}

inline Bytes Signature() {
    return {137, 80, 78, 71, 13, 10, 26, 10};
}

inline Bytes Zlib(const Bytes& raw, int level = 9) {
    // size goes in as the room in out and comes back as the bytes used; compressBound covers the
    // worst case, so the last resize only shortens.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), level);
    out.resize(size);
    return out;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace pngpeer
