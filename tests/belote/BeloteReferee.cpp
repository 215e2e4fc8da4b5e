/*
 * Follows a game of Belote from the messages sent to one client, works out what the rules demand
 * and notes each difference as a fault, without stopping. Feed takes the messages in order:
 * containers and cards build the tables of where each card lies, and every later move goes to
 * OnMove, which tells dealing, play and gathering apart by the containers a card leaves and
 * enters. StartDeal clears the state of a deal, OnPlay checks each card against Legal, and the
 * eighth trick leads to EndDeal, which works out the scores. CheckSheet then compares them with
 * the score sheet, which must come before the next deal or the end of the game.
 */
#include "tests/belote/BeloteReferee.h"

#include <algorithm>
#include <sstream>

namespace belote {

namespace {

constexpr int kSeats = 4;
constexpr int kTarget = 1000;
// The trump suit holds 20 + 14 + 11 + 10 + 4 + 3 = 62 points and each plain suit 11 + 10 + 4 + 3 +
// 2 = 30, so the cards make 152, and the last trick adds 10.
constexpr int kAllCards = 162;
// Stands in place of the card points of a team that took all eight tricks, last trick included; it
// is not added to them.
constexpr int kCapot = 250;
constexpr int kLastTrick = 10;
constexpr int kBelote = 20;

// Values as the table numbers them.
constexpr int kSeven = 1, kEight = 2, kNine = 3, kTen = 4, kJack = 5, kQueen = 6, kKing = 7, kAce = 8;

// The orders of the rules, strongest first.
const int kTrumpOrder[8] = {kJack, kNine, kAce, kTen, kKing, kQueen, kEight, kSeven};
// Outside trumps the jack and the nine fall back to fifth and sixth place.
const int kPlainOrder[8] = {kAce, kTen, kKing, kQueen, kJack, kNine, kEight, kSeven};

// The index is the group number of a card, in the same order as the suits in TrumpOfText; the two
// must stay in step.
const char* const kGroupNames[4] = {"coeur", "pique", "carreau", "trefle"};
const char* const kValueNames[9] = {"?", "7", "8", "9", "10", "valet", "dame", "roi", "as"};

// Used for the texts of faults, so a card with values out of range gives "?" instead of an index
// outside the tables.
std::string Name(const Card& c) {
    if (c.group < 0 || c.group > 3 || c.value < 1 || c.value > 8) return "?";
    return std::string(kValueNames[c.value]) + " de " + kGroupNames[c.group];
}

// Partners sit opposite: seats 0 and 2 are team 0, seats 1 and 3 team 1.
int TeamOf(int seat) { return seat % 2; }

// The trump named by a table text "Atout : <suit>"; -1 for none, -2 when
// the text is not about the trump.
int TrumpOfText(const std::string& text) {
    static const std::string prefix = "Atout : ";
    if (text.compare(0, prefix.size(), prefix) != 0) return -2;
    std::string suit = text.substr(prefix.size());
    // Latin-1, as the table texts travel.
    const char* const names[4] = {"Coeur", "Pique", "Carreau", ("Tr\xE8" "fle")};
    for (int g = 0; g < 4; ++g)
        if (suit == names[g]) return g;
    // Feed stores this -1 as the trump, so a text with no known suit clears it, while -2 leaves
    // the trump as it was.
    return -1;
}

}  // namespace

// The strongest card gets 8 and the weakest 1; an unknown value gets 0. Ranks compare within one
// suit only: the trump jack and a plain ace are both 8.
int Referee::Rank(const Card& c, int trump) {
    const int* order = c.group == trump ? kTrumpOrder : kPlainOrder;
    for (int i = 0; i < 8; ++i)
        if (order[i] == c.value) return 8 - i;
    return 0;
}

int Referee::Points(const Card& c, int trump) {
    if (c.group == trump) {
        switch (c.value) {
        case kJack: return 20;
        case kNine: return 14;
        case kAce: return 11;
        case kTen: return 10;
        case kKing: return 4;
        case kQueen: return 3;
        default: return 0;
        }
    }
    switch (c.value) {
    case kAce: return 11;
    case kTen: return 10;
    case kKing: return 4;
    case kQueen: return 3;
    case kJack: return 2;
    default: return 0;
    }
}

// Gives the index in the trick, not a seat. An empty trick also gives 0, so callers must not pass
// one where that matters.
int Referee::Winner(const std::vector<Card>& trick, int trump) {
    int best = 0;
    for (size_t i = 1; i < trick.size(); ++i) {
        const Card& c = trick[i];
        const Card& b = trick[static_cast<size_t>(best)];
        // A card of another suit takes only as a trump, so a discard cannot win however high it
        // is. With pique as trump, as de coeur, 7 de pique, 9 de pique moves best from 0 to 1 to
        // 2.
        bool takes = c.group == b.group ? Rank(c, trump) > Rank(b, trump) : c.group == trump;
        if (takes) best = static_cast<int>(i);
    }
    return best;
}

// Returns indices into hand, not card ids. partnerIndex is the place of the partner's card in the
// trick, or -1 when the partner has not played yet.
std::vector<int> Referee::Legal(const std::vector<Card>& hand, const std::vector<Card>& trick, int partnerIndex,
                                int trump) {
    std::vector<int> all, follow, trumps, higherTrumps;
    if (trick.empty()) {
        for (size_t i = 0; i < hand.size(); ++i) all.push_back(static_cast<int>(i));
        return all;
    }
    int led = trick[0].group;
    int winner = Winner(trick, trump);
    const Card& best = trick[static_cast<size_t>(winner)];
    for (size_t i = 0; i < hand.size(); ++i) {
        const Card& c = hand[i];
        int k = static_cast<int>(i);
        all.push_back(k);
        if (c.group == led) follow.push_back(k);
        if (c.group == trump) {
            trumps.push_back(k);
            // A trump beats the best card when that one is plain, or lower.
            if (best.group != trump || Rank(c, trump) > Rank(best, trump)) higherTrumps.push_back(k);
        }
    }
    // Following suit comes before everything else. On a plain lead any card of the suit will do,
    // even when the trick has already been trumped.
    if (!follow.empty()) {
        // Following a trump lead: higher than the best trump when able.
        if (led == trump && !higherTrumps.empty()) return higherTrumps;
        return follow;
    }
    // A player who cannot follow is free when the partner holds the trick; otherwise a trump is
    // owed. If coeur is trump and an opponent has cut with the 10, a hand with the as and the 8
    // must play the as, as rank 6 beats 5 and the 8 has only 2.
    if (partnerIndex >= 0 && winner == partnerIndex) return all;
    if (trumps.empty()) return all;
    if (!higherTrumps.empty()) return higherTrumps;
    return trumps;   // undertrump: an opponent's trump is higher than any held
}

// Points is the sum of all the announcements of a hand, while key is that of its best single one
// and serves to compare hands. A card may count in a run and in a square.
void Referee::Announcements(const std::vector<Card>& hand, int trump, int& points, int& key,
                            std::vector<std::string>* texts) {
    // The names of the top card of a run and of the value of a square.
    static const char* const kTop[9] = {"", "", "", "au 9", "au Dix", "au Valet", "a la Dame", "au Roi", "a l'As"};
    // EndDeal compares these words with the notices of the server, so they must match them letter
    // for letter.
    static const char* const kSquare[9] = {"", "", "", "de Neuf", "de Dix", "de Valet", "de Dame", "de Roi", "d'As"};
    points = 0;
    key = 0;
    bool has[4][10] = {};
    int ofValue[10] = {};
    for (const Card& c : hand) {
        if (c.group < 0 || c.group > 3 || c.value < 1 || c.value > 8) continue;
        has[c.group][c.value] = true;
        ofValue[c.value]++;
    }
    // Runs in the order 7 8 9 10 J Q K A: tierce 20, cinquante 50, cent 100.
    for (int g = 0; g < 4; ++g) {
        int length = 0;
        // The step to 9 holds no card; it closes a run that reaches the ace, which would otherwise
        // not be counted.
        for (int v = 1; v <= 9; ++v) {
            if (v <= 8 && has[g][v]) {
                ++length;
                continue;
            }
            if (length >= 3) {
                // A run of five to eight cards is one cent of 100.
                int worth = length == 3 ? 20 : (length == 4 ? 50 : 100);
                int top = v - 1;
                points += worth;
                // The worth decides first, then the top card, then trump. A tierce to the king
                // gives 2014, or 2015 in trumps, and one to the ace 2016. The part below the worth
                // is at most 17, so it cannot lift a run over one of higher worth.
                key = std::max(key, worth * 100 + top * 2 + (g == trump ? 1 : 0));
                if (texts) {
                    const char* word = length == 3 ? "Tierce" : (length == 4 ? "Cinquante" : "Cent");
                    texts->push_back(std::string(word) + " " + kTop[top]);
                }
            }
            length = 0;
        }
    }
    // Squares: jacks 200, nines 150, aces, tens, kings, queens 100.
    for (int v = kNine; v <= kAce; ++v) {
        if (ofValue[v] != 4) continue;
        int worth = v == kJack ? 200 : (v == kNine ? 150 : 100);
        points += worth;
        // Squares share the scale of the runs without the trump bit: four jacks give 20010 and
        // four nines 15006.
        key = std::max(key, worth * 100 + v * 2);
        if (texts) texts->push_back(std::string("Carr\xE9 ") + kSquare[v]);
    }
}

void Referee::Fault(const std::string& what) {
    std::ostringstream text;
    // After the last trick tricksDone is 8 already, so the cap keeps faults of the scoring from
    // naming a ninth trick.
    text << "deal " << dealNumber << ", trick " << std::min(tricksDone + 1, 8) << ": " << what;
    faults.push_back(text.str());
}

int Referee::SeatOf(int container) const {
    // A card not yet placed has container -1, which must not match a seat.
    for (int s = 0; s < kSeats; ++s)
        if (container >= 0 && handOfSeat[s] == container) return s;
    return -1;
}

int Referee::Count(int container) const {
    return static_cast<int>(std::count(where.begin(), where.end(), container));
}

std::vector<int> Referee::HandOf(int seat) const {
    std::vector<int> ids;
    for (size_t id = 0; id < where.size(); ++id)
        if (seat >= 0 && seat < kSeats && where[id] == handOfSeat[seat]) ids.push_back(static_cast<int>(id));
    return ids;
}

std::vector<int> Referee::LegalCards(int seat) const {
    std::vector<int> ids;
    // Empty means that it is not this seat's turn or that no trick play is under way.
    if (!playing || seat != toPlay) return ids;
    std::vector<int> held = HandOf(seat);
    std::vector<Card> hand, trick;
    for (int id : held) hand.push_back(cards[static_cast<size_t>(id)]);
    int partnerIndex = -1;
    for (size_t i = 0; i < trickCards.size(); ++i) {
        trick.push_back(cards[static_cast<size_t>(trickCards[i])]);
        if (trickSeats[i] == (seat + 2) % kSeats) partnerIndex = static_cast<int>(i);
    }
    // Legal answers with places in the hand, which are turned back into card ids here.
    for (int k : Legal(hand, trick, partnerIndex, trump)) ids.push_back(held[static_cast<size_t>(k)]);
    return ids;
}

void Referee::Feed(const WireMessage& m) {
    switch (m.type) {
    case 420: {   // INIT_CONTAINER: numbered in the order they come
        // The number is counted up for every container, not just the hands, since later messages
        // name containers by it.
        int number = containerCount++;
        if (m.Int(0) == 1 && m.Int(1) >= 0 && m.Int(1) < kSeats) handOfSeat[m.Int(1)] = number;
        break;
    }
    case 422: {   // INIT_CARD: container, id, group, value, picture, set, visible
        // The bound keeps a wild id from growing the two tables without limit.
        int id = m.Int(1);
        if (id < 0 || id >= 64) {
            Fault("a card id out of range");
            break;
        }
        // Cards may come in any order of ids; those skipped get container -1 until their own
        // message arrives.
        if (static_cast<size_t>(id) >= cards.size()) {
            cards.resize(static_cast<size_t>(id) + 1);
            where.resize(static_cast<size_t>(id) + 1, -1);
        }
        cards[static_cast<size_t>(id)] = Card{m.Int(2), m.Int(3)};
        where[static_cast<size_t>(id)] = m.Int(0);
        // The deck is where the cards are before the first deal.
        if (deck < 0 || Count(m.Int(0)) > Count(deck)) deck = m.Int(0);
        break;
    }
    case 501: {
        int id = m.Int(0);
        if (id < 0 || static_cast<size_t>(id) >= cards.size()) {
            Fault("a move of an unknown card");
            break;
        }
        OnMove(id, m.Int(1));
        break;
    }
    case 6000:
    case 6001: {
        // The same text sits in field 3 of message 6000 and in field 1 of 6001.
        int t = TrumpOfText(m.Text(m.type == 6000 ? 3 : 1));
        if (t != -2) trump = t;
        break;
    }
    case 5004:   // SHOW_DIALOG: the notices of announcements and of belote
        // The notices are kept as they come and judged in EndDeal, when the hands have been seen.
        if (m.Text(1) == "Annonce") shownAnnouncements.push_back(m.Text(5));
        if (m.Text(1) == "Belote") ++beloteNotices;
        break;
    case 5006:
        CheckSheet(m);
        break;
    case 9003:
        // EndDeal sets both flags: endDue when the totals decide the game, sheetDue until
        // CheckSheet has had its sheet.
        if (!endDue) Fault("the game ended before a team reached the target with a lead");
        if (sheetDue) Fault("the game ended without the last score sheet");
        gameEnded = true;
        break;
    default:
        break;
    }
}

// Called on the first card that goes from the deck to a hand. The trick container, the piles, the
// totals and the points held over from a litige outlive the deal, and so does first, which OnMove
// needs to check that the dealer has moved on.
void Referee::StartDeal() {
    if (sheetDue) Fault("a new deal began without the score sheet of the last one");
    if (endDue) Fault("a new deal began after the game was won");
    sheetDue = false;
    dealing = true;
    playing = false;
    ++dealNumber;
    dealtTo.clear();
    turnedCard = -1;
    turnedContainer = -1;
    taker = -1;
    trickSeats.clear();
    trickCards.clear();
    tricksDone = 0;
    for (int t = 0; t < 2; ++t) {
        cardPoints[t] = 0;
        tricksWon[t] = 0;
    }
    for (int s = 0; s < kSeats; ++s) {
        firstPlayDone[s] = false;
        annPoints[s] = 0;
        annKey[s] = 0;
    }
    belote = -1;
    announced.clear();
    shownAnnouncements.clear();
    beloteNotices = 0;
}

void Referee::OnMove(int card, int destination) {
    // The old place must be read before it is overwritten. From here on Count and HandOf see the
    // card at its destination, which is why OnPlay has to put it back in the hand.
    int source = where[static_cast<size_t>(card)];
    where[static_cast<size_t>(card)] = destination;
    int from = SeatOf(source), to = SeatOf(destination);

    // This test stands before the one for play because most tricks are gathered while playing is
    // set, and the eighth after EndDeal has cleared it.
    if (trickContainer >= 0 && source == trickContainer && !dealing) {
        // Gathering of a trick: every trick of a team goes to that team's pile.
        int team = lastWinnerTeam;
        if (team < 0) return;
        // The first trick a team gathers tells which container is its pile; from then on its
        // tricks must go there, and not to the pile of the other team.
        if (pileOfTeam[team] < 0) pileOfTeam[team] = destination;
        if (pileOfTeam[team] != destination || pileOfTeam[1 - team] == destination)
            Fault("a trick went to the pile of the team that did not win it");
        return;
    }
    if (playing) {
        if (from >= 0) {
            OnPlay(from, card, destination);
            return;
        }
        Fault("card " + Name(cards[static_cast<size_t>(card)]) + " moved out of turn during play");
        return;
    }
    if (!dealing) {
        // Between deals a card from the deck to a hand opens the next deal, and that same card is
        // then counted below.
        if (to >= 0 && source == deck) {
            StartDeal();
        } else {
            return;   // cards gathered back to the deck
        }
    }
    // Dealing: 3 then 2 cards each from the player after the dealer, one card
    // turned, then the taker gets it and 2 more, the others 3.
    if (to >= 0 && source == deck) {
        dealtTo.push_back(to);
    } else if (source == deck && to < 0 && turnedCard < 0) {
        turnedCard = card;
        turnedContainer = destination;
        if (dealtTo.size() != 20) Fault("the card was turned after " + std::to_string(dealtTo.size()) + " cards");
        int firstSeat = dealtTo.empty() ? 0 : dealtTo[0];
        // The first 12 cards go in threes and the next 8 in twos. If seat 1 comes first, cards 0
        // to 2 are its own, 3 to 5 go to seat 2, 9 to 11 to seat 0, and cards 12 and 13 to seat 1
        // again.
        for (size_t i = 0; i < dealtTo.size() && i < 20; ++i) {
            size_t round = i < 12 ? 3 : 2;
            size_t index = i < 12 ? i / 3 : (i - 12) / 2;
            if (dealtTo[i] != static_cast<int>((static_cast<size_t>(firstSeat) + index) % kSeats)) {
                Fault("the first cards were not dealt " + std::to_string(round) + " by " + std::to_string(round) +
                      " in the order of play");
                break;
            }
        }
        // The first deal has nothing to compare with, as first is still negative. Later ones,
        // after a redeal too, must start one seat further on.
        if (first >= 0 && firstSeat != (first + 1) % kSeats) Fault("the dealer did not pass to the next seat");
        first = firstSeat;
        dealer = (first + kSeats - 1) % kSeats;
    } else if (card == turnedCard && to >= 0 && taker < 0) {
        // The turned card is not added to dealtTo, so 20 cards must have been dealt before it and
        // 31 stand there at the end.
        taker = to;
        if (dealtTo.size() != 20) Fault("the taker got the turned card out of order");
    } else if (card == turnedCard || from >= 0) {
        // All passed twice: the cards are gathered and the next dealer deals.
        if (taker >= 0) Fault("cards were gathered after a player took");
        // The first card gathered ends the dealing, so the rest of them are ignored above and
        // redeals goes up by one only.
        dealing = false;
        ++redeals;
        return;
    } else {
        Fault("an unexpected move while dealing");
        return;
    }
    // Checked after every move of the deal; the last card that fills a hand to 8 is the one that
    // starts play.
    bool complete = taker >= 0;
    for (int s = 0; s < kSeats && complete; ++s) complete = Count(handOfSeat[s]) == 8;
    if (!complete) return;

    // The seats due after the turned card: with first 1 and taker 2 they are three times 1, twice
    // 2, three times 3 and three times 0, 11 in all.
    std::vector<int> expectedRest;
    for (int i = 0; i < kSeats; ++i) {
        int s = (first + i) % kSeats;
        for (int n = 0; n < (s == taker ? 2 : 3); ++n) expectedRest.push_back(s);
    }
    // The size is tested first, so that the comparison cannot run past the end of dealtTo.
    if (dealtTo.size() != 31 || !std::equal(expectedRest.begin(), expectedRest.end(), dealtTo.begin() + 20))
        Fault("the rest of the deal was not 2 for the taker and 3 for the others in the order of play");
    if (trump < 0) Fault("play began without a trump shown on the table");
    // One seat at most can hold both cards; it must say belote and rebelote, which EndDeal checks
    // by the count of notices.
    for (int s = 0; s < kSeats; ++s) {
        bool king = false, queen = false;
        for (int id : HandOf(s)) {
            const Card& c = cards[static_cast<size_t>(id)];
            if (c.group == trump && c.value == kKing) king = true;
            if (c.group == trump && c.value == kQueen) queen = true;
        }
        if (king && queen) belote = s;
    }
    dealing = false;
    playing = true;
    toPlay = first;
}

void Referee::OnPlay(int seat, int card, int destination) {
    const Card& played = cards[static_cast<size_t>(card)];
    // The first card played shows which container is the trick; all later ones must go there.
    if (trickContainer < 0) trickContainer = destination;
    if (destination != trickContainer) Fault("a card left a hand for somewhere else than the trick");
    // A card out of turn is noted but still joins the trick, and play goes on from the seat that
    // played it.
    if (seat != toPlay) {
        Fault("seat " + std::to_string(seat) + " played out of turn (seat " + std::to_string(toPlay) + " to play)");
    }
    // OnMove has already moved the card, so it is put back, and at the end, which makes its index
    // the last one for the test of legality. This local held hides the member of that name, the
    // points kept after a litige.
    std::vector<int> held = HandOf(seat);
    held.push_back(card);
    std::vector<Card> hand;
    for (int id : held) hand.push_back(cards[static_cast<size_t>(id)]);
    // At a seat's first play the rebuilt hand still has all its 8 cards, the last moment at which
    // its announcements can be counted.
    if (tricksDone == 0 && !firstPlayDone[seat]) {
        firstPlayDone[seat] = true;
        Announcements(hand, trump, annPoints[seat], annKey[seat], &announced);
    }
    std::vector<Card> trick;
    int partnerIndex = -1;
    for (size_t i = 0; i < trickCards.size(); ++i) {
        trick.push_back(cards[static_cast<size_t>(trickCards[i])]);
        if (trickSeats[i] == (seat + 2) % kSeats) partnerIndex = static_cast<int>(i);
    }
    std::vector<int> legal = Legal(hand, trick, partnerIndex, trump);
    int index = static_cast<int>(hand.size()) - 1;
    if (std::find(legal.begin(), legal.end(), index) == legal.end()) {
        std::string onTable;
        for (const Card& c : trick) onTable += " " + Name(c);
        Fault("seat " + std::to_string(seat) + " played the illegal " + Name(played) + " on" + onTable +
              " (trump " + std::to_string(trump) + ")");
    }
    trickSeats.push_back(seat);
    trickCards.push_back(card);
    trick.push_back(played);
    toPlay = (seat + 1) % kSeats;
    if (trick.size() < 4) return;

    // Winner gives a place in the trick, and trickSeats turns it into a seat; the list must not be
    // cleared before this.
    int winner = trickSeats[static_cast<size_t>(Winner(trick, trump))];
    int team = TeamOf(winner);
    int points = 0;
    for (const Card& c : trick) points += Points(c, trump);
    cardPoints[team] += points;
    tricksWon[team]++;
    tricksDone++;
    tricksChecked++;
    // OnMove reads this when the cards of the trick are gathered, after the trick itself has been
    // cleared.
    lastWinnerTeam = team;
    toPlay = winner;
    trickSeats.clear();
    trickCards.clear();
    if (tricksDone == 8) {
        // The 10 for the last trick must be in before EndDeal, which expects the two sums to make
        // 162.
        cardPoints[team] += kLastTrick;
        EndDeal();
    }
}

void Referee::EndDeal() {
    playing = false;
    if (cardPoints[0] + cardPoints[1] != kAllCards) Fault("the card points of the deal do not add up to 162");
    // Both lists are sorted because only their content is compared, not the order in which the
    // notices came.
    std::sort(announced.begin(), announced.end());
    std::sort(shownAnnouncements.begin(), shownAnnouncements.end());
    if (announced != shownAnnouncements) {
        std::string rules, shown;
        for (const std::string& a : announced) rules += " [" + a + "]";
        for (const std::string& a : shownAnnouncements) shown += " [" + a + "]";
        Fault("the announcements shown were" + shown + ", the hands held" + rules);
    }
    if (beloteNotices != (belote >= 0 ? 2 : 0)) Fault("belote and rebelote were not both said by their holder");
    int tt = TeamOf(taker), dt = 1 - tt;
    // Only the team with the best announcement scores, all of its own; ties
    // go to the seat first in play order.
    int ann[2] = {0, 0};
    int bestKey = 0, bestTeam = -1;
    for (int i = 0; i < kSeats; ++i) {
        int s = (first + i) % kSeats;
        // The seats are tried in play order and only a higher key replaces the best, so an equal
        // one later on loses. With no announcement bestTeam stays -1 and nobody scores any.
        if (annKey[s] > bestKey) {
            bestKey = annKey[s];
            bestTeam = TeamOf(s);
        }
    }
    // Seats bestTeam and bestTeam + 2 are partners, so the weaker announcements of the winning
    // team count too.
    if (bestTeam >= 0) ann[bestTeam] = annPoints[bestTeam] + annPoints[bestTeam + 2];
    int bel[2] = {0, 0};
    if (belote >= 0) bel[TeamOf(belote)] = kBelote;
    int made[2], total[2];
    for (int t = 0; t < 2; ++t) {
        made[t] = tricksWon[t] == 8 ? kCapot : cardPoints[t];
        total[t] = made[t] + ann[t] + bel[t];
    }
    DealResult r;
    r.takerTeam = tt;
    int winner = -1;
    // The taker needs more than the defence. With 90 and a belote against 72 and a cinquante it is
    // 110 to 122: the taker is dedans and keeps 20, and the defence scores 162 + 50 = 212.
    if (total[tt] > total[dt]) {
        r.score[tt] = total[tt];
        r.score[dt] = total[dt];
        r.made = true;
        winner = tt;
    } else if (total[tt] < total[dt]) {
        // Dedans: the defence takes everything but the taker's belote.
        r.score[dt] = (tricksWon[dt] == 8 ? kCapot : kAllCards) + ann[0] + ann[1] + bel[dt];
        r.score[tt] = bel[tt];
        winner = dt;
    } else {
        // Litige: the taker's points wait for the winner of the next deal.
        r.score[dt] = total[dt];
        r.score[tt] = 0;
        r.litige = true;
        // Added and not set, so several litiges in a row pile up until a deal has a winner.
        held += total[tt];
    }
    // The points held over go to the winner before the totals are made, so they belong to the row
    // expected on the sheet.
    if (winner >= 0) {
        r.score[winner] += held;
        held = 0;
    }
    for (int t = 0; t < 2; ++t) {
        totals[t] += r.score[t];
        expected[t] = r.score[t];
    }
    results.push_back(r);
    sheetDue = true;
    // Reaching the target is not enough when both teams stand level: 1040 to 1040 calls for
    // another deal.
    endDue = (totals[0] >= kTarget || totals[1] >= kTarget) && totals[0] != totals[1];
}

void Referee::CheckSheet(const WireMessage& m) {
    if (!sheetDue) {
        Fault("a score sheet without a finished deal");
        return;
    }
    // Cleared before the shape is checked, so a malformed sheet is not also reported as a missing
    // one.
    sheetDue = false;
    sheetsChecked++;
    int rows = m.Int(3), teams = m.Int(4), seats = m.Int(5);
    // A row has two values for each seat and one for each team, 10 here. Three rows need 6 + 30 +
    // 2 = 38 parameters, and this is tested before any of them is read by place.
    size_t block = static_cast<size_t>(2 * seats + teams);
    if (teams != 2 || seats != kSeats || rows < 1 || m.params.size() != 6 + rows * block + teams) {
        Fault("a score sheet of the wrong shape");
        return;
    }
    // The team scores close the last row and the totals follow it: with three rows the scores are
    // at 34 and 35, the totals at 36 and 37.
    size_t last = 6 + static_cast<size_t>(rows - 1) * block + static_cast<size_t>(2 * seats);
    size_t end = 6 + static_cast<size_t>(rows) * block;
    for (int t = 0; t < 2; ++t) {
        int row = m.Int(last + static_cast<size_t>(t));
        int total = m.Int(end + static_cast<size_t>(t));
        if (row != expected[t] || total != totals[t]) {
            Fault("score sheet: team " + std::to_string(t) + " shows " + std::to_string(row) + " (total " +
                  std::to_string(total) + "), the rules give " + std::to_string(expected[t]) + " (total " +
                  std::to_string(totals[t]) + ")");
        }
    }
}

}  // namespace belote
