/*
 * Keeps one team's players and hands a seat over between human and computer by changing the Player
 * in place, so an index names the same player before and after the switch.
 */
#include "server/game/Team.h"

#include "server/game/Trace.h"

// std::string must not be built from a null pointer, so a null name becomes an empty one.
Team::Team(const char* name) : name(name ? name : "") {}

Player* Team::GetPlayer(int index) const {
    if (index < 0 || index >= GetNbPlayer()) return nullptr;
    return players[index].get();
}

int Team::AddPlayer(const char* name, int ex, int ey, int ez, int tx, int ty, int tz, int angle,
                    int container) {
    // Each Player is its own heap object, so pointers from GetPlayer survive the vector's growth.
    players.emplace_back(new Player(name, ex, ey, ez, tx, ty, tz, angle, container));
    return 0;
}

int Team::SetHuman(int index, int socket) {
    Player* player = GetPlayer(index);
    if (!player) return 0;
    Trace(1, "%s %i become a human player\n", player->GetName(), index);
    player->SetHuman();
    player->SetSocket(socket);
    return 0;
}

int Team::SetAI(int index) {
    Player* player = GetPlayer(index);
    if (!player) return 0;
    Trace(1, "%s %i become a ai player\n", player->GetName(), index);
    player->SetAI();
    return 0;
}
