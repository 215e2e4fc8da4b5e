// Game creation against the real server: the list, the rules, a launch that
// hands the table to the queue, a refused script, repeated New and Back, and
// a listener that never answers; then a real score sheet of a Belote game
// played by the test client.
#include "UiFixture.h"

#include <dirent.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>

#include "app/EventManager.h"
#include "app/Network.h"
#include "common/StartToken.h"
#include "os/Socket.h"
#include "tools/testclient/ServerProcess.h"
#include "tools/testclient/WireClient.h"
#include "ui/CreateDialog.h"
#include "ui/GameLink.h"
#include "ui/MainMenu.h"
#include "ui/ScoreDialog.h"

using namespace ui_test;

namespace {

// The suite's set-up starts one server process that its tests share, while each test gets a new
// client showing the main menu and clicks through it by widget id. Tear-down disconnects before
// the base fixture deletes the client, so a connection does not pass from one test to the next.
// Record serves as the event callback and keeps message types for the launch test. For the score
// sheet a wire client plays instead, and its message is rebuilt for the dialog builder. The last
// test listens on SERVER_PORT itself, so it is no part of the suite and needs that server gone.
const std::string kRuntime = std::string(MELVORN_SOURCE_DIR) + "/runtime";

// Carriage returns at line ends and empty lines are dropped, and a last line without a newline is
// kept: "a\r\n\nb" gives "a" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The count includes "." and ".." and the descriptor opendir itself holds, so it is too high by
// the same amount on each call. Only the difference between two calls means something.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

std::vector<int> queued;
int Record(CNetMessage* message) {
    queued.push_back(message->GetType());
    return 0;
}

class ServerTest : public UiTest {
  protected:
    static void SetUpTestSuite() {
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the server starts.
        std::ofstream(std::string(testing::TempDir()) + "broken.pl") << "this is { not a script\n";
        listed = Lines(TestFolder::Read(kRuntime + "/server_listscripts_fr.txt"));
        std::vector<std::string> offered = listed;
        // Appended last, so the refusal test can find it at Count() - 1.
        offered.push_back("broken");
        server = new ServerProcess({{"belote", kRuntime + "/games/fr/belote.pl"},
                                    {"broken", std::string(testing::TempDir()) + "broken.pl"}},
                                   offered);
        started = server->Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN);
    }
    static void TearDownTestSuite() {
        if (server) server->Quit();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // A failed start is reported here, in each test. Google Test skips the test body after a
        // fatal failure in SetUp but still runs TearDown, which must therefore cope with a client
        // that was never made.
        ASSERT_TRUE(started) << server->Error();
        UiTest::SetUp();
        folder.Write("games/fr/belote.txt", TestFolder::Read(kRuntime + "/games/fr/belote.txt"));
        client->ShowDialog(new CMaindialog("M"));
        menu = client->GetDialog();
    }
    void TearDown() override {
        CNetwork::Disconnect();
        EndTableGame();
        UiTest::TearDown();
    }
    // Widget positions are in design units and clicks in pixels. The two agree here because the
    // fixture opens at width 800, where the scale is 1.
    void ClickId(int id) {
        const CComponent* w = client->GetDialog()->FindComponent(id);
        ASSERT_NE(w, nullptr) << id;
        Click(w->GetAbsX() + w->GetW() / 2, w->GetAbsY() + w->GetH() / 2);
    }
    // Null means either that the id is absent or that it belongs to another kind of widget, so
    // callers check the result before using it.
    CListbox* List(int id) { return dynamic_cast<CListbox*>(client->GetDialog()->FindComponent(id)); }

    static ServerProcess* server;
    static bool started;
    static std::vector<std::string> listed;
    CDialog* menu = nullptr;
};
ServerProcess* ServerTest::server = nullptr;
bool ServerTest::started = false;
std::vector<std::string> ServerTest::listed;

TEST_F(ServerTest, TheListIsTheServersAndTheRulesAreTheFileInPieces) {
    ClickId(2);
    CListbox* games = List(4);
    ASSERT_NE(games, nullptr);
    std::vector<std::string> expected = listed;
    expected.push_back("broken");
    EXPECT_EQ(games->Items(), expected);
    EXPECT_EQ(games->GetSelected(), 0);

    ClickId(6); // Rules of the first game, belote
    CListbox* rules = List(3);
    ASSERT_NE(rules, nullptr);
    std::vector<std::string> pieces;
    std::string text = TestFolder::Read("games/fr/belote.txt");
    // Builds the expected items independently of the dialog: each line, its newline included, is
    // cut every 255 bytes. A line of 600 bytes with its newline gives pieces of 255, 255 and 90,
    // the last ending in a space where the newline was.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        for (size_t at = start; at < end; at += 255) {
            std::string piece = text.substr(at, std::min<size_t>(255, end - at));
            // The cast matters where char is signed: accented bytes would be negative, compare
            // below 32 and be blanked.
            for (char& c : piece)
                if (static_cast<unsigned char>(c) < 32) c = ' ';
            pieces.push_back(piece);
        }
        start = end;
    }
    EXPECT_EQ(rules->Items(), pieces);
    EXPECT_EQ(rules->GetSelected(), -1);
    ClickId(2); // OK
    // The same pointer shows that the creation dialog stayed alive under the rules and was not
    // built again.
    EXPECT_EQ(List(4), games);
    ClickId(3); // Back
    EXPECT_EQ(client->GetDialog(), menu);
}

TEST_F(ServerTest, LaunchHandsTheTableToTheQueue) {
    ClickId(2);
    ASSERT_NE(List(4), nullptr);
    List(4)->SetSelected(0);
    ASSERT_EQ(List(4)->GetSelectedText(), "belote");
    // Recorded from the start: the server sends the table right after its reply.
    queued.clear();
    CEventManager::Init(client, Record);
    ClickId(2); // Launch
    EXPECT_EQ(client->GetDialog(), nullptr) << "no dialog is left";
    EXPECT_TRUE(IsGameActive());
    EXPECT_STRNE(TableGameId(), "");
    EXPECT_EQ(client->GetGameName(), "belote");
    std::set<int> seen;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Queued types are never removed, so each pass inserts them all again and the set absorbs the
    // repeats. The deadline bounds the wait, which is why the three types are checked once more
    // after the loop.
    while (!(seen.count(420) && seen.count(421) && seen.count(422)) && std::chrono::steady_clock::now() < end) {
        CEventManager::Update();
        seen.insert(queued.begin(), queued.end());
        SDL_Delay(5);
    }
    EXPECT_TRUE(seen.count(420) && seen.count(421) && seen.count(422));
}

TEST_F(ServerTest, ARefusedScriptShowsItsBoxOverTheMenu) {
    ClickId(2);
    CListbox* games = List(4);
    ASSERT_NE(games, nullptr);
    games->SetSelected(games->Count() - 1);
    ASSERT_EQ(games->GetSelectedText(), "broken");
    ClickId(2);
    CDialog* box = client->GetDialog();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(dynamic_cast<CMsgdialog*>(box), nullptr);
    // The fixture's text table reads "t15" at entry 15, so this proves which entry the box shows.
    EXPECT_STREQ(static_cast<CLabel*>(box->FindComponent(2))->GetText(), "t15");
    EXPECT_FALSE(IsGameActive());
    ClickId(3);
    // The box closes onto the main menu, not onto the creation dialog that was open at Launch.
    EXPECT_EQ(client->GetDialog(), menu);
    // The connection stays open for another try.
    EXPECT_TRUE(CNetwork::IsConnected());
}

TEST_F(ServerTest, NewAndBackLeaveOneSocket) {
    int before = OpenDescriptors();
    for (int round = 0; round < 10; ++round) {
        ClickId(2);
        ASSERT_NE(List(4), nullptr) << round;
        ClickId(3);
        ASSERT_EQ(client->GetDialog(), menu) << round;
    }
    // One extra descriptor is allowed for a connection kept open. A socket leaked in each round
    // would add ten.
    EXPECT_LE(OpenDescriptors(), before + 1);
}

TEST_F(ServerTest, TheFirstRealScoreSheet) {
    TestClient bot;
    ASSERT_TRUE(bot.Connect(server->Host(), 2004, 5000));
    ASSERT_FALSE(bot.CreateGame("belote", "Bot").empty());
    ASSERT_TRUE(bot.Start());
    WireMessage score;
    BotOptions options;
    // The lambda writes to score by reference, so score must outlive Play. It returns false on the
    // 5006 message and true for the other types.
    options.onMessage = [&](const WireMessage& m) {
        if (m.type != 5006) return true;
        score = m;
        return false;
    };
    bot.Play(options);
    ASSERT_EQ(score.type, 5006);
    CNetMessage message;
    message.SetType(score.type);
    for (const std::string& p : score.params)
        message.AddParam(p.c_str());
    // This sheet is never handed to the client, so the test owns it and must free it before
    // TearDown expects a widget count of zero.
    std::unique_ptr<ScoreDialogBox> sheet(BuildScoreDialogBox(message));
    ASSERT_NE(sheet, nullptr);
    std::vector<int> nameX;
    for (const ScoreDialogLabel* label : sheet->Labels())
        if (label->GetY() == 30) nameX.push_back(label->GetX());
    EXPECT_EQ(nameX, (std::vector<int>{170, 276, 382, 488}));
    ASSERT_GE(sheet->GetTable()->GetRowCount(), 1);
    const auto& cells = sheet->GetTable()->Rows()[0]->Cells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[1]->x, 223);
    EXPECT_EQ(cells[2]->x, 441);
    bot.Leave();
}

// Not under the server suite: this one holds the port with a listener of
// its own that never answers.
TEST_F(UiTest, ASilentListenerGivesTheErrorBoxWithinTheTimeOut) {
    PlatformSocket listener = PlatformTcpSocket();
    PlatformSocketAddress at;
    at.address = PlatformLocalServerAddress();
    at.port = SERVER_PORT;
    ASSERT_EQ(PlatformBind(listener, at), 0);
    // The kernel completes connections to a listening socket even though accept is never called,
    // so the client gets connected and then waits for a reply.
    ASSERT_EQ(PlatformListen(listener, 4), 0);
    client->ShowDialog(new CMaindialog("M"));
    CDialog* menu = client->GetDialog();
    auto start = std::chrono::steady_clock::now();
    // The middle of the menu's button at (275, 190), 250 x 30. The click returns only after the
    // attempt has failed, so timing it measures the whole wait.
    Click(400, 205);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 8.0);
    CDialog* box = client->GetDialog();
    ASSERT_NE(box, menu);
    EXPECT_STREQ(static_cast<CLabel*>(box->FindComponent(2))->GetText(), "Impossible de se connecter\nau serveur");
    EXPECT_FALSE(CNetwork::IsConnected());
    // An attempt that never succeeded must not be reported as a lost connection.
    EXPECT_FALSE(CNetwork::IsConnectionLost());
    PlatformCloseSocket(listener);
}

} // namespace
