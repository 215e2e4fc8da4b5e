#pragma once
// Packed script files: "zzz\0" or "zzw\0", the raw size and the packed size
// (32-bit little-endian), then the packed bytes: a raw deflate stream for
// "zzz", the data of a compressed-block record with filter 1 for "zzw". Any
// other file is plain text.
#include <cstddef>
#include <cstdint>

// Largest text a packed script may unpack to; a header that claims more is
// refused before anything is allocated.
constexpr uint32_t kMaxScriptTextSize = 16u << 20;

enum PackedScriptResult {
  PACKED_OK = 0,
  PACKED_SHORT_HEADER,     // a magic but not the 12 header bytes
  PACKED_SIZE_MISMATCH,    // the packed size is more than the file holds after the header
  PACKED_RAW_SIZE_INVALID, // zero, above the limit, or more than the packed bytes can hold
  PACKED_BAD_DATA,         // the packed bytes do not unpack to the raw size
  PACKED_NO_MEMORY,
};

// The text of a script file's bytes, in a new malloc'd block with a NUL after
// its textSize bytes; null when a packed form is broken (result says why).
char* UnpackScript(const unsigned char* bytes, size_t length, uint32_t& textSize,
                   PackedScriptResult* result = nullptr);
