#pragma once
// One seat's player with its camera placement. A player is a computer player
// (kind 2) until a human takes the seat.

#include <memory>
#include <string>
#include <vector>

#include "server/game/Interface.h"
#include "server/game/Vec3i.h"

class Player {
  public:
    static constexpr int kHuman = 1;
    static constexpr int kComputer = 2;

    Player(const char* name, int ex, int ey, int ez, int tx, int ty, int tz, int angle, int container);

    const char* GetName() const { return name.c_str(); }
    int GetKind() const { return kind; }
    Vec3i& GetEye() { return eye; }
    Vec3i& GetTarget() { return target; }
    int GetAngle() const { return angle; }
    int GetContainer() const { return container; }
    Interface* GetInterface() const { return interface.get(); }
    int GetSocket() const { return socket; }
    int SetSocket(int s);
    void SetHuman();
    int SetAI();
    // The name given at creation comes back when the seat is a computer's again.
    void RestoreName();

    // Groups in which the player has cut, kept by the script, without repeats.
    std::vector<int> cutGroups;
    int score = 0;

  private:
    std::string name;
    std::string creationName;
    Vec3i eye;
    Vec3i target;
    int angle;
    int kind = kComputer;
    int socket = -1;
    std::unique_ptr<Interface> interface;
    int container;
};
