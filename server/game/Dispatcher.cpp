#include "server/game/Dispatcher.h"

#include "common/NetMessage.h"
#include "server/game/Server.h"
#include "server/game/Trace.h"

namespace {

// The connection no longer has a game (its ConnectionInfo neither).
void ForgetGame(Connection& connection) {
    connection.game = nullptr;
    SDL_mutexP(clientsMutex);
    connection.info->game = nullptr;
    SDL_mutexV(clientsMutex);
}

void HandleExit(Connection& connection) {
    Trace(1, "%i >> EXIT the program !!!\n", static_cast<int>(connection.threadId));
    ForgetGame(connection);
    connection.end = 1;
}

void HandleQuit(Connection& connection) {
    // Stopping the server is for the client of this machine only; any other
    // peer asking for it is just let go, as if it had left.
    if (!connection.server->IsLocalPeer(connection.peer)) {
        Trace(17, "%i >> QUIT refused: peer not on this machine\n",
              static_cast<int>(connection.threadId));
        HandleExit(connection);
        return;
    }
    Trace(1, "%i >> QUIT the game !!!\n", static_cast<int>(connection.threadId));
    CNetMessage* reply = connection.reply;
    reply->Clear();
    reply->SetType(QUIT);
    reply->AddParamInt(0);
    SendNetMessage(connection.socket, reply);
    // The game stays as it is; the listener deletes every game when it stops.
    ForgetGame(connection);
    SDL_mutexP(gamesMutex);
    connection.server->stop = 1;
    SDL_mutexV(gamesMutex);
    connection.end = 1;
}

}  // namespace

int Dispatch(Connection& connection, CNetMessage* message) {
    switch (message->GetType()) {
    case QUIT:
        HandleQuit(connection);
        break;
    case EXIT:
        HandleExit(connection);
        break;
    default:
        Trace(1, "%i : Commande inconnue\n", static_cast<int>(connection.threadId));
        break;
    }
    return 0;
}
