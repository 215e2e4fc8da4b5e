// The widget kit and the dialog layer on the recording back end: hit tests
// at three scales, which buttons click, list boxes, labels, scroll tables,
// selectors, dialog places and drags, and closing clicks.
#include "UiFixture.h"

#include <functional>

#include "ui/CreateDialog.h"
#include "ui/GameMenu.h"
#include "ui/MainMenu.h"
#include "ui/OptionsDialog.h"
#include "ui/ScoreDialog.h"
#include "ui/ServerDialog.h"
#include "ui/GameLink.h"

using namespace ui_test;

namespace {

// Hand-made mouse events go to the widgets, mostly through the client's routing, and the results
// are read from counters, highlights, scroll positions and selections. The Counted classes
// override the callbacks to show how often a widget fired. Widgets belong to the dialog they are
// added to and shown dialogs to the client, so tests that use several in turn close them and then
// call DeleteRemovedDialogs, after which pointers to them are dead. Layout is in design units of
// an 800 x 600 screen, so tests at other widths multiply by DesignScale before sending a point.
class CountedButton : public CButton {
  public:
    CountedButton(int x, int y, int w, int h) : CButton(1, "b", x, y, w, h, 1) {}
    void OnClick() override { ++clicks; }
    int clicks = 0;
};

// The base OnClick is not called, so a click does nothing but count.
class CountedBitmap : public CButtonBitmap {
  public:
    CountedBitmap(int x, int y, int w, int h) : CButtonBitmap(1, g_TexButton, g_TexButtonPressed, x, y, w, h, 1) {}
    void OnClick() override { ++clicks; }
    int clicks = 0;
};

// Unlike the other counted buttons, this one passes the click on, because the base OnClick is what
// moves to the next option.
class CountedOption : public CButtonOption {
  public:
    CountedOption(int x, int y, int w, int h) : CButtonOption(1, x, y, w, h) {}
    void OnClick() override {
        ++clicks;
        CButtonOption::OnClick();
    }
    int clicks = 0;
};

class CountedList : public CListbox {
  public:
    // At (20, 40) in the dialog from Show, the list starts at (270, 180) on the screen. Its 360
    // units reach x 630, beyond the dialog's own right edge at 550.
    CountedList(int items, int rows) : CListbox(4, 0, 20, 40, 360, rows) {
        for (int i = 0; i < items; ++i)
            AddItem(("item " + std::to_string(i)).c_str());
    }
    void OnActivate() override { ++activations; }
    int activations = 0;
};

class WidgetTest : public UiTest {
  protected:
    // A 300 x 320 dialog, so at (250, 140), shown as the current dialog.
    CDialog* Show(CComponent* widget) {
        // The dialog is centred: (800 - 300) / 2 = 250 and (600 - 320) / 2 = 140. The tests' click
        // points are worked out from this corner.
        CDialog* dialog = new CDialog(1, "d", 0, 300, 320);
        dialog->AddComponent(widget);
        client->ShowDialog(dialog);
        return dialog;
    }
};

TEST_F(WidgetTest, HitTestEdgesAreOutsideAtEveryScale) {
    // The button (25, 50) 250 x 30 of a dialog at (250, 140): design
    // (275, 190) to (525, 220).
    struct Case {
        // Edges are the design values times width / 800. At 1024 the factor is 1.28, so the top
        // 190 becomes 243.2 and the bottom 220 becomes 281.6.
        int width;
        double left, top, right, bottom; // the edges in pixels
    } cases[] = {
        {640, 220.0, 152.0, 420.0, 176.0},
        {800, 275.0, 190.0, 525.0, 220.0},
        {1024, 352.0, 243.2, 672.0, 281.6},
    };
    for (const Case& c : cases) {
        // The old client is deleted with its dialog and button, so nothing has to be closed
        // between widths.
        Reopen(c.width);
        CountedButton* button = new CountedButton(25, 50, 250, 30);
        Show(button);
        int midX = int((c.left + c.right) / 2), midY = int((c.top + c.bottom) / 2);
        struct Point {
            int x, y;
            bool inside;
        } points[] = {
            {int(std::floor(c.left)), midY, false},     {int(std::floor(c.left)) + 1, midY, true},
            {int(std::ceil(c.right)), midY, false},     {int(std::ceil(c.right)) - 1, midY, true},
            {midX, int(std::floor(c.top)), false}, {midX, int(std::floor(c.top)) + 1, true},
            {midX, int(std::ceil(c.bottom)), false},    {midX, int(std::ceil(c.bottom)) - 1, true},
        };
        // Outside and inside points alternate, so the highlight has to switch on and off again
        // along each edge.
        for (const Point& p : points) {
            Send(Motion(p.x, p.y));
            EXPECT_EQ(button->IsHighlighted(), p.inside) << c.width << ": (" << p.x << ", " << p.y << ")";
        }
    }
}

TEST_F(WidgetTest, WhichMouseButtonsClick) {
    // The plain push button takes the left button alone, while the picture and option buttons take
    // whichever button is released over them, wheel steps included.
    struct Case {
        int button;
        int push, picture, option; // clicks each widget takes
    } cases[] = {
        {SDL_BUTTON_LEFT, 1, 1, 1},      {SDL_BUTTON_MIDDLE, 0, 1, 1},    {SDL_BUTTON_RIGHT, 0, 1, 1},
        {SDL_BUTTON_WHEELUP, 0, 1, 1}, {SDL_BUTTON_WHEELDOWN, 0, 1, 1},
    };
    for (const Case& c : cases) {
        CountedButton* push = new CountedButton(0, 30, 100, 30);
        CountedBitmap* picture = new CountedBitmap(0, 80, 100, 30);
        CountedOption* option = new CountedOption(0, 130, 100, 30);
        option->AddOption(1, "a");
        CDialog* dialog = Show(push);
        dialog->AddComponent(picture);
        dialog->AddComponent(option);
        // The three points are the widgets' middles: with the dialog at (250, 140), the first
        // spans y 170 to 200, the second 220 to 250 and the third 270 to 300.
        Click(300, 185, c.button);
        Click(300, 235, c.button);
        Click(300, 285, c.button);
        EXPECT_EQ(push->clicks, c.push) << c.button;
        EXPECT_EQ(picture->clicks, c.picture) << c.button;
        EXPECT_EQ(option->clicks, c.option) << c.button;
        // Frees this case's dialog and its three widgets, so the next case starts without them.
        // The counters must be read before this.
        client->CloseDialog();
        client->DeleteRemovedDialogs();
    }
}

TEST_F(WidgetTest, AClickIsTheReleaseAlone) {
    CountedButton* button = new CountedButton(25, 50, 250, 30);
    Show(button);
    Send(Button(true, 1, 400, 205));
    Send(Button(false, 1, 10, 10));
    EXPECT_EQ(button->clicks, 0) << "press inside, release outside";
    Send(Button(true, 1, 10, 10));
    Send(Button(false, 1, 400, 205));
    EXPECT_EQ(button->clicks, 1) << "press outside, release inside";
    // A last argument of 0 makes the button a caption, where CountedButton passes 1. The motion
    // below goes to its middle, (400, 255), so a miss cannot explain the missing highlight.
    CButton* caption = new CButton(0, "c", 25, 100, 250, 30, 0);
    client->GetDialog()->AddComponent(caption);
    Send(Motion(400, 255));
    EXPECT_FALSE(caption->IsHighlighted()) << "a caption takes no mouse";
}

TEST_F(WidgetTest, ListBoxScrollsAndSelects) {
    // The list box at (270, 180) absolute, 360 wide: items left of x 615,
    // arrows from 615 to 630.
    CountedList* many = new CountedList(25, 10);
    Show(many);
    // Thirty steps overshoot on purpose: 25 items in 10 rows leave 15 as the highest first item.
    for (int i = 0; i < 30; ++i)
        Send(Button(true, SDL_BUTTON_WHEELDOWN, 5, 5));
    EXPECT_EQ(many->GetFirst(), 15) << "the wheel anywhere, down to the last full page";
    Send(Button(true, SDL_BUTTON_WHEELUP, 5, 5));
    EXPECT_EQ(many->GetFirst(), 14);
    // Click sends a press and a release, yet the list moves by one, because only the press counts
    // for it.
    Click(620, 185); // up arrow
    EXPECT_EQ(many->GetFirst(), 13);
    Click(620, 375); // down arrow
    EXPECT_EQ(many->GetFirst(), 14);
    // The third visible row, index 2, with item 14 at the top: 14 + 2 = 16.
    Click(300, 225); // row 2
    EXPECT_EQ(many->GetSelected(), 16);
    client->CloseDialog();
    client->DeleteRemovedDialogs();

    CountedList* few = new CountedList(3, 10);
    Show(few);
    // The steps run in order on one list, so selected and activations are running values. Wheel
    // and arrow presses return 1 even when all items fit and nothing moves. A press below the last
    // item returns 0 and selects nothing. The first press on an item selects it, and a second
    // press on the selected item activates it instead.
    struct Step {
        SDL_Event event;
        int result, selected, activations;
    } steps[] = {
        {Button(true, SDL_BUTTON_WHEELDOWN, 300, 185), 1, -1, 0},
        {Button(true, SDL_BUTTON_LEFT, 620, 375), 1, -1, 0},
        {Button(true, SDL_BUTTON_LEFT, 620, 185), 1, -1, 0},
        {Button(true, SDL_BUTTON_LEFT, 300, 245), 0, -1, 0}, // row 4
        {Button(true, SDL_BUTTON_LEFT, 300, 185), 1, 0, 0},  // item 0
        {Button(true, SDL_BUTTON_LEFT, 300, 199), 0, 0, 1},  // item 0 again
        {Button(false, SDL_BUTTON_LEFT, 300, 205), 0, 0, 1}, // releases are not the list's
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        // Called on the list directly, not through Send, because Send throws the return value
        // away.
        EXPECT_EQ(few->HandleEvent(steps[i].event), steps[i].result) << i;
        EXPECT_EQ(few->GetFirst(), 0) << i;
        EXPECT_EQ(few->GetSelected(), steps[i].selected) << i;
        EXPECT_EQ(few->activations, steps[i].activations) << i;
    }
    EXPECT_EQ(few->GetSelectedText(), "item 0");
}

TEST_F(WidgetTest, LabelLinesAndLongTexts) {
    // Only lines with text get a line id, but the stored text keeps its newlines: "a\n\nb" has 2
    // lines and 4 characters. Text beyond 1999 characters is cut off.
    struct Case {
        std::string text;
        size_t lines;
        size_t kept;
    } cases[] = {
        {"a\n\nb", 2, 4},
        {"\nword\n", 1, 6},
        {"", 0, 0},
        {std::string(2500, 'x'), 1, 1999},
    };
    for (const Case& c : cases) {
        CLabel label(2, c.text.c_str(), 1, 0, 0, 300, 40);
        EXPECT_EQ(label.LineIds().size(), c.lines) << c.text.size();
        EXPECT_EQ(std::string(label.GetText()).size(), c.kept);
        // A new font renders every line again from the whole text.
        label.SetFont("data/fonts/zadudi.ttf", 20);
        // Setting the same text again must replace the line ids, not add to them, so the count
        // stays as it was.
        label.SetText(label.GetText());
        EXPECT_EQ(label.LineIds().size(), c.lines);
    }
}

TEST_F(WidgetTest, ScrollTableAndSelector) {
    // Five rows fit, so the last first row is the row count less 5, and never below 0: 8 rows stop
    // at 3, while 4, 5 and 0 rows do not scroll. Ten steps each way run past both ends.
    struct Case {
        int rows, lastFirst;
    } cases[] = {{8, 3}, {4, 0}, {5, 0}, {0, 0}};
    for (const Case& c : cases) {
        DialogScrollText table(3, 0, 64, 600, 500);
        for (int i = 0; i < c.rows; ++i)
            table.AddRow()->AddCell("x", 32, 1, 1, 0);
        for (int i = 0; i < 10; ++i)
            table.ScrollDown();
        EXPECT_EQ(table.GetFirst(), c.lastFirst) << c.rows;
        for (int i = 0; i < 10; ++i)
            table.ScrollUp();
        EXPECT_EQ(table.GetFirst(), 0) << c.rows;
        EXPECT_EQ(table.HandleEvent(Motion(1, 1)), 1);
    }
    CButtonOption option(1, 0, 0, 100, 40);
    option.OnClick(); // no items: nothing to choose
    option.AddOption(10, "a");
    option.AddOption(11, std::string(100, 'b').c_str());
    option.AddOption(12, "c");
    option.AddOption(11, "d");
    // An option's text is cut to 63 characters.
    EXPECT_EQ(std::string(option.Items()[1].text).size(), 63u);
    // The values are now 10, 11, 12, 11, so 11 matches items 1 and 3 and the later one wins. The
    // unknown value 99 then leaves the choice where it was.
    option.SetValue(11);
    EXPECT_EQ(option.GetCurrent(), 3) << "the last item of the value";
    option.SetValue(99);
    EXPECT_EQ(option.GetCurrent(), 3);
    option.SetValue(12);
    // From item 2, a click moves to item 3 and the next one wraps round to item 0.
    option.OnClick();
    EXPECT_EQ(option.GetCurrent(), 3);
    option.OnClick();
    EXPECT_EQ(option.GetCurrent(), 0);
}

TEST_F(WidgetTest, DialogPlacesAndDrags) {
    struct Place {
        // Dialogs are centred on the 800 x 600 design screen: a height of 150 gives y = (600 -
        // 150) / 2 = 225, and a full-size dialog sits at (0, 0).
        int w, h, x, y;
    } places[] = {{300, 320, 250, 140}, {600, 500, 100, 50}, {300, 150, 250, 225}, {800, 600, 0, 0}};
    for (const Place& p : places) {
        CDialog dialog(1, "d", 0, p.w, p.h);
        EXPECT_EQ(dialog.GetX(), p.x);
        EXPECT_EQ(dialog.GetY(), p.y);
    }
    // The second width shows that mouse pixels are turned back into design units, since the
    // expected positions are the same at both.
    for (int width : {800, 1024}) {
        Reopen(width);
        float s = DesignScale();
        CDialog* dialog = new CDialog(1, "d", 0, 300, 150);
        client->ShowDialog(dialog);
        auto at = [s](double v) { return int(v * s); };
        // The dialog starts at y 225, so y 235 falls on its bar, where a left press does start a
        // drag.
        Send(Button(true, SDL_BUTTON_RIGHT, at(400), at(235)));
        Send(Motion(at(700), at(500)));
        EXPECT_EQ(dialog->GetX(), 250) << "a right press does not drag";
        Send(Button(false, SDL_BUTTON_RIGHT, at(700), at(500)));
        Send(Button(true, SDL_BUTTON_LEFT, at(400), at(235)));
        EXPECT_TRUE(dialog->IsDragging());
        Send(Motion(at(450), at(300))); // off the bar, the drag goes on
        // The pointer moved by (50, 65), which takes the dialog from (250, 225) to (300, 290).
        EXPECT_EQ(dialog->GetX(), 300) << width;
        EXPECT_EQ(dialog->GetY(), 290) << width;
        // The last pixel of the window would push the dialog off the screen. It stops at 800 - 300
        // = 500 and 600 - 150 = 450, and the motion to (0, 0) stops it at the opposite corner.
        Send(Motion(width - 1, width * 3 / 4 - 1));
        EXPECT_EQ(dialog->GetX(), 500) << width;
        EXPECT_EQ(dialog->GetY(), 450) << width;
        Send(Motion(0, 0));
        EXPECT_EQ(dialog->GetX(), 0) << width;
        EXPECT_EQ(dialog->GetY(), 0) << width;
        // The dialog is at (0, 0) and 300 wide, so this release falls outside it and must still
        // end the drag.
        Send(Button(false, SDL_BUTTON_LEFT, 700, 10)); // released anywhere
        EXPECT_FALSE(dialog->IsDragging());
        Send(Motion(at(300), at(300)));
        EXPECT_EQ(dialog->GetX(), 0);
    }
}

TEST_F(WidgetTest, ClosingClicksHandNothingOn) {
    // Each dialog as the current one over a main menu, its closing button
    // clicked, a probe added after the button.
    struct Case {
        const char* name;
        // A function rather than a ready dialog, so that each one is built only when its case
        // runs, after the main menu is shown.
        std::function<CDialog*()> make;
        int buttonId;
        bool menuBack; // the main menu is current afterwards
    } cases[] = {
        {"message box", [] { return new CMsgdialog("m\nn", "T", 300, 200); }, 3, true},
        {"about", [] { return new CMsgdialog(kAboutText, "A", 800, 600); }, 3, true},
        {"exit: no", [] { return new CExitdialog("E"); }, 4, true},
        {"rules: OK", [] { return new CRulesDialog("R", "absent"); }, 2, true},
        {"options: back", [] { return new COptionMenuDialog("O"); }, 9, true},
        {"in-game options: back", [] { return new COptionMenuDialogGame("O"); }, 9, true},
        {"in-game menu: continue", [] { return new CGameMenuDialog("G"); }, 2, false},
        {"in-game menu: leave", [] { return new CGameMenuDialog("G"); }, 4, false},
    };
    for (const Case& c : cases) {
        client->ShowDialog(new CMaindialog("M"));
        CDialog* menu = client->GetDialog();
        CDialog* dialog = c.make();
        // Added last, it comes after the closing button in the dialog. If the dialog went on
        // handing out the release once the button had closed it, the probe would count it.
        Probe* probe = new Probe;
        dialog->AddComponent(probe);
        client->ShowDialog(dialog);
        CComponent* button = dialog->FindComponent(c.buttonId);
        ASSERT_NE(button, nullptr) << c.name;
        float s = DesignScale();
        int x = int((button->GetAbsX() + button->GetW() / 2) * s), y = int((button->GetAbsY() + button->GetH() / 2) * s);
        Send(Button(true, 1, x, y));
        // The press does not close the dialog and may reach the probe, so only the release is
        // counted.
        probe->events = 0;
        // The release is sent by hand, so that the probe is looked at before
        // the removed dialog is deleted.
        client->MouseDialog()->HandleEvent(Button(false, 1, x, y));
        EXPECT_EQ(probe->events, 0) << c.name;
        // A closed dialog is only detached at first. It and the probe stay readable until
        // DeleteRemovedDialogs frees them, so these checks come before that call.
        EXPECT_TRUE(dialog->IsDetached()) << c.name;
        client->DeleteRemovedDialogs();
        // The in-game menu closes to no dialog at all, even with a main menu beneath it.
        EXPECT_EQ(client->GetDialog(), c.menuBack ? menu : nullptr) << c.name;
        client->KillAllDialog();
        client->DeleteRemovedDialogs();
        EXPECT_EQ(g_NbComponent, 0) << c.name;
    }
}

TEST_F(WidgetTest, ServerDialogClosingClicksHandNothingOn) {
    // A box that wants no answer closes at its button; a score sheet's Ok
    // over a menu whose game is gone closes it too.
    struct Case {
        const char* name;
        std::vector<std::string> params;
        int type;
        int buttonId;
    } cases[] = {
        {"box without answer", {"0", "T", "1", "1", "texte", "Ok"}, SHOW_DIALOG, 1},
        {"box left over the menu", {"1", "T", "0", "2", "Oui", "Non"}, SHOW_DIALOG, 2},
        {"score sheet left over the menu", {"0", "S", "m", "1", "1", "1", "A", "0", "5", "5"}, SHOW_SCORE, 0},
    };
    for (const Case& c : cases) {
        client->ShowDialog(new CMaindialog("M"));
        CNetMessage message;
        message.SetType(c.type);
        for (const std::string& p : c.params)
            message.AddParam(p.c_str());
        // The casts give both arms of the conditional one type; the two builders return different
        // dialog classes.
        CDialog* dialog = c.type == SHOW_DIALOG ? static_cast<CDialog*>(BuildGameDialogBox(message))
                                                : static_cast<CDialog*>(BuildScoreDialogBox(message));
        ASSERT_NE(dialog, nullptr) << c.name;
        Probe* probe = new Probe;
        dialog->AddComponent(probe);
        // Server dialogs have a place of their own in the client, apart from the one ShowDialog
        // fills, and it is this place that must be empty after the click.
        client->SetGameDialog(dialog);
        // A box's texts and buttons both count their ids from 1.
        GameDialogBox* box = dynamic_cast<GameDialogBox*>(dialog);
        // Looking up a box's button by id could find a text with the same number, so it is taken
        // from the button list: id 2 is Buttons()[1], "Non". The score sheet is no GameDialogBox,
        // so its Ok is found by id 0.
        const CComponent* button =
            box ? static_cast<const CComponent*>(box->Buttons()[size_t(c.buttonId - 1)]) : dialog->FindComponent(c.buttonId);
        ASSERT_NE(button, nullptr) << c.name;
        float s = DesignScale();
        int x = int((button->GetAbsX() + button->GetW() / 2) * s), y = int((button->GetAbsY() + button->GetH() / 2) * s);
        Send(Button(true, 1, x, y));
        probe->events = 0;
        client->MouseDialog()->HandleEvent(Button(false, 1, x, y));
        EXPECT_EQ(probe->events, 0) << c.name;
        EXPECT_EQ(client->GetGameDialog(), nullptr) << c.name;
        client->DeleteRemovedDialogs();
        client->KillAllDialog();
        client->DeleteRemovedDialogs();
        EXPECT_EQ(g_NbComponent, 0) << c.name;
    }
}

TEST_F(WidgetTest, ExitYesStopsAndMainMenuLayout) {
    client->ShowDialog(new CMaindialog("M"));
    const CDialog* menu = client->GetDialog();
    struct Row {
        int id, x, y;
    } rows[] = {{2, 275, 190}, {5, 275, 290}, {6, 275, 340}, {7, 275, 390}};
    for (const Row& r : rows) {
        const CComponent* button = menu->FindComponent(r.id);
        ASSERT_NE(button, nullptr) << r.id;
        EXPECT_EQ(button->GetAbsX(), r.x) << r.id;
        EXPECT_EQ(button->GetAbsY(), r.y) << r.id;
    }
    // The middle of button 7, at (275, 390). It only opens the exit dialog, whose y of 225 is that
    // of a centred dialog 150 high, and the client goes on running until Yes is clicked.
    Click(400, 405); // Quit
    ASSERT_NE(client->GetDialog(), menu);
    EXPECT_EQ(client->GetDialog()->GetY(), 225);
    EXPECT_TRUE(client->Running());
    Click(300, 335); // Yes at (275, 320)
    // Yes only clears the running state. The client still exists and is deleted in TearDown.
    EXPECT_FALSE(client->Running());
}

} // namespace
