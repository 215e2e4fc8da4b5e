// Natives that look at the table: cards, runs, seats, turns, random numbers,
// the players' cut groups, and the selection of cards, which is told to the
// one player concerned with CARD_SELECTION.
#include <algorithm>
#include <limits>

#include "server/game/Game.h"
#include "server/game/GameMessage.h"
#include "server/game/Natives.h"

namespace natives {
namespace {

constexpr int kCardSelection = 510;

// Returns null both when no game is current and when the game has no such container, so a
// container obtained here also proves that currentGame is set.
Container* ContainerArg(ScriptValue* p, int i) {
    return currentGame ? currentGame->GetContainer(IntArg(p, i)) : nullptr;
}

// The card at a position, where -1 may name the top card.
Card* CardAt(Container* c, int position, bool minusOneIsTop) {
    // In a container of 5 cards, -1 becomes index 4 when the caller allows it. In an empty one it
    // stays -1, and GetCard decides what that gives; callers turn a null card into -1.
    if (!c) return nullptr;
    if (position == -1 && minusOneIsTop) position = c->GetNbCard() - 1;
    return c->GetCard(position);
}

// Gives -1 for a missing container and 0 for one in which no card matches, so scripts can tell the
// two apart.
template <typename Match> int CountCards(Container* c, Match match) {
    if (!c) return -1;
    int n = 0;
    for (int i = 0; i < c->GetNbCard(); i++)
        if (match(c->GetCard(i))) n++;
    return n;
}

// Uses currentGame unchecked: callers must already hold a card found through ContainerArg, which
// needs a game. The message names seat, container and card id but not the new selection state.
void TellSelection(int player, int cnt, const Card* card) {
    GameMessage message(kCardSelection);
    message.Int(player).Int(cnt).Int(card->GetId());
    currentGame->SendToSeat(player, message);
}

} // namespace

int getNbCard(ScriptValue* p) {
    Container* c = ContainerArg(p, 0);
    return c ? c->GetNbCard() : -1;
}

// Here -1 is passed on as a plain position; only getCardGroup and getCardValue read it as the top
// card.
int getIdCard(ScriptValue* p) {
    Card* card = CardAt(ContainerArg(p, 0), IntArg(p, 1), false);
    return card ? card->GetId() : -1;
}

int getCardGroup(ScriptValue* p) {
    Card* card = CardAt(ContainerArg(p, 0), IntArg(p, 1), true);
    return card ? card->GetGroup() : -1;
}

int getCardValue(ScriptValue* p) {
    Card* card = CardAt(ContainerArg(p, 0), IntArg(p, 1), true);
    return card ? card->GetValue() : -1;
}

int isCardVisible(ScriptValue* p) {
    Card* card = CardAt(ContainerArg(p, 0), IntArg(p, 1), false);
    return card ? card->GetVisible() : -1;
}

int getNbCardGroup(ScriptValue* p) {
    int group = IntArg(p, 1);
    return CountCards(ContainerArg(p, 0), [&](const Card* c) { return c->GetGroup() == group; });
}

int getNbCardValue(ScriptValue* p) {
    int value = IntArg(p, 1);
    return CountCards(ContainerArg(p, 0), [&](const Card* c) { return c->GetValue() == value; });
}

int findCard(ScriptValue* p) {
    int group = IntArg(p, 1), value = IntArg(p, 2);
    return CountCards(ContainerArg(p, 0),
                      [&](const Card* c) { return c->GetGroup() == group && c->GetValue() == value; });
}

// Finds the highest value that starts a run of nbcard consecutive values of one group, with the
// whole run inside start..end, or -1. For nbcard 3, bounds 1 to 13 and held values 7, 8, 9 and 10,
// lastStart is 11; 7 and 8 both start complete runs, 9 fails for lack of 11, and the result is 8.
int findCardSuit(ScriptValue* p) {
    Container* c = ContainerArg(p, 0);
    if (!c) return -1;
    int nbcard = IntArg(p, 1), start = IntArg(p, 2), end = IntArg(p, 3), group = IntArg(p, 4);
    if (c->GetNbCard() < nbcard) return -1;
    // In 64 bits: the script may give any bounds.
    long long lastStart = static_cast<long long>(end) - nbcard + 1;
    if (lastStart < start) return -1;
    // With bounds 1 to 13 and nbcard 0, lastStart is 14, and 14 is returned whatever the cards
    // are. The range check guards the narrowing to int, since end + 1 can exceed it.
    if (nbcard <= 0) {
        // An empty run is always complete: the highest first value is the last.
        return lastStart <= std::numeric_limits<int>::max() ? static_cast<int>(lastStart) : -1;
    }
    // Scans the whole container for each value, so the cards need no order and duplicates do no
    // harm.
    auto holds = [&](long long value) {
        for (int i = 0; i < c->GetNbCard(); i++)
            if (c->GetCard(i)->GetGroup() == group && c->GetCard(i)->GetValue() == value) return true;
        return false;
    };
    // A complete run starts at a value that a card holds, so only those are
    // tried, whatever bounds the script gives.
    int best = -1;
    // Kept apart from best because -1 is also a possible card value: without the flag, a first run
    // starting at -1 or lower would be skipped as no better than best.
    bool found = false;
    for (int i = 0; i < c->GetNbCard(); i++) {
        const Card* first = c->GetCard(i);
        long long s = first->GetValue();
        // Values at or below the best start so far cannot improve the result, so their runs are
        // not checked again; this also drops duplicates of a card.
        if (first->GetGroup() != group || s < start || s > lastStart || (found && s <= best)) continue;
        bool complete = true;
        // The first card already proves the value s, so the check begins at s + 1; a run of one
        // card passes without entering the loop.
        for (long long v = s + 1; v < s + nbcard && complete; v++)
            complete = holds(v);
        if (complete) {
            best = static_cast<int>(s);
            found = true;
        }
    }
    return best;
}

int isCardSelected(ScriptValue* p) {
    Card* card = CardAt(ContainerArg(p, 0), IntArg(p, 1), false);
    return card ? card->selected : -1;
}

int getNbCardSelected(ScriptValue* p) {
    return CountCards(ContainerArg(p, 0), [](const Card* c) { return c->selected != 0; });
}

// Toggles the flag by 1 - selected, which keeps it at 0 or 1 as long as it started there. The new
// state is returned to the script, while the seat is told only which card changed. A missing card
// changes nothing, sends nothing and gives -1.
int flipCardSelection(ScriptValue* p) {
    int player = IntArg(p, 0), cnt = IntArg(p, 1);
    Card* card = CardAt(ContainerArg(p, 1), IntArg(p, 2), false);
    if (!card) return -1;
    card->selected = 1 - card->selected;
    TellSelection(player, cnt, card);
    return card->selected;
}

int unSelectAllCard(ScriptValue* p) {
    int player = IntArg(p, 0), cnt = IntArg(p, 1);
    Container* c = ContainerArg(p, 1);
    if (!c) return 0;
    for (int i = 0; i < c->GetNbCard(); i++) {
        Card* card = c->GetCard(i);
        // Only cards that really change are reported, one message each, so a second call in a row
        // sends nothing.
        if (!card->selected) continue;
        card->selected = 0;
        TellSelection(player, cnt, card);
    }
    return 1;
}

int getPlayerTeam(ScriptValue* p) {
    const PlayerRef* seat = currentGame ? currentGame->GetSeat(IntArg(p, 0)) : nullptr;
    return seat ? seat->team : -1;
}

// Counts the deals closed by nextTurn since initTurn, as both natives keep turnCount in step with
// the score history.
int getTurn(ScriptValue*) {
    return currentGame ? currentGame->turnCount : 0;
}

int resetPlayerCoupe(ScriptValue*) {
    if (!currentGame) return 1;
    for (int seat = 0; seat < currentGame->GetNbPlayer(); seat++)
        if (Player* player = currentGame->GetPlayer(seat)) player->cutGroups.clear();
    return 1;
}

// The search before the insertion keeps cutGroups free of repeats. An unknown player is ignored,
// and the result is 1 either way.
int setPlayerCoupe(ScriptValue* p) {
    Player* player = currentGame ? currentGame->GetPlayer(IntArg(p, 0)) : nullptr;
    int group = IntArg(p, 1);
    if (player &&
        std::find(player->cutGroups.begin(), player->cutGroups.end(), group) == player->cutGroups.end())
        player->cutGroups.push_back(group);
    return 1;
}

// An unknown player reads as one who has not cut, so 0 does not prove that the seat is taken.
int hasPlayerCoupe(ScriptValue* p) {
    Player* player = currentGame ? currentGame->GetPlayer(IntArg(p, 0)) : nullptr;
    if (!player) return 0;
    int group = IntArg(p, 1);
    return std::find(player->cutGroups.begin(), player->cutGroups.end(), group) != player->cutGroups.end();
}

int getRand(ScriptValue* p) {
    if (!currentGame) return 0;
    int max = IntArg(p, 0);
    // Drawn before max is tested, so a call with max 0 still advances the game's generator; moving
    // the test up would change the numbers that later calls get.
    int drawn = currentGame->GetRandom().Next();
    // No divisor, no draw to reduce: 0 keeps the script going.
    if (max == 0) return 0;
    // A draw of 17 with max 5 gives 2.
    return drawn % max;
}

// Records nothing: modes 3 and 4 succeed without a look at the card, and any other mode answers
// whether the container holds a card at that position.
int logMove(ScriptValue* p) {
    int mode = IntArg(p, 3);
    if (mode == 3 || mode == 4) return 1;
    return CardAt(ContainerArg(p, 1), IntArg(p, 2), false) ? 1 : 0;
}

} // namespace natives
