// The network client against the real server over TCP: the synchronous
// exchange, the receive thread into the event queue, the ways a connection
// ends, and what is left open afterwards.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/EventManager.h"
#include "app/Network.h"
#include "app/Ticks.h"
#include "common/StartToken.h"
#include "os/Socket.h"
#include "os/Thread.h"
#include "tools/testclient/ServerProcess.h"

namespace {
constexpr int SCRIPT_REQUEST = 100;

// The count includes "." and ".." and the descriptor of the listing itself: three open files give
// 6. Only the difference between two calls means something.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

uint32_t now = 0;
uint32_t FakeTicks() {
    return now;
}
std::vector<int> codes;
// Returning 0 tells the queue that the message is consumed.
int Record(CNetMessage* message) {
    codes.push_back(message->GetType());
    return 0;
}

// Runs updates until `count` messages were dispatched or 10 s have passed.
void DispatchUntil(size_t count) {
    // The limit runs on the real clock while the queue's pace runs on the fake one. Each round
    // makes 1000 ms of steps due and then sleeps briefly, so the receive thread can post. Running
    // out of time is not reported here; the caller must check the count.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (codes.size() < count && std::chrono::steady_clock::now() < end) {
        now += 1000;
        CEventManager::Update();
        SDL_Delay(1);
    }
}

class RealServer : public testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>(
            std::vector<std::pair<std::string, std::string>>{
                {"belote", std::string(MELVORN_SOURCE_DIR) + "/runtime/games/fr/belote.pl"}},
            std::vector<std::string>{"belote"});
        ASSERT_TRUE(server->Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN));
        SetClientTickSource(FakeTicks);
        CEventManager::Init(nullptr, Record);
        codes.clear();
    }
    void TearDown() override {
        // The connection goes before the queue, because its receive thread posts there.
        CNetwork::Disconnect();
        CEventManager::Release();
        SetClientTickSource(nullptr);
        // A server the test has killed cannot quit with code 0, so it is not asked to.
        if (server && !killed) {
            EXPECT_EQ(server->Quit(), 0);
        }
    }
    std::unique_ptr<ServerProcess> server;
    bool killed = false;
};
} // namespace

TEST(Network, NoListenerGivesFalseAndLeavesNothingOpen) {
    int before = OpenDescriptors();
    EXPECT_FALSE(CNetwork::Connect(""));
    EXPECT_FALSE(CNetwork::IsConnected());
    EXPECT_EQ(OpenDescriptors(), before);
    // Disconnecting must be harmless without a connection, and also when repeated. An attempt that
    // never connected does not count as a lost connection either.
    CNetwork::Disconnect();
    CNetwork::Disconnect();
    EXPECT_EQ(CNetwork::Receive(), nullptr);
    EXPECT_FALSE(CNetwork::IsConnectionLost());
}

TEST_F(RealServer, TheScriptListIsAnswered) {
    ASSERT_TRUE(CNetwork::Connect(""));
    CNetwork::Send(new CNetMessage(SCRIPT_REQUEST, 0));
    const int expected[] = {101, 102, 103};
    for (int code : expected) {
        // No receive thread runs in this test, so the answers are read directly, and the test owns
        // each message it gets.
        std::unique_ptr<CNetMessage> answer(CNetwork::Receive());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetType(), code);
        if (code == 102) {
            EXPECT_STREQ(answer->GetParam(0), "belote");
        }
    }
    EXPECT_FALSE(CNetwork::IsConnectionLost());
}

TEST_F(RealServer, TheReceiveThreadQueuesEveryAnswerInOrder) {
    ASSERT_TRUE(CNetwork::Connect(""));
    CNetwork::StartThread();
    for (int i = 0; i < 20; ++i)
        CNetwork::Send(new CNetMessage(SCRIPT_REQUEST, 0));
    // Twenty requests with three answers each make 60 messages. The last has index 59, and 59 % 3
    // = 2 gives code 103.
    DispatchUntil(60);
    ASSERT_EQ(codes.size(), 60u);
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(codes[i], 101 + int(i % 3)) << i;
    EXPECT_FALSE(CNetwork::IsConnectionLost());
}

TEST_F(RealServer, AServerThatDiesIsALostConnectionAndTheQueueEndsTheProgram) {
    ASSERT_TRUE(CNetwork::Connect(""));
    CNetwork::StartThread();
    EXPECT_EQ(CEventManager::Update(), 1);
    // SIGKILL leaves the server no chance to say goodbye, so the client has only the broken
    // connection to go by.
    kill(server->Pid(), SIGKILL);
    server->Wait(5000);
    killed = true;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loss is noticed on the receive thread some time after the kill, hence the bounded wait.
    while (!CNetwork::IsConnectionLost() && std::chrono::steady_clock::now() < end)
        SDL_Delay(5);
    EXPECT_TRUE(CNetwork::IsConnectionLost());
    EXPECT_EQ(CEventManager::Update(), 0);
    EXPECT_FALSE(CNetwork::IsConnected());
    // Lost once, lost for good.
    CEventManager::PostEvent(new CNetMessage(SCRIPT_REQUEST, 0));
    // Steps are due again after this, so a message that stays undispatched was held back by the
    // lost connection and not by the clock.
    now += 1000;
    EXPECT_EQ(CEventManager::Update(), 0);
    EXPECT_EQ(codes.size(), 0u);
}

TEST_F(RealServer, LeavingAGameIsNeverALostConnection) {
    int before = OpenDescriptors();
    // The server takes a tenth of a second over each accept: waiting longer
    // than that before disconnecting lets its close after EXIT reach the
    // receive thread first in nearly every round, the order that must not
    // count as a lost connection.
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(CNetwork::Connect("")) << round;
        CNetwork::StartThread();
        // Must come before EXIT is sent: the server may close as soon as it reads that, and the
        // close has to be an expected one by then.
        CNetwork::BeginClosing();
        CNetwork::Send(new CNetMessage(MSG_EXIT, 0));
        // Even rounds disconnect at once, odd ones after 150 ms, so both orders of the two closes
        // are tried.
        SDL_Delay(round % 2 ? 150 : 0);
        CNetwork::Disconnect();
        ASSERT_FALSE(CNetwork::IsConnectionLost()) << round;
    }
    // A descriptor left behind in each round would add up to 50 here.
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(RealServer, AnotherConnectClosesTheFirst) {
    int before = OpenDescriptors();
    ASSERT_TRUE(CNetwork::Connect(""));
    ASSERT_TRUE(CNetwork::Connect(""));
    // One more than before: had the first connection stayed open, there would be two.
    EXPECT_EQ(OpenDescriptors(), before + 1);
    CNetwork::Send(new CNetMessage(SCRIPT_REQUEST, 0));
    std::unique_ptr<CNetMessage> answer(CNetwork::Receive());
    ASSERT_NE(answer, nullptr);
    // The first answer is enough to show that the second connection works; the others are left
    // unread.
    EXPECT_EQ(answer->GetType(), 101);
    CNetwork::Disconnect();
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(Network, ASilentListenerGivesNoAnswerWithinFiveSeconds) {
    PlatformSocket listener = PlatformTcpSocket();
    PlatformSocketAddress at;
    at.address = PlatformLocalServerAddress();
    at.port = SERVER_PORT;
    ASSERT_EQ(PlatformBind(listener, at), 0);
    // Nothing ever accepts, but the system completes connections for a listening socket by itself,
    // so Connect succeeds and only the answer is missing.
    ASSERT_EQ(PlatformListen(listener, 4), 0);
    ASSERT_TRUE(CNetwork::Connect(""));
    CNetwork::Send(new CNetMessage(SCRIPT_REQUEST, 0));
    auto start = std::chrono::steady_clock::now();
    CNetMessage* answer = CNetwork::Receive();
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(answer, nullptr);
    // Half a second of play on either side of the five seconds. Running out of time yields null
    // but leaves the connection counted as intact.
    EXPECT_GE(waited, 4.5);
    EXPECT_LE(waited, 5.5);
    EXPECT_FALSE(CNetwork::IsConnectionLost());
    CNetwork::Disconnect();
    PlatformCloseSocket(listener);
}
