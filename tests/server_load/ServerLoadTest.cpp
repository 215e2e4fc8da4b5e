// The server program under load, over real TCP: connections that come all at
// once are all served, a bound on the connections served at once keeps a
// storm from taking every thread or file, and a peer that opens connections
// in a loop cannot keep anyone else out. The waits are bounded so that a
// regression fails instead of hanging; nothing here is timed.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/StartToken.h"
#include "tools/testclient/ServerProcess.h"
#include "tools/testclient/WireClient.h"

namespace {

constexpr int kPort = 2004;
// The connections the server serves at once.
constexpr int kBound = 512;
const std::vector<std::string> kOffered = {"testplis"};

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Hundreds of sockets in this process: the soft limit on open files goes up
// to the hard one.
void RaiseOpenFiles() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Threads of a process, from /proc; -1 when it cannot be read.
int ThreadCount(pid_t pid) {
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!tasks) return -1;
    int count = 0;
    while (dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// The most threads a process had, sampled every millisecond while it lives.
class ThreadWatch {
  public:
    explicit ThreadWatch(pid_t pid)
        : sampler([this, pid] {
              while (!done) {
                  int n = ThreadCount(pid);
                  if (n > most) most = n;
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~ThreadWatch() { Stop(); }
    int Stop() {
        done = true;
        if (sampler.joinable()) sampler.join();
        return most;
    }

  private:
    std::atomic<bool> done{false};
    std::atomic<int> most{0};
    std::thread sampler;
};

class ServerLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        RaiseOpenFiles();
        server = std::make_unique<ServerProcess>(
            std::vector<std::pair<std::string, std::string>>{
                {"testplis", std::string(MELVORN_SOURCE_DIR) + "/tests/server_play/fixtures/testplis.pl"}},
            kOffered);
        ASSERT_TRUE(server->Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN)) << server->Error();
    }
    void TearDown() override {
        if (server) {
            EXPECT_EQ(0, server->Quit());
        }
    }

    // Until the deadline: the server has only its listener left (the
    // connections of the start and of earlier steps have ended).
    bool WaitForListenerAlone(int timeoutMs) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (ThreadCount(server->Pid()) != 1) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // A new client is served the list within the deadline (connections that
    // just closed may still hold their places for a moment).
    bool NewClientServed(int timeoutMs) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (MsLeft(deadline) > 0) {
            TestClient c;
            if (c.Connect(server->Host(), kPort, MsLeft(deadline)) && c.ListScripts(MsLeft(deadline)) == kOffered)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::unique_ptr<ServerProcess> server;
};

TEST_F(ServerLoad, TwoHundredClientsConnectingTogetherAreAllServed) {
    constexpr int kClients = 200;
    std::atomic<int> waiting{0};
    std::atomic<bool> go{false};
    std::vector<int> served(kClients, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            TestClient c;
            ++waiting;
            while (!go)
                std::this_thread::yield();
            // Far more than a storm takes, far less than ten connections a
            // second would.
            auto deadline = Clock::now() + std::chrono::seconds(10);
            served[static_cast<size_t>(i)] =
                c.Connect(server->Host(), kPort, MsLeft(deadline)) && c.ListScripts(MsLeft(deadline)) == kOffered;
        });
    }
    while (waiting < kClients)
        std::this_thread::yield();
    go = true;
    for (std::thread& t : clients)
        t.join();
    int all = 0;
    for (int s : served)
        all += s;
    EXPECT_EQ(kClients, all);
}

TEST_F(ServerLoad, ConnectionsPastTheBoundAreClosedAtOnce) {
    constexpr int kHeld = 600;
    ASSERT_TRUE(WaitForListenerAlone(10000));
    ThreadWatch threads(server->Pid());
    std::vector<std::unique_ptr<TestClient>> held;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < kHeld; ++i) {
        held.push_back(std::make_unique<TestClient>());
        ASSERT_TRUE(held.back()->Connect(server->Host(), kPort, MsLeft(deadline))) << i;
    }
    // Accepted in the order they came: the first ones are served, the rest
    // closed without a word.
    deadline = Clock::now() + std::chrono::seconds(20);
    int served = 0, closed = 0;
    for (int i = 0; i < kHeld; ++i) {
        TestClient& c = *held[static_cast<size_t>(i)];
        if (i < kBound) {
            served += c.ListScripts(MsLeft(deadline)) == kOffered;
        } else {
            c.Send(100);
            closed += c.WaitClosed(MsLeft(deadline));
        }
    }
    EXPECT_EQ(kBound, served);
    EXPECT_EQ(kHeld - kBound, closed);
    EXPECT_EQ(kBound + 1, ThreadCount(server->Pid())); // the listener and one thread per served client
    held.clear();
    EXPECT_LE(threads.Stop(), kBound + 1);
    EXPECT_TRUE(NewClientServed(20000));
}

TEST_F(ServerLoad, PeerOpeningConnectionsInALoopKeepsNoOneOut) {
    constexpr int kLoop = 700;
    TestClient player;
    ASSERT_TRUE(player.Connect(server->Host(), kPort, 5000));
    ASSERT_FALSE(player.CreateGame("testplis", "A").empty());
    ASSERT_TRUE(player.Start());

    // The loop opens its connections and keeps them, while the game is played.
    std::vector<std::unique_ptr<TestClient>> loop;
    std::atomic<int> opened{0};
    std::thread looping([&] {
        auto deadline = Clock::now() + std::chrono::seconds(30);
        for (int i = 0; i < kLoop; ++i) {
            auto c = std::make_unique<TestClient>();
            if (!c->Connect(server->Host(), kPort, MsLeft(deadline))) break;
            c->Send(100);
            loop.push_back(std::move(c));
            ++opened;
        }
    });
    BotOptions options;
    options.ackAtOnce = false; // the game lasts as long as its animations, beside the loop
    options.durationScale = 0.05;
    PlayReport report = player.Play(options);
    looping.join();
    EXPECT_TRUE(report.ended) << (report.stuck ? "stuck" : "connection closed");
    EXPECT_EQ(kLoop, opened.load());

    // The player's connection held one place while it lasted: the loop got
    // the others, and every connection past them was closed at once.
    auto deadline = Clock::now() + std::chrono::seconds(20);
    int served = 0, closed = 0;
    for (auto& c : loop) {
        WireMessage m;
        if (c->ReceiveUntil(103, m, MsLeft(deadline))) {
            ++served;
        } else {
            closed += !c->IsOpen();
        }
    }
    EXPECT_LE(served, kBound);
    EXPECT_GE(served, kBound - 1); // the player's may have ended before the loop did
    EXPECT_EQ(kLoop, served + closed);

    loop.clear();
    player.Close();
    EXPECT_TRUE(NewClientServed(20000));
}

// A connection whose thread cannot be made is closed and the listener goes on.
// Here no thread can be made at all: the default stack of a new thread follows
// the stack limit, which the server is started with far above the address space.
TEST(ServerWithoutThreads, ClosesEachConnectionAndGoesOnListening) {
    rlimit stack{};
    ASSERT_EQ(0, getrlimit(RLIMIT_STACK, &stack));
    const rlimit kept = stack;
    if (stack.rlim_max != RLIM_INFINITY && stack.rlim_max < (rlim_t{1} << 47)) {
        GTEST_SKIP() << "the hard stack limit is too low to start the server without threads";
    }
    ServerProcess server(
        {{"testplis", std::string(MELVORN_SOURCE_DIR) + "/tests/server_play/fixtures/testplis.pl"}}, kOffered);
    stack.rlim_cur = rlim_t{1} << 47;
    ASSERT_EQ(0, setrlimit(RLIMIT_STACK, &stack));
    bool started = server.Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN);
    setrlimit(RLIMIT_STACK, &kept);
    ASSERT_TRUE(started) << server.Error();

    auto deadline = Clock::now() + std::chrono::seconds(20);
    int closed = 0;
    constexpr int kTries = 20;
    for (int i = 0; i < kTries; ++i) {
        TestClient c;
        if (c.Connect(server.Host(), kPort, MsLeft(deadline)) && c.Send(100)) {
            closed += c.WaitClosed(MsLeft(deadline));
        }
    }
    EXPECT_EQ(kTries, closed);
    EXPECT_EQ(-1, server.Wait(0)); // still running
    EXPECT_EQ(1, ThreadCount(server.Pid()));
}

}  // namespace
