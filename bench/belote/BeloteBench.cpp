// belote_bench: how well and how fast the computer players of the Belote
// script play.
//
//   belote_bench [--seeds N] [--tcp GAMES]
//
// Strength: games run in-process on the game library, each on a fixed seed of
// the game's generator and played twice, the opposing pair at seats 0 and 2,
// then at 1 and 3 (the same first deal with the teams swapped). The random
// pair bids at random (a random button of each question) and plays a random
// legal card; the greedy pair bids with the computer's own bidding and plays
// the cheapest card that wins the trick, else its lowest card.
// Printed: the computer team's share of games won, the taker's success rate
// of each side, the median decision time of a computer card choice and whole
// deals per second. With --tcp, that many whole games over TCP with the test
// client taking the proposed card at seat 0, four at a time, each checked by
// the referee.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/StartToken.h"
#include "server/game/Card.h"
#include "server/game/Container.h"
#include "server/game/Game.h"
#include "server/game/Team.h"
#include "tests/belote/BeloteReferee.h"
#include "tests/belote/BeloteTable.h"
#include "tools/testclient/ServerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// The table of the script: hands of seats 0 to 3, then the trick.
constexpr int kHand = 1;
constexpr int kTrick = 5;
constexpr int kPlayPhase = 1;
constexpr int kNextPhase = 3;
constexpr int kFirstRound = 20;
constexpr int kSecondRound = 21;
constexpr int kMaxSteps = 200000;

enum class Opponent { Random, Greedy };

struct Tally {
    int games = 0;
    int computerWins = 0;
    int computerTakes = 0, computerMade = 0;
    int pairTakes = 0, pairMade = 0;
    int deals = 0;
    double seconds = 0;
    std::vector<double> decisionMicros;
};

belote::Card CardAt(Container* c, int position) {
    Card* card = c->GetCard(position);
    return card ? belote::Card{card->GetGroup(), card->GetValue()} : belote::Card{};
}

// The opposing pair's card: positions in the hand of the legal cards, then
// the choice of its policy.
int PairChoice(Game& game, int seat, Opponent opponent, std::mt19937& random) {
    RuleAction& ra = *game.GetRuleAction();
    Container* hand = game.GetContainer(kHand + seat);
    Container* trickBox = game.GetContainer(kTrick);
    int trump = ra.atout;
    std::vector<belote::Card> cards, trick;
    for (int k = 0; k < hand->GetNbCard(); ++k) cards.push_back(CardAt(hand, k));
    // The trick holds the last card played at position 0.
    int n = trickBox->GetNbCard(), partnerIndex = -1;
    for (int i = 0; i < n; ++i) {
        trick.push_back(CardAt(trickBox, n - 1 - i));
        if ((ra.startPlayer + i) % 4 == (seat + 2) % 4) partnerIndex = i;
    }
    std::vector<int> legal = belote::Referee::Legal(cards, trick, partnerIndex, trump);
    if (legal.empty()) return -1;
    if (opponent == Opponent::Random) return legal[random() % legal.size()];
    // Greedy: the cheapest winning card, else the lowest card.
    auto strength = [&](int k) {
        const belote::Card& c = cards[static_cast<size_t>(k)];
        return (c.group == trump ? 100 : 0) + belote::Referee::Rank(c, trump);
    };
    int best = -1;
    if (!trick.empty()) {
        for (int k : legal) {
            std::vector<belote::Card> after = trick;
            after.push_back(cards[static_cast<size_t>(k)]);
            if (belote::Referee::Winner(after, trump) == static_cast<int>(trick.size()) &&
                (best < 0 || strength(k) < strength(best)))
                best = k;
        }
    }
    if (best >= 0) return best;
    for (int k : legal)
        if (best < 0 || strength(k) < strength(best)) best = k;
    return best;
}

// One whole game in-process; pairSeat is 0 (the pair at 0 and 2) or 1.
void PlayGame(unsigned seed, int pairSeat, Opponent opponent, Tally& tally) {
    std::mt19937 random(seed * 7 + static_cast<unsigned>(pairSeat));
    Game game("belote", "fr");
    game.GetRandom().Seed(seed);
    game.RunInit();
    Clock::time_point start = Clock::now();
    game.NewDeal();
    RuleAction& ra = *game.GetRuleAction();
    int computerTeam = 1 - pairSeat;
    size_t rowsSeen = 0;
    for (int step = 0; step < kMaxSteps; ++step) {
        if (game.scoreRows.size() > rowsSeen) {
            // A deal was scored: who took it, and did the taking team make it.
            rowsSeen = game.scoreRows.size();
            const ScoreRow& row = game.scoreRows.back();
            int takerTeam = ra.mainPlayer % 2;
            bool made = row.cells[ScoreRow::kTeamCell + takerTeam] > row.cells[ScoreRow::kTeamCell + 1 - takerTeam];
            if (takerTeam == computerTeam) {
                tally.computerTakes++;
                tally.computerMade += made ? 1 : 0;
            } else {
                tally.pairTakes++;
                tally.pairMade += made ? 1 : 0;
            }
            tally.deals++;
        }
        if (ra.endGame == 1) {
            ra.endGame = 0;
            game.NewDeal();
            continue;
        }
        if (ra.endGame != 0) break;
        int seat = ra.player;
        ra.currentPlayer = seat;
        bool pairTurn = seat % 2 == pairSeat && (ra.action == kPlayPhase || ra.action == kNextPhase);
        bool pairBid = seat % 2 == pairSeat && opponent == Opponent::Random &&
                       (ra.action == kFirstRound || ra.action == kSecondRound);
        if (pairBid) {
            // A random button of the question: take or pass, or one of the
            // three other suits or pass.
            ra.type = 1;
            ra.dialogAnswer = 1 + static_cast<int>(random() % (ra.action == kFirstRound ? 2 : 4));
        } else if (pairTurn) {
            ra.type = 1;
            ra.container = kHand + seat;
            ra.card = PairChoice(game, seat, opponent, random);
        } else {
            ra.type = 2;
            bool cardChoice = ra.action == kPlayPhase || ra.action == kNextPhase;
            Clock::time_point before = Clock::now();
            game.PlayAI();
            if (cardChoice) {
                tally.decisionMicros.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - before).count());
            }
        }
        game.Play();
        ra.accept = 0;
        ra.dialogAnswer = -1;
        ra.card = -1;
        ra.container = -1;
    }
    tally.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    tally.games++;
    int s0 = game.GetTeam(0)->score, s1 = game.GetTeam(1)->score;
    int winner = s0 > s1 ? 0 : 1;
    if (winner == computerTeam) tally.computerWins++;
}

void Strength(const char* name, Opponent opponent, int seeds) {
    Tally tally;
    for (int s = 1; s <= seeds; ++s) {
        for (int pairSeat = 0; pairSeat < 2; ++pairSeat) PlayGame(static_cast<unsigned>(s), pairSeat, opponent, tally);
    }
    std::vector<double>& d = tally.decisionMicros;
    std::sort(d.begin(), d.end());
    double median = d.empty() ? 0 : d[d.size() / 2];
    std::printf("against the %s pair: %d games, computer team won %.1f%%\n", name, tally.games,
                100.0 * tally.computerWins / std::max(1, tally.games));
    std::printf("  taker made it: computers %.1f%% of %d deals taken, %s pair %.1f%% of %d\n",
                100.0 * tally.computerMade / std::max(1, tally.computerTakes), tally.computerTakes, name,
                100.0 * tally.pairMade / std::max(1, tally.pairTakes), tally.pairTakes);
    std::printf("  median computer card decision %.1f us; %.0f scored deals per second\n", median,
                tally.deals / std::max(1e-9, tally.seconds));
}

// False, with a message, when the server could not be reached or a game did
// not end: figures of games that were not played are not figures.
bool OverTcp(int games) {
    ServerProcess server({{"belote", std::string(MELVORN_SOURCE_DIR) + "/runtime/games/fr/belote.pl"}}, {"belote"});
    if (!server.Start(std::string(MELVORN_RUN_DIR) + "/server", START_TOKEN)) {
        std::fprintf(stderr, "belote_bench: over TCP: the server did not start: %s\n", server.Error().c_str());
        return false;
    }
    std::atomic<int> next{0}, ended{0}, faulty{0}, deals{0};
    std::mutex lock;
    Clock::time_point start = Clock::now();
    auto table = [&]() {
        for (int g = next++; g < games; g = next++) {
            TestClient client;
            belote::SeatPlay seat;
            std::string id;
            if (!client.Connect(server.Host(), belote::kPort, 5000) ||
                !belote::CreateGame(client, seat.referee, "Sud", id) || !client.Start()) {
                ++faulty;
                continue;
            }
            belote::PlaySeat(client, 0, belote::Policy::Proposed, 0, seat);
            deals += seat.referee.Deals();
            if (seat.report.ended && seat.referee.GameEnded()) ++ended;
            if (!seat.referee.Faults().empty() || !seat.report.ended) {
                ++faulty;
                std::lock_guard<std::mutex> hold(lock);
                for (const std::string& f : seat.referee.Faults()) std::printf("  game %s: %s\n", id.c_str(), f.c_str());
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(table);
    for (std::thread& t : threads) t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    server.Quit();
    std::printf("over TCP: %d of %d games ended, %d with a fault; %d deals, %.1f games per second\n", ended.load(),
                games, faulty.load(), deals.load(), games / std::max(1e-9, seconds));
    if (ended.load() != games) {
        std::fprintf(stderr, "belote_bench: over TCP: %d of %d games did not end\n", games - ended.load(), games);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int seeds = 200;
    int tcpGames = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seeds") && i + 1 < argc) {
            seeds = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--tcp") && i + 1 < argc) {
            tcpGames = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: belote_bench [--seeds N] [--tcp GAMES]\n");
            return 2;
        }
    }
    // The game script is found from the runtime folder.
    if (chdir(MELVORN_RUN_DIR) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", MELVORN_RUN_DIR);
        return 1;
    }
    Strength("random", Opponent::Random, seeds);
    Strength("greedy", Opponent::Greedy, seeds);
    if (tcpGames > 0 && !OverTcp(tcpGames)) return 1;
    return 0;
}
