#pragma once
// One message of the wire protocol (also the record of the client's local
// events): an integer code and an ordered list of text parameters, and the
// two functions that write and read one frame of it on a socket.
//
// Frame: a 32-bit little-endian length L, then L bytes: the text and its NUL.
// Text: "<type>|<count>" then "|<parameter>" for each parameter. Parameters
// are neither escaped nor quoted: on reading, runs of "|" count as one
// separator, so an empty parameter or one holding "|" does not come back as sent.
#include <memory>
#include <vector>

#include "os/Socket.h"

// The largest frame text with its NUL, in either direction.
constexpr int kNetMessageMaxSize = 2048;

class CNetMessage {
  public:
    CNetMessage();
#ifdef MELVORN_CLIENT_BUILD
    // The type, then count texts appended as AddParam does (null: an empty parameter).
    CNetMessage(int type, int count, ...);
#endif
    ~CNetMessage();
    CNetMessage(const CNetMessage&) = delete;
    CNetMessage& operator=(const CNetMessage&) = delete;

    int SetType(int type);
    int GetType() const;
    int GetParamCount() const;
    // The stored text, valid until the message is cleared or deleted; null out of range.
    const char* GetParam(int i) const;
    // atoi of the parameter (clamped to the int range); 0 out of range.
    int GetParamInt(int i) const;
    // atof of the parameter as a 32-bit float; 0 out of range.
    float GetParamFloat(int i) const;
    // Appends a copy (null: an empty text); 0.
    int AddParam(const char* text);
    // Appends the value in decimal; 0.
    int AddParamInt(int value);
    // Frees every parameter; the type stays; 1.
    int Clear();
#ifdef MELVORN_CLIENT_BUILD
    // "Type: <type>", " Parameters:" and " <text>" for each parameter, then a
    // line feed; in a buffer of this thread overwritten by the next call, cut
    // to kNetMessageMaxSize-1 characters.
    const char* Describe() const;
#endif

  private:
    int type = 0; // every creator sets it; 0 keeps a forgotten one defined
    std::vector<std::unique_ptr<char[]>> params;
};

// Writes one frame: 0 when it went out whole, -1 when a write failed or the
// text would not fit in kNetMessageMaxSize bytes with its NUL (nothing is
// sent then). Frames sent to one socket by several threads never interleave.
// The message stays the caller's.
int SendNetMessage(PlatformSocket socket, const CNetMessage* message);

// Reads one frame into a new message for the caller. A read that fails, a
// peer that closed, or a length that is 0, negative or over
// kNetMessageMaxSize gives null in the client build and a message of code
// 850 (EXIT) without parameters in the server build; after such a failure the
// connection is out of step and must be closed.
CNetMessage* ReceiveNetMessage(PlatformSocket socket);
