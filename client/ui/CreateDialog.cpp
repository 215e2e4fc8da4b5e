/*
 * Fetches the server's game list, offers it with the rules of each game and launches the chosen
 * one. Building the creation dialog already runs the list exchange, since its list box sends the
 * request and reads the replies in its constructor, so a connection must be open before that. The
 * launch and rules buttons find the list box through their parent dialog and take the selected
 * name from it. A launch then sends the name, waits for the answer, marks the table as playing and
 * starts the receive thread just before the dialogs are removed.
 */
#include "ui/CreateDialog.h"

#include <cstdio>
#include <cstring>

#include "app/Client.h"
#include "app/Network.h"
#include "app/Sound.h"
#include "app/TextTable.h"
#include "os/Path.h"
#include "ui/GameLink.h"

int g_LocalPlayer = 0;

namespace {
constexpr int MSG_EXIT = 850;

void ShowNoGameBox(CClient* client) {
    client->ShowDialog(new CMsgdialog(g_TextTable.GetText(12), g_TextTable.GetText(13), 300, 200));
}

// The list box of the creation dialog with a game chosen, or null.
CListbox* ChosenGame(CDialog* dialog) {
    // 4 is the id CCreateListbox gives itself; a component of another type makes the cast yield
    // null.
    CListbox* list = dialog ? dynamic_cast<CListbox*>(dialog->FindComponent(4)) : nullptr;
    // An empty list fails here too: with index 0 and a count of 0, 0 >= 0 holds. Callers can then
    // read the selected text without a check of their own.
    if (!list || list->GetSelected() < 0 || list->GetSelected() >= list->Count()) return nullptr;
    return list;
}

void RefuseLaunch(CClient* client) {
    client->CloseDialog();
    client->ShowDialog(new CMsgdialog(g_TextTable.GetText(15), g_TextTable.GetText(16), 300, 200));
}
} // namespace

bool IsSafeGameName(const std::string& name) {
    // Two dots are refused wherever they stand, so a name such as a..b is turned down as well.
    return !name.empty() && name.size() <= size_t(kGameNameMax) && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
}

// --- creation dialog

CCreateLaunchButton::CCreateLaunchButton() : CButton(2, g_TextTable.GetText(10), 270, 250, 100, 30, 1) {}

void CCreateLaunchButton::OnClick() {
    PlayUiSound(9);
    CClient* client = GetClient();
    if (!client) return;
    CListbox* list = ChosenGame(parent);
    if (!list) {
        ShowNoGameBox(client);
        return;
    }
    std::string name = list->GetSelectedText();
    const char* player = g_TextTable.GetText(14);
    client->SetGameName(name);
    client->SetPlayerName(player);
    g_LocalPlayer = 0;
    CNetwork::Send(new CNetMessage(CREATE_REQUEST, 2, name.c_str(), player));
    CNetMessage* reply = CNetwork::Receive();
    // No reply, or not the one asked for: the server is out of step, and
    // the connection goes without a word more to it.
    if (!reply || reply->GetType() != CREATE_REPLY) {
        delete reply;
        CNetwork::Disconnect();
        RefuseLaunch(client);
        return;
    }
    // Zero in the first parameter is a refusal. The exchange is still in step here, so the server
    // gets an exit message and the connection is left open.
    if (reply->GetParamInt(0) == 0) {
        delete reply;
        CNetwork::Send(new CNetMessage(MSG_EXIT, 0));
        RefuseLaunch(client);
        return;
    }
    // The id is read out of the reply and copied into the table's own string, so the reply may be
    // deleted only after this call.
    StartTableGame(reply->GetParam(1));
    delete reply;
    if (CSoundManager* sound = CSoundManager::GetInstance()) {
        sound->StopMusic();
        sound->PlayMusic(1);
    }
    CNetwork::Send(new CNetMessage(START_GAME, 0));
    CNetMessage* parameter = new CNetMessage(START_PARAMETER, 0);
    parameter->AddParamInt(TableContract());
    CNetwork::Send(parameter);
    // The thread starts last: the create reply above is read directly with Receive, and a thread
    // already running could take it first.
    CNetwork::StartThread();
    client->KillAllDialog();
}

CCreateRulesButton::CCreateRulesButton() : CButton(6, g_TextTable.GetText(11), 150, 250, 100, 30, 1) {}

void CCreateRulesButton::OnClick() {
    CClient* client = GetClient();
    if (!client) return;
    CListbox* list = ChosenGame(parent);
    if (!list) {
        ShowNoGameBox(client);
        return;
    }
    // The temporary string lives until this whole statement ends, and the rules list box copies
    // the name while it is being built.
    client->ShowDialog(new CRulesDialog(g_TextTable.GetText(17), list->GetSelectedText().c_str()));
}

CCreateBackButton::CCreateBackButton() : CCloseButton(3, g_TextTable.GetText(3), 30, 250, 100, 30, 1) {}

CCreateListbox::CCreateListbox() : CListbox(4, 0, 20, 40, 360, 10) {
    // A message handed to Send is not deleted here, while one returned by Receive must be deleted
    // once it has been read.
    CNetwork::Send(new CNetMessage(SCRIPT_REQUEST, 0));
    CNetMessage* begin = CNetwork::Receive();
    if (!begin) return;
    delete begin;
    // Each read waits at most the receive time-out; a failed one ends the
    // list where it stands.
    while (CNetMessage* message = CNetwork::Receive()) {
        // Begin, A, B, end gives two items and a complete list; a time-out after A keeps one item
        // and leaves complete false. Types other than a name or the end are skipped.
        int type = message->GetType();
        if (type == SCRIPT_REPLY_END) {
            delete message;
            complete = true;
            break;
        }
        const char* name = message->GetParam(0);
        if (type == SCRIPT_REPLY && name) AddItem(name);
        delete message;
    }
    // The first game is preselected, so a launch needs no click in the list.
    if (Count() > 0) selected = 0;
}

CCreateDialog::CCreateDialog(const char* title) : CDialog(1, title, 0, 400, 300) {
    AddComponent(new CCreateLaunchButton);
    AddComponent(new CCreateRulesButton);
    AddComponent(new CCreateBackButton);
    AddComponent(new CCreateListbox);
}

bool CCreateDialog::ListComplete() const {
    const CCreateListbox* list = dynamic_cast<const CCreateListbox*>(FindComponent(4));
    // A list that ended without a single game counts as complete too; the launch button then
    // answers with the no-game box.
    return list && list->Complete();
}

// --- rules dialog

CRulesOkButton::CRulesOkButton() : CCloseButton(2, g_TextTable.GetText(18), 250, 360, 100, 30, 1) {}

CRulesListbox::CRulesListbox(const char* gameName) : CListbox(3, 0, 20, 20, 560, 15) {
    std::string name = gameName ? gameName : "";
    FILE* file = nullptr;
    // A name from the server never leaves the games folder of the language.
    if (IsSafeGameName(name) && GetClient()) {
        char path[kGameNameMax + 1];
        // snprintf returns the length it needed, so 256 or more means the path was cut and is not
        // opened. With a two-letter language the fixed parts take 13 bytes, which leaves 242 for
        // the name.
        int n = std::snprintf(path, sizeof path, "games/%s/%s.txt", GetClient()->GetLanguage(), name.c_str());
        if (n > 0 && n < int(sizeof path)) file = PlatformOpen(path, "r");
    }
    if (!file) {
        AddItem("Erreur :");
        AddItem("");
        // The e after \xE9 is written \x65 because a hex escape takes in all hex digits that
        // follow it.
        AddItem("R\xE8gles non trouv\xE9\x65s...");
        return;
    }
    char piece[kItemTextMax + 1];
    // A line longer than the buffer is not lost: fgets returns the rest on the next turns, and it
    // becomes further items.
    while (std::fgets(piece, sizeof piece, file)) {
        // Turns the line end and tabs into spaces. Without the unsigned cast, accented bytes would
        // be negative where char is signed and would be blanked as well.
        for (char* c = piece; *c; ++c)
            if (static_cast<unsigned char>(*c) < 32) *c = ' ';
        AddItem(piece);
    }
    std::fclose(file);
}

CRulesDialog::CRulesDialog(const char* title, const char* gameName) : CDialog(1, title, 0, 600, 400) {
    AddComponent(new CRulesOkButton);
    AddComponent(new CRulesListbox(gameName));
}
