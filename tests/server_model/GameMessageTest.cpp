// Messages of the game cut to fit one frame: the longest texts lose the
// most, numbers are never touched, and what fits goes out unchanged.
#include <gtest/gtest.h>

#include <string>

#include "server/game/GameMessage.h"

TEST(GameMessage, FrameLength) {
    GameMessage empty(305);
    EXPECT_EQ(empty.FrameLength(), 6); // "305|0" and the NUL
    GameMessage m(500);
    m.Int(2).Int(3).Int(17);
    EXPECT_EQ(m.FrameLength(), 13);
    GameMessage t(502);
    t.Int(0).Text("abc");
    EXPECT_EQ(t.FrameLength(), 12);
}

TEST(GameMessage, FitCutsTheLongestTexts) {
    struct {
        std::vector<size_t> texts;    // lengths of the text parameters
        std::vector<size_t> expected; // after Fit
    } cases[] = {
        {{10, 20}, {10, 20}},                  // fits already
        {{3000}, {2048 - 9 - 1}},              // "5004|2|7|", the text, the NUL
        {{3000, 10}, {2048 - 9 - 11 - 1, 10}}, // the short one stays whole
        {{1500, 1500}, {1018, 1018}},          // two long ones share the room
        {{2000, 2000, 5}, {1015, 1015, 5}},
    };
    for (auto& c : cases) {
        GameMessage m(5004);
        m.Int(7);
        for (size_t n : c.texts)
            m.Text(std::string(n, 'a').c_str());
        EXPECT_TRUE(m.Fit());
        EXPECT_LE(m.FrameLength(), GameMessage::kMaxFrameText);
        EXPECT_EQ(m.GetParam(0), "7");
        for (size_t i = 0; i < c.texts.size(); i++)
            EXPECT_EQ(m.GetParam(static_cast<int>(i) + 1).size(), c.expected[i]) << c.texts[0] << " #" << i;
    }
    // Numbers alone that cannot fit: Fit says so and leaves them.
    GameMessage numbers(5006);
    for (int i = 0; i < 300; i++)
        numbers.Int(123456789);
    EXPECT_FALSE(numbers.Fit());
    EXPECT_EQ(numbers.GetParamCount(), 300);
}

TEST(GameMessage, FittedMessageGoesThroughAFrame) {
    PlatformSocket pair[2];
    ASSERT_EQ(PlatformSocketPair(pair), 0);
    GameMessage m(6001);
    m.Int(3).Text(std::string(5000, 'z').c_str());
    CNetMessage out;
    m.ToNetMessage(out);
    EXPECT_EQ(SendNetMessage(pair[0], &out), 0);
    std::unique_ptr<CNetMessage> in(ReceiveNetMessage(pair[1]));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetType(), 6001);
    ASSERT_EQ(in->GetParamCount(), 2);
    EXPECT_EQ(in->GetParamInt(0), 3);
    EXPECT_EQ(std::string(in->GetParam(1)).size(), 2048u - 10);
    PlatformCloseSocket(pair[0]);
    PlatformCloseSocket(pair[1]);
}
