// Card moves: the steps of one move, the interpolation of its rotation, the
// events at its end, two moves of one card, and the move groups of the queue.
#include <gtest/gtest.h>

#include <cmath>

#include "TableFixture.h"

using namespace table_test;

namespace {
CQuaternion Q(float w, float x, float y, float z) {
    return CQuaternion{w, x, y, z};
}

// A card that belongs to no table: no renderer, no texture.
CCard* LooseCard(float x, float y, float z, CQuaternion q = Q(1, 0, 0, 0)) {
    return new CCard(nullptr, 0, 0, 0, x, y, z, q.w, q.x, q.y, q.z, "a.png", "classic", 0, 1);
}
} // namespace

TEST(Slerp, ArcsByHand) {
    struct Case {
        const char* what;
        CQuaternion a, b;
        float t;
        CQuaternion expected;
    } cases[] = {
        {"a = b", Q(0.6f, 0.8f, 0, 0), Q(0.6f, 0.8f, 0, 0), 0.3f, Q(0.6f, 0.8f, 0, 0)},
        // c = -0.6: omega = acos(-0.6), sin omega = 0.8; at t = 1/2 both
        // weights are sin(omega / 2) / 0.8 = 1.118034, and b stays as it is.
        {"negative dot", Q(1, 0, 0, 0), Q(-0.6f, 0.8f, 0, 0), 0.5f, Q(0.4472136f, 0.8944272f, 0, 0)},
        {"negative dot, end", Q(1, 0, 0, 0), Q(-0.6f, 0.8f, 0, 0), 1.0f, Q(-0.6f, 0.8f, 0, 0)},
        // Opposite: through p = (b.z, -b.y, b.x, -b.w) = (0, 0, 0, 1).
        {"opposite, half", Q(1, 0, 0, 0), Q(-1, 0, 0, 0), 0.5f, Q(0.7071068f, 0, 0, 0.7071068f)},
        {"opposite, end", Q(1, 0, 0, 0), Q(-1, 0, 0, 0), 1.0f, Q(0, 0, 0, 1)},
        // 90 degrees about Y: at a third, 30 degrees.
        {"quarter turn", Q(1, 0, 0, 0), Q(0.7071068f, 0, 0.7071068f, 0), 1.0f / 3.0f,
         Q(0.9659258f, 0, 0.2588190f, 0)},
    };
    for (const Case& c : cases) {
        CQuaternion out;
        QuaternionSlerp(&out, c.a, c.b, c.t);
        EXPECT_NEAR(out.w, c.expected.w, 1e-5f) << c.what;
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f) << c.what;
    }
}

TEST(Move, StepCountsPositionsAndTheRotationOneStepBehind) {
    struct Case {
        int duration;
        int calls;
    } cases[] = {{200, 21}, {15, 1}, {0, 1}, {10, 1}, {25, 3}, {-5, 1}};
    const CQuaternion target = Q(0.7071068f, 0, 0.7071068f, 0);
    for (const Case& c : cases) {
        CCard* card = LooseCard(0, 0, 0);
        CMove move(card, 100, 200, -300, target.w, target.x, target.y, target.z, c.duration, 0);
        const int n = move.GetSteps();
        int calls = 0;
        while (move.Step() != 0) {
            ++calls;
            ASSERT_LT(calls, 1000);
            // After call k: k steps of the way done, the rotation at (k - 1) / n.
            EXPECT_NEAR(card->GetPosition().x, 100.0f * float(calls) / float(n), 1e-3f) << c.duration;
            EXPECT_NEAR(card->GetPosition().z, -300.0f * float(calls) / float(n), 1e-3f) << c.duration;
            float half = 0.25f * float(M_PI) * float(calls - 1) / float(n);
            EXPECT_NEAR(card->GetRotation().w, std::cos(half), 1e-5f) << c.duration << " call " << calls;
            EXPECT_NEAR(card->GetRotation().y, std::sin(half), 1e-5f) << c.duration << " call " << calls;
            EXPECT_EQ(card->IsMoving(), 1);
        }
        ++calls;
        EXPECT_EQ(calls, c.calls) << c.duration;
        EXPECT_EQ(card->GetPosition().y, 200.0f);
        EXPECT_EQ(card->GetRotation().y, target.y);
        EXPECT_EQ(card->IsMoving(), 0);
        FreeListCards();
    }
}

class Moves : public testing::Test {
  protected:
    void SetUp() override {
        SetClientTickSource(FakeTicks);
        CMoveManager::Init();
        CEventManager::Init(nullptr, Record);
        Sync();
    }
    // Both step clocks count whole steps from 0: on a multiple of 10 they
    // catch up with the test's clock exactly; 1 ms on, every further 10 ms
    // is one step.
    void Sync() {
        now = (now / 10 + 2) * 10;
        CMoveManager::Update();
        CEventManager::Update();
        now += 1;
    }
    void TearDown() override {
        CMoveManager::Release();
        CEventManager::Release();
        for (CNetMessage* m : posted)
            delete m;
        posted.clear();
        FreeListCards();
        SetClientTickSource(nullptr);
    }
    void Step(int ms = 10) {
        now += uint32_t(ms);
        CMoveManager::Update();
    }
    std::vector<std::string> Events() {
        now += 1000;
        CEventManager::Update();
        std::vector<std::string> out;
        for (CNetMessage* m : posted) {
            out.push_back(std::to_string(m->GetType()) + (m->GetParam(0) ? std::string(":") + m->GetParam(0) : ""));
            delete m;
        }
        posted.clear();
        return out;
    }
};

TEST_F(Moves, TheEndOfAReportedMoveIsMoveEndThenArrival) {
    struct Case {
        int group;
        std::vector<std::string> events;
    } cases[] = {
        {7, {"503", "10:7"}},
        {65535, {"503", "10:65535"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        CCard* card = LooseCard(0, 0, 0);
        CMoveManager::AddMove(new CMove(card, 10, 0, 0, 1, 0, 0, 0, 30, c.group));
        for (int i = 0; i < 3; ++i)
            Step();
        EXPECT_EQ(CMoveManager::GetNbMove(), 1);
        EXPECT_EQ(CEventManager::QueuedCount(), 0);
        Step();
        EXPECT_EQ(CMoveManager::GetNbMove(), 0);
        EXPECT_EQ(Events(), c.events) << c.group;
        Sync();
    }
}

TEST_F(Moves, ASlowFrameRunsSeveralStepsAndKeepsTheRemainder) {
    CCard* card = LooseCard(0, 0, 0);
    CMoveManager::AddMove(new CMove(card, 100, 0, 0, 1, 0, 0, 0, 100, 0));
    Step(34); // 35 ms since the last step: three, 5 ms kept
    EXPECT_NEAR(card->GetPosition().x, 30.0f, 1e-4f);
    Step(5); // 10 ms since the last step: none
    EXPECT_NEAR(card->GetPosition().x, 30.0f, 1e-4f);
    Step(1); // 11 ms: one
    EXPECT_NEAR(card->GetPosition().x, 40.0f, 1e-4f);
}

TEST_F(Moves, ASecondMoveOfACardWaitsForTheFirst) {
    struct Case {
        const char* what;
        int secondDuration;
    } cases[] = {{"a move of several steps", 50}, {"a move of one step", 0}};
    for (const Case& c : cases) {
        CCard* card = LooseCard(0, 0, 0);
        CMoveManager::AddMove(new CMove(card, 100, 0, 0, 1, 0, 0, 0, 100, 0));
        const CQuaternion start = card->GetRotation();
        CMoveManager::AddMove(new CMove(card, 0, 0, 100, 0.7071068f, 0.7071068f, 0, 0, c.secondDuration, 0));
        for (int i = 1; i <= 10; ++i) {
            Step();
            // Only the first move runs: the card stays on the x axis.
            EXPECT_NEAR(card->GetPosition().x, 10.0f * float(i), 1e-3f) << c.what;
            EXPECT_EQ(card->GetPosition().z, 0.0f) << c.what;
        }
        Step(); // the first ends, and the second sets off from its end
        EXPECT_EQ(CMoveManager::GetNbMove(), c.secondDuration > 10 ? 1 : 0) << c.what;
        for (int i = 0; i < 10; ++i)
            Step();
        EXPECT_EQ(CMoveManager::GetNbMove(), 0) << c.what;
        EXPECT_EQ(card->GetPosition().x, 0.0f) << c.what;
        EXPECT_EQ(card->GetPosition().z, 100.0f) << c.what;
        EXPECT_EQ(card->GetRotation().x, 0.7071068f) << c.what;
        EXPECT_EQ(start.w, 1.0f);
    }
}

TEST_F(Moves, ClearReportsEveryPendingMoveAsArrivedWithoutMoveEnd) {
    CCard* card = LooseCard(0, 0, 0);
    CMoveManager::AddMove(new CMove(card, 100, 0, 0, 1, 0, 0, 0, 100, 4));
    CMoveManager::AddMove(new CMove(card, 0, 0, 0, 1, 0, 0, 0, 100, 0));
    Step();
    CMoveManager::Clear();
    EXPECT_EQ(CMoveManager::GetNbMove(), 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"10:4"}));
}
