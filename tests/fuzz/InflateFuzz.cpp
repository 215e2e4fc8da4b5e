// Our decoder against zlib's on the same stream. Whatever the input, ours
// stays inside its buffers; a stream zlib reads to its end ours reads the
// same, and ours never calls complete what zlib refuses.
//
// Input: a mode byte, two bytes of output limit, then either the stream
// itself or a payload that zlib compresses and that one flipped bit spoils.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "common/Inflate.h"

namespace {

std::vector<uint8_t> ZlibRaw(const uint8_t* data, size_t n, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    std::vector<uint8_t> out(deflateBound(&z, n) + 16);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t mode = data[0];
    const uint32_t limit = (data[1] | data[2] << 8) * 4u;
    std::vector<uint8_t> stream;
    if (mode & 1) {
        static const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
        stream = ZlibRaw(data + 3, size - 3, (mode >> 1) % 10, strategies[(mode >> 4) % 5]);
        if (!stream.empty() && (mode & 0x80)) {
            size_t bit = (static_cast<size_t>(data[1]) * 131 + data[2]) % (stream.size() * 8);
            stream[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        }
    } else {
        stream.assign(data + 3, data + size);
    }

    // Buffers of exactly the limit, so that the sanitizer sees any stray byte.
    std::vector<uint8_t> ours(limit ? limit : 1);
    std::vector<uint8_t> theirs(limit ? limit : 1);
    InflateLimit = limit;
    InflateReset();
    uint32_t end = Inflate(stream.data(), static_cast<uint32_t>(stream.size()), ours.data(), 0);
    InflateReset();
    InflateResult result = InflateLastResult();
    if (end > limit) abort();

    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = theirs.data();
    z.avail_out = limit;
    int rc = inflate(&z, Z_FINISH);
    uint32_t theirEnd = static_cast<uint32_t>(z.total_out);
    inflateEnd(&z);

    if (rc == Z_STREAM_END && (result != INFLATE_DONE || end != theirEnd)) abort();
    if (result == INFLATE_DONE && rc != Z_STREAM_END) abort();
    if (result == INFLATE_DONE && end && memcmp(ours.data(), theirs.data(), end) != 0) abort();
    return 0;
}
