/*
 * Tests the decoder with streams from zlib and with streams built bit by bit for cases zlib would
 * not write. Decode runs each stream into a buffer with guard bytes and gathers the end offset,
 * the result code and the output, which the tests compare with the expected data. BitWriter,
 * PutFixedSymbol and PutDynamicHeader build the hand-made streams. The decoder keeps its limit and
 * last result outside the call, so the limit must be set before each decode and the result read
 * before the next one.
 */
#include "common/Inflate.h"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "Corpus.h"

namespace {

// What our Inflate made of a stream, decoded into a buffer with guard bytes
// past the limit.
struct Decoded {
    // An offset from the start of the buffer, not a count: an empty stream begun at 3 ends at 3.
    uint32_t end;
    InflateResult result;
    Bytes out; // the bytes from the start offset to the end offset
    bool guardIntact;
};

// The bytes of `before` go at the front of the buffer, where distances can reach them, and
// decoding starts right after. The limit is an offset too, so it has to include them. The result
// is read after the second InflateReset, so the tests rely on a reset leaving it in place.
Decoded Decode(const Bytes& stream, uint32_t limit, const Bytes& before = {}, bool zlibForm = false) {
    Bytes buffer(before);
    buffer.resize(limit + 64, 0xee);
    InflateLimit = limit;
    uint32_t start = static_cast<uint32_t>(before.size());
    uint32_t end;
    if (zlibForm) {
        end = InflateZlib(stream.data(), static_cast<uint32_t>(stream.size()), buffer.data(), start);
    } else {
        InflateReset();
        end = Inflate(stream.data(), static_cast<uint32_t>(stream.size()), buffer.data(), start);
        InflateReset();
    }
    Decoded d{end, InflateLastResult(), {}, true};
    for (size_t i = limit; i < buffer.size(); ++i)
        d.guardIntact = d.guardIntact && buffer[i] == 0xee;
    // An end offset outside this range would make invalid iterators; out then stays empty and the
    // caller's checks on `end` show the fault.
    if (end >= start && end <= limit) d.out.assign(buffer.begin() + start, buffer.begin() + end);
    return d;
}

// Writes a stream bit by bit, least significant bit first, as the format packs it.
struct BitWriter {
    Bytes bytes;
    uint32_t bits = 0;
    // A new zero byte is added whenever the bit count reaches a byte boundary. Put(1, 1) then
    // Put(1, 2), a final fixed block's header, gives the byte 0x03.
    void Put(uint32_t value, int n) {
        for (int i = 0; i < n; ++i, ++bits) {
            if (bits % 8 == 0) bytes.push_back(0);
            bytes.back() |= ((value >> i) & 1) << (bits % 8);
        }
    }
    // A Huffman code goes most significant bit first.
    void PutCode(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; --i)
            Put((code >> i) & 1, 1);
    }
    // Goes through Put, so the bytes land whole only if the caller has padded to a byte boundary,
    // as a stored block needs.
    void PutBytes(const Bytes& b) {
        for (uint8_t v : b)
            Put(v, 8);
    }
};

// Writes what a decoder must refuse as well: 286 has the valid 8-bit code 0xc6 but stands for no
// length.
void PutFixedSymbol(BitWriter& w, int symbol) {
    if (symbol < 144)
        w.PutCode(0x30 + symbol, 8);
    else if (symbol < 256)
        w.PutCode(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.PutCode(symbol - 256, 7);
    else
        w.PutCode(0xc0 + symbol - 280, 8);
}

// A dynamic block header whose code-length code gives symbols 0-12 and 16-18
// four bits each (codes 0-12, then 13, 14, 15). Items are {symbol, extra
// value}; the extra bits are 2, 3 and 7 for 16, 17 and 18.
struct LengthItem {
    // `extra` is the raw field, not the run length: {18, 54} means 11 + 54 = 65 zeros and {16, 3}
    // means 3 + 3 = 6 repeats.
    int symbol;
    int extra;
};
// hlit, hdist and hclen are the raw header fields, for 257 + hlit literal/length, 1 + hdist
// distance and 4 + hclen code-length lengths. Counts and items are not checked against each other,
// so a test can make them disagree. With hclen 15 the sixteen 4-bit codes form a complete code;
// with 0 only 16, 17, 18 and 0 get one, which is incomplete.
void PutDynamicHeader(BitWriter& w, bool final, int hlit, int hdist, const std::vector<LengthItem>& items,
                      int hclen = 15) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.Put(final, 1);
    w.Put(2, 2);
    w.Put(hlit, 5);
    w.Put(hdist, 5);
    w.Put(hclen, 4);
    for (int i = 0; i < hclen + 4; ++i)
        w.Put((order[i] <= 12 || order[i] >= 16) ? 4 : 0, 3);
    for (const LengthItem& it : items) {
        // Symbols 13 to 15 have no code here, so items must not use them.
        int code = it.symbol <= 12 ? it.symbol : it.symbol - 3;
        w.PutCode(code, 4);
        if (it.symbol == 16) w.Put(it.extra, 2);
        if (it.symbol == 17) w.Put(it.extra, 3);
        if (it.symbol == 18) w.Put(it.extra, 7);
    }
}

// Items for a list of lengths, runs of zeros packed with 17 and 18.
std::vector<LengthItem> LengthItems(const std::vector<int>& lengths) {
    // The list holds literal and distance lengths end to end, so a run of zeros may cross from one
    // into the other. A run is cut at 138, the most that symbol 18 can say (11 + 127); one or two
    // zeros are written singly.
    std::vector<LengthItem> items;
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 0;
        while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138)
            ++run;
        if (run >= 11) {
            items.push_back({18, static_cast<int>(run - 11)});
            i += run;
        } else if (run >= 3) {
            items.push_back({17, static_cast<int>(run - 3)});
            i += run;
        } else {
            items.push_back({lengths[i], 0});
            ++i;
        }
    }
    return items;
}

Bytes Text(const char* s) {
    return Bytes(s, s + strlen(s));
}

TEST(Inflate, ReadsEveryZlibLevelAndStrategy) {
    const int levels[] = {0, 1, 6, 9};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const CorpusEntry& entry : SharedCorpus()) {
        for (int level : levels) {
            for (int strategy : strategies) {
                // Level 0 only stores, so the strategy makes no difference.
                if (level == 0 && strategy != Z_DEFAULT_STRATEGY) continue;
                SCOPED_TRACE(entry.name + " level " + std::to_string(level) + " strategy " +
                             std::to_string(strategy));
                Bytes stream = ZlibCompress(entry.data, level, strategy, -15);
                // The limit is exactly the data's size: the decoder must still read the end code
                // and report done, not output full.
                Decoded d = Decode(stream, static_cast<uint32_t>(entry.data.size()));
                EXPECT_EQ(d.result, INFLATE_DONE);
                EXPECT_EQ(d.end, entry.data.size());
                EXPECT_TRUE(d.out == entry.data);
                EXPECT_TRUE(d.guardIntact);
            }
        }
    }
}

TEST(Inflate, ZlibFormIgnoresHeaderCheckAndTrailer) {
    Bytes data = TextSample();
    Bytes good = ZlibCompress(data, 6, Z_DEFAULT_STRATEGY, 15);
    Bytes badAdler = good;
    badAdler.back() ^= 0x55;
    // Drops the whole 4-byte Adler-32 checksum.
    Bytes noTrailer(good.begin(), good.end() - 4);
    Bytes badHeader = good;
    badHeader[1] ^= 0x1f; // breaks the header's check bits
    for (const Bytes* s : {&good, &badAdler, &noTrailer, &badHeader}) {
        Decoded d = Decode(*s, static_cast<uint32_t>(data.size()), {}, true);
        EXPECT_EQ(d.result, INFLATE_DONE);
        EXPECT_TRUE(d.out == data);
    }
    // One byte is only half of the two-byte zlib header.
    EXPECT_EQ(Decode(Bytes{0x78}, 10, {}, true).result, INFLATE_TRUNCATED);
}

TEST(Inflate, PresetDictionaryReachesBeforeTheStartOffset) {
    Bytes dictionary = Text("le valet de pique et la dame de coeur");
    Bytes data = Text("la dame de pique et le valet de coeur, la dame de coeur");
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Has to come before deflate so that matches can point into the dictionary. A raw stream keeps
    // no trace of it, so the decoder depends on finding the bytes in its buffer.
    deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
    Bytes stream(256);
    z.next_in = data.data();
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    stream.resize(z.total_out);
    deflateEnd(&z);

    uint32_t limit = static_cast<uint32_t>(dictionary.size() + data.size());
    Decoded d = Decode(stream, limit, dictionary);
    EXPECT_EQ(d.result, INFLATE_DONE);
    EXPECT_EQ(d.end, limit);
    EXPECT_TRUE(d.out == data);
    // Without the dictionary the same distances reach before the buffer.
    EXPECT_EQ(Decode(stream, limit).result, INFLATE_BAD_DISTANCE);
}

TEST(Inflate, StopsExactlyAtTheLimit) {
    const Bytes& text = TextSample();
    const Bytes run(5000, 'r');
    struct Case {
        const char* name;
        // A reference, so text and run must outlive the cases.
        const Bytes& data;
        Bytes stream;
    } cases[] = {
        {"stored", text, ZlibCompress(text, 0, Z_DEFAULT_STRATEGY, -15)},
        {"fixed", text, ZlibCompress(text, 6, Z_FIXED, -15)},
        {"dynamic", text, ZlibCompress(text, 9, Z_DEFAULT_STRATEGY, -15)},
        {"one long run", run, ZlibCompress(run, 9, Z_DEFAULT_STRATEGY, -15)},
    };
    for (const Case& c : cases) {
        // Each limit is below both data sizes; 4999 is one byte short of the run. Matches are up
        // to 258 bytes long, so in the run a limit of 100 falls inside a match, which must be cut
        // there and not finished into the guard bytes.
        for (uint32_t limit : {0u, 1u, 100u, 1234u, 4999u}) {
            SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(limit));
            Decoded d = Decode(c.stream, limit);
            EXPECT_EQ(d.result, INFLATE_OUTPUT_FULL);
            EXPECT_EQ(d.end, limit);
            EXPECT_TRUE(d.guardIntact);
            EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), c.data.begin()));
        }
    }
}

TEST(Inflate, StoredBlocks) {
    // Several hundred stored blocks, the last one final.
    BitWriter many;
    Bytes expect;
    for (int b = 0; b < 600; ++b) {
        many.Put(b == 599, 1);
        many.Put(0, 2);
        // Stored lengths start on a byte boundary. After the 3 header bits this pads 5; the outer
        // % 8 turns 8 into 0 when already aligned.
        many.Put(0, (8 - many.bits % 8) % 8);
        Bytes payload(b % 7, static_cast<uint8_t>(b));
        many.Put(static_cast<uint32_t>(payload.size()), 16);
        // The length is followed by its complement: 5 is checked by 0xfffa.
        many.Put(static_cast<uint32_t>(~payload.size()) & 0xffff, 16);
        many.PutBytes(payload);
        expect.insert(expect.end(), payload.begin(), payload.end());
    }
    Decoded d = Decode(many.bytes, static_cast<uint32_t>(expect.size()));
    EXPECT_EQ(d.result, INFLATE_DONE);
    EXPECT_TRUE(d.out == expect);

    // An empty final stored block as the whole stream returns the start offset.
    Decoded empty = Decode(Bytes{0x01, 0x00, 0x00, 0xff, 0xff}, 20, Text("abc"));
    EXPECT_EQ(empty.result, INFLATE_DONE);
    EXPECT_EQ(empty.end, 3u);
}

TEST(Inflate, RepeatsRunFromLiteralIntoDistanceLengths) {
    {
        // 'A', end of block and lengths 3 and 4 take 2 bits each; the repeat
        // of code 16 carries that length on into the four distance codes.
        std::vector<LengthItem> items = {{18, 54}, {2, 0}, {18, 127}, {18, 41}, {2, 0}, {16, 3}};
        BitWriter w;
        // The items cover 65 + 1 + 190 + 1 + 6 = 263 lengths, exactly the 259 literal/length and 4
        // distance lengths announced here.
        PutDynamicHeader(w, true, 2, 3, items);
        // Codes of length 2: 'A' 00, 256 01, 257 10, 258 11; distances 00 to 11.
        w.PutCode(0, 2);                  // 'A'
        w.PutCode(2, 2), w.PutCode(0, 2); // length 3, distance 1
        w.PutCode(1, 2);                  // end of block
        Decoded d = Decode(w.bytes, 100);
        EXPECT_EQ(d.result, INFLATE_DONE);
        EXPECT_TRUE(d.out == Text("AAAA"));
    }
    {
        // A run of zeros from the unused length codes into distance codes 0-3.
        std::vector<int> lengths(286 + 8, 0);
        lengths['A'] = 2, lengths[256] = 2, lengths[257] = 2, lengths[258] = 2;
        // Distance codes 4 to 7 form a complete code of their own, so 4 is written as 00. The
        // zeros from 259 on run through 27 length codes and 4 distance codes, 31 in one item.
        for (int i = 4; i < 8; ++i)
            lengths[286 + i] = 2;
        BitWriter w;
        PutDynamicHeader(w, true, 29, 7, LengthItems(lengths));
        // Five literals are the fewest that let distance 5 stay inside the buffer.
        for (int i = 0; i < 5; ++i)
            w.PutCode(0, 2);                           // 'A' five times
        w.PutCode(2, 2), w.PutCode(0, 2), w.Put(0, 1); // length 3, distance code 4: distance 5
        w.PutCode(1, 2);
        Decoded d = Decode(w.bytes, 100);
        EXPECT_EQ(d.result, INFLATE_DONE);
        EXPECT_TRUE(d.out == Bytes(8, 'A'));
    }
}

TEST(Inflate, SingleOneBitDistanceCodeIsAccepted) {
    std::vector<int> lengths(258 + 1, 0);
    // With hlit 1 the literal/length lengths fill 0 to 257, so index 258 is the first distance.
    // The literal code is complete (1/2 + 1/4 + 1/4), while the distance code uses half its space,
    // which the format permits for a single one-bit code. Canonical order gives 256 the code 0,
    // 'A' 10 and 257 11.
    lengths[256] = 1, lengths['A'] = 2, lengths[257] = 2, lengths[258] = 1; // distance 0 alone, 1 bit
    BitWriter w;
    PutDynamicHeader(w, true, 1, 0, LengthItems(lengths));
    w.PutCode(2, 2);                  // 'A'
    w.PutCode(3, 2), w.PutCode(0, 1); // length 3, distance 1
    w.PutCode(0, 1);                  // end of block
    Decoded d = Decode(w.bytes, 100);
    EXPECT_EQ(d.result, INFLATE_DONE);
    EXPECT_TRUE(d.out == Text("AAAA"));
}

// Adds no end code unless 256 is among the symbols. For 'h', 'i' the block has 3 + 8 + 8 = 19
// bits, and the 5 zero bits that fill the last byte are too few for the 7-bit end code, so the
// stream reads as truncated.
Bytes FixedBlock(std::initializer_list<int> symbols, std::function<void(BitWriter&)> tail = nullptr) {
    BitWriter w;
    w.Put(1, 1), w.Put(1, 2);
    for (int s : symbols)
        PutFixedSymbol(w, s);
    if (tail) tail(w);
    return w.bytes;
}

// Only the header is written: the cases that use it must fail before any symbol is decoded.
Bytes DynamicBlock(int hlit, int hdist, const std::vector<LengthItem>& items, int hclen = 15) {
    BitWriter w;
    PutDynamicHeader(w, true, hlit, hdist, items, hclen);
    return w.bytes;
}

// Each malformed stream, the failure it gives, and the bytes written before it.
TEST(Inflate, MalformedStreamsNameTheirFailure) {
    // One distance length follows the literal/length lengths.
    std::vector<int> noEnd(258, 0), incomplete(258, 0), over(259, 0);
    // Each list has a single flaw. 256 codes of 8 bits are complete, so noEnd fails only for
    // lacking symbol 256; incomplete fills half the code space; over asks for three 1-bit codes
    // where two fit.
    for (int i = 0; i < 256; ++i)
        noEnd[i] = 8;
    incomplete[256] = 2, incomplete['A'] = 2;
    over[256] = 1, over['A'] = 1, over['B'] = 1;

    // Output before the failure still counts: the cut stored block delivers its two bytes. 0x07 is
    // a final block of type 3 and 0x05 one of type 2. Field values 30 announce 257 + 30 = 287 and
    // 1 + 30 = 31 codes, one beyond what is allowed for the first and for the second. Two runs of
    // 138 zeros make 276, past the 258 lengths expected. Distance code 1 means 2, with one byte
    // written.
    struct Case {
        const char* name;
        Bytes stream;
        InflateResult result;
        Bytes written;
    } cases[] = {
        {"empty input", {}, INFLATE_TRUNCATED, {}},
        {"reserved block type", {0x07}, INFLATE_BAD_BLOCK_TYPE, {}},
        {"stored length check", {0x01, 0x05, 0x00, 0x00, 0x00, 'a'}, INFLATE_BAD_STORED_LENGTH, {}},
        {"stored past the input", {0x01, 0x05, 0x00, 0xfa, 0xff, 'a', 'b'}, INFLATE_TRUNCATED, Text("ab")},
        {"stored header cut", {0x01, 0x05, 0x00}, INFLATE_TRUNCATED, {}},
        {"no final block", {0x00, 0x00, 0x00, 0xff, 0xff}, INFLATE_TRUNCATED, {}},
        {"fixed without end", FixedBlock({'h', 'i'}), INFLATE_TRUNCATED, Text("hi")},
        {"length symbol 286", FixedBlock({'a', 286}), INFLATE_BAD_SYMBOL, Text("a")},
        {"distance code 30", FixedBlock({'a', 257}, [](BitWriter& w) { w.PutCode(30, 5); }),
         INFLATE_BAD_SYMBOL, Text("a")},
        {"distance before the buffer", FixedBlock({'a', 257}, [](BitWriter& w) { w.PutCode(1, 5); }),
         INFLATE_BAD_DISTANCE, Text("a")},
        {"287 length codes", DynamicBlock(30, 0, {}), INFLATE_BAD_CODE_COUNTS, {}},
        {"31 distance codes", DynamicBlock(0, 30, {}), INFLATE_BAD_CODE_COUNTS, {}},
        {"repeat first", DynamicBlock(0, 0, {{16, 0}}), INFLATE_BAD_REPEAT, {}},
        {"repeat past the end", DynamicBlock(0, 0, {{18, 127}, {18, 127}}), INFLATE_BAD_REPEAT, {}},
        {"incomplete code-length code", DynamicBlock(0, 0, {{1, 0}}, 0), INFLATE_BAD_CODE, {}},
        {"no end-of-block code", DynamicBlock(0, 0, LengthItems(noEnd)), INFLATE_BAD_CODE, {}},
        {"incomplete literal code", DynamicBlock(0, 0, LengthItems(incomplete)), INFLATE_BAD_CODE, {}},
        {"over-subscribed literal code", DynamicBlock(1, 0, LengthItems(over)), INFLATE_BAD_CODE, {}},
        {"header cut", Bytes{0x05, 0x00}, INFLATE_TRUNCATED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.stream, 100);
        EXPECT_EQ(d.result, c.result) << InflateResultText(d.result);
        EXPECT_TRUE(d.out == c.written);
        EXPECT_TRUE(d.guardIntact);
    }

    // A length symbol in a block that has no distance code at all.
    std::vector<int> noDistances(258 + 1, 0);
    noDistances[256] = 1, noDistances['A'] = 2, noDistances[257] = 2;
    BitWriter w;
    PutDynamicHeader(w, true, 1, 0, LengthItems(noDistances));
    // The 8 extra bits leave input to read where the distance code should be, so the failure is a
    // bad symbol and not a truncated stream.
    w.PutCode(2, 2), w.PutCode(3, 2), w.Put(0, 8);
    Decoded d = Decode(w.bytes, 100);
    EXPECT_EQ(d.result, INFLATE_BAD_SYMBOL);
    EXPECT_TRUE(d.out == Text("A"));
}

TEST(Inflate, TruncatedStreamsReturnTheOffsetReached) {
    const Bytes& data = TextSample();
    for (int level : {0, 1, 9}) {
        Bytes stream = ZlibCompress(data, level, Z_DEFAULT_STRATEGY, -15);
        for (size_t cut : {size_t(0), size_t(1), stream.size() / 3, stream.size() / 2, stream.size() - 1}) {
            SCOPED_TRACE("level " + std::to_string(level) + " cut " + std::to_string(cut));
            Decoded d =
                Decode(Bytes(stream.begin(), stream.begin() + cut), static_cast<uint32_t>(data.size()));
            EXPECT_EQ(d.result, INFLATE_TRUNCATED);
            // The last byte may hold nothing but the end of the final block.
            if (cut < stream.size() - 1) {
                EXPECT_LT(d.end, data.size());
            }
            // What was written before the cut must be a true prefix of the data.
            EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), data.begin()));
        }
    }
}

} // namespace
