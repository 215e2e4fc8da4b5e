#pragma once
// Inputs shared by the codec tests, and zlib as the peer that writes and reads
// the same streams.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

using Bytes = std::vector<uint8_t>;

struct CorpusEntry {
    std::string name;
    Bytes data;
};

inline uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Empty, one byte, long runs, text, structured binary, noise and 1 MiB of mixed data.
inline std::vector<CorpusEntry> Corpus() {
    std::vector<CorpusEntry> corpus;
    corpus.push_back({"empty", {}});
    corpus.push_back({"one byte", {0x5a}});
    corpus.push_back({"three bytes", {1, 2, 3}});
    corpus.push_back({"run", Bytes(70000, 'x')});
    Bytes runs;
    for (int i = 0; i < 300; ++i)
        runs.insert(runs.end(), static_cast<size_t>(i % 41 + 1), static_cast<uint8_t>(i));
    corpus.push_back({"short runs", runs});
    static const char* words[] = {"belote", "rebelote", "atout", "carreau", "coeur", "pique", "trefle",
                                  "dix",    "valet",    "dame",  "roi",     "as",    "pli",   "contrat"};
    std::string text;
    uint32_t seed = 7;
    while (text.size() < 50000) {
        text += words[NextRandom(seed) % 14];
        text += NextRandom(seed) % 9 ? " " : ".\n";
    }
    corpus.push_back({"text", Bytes(text.begin(), text.end())});
    Bytes binary;
    for (uint32_t i = 0; i < 20000; ++i) {
        uint32_t v = i * 3 + (NextRandom(seed) & 3);
        binary.insert(binary.end(), {uint8_t(v), uint8_t(v >> 8), 0, 0});
    }
    corpus.push_back({"binary", binary});
    Bytes noise(40000);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(NextRandom(seed));
    corpus.push_back({"random", noise});
    Bytes big;
    big.reserve(1 << 20);
    while (big.size() < (1u << 20)) {
        const Bytes& part = corpus[3 + NextRandom(seed) % 5].data;
        size_t from = NextRandom(seed) % part.size();
        size_t n = std::min<size_t>(NextRandom(seed) % 5000, part.size() - from);
        n = std::min(n, (1u << 20) - big.size());
        big.insert(big.end(), part.begin() + from, part.begin() + from + n);
    }
    corpus.push_back({"1 MiB", big});
    return corpus;
}

// Built once per test program.
inline const std::vector<CorpusEntry>& SharedCorpus() {
    static const std::vector<CorpusEntry> corpus = Corpus();
    return corpus;
}
inline const Bytes& TextSample() {
    return SharedCorpus()[5].data;
}

// zlib's deflate; windowBits -15 gives a raw stream, 15 the zlib form.
inline Bytes ZlibCompress(const Bytes& in, int level, int strategy, int windowBits) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy);
    Bytes out(deflateBound(&z, in.size()) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib's inflate of a raw stream; false unless the stream is complete and
// valid and produces exactly `expected` bytes.
inline bool ZlibInflateRaw(const uint8_t* in, size_t n, Bytes& out, size_t expected) {
    z_stream z{};
    inflateInit2(&z, -15);
    out.assign(expected + 1, 0);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    bool ok = rc == Z_STREAM_END && z.total_out == expected;
    out.resize(z.total_out);
    inflateEnd(&z);
    return ok;
}
