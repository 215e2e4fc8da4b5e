#include "ui/GameLink.h"

#include "app/Game.h"

// Without a table (a client frame built for its dialogs alone) no game runs
// and the settings are a new table's.

bool IsGameActive() {
    CGame* game = CGame::Current();
    return game && game->active != 0;
}

void StartTableGame(const char* id) {
    if (CGame* game = CGame::Current()) {
        game->gameId = id ? id : "";
        game->active = 1;
    }
}

void EndTableGame() {
    if (CGame* game = CGame::Current()) {
        game->active = 0;
        game->gameId.clear();
    }
}

const char* TableGameId() {
    CGame* game = CGame::Current();
    return game ? game->gameId.c_str() : "";
}

int TableContract() {
    CGame* game = CGame::Current();
    return game ? game->contract : 1000;
}

int TableSpeedCard() {
    CGame* game = CGame::Current();
    return game ? game->GetSpeedCard() : 800;
}

void SetTableSpeedCard(int ms) {
    if (CGame* game = CGame::Current()) game->SetSpeedCard(ms);
}

int TableShowBestMove() {
    CGame* game = CGame::Current();
    return game ? game->GetShowBestMove() : 0;
}

void SetTableShowBestMove(int flag) {
    if (CGame* game = CGame::Current()) game->SetShowBestMove(flag);
}
