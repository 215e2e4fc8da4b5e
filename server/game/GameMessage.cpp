#include "server/game/GameMessage.h"

#include <algorithm>
#include <cstdio>

#include "common/NetMessage.h"

GameMessage& GameMessage::Int(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    params.push_back({text, false});
    return *this;
}

GameMessage& GameMessage::Text(const char* text) {
    params.push_back({text ? text : "", true});
    return *this;
}

int GameMessage::FrameLength() const {
    char head[32];
    int length = std::snprintf(head, sizeof head, "%i|%i", type, GetParamCount());
    for (const Param& p : params)
        length += 1 + static_cast<int>(p.text.size());
    return length + 1;
}

bool GameMessage::FitsWithTextsCut(size_t cap) const {
    int length = FrameLength();
    for (const Param& p : params)
        if (p.isText && p.text.size() > cap) length -= static_cast<int>(p.text.size() - cap);
    return length <= kMaxFrameText;
}

bool GameMessage::Fit() {
    if (Fits()) return true;
    // The longest texts lose the most: find the largest common cap on the text
    // lengths under which the frame fits.
    size_t longest = 0;
    for (const Param& p : params)
        if (p.isText) longest = std::max(longest, p.text.size());
    long excess = FrameLength() - kMaxFrameText;
    size_t cap = longest;
    // A text is never cut to nothing: an empty parameter vanishes on the wire
    // and shifts the ones after it.
    while (excess > 0 && cap > 1) {
        cap--;
        for (const Param& p : params)
            if (p.isText && p.text.size() > cap) excess--;
    }
    for (Param& p : params)
        if (p.isText && p.text.size() > cap) p.text.resize(cap);
    return Fits();
}

void GameMessage::ToNetMessage(CNetMessage& message) {
    Fit();
    message.Clear();
    message.SetType(type);
    for (const Param& p : params)
        message.AddParam(p.text.c_str());
}
