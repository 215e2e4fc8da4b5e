// Natives that build the table, move containers, keep the scores and the
// score history of the deals, put texts on the players' screens, play sounds
// and trace.
#include <cstdio>

#include "server/game/Game.h"
#include "server/game/GameMessage.h"
#include "server/game/Natives.h"
#include "server/game/Trace.h"

namespace natives {
namespace {

constexpr int kInitPlayer = 421;
constexpr int kContainerPosition = 507;
constexpr int kContainerRotation = 508;
constexpr int kPlaySound = 550;
constexpr int kCreateText = 6000;
constexpr int kSetText = 6001;
constexpr int kClearText = 6002;

// Null covers both no game and no such player. A non-null result here or from TeamArg implies that
// currentGame is set, which setBonusScoreTeam relies on.
Player* PlayerArg(ScriptValue* p, int i) {
    return currentGame ? currentGame->GetPlayer(IntArg(p, i)) : nullptr;
}
Team* TeamArg(ScriptValue* p, int i) {
    return currentGame ? currentGame->GetTeam(IntArg(p, i)) : nullptr;
}

// Without a game the message is dropped silently, so the natives that send through here need no
// check of their own.
void Broadcast(GameMessage& message) {
    if (currentGame) currentGame->Broadcast(message);
}

} // namespace

// The result is 0 with or without a game, here and in AddTeam and AddPlayer, so a script cannot
// learn from it whether anything was added.
int AddContainer(ScriptValue* p) {
    if (currentGame)
        currentGame->AddContainer(IntArg(p, 0), IntArg(p, 1), IntArg(p, 2), IntArg(p, 3), IntArg(p, 4),
                                  IntArg(p, 5), IntArg(p, 6), IntArg(p, 7), IntArg(p, 8));
    return 0;
}

int AddTeam(ScriptValue* p) {
    if (currentGame) currentGame->AddTeam(TextArg(p, 0));
    return 0;
}

int AddPlayer(ScriptValue* p) {
    if (currentGame)
        currentGame->AddPlayer(IntArg(p, 0), TextArg(p, 1), IntArg(p, 2), IntArg(p, 3), IntArg(p, 4),
                               IntArg(p, 5), IntArg(p, 6), IntArg(p, 7), IntArg(p, 8), IntArg(p, 9));
    return 0;
}

// Updates the stored position and tells the players, so the server's state and the screens agree.
// An unknown container gives 0 and sends nothing.
int setContainerPosition(ScriptValue* p) {
    int cnt = IntArg(p, 0), x = IntArg(p, 1), y = IntArg(p, 2), z = IntArg(p, 3);
    Container* c = currentGame ? currentGame->GetContainer(cnt) : nullptr;
    if (!c) return 0;
    c->GetPosition() = {x, y, z};
    GameMessage message(kContainerPosition);
    Broadcast(message.Int(cnt).Int(x).Int(y).Int(z));
    return 1;
}

// The container number is not looked up, unlike in setContainerPosition: the message goes out for
// any number and the result is 1.
int setContainerRotation(ScriptValue* p) {
    // The stored rotation stays as created: a player who joins later gets that.
    GameMessage message(kContainerRotation);
    Broadcast(message.Int(IntArg(p, 0)).Int(IntArg(p, 1)).Int(IntArg(p, 2)).Int(IntArg(p, 3)));
    return 1;
}

int initBonusScore(ScriptValue*) {
    if (currentGame) currentGame->bonusScore = 0;
    return 1;
}

// Points gather in the game's bonusScore, owned by no team, until setBonusScoreTeam hands them
// over.
int addBonusScore(ScriptValue* p) {
    if (currentGame) AddScore(currentGame->bonusScore, IntArg(p, 0));
    return 1;
}

// Moves the whole bonus to one team. With a bonus of 20, a score of 100 and a turnScore of 50, the
// team ends at 120 and 70 and the bonus at 0. The bonus must be cleared after both additions, and
// an unknown team leaves it waiting.
int setBonusScoreTeam(ScriptValue* p) {
    if (Team* team = TeamArg(p, 0)) {
        AddScore(team->score, currentGame->bonusScore);
        AddScore(team->turnScore, currentGame->bonusScore);
        currentGame->bonusScore = 0;
    }
    return 1;
}

int initPlayerScore(ScriptValue* p) {
    if (Player* player = PlayerArg(p, 0)) player->score = 0;
    return 1;
}

// Resets the running score only; turnScore keeps the points of the current deal until nextTurn
// clears it.
int initTeamScore(ScriptValue* p) {
    if (Team* team = TeamArg(p, 0)) team->score = 0;
    return 1;
}

int addPlayerScore(ScriptValue* p) {
    if (Player* player = PlayerArg(p, 0)) AddScore(player->score, IntArg(p, 1));
    return 1;
}

// Each point counts twice: in score, the running total, and in turnScore, which nextTurn writes to
// the history and sets back to zero.
int addTeamScore(ScriptValue* p) {
    if (Team* team = TeamArg(p, 0)) {
        AddScore(team->score, IntArg(p, 1));
        AddScore(team->turnScore, IntArg(p, 1));
    }
    return 1;
}

// An unknown player gives 0, the same as a player without points; getTeamScore does likewise for
// teams.
int getPlayerScore(ScriptValue* p) {
    Player* player = PlayerArg(p, 0);
    return player ? player->score : 0;
}

int getTeamScore(ScriptValue* p) {
    Team* team = TeamArg(p, 0);
    return team ? team->score : 0;
}

int getMaxScore(ScriptValue*) {
    return currentGame ? currentGame->maxScore : 0;
}

int setMaxScore(ScriptValue* p) {
    if (currentGame) currentGame->maxScore = IntArg(p, 0);
    return 1;
}

// Starts a new history and then sends each seated player their own name, camera and container, to
// that seat alone. The rows and turnCount are reset together because getTurn reports the count and
// nextTurn derives it from the rows.
int initTurn(ScriptValue*) {
    Game* game = currentGame;
    if (!game) return 1;
    game->scoreRows.clear();
    game->turnCount = 0;
    for (int seat = 0; seat < game->GetNbPlayer(); seat++) {
        Player* player = game->GetPlayer(seat);
        if (!player) continue;
        GameMessage message(kInitPlayer);
        message.Text(player->GetName())
            .Int(player->GetEye().x)
            .Int(player->GetEye().y)
            .Int(player->GetEye().z)
            .Int(player->GetTarget().x)
            .Int(player->GetTarget().y)
            .Int(player->GetTarget().z)
            .Int(player->GetAngle())
            .Int(player->GetContainer());
        game->SendToSeat(seat, message);
    }
    return 1;
}

// Closes a deal by appending one row to the history. Seats record their running score, while teams
// record only what they gained since the last call.
int nextTurn(ScriptValue*) {
    Game* game = currentGame;
    if (!game) return 1;
    // A row has cells for 8 seats and 2 teams; further seats and teams are
    // left out of the history.
    ScoreRow row;
    // Seat 3 with 120 points fills cell 3 with 120 and cell 13 with 1. An empty seat is also
    // flagged as set, with score 0; cells of seats beyond the player count stay 0 from the row's
    // initializer.
    for (int seat = 0; seat < game->GetNbPlayer() && seat < ScoreRow::kSeats; seat++) {
        Player* player = game->GetPlayer(seat);
        row.cells[seat] = player ? player->score : 0;
        row.cells[ScoreRow::kFlagCell + seat] = 1;
    }
    for (int t = 0; t < game->GetNbTeam() && t < ScoreRow::kTeams; t++)
        row.cells[ScoreRow::kTeamCell + t] = game->GetTeam(t)->turnScore;
    game->scoreRows.push_back(row);
    // Taken from the number of rows rather than incremented, so the count cannot drift from the
    // history.
    game->turnCount = static_cast<int>(game->scoreRows.size());
    // Must follow the copy into the row, or the deal's team points would be lost. It covers all
    // teams, including those with no cell in the row.
    for (int t = 0; t < game->GetNbTeam(); t++)
        game->GetTeam(t)->turnScore = 0;
    return 1;
}

int unsetTeamScore(ScriptValue* p) {
    if (currentGame) currentGame->ClearTeamScoreCells(IntArg(p, 0));
    return 1;
}

int createText(ScriptValue* p) {
    GameMessage message(kCreateText);
    Broadcast(message.Int(IntArg(p, 0)).Int(IntArg(p, 1)).Int(IntArg(p, 2)).Text(TextArg(p, 3)));
    return 1;
}

int setText(ScriptValue* p) {
    GameMessage message(kSetText);
    Broadcast(message.Int(IntArg(p, 0)).Text(TextArg(p, 1)));
    return 1;
}

// Sends the same message as setText, with label and number joined: "Score" and 42 give "Score :
// 42". The number comes last, so an overlong label loses the number first.
int setTextNum(ScriptValue* p) {
    // A text that does not fit its 255 characters is cut.
    char text[256];
    std::snprintf(text, sizeof text, "%s : %d", TextArg(p, 1), IntArg(p, 2));
    GameMessage message(kSetText);
    Broadcast(message.Int(IntArg(p, 0)).Text(text));
    return 1;
}

int clearText(ScriptValue*) {
    GameMessage message(kClearText);
    Broadcast(message);
    return 1;
}

int playSound(ScriptValue* p) {
    GameMessage message(kPlaySound);
    Broadcast(message.Text(TextArg(p, 0)));
    return 1;
}

int printDec(ScriptValue* p) {
    Trace(1, "%d\n", IntArg(p, 0));
    return 0;
}

// The script's text is passed as an argument to "%s", never as the format, so percent signs in it
// are printed as they are. No line end is added, unlike in message.
int printf(ScriptValue* p) {
    Trace(1, "%s", TextArg(p, 0));
    return 0;
}

int message(ScriptValue* p) {
    Trace(1, "%s\n", TextArg(p, 0));
    return 0;
}

} // namespace natives
