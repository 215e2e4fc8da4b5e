/*
 * Creates a seat's player as a computer player and switches it between computer and human,
 * replacing the interface object and the kind together so that they always match.
 */
#include "server/game/Player.h"

#include "server/game/Trace.h"

// A null name becomes an empty one. creationName copies the finished name, which works because
// Player.h declares name first.
Player::Player(const char* name, int ex, int ey, int ez, int tx, int ty, int tz, int angle, int container)
    : name(name ? name : ""), creationName(this->name), angle(angle), interface(new Ai),
      container(container) {
    eye = {ex, ey, ez};
    target = {tx, ty, tz};
}

int Player::SetSocket(int s) {
    socket = s;
    return 0;
}

// Resetting destroys the previous interface, so pointers obtained earlier from GetInterface become
// invalid; SetAI does the same.
void Player::SetHuman() {
    interface.reset(new Human);
    kind = kHuman;
}

int Player::SetAI() {
    Trace(1, "transform player into AI player");
    interface.reset(new Ai);
    kind = kComputer;
    RestoreName();
    return 1;
}

void Player::RestoreName() {
    name = creationName;
}
