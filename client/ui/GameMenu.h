#pragma once
// The menu Escape opens during a game: back to the game, the rules, the
// options, or leaving the game.
#include "ui/Dialog.h"

constexpr int END_GAME = 9003;

class CContinueButton : public CButton {
  public:
    CContinueButton();
    void OnClick() override;
};

class COptionButton : public CButton {
  public:
    COptionButton();
    void OnClick() override;
};

class CAideButton : public CButton {
  public:
    CAideButton();
    void OnClick() override;
};

class CEndGameButton : public CButton {
  public:
    CEndGameButton();
    void OnClick() override;
};

class CGameMenuDialog : public CDialog {
  public:
    explicit CGameMenuDialog(const char* title);
};
