// Dealing, cutting, shuffling and moving cards: the table after each call and
// the MOVE_CARD messages (card id, container, position, duration, visible,
// chain) the seated human receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "TableHarness.h"

namespace {

constexpr int kDeck = 0;
constexpr int kPot = 5;

std::vector<int> Range(int from, int to) {
    std::vector<int> ids(to - from + 1);
    std::iota(ids.begin(), ids.end(), from);
    return ids;
}

// A seated human at seat 0 with the join messages already read.
struct Seated : Table {
    Seated() {
        EXPECT_EQ(Join(0), 0);
        Take();
    }
    int Chain() {
        // The chain a mover's messages carry is the counter after its raise.
        return game->GetBreakCounter();
    }
};

bool SortedDownward(const Container* c) {
    for (int i = 1; i < c->GetNbCard(); i++)
        if (CompareCards(c->GetCard(i - 1), c->GetCard(i)) < 0) return false;
    return true;
}

} // namespace

TEST(Cards, DealSortedPasses) {
    Seated t;
    int chainBefore = t.Chain();
    EXPECT_EQ(t.Call(kDeal, {kDeck, 2, 1, 4, 2, 1, 1}), 1);
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 16u);
    for (const Received& m : got) {
        ASSERT_EQ(m.type, 501);
        ASSERT_EQ(m.params.size(), 6u);
        EXPECT_EQ(m.params[3], "300");
        // Face up for the person at seat 0 in its own hand only.
        EXPECT_EQ(m.params[4], m.params[1] == "1" ? "1" : "0");
        EXPECT_EQ(std::stoi(m.params[5]), chainBefore + 1);
    }
    // Two cards from the top to hands 1, 2, 3, 4, then again.
    const char* containers[] = {"1", "1", "2", "2", "3", "3", "4", "4"};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(got[i].params[1], containers[i % 8]) << i;
    EXPECT_EQ(got[0].params[0], "31");
    EXPECT_EQ(t.game->GetContainer(kDeck)->GetNbCard(), 16);
    for (int hand = 1; hand <= 4; hand++) {
        EXPECT_EQ(t.game->GetContainer(hand)->GetNbCard(), 4);
        EXPECT_TRUE(SortedDownward(t.game->GetContainer(hand))) << hand;
        EXPECT_EQ(t.game->GetContainer(hand)->GetCard(0)->GetVisible(), 1);
    }
    // Each message's position is where its card went at that moment: the
    // second card of a pass (lower) goes above the first.
    EXPECT_EQ(got[0].params[2], "0");
    EXPECT_EQ(got[1].params[2], "1");
    EXPECT_EQ(t.game->pendingMoves, 16);
}

TEST(Cards, DealStartsAtTheStartContainer) {
    Seated t;
    EXPECT_EQ(t.Call(kDealNoSort, {kDeck, 3, 1, 4, 1, 0, 2}), 1);
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 12u);
    const char* order = "222333444111";
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(got[i].params[1], std::string(1, order[i])) << i;
    // Without sorting each card goes on top.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(got[i].params[2], std::to_string(i));
    EXPECT_EQ(t.Ids(2), (std::vector<int>{31, 30, 29}));
}

TEST(Cards, DealRefusals) {
    struct {
        std::vector<int> args;
        int chainRaise;
    } cases[] = {
        {{9, 1, 1, 4, 1, 1, 1}, 0},                       // no such source
        {{kDeck, 1, 9, 1, 1, 1, 9}, 0},                   // no such destination
        {{kDeck, 1, 1, 4, 1, 1, 9}, 0},                   // no such start
        {{kDeck, 1, 3, 4, 1, 1, 3}, 0},                   // the range runs past the containers
        {{kDeck, 1, 1, 3, 1, 1, 5}, 0},                   // a start outside the dealt range
        {{kDeck, 1, 2, 2, 1, 1, 1}, 0},                   // a start below the dealt range
        {{kDeck, 1, 1, 2147483647, 1, 1, 1}, 0},          // a range that overflows
        {{kDeck, 33, 1, 1, 1, 1, 1}, 1},                  // more cards than the source holds
        {{kDeck, -1, 1, 1, -1, 1, 1}, 1},                 // negative counts
        {{kDeck, 65536, 1, 1, 65536, 1, 1}, 1},           // a count that overflows
        {{kDeck, 2147483647, 1, 2, 2147483647, 1, 1}, 1}, // and in 64 bits too
    };
    for (auto& c : cases) {
        Seated t;
        int before = t.Chain();
        EXPECT_EQ(t.Call(kDeal, c.args), 0) << c.args[1];
        EXPECT_EQ(t.Call(kDealNoSort, c.args), 0) << c.args[1];
        EXPECT_EQ(t.Ids(kDeck), Range(0, 31));
        EXPECT_EQ(t.Take().size(), 0u);
        EXPECT_EQ(t.Chain(), before + 2 * c.chainRaise);
    }
    // After a refused deal the next mover's chain is two above the last one.
    Seated t;
    t.Call(kMoveCard, {kDeck, -1, -1, 1, 0, 1});
    int last = std::stoi(t.Take()[0].params[5]);
    t.Call(kDeal, {kDeck, 33, 1, 1, 1, 1, 1});
    t.Call(kMoveCard, {kDeck, -1, -1, 1, 0, 1});
    EXPECT_EQ(std::stoi(t.Take()[0].params[5]), last + 2);
}

TEST(Cards, Cut) {
    for (uint32_t seed = 1; seed <= 40; seed++) {
        Seated t;
        t.game->SeedRandom(seed);
        t.game->breakCounter = 9;
        EXPECT_EQ(t.Call(kCoupe, {kDeck}), 1);
        EXPECT_EQ(t.Take().size(), 0u);
        EXPECT_EQ(t.game->GetBreakCounter(), 1);
        std::vector<int> ids = t.Ids(kDeck);
        // The first c cards went, in order, on top of the others.
        int c = ids[0];
        EXPECT_GE(c, 12);
        EXPECT_LE(c, 19);
        std::vector<int> expected = Range(c, 31), bottom = Range(0, c - 1);
        expected.insert(expected.end(), bottom.begin(), bottom.end());
        EXPECT_EQ(ids, expected);
    }
    Seated t;
    t.Call(kMoveCard, {kDeck, 0, 2, 1, 0, 1});
    t.game->breakCounter = 9;
    EXPECT_EQ(t.Call(kCoupe, {1}), 1); // 3 cards: nothing to draw from
    EXPECT_EQ(t.Ids(1), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.game->GetBreakCounter(), 1);
    EXPECT_EQ(t.Call(kCoupe, {9}), 0);
}

TEST(Cards, MixTellsAndShuffles) {
    Seated t;
    t.game->SeedRandom(5);
    t.game->breakCounter = 9;
    EXPECT_EQ(t.Call(kMix, {kDeck}), 1);
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 504);
    EXPECT_EQ(Joined(got[0]), "0");
    EXPECT_EQ(t.game->GetBreakCounter(), 1);
    std::vector<int> ids = t.Ids(kDeck);
    EXPECT_NE(ids, Range(0, 31));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, Range(0, 31));

    Seated again;
    again.game->SeedRandom(5);
    again.Call(kMix, {kDeck});
    EXPECT_EQ(again.Ids(kDeck), t.Ids(kDeck));
    EXPECT_EQ(t.Call(kMix, {9}), 0);
    EXPECT_EQ(t.Take().size(), 0u);
}

TEST(Cards, MoveCardClamping) {
    struct {
        const char* what;
        std::vector<int> args; // src, first, last, dst, position, visible
        std::vector<int> src, dst;
        std::vector<std::string> messages; // "id,container,position" of each move
    } cases[] = {
        {"top card", {kDeck, -1, -1, 1, 0, 1}, Range(0, 30), {31}, {"31,1,0"}},
        {"swapped bounds", {kDeck, 5, 2, 1, 0, 1}, {}, {2, 3, 4, 5}, {"2,1,0", "3,1,1", "4,1,2", "5,1,3"}},
        {"bounds beyond the cards", {kDeck, 40, -9, 1, 0, 1}, Range(1, 31), {0}, {"0,1,0"}},
        {"no such containers", {8, 0, 0, 9, 0, 1}, {}, {}, {"0,0,0"}},
    };
    for (auto& c : cases) {
        Seated t;
        EXPECT_EQ(t.Call(kMoveCard, c.args), 0) << c.what;
        std::vector<Received> got = t.Take();
        ASSERT_EQ(got.size(), c.messages.size()) << c.what;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].params[0] + "," + got[i].params[1] + "," + got[i].params[2], c.messages[i])
                << c.what;
            EXPECT_EQ(got[i].params[3], "800");
        }
        if (!c.dst.empty()) {
            EXPECT_EQ(t.Ids(1), c.dst) << c.what;
        }
        if (!c.src.empty()) {
            EXPECT_EQ(t.Ids(kDeck), c.src) << c.what;
        }
    }
}

TEST(Cards, MoveCardPositions) {
    Seated t;
    // Into an empty container at -1: sent as -1, placed at 0; the next card of
    // the call goes to 0, under it.
    t.Call(kMoveCardFast, {kDeck, 0, 1, kPot, -1, 1});
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].params[2], "-1");
    EXPECT_EQ(got[1].params[2], "0");
    EXPECT_EQ(got[0].params[3], "300");
    EXPECT_EQ(t.Ids(kPot), (std::vector<int>{1, 0}));
    // A position equal to the card count goes to the bottom.
    t.Call(kMoveCard, {kDeck, 0, 0, kPot, 2, 1});
    EXPECT_EQ(t.Take()[0].params[2], "0");
    EXPECT_EQ(t.Ids(kPot), (std::vector<int>{2, 1, 0}));
    // -1 puts the card under the top card.
    t.Call(kMoveCard, {kDeck, 0, 0, kPot, -1, 1});
    EXPECT_EQ(t.Take()[0].params[2], "2");
    EXPECT_EQ(t.Ids(kPot), (std::vector<int>{2, 1, 3, 0}));
}

TEST(Cards, MoveCardTurnsOver) {
    Seated t;
    t.Call(kMoveCard, {kDeck, 0, 2, 1, 0, 0});
    t.game->GetContainer(1)->GetCard(1)->SetVisible(1);
    t.Take();
    // -1 turns the call's cards by the first one's flag: all face up.
    t.Call(kMoveCard, {1, 0, 2, kPot, 0, -1});
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 3u);
    for (const Received& m : got)
        EXPECT_EQ(m.params[4], "1");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(t.game->GetContainer(kPot)->GetCard(i)->GetVisible(), 1);
}

TEST(Cards, BreakJoinsTwoCalls) {
    Seated t;
    t.Call(kMoveCard, {kDeck, -1, -1, 1, 0, 1});
    t.Call(kBreak);
    t.Call(kMoveCard, {kDeck, -1, -1, 2, 0, 1});
    t.Call(kMoveCard, {kDeck, -1, -1, 3, 0, 1});
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].params[5], got[1].params[5]);
    EXPECT_EQ(std::stoi(got[2].params[5]), std::stoi(got[1].params[5]) + 1);
    // The counter wraps from 65535 to 1.
    t.game->breakCounter = 65535;
    t.Call(kMoveCard, {kDeck, -1, -1, 1, 0, 1});
    EXPECT_EQ(t.Take()[0].params[5], "1");
}

TEST(Cards, MovesWithinOneContainer) {
    // One card of the deck ids 0..7 (the rest moved away) to a position of the
    // same container: it goes where the position pointed before it left, and
    // the message says where it is.
    struct {
        int from, position;
        std::vector<int> ids;
        int sent;
    } cases[] = {
        {0, 5, {1, 2, 3, 4, 0, 5, 6, 7}, 4},  {6, 2, {0, 1, 6, 2, 3, 4, 5, 7}, 2},
        {3, -1, {0, 1, 2, 4, 5, 6, 3, 7}, 6}, {7, 8, {7, 0, 1, 2, 3, 4, 5, 6}, 0},
        {2, 2, {0, 1, 2, 3, 4, 5, 6, 7}, 2},  {7, 7, {0, 1, 2, 3, 4, 5, 6, 7}, 7},
    };
    for (auto& c : cases) {
        Seated t;
        t.Call(kMoveCardFast, {kDeck, 8, 31, kPot, 0, 0});
        t.Take();
        t.Call(kMoveCard, {kDeck, c.from, c.from, kDeck, c.position, 0});
        std::vector<Received> got = t.Take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].params[0], std::to_string(c.from));
        EXPECT_EQ(got[0].params[2], std::to_string(c.sent)) << c.from << "->" << c.position;
        EXPECT_EQ(t.Ids(kDeck), c.ids) << c.from << "->" << c.position;
    }
    // Several cards: the ones asked for move, whatever the moves before them did.
    Seated t;
    t.Call(kMoveCardFast, {kDeck, 8, 31, kPot, 0, 0});
    t.Take();
    t.Call(kMoveCard, {kDeck, 3, 4, kDeck, 0, 0});
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].params[0], "3");
    EXPECT_EQ(got[1].params[0], "4");
    EXPECT_EQ(t.Ids(kDeck), (std::vector<int>{3, 4, 0, 1, 2, 5, 6, 7}));
    // A deal from a container into itself keeps every card once.
    t.Call(kDealNoSort, {kDeck, 2, kDeck, 1, 1, 0, kDeck});
    got = t.Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].params[2], "7");
    std::vector<int> ids = t.Ids(kDeck);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, Range(0, 7));
}

TEST(Cards, MoveCardSort) {
    Seated t;
    // Hearts 7 and 9 (ids 0, 2) then the 8 (id 1) into hand 1, each to its place.
    t.Call(kMoveCardSort, {kDeck, 2, 2, 1, 1});
    t.Call(kMoveCardSort, {kDeck, 0, 0, 1, 1});
    t.Call(kMoveCardSort, {kDeck, 0, 0, 1, 1});
    EXPECT_EQ(t.Ids(1), (std::vector<int>{2, 1, 0}));
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].params[2], "1");
    EXPECT_EQ(got[2].params[3], "800");
    // Sorting a container into itself leaves a sorted hand as it is.
    t.Call(kMoveCardSort, {1, 0, 2, 1, 1});
    EXPECT_EQ(t.Ids(1), (std::vector<int>{2, 1, 0}));
}

TEST(Cards, MoveSelected) {
    Seated t;
    int before = t.Chain();
    // Nothing selected: the counter rises, nothing moves.
    EXPECT_EQ(t.Call(kMoveSelectedCard, {kDeck, 1, 1}), 1);
    EXPECT_EQ(t.Chain(), before + 1);
    // An empty source: neither.
    EXPECT_EQ(t.Call(kMoveSelectedCard, {1, 2, 1}), 1);
    EXPECT_EQ(t.Chain(), before + 1);
    EXPECT_EQ(t.Take().size(), 0u);

    t.game->GetContainer(kDeck)->GetCard(20)->selected = 1;
    t.game->GetContainer(kDeck)->GetCard(3)->selected = 1;
    EXPECT_EQ(t.Call(kMoveSelectedCard, {kDeck, 9, 1}), 1); // 9 is no container: 0
    EXPECT_EQ(t.Ids(kDeck).back(), 20);
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 2u);
    // Onto the top of its own container: the last place.
    EXPECT_EQ(Joined(got[0]), "3,0,31,800,1," + std::to_string(before + 2));
    EXPECT_EQ(t.Call(kGetNbCardSelected, {kDeck}), 0);

    t.game->GetContainer(kDeck)->GetCard(0)->selected = 1;
    t.game->GetContainer(kDeck)->GetCard(9)->selected = 1;
    t.Call(kMoveSelectedCardSort, {kDeck, 1, 0});
    EXPECT_EQ(t.Ids(1), (std::vector<int>{10, 0}));
}

TEST(Cards, TwoHumansCountTwoAcknowledgementsPerCard) {
    Seated t;
    ASSERT_EQ(t.Join(2), 0);
    t.Take(2);
    t.game->pendingMoves = 0;
    t.Call(kMoveCard, {kDeck, 0, 2, 1, 0, 1});
    EXPECT_EQ(t.game->pendingMoves, 6);
    EXPECT_EQ(t.Take(0).size(), 3u);
    EXPECT_EQ(t.Take(2).size(), 3u);
}
