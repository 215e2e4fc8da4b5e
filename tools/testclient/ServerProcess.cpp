#include "tools/testclient/ServerProcess.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tools/testclient/WireClient.h"

namespace {

constexpr int kPort = 2004;

bool CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    if (!in || !out) {
        return false;
    }
    out << in.rdbuf();
    return static_cast<bool>(out);
}

void RemoveTree(const std::string& path) {
    if (path.empty() || path.find("/melvorn-server-") == std::string::npos) {
        return;
    }
    std::string command = "rm -rf '" + path + "'";
    int ignored = std::system(command.c_str());
    (void)ignored;
}

// The sockets listening on the port, as "socket:[inode]", from the system's
// tables of IPv4 and IPv6 sockets (an IPv6 listener can hold the port too).
std::set<std::string> ListeningSockets(int port) {
    std::set<std::string> listening;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream table(path);
        std::string line;
        std::getline(table, line); // the column names
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            size_t colon = local.rfind(':');
            constexpr const char* kListen = "0A";
            if (state == kListen && colon != std::string::npos &&
                std::strtol(local.c_str() + colon + 1, nullptr, 16) == port) {
                listening.insert("socket:[" + inode + "]");
            }
        }
    }
    return listening;
}

// Whether the process holds a socket listening on the port: a connection to
// the port may be answered by another program while ours failed to bind.
bool HoldsListener(pid_t pid, int port) {
    std::set<std::string> listening = ListeningSockets(port);
    if (listening.empty()) {
        return false;
    }
    std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (!fds) {
        return false;
    }
    bool holds = false;
    while (dirent* entry = readdir(fds)) {
        char target[128];
        ssize_t n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (n > 0) {
            target[n] = '\0';
            holds = holds || listening.count(target) > 0;
        }
    }
    closedir(fds);
    return holds;
}

} // namespace

ServerProcess::ServerProcess(const std::vector<std::pair<std::string, std::string>>& scripts,
                             const std::vector<std::string>& listed)
    : host(LocalServerHost()) {
    char pattern[] = "/tmp/melvorn-server-XXXXXX";
    if (!mkdtemp(pattern)) {
        return;
    }
    folder = pattern;
    mkdir((folder + "/games").c_str(), 0755);
    mkdir((folder + "/games/fr").c_str(), 0755);
    std::ofstream ini(folder + "/game.ini");
    ini << "[Path]\nGamePath=.\\\n\n[Game]\nLang=fr\n";
    std::ofstream list(folder + "/server_listscripts_fr.txt");
    for (const std::string& name : listed) {
        list << name << "\n";
    }
    for (const auto& script : scripts) {
        CopyFile(script.second, folder + "/games/fr/" + script.first + ".pl");
    }
}

ServerProcess::~ServerProcess() {
    Kill();
    RemoveTree(folder);
}

bool ServerProcess::Start(const std::string& program, const std::string& token, int timeoutMs) {
    error.clear();
    if (folder.empty()) {
        error = "no runtime folder could be made for the server";
        return false;
    }
    // The port is the server's fixed one: wait for another server still
    // holding it (one being stopped, or another run's) to let it go.
    // Read from the system's socket tables rather than by connecting: a
    // connect to a program that never accepts can block for many seconds.
    bool held = true;
    for (int waited = 0; held && waited < 30000; waited += 100) {
        held = !ListeningSockets(kPort).empty();
        if (held) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (held) {
        error = "port " + std::to_string(kPort) + " on " + host + " is held by another program";
        return false;
    }
    pid = fork();
    if (pid < 0) {
        error = "the server could not be started (fork failed)";
        return false;
    }
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        execl(program.c_str(), program.c_str(), token.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ready once it accepts a connection; that probe connection simply leaves.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    WireClient probe;
    if (!probe.Connect(host, kPort, timeoutMs)) {
        error = Wait(0) == -1 ? "the server never accepted a connection on port " + std::to_string(kPort)
                              : "the server ended at its start with code " + std::to_string(exitCode);
        Kill();
        return false;
    }
    probe.Close();
    // It must be this server that listens, not another program that took the
    // port meanwhile.
    while (!HoldsListener(pid, kPort)) {
        if (Wait(0) != -1) {
            error = "the server ended at its start with code " + std::to_string(exitCode) + " (port " +
                    std::to_string(kPort) + " taken?)";
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "another program answers on port " + std::to_string(kPort);
            Kill();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int ServerProcess::Wait(int timeoutMs) {
    if (pid <= 0) {
        return exitCode;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            pid = -1;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int ServerProcess::Quit(int timeoutMs) {
    if (pid <= 0) {
        return exitCode;
    }
    {
        WireClient client;
        if (client.Connect(host, kPort, 2000)) {
            WireMessage reply;
            client.Send(800);
            client.ReceiveUntil(800, reply, 5000);
        }
    }
    {
        // The listener sees the stop flag when its next accept returns.
        WireClient wake;
        wake.Connect(host, kPort, 500);
    }
    int code = Wait(timeoutMs);
    if (code == -1) {
        Kill();
    }
    return code;
}

long ServerProcess::ResidentKb() const {
    if (pid <= 0) {
        return 0;
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

void ServerProcess::Kill() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
}
