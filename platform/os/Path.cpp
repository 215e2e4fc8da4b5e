/*
 * Turns backslashes into slashes, then passes the mapped name to the C library's fopen or mkdir.
 */
#include "os/Path.h"

#include <sys/stat.h>

std::string PlatformPath(const char* path) {
    std::string mapped = path ? path : "";
    for (char& c : mapped) {
        if (c == '\\') c = '/';
    }
    return mapped;
}

FILE* PlatformOpen(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    return std::fopen(PlatformPath(path).c_str(), mode);
}

int PlatformCreateDirectory(const char* path) {
    if (!path || !*path) return 0;
    // The process umask still narrows the 0777 rights.
    return mkdir(PlatformPath(path).c_str(), 0777) == 0 ? 1 : 0;
}
