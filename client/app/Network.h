#pragma once
// The client's one TCP connection to the game server, and the receive thread
// that turns every message of the server into an event of the client's queue
// while a game runs. Global state: no object.
#include "common/NetMessage.h"

constexpr int SERVER_PORT = 2004;

class CNetwork {
  public:
    static constexpr int kReceiveTimeoutMs = 5000;
    static constexpr int kConnectTimeoutMs = 5000;

    // An empty host is this machine's local server, the only one the client
    // talks to. An open connection is closed first. True when connected
    // within the time.
    static bool Connect(const char* host, int timeoutMs = kConnectTimeoutMs);
    // Stops the receive thread if one runs and closes the connection; a
    // second call finds nothing to do.
    static void Disconnect();
    // Sends the message and deletes it. A failed send while the receive
    // thread runs marks the connection lost, unless the client is already
    // leaving it.
    static void Send(CNetMessage* message);
    // One read while no receive thread runs: the caller's message, or null
    // when the read failed or nothing came within kReceiveTimeoutMs.
    static CNetMessage* Receive();
    // From now on every message read goes to the event queue.
    static void StartThread();
    // The client is about to leave this connection (EXIT goes out next): the
    // server's close that follows is no lost connection.
    static void BeginClosing();
    // Set once a send or the receive thread's read failed; never cleared.
    static bool IsConnectionLost();
    static bool IsConnected();


  private:
    static int ThreadMain(void*);
};
