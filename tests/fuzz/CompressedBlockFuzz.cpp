// Record unpacking on any record, and packing on any data.
//
// Input: a filter byte, three bytes of raw size, then the packed data. The
// same bytes after the first four are also packed and must unpack unchanged
// (and zlib must read our stream back).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "common/CompressedBlock.h"
#include "common/Inflate.h"

namespace {

// zlib's reading of a raw stream; true when it ends with exactly n bytes.
// The output grows as zlib writes it, so a huge declared size costs nothing.
bool ZlibInflateExactly(const uint8_t* in, size_t size, std::vector<uint8_t>& out, size_t n) {
    out.clear();
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(size);
    uint8_t chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK && out.size() <= n) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break; // input used up
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && out.size() == n;
}

// The filters written out from their definitions.
std::vector<uint8_t> Unfilter(uint32_t filter, const std::vector<uint8_t>& a) {
    size_t n = a.size();
    std::vector<uint8_t> w = a;
    size_t distance = filter == 1 ? 2 : filter == 2 ? 1 : filter == 3 ? 4 : filter == 4 ? 3 : 0;
    if (filter == 1) {
        size_t h = n / 2;
        for (size_t k = 0; k < h; ++k)
            w[2 * k] = a[k], w[2 * k + 1] = a[h + k];
    }
    std::vector<uint8_t> r = w;
    for (size_t k = distance; distance && k < n; ++k)
        r[k] = static_cast<uint8_t>(w[k] + r[k - distance]);
    return r;
}

bool Same(const uint8_t* a, const uint8_t* b, size_t n) {
    return n == 0 || memcmp(a, b, n) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t filter = data[0] % 6;
    const uint32_t rawSize = data[1] | data[2] << 8 | data[3] << 16;
    std::vector<uint8_t> packed(data + 4, data + size);

    CompressedBlock block{filter, static_cast<uint32_t>(packed.size()), rawSize, packed.data()};
    uint8_t* out = DecompressBlock(&block);
    std::vector<uint8_t> inflated;
    bool valid = filter <= 4 && ZlibInflateExactly(packed.data(), packed.size(), inflated, rawSize);
    if (valid != (out != nullptr)) abort();
    if (out && !Same(out, Unfilter(filter, inflated).data(), rawSize)) abort();
    delete[] out;

    CompressedBlock* made = CompressBlock(packed.data(), static_cast<uint32_t>(packed.size()));
    if (!made || made->filter != BLOCK_FILTER_NONE || made->rawSize != packed.size()) abort();
    std::vector<uint8_t> check;
    if (!ZlibInflateExactly(made->data, made->packedSize, check, packed.size()) || check != packed) abort();
    uint8_t* back = DecompressBlock(made);
    if (!back || !Same(back, packed.data(), packed.size())) abort();
    delete[] back;
    delete[] made->data;
    delete made;
    return 0;
}
