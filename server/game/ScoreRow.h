#pragma once
// One row of a game's score history, one per finished deal: cells 0-7 the
// scores of seats 0-7, cells 8-9 the turn scores of teams 0-1, cells 10-17 the
// set flags of cells 0-7. A row serves at most 8 seats and 2 teams.

struct ScoreRow {
    static constexpr int kSeats = 8;
    static constexpr int kTeams = 2;
    static constexpr int kTeamCell = 8;
    static constexpr int kFlagCell = 10;
    int cells[18] = {};
};
