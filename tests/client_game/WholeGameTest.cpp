// Whole Belote games against the real server, played by the client's own
// dispatcher, card moves and table on the recording back end. The client's
// connection ends at a relay of the test, which forwards every message to
// the server and back and counts what passes: each deal's acknowledgements
// must match its moves of groups other than 0, and at the end of each deal
// the client's table must hold every card where the server put it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <tuple>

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
// The Belote script plays to this many points.
constexpr int kGamePoints = 1000;

// What the relay saw, deal by deal. A deal ends with its score sheet; the
// relay then holds the server's messages behind the sheet until the sheet is
// answered, so that the next deal's moves and their acknowledgements never
// mix with this one's.
struct Traffic {
    std::mutex lock;
    std::vector<int> moves; // 501 of groups other than 0, per deal
    std::vector<int> acks;  // 503, per deal (closed by the score sheet's answer)
    int dealMoves = 0, dealAcks = 0;
    bool holding = false; // a sheet went to the client and is not answered yet
    int groupZeroMoves = 0;
    int dialogs = 0, proposals = 0, clicks = 0;
    bool ended = false;
    bool clientClosed = false;
    bool exitSent = false; // EXIT, the client's answer to END_GAME
    int answersAhead = 0;  // box answers sent while moves were not all acknowledged
    std::map<int, int> wireContainer; // card -> container of its last 501
    std::vector<int> lastTotals;      // the team totals of the last sheet
};

// The client's table against the server's last word on each card.
std::string TableDifferences(Traffic& t) {
    std::ostringstream out;
    for (const auto& [card, where] : t.wireContainer) {
        int holder = -1;
        for (int i = 0; i < 64 && holder < 0; ++i)
            if (CContainer* c = CGame::Current()->GetContainer(i))
                if (c->GetCard(card)) holder = i;
        if (holder != where) out << " card " << card << " in " << holder << " (server: " << where << ")";
    }
    return out.str();
}

// How the person at the screen answers a server box.
enum class Pace {
    // once the cards it came with have arrived
    Patient,
    // at once, while the cards it came with still move (a slow card speed)
    Hasty,
};

void PrintTo(Pace pace, std::ostream* out) {
    *out << (pace == Pace::Patient ? "patient" : "hasty");
}

class WholeGame : public Table {
  protected:
    void SetUp() override {
        Table::SetUp();
        self = this;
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
        // Forwarded one by one, the server's messages would otherwise wait
        // for the client's delayed acknowledgements of the ones before.
        PlatformSetNoDelay(accepted);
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
        self = nullptr;
        Table::TearDown();
    }

    // The client's dispatcher with a person at the screen: server boxes are
    // answered by clicking their first button, score sheets by their Ok once
    // the table is at rest and nothing else waits in the queue.
    static int Dispatch(CNetMessage* m) { return self->Offer(m); }
    int Offer(CNetMessage* m) {
        switch (m->GetType()) {
        case SHOW_DIALOG: {
            if (pace == Pace::Patient && CMoveManager::GetNbMove() > 0) return 1;
            std::unique_ptr<GameDialogBox> box(BuildGameDialogBox(*m));
            if (box && !box->Buttons().empty()) box->Buttons()[0]->OnClick();
            return 0;
        }
        case SHOW_SCORE: {
            if (!sheetMayGo) {
                sheetWaits = true;
                return 1;
            }
            sheetMayGo = sheetWaits = false;
            {
                std::lock_guard<std::mutex> hold(traffic.lock);
                std::string differences = TableDifferences(traffic);
                EXPECT_EQ(differences, "") << "at sheet " << traffic.moves.size();
            }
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

    // Forwards every message of one side to the other until stopped.
    void Relay(WireClient& from, WireClient& to, bool fromServer) {
        WireMessage m;
        while (!stop) {
            if (fromServer) {
                std::unique_lock<std::mutex> hold(traffic.lock);
                if (traffic.holding) {
                    hold.unlock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
            }
            if (!from.Receive(m, 100)) {
                if (!from.IsOpen()) {
                    std::lock_guard<std::mutex> hold(traffic.lock);
                    if (!fromServer) traffic.clientClosed = true;
                    return;
                }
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
                        traffic.holding = true;
                        // The team totals end the sheet; their count is its fifth value.
                        traffic.lastTotals.clear();
                        int teams = m.Int(4);
                        for (int t = teams; t > 0 && size_t(t) <= m.params.size(); --t)
                            traffic.lastTotals.push_back(m.Int(m.params.size() - size_t(t)));
                    }
                    if (m.type == SHOW_DIALOG) ++traffic.dialogs;
                    if (m.type == 506) ++traffic.proposals;
                    if (m.type == MSG_END_GAME) traffic.ended = true;
                } else {
                    if (m.type == 503) ++traffic.dealAcks;
                    if (m.type == MSG_ACTION) ++traffic.clicks;
                    if (m.type == MSG_EXIT && traffic.ended) traffic.exitSent = true;
                    if (m.type == DIALOG_RESULT && !traffic.holding && traffic.dealAcks < traffic.dealMoves)
                        ++traffic.answersAhead;
                    if (m.type == DIALOG_RESULT && traffic.holding) {
                        traffic.acks.push_back(traffic.dealAcks);
                        traffic.dealAcks = 0;
                        traffic.holding = false;
                    }
                }
            }
            to.Send(m.type, m.params);
        }
    }

    // Plays one game through the relay, the person answering at that pace,
    // until the client has left it for the menu; false when it did not end in
    // time.
    bool Play(Pace answering) {
        pace = answering;
        std::vector<WireMessage> table;
        if (up.CreateGame("belote", "Sud", 10000, &table).empty()) return false;
        // The table as the client's lobby would have read it, then the game.
        for (const WireMessage& m : table)
            if (!down.Send(m.type, m.params)) return false;
        StartTableGame(up.GameId().c_str());
        CNetwork::StartThread();
        toClient = std::thread([this] { Relay(up, down, true); });
        toServer = std::thread([this] { Relay(down, up, false); });
        CNetwork::Send(new CNetMessage(305, 0));
        CNetwork::Send(new CNetMessage(2000, 0));

        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // The card speed does not matter: the test's clock runs as fast
            // as the moves want, a second a pass.
            now += 1000;
            CMoveManager::Update();
            CEventManager::Update();
            bool idle = CMoveManager::GetNbMove() == 0 && CEventManager::QueuedCount() == 0;
            // A waiting sheet goes once the table is at rest and it is all
            // that is queued: every move of the deal has been acknowledged.
            if (sheetWaits && CMoveManager::GetNbMove() == 0 && CEventManager::QueuedCount() == 1)
                sheetMayGo = true;
            int card = proposed;
            if (card >= 0 && CMoveManager::GetNbMove() == 0 && CEventManager::QueuedCount() == 0) {
                proposed = -1;
                // The click names the container the card lies in on the
                // client's own table, which must be where the server put it.
                int holder = -1;
                for (int i = 0; i < 64 && holder < 0; ++i)
                    if (CContainer* c = game->GetContainer(i))
                        if (c->GetCard(card)) holder = i;
                {
                    std::lock_guard<std::mutex> hold(traffic.lock);
                    EXPECT_EQ(holder, traffic.wireContainer[card]) << "proposed card " << card;
                    // The server would refuse the click and propose it again.
                    if (holder != traffic.wireContainer[card]) return false;
                }
                CNetMessage* click = new CNetMessage(MSG_ACTION, 0);
                click->AddParamInt(2);
                click->AddParamInt(holder);
                click->AddParamInt(card);
                CNetwork::Send(click);
            }
            {
                std::lock_guard<std::mutex> hold(traffic.lock);
                // END_GAME takes the client back to the menu: it sends EXIT
                // and closes its connection.
                if (traffic.ended && traffic.clientClosed && CEventManager::QueuedCount() == 0) return true;
            }
            // Waits for the server only when the client has nothing to do.
            if (idle) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    std::string Report() {
        std::ostringstream out;
        out << traffic.moves.size() << " sheets, " << traffic.dialogs << " boxes, " << traffic.proposals
            << " proposals, " << traffic.clicks << " clicks, " << traffic.dealMoves << " moves and "
            << traffic.dealAcks << " acknowledgements in the deal, " << (traffic.holding ? "a sheet waits, " : "")
            << CEventManager::QueuedCount() << " queued, " << CMoveManager::GetNbMove() << " moving, "
            << traffic.groupZeroMoves << " moves of group 0";
        return out.str();
    }

    // Every deal acknowledged move for move; the game played to its points.
    void ExpectWholeGame() {
        std::lock_guard<std::mutex> hold(traffic.lock);
        EXPECT_FALSE(CNetwork::IsConnectionLost());
        EXPECT_TRUE(traffic.exitSent);
        ASSERT_GE(traffic.moves.size(), 2u) << Report();
        ASSERT_EQ(traffic.acks.size(), traffic.moves.size()) << Report();
        for (size_t deal = 0; deal < traffic.moves.size(); ++deal) {
            EXPECT_GT(traffic.moves[deal], 0) << "deal " << deal;
            EXPECT_EQ(traffic.acks[deal], traffic.moves[deal]) << "deal " << deal;
        }
        // Nothing moves after the last sheet.
        EXPECT_EQ(traffic.dealMoves, 0);
        EXPECT_EQ(traffic.dealAcks, 0);
        ASSERT_FALSE(traffic.lastTotals.empty());
        EXPECT_GE(*std::max_element(traffic.lastTotals.begin(), traffic.lastTotals.end()), kGamePoints);
        EXPECT_GT(traffic.dialogs, 0);
        EXPECT_GT(traffic.proposals, 0);
        EXPECT_EQ(traffic.clicks, traffic.proposals);
    }

    static inline WholeGame* self = nullptr;
    Traffic traffic;
    Pace pace = Pace::Patient;
    // The proposed card, once its row has run; -1 when none waits.
    std::atomic<int> proposed{-1};
    bool sheetWaits = false, sheetMayGo = false;
    std::unique_ptr<ServerProcess> server;
    TestClient up;   // the relay's connection to the server
    WireClient down; // the relay's end of the client's connection
    std::thread toClient, toServer;
    std::atomic<bool> stop{false};
};
} // namespace

// Several games at each pace: each deals its cards anew.
class WholeGames : public WholeGame, public testing::WithParamInterface<std::tuple<Pace, int>> {};

TEST_P(WholeGames, PlayedToTheirEnd) {
    Pace answering = std::get<0>(GetParam());
    ASSERT_TRUE(Play(answering)) << "no end within the time: " << Report();
    ExpectWholeGame();
    if (answering == Pace::Hasty) {
        EXPECT_GT(traffic.answersAhead, 0);
    }
}

// Hasty: a person who answers the bidding while the dealt cards still fly,
// so that the answer reaches the server before those moves' acknowledgements.
INSTANTIATE_TEST_SUITE_P(Belote, WholeGames,
                         testing::Combine(testing::Values(Pace::Patient, Pace::Hasty), testing::Range(0, 3)),
                         [](const testing::TestParamInfo<std::tuple<Pace, int>>& info) {
                             return std::string(std::get<0>(info.param) == Pace::Patient ? "Patient" : "Hasty") +
                                    std::to_string(std::get<1>(info.param));
                         });
