#pragma once
// A game built from one of the fixture scripts, with human seats connected
// through socket pairs, so that a test reads exactly what a seated player
// receives. The Action program of "natives" calls the native chosen by
// ruleAction.variable1 (see fixtures/natives.pl).

#include <memory>
#include <string>
#include <vector>

#include "common/NetMessage.h"
#include "server/game/Game.h"

struct Received {
    int type;
    std::vector<std::string> params;
};

// The script folder "games/t" under a private working folder of this test
// process, holding a copy of every fixture script.
void EnterFixtureFolder();

class Table {
  public:
    explicit Table(const char* script = "natives");
    ~Table();

    // Seats a human at the seat through a new socket pair; Join's result.
    int Join(int seat);
    // Everything the human at that seat has received since the last call.
    std::vector<Received> Take(int seat = 0);
    // Runs the Action program with the native op and its arguments; its result.
    int Call(int op, std::vector<int> args = {});
    // The ids of a container's cards, bottom first.
    std::vector<int> Ids(int container) const;

    std::unique_ptr<Game> game;

  private:
    struct Connection {
        int seat;
        PlatformSocket serverSide;
        PlatformSocket clientSide;
    };
    std::vector<Connection> connections;
};

// The op numbers of fixtures/natives.pl.
enum Op {
    kGetNbCard = 1,
    kGetIdCard,
    kGetCardGroup,
    kGetCardValue,
    kIsCardVisible,
    kGetNbCardGroup,
    kGetNbCardValue,
    kFindCard,
    kFindCardSuit,
    kIsCardSelected,
    kGetNbCardSelected,
    kFlipCardSelection,
    kUnSelectAllCard,
    kGetPlayerTeam,
    kGetTurn,
    kResetPlayerCoupe,
    kSetPlayerCoupe,
    kGetRand,
    kLogMove,
    kDeal,
    kDealNoSort,
    kCoupe,
    kMix,
    kMoveCard,
    kMoveCardFast,
    kMoveCardSort,
    kMoveSelectedCard,
    kMoveSelectedCardSort,
    kBreak,
    kSetContainerPosition,
    kSetContainerRotation,
    kInitBonusScore,
    kAddBonusScore,
    kSetBonusScoreTeam,
    kInitPlayerScore,
    kInitTeamScore,
    kAddPlayerScore,
    kAddTeamScore,
    kGetPlayerScore,
    kGetTeamScore,
    kGetMaxScore,
    kSetMaxScore,
    kInitTurn,
    kNextTurn,
    kUnsetTeamScore,
    kCreateText,
    kSetText,
    kSetTextNum,
    kClearText,
    kPlaySound,
    kPrintDec,
    kMessage,
    kMessageBox,
    kShowDialogBox,
    kSetDialogBoxItemVisible,
    kShowDialogBeloteAnnonce,
    kShowDialogScore,
};

// "a,b,c" of a message's parameters, for compact expectations.
std::string Joined(const Received& message);
