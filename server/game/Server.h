#pragma once
// The server's frame: its settings and offered scripts, the listener on port
// 2004, one connection thread per client with its record, the games list and
// the orderly stop.
#include <cstdint>
#include <string>
#include <vector>

#include "os/Socket.h"
#include "os/Thread.h"

class CNetMessage;
class Game;
class Server;

constexpr uint16_t SERVER_PORT = 2004;
// A send to a client that has not gone out within this time drops that
// client's connection (its read then fails and it leaves its game).
constexpr int kSendTimeoutMs = 5000;
// Connections served at once, each with its own thread. One more is closed as
// soon as it is accepted, so that a peer opening connections in a loop can
// neither exhaust the threads nor the usual limit of 1,024 open files.
constexpr int kMaxConnections = 512;

// Process-wide locks, made before main runs. Lock order wherever more than
// one is held: gamesMutex, then a game's semaphore, then clientsMutex.
// gamesMutex guards the games list, game creation and deletion, the seating
// of players and the stop flag; clientsMutex the client records and their fields.
extern SDL_mutex* gamesMutex;
extern SDL_mutex* clientsMutex;
SDL_mutex* CreateGamesMutex();
SDL_mutex* CreateClientsMutex();

// One per connection.
struct ConnectionInfo {
    PlatformSocket socket = kInvalidSocket; // kInvalidSocket once the thread closed it
    Game* game = nullptr;
};

// One per connection thread, in Server::clients.
struct ClientRecord {
    uint32_t threadId = 0;
    SDL_Thread* thread = nullptr;
    ConnectionInfo* info = nullptr; // null once the connection has ended
    // Set by the thread as its last step; the listener then waits for the
    // thread and deletes the record (an ended thread must still be joined).
    bool finished = false;
};

// What one connection thread works with while it serves its client.
struct Connection {
    Server* server = nullptr;
    PlatformSocket socket = kInvalidSocket;
    PlatformSocketAddress peer;
    Game* game = nullptr;
    int seat = -1;
    uint32_t threadId = 0;
    ConnectionInfo* info = nullptr;
    CNetMessage* reply = nullptr; // cleared and refilled for every reply it sends
    int end = 0;                  // set by the handling of a message: the connection ends
};

class Server {
  public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Fills scriptNames from the list file, keeping the names whose script
    // "games\<lang>\<name>.pl" exists; a missing list file ends the process
    // with exit code 1. 0.
    int LoadScriptList(const char* path, const char* lang);
    // The listener: 0 after an orderly stop, -1 when the listening socket
    // could not be set up.
    int Run();
    // One connection's life, on its own thread. 0.
    int ServeClient(SDL_mutex* gamesLock);

    // A peer on this machine: a loopback address or the listening address.
    bool IsLocalPeer(const PlatformSocketAddress& peer) const;
    // The stop flag, read under gamesMutex.
    bool StopRequested() const;

    uint16_t port = SERVER_PORT;
    // Hand-over slots of the connection just accepted, read by its new thread
    // before it posts acceptSemaphore.
    PlatformSocket acceptedSocket = kInvalidSocket;
    PlatformSocketAddress peerAddress;
    ClientRecord* acceptedRecord = nullptr;
    int stop = 0;
    std::vector<std::string> scriptNames;
    std::vector<ClientRecord*> clients;
    SDL_sem* acceptSemaphore = nullptr;
    char lang[256];
    std::vector<Game*> games;
    PlatformSocketAddress listenAddress;

  private:
    void JoinFinishedClients();
    void StopClients();
    void DeleteGames();

    PlatformSocket listenSocket = kInvalidSocket;
};

// The connection thread's function: ServeClient with gamesMutex; 1.
int ClientThreadEntry(void* server);
