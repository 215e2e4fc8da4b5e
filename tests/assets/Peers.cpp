/*
 * Reads a PNG through libpng and returns its header fields, its pixels as RGBA and an error text.
 * The path overload loads the whole file and passes the bytes on to the overload that decodes.
 * libpng pulls its input through a read callback and reports through two handlers that share one
 * error string, which ends up in the result.
 */
#include "tests/assets/Peers.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "os/Path.h"

namespace {

struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    Source* s = static_cast<Source*>(png_get_io_ptr(png));
    // An empty or truncated file ends here, as an error rather than a short read.
    if (s->at + n > s->bytes->size()) png_error(png, "read past the end of the file");
    std::memcpy(out, s->bytes->data() + s->at, n);
    s->at += n;
}

void OnError(png_structp png, png_const_charp message) {
    std::string* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    // libpng requires that an error handler does not return; this lands in the setjmp branch of
    // ReadWithLibpng.
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
    // A warning (a bad CRC of an ancillary chunk, for one) fails the check too.
    std::string* error = static_cast<std::string*>(png_get_error_ptr(png));
    // The first warning is kept, while a later error overwrites it.
    if (error->empty()) *error = std::string("warning: ") + message;
}

} // namespace

bool ReadBytes(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = PlatformOpen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

bool IsPowerOfTwo(int n) {
    // Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, but 96 & 95
    // is 64.
    return n > 0 && (n & (n - 1)) == 0;
}

PeerPicture ReadWithLibpng(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadBytes(path, bytes)) {
        PeerPicture p;
        p.error = "cannot open " + path;
        return p;
    }
    return ReadWithLibpng(bytes);
}

PeerPicture ReadWithLibpng(const std::vector<uint8_t>& file) {
    PeerPicture out;
    std::string error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        out.error = "libpng could not start";
        png_destroy_read_struct(&png, nullptr, nullptr);
        return out;
    }
    Source source{&file, 0};
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        out.error = error.empty() ? "libpng failed" : error;
        out.rgba.clear();
        png_destroy_read_struct(&png, &info, nullptr);
        return out;
    }
    png_set_read_fn(png, &source, ReadFromMemory);
    // Every CRC counts: an error on critical and ancillary chunks alike.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(png, info);
    // Taken before the transforms below, so these describe the file and not the expanded pixels.
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.colourType = png_get_color_type(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.interlace = png_get_interlace_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    // The rows point into rgba, so it must not be resized until the image is read.
    for (int y = 0; y < out.height; ++y)
        rows.push_back(out.rgba.data() + static_cast<size_t>(y) * out.width * 4);
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so chunks after the pixels are checked too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // After a mere warning the pixels stay filled although error is set.
    out.error = error;
    return out;
}
