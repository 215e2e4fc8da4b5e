#pragma once
// The logo's five pictures for tests, in solid colours, written by libpng
// into data/logo/ under the current folder (a test's own TempDir).
#include <png.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

struct LogoPicture {
    const char* name;
    uint8_t r, g, b, a;
    bool alpha;
};

// Picture colours chosen apart from each other and from 255, so that added
// light shows and a swapped picture is told from the right one.
const LogoPicture kLogoPictures[] = {
    {"env.png", 200, 70, 40, 255, false},  // part 1, material 0
    {"env1.png", 50, 180, 70, 255, false}, // part 2, material 1
    {"env2.png", 60, 90, 210, 255, false}, // part 3, material 2
    {"light.png", 90, 90, 60, 255, false}, // the beams
    {"thunder.png", 230, 230, 255, 160, true},
};

inline bool WriteSolidPng(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b,
                          uint8_t a, bool alpha) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels));
    for (size_t i = 0; i < pixels.size(); i += size_t(channels)) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        if (alpha) pixels[i + 3] = a;
    }
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// All five, each `side` x `side`.
inline bool WriteLogoPictures(int side = 16) {
    mkdir("data", 0755);
    mkdir("data/logo", 0755);
    for (const LogoPicture& p : kLogoPictures) {
        if (!WriteSolidPng(std::string("data/logo/") + p.name, side, side, p.r, p.g, p.b, p.a, p.alpha))
            return false;
    }
    return true;
}
