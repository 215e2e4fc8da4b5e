#pragma once
// The options: resolution (main menu only), sound effects, music, card
// speed and the best-move highlight. Each click applies its setting and
// writes it at once; only a new resolution waits for the back button.
#include "ui/Dialog.h"

// The resolution item last chosen, and the one the window had when the
// main-menu dialog was last built (0 at program start).
extern int g_ResolutionChoice;
extern int g_ResolutionAtOpen;

class COptionResolution : public CButtonOption {
  public:
    COptionResolution();
    void OnClick() override;
};

class COptionSound : public CButtonOption {
  public:
    COptionSound();
    void OnClick() override;
};

class COptionMusic : public CButtonOption {
  public:
    COptionMusic();
    void OnClick() override;
};

class COptionSpeed : public CButtonOption {
  public:
    COptionSpeed();
    void OnClick() override;
};

class COptionBestMove : public CButtonOption {
  public:
    COptionBestMove();
    void OnClick() override;
};

// The in-game twins behave as their main-menu selectors.
class COptionSoundGame : public COptionSound {};
class COptionMusicGame : public COptionMusic {};
class COptionSpeedGame : public COptionSpeed {};
class COptionBestMoveGame : public COptionBestMove {};

class COptionBackButton : public CButton {
  public:
    explicit COptionBackButton(const char* caption);
    void OnClick() override;
};

class COptionBackButtonGame : public CButton {
  public:
    explicit COptionBackButtonGame(const char* caption);
    void OnClick() override;
};

class COptionMenuDialog : public CDialog {
  public:
    explicit COptionMenuDialog(const char* title);
};

class COptionMenuDialogGame : public CDialog {
  public:
    explicit COptionMenuDialogGame(const char* title);
};
