// Inflate throughput of ours against zlib's inflate, and deflate speed and
// size of ours against zlib level 1, side by side on the same inputs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "common/Deflate.h"
#include "common/Inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A linear congruential generator that wraps modulo 2^32. The lowest bits of such a state repeat
// after very short cycles, so the shift drops eight of them before callers take a remainder. Each
// input builder starts from its own fixed seed, so every run measures the same bytes.
uint32_t Next(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

Bytes Text(size_t n) {
    static const char* words[] = {"la",    "belote", "rebelote", "atout",   "carreau", "coeur",
                                  "pique", "trefle", "dix",      "valet",   "dame",    "roi",
                                  "as",    "pli",    "contrat",  "annonce", "tierce",  "cinquante",
                                  "cent",  "capot",  "joueur"};
    std::string t;
    uint32_t s = 1;
    while (t.size() < n) {
        // The 21 must match the number of entries in words.
        t += words[Next(s) % 21];
        t += Next(s) % 11 ? " " : ".\n";
    }
    // The last word may run past n, so the tail is cut to give exactly n bytes.
    t.resize(n);
    return Bytes(t.begin(), t.end());
}

// Records of a table: counters, small floats and flags.
Bytes Binary(size_t n) {
    Bytes b;
    uint32_t s = 2;
    for (uint32_t i = 0; b.size() < n; ++i) {
        float f = static_cast<float>(Next(s) % 1000) / 8.0f;
        uint8_t fb[4];
        memcpy(fb, &f, 4);
        // Each record is 12 bytes: a 24-bit little-endian counter and a zero, the float's four
        // bytes, a flag of 0 to 2 and three zeros. At 8 << 20 bytes that is 699,050 whole records
        // and 8 bytes of another, which the resize below cuts short.
        b.insert(b.end(), {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), 0, fb[0], fb[1], fb[2], fb[3],
                           uint8_t(Next(s) % 3), 0, 0, 0});
    }
    b.resize(n);
    return b;
}

// The rows of an RGBA picture after the PNG "Sub" filter: smooth shading with
// some noise, as a texture has.
Bytes ImageRows(uint32_t width, uint32_t height) {
    Bytes rows;
    uint32_t s = 3;
    for (uint32_t y = 0; y < height; ++y) {
        // The filter type byte that leads each PNG row; 1 is Sub.
        rows.push_back(1);
        uint8_t prev[4] = {0, 0, 0, 0};
        for (uint32_t x = 0; x < width; ++x) {
            // The narrowing wraps: at x = 1023 of 1024 the shade is 254, and noise of 3 makes 257,
            // stored as 1. The subtraction below wraps modulo 256 too, as the filter requires.
            uint8_t px[4] = {uint8_t((x * 255) / width + Next(s) % 4), uint8_t((y * 255) / height),
                             uint8_t(((x + y) * 3) & 0xff), 255};
            for (int c = 0; c < 4; ++c)
                rows.push_back(static_cast<uint8_t>(px[c] - prev[c]));
            memcpy(prev, px, 4);
        }
    }
    return rows;
}

Bytes ZlibDeflate(const Bytes& in, int level) {
    z_stream z{};
    // Negative window bits give a raw deflate stream with a 32 KB window and no zlib header or
    // checksum. ZlibInflate must pass the same -15.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound makes room for the worst case, so one deflate call with Z_FINISH can take the
    // whole input.
    Bytes out(deflateBound(&z, in.size()));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// out must already have the decoded size, since its size is the room zlib is given.
void ZlibInflate(const Bytes& stream, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
}

// Best time in seconds of `runs` calls of f.
template <class F> double Best(int runs, F f) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main() {
    struct Input {
        const char* name;
        Bytes data;
    } inputs[] = {
        {"text", Text(8 << 20)},
        {"binary", Binary(8 << 20)},
        {"image rows", ImageRows(1024, 1024)},
    };
    const int runs = 7;
    std::printf("%-12s %10s %10s %7s | %10s %10s %7s %9s %9s %7s\n", "input", "inflate", "zlib", "ratio",
                "deflate", "zlib -1", "ratio", "size", "zlib -1", "ratio");
    std::printf("%-12s %10s %10s %7s | %10s %10s %7s %9s %9s %7s\n", "", "MB/s", "MB/s", "", "MB/s", "MB/s",
                "", "KB", "KB", "");
    for (const Input& in : inputs) {
        const double mb = in.data.size() / 1e6;
        Bytes stream = ZlibDeflate(in.data, 6);
        Bytes out(in.data.size());

        double ours = Best(runs, [&] {
            InflateLimit = static_cast<uint32_t>(out.size());
            InflateReset();
            Inflate(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), 0);
            InflateReset();
        });
        // Checked before zlib is timed, because ZlibInflate writes into the same buffer and would
        // hide a wrong result of ours.
        bool same = out == in.data;
        double theirs = Best(runs, [&] { ZlibInflate(stream, out); });

        uint32_t packedSize = 0;
        double oursDeflate = Best(3, [&] {
            uint8_t* packed = Deflate(in.data.data(), static_cast<uint32_t>(in.data.size()), &packedSize);
            delete[] packed;
        });
        size_t zlibSize = 0;
        double theirsDeflate = Best(3, [&] { zlibSize = ZlibDeflate(in.data, 1).size(); });

        // Time ratios are zlib's over ours, which equals our speed over zlib's: 0.02 s against
        // 0.03 s prints 1.50. The size ratio uses bytes, not the rounded KB.
        std::printf("%-12s %10.1f %10.1f %7.2f | %10.1f %10.1f %7.2f %9zu %9zu %7.2f%s\n", in.name, mb / ours,
                    mb / theirs, theirs / ours, mb / oursDeflate, mb / theirsDeflate,
                    theirsDeflate / oursDeflate, static_cast<size_t>(packedSize) / 1024, zlibSize / 1024,
                    static_cast<double>(packedSize) / zlibSize, same ? "" : "  (inflate output differs!)");
    }
    std::printf("ratio: ours over zlib for speed (above 1 is faster), ours over zlib for size\n");
    return 0;
}
