/*
 * Shows the settings as selectors and applies a setting when its selector is clicked. A selector
 * holds small option numbers, and its constructor and click handler translate between them and the
 * real setting, through a table for resolutions and speeds. Sound, music and resolution are stored
 * in the client and saved by it, while card speed and the best-move hint go through the table
 * link. The two resolution globals carry the choice from the selector to the back button, which
 * alone changes the video mode.
 */
#include "ui/OptionsDialog.h"

#include "app/Client.h"
#include "app/Sound.h"
#include "app/TextTable.h"
#include "ui/GameLink.h"

int g_ResolutionChoice = 0;
int g_ResolutionAtOpen = 0;

namespace {
struct Resolution {
    int value;
    const char* text;
    int width, height;
};
const Resolution kResolutions[] = {
    {10, "640x480", 640, 480},
    {11, "800x600", 800, 600},
    {12, "1024x768", 1024, 768},
    {13, "1280x1024", 1280, 1024},
};

// One row links an option number, the text id of its label and the card duration: option 52 shows
// text 47 and means 200 ms.
struct Speed {
    int value, text, ms;
};
const Speed kSpeeds[] = {{54, 45, 400}, {53, 46, 300}, {52, 47, 200}, {51, 48, 100}, {50, 49, 10}};

const Resolution* FindResolution(int value) {
    for (const Resolution& r : kResolutions)
        if (r.value == value) return &r;
    // Null also covers 0, the value both resolution globals have until a known window size was
    // found.
    return nullptr;
}

CSoundManager* Sound() {
    return CSoundManager::GetInstance();
}

void CentreCurrentDialog(CClient* client) {
    // The dialog that comes back may have been dragged earlier, and there may be none left to
    // centre.
    if (CDialog* dialog = client->GetDialog()) dialog->Centre();
}

// The captions beside the selectors, each 4 units lower than its selector.
void AddCaption(CDialog* dialog, int text, int y) {
    dialog->AddComponent(new CButton(0, g_TextTable.GetText(text), 40, y, 100, 32, 0));
}
} // namespace

COptionResolution::COptionResolution() : CButtonOption(2, 160, 50, 100, 40) {
    for (const Resolution& r : kResolutions)
        AddOption(r.value, r.text);
    // Relies on the options dialog having set the global before it builds this selector.
    SetValue(g_ResolutionChoice);
}

void COptionResolution::OnClick() {
    PlayUiSound(9);
    // The base click runs first, so GetValue below gives the choice this click leaves and not the
    // one before it.
    CButtonOption::OnClick();
    const Resolution* r = FindResolution(GetValue());
    CClient* client = GetClient();
    if (!r || !client) return;
    g_ResolutionChoice = r->value;
    // The size is stored and saved now, but the window keeps its mode until the back button is
    // clicked.
    client->SetSize(r->width, r->height);
    client->SaveConfig();
}

COptionSound::COptionSound() : CButtonOption(3, 160, 100, 100, 40) {
    AddOption(20, g_TextTable.GetText(52));
    AddOption(21, g_TextTable.GetText(53));
    CClient* client = GetClient();
    // Without a client the selector shows the off option, 20.
    SetValue(client && client->GetSoundOn() ? 21 : 20);
}

void COptionSound::OnClick() {
    PlayUiSound(9);
    CButtonOption::OnClick();
    CClient* client = GetClient();
    bool on = GetValue() == 21;
    // The volume follows the click even without a client; only remembering and saving the choice
    // need one. The click sound was started above, before a switch to off sets the volume to 0.
    if (CSoundManager* sound = Sound()) sound->SetSoundVolume(on ? 128 : 0);
    if (!client) return;
    client->SetSoundOn(on ? 1 : 0);
    client->SaveConfig();
}

COptionMusic::COptionMusic() : CButtonOption(4, 160, 150, 100, 40) {
    AddOption(30, g_TextTable.GetText(54));
    AddOption(31, g_TextTable.GetText(55));
    CClient* client = GetClient();
    SetValue(client && client->GetMusicOn() ? 31 : 30);
}

void COptionMusic::OnClick() {
    PlayUiSound(9);
    CButtonOption::OnClick();
    CClient* client = GetClient();
    bool on = GetValue() == 31;
    // The volume first: the sound manager fades only a music it can hear
    // and starts one only when it may be heard.
    if (CSoundManager* sound = Sound()) {
        if (on) {
            sound->SetMusicVolume(128);
            sound->PlayMusic(0);
        } else {
            sound->SetMusicVolume(0);
            sound->StopMusic();
        }
    }
    if (!client) return;
    client->SetMusicOn(on ? 1 : 0);
    client->SaveConfig();
}

COptionSpeed::COptionSpeed() : CButtonOption(5, 160, 200, 100, 40) {
    for (const Speed& speed : kSpeeds)
        AddOption(speed.value, g_TextTable.GetText(speed.text));
    int ms = TableSpeedCard();
    // A duration outside the table, such as the 800 given when there is no table, matches no row
    // and sets no value.
    for (const Speed& speed : kSpeeds)
        if (speed.ms == ms) SetValue(speed.value);
}

void COptionSpeed::OnClick() {
    PlayUiSound(9);
    CButtonOption::OnClick();
    for (const Speed& speed : kSpeeds)
        if (speed.value == GetValue()) SetTableSpeedCard(speed.ms);
}

COptionBestMove::COptionBestMove() : CButtonOption(6, 160, 250, 100, 40) {
    AddOption(60, g_TextTable.GetText(50));
    AddOption(61, g_TextTable.GetText(51));
    int flag = TableShowBestMove();
    // A flag other than 0 or 1 selects neither option.
    if (flag == 0) SetValue(60);
    if (flag == 1) SetValue(61);
}

void COptionBestMove::OnClick() {
    PlayUiSound(9);
    CButtonOption::OnClick();
    SetTableShowBestMove(GetValue() == 61 ? 1 : 0);
}

COptionBackButton::COptionBackButton(const char* caption) : CButton(9, caption, 50, 390, 200, 32, 1) {}

void COptionBackButton::OnClick() {
    PlayUiSound(9);
    CClient* client = GetClient();
    if (!client) return;
    // Opened at 800x600, both globals are 11. Choosing 1024x768 makes the choice 12, and 12 != 11
    // changes the mode; clicking round to 11 again changes nothing.
    if (g_ResolutionChoice != g_ResolutionAtOpen) {
        if (const Resolution* r = FindResolution(g_ResolutionChoice))
            client->ChangeVideoMode(r->width, r->height, client->GetFullScreen());
    }
    client->CloseDialog();
    CentreCurrentDialog(client);
}

COptionBackButtonGame::COptionBackButtonGame(const char* caption) : CButton(9, caption, 50, 390, 200, 32, 1) {}

void COptionBackButtonGame::OnClick() {
    PlayUiSound(9);
    CClient* client = GetClient();
    if (!client) return;
    // The in-game dialog has no resolution selector, so there is no video mode to change before
    // closing.
    client->CloseDialog();
    CentreCurrentDialog(client);
}

COptionMenuDialog::COptionMenuDialog(const char* title) : CDialog(1, title, 0, 300, 450) {
    AddComponent(new COptionBackButton(g_TextTable.GetText(3)));
    // Must run before the resolution selector is built, since that one reads the choice in its
    // constructor. A window size missing from the table leaves both globals as they were.
    if (CClient* client = GetClient()) {
        for (const Resolution& r : kResolutions)
            if (client->GetWidth() == r.width && client->GetHeight() == r.height)
                g_ResolutionChoice = g_ResolutionAtOpen = r.value;
    }
    AddCaption(this, 41, 54);
    AddCaption(this, 42, 104);
    AddCaption(this, 43, 154);
    AddCaption(this, 44, 204);
    AddCaption(this, 7, 254);
    AddComponent(new COptionResolution);
    AddComponent(new COptionSound);
    AddComponent(new COptionMusic);
    AddComponent(new COptionSpeed);
    AddComponent(new COptionBestMove);
}

COptionMenuDialogGame::COptionMenuDialogGame(const char* title) : CDialog(1, title, 0, 300, 450) {
    AddComponent(new COptionBackButtonGame(g_TextTable.GetText(3)));
    // The rows keep the heights they have in the main-menu dialog, so the place of the missing
    // resolution row stays empty.
    AddCaption(this, 42, 104);
    AddCaption(this, 43, 154);
    AddCaption(this, 44, 204);
    AddCaption(this, 7, 254);
    AddComponent(new COptionSoundGame);
    AddComponent(new COptionMusicGame);
    AddComponent(new COptionSpeedGame);
    AddComponent(new COptionBestMoveGame);
}
