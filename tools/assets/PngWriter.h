#pragma once
// The asset generator's PNG writer: 8-bit RGB or RGBA, never grey, palette or
// interlaced, one IDAT chunk whose zlib stream is made by our own Deflate.
// (The engine's WritePNG writes its captures: RGB only, at 5-6-5 precision.)
#include <cstdint>
#include <string>
#include <vector>

// The row filter of every row, or the adaptive choice per row (the filter
// whose output has the smallest sum of absolute byte values).
enum class PngFilter { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4, Adaptive = 5 };

// The chunk CRCs and the Adler-32 are the engine's (engine/Png.h).

// The file's bytes: channels is 3 (R, G, B) or 4 (R, G, B, A) bytes per pixel,
// rows from the top. Empty when the arguments describe no picture or the
// compressor fails.
std::vector<uint8_t> EncodePng(const uint8_t* pixels, int width, int height, int channels,
                               PngFilter filter = PngFilter::Adaptive);

// Writes bytes to a file; false when it cannot be written whole.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
