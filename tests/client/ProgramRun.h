#pragma once
// What the tests that run the real Melvorn share: its window caption, a
// clock, a shell line, whether port 2004 refuses, and bounded waits for a
// child's exit and for the program's window.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "os/Socket.h"

namespace program_run {
const char kCaption[] = "VUR Games - Quarnel v 1.0";

using Clock = std::chrono::steady_clock;
inline double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

inline bool PortRefuses() {
    PlatformSocket s = PlatformConnectLocalServer(2004);
    if (s == kInvalidSocket) return true;
    PlatformCloseSocket(s);
    return false;
}

inline bool Alive(int pid) {
    return pid > 0 && kill(pid, 0) == 0;
}

// The child's exit code (128 + the signal for a killed one), or -1 when it
// did not end within the time; pid becomes -1 once it is reaped.
inline int WaitForExit(int& pid, double seconds) {
    auto start = Clock::now();
    while (Since(start) < seconds) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// The id of the program's window once it shows, "" after the time.
inline std::string FindProgramWindow(double seconds) {
    auto start = Clock::now();
    while (Since(start) < seconds) {
        std::string id = Shell(std::string("xdotool search --name '^") + kCaption + "$' 2>/dev/null");
        if (!id.empty()) return id.substr(0, id.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}
} // namespace program_run
