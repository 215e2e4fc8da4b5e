/*
 * Builds the in-game menu, whose buttons act on the client that the dialog layer keeps. Continue
 * clears the dialogs, while options and rules open a further dialog on top of the menu. Leaving
 * the game is only requested here, through a posted event.
 */
#include "ui/GameMenu.h"

#include "app/Client.h"
#include "app/EventManager.h"
#include "app/TextTable.h"
#include "ui/CreateDialog.h"
#include "ui/OptionsDialog.h"

CContinueButton::CContinueButton() : CButton(2, g_TextTable.GetText(25), 50, 50, 100, 30, 1) {}

void CContinueButton::OnClick() {
    if (CClient* client = GetClient()) client->KillAllDialog();
}

COptionButton::COptionButton() : CButton(3, g_TextTable.GetText(6), 50, 150, 100, 30, 1) {}

void COptionButton::OnClick() {
    if (CClient* client = GetClient()) client->ShowDialog(new COptionMenuDialogGame(g_TextTable.GetText(6)));
}

CAideButton::CAideButton() : CButton(2, g_TextTable.GetText(7), 50, 100, 100, 30, 1) {}

void CAideButton::OnClick() {
    // The name is the one the launch button stored in the client, so these are the rules of the
    // game being played.
    if (CClient* client = GetClient())
        client->ShowDialog(new CRulesDialog(g_TextTable.GetText(17), client->GetGameName().c_str()));
}

CEndGameButton::CEndGameButton() : CButton(4, g_TextTable.GetText(5), 50, 200, 100, 30, 1) {}

void CEndGameButton::OnClick() {
    if (CClient* client = GetClient()) client->KillAllDialog();
    // The dialogs are cleared first; the message is posted even when there is no client.
    CEventManager::PostEvent(new CNetMessage(END_GAME, 0));
}

CGameMenuDialog::CGameMenuDialog(const char* title) : CDialog(1, title, 0, 200, 320) {
    AddComponent(new CContinueButton);
    AddComponent(new COptionButton);
    AddComponent(new CAideButton);
    AddComponent(new CEndGameButton);
}
