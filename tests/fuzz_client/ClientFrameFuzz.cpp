// The client's frame reader on any bytes from the server, into the event
// queue and through its steps: every message read is queued, dispatched and
// freed; nothing is read past a frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/EventManager.h"
#include "app/Ticks.h"
#include "common/NetMessage.h"
#include "os/Socket.h"

namespace {
uint32_t now = 0;
uint32_t FakeTicks() {
    return now;
}
int dispatched = 0;
int Count(CNetMessage* message) {
    // Every parameter is a text of its own.
    for (int i = 0; i < message->GetParamCount(); ++i)
        if (!message->GetParam(i)) std::abort();
    message->GetParamInt(0);
    message->GetParamFloat(message->GetParamCount() - 1);
    ++dispatched;
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PlatformSocket pair[2];
    if (PlatformSocketPair(pair) != 0) return 0;
    // The inputs are small enough for the socket's buffer: written whole
    // and closed, they read as a server that sent them and left.
    PlatformSendAll(pair[1], data, int(size));
    PlatformCloseSocket(pair[1]);

    SetClientTickSource(FakeTicks);
    CEventManager::Init(nullptr, Count);
    dispatched = 0;
    int read = 0;
    while (CNetMessage* message = ReceiveNetMessage(pair[0])) {
        CEventManager::PostEvent(message);
        ++read;
    }
    PlatformCloseSocket(pair[0]);
    // One message per 10 ms step.
    now += 10 * uint32_t(read) + 20;
    CEventManager::Update();
    if (dispatched != read || CEventManager::QueuedCount() != 0) std::abort();
    CEventManager::Release();
    return 0;
}
