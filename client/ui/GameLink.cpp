#include "ui/GameLink.h"

// The client has no table yet: no game ever runs, and the table's settings
// are the defaults a new table starts with.
bool IsGameActive() {
    return false;
}

void StartTableGame(const char*) {}

int TableContract() {
    return 1000;
}

int TableSpeedCard() {
    return 800;
}

void SetTableSpeedCard(int) {}

int TableShowBestMove() {
    return 0;
}

void SetTableShowBestMove(int) {}
