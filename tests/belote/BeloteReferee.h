#pragma once
// A referee of classic French Belote that follows a game through what one
// seated client receives: the cards of INIT_CARD (422), every MOVE_CARD (501),
// the table's texts (the trump is shown as "Atout : <suit>"), the score sheets
// (5006) and the end of the game (9003). It knows the rules of the game, not
// the script: it checks the order of the deal, whose turn it is, that every
// card played is legal, every trick's winner, and every deal's score against
// the score sheet. Each breach of the rules is kept as a fault text.
#include <string>
#include <vector>

#include "tools/testclient/WireClient.h"

namespace belote {

// Groups 0 hearts, 1 spades, 2 diamonds, 3 clubs; values 1 seven ... 8 ace.
struct Card {
    int group = -1;
    int value = -1;
};

// One deal that was played out, for the benchmark's counts.
struct DealResult {
    int takerTeam = -1;
    int score[2] = {0, 0};   // what each team scored in the deal
    bool made = false;        // the taker's team scored more than the defence
    bool litige = false;
};

class Referee {
public:
    // Hands the referee every message the client received, in order.
    void Feed(const WireMessage& m);

    const std::vector<std::string>& Faults() const { return faults; }
    bool GameEnded() const { return gameEnded; }
    int Deals() const { return static_cast<int>(results.size()); }
    int Redeals() const { return redeals; }
    int Tricks() const { return tricksChecked; }
    int ScoreSheets() const { return sheetsChecked; }
    int Total(int team) const { return totals[team]; }
    const std::vector<DealResult>& Results() const { return results; }

    // During play: the seat to play, and the positions-free list of the card
    // ids that seat may legally play now (empty when not in play).
    int SeatToPlay() const { return playing ? toPlay : -1; }
    std::vector<int> LegalCards(int seat) const;
    std::vector<int> HandOf(int seat) const;
    int HandContainer(int seat) const { return seat >= 0 && seat < 4 ? handOfSeat[seat] : -1; }
    // The deal being followed (from 1, redeals counted), its taker once the
    // turned card went to a hand (-1 before), the trump shown, the turned suit.
    int DealNumber() const { return dealNumber; }
    int Taker() const { return taker; }
    int Trump() const { return trump; }
    int TurnedGroup() const { return turnedCard >= 0 ? cards[static_cast<size_t>(turnedCard)].group : -1; }

    // The rules on their own, for tests of the referee itself.
    static int Rank(const Card& c, int trump);
    static int Points(const Card& c, int trump);
    // Indexes into hand of the cards that may be played on the trick (the
    // cards already played, in order, the first one led) by a player whose
    // partner played trick[partnerIndex] (-1 when the partner has not played).
    static std::vector<int> Legal(const std::vector<Card>& hand, const std::vector<Card>& trick, int partnerIndex,
                                  int trump);
    // Index of the winning card of a complete or partial trick.
    static int Winner(const std::vector<Card>& trick, int trump);
    // Announcement points and best-announcement key of an eight-card hand;
    // with texts, each announcement as the table words it ("Tierce au Roi").
    static void Announcements(const std::vector<Card>& hand, int trump, int& points, int& key,
                              std::vector<std::string>* texts = nullptr);

private:
    void Fault(const std::string& what);
    void OnMove(int card, int destination);
    void OnPlay(int seat, int card, int destination);
    void StartDeal();
    void EndDeal();
    void CheckSheet(const WireMessage& m);
    int SeatOf(int container) const;
    int Count(int container) const;

    std::vector<Card> cards;           // by card id
    std::vector<int> where;            // container of each card id
    int handOfSeat[4] = {-1, -1, -1, -1};
    int deck = -1;                     // the container that held all the cards
    int containerCount = 0;            // INIT_CONTAINER messages seen

    // The deal being followed.
    bool dealing = false;
    bool playing = false;
    int dealNumber = 0;
    int dealer = -1;
    int first = -1;
    std::vector<int> dealtTo;          // seats in the order of the cards dealt
    int turnedCard = -1;
    int turnedContainer = -1;
    int taker = -1;
    int trump = -1;                    // from the table's text
    int trickContainer = -1;
    std::vector<int> trickSeats, trickCards;
    int toPlay = -1;
    int tricksDone = 0;
    int cardPoints[2] = {0, 0};
    int tricksWon[2] = {0, 0};
    bool firstPlayDone[4] = {false, false, false, false};
    int annPoints[4] = {0, 0, 0, 0};
    int annKey[4] = {0, 0, 0, 0};
    int belote = -1;                   // the seat holding king and queen of trump
    int pileOfTeam[2] = {-1, -1};
    std::vector<std::string> announced, shownAnnouncements;   // this deal's, sorted at its end
    int beloteNotices = 0;             // "Belote" dialogs seen this deal
    int lastWinnerTeam = -1;

    // Across deals.
    int totals[2] = {0, 0};
    int held = 0;                      // litige points waiting for a winner
    bool sheetDue = false;
    int expected[2] = {0, 0};
    bool endDue = false;
    bool gameEnded = false;
    int redeals = 0;
    int tricksChecked = 0;
    int sheetsChecked = 0;
    std::vector<DealResult> results;
    std::vector<std::string> faults;
};

}  // namespace belote
