#pragma once
// The engine's PNG reader and writer, over the programs' own deflate codec.
// The reader takes the common 8-bit, non-interlaced forms (grey, RGB, palette,
// RGB with alpha) and refuses the rest with a result that says why; the writer
// writes 8-bit RGB in one image-data chunk with one filter for every row.
#include <cstddef>
#include <cstdint>

// A picture in memory. `pixels` holds the rows from the top: four bytes per
// pixel (R, G, B, A), or one grey byte per pixel when `grey` is 1. The buffer
// is made with new[] and belongs to the caller once ReadPNG returns.
struct CImage {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hasAlpha = 0; // the file carried an alpha channel (colour type 6)
    int32_t grey = 0;     // colour type 0: one byte per pixel
};

// How a read ended. PNG_OK and PNG_PARTIAL leave a picture; every other result
// leaves an empty image (pixels null, 0 x 0) and allocates nothing.
enum PngResult {
    PNG_OK = 0,
    PNG_PARTIAL,           // the image data inflated short: the rows it gave are kept, the rest are 0
    PNG_CANNOT_OPEN,       // the file could not be opened or read
    PNG_BAD_SIGNATURE,     // the first 8 bytes are not the PNG signature
    PNG_NO_HEADER,         // the first chunk is not a 13-byte IHDR
    PNG_BAD_HEADER_CRC,    // the IHDR's CRC does not match
    PNG_BAD_BIT_DEPTH,     // a bit depth other than 8
    PNG_INTERLACED,        // an interlaced file
    PNG_BAD_COLOUR_TYPE,   // a colour type other than 0, 2, 3 and 6
    PNG_BAD_SIZE,          // a side of 0 or above kPngMaxSide
    PNG_TOO_LITTLE_DATA,   // the good image-data chunks cannot hold the rows the header announces
    PNG_OUT_OF_MEMORY,
};

// The largest side the reader accepts.
const int32_t kPngMaxSide = 16384;

// The alpha given by alpha modes 1, 6 and 7; process-wide, 255 at start.
extern uint8_t gPngDefaultAlpha;

// Reads the file whole and decodes it. Alpha mode (RGB files only): 0 A = 255;
// 1 A = 0 where R + G + B < 10, else the default alpha; 2 A from the
// luminance; 3 A = 128; 4 A = 70; 5 A = 150; 6 the default alpha; 7 a magenta
// key (R, B near 255, G near 0) becomes 0, 0, 0, 0, the rest the default
// alpha; above 7 A = 0. Chunk CRCs: a bad IHDR refuses the file, a bad IDAT is
// dropped; PLTE and the Adler-32 trailer are not checked.
PngResult ReadPNG(const char* path, CImage& image, int alphaMode);
// The same on a file already in memory.
PngResult DecodePNG(const uint8_t* data, size_t size, CImage& image, int alphaMode);
const char* PngResultText(PngResult result);

// Writes the picture (four bytes per pixel, or one when grey, written as
// R = G = B) as 8-bit RGB, every row with filter 0 None, 1 Sub, 2 Up or
// 3 Average (any other value: 0). Channels are kept at the precision of a
// 5-6-5 picture (R and B AND 0xF8, G AND 0xFC). False when the picture is
// empty or the file cannot be written whole; a partial file is removed.
bool WritePNG(const char* path, const CImage& image, int filter);

// The chunk CRC of PNG files (reflected 0xEDB88320). Start with 0 and pass
// the result back in to continue over more bytes.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
// The zlib checksum (RFC 1950). Start with 1 and pass the result back in.
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler = 1);
