#pragma once
// A Belote deal of the real server, as the seat at position 0 receives it:
// the test client creates the game, acknowledges every move at once and
// takes the first bid; every message from the table up to the seat's first
// PROPOSE_CARD is kept.
#include <chrono>
#include <string>
#include <vector>

#include "common/NetMessage.h"
#include "common/StartToken.h"
#include "tools/testclient/ServerProcess.h"
#include "tools/testclient/WireClient.h"

namespace table_test {

// Empty, with the reason in error, when the server could not deal.
inline std::vector<WireMessage> RecordBeloteDeal(std::string& error) {
    std::vector<WireMessage> messages;
    ServerProcess server({{"belote", std::string(MELVORN_SOURCE_DIR) + "/runtime/games/fr/belote.pl"}}, {"belote"});
    if (!server.Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN)) {
        error = server.Error();
        return {};
    }
    TestClient seat;
    if (!seat.Connect(server.Host(), 2004, 5000) || seat.CreateGame("belote", "Sud", 10000, &messages).empty() ||
        !seat.Start()) {
        error = "no game";
        server.Quit();
        return {};
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool proposed = false;
    while (!proposed && std::chrono::steady_clock::now() < end) {
        WireMessage m;
        if (!seat.Receive(m, 2000)) continue;
        messages.push_back(m);
        if (m.type == 501) seat.Send(503);
        if (m.type == 5004) seat.Send(5005, {"1"});
        proposed = m.type == 506;
    }
    seat.Leave();
    if (server.Quit() != 0) error = "the server did not end by itself";
    if (!proposed) {
        error = "no proposal within 30 s";
        return {};
    }
    return messages;
}

inline CNetMessage* ToMessage(const WireMessage& w) {
    CNetMessage* m = new CNetMessage;
    m->SetType(w.type);
    for (const std::string& p : w.params)
        m->AddParam(p.c_str());
    return m;
}

} // namespace table_test
