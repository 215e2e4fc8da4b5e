// Whole games over TCP: the server program runs in a runtime folder of its
// own, and test clients play the small trick game of fixtures/testplis.pl
// against it, as the game client would.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/StartToken.h"
#include "tools/testclient/ServerProcess.h"
#include "tools/testclient/WireClient.h"

namespace {

// One game of testplis: 16 cards dealt, 4 tricks of 4 cards played and 4
// tricks gathered (32 moves), then 16 cards back to the deck, 16 dealt and 32.
constexpr int kGameMoves = 112;
// 8 tricks (4 a deal) of 10 points each, shared by the two teams.
constexpr int kGamePoints = 80;
constexpr int kPort = 2004;

// What a seat saw besides the bot's own counts.
struct Watch {
    int playerCounts = 0;    // 306
    int lastScoreTotal = -1; // team scores of the last 5006, summed
    int moves = 0;
    std::vector<WireMessage> notices; // 502 with kind 1
};

// Options whose hook keeps the watch, then asks the next hook, if any.
BotOptions Watching(Watch& w, BotOptions o = BotOptions()) {
    auto next = o.onMessage;
    o.onMessage = [&w, next](const WireMessage& m) {
        if (m.type == 306) {
            ++w.playerCounts;
        } else if (m.type == 501) {
            ++w.moves;
        } else if (m.type == 502 && m.Int(0) == 1) {
            w.notices.push_back(m);
        } else if (m.type == 5006) {
            int teams = m.Int(4);
            int total = 0;
            for (int t = 0; t < teams; ++t) {
                total += m.Int(m.params.size() - 1 - t);
            }
            w.lastScoreTotal = total;
        }
        return next ? next(m) : true;
    };
    return o;
}

class ServerPlay : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string fixtures = MELVORN_FIXTURE_DIR;
        server = std::make_unique<ServerProcess>(
            std::vector<std::pair<std::string, std::string>>{{"testplis", fixtures + "/testplis.pl"},
                                                             {"broken", fixtures + "/broken.pl"},
                                                             {"noseat", fixtures + "/noseat.pl"},
                                                             {"noms", fixtures + "/noms.pl"}},
            std::vector<std::string>{"testplis", "broken", "noseat", "missing", "noms"});
        ASSERT_TRUE(server->Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN));
    }
    void TearDown() override {
        if (server) {
            EXPECT_EQ(0, server->Quit());
        }
    }
    void Open(TestClient& c) { ASSERT_TRUE(c.Connect(server->Host(), kPort, 5000)); }

    // A creates a game of testplis; B joins it at seat 2.
    void OpenPair(TestClient& a, TestClient& b) {
        Open(a);
        Open(b);
        ASSERT_FALSE(a.CreateGame("testplis", "A").empty());
        ASSERT_TRUE(b.JoinGame(a.GameId(), 2, "B"));
    }

    std::vector<WireMessage> Games() {
        TestClient c;
        c.Connect(server->Host(), kPort, 5000);
        return c.ListGames();
    }

    std::unique_ptr<ServerProcess> server;
};

void ExpectWholeGame(const PlayReport& r, const Watch& w, const char* who) {
    EXPECT_TRUE(r.ended) << who << (r.stuck ? ": stuck" : ": connection closed");
    EXPECT_EQ(kGameMoves, w.moves) << who;
    EXPECT_EQ(2, r.scores) << who;
    EXPECT_EQ(kGamePoints, w.lastScoreTotal) << who;
}

TEST_F(ServerPlay, ListsOfferedScriptsAndGames) {
    TestClient c;
    Open(c);
    EXPECT_EQ((std::vector<std::string>{"testplis", "broken", "noseat", "noms"}), c.ListScripts());

    WireMessage m;
    ASSERT_TRUE(c.Send(1000));
    std::vector<int> codes;
    std::vector<std::string> names;
    while (c.Receive(m, 2000)) {
        codes.push_back(m.type);
        if (m.type == 1020) names.push_back(m.Text(0));
        if (m.type == 1030) break;
    }
    EXPECT_EQ((std::vector<int>{1010, 1020, 1020, 1020, 1020, 1030}), codes);
    EXPECT_EQ((std::vector<std::string>{"testplis", "broken", "noseat", "noms"}), names);

    // An unknown code is ignored and the next request answered.
    ASSERT_TRUE(c.Send(12345, {"x"}));
    EXPECT_TRUE(c.ListGames().empty());

    std::string id = c.CreateGame("testplis", "Moi");
    ASSERT_EQ(14u, id.size());
    EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789"));
    std::vector<WireMessage> games = Games();
    ASSERT_EQ(1u, games.size());
    EXPECT_EQ((std::vector<std::string>{id, "testplis", "4", "1"}), games[0].params);

    // Teams in order, each followed by its players (name, 1 human, 2 computer).
    TestClient other;
    Open(other);
    const struct {
        std::string id;
        std::vector<std::vector<std::string>> replies;
    } statusCases[] = {
        {id, {{"Nous"}, {"Sud", "1"}, {"Nord", "2"}, {"Eux"}, {"Est", "2"}, {"Ouest", "2"}}},
        {id + " ", {}},
        {"00000000000000", {}},
    };
    for (const auto& t : statusCases) {
        ASSERT_TRUE(other.Send(400, {t.id}));
        ASSERT_TRUE(other.ReceiveUntil(401, m, 2000));
        std::vector<std::vector<std::string>> replies;
        while (other.Receive(m, 2000) && m.type != 404)
            replies.push_back(m.params);
        EXPECT_EQ(t.replies, replies) << "status of \"" << t.id << "\"";
    }
}

TEST_F(ServerPlay, CreateRefusesGamesThatCannotPlay) {
    TestClient c;
    Open(c);
    // Not offered, listed without a script file, a path in place of a name, a
    // program that does not compile, no seat 0 for the player.
    for (const char* name : {"nope", "missing", "../fr/testplis", "broken", "noseat", ""}) {
        WireMessage reply;
        ASSERT_TRUE(c.Send(300, {name, "Moi"}));
        ASSERT_TRUE(c.ReceiveUntil(301, reply, 5000)) << name;
        EXPECT_EQ(0, reply.Int(0)) << name;
        // Nothing of a table follows a refusal: the next reply is the list's.
        ASSERT_TRUE(c.Send(200));
        ASSERT_TRUE(c.Receive(reply, 5000));
        EXPECT_EQ(201, reply.type) << name;
        ASSERT_TRUE(c.ReceiveUntil(203, reply, 5000));
    }
    EXPECT_TRUE(Games().empty());
    EXPECT_FALSE(c.CreateGame("testplis", "Moi").empty());
}

TEST_F(ServerPlay, OneHumanPlaysWholeGameAgainstComputers) {
    struct Case {
        const char* name;
        bool ackAtOnce;
        bool pickOwnCard;
    };
    const Case cases[] = {
        {"acknowledging at once, playing the proposals", true, false},
        {"acknowledging after each move's duration", false, false},
        {"playing cards of its own choosing", true, true},
    };
    for (const Case& t : cases) {
        TestClient c;
        Open(c);
        ASSERT_FALSE(c.CreateGame("testplis", "Moi").empty()) << t.name;
        ASSERT_TRUE(c.Start());
        Watch w;
        BotOptions o;
        o.ackAtOnce = t.ackAtOnce;
        o.durationScale = 0.02;
        o.pickOwnCard = t.pickOwnCard;
        PlayReport r = c.Play(Watching(w, o));
        ExpectWholeGame(r, w, t.name);
        EXPECT_EQ(2, r.dialogs) << t.name;
        EXPECT_GT(r.proposals, 0) << t.name;
        EXPECT_EQ(1, w.playerCounts) << t.name;
        // The last human left: the game is gone.
        EXPECT_TRUE(Games().empty()) << t.name;
    }
}

TEST_F(ServerPlay, TwoHumansPlayOneGame) {
    TestClient a;
    TestClient b;
    OpenPair(a, b);
    std::vector<WireMessage> games = Games();
    ASSERT_EQ(1u, games.size());
    EXPECT_EQ("2", games[0].Text(3));

    // PLAYER_JOINED reached the first player too.
    WireMessage m;
    ASSERT_TRUE(a.ReceiveUntil(9000, m, 5000));
    EXPECT_EQ(2, m.Int(0));

    ASSERT_TRUE(a.Start());
    Watch wa;
    Watch wb;
    PlayReport ra;
    std::thread first([&] { ra = a.Play(Watching(wa)); });
    PlayReport rb = b.Play(Watching(wb));
    first.join();
    ExpectWholeGame(ra, wa, "first");
    ExpectWholeGame(rb, wb, "second");
    // The question of each deal goes to the seat that leads, seat 0.
    EXPECT_EQ(2, ra.dialogs);
    EXPECT_EQ(0, rb.dialogs);
    EXPECT_GT(rb.proposals, 0);
}

TEST_F(ServerPlay, ChatReachesEveryHumanWithSenderInPlace) {
    TestClient a;
    TestClient b;
    OpenPair(a, b);
    WireMessage m;
    ASSERT_TRUE(a.ReceiveUntil(9000, m, 5000));

    // The frame text each sender writes, and the text relayed after the name.
    const struct {
        TestClient* sender;
        const char* name;
        std::string frame;
        const char* relayed;
    } cases[] = {
        {&a, "Sud", "502|2|0|bonjour", "bonjour"},
        {&b, "Nord", "502|2|0|salut tout le monde", "salut tout le monde"},
        {&a, "Sud", "502|2|0|a|b", "a"}, // the separator splits what was sent
        {&a, "Sud", "502|2|0|", ""},     // an empty text
        {&b, "Nord", "502|2||x", ""},    // an empty kind moves the text up
        {&a, "Sud", "502|1|0", ""},
        {&a, "Sud", "502|0", ""},
    };
    for (const auto& t : cases) {
        std::string frame(4, '\0');
        uint32_t length = static_cast<uint32_t>(t.frame.size() + 1);
        for (int i = 0; i < 4; ++i)
            frame[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
        frame += t.frame;
        frame += '\0';
        ASSERT_TRUE(t.sender->SendRaw(frame));
        for (TestClient* receiver : {&a, &b}) {
            ASSERT_TRUE(receiver->ReceiveUntil(502, m, 5000)) << t.frame;
            EXPECT_EQ((std::vector<std::string>{"0", t.name, t.relayed}), m.params) << t.frame;
        }
    }
}

TEST_F(ServerPlay, ChatKeepsAwkwardSeatNamesInPlace) {
    // Seat 0 of "noms" has an empty name, seat 1 a name holding "|".
    TestClient a;
    TestClient b;
    Open(a);
    Open(b);
    ASSERT_FALSE(a.CreateGame("noms", "A").empty());
    ASSERT_TRUE(b.JoinGame(a.GameId(), 1, "B"));
    const struct {
        TestClient* sender;
        const char* text;
        std::vector<std::string> relayed;
    } cases[] = {
        {&a, "salut", {"0", " ", "salut"}},
        {&b, "bonsoir", {"0", "Le/Roi", "bonsoir"}},
        {&a, "", {"0", " ", ""}},
    };
    WireMessage m;
    for (const auto& t : cases) {
        ASSERT_TRUE(t.sender->Say(t.text));
        for (TestClient* receiver : {&a, &b}) {
            ASSERT_TRUE(receiver->ReceiveUntil(502, m, 5000)) << t.text;
            EXPECT_EQ(t.relayed, m.params) << t.text;
        }
    }
    // The seat that leaves is named in the notice, separator replaced too.
    ASSERT_TRUE(b.Leave());
    ASSERT_TRUE(a.ReceiveUntil(502, m, 5000));
    EXPECT_EQ((std::vector<std::string>{"1", "Le/Roi a quitt\xE9 la partie !"}), m.params);
}

TEST_F(ServerPlay, ComputerTakesOverWhenHumanLeavesOnItsTurn) {
    TestClient a;
    TestClient b;
    OpenPair(a, b);
    ASSERT_TRUE(a.Start());
    Watch wa;
    PlayReport ra;
    std::thread first([&] { ra = a.Play(Watching(wa)); });
    // The second player leaves as soon as it is asked to play a card.
    bool asked = false;
    BotOptions leaver;
    leaver.onMessage = [&b, &asked](const WireMessage& m) {
        if (m.type == 506) {
            asked = true;
            b.Leave();
            return false;
        }
        return true;
    };
    b.Play(leaver);
    EXPECT_TRUE(asked);
    b.WaitClosed(5000);
    first.join();
    ExpectWholeGame(ra, wa, "the player who stayed");
    ASSERT_FALSE(wa.notices.empty());
    EXPECT_EQ("Nord a quitt\xE9 la partie !", wa.notices[0].Text(1));
}

TEST_F(ServerPlay, HumanLeavingDuringAnimationDoesNotStopGame) {
    TestClient a;
    TestClient b;
    OpenPair(a, b);
    ASSERT_TRUE(a.Start());
    Watch wa;
    PlayReport ra;
    std::thread first([&] { ra = a.Play(Watching(wa)); });
    // The second player acknowledges 10 of the 16 cards of the deal, then
    // leaves with the others still animating on its screen.
    int seen = 0;
    BotOptions leaver;
    leaver.shouldAnswer = [&seen](const WireMessage& m) { return m.type != 501 || ++seen <= 10; };
    leaver.onMessage = [&b, &seen](const WireMessage& m) {
        if (m.type == 501 && seen == 15) {
            b.Leave();
            return false;
        }
        return true;
    };
    b.Play(leaver);
    b.WaitClosed(5000);
    first.join();
    ExpectWholeGame(ra, wa, "the player who stayed");
}

TEST_F(ServerPlay, DestroyEndsGameForEverySeatedConnection) {
    TestClient a;
    TestClient b;
    OpenPair(a, b);
    ASSERT_TRUE(a.Start());
    Watch wa;
    Watch wb;
    BotOptions destroyer;
    destroyer.onMessage = [&a, n = 0](const WireMessage& m) mutable {
        if (m.type == 501 && ++n == 30) a.Send(700);
        return true;
    };
    BotOptions stayer;
    stayer.leaveAtEnd = false;
    PlayReport ra;
    std::thread first([&] { ra = a.Play(Watching(wa, destroyer)); });
    PlayReport rb = b.Play(Watching(wb, stayer));
    first.join();
    EXPECT_TRUE(ra.ended);
    EXPECT_TRUE(rb.ended);
    for (const Watch* w : {&wa, &wb}) {
        ASSERT_FALSE(w->notices.empty());
        EXPECT_EQ("Server end game !!!", w->notices.back().Text(1));
    }
    EXPECT_TRUE(Games().empty());

    // The other connection has no game any more: its game requests do
    // nothing, and it goes on being served.
    for (int code : {500, 503, 5005, 502, 305, 700})
        ASSERT_TRUE(b.Send(code, {"2", "1", "3"}));
    EXPECT_TRUE(b.ListGames().empty());
    EXPECT_FALSE(b.CreateGame("testplis", "B").empty());
    EXPECT_EQ(1u, Games().size());
}

TEST_F(ServerPlay, QuitStopsServer) {
    TestClient c;
    Open(c);
    ASSERT_FALSE(c.CreateGame("testplis", "Moi").empty());
    WireMessage m;
    ASSERT_TRUE(c.Send(800));
    ASSERT_TRUE(c.ReceiveUntil(800, m, 5000));
    EXPECT_EQ((std::vector<std::string>{"0"}), m.params);
    EXPECT_TRUE(c.WaitClosed(5000));
    // The listener sees the stop when its next accept returns.
    TestClient wake;
    wake.Connect(server->Host(), kPort, 1000);
    EXPECT_EQ(0, server->Wait(10000));
}

// The client connects once more as soon as it has read the QUIT answer, to
// wake the listener. However soon that connection comes, even while the two
// humans of a game are leaving it, it finds the server stopping: it is not
// served, and the server ends without any other connection.
TEST(ServerQuit, TheConnectionAfterTheAnswerIsNotServedAndEndsTheServer) {
    std::string fixtures = MELVORN_FIXTURE_DIR;
    for (int round = 0; round < 10; ++round) {
        ServerProcess server({{"testplis", fixtures + "/testplis.pl"}}, {"testplis"});
        ASSERT_TRUE(server.Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN)) << server.Error();
        TestClient a;
        TestClient b;
        TestClient quitting;
        ASSERT_TRUE(a.Connect(server.Host(), kPort, 5000));
        ASSERT_TRUE(b.Connect(server.Host(), kPort, 5000));
        ASSERT_TRUE(quitting.Connect(server.Host(), kPort, 5000));
        ASSERT_FALSE(a.CreateGame("testplis", "A").empty());
        ASSERT_TRUE(b.JoinGame(a.GameId(), 2, "B"));
        ASSERT_TRUE(a.Start());
        a.Close();
        b.Close();
        ASSERT_TRUE(quitting.Send(800));
        WireMessage answer;
        ASSERT_TRUE(quitting.ReceiveUntil(800, answer, 5000)) << "round " << round;
        // A listener that saw the stop at once is closed already: nothing to wake.
        TestClient next;
        if (next.Connect(server.Host(), kPort, 200)) {
            next.Send(100);
            WireMessage reply;
            EXPECT_FALSE(next.Receive(reply, 5000)) << "round " << round << ": served with " << reply.type;
            EXPECT_FALSE(next.IsOpen()) << "round " << round;
        }
        ASSERT_EQ(0, server.Wait(5000)) << "round " << round;
    }
}

TEST_F(ServerPlay, StrayAndRepeatedMoveEndsAreHarmless) {
    TestClient a;
    TestClient b;
    OpenPair(a, b);
    // Acknowledgements of nothing, before the game starts.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(a.Send(503));
    ASSERT_TRUE(a.Start());
    // The first player acknowledges every move twice; the second one only
    // after each move's duration, so the game must wait for it.
    BotOptions twice;
    twice.onMessage = [&a](const WireMessage& m) {
        if (m.type == 501) a.Send(503);
        return true;
    };
    BotOptions slow;
    slow.ackAtOnce = false;
    slow.durationScale = 0.02;
    Watch wa;
    Watch wb;
    PlayReport ra;
    std::thread first([&] { ra = a.Play(Watching(wa, twice)); });
    PlayReport rb = b.Play(Watching(wb, slow));
    first.join();
    ExpectWholeGame(ra, wa, "acknowledging twice");
    ExpectWholeGame(rb, wb, "acknowledging late");
}

TEST_F(ServerPlay, LastAcknowledgementFromAnotherHumanPromptsPlayerToMove) {
    // Seat 0 acknowledges at once and only plays when a card is proposed to
    // it; seat 2's acknowledgements come last, after each move's duration.
    TestClient a;
    TestClient b;
    OpenPair(a, b);
    ASSERT_TRUE(a.Start());
    BotOptions slow;
    slow.ackAtOnce = false;
    slow.durationScale = 0.05;
    Watch wa;
    Watch wb;
    PlayReport ra;
    std::thread first([&] { ra = a.Play(Watching(wa)); });
    PlayReport rb = b.Play(Watching(wb, slow));
    first.join();
    ExpectWholeGame(ra, wa, "quick");
    ExpectWholeGame(rb, wb, "slow");
}

TEST_F(ServerPlay, DialogAnswersWithoutOpenDialogChangeNothing) {
    TestClient a;
    TestClient b;
    OpenPair(a, b);
    ASSERT_TRUE(a.Send(5005, {"1"})); // before the game starts
    ASSERT_TRUE(a.Start());
    // The second player answers a dialog it was never shown at every turn.
    BotOptions stray;
    stray.onMessage = [&b](const WireMessage& m) {
        if (m.type == 9002) b.Send(5005, {"2"});
        return true;
    };
    Watch wa;
    Watch wb;
    PlayReport ra;
    std::thread first([&] { ra = a.Play(Watching(wa)); });
    PlayReport rb = b.Play(Watching(wb, stray));
    first.join();
    ExpectWholeGame(ra, wa, "first");
    ExpectWholeGame(rb, wb, "answering stray dialogs");
    EXPECT_EQ(2, ra.dialogs);
}

TEST_F(ServerPlay, RepeatedStartDealsOnce) {
    TestClient c;
    Open(c);
    ASSERT_FALSE(c.CreateGame("testplis", "Moi").empty());
    ASSERT_TRUE(c.Start());
    ASSERT_TRUE(c.Send(305));
    ASSERT_TRUE(c.Start());
    Watch w;
    PlayReport r = c.Play(Watching(w));
    ExpectWholeGame(r, w, "started three times");
    EXPECT_EQ(1, w.playerCounts);
}

TEST_F(ServerPlay, JoinLeavesPreviousGameAndRefusesOwnGame) {
    TestClient a;
    TestClient b;
    Open(a);
    Open(b);
    std::string first = a.CreateGame("testplis", "A");
    std::string second = b.CreateGame("testplis", "B");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(2u, Games().size());

    // Joining the first game leaves the second, whose last human it was.
    ASSERT_TRUE(b.JoinGame(first, 2, "B"));
    std::vector<WireMessage> games = Games();
    ASSERT_EQ(1u, games.size());
    EXPECT_EQ(first, games[0].Text(0));
    EXPECT_EQ("2", games[0].Text(3));

    // A second seat in the game a connection already sits in is refused.
    EXPECT_FALSE(b.JoinGame(first, 1, "B"));
    EXPECT_FALSE(a.JoinGame(first, 3, "A"));
    games = Games();
    ASSERT_EQ(1u, games.size());
    EXPECT_EQ("2", games[0].Text(3));

    // Refusals of the request itself: no such game, no such seat, a human's seat.
    TestClient c;
    Open(c);
    EXPECT_FALSE(c.JoinGame(first + " ", 1, "C"));
    EXPECT_FALSE(c.JoinGame(first, 4, "C"));
    EXPECT_FALSE(c.JoinGame(first, -1, "C"));
    EXPECT_FALSE(c.JoinGame(first, 0, "C"));
    EXPECT_TRUE(c.JoinGame(first, 1, "C"));
}

TEST_F(ServerPlay, PeerThatStopsReadingIsDropped) {
    TestClient a;
    TestClient b;
    b.SetReceiveBuffer(4096);
    OpenPair(a, b);
    // b reads nothing from now on. a's chat goes to both, until the server
    // gives up on b and a sees it leave.
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::string line(1500, 'x');
        for (int i = 0; i < 20000 && !stop; ++i)
            a.Say(line);
    });
    WireMessage m;
    bool left = false;
    while (!left && a.Receive(m, 30000)) {
        left = m.type == 502 && m.Int(0) == 1;
    }
    stop = true;
    flood.join();
    ASSERT_TRUE(left);
    EXPECT_EQ("Nord a quitt\xE9 la partie !", m.Text(1));
    EXPECT_TRUE(b.WaitClosed(10000));

    ASSERT_TRUE(a.Start());
    Watch w;
    PlayReport r = a.Play(Watching(w));
    ExpectWholeGame(r, w, "the player who kept reading");
}

TEST_F(ServerPlay, HundredClientsPlayHundredGamesAtOnce) {
    constexpr int kClients = 100;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<TestClient>());
        Open(*clients.back());
        ASSERT_FALSE(clients.back()->CreateGame("testplis", "Moi").empty()) << i;
    }
    ASSERT_EQ(static_cast<size_t>(kClients), Games().size());
    std::atomic<int> whole{0};
    std::vector<std::thread> threads;
    for (auto& client : clients) {
        threads.emplace_back([&whole, c = client.get()] {
            c->Start();
            Watch w;
            PlayReport r = c->Play(Watching(w));
            if (r.ended && w.moves == kGameMoves && w.lastScoreTotal == kGamePoints) ++whole;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(kClients, whole.load());
    EXPECT_TRUE(Games().empty());
}

} // namespace
