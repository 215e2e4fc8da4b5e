#pragma once
// A client frame for the interface on the recording back end: a private
// folder with the widget font, flat-colour pictures under the names the
// dialogs load and a text table whose line n reads "t<n>", a renderer open at
// the width asked for, and a client built without its main loop. Every test
// ends with no widget and no font left.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../client/TestFolder.h"
#include "app/Client.h"
#include "app/ClientRenderer.h"
#include "app/Sound.h"
#include "app/TextTable.h"
#include "app/TrueTypeFont.h"
#include "d3d8/D3D8Layer.h"
#include "engine/Png.h"
#include "ui/Dialog.h"
#include "ui/Widgets.h"

namespace ui_test {

const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Colour {
    uint8_t r, g, b;
};

// Each picture one flat colour, all different, so that a pixel names it;
// red and blue multiples of 8 and green of 4 keep them exact in the 16-bit
// textures the pictures become.
inline const std::map<std::string, Colour>& PictureColours() {
    static const std::map<std::string, Colour> colours = {
        {"dialog_button.png", {200, 40, 40}},        {"dialog_button_pressed.png", {40, 200, 40}},
        {"dialog_listbox_back.png", {40, 40, 200}},  {"dialog_listbox_up.png", {200, 200, 40}},
        {"dialog_listbox_down.png", {200, 40, 200}}, {"dialog_listbox_scroll.png", {40, 200, 200}},
        {"dialog_listbox_select.png", {120, 60, 16}}, {"dialog_bar.png", {16, 64, 120}},
        {"dialog_back.png", {88, 88, 88}},           {"dialog.png", {64, 120, 64}},
        {"score2.png", {120, 16, 120}},
    };
    return colours;
}

// The game folder of a test: font, pictures, text table.
inline void WriteGameData(const TestFolder& folder) {
    std::system("mkdir -p data/fonts data/textures");
    folder.Write("data/fonts/zadudi.ttf", TestFolder::Read(kFont));
    for (const auto& [name, c] : PictureColours()) {
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 16; ++i)
            rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
        CImage picture;
        picture.pixels = rgba.data();
        picture.width = picture.height = 4;
        picture.hasAlpha = 1;
        WritePNG(("data/textures/" + name).c_str(), picture, 0);
    }
    folder.Write("game.ini", "[Game]\nLang=fr\n");
    static bool loaded = false;
    if (!loaded) {
        std::string texts;
        for (int i = 0; i < 60; ++i)
            texts += "t" + std::to_string(i) + "\n";
        g_TextTable.Parse(texts.data(), texts.size());
        loaded = true;
    }
}

inline SDL_Event Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = Uint16(x);
    e.motion.y = Uint16(y);
    return e;
}

inline SDL_Event Button(bool down, int button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = Uint8(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = Uint16(x);
    e.button.y = Uint16(y);
    return e;
}

// A widget that counts the events it is handed.
class Probe : public CComponent {
  public:
    Probe() : CComponent(99, 0, 0, 1, 1) {}
    int HandleEvent(const SDL_Event&) override {
        ++events;
        return 0;
    }
    int events = 0;
};

class UiTest : public testing::Test {
  protected:
    void SetUp() override { Open(800); }
    void TearDown() override {
        Close();
        EXPECT_EQ(g_NbComponent, 0);
        EXPECT_EQ(g_OpenFontCount, 0);
    }
    void Open(int width) {
        WriteGameData(folder);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        D3D8UseRecordingBackEnd();
        D3D8GetProfile().recordCalls = false;
        renderer = new CClientRenderer;
        ASSERT_EQ(renderer->InitWindowed(width, width * 3 / 4, 3), 1);
        client = new CClient(renderer);
    }
    void Close() {
        delete client;
        client = nullptr;
        CSoundManager::DestroyInstance();
        if (renderer) {
            renderer->ReleaseVideo();
            delete renderer;
            renderer = nullptr;
        }
        D3D8ResetProfile();
        SDL_Quit();
    }
    void Reopen(int width) {
        Close();
        Open(width);
    }
    // One event through the client's routing, then the removed dialogs go,
    // as after the input step of a frame.
    void Send(const SDL_Event& event) {
        if (CDialog* dialog = client->MouseDialog()) dialog->HandleEvent(event);
        client->DeleteRemovedDialogs();
    }
    void Click(int x, int y, int button = SDL_BUTTON_LEFT) {
        Send(Button(true, button, x, y));
        Send(Button(false, button, x, y));
    }
    // The pixel of a design point at the current scale.
    int Px(double design) const { return int(std::floor(design * DesignScale())); }

    TestFolder folder;
    CClientRenderer* renderer = nullptr;
    CClient* client = nullptr;
};

} // namespace ui_test
