/*
 * Keeps the game folder in one static buffer that is refilled from the ini file, after which its
 * directories are created parent first.
 */
#include "common/GamePath.h"

#include <cstring>

#include "os/Path.h"
#include "os/Profile.h"

namespace {
char gamePath[kGamePathSize] = ".\\";
}

int MakePath(const char* path) {
    if (!path || !*path) return 0;
    const char* firstSeparator = std::strpbrk(path, "/\\");
    if (!firstSeparator || firstSeparator - path >= kGamePathSize - 1) return 0;

    char directory[kGamePathSize];
    int length = 0;
    for (const char* p = path; *p && length < kGamePathSize - 1; ++p) {
        // ".\a\b\" creates ".\a", then ".\a\b"; the default ".\" creates nothing.
        if ((*p == '/' || *p == '\\') && p > firstSeparator) {
            // Ends the prefix for the call only; the separator stored below overwrites it, so the
            // path keeps growing.
            directory[length] = '\0';
            PlatformCreateDirectory(directory); // one that exists already is fine
        }
        directory[length++] = *p;
    }
    return 1;
}

int ReadGamePath() {
    PlatformGetProfileString("Path", "GamePath", ".\\", gamePath, kGamePathSize, ".\\game.ini");
    return MakePath(gamePath);
}

const char* GetGamePath() {
    return gamePath;
}
