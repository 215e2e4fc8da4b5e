#include "ui/GameLink.h"

#include <cstdio>
#include <string>

#include "app/Settings.h"
#include "os/Profile.h"

namespace {
bool gameActive = false;
std::string gameId;
// A new table's settings until the options change them.
int speedCard = 800;
int showBestMove = 0;

void WriteSetting(const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    PlatformWriteProfileString("Game", key, text, ConfigPath());
}
} // namespace

bool IsGameActive() {
    return gameActive;
}

void StartTableGame(const char* id) {
    gameId = id ? id : "";
    gameActive = true;
}

void EndTableGame() {
    gameActive = false;
    gameId.clear();
}

const char* TableGameId() {
    return gameId.c_str();
}

int TableContract() {
    return 1000;
}

int TableSpeedCard() {
    return speedCard;
}

void SetTableSpeedCard(int ms) {
    speedCard = ms;
    WriteSetting("SpeedCard", ms);
}

int TableShowBestMove() {
    return showBestMove;
}

void SetTableShowBestMove(int flag) {
    showBestMove = flag;
    WriteSetting("ShowBestMove", flag);
}
