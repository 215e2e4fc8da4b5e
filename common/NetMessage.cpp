#include "common/NetMessage.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifdef MELVORN_CLIENT_BUILD
#include "common/Log.h"
#else
// The server's trace, which the server program carries with its own objects.
int Trace(int level, const char* format, ...);
#endif

namespace {

#ifndef MELVORN_CLIENT_BUILD
// What the server's reader hands over in place of a message it could not read:
// the connection then ends as if the client had left (EXIT).
constexpr int kReadFailedType = 850;
#endif

char* CopyText(const char* text) {
    if (!text) text = "";
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Both writes of a frame happen under the lock of its socket, so that two
// threads sending to one socket (a relayed chat line and a turn of the same
// game) never mix their frames. Sockets share a few locks by number.
std::mutex& SendLock(PlatformSocket socket) {
    static std::mutex locks[256];
    return locks[static_cast<unsigned>(socket) % 256u];
}

// atoi's reading (blanks, sign, digits) without its undefined overflow.
int ReadInt(const char* text) {
    long n = std::strtol(text, nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

// The next token of text between runs of '|', as strtok would give it, but
// with a cursor of the caller's so that threads never share one.
const char* NextToken(char** cursor) {
    char* p = *cursor;
    while (*p == '|')
        ++p;
    if (!*p) {
        *cursor = p;
        return nullptr;
    }
    char* token = p;
    while (*p && *p != '|')
        ++p;
    if (*p) *p++ = '\0';
    *cursor = p;
    return token;
}

void ReportReceiveFailure(const char* clientText) {
#ifdef MELVORN_CLIENT_BUILD
    Log(17, "%s", clientText);
#else
    (void)clientText;
    Trace(17, "recv error : err = %d\n", PlatformSocketError());
#endif
}

CNetMessage* ReadFailed() {
#ifdef MELVORN_CLIENT_BUILD
    return nullptr;
#else
    CNetMessage* message = new CNetMessage();
    message->SetType(kReadFailedType);
    return message;
#endif
}

} // namespace

CNetMessage::CNetMessage() {}

#ifdef MELVORN_CLIENT_BUILD
CNetMessage::CNetMessage(int type, int count, ...) : type(type) {
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i)
        AddParam(va_arg(args, const char*));
    va_end(args);
}
#endif

CNetMessage::~CNetMessage() {
    Clear();
}

int CNetMessage::SetType(int newType) {
    type = newType;
    return 1;
}

int CNetMessage::GetType() const {
    return type;
}

int CNetMessage::GetParamCount() const {
    return static_cast<int>(params.size());
}

const char* CNetMessage::GetParam(int i) const {
    if (i < 0 || i >= GetParamCount()) return nullptr;
    return params[static_cast<size_t>(i)].get();
}

int CNetMessage::GetParamInt(int i) const {
    const char* text = GetParam(i);
    return text ? ReadInt(text) : 0;
}

float CNetMessage::GetParamFloat(int i) const {
    const char* text = GetParam(i);
    return text ? static_cast<float>(std::atof(text)) : 0.0f;
}

int CNetMessage::AddParam(const char* text) {
    params.emplace_back(CopyText(text));
    return 0;
}

int CNetMessage::AddParamInt(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    return AddParam(text);
}

int CNetMessage::Clear() {
    params.clear();
    return 1;
}

#ifdef MELVORN_CLIENT_BUILD
const char* CNetMessage::Describe() const {
    static thread_local char text[kNetMessageMaxSize];
    size_t used = 0;
    auto append = [&](const char* piece) {
        size_t n = std::strlen(piece);
        if (n > sizeof text - 1 - used) n = sizeof text - 1 - used;
        std::memcpy(text + used, piece, n);
        used += n;
    };
    char number[32];
    std::snprintf(number, sizeof number, "Type: %i", type);
    append(number);
    if (!params.empty()) append(" Parameters:");
    for (const auto& param : params) {
        append(" ");
        append(param.get());
    }
    append("\n");
    text[used] = '\0';
    return text;
}
#endif

int SendNetMessage(PlatformSocket socket, const CNetMessage* message) {
    if (!message) return -1;
    char text[kNetMessageMaxSize];
    int used = std::snprintf(text, sizeof text, "%i%s%i", message->GetType(), "|", message->GetParamCount());
    for (int i = 0; i < message->GetParamCount() && used < kNetMessageMaxSize; ++i) {
        used +=
            std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "|%s", message->GetParam(i));
    }
    // A text that does not fit is refused whole: a cut one would read back as
    // a different message.
    if (used >= kNetMessageMaxSize) {
#ifdef MELVORN_CLIENT_BUILD
        Log(17, "send error : message too long\n");
#else
        Trace(17, "send error !\n");
#endif
        return -1;
    }
    int32_t length = used + 1;
#ifndef MELVORN_CLIENT_BUILD
    Trace(1, "message size = %d\n", length);
#endif
    unsigned char header[4] = {
        static_cast<unsigned char>(length & 0xFF), static_cast<unsigned char>((length >> 8) & 0xFF),
        static_cast<unsigned char>((length >> 16) & 0xFF), static_cast<unsigned char>((length >> 24) & 0xFF)};

    std::lock_guard<std::mutex> hold(SendLock(socket));
    if (PlatformSendAll(socket, header, 4) != 0) {
#ifdef MELVORN_CLIENT_BUILD
        Log(17, "send error 1  : err = %d\n", PlatformSocketError());
#else
        Trace(17, "send error !\n");
        // A frame cut short (a peer that stopped reading past the send time
        // limit, or one that went away) leaves the stream out of step: the
        // connection is ended, so its own read fails and the player leaves.
        PlatformShutdown(socket);
#endif
        return -1;
    }
    if (PlatformSendAll(socket, text, length) != 0) {
#ifdef MELVORN_CLIENT_BUILD
        Log(17, "send error 2 : err = %d\n", PlatformSocketError());
#else
        Trace(17, "send error !\n");
        // A frame cut short (a peer that stopped reading past the send time
        // limit, or one that went away) leaves the stream out of step: the
        // connection is ended, so its own read fails and the player leaves.
        PlatformShutdown(socket);
#endif
        return -1;
    }
#ifndef MELVORN_CLIENT_BUILD
    Trace(1, "--- send message : ok\n");
#endif
    return 0;
}

CNetMessage* ReceiveNetMessage(PlatformSocket socket) {
    unsigned char header[4];
    if (PlatformReceiveAll(socket, header, 4) != 0) {
        ReportReceiveFailure("recv error !\n");
        return ReadFailed();
    }
    int32_t length = static_cast<int32_t>(
        static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
        (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24));
    if (length <= 0) return ReadFailed();
    // The rest of a longer frame could only be skipped on trust of its length;
    // the stream is out of step, so the read fails and the caller closes it.
    if (length > kNetMessageMaxSize) {
#ifdef MELVORN_CLIENT_BUILD
        Log(17, "recv : ERROR line too long !\n");
#else
        Trace(17, "recv error  : line too long\n");
#endif
        return ReadFailed();
    }
    char text[kNetMessageMaxSize + 1];
    if (PlatformReceiveAll(socket, text, length) != 0) {
        ReportReceiveFailure("recv error !\n");
        return ReadFailed();
    }
    text[length] = '\0'; // the text ends at its first NUL, never past the frame

    CNetMessage* message = new CNetMessage();
    char* cursor = text;
    const char* token = NextToken(&cursor);
    message->SetType(ReadInt(token ? token : ""));
    token = NextToken(&cursor);
    int count = ReadInt(token ? token : "");
    // Missing parameters come back empty, so the count is held to what a
    // frame of this length could carry.
    if (count > length) count = length;
    for (int i = 0; i < count; ++i)
        message->AddParam(NextToken(&cursor));
    return message;
}
