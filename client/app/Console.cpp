/*
 * Keeps the chat lines and the typed line as strings, renders them to text textures when they
 * change and draws them from the stored ids. Print and HandleKey do the rendering, so Draw only
 * decides whether the overlay is still due and places what is ready. A printed line or a typed
 * character restarts the display time through lastTime. inputId is -1 while no input line is open.
 */
#include "app/Console.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

#include "app/ClientRenderer.h"
#include "app/Network.h"
#include "app/Ticks.h"

namespace {
const char kConsoleFont[] = "data/fonts/zadudi.TTF";
constexpr int kConsoleFontSize = 15;
constexpr int kLeft = 20;
constexpr int kBottomMargin = 40;
CConsole* current = nullptr;
} // namespace

CConsole* CConsole::Current() {
    return current;
}

CConsole::CConsole(CClientRenderer* owner, int shownCount) : linesShown(shownCount), renderer(owner) {
    InitTrueType();
    linesFont.OpenFont(kConsoleFont, kConsoleFontSize);
    linesFont.SetColor(1.0f, 1.0f, 0.5f);
    linesFont.SetSecondColor(0.0f, 0.0f, 1.0f);
    linesFont.SetShadowOffset(1, 1);
    linesFont.Init(renderer);
    inputFont.OpenFont(kConsoleFont, kConsoleFontSize);
    inputFont.SetColor(1.0f, 1.0f, 0.0f);
    inputFont.SetSecondColor(1.0f, 1.0f, 0.0f);
    inputFont.SetShadowOffset(1, 1);
    inputFont.Init(renderer);
    current = this;
}

CConsole::~CConsole() {
    linesFont.ReleaseTextures(-1);
    linesFont.FreeAll();
    inputFont.ReleaseTextures(-1);
    inputFont.FreeAll();
    lineIds.clear();
    lines.clear();
    // A newer console may have taken over current; clearing it without this test would hide that
    // one from Current().
    if (current == this) current = nullptr;
}

// The newest line goes to the front, which shifts the place of every other line, so the whole
// block is rendered afresh. One insertion needs at most one pop to stay within linesKept. Null
// prints as an empty line.
void CConsole::Print(const char* text) {
    lines.insert(lines.begin(), text ? text : "");
    linesFont.ReleaseTextures(-1);
    linesFont.ClearTexts();
    if (int(lines.size()) > linesKept) lines.pop_back();
    lineIds.clear();
    for (int i = 0; i < int(lines.size()) && i < linesShown; ++i)
        lineIds.push_back(linesFont.RenderText(lines[size_t(i)].c_str(), -1));
    linesFont.UploadTextures(-1);
    lastTime = ClientTicks();
    everUsed = true;
}

void CConsole::Draw() {
    shown = everUsed && ClientTicks() - lastTime <= uint32_t(displayTime);
    if (!shown) return;
    for (int j = int(lineIds.size()) - 1; j >= 0; --j)
        linesFont.DrawText(lineIds[size_t(j)], kLeft, g_ScreenHeight - lineSpacing * (j + 1) - kBottomMargin, 0, 0,
                           false, false);
    if (inputId != -1) inputFont.DrawText(inputId, kLeft, g_ScreenHeight - kBottomMargin, 0, 0, false, false);
}

void CConsole::Clear() {
    inputFont.ClearTexts();
}

void CConsole::RenderInput() {
    // sizeof counts the prefix's terminating zero, so 11 + 64 = 75 bytes hold the 10 prefix
    // characters, a full input and the final zero.
    char line[sizeof "message : " + kConsoleInputLength];
    std::snprintf(line, sizeof line, "message : %s", input);
    inputFont.ReleaseTextures(-1);
    inputFont.ClearTexts();
    inputId = inputFont.RenderText(line, -1);
    inputFont.UploadTextures(-1);
}

void CConsole::HandleKey(const SDL_Event* event) {
    if (!event || event->type != SDL_KEYDOWN) return;
    const SDL_keysym& key = event->key.keysym;
    size_t length = std::strlen(input);
    switch (key.sym) {
    case SDLK_F1:
    case SDLK_F10:
    case SDLK_TAB:
        return;
    case SDLK_ESCAPE:
        input[0] = 0;
        inputId = -1;
        return;
    case SDLK_RETURN:
        // An empty line sends nothing but still closes the input.
        if (length > 0) {
            CNetMessage* message = new CNetMessage(MSG_MESSAGE, 0);
            message->AddParamInt(0);
            message->AddParam(input);
            CNetwork::Send(message);
        }
        input[0] = 0;
        inputId = -1;
        return;
    case SDLK_BACKSPACE:
        if (length > 0) input[length - 1] = 0;
        if (input[0] == 0) {
            Clear();
            inputId = -1;
        }
        RenderInput();
        return;
    default:
        break;
    }
    const unsigned u = key.unicode;
    if (u == 9 || u == 282 || u == 291) return;
    if (u != 0) {
        lastTime = ClientTicks();
        everUsed = true;
        // As a signed char, a byte from 128 up turns negative and fails the test below: 233
        // becomes -23. Only 32 to 127 are taken.
        const signed char byte = static_cast<signed char>(u & 0xFF);
        if (byte >= 32 && length < size_t(kConsoleInputLength)) {
            // "|" separates a message's fields on the wire: it would split
            // the chat line into parameters the server does not expect.
            input[length] = byte == '|' ? '/' : char(byte);
            input[length + 1] = 0;
        }
    }
    RenderInput();
}
