#pragma once
// Decoder of raw DEFLATE streams (RFC 1951) and of their simplest zlib wrapping
// (RFC 1950). Both programs carry it: the client for PNG pictures and scene
// files, the server for its packed script files.
//
// The working state belongs to the calling thread, so several threads may
// decode at once; within one thread one decode runs at a time.
#include <cstdint>

// The offset in the output buffer at which decoding stops. The output buffer
// holds at least this many bytes; nothing is ever written at or past it. Every
// caller sets it before each decode; it keeps its value between calls.
extern thread_local uint32_t InflateLimit;

// How the last decode of this thread ended. Every value but INFLATE_DONE means
// the output is not the whole stream.
enum InflateResult {
    INFLATE_DONE = 0,          // the block marked final ended
    INFLATE_OUTPUT_FULL,       // the stream holds more bytes than InflateLimit leaves room for
    INFLATE_TRUNCATED,         // the input ended before the final block did
    INFLATE_BAD_BLOCK_TYPE,    // a block of the reserved type 3
    INFLATE_BAD_STORED_LENGTH, // a stored block whose NLEN is not the complement of LEN
    INFLATE_BAD_CODE_COUNTS,   // a dynamic header with more than 286 length or 30 distance codes
    INFLATE_BAD_REPEAT,        // a repeat before the first length or past the last one
    INFLATE_BAD_CODE,          // an incomplete or over-subscribed code, or no end-of-block code
    INFLATE_BAD_SYMBOL,        // a code that stands for no symbol (286, 287, distance 30, 31)
    INFLATE_BAD_DISTANCE,      // a back-reference before the start of the output buffer
};

// Upper bound of the bytes one byte of DEFLATE data can produce (a 1-bit
// length code and a 1-bit distance code for 258 bytes). A size read from a
// file or a record that exceeds it for its packed size cannot be right.
constexpr uint64_t kInflateMaxRatio = 1032;

// Decodes the raw DEFLATE stream that starts at bit 0 of input, writing its
// bytes to output from offset start on. Back-references may reach any earlier
// byte of output, also bytes before start (a preset dictionary). Never reads
// past inputSize bytes nor writes at or past InflateLimit. Returns the offset
// one past the last byte written (start when nothing was written); the bytes
// written before a failure stay. InflateLastResult() tells how it ended.
uint32_t Inflate(const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t start);

// The zlib form: skips the 2 header bytes unseen, then decodes the rest with
// Inflate. The Adler-32 trailer is not read; a preset-dictionary flag is not
// honoured.
uint32_t InflateZlib(const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t start);

// Forgets the code tables of this thread's decoder. Callers call it before
// and after each decode.
void InflateReset();

// How this thread's last Inflate or InflateZlib ended.
InflateResult InflateLastResult();

// A short English description of a result, for error messages.
const char* InflateResultText(InflateResult result);
