/*
 * Wraps the system's IPv4 stream socket calls. Addresses and ports are in host byte order on the
 * caller's side and are converted at the system call, by ToSockaddr on the way in and by ntohl and
 * ntohs on the way out. Failures come back as -1 or kInvalidSocket with the reason left in errno.
 * Calls that can block are repeated when a signal interrupts them, so callers do not see EINTR
 * from accept, connect, send or receive.
 */
#include "os/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in ToSockaddr(const PlatformSocketAddress& at) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(at.address);
    sa.sin_port = htons(at.port);
    return sa;
}

} // namespace

int PlatformSocketsStart() {
    return 0;
}

void PlatformSocketsStop() {}

// Read it directly after the failing call, since a later library call may overwrite errno.
int PlatformSocketError() {
    return errno;
}

PlatformSocket PlatformTcpSocket() {
    // SOCK_CLOEXEC keeps the descriptor from passing to a program started with exec; the accept
    // and pair calls set it too.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s < 0 ? kInvalidSocket : s;
}

uint32_t PlatformLocalServerAddress() {
    char host[256];
    if (gethostname(host, sizeof host) != 0) return INADDR_LOOPBACK;
    // A host name that was cut to fit may come back without its terminator.
    host[sizeof host - 1] = '\0';
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return INADDR_LOOPBACK;
    // INADDR_LOOPBACK is already in host order, so unlike the looked-up address it needs no ntohl.
    uint32_t address = INADDR_LOOPBACK;
    for (addrinfo* ai = found; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr) {
            address = ntohl(reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr);
            break;
        }
    }
    freeaddrinfo(found);
    return address;
}

bool PlatformIsLoopback(uint32_t address) {
    return (address >> 24) == 127;
}

int PlatformBind(PlatformSocket s, const PlatformSocketAddress& at) {
    // Winsock lets a new listener take a port whose old connections still
    // linger; this system needs SO_REUSEADDR for the same (it never allows two
    // listeners on one port).
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa = ToSockaddr(at);
    return bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : -1;
}

int PlatformListen(PlatformSocket s, int backlog) {
    return listen(s, backlog) == 0 ? 0 : -1;
}

int PlatformMaxListenBacklog() {
    return SOMAXCONN;
}

PlatformSocket PlatformAccept(PlatformSocket s, PlatformSocketAddress* peer) {
    sockaddr_in sa;
    socklen_t length = sizeof sa;
    int c;
    do {
        c = accept4(s, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_CLOEXEC);
    } while (c < 0 && errno == EINTR);
    if (c < 0) return kInvalidSocket;
    if (peer) {
        peer->address = ntohl(sa.sin_addr.s_addr);
        peer->port = ntohs(sa.sin_port);
    }
    return c;
}

int PlatformConnect(PlatformSocket s, const PlatformSocketAddress& to) {
    sockaddr_in sa = ToSockaddr(to);
    int r;
    do {
        r = connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } while (r < 0 && errno == EINTR);
    return r == 0 ? 0 : -1;
}

PlatformSocket PlatformConnectLocalServer(uint16_t port, int timeoutMs) {
    PlatformSocket s = PlatformTcpSocket();
    if (s == kInvalidSocket) return kInvalidSocket;
    PlatformSocketAddress to;
    to.address = PlatformLocalServerAddress();
    to.port = port;
    // The send timeout bounds connect() too.
    if (timeoutMs > 0) PlatformSetSendTimeout(s, timeoutMs);
    // From here the socket belongs to this function until it is returned, so a failed connect must
    // close it.
    if (PlatformConnect(s, to) != 0) {
        PlatformCloseSocket(s);
        return kInvalidSocket;
    }
    // Zero means no limit; without this the connect timeout would go on to cut short later sends.
    if (timeoutMs > 0) PlatformSetSendTimeout(s, 0);
    return s;
}

int PlatformSocketName(PlatformSocket s, PlatformSocketAddress* at) {
    sockaddr_in sa;
    socklen_t length = sizeof sa;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length) != 0) return -1;
    at->address = ntohl(sa.sin_addr.s_addr);
    at->port = ntohs(sa.sin_port);
    return 0;
}

int PlatformSend(PlatformSocket s, const void* data, int size) {
    if (size < 0) return -1;
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a send to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which would by default end the process.
        n = send(s, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

int PlatformReceive(PlatformSocket s, void* data, int size) {
    if (size < 0) return -1;
    ssize_t n;
    do {
        n = recv(s, data, static_cast<size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

// Each turn moves p on by what the system accepted, since one send may take only a part. After -1
// some bytes may already be out and their number is not reported, so the message cannot be
// resumed. A size of 0 succeeds without a call.
int PlatformSendAll(PlatformSocket s, const void* data, int size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        int n = PlatformSend(s, p, size);
        if (n <= 0) return -1;
        p += n;
        size -= n;
    }
    return 0;
}

int PlatformReceiveAll(PlatformSocket s, void* data, int size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        int n = PlatformReceive(s, p, size);
        // Zero means the peer closed before size bytes came; the buffer may then hold the first
        // part of the data.
        if (n <= 0) return -1;
        p += n;
        size -= n;
    }
    return 0;
}

int PlatformSetNoDelay(PlatformSocket s) {
    int on = 1;
    return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 ? 0 : -1;
}

int PlatformSetSendTimeout(PlatformSocket s, int milliseconds) {
    timeval limit;
    limit.tv_sec = milliseconds / 1000;
    // The rest below a second becomes microseconds: 1500 ms gives 1 s and 500000 us.
    limit.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0 ? 0 : -1;
}

int PlatformSetReceiveTimeout(PlatformSocket s, int milliseconds) {
    timeval limit;
    limit.tv_sec = milliseconds / 1000;
    limit.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 ? 0 : -1;
}

// The descriptor stays open afterwards, so PlatformCloseSocket is still needed. Closing frees the
// number, which the system may give to the next socket, so s must not be used after that.
void PlatformShutdown(PlatformSocket s) {
    if (s != kInvalidSocket) shutdown(s, SHUT_RDWR);
}

void PlatformCloseSocket(PlatformSocket s) {
    if (s != kInvalidSocket) close(s);
}

int PlatformSocketPair(PlatformSocket pair[2]) {
    int fds[2];
    // These are Unix domain sockets, with no IPv4 address or port for PlatformSocketName to
    // report.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    pair[0] = fds[0];
    pair[1] = fds[1];
    return 0;
}

const char* PlatformAddressText(uint32_t address, char* text) {
    std::snprintf(text, 16, "%u.%u.%u.%u", (address >> 24) & 255u, (address >> 16) & 255u,
                  (address >> 8) & 255u, address & 255u);
    return text;
}
