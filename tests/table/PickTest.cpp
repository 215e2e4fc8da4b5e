// Picks under the mouse: a world point is projected to its pixel with the
// device's own matrices, and the ray back through that pixel must find what
// lies there.
#include <gtest/gtest.h>

#include <cmath>

#include "TableFixture.h"

using namespace table_test;

namespace {
class Picks : public Table {
  protected:
    void SetUp() override {
        Table::SetUp();
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->EndFrame();
    }
    // The pixel of a world point: row vector times view times projection.
    void Pixel(float x, float y, float z, int* px, int* py) {
        D3DMATRIX view, projection;
        renderer->device->GetTransform(D3DTS_VIEW, &view);
        renderer->device->GetTransform(D3DTS_PROJECTION, &projection);
        const float* v = &view._11;
        const float* p = &projection._11;
        float e[4], c[4];
        for (int col = 0; col < 4; ++col)
            e[col] = x * v[col] + y * v[4 + col] + z * v[8 + col] + v[12 + col];
        for (int col = 0; col < 4; ++col)
            c[col] = e[0] * p[col] + e[1] * p[4 + col] + e[2] * p[8 + col] + e[3] * p[12 + col];
        *px = int(std::lround((c[0] / c[3] + 1.0f) * 0.5f * float(renderer->width)));
        *py = int(std::lround((1.0f - c[1] / c[3]) * 0.5f * float(renderer->height)));
    }
    int PickCardAt(float x, float y, float z) {
        int px, py;
        Pixel(x, y, z, &px, &py);
        return game->PickCard(px, py);
    }
    int PickContainerAt(float x, float y, float z) {
        int px, py;
        Pixel(x, y, z, &px, &py);
        return game->PickContainer(px, py);
    }
    void Init(std::initializer_list<std::vector<std::string>> containers) {
        for (const auto& c : containers) {
            CNetMessage* m = new CNetMessage;
            m->SetType(420);
            for (const std::string& p : c)
                m->AddParam(p.c_str());
            Run(m);
        }
    }
    void AddCard(int container, int number) {
        Run(Msg(422, {std::to_string(container), std::to_string(number), "0", "0", "coeur_7.png", "classic", "1"}));
    }
};
} // namespace

TEST_F(Picks, TheCardUnderAWorldPointAndTheNearerOfTwo) {
    // Reserves (kind 3): at the origin, 10 higher, and at the origin again.
    Init({{"3", "0", "0", "0", "0", "0", "0", "0", "1"},
          {"3", "0", "300", "0", "0", "0", "0", "0", "1"},
          {"3", "0", "0", "0", "0", "0", "0", "0", "1"}});
    AddCard(0, 10);
    AddCard(1, 11);
    EXPECT_EQ(PickCardAt(0, 0, 0), 10);
    EXPECT_EQ(g_HoverCard, FindCard(10));
    EXPECT_EQ(PickCardAt(300, 0, 0), 11);
    EXPECT_EQ(PickCardAt(150, 0, 0), -1);
    EXPECT_EQ(g_HoverCard, nullptr);
    // A tie: the card registered first.
    AddCard(2, 12);
    EXPECT_EQ(PickCardAt(0, 0, 0), 10);
    // Raised above the others it is nearer the eye, and wins.
    FindCard(12)->GetPosition().y = 10.0f;
    EXPECT_EQ(PickCardAt(0, 10, 0), 12);
    // A moving card is never hit.
    FindCard(12)->SetMoving(1);
    EXPECT_EQ(PickCardAt(0, 10, 0), 10);
    FindCard(10)->SetMoving(1);
    EXPECT_EQ(PickCardAt(0, 10, 0), -1);
}

TEST_F(Picks, SeatCardsAreNeverHit) {
    Init({{"5", "0", "0", "0", "0", "0", "0", "0", "0"}, {"3", "0", "0", "0", "0", "0", "0", "0", "1"}});
    AddCard(0, 1);
    CCard* held = FindCard(1);
    // The seat holds its card 800 in front of the eye, under the pointer at
    // the screen's centre: on the ray through that pixel.
    CVector3 eye;
    renderer->GetCamera()->GetEye(&eye);
    const CVector3& p = held->GetPosition();
    EXPECT_NEAR(std::sqrt((p.x - eye.x) * (p.x - eye.x) + (p.y - eye.y) * (p.y - eye.y) + (p.z - eye.z) * (p.z - eye.z)),
                800.0f, 0.5f);
    EXPECT_EQ(game->PickCard(400, 300), -1);
    // The same card in a reserve is hit.
    AddCard(1, 2);
    EXPECT_EQ(game->PickCard(400, 300), 2);
}

TEST_F(Picks, ContainersWithADrawnBase) {
    struct Case {
        const char* what;
        std::vector<std::string> container;
        bool hit;
    } cases[] = {
        {"an empty reserve with a visible base", {"3", "0", "0", "0", "0", "0", "0", "0", "1"}, true},
        {"a column", {"0", "0", "0", "0", "0", "0", "0", "0", "1"}, true},
        {"a pot", {"2", "0", "0", "0", "0", "0", "0", "0", "1"}, true},
        {"a row", {"4", "0", "0", "0", "0", "0", "0", "0", "1"}, true},
        {"a hidden base", {"3", "0", "0", "0", "0", "0", "0", "0", "0"}, false},
        {"a hand, even asked to show its base", {"1", "0", "0", "0", "0", "0", "0", "0", "1"}, false},
        {"a seat", {"5", "0", "0", "0", "0", "0", "0", "0", "1"}, false},
        {"an unknown kind", {"9", "0", "0", "0", "0", "0", "0", "0", "1"}, false},
    };
    for (const Case& c : cases) {
        Init({c.container});
        EXPECT_EQ(PickContainerAt(0, 0, 0), c.hit ? 0 : -1) << c.what;
        EXPECT_EQ(g_HoverContainer, c.hit ? game->GetContainer(0) : nullptr) << c.what;
        EXPECT_EQ(PickContainerAt(200, 0, 0), -1) << c.what;
        game->EndGame();
        game->active = 1;
    }
    // Of two bases on one pixel, the nearer.
    Init({{"3", "0", "0", "0", "0", "0", "0", "0", "1"}, {"3", "0", "10", "10", "0", "0", "0", "0", "1"}});
    EXPECT_EQ(PickContainerAt(10, 10, 0), 1);
    EXPECT_EQ(PickContainerAt(-25, 0, 0), 0);
}
