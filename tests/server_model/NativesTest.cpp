// The natives, driven through the fixture script's Action program: results,
// effects on the table and the exact messages a seated human receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "TableHarness.h"

namespace {

// The deck of natives.pl: ids 0..31 bottom first, group id / 8, value id % 8 + 1.
constexpr int kDeck = 0;

// One call of the fixture script: the operation, its arguments and the result it must give.
struct Case {
    int op;
    std::vector<int> args;
    int expected;
};

// Runs the rows in order on the same table, so the effect of one row is still there for the next.
// A failure prints the operation and arguments, and the remaining rows still run.
void RunCases(Table& t, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string args;
        for (int a : c.args)
            args += std::to_string(a) + " ";
        EXPECT_EQ(t.Call(c.op, c.args), c.expected) << "op " << c.op << " args " << args;
    }
}

} // namespace

TEST(Natives, QueriesOnTheDeck) {
    Table t;
    // Stops the test at once if the script did not compile, as every result below comes from
    // running it.
    ASSERT_TRUE(t.game->actionEngine.compiled);
    // Card 9 has group 9 / 8 = 1 and value 9 % 8 + 1 = 2; the top card, 31, has group 3 and value
    // 8. kFindCardSuit counts the places where a run of the given length fits: three cards within
    // values 1 to 8 fit in 8 - 3 + 1 = 6 ways, and none gives -1. kLogMove accepts a missing
    // container when its last argument is 3 or 4, but not when it is 1.
    RunCases(t, {
                    {kGetNbCard, {kDeck}, 32},
                    {kGetNbCard, {6}, -1}, // the number of containers
                    {kGetNbCard, {-1}, -1},
                    {kGetIdCard, {kDeck, 5}, 5},
                    {kGetIdCard, {kDeck, -1}, -1}, // -1 is not the top card here
                    {kGetIdCard, {kDeck, 32}, -1},
                    {kGetCardGroup, {kDeck, -1}, 3}, // but it is here
                    {kGetCardValue, {kDeck, -1}, 8},
                    {kGetCardGroup, {kDeck, 9}, 1},
                    {kGetCardValue, {kDeck, 9}, 2},
                    {kGetCardGroup, {kDeck, 32}, -1},
                    {kGetCardValue, {8, 0}, -1},
                    {kIsCardVisible, {kDeck, 0}, 0},
                    {kIsCardVisible, {kDeck, -1}, -1},
                    {kIsCardVisible, {9, 0}, -1},
                    {kGetNbCardGroup, {kDeck, 2}, 8},
                    {kGetNbCardGroup, {kDeck, 5}, 0},
                    {kGetNbCardGroup, {9, 2}, -1},
                    {kGetNbCardValue, {kDeck, 8}, 4},
                    {kGetNbCardValue, {-3, 8}, -1},
                    {kFindCard, {kDeck, 1, 3}, 1},
                    {kFindCard, {kDeck, 5, 1}, 0},
                    {kFindCard, {7, 1, 1}, -1},
                    {kFindCardSuit, {kDeck, 3, 1, 8, 0}, 6},
                    {kFindCardSuit, {kDeck, 33, 1, 8, 0}, -1},
                    {kFindCardSuit, {kDeck, 3, 5, 6, 0}, -1},
                    {kFindCardSuit, {9, 3, 1, 8, 0}, -1},
                    {kGetPlayerTeam, {1}, 1},
                    {kGetPlayerTeam, {2}, 0},
                    {kGetPlayerTeam, {-1}, -1},
                    {kGetPlayerTeam, {4}, -1},
                    {kGetTurn, {}, 0},
                    {kLogMove, {0, 9, 0, 3}, 1},
                    {kLogMove, {0, 9, 0, 4}, 1},
                    {kLogMove, {0, 9, 0, 1}, 0},
                    {kLogMove, {0, kDeck, 31, 1}, 1},
                    {kLogMove, {0, kDeck, 32, 2}, 0},
                    {kGetRand, {0}, 0},
                });
}

TEST(Natives, FindCardSuitRuns) {
    Table t;
    // The seven to the ten of hearts (values 1 to 4 of group 0) into hand 1.
    t.Call(kMoveCard, {kDeck, 0, 3, 1, 0, 1});
    // With values 1 to 4 in hand, runs of three start at 1 or 2, a run of four starts at 1, and
    // five cards do not fit. An upper bound of 3 leaves one run of three.
    RunCases(t, {
                    {kFindCardSuit, {1, 3, 1, 8, 0}, 2},
                    {kFindCardSuit, {1, 4, 1, 8, 0}, 1},
                    {kFindCardSuit, {1, 5, 1, 8, 0}, -1},
                    {kFindCardSuit, {1, 3, 1, 8, 1}, -1},
                    {kFindCardSuit, {1, 3, 1, 3, 0}, 1},
                    // Any bounds, answered at once.
                    {kFindCardSuit, {1, 3, -2147483647, 2147483647, 0}, 2},
                    {kFindCardSuit, {1, -5, 0, 2147483647, 0}, -1},
                });
}

TEST(Natives, Selection) {
    Table t;
    ASSERT_EQ(t.Join(0), 0);
    t.Take();
    t.Call(kMoveCard, {kDeck, 0, 3, 1, 0, 1}); // ids 0..3 into hand 1
    t.Take();
    // The result is the card's new state, so two flips give 1 and then 0. The message names seat,
    // container and card but not the state, so both messages are identical.
    EXPECT_EQ(t.Call(kFlipCardSelection, {0, 1, 2}), 1);
    EXPECT_EQ(t.Call(kFlipCardSelection, {0, 1, 2}), 0);
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 2u);
    for (const Received& r : got) {
        EXPECT_EQ(r.type, 510);
        EXPECT_EQ(Joined(r), "0,1,2");
    }

    // Not a seat, or a computer seat: the flag changes, nobody is told.
    EXPECT_EQ(t.Call(kFlipCardSelection, {7, 1, 1}), 1);
    EXPECT_EQ(t.Call(kFlipCardSelection, {1, 1, 3}), 1);
    EXPECT_EQ(t.Take().size(), 0u);
    // Card 2 was flipped back, which leaves cards 1 and 3 selected. The hand has cards 0 to 3, so
    // index 4 is out of range.
    RunCases(t, {
                    {kFlipCardSelection, {0, 1, 4}, -1},
                    {kFlipCardSelection, {0, 9, 0}, -1},
                    {kIsCardSelected, {1, 1}, 1},
                    {kIsCardSelected, {1, 0}, 0},
                    {kIsCardSelected, {1, 4}, -1},
                    {kIsCardSelected, {9, 0}, -1},
                    {kGetNbCardSelected, {1}, 2},
                    {kGetNbCardSelected, {9}, -1},
                    {kUnSelectAllCard, {0, 9}, 0},
                });
    EXPECT_EQ(t.Call(kUnSelectAllCard, {0, 1}), 1);
    got = t.Take();
    // One message goes out per card that was selected, in card order; a second call finds none and
    // sends nothing.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Joined(got[0]), "0,1,1");
    EXPECT_EQ(Joined(got[1]), "0,1,3");
    EXPECT_EQ(t.Call(kGetNbCardSelected, {1}), 0);
    EXPECT_EQ(t.Call(kUnSelectAllCard, {0, 1}), 1);
    EXPECT_EQ(t.Take().size(), 0u);
}

TEST(Natives, CutGroupsAcrossPrograms) {
    Table t;
    RuleAI* ai = t.game->GetRuleAI();
    auto askAi = [&](int player, int group) {
        ai->player = player;
        ai->atout = group;
        // Neither answer is -7, so a result left over from an earlier run cannot pass for a new
        // one.
        ai->result = -7;
        currentGame = t.game.get();
        t.game->aiEngine.RunLoop(ai);
        return ai->result;
    };
    // Setting the same group twice stores it once, and a missing seat still answers 1.
    EXPECT_EQ(t.Call(kSetPlayerCoupe, {2, 2}), 1);
    EXPECT_EQ(t.Call(kSetPlayerCoupe, {2, 2}), 1);
    EXPECT_EQ(t.Call(kSetPlayerCoupe, {9, 1}), 1);
    EXPECT_EQ(t.game->GetPlayer(2)->cutGroups, std::vector<int>{2});
    EXPECT_EQ(askAi(2, 2), 1);
    EXPECT_EQ(askAi(2, 3), 0);
    EXPECT_EQ(askAi(-1, 2), 0);
    EXPECT_EQ(t.Call(kResetPlayerCoupe), 1);
    EXPECT_EQ(askAi(2, 2), 0);
    // The AI table has the card queries too.
    ai->contrat = kDeck;
    askAi(0, 0);
    EXPECT_EQ(ai->variable5, 32);
}

TEST(Natives, RandomNumbers) {
    Table t;
    std::set<int> seen;
    // With even draws, the chance that 300 of them miss one of the six numbers is about 1 in
    // 10^23.
    for (int i = 0; i < 300; i++)
        seen.insert(t.Call(kGetRand, {6}));
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4, 5}));
    // A zero, negative or extreme divisor keeps the script going.
    EXPECT_EQ(t.Call(kGetRand, {0}), 0);
    EXPECT_EQ(t.Call(kGetRand, {1}), 0);
    // A C++ remainder takes the sign of the number divided and stays smaller in size than the
    // divisor, so -5 can give at most 4 either way.
    for (int i = 0; i < 50; i++) {
        int r = t.Call(kGetRand, {-5});
        EXPECT_TRUE(r >= -4 && r <= 4) << r;
    }
    // Dividing by a number larger in size than any draw leaves the draw as it is, so this shows
    // the generator's own range, 0 to 32767.
    int extreme = t.Call(kGetRand, {-2147483647 - 1});
    EXPECT_TRUE(extreme >= 0 && extreme <= 32767);
    // Two games seeded alike draw alike; the default seeds differ per game.
    Table a, b;
    a.game->SeedRandom(77);
    b.game->SeedRandom(77);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(a.Call(kGetRand, {1000}), b.Call(kGetRand, {1000}));
    Game x("natives", "t"), y("natives", "t");
    int same = 0;
    for (int i = 0; i < 20; i++)
        same += x.GetRandom().Next() == y.GetRandom().Next();
    // Single draws may agree by chance, so the test fails only if all 20 do.
    EXPECT_LT(same, 20);
}
