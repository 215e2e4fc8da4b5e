// The mouse over a table of the recording back end: a click sends what lies
// under it, and nothing while cards move. The server's side is a listener of
// the test on the server port.
#include <gtest/gtest.h>

#include <cmath>

#include "../table/TableFixture.h"
#include "app/Input.h"
#include "app/Network.h"
#include "os/Socket.h"
#include "tools/testclient/WireClient.h"
#include "ui/GameLink.h"

using namespace table_test;

namespace {
// A card's world position is turned into a pixel, a button is released there, and the message the
// client sends is read at the other end of a real socket. The listener must be bound and listening
// before the client connects. Containers, card and moves are made through dispatcher messages, and
// one frame is drawn before Pixel reads the device's matrices. Containers count from 0 in order of
// creation, so the fourth, which holds card 7, is number 3.
class MouseTable : public Table {
  protected:
    void SetUp() override {
        Table::SetUp();
        listener = PlatformTcpSocket();
        PlatformSocketAddress at;
        at.address = PlatformLocalServerAddress();
        at.port = SERVER_PORT;
        ASSERT_EQ(PlatformBind(listener, at), 0);
        ASSERT_EQ(PlatformListen(listener, 4), 0);
        // Connecting before accepting works in a single thread because the system completes the
        // connection from the listen queue.
        ASSERT_TRUE(CNetwork::Connect(""));
        PlatformSocket accepted = PlatformAccept(listener, nullptr);
        ASSERT_NE(accepted, kInvalidSocket);
        peer.Adopt(int(accepted));
        // Reserves (kind 3) across the table; card 7 in the fourth.
        for (const char* x : {"-450", "-150", "150", "450"})
            Run(Msg(420, {"3", "0", x, "0", "0", "0", "0", "0", "1"}));
        Run(Msg(422, {"3", "7", "0", "0", "coeur_7.png", "classic", "1"}));
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->EndFrame();
        StartTableGame("1");
        // The mouse gets no client, so no dialog can take the clicks away from the table.
        mouse = new CMouse(nullptr, renderer);
    }
    // Input and game end before the sockets close, and the base fixture goes last because the
    // mouse was given its renderer.
    void TearDown() override {
        ReleaseInput();
        EndTableGame();
        CNetwork::Disconnect();
        peer.Close();
        PlatformCloseSocket(listener);
        Table::TearDown();
    }
    // The pixel of a world point with the device's own matrices.
    void Pixel(float x, float y, float z, int* px, int* py) {
        // The position is multiplied as a row vector, first by the view and then by the
        // projection, with the translation in elements 12 to 14. Dividing by c[3] gives -1 to 1:
        // an x of 0 lands at half the width, and y is flipped so that 1 becomes row 0.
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
    // No press comes first, as the mouse acts on the release alone.
    void Release(int button, int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONUP;
        e.button.button = Uint8(button);
        e.button.x = Uint16(x);
        e.button.y = Uint16(y);
        // The corner menu reads the pointer itself: it stays clear of it.
        SDL_WarpMouse(400, 500);
        mouse->HandleEvent(&e);
    }
    // An empty result means that nothing came within waitMs. Each call takes one message, so two
    // clicks need two calls.
    std::vector<std::string> Sent(int waitMs) {
        WireMessage out;
        if (!peer.Receive(out, waitMs)) return {};
        EXPECT_EQ(out.type, MSG_ACTION);
        return out.params;
    }
    PlatformSocket listener = kInvalidSocket;
    WireClient peer;
    CMouse* mouse = nullptr;
};
} // namespace

TEST_F(MouseTable, AClickSendsTheCardAndContainerUnderIt) {
    CCard* card = FindCard(7);
    ASSERT_NE(card, nullptr);
    int cx, cy;
    Pixel(card->GetPosition().x, card->GetPosition().y, card->GetPosition().z, &cx, &cy);
    struct Case {
        const char* name;
        int button, x, y;
        std::vector<std::string> sent;
    } cases[] = {
        {"a left click on card 7 of container 3", SDL_BUTTON_LEFT, cx, cy, {"2", "3", "7"}},
        {"a right click on it", SDL_BUTTON_RIGHT, cx, cy, {"4", "3", "7"}},
        {"a left click on empty table space", SDL_BUTTON_LEFT, 400, 20, {"2", "-1", "-1"}},
    };
    for (const Case& c : cases) {
        // The current card is set on purpose, so finding it null afterwards proves that the click
        // cleared it, even on empty table space.
        g_CurrentCard = card;
        Release(c.button, c.x, c.y);
        EXPECT_EQ(Sent(2000), c.sent) << c.name;
        EXPECT_EQ(g_CurrentCard, nullptr) << c.name;
        EXPECT_EQ(g_HoverCard, nullptr) << c.name;
    }
}

TEST_F(MouseTable, WhileCardsMoveNoClickGoesOutAndTheHoverStays) {
    CCard* card = FindCard(7);
    int cx, cy;
    Pixel(card->GetPosition().x, card->GetPosition().y, card->GetPosition().z, &cx, &cy);
    // Card 7 to the first container, in group 1.
    ASSERT_EQ(Run(Msg(501, {"7", "0", "0", "500", "1", "1"})), 0);
    // Without a move under way, the silence checked below would prove nothing.
    ASSERT_GT(CMoveManager::GetNbMove(), 0);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = Uint16(cx);
    motion.motion.y = Uint16(cy);
    // The hover starts from a known null, so a motion over the card's pixel would show if it were
    // handled.
    SetHoverCard(nullptr);
    mouse->HandleEvent(&motion);
    EXPECT_EQ(g_HoverCard, nullptr);
    Release(SDL_BUTTON_LEFT, cx, cy);
    Release(SDL_BUTTON_RIGHT, cx, cy);
    // Both clicks are behind us here, so this one wait covers the left and the right.
    EXPECT_TRUE(Sent(200).empty());
    Settle();
    EXPECT_EQ(CMoveManager::GetNbMove(), 0);
    // Once the card has arrived, the pointer finds it where it now lies.
    Pixel(card->GetPosition().x, card->GetPosition().y, card->GetPosition().z, &cx, &cy);
    // The event still holds the card's old pixel: the pointer first passes over the place it left,
    // then moves to where it lies now.
    mouse->HandleEvent(&motion);
    motion.motion.x = Uint16(cx);
    motion.motion.y = Uint16(cy);
    mouse->HandleEvent(&motion);
    EXPECT_EQ(g_HoverCard, card);
}
