#include "common/Inflate.h"

#include <cstring>

thread_local uint32_t InflateLimit = 0;

namespace {

// A decoding table entry, packed into 32 bits:
//   bits 0-7   the number of stream bits the code takes (without extra bits)
//   bits 8-11  extra bits to read after the code (for a link: index bits of the sub-table)
//   bits 12-15 the kind of entry
//   bits 16-31 the literal, the base length or distance, or the sub-table offset
enum EntryKind : uint32_t {
    KIND_LITERAL = 0,
    KIND_BASE = 1, // a length (literal/length table) or a distance (distance table)
    KIND_END = 2,
    KIND_LINK = 3,
    KIND_INVALID = 4,
};

constexpr uint32_t MakeEntry(uint32_t kind, uint32_t value, uint32_t extra, uint32_t bits) {
    return (value << 16) | (kind << 12) | (extra << 8) | bits;
}
constexpr uint32_t EntryBits(uint32_t e) {
    return e & 0xff;
}
constexpr uint32_t EntryExtra(uint32_t e) {
    return (e >> 8) & 0xf;
}
constexpr uint32_t EntryKindOf(uint32_t e) {
    return (e >> 12) & 0xf;
}
constexpr uint32_t EntryValue(uint32_t e) {
    return e >> 16;
}

constexpr int kMaxCodeBits = 15;
constexpr int kLiteralRootBits = 10;
constexpr int kDistanceRootBits = 8;
constexpr int kCodeLengthRootBits = 7;
// Room for the root table and every sub-table of a complete code: a sub-table
// of 2^k entries needs at least k + 1 symbols of its own, which bounds their sum
// for 288 literal/length and 32 distance symbols.
constexpr int kLiteralTableSize = (1 << kLiteralRootBits) + 1536;
constexpr int kDistanceTableSize = (1 << kDistanceRootBits) + 512;

constexpr int kLiteralSymbols = 288; // 286 and 287 have fixed codes but stand for nothing
constexpr int kDistanceSymbols = 32; // likewise 30 and 31
constexpr int kMaxDynamicLiterals = 286;
constexpr int kMaxDynamicDistances = 30;

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header gives the code-length code's lengths.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

uint32_t LiteralTemplate(int symbol) {
    if (symbol < 256) return MakeEntry(KIND_LITERAL, symbol, 0, 0);
    if (symbol == 256) return MakeEntry(KIND_END, 0, 0, 0);
    if (symbol < 286) return MakeEntry(KIND_BASE, kLengthBase[symbol - 257], kLengthExtra[symbol - 257], 0);
    return MakeEntry(KIND_INVALID, 0, 0, 0);
}

uint32_t DistanceTemplate(int symbol) {
    if (symbol < 30) return MakeEntry(KIND_BASE, kDistanceBase[symbol], kDistanceExtra[symbol], 0);
    return MakeEntry(KIND_INVALID, 0, 0, 0);
}

uint32_t CodeLengthTemplate(int symbol) {
    return MakeEntry(KIND_LITERAL, symbol, 0, 0);
}

uint32_t ReverseBits(uint32_t code, int bits) {
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Builds the decoding table of the canonical code given by lengths[0..count).
// Codes are stored bit-reversed, so that the stream's next bits index the
// table directly. A code that is over-subscribed, or incomplete other than a
// single one-bit code, is refused; an empty code gives a table of invalid
// entries (the caller decides whether that is allowed).
bool BuildTable(const uint8_t* lengths, int count, uint32_t (*entryOf)(int), int rootBits, uint32_t* table,
                int capacity) {
    int perLength[kMaxCodeBits + 1] = {};
    for (int s = 0; s < count; ++s)
        perLength[lengths[s]]++;
    perLength[0] = 0;
    int maxBits = 0;
    for (int b = 1; b <= kMaxCodeBits; ++b)
        if (perLength[b]) maxBits = b;

    const uint32_t rootSize = 1u << rootBits;
    for (uint32_t i = 0; i < rootSize; ++i)
        table[i] = MakeEntry(KIND_INVALID, 0, 0, rootBits);
    if (maxBits == 0) return true;

    int left = 1;
    for (int b = 1; b <= kMaxCodeBits; ++b) {
        left = (left << 1) - perLength[b];
        if (left < 0) return false; // over-subscribed
    }
    if (left > 0 && maxBits != 1) return false; // incomplete

    uint32_t nextCode[kMaxCodeBits + 2] = {};
    uint32_t code = 0;
    for (int b = 1; b <= kMaxCodeBits; ++b) {
        code = (code + perLength[b - 1]) << 1;
        nextCode[b] = code;
    }

    // Longest code under each root prefix, which sizes that prefix's sub-table.
    uint8_t subMax[1 << kLiteralRootBits] = {};
    if (maxBits > rootBits) {
        uint32_t probe[kMaxCodeBits + 2];
        std::memcpy(probe, nextCode, sizeof probe);
        for (int s = 0; s < count; ++s) {
            int len = lengths[s];
            if (len <= rootBits) continue;
            uint32_t prefix = ReverseBits(probe[len]++, len) & (rootSize - 1);
            if (subMax[prefix] < len) subMax[prefix] = static_cast<uint8_t>(len);
        }
        int used = static_cast<int>(rootSize);
        for (uint32_t p = 0; p < rootSize; ++p) {
            if (!subMax[p]) continue;
            int subBits = subMax[p] - rootBits;
            int subSize = 1 << subBits;
            if (used + subSize > capacity) return false;
            table[p] = MakeEntry(KIND_LINK, used, subBits, rootBits);
            for (int i = 0; i < subSize; ++i)
                table[used + i] = MakeEntry(KIND_INVALID, 0, 0, rootBits + subBits);
            used += subSize;
        }
    }

    for (int s = 0; s < count; ++s) {
        int len = lengths[s];
        if (!len) continue;
        uint32_t rev = ReverseBits(nextCode[len]++, len);
        uint32_t entry = entryOf(s) | static_cast<uint32_t>(len);
        if (len <= rootBits) {
            for (uint32_t i = rev; i < rootSize; i += 1u << len)
                table[i] = entry;
        } else {
            uint32_t link = table[rev & (rootSize - 1)];
            uint32_t* sub = table + EntryValue(link);
            uint32_t subSize = 1u << EntryExtra(link);
            uint32_t step = 1u << (len - rootBits);
            for (uint32_t i = rev >> rootBits; i < subSize; i += step)
                sub[i] = entry;
        }
    }
    return true;
}

struct FixedTables {
    uint32_t literals[1 << kLiteralRootBits];
    uint32_t distances[1 << kDistanceRootBits];
};

// The fixed codes never change, so they are built once for every thread.
const FixedTables& Fixed() {
    static const FixedTables tables = [] {
        FixedTables t;
        uint8_t lengths[kLiteralSymbols];
        for (int s = 0; s < kLiteralSymbols; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        BuildTable(lengths, kLiteralSymbols, LiteralTemplate, kLiteralRootBits, t.literals,
                   1 << kLiteralRootBits);
        uint8_t distances[kDistanceSymbols];
        std::memset(distances, 5, sizeof distances);
        BuildTable(distances, kDistanceSymbols, DistanceTemplate, kDistanceRootBits, t.distances,
                   1 << kDistanceRootBits);
        return t;
    }();
    return tables;
}

// The tables of the current dynamic block and how the last decode ended.
struct InflateState {
    uint32_t literals[kLiteralTableSize];
    uint32_t distances[kDistanceTableSize];
    InflateResult result;
};
thread_local InflateState gState;

// Bits are taken least significant first. Near the end of the input the
// buffer is topped up with zero bits that are counted in `pad`: a code that
// takes any of them ran past the input.
struct BitReader {
    const uint8_t* next;
    const uint8_t* end;
    uint64_t buffer;
    uint32_t count;
    uint32_t pad;

    // Leaves at least 56 bits in the buffer.
    void Refill() {
        if (end - next >= 8) {
            uint64_t v;
            std::memcpy(&v, next, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            v = __builtin_bswap64(v);
#endif
            buffer |= v << count;
            next += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count < 56) {
            if (next < end)
                buffer |= static_cast<uint64_t>(*next++) << count;
            else
                pad += 8;
            count += 8;
        }
    }
    uint32_t Peek(uint32_t bits) const {
        return static_cast<uint32_t>(buffer & ((1ull << bits) - 1));
    }
    void Drop(uint32_t bits) {
        buffer >>= bits;
        count -= bits;
    }
    uint32_t Take(uint32_t bits) {
        uint32_t v = Peek(bits);
        Drop(bits);
        return v;
    }
    bool Overran() const {
        return count < pad;
    }
    // Back to a whole-byte position with an empty buffer, for a stored block.
    void AlignToByte() {
        Drop(count & 7);
        next -= (count - pad) >> 3;
        buffer = 0;
        count = 0;
        pad = 0;
    }
};

// One symbol through a table: the root entry, or the sub-table entry it links to.
inline uint32_t Lookup(const uint32_t* table, int rootBits, uint64_t bits) {
    uint32_t e = table[bits & ((1u << rootBits) - 1)];
    if (EntryKindOf(e) == KIND_LINK)
        e = table[EntryValue(e) + ((bits >> rootBits) & ((1u << EntryExtra(e)) - 1))];
    return e;
}

// Reads a dynamic block header into the thread's tables.
InflateResult ReadDynamicHeader(BitReader& in, InflateState& state) {
    in.Refill();
    uint32_t hlit = in.Take(5);
    uint32_t hdist = in.Take(5);
    uint32_t hclen = in.Take(4);
    if (in.Overran()) return INFLATE_TRUNCATED;
    if (hlit > 29 || hdist > 29) return INFLATE_BAD_CODE_COUNTS;

    uint8_t codeLengthLengths[19] = {};
    for (uint32_t i = 0; i < hclen + 4; ++i) {
        in.Refill();
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(in.Take(3));
    }
    if (in.Overran()) return INFLATE_TRUNCATED;
    uint32_t codeLengthTable[1 << kCodeLengthRootBits];
    bool any = false;
    for (uint8_t len : codeLengthLengths)
        any = any || len;
    if (!any || !BuildTable(codeLengthLengths, 19, CodeLengthTemplate, kCodeLengthRootBits, codeLengthTable,
                            1 << kCodeLengthRootBits))
        return INFLATE_BAD_CODE;

    const uint32_t literalCount = hlit + 257;
    const uint32_t total = literalCount + hdist + 1;
    uint8_t lengths[kMaxDynamicLiterals + kMaxDynamicDistances] = {};
    uint32_t n = 0;
    while (n < total) {
        in.Refill();
        uint32_t e = Lookup(codeLengthTable, kCodeLengthRootBits, in.buffer);
        in.Drop(EntryBits(e));
        if (in.Overran()) return INFLATE_TRUNCATED;
        if (EntryKindOf(e) == KIND_INVALID) return INFLATE_BAD_CODE;
        uint32_t symbol = EntryValue(e);
        if (symbol < 16) {
            lengths[n++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint32_t repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            if (n == 0) return INFLATE_BAD_REPEAT;
            value = lengths[n - 1];
            repeat = 3 + in.Take(2);
        } else if (symbol == 17) {
            repeat = 3 + in.Take(3);
        } else {
            repeat = 11 + in.Take(7);
        }
        if (in.Overran()) return INFLATE_TRUNCATED;
        if (n + repeat > total) return INFLATE_BAD_REPEAT;
        while (repeat--)
            lengths[n++] = value;
    }

    // A block without an end-of-block code could never end.
    if (lengths[256] == 0) return INFLATE_BAD_CODE;
    if (!BuildTable(lengths, literalCount, LiteralTemplate, kLiteralRootBits, state.literals,
                    kLiteralTableSize))
        return INFLATE_BAD_CODE;
    if (!BuildTable(lengths + literalCount, hdist + 1, DistanceTemplate, kDistanceRootBits, state.distances,
                    kDistanceTableSize))
        return INFLATE_BAD_CODE;
    return INFLATE_DONE;
}

// Copies a match of `length` bytes from `distance` back, as byte by byte: an
// overlapping match repeats its bytes. Eight at a time gives the same result
// when the source lies that far back; a short distance is first stretched to
// a multiple of itself of at least 8, since once that many bytes of the
// pattern are out, a copy from that far back repeats the same pattern.
inline void CopyMatch(uint8_t* dst, uint32_t distance, uint32_t length) {
    const uint8_t* src = dst - distance;
    if (distance < 8 && length >= 16) {
        uint32_t stretched = distance * ((8 + distance - 1) / distance);
        for (uint32_t k = distance; k < stretched; ++k)
            *dst++ = *src++;
        length -= stretched - distance;
        src = dst - stretched;
    }
    if (dst - src >= 8) {
        while (length >= 8) {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
            length -= 8;
        }
    }
    while (length--)
        *dst++ = *src++;
}

// The symbols of one Huffman block, up to its end-of-block code.
InflateResult DecodeHuffmanBlock(BitReader& in, const uint32_t* literals, const uint32_t* distances,
                                 uint8_t* output, uint32_t& position, uint32_t limit) {
    uint32_t pos = position;
    InflateResult result = INFLATE_DONE;
    bool ended = false;
    while (!ended) {
        // Far from the end of the input and of the output, no symbol can run
        // past either: the checks wait for the careful step below. Two
        // literals share a refill, since the first leaves at least 41 bits.
        while (in.end - in.next >= 8 && pos < limit && limit - pos >= 258) {
            in.Refill();
            uint32_t e = Lookup(literals, kLiteralRootBits, in.buffer);
            uint32_t kind = EntryKindOf(e);
            if (kind == KIND_LITERAL) {
                in.Drop(EntryBits(e));
                output[pos++] = static_cast<uint8_t>(EntryValue(e));
                e = Lookup(literals, kLiteralRootBits, in.buffer);
                if (EntryKindOf(e) == KIND_LITERAL) {
                    in.Drop(EntryBits(e));
                    output[pos++] = static_cast<uint8_t>(EntryValue(e));
                }
                continue;
            }
            if (kind != KIND_BASE) break;
            uint32_t d = Lookup(distances, kDistanceRootBits, in.buffer >> (EntryBits(e) + EntryExtra(e)));
            if (EntryKindOf(d) != KIND_BASE) break;
            in.Drop(EntryBits(e));
            uint32_t length = EntryValue(e) + in.Take(EntryExtra(e));
            in.Drop(EntryBits(d));
            uint32_t distance = EntryValue(d) + in.Take(EntryExtra(d));
            if (distance > pos) {
                result = INFLATE_BAD_DISTANCE;
                ended = true;
                break;
            }
            CopyMatch(output + pos, distance, length);
            pos += length;
        }
        if (ended) break;

        // One symbol with every check.
        ended = true;
        in.Refill();
        uint32_t e = Lookup(literals, kLiteralRootBits, in.buffer);
        in.Drop(EntryBits(e));
        uint32_t kind = EntryKindOf(e);
        if (kind == KIND_LITERAL) {
            if (in.Overran()) {
                result = INFLATE_TRUNCATED;
                break;
            }
            if (pos >= limit) {
                result = INFLATE_OUTPUT_FULL;
                break;
            }
            output[pos++] = static_cast<uint8_t>(EntryValue(e));
            ended = false;
            continue;
        }
        if (kind == KIND_END) {
            if (in.Overran()) result = INFLATE_TRUNCATED;
            break;
        }
        if (kind != KIND_BASE) {
            result = in.Overran() ? INFLATE_TRUNCATED : INFLATE_BAD_SYMBOL;
            break;
        }
        uint32_t length = EntryValue(e) + in.Take(EntryExtra(e));
        uint32_t d = Lookup(distances, kDistanceRootBits, in.buffer);
        in.Drop(EntryBits(d));
        if (in.Overran()) {
            result = INFLATE_TRUNCATED;
            break;
        }
        if (EntryKindOf(d) != KIND_BASE) {
            result = INFLATE_BAD_SYMBOL;
            break;
        }
        uint32_t distance = EntryValue(d) + in.Take(EntryExtra(d));
        if (in.Overran()) {
            result = INFLATE_TRUNCATED;
            break;
        }
        if (distance > pos) {
            result = INFLATE_BAD_DISTANCE;
            break;
        }
        uint32_t room = pos < limit ? limit - pos : 0;
        if (length > room) {
            CopyMatch(output + pos, distance, room);
            pos += room;
            result = INFLATE_OUTPUT_FULL;
            break;
        }
        CopyMatch(output + pos, distance, length);
        pos += length;
        ended = false;
    }
    position = pos;
    return result;
}

InflateResult CopyStoredBlock(BitReader& in, uint8_t* output, uint32_t& position, uint32_t limit) {
    if (in.Overran()) return INFLATE_TRUNCATED;
    in.AlignToByte();
    if (in.end - in.next < 4) return INFLATE_TRUNCATED;
    uint32_t len = in.next[0] | (in.next[1] << 8);
    uint32_t nlen = in.next[2] | (in.next[3] << 8);
    in.next += 4;
    if ((len ^ 0xffff) != nlen) return INFLATE_BAD_STORED_LENGTH;
    uint32_t available = static_cast<uint32_t>(in.end - in.next);
    uint32_t room = position < limit ? limit - position : 0;
    uint32_t n = len;
    if (n > available) n = available;
    if (n > room) n = room;
    if (n) std::memcpy(output + position, in.next, n);
    position += n;
    in.next += n;
    if (n < len) return n == room ? INFLATE_OUTPUT_FULL : INFLATE_TRUNCATED;
    return INFLATE_DONE;
}

} // namespace

uint32_t Inflate(const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t start) {
    InflateState& state = gState;
    const uint32_t limit = InflateLimit;
    BitReader in{input, input ? input + inputSize : input, 0, 0, 0};
    uint32_t pos = start;
    InflateResult result = INFLATE_DONE;
    // When the output is full the stream is still followed, without writing,
    // to tell a stream that ends exactly there from one that holds more.
    for (;;) {
        in.Refill();
        uint32_t final = in.Take(1);
        uint32_t type = in.Take(2);
        if (in.Overran()) {
            result = INFLATE_TRUNCATED;
            break;
        }
        if (type == 0) {
            result = CopyStoredBlock(in, output, pos, limit);
        } else if (type == 1) {
            const FixedTables& fixed = Fixed();
            result = DecodeHuffmanBlock(in, fixed.literals, fixed.distances, output, pos, limit);
        } else if (type == 2) {
            result = ReadDynamicHeader(in, state);
            if (result == INFLATE_DONE)
                result = DecodeHuffmanBlock(in, state.literals, state.distances, output, pos, limit);
        } else {
            result = INFLATE_BAD_BLOCK_TYPE;
        }
        if (result != INFLATE_DONE || final) break;
    }
    state.result = result;
    return pos;
}

uint32_t InflateZlib(const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t start) {
    InflateReset();
    uint32_t end = start;
    if (!input || inputSize < 2)
        gState.result = INFLATE_TRUNCATED;
    else
        end = Inflate(input + 2, inputSize - 2, output, start);
    InflateResult result = gState.result;
    InflateReset();
    gState.result = result;
    return end;
}

void InflateReset() {
    InflateState& state = gState;
    for (uint32_t& e : state.literals)
        e = MakeEntry(KIND_INVALID, 0, 0, 0);
    for (uint32_t& e : state.distances)
        e = MakeEntry(KIND_INVALID, 0, 0, 0);
}

InflateResult InflateLastResult() {
    return gState.result;
}

const char* InflateResultText(InflateResult result) {
    switch (result) {
    case INFLATE_DONE:
        return "complete";
    case INFLATE_OUTPUT_FULL:
        return "more data than the output can hold";
    case INFLATE_TRUNCATED:
        return "data ends before the last block";
    case INFLATE_BAD_BLOCK_TYPE:
        return "block of reserved type";
    case INFLATE_BAD_STORED_LENGTH:
        return "stored block length check fails";
    case INFLATE_BAD_CODE_COUNTS:
        return "too many length or distance codes";
    case INFLATE_BAD_REPEAT:
        return "code length repeat out of range";
    case INFLATE_BAD_CODE:
        return "incomplete or over-subscribed code";
    case INFLATE_BAD_SYMBOL:
        return "code of no symbol";
    case INFLATE_BAD_DISTANCE:
        return "distance before the start of the output";
    }
    return "unknown";
}
