#include "tools/testclient/ServerProcess.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
    if (folder.empty()) {
        return false;
    }
    // The port is the server's fixed one: wait for another server still
    // holding it (one being stopped, or another run's) to let it go.
    for (int waited = 0; waited < 30000; waited += 100) {
        WireClient other;
        if (!other.Connect(host, kPort, 0)) {
            break;
        }
        other.Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    pid = fork();
    if (pid < 0) {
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
    WireClient probe;
    if (!probe.Connect(host, kPort, timeoutMs)) {
        Kill();
        return false;
    }
    probe.Close();
    // Still running: it was this server that answered, not another one.
    return Wait(0) == -1;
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
