#pragma once
// The dialogs the server sends: questions and notices (SHOW_DIALOG) and the
// score sheet (SHOW_SCORE, in ScoreDialog.h), shown as the client's game
// dialog and answered with DIALOG_RESULT.
#include <vector>

#include "common/NetMessage.h"
#include "ui/Dialog.h"

constexpr int SHOW_DIALOG = 5004;
constexpr int DIALOG_RESULT = 5005;
constexpr int SHOW_SCORE = 5006;

// The most texts and the most buttons a server box takes: each widget holds
// a font file open.
constexpr int kServerBoxMaxWidgets = 32;

// A server dialog: a box or a score sheet. Each has its own serial, carried
// by its answer's local event, so that an answer removes only the dialog
// that gave it.
class CServerDialog : public CDialog {
  public:
    CServerDialog(int id, const char* title, int style, int w, int h);
    int Serial() const { return serial; }
    bool Answered() const { return answered; }
    // One answer per dialog: posts the local DIALOG_RESULT once. A dialog
    // left over a new main menu, whose game is gone, closes sending nothing.
    void Answer(int number);
    // Whether the player can close it.
    virtual bool HasAnswer() const = 0;

  private:
    int serial;
    bool answered = false;
};

class GameDialogLabel : public CLabel {
  public:
    GameDialogLabel(int id, const char* text, int y);
};

class GameDialogButton : public CButton {
  public:
    GameDialogButton(int id, const char* caption, int y);
    void OnClick() override;
};

class GameDialogBox : public CServerDialog {
  public:
    GameDialogBox(int id, const char* title);
    ~GameDialogBox() override;
    void AddLabel(const char* text);
    void AddButton(const char* caption);
    bool HasAnswer() const override { return !buttons.empty(); }
    // Set from the message: 0 closes the box at a click, sending nothing.
    int answerWanted = 0;
    int NextY() const { return nextY; }
    const std::vector<GameDialogLabel*>& Labels() const { return labels; }
    const std::vector<GameDialogButton*>& Buttons() const { return buttons; }

  private:
    std::vector<GameDialogLabel*> labels;
    std::vector<GameDialogButton*> buttons;
    int nextY = 64;
};

// The box a SHOW_DIALOG message describes (the caller shows it): p0 the
// answer flag, p1 the title, p2 and p3 the counts n and m, then n texts and
// m button captions. Counts below 0 read as 0, and both are cut to the
// parameters present (texts first) and to kServerBoxMaxWidgets.
GameDialogBox* BuildGameDialogBox(const CNetMessage& message);

// The dispatcher's part of a local DIALOG_RESULT [answer, serial]: the
// answer alone goes to the server, and the game dialog is removed when it
// is still the dialog that answered.
void ExecuteDialogResult(const CNetMessage& event);
// The serial of a server dialog, -1 for any other dialog or none.
int ServerDialogSerial(const CDialog* dialog);
// Whether the player can close that server dialog (false for none).
bool ServerDialogHasAnswer(const CDialog* dialog);
