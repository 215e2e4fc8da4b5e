#include "common/Deflate.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Blocks hold this many tokens (literals or matches); only the last holds fewer.
constexpr uint32_t kTokensPerBlock = 1024;
// Nearest-first search window and longest match of the match search.
constexpr uint32_t kMaxDistance = 255;
constexpr uint32_t kMaxLength = 257;
constexpr uint32_t kHashBits = 16;
constexpr uint32_t kHashSize = 1u << kHashBits;
// Positions below this are always literals.
constexpr uint32_t kFirstMatchPosition = 5;

const uint16_t kLengthBase[28] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 13,  15,  17,  19,  23,
                                  27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
const uint8_t kLengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                  2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const uint16_t kDistanceBase[16] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193};
const uint8_t kDistanceExtra[16] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};

struct Code {
    uint16_t bits; // bit-reversed, ready to be written least significant bit first
    uint8_t length;
};

uint16_t Reverse(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i, code >>= 1)
        r = (r << 1) | (code & 1);
    return static_cast<uint16_t>(r);
}

struct FixedEncodeTables {
    Code literals[288];
    Code distances[30];
};

void BuildFixedLiteralEncodeTable(Code* table) {
    for (int s = 0; s < 288; ++s) {
        if (s < 144)
            table[s] = {Reverse(0x30 + s, 8), 8};
        else if (s < 256)
            table[s] = {Reverse(0x190 + s - 144, 9), 9};
        else if (s < 280)
            table[s] = {Reverse(s - 256, 7), 7};
        else
            table[s] = {Reverse(0xc0 + s - 280, 8), 8};
    }
}

void BuildFixedDistanceEncodeTable(Code* table) {
    for (int d = 0; d < 30; ++d)
        table[d] = {Reverse(d, 5), 5};
}

const FixedEncodeTables& FixedTables() {
    static const FixedEncodeTables tables = [] {
        FixedEncodeTables t;
        BuildFixedLiteralEncodeTable(t.literals);
        BuildFixedDistanceEncodeTable(t.distances);
        return t;
    }();
    return tables;
}

// Index into the length tables: the last base not above the length (3 to 257).
uint32_t LengthToSymbol(uint32_t length) {
    uint32_t k = 0;
    while (k + 1 < 28 && kLengthBase[k + 1] <= length)
        ++k;
    return k;
}

// The distance code of a distance of 1 to 255.
uint32_t DistanceToCode(uint32_t distance) {
    uint32_t k = 0;
    while (k + 1 < 16 && kDistanceBase[k + 1] <= distance)
        ++k;
    return k;
}

// One bit for every value of three consecutive bytes.
bool TestBit(const uint8_t* bitmap, uint32_t v) {
    return (bitmap[v >> 3] >> (v & 7)) & 1;
}
void SetBit(uint8_t* bitmap, uint32_t v) {
    bitmap[v >> 3] |= static_cast<uint8_t>(1u << (v & 7));
}

// Bits go into the zero-filled buffer, least significant bit of each byte first.
struct BitSink {
    uint8_t* out;
    size_t capacity;
    size_t bytes = 0;
    uint64_t pending = 0;
    uint32_t pendingBits = 0;

    void PutBits(uint32_t value, uint32_t n) {
        pending |= static_cast<uint64_t>(value) << pendingBits;
        pendingBits += n;
        while (pendingBits >= 8) {
            if (bytes < capacity) out[bytes] = static_cast<uint8_t>(pending);
            ++bytes;
            pending >>= 8;
            pendingBits -= 8;
        }
    }
    void Put(const Code& c) { PutBits(c.bits, c.length); }
    // The size of the stream in bytes, its last byte padded with zero bits.
    size_t Finish() {
        if (pendingBits) {
            if (bytes < capacity) out[bytes] = static_cast<uint8_t>(pending);
            ++bytes;
            pendingBits = 0;
        }
        return bytes;
    }
};

// One fixed-code block of `count` tokens starting at word `w`; returns the
// word after the block.
size_t WriteDeflateBlock(BitSink& sink, const uint32_t* words, size_t w, uint32_t count, bool final) {
    const FixedEncodeTables& codes = FixedTables();
    sink.PutBits(final ? 1 : 0, 1);
    sink.PutBits(1, 2);
    for (uint32_t t = 0; t < count; ++t) {
        uint32_t word = words[w++];
        sink.Put(codes.literals[word]);
        if (word < 256) continue;
        uint32_t distanceCode = words[w++];
        sink.PutBits(words[w++], kLengthExtra[word - 257]);
        sink.Put(codes.distances[distanceCode]);
        sink.PutBits(words[w++], kDistanceExtra[distanceCode]);
    }
    sink.Put(codes.literals[256]);
    return w;
}

} // namespace

uint8_t* Deflate(const uint8_t* input, uint32_t n, uint32_t* packedSize) {
    if (!packedSize) return nullptr;
    *packedSize = 0;
    if (!input && n) return nullptr;
    const size_t outputSize = n ? 4 * static_cast<size_t>(n) : 4;
    uint8_t* output = new (std::nothrow) uint8_t[outputSize]();
    // calloc: fresh pages come zeroed, so only the pages that get a bit are touched.
    uint8_t* seen = static_cast<uint8_t*>(std::calloc((1u << 24) / 8, 1));
    // A literal takes one word and a match four words for at least three bytes.
    uint32_t* words = new (std::nothrow) uint32_t[n ? 4 * static_cast<size_t>(n) : 1];
    // The earlier positions of the window, chained by a hash of their three
    // bytes, nearest first (position + 1; 0 ends a chain). They only speed up
    // the search: its result is the nearest equal position all the same.
    uint32_t* chainHead = static_cast<uint32_t*>(std::calloc(kHashSize, sizeof(uint32_t)));
    uint32_t chainNext[kMaxDistance + 1] = {};
    if (!output || !seen || !words || !chainHead) {
        delete[] output;
        std::free(seen);
        delete[] words;
        std::free(chainHead);
        return nullptr;
    }

    auto valueAt = [input](uint32_t p) {
        return input[p] | static_cast<uint32_t>(input[p + 1]) << 8 |
               static_cast<uint32_t>(input[p + 2]) << 16;
    };
    auto hashOf = [](uint32_t v) { return (v * 2654435761u) >> (32 - kHashBits); };
    size_t wordCount = 0;
    size_t tokenCount = 0;
    uint32_t chained = 0; // positions below this are in the chains
    uint32_t i = 0;
    while (i < n) {
        ++tokenCount;
        // The last byte is never part of a match, so a match needs 3 bytes before it.
        if (static_cast<uint64_t>(i) + 3 >= n) {
            words[wordCount++] = input[i++];
            continue;
        }
        uint32_t v = valueAt(i);
        if (i < kFirstMatchPosition || !TestBit(seen, v)) {
            SetBit(seen, v);
            words[wordCount++] = input[i++];
            continue;
        }
        for (; chained < i; ++chained) {
            uint32_t h = hashOf(valueAt(chained));
            chainNext[chained % (kMaxDistance + 1)] = chainHead[h];
            chainHead[h] = chained + 1;
        }
        // Nearest first, from i - 1 down to the larger of 1 and i - 255: the
        // window holds no more than the last 256 positions, so a slot of
        // chainNext is never reused while its position can still be reached.
        uint32_t lowest = i > kMaxDistance + 1 ? i - kMaxDistance : 1;
        uint32_t j = 0;
        bool found = false;
        for (uint32_t e = chainHead[hashOf(v)]; e != 0 && e - 1 >= lowest;) {
            j = e - 1;
            if (valueAt(j) == v) {
                found = true;
                break;
            }
            uint32_t next = chainNext[j % (kMaxDistance + 1)];
            if (next >= e) break;
            e = next;
        }
        if (!found) {
            words[wordCount++] = input[i++];
            continue;
        }
        uint32_t most = n - 1 - i < kMaxLength ? n - 1 - i : kMaxLength;
        uint32_t length = 3;
        while (length < most && input[i + length] == input[j + length])
            ++length;
        uint32_t distance = i - j;
        uint32_t symbol = LengthToSymbol(length);
        uint32_t code = DistanceToCode(distance);
        words[wordCount++] = 257 + symbol;
        words[wordCount++] = code;
        words[wordCount++] = length - kLengthBase[symbol];
        words[wordCount++] = distance - kDistanceBase[code];
        i += length;
        SetBit(seen, valueAt(i - 3));
        SetBit(seen, valueAt(i - 2));
    }
    std::free(seen);
    std::free(chainHead);

    BitSink sink{output, outputSize};
    size_t w = 0;
    size_t written = 0;
    do {
        size_t count = tokenCount - written < kTokensPerBlock ? tokenCount - written : kTokensPerBlock;
        bool final = written + count == tokenCount;
        w = WriteDeflateBlock(sink, words, w, static_cast<uint32_t>(count), final);
        written += count;
    } while (written < tokenCount);
    delete[] words;

    *packedSize = static_cast<uint32_t>(sink.Finish());
    return output;
}
