// server_bench: the game server under load, measured by test clients.
//
// 1. Whole games per second with N concurrent clients that acknowledge every
//    card move at once (N = 1, 8, 64, 200); each client plays its games one
//    after the other on one connection (a new CREATE leaves the finished game).
// 2. The time from a click (500) to the first card move it causes (501),
//    median and 99th percentile at each N, beside the loopback round trip of
//    a plain TCP echo measured in the same run, and their ratio.
// 3. The server's resident memory per open game (goal: at most 1 MB),
//    measured first, on a fresh server: games of the test script, then
//    games of the Belote script beside them.
// 4. Connection storms: N clients (200, 500) connect at the same moment and
//    each asks for the list of scripts (100); the time from connect to the
//    last message of the list (103), p50 and p99 (goals: p99 under 10 ms for
//    200 and under 50 ms for 500), beside the loopback round trip.
//
// Any step that cannot reach its server, or that loses a client or a game,
// ends the program with a message and exit code 1 rather than print figures
// it did not measure.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "server_bench: %s\n", what.c_str());
    std::exit(1);
}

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
        Fail("no loopback echo could be set up");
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
    if (static_cast<int>(samples.size()) != count) Fail("the loopback echo broke off");
    return samples;
}

// Hundreds of client sockets in this process.
void RaiseOpenFiles() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Threads of the server process, -1 when it cannot be read.
int ThreadCount(pid_t pid) {
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!tasks) return -1;
    int count = 0;
    while (dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// Between two steps: the connections of the last one have all ended, so that
// each step starts from a server with only its listener.
void Settle(const ServerProcess& server) {
    for (int waited = 0; ThreadCount(server.Pid()) != 1; waited += 5) {
        if (waited > 20000) Fail("the server's connections of the last step did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// N clients connect at the same moment and each reads the list of scripts:
// microseconds from its connect to the end of the list, one per client. One
// thread drives every client over non-blocking sockets, so that hundreds of
// client threads waking at once do not crowd the server off the processors
// and the figure is the server's.
std::vector<double> Storm(const ServerProcess& server, int clients) {
    struct Peer {
        int fd = -1;
        bool connected = false;
        Clock::time_point start;
        std::string inbox;
    };
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(kPort);
    if (inet_pton(AF_INET, server.Host().c_str(), &at.sin_addr) != 1) Fail("bad server address " + server.Host());
    std::string request = FrameText(100, {});
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i)
        frame[static_cast<size_t>(i)] = static_cast<char>(((request.size() + 1) >> (8 * i)) & 0xFF);
    frame += request;
    frame += '\0';

    std::vector<Peer> peers(static_cast<size_t>(clients));
    std::vector<double> samples(static_cast<size_t>(clients), -1.0);
    for (Peer& p : peers) {
        p.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int one = 1;
        setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    for (Peer& p : peers) {
        p.start = Clock::now();
        if (p.fd < 0 || (connect(p.fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 && errno != EINPROGRESS)) {
            Fail("a storm client cannot connect");
        }
    }
    auto deadline = Clock::now() + std::chrono::seconds(30);
    int pending = clients;
    std::vector<pollfd> waits;
    std::vector<size_t> owners;
    while (pending > 0) {
        waits.clear();
        owners.clear();
        for (size_t i = 0; i < peers.size(); ++i) {
            if (samples[i] >= 0 || peers[i].fd < 0) continue;
            waits.push_back({peers[i].fd, static_cast<short>(peers[i].connected ? POLLIN : POLLOUT), 0});
            owners.push_back(i);
        }
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0 || poll(waits.data(), waits.size(), left) <= 0) break;
        for (size_t k = 0; k < waits.size(); ++k) {
            if (!waits[k].revents) continue;
            Peer& p = peers[owners[k]];
            if (!p.connected) {
                int error = 0;
                socklen_t size = sizeof error;
                getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0 || send(p.fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
                    close(p.fd);
                    p.fd = -1;
                    --pending;
                    continue;
                }
                p.connected = true;
                continue;
            }
            char buffer[4096];
            ssize_t n = recv(p.fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                close(p.fd);
                p.fd = -1;
                --pending;
                continue;
            }
            p.inbox.append(buffer, static_cast<size_t>(n));
            // Whole frames: a 32-bit little-endian length, then the text.
            while (p.inbox.size() >= 4) {
                uint32_t length = 0;
                for (int i = 0; i < 4; ++i)
                    length |= static_cast<uint32_t>(static_cast<unsigned char>(p.inbox[static_cast<size_t>(i)])) << (8 * i);
                if (p.inbox.size() < 4 + static_cast<size_t>(length)) break;
                WireMessage m = ParseFrameText(p.inbox.data() + 4, length);
                p.inbox.erase(0, 4 + static_cast<size_t>(length));
                if (m.type == 103) {
                    samples[owners[k]] = Micros(Clock::now() - p.start);
                    --pending;
                    break;
                }
            }
        }
    }
    for (Peer& p : peers)
        if (p.fd >= 0) close(p.fd);
    int lost = static_cast<int>(std::count(samples.begin(), samples.end(), -1.0));
    if (lost > 0) Fail(std::to_string(lost) + " of " + std::to_string(clients) + " storm clients got no list");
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
            Fail("client " + std::to_string(i) + " of " + std::to_string(clients) + " cannot connect");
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
    if (r.games != clients * gamesEach) {
        Fail(std::to_string(clients) + " clients: " + std::to_string(r.games) + " of " +
             std::to_string(clients * gamesEach) + " games ended");
    }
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
            Fail(std::string("cannot open ") + script + " game " + std::to_string(i));
        }
        ++opened;
    }
    long after = server.ResidentKb();
    if (before <= 0 || after <= 0) Fail("the server's resident memory cannot be read");
    double perGame = opened > 0 ? static_cast<double>(after - before) / opened : 0.0;
    std::printf("resident memory, %s: %ld kB before, %ld kB with %d more open games: %.0f kB per game "
                "(goal 1024 kB)\n",
                script, before, after, opened, perGame);
}

} // namespace

int main() {
    RaiseOpenFiles();
    ServerProcess server(
        {{"testplis", std::string(MELVORN_SOURCE_DIR) + "/tests/server_play/fixtures/testplis.pl"},
         {"belote", std::string(MELVORN_SOURCE_DIR) + "/runtime/games/fr/belote.pl"}},
        {"testplis", "belote"});
    if (!server.Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN)) {
        Fail("the server did not start: " + server.Error());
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

    for (int clients : {1, 8, 64, 200}) {
        Settle(server);
        int gamesEach = clients == 1 ? 40 : (clients == 8 ? 10 : (clients == 64 ? 3 : 2));
        LoadResult r = PlayLoad(server, clients, gamesEach);
        double median = Percentile(r.clickToMove, 0.5);
        double p99 = Percentile(r.clickToMove, 0.99);
        std::printf("%3d clients: %4d games in %6.2f s = %7.1f games/s; click (500) to first move (501): "
                    "median %.1f us (x%.2f the round trip), p99 %.1f us (x%.2f)\n",
                    clients, r.games, r.seconds, r.games / r.seconds, median, median / rttMedian, p99,
                    p99 / rttP99);
    }

    for (int clients : {200, 500}) {
        Settle(server);
        std::vector<double> storm = Storm(server, clients);
        double median = Percentile(storm, 0.5);
        double p99 = Percentile(storm, 0.99);
        std::printf("storm of %d clients, connect to the end of the list: p50 %.2f ms (x%.1f the round trip), "
                    "p99 %.2f ms (x%.1f; goal under %d ms), slowest %.2f ms\n",
                    clients, median / 1000, median / rttMedian, p99 / 1000, p99 / rttP99, clients == 200 ? 10 : 50,
                    Percentile(storm, 1.0) / 1000);
    }

    if (server.Quit() != 0) Fail("the server did not stop in order");
    return 0;
}
