// The turn engine: for each event of a game (a click, a dialog answer, the end
// of the card animations, a computer seat's turn) it decides whether the
// Action program runs, whose turn it is afterwards and when the computer seats
// play. The rules themselves are the script's; the engine moves the click into
// ruleAction, runs the program and reads back accept, player and endGame.
//
// Acknowledgements are counted per human seat: every MOVE_CARD goes to every
// human, and each of them owes one MOVE_END for it. A stray or repeated
// MOVE_END of one seat then cannot stand in for another seat's, a count never
// goes below zero, and a human who leaves takes its debt with it.

#include <algorithm>
#include <numeric>

#include "common/NetMessage.h"
#include "server/game/Game.h"
#include "server/game/GameMessage.h"
#include "server/game/Player.h"
#include "server/game/Trace.h"

namespace {

constexpr int kAction = 500;
constexpr int kMoveEnd = 503;
constexpr int kProposeCard = 506;
constexpr int kDialogResult = 5005;
constexpr int kEndGame = 9003;

// Computer seats that play one after the other without moving a card nest one
// step each; a script that passes the turn around for ever must not exhaust
// the thread's stack.
constexpr int kMaxComputerChain = 256;

} // namespace

bool Game::IsSeatKind(int seat, int kind) const {
    Player* player = GetPlayer(seat);
    return player && player->GetKind() == kind;
}

int Game::RunActionCounted(bool newDeal) {
    // The card movers add the number of humans to pendingMoves for every card
    // they move; what the run added is shared out to the human seats.
    int before = newDeal ? 0 : pendingMoves;
    int result = newDeal ? NewDeal() : Play();
    int added = pendingMoves - before;
    int humans = GetNbHumanPlayer();
    if (pendingAcks.size() < seats.size()) pendingAcks.resize(seats.size(), 0);
    if (added > 0 && humans > 0) {
        int perSeat = (added + humans - 1) / humans;
        for (int seat = 0; seat < GetNbPlayer(); seat++)
            if (IsSeatKind(seat, Player::kHuman)) pendingAcks[seat] += perSeat;
    }
    // A new deal keeps what is still owed for the cards of the last one: those
    // acknowledgements are on their way and must not count for the new cards.
    pendingMoves = std::accumulate(pendingAcks.begin(), pendingAcks.end(), 0);
    return result;
}

int Game::PlayAI() {
    Trace(1, "- Player AI ...\n");
    currentGame = this;
    ruleAI.mode = ruleAction.action;
    ruleAI.container = -1;
    ruleAI.result = -1;
    ruleAI.player = ruleAction.player;
    ruleAI.firstPlayer = ruleAction.firstPlayer;
    ruleAI.startPlayer = ruleAction.startPlayer;
    ruleAI.mainPlayer = ruleAction.mainPlayer;
    ruleAI.atout = ruleAction.atout;
    ruleAI.contrat = ruleAction.contrat;
    ruleAI.mainHasPlay = ruleAction.mainHasPlay;
    ruleAI.bestPlayer = ruleAction.bestPlayer;
    ruleAI.bestCardGroup = ruleAction.bestCardGroup;
    ruleAI.bestCardValue = ruleAction.bestCardValue;
    ruleAI.playGroup = ruleAction.playGroup;
    ruleAI.playValue = ruleAction.playValue;
    ruleAI.count = ruleAction.count;
    ruleAI.variable1 = ruleAction.variable1;
    ruleAI.variable2 = ruleAction.variable2;
    ruleAI.variable3 = ruleAction.variable3;
    ruleAI.variable4 = ruleAction.variable4;
    ruleAI.variable5 = ruleAction.variable5;
    aiEngine.RunLoop(&ruleAI);
    ruleAction.card = ruleAI.result;
    ruleAction.container = ruleAI.container;
    ruleAction.clic = ruleAI.clic;
    ruleAction.dialogAnswer = 0;
    ruleAction.variable1 = ruleAI.variable1;
    ruleAction.variable2 = ruleAI.variable2;
    ruleAction.variable3 = ruleAI.variable3;
    ruleAction.variable4 = ruleAI.variable4;
    ruleAction.variable5 = ruleAI.variable5;
    return 1;
}

int Game::Go(CNetMessage* message, int seat, unsigned int threadId) {
    RuleAction& ra = ruleAction;
    if (!started || ended) return 0;
    if (pendingMoves != 0 && !(message && message->GetType() == kDialogResult)) return 0;

    if (seat == -1) {
        ra.currentPlayer = ra.player;
    } else {
        if (seat < 0 || seat >= GetNbPlayer()) return 0;
        ra.currentPlayer = seat;
    }
    ShowCurrentPlayer();
    ra.container = -1;
    ra.card = -1;
    ra.clic = -1;

    if (message && ra.player == ra.currentPlayer && message->GetType() == kAction) {
        // While a dialog waits, or in a phase without card choice, a click selects nothing.
        if (ra.dialogOn == 0 && ra.action != 10) {
            ra.clic = message->GetParamInt(0);
            int c = message->GetParamInt(1);
            int k = message->GetParamInt(2);
            if (k != -1 && c != -1) {
                Container* container = GetContainer(c);
                int position = container ? container->GetIndexOfId(k) : -1;
                if (position != -1) {
                    ra.container = c;
                    ra.card = position;
                }
            } else if (k == -1) {
                ra.container = c;
                ra.card = -1;
            }
        }
    }
    if (!message && ra.player == ra.currentPlayer && IsSeatKind(ra.player, Player::kComputer)) PlayAI();

    int chosen = -1;
    if (ra.player == ra.currentPlayer) {
        chosen = ra.card;
        RunActionCounted(false);
    }

    if (ra.player == ra.currentPlayer && ra.action == 1 && chosen == -1 &&
        IsSeatKind(ra.player, Player::kHuman)) {
        // The human has chosen nothing yet: the AI program proposes a card.
        int action = ra.action;
        PlayAI();
        ra.action = action;
        Player* player = GetPlayer(ra.player);
        Container* hand = player ? GetContainer(player->GetContainer()) : nullptr;
        Card* card = (hand && ruleAI.result != -1) ? hand->GetCard(ruleAI.result) : nullptr;
        if (card) {
            GameMessage propose(kProposeCard);
            SendToSeat(ra.player, propose.Int(card->GetId()));
        }
    }

    int advanced = 0;
    if (ra.player != ra.currentPlayer) {
        Trace(1, " ### CHANGEMENT DE JOUEUR ### \n");
        ra.currentPlayer = ra.player;
        advanced = 1;
    } else if (ra.accept != 0) {
        if (ra.count < GetNbPlayer()) {
            ra.count++;
            ra.player++;
            if (ra.player >= GetNbPlayer()) ra.player -= GetNbPlayer();
            ra.currentPlayer = ra.player;
            advanced = 1;
        }
        ra.accept = 0;
    }
    ra.dialogAnswer = -1;
    ra.card = -1;
    ra.container = -1;

    if (ra.endGame == 1) {
        RunActionCounted(true);
        return 1;
    }
    if (ra.endGame != 0) {
        GameMessage end(kEndGame);
        Broadcast(end.Int(0));
        // The game waits for its humans to leave; late acknowledgements and
        // clicks must not run the finished game's program again.
        ended = 1;
        return 1;
    }
    if (advanced && IsSeatKind(ra.currentPlayer, Player::kComputer)) {
        if (goDepth >= kMaxComputerChain) {
            Trace(17, "%u : computer seats passed the turn %d times without a move\n", threadId, goDepth);
            return 1;
        }
        ra.type = 2;
        goDepth++;
        Go(nullptr, -1, threadId);
        goDepth--;
    }
    return 1;
}

int Game::OnAction(CNetMessage* message, int seat, unsigned int threadId) {
    ruleAction.type = 1;
    return Go(message, seat, threadId);
}

int Game::OnDialogResult(CNetMessage* message, int seat, unsigned int threadId) {
    // An answer counts only while a dialog waits for it, and only from the seat
    // whose turn it is: any other would leave accept set for a later step.
    if (!started || ended || ruleAction.dialogOn == 0 || seat != ruleAction.player) return 0;
    ruleAction.type = 1;
    ruleAction.dialogAnswer = message ? message->GetParamInt(0) : 0;
    ruleAction.accept = 1;
    return Go(message, seat, threadId);
}

int Game::Resume(int seat, unsigned int threadId) {
    int toMove = ruleAction.player;
    if (IsSeatKind(toMove, Player::kComputer)) {
        ruleAction.type = 2;
        return Go(nullptr, -1, threadId);
    }
    ruleAction.type = 1;
    CNetMessage moveEnd;
    moveEnd.SetType(kMoveEnd);
    // The seat whose turn it is gets its step (and its proposed card), whoever
    // sent the last acknowledgement.
    return Go(&moveEnd, IsSeatKind(toMove, Player::kHuman) ? toMove : seat, threadId);
}

int Game::OnMoveEnd(int seat, unsigned int threadId) {
    if (seat < 0 || seat >= static_cast<int>(pendingAcks.size()) || pendingAcks[seat] == 0) {
        Trace(17, "%u : MOVE_END that no move is waiting for\n", threadId);
        return 0;
    }
    pendingAcks[seat]--;
    pendingMoves = std::accumulate(pendingAcks.begin(), pendingAcks.end(), 0);
    if (pendingMoves != 0) return 0;
    return Resume(seat, threadId);
}

int Game::OnStart(unsigned int threadId) {
    if (started) {
        Trace(17, "%u : START_GAME on a game already started\n", threadId);
        return 0;
    }
    std::fill(pendingAcks.begin(), pendingAcks.end(), 0);
    RunActionCounted(true);
    return 1;
}

void Game::OnSeatLeft(int seat, unsigned int threadId) {
    if (seat < 0 || seat >= GetNbPlayer()) return;
    if (pendingAcks.size() < seats.size()) pendingAcks.resize(seats.size(), 0);
    int before = pendingMoves;
    pendingAcks[seat] = 0;
    pendingMoves = std::accumulate(pendingAcks.begin(), pendingAcks.end(), 0);
    if (!started || ended || pendingMoves != 0 || GetNbHumanPlayer() == 0) return;
    if (before != 0) {
        // The game was waiting for the leaver's animations only.
        Resume(seat, threadId);
    } else if (ruleAction.player == seat && IsSeatKind(seat, Player::kComputer)) {
        // It was the leaver's turn: the computer that took the seat plays now.
        ruleAction.type = 2;
        Go(nullptr, -1, threadId);
    }
}
