#pragma once
// The main menu the player sees at start-up and after every game, its about
// box and the exit question.
#include "ui/Dialog.h"

class CNewButton : public CButton {
  public:
    CNewButton();
    void OnClick() override;
};

class CSettingsButton : public CButton {
  public:
    CSettingsButton();
    void OnClick() override;
};

class CAboutButton : public CButton {
  public:
    CAboutButton();
    void OnClick() override;
};

class CExitButton : public CButton {
  public:
    CExitButton();
    void OnClick() override;
};

class CMaindialog : public CDialog {
  public:
    explicit CMaindialog(const char* title);
};

class CYesbutton : public CButton {
  public:
    CYesbutton();
    void OnClick() override;
};

class CNobutton : public CButton {
  public:
    CNobutton();
    void OnClick() override;
};

class CTextlabel : public CLabel {
  public:
    CTextlabel();
};

class CExitdialog : public CDialog {
  public:
    explicit CExitdialog(const char* title);
};

// The about box's text: 23 lines.
extern const char* const kAboutText;

// The box shown when the local server cannot be reached.
CMsgdialog* NewConnectErrorBox();
