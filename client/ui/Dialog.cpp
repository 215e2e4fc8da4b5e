/*
 * Holds the state the dialogs share and runs a dialog's life: building, drawing, dragging and
 * passing events to its widgets. InitDialogs has to come before the textures are loaded and before
 * a dialog is built, because both use the renderer it stores. Positions and sizes are kept in an
 * 800 by 600 design space, and mouse coordinates are divided by the design scale to reach it. A
 * click may close the very dialog that is handling it, so the event loop watches the detached flag
 * after each widget.
 */
#include "ui/Dialog.h"

#include "app/Client.h"
#include "app/ClientRenderer.h"
#include "app/Sound.h"
#include "app/TextTable.h"

CClient* g_Client = nullptr;
CClientRenderer* g_DialogRender = nullptr;
CClientRenderer* g_Render = nullptr;

// -1 means no texture is loaded.
int g_TexDialogBar = -1, g_TexDialogBack = -1, g_TexDialog = -1, g_TexScore = -1;

namespace {
constexpr int kTitleBarHeight = 20;

// Ties a global texture id to its picture file, so loading and freeing walk the same table and a
// new picture needs just one more row.
struct DialogPicture {
    int* texture;
    const char* file;
};
const DialogPicture kDialogPictures[] = {
    {&g_TexDialogBar, "dialog_bar.png"},
    {&g_TexDialogBack, "dialog_back.png"},
    {&g_TexDialog, "dialog.png"},
    {&g_TexScore, "score2.png"},
};
} // namespace

void InitDialogs(CClient* client) {
    g_Client = client;
    // A null client clears both renderer pointers, and texture loading then leaves the ids as they
    // are.
    g_DialogRender = client ? client->GetRender() : nullptr;
    g_Render = g_DialogRender;
}

CClient* GetClient() {
    return g_Client;
}

void InitDialogTextures() {
    if (g_DialogRender)
        for (const DialogPicture& picture : kDialogPictures)
            *picture.texture = g_DialogRender->LoadTexture(picture.file);
    InitWidgetTextures();
}

void FreeDialogTextures() {
    for (const DialogPicture& picture : kDialogPictures) {
        // The id is reset even without a renderer, so a second call finds -1 and deletes nothing
        // twice.
        if (g_DialogRender && *picture.texture >= 0) g_DialogRender->DeleteTexture(*picture.texture);
        *picture.texture = -1;
    }
    FreeWidgetTextures();
}

void PlayUiSound(int number) {
    if (CSoundManager* sound = CSoundManager::GetInstance()) sound->PlaySound(number);
}

// --- CDialog

CDialog::CDialog(int id, const char* title, int style, int w, int h)
    : id(id), x((800 - w) / 2), y((600 - h) / 2), w(w), h(h), style(style) {
    font.OpenFont("data/fonts/zadudi.ttf", 15);
    font.SetColor(1.0f, 1.0f, 1.0f);
    font.SetSecondColor(1.0f, 1.0f, 1.0f);
    // The renderer is taken as it stands now, and the scale below must be set before the title is
    // rendered with it.
    font.Init(g_DialogRender);
    font.SetShadowOffset(1, 1);
    font.SetScale(DesignScale());
    font.ReleaseTextures(-1);
    titleId = font.RenderText(title ? title : "", -1);
    font.UploadTextures(-1);
}

CDialog::~CDialog() {
    font.ReleaseTextures(-1);
    font.FreeAll();
    for (CComponent* component : components)
        delete component;
    components.clear();
}

void CDialog::AddComponent(CComponent* component) {
    if (!component) return;
    // The parent link is what lets a button reach its siblings, as the launch button does to find
    // the list box.
    component->SetParent(this);
    components.push_back(component);
}

CComponent* CDialog::FindComponent(int wanted) const {
    // Ids need not be unique, and the first widget added wins: the captions of the options dialog
    // all carry 0.
    for (CComponent* component : components)
        if (component->GetId() == wanted) return component;
    return nullptr;
}

void CDialog::Centre() {
    // A 300 by 450 dialog lands at (250, 75).
    x = (800 - w) / 2;
    y = (600 - h) / 2;
}

void CDialog::Draw() {
    // -2 marks a style without background and is kept apart from -1, an unloaded texture. Such a
    // dialog loses its bar too but still draws its title and widgets.
    int background = style == 0 ? g_TexDialogBack : style == 1 ? g_TexDialog : style == 2 ? g_TexScore : -2;
    if (background != -2) {
        DrawPicture(g_TexDialogBar, float(x), float(y), float(w), float(kTitleBarHeight));
        DrawPicture(background, float(x), float(y + kTitleBarHeight), float(w), float(h - kTitleBarHeight));
    }
    font.DrawText(titleId, x, y, w, kTitleBarHeight, true, true);
    for (CComponent* component : components)
        component->Draw();
}

void CDialog::HandleEvent(const SDL_Event& event) {
    float s = DesignScale();
    if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT &&
        PointInside(event.button.x, event.button.y, float(x), float(y), float(x + w), float(y + kTitleBarHeight))) {
        dragging = true;
        // Keeps the distance from the pointer to the dialog's corner in design units. At scale 2,
        // a dialog at x 200 pressed at pixel 500 gives 200 - 250 = -50; moving to pixel 600 then
        // puts it at 300 - 50 = 250.
        dragOffsetX = int(float(x) - float(event.button.x) / s);
        dragOffsetY = int(float(y) - float(event.button.y) / s);
    } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
        dragging = false;
    } else if (event.type == SDL_MOUSEMOTION && dragging) {
        x = int(float(event.motion.x) / s + float(dragOffsetX));
        y = int(float(event.motion.y) / s + float(dragOffsetY));
        // The upper limit comes first and zero last, so a dialog wider or higher than the design
        // space ends at 0 instead of a negative place. One of 800 by 600 cannot be moved at all.
        if (x > 800 - w) x = 800 - w;
        if (y > 600 - h) y = 600 - h;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
    }
    // A click that removed this dialog ends the event here: the widgets
    // after the button belong to a dialog that is gone.
    for (size_t i = 0; i < components.size() && !detached; ++i)
        components[i]->HandleEvent(event);
}

void CDialog::Rescale() {
    font.SetScale(DesignScale());
    for (CComponent* component : components)
        component->Rescale();
}

// --- the closing click and the message box

void CCloseButton::OnClick() {
    PlayUiSound(9);
    if (CClient* client = GetClient()) client->CloseDialog();
}

// The label is 300 wide and centred: x is 0 in a 300 wide box and 250 in an 800 wide one. Its y of
// 32 leaves 12 units below the title bar.
CMsglabel::CMsglabel(const char* text, int dialogW) : CLabel(2, text, 1, (dialogW - 300) / 2, 32, 300, 90) {}

// In a 300 by 200 box the button sits at (100, 150), 20 units above the lower edge.
COkbutton::COkbutton(int dialogW, int dialogH)
    : CCloseButton(3, g_TextTable.GetText(18), (dialogW - 100) / 2, dialogH - 50, 100, 30, 1) {}

CMsgdialog::CMsgdialog(const char* text, const char* title, int w, int h) : CDialog(1, title, 0, w, h) {
    AddComponent(new CMsglabel(text, w));
    AddComponent(new COkbutton(w, h));
}
