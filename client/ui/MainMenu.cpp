/*
 * Drives the way from the main menu to a new game, the options, the about box or the exit
 * question. New game is the one entry that talks to the server: it connects, builds the creation
 * dialog, which reads the game list while it is constructed, and shows it only if the list arrived
 * whole. Both ways this can fail end in the same error box. The other entries just build a dialog
 * and hand it to the client.
 */
#include "ui/MainMenu.h"

#include "app/Client.h"
#include "app/Network.h"
#include "app/TextTable.h"
#include "ui/CreateDialog.h"
#include "ui/OptionsDialog.h"

// A const pointer at namespace scope is private to its source file by default; the extern
// declaration in the included header is what lets other files use it.
const char* const kAboutText =
    "Melvorn\n"
    "Belote around a table in three dimensions,\n"
    "against the computer or with friends.\n"
    "The game server runs on this machine\n"
    "and plays every seat nobody has taken.\n"
    "The rules of each game are scripts\n"
    "that the server reads at start-up.\n"
    "Start a game from New game,\n"
    "read its rules, then launch it.\n"
    "The mouse picks and plays the cards.\n"
    "The right button turns the table,\n"
    "the wheel brings it nearer.\n"
    "Escape opens the game menu,\n"
    "F1 shows the rules of the game,\n"
    "F10 keeps a picture of the screen.\n"
    "The options change the resolution,\n"
    "the sounds, the music, the card speed\n"
    "and the hint on the best card to play.\n"
    "They are kept in config.ini\n"
    "and apply at once.\n"
    "Friends on the network may join\n"
    "a game and chat at the table.\n"
    "Have a good game!";

namespace {
const char kConnectError[] = "Impossible de se connecter\nau serveur";
} // namespace

// Builds a new box at each call and does not show it; the caller passes it on to ShowDialog.
CMsgdialog* NewConnectErrorBox() {
    return new CMsgdialog(kConnectError, "Erreur", 300, 200);
}

CNewButton::CNewButton() : CButton(2, g_TextTable.GetText(37), 25, 50, 250, 30, 1) {}

void CNewButton::OnClick() {
    PlayUiSound(9);
    CClient* client = GetClient();
    if (!client) return;
    // Connect closes a connection left open by an earlier Back or refusal.
    if (!CNetwork::Connect("")) {
        client->ShowDialog(NewConnectErrorBox());
        return;
    }
    // The constructor waits for the server's replies, so this must follow a successful Connect,
    // and the click does not return until the list has ended or a read has failed.
    CCreateDialog* create = new CCreateDialog(g_TextTable.GetText(9));
    if (!create->ListComplete()) {
        // A server that never finished its list is no server to play with.
        delete create;
        CNetwork::Disconnect();
        client->ShowDialog(NewConnectErrorBox());
        return;
    }
    client->ShowDialog(create);
}

CSettingsButton::CSettingsButton() : CButton(5, g_TextTable.GetText(6), 25, 150, 250, 30, 1) {}

void CSettingsButton::OnClick() {
    PlayUiSound(9);
    if (CClient* client = GetClient()) client->ShowDialog(new COptionMenuDialog(g_TextTable.GetText(6)));
}

CAboutButton::CAboutButton() : CButton(6, g_TextTable.GetText(39), 25, 200, 250, 30, 1) {}

void CAboutButton::OnClick() {
    // At 800 by 600 the box covers the whole design space, so it opens at (0, 0) and dragging
    // cannot shift it.
    if (CClient* client = GetClient()) client->ShowDialog(new CMsgdialog(kAboutText, g_TextTable.GetText(40), 800, 600));
}

CExitButton::CExitButton() : CButton(7, g_TextTable.GetText(5), 25, 250, 250, 30, 1) {}

void CExitButton::OnClick() {
    PlayUiSound(9);
    if (CClient* client = GetClient()) client->ShowDialog(new CExitdialog(g_TextTable.GetText(20)));
}

CMaindialog::CMaindialog(const char* title) : CDialog(1, title, 0, 300, 320) {
    AddComponent(new CNewButton);
    AddComponent(new CSettingsButton);
    AddComponent(new CAboutButton);
    AddComponent(new CExitButton);
}

CYesbutton::CYesbutton() : CButton(3, g_TextTable.GetText(21), 25, 95, 100, 30, 1) {}

void CYesbutton::OnClick() {
    // Only asks the client to stop; the question itself is not closed here.
    if (CClient* client = GetClient()) client->Stop();
}

// Yes starts 25 units from the left edge and No ends at 175 + 100 = 275, which leaves the same 25
// on the right of the 300 wide dialog.
CNobutton::CNobutton() : CButton(4, g_TextTable.GetText(22), 175, 95, 100, 30, 1) {}

void CNobutton::OnClick() {
    if (CClient* client = GetClient()) client->CloseDialog();
}

CTextlabel::CTextlabel() : CLabel(2, g_TextTable.GetText(23), 1, 0, 45, 300, 45) {}

CExitdialog::CExitdialog(const char* title) : CDialog(1, title, 0, 300, 150) {
    AddComponent(new CYesbutton);
    AddComponent(new CNobutton);
    AddComponent(new CTextlabel);
}
