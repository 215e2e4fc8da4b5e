// The settings reader and writer on any file: reads never run past their
// buffers, and a key written reads back as written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/melvorn-ini-fuzz-" + std::to_string(getpid()) + ".ini";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const char* file_name = path.c_str();
    char value[32];
    const char* sections[] = {"Game", "path"};
    const char* keys[] = {"Width", "gamepath", "BackCard"};
    for (const char* section : sections) {
        for (const char* key : keys) {
            std::memset(value, 'x', sizeof value);
            int n = PlatformGetProfileString(section, key, "default", value, int(sizeof value), file_name);
            if (n < 0 || n > int(sizeof value) - 1 || value[n] != '\0') std::abort();
            PlatformGetProfileInt(section, key, 800, file_name);
        }
    }
    PlatformGetProfileString("Game", "Width", "d", value, 1, file_name);
    if (value[0] != '\0') std::abort();

    // A write keeps the file readable and its key as written.
    if (PlatformWriteProfileString("Game", "SpeedCard", "123", file_name) == 1) {
        if (PlatformGetProfileInt("Game", "SpeedCard", -1, file_name) != 123) std::abort();
    }
    std::remove(file_name);
    return 0;
}
