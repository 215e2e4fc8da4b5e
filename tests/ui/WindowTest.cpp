// Every dialog drawn under Xvfb at 800 x 600 and 1024 x 768 with flat-colour
// pictures: the frame read back and probed 2 pixels inside and outside each
// picture's rectangle against the colour the layout puts there, computed here
// from the rectangles in drawing order.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <functional>
#include <memory>

#include "../client/TestFolder.h"
#include "UiFixture.h"
#include "app/Client.h"
#include "app/ClientRenderer.h"
#include "app/Sound.h"
#include "engine/Png.h"
#include "ui/CreateDialog.h"
#include "ui/GameLink.h"
#include "ui/GameMenu.h"
#include "ui/MainMenu.h"
#include "ui/OptionsDialog.h"
#include "ui/ScoreDialog.h"
#include "ui/ServerDialog.h"

using namespace ui_test;

namespace {

// A picture's rectangle before scaling. Lists of these keep the drawing order, because Expected
// lets a later entry cover an earlier one.
struct Rect {
    float x, y, w, h; // design units, absolute
    Colour colour;
};

Colour Of(const char* picture) {
    return PictureColours().at(picture);
}

// The pictures of a dialog in the order it draws them.
void AddPictures(CDialog* dialog, std::vector<Rect>& out) {
    float x = float(dialog->GetX()), y = float(dialog->GetY()), w = float(dialog->GetW()), h = float(dialog->GetH());
    // The bar takes the top 20 units and the background starts right below it. A dialog therefore
    // adds at least these two rectangles, and its components follow because they are drawn on top.
    out.push_back({x, y, w, 20, Of("dialog_bar.png")});
    // The score box is tested first, so a dialog that passed both casts would still be expected to
    // show score2.png.
    const char* back = dynamic_cast<ScoreDialogBox*>(dialog) ? "score2.png"
                       : dynamic_cast<GameDialogBox*>(dialog) ? "dialog.png"
                                                               : "dialog_back.png";
    out.push_back({x, y + 20, w, h - 20, Of(back)});
    for (CComponent* c : dialog->Components()) {
        float cx = float(c->GetAbsX()), cy = float(c->GetAbsY()), cw = float(c->GetW()), ch = float(c->GetH());
        if (CButton* b = dynamic_cast<CButton*>(c)) {
            // A button of style 0 adds no rectangle, so the probes there expect whatever lies
            // beneath it.
            if (b->GetStyle() != 0)
                out.push_back({cx, cy, cw, ch, Of(b->IsHighlighted() ? "dialog_button_pressed.png" : "dialog_button.png")});
        } else if (CButtonOption* o = dynamic_cast<CButtonOption*>(c)) {
            out.push_back({cx, cy, cw, ch, Of(o->IsHighlighted() ? "dialog_button_pressed.png" : "dialog_button.png")});
        } else if (dynamic_cast<ScoreDialogButtonUp*>(c)) {
            out.push_back({cx, cy, cw, ch, Of("dialog_listbox_up.png")});
        } else if (dynamic_cast<ScoreDialogButtonDown*>(c)) {
            out.push_back({cx, cy, cw, ch, Of("dialog_listbox_down.png")});
        } else if (CListbox* l = dynamic_cast<CListbox*>(c)) {
            // The right-hand 15 units are split off as a scroll column with square arrows at both
            // ends. A box 200 wide and 100 high gives a back 185 wide, arrows at 0 and 85 from its
            // top, and a track 70 high between them.
            out.push_back({cx, cy, cw - 15, ch, Of("dialog_listbox_back.png")});
            out.push_back({cx + cw - 15, cy, 15, 15, Of("dialog_listbox_up.png")});
            out.push_back({cx + cw - 15, cy + ch - 15, 15, 15, Of("dialog_listbox_down.png")});
            out.push_back({cx + cw - 15, cy + 15, 15, ch - 30, Of("dialog_listbox_scroll.png")});
            // Row of the selection counted from the first visible one. With row 5 selected and row
            // 3 first, the bar lies 40 units below the top of the box. A selection scrolled out of
            // view, or none at all (-1), adds no bar.
            int shown = l->GetSelected() - l->GetFirst();
            if (l->GetSelected() != -1 && shown >= 0 && shown < l->GetRows())
                out.push_back({cx, cy + 20.0f * float(shown), cw - 15, 20, Of("dialog_listbox_select.png")});
        }
    }
}

// Holds one renderer and one client at a time, both owned through raw pointers and replaced by a
// Close and Open pair. Pixel and Probe read the frame kept by the last DrawFrame and index it with
// the renderer's current width, so a frame must be drawn again after any change of size.
class WindowTest : public testing::Test {
  protected:
    void SetUp() override { Open(800); }
    // The counters are compared only after Close, since live dialogs and fonts would still be
    // counted before it. Anything left over fails the test that leaked it.
    void TearDown() override {
        Close();
        EXPECT_EQ(g_NbComponent, 0);
        EXPECT_EQ(g_OpenFontCount, 0);
    }
    // The height follows from the width at 4:3, so 800 gives 600 and 1024 gives 768. The client is
    // built last because it takes the initialised renderer; if InitVideo fails, the assertion
    // leaves this function before a client exists.
    void Open(int width) {
        WriteGameData(folder);
        renderer = new CClientRenderer;
        ASSERT_EQ(renderer->InitVideo(width, width * 3 / 4, false), 1);
        client = new CClient(renderer);
    }
    // The client goes before the renderer it was given, and SDL is shut down after both. The
    // pointers are cleared so that a second Close, such as the one in TearDown after a failed
    // Open, does not delete them twice.
    void Close() {
        delete client;
        client = nullptr;
        CSoundManager::DestroyInstance();
        if (renderer) {
            renderer->ReleaseVideo();
            delete renderer;
            renderer = nullptr;
        }
        SDL_Quit();
    }
    // Draws the current dialog, then the game dialog, as the main loop does,
    // and reads the frame back.
    void DrawFrame(const std::string& name) {
        ASSERT_TRUE(renderer->BeginFrame());
        if (CDialog* d = client->GetDialog()) {
            renderer->SetState(6, 1);
            d->Draw();
        }
        if (CDialog* d = client->GetGameDialog()) {
            renderer->SetState(6, 1);
            d->Draw();
        }
        renderer->EndFrame();
        int w = renderer->width, h = renderer->height;
        // Three bytes a pixel, R, G, B, with no padding between rows.
        frame.assign(size_t(w) * size_t(h) * 3, 0);
        D3DLOCKED_RECT locked;
        ASSERT_TRUE(SUCCEEDED(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)));
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                // Rows are stepped by Pitch, which may be larger than 4 * w. The surface holds
                // blue first, so bytes 2, 1 and 0 become R, G and B.
                const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch + 4 * col;
                uint8_t* o = &frame[(size_t(row) * size_t(w) + size_t(col)) * 3];
                o[0] = p[2], o[1] = p[1], o[2] = p[0];
            }
        renderer->backBuffer->UnlockRect();
        std::vector<uint8_t> rgba;
        // The PNG copy needs a fourth byte, set to 255 so that the saved picture is opaque. It
        // only points into this vector, which must outlive the WritePNG call.
        for (size_t i = 0; i < frame.size(); i += 3)
            rgba.insert(rgba.end(), {frame[i], frame[i + 1], frame[i + 2], 255});
        CImage picture;
        picture.pixels = rgba.data();
        picture.width = w;
        picture.height = h;
        WritePNG((std::string(testing::TempDir()) + "melvorn-ui-" + name + ".png").c_str(), picture, 0);
    }
    Colour Pixel(int x, int y) const {
        const uint8_t* p = &frame[(size_t(y) * size_t(renderer->width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
    // The colour the rectangles leave at a pixel: the last one drawn that
    // holds it, black where none does.
    static Colour Expected(const std::vector<Rect>& rects, float s, int px, int py) {
        // Both edges are excluded. At a scale of 1.28, a rectangle at x 100 with width 50 spans
        // 128 to 192 and so holds pixels 129 to 191.
        Colour c{0, 0, 0};
        for (const Rect& r : rects)
            if (px > r.x * s && px < (r.x + r.w) * s && py > r.y * s && py < (r.y + r.h) * s) c = r.colour;
        return c;
    }
    // Probes 2 pixels inside and outside each corner of each rectangle.
    void Probe(const std::vector<Rect>& rects, const std::string& name) {
        float s = DesignScale();
        int wrong = 0, probed = 0;
        for (const Rect& r : rects) {
            // Edges are rounded outwards before stepping 2 pixels away, which keeps the probes
            // clear of a border pixel shared by two colours. At 1.28, x 10 and width 50 run from
            // 12.8 to 76.8, giving 12 and 77, so the probes fall at 14 and 75 inside, 10 and 79
            // outside.
            int left = int(std::floor(r.x * s)), top = int(std::floor(r.y * s));
            int right = int(std::ceil((r.x + r.w) * s)), bottom = int(std::ceil((r.y + r.h) * s));
            const int points[][2] = {{left + 2, top + 2},       {right - 2, top + 2},   {left + 2, bottom - 2},
                                     {right - 2, bottom - 2},   {left - 2, top - 2},    {right + 2, bottom + 2},
                                     {left - 2, (top + bottom) / 2}, {right + 2, (top + bottom) / 2}};
            for (const auto& p : points) {
                if (p[0] < 0 || p[1] < 0 || p[0] >= renderer->width || p[1] >= renderer->height) continue;
                // The whole list is searched even for a point outside r, because a neighbour or
                // the dialog behind may cover it.
                Colour want = Expected(rects, s, p[0], p[1]), got = Pixel(p[0], p[1]);
                ++probed;
                // Each channel may differ by 2. The increment sits behind the comparison, so every
                // mismatch is counted but only the first eight are printed.
                if ((std::abs(want.r - got.r) > 2 || std::abs(want.g - got.g) > 2 || std::abs(want.b - got.b) > 2) &&
                    ++wrong <= 8)
                    ADD_FAILURE() << name << " at (" << p[0] << ", " << p[1] << "): " << int(got.r) << " " << int(got.g)
                                  << " " << int(got.b) << ", expected " << int(want.r) << " " << int(want.g) << " "
                                  << int(want.b);
            }
        }
        EXPECT_EQ(wrong, 0) << name;
        // One rectangle yields at most 8 points, so this fails when the list is empty or nearly
        // all of it lies off the screen, where no mismatch could be found.
        EXPECT_GT(probed, 8) << name;
    }
    // The rectangles are collected in the order DrawFrame uses, the ordinary dialog first and the
    // game dialog over it. They read the live highlight and selection, so nothing may change those
    // between drawing and collecting.
    void ProbeDialogs(const std::string& name) {
        DrawFrame(name);
        std::vector<Rect> rects;
        if (client->GetDialog()) AddPictures(client->GetDialog(), rects);
        if (client->GetGameDialog()) AddPictures(client->GetGameDialog(), rects);
        Probe(rects, name);
    }

    TestFolder folder;
    CClientRenderer* renderer = nullptr;
    CClient* client = nullptr;
    std::vector<uint8_t> frame;
};

// The caller owns the returned message.
CNetMessage* Message(int type, const std::vector<std::string>& params) {
    CNetMessage* message = new CNetMessage;
    message->SetType(type);
    for (const std::string& p : params)
        message->AddParam(p.c_str());
    return message;
}

// Every turn adds four name and value pairs and then 80 and 82. The closing totals are eight times
// those, 640 and 656, so they must change together with the turn values or the number of turns.
std::vector<std::string> EightTurns() {
    std::vector<std::string> p = {"0", "S", "Fin de la manche", "8", "2", "4"};
    for (int t = 0; t < 8; ++t) {
        for (int j = 0; j < 4; ++j) {
            p.push_back("J" + std::to_string(j));
            p.push_back(std::to_string(j % 2));
        }
        p.push_back("80");
        p.push_back("82");
    }
    p.push_back("640");
    p.push_back("656");
    return p;
}

TEST_F(WindowTest, EveryDialogAtTwoResolutions) {
    struct Case {
        const char* name;
        std::function<void(CClient*)> show;
    } cases[] = {
        {"main", [](CClient* c) { c->ShowDialog(new CMaindialog("Menu")); }},
        {"exit", [](CClient* c) { c->ShowDialog(new CExitdialog("Quitter")); }},
        {"about", [](CClient* c) { c->ShowDialog(new CMsgdialog(kAboutText, "A propos", 800, 600)); }},
        {"rules", [](CClient* c) { c->ShowDialog(new CRulesDialog("R\xE8gles", "absent")); }},
        {"options", [](CClient* c) { c->ShowDialog(new COptionMenuDialog("Options")); }},
        {"game-options", [](CClient* c) { c->ShowDialog(new COptionMenuDialogGame("Options")); }},
        {"game-menu", [](CClient* c) { c->ShowDialog(new CGameMenuDialog("Menu")); }},
        {"server-box",
         [](CClient* c) {
             // The message is freed when this lambda returns, before the box is drawn, so the box
             // must not depend on it afterwards.
             std::unique_ptr<CNetMessage> m(Message(SHOW_DIALOG, {"1", "Ench\xE8res", "1", "2", "Prendre ?", "Oui", "Non"}));
             c->SetGameDialog(BuildGameDialogBox(*m));
         }},
        {"score",
         [](CClient* c) {
             std::unique_ptr<CNetMessage> m(Message(SHOW_SCORE, EightTurns()));
             c->SetGameDialog(BuildScoreDialogBox(*m));
         }},
    };
    for (int width : {800, 1024}) {
        // SetUp has already opened the 800 pixel window, so only the other width needs a restart.
        if (width != 800) {
            Close();
            Open(width);
        }
        for (const Case& c : cases) {
            c.show(client);
            // Selecting row 1 brings the selection bar into the probed pictures. Cases that only
            // set a game dialog, or whose component 3 is not a list, end up with null here and are
            // left alone.
            if (CListbox* list = client->GetDialog() ? dynamic_cast<CListbox*>(client->GetDialog()->FindComponent(3))
                                                     : nullptr)
                list->SetSelected(1);
            ProbeDialogs(std::string(c.name) + "-" + std::to_string(width));
            // ProbeDialogs draws whatever the client still holds, so both kinds of dialog are
            // removed before the next case.
            client->KillAllDialog();
            client->KillGameDialog();
            client->DeleteRemovedDialogs();
        }
    }
}

TEST_F(WindowTest, HoverGameDialogAboveAndAModeChange) {
    client->ShowDialog(new CMaindialog("Menu"));
    // The pointer over New game: its pressed picture.
    CDialog* menu = client->GetDialog();
    menu->HandleEvent(Motion(400, 205));
    ProbeDialogs("hover");
    CButton* newGame = static_cast<CButton*>(menu->FindComponent(2));
    // The expected picture is chosen from IsHighlighted too, so the probe alone would also pass if
    // the motion had highlighted nothing. This assertion and the direct pixel check close that
    // gap.
    ASSERT_TRUE(newGame->IsHighlighted());
    Colour pressed = Pixel(280, 195);
    EXPECT_EQ(pressed.g, Of("dialog_button_pressed.png").g);

    // A server box over the menu is drawn above it.
    StartTableGame("1");
    std::unique_ptr<CNetMessage> m(Message(SHOW_DIALOG, {"1", "Q", "1", "1", "Encore ?", "Oui"}));
    client->SetGameDialog(BuildGameDialogBox(*m));
    ProbeDialogs("above");
    Colour middle = Pixel(220, 300); // inside both, on the box's background
    EXPECT_EQ(middle.r, Of("dialog.png").r);
    EXPECT_EQ(middle.g, Of("dialog.png").g);
    EndTableGame();

    // After a change of mode the pictures and texts are still there.
    client->ChangeVideoMode(1024, 768, 0);
    ASSERT_EQ(renderer->width, 1024);
    ProbeDialogs("after-mode-change");
}

} // namespace
