// Natives that create, shuffle, cut, deal and move the cards. Every card that
// changes container is told to every human player with one MOVE_CARD (its
// visible flag as that player may see it), and the game then expects one
// MOVE_END per human for it.
#include <cstdint>
#include <vector>

#include "server/game/Game.h"
#include "server/game/GameMessage.h"
#include "server/game/Natives.h"

namespace natives {
namespace {

constexpr int kMixCards = 504;
constexpr int kFastMove = 300;
constexpr int kSlowMove = 800;

// Moves one card of src into dst at position p, clearing its selection and
// giving it the visible flag. Within one container the card is taken out
// first and put back where p pointed before it left, and the message gives
// that final place.
void MoveOneCard(Game* game, Container* src, Card* card, int dstIndex, int p, int duration, int visible) {
    Container* dst = game->GetContainer(dstIndex);
    int oldPos = -1;
    for (int i = 0; i < src->GetNbCard() && oldPos < 0; i++)
        if (src->GetCard(i) == card) oldPos = i;
    if (!dst || oldPos < 0) return;
    int shown = p;
    if (src == dst) {
        src->RemoveCard(oldPos);
        int place = p > oldPos ? p - 1 : p;
        if (place < 0 || place > dst->GetNbCard()) place = 0;
        shown = place;
        p = place;
    }
    // Counted before the message leaves, so that an acknowledgement never
    // finds the count without its move.
    game->pendingMoves += game->GetNbHumanPlayer();
    card->selected = 0;
    card->SetVisible(visible);
    if (src == dst) {
        dst->InsertCard(p, card);
    } else {
        dst->InsertCard(p, card);
        src->RemoveCard(oldPos);
    }
    game->BroadcastCardMove(card->GetId(), dstIndex, shown, duration, visible, game->GetBreakCounter());
}

int Deal(ScriptValue* p, bool sorted) {
    Game* game = currentGame;
    if (!game) return 0;
    int srcIndex = IntArg(p, 0), nbCard = IntArg(p, 1), dstIndex = IntArg(p, 2);
    int nbContainer = IntArg(p, 3), nbDeal = IntArg(p, 4), visible = IntArg(p, 5), start = IntArg(p, 6);
    Container* src = game->GetContainer(srcIndex);
    if (!src || !game->GetContainer(dstIndex) || !game->GetContainer(start)) return 0;
    int64_t lastDst = static_cast<int64_t>(dstIndex) + nbContainer - 1;
    if (nbContainer > 0) {
        if (lastDst >= game->GetNbContainer()) return 0;
        // The rotation from start wraps at the end of the dealt range: a start
        // outside it would run past every container.
        if (start < dstIndex || start > lastDst) return 0;
    }
    game->IncBreakCounter();
    if (nbCard < 0 || nbContainer < 0 || nbDeal < 0) return 0;
    // Multiplied step by step against the card count, so that no product of
    // the script's numbers can overflow.
    int64_t needed = nbCard;
    for (int64_t factor : {static_cast<int64_t>(nbContainer), static_cast<int64_t>(nbDeal)}) {
        if (needed > src->GetNbCard() && factor > 0) return 0;
        needed *= factor;
    }
    if (src->GetNbCard() < needed) return 0;
    for (int pass = 0; pass < nbDeal; pass++) {
        int current = start;
        for (int k = 0; k < nbContainer; k++) {
            Container* dst = game->GetContainer(current);
            for (int n = 0; n < nbCard; n++) {
                Card* card = src->GetCard(src->GetNbCard() - 1);
                if (!card) return 0;
                int place = sorted ? dst->GetSortedPosition(card) : dst->GetNbCard();
                MoveOneCard(game, src, card, current, place, kFastMove, visible);
            }
            current++;
            if (current == dstIndex + nbContainer) current = dstIndex;
        }
    }
    return 1;
}

// Clamps a card index against a count as the movers do: -1 is the top card,
// anything else outside the cards is 0.
int ClampIndex(int index, int count) {
    if (index == -1) return count - 1;
    if (index < -1 || index > count - 1) return 0;
    return index;
}

int Move(ScriptValue* p, int duration, bool sorted) {
    Game* game = currentGame;
    if (!game) return 0;
    int srcIndex = IntArg(p, 0), first = IntArg(p, 1), last = IntArg(p, 2), dstIndex = IntArg(p, 3);
    int position = sorted ? 0 : IntArg(p, 4);
    int visible = IntArg(p, sorted ? 4 : 5);
    game->IncBreakCounter();
    if (game->GetNbContainer() == 0) return 0;
    if (!game->GetContainer(srcIndex)) srcIndex = 0;
    if (!game->GetContainer(dstIndex)) dstIndex = 0;
    Container* src = game->GetContainer(srcIndex);
    Container* dst = game->GetContainer(dstIndex);
    int n = src->GetNbCard();
    first = ClampIndex(first, n);
    last = ClampIndex(last, n);
    position = ClampIndex(position, dst->GetNbCard());
    if (last < first) {
        int swap = first;
        first = last;
        last = swap;
    }
    if (n < 1) return 0;
    // The cards are named before any of them moves, so that a move within one
    // container takes the cards that were asked for.
    std::vector<Card*> moving;
    for (int i = first; i <= last; i++)
        moving.push_back(src->GetCard(i));
    // A script may have given any flag before; 1 minus it wraps like its ints.
    if (visible == -1) visible = static_cast<int>(1u - static_cast<unsigned>(moving.front()->GetVisible()));
    for (size_t k = 0; k < moving.size(); k++) {
        Card* card = moving[k];
        int place = sorted ? dst->GetSortedPosition(card) : position + static_cast<int>(k);
        MoveOneCard(game, src, card, dstIndex, place, duration, visible);
    }
    return 0;
}

int MoveSelected(ScriptValue* p, bool sorted) {
    Game* game = currentGame;
    if (!game || game->GetNbContainer() == 0) return 1;
    int srcIndex = IntArg(p, 0), dstIndex = IntArg(p, 1), visible = IntArg(p, 2);
    if (!game->GetContainer(srcIndex)) srcIndex = 0;
    if (!game->GetContainer(dstIndex)) dstIndex = 0;
    Container* src = game->GetContainer(srcIndex);
    Container* dst = game->GetContainer(dstIndex);
    if (src->GetNbCard() == 0) return 1;
    game->IncBreakCounter();
    std::vector<Card*> moving;
    for (int i = 0; i < src->GetNbCard(); i++)
        if (src->GetCard(i)->selected) moving.push_back(src->GetCard(i));
    for (Card* card : moving) {
        int place = sorted ? dst->GetSortedPosition(card) : dst->GetNbCard();
        MoveOneCard(game, src, card, dstIndex, place, kSlowMove, visible);
    }
    return 1;
}

} // namespace

int deal(ScriptValue* p) {
    return Deal(p, true);
}
int dealNoSort(ScriptValue* p) {
    return Deal(p, false);
}

int coupe(ScriptValue* p) {
    Game* game = currentGame;
    if (!game) return 0;
    Container* c = game->GetContainer(IntArg(p, 0));
    if (!c) return 0;
    int q = c->GetNbCard() / 4;
    int h = q / 2;
    // Under 4 cards there is nothing to draw from: the order stays.
    if (q > 0) {
        int count = game->GetRandom().Next() % q + 2 * q - h;
        for (int i = 0; i < count; i++) {
            Card* bottom = c->GetCard(0);
            c->RemoveCard(0);
            c->InsertCard(c->GetNbCard(), bottom);
        }
    }
    game->breakCounter = 1;
    return 1;
}

int mix(ScriptValue* p) {
    Game* game = currentGame;
    if (!game) return 0;
    int index = IntArg(p, 0);
    Container* c = game->GetContainer(index);
    if (!c) return 0;
    GameMessage message(kMixCards);
    game->Broadcast(message.Int(index));
    c->Mix(game->GetRandom());
    game->breakCounter = 1;
    return 1;
}

int moveCard(ScriptValue* p) {
    return Move(p, kSlowMove, false);
}
int moveCardFast(ScriptValue* p) {
    return Move(p, kFastMove, false);
}
int moveCardSort(ScriptValue* p) {
    return Move(p, kSlowMove, true);
}
int moveSelectedCard(ScriptValue* p) {
    return MoveSelected(p, false);
}
int moveSelectedCardSort(ScriptValue* p) {
    return MoveSelected(p, true);
}

int InitCard(ScriptValue* p) {
    if (currentGame)
        currentGame->InitCard(IntArg(p, 0), TextArg(p, 1), IntArg(p, 2), IntArg(p, 3), IntArg(p, 4));
    return 0;
}

int SetCardTexture(ScriptValue* p) {
    if (currentGame) currentGame->SetCardTexture(TextArg(p, 0));
    return 1;
}

int SetCardSize(ScriptValue* p) {
    if (currentGame) {
        currentGame->cardWidth = IntArg(p, 0);
        currentGame->cardHeight = IntArg(p, 1);
    }
    return 1;
}

int Break(ScriptValue*) {
    if (currentGame) currentGame->DecBreakCounter(1);
    return 0;
}

} // namespace natives
