// What each seated person is told of the cards: the hands of the other seats
// always face down, everything else (its own hand included) as the game holds
// it, while the game's own flags stay as the script set them.
#include <gtest/gtest.h>

#include "TableHarness.h"

namespace {

constexpr int kDeck = 0;
constexpr int kPot = 5;

// The fixture's hands are containers 1 to 4, of seats 0 to 3.
int HandOf(int seat) {
    return 1 + seat;
}
bool IsHandOfAnotherSeat(int container, int seat) {
    return container >= HandOf(0) && container <= HandOf(3) && container != HandOf(seat);
}

// The visible parameter of every MOVE_CARD one seat received.
std::vector<std::string> MovedVisible(Table& t, int seat) {
    std::vector<std::string> flags;
    for (const Received& m : t.Take(seat)) {
        EXPECT_EQ(m.type, 501) << Joined(m);
        if (m.type == 501) flags.push_back(m.params.at(4));
    }
    return flags;
}

} // namespace

TEST(SeatView, DealShowsEachPersonOnlyItsOwnHand) {
    Table t;
    ASSERT_EQ(t.Join(0), 0);
    ASSERT_EQ(t.Join(2), 0);
    t.Take(0);
    t.Take(2);
    // Three face-up cards to each hand.
    ASSERT_EQ(t.Call(kDeal, {kDeck, 3, HandOf(0), 4, 1, 1, HandOf(0)}), 1);
    for (int seat : {0, 2}) {
        std::vector<Received> got = t.Take(seat);
        ASSERT_EQ(got.size(), 12u) << seat;
        int own = 0;
        for (const Received& m : got) {
            int container = std::stoi(m.params.at(1));
            const std::string expected = container == HandOf(seat) ? "1" : "0";
            EXPECT_EQ(m.params.at(4), expected) << "seat " << seat << ": " << Joined(m);
            own += container == HandOf(seat);
        }
        EXPECT_EQ(own, 3) << seat;
    }
    // The game still holds every dealt card face up, whoever may see it.
    for (int seat = 0; seat < 4; seat++)
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(t.Call(kIsCardVisible, {HandOf(seat), i}), 1) << seat << " " << i;
}

TEST(SeatView, MovesJoinsAndLeavesKeepOtherHandsHidden) {
    Table t;
    ASSERT_EQ(t.Join(0), 0);
    ASSERT_EQ(t.Join(2), 0);
    t.Take(0);
    t.Take(2);
    struct Move {
        const char* what;
        int src, dst, flag;
        const char* seenBySeat0;
        const char* seenBySeat2;
    };
    const Move moves[] = {
        {"to the own hand face up", kDeck, HandOf(0), 1, "1", "0"},
        {"to the own hand face down", kDeck, HandOf(0), 0, "0", "0"},
        {"to a partner's hand", kDeck, HandOf(2), 1, "0", "1"},
        {"to a computer's hand", kDeck, HandOf(1), 1, "0", "0"},
        {"out of a person's hand to the pot", HandOf(2), kPot, 1, "1", "1"},
        {"out of the pot to a computer's hand", kPot, HandOf(3), 1, "0", "0"},
        {"within the deck, turned up", kDeck, kDeck, 1, "1", "1"},
    };
    for (const Move& m : moves) {
        t.Call(kMoveCard, {m.src, -1, -1, m.dst, 0, m.flag});
        EXPECT_EQ(MovedVisible(t, 0), std::vector<std::string>{m.seenBySeat0}) << m.what;
        EXPECT_EQ(MovedVisible(t, 2), std::vector<std::string>{m.seenBySeat2}) << m.what;
    }

    // A person sat down while the cards are out: its own hand as the game
    // holds it, every other hand face down, the rest as the game holds it.
    t.Call(kMoveCard, {kDeck, -1, -1, HandOf(1), 0, 1});
    t.Take(0);
    t.Take(2);
    ASSERT_EQ(t.Join(1), 0);
    int ownShown = 0, othersHidden = 0, deckCards = 0;
    for (const Received& m : t.Take(1)) {
        if (m.type != 422) continue;
        int container = std::stoi(m.params.at(0));
        int id = std::stoi(m.params.at(1));
        const Card* card = t.game->GetContainer(container)->GetCardById(id);
        ASSERT_NE(card, nullptr) << Joined(m);
        std::string expected = IsHandOfAnotherSeat(container, 1) ? "0" : std::to_string(card->GetVisible());
        EXPECT_EQ(m.params.at(6), expected) << Joined(m);
        ownShown += container == HandOf(1) && m.params.at(6) == "1";
        othersHidden += IsHandOfAnotherSeat(container, 1) && card->GetVisible() == 1;
        deckCards += container == kDeck;
    }
    EXPECT_EQ(ownShown, 2);
    EXPECT_EQ(othersHidden, 2); // face up in the game, hidden from this seat
    EXPECT_EQ(deckCards, 32 - 5);

    // The person at seat 2 leaves: the computer that takes the seat holds a
    // hand the others still do not see.
    t.game->PlayerLeave(2);
    t.Call(kMoveCard, {kDeck, -1, -1, HandOf(2), 0, 1});
    EXPECT_EQ(MovedVisible(t, 0), std::vector<std::string>{"0"});
    EXPECT_EQ(MovedVisible(t, 1), std::vector<std::string>{"0"});
    EXPECT_TRUE(t.Take(2).empty());
    EXPECT_EQ(t.Call(kIsCardVisible, {HandOf(2), 0}), 1);
}
