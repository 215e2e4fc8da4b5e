#include "server/game/Server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/GamePath.h"
#include "common/NetMessage.h"
#include "os/Path.h"
#include "os/Profile.h"
#include "server/game/Dispatcher.h"
#include "server/game/Game.h"
#include "server/game/Trace.h"

SDL_mutex* CreateGamesMutex() {
    return SDL_CreateMutex();
}
SDL_mutex* CreateClientsMutex() {
    return SDL_CreateMutex();
}

SDL_mutex* gamesMutex = CreateGamesMutex();
SDL_mutex* clientsMutex = CreateClientsMutex();

namespace {

// The longest name a line of the list file gives.
constexpr int kListLineMax = 2046;

// One line of the list file without its line end ("\n", "\r\n" or none on
// the last line), cut to kListLineMax characters; false at the end of the file.
bool ReadListLine(FILE* f, std::string* line) {
    line->clear();
    int c = std::fgetc(f);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (static_cast<int>(line->size()) < kListLineMax) line->push_back(static_cast<char>(c));
        c = std::fgetc(f);
    }
    while (!line->empty() && (line->back() == '\r' || line->back() == '\n'))
        line->pop_back();
    return true;
}

} // namespace

Server::Server() {
    // A server made after an earlier one in the same process finds the locks
    // that one's destructor released made anew.
    if (!gamesMutex) gamesMutex = CreateGamesMutex();
    if (!clientsMutex) clientsMutex = CreateClientsMutex();

    Trace(1, "Create Server...");
    ReadGamePath();
    PlatformGetProfileString("Game", "Lang", "fr", lang, sizeof lang, ".\\game.ini");
    char listFile[sizeof lang + 32];
    std::snprintf(listFile, sizeof listFile, "server_listscripts_%s.txt", lang);
    LoadScriptList(listFile, lang);
    acceptSemaphore = SDL_CreateSemaphore(0);
}

Server::~Server() {
    Trace(1, "Destroy Server");
    scriptNames.clear();
    StopClients();
    if (acceptSemaphore) SDL_DestroySemaphore(acceptSemaphore);
    acceptSemaphore = nullptr;
    PlatformSocketsStop();
    DeleteGames();
    // Last, once no thread can hold them.
    SDL_DestroyMutex(gamesMutex);
    gamesMutex = nullptr;
    SDL_DestroyMutex(clientsMutex);
    clientsMutex = nullptr;
}

int Server::LoadScriptList(const char* path, const char* language) {
    Trace(1, "Server Load the list of the available scripts\n");
    FILE* list = PlatformOpen(path, "r");
    if (!list) {
        Trace(17, "No such file (%s)\n", path);
        std::exit(1);
    }
    std::string name;
    int lineNumber = 0;
    while (ReadListLine(list, &name)) {
        ++lineNumber;
        if (name.empty()) continue;
        std::string scriptFile = std::string("games\\") + language + "\\" + name + ".pl";
        FILE* script = PlatformOpen(scriptFile.c_str(), "r");
        if (script) {
            std::fclose(script);
            scriptNames.push_back(name);
            Trace(1, "\t%i - \"%-20s\" status : ok", lineNumber, name.c_str());
        } else {
            Trace(17, "\t%i - \"%-20s\" status : error", lineNumber, name.c_str());
            Trace(17, "script doesn't exist\n");
        }
    }
    std::fclose(list);
    return 0;
}

bool Server::StopRequested() const {
    SDL_mutexP(gamesMutex);
    bool stopping = stop != 0;
    SDL_mutexV(gamesMutex);
    return stopping;
}

bool Server::IsLocalPeer(const PlatformSocketAddress& peer) const {
    return PlatformIsLoopback(peer.address) || peer.address == listenAddress.address;
}

int Server::Run() {
    if (PlatformSocketsStart() != 0) {
        Trace(17, "Error at WSAStartup()\n");
        return -1;
    }
    listenSocket = PlatformTcpSocket();
    if (listenSocket == kInvalidSocket) {
        Trace(17, "Error at socket(): %ld\n", static_cast<long>(PlatformSocketError()));
        PlatformSocketsStop();
        return -1;
    }
    // Only the machine's own first address, not every interface: the client
    // connects to the same first address of its machine.
    listenAddress.address = PlatformLocalServerAddress();
    listenAddress.port = port;
    if (PlatformBind(listenSocket, listenAddress) != 0) {
        Trace(17, "Bind() failed.\n");
        PlatformCloseSocket(listenSocket);
        listenSocket = kInvalidSocket;
        return -1;
    }
    // The longest queue the system allows: connections that come together
    // wait for their accept instead of having their handshakes dropped.
    if (PlatformListen(listenSocket, PlatformMaxListenBacklog()) != 0) {
        Trace(17, "Error listening on socket.\n");
        PlatformCloseSocket(listenSocket);
        listenSocket = kInvalidSocket;
        return -1;
    }

    while (!StopRequested()) {
        acceptedSocket = kInvalidSocket;
        Trace(1, "Waiting for client to connect...\n");
        PlatformSocketAddress peer;
        PlatformSocket accepted = PlatformAccept(listenSocket, &peer);
        // A client that asked to quit connects once more to wake this accept;
        // that connection is not served.
        if (StopRequested()) {
            PlatformCloseSocket(accepted);
            break;
        }
        if (accepted != kInvalidSocket && PlatformSetNoDelay(accepted) != 0) {
            Trace(17, "Error TCP_NODELAY\n");
        }
        // A peer that stops reading must not hold up its game's sends for ever.
        if (accepted != kInvalidSocket) PlatformSetSendTimeout(accepted, kSendTimeoutMs);
        if (accepted == kInvalidSocket) {
            // An accept that fails (out of files, say) fails again at once:
            // give the system a moment instead of spinning.
            SDL_Delay(100);
            continue;
        }

        JoinFinishedClients();
        // The bound is checked where the record is made, so that no storm of
        // connections ever starts more threads than it.
        ClientRecord* record = nullptr;
        int served = 0;
        SDL_mutexP(clientsMutex);
        served = static_cast<int>(clients.size());
        if (served < kMaxConnections) {
            record = new ClientRecord();
            clients.push_back(record);
        }
        SDL_mutexV(clientsMutex);
        if (!record) {
            Trace(17, "Too many connections (%d): connection closed\n", served);
            PlatformCloseSocket(accepted);
            continue;
        }

        acceptedSocket = accepted;
        peerAddress = peer;
        acceptedRecord = record;
        SDL_Thread* thread = SDL_CreateThread(ClientThreadEntry, this);
        if (!thread) {
            Trace(17, "Error creating the client thread\n");
            SDL_mutexP(clientsMutex);
            clients.erase(std::find(clients.begin(), clients.end(), record));
            SDL_mutexV(clientsMutex);
            delete record;
            PlatformCloseSocket(accepted);
            continue;
        }
        SDL_mutexP(clientsMutex);
        record->thread = thread;
        SDL_mutexV(clientsMutex);

        // Always wait, even when a quit came meanwhile: once the thread has
        // listed its socket, the stop below can wake it.
        Trace(1, "SemWait...\n");
        SDL_SemWait(acceptSemaphore);
    }

    Trace(1, "Kill les threads clients ...\n");
    StopClients();
    Trace(1, "Liberation memoire ...\n");
    PlatformCloseSocket(listenSocket);
    listenSocket = kInvalidSocket;
    PlatformSocketsStop();
    DeleteGames();
    return 0;
}

void Server::JoinFinishedClients() {
    std::vector<ClientRecord*> finished;
    SDL_mutexP(clientsMutex);
    for (auto it = clients.begin(); it != clients.end();) {
        if ((*it)->finished) {
            finished.push_back(*it);
            it = clients.erase(it);
        } else {
            ++it;
        }
    }
    SDL_mutexV(clientsMutex);
    for (ClientRecord* record : finished) {
        SDL_WaitThread(record->thread, nullptr);
        delete record;
    }
}

void Server::StopClients() {
    // Threads are never killed: shutting their sockets down wakes any read or
    // send they are blocked in, and each then ends by itself after the
    // message it is handling, holding no lock.
    std::vector<ClientRecord*> running;
    SDL_mutexP(clientsMutex);
    for (ClientRecord* record : clients) {
        if (record->info) PlatformShutdown(record->info->socket);
    }
    running.swap(clients);
    SDL_mutexV(clientsMutex);
    for (ClientRecord* record : running) {
        if (record->thread) SDL_WaitThread(record->thread, nullptr);
        delete record;
    }
}

void Server::DeleteGames() {
    SDL_mutexP(gamesMutex);
    // Every connection thread has ended: no step of any game is running.
    for (Game* game : games)
        delete game;
    games.clear();
    SDL_mutexV(gamesMutex);
}

int Server::ServeClient(SDL_mutex* gamesLock) {
    Connection connection;
    connection.server = this;
    connection.threadId = SDL_ThreadID();
    connection.reply = new CNetMessage();
    connection.socket = acceptedSocket;
    connection.peer = peerAddress;
    ClientRecord* record = acceptedRecord;
    connection.info = new ConnectionInfo();
    connection.info->socket = connection.socket;
    char peerText[16];
    Trace(1, "%i : Initialisation client ( %s : %i )\n", static_cast<int>(connection.threadId),
          PlatformAddressText(connection.peer.address, peerText), connection.peer.port);

    SDL_mutexP(clientsMutex);
    record->info = connection.info;
    record->threadId = connection.threadId;
    SDL_mutexV(clientsMutex);
    SDL_SemPost(acceptSemaphore);

    for (;;) {
        CNetMessage* message = ReceiveNetMessage(connection.socket);
        Trace(64, "%i >> -%i-  nbparam = %d\n", static_cast<int>(connection.threadId), message->GetType(),
              message->GetParamCount());
        // Woken by the stop: the connection keeps its game, which the
        // listener deletes with all the others.
        bool stopping = false;
        SDL_mutexP(gamesLock);
        stopping = stop != 0;
        SDL_mutexV(gamesLock);
        if (!stopping) Dispatch(connection, message);
        delete message;
        if (stopping || connection.end) break;
        SDL_mutexP(gamesLock);
        stopping = stop != 0;
        SDL_mutexV(gamesLock);
        if (stopping) break;
    }

    SDL_mutexP(clientsMutex);
    connection.info->socket = kInvalidSocket;
    SDL_mutexV(clientsMutex);
    PlatformCloseSocket(connection.socket);
    Trace(1, "*** Close Socket\n");
    Trace(1, "Client disconnected\n");

    SDL_mutexP(clientsMutex);
    record->info = nullptr;
    record->finished = true;
    SDL_mutexV(clientsMutex);

    delete connection.reply;
    delete connection.info;
    return 0;
}

int ClientThreadEntry(void* server) {
    static_cast<Server*>(server)->ServeClient(gamesMutex);
    return 1;
}
