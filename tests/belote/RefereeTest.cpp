// The referee's own rules on hand-made cases, so that a fault it reports in a
// game is a fault of the game.
#include <gtest/gtest.h>

#include "tests/belote/BeloteReferee.h"

namespace {

using belote::Card;
using belote::Referee;

// Groups: H hearts 0, S spades 1, D diamonds 2, C clubs 3.
constexpr int H = 0, S = 1, D = 2, C = 3;
// Values follow the order in which runs are formed, not strength in a trick: as trumps, the jack
// (5) and the nine (3) both beat the ace (8).
constexpr int n7 = 1, n8 = 2, n9 = 3, n10 = 4, J = 5, Q = 6, K = 7, A = 8;

TEST(BeloteReferee, LegalCards) {
    // partnerIndex points into trick, while legal holds indexes into hand. They are listed in
    // ascending order because the vectors are compared element by element.
    struct Case {
        const char* rule;
        std::vector<Card> hand;
        std::vector<Card> trick;
        int partnerIndex;
        std::vector<int> legal;
    };
    const int trump = H;
    // What matters is who holds the trick at that moment. In "overtrump an opponent" the partner
    // led the ace of spades, but the ten of hearts has since taken the trick, so the seven of
    // hearts is refused and only index 1, the ace of trumps, remains. In "partner overtrumped" the
    // partner's nine is winning, so even the diamond may be thrown.
    const Case cases[] = {
        {"leading: anything", {{S, n7}, {H, J}}, {}, -1, {0, 1}},
        {"follow the suit led", {{S, n7}, {H, J}, {S, A}}, {{S, K}}, -1, {0, 2}},
        {"no higher duty in a plain suit", {{S, n7}}, {{S, A}}, -1, {0}},
        {"trump led: go higher", {{H, n7}, {H, n9}, {S, A}}, {{H, A}}, -1, {1}},
        {"trump led: higher even over the partner", {{H, n7}, {H, J}}, {{H, n9}}, 0, {1}},
        {"trump led: lower when unable", {{H, n7}, {H, n8}, {S, A}}, {{H, n9}}, -1, {0, 1}},
        {"trump led: anything without trump", {{S, n7}, {D, A}}, {{H, n9}}, -1, {0, 1}},
        {"cannot follow: must trump", {{H, n7}, {D, A}}, {{S, n9}}, -1, {0}},
        {"partner master: free", {{H, n7}, {D, A}}, {{S, A}, {S, n7}}, 0, {0, 1}},
        {"overtrump an opponent", {{H, n7}, {H, A}, {D, A}}, {{S, A}, {H, n10}}, 0, {1}},
        {"undertrump when unable", {{H, n7}, {H, n8}, {D, A}}, {{S, A}, {H, J}}, 0, {0, 1}},
        {"partner overtrumped: free", {{H, n7}, {D, A}}, {{S, n8}, {H, n8}, {H, n9}}, 2, {0, 1}},
        {"no trump: free discard", {{D, n7}, {C, A}}, {{S, n9}}, -1, {0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.legal, Referee::Legal(c.hand, c.trick, c.partnerIndex, trump)) << c.rule;
}

TEST(BeloteReferee, TrickWinners) {
    struct Case {
        std::vector<Card> trick;
        int winner;
    };
    // An ace of a plain suit that was not led cannot win, as the first and last tricks show. In
    // the second, two trumps fall on the ace of spades and the higher one, the eight at index 3,
    // takes it.
    const Case cases[] = {
        {{{S, n10}, {S, A}, {S, K}, {D, A}}, 1},
        {{{S, A}, {H, n7}, {S, n10}, {H, n8}}, 3},
        {{{H, A}, {H, n9}, {H, J}, {H, n10}}, 2},
        {{{D, J}, {D, n9}, {D, Q}, {S, A}}, 2},   // plain: the queen beats the jack and the nine
    };
    for (const Case& c : cases) EXPECT_EQ(c.winner, Referee::Winner(c.trick, H));
}

TEST(BeloteReferee, Announcements) {
    struct Case {
        std::vector<Card> hand;
        int points;
    };
    // A run of six, from nine to ace, still pays 100. In the 220 hand four jacks give 200 and
    // seven-eight-nine gives 20; the jack of spades does not lengthen that run because the ten is
    // absent. Four sevens pay nothing.
    const Case cases[] = {
        {{{S, n7}, {S, n8}, {S, n9}, {D, A}, {C, A}, {H, n7}, {C, n7}, {D, n9}}, 20},
        {{{S, n10}, {S, J}, {S, Q}, {S, K}, {D, A}, {C, n7}, {H, n9}, {D, n9}}, 50},
        {{{S, n10}, {S, J}, {S, Q}, {S, K}, {S, A}, {S, n9}, {H, n9}, {D, n9}}, 100},
        {{{S, J}, {H, J}, {D, J}, {C, J}, {S, n7}, {S, n8}, {S, n9}, {D, A}}, 220},
        {{{S, n7}, {H, n7}, {D, n7}, {C, n7}, {S, n9}, {H, A}, {D, Q}, {C, K}}, 0},
    };
    for (const Case& c : cases) {
        int points = 0, key = 0;
        Referee::Announcements(c.hand, H, points, key);
        EXPECT_EQ(c.points, points);
    }
    // Equal values: the higher top card, then the trump run.
    int p = 0, tierceKing = 0, tierceAce = 0, trumpTierceAce = 0;
    // Only the keys are compared here, so short hands suffice. The cards are given out of
    // sequence, so the result cannot depend on a sorted hand.
    Referee::Announcements({{S, Q}, {S, K}, {S, n10}, {S, J}}, H, p, tierceKing);   // cinquante au roi
    Referee::Announcements({{S, Q}, {S, K}, {S, A}}, H, p, tierceAce);
    Referee::Announcements({{H, Q}, {H, K}, {H, A}}, H, p, trumpTierceAce);
    // Length counts before height: four cards up to the king outrank three up to the ace.
    EXPECT_GT(tierceKing, tierceAce);
    EXPECT_GT(trumpTierceAce, tierceAce);
}

}  // namespace
