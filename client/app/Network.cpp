#include "app/Network.h"

#include <atomic>

#include "app/EventManager.h"
#include "os/Socket.h"
#include "os/Thread.h"

namespace {
PlatformSocket connection = kInvalidSocket;
SDL_Thread* receiveThread = nullptr;
std::atomic<int> connectionLost{0};
// Read by the receive thread: when set, a failed read is the end of a
// connection the client closes itself.
std::atomic<int> closing{0};
} // namespace

bool CNetwork::Connect(const char*, int timeoutMs) {
    // A new game connects again without its old connection left open.
    Disconnect();
    if (PlatformSocketsStart() != 0) return false;
    PlatformSocket s = PlatformConnectLocalServer(SERVER_PORT, timeoutMs);
    if (s == kInvalidSocket) {
        PlatformSocketsStop();
        return false;
    }
    PlatformSetNoDelay(s);
    // The synchronous exchanges (launch, exit, game creation) must not hang
    // on a server that accepts and never answers.
    PlatformSetReceiveTimeout(s, kReceiveTimeoutMs);
    closing = 0;
    connection = s;
    return true;
}

void CNetwork::Disconnect() {
    if (receiveThread) {
        // The thread is never killed: waking its read with a shutdown lets
        // it leave on its own, never in the middle of posting an event.
        closing = 1;
        PlatformShutdown(connection);
        SDL_WaitThread(receiveThread, nullptr);
        receiveThread = nullptr;
    }
    if (connection != kInvalidSocket) {
        PlatformCloseSocket(connection);
        connection = kInvalidSocket;
        PlatformSocketsStop();
    }
}

void CNetwork::Send(CNetMessage* message) {
    // Without a receive thread the failure is the synchronous exchange's to
    // handle: a lost flag would end the program from the menus.
    if (SendNetMessage(connection, message) == -1 && !closing && receiveThread) connectionLost = 1;
    delete message;
}

CNetMessage* CNetwork::Receive() {
    if (connection == kInvalidSocket) return nullptr;
    return ReceiveNetMessage(connection);
}

void CNetwork::StartThread() {
    if (receiveThread || connection == kInvalidSocket) return;
    // During a game the server may stay silent as long as the player thinks.
    PlatformSetReceiveTimeout(connection, 0);
    closing = 0;
    receiveThread = SDL_CreateThread(ThreadMain, nullptr);
}

void CNetwork::BeginClosing() {
    closing = 1;
}

bool CNetwork::IsConnectionLost() {
    return connectionLost != 0;
}

bool CNetwork::IsConnected() {
    return connection != kInvalidSocket;
}

int CNetwork::ThreadMain(void*) {
    for (;;) {
        CNetMessage* message = ReceiveNetMessage(connection);
        if (!message) {
            if (!closing) connectionLost = 1;
            return 0;
        }
        CEventManager::PostEvent(message);
    }
}
