#include "os/Process.h"

#include <cstdio>
#include <string>

namespace {
std::string commandLine;
}

void PlatformSetCommandLine(int argc, char** argv) {
    commandLine.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i] ? argv[i] : "";
    }
}

const char* PlatformGetCommandLine() {
    return commandLine.c_str();
}

int PlatformMessageBox(const char* title, const char* text) {
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
    return 1;
}
