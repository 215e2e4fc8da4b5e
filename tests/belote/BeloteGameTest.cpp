// Whole games of Belote over TCP against the server program, followed seat by
// seat by a referee that knows the rules of the game and not the script.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/StartToken.h"
#include "tests/belote/BeloteTable.h"
#include "tools/testclient/ServerProcess.h"

namespace {

using belote::Policy;
using belote::SeatPlay;

// Games of the proposed-card test: BELOTE_GAMES in the environment, else the
// build's count (smaller under the sanitizers, which are several times slower).
int ProposedGames() {
    const char* wanted = std::getenv("BELOTE_GAMES");
    if (wanted && std::atoi(wanted) > 0) return std::atoi(wanted);
    return BELOTE_CI_GAMES;
}

// Games played at once on the one server.
constexpr int kTables = 4;

std::string Report(const SeatPlay& seat) {
    std::string text;
    for (const std::string& f : seat.referee.Faults()) text += f + "\n";
    if (!seat.error.empty()) text += seat.error + "\n";
    if (seat.report.stuck) text += "the game got stuck\n";
    if (seat.report.closed) text += "the server closed the connection\n";
    return text;
}

class BeloteGames : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<ServerProcess>(
            std::vector<std::pair<std::string, std::string>>{
                {"belote", std::string(MELVORN_SOURCE_DIR) + "/runtime/games/fr/belote.pl"}},
            std::vector<std::string>{"belote"});
        ASSERT_TRUE(server->Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN));
    }
    void TearDown() override {
        if (server) {
            EXPECT_EQ(0, server->Quit());
        }
    }
    bool Open(TestClient& c) { return c.Connect(server->Host(), belote::kPort, 5000); }

    std::unique_ptr<ServerProcess> server;
};

TEST_F(BeloteGames, ProposedCardAtSeatZeroKeepsEveryRule) {
    const int games = ProposedGames();
    std::atomic<int> next{0}, ended{0}, deals{0}, tricks{0}, dedans{0}, litiges{0};
    std::mutex lock;
    std::vector<std::string> failures;
    auto table = [&]() {
        for (int g = next++; g < games; g = next++) {
            TestClient client;
            SeatPlay seat;
            std::string id;
            if (!Open(client) || !belote::CreateGame(client, seat.referee, "Sud", id) || !client.Start()) {
                std::lock_guard<std::mutex> hold(lock);
                failures.push_back("game " + std::to_string(g) + ": could not be created");
                continue;
            }
            belote::PlaySeat(client, 0, Policy::Proposed, 0, seat);
            std::string problems = Report(seat);
            if (!seat.report.ended || !seat.referee.GameEnded()) problems += "the game did not end\n";
            if (seat.report.proposals == 0) problems += "no card was ever proposed\n";
            if (problems.empty()) {
                ++ended;
                deals += seat.referee.Deals();
                tricks += seat.referee.Tricks();
                for (const belote::DealResult& r : seat.referee.Results()) {
                    dedans += !r.made && !r.litige;
                    litiges += r.litige;
                }
            } else {
                std::lock_guard<std::mutex> hold(lock);
                failures.push_back("game " + std::to_string(g) + " (" + id + "):\n" + problems);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kTables; ++t) threads.emplace_back(table);
    for (std::thread& t : threads) t.join();
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_EQ(games, ended.load());
    EXPECT_EQ(tricks.load(), deals.load() * 8);
    RecordProperty("games", games);
    RecordProperty("deals", deals.load());
    std::printf("%d games, %d deals scored: %d dedans, %d litiges\n", games, deals.load(), dedans.load(),
                litiges.load());
}

// Two seats of the test client, partners at 0 and 2, play random legal cards
// (and now and then click an illegal one first) and bid at random against the
// computers at 1 and 3.
TEST_F(BeloteGames, RandomPairAgainstTheComputersIsRefusedEveryIllegalCard) {
    const unsigned seeds[] = {1, 2, 3, 4};
    int illegal = 0, refused = 0, contracts = 0;
    for (unsigned seed : seeds) {
        TestClient a, b;
        SeatPlay south, north;
        std::string id;
        ASSERT_TRUE(Open(a) && Open(b));
        ASSERT_TRUE(belote::CreateGame(a, south.referee, "Sud", id));
        ASSERT_TRUE(belote::JoinGame(b, north.referee, id, 2, "Nord"));
        ASSERT_TRUE(a.Start());
        std::thread other([&] { belote::PlaySeat(b, 2, Policy::Random, seed * 2 + 1, north); });
        belote::PlaySeat(a, 0, Policy::Random, seed * 2, south);
        other.join();
        for (const SeatPlay* seat : {&south, &north}) {
            EXPECT_EQ("", Report(*seat)) << "seed " << seed;
            EXPECT_TRUE(seat->report.ended) << "seed " << seed;
            EXPECT_TRUE(seat->referee.GameEnded()) << "seed " << seed;
            EXPECT_GT(seat->report.moves, 0);
            illegal += seat->illegalClicks;
            refused += seat->refusedClicks;
            contracts += seat->contractsChecked;
        }
        // Both seats saw the same game.
        EXPECT_EQ(south.referee.Total(0), north.referee.Total(0)) << "seed " << seed;
        EXPECT_EQ(south.referee.Deals(), north.referee.Deals()) << "seed " << seed;
    }
    EXPECT_GT(illegal, 0);
    EXPECT_EQ(illegal, refused);
    EXPECT_GT(contracts, 0);
}

}  // namespace
