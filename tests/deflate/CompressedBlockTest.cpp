/*
 * Checks packed records from both sides: what CompressBlock writes must come back byte for byte
 * through DecompressBlock, the filters must turn known inflated bytes into known results, and
 * records whose fields disagree with their data must be refused. The hand-made records take their
 * streams from zlib, so unpacking is tested without the packing side. A record only points at its
 * packed bytes, so the stream must outlive the unpacking.
 */
#include "common/CompressedBlock.h"

#include <memory>

#include <gtest/gtest.h>

#include "Corpus.h"
#include "common/Inflate.h"

namespace {

// A record over a raw zlib stream of `inflated`, as the file readers build them.
struct Record {
    Bytes stream;
    CompressedBlock block;
};
// A negative rawSize stands for the true size. The block points into r.stream; that survives a
// move, which hands over the vector's heap buffer, but a copied Record would still point at the
// first one's bytes.
Record MakeRecord(uint32_t filter, const Bytes& inflated, int64_t rawSize = -1) {
    Record r{ZlibCompress(inflated, 9, Z_DEFAULT_STRATEGY, -15), {}};
    r.block = {filter, static_cast<uint32_t>(r.stream.size()),
               rawSize < 0 ? static_cast<uint32_t>(inflated.size()) : static_cast<uint32_t>(rawSize),
               r.stream.data()};
    return r;
}

// The bytes DecompressBlock gives, or nullopt-like empty with ok false.
std::pair<bool, Bytes> Unpack(const CompressedBlock& block) {
    std::unique_ptr<uint8_t[]> out(DecompressBlock(&block));
    // Only null means refusal. The "empty" case expects ok with zero bytes, so a raw size of 0
    // must still give a non-null array.
    if (!out) return {false, {}};
    return {true, Bytes(out.get(), out.get() + block.rawSize)};
}

TEST(CompressedBlock, PacksAndUnpacksEveryInput) {
    for (const CorpusEntry& entry : SharedCorpus()) {
        SCOPED_TRACE(entry.name);
        CompressedBlock* block = CompressBlock(entry.data.data(), static_cast<uint32_t>(entry.data.size()));
        ASSERT_TRUE(block);
        EXPECT_EQ(block->filter, BLOCK_FILTER_NONE);
        EXPECT_EQ(block->rawSize, entry.data.size());
        auto [ok, out] = Unpack(*block);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(out == entry.data);
        // The packed bytes are a separate allocation reached through the block, so they are freed
        // before it.
        delete[] block->data;
        delete block;
    }
}

// Sums build on bytes already restored: in the delta 4 case the ninth byte is 1 + 11 = 12, not 1 +
// 10. In the delta 1 case 6 + 250 = 256 wraps to 0, so the last byte stays 10.
TEST(CompressedBlock, UndoesEachFilter) {
    struct Case {
        const char* name;
        uint32_t filter;
        Bytes inflated;
        Bytes result;
    } cases[] = {
        {"none", BLOCK_FILTER_NONE, {9, 8, 7}, {9, 8, 7}},
        {"delta 1, modulo 256", BLOCK_FILTER_DELTA1, {1, 2, 3, 250, 10}, {1, 3, 6, 0, 10}},
        {"delta 4 adds at distance 4",
         BLOCK_FILTER_DELTA4,
         {1, 2, 3, 4, 10, 20, 30, 40, 1},
         {1, 2, 3, 4, 11, 22, 33, 44, 12}},
        {"delta 3 adds at distance 3",
         BLOCK_FILTER_DELTA3,
         {1, 2, 3, 10, 20, 30, 1},
         {1, 2, 3, 11, 22, 33, 12}},
        {"delta 4 shorter than 4", BLOCK_FILTER_DELTA4, {5, 6}, {5, 6}},
        {"delta 1 of one byte", BLOCK_FILTER_DELTA1, {200}, {200}},
        // Halves 1 2 3 | 10 20 30 interleave to 1 10 2 20 3 30, then sum at distance 2.
        {"split halves, even size", BLOCK_FILTER_DELTA2_SPLIT, {1, 2, 3, 10, 20, 30}, {1, 10, 3, 30, 6, 60}},
        // Halves 1 2 | 3 4 give 1 3 2 4, and the last position takes the last byte, 5.
        {"split halves, odd size", BLOCK_FILTER_DELTA2_SPLIT, {1, 2, 3, 4, 5}, {1, 3, 3, 7, 8}},
        {"split halves of one byte", BLOCK_FILTER_DELTA2_SPLIT, {7}, {7}},
        {"empty", BLOCK_FILTER_DELTA2_SPLIT, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r = MakeRecord(c.filter, c.inflated);
        auto [ok, out] = Unpack(r.block);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(out == c.result);
    }
}

TEST(CompressedBlock, RefusesRecordsThatDoNotHold) {
    Bytes data = TextSample();
    Bytes stream = ZlibCompress(data, 9, Z_DEFAULT_STRATEGY, -15);
    uint32_t packed = static_cast<uint32_t>(stream.size());
    uint32_t raw = static_cast<uint32_t>(data.size());
    // The block fields are filter, packed size, raw size and data. Deflate expands at most 1032 to
    // 1, so two packed bytes cannot give 2065. The raw size must match exactly: one more or one
    // less is refused.
    struct Case {
        const char* name;
        CompressedBlock block;
    } cases[] = {
        {"unknown filter", {5, packed, raw, stream.data()}},
        {"raw size beyond what the data can hold", {0, 2, 2 * 1032 + 1, stream.data()}},
        {"raw size of 4 GiB", {0, packed, 0xffffffffu, stream.data()}},
        {"stream shorter than the raw size", {0, packed, raw + 1, stream.data()}},
        {"stream longer than the raw size", {0, packed, raw - 1, stream.data()}},
        {"data cut short", {0, packed / 2, raw, stream.data()}},
        {"no data", {0, packed, raw, nullptr}},
        {"nothing packed", {0, 0, 0, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Unpack(c.block).first);
    }
    EXPECT_EQ(DecompressBlock(nullptr), nullptr);
    EXPECT_EQ(CompressBlock(nullptr, 3), nullptr);
}

} // namespace
