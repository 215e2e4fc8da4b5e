#pragma once
// Game creation: the list of the games the local server offers, their rules,
// and the launch of the chosen one. The exchanges with the server run on the
// main thread before the receive thread starts, each read waiting at most the
// network's receive time-out.
#include <string>

#include "ui/Dialog.h"

// The seat of this client in its game.
extern int g_LocalPlayer;

constexpr int SCRIPT_REQUEST = 100;
constexpr int SCRIPT_REPLY_BEGIN = 101;
constexpr int SCRIPT_REPLY = 102;
constexpr int SCRIPT_REPLY_END = 103;
constexpr int CREATE_REQUEST = 300;
constexpr int CREATE_REPLY = 301;
constexpr int START_GAME = 305;
constexpr int START_PARAMETER = 2000;

// The longest game name the client opens rules for.
constexpr int kGameNameMax = 255;

class CCreateLaunchButton : public CButton {
  public:
    CCreateLaunchButton();
    void OnClick() override;
};

class CCreateRulesButton : public CButton {
  public:
    CCreateRulesButton();
    void OnClick() override;
};

class CCreateBackButton : public CCloseButton {
  public:
    CCreateBackButton();
};

class CCreateListbox : public CListbox {
  public:
    // Asks the connected server for its games.
    CCreateListbox();
    // Whether the server's list came to its end.
    bool Complete() const { return complete; }

  private:
    bool complete = false;
};

class CCreateDialog : public CDialog {
  public:
    explicit CCreateDialog(const char* title);
    bool ListComplete() const;
};

class CRulesOkButton : public CCloseButton {
  public:
    CRulesOkButton();
};

class CRulesListbox : public CListbox {
  public:
    explicit CRulesListbox(const char* gameName);
};

class CRulesDialog : public CDialog {
  public:
    CRulesDialog(const char* title, const char* gameName);
};

// Whether a game name may name a rules file: at most kGameNameMax bytes,
// not empty, and no folder separator or parent reference in it.
bool IsSafeGameName(const std::string& name);
