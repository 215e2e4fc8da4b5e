// The real client under Xvfb: the logo plays right after the window opens,
// a key release sent through the X server skips it, and either way the
// start-up goes on (the local game server it starts next answers on port
// 2004). Runs in a folder of its own that links the runtime folder's files,
// so that the client's settings file is its own.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/TempDir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* kCaption = "VUR Games - Quarnel v 1.0";

bool ServerAnswers() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2004);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Runs a command and gives its exit status.
int RunCommand(const std::vector<std::string>& args) {
    pid_t pid = Spawn(args);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Exited(pid_t pid, std::chrono::milliseconds within) {
    auto end = Clock::now() + within;
    int status = 0;
    while (Clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Every file of the runtime folder but the client's settings.
void LinkRuntime(const std::string& folder) {
    DIR* dir = opendir(MELVORN_RUN_DIR);
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "config.ini" || name == "captures") continue;
        ASSERT_EQ(symlink((std::string(MELVORN_RUN_DIR) + "/" + name).c_str(), (folder + "/" + name).c_str()),
                  0)
            << name;
    }
    closedir(dir);
}

class LogoProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_FALSE(ServerAnswers()) << "something already listens on port 2004";
        LinkRuntime(folder.path);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        if (client > 0) {
            kill(client, SIGTERM);
            if (!Exited(client, std::chrono::seconds(10))) {
                kill(client, SIGKILL);
                waitpid(client, nullptr, 0);
            }
        }
        // The client stops its server on the way out; the next test needs
        // the port free.
        for (int i = 0; i < 100 && ServerAnswers(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    void StartClient() {
        client = Spawn({"./Melvorn", "-windowed"});
        ASSERT_GT(client, 0);
    }
    // Seconds until the local server answers, from `since`; -1 past `limit`.
    double SecondsUntilServer(Clock::time_point since, double limit) {
        while (std::chrono::duration<double>(Clock::now() - since).count() < limit) {
            if (ServerAnswers()) return std::chrono::duration<double>(Clock::now() - since).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    TempDir folder;
    pid_t client = -1;
};

// The logo lasts 5760 ms of spin and 2560 ms of fade; a key release ends it
// at once.
TEST_F(LogoProgram, KeyReleaseSkipsTheLogo) {
    StartClient();
    ASSERT_EQ(
        RunCommand({"sh", "-c",
                    std::string("timeout 30 xdotool search --sync --name '") + kCaption + "' >/dev/null"}),
        0);
    // A moment for the logo to begin drawing, then a key press and release
    // through the X server's test extension to the focused window.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(RunCommand({"sh", "-c",
                          std::string("timeout 30 xdotool windowfocus --sync $(xdotool search --name '") +
                              kCaption + "' | head -n 1) key space"}),
              0);
    auto pressed = Clock::now();
    double seconds = SecondsUntilServer(pressed, 20.0);
    ASSERT_GE(seconds, 0.0) << "the start-up did not go on";
    EXPECT_LT(seconds, 5.0);
}

TEST_F(LogoProgram, WithoutInputTheLogoPlaysToItsEnd) {
    auto started = Clock::now();
    StartClient();
    double seconds = SecondsUntilServer(started, 60.0);
    ASSERT_GE(seconds, 0.0) << "the start-up did not go on";
    EXPECT_GE(seconds, 8.3);
}

} // namespace
