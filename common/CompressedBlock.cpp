#include "common/CompressedBlock.h"

#include <new>

#include "common/Deflate.h"
#include "common/Inflate.h"

CompressedBlock* CompressBlock(const uint8_t* data, uint32_t n) {
    if (!data && n) return nullptr;
    uint32_t packedSize = 0;
    uint8_t* packed = Deflate(data, n, &packedSize);
    if (!packed) return nullptr;
    CompressedBlock* block = new (std::nothrow) CompressedBlock{BLOCK_FILTER_NONE, packedSize, n, packed};
    if (!block) delete[] packed;
    return block;
}

namespace {

// R[k] = A[k] + R[k - distance], modulo 256, in place.
void UndoDelta(uint8_t* bytes, uint32_t n, uint32_t distance) {
    for (uint32_t k = distance; k < n; ++k)
        bytes[k] = static_cast<uint8_t>(bytes[k] + bytes[k - distance]);
}

} // namespace

uint8_t* DecompressBlock(const CompressedBlock* block) {
    if (!block || block->filter > BLOCK_FILTER_DELTA3) return nullptr;
    if (block->rawSize > static_cast<uint64_t>(block->packedSize) * kInflateMaxRatio) return nullptr;
    if (!block->data && block->packedSize) return nullptr;

    const uint32_t n = block->rawSize;
    // Handed out only once the stream has filled every byte of it.
    uint8_t* inflated = new (std::nothrow) uint8_t[n];
    if (!inflated) return nullptr;
    InflateLimit = n;
    InflateReset();
    uint32_t end = Inflate(block->data, block->packedSize, inflated, 0);
    InflateReset();
    if (InflateLastResult() != INFLATE_DONE || end != n) {
        delete[] inflated;
        return nullptr;
    }

    switch (block->filter) {
    case BLOCK_FILTER_NONE:
        return inflated;
    case BLOCK_FILTER_DELTA1:
        UndoDelta(inflated, n, 1);
        return inflated;
    case BLOCK_FILTER_DELTA4:
        UndoDelta(inflated, n, 4);
        return inflated;
    case BLOCK_FILTER_DELTA3:
        UndoDelta(inflated, n, 3);
        return inflated;
    default:
        break;
    }

    // BLOCK_FILTER_DELTA2_SPLIT: the first half of the bytes goes to the even
    // positions, the second half to the odd ones. With an odd size the last
    // position has no partner in the halves; it takes the last inflated byte.
    uint8_t* result = new (std::nothrow) uint8_t[n];
    if (!result) {
        delete[] inflated;
        return nullptr;
    }
    const uint32_t half = n / 2;
    for (uint32_t k = 0; k < half; ++k) {
        result[2 * k] = inflated[k];
        result[2 * k + 1] = inflated[half + k];
    }
    if (n % 2) result[n - 1] = inflated[n - 1];
    delete[] inflated;
    UndoDelta(result, n, 2);
    return result;
}
