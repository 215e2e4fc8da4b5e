#pragma once
// A dialog drawn over the table: a title bar, a background picture chosen by
// its style, a centred title and the widgets it owns, drawn and fed events in
// the order they were added. The dialog layer keeps the client and the
// renderer every dialog and widget draws with, and the shared pictures.
#include <SDL.h>

#include <vector>

#include "app/TrueTypeFont.h"
#include "ui/Widgets.h"

class CClient;
class CClientRenderer;

extern CClient* g_Client;
extern CClientRenderer* g_DialogRender;
extern CClientRenderer* g_Render;

// Keeps the client and its renderer for every dialog and widget.
void InitDialogs(CClient* client);
CClient* GetClient();
void InitDialogTextures();
void FreeDialogTextures();

extern int g_TexDialogBar, g_TexDialogBack, g_TexDialog, g_TexScore;

class CDialog {
  public:
    // Centred in the design space; style 0 "dialog_back.png", 1
    // "dialog.png", 2 "score2.png", any other no background and no bar.
    CDialog(int id, const char* title, int style, int w, int h);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // The dialog owns the widget from now on.
    void AddComponent(CComponent* component);
    CComponent* FindComponent(int id) const;
    void Draw();
    void HandleEvent(const SDL_Event& event);
    void Rescale();
    int GetId() const { return id; }

    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetW() const { return w; }
    int GetH() const { return h; }
    void SetPosition(int newX, int newY) { x = newX, y = newY; }
    void Centre();
    bool IsDragging() const { return dragging; }
    const std::vector<CComponent*>& Components() const { return components; }
    CTrueTypeFont& Font() { return font; }

    // Set by the client when the dialog leaves its slot: it is deleted once
    // the event being handled has returned, and hands that event on to no
    // further widget.
    void Detach() { detached = true; }
    bool IsDetached() const { return detached; }

  protected:
    int id;
    int x, y, w, h;
    int style;
    CTrueTypeFont font;
    int titleId = -1;
    bool dragging = false;
    std::vector<CComponent*> components;
    int dragOffsetX = 0, dragOffsetY = 0;
    bool detached = false;
};

// A button whose click is the closing click: sound 9, then the current
// dialog closes and the one beneath comes back.
class CCloseButton : public CButton {
  public:
    using CButton::CButton;
    void OnClick() override;
};

class CMsglabel : public CLabel {
  public:
    CMsglabel(const char* text, int dialogW);
};

class COkbutton : public CCloseButton {
  public:
    COkbutton(int dialogW, int dialogH);
};

// A message box: centred lines of text and an OK button that closes it.
class CMsgdialog : public CDialog {
  public:
    CMsgdialog(const char* text, const char* title, int w, int h);
};

// Plays a sound effect through the sound manager, when there is one.
void PlayUiSound(int number);
