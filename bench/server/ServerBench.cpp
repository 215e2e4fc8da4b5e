// server_bench: the game server under load, measured by test clients.
//
// 1. Whole games per second with N concurrent clients that acknowledge every
//    card move at once (N = 1, 8, 64); each client plays its games one after
//    the other on one connection (a new CREATE leaves the finished game).
// 2. The time from a click (500) to the first card move it causes (501),
//    median and 99th percentile, beside the loopback round trip of a plain
//    TCP echo measured in the same run, and their ratio.
// 3. The server's resident memory per open game (goal: at most 1 MB),
//    measured first, on a fresh server: games of the test script, then
//    games of the Belote script beside them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/StartToken.h"
#include "tools/testclient/ServerProcess.h"
#include "tools/testclient/WireClient.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPort = 2004;

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
    return v[i];
}

// Round trips of 64 bytes over a loopback TCP connection to an echo thread.
std::vector<double> LoopbackRoundTrips(int count) {
    std::vector<double> samples;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        close(listener);
        return samples;
    }
    std::thread echo([listener, count] {
        int peer = accept(listener, nullptr, nullptr);
        int one = 1;
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char buffer[64];
        for (int i = 0; i < count; ++i) {
            if (recv(peer, buffer, sizeof buffer, MSG_WAITALL) != sizeof buffer) break;
            send(peer, buffer, sizeof buffer, MSG_NOSIGNAL);
        }
        close(peer);
    });
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
        char buffer[64] = {};
        for (int i = 0; i < count; ++i) {
            auto t0 = Clock::now();
            send(s, buffer, sizeof buffer, MSG_NOSIGNAL);
            if (recv(s, buffer, sizeof buffer, MSG_WAITALL) != sizeof buffer) break;
            samples.push_back(Micros(Clock::now() - t0));
        }
    }
    close(s);
    echo.join();
    close(listener);
    return samples;
}

struct LoadResult {
    int games = 0;
    double seconds = 0;
    std::vector<double> clickToMove; // microseconds
};

// N clients, each playing gamesEach games on its own connection.
LoadResult PlayLoad(const ServerProcess& server, int clients, int gamesEach) {
    std::vector<std::unique_ptr<TestClient>> connections;
    for (int i = 0; i < clients; ++i) {
        connections.push_back(std::make_unique<TestClient>());
        if (!connections.back()->Connect(server.Host(), kPort, 10000)) {
            std::fprintf(stderr, "cannot connect client %d\n", i);
            return {};
        }
    }
    std::atomic<int> finished{0};
    std::vector<std::vector<double>> samples(static_cast<size_t>(clients));
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            TestClient& c = *connections[static_cast<size_t>(i)];
            Clock::time_point clicked;
            bool waiting = false;
            BotOptions o;
            o.leaveAtEnd = false;
            o.onMessage = [&](const WireMessage& m) {
                if (m.type == 506) {
                    clicked = Clock::now(); // the bot clicks right after this hook
                    waiting = true;
                } else if (m.type == 501 && waiting) {
                    samples[static_cast<size_t>(i)].push_back(Micros(Clock::now() - clicked));
                    waiting = false;
                }
                return true;
            };
            for (int g = 0; g < gamesEach; ++g) {
                if (c.CreateGame("testplis", "Banc").empty() || !c.Start()) return;
                waiting = false;
                if (c.Play(o).ended) ++finished;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    LoadResult r;
    r.games = finished.load();
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& s : samples)
        r.clickToMove.insert(r.clickToMove.end(), s.begin(), s.end());
    return r;
}

// Resident memory per game for count more open games of that script, each
// waiting for its start with one client; the clients are kept in holders.
void MeasureOpenGames(const ServerProcess& server, const char* script, int count,
                      std::vector<std::unique_ptr<TestClient>>& holders) {
    long before = server.ResidentKb();
    int opened = 0;
    for (int i = 0; i < count; ++i) {
        holders.push_back(std::make_unique<TestClient>());
        if (!holders.back()->Connect(server.Host(), kPort, 10000) ||
            holders.back()->CreateGame(script, "Banc").empty()) {
            std::fprintf(stderr, "cannot open %s game %d\n", script, i);
            break;
        }
        ++opened;
    }
    long after = server.ResidentKb();
    double perGame = opened > 0 ? static_cast<double>(after - before) / opened : 0.0;
    std::printf("resident memory, %s: %ld kB before, %ld kB with %d more open games: %.0f kB per game "
                "(goal 1024 kB)\n",
                script, before, after, opened, perGame);
}

} // namespace

int main() {
    ServerProcess server(
        {{"testplis", std::string(MELVORN_SOURCE_DIR) + "/tests/server_play/fixtures/testplis.pl"},
         {"belote", std::string(MELVORN_SOURCE_DIR) + "/runtime/games/fr/belote.pl"}},
        {"testplis", "belote"});
    if (!server.Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN)) {
        std::fprintf(stderr, "the server did not start (port %d taken?)\n", kPort);
        return 1;
    }

    // Memory: open games that wait for their start, one client each.
    constexpr int kOpenGames = 50;
    std::vector<std::unique_ptr<TestClient>> holders;
    MeasureOpenGames(server, "testplis", kOpenGames, holders);
    MeasureOpenGames(server, "belote", kOpenGames, holders);
    holders.clear();

    std::vector<double> rtt = LoopbackRoundTrips(2000);
    double rttMedian = Percentile(rtt, 0.5);
    double rttP99 = Percentile(rtt, 0.99);
    std::printf("loopback TCP round trip: median %.1f us, p99 %.1f us\n", rttMedian, rttP99);

    std::vector<double> latencies;
    for (int clients : {1, 8, 64}) {
        int gamesEach = clients == 1 ? 40 : (clients == 8 ? 10 : 3);
        LoadResult r = PlayLoad(server, clients, gamesEach);
        std::printf("%2d clients: %4d games in %6.2f s = %7.1f games/s\n", clients, r.games, r.seconds,
                    r.seconds > 0 ? r.games / r.seconds : 0.0);
        if (clients == 1) latencies = r.clickToMove;
    }
    double median = Percentile(latencies, 0.5);
    double p99 = Percentile(latencies, 0.99);
    std::printf("click (500) to first move (501), 1 client: median %.1f us, p99 %.1f us\n", median, p99);
    if (rttMedian > 0 && rttP99 > 0) {
        std::printf("ratio to the loopback round trip: median x%.2f, p99 x%.2f\n", median / rttMedian,
                    p99 / rttP99);
    }

    server.Quit();
    return 0;
}
