// The dispatcher on any sequence of messages: each line of the input is one
// message, its first byte choosing a code the dispatcher knows (or any
// other), the rest its parameters split at "|". A table on the recording
// back end takes the table rows, and the card moves are stepped between the
// messages. Every message is consumed or kept; nothing reads past a
// parameter list.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/ClientRenderer.h"
#include "app/Console.h"
#include "app/Game.h"
#include "app/Move.h"
#include "d3d8/D3D8Layer.h"
#include "app/EventManager.h"
#include "app/Ticks.h"
#include "common/NetMessage.h"

namespace {
const int kCodes[] = {10,   306,  420,  421,  422,  450,  501,  502,  503,  504,  506,   507, 508,
                      510,  800,  5004, 5005, 5006, 6000, 6001, 6002, 9002, 9003, 9005, 9006, 9000, 550};
uint32_t now = 0;
uint32_t FakeTicks() {
    return now;
}
CGame* game = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    D3D8UseRecordingBackEnd();
    D3D8GetProfile().recordCalls = false;
    SetClientTickSource(FakeTicks);
    CClientRenderer* renderer = new CClientRenderer;
    if (renderer->InitVideo(800, 600, false) == 1) {
        game = new CGame(renderer);
        game->active = 1;
    }
    CMoveManager::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetClientTickSource(FakeTicks);
    CEventManager::Init(nullptr);
    CConsole* console = new CConsole(nullptr, 8);
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != '\n')
            ++end;
        CNetMessage* message = new CNetMessage;
        const uint8_t pick = data[at];
        message->SetType(pick < sizeof kCodes / sizeof kCodes[0] ? kCodes[pick] : int(pick) * 97 - 3000);
        std::string param;
        for (size_t i = at + 1; i < end; ++i) {
            if (data[i] == '|') {
                message->AddParam(param.c_str());
                param.clear();
            } else if (data[i] != 0) {
                param += char(data[i]);
            }
        }
        if (end > at + 1) message->AddParam(param.c_str());
        const int result = CEventManager::ExecuteEvent(message);
        if (result != 0 && result != 1) std::abort();
        // Kept messages go to the queue, as the event manager would keep them.
        if (result == 1)
            CEventManager::PostEvent(message);
        else
            delete message;
        at = end + 1;
        now += 37;
        CMoveManager::Update();
    }
    now += 10000;
    CMoveManager::Update();
    CEventManager::Update();
    // What a game's end leaves: no card, no move, no queued message.
    if (game) game->EndGame();
    if (game) game->active = 1;
    if (CMoveManager::GetNbMove() != 0) std::abort();
    delete console;
    CEventManager::Release();
    return 0;
}
