/*
 * Keeps the arguments as one string, prints messages to stderr, and runs child processes.
 * PlatformStartProcess returns the pid that PlatformWaitProcess polls; a finished child is reaped
 * there, so its exit code can be read only once.
 */
#include "os/Process.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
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
    // The pointer holds until the next PlatformSetCommandLine, which rewrites the string.
    return commandLine.c_str();
}

int PlatformMessageBox(const char* title, const char* text) {
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
    return 1;
}

extern char** environ;

int PlatformStartProcess(const char* program, const char* argument) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    // The child gets none of our sockets or files: a listening server that
    // held the client's connection would keep it open after the client closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    pid_t pid = -1;
    int result = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? int(pid) : -1;
}

int PlatformWaitProcess(int pid, int timeoutMs) {
    if (pid <= 0) return -1;
    // Counts sleeps, not clock time: a timeout of 25 polls at 0, 10, 20 and 30, then gives -1 with
    // the child still running; 0 polls once.
    for (int waited = 0;; waited += 10) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // Follows the shell's convention: signal 9 gives 137.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        if (done < 0 || waited >= timeoutMs) return -1;
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}
