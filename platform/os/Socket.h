#pragma once
// TCP sockets for both programs, with the meaning the protocol code expects:
// one call of each kind does what one Winsock call did, results are -1 on
// failure, and a send to a peer that has gone never raises a signal.
#include <cstdint>

typedef int PlatformSocket;
constexpr PlatformSocket kInvalidSocket = -1;

// An IPv4 address and port, both in host byte order.
struct PlatformSocketAddress {
    uint32_t address = 0;
    uint16_t port = 0;
};

// The sockets layer needs no start on this system; kept so that callers pair
// start and stop the same way on every platform. 0 on success.
int PlatformSocketsStart();
void PlatformSocketsStop();

// The last socket error of the calling thread (errno here).
int PlatformSocketError();

// A TCP stream socket over IPv4, or kInvalidSocket.
PlatformSocket PlatformTcpSocket();

// The first IPv4 address of this machine's own host entry (the lookup of its
// host name): where the server listens and where a local client connects.
// Falls back to the loopback address when the host name does not resolve.
uint32_t PlatformLocalServerAddress();

// True for a loopback address (127.0.0.0/8).
bool PlatformIsLoopback(uint32_t address);

// 0 on success, -1 on failure. A listening socket may be bound again at once
// after an earlier server stopped (connections left waiting do not hold the port).
int PlatformBind(PlatformSocket s, const PlatformSocketAddress& at);
int PlatformListen(PlatformSocket s, int backlog);
// The longest queue of connections waiting for their accept that the system
// allows (SOMAXCONN), for a listener that must not drop a storm of them.
int PlatformMaxListenBacklog();
// The new connection and its peer, or kInvalidSocket.
PlatformSocket PlatformAccept(PlatformSocket s, PlatformSocketAddress* peer);
int PlatformConnect(PlatformSocket s, const PlatformSocketAddress& to);
// A new socket connected to the server at this machine's server address and
// the port, or kInvalidSocket. With a timeout, a connection that is not made
// within it fails (a listener whose queue is full never answers).
PlatformSocket PlatformConnectLocalServer(uint16_t port, int timeoutMs = 0);
// The local address a socket is bound to; 0 on success.
int PlatformSocketName(PlatformSocket s, PlatformSocketAddress* at);

// One send call: bytes written or -1. Never raises SIGPIPE.
int PlatformSend(PlatformSocket s, const void* data, int size);
// One receive call: bytes read, 0 when the peer closed, -1 on error.
int PlatformReceive(PlatformSocket s, void* data, int size);
// Sends or receives exactly size bytes, repeating the call as needed:
// 0 when all went through, -1 on an error or a close before the end.
int PlatformSendAll(PlatformSocket s, const void* data, int size);
int PlatformReceiveAll(PlatformSocket s, void* data, int size);

// TCP_NODELAY on; 0 on success.
int PlatformSetNoDelay(PlatformSocket s);
// A send call that has sent nothing for this long fails; 0 on success.
int PlatformSetSendTimeout(PlatformSocket s, int milliseconds);
// A receive call that has read nothing for this long fails (0: wait for ever);
// 0 on success.
int PlatformSetReceiveTimeout(PlatformSocket s, int milliseconds);
// Ends both directions: a thread blocked on the socket wakes with a failure.
void PlatformShutdown(PlatformSocket s);
void PlatformCloseSocket(PlatformSocket s);

// A connected pair of stream sockets within this process (for tests); 0 on success.
int PlatformSocketPair(PlatformSocket pair[2]);

// "a.b.c.d" in a caller's buffer of at least 16 characters.
const char* PlatformAddressText(uint32_t address, char* text);
