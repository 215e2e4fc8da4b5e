// The in-memory PNG reader on any input: it stays inside its buffers, leaves
// either a picture of the announced size or an empty image, and where libpng
// reads the same file cleanly the pixels agree.
//
// Input: byte 0 is the alpha mode; when byte 1 is odd every chunk CRC is made
// right first, so that the search gets past the checks; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../png/PngPeer.h"
#include "engine/Png.h"

namespace {

void RepairCrcs(std::vector<uint8_t>& file) {
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 |
                          file[at + 3];
        if (length > file.size() - at - 12) break;
        uint32_t crc = uint32_t(crc32(0, file.data() + at + 4, uInt(length + 4)));
        for (int i = 0; i < 4; ++i)
            file[at + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + size_t(length);
    }
}

// Chunks where the two readers part on purpose: a type ending in "D" other
// than IEND ends our chunk loop; libpng reads on.
bool OwnRulesApply(const std::vector<uint8_t>& file) {
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 |
                          file[at + 3];
        if (file[at + 7] == 'D' && std::memcmp(&file[at + 4], "IEND", 4) != 0) return true;
        if (length > file.size() - at - 12) break;
        at += 12 + size_t(length);
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int alphaMode = data[0] % 10;
    std::vector<uint8_t> file(data + 2, data + size);
    if (data[1] & 1) RepairCrcs(file);

    CImage image;
    PngResult result = DecodePNG(file.data(), file.size(), image, alphaMode);
    if (result != PNG_OK && result != PNG_PARTIAL) {
        if (image.pixels || image.width || image.height) std::abort();
        return 0;
    }
    if (!image.pixels || image.width < 1 || image.height < 1) std::abort();
    const size_t count = size_t(image.width) * size_t(image.height);
    const size_t bytes = count * (image.grey ? 1 : 4);
    // Every byte is set: the sanitizer sees a read of the whole picture.
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
        sum = sum + image.pixels[i];

    if (result == PNG_OK && !OwnRulesApply(file)) {
        pngpeer::Picture peer = pngpeer::Read(file, kPngMaxSide);
        if (peer.ok) {
            if (peer.width != image.width || peer.height != image.height) std::abort();
            if (peer.pixels.size() != bytes) std::abort();
            const bool rgb = peer.colourType == PNG_COLOR_TYPE_RGB;
            for (size_t i = 0; i < bytes; ++i) {
                // Alpha of RGB files comes from the alpha mode; mode 7 may key the colour out too.
                if (rgb && alphaMode != 0 && (i % 4 == 3 || alphaMode == 7)) continue;
                if (peer.pixels[i] != image.pixels[i]) std::abort();
            }
        }
    }
    delete[] image.pixels;
    return 0;
}
