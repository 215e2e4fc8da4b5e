// Whole games of Belote over TCP against the server program, followed seat by
// seat by a referee that knows the rules of the game and not the script.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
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

// What one person's client is told of the cards, checked message by message:
// the cards of every other seat's hand face down, the cards of its own hand
// face up, the trick's cards face up.
class HandWatch {
public:
    explicit HandWatch(int seat) : seat(seat) {}

    void Feed(const WireMessage& m) {
        std::lock_guard<std::mutex> hold(lock);
        if (m.type == 420) {
            // Containers come in their order, once per seating.
            constexpr int kHand = 1, kRow = 4;
            if (m.Int(0) == kRow) trick = static_cast<int>(handOwner.size());
            handOwner.push_back(m.Int(0) == kHand ? m.Int(1) : -1);
        } else if (m.type == 422) {
            Check(m, m.Int(1), m.Int(0), m.Int(6));
        } else if (m.type == 501) {
            Check(m, m.Int(0), m.Int(1), m.Int(4));
        } else if (m.type == 9003) {
            ended = true;
        }
    }
    // The cards this client saw enter a hand of that seat (or lie there at its seating).
    int SeenInHandOf(int owner) const {
        std::lock_guard<std::mutex> hold(lock);
        return owner >= 0 && owner < 4 ? inHand[owner] : 0;
    }
    int SeenInTrick() const { return inTrick; }
    // The container the card was last told to be in, -1 when unknown.
    int ContainerOf(int card) const {
        std::lock_guard<std::mutex> hold(lock);
        auto where = cardAt.find(card);
        return where == cardAt.end() ? -1 : where->second;
    }
    bool IsTrick(int container) const {
        std::lock_guard<std::mutex> hold(lock);
        return container >= 0 && container == trick;
    }
    bool IsHandOf(int container, int owner) const {
        std::lock_guard<std::mutex> hold(lock);
        return container >= 0 && container < static_cast<int>(handOwner.size()) &&
               handOwner[static_cast<size_t>(container)] == owner;
    }
    std::string Faults() const {
        std::lock_guard<std::mutex> hold(lock);
        return faults;
    }
    bool Ended() const { return ended; }

private:
    void Check(const WireMessage& m, int card, int container, int visible) {
        cardAt[card] = container;
        if (container < 0 || container >= static_cast<int>(handOwner.size())) {
            faults += "seat " + std::to_string(seat) + ": a card in an unknown container\n";
            return;
        }
        int owner = handOwner[static_cast<size_t>(container)];
        int wanted = -1;
        if (owner >= 0) {
            wanted = owner == seat ? 1 : 0;
            inHand[owner]++;
        } else if (container == trick) {
            wanted = 1;
            inTrick++;
        }
        if (wanted >= 0 && visible != wanted && faults.size() < 2000) {
            faults += "seat " + std::to_string(seat) + " got " + std::to_string(m.type) + " of card " +
                      std::to_string(card) + " in container " + std::to_string(container) + " with visible " +
                      std::to_string(visible) + "\n";
        }
    }

    const int seat;
    mutable std::mutex lock;
    std::vector<int> handOwner;   // by container: the seat of a hand, -1 for the others
    int trick = -1;
    int inHand[4] = {0, 0, 0, 0};
    std::atomic<int> inTrick{0};
    std::map<int, int> cardAt;
    std::atomic<bool> ended{false};
    std::string faults;
};

// Two people at one Belote table with the computers at the other two seats.
// Each is told only its own hand, whether it sits down before the first deal,
// between two deals, or the other one leaves in the middle of a deal.
TEST_F(BeloteGames, EachPersonIsShownOnlyItsOwnHand) {
    enum class Second { FromTheStart, JoinsBetweenDeals, LeavesMidDeal };
    const struct {
        const char* name;
        Second second;
    } cases[] = {
        {"both from the start", Second::FromTheStart},
        {"the second joins between two deals", Second::JoinsBetweenDeals},
        {"the second leaves in the middle of a deal", Second::LeavesMidDeal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient a, b;
        HandWatch south(0), north(2);
        std::vector<WireMessage> table;
        ASSERT_TRUE(Open(a) && Open(b));
        std::string id = a.CreateGame("belote", "Sud", 10000, &table);
        ASSERT_FALSE(id.empty());
        for (const WireMessage& m : table) south.Feed(m);

        BotOptions bOptions;
        bOptions.stuckMs = 20000;
        bool bJoined = false;
        auto joinSecond = [&] {
            table.clear();
            bJoined = b.JoinGame(id, 2, "Nord", 10000, &table);
            for (const WireMessage& m : table) north.Feed(m);
        };
        PlayReport rb;
        std::thread second;
        if (c.second != Second::JoinsBetweenDeals) {
            joinSecond();
            ASSERT_TRUE(bJoined);
        }
        if (c.second == Second::LeavesMidDeal) {
            // Gone once its own first card lies on the trick.
            bOptions.onMessage = [&](const WireMessage& m) {
                bool ownCardPlayed = m.type == 501 && north.IsTrick(m.Int(1)) &&
                                     north.IsHandOf(north.ContainerOf(m.Int(0)), 2);
                north.Feed(m);
                return !ownCardPlayed;
            };
        } else {
            bOptions.onMessage = [&](const WireMessage& m) {
                north.Feed(m);
                return true;
            };
        }
        auto playSecond = [&] {
            rb = b.Play(bOptions);
            if (c.second == Second::LeavesMidDeal) {
                b.Leave();
                b.WaitClosed(5000);
            }
        };
        if (bJoined) second = std::thread(playSecond);

        BotOptions aOptions;
        aOptions.stuckMs = 20000;
        aOptions.onMessage = [&](const WireMessage& m) {
            south.Feed(m);
            // The first deal's score sheet: the second person sits down
            // before the first's client acknowledges what follows.
            if (c.second == Second::JoinsBetweenDeals && m.type == 5006 && !bJoined) {
                joinSecond();
                if (bJoined) second = std::thread(playSecond);
            }
            return true;
        };
        ASSERT_TRUE(a.Start());
        PlayReport ra = a.Play(aOptions);
        if (second.joinable()) second.join();

        ASSERT_TRUE(bJoined);
        EXPECT_EQ("", south.Faults());
        EXPECT_EQ("", north.Faults());
        EXPECT_TRUE(ra.ended && south.Ended());
        EXPECT_FALSE(ra.stuck || rb.stuck);
        // Every seat's hand and the trick were seen by both, so that no
        // check above passed for want of cards.
        for (int owner = 0; owner < 4; ++owner) {
            EXPECT_GE(south.SeenInHandOf(owner), 8) << owner;
            EXPECT_GE(north.SeenInHandOf(owner), 5) << owner;
        }
        EXPECT_GE(south.SeenInTrick(), 4);
        EXPECT_GE(north.SeenInTrick(), 1);
        if (c.second == Second::LeavesMidDeal) {
            EXPECT_FALSE(north.Ended());
            // The computer that took the seat was dealt again, still hidden.
            EXPECT_GE(south.SeenInHandOf(2), 16);
        } else {
            EXPECT_TRUE(rb.ended && north.Ended());
            EXPECT_GE(north.SeenInTrick(), 32);
        }
    }
}

}  // namespace
