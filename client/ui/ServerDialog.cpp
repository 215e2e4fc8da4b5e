/*
 * Builds the question and notice boxes from a message and carries a player's answer back to the
 * server. A click calls Answer, which posts a local event holding the button number and the
 * dialog's serial; ExecuteDialogResult later sends the number on and closes the dialog if its
 * serial still matches. A box that wants no answer skips the event and is closed directly by the
 * button.
 */
#include "ui/ServerDialog.h"

#include <algorithm>

#include "app/Client.h"
#include "app/EventManager.h"
#include "app/Network.h"
#include "ui/GameLink.h"

namespace {
// Starts at 1, which keeps serials apart from the -1 that ServerDialogSerial gives when there is
// no server dialog.
int g_NextServerDialogSerial = 1;
} // namespace

CServerDialog::CServerDialog(int id, const char* title, int style, int w, int h)
    : CDialog(id, title, style, w, h), serial(g_NextServerDialogSerial++) {}

void CServerDialog::Answer(int number) {
    if (answered) return;
    CClient* client = GetClient();
    // Left over a new main menu: its game is gone, nobody waits for an answer.
    if (!IsGameActive()) {
        // Set before KillGameDialog, and no member is touched after that call: keep this order, as
        // the call may end this object.
        answered = true;
        if (client && client->GetGameDialog() == this) client->KillGameDialog();
        return;
    }
    answered = true;
    CNetMessage* event = new CNetMessage(DIALOG_RESULT, 0);
    event->AddParamInt(number);
    event->AddParamInt(serial);
    CEventManager::PostEvent(event);
}

// Rendered once, in the font it is shown with.
GameDialogLabel::GameDialogLabel(int id, const char* text, int y) : CLabel(id, "", 1, 32, y, 336, 40) {
    SetFont("data/fonts/zadudi.ttf", 20);
    SetColor(1.0f, 1.0f, 1.0f);
    SetText(text);
}

GameDialogButton::GameDialogButton(int id, const char* caption, int y) : CButton(id, caption, 100, y, 200, 32, 1) {}

void GameDialogButton::OnClick() {
    PlayUiSound(9);
    GameDialogBox* box = static_cast<GameDialogBox*>(parent);
    if (!box) return;
    if (box->answerWanted != 0) {
        // Button ids count from 1 in the order added, so the first button answers 1.
        box->Answer(id);
        return;
    }
    CClient* client = GetClient();
    if (client && client->GetGameDialog() == box) client->KillGameDialog();
}

GameDialogBox::GameDialogBox(int id, const char* title) : CServerDialog(id, title, 1, 400, 400) {}

GameDialogBox::~GameDialogBox() {
    labels.clear();
    buttons.clear();
}

void GameDialogBox::AddLabel(const char* text) {
    GameDialogLabel* label = new GameDialogLabel(int(labels.size()) + 1, text, nextY);
    // Labels must all be added before the buttons: after a button, nextY is that button's own top,
    // and a label would land on it.
    nextY += 24;
    labels.push_back(label);
    AddComponent(label);
}

void GameDialogBox::AddButton(const char* caption) {
    // Advances before placing, which leaves a gap under the texts. Two labels sit at 64 and 88 and
    // leave nextY at 112, so the buttons go to 144 and 176.
    nextY += 32;
    GameDialogButton* button = new GameDialogButton(int(buttons.size()) + 1, caption, nextY);
    buttons.push_back(button);
    AddComponent(button);
}

GameDialogBox* BuildGameDialogBox(const CNetMessage& message) {
    const char* title = message.GetParam(1);
    GameDialogBox* box = new GameDialogBox(0, title ? title : "");
    box->answerWanted = message.GetParamInt(0);
    // The first four parameters are the header. With ten parameters, n = 4 and m = 5, six are
    // present: all four texts are kept and the buttons are cut to two. As n never exceeds present,
    // m cannot go negative.
    int present = std::max(0, message.GetParamCount() - 4);
    int n = std::min({std::max(0, message.GetParamInt(2)), present, kServerBoxMaxWidgets});
    int m = std::min({std::max(0, message.GetParamInt(3)), present - n, kServerBoxMaxWidgets});
    for (int i = 0; i < n; ++i) {
        const char* text = message.GetParam(4 + i);
        box->AddLabel(text ? text : "");
    }
    for (int j = 0; j < m; ++j) {
        const char* caption = message.GetParam(4 + n + j);
        box->AddButton(caption ? caption : "");
    }
    return box;
}

int ServerDialogSerial(const CDialog* dialog) {
    // A dynamic_cast of a null pointer gives null, so having no dialog takes the same path as
    // having one of another kind.
    const CServerDialog* server = dynamic_cast<const CServerDialog*>(dialog);
    return server ? server->Serial() : -1;
}

bool ServerDialogHasAnswer(const CDialog* dialog) {
    const CServerDialog* server = dynamic_cast<const CServerDialog*>(dialog);
    return server && server->HasAnswer();
}

void ExecuteDialogResult(const CNetMessage& event) {
    CNetMessage* answer = new CNetMessage(DIALOG_RESULT, 0);
    answer->AddParamInt(event.GetParamInt(0));
    CNetwork::Send(answer);
    CClient* client = GetClient();
    // The answer has been sent whatever happens here. If another dialog has taken the place of the
    // one that answered, the serials differ and the new one stays open.
    if (client && event.GetParamCount() >= 2 &&
        ServerDialogSerial(client->GetGameDialog()) == event.GetParamInt(1))
        client->KillGameDialog();
}
