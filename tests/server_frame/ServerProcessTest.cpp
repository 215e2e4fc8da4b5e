// The server program as a process: its start token, its list file, its
// connections and its stop. Every case holds port 2004 alone.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "common/StartToken.h"

namespace {

const std::string kToken = START_TOKEN;

std::string OtherCase(const std::string& word) {
    std::string mixed = word;
    for (size_t i = 0; i < mixed.size(); i += 2)
        mixed[i] = static_cast<char>(mixed[i] ^ 0x20);
    return mixed;
}

// Nothing listens on the port any more.
bool PortIsFree() {
    PlatformSocket s = PlatformConnectLocalServer(SERVER_PORT);
    if (s == kInvalidSocket) return true;
    PlatformCloseSocket(s);
    return false;
}

} // namespace

TEST(ServerProcess, RefusesAnythingButTheStartToken) {
    const std::vector<std::vector<std::string>> commandLines = {
        {}, {"wrong"}, {kToken + " "}, {" " + kToken}, {kToken, "x"}, {kToken.substr(1)},
    };
    for (const auto& args : commandLines) {
        ServerProcess server(args);
        EXPECT_EQ(server.Wait(), 1);
        EXPECT_EQ(server.Errors(), "Melvorn: Lancez Melvorn.exe\n");
    }
}

TEST(ServerProcess, MissingListFileEndsWithCodeOne) {
    ASSERT_TRUE(WaitForFreePort());
    char pattern[] = "/tmp/melvorn-server-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    ServerProcess server({kToken}, pattern);
    EXPECT_EQ(server.Wait(), 1);
    EXPECT_TRUE(PortIsFree());
    rmdir(pattern);
}

TEST(ServerProcess, TokenInOtherCaseRunsAndQuitStopsIt) {
    ASSERT_TRUE(WaitForFreePort());
    ServerProcess server({OtherCase(kToken)});
    PlatformSocket client = ConnectToServer(&server);
    ASSERT_NE(client, kInvalidSocket);
    // Codes without a handler are passed over; the connection stays served.
    for (int code : {12345, 5, 42})
        EXPECT_EQ(SendCode(client, code), 0);
    SendCode(client, 800);
    CNetMessage* answer = ReceiveNetMessage(client);
    EXPECT_EQ(answer->GetType(), 800);
    ASSERT_EQ(answer->GetParamCount(), 1);
    EXPECT_STREQ(answer->GetParam(0), "0");
    delete answer;
    // The server closes the quitting connection.
    answer = ReceiveNetMessage(client);
    EXPECT_EQ(answer->GetType(), 850);
    delete answer;
    PlatformCloseSocket(client);

    // The listener sees the stop when its next accept returns.
    PlatformSocket wake = PlatformConnectLocalServer(SERVER_PORT);
    PlatformCloseSocket(wake);
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_TRUE(PortIsFree());
}

TEST(ServerProcess, QuitEndsOtherConnectionsToo) {
    ASSERT_TRUE(WaitForFreePort());
    ServerProcess server({kToken});
    std::vector<PlatformSocket> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(ConnectToServer(&server));
        ASSERT_NE(idle.back(), kInvalidSocket);
        SendCode(idle.back(), 12345); // seen by the server: its thread is serving it
    }
    EXPECT_EQ(QuitServer(&server), 800);
    // Every idle connection is ended, not left hanging: each sees the close.
    for (PlatformSocket s : idle) {
        CNetMessage* m = ReceiveNetMessage(s);
        EXPECT_EQ(m->GetType(), 850);
        delete m;
        PlatformCloseSocket(s);
    }
    EXPECT_EQ(server.Wait(), 0);
}

TEST(ServerProcess, FiftyClientsConnectAndDropAtOnce) {
    ASSERT_TRUE(WaitForFreePort());
    ServerProcess server({kToken});
    PlatformSocket first = ConnectToServer(&server);
    ASSERT_NE(first, kInvalidSocket);
    PlatformCloseSocket(first);

    std::atomic<int> connected{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 50; ++i) {
        clients.emplace_back([&, i] {
            PlatformSocket s = PlatformConnectLocalServer(SERVER_PORT);
            if (s == kInvalidSocket) return;
            ++connected;
            if (i % 3 == 0) SendCode(s, 12345);
            if (i % 3 == 1) PlatformSend(s, "\x10\x00", 2); // half a length, then gone
            PlatformCloseSocket(s);
        });
    }
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(connected.load(), 50);
    EXPECT_TRUE(server.Running());
    EXPECT_EQ(QuitServer(&server), 800);
    EXPECT_EQ(server.Wait(), 0);
}

TEST(ServerProcess, OversizedFrameDropsOnlyItsSender) {
    ASSERT_TRUE(WaitForFreePort());
    ServerProcess server({kToken});
    PlatformSocket bad = ConnectToServer(&server);
    ASSERT_NE(bad, kInvalidSocket);
    PlatformSocket good = ConnectToServer(&server);
    ASSERT_NE(good, kInvalidSocket);

    std::thread sender([bad] {
        const int size = 100000;
        std::string frame;
        for (int i = 0; i < 4; ++i)
            frame.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
        frame += std::string(size, 'x');
        PlatformSendAll(bad, frame.data(), static_cast<int>(frame.size())); // may fail: the server hung up
    });
    char byte;
    EXPECT_LE(PlatformReceive(bad, &byte, 1), 0); // closed by the server
    sender.join();
    PlatformCloseSocket(bad);

    // The other client is still served: its QUIT is answered.
    EXPECT_EQ(SendCode(good, 12345), 0);
    EXPECT_EQ(SendCode(good, 800), 0);
    CNetMessage* answer = ReceiveNetMessage(good);
    EXPECT_EQ(answer->GetType(), 800);
    delete answer;
    PlatformCloseSocket(good);
    PlatformCloseSocket(PlatformConnectLocalServer(SERVER_PORT));
    EXPECT_EQ(server.Wait(), 0);
}

TEST(ServerProcess, PortInUseEndsWithCodeOne) {
    ASSERT_TRUE(WaitForFreePort());
    PlatformSocket holder = PlatformTcpSocket();
    PlatformSocketAddress at;
    at.address = PlatformLocalServerAddress();
    at.port = SERVER_PORT;
    ASSERT_EQ(PlatformBind(holder, at), 0);
    ASSERT_EQ(PlatformListen(holder, 1), 0);
    ServerProcess server({kToken});
    EXPECT_EQ(server.Wait(), 1);
    PlatformCloseSocket(holder);
}
