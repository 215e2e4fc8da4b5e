// A Belote deal of the real server, fed message by message into the client's
// queue and stepped to its end: every card must lie where the server's last
// word put it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "TableFixture.h"
#include "BeloteDeal.h"

using namespace table_test;

namespace {
// The table as the messages describe it, taken in the order the client
// consumes them (moves of different groups overtake each other in the
// queue): each container's kind and cards in order, with each card's last
// face-up flag, placed the way containers insert.
struct Expected {
    std::vector<int> kinds;
    std::vector<std::vector<int>> cards;
    std::map<int, int> faceUp;

    void Apply(const WireMessage& m) {
        if (m.type == 420) {
            kinds.push_back(m.Int(0));
            cards.emplace_back();
        } else if (m.type == 422 && m.Int(0) >= 0 && size_t(m.Int(0)) < cards.size()) {
            cards[size_t(m.Int(0))].push_back(m.Int(1));
            faceUp[m.Int(1)] = m.Int(6);
        } else if (m.type == 501) {
            for (auto& held : cards)
                for (size_t i = 0; i < held.size(); ++i)
                    if (held[i] == m.Int(0)) held.erase(held.begin() + long(i));
            auto& to = cards.at(size_t(m.Int(1)));
            int n = int(to.size()), at = m.Int(2);
            if (kinds[size_t(m.Int(1))] == 1)
                at = at < -1 || at > n ? 0 : at == -1 ? n : at;
            else
                at = at <= -1 || at > n ? n : at;
            to.insert(to.begin() + at, m.Int(0));
            faceUp[m.Int(0)] = m.Int(4);
        }
    }
};
Expected* watched = nullptr;
// The client's dispatcher, noting each message it consumes.
int Watch(CNetMessage* m) {
    int result = CEventManager::ExecuteEvent(m);
    if (result == 0 && watched) {
        WireMessage w;
        w.type = m->GetType();
        for (int i = 0; m->GetParam(i); ++i)
            w.params.push_back(m->GetParam(i));
        watched->Apply(w);
    }
    return result;
}
} // namespace

class RealServerDeal : public Table {};

TEST_F(RealServerDeal, EveryCardEndsWhereItsLastMoveSentIt) {
    std::string error;
    std::vector<WireMessage> messages = RecordBeloteDeal(error);
    ASSERT_FALSE(messages.empty()) << error;
    EXPECT_TRUE(error.empty()) << error;

    // The client's own queue, dispatched by the table rows.
    CEventManager::Init(nullptr, Watch);
    Expected expected;
    watched = &expected;
    int moves = 0;
    for (const WireMessage& m : messages) {
        CEventManager::PostEvent(ToMessage(m));
        moves += m.type == 501;
    }
    EXPECT_GT(moves, 32);
    now += 1;
    for (int i = 0; i < 100000 && (CEventManager::QueuedCount() > 0 || CMoveManager::GetNbMove() > 0); ++i) {
        now += 10;
        CEventManager::Update();
        CMoveManager::Update();
    }
    EXPECT_EQ(CEventManager::QueuedCount(), 0);
    EXPECT_EQ(CMoveManager::GetNbMove(), 0);

    ASSERT_EQ(game->GetNbContainer(), int(expected.kinds.size()));
    EXPECT_EQ(g_ListCards.size(), 32u);
    for (int c = 0; c < game->GetNbContainer(); ++c) {
        CContainer* container = game->GetContainer(c);
        std::vector<int> numbers;
        for (CCard* card : container->Cards())
            numbers.push_back(card->GetNumber());
        EXPECT_EQ(numbers, expected.cards[size_t(c)]) << "container " << c;
        for (size_t i = 0; i < container->Cards().size(); ++i) {
            CCard* card = container->Cards()[i];
            EXPECT_EQ(card->GetContainerIndex(), c);
            EXPECT_EQ(card->IsVisible(), expected.faceUp[card->GetNumber()]) << "card " << card->GetNumber();
            if (container->GetKind() != kHand) continue;
            // On the hand's arc, radius H about its point, at its height.
            const CVector3& p = card->GetPosition();
            const CVector3& at = container->GetPosition();
            EXPECT_NEAR(std::hypot(p.x - at.x, p.z - at.z), 85.0f, 0.01f) << "card " << card->GetNumber();
            EXPECT_NEAR(p.y, at.y, 0.01f);
            // Seat 0 sees its own cards; the other hands show their backs.
            EXPECT_EQ(card->IsVisible(), container->GetPlayer() == 0 ? 1 : 0) << "card " << card->GetNumber();
        }
    }
    watched = nullptr;
    CEventManager::Init(nullptr, Record);
}
