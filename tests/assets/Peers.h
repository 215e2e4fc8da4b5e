#pragma once
// The peers the game data is checked against: libpng reading a file with its
// checks on, and what a file's PNG header says.
#include <cstdint>
#include <string>
#include <vector>

struct PeerPicture {
    int width = 0, height = 0;
    int colourType = -1, bitDepth = 0, interlace = -1; // from IHDR
    std::vector<uint8_t> rgba;                         // 4 bytes a pixel, as libpng reads them
    std::string error;                                 // empty when libpng read it cleanly
};

// libpng reads the bytes strictly: a bad chunk CRC or Adler-32 is an error.
PeerPicture ReadWithLibpng(const std::vector<uint8_t>& file);
PeerPicture ReadWithLibpng(const std::string& path);

bool ReadBytes(const std::string& path, std::vector<uint8_t>& out);
bool IsPowerOfTwo(int n);
