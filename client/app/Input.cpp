#include "app/Input.h"

#include <SDL.h>

#include "app/Client.h"
#include "app/EventManager.h"

std::vector<CInput*> g_InputList;

namespace {
void Post(int type) {
    CEventManager::PostEvent(new CNetMessage(type, 0));
}

// SDL's key codes fit the key table; a larger one is no key of ours.
bool InTable(int sym) {
    return sym >= 0 && sym < 1024;
}
} // namespace

CInput::CInput() {
    g_InputList.push_back(this);
}

void CInput::HandleEvent(const SDL_Event*) {}

void UpdateInput(CClient* client) {
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return;
    if (event.type == SDL_QUIT) {
        client->Stop();
        return;
    }
    for (CInput* input : g_InputList)
        input->HandleEvent(&event);
}

void ReleaseInput() {
    for (CInput* input : g_InputList)
        delete input;
    g_InputList.clear();
}

CKeyboard::CKeyboard() = default;

void CKeyboard::HandleEvent(const SDL_Event* event) {
    if (event->type == SDL_KEYDOWN) {
        if (InTable(event->key.keysym.sym)) keyDown[event->key.keysym.sym] = 1;
        return;
    }
    if (event->type != SDL_KEYUP) return;
    const int sym = event->key.keysym.sym;
    if (sym == SDLK_F1) Post(MSG_SHOW_RULES);
    if (sym == SDLK_F10) Post(MSG_SCREENSHOT);
    if (keyDown[SDLK_ESCAPE]) Post(MSG_SHOW_GAME_MENU);
    if (InTable(sym)) keyDown[sym] = 0;
}
