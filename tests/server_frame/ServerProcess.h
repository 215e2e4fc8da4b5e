#pragma once
// The real server program as a child process, and a plain client of it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/NetMessage.h"
#include "os/Socket.h"
#include "server/game/Server.h"

class ServerProcess {
  public:
    // Starts MELVORN_RUN_DIR/server with these arguments in the folder dir,
    // its standard error kept for Errors().
    ServerProcess(const std::vector<std::string>& args, const std::string& dir = MELVORN_RUN_DIR) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(pipeFds[1], 2);
            close(pipeFds[0]);
            close(pipeFds[1]);
            if (chdir(dir.c_str()) != 0) _exit(126);
            std::string program = MELVORN_RUN_DIR "/server";
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(pipeFds[1]);
        errors = pipeFds[0];
    }
    ~ServerProcess() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (errors >= 0) close(errors);
    }

    // The exit code, or -1 when the process did not end by itself within
    // a generous bound (it is then killed).
    int Wait() {
        if (pid <= 0) return -1;
        for (int i = 0; i < 600; ++i) {
            int status = 0;
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(50 * 1000);
        }
        return -1;
    }

    bool Running() {
        int status = 0;
        return pid > 0 && !exited && waitpid(pid, &status, WNOHANG) == 0;
    }

    // Everything written to standard error (after the process ended).
    std::string Errors() {
        std::string text;
        char buffer[512];
        ssize_t n;
        while ((n = read(errors, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }

    pid_t pid = -1;

  private:
    int errors = -1;
    bool exited = false;
};

// A connection to the local server, tried again while the server is still
// starting; kInvalidSocket when none came.
inline PlatformSocket ConnectToServer(ServerProcess* server) {
    for (int i = 0; i < 400; ++i) {
        PlatformSocket s = PlatformConnectLocalServer(SERVER_PORT);
        if (s != kInvalidSocket) return s;
        if (server && !server->Running()) return kInvalidSocket;
        usleep(25 * 1000);
    }
    return kInvalidSocket;
}

// Waits (boundedly) until no server listens on the port: one that another
// run on this machine left behind must not answer in place of ours.
inline bool WaitForFreePort() {
    for (int i = 0; i < 1200; ++i) {
        PlatformSocket s = PlatformConnectLocalServer(SERVER_PORT);
        if (s == kInvalidSocket) return true;
        PlatformCloseSocket(s);
        usleep(25 * 1000);
    }
    return false;
}

inline int SendCode(PlatformSocket s, int type) {
    CNetMessage m;
    m.SetType(type);
    return SendNetMessage(s, &m);
}

// The client's way to stop its server: QUIT, its answer, then one more
// connection that wakes the listener. The answer's code, or -1.
inline int QuitServer(ServerProcess* server) {
    PlatformSocket s = ConnectToServer(server);
    if (s == kInvalidSocket) return -1;
    SendCode(s, 800);
    CNetMessage* answer = ReceiveNetMessage(s);
    int code = answer->GetParamCount() == 1 && answer->GetParamInt(0) == 0 ? answer->GetType() : -1;
    delete answer;
    PlatformCloseSocket(s);
    PlatformSocket wake = PlatformConnectLocalServer(SERVER_PORT);
    PlatformCloseSocket(wake);
    return code;
}
