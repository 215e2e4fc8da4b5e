/*
 * Turns SDL's events into local messages, camera movement and clicks for the server. Input objects
 * register themselves when constructed, and each event is offered to all of them in turn. Key and
 * menu commands are posted on the event queue and take effect when the dispatcher runs them, while
 * a click on the table is resolved to a card and container here and sent to the server directly.
 * The list owns its objects, so they must be created with new and are deleted by ReleaseInput.
 */
#include "app/Input.h"

#include <SDL.h>

#include "app/Camera.h"
#include "app/Card.h"
#include "app/Client.h"
#include "app/ClientRenderer.h"
#include "app/Console.h"
#include "app/EventManager.h"
#include "app/Game.h"
#include "app/Move.h"
#include "app/Network.h"
#include "app/Sound.h"
#include "ui/Dialog.h"
#include "ui/GameLink.h"

std::vector<CInput*> g_InputList;

namespace {
void Post(int type) {
    CEventManager::PostEvent(new CNetMessage(type, 0));
}

// SDL's key codes fit the key table; a larger one is no key of ours.
bool InTable(int sym) {
    return sym >= 0 && sym < 1024;
}

// The camera's elevation the player can reach, and the wheel's distances.
constexpr float kLowestPitch = 0.17453294f;  // 10 degrees
constexpr float kHighestPitch = 1.3962635f;  // 80 degrees
constexpr float kNearest = 500.0f;
constexpr float kFarthest = 2000.0f;
constexpr float kWheelStep = 50.0f;
constexpr int kCursorSize = 32;

void ClickSound() {
    if (CSoundManager* sound = CSoundManager::GetInstance()) sound->PlaySound(kClickSound);
}

// No click reaches the table while cards move: the server's proposals are
// out of date until the cards have arrived.
bool CardsMoving() {
    return CMoveManager::GetNbMove() != 0;
}
} // namespace

CInput::CInput() {
    // Only the address is stored here, as the derived part is not constructed yet.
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
    // A handler must not create an input object: the list would grow under this loop and
    // invalidate its iterators.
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
        // A press is only noted and the actions wait for the release, so the repeats of a held key
        // do nothing more.
        if (InTable(event->key.keysym.sym)) keyDown[event->key.keysym.sym] = 1;
        return;
    }
    if (event->type != SDL_KEYUP) return;
    const int sym = event->key.keysym.sym;
    if (sym == SDLK_F1) Post(MSG_SHOW_RULES);
    if (sym == SDLK_F10) Post(MSG_SCREENSHOT);
    // Tested before the flag is cleared below, so the release of Escape itself counts.
    if (keyDown[SDLK_ESCAPE]) Post(MSG_SHOW_GAME_MENU);
    if (InTable(sym)) keyDown[sym] = 0;
}

CMouse::CMouse(CClient* owner, CClientRenderer* target) : client(owner), renderer(target) {}

void CMouse::LoadCursor() {
    if (renderer) cursorTexture = renderer->LoadTexture("pointeur.png");
}

// Uses the pointer's present position, not the one in the event. The right and bottom edges are
// outside, so touching boxes never overlap: y = 32 belongs to the second menu box, not the first.
bool CMouse::IsInside(int x, int y, int w, int h) {
    SDL_GetMouseState(&pointerX, &pointerY);
    return x <= pointerX && pointerX < x + w && y <= pointerY && pointerY < y + h;
}

void CMouse::DrawCursor() {
    if (!renderer) return;
    SDL_GetMouseState(&pointerX, &pointerY);
    renderer->SetState(6, 1);
    renderer->SetTexture(cursorTexture);
    renderer->DrawQuad(float(pointerX), float(pointerY), float(kCursorSize), float(kCursorSize), 0.0f, 0.0f, 1.0f,
                       1.0f, 1.0f, 1.0f, 1.0f);
}

void CMouse::SendClick(int kind, int x, int y) {
    int card = -1, container = -1;
    if (CGame* game = CGame::Current()) {
        // A card that is hit names its own container. Without one the container under the pointer
        // is taken, so a click on the empty container 3 sends container 3 and card -1, and a click
        // beside everything sends -1 twice.
        card = game->PickCard(x, y);
        CCard* picked = card != -1 ? FindCard(card) : nullptr;
        container = picked ? picked->GetContainerIndex() : game->PickContainer(x, y);
    }
    // The proposal is answered by this click, whatever it hit.
    g_CurrentCard = nullptr;
    // PickCard has just set the hover card, so it can only be cleared after the pick.
    SetHoverCard(nullptr);
    CNetMessage* action = new CNetMessage(MSG_ACTION, 0);
    action->AddParamInt(kind);
    action->AddParamInt(container);
    action->AddParamInt(card);
    CNetwork::Send(action);
}

void CMouse::HandleEvent(const SDL_Event* event) {
    if (client) {
        if (CDialog* dialog = client->MouseDialog()) {
            dialog->HandleEvent(*event);
            return;
        }
        // The console does not keep the event: it goes on to the camera and the table.
        if (CConsole* console = client->GetConsole()) console->HandleKey(event);
    }
    CCamera* camera = renderer ? renderer->GetCamera() : nullptr;
    switch (event->type) {
    case SDL_MOUSEMOTION: {
        const SDL_MouseMotionEvent& motion = event->motion;
        CGame* game = CGame::Current();
        if (!CardsMoving()) {
            pointerX = motion.x;
            pointerY = motion.y;
            if (game && IsGameActive()) {
                // Called for what they store, the hover card and container; the returned numbers
                // are not needed.
                game->PickCard(motion.x, motion.y);
                game->PickContainer(motion.x, motion.y);
            }
        }
        if (game) game->SetPointer(motion.x, motion.y);
        if (!camera) break;
        // An exact comparison: with another button held as well, neither zoom nor pitch applies.
        if (motion.state == SDL_BUTTON(SDL_BUTTON_MIDDLE)) {
            camera->Zoom(float(motion.yrel));
        } else if (motion.state == SDL_BUTTON(SDL_BUTTON_RIGHT)) {
            // Dragging 50 pixels down changes the pitch by -0.1. The limits are applied
            // afterwards, so a fast drag stops exactly at 10 or 80 degrees.
            camera->Pitch(-float(motion.yrel) / 500.0f);
            if (camera->GetPitch() < kLowestPitch) camera->SetPitch(kLowestPitch);
            if (camera->GetPitch() > kHighestPitch) camera->SetPitch(kHighestPitch);
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (!camera) break;
        // The step is refused unless its result stays beyond the limit: 560 goes to 510, but 550
        // stays, because 500 is not greater than 500.
        if (event->button.button == SDL_BUTTON_WHEELUP && camera->GetDistance() - kWheelStep > kNearest)
            camera->Zoom(-kWheelStep);
        if (event->button.button == SDL_BUTTON_WHEELDOWN && camera->GetDistance() + kWheelStep < kFarthest)
            camera->Zoom(kWheelStep);
        break;
    case SDL_MOUSEBUTTONUP: {
        if (!IsGameActive()) break;
        const SDL_MouseButtonEvent& button = event->button;
        if (button.button == SDL_BUTTON_LEFT) {
            // A pointer at y = 40 lies in box 1 and opens the options. The menu works while cards
            // move; clicks on the table do not.
            if (IsInside(0, 0, 100, 96)) {
                // The corner menu: three boxes of 100 x 32.
                const int codes[] = {MSG_END_GAME, MSG_SHOW_OPTIONS, MSG_SHOW_RULES};
                for (int i = 0; i < 3; ++i) {
                    if (IsInside(0, 32 * i, 100, 32)) {
                        ClickSound();
                        Post(codes[i]);
                    }
                }
            } else if (!CardsMoving()) {
                SendClick(2, button.x, button.y);
            }
        } else if (button.button == SDL_BUTTON_RIGHT) {
            if (!IsInside(0, 0, 100, 32) && !CardsMoving()) SendClick(4, button.x, button.y);
        }
        break;
    }
    default:
        break;
    }
}
