// The card-table model: containers, sorted places, shuffle, teams, players and
// dialogs, as tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/game/Container.h"
#include "server/game/Dialog.h"
#include "server/game/GameRandom.h"
#include "server/game/Team.h"

namespace {

// Cards are ordered by group first; value matters only between cards of the same group.
struct GV {
    int group;
    int value;
};

// A container holding cards (group, value), bottom first; ids from 0.
void Fill(Container& c, const std::vector<GV>& cards) {
    // Ids go on from the current count, so filling a container that already holds ids 0 to 2
    // starts at 3 instead of repeating them.
    int id = c.GetNbCard();
    for (const GV& gv : cards)
        c.AddCard("c", id++, 0, gv.group, gv.value);
}

std::vector<int> Ids(const Container& c) {
    std::vector<int> ids;
    for (int i = 0; i < c.GetNbCard(); i++)
        ids.push_back(c.GetCard(i)->GetId());
    return ids;
}

Container MakeContainer() {
    return Container(0, 0, 0, 0, 0, 0, 0, 0, 1);
}

} // namespace

// The case {3, 1} against {2, 8} gives 1: the higher group wins although its value is lower.
TEST(Model, CompareCards) {
    struct {
        GV a, b;
        int expected;
    } cases[] = {
        {{1, 5}, {2, 1}, -1}, {{3, 1}, {2, 8}, 1}, {{2, 3}, {2, 4}, -1},
        {{2, 4}, {2, 3}, 1},  {{0, 7}, {0, 7}, 0},
    };
    for (auto& t : cases) {
        Card a(0, "a", 0, t.a.group, t.a.value), b(1, "b", 0, t.b.group, t.b.value);
        EXPECT_EQ(CompareCards(&a, &b), t.expected) << t.a.group << "," << t.a.value;
    }
}

TEST(Model, SortedPosition) {
    Container empty(MakeContainer());
    Card probe(99, "p", 0, 1, 5);
    EXPECT_EQ(empty.GetSortedPosition(&probe), 0);

    Container c(MakeContainer());
    // The cards lie in descending order from the bottom, as the sorted position expects. The
    // answer is the index of the first card not greater than the probe: {2, 0} passes both cards
    // of group 3 and stops at {1, 5}, index 2. An equal card is not passed, so {3, 2} gives 1, and
    // a probe below them all gives the count, 4.
    Fill(c, {{3, 8}, {3, 2}, {1, 5}, {0, 7}});
    struct {
        GV card;
        int expected;
    } cases[] = {{{1, 5}, 2}, {{3, 9}, 0}, {{0, 1}, 4}, {{3, 2}, 1}, {{2, 0}, 2}, {{0, 7}, 3}};
    for (auto& t : cases) {
        Card card(99, "p", 0, t.card.group, t.card.value);
        EXPECT_EQ(c.GetSortedPosition(&card), t.expected) << t.card.group << "," << t.card.value;
    }
}

TEST(Model, InsertRemoveAndLookups) {
    // Insert a new card (id 9) at each position into the ids 0 1 2.
    struct {
        // Positions 0 to the count are valid, and the count itself appends. Anything outside, here
        // 4 and -1, puts the card at the bottom instead of dropping it.
        int position;
        std::vector<int> expected;
    } cases[] = {
        {0, {9, 0, 1, 2}}, {1, {0, 9, 1, 2}}, {3, {0, 1, 2, 9}}, {4, {9, 0, 1, 2}}, {-1, {9, 0, 1, 2}},
    };
    for (auto& t : cases) {
        Container c(MakeContainer());
        Fill(c, {{0, 1}, {0, 2}, {0, 3}});
        c.InsertCard(t.position, new Card(9, "n", 0, 0, 0));
        EXPECT_EQ(Ids(c), t.expected) << "insert at " << t.position;
    }

    Container c(MakeContainer());
    Fill(c, {{0, 1}, {0, 2}, {0, 3}});
    EXPECT_EQ(c.InsertCard(1, nullptr), 0);
    EXPECT_EQ(c.GetNbCard(), 3);
    EXPECT_EQ(c.GetCard(-1), nullptr);
    EXPECT_EQ(c.GetCard(3), nullptr);
    EXPECT_EQ(c.GetIndexOfId(2), 2);
    EXPECT_EQ(c.GetIndexOfId(7), -1);
    EXPECT_EQ(c.GetCardById(7), nullptr);
    Card* middle = c.GetCard(1);
    EXPECT_EQ(c.HasCard(middle), 1);
    // The nearest indexes outside 0 to 2; removing there must leave the container as it is.
    for (int bad : {-1, 3}) {
        c.RemoveCard(bad);
        EXPECT_EQ(c.GetNbCard(), 3);
    }
    // Removing takes the card out without freeing it, so the caller owns it afterwards and the
    // test deletes it at the end. The other cards keep their ids: id 2 now lies at index 1.
    c.RemoveCard(1);
    EXPECT_EQ(Ids(c), (std::vector<int>{0, 2}));
    EXPECT_EQ(c.HasCard(middle), 0);
    delete middle;
}

TEST(Model, LongCardNameIsCut) {
    std::string longName(100, 'x');
    Card card(0, longName.c_str(), 1, 0, 0);
    EXPECT_EQ(std::string(card.GetName()), std::string(63, 'x'));
}

TEST(Model, MixSmallContainersUnchanged) {
    GameRandom random;
    // With fewer than two cards there is no pair to exchange, yet Mix still has to return and
    // report 1.
    for (int n : {0, 1}) {
        Container c(MakeContainer());
        for (int i = 0; i < n; i++)
            c.AddCard("c", i, 0, 0, i);
        EXPECT_EQ(c.Mix(random), 1);
        EXPECT_EQ(c.GetNbCard(), n);
    }
}

TEST(Model, MixKeepsTheCardsAndFollowsTheSeed) {
    // Each call builds the same deck with a fresh generator, so the seed alone decides the order.
    // Ids equal the starting positions: card 13 is group 1, value 5.
    auto shuffled = [](uint32_t seed) {
        GameRandom random;
        random.Seed(seed);
        Container c(MakeContainer());
        for (int i = 0; i < 32; i++)
            c.AddCard("c", i, 0, i / 8, i % 8);
        EXPECT_EQ(c.Mix(random), 1);
        return Ids(c);
    };
    std::vector<int> a = shuffled(7), b = shuffled(7), other = shuffled(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    // Sorted, the ids must read 0 to 31; a lost or doubled card would break the sequence. The
    // sorted list then serves as the unshuffled order that the shuffle must differ from.
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(sorted[i], i);
    std::vector<int> identity(sorted);
    EXPECT_NE(a, identity);
}

// This result needs each exchange to take two different positions. Then every exchange swaps the
// pair, and an even number of them restores the order whatever the seed.
TEST(Model, MixOfTwoCardsTerminates) {
    GameRandom random;
    random.Seed(1);
    Container c(MakeContainer());
    Fill(c, {{0, 1}, {0, 2}});
    EXPECT_EQ(c.Mix(random), 1);
    // 400 exchanges of the only two positions bring the cards back.
    EXPECT_EQ(Ids(c), (std::vector<int>{0, 1}));
}

TEST(Model, RandomRange) {
    GameRandom random;
    // The fixed seed makes the outcome repeatable. 200000 draws over 32768 values give about six
    // per value, enough for this seed to reach both ends, which are inclusive.
    random.Seed(12345);
    int low = GameRandom::kMax, high = 0;
    for (int i = 0; i < 200000; i++) {
        int v = random.Next();
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 32767);
}

TEST(Model, TeamsAndPlayers) {
    Team team("Nord");
    EXPECT_EQ(team.GetNbPlayer(), 0);
    team.AddPlayer("Alice", 1, 2, 3, 4, 5, 6, 90, 2);
    // The same player object stays in the seat through SetHuman and SetAI, so this pointer remains
    // usable. The interface is fetched again after each change because its kind follows the seat.
    Player* p = team.GetPlayer(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(team.GetPlayer(1), nullptr);
    EXPECT_EQ(team.GetPlayer(-1), nullptr);
    EXPECT_EQ(p->GetKind(), Player::kComputer);
    EXPECT_STREQ(p->GetInterface()->GetKindName(), "ai");
    EXPECT_EQ(p->GetEye().z, 3);
    EXPECT_EQ(p->GetTarget().x, 4);
    EXPECT_EQ(p->GetAngle(), 90);
    EXPECT_EQ(p->GetContainer(), 2);
    EXPECT_EQ(p->GetSocket(), -1);

    team.SetHuman(0, 17);
    EXPECT_EQ(p->GetKind(), Player::kHuman);
    EXPECT_STREQ(p->GetInterface()->GetKindName(), "human");
    EXPECT_EQ(p->GetSocket(), 17);
    team.SetAI(0);
    EXPECT_EQ(p->GetKind(), Player::kComputer);
    EXPECT_STREQ(p->GetName(), "Alice");
    EXPECT_STREQ(p->GetInterface()->GetKindName(), "ai");
    // Bad indexes change nothing.
    team.SetHuman(5, 3);
    team.SetAI(-1);
    team.score = 5;
    team.ResetScore();
    EXPECT_EQ(team.score, 0);
}

TEST(Model, DialogShownOptions) {
    Dialog d(3);
    EXPECT_EQ(d.GetNbShownOption(), 0);
    d.options = {"Oui", "Non"};
    // One flag per option, at the same index; the count of shown options is the count of set
    // flags.
    d.shown = {1, 1};
    EXPECT_EQ(d.GetNbShownOption(), 2);
    d.shown[0] = 0;
    EXPECT_EQ(d.GetNbShownOption(), 1);
    // Hiding option 0 does not renumber the others: index 1 still names the second option. An
    // index past the end gives an empty string.
    EXPECT_EQ(d.GetOption(1), "Non");
    EXPECT_EQ(d.GetOption(2), "");
    EXPECT_EQ(d.GetText(0), "");
}
