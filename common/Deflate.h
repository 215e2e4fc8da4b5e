#pragma once
// The programs' own compressor: raw DEFLATE streams (RFC 1951) written with
// fixed Huffman codes and a short match search, for the PNG writer.
#include <cstdint>

// Compresses input[0..n) into a new buffer of 4n bytes (4 when n is 0) that
// holds a raw DEFLATE stream; *packedSize receives the stream's size in bytes.
// The caller frees the buffer with delete[]. Null, with *packedSize 0, when
// input is null with n above 0 or the memory cannot be had.
uint8_t* Deflate(const uint8_t* input, uint32_t n, uint32_t* packedSize);
