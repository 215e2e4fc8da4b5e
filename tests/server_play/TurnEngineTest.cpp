// The turn engine in process: a game of fixtures/engine.pl with humans at
// seats 0 and 2 (one end of a socket pair each) and computers at seats 1 and
// 3. The Action program reports what it saw through rule fields and does what
// a case asks of it (see the fixture).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/NetMessage.h"
#include "server/game/Game.h"
#include "tests/server_play/GameFolder.h"
#include "tools/testclient/WireClient.h"

namespace {

class TurnEngine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = EnterGameFolder("engine");
        ASSERT_FALSE(folder.empty());
    }
    static void TearDownTestSuite() { LeaveGameFolder(folder); }

    void SetUp() override {
        game.reset(Game::Create("engine", "fr", {"engine"}));
        ASSERT_TRUE(game);
        ASSERT_TRUE(game->actionEngine.compiled && game->aiEngine.compiled);
        game->RunInit();
        ASSERT_EQ(4, game->GetNbPlayer());
        for (int seat : {0, 2}) {
            int pair[2];
            ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
            ASSERT_EQ(0, game->Join(seat, pair[0], "humain"));
            serverEnds.push_back(pair[0]);
            peers[seat].Adopt(pair[1]);
        }
        Drain(0);
        Drain(2);
    }
    void TearDown() override {
        game.reset();
        for (int s : serverEnds)
            close(s);
    }

    // The messages that reached a human seat since the last call.
    std::vector<WireMessage> Drain(int seat) {
        std::vector<WireMessage> out;
        WireMessage m;
        while (peers[seat].Receive(m, 0))
            out.push_back(m);
        return out;
    }
    static std::vector<int> Codes(const std::vector<WireMessage>& messages) {
        std::vector<int> codes;
        for (const WireMessage& m : messages)
            codes.push_back(m.type);
        return codes;
    }

    // A click as it comes from a connection.
    int Click(int seat, int clic, int container, int card) {
        CNetMessage m;
        m.SetType(500);
        m.AddParamInt(clic);
        m.AddParamInt(container);
        m.AddParamInt(card);
        return game->OnAction(&m, seat, 1);
    }
    int Answer(int seat, int button) {
        CNetMessage m;
        m.SetType(5005);
        m.AddParamInt(button);
        return game->OnDialogResult(&m, seat, 1);
    }
    void Start() {
        ASSERT_EQ(1, game->OnStart(1));
        Drain(0);
        Drain(2);
    }
    int Runs() const { return game->ruleAction.variable5; }
    void Owe(int seat0, int seat2) {
        game->pendingAcks.assign(4, 0);
        game->pendingAcks[0] = seat0;
        game->pendingAcks[2] = seat2;
        game->pendingMoves = seat0 + seat2;
    }

    static std::string folder;
    std::unique_ptr<Game> game;
    std::vector<int> serverEnds;
    WireClient peers[4];
};

std::string TurnEngine::folder;

TEST_F(TurnEngine, EventsBeforeTheStartAreIgnored) {
    EXPECT_EQ(0, Click(0, 2, 1, 0));
    EXPECT_EQ(0, Answer(0, 1));
    EXPECT_EQ(0, game->OnMoveEnd(0, 1));
    EXPECT_TRUE(Drain(0).empty());
    EXPECT_EQ(0, game->started);
}

TEST_F(TurnEngine, StartDealsOnceAndTellsWhoPlays) {
    ASSERT_EQ(1, game->OnStart(1));
    EXPECT_EQ(1, game->started);
    std::vector<WireMessage> seen = Drain(2);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(9002, seen[0].type);
    EXPECT_EQ(0, seen[0].Int(0));
    EXPECT_EQ(1, Runs());
    EXPECT_EQ(0, game->OnStart(1));
    EXPECT_EQ(1, Runs());
}

TEST_F(TurnEngine, ClickSelectsTheCardItNames) {
    Start();
    // Cards 0 and 1 lie at positions 0 and 1 of container 1.
    const struct {
        int dialogOn, action, clic, container, card;
        int seenContainer, seenCard, seenClic;
    } cases[] = {
        {0, 0, 2, 1, 1, 1, 1, 2},                                  // a card of the container: its position
        {0, 0, 4, 1, 5, -1, -1, 4},                                // a card the container does not hold
        {0, 0, 2, 4, -1, 4, -1, 2},                                // a container without a card
        {0, 0, 2, -1, 3, -1, -1, 2},                               // a card without a container
        {0, 0, 2, 9, 0, -1, -1, 2},                                // no such container
        {0, 0, 2, -1, -1, -1, -1, 2}, {1, 0, 2, 1, 1, -1, -1, -1}, // a dialog waits: nothing is selected
        {0, 10, 2, 1, 1, -1, -1, -1},                              // a phase without card choice
    };
    for (const auto& t : cases) {
        game->ruleAction.dialogOn = t.dialogOn;
        game->ruleAction.action = t.action;
        int runs = Runs();
        EXPECT_EQ(1, Click(0, t.clic, t.container, t.card));
        EXPECT_EQ(runs + 1, Runs());
        EXPECT_EQ(t.seenContainer, game->ruleAction.variable2) << t.container << "/" << t.card;
        EXPECT_EQ(t.seenCard, game->ruleAction.variable3) << t.container << "/" << t.card;
        EXPECT_EQ(t.seenClic, game->ruleAction.variable4) << t.container << "/" << t.card;
        // The step leaves no selection behind.
        EXPECT_EQ(-1, game->ruleAction.container);
        EXPECT_EQ(-1, game->ruleAction.card);
        EXPECT_EQ(-1, game->ruleAction.dialogAnswer);
    }
}

TEST_F(TurnEngine, ClickOfAnotherSeatOnlyBringsTheTurnBack) {
    Start();
    int runs = Runs();
    EXPECT_EQ(1, Click(2, 2, 3, 4));
    EXPECT_EQ(runs, Runs());
    EXPECT_EQ(0, game->ruleAction.currentPlayer);
    EXPECT_EQ(0, game->ruleAction.player);
    EXPECT_EQ(0, Click(7, 2, 1, 0)); // no such seat
    EXPECT_EQ(runs, Runs());
}

TEST_F(TurnEngine, PendingMovesHoldClicksButNotDialogAnswers) {
    Start();
    Owe(3, 0);
    int runs = Runs();
    EXPECT_EQ(0, Click(0, 2, 1, 0));
    EXPECT_TRUE(Drain(0).empty()); // not even CURRENT_PLAYER
    EXPECT_EQ(runs, Runs());

    game->ruleAction.dialogOn = 4;
    EXPECT_EQ(1, Answer(0, 2));
    EXPECT_EQ(runs + 1, Runs());
    EXPECT_EQ(2, game->ruleAction.firstPlayer); // the answer
    EXPECT_EQ(1, game->ruleAction.startPlayer); // accept
    EXPECT_EQ(3, game->pendingMoves);
}

TEST_F(TurnEngine, DialogAnswerCountsOnlyFromThePlayerToMoveWithADialogOpen) {
    Start();
    int runs = Runs();
    EXPECT_EQ(0, Answer(0, 1)); // no dialog open
    game->ruleAction.dialogOn = 3;
    EXPECT_EQ(0, Answer(2, 1)); // not its turn
    EXPECT_EQ(runs, Runs());
    EXPECT_EQ(0, game->ruleAction.accept);
    EXPECT_EQ(1, Answer(0, 1));
    EXPECT_EQ(runs + 1, Runs());
}

TEST_F(TurnEngine, AcknowledgementsAreCountedPerHumanSeat) {
    Start();
    Owe(2, 1);
    int runs = Runs();
    EXPECT_EQ(0, game->OnMoveEnd(0, 1));
    EXPECT_EQ(0, game->OnMoveEnd(0, 1));
    EXPECT_EQ(0, game->OnMoveEnd(0, 1)); // a third one of seat 0 is stray
    EXPECT_EQ(0, game->OnMoveEnd(1, 1)); // a computer seat owes nothing
    EXPECT_EQ(0, game->OnMoveEnd(9, 1));
    EXPECT_EQ(1, game->pendingMoves);
    EXPECT_EQ(runs, Runs());
    EXPECT_EQ(1, game->OnMoveEnd(2, 1));
    EXPECT_EQ(0, game->pendingMoves);
    EXPECT_EQ(runs + 1, Runs());
    EXPECT_EQ(0, game->OnMoveEnd(2, 1));
    for (int owed : game->pendingAcks)
        EXPECT_EQ(0, owed);
}

TEST_F(TurnEngine, MovesAreOwedByEveryHumanSeat) {
    Start();
    game->ruleAction.atout = 1; // the program moves one card
    EXPECT_EQ(1, Click(0, 2, -1, -1));
    EXPECT_EQ(2, game->pendingMoves);
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0}), game->pendingAcks);
    std::vector<int> codes = Codes(Drain(2));
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), 501));
}

TEST_F(TurnEngine, LastAcknowledgementFromAnotherHumanGivesThePlayerToMoveItsCard) {
    Start();
    game->ruleAction.action = 1;
    game->ruleAction.variable1 = 1; // the AI program chooses position 1: card 1
    Owe(0, 1);
    EXPECT_EQ(1, game->OnMoveEnd(2, 1));
    std::vector<WireMessage> first = Drain(0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(506, first.back().type);
    EXPECT_EQ(1, first.back().Int(0));
    EXPECT_EQ(1, game->ruleAction.action);
    std::vector<int> other = Codes(Drain(2));
    EXPECT_EQ(0, std::count(other.begin(), other.end(), 506));
}

TEST_F(TurnEngine, ProposalNamesOnlyACardOfTheSeatsHand) {
    Start();
    game->ruleAction.action = 1;
    game->ruleAction.variable1 = 5; // no card at position 5 of the hand
    EXPECT_EQ(1, Click(0, 2, -1, -1));
    std::vector<int> codes = Codes(Drain(0));
    EXPECT_EQ(0, std::count(codes.begin(), codes.end(), 506));
}

TEST_F(TurnEngine, AcceptAdvancesTheTurnAndComputersPlayInARow) {
    // Seats 0 and 2 are human, 1 and 3 computers; every run accepts when asked.
    const struct {
        int player, count, accept, passTo, seat;
        int player2, count2, runs;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 1},  // nothing accepted: the seat keeps the turn
        {0, 4, 1, 0, 0, 0, 4, 1},  // count at the number of seats: no advance
        {3, 0, 1, 0, -1, 0, 1, 1}, // after the last seat comes seat 0
        {0, 0, 1, 0, 0, 2, 2, 2},  // seat 1, a computer, plays at once
        {0, 0, 0, 3, 0, 2, 0, 1},  // the program passes the turn to seat 2
    };
    for (const auto& t : cases) {
        Start();
        RuleAction& ra = game->ruleAction;
        ra.player = t.player;
        ra.count = t.count;
        ra.scoreOn = t.accept;
        ra.mainPlayer = t.passTo;
        int runs = Runs();
        if (t.seat == -1) {
            ra.type = 2;
            EXPECT_EQ(1, game->Go(nullptr, -1, 1));
        } else {
            EXPECT_EQ(1, Click(t.seat, 2, -1, -1));
        }
        EXPECT_EQ(t.player2, ra.player) << t.player << "/" << t.count;
        EXPECT_EQ(t.player2, ra.currentPlayer) << t.player << "/" << t.count;
        EXPECT_EQ(t.count2, ra.count) << t.player << "/" << t.count;
        EXPECT_EQ(t.runs, Runs() - runs) << t.player << "/" << t.count;
        EXPECT_EQ(0, ra.accept);
        SetUp();
    }
}

TEST_F(TurnEngine, ComputersPassingTheTurnForEverStopAtALimit) {
    Start();
    // Seats 1 and 3 hand the turn to each other without moving a card.
    game->ruleAction.bestPlayer = 1;
    game->ruleAction.player = 1;
    game->ruleAction.type = 2;
    int runs = Runs();
    // Every step tells the humans whose turn it is: they keep reading.
    std::atomic<bool> stop{false};
    std::thread readers([&] {
        WireMessage m;
        while (!stop) {
            peers[0].Receive(m, 1);
            peers[2].Receive(m, 1);
        }
    });
    EXPECT_EQ(1, game->Go(nullptr, -1, 1));
    stop = true;
    readers.join();
    EXPECT_GT(Runs() - runs, 100);
    // The server goes on: the next event is handled.
    game->ruleAction.bestPlayer = 0;
    game->ruleAction.player = 0;
    EXPECT_EQ(1, Click(0, 2, -1, -1));
}

TEST_F(TurnEngine, EndOfDealDealsAgainAndEndOfGameEndsIt) {
    Start();
    game->ruleAction.contrat = 1;
    game->ruleAction.action = 5;
    EXPECT_EQ(1, Click(0, 2, -1, -1));
    EXPECT_EQ(8, game->ruleAction.action); // a new deal reset the record
    EXPECT_EQ(0, game->ruleAction.endGame);
    std::vector<int> codes = Codes(Drain(2));
    EXPECT_EQ(2, std::count(codes.begin(), codes.end(), 9002));

    game->ruleAction.contrat = 2;
    EXPECT_EQ(1, Click(0, 2, -1, -1));
    for (int seat : {0, 2}) {
        std::vector<WireMessage> seen = Drain(seat);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(9003, seen.back().type);
        EXPECT_EQ((std::vector<std::string>{"0"}), seen.back().params);
    }
    // The game waits for its humans to leave: nothing runs any more.
    int runs = Runs();
    Owe(1, 0);
    EXPECT_EQ(0, game->OnMoveEnd(0, 1));
    EXPECT_EQ(0, Click(0, 2, -1, -1));
    EXPECT_EQ(runs, Runs());
    EXPECT_TRUE(Drain(0).empty());
}

TEST_F(TurnEngine, NewDealKeepsAcknowledgementsStillOnTheirWay) {
    Start();
    // Two moves are still animating when a dialog answer ends the deal.
    Owe(2, 0);
    game->ruleAction.dialogOn = 1;
    game->ruleAction.contrat = 1;
    EXPECT_EQ(1, Answer(0, 1));
    EXPECT_EQ(8, game->ruleAction.action);
    EXPECT_EQ(2, game->pendingMoves);
    int runs = Runs();
    EXPECT_EQ(0, game->OnMoveEnd(0, 1));
    EXPECT_EQ(1, game->OnMoveEnd(0, 1));
    EXPECT_EQ(runs + 1, Runs());
    EXPECT_EQ(0, game->pendingMoves);
}

TEST_F(TurnEngine, PlayAIExchangesTheRuleFields) {
    Start();
    RuleAction& ra = game->ruleAction;
    ra.action = 6;
    ra.player = 3;
    ra.atout = 2;
    ra.count = 3;
    ra.playValue = 7;
    ra.variable1 = 1;
    ra.variable4 = 44;
    game->ruleAI.resultdialog = 9;
    EXPECT_EQ(1, game->PlayAI());
    EXPECT_EQ(6, game->ruleAI.mode);
    EXPECT_EQ(3, game->ruleAI.player);
    EXPECT_EQ(2, game->ruleAI.atout);
    EXPECT_EQ(3, game->ruleAI.count);
    EXPECT_EQ(7, game->ruleAI.playValue);
    EXPECT_EQ(9, game->ruleAI.resultdialog);
    EXPECT_EQ(1, ra.card);      // ruleAI.result
    EXPECT_EQ(4, ra.container); // ruleAI.container: seat 3's hand
    EXPECT_EQ(2, ra.clic);
    EXPECT_EQ(0, ra.dialogAnswer);
    EXPECT_EQ(44, ra.variable4);
}

TEST_F(TurnEngine, SeatLeftOnItsTurnOrOwingMovesLetsPlayGoOn) {
    Start();
    // Seat 2 leaves on its own turn: the computer now there plays.
    game->ruleAction.player = 2;
    int runs = Runs();
    game->PlayerLeave(2);
    game->OnSeatLeft(2, 1);
    EXPECT_EQ(runs + 1, Runs());

    // Seat 0 held the game up with moves to acknowledge: its debt goes with it.
    SetUp();
    Start();
    Owe(0, 3);
    game->ruleAction.player = 0;
    runs = Runs();
    game->PlayerLeave(2);
    game->OnSeatLeft(2, 1);
    EXPECT_EQ(0, game->pendingMoves);
    EXPECT_EQ(runs + 1, Runs());
}

} // namespace
