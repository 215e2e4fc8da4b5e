// Writes the fuzz target's first inputs: small files libpng writes of every
// colour type at depth 8 and one of each filter, each behind the two bytes of
// the target's options: once with alpha mode 0 and the CRCs left as they are,
// once with alpha mode 1 and the CRCs repaired after each change.
#include <cstdio>
#include <string>

#include "../png/PngPeer.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    struct Seed {
        const char* name;
        int colourType, channels, filter;
    };
    const Seed seeds[] = {{"grey", 0, 1, PNG_FILTER_SUB},    {"rgb", 2, 3, PNG_FILTER_PAETH},
                          {"palette", 3, 1, PNG_FILTER_NONE}, {"rgba", 6, 4, PNG_FILTER_AVG},
                          {"rgb-up", 2, 3, PNG_FILTER_UP}};
    for (const Seed& seed : seeds) {
        const int width = 5, height = 4;
        pngpeer::Bytes rows(size_t(width) * height * seed.channels);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(i * 37 % 251);
        pngpeer::WriteOptions options;
        options.colourType = seed.colourType;
        options.filters = seed.filter;
        options.bufferSize = 24; // several IDAT chunks
        if (seed.colourType == 3) {
            options.palette = {{1, 2, 3}, {200, 100, 50}, {9, 99, 199}};
            for (uint8_t& index : rows)
                index %= 4; // index 3 lies past the palette
        }
        pngpeer::Bytes file = pngpeer::Write(width, height, rows, options);
        if (file.empty()) return 1;
        for (int repaired = 0; repaired < 2; ++repaired) {
            const std::string name = folder + "/" + seed.name + (repaired ? "-repaired" : "");
            FILE* out = std::fopen(name.c_str(), "wb");
            if (!out) return 1;
            const unsigned char head[2] = {uint8_t(repaired), uint8_t(repaired)};
            std::fwrite(head, 1, 2, out);
            std::fwrite(file.data(), 1, file.size(), out);
            std::fclose(out);
        }
    }
    return 0;
}
