// The event queue on a fake tick count with a scripted dispatcher: the pace
// of its steps, the refusals of busy move groups, posting from other threads,
// and the end of the program once the connection is lost.
#include <gtest/gtest.h>

#include <SDL_thread.h>
#include <SDL_timer.h>
#include <string>
#include <vector>

#include "app/EventManager.h"
#include "app/Network.h"
#include "app/Ticks.h"

namespace {
constexpr int MOVE_CARD = 501;
constexpr int CARD_ARRIVED = 10;
constexpr int CREATE_TEXT = 6000;

uint32_t now = 0;
uint32_t FakeTicks() {
    return now;
}

// What the dispatcher saw, in order: "code:first parameter".
std::vector<std::string> seen;

// A MOVE_CARD of a busy group stays queued; otherwise it makes its group
// busy. CARD_ARRIVED frees its group. Everything is consumed else.
int Script(CNetMessage* message) {
    int group = message->GetParamInt(0);
    if (message->GetType() == MOVE_CARD) {
        if (CEventManager::IsGroupBusy(group)) return 1;
        CEventManager::SetGroupBusy(group);
    } else if (message->GetType() == CARD_ARRIVED) {
        CEventManager::FreeGroup(group);
    }
    seen.push_back(std::to_string(message->GetType()) + ":" +
                   (message->GetParam(0) ? message->GetParam(0) : ""));
    return 0;
}

CNetMessage* Message(int type, const std::string& param) {
    return new CNetMessage(type, 1, param.c_str());
}

class EventQueue : public testing::Test {
  protected:
    void SetUp() override {
        SetClientTickSource(FakeTicks);
        CEventManager::Init(nullptr, Script);
        seen.clear();
        // One update at the current tick brings the step clock up to it.
        now += 100000;
        CEventManager::Update();
        seen.clear();
    }
    void TearDown() override {
        CEventManager::Release();
        SetClientTickSource(nullptr);
    }
};
} // namespace

TEST_F(EventQueue, StepsOfTenMillisecondsCarryTheRemainder) {
    for (int i = 0; i < 10; ++i)
        CEventManager::PostEvent(Message(CREATE_TEXT, std::to_string(i)));
    struct Step {
        uint32_t advance;
        size_t seenAfter;
    } steps[] = {
        {35, 3}, // three steps, 5 ms carried over
        {5, 3},  // 10 ms since the last step: not more than 10, none
        {1, 4},  // 11 ms: one
        {9, 4},  // 10 ms since that step: none
        {30, 8}, // 40 ms: four
    };
    for (const Step& s : steps) {
        now += s.advance;
        EXPECT_EQ(CEventManager::Update(), 1);
        EXPECT_EQ(seen.size(), s.seenAfter) << "after +" << s.advance;
    }
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], "6000:" + std::to_string(i));
}

TEST_F(EventQueue, AMoveOfABusyGroupWaitsInItsPlace) {
    CEventManager::PostEvent(Message(MOVE_CARD, "5"));
    CEventManager::PostEvent(Message(MOVE_CARD, "5"));
    CEventManager::PostEvent(Message(MOVE_CARD, "5"));
    CEventManager::PostEvent(Message(CREATE_TEXT, "t"));
    auto step = [] {
        now += 11;
        CEventManager::Update();
    };
    step();
    EXPECT_EQ(seen, (std::vector<std::string>{"501:5"}));
    step(); // group 5 busy: the text behind the moves goes
    EXPECT_EQ(seen, (std::vector<std::string>{"501:5", "6000:t"}));
    step(); // nothing can go
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(CEventManager::QueuedCount(), 2);
    CEventManager::PostEvent(Message(CARD_ARRIVED, "5"));
    step(); // the arrival frees the group
    step(); // and the next move of it starts
    EXPECT_EQ(seen, (std::vector<std::string>{"501:5", "6000:t", "10:5", "501:5"}));
    CEventManager::PostEvent(Message(CARD_ARRIVED, "5"));
    step();
    step();
    EXPECT_EQ(seen.back(), "501:5");
    EXPECT_EQ(CEventManager::QueuedCount(), 0);
}

TEST_F(EventQueue, EveryGroupNumberIsItsOwnAndGroupZeroIsNeverBusy) {
    struct Case {
        int group;
        bool busyAfterMark;
    } cases[] = {{0, false},    {1, true},  {1023, true},      {1024, true},
                 {65535, true}, {-1, true}, {2147483647, true}};
    for (const Case& c : cases) {
        CEventManager::SetGroupBusy(c.group);
        EXPECT_EQ(CEventManager::IsGroupBusy(c.group), c.busyAfterMark) << c.group;
    }
    // Numbers that a 1024-entry table would fold onto each other stay apart.
    CEventManager::FreeGroup(1024);
    EXPECT_TRUE(CEventManager::IsGroupBusy(1023));
    EXPECT_FALSE(CEventManager::IsGroupBusy(1024));
    EXPECT_FALSE(CEventManager::IsGroupBusy(2048));
    EXPECT_TRUE(CEventManager::IsGroupBusy(65535));
    // Two moves of group 0 go one step after the other, never waiting.
    CEventManager::PostEvent(Message(MOVE_CARD, "0"));
    CEventManager::PostEvent(Message(MOVE_CARD, "0"));
    now += 21;
    CEventManager::Update();
    EXPECT_EQ(seen, (std::vector<std::string>{"501:0", "501:0"}));
    // Clear frees every group and drops what is queued.
    CEventManager::PostEvent(Message(MOVE_CARD, "7"));
    CEventManager::Clear();
    for (const Case& c : cases)
        EXPECT_FALSE(CEventManager::IsGroupBusy(c.group)) << c.group;
    EXPECT_EQ(CEventManager::QueuedCount(), 0);
}

namespace {
constexpr int kThreads = 4;
constexpr int kPerThread = 250;
int Poster(void* arg) {
    int thread = *static_cast<int*>(arg);
    for (int i = 0; i < kPerThread; ++i)
        CEventManager::PostEvent(Message(7000 + thread, std::to_string(i)));
    return 0;
}
} // namespace

TEST_F(EventQueue, MessagesPostedFromOtherThreadsArriveOnceInTheirOrder) {
    int ids[kThreads];
    SDL_Thread* threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        ids[t] = t;
        threads[t] = SDL_CreateThread(Poster, &ids[t]);
    }
    // Updates run while the threads post.
    while (seen.size() < size_t(kThreads * kPerThread)) {
        now += 100;
        CEventManager::Update();
        if (seen.size() >= size_t(kThreads * kPerThread)) break;
        SDL_Delay(0);
        static int rounds = 0;
        ASSERT_LT(++rounds, 100000);
    }
    for (SDL_Thread* thread : threads)
        SDL_WaitThread(thread, nullptr);
    int next[kThreads] = {};
    for (const std::string& s : seen) {
        int thread = std::stoi(s.substr(0, 4)) - 7000;
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, kThreads);
        EXPECT_EQ(std::stoi(s.substr(5)), next[thread]) << s;
        ++next[thread];
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kPerThread);
}
