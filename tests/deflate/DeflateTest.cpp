/*
 * Tests the encoder on two levels. Its streams must be readable by zlib and by our own Inflate,
 * and the tokens inside them must be exactly the expected ones. For the second check, Compress
 * makes the stream, FixedStreamReader decodes its fixed-code blocks and AllTokens joins their
 * tokens into one list. That list is compared with hand-written tokens or with PlainSearch, a slow
 * model of the same match rules, so a change to the encoder's search must be made in the model
 * too.
 */
#include "common/Deflate.h"

#include <memory>

#include <gtest/gtest.h>

#include "Corpus.h"
#include "common/Inflate.h"

namespace {

Bytes Compress(const Bytes& in) {
    uint32_t packedSize = 0;
    std::unique_ptr<uint8_t[]> out(Deflate(in.data(), static_cast<uint32_t>(in.size()), &packedSize));
    EXPECT_TRUE(out);
    // Empty input still needs a block: 3 header bits and a 7-bit end code take 2 bytes, hence the
    // floor of 4.
    EXPECT_LE(packedSize, std::max<size_t>(4 * in.size(), 4));
    return Bytes(out.get(), out.get() + packedSize);
}

// A token as a reader of the stream sees it: a literal, or a match.
struct Token {
    int literal; // -1 for a match
    int length;
    int distance;
    bool operator==(const Token& o) const {
        return literal == o.literal && length == o.length && distance == o.distance;
    }
};
// The unused fields are zero so that operator== can compare all three.
Token Lit(int b) {
    return {b, 0, 0};
}
Token Match(int length, int distance) {
    return {-1, length, distance};
}

// Reads back the blocks of fixed codes that our encoder writes: each block's
// final flag and its tokens. Fails the test on anything else.
struct FixedStreamReader {
    const Bytes& in;
    size_t bit = 0;
    uint32_t Bit() {
        // at() throws past the end, so a stream without an end code fails the test instead of
        // reading on.
        uint32_t b = (in.at(bit / 8) >> (bit % 8)) & 1;
        ++bit;
        return b;
    }
    // The first bit read is the lowest, as for header fields and extra bits; Code() builds Huffman
    // codes from the highest bit down. With n = 0 nothing is read and the value is 0.
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= Bit() << i;
        return v;
    }
    uint32_t Code(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | Bit();
        return v;
    }
    // Reads 7 bits and lengthens the code only when no shorter one fits. 'z' is 122: the first 7
    // bits give 0x55, which is not below 24, and the eighth makes 0xaa, so 0xaa - 0x30 = 122.
    int Symbol() {
        uint32_t c = Code(7);
        if (c < 24) return 256 + c;
        c = (c << 1) | Bit();
        if (c >= 0x30 && c < 0xc0) return c - 0x30;
        if (c >= 0xc0 && c < 0xc8) return 280 + c - 0xc0;
        c = (c << 1) | Bit();
        return 144 + c - 0x190;
    }
    std::vector<std::pair<bool, std::vector<Token>>> Blocks() {
        // Covers symbols 257 to 284 only; 285, length 258, has no row. The longest match expected
        // here, 257, is base 227 plus 30.
        static const int lengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 13,  15,  17,  19,  23,
                                         27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
        static const int distanceBase[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193};
        std::vector<std::pair<bool, std::vector<Token>>> blocks;
        bool final = false;
        while (!final) {
            final = Bit();
            EXPECT_EQ(Bits(2), 1u);
            std::vector<Token> tokens;
            for (int s; (s = Symbol()) != 256;) {
                if (s < 256) {
                    tokens.push_back(Lit(s));
                    continue;
                }
                int k = s - 257;
                int length = lengthBase[k] + static_cast<int>(Bits(k < 8 ? 0 : (k - 4) / 4));
                int d = static_cast<int>(Code(5));
                // Distance 255, the farthest expected, is code 15: base 193 plus 62 in six extra
                // bits.
                int distance = distanceBase[d] + static_cast<int>(Bits(d < 4 ? 0 : (d - 2) / 2));
                tokens.push_back(Match(length, distance));
            }
            blocks.push_back({final, tokens});
        }
        EXPECT_EQ((bit + 7) / 8, in.size()) << "packed size counts exactly the stream's bytes";
        return blocks;
    }
};

std::vector<Token> AllTokens(const Bytes& input, size_t* blockCount = nullptr) {
    Bytes stream = Compress(input);
    FixedStreamReader reader{stream};
    std::vector<Token> all;
    auto blocks = reader.Blocks();
    for (size_t b = 0; b < blocks.size(); ++b) {
        EXPECT_EQ(blocks[b].first, b + 1 == blocks.size());
        all.insert(all.end(), blocks[b].second.begin(), blocks[b].second.end());
    }
    if (blockCount) *blockCount = blocks.size();
    return all;
}

// Bytes whose every three consecutive bytes are unlike any other three: the
// two bytes of 0, 1, 2, ... in turn.
Bytes Unrepeating(size_t n) {
    Bytes b;
    for (uint32_t k = 0; b.size() < n; ++k)
        b.insert(b.end(), {uint8_t(k), uint8_t(k >> 8)});
    b.resize(n);
    return b;
}

TEST(Deflate, ZlibReadsBackEveryInput) {
    for (const CorpusEntry& entry : SharedCorpus()) {
        SCOPED_TRACE(entry.name);
        Bytes stream = Compress(entry.data);
        Bytes out;
        EXPECT_TRUE(ZlibInflateRaw(stream.data(), stream.size(), out, entry.data.size()));
        EXPECT_TRUE(out == entry.data);

        Bytes ours(entry.data.size() + 1);
        // The limit is a global that has to be set before the call. At exactly the entry's size,
        // the stream must still end as done, not as output full.
        InflateLimit = static_cast<uint32_t>(entry.data.size());
        EXPECT_EQ(Inflate(stream.data(), static_cast<uint32_t>(stream.size()), ours.data(), 0),
                  entry.data.size());
        EXPECT_EQ(InflateLastResult(), INFLATE_DONE);
        ours.pop_back();
        EXPECT_TRUE(ours == entry.data);
    }
}

TEST(Deflate, RefusesMissingInput) {
    // Starts non-zero so that the 0 below proves the refusal wrote it.
    uint32_t packedSize = 7;
    EXPECT_EQ(Deflate(nullptr, 10, &packedSize), nullptr);
    EXPECT_EQ(packedSize, 0u);
    EXPECT_EQ(Deflate(reinterpret_cast<const uint8_t*>("abc"), 3, nullptr), nullptr);
}

TEST(Deflate, TokensOfTheMatchSearch) {
    struct Case {
        const char* name;
        Bytes input;
        // The first five positions are literals and the last byte is never matched: 600 equal
        // bytes give 5 + 257 + 257 + 80 + 1. In the last case "abcde" at 10 takes the copy at 6,
        // three bytes long, although the one at 1 would match five.
        std::vector<Token> tokens;
    } cases[] = {
        {"empty", {}, {}},
        {"fewer than four bytes", {'a', 'a', 'a'}, {Lit('a'), Lit('a'), Lit('a')}},
        {"600 equal bytes",
         Bytes(600, 'z'),
         {Lit('z'), Lit('z'), Lit('z'), Lit('z'), Lit('z'), Match(257, 1), Match(257, 1), Match(80, 1),
          Lit('z')}},
        {"repeat at the end keeps a last literal",
         {'x', 'a', 'b', 'c', 'd', 'e', 'a', 'b', 'c', 'd'},
         {Lit('x'), Lit('a'), Lit('b'), Lit('c'), Lit('d'), Lit('e'), Match(3, 5), Lit('d')}},
        {"position 0 is never a source",
         {'a', 'b', 'c', 'd', 'e', 'f', 'a', 'b', 'c', 'd'},
         {Lit('a'), Lit('b'), Lit('c'), Lit('d'), Lit('e'), Lit('f'), Lit('a'), Lit('b'), Lit('c'),
          Lit('d')}},
        {"nearest earlier copy wins, not the longest",
         {'x', 'a', 'b', 'c', 'd', 'e', 'a', 'b', 'c', 'q', 'a', 'b', 'c', 'd', 'e', '.'},
         {Lit('x'), Lit('a'), Lit('b'), Lit('c'), Lit('d'), Lit('e'), Match(3, 5), Lit('q'), Match(3, 4),
          Lit('d'), Lit('e'), Lit('.')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(AllTokens(c.input) == c.tokens);
    }
}

TEST(Deflate, NoDistanceBeyond255) {
    for (size_t gap : {252u, 253u}) {
        // "abc" at 1, again 255 + (gap - 252) bytes further on.
        Bytes input = {'-', 'a', 'b', 'c'};
        Bytes filler = Unrepeating(gap);
        input.insert(input.end(), filler.begin(), filler.end());
        size_t at = input.size();
        input.insert(input.end(), {'a', 'b', 'c', '!'});
        std::vector<Token> tokens = AllTokens(input);
        // The second "abc" starts at 4 + gap. With 252 that is 256, distance 255, so one match and
        // '!' follow the literals; with 253 the distance is 256 and four literals follow. The
        // assertion also guards the indexing below.
        ASSERT_EQ(tokens.size(), at + (gap == 252 ? 2 : 4));
        if (gap == 252) {
            EXPECT_TRUE(tokens[at] == Match(3, 255));
        } else {
            for (size_t k = at; k < at + 3; ++k)
                EXPECT_TRUE(tokens[k] == Lit(input[k]));
        }
    }
}

// The match search in its plainest form: every earlier position of the
// window, nearest first, with a set of the three-byte values seen so far.
std::vector<Token> PlainSearch(const Bytes& in) {
    std::vector<bool> seen(1 << 24);
    auto v = [&](size_t p) { return in[p] | in[p + 1] << 8 | in[p + 2] << 16; };
    std::vector<Token> tokens;
    size_t n = in.size();
    for (size_t i = 0; i < n;) {
        // The last three positions are literals, which also keeps v(i) inside the input.
        if (i + 3 >= n) {
            tokens.push_back(Lit(in[i++]));
            continue;
        }
        if (i < 5 || !seen[v(i)]) {
            seen[v(i)] = true;
            tokens.push_back(Lit(in[i++]));
            continue;
        }
        // Position 0 is left out, and with lowest at least 1 the unsigned j cannot wrap. At i =
        // 257 the lowest is 2, again distance 255.
        size_t j = i - 1, lowest = i > 256 ? i - 255 : 1;
        while (j >= lowest && v(j) != v(i))
            --j;
        if (j < lowest) {
            tokens.push_back(Lit(in[i++]));
            continue;
        }
        size_t length = 0;
        while (length < std::min<size_t>(257, n - 1 - i) && in[i + length] == in[j + length])
            ++length;
        tokens.push_back(Match(static_cast<int>(length), static_cast<int>(i - j)));
        i += length;
        // Of the positions a match covers, only these two are marked. A value that has occurred
        // only elsewhere inside matches therefore counts as unseen and gives a literal, even when
        // the window holds a copy.
        seen[v(i - 3)] = seen[v(i - 2)] = true;
    }
    return tokens;
}

TEST(Deflate, SameTokensAsThePlainSearch) {
    for (size_t k : {3u, 4u, 5u, 6u, 7u}) {
        const CorpusEntry& entry = SharedCorpus()[k];
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(AllTokens(entry.data) == PlainSearch(entry.data));
    }
}

TEST(Deflate, BlocksOf1024Tokens) {
    for (size_t n : {1023u, 1024u, 1025u, 2048u, 2049u}) {
        SCOPED_TRACE(n);
        size_t blocks = 0;
        EXPECT_EQ(AllTokens(Unrepeating(n), &blocks).size(), n);
        // Rounds up, so 1024 tokens make one block and 1025 make two; a full last block is not
        // followed by an empty one.
        EXPECT_EQ(blocks, (n + 1023) / 1024);
    }
}

} // namespace
