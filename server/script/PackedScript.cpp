/*
 * Turns the bytes of a script file into a NUL-terminated malloc'd block that the caller frees.
 * Plain bytes are copied; packed ones have their header sizes checked before anything is
 * allocated, are inflated, and for "zzw" are then unfiltered into a second block. A failure gives
 * null, leaves textSize at 0 and passes its reason through Fail.
 */
#include "server/script/PackedScript.h"

#include <cstdlib>
#include <cstring>

#include "common/Inflate.h"

namespace {

uint32_t ReadLittleEndian32(const unsigned char* p) {
  // Each byte is widened before its shift, so a top byte of 0x80 or more never reaches a sign bit,
  // and p needs no alignment.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

char* Fail(PackedScriptResult* result, PackedScriptResult why) {
  if (result) *result = why;
  return nullptr;
}

char* UnpackRawDeflate(const unsigned char* packed, uint32_t packedSize, uint32_t rawSize,
                       PackedScriptResult* result) {
  // Room for the text and its NUL; the decoder never writes past the limit.
  char* text = static_cast<char*>(malloc(static_cast<size_t>(rawSize) + 1));
  if (!text) return Fail(result, PACKED_NO_MEMORY);
  // The decoder's limit and state live outside this function: the limit must be set before the
  // run, and the state is reset on both sides of it.
  InflateLimit = rawSize;
  InflateReset();
  uint32_t end = Inflate(packed, packedSize, reinterpret_cast<uint8_t*>(text), 0);
  InflateResult how = InflateLastResult();
  InflateReset();
  // A stream may end properly and still be shorter than the header claims, so the length is
  // compared too.
  if (how != INFLATE_DONE || end != rawSize) {
    free(text);
    return Fail(result, PACKED_BAD_DATA);
  }
  text[rawSize] = '\0';
  return text;
}

// Filter 1 of the compressed-block records: the bytes were split into two
// halves and stored as differences at distance 2.
void UndoSplitDelta(const unsigned char* inflated, uint32_t n, unsigned char* out) {
  uint32_t half = n / 2;
  for (uint32_t k = 0; k < half; k++) {
    out[2 * k] = inflated[k];
    out[2 * k + 1] = inflated[half + k];
  }
  // An odd last byte has no partner in the other half; it is kept last.
  if (n % 2) out[n - 1] = inflated[n - 1];
  // Ascending order matters: out[k - 2] must already be restored. Inflated 1, 2, 10, 20
  // interleaves to 1, 10, 2, 20 and sums to 1, 10, 3, 30; sums wrap at 256.
  for (uint32_t k = 2; k < n; k++) out[k] = static_cast<unsigned char>(out[k] + out[k - 2]);
}

}  // namespace

char* UnpackScript(const unsigned char* bytes, size_t length, uint32_t& textSize, PackedScriptResult* result) {
  textSize = 0;
  if (result) *result = PACKED_OK;
  // The compared NUL keeps a plain text that merely starts with the letters "zzz" from being taken
  // as packed.
  bool zzz = length >= 4 && memcmp(bytes, "zzz\0", 4) == 0;
  bool zzw = length >= 4 && memcmp(bytes, "zzw\0", 4) == 0;
  if (!zzz && !zzw) {
    char* text = static_cast<char*>(malloc(length + 1));
    if (!text) return Fail(result, PACKED_NO_MEMORY);
    memcpy(text, bytes, length);
    text[length] = '\0';
    textSize = static_cast<uint32_t>(length);
    return text;
  }
  if (length < 12) return Fail(result, PACKED_SHORT_HEADER);
  uint32_t rawSize = ReadLittleEndian32(bytes + 4);
  uint32_t packedSize = ReadLittleEndian32(bytes + 8);
  // The length is at least 12 here, so the subtraction cannot wrap. Bytes after the packed data
  // are ignored.
  if (packedSize > length - 12) return Fail(result, PACKED_SIZE_MISMATCH);
  if (rawSize == 0 || rawSize > kMaxScriptTextSize ||
      static_cast<uint64_t>(rawSize) > static_cast<uint64_t>(packedSize) * kInflateMaxRatio) {
    return Fail(result, PACKED_RAW_SIZE_INVALID);
  }
  char* text = UnpackRawDeflate(bytes + 12, packedSize, rawSize, result);
  // On null the result already holds the reason set by UnpackRawDeflate.
  if (!text || zzz) {
    if (text) textSize = rawSize;
    return text;
  }
  char* unfiltered = static_cast<char*>(malloc(static_cast<size_t>(rawSize) + 1));
  if (!unfiltered) {
    free(text);
    return Fail(result, PACKED_NO_MEMORY);
  }
  // The filter reads from both halves while it writes pairs, so it cannot work in place.
  UndoSplitDelta(reinterpret_cast<unsigned char*>(text), rawSize, reinterpret_cast<unsigned char*>(unfiltered));
  unfiltered[rawSize] = '\0';
  free(text);
  textSize = rawSize;
  return unfiltered;
}
