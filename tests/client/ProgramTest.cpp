// The program Melvorn itself under Xvfb, each run in a private copy of the
// runtime folder: its settings file, its window, its own server, and the ways
// it ends. Every wait is bounded.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"
#include "TestFolder.h"
#include "common/StartToken.h"
#include "os/Socket.h"
#include "tools/testclient/ServerProcess.h"
#include "tools/testclient/WireClient.h"

namespace {
using namespace program_run;

// The private runtime folder and the program running in it.
class Program {
  public:
    Program() {
        std::string run = MELVORN_RUN_DIR;
        std::system(("cp -r '" + run + "/Melvorn' '" + run + "/server' '" + run + "/game.ini' '" + run +
                     "/server_listscripts_fr.txt' '" + run + "/games' '" + folder.path + "/'")
                        .c_str());
        if (access((run + "/data").c_str(), F_OK) == 0)
            std::system(("cp -r '" + run + "/data' '" + folder.path + "/'").c_str());
    }
    ~Program() {
        if (Alive(pid)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (Alive(serverPid)) kill(serverPid, SIGKILL);
    }
    void Start(const std::vector<std::string>& args, bool display = true) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (!display && entry.rfind("DISPLAY=", 0) == 0) continue;
            if (entry.rfind("SDL_AUDIODRIVER=", 0) == 0) continue;
            env.push_back(entry);
        }
        env.push_back("SDL_AUDIODRIVER=dummy");
        started = Clock::now();
        pid = fork();
        if (pid == 0) {
            // Nothing of the test (the port lock's descriptor among them)
            // stays open in the program: an orphan must not hold the lock.
            closefrom(3);
            if (chdir(folder.path.c_str()) != 0) _exit(127);
            FILE* log = std::fopen("melvorn.log", "w");
            if (log) {
                dup2(fileno(log), 1);
                dup2(fileno(log), 2);
            }
            std::vector<char*> argv{const_cast<char*>("./Melvorn")};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& e : env)
                envp.push_back(&e[0]);
            envp.push_back(nullptr);
            execve("./Melvorn", argv.data(), envp.data());
            _exit(127);
        }
    }
    // The exit code, or -1 when it did not end within the time.
    int Wait(double seconds) { return WaitForExit(pid, seconds); }
    std::string WaitForWindow(double seconds) { return FindProgramWindow(seconds); }
    // The program's child server, once it runs.
    int WaitForServer(double seconds) {
        auto start = Clock::now();
        while (Since(start) < seconds) {
            std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                                   "/children");
            int child = 0;
            if (children >> child) return serverPid = child;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // The start-up logo plays for about 8 s before the program goes on to
    // its server: a key release through the X server ends it at once. The
    // window may be made anew for OpenGL, so every window of the name gets it.
    void SkipLogo() {
        if (WaitForWindow(60).empty()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Shell(std::string("xdotool search --name '^") + kCaption +
              "$' 2>/dev/null | while read w; do xdotool windowfocus --sync $w key space; done 2>/dev/null");
    }
    std::string Log() const { return TestFolder::Read(folder.path + "/melvorn.log"); }

    TestFolder folder;
    int pid = -1;
    int serverPid = -1;
    Clock::time_point started;
};

std::string Geometry(const std::string& window) {
    std::string out = Shell("xdotool getwindowgeometry " + window);
    size_t at = out.find("Geometry: ");
    return at == std::string::npos ? "" : out.substr(at + 10, out.find('\n', at) - at - 10);
}

// SDL names its window before it gives it the mode's size, and may make it
// anew for OpenGL: the geometry of a window of that name once one has the
// expected size, or the last one seen after 5 s.
std::string GeometryOnceSized(const std::string& expected) {
    auto start = Clock::now();
    std::string seen;
    do {
        std::istringstream ids(Shell(std::string("xdotool search --name '^") + kCaption + "$' 2>/dev/null"));
        std::string id;
        while (ids >> id) {
            std::string g = Geometry(id);
            if (!g.empty()) seen = g;
            if (g == expected) return g;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Since(start) < 5);
    return seen;
}

// Processes whose working folder is the folder.
int ProcessesIn(const std::string& folder) {
    int count = 0;
    for (const std::string& pid : {Shell("ls /proc")}) {
        std::istringstream names(pid);
        std::string name;
        while (names >> name) {
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            char target[4096];
            ssize_t n = readlink(("/proc/" + name + "/cwd").c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, size_t(n)) == folder && name != std::to_string(getpid()))
                ++count;
        }
    }
    return count;
}

bool ServerAnswersScripts() {
    WireClient client;
    if (!client.Connect(LocalServerHost(), 2004, 5000)) return false;
    WireMessage answer;
    return client.Send(100) && client.Receive(answer, 5000) && answer.type == 101;
}

// SIGTERM ends the program through its exit: code 0, its server gone and
// the port free within the time.
void ExpectCleanEnd(Program& program) {
    int server = program.serverPid;
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.Wait(10), 0) << program.Log();
    auto start = Clock::now();
    while (Alive(server) && Since(start) < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(Alive(server));
    EXPECT_TRUE(PortRefuses());
}
} // namespace

TEST(MelvornProgram, AFirstStartWritesItsSettingsAndOpensTheFullScreen) {
    ASSERT_TRUE(PortRefuses());
    Program program;
    program.Start({});
    std::string window = program.WaitForWindow(60);
    ASSERT_NE(window, "") << program.Log();
    EXPECT_EQ(TestFolder::Read(program.folder.path + "/config.ini"),
              "[Game]\nWidth=800\nHeight=600\nFullScreen=1\nMusic=1\nSound=1\nShowBestMove=0\nSpeedCard=200\n"
              "Contrat=1000\nBackCard=BackCard.png\nCardClassic=default\nCardTarot=default\n");
    // The screen offers no 800 x 600: the full screen takes the mode it has.
    std::string screen = Shell("xdotool getdisplaygeometry");
    screen = screen.substr(0, screen.find('\n'));
    std::replace(screen.begin(), screen.end(), ' ', 'x');
    EXPECT_EQ(GeometryOnceSized(screen), screen);
    program.SkipLogo();
    ASSERT_GT(program.WaitForServer(60), 0);
    ExpectCleanEnd(program);
}

TEST(MelvornProgram, AWindowOfTheSettingsSizeAndItsOwnServer) {
    ASSERT_TRUE(PortRefuses());
    Program program;
    program.folder.Write(program.folder.path + "/config.ini",
                         "[Game]\nWidth=640\nHeight=480\nFullScreen=1\n");
    program.Start({"-windowed"});
    std::string window = program.WaitForWindow(60);
    ASSERT_NE(window, "") << program.Log();
    EXPECT_EQ(GeometryOnceSized("640x480"), "640x480");
    program.SkipLogo();
    ASSERT_GT(program.WaitForServer(60), 0);
    auto start = Clock::now();
    bool answered = false;
    while (!answered && Since(start) < 10)
        answered = ServerAnswersScripts();
    EXPECT_TRUE(answered);
    ExpectCleanEnd(program);
}

TEST(MelvornProgram, AServerLeftOverFromAnEarlierRunIsStoppedAndANewOneRuns) {
    ASSERT_TRUE(PortRefuses());
    ServerProcess old({{"belote", std::string(MELVORN_SOURCE_DIR) + "/runtime/games/fr/belote.pl"}},
                      {"belote"});
    ASSERT_TRUE(old.Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN));
    Program program;
    program.Start({"-windowed"});
    program.SkipLogo();
    EXPECT_EQ(old.Wait(60000), 0);
    ASSERT_GT(program.WaitForServer(60), 0) << program.Log();
    auto start = Clock::now();
    bool answered = false;
    while (!answered && Since(start) < 10)
        answered = ServerAnswersScripts();
    EXPECT_TRUE(answered);
    ExpectCleanEnd(program);
}

TEST(MelvornProgram, AListenerThatNeverAnswersDelaysTheStartBoundedly) {
    ASSERT_TRUE(PortRefuses());
    PlatformSocket listener = PlatformTcpSocket();
    PlatformSocketAddress at;
    at.address = PlatformLocalServerAddress();
    at.port = 2004;
    ASSERT_EQ(PlatformBind(listener, at), 0);
    ASSERT_EQ(PlatformListen(listener, 8), 0);
    Program program;
    program.Start({"-windowed"});
    program.SkipLogo();
    // The delay is counted from the launch's first connection, whatever a
    // loaded machine takes to open the window and build its effects before.
    pollfd pending{listener, POLLIN, 0};
    ASSERT_EQ(poll(&pending, 1, 60000), 1) << program.Log();
    auto asked = Clock::now();
    ASSERT_GT(program.WaitForServer(20), 0) << program.Log();
    double delay = Since(asked);
    EXPECT_LE(delay, 8.0);
    EXPECT_GE(delay, 4.5); // it did wait for the answer
    PlatformCloseSocket(listener);
    // The server started while the port was taken ends; the client goes on.
    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.Wait(10), 0) << program.Log();
}

TEST(MelvornProgram, WithoutADisplayItEndsWithAnErrorAndStartsNoServer) {
    ASSERT_TRUE(PortRefuses());
    Program program;
    program.Start({"-windowed"}, false);
    EXPECT_EQ(program.Wait(10), 1);
    EXPECT_NE(program.Log().find("Cannot"), std::string::npos) << program.Log();
    EXPECT_TRUE(PortRefuses());
    EXPECT_EQ(ProcessesIn(program.folder.path), 0);
}
