#pragma once
// One seat: the index of its team and of the player in that team.
struct PlayerRef {
    int team;
    int index;
};
