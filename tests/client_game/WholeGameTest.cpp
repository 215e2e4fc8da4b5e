// A whole Belote game against the real server, played by the client's own
// dispatcher, card moves and table on the recording back end. The client's
// connection ends at a relay of the test, which forwards every message to
// the server and back and counts what passes: each deal's acknowledgements
// must match its moves of groups other than 0.
#include <atomic>
#include <chrono>
#include <memory>
#include <map>
#include <mutex>
#include <thread>

#include "../table/TableFixture.h"
#include "app/Input.h"
#include "app/Network.h"
#include "common/StartToken.h"
#include "os/Socket.h"
#include "tools/testclient/ServerProcess.h"
#include "tools/testclient/WireClient.h"
#include "ui/GameLink.h"
#include "ui/ScoreDialog.h"
#include "ui/ServerDialog.h"

using namespace table_test;

namespace {
constexpr int kPort = 2004;

// What the relay saw, deal by deal (a deal ends with its score sheet).
struct Traffic {
    std::mutex lock;
    std::vector<int> moves; // 501 of groups other than 0, per deal
    std::vector<int> acks;  // 503, per deal (closed by the score sheet's answer)
    int dealMoves = 0, dealAcks = 0;
    int sheetsSent = 0, sheetsAnswered = 0;
    int groupZeroMoves = 0;
    int dialogs = 0, proposals = 0, clicks = 0;
    bool ended = false;
    std::map<int, int> wireContainer; // card -> container of its last 501
};
Traffic traffic;

// The proposed card, once its row has run; -1 when none waits.
std::atomic<int> proposed{-1};

// The client's dispatcher with a person at the screen: server boxes and score
// sheets are answered by clicking their first button, once no card moves.
// While a score sheet waits for the table to come to rest, the server's
// messages behind it wait too, so that the sheet parts one deal from the next.
// A move of a busy group may still wait in the queue when none runs: the
// sheet waits for the table to have been at rest for a while.
bool sheetWaiting = false;
uint32_t movingAt = 0;
int Dispatch(CNetMessage* m) {
    if (sheetWaiting && m->GetType() != SHOW_SCORE && m->GetType() != 503 && m->GetType() != MSG_CARD_ARRIVED)
        return 1;
    switch (m->GetType()) {
    case SHOW_DIALOG: {
        if (CMoveManager::GetNbMove() > 0) return 1;
        std::unique_ptr<GameDialogBox> box(BuildGameDialogBox(*m));
        if (box && !box->Buttons().empty()) box->Buttons()[0]->OnClick();
        return 0;
    }
    case SHOW_SCORE: {
        sheetWaiting = CMoveManager::GetNbMove() > 0 || now - movingAt < 1000;
        if (sheetWaiting) return 1;
        std::unique_ptr<ScoreDialogBox> box(BuildScoreDialogBox(*m));
        EXPECT_NE(box, nullptr);
        if (!box) return 0;
        for (CComponent* c : box->Components())
            if (auto* ok = dynamic_cast<ScoreDialogButton*>(c)) ok->OnClick();
        return 0;
    }
    case 506: {
        int result = CEventManager::ExecuteEvent(m);
        proposed = m->GetParamInt(0);
        return result;
    }
    default:
        return CEventManager::ExecuteEvent(m);
    }
}

class WholeGame : public Table {
  protected:
    void SetUp() override {
        Table::SetUp();
        CEventManager::Release();
        CEventManager::Init(nullptr, Dispatch);
        // The client connects to the relay first; the server then takes the
        // port (the relay's accepted end does not hold it).
        PlatformSocket listener = PlatformTcpSocket();
        PlatformSocketAddress at;
        at.address = PlatformLocalServerAddress();
        at.port = SERVER_PORT;
        ASSERT_EQ(PlatformBind(listener, at), 0);
        ASSERT_EQ(PlatformListen(listener, 1), 0);
        ASSERT_TRUE(CNetwork::Connect(""));
        PlatformSocket accepted = PlatformAccept(listener, nullptr);
        PlatformCloseSocket(listener);
        ASSERT_NE(accepted, kInvalidSocket);
        down.Adopt(int(accepted));
        server = std::make_unique<ServerProcess>(
            std::vector<std::pair<std::string, std::string>>{
                {"belote", std::string(MELVORN_SOURCE_DIR) + "/runtime/games/fr/belote.pl"}},
            std::vector<std::string>{"belote"});
        ASSERT_TRUE(server->Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN)) << server->Error();
        ASSERT_TRUE(up.Connect(server->Host(), kPort, 5000));
    }
    void TearDown() override {
        stop = true;
        if (toClient.joinable()) toClient.join();
        if (toServer.joinable()) toServer.join();
        CNetwork::Disconnect();
        EndTableGame();
        down.Close();
        up.Close();
        if (server) {
            EXPECT_EQ(server->Quit(), 0);
        }
        Table::TearDown();
    }
    // Forwards every message of one side to the other until stopped.
    void Relay(WireClient& from, WireClient& to, bool fromServer) {
        WireMessage m;
        while (!stop) {
            if (!from.Receive(m, 100)) {
                if (!from.IsOpen()) return;
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(traffic.lock);
                if (fromServer) {
                    if (m.type == 501) traffic.wireContainer[m.Int(0)] = m.Int(1);
                    if (m.type == 501 && m.Int(5) != 0) ++traffic.dealMoves;
                    if (m.type == 501 && m.Int(5) == 0) ++traffic.groupZeroMoves;
                    if (m.type == SHOW_SCORE) {
                        traffic.moves.push_back(traffic.dealMoves);
                        traffic.dealMoves = 0;
                        ++traffic.sheetsSent;
                    }
                    if (m.type == SHOW_DIALOG) ++traffic.dialogs;
                    if (m.type == 506) ++traffic.proposals;
                    if (m.type == MSG_END_GAME) traffic.ended = true;
                } else {
                    if (m.type == 503) ++traffic.dealAcks;
                    if (m.type == MSG_ACTION) ++traffic.clicks;
                    if (m.type == DIALOG_RESULT && traffic.sheetsAnswered < traffic.sheetsSent) {
                        traffic.acks.push_back(traffic.dealAcks);
                        traffic.dealAcks = 0;
                        ++traffic.sheetsAnswered;
                    }
                }
            }
            to.Send(m.type, m.params);
        }
    }
    std::unique_ptr<ServerProcess> server;
    TestClient up;  // the relay's connection to the server
    WireClient down; // the relay's end of the client's connection
    std::thread toClient, toServer;
    std::atomic<bool> stop{false};
};
} // namespace

TEST_F(WholeGame, ABeloteGamePlayedToItsEnd) {
    std::vector<WireMessage> table;
    ASSERT_FALSE(up.CreateGame("belote", "Sud", 10000, &table).empty());
    // The table as the client's lobby would have read it, then the game.
    for (const WireMessage& m : table)
        ASSERT_TRUE(down.Send(m.type, m.params));
    StartTableGame(up.GameId().c_str());
    CNetwork::StartThread();
    toClient = std::thread([this] { Relay(up, down, true); });
    toServer = std::thread([this] { Relay(down, up, false); });
    CNetwork::Send(new CNetMessage(305, 0));
    CNetwork::Send(new CNetMessage(2000, 0));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // The card speed does not matter: the test's clock runs as fast as
        // the moves want.
        now += 100;
        CMoveManager::Update();
        CEventManager::Update();
        if (CMoveManager::GetNbMove() > 0) movingAt = now;
        int card = proposed;
        if (card >= 0 && CMoveManager::GetNbMove() == 0 && CEventManager::QueuedCount() == 0) {
            proposed = -1;
            int holder = -1;
            for (int i = 0; i < 64 && holder < 0; ++i)
                if (CContainer* c = game->GetContainer(i))
                    if (c->GetCard(card)) holder = i;
            ASSERT_GE(holder, 0) << "proposed card " << card;
            {
                std::lock_guard<std::mutex> hold(traffic.lock);
                // The click names the container the server last moved it to.
                holder = traffic.wireContainer[card];
            }
            CNetMessage* click = new CNetMessage(MSG_ACTION, 0);
            click->AddParamInt(2);
            click->AddParamInt(holder);
            click->AddParamInt(card);
            CNetwork::Send(click);
        }
        {
            std::lock_guard<std::mutex> hold(traffic.lock);
            ended = traffic.ended;
        }
        if (ended && CEventManager::QueuedCount() == 0 && CMoveManager::GetNbMove() == 0) {
            // The last acknowledgements still pass the relay.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> hold(traffic.lock);
    ASSERT_TRUE(ended) << "no END_GAME within the time: " << traffic.moves.size() << " sheets, "
                       << traffic.dialogs << " boxes, " << traffic.proposals << " proposals, " << traffic.clicks
                       << " clicks, " << traffic.dealMoves << " moves and " << traffic.dealAcks
                       << " acknowledgements in the deal, " << CEventManager::QueuedCount() << " queued, "
                       << CMoveManager::GetNbMove() << " moving; first deal " << (traffic.moves.empty() ? -1 : traffic.moves[0]) << " moves, "
                       << (traffic.acks.empty() ? -1 : traffic.acks[0]) << " acknowledgements, group 0: " << traffic.groupZeroMoves;
    EXPECT_FALSE(CNetwork::IsConnectionLost());
    ASSERT_GE(traffic.moves.size(), 2u);
    // Deal by deal, the acknowledgements never run ahead of the moves: no
    // move is acknowledged twice.
    int moves = 0, acks = 0;
    for (size_t deal = 0; deal < traffic.moves.size(); ++deal) {
        moves += traffic.moves[deal];
        if (deal < traffic.acks.size()) acks += traffic.acks[deal];
        EXPECT_LE(acks, moves) << "deal " << deal;
    }
    EXPECT_LE(acks + traffic.dealAcks, moves + traffic.dealMoves);
    EXPECT_GT(traffic.dialogs, 0);
    EXPECT_GT(traffic.proposals, 0);
    EXPECT_GE(traffic.clicks, traffic.proposals);
}
