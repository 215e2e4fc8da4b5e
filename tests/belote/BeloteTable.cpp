#include "tests/belote/BeloteTable.h"

#include <algorithm>

namespace belote {

namespace {

constexpr int kTimeoutMs = 20000;

// An illegal click about one turn in three, when the hand holds such a card.
constexpr unsigned kIllegalEvery = 3;

}  // namespace

bool CreateGame(TestClient& client, Referee& referee, const std::string& name, std::string& id) {
    WireMessage m;
    if (!client.Send(300, {"belote", name}) || !client.ReceiveUntil(301, m, kTimeoutMs) || m.Int(0) != 1) {
        return false;
    }
    id = m.Text(1);
    // The table follows up to our seat's camera; the cards come after it and
    // reach the referee through the play.
    while (client.Receive(m, kTimeoutMs)) {
        referee.Feed(m);
        if (m.type == 421) return true;
    }
    return false;
}

bool JoinGame(TestClient& client, Referee& referee, const std::string& id, int seat, const std::string& name) {
    WireMessage m;
    if (!client.Send(405, {id, std::to_string(seat), name})) return false;
    while (client.Receive(m, kTimeoutMs)) {
        if (m.type == 406) return m.Int(0) == 1;
        referee.Feed(m);
    }
    return false;
}

void PlaySeat(TestClient& client, int seat, Policy policy, unsigned seed, SeatPlay& out) {
    std::mt19937 random(seed);
    int pendingIllegal = -1;   // the illegal card clicked last, still to be seen unplayed
    // The last bid answered: the suit named, kTakeTurned or kPassed.
    constexpr int kTakeTurned = -1, kPassed = -2, kNoBid = -3;
    int lastBid = kNoBid;
    int checkedDeal = 0;
    BotOptions options;
    options.stuckMs = kTimeoutMs;
    options.onMessage = [&](const WireMessage& m) {
        if (m.type == 501 && pendingIllegal >= 0) {
            // The next card to move after an illegal click must not be it.
            if (m.Int(0) != pendingIllegal) ++out.refusedClicks;
            pendingIllegal = -1;
        }
        out.referee.Feed(m);
        if (m.type == 506) {
            // The best move proposed to a person is always one the rules allow.
            std::vector<int> legal = out.referee.LegalCards(seat);
            if (std::find(legal.begin(), legal.end(), m.Int(0)) == legal.end()) {
                out.error = "deal " + std::to_string(out.referee.DealNumber()) + ": card " + m.Text(0) +
                            " was proposed but the rules forbid it";
            }
            ++out.proposalsChecked;
        }
        // Once this seat has taken, the trump shown must be what it asked.
        const Referee& r = out.referee;
        if (r.Taker() == seat && checkedDeal != r.DealNumber() && lastBid != kNoBid) {
            checkedDeal = r.DealNumber();
            int wanted = lastBid == kTakeTurned ? r.TurnedGroup() : lastBid;
            if (lastBid == kPassed || wanted != r.Trump()) {
                out.error = "deal " + std::to_string(r.DealNumber()) + ": the contract (trump " +
                            std::to_string(r.Trump()) + ") does not match this seat's last answer (" +
                            std::to_string(lastBid) + ", turned " + std::to_string(r.TurnedGroup()) + ")";
            }
            ++out.contractsChecked;
            lastBid = kNoBid;
        }
        return true;
    };
    if (policy == Policy::Random) {
        options.shouldAnswer = [&](const WireMessage& m) {
            if (m.type == 5004) {
                int buttons = std::max(1, m.Int(3));
                int button = 1 + static_cast<int>(random() % static_cast<unsigned>(buttons));
                // The bidding questions: what the chosen button says.
                if (m.Text(1) == "Premier tour" || m.Text(1) == "Second tour") {
                    const std::string& caption = m.Text(static_cast<size_t>(4 + m.Int(2) + button - 1));
                    const char* const suits[4] = {"Coeur", "Pique", "Carreau", ("Tr\xE8" "fle")};
                    lastBid = caption == "Je prends" ? kTakeTurned : kPassed;
                    for (int g = 0; g < 4; ++g)
                        if (caption == suits[g]) lastBid = g;
                }
                client.Send(5005, {std::to_string(button)});
                return false;
            }
            if (m.type != 506) return true;
            std::vector<int> legal = out.referee.LegalCards(seat);
            std::vector<int> hand = out.referee.HandOf(seat);
            if (legal.empty()) {
                out.error = "a proposal came when the rules give this seat no card to play";
                return true;
            }
            std::string container = std::to_string(out.referee.HandContainer(seat));
            std::vector<int> illegal;
            for (int id : hand)
                if (std::find(legal.begin(), legal.end(), id) == legal.end()) illegal.push_back(id);
            if (!illegal.empty() && random() % kIllegalEvery == 0) {
                int id = illegal[random() % illegal.size()];
                client.Send(500, {"2", container, std::to_string(id)});
                ++out.illegalClicks;
                pendingIllegal = id;
            }
            int id = legal[random() % legal.size()];
            client.Send(500, {"2", container, std::to_string(id)});
            return false;
        };
    }
    out.report = client.Play(options);
}

}  // namespace belote
