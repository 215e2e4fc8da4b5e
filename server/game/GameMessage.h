#pragma once
// A message of the game to its players, built parameter by parameter and cut
// to fit one network frame before it goes out: a long dialog text or player
// name is shortened rather than the message being refused while the game
// waits for an answer to it.

#include <string>
#include <vector>

#include "common/NetMessage.h"

class GameMessage {
  public:
    // The text of a frame with its NUL.
    static constexpr int kMaxFrameText = kNetMessageMaxSize;

    explicit GameMessage(int type) : type(type) {}

    GameMessage& Int(int value);
    GameMessage& Text(const char* text);

    int GetType() const { return type; }
    int GetParamCount() const { return static_cast<int>(params.size()); }
    const std::string& GetParam(int i) const { return params[i].text; }
    // Bytes of the frame's text with its NUL: "type|count|p0|p1...".
    int FrameLength() const;
    bool Fits() const { return FrameLength() <= kMaxFrameText; }
    // Whether the frame would fit with every text cut to at most cap bytes.
    bool FitsWithTextsCut(size_t cap) const;
    // Shortens the longest text parameters, all to one common length, until the
    // frame fits; false when even one-character texts would not fit.
    bool Fit();

    // A copy as the network message type, cut to fit first.
    void ToNetMessage(CNetMessage& message);

  private:
    struct Param {
        std::string text;
        bool isText;
    };
    int type;
    std::vector<Param> params;
};
