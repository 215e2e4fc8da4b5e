#pragma once
// Seats at a Belote game over TCP for the tests and the benchmark: creating
// and joining a game with the whole table fed to a referee, and the policies
// with which the test client plays its seats.
#include <functional>
#include <random>
#include <string>

#include "tests/belote/BeloteReferee.h"
#include "tools/testclient/WireClient.h"

namespace belote {

constexpr int kPort = 2004;

// How a seat of the test client chooses its card and its bids.
enum class Policy {
    Proposed,   // the card the server proposes; the first button of every question
    Random,     // a random legal card, with now and then an illegal click first; random bids
};

struct SeatPlay {
    Referee referee;
    PlayReport report;
    int illegalClicks = 0;     // clicks on cards the rules forbid at that moment
    int refusedClicks = 0;     // of those, the ones the server did not play
    int proposalsChecked = 0;  // proposed cards found legal by the referee
    int contractsChecked = 0;  // deals this seat took, its answer matched to the trump
    std::string error;         // what went wrong outside the rules
};

// 300 with the script name; true when the game was made and the table read
// (every message fed to the referee). The game's id goes to id.
bool CreateGame(TestClient& client, Referee& referee, const std::string& name, std::string& id);
// 405 for that seat; true on 406 with 1, the table fed to the referee.
bool JoinGame(TestClient& client, Referee& referee, const std::string& id, int seat, const std::string& name);

// Plays the client's seat to the end of the game with the policy; the
// random policy draws from its own generator seeded with seed.
void PlaySeat(TestClient& client, int seat, Policy policy, unsigned seed, SeatPlay& out);

}  // namespace belote
