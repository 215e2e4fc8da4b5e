#pragma once
// A compressed block: raw DEFLATE data with the sizes before and after
// inflating and the byte filter to undo afterwards. Kept in memory only; the
// scene files and the packed script files store its fields their own way.
#include <cstdint>

enum BlockFilter : uint32_t {
    BLOCK_FILTER_NONE = 0,
    // The halves are interleaved, then summed at distance 2 (16-bit samples).
    BLOCK_FILTER_DELTA2_SPLIT = 1,
    BLOCK_FILTER_DELTA1 = 2,
    BLOCK_FILTER_DELTA4 = 3,
    BLOCK_FILTER_DELTA3 = 4,
};

struct CompressedBlock {
    uint32_t filter;     // a BlockFilter
    uint32_t packedSize; // bytes of DEFLATE data at `data`
    uint32_t rawSize;    // bytes after inflating and unfiltering
    uint8_t* data;       // owned by whoever owns the record
};

// Packs data[0..n) into a new record {BLOCK_FILTER_NONE, packed size, n, new
// data}. The caller frees the data with delete[] and the record with delete.
// Null when the memory cannot be had.
CompressedBlock* CompressBlock(const uint8_t* data, uint32_t n);

// Inflates and unfilters a record into a new buffer of rawSize bytes that the
// caller frees with delete[]; the record stays the caller's. The caller vouches
// that `data` holds packedSize bytes. Null, before anything is allocated, when
// rawSize is more than packedSize bytes of DEFLATE data can hold or the filter
// is unknown; null too when the data is not one complete stream of exactly
// rawSize bytes (InflateLastResult() tells how the stream ended).
uint8_t* DecompressBlock(const CompressedBlock* block);
