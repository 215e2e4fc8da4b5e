// The server's boxes and score sheets built from their messages, answered
// once, and left over the main menu; then the options, every value read
// back from config.ini and by a dialog built afterwards.
#include "UiFixture.h"

#include "app/EventManager.h"
#include "app/Settings.h"
#include "os/Profile.h"
#include "ui/GameLink.h"
#include "ui/MainMenu.h"
#include "ui/OptionsDialog.h"
#include "ui/ScoreDialog.h"
#include "ui/ServerDialog.h"

using namespace ui_test;

namespace {

// Parameters are added in order as text, numbers included, as the builders read them by position.
// The caller owns the message.
CNetMessage* Message(int type, const std::vector<std::string>& params) {
    CNetMessage* message = new CNetMessage;
    message->SetType(type);
    for (const std::string& p : params)
        message->AddParam(p.c_str());
    return message;
}

// Stands in for the game's event handler: each message run is noted as its type followed by its
// parameters as ints, and nothing is carried out. Create it before the clicks whose messages are
// to be seen.
class Recorder {
  public:
    Recorder() {
        events().clear();
        // A lambda without captures is passed, so it can't reach the Recorder object; that is why
        // the list is static and cleared above.
        CEventManager::Init(GetClient(), [](CNetMessage* m) {
            std::vector<int> e{m->GetType()};
            for (int i = 0; i < m->GetParamCount(); ++i)
                e.push_back(m->GetParamInt(i));
            events().push_back(e);
            return 0;
        });
    }
    // Runs the queue dry and gives what it held.
    std::vector<std::vector<int>> Drain() {
        while (CEventManager::QueuedCount() > 0)
            CEventManager::Update();
        // The list isn't emptied here, so a second call would give the earlier messages again.
        return events();
    }
    static std::vector<std::vector<int>>& events() {
        static std::vector<std::vector<int>> list;
        return list;
    }
};

class ServerDialogTest : public UiTest {
  protected:
    // The table game ends first, while the client and window of the base fixture are still there.
    void TearDown() override {
        EndTableGame();
        UiTest::TearDown();
    }
    // Clicks the middle of a widget of the game dialog.
    void ClickWidget(const CComponent* widget) {
        // Widgets are placed in design units, and the mouse works in window pixels, so the middle
        // is scaled before the click.
        float s = DesignScale();
        Click(int((widget->GetAbsX() + widget->GetW() / 2) * s), int((widget->GetAbsY() + widget->GetH() / 2) * s));
    }
};

// The parameters are: whether an answer is wanted, the title, the number of labels, the number of
// buttons, then the label texts and the button texts. Buttons are numbered from 1, so "Non" has id
// 2.
TEST_F(ServerDialogTest, BoxLayoutAndOneAnswer) {
    StartTableGame("7");
    std::unique_ptr<CNetMessage> message(Message(SHOW_DIALOG, {"1", "Question", "1", "2", "Prendre ?", "Oui", "Non"}));
    GameDialogBox* box = BuildGameDialogBox(*message);
    client->SetGameDialog(box);
    ASSERT_EQ(box->Labels().size(), 1u);
    ASSERT_EQ(box->Buttons().size(), 2u);
    EXPECT_EQ(box->Labels()[0]->GetY(), 64);
    EXPECT_EQ(box->Buttons()[0]->GetY(), 120);
    EXPECT_EQ(box->Buttons()[1]->GetY(), 152);
    EXPECT_EQ(box->Buttons()[1]->GetId(), 2);
    EXPECT_EQ(box->GetX(), 200);
    Recorder recorder;
    for (int i = 0; i < 3; ++i)
        ClickWidget(box->Buttons()[1]);
    ClickWidget(box->Buttons()[0]);
    // Four clicks on two buttons leave one message: the first button clicked, and the serial that
    // ties the answer to this box.
    EXPECT_EQ(recorder.Drain(), (std::vector<std::vector<int>>{{DIALOG_RESULT, 2, box->Serial()}}));
    EXPECT_EQ(client->GetGameDialog(), box) << "the box stays until its answer is handled";
}

TEST_F(ServerDialogTest, AnswersRemoveOnlyTheirOwnBox) {
    StartTableGame("7");
    std::unique_ptr<CNetMessage> first(Message(SHOW_DIALOG, {"1", "A", "0", "1", "Ok"}));
    GameDialogBox* old = BuildGameDialogBox(*first);
    client->SetGameDialog(old);
    // Kept now, because the box may be deleted before its late answer is handled.
    int oldSerial = old->Serial();
    // Answered but not yet removed: the result is handled only further down, after another box has
    // taken its place.
    old->Answer(1);
    client->DeleteRemovedDialogs();
    GameDialogBox* next = BuildGameDialogBox(*first);
    client->SetGameDialog(next);
    client->DeleteRemovedDialogs();
    // The answer of the box replaced meanwhile leaves the new one.
    std::unique_ptr<CNetMessage> stale(Message(DIALOG_RESULT, {"1", std::to_string(oldSerial)}));
    // Both boxes come from the same message and would give the same answer 1, so only the serial
    // can tell them apart.
    ExecuteDialogResult(*stale);
    EXPECT_EQ(client->GetGameDialog(), next);
    std::unique_ptr<CNetMessage> own(Message(DIALOG_RESULT, {"1", std::to_string(next->Serial())}));
    ExecuteDialogResult(*own);
    EXPECT_EQ(client->GetGameDialog(), nullptr);
    client->DeleteRemovedDialogs();
}

// A first parameter of "0" means no answer is wanted: the click itself closes the box, with no
// round trip through the queue.
TEST_F(ServerDialogTest, NoAnswerWantedClosesAtOnce) {
    StartTableGame("7");
    std::unique_ptr<CNetMessage> message(Message(SHOW_DIALOG, {"0", "Info", "1", "1", "Belote !", "Ok"}));
    GameDialogBox* box = BuildGameDialogBox(*message);
    client->SetGameDialog(box);
    Recorder recorder;
    ClickWidget(box->Buttons()[0]);
    EXPECT_EQ(client->GetGameDialog(), nullptr);
    EXPECT_TRUE(recorder.Drain().empty());
}

// Labels take their texts first and buttons get what is left, so a count is cut to the texts
// present. With 9 labels and 1 button asked for but two texts, both become labels and no button
// remains. Negative counts act as zero.
TEST_F(ServerDialogTest, HostileCounts) {
    struct Case {
        const char* name;
        std::vector<std::string> params;
        size_t labels, buttons;
    } cases[] = {
        {"negative counts", {"1", "T", "-5", "-1", "a", "b"}, 0, 0},
        {"more texts than present", {"1", "T", "9", "1", "a", "b"}, 2, 0},
        {"buttons cut to what is left", {"1", "T", "1", "9", "a", "b", "c"}, 1, 2},
        {"no texts, two buttons", {"1", "T", "0", "2", "x", "y"}, 0, 2},
        {"huge counts", {"1", "T", "2147483647", "2147483647"}, 0, 0},
        {"missing everything", {}, 0, 0},
        {"a thousand texts", {}, 32, 32},
    };
    // Filled here because the list is too long for the table. With 2000 texts both counts of 1000
    // could be met, so the 32 expected of each is the box's own limit.
    cases[6].params = {"1", "T", "1000", "1000"};
    for (int i = 0; i < 2000; ++i)
        cases[6].params.push_back("p");
    for (const Case& c : cases) {
        std::unique_ptr<CNetMessage> message(Message(SHOW_DIALOG, c.params));
        std::unique_ptr<GameDialogBox> box(BuildGameDialogBox(*message));
        EXPECT_EQ(box->Labels().size(), c.labels) << c.name;
        EXPECT_EQ(box->Buttons().size(), c.buttons) << c.name;
    }
    // A label keeps 1999 bytes of a longer text.
    std::unique_ptr<CNetMessage> message(Message(SHOW_DIALOG, {"1", "T", "1", "0", std::string(2040, 'z')}));
    std::unique_ptr<GameDialogBox> box(BuildGameDialogBox(*message));
    EXPECT_EQ(std::string(box->Labels()[0]->GetText()).size(), 1999u);
}

// Once the game has ended, a box that still has a button stays until it is clicked and takes the
// mouse before the menu. The click then only closes it, although its message asked for an answer.
TEST_F(ServerDialogTest, ABoxLeftOverTheMenuTakesTheMouseAndClosesSilently) {
    StartTableGame("7");
    std::unique_ptr<CNetMessage> message(Message(SHOW_DIALOG, {"1", "Q", "1", "1", "Encore ?", "Oui"}));
    GameDialogBox* box = BuildGameDialogBox(*message);
    client->SetGameDialog(box);
    std::unique_ptr<CNetMessage> silent(Message(SHOW_DIALOG, {"1", "Q", "1", "0", "Attendez"}));
    // The game ends: a new main menu is current, the box stays above it.
    EndTableGame();
    client->ShowDialog(new CMaindialog("M"));
    EXPECT_EQ(client->MouseDialog(), box);
    Recorder recorder;
    ClickWidget(box->Buttons()[0]);
    EXPECT_EQ(client->GetGameDialog(), nullptr);
    EXPECT_TRUE(recorder.Drain().empty()) << "its game is gone: nothing is sent";
    EXPECT_NE(client->GetDialog(), nullptr);
    // A box without buttons goes with its game.
    client->SetGameDialog(BuildGameDialogBox(*silent));
    // With no button, nobody could ever close this box, so it must go without a click.
    client->DropGameDialogWithoutAnswer();
    EXPECT_EQ(client->GetGameDialog(), nullptr);
    client->DeleteRemovedDialogs();
}

// Builds a SHOW_SCORE message: six leading values, then for each of T turns a name and team per
// player and K points, and last K totals. For 3 turns, 2 teams and 4 players that is 6 + 3 * (8 +
// 2) + 2 = 38 parameters. Points are pointsBase + 10 * t + k, so each cell can be told from its
// neighbours.
std::vector<std::string> ScoreParams(int T, int K, const std::vector<std::pair<std::string, int>>& players,
                                     int pointsBase) {
    std::vector<std::string> p = {"0", "Scores", "La manche est finie", std::to_string(T), std::to_string(K),
                                  std::to_string(players.size())};
    for (int t = 0; t < T; ++t) {
        for (const auto& [name, team] : players) {
            p.push_back(name);
            p.push_back(std::to_string(team));
        }
        for (int k = 0; k < K; ++k)
            p.push_back(std::to_string(pointsBase + 10 * t + k));
    }
    // The totals are not the sum of the points; starting from 1000 they show that the sheet prints
    // what it is sent.
    for (int k = 0; k < K; ++k)
        p.push_back(std::to_string(1000 + k));
    return p;
}

// Text and place together, so that a whole sheet can be compared as one list.
struct Placed {
    std::string text;
    int x, y;
    bool operator==(const Placed& o) const { return text == o.text && x == o.x && y == o.y; }
};

// Keeps the box's own order, which the expected lists therefore fix as well.
std::vector<Placed> LabelsOf(const ScoreDialogBox& box) {
    std::vector<Placed> out;
    for (const ScoreDialogLabel* label : box.Labels())
        out.push_back({label->GetText(), label->GetX(), label->GetY()});
    return out;
}

// Names are grouped by team rather than by seat: Sud and Nord of team 0 come before Ouest and Est,
// 106 units apart. The team columns start at 223 and 441, and the totals stand under the same
// columns as the points of each turn.
TEST_F(ServerDialogTest, ScoreSheetWorkedExamples) {
    const std::vector<std::pair<std::string, int>> four = {{"Sud", 0}, {"Ouest", 1}, {"Nord", 0}, {"Est", 1}};
    std::unique_ptr<CNetMessage> three(Message(SHOW_SCORE, ScoreParams(3, 2, four, 80)));
    std::unique_ptr<ScoreDialogBox> box(BuildScoreDialogBox(*three));
    ASSERT_NE(box, nullptr);
    // Three turns fit on the sheet at once, so no scroll buttons are made.
    for (const CComponent* c : box->Components())
        EXPECT_EQ(dynamic_cast<const CButtonBitmap*>(c), nullptr) << "no arrows";
    EXPECT_EQ(LabelsOf(*box), (std::vector<Placed>{{"La manche est finie", 200, 350},
                                                   {"Sud", 170, 30},
                                                   {"Nord", 276, 30},
                                                   {"Ouest", 382, 30},
                                                   {"Est", 488, 30},
                                                   {"Total", 32, 192},
                                                   {"1000", 223, 192},
                                                   {"1001", 441, 192}}));
    const DialogScrollText* table = box->GetTable();
    ASSERT_EQ(table->GetRowCount(), 3);
    // A row holds its caption and then one cell per team. For t = 1 these are "Manche 2" and "90",
    // followed by the second team's points.
    for (int t = 0; t < 3; ++t) {
        const auto& cells = table->Rows()[size_t(t)]->Cells();
        ASSERT_EQ(cells.size(), 3u);
        EXPECT_EQ(cells[0]->text, "Manche " + std::to_string(t + 1));
        EXPECT_EQ(cells[0]->x, 32);
        EXPECT_EQ(cells[1]->text, std::to_string(80 + 10 * t));
        EXPECT_EQ(cells[1]->x, 223);
        EXPECT_EQ(cells[2]->x, 441);
    }
    // Red names for team 0, blue for team 1.
    EXPECT_EQ(box->GetTable()->GetFirst(), 0);

    std::unique_ptr<CNetMessage> eight(Message(SHOW_SCORE, ScoreParams(8, 2, four, 0)));
    std::unique_ptr<ScoreDialogBox> long_(BuildScoreDialogBox(*eight));
    ASSERT_NE(long_, nullptr);
    ASSERT_NE(dynamic_cast<const ScoreDialogButtonUp*>(long_->FindComponent(1)), nullptr);
    ASSERT_NE(dynamic_cast<const ScoreDialogButtonDown*>(long_->FindComponent(2)), nullptr);
    // Five rows show at a time and the sheet opens on the latest: 8 - 5 = 3 is the first index.
    EXPECT_EQ(long_->GetTable()->GetFirst(), 3) << "turns 4 to 8 show";
    // Total moves with the rows shown, at 32 units each: from 192 with three rows to 256 with
    // five.
    EXPECT_EQ(LabelsOf(*long_)[5], (Placed{"Total", 32, 256}));
    // Scrolling down stops at the last full page and scrolling up at row 0, however often it is
    // asked.
    for (int i = 0; i < 5; ++i)
        long_->GetTable()->ScrollDown();
    EXPECT_EQ(long_->GetTable()->GetFirst(), 3);
    for (int i = 0; i < 5; ++i)
        long_->GetTable()->ScrollUp();
    EXPECT_EQ(long_->GetTable()->GetFirst(), 0);
}

// The label count is the message line, the names placed, "Total" and one total per team. In the
// row with team -1 that is 1 + 1 + 1 + 2 = 5, as A gets no name. With no turn no names arrive at
// all, which leaves 1 + 1 + 2 = 4.
TEST_F(ServerDialogTest, ScoreSheetEdgeCases) {
    struct Case {
        const char* name;
        std::vector<std::string> params;
        bool built;
        size_t labels; // with the message line
        int rows;
    } cases[] = {
        {"no team: only Total", ScoreParams(2, 0, {{"A", 0}}, 0), true, 2, 2},
        {"no turn: no row", ScoreParams(0, 2, {{"A", 0}, {"B", 1}}, 0), true, 4, 0},
        {"team -1 gets no name", ScoreParams(1, 2, {{"A", -1}, {"B", 1}}, 0), true, 5, 1},
        {"team 7 of 8 gets no name", ScoreParams(1, 8, {{"A", 7}}, 0), true, 10, 1},
        {"short by one parameter", {}, false, 0, 0},
        {"17 teams", ScoreParams(1, 17, {{"A", 0}}, 0), false, 0, 0},
        {"33 players", {}, false, 0, 0},
        {"negative turns", {"0", "S", "m", "-1", "2", "2"}, false, 0, 0},
        {"turns that overflow", {"0", "S", "m", "2147483647", "16", "32", "x"}, false, 0, 0},
        {"endless empty turns", {"0", "S", "m", "2147483647", "0", "0"}, false, 0, 0},
        {"six empty turns in six parameters", {"0", "S", "m", "6", "0", "0"}, true, 2, 6},
        {"nothing", {}, false, 0, 0},
    };
    // A full sheet here has 6 + 2 * (4 + 2) + 2 = 20 parameters; dropping the last total must
    // refuse the whole sheet, not show it with a gap.
    cases[4].params = ScoreParams(2, 2, {{"A", 0}, {"B", 1}}, 0);
    cases[4].params.pop_back();
    std::vector<std::pair<std::string, int>> many(33, {"P", 0});
    // One player more than the 32 a sheet accepts; the parameters themselves are complete, so only
    // the count can refuse it.
    cases[6].params = ScoreParams(1, 2, many, 0);
    for (const Case& c : cases) {
        std::unique_ptr<CNetMessage> message(Message(SHOW_SCORE, c.params));
        std::unique_ptr<ScoreDialogBox> box(BuildScoreDialogBox(*message));
        EXPECT_EQ(box != nullptr, c.built) << c.name;
        // A refused message gives null, and there is nothing further to compare.
        if (!box) continue;
        EXPECT_EQ(box->Labels().size(), c.labels) << c.name;
        EXPECT_EQ(box->GetTable()->GetRowCount(), c.rows) << c.name;
    }
    // Names keep 127 bytes.
    std::unique_ptr<CNetMessage> message(Message(SHOW_SCORE, ScoreParams(1, 1, {{std::string(300, 'n'), 0}}, 0)));
    std::unique_ptr<ScoreDialogBox> box(BuildScoreDialogBox(*message));
    ASSERT_NE(box, nullptr);
    // Label 0 is the message line, so the first name is label 1.
    EXPECT_EQ(std::string(box->Labels()[1]->GetText()).size(), 127u);
}

// Six turns open at first row 6 - 5 = 1. The down arrow can't go further, the first click up
// reaches 0 and the second changes nothing. Component 0 answers with 1, and its second click sends
// no other message.
TEST_F(ServerDialogTest, ScoreOkAnswersOnce) {
    StartTableGame("7");
    std::unique_ptr<CNetMessage> message(Message(SHOW_SCORE, ScoreParams(6, 2, {{"A", 0}, {"B", 1}}, 0)));
    ScoreDialogBox* box = BuildScoreDialogBox(*message);
    client->SetGameDialog(box);
    Recorder recorder;
    const CComponent* down = box->FindComponent(2);
    ClickWidget(down);
    EXPECT_EQ(box->GetTable()->GetFirst(), 1);
    ClickWidget(box->FindComponent(1));
    ClickWidget(box->FindComponent(1));
    EXPECT_EQ(box->GetTable()->GetFirst(), 0);
    ClickWidget(box->FindComponent(0));
    ClickWidget(box->FindComponent(0));
    EXPECT_EQ(recorder.Drain(), (std::vector<std::vector<int>>{{DIALOG_RESULT, 1, box->Serial()}}));
}

// --- options

int ConfigInt(const char* key) {
    // The odd default makes a missing key differ from any value the tests expect, so a check can't
    // pass on a setting that was never written.
    return PlatformGetProfileInt("Game", key, -12345, ConfigPath());
}

class OptionsTest : public UiTest {
  protected:
    // The cast relies on the dialog just shown being the current one.
    COptionMenuDialog* OpenOptions() {
        client->ShowDialog(new COptionMenuDialog("O"));
        return static_cast<COptionMenuDialog*>(client->GetDialog());
    }
    // Clicks a fixed point inside the selector, scaled to window pixels. One click moves the
    // selector on to its next value.
    void ClickSelector(int id) {
        const CComponent* w = client->GetDialog()->FindComponent(id);
        ASSERT_NE(w, nullptr) << id;
        float s = DesignScale();
        Click(int((w->GetAbsX() + 50) * s), int((w->GetAbsY() + 20) * s));
    }
    // Gives the id of the item shown, not the setting itself: 54 stands for 400 ms. The id passed
    // must belong to a CButtonOption of the current dialog.
    int Current(int id) {
        return static_cast<CButtonOption*>(client->GetDialog()->FindComponent(id))->GetValue();
    }
};

// A duration that isn't on offer shows as the 400 ms item, but opening the dialog must not
// overwrite it: 800 stays until a click. Each click is applied and saved at once.
TEST_F(OptionsTest, SpeedFromAnUnknownDurationAndRound) {
    SetTableSpeedCard(800);
    client->ShowDialog(new CMaindialog("M"));
    OpenOptions();
    EXPECT_EQ(Current(5), 54) << "800 ms shows the 400 ms item";
    EXPECT_EQ(TableSpeedCard(), 800);
    // From the 400 ms item, four clicks go down to 10 and the fifth comes round to 400 again.
    for (int ms : {300, 200, 100, 10, 400}) {
        ClickSelector(5);
        EXPECT_EQ(TableSpeedCard(), ms);
        EXPECT_EQ(ConfigInt("SpeedCard"), ms);
    }
    ClickSelector(6);
    EXPECT_EQ(ConfigInt("ShowBestMove"), 1);
    ClickSelector(3);
    EXPECT_EQ(ConfigInt("Sound"), 0);
    ClickSelector(4);
    EXPECT_EQ(ConfigInt("Music"), 0);
    // A dialog built afterwards shows what was chosen.
    client->CloseDialog();
    client->DeleteRemovedDialogs();
    // The new dialog takes its values from the settings, so it shows 54 after the full round, and
    // the changed items of the other three selectors.
    OpenOptions();
    EXPECT_EQ(Current(5), 54);
    EXPECT_EQ(Current(6), 61);
    EXPECT_EQ(Current(3), 20);
    EXPECT_EQ(Current(4), 30);
    EXPECT_EQ(client->GetSoundOn(), 0);
    EXPECT_EQ(client->GetMusicOn(), 0);
    // This setting lives outside the dialog and was turned on above, so it is put back for the
    // tests that follow.
    SetTableShowBestMove(0);
}

// The selector saves width and height at each click, while the renderer changes mode only when
// Back is pressed.
TEST_F(OptionsTest, ResolutionWaitsForBack) {
    client->ShowDialog(new CMaindialog("M"));
    CDialog* menu = client->GetDialog();
    // An off-centre place makes it visible that Back moves the menu.
    menu->SetPosition(10, 20); // dragged
    OpenOptions();
    EXPECT_EQ(Current(2), 11);
    // Four clicks go through the whole list and return to item 11, the mode already in use.
    for (int i = 0; i < 4; ++i)
        ClickSelector(2);
    EXPECT_EQ(Current(2), 11);
    EXPECT_EQ(ConfigInt("Width"), 800);
    const CComponent* back = client->GetDialog()->FindComponent(9);
    // No scaling is needed while the window is 800 wide, where one design unit is one pixel.
    Click(int(back->GetAbsX() + 100), int(back->GetAbsY() + 16));
    EXPECT_EQ(renderer->width, 800) << "four clicks and Back change no mode";
    EXPECT_EQ(client->GetDialog(), menu);
    EXPECT_EQ(menu->GetX(), 250) << "Back centres the menu again";
    EXPECT_EQ(menu->GetY(), 140);

    OpenOptions();
    ClickSelector(2);
    EXPECT_EQ(ConfigInt("Width"), 1024);
    EXPECT_EQ(ConfigInt("Height"), 768);
    EXPECT_EQ(renderer->width, 800) << "the mode waits for Back";
    // The button is looked up again, since the earlier pointer belongs to the dialog that Back
    // closed.
    back = client->GetDialog()->FindComponent(9);
    Click(int(back->GetAbsX() + 100), int(back->GetAbsY() + 16));
    EXPECT_EQ(renderer->width, 1024);
    EXPECT_EQ(renderer->height, 768);
    // The scale follows the new mode: 1024 / 800 = 1.28.
    EXPECT_FLOAT_EQ(DesignScale(), 1.28f);
    OpenOptions();
    EXPECT_EQ(Current(2), 12);
}

// Changing the mode is left out during a game, so component 2 must be absent while the speed
// selector is still there.
TEST_F(OptionsTest, InGameDialogHasNoResolution) {
    client->ShowDialog(new COptionMenuDialogGame("O"));
    CDialog* dialog = client->GetDialog();
    EXPECT_EQ(dialog->FindComponent(2), nullptr);
    int captions = 0;
    // Captions share id 0, so they are counted one by one; FindComponent couldn't tell how many
    // there are.
    for (const CComponent* c : dialog->Components())
        if (c->GetId() == 0) ++captions;
    EXPECT_EQ(captions, 4);
    ASSERT_NE(dialog->FindComponent(5), nullptr);
    EXPECT_EQ(dialog->FindComponent(5)->GetAbsY(), 75 + 200);
}

} // namespace
