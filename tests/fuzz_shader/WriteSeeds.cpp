// Writes the seed inputs of the shader-script fuzz target: both built-in
// scripts, each behind a flags byte, into the folder given.
#include <cstdio>
#include <filesystem>
#include <string>

#include "shader/ShaderScript.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    const struct {
        const char* name;
        char flags;
        const char* script;
    } seeds[] = {{"mesh", '\0', kLogoMeshScript}, {"beam", '\x07', kLogoBeamScript}};
    for (const auto& seed : seeds) {
        std::string path = std::string(argv[1]) + "/" + seed.name;
        FILE* file = fopen(path.c_str(), "wb");
        if (!file) return 1;
        fputc(seed.flags, file);
        fputs(seed.script, file);
        fclose(file);
    }
    return 0;
}
