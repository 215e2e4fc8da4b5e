#pragma once
// The server's side of the client's connection: a listener of the test on the
// server port, and the one connection the client opens to it.
#include "app/Network.h"
#include "os/Socket.h"
#include "tools/testclient/WireClient.h"

class ServerPeer {
  public:
    ServerPeer() {
        listener = PlatformTcpSocket();
        PlatformSocketAddress at;
        at.address = PlatformLocalServerAddress();
        at.port = SERVER_PORT;
        bound = PlatformBind(listener, at) == 0 && PlatformListen(listener, 4) == 0;
        if (!bound || !CNetwork::Connect("")) return;
        PlatformSocket accepted = PlatformAccept(listener, nullptr);
        if (accepted != kInvalidSocket) wire.Adopt(int(accepted));
    }
    ~ServerPeer() {
        CNetwork::Disconnect();
        wire.Close();
        PlatformCloseSocket(listener);
    }
    ServerPeer(const ServerPeer&) = delete;
    ServerPeer& operator=(const ServerPeer&) = delete;
    bool Ready() const { return bound && wire.IsOpen(); }
    WireClient wire;

  private:
    PlatformSocket listener;
    bool bound = false;
};
