// The table's dispatcher rows on any sequence of server frames, with card
// moves stepped and picks made between them. Input: a series of chunks, each
// a kind byte and its bytes: 0 a frame (2-byte little-endian length, then
// its text, read back through the client's frame reader), 1 move steps (one
// byte, tens of milliseconds), 2 a pick at a pixel (two 2-byte coordinates),
// 3 a pointer position for the seat (the same). After each chunk every card
// lies in exactly one container, the one its index names, and every place,
// rotation and camera value is finite.
#include <SDL.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Camera.h"
#include "app/Card.h"
#include "app/ClientRenderer.h"
#include "app/Container.h"
#include "app/EventManager.h"
#include "app/Game.h"
#include "app/Move.h"
#include "app/Player.h"
#include "app/TableEvents.h"
#include "app/Ticks.h"
#include "common/NetMessage.h"
#include "d3d8/D3D8Layer.h"
#include "os/Socket.h"

namespace {
uint32_t now = 1000;
uint32_t FakeTicks() {
    return now;
}
// The queue's own events (MOVE_END, CARD_ARRIVED) go through the table rows.
int TableOnly(CNetMessage* message) {
    int result = 0;
    ExecuteTableEvent(message, &result);
    return result;
}

CClientRenderer* renderer = nullptr;
CGame* game = nullptr;

void Start() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    D3D8UseRecordingBackEnd();
    SetClientTickSource(FakeTicks);
    renderer = new CClientRenderer;
    if (renderer->InitVideo(800, 600, false) != 1) std::abort();
    SetUpVector(0.0f, 1.0f, 0.0f);
    game = new CGame(renderer);
    game->backCard = "BackCard.png";
    game->LoadTextures();
    g_PlayerRenderer = renderer;
    InitTexturesCards(renderer);
    g_ContainerRenderer = renderer;
    InitContainerTextures();
    CMoveManager::Init();
    CEventManager::Init(nullptr, TableOnly);
    // The camera's frame: the view the picks cast their rays with.
    renderer->BeginFrame();
    renderer->EndFrame();
}

CNetMessage* ReadFrame(const uint8_t* text, size_t size) {
    PlatformSocket pair[2];
    if (PlatformSocketPair(pair) != 0) return nullptr;
    uint8_t header[4] = {uint8_t(size + 1), uint8_t((size + 1) >> 8), 0, 0};
    PlatformSendAll(pair[1], header, 4);
    PlatformSendAll(pair[1], text, int(size));
    uint8_t end = 0;
    PlatformSendAll(pair[1], &end, 1);
    PlatformCloseSocket(pair[1]);
    CNetMessage* message = ReceiveNetMessage(pair[0]);
    PlatformCloseSocket(pair[0]);
    return message;
}

bool Finite(const CVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const CQuaternion& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

void Check() {
    size_t held = 0;
    for (int c = 0; c < game->GetNbContainer(); ++c) {
        CContainer* container = game->GetContainer(c);
        if (!Finite(container->GetPosition()) || !Finite(container->GetRotation())) std::abort();
        for (CCard* card : container->Cards()) {
            ++held;
            if (card->GetContainerIndex() != c) std::abort();
            if (!Finite(card->GetPosition()) || !Finite(card->GetRotation())) std::abort();
        }
    }
    // Each card of the list is held once: as many held as listed, and each
    // listed card's container holds it.
    if (held != g_ListCards.size()) std::abort();
    for (CCard* card : g_ListCards) {
        CContainer* container = game->GetContainer(card->GetContainerIndex());
        if (!container) std::abort();
        int times = 0;
        for (CCard* other : container->Cards())
            times += other == card;
        if (times != 1) std::abort();
    }
    CCamera* camera = renderer->GetCamera();
    CVector3 eye, target;
    camera->GetEye(&eye);
    camera->GetTarget(&target);
    if (!Finite(eye) || !Finite(target) || !std::isfinite(camera->GetPitch()) ||
        !std::isfinite(camera->GetRotation()) || !std::isfinite(camera->GetDistance()))
        std::abort();
}

uint16_t Word(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!game) Start();
    game->EndGame();
    game->active = 1;
    SetCardDimensions(55, 85);
    size_t at = 0;
    while (at < size) {
        uint8_t kind = data[at++] % 4;
        if (kind == 0) {
            if (at + 2 > size) break;
            size_t length = Word(data + at);
            at += 2;
            if (length > size - at) length = size - at;
            if (CNetMessage* message = ReadFrame(data + at, length)) {
                int result = 0;
                ExecuteTableEvent(message, &result);
                delete message;
            }
            at += length;
        } else if (kind == 1) {
            if (at + 1 > size) break;
            now += 10u * data[at++] + 1;
            CMoveManager::Update();
            CEventManager::Update();
        } else {
            if (at + 4 > size) break;
            int x = Word(data + at), y = Word(data + at + 2);
            at += 4;
            if (kind == 2) {
                game->PickCard(x, y);
                game->PickContainer(x, y);
            } else {
                game->SetPointer(x, y);
            }
        }
        Check();
    }
    return 0;
}
