/*
 * Runs six threads that decode entries of one corpus at the same time. Odd threads compress and
 * unpack a block of their own, while even ones inflate raw deflate streams built before the
 * threads start. Each thread writes just its own slot of failures, so no lock is needed, and the
 * slots are read after the joins.
 */
#include <thread>

#include <gtest/gtest.h>

#include "Corpus.h"
#include "common/CompressedBlock.h"
#include "common/Inflate.h"

namespace {

// Connection threads unpack scripts at the same time: each thread's decoder
// state, limit and result are its own.
TEST(CodecThreads, DecodeAtTheSameTime) {
    const std::vector<CorpusEntry>& corpus = SharedCorpus();
    std::vector<Bytes> streams;
    for (const CorpusEntry& e : corpus)
        streams.push_back(ZlibCompress(e.data, 6, Z_DEFAULT_STRATEGY, -15));
    std::vector<int> failures(6, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 8; ++round) {
                // Skips the first three entries: with 10 entries, thread 5 in round 7 takes 3 + 12
                // % 7 = 8. The corpus must hold more than three.
                size_t k = 3 + (t + round) % (corpus.size() - 3);
                const Bytes& data = corpus[k].data;
                if (t % 2) {
                    CompressedBlock* block = CompressBlock(data.data(), static_cast<uint32_t>(data.size()));
                    uint8_t* out = block ? DecompressBlock(block) : nullptr;
                    if (!out || !std::equal(data.begin(), data.end(), out)) ++failures[t];
                    delete[] out;
                    if (block) delete[] block->data;
                    delete block;
                } else {
                    // A limit one short of the data must cut this thread's decode only.
                    Bytes out(data.size());
                    // Needs at least one byte of data, as size() - 1 would wrap on an empty entry.
                    InflateLimit = static_cast<uint32_t>(data.size() - 1);
                    uint32_t end =
                        Inflate(streams[k].data(), static_cast<uint32_t>(streams[k].size()), out.data(), 0);
                    if (end != data.size() - 1 || InflateLastResult() != INFLATE_OUTPUT_FULL ||
                        !std::equal(out.begin(), out.end() - 1, data.begin()))
                        ++failures[t];
                }
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace
