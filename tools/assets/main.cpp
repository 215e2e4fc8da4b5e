// assetgen: makes every data file the client opens, into the runtime folder.
//
//   assetgen SOURCE_DIR RUN_DIR ICON_DIR
//
// SOURCE_DIR is the repository (for tools/assets/texts.tsv and
// tools/cards/card_names.txt), RUN_DIR the programs' working folder, ICON_DIR
// where the window icon's C++ array is written. Every run from the same
// sources writes the same bytes.
#include <cstdio>
#include <string>

#include "tools/assets/Generator.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: assetgen SOURCE_DIR RUN_DIR ICON_DIR\n");
        return 2;
    }
    std::string error;
    if (!GenerateAssets(argv[1], argv[2], argv[3], error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
