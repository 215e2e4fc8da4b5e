#pragma once
// A game server started as its own process in a runtime folder of its own
// (game.ini, the list of scripts and the scripts), so that tests and
// benchmarks never touch the shipped runtime folder.
#include <sys/types.h>

#include <string>
#include <vector>

class ServerProcess {
  public:
    // scripts: (name, path of its .pl file) pairs copied into games/fr/;
    // listed: the lines of server_listscripts_fr.txt.
    ServerProcess(const std::vector<std::pair<std::string, std::string>>& scripts,
                  const std::vector<std::string>& listed);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the program with the start token and waits until it listens on
    // the port and accepts. False when the port stays held by another program,
    // or the program ended or never listened (Error() says which).
    bool Start(const std::string& program, const std::string& token, int timeoutMs = 10000);
    // Why the last Start failed; empty after a start that worked.
    const std::string& Error() const { return error; }
    // Asks it to quit the way the client does (800, then one more connection
    // to wake the listener) and waits for its exit; its exit code, or -1 when
    // it had to be killed.
    int Quit(int timeoutMs = 10000);
    // Waits for the process to end by itself; its exit code, -1 on a timeout.
    int Wait(int timeoutMs);
    // Resident memory of the process in kilobytes, 0 when unknown.
    long ResidentKb() const;

    const std::string& Folder() const { return folder; }
    pid_t Pid() const { return pid; }
    const std::string& Host() const { return host; }

  private:
    void Kill();
    std::string folder;
    std::string host;
    pid_t pid = -1;
    int exitCode = -1;
    std::string error;
};
