/*
 * Packs raw 8-bit RGB or RGBA pixels into a PNG held in memory, and writes byte buffers to disk.
 * Each row is filtered against its left and upper neighbours, the filtered rows are deflated as
 * one block of data, and the result is wrapped in a zlib stream and then in checksummed chunks.
 * Failure shows as an empty vector from the encoder and as false from the file writer.
 */
#include "tools/assets/PngWriter.h"

#include <cstdlib>
#include <cstring>

#include "common/Deflate.h"
#include "engine/Png.h"
#include "os/Path.h"

namespace {

// PNG fields and the zlib checksum are stored high byte first, whatever the machine's own order.
void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t n) {
    PutBig32(out, static_cast<uint32_t>(n));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (n) out.insert(out.end(), data, data + n);
    // The checksum covers the type and the data but not the length, hence start is taken after the
    // length is written.
    PutBig32(out, Crc32(out.data() + start, n + 4));
}

// Picks whichever neighbour is closest to a + b - c. Ties must go to a, then b, then c, or a
// decoder would rebuild other bytes. For a = 10, b = 20, c = 12 the estimate is 18, so b wins.
uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Filters one row of rowBytes with the given type into out (without the
// type byte); prior is the unfiltered row above (zeros for the first).
void FilterRow(int type, const uint8_t* row, const uint8_t* prior, size_t rowBytes, int bpp, uint8_t* out) {
    for (size_t i = 0; i < rowBytes; ++i) {
        // The left neighbour is the same channel one pixel back; the first pixel has none and uses
        // 0.
        int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0;
        int b = prior[i];
        int c = i >= static_cast<size_t>(bpp) ? prior[i - bpp] : 0;
        int predictor = 0;
        switch (type) {
        case 1:
            predictor = a;
            break;
        case 2:
            predictor = b;
            break;
        case 3:
            predictor = (a + b) / 2;
            break;
        case 4:
            predictor = Paeth(a, b, c);
            break;
        default:
            break;
        }
        // The difference wraps modulo 256, which the decoder undoes by adding: 5 - 10 is stored as
        // 251.
        out[i] = static_cast<uint8_t>(row[i] - predictor);
    }
}

// Measures a filtered row by reading its bytes as signed distances from zero, so 251 counts as 5.
// Small sums tend to compress better.
uint64_t AbsoluteSum(const uint8_t* bytes, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    return sum;
}

} // namespace

std::vector<uint8_t> EncodePng(const uint8_t* pixels, int width, int height, int channels, PngFilter filter) {
    // The size limit also keeps the 32-bit length casts below exact: at most 65537 * 16384 =
    // 1073758208 filtered bytes.
    if (!pixels || width < 1 || height < 1 || width > 16384 || height > 16384 ||
        (channels != 3 && channels != 4))
        return {};
    size_t rowBytes = static_cast<size_t>(width) * channels;
    std::vector<uint8_t> filtered((rowBytes + 1) * height);
    std::vector<uint8_t> zeros(rowBytes, 0);
    std::vector<uint8_t> trial(rowBytes);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + rowBytes * y;
        // Prediction uses the unfiltered pixels above, so it reads the source and not the filtered
        // output.
        const uint8_t* prior = y > 0 ? row - rowBytes : zeros.data();
        uint8_t* out = filtered.data() + (rowBytes + 1) * y;
        int type = static_cast<int>(filter);
        if (filter == PngFilter::Adaptive) {
            uint64_t best = UINT64_MAX;
            for (int t = 0; t <= 4; ++t) {
                FilterRow(t, row, prior, rowBytes, channels, trial.data());
                uint64_t sum = AbsoluteSum(trial.data(), rowBytes);
                // Strictly less, so on equal sums the lower filter type stays.
                if (sum < best) {
                    best = sum;
                    type = t;
                }
            }
        }
        out[0] = static_cast<uint8_t>(type);
        FilterRow(type, row, prior, rowBytes, channels, out + 1);
    }

    uint32_t packedSize = 0;
    uint8_t* packed = Deflate(filtered.data(), static_cast<uint32_t>(filtered.size()), &packedSize);
    if (!packed) return {};
    std::vector<uint8_t> stream;
    // Six extra bytes: two of zlib header and four of checksum.
    stream.reserve(packedSize + 6);
    stream.push_back(0x78);
    stream.push_back(0x01); // no preset dictionary, fastest level; 0x7801 is a multiple of 31
    stream.insert(stream.end(), packed, packed + packedSize);
    delete[] packed;
    // Adler-32 is taken over the filtered bytes before compression, as zlib requires.
    PutBig32(stream, Adler32(filtered.data(), filtered.size()));

    std::vector<uint8_t> file = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> header;
    PutBig32(header, static_cast<uint32_t>(width));
    PutBig32(header, static_cast<uint32_t>(height));
    header.push_back(8);                     // bit depth
    header.push_back(channels == 4 ? 6 : 2); // RGB with alpha, or RGB
    header.push_back(0);                     // deflate
    header.push_back(0);                     // adaptive filtering
    header.push_back(0);                     // not interlaced
    PutChunk(file, "IHDR", header.data(), header.size());
    PutChunk(file, "IDAT", stream.data(), stream.size());
    PutChunk(file, "IEND", nullptr, 0);
    return file;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = PlatformOpen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the test so that it runs even after a short write; it can also fail
    // itself when buffered data is flushed.
    ok = std::fclose(f) == 0 && ok;
    // Removes a partly written file so that it can't pass for a finished one.
    if (!ok) std::remove(PlatformPath(path.c_str()).c_str());
    return ok;
}
