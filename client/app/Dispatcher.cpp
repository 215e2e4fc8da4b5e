#include <cstdio>

#include "app/Client.h"
#include "app/Console.h"
#include "app/EventManager.h"
#include "app/Game.h"
#include "app/Input.h"
#include "app/TableEvents.h"
#include "app/Network.h"
#include "app/TextTable.h"
#include "common/GamePath.h"
#include "engine/Renderer.h"
#include "ui/Dialog.h"
#include "ui/CreateDialog.h"
#include "ui/GameLink.h"
#include "ui/GameMenu.h"
#include "ui/OptionsDialog.h"
#include "ui/ScoreDialog.h"
#include "ui/ServerDialog.h"

int g_CaptureCounter = 0;

namespace {
constexpr int MSG_MOVE_END = 503;
constexpr int MSG_DIALOG_RESULT = 5005;
// The console line of a MESSAGE, with its terminating zero.
constexpr int kMessageLineSize = 512;

const char* Text(const CNetMessage* message, int i) {
    const char* text = message->GetParam(i);
    return text ? text : "";
}

void PrintMessage(const CNetMessage* message) {
    CConsole* console = CConsole::Current();
    if (!console) return;
    char line[kMessageLineSize];
    if (message->GetParamInt(0) == 0)
        std::snprintf(line, sizeof line, "%s> %s", Text(message, 1), Text(message, 2));
    else
        std::snprintf(line, sizeof line, "> %s", Text(message, 1));
    console->Print(line);
}

void SaveCapture() {
    char prefix[kGamePathSize + 64];
    std::snprintf(prefix, sizeof prefix, "%scaptures\\capture_%02d.png", GetGamePath(), g_CaptureCounter);
    ++g_CaptureCounter;
    if (gDefaultRenderer) gDefaultRenderer->SaveScreenshot(prefix);
}
// The menus a key or the corner menu opens: only in a game, and never over
// a server dialog, which waits for its own answer.
bool MayOpenMenu(CClient* client) {
    return client && !client->GetGameDialog() && IsGameActive();
}

// A message that does not hold its dialog builds none and leaves the shown
// one in place.
void ShowServerDialog(CDialog* dialog) {
    if (!dialog) return;
    if (CClient* client = CEventManager::GetClient())
        client->SetGameDialog(dialog);
    else
        delete dialog;
}
} // namespace

int CEventManager::ExecuteEvent(CNetMessage* message) {
    int result = 0;
    if (ExecuteTableEvent(message, &result)) return result;
    switch (message->GetType()) {
    case MSG_MESSAGE:
        PrintMessage(message);
        return 0;
    case MSG_MOVE_END:
        CNetwork::Send(new CNetMessage(MSG_MOVE_END, 0));
        return 0;
    case MSG_SHOW_GAME_MENU:
        if (MayOpenMenu(GetClient())) GetClient()->ShowDialog(new CGameMenuDialog(g_TextTable.GetText(24)));
        return 0;
    case MSG_SHOW_OPTIONS:
        if (MayOpenMenu(GetClient())) GetClient()->ShowDialog(new COptionMenuDialogGame(g_TextTable.GetText(6)));
        return 0;
    case MSG_SHOW_RULES:
        if (MayOpenMenu(GetClient()) && CGame::Current()) {
            CClient* client = GetClient();
            client->ShowDialog(new CRulesDialog(g_TextTable.GetText(17), client->GetGameName().c_str()));
        }
        return 0;
    case SHOW_DIALOG:
        ShowServerDialog(BuildGameDialogBox(*message));
        return 0;
    case SHOW_SCORE:
        ShowServerDialog(BuildScoreDialogBox(*message));
        return 0;
    case MSG_DIALOG_RESULT:
        ExecuteDialogResult(*message);
        return 0;
    case MSG_END_GAME:
        RequestBackToMenu();
        return 0;
    case MSG_SCREENSHOT:
        SaveCapture();
        return 0;
    default:
        // A code the client does not act on is consumed without effect.
        return 0;
    }
}
