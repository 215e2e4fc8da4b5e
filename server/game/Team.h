#pragma once
// A team owns its players, in the order they were added.

#include <memory>
#include <string>
#include <vector>

#include "server/game/Player.h"

class Team {
  public:
    explicit Team(const char* name);

    const char* GetName() const { return name.c_str(); }
    int GetNbPlayer() const { return static_cast<int>(players.size()); }
    // Null outside 0 .. count - 1.
    Player* GetPlayer(int index) const;
    int AddPlayer(const char* name, int ex, int ey, int ez, int tx, int ty, int tz, int angle, int container);
    // Both need a valid index: the callers check the seat first.
    int SetHuman(int index, int socket);
    int SetAI(int index);
    void ResetScore() { score = 0; }

    int score = 0;
    // What the team made in the current deal.
    int turnScore = 0;

  private:
    std::string name;
    std::vector<std::unique_ptr<Player>> players;
};
