#pragma once
// The score sheet the server sends (SHOW_SCORE): the players coloured by
// team across the top, one row per turn in a table that shows five at a time
// and scrolls, the totals, a message line and the Ok that answers.
#include <vector>

#include "common/NetMessage.h"
#include "ui/ServerDialog.h"

// The most teams and players a sheet takes.
constexpr int kScoreMaxTeams = 16;
constexpr int kScoreMaxPlayers = 32;
constexpr int kScoreNameMax = 127;

class ScoreDialogLabel : public CLabel {
  public:
    ScoreDialogLabel(int id, const char* text, int x, int y, int w, int h);
};

class ScoreDialogButton : public CButton {
  public:
    ScoreDialogButton();
    void OnClick() override;
};

class ScoreDialogButtonUp : public CButtonBitmap {
  public:
    ScoreDialogButtonUp();
    void OnClick() override;
};

class ScoreDialogButtonDown : public CButtonBitmap {
  public:
    ScoreDialogButtonDown();
    void OnClick() override;
};

class ScoreDialogBox : public CServerDialog {
  public:
    explicit ScoreDialogBox(bool withScrollButtons);
    ~ScoreDialogBox() override;
    void SetMessage(const char* text);
    void AllocTables();
    void SetPlayerName(int i, const char* name);
    void SetPlayerTeam(int i, int team);
    void SetTurnPoints(int turn, int team, int points);
    void setTotalScore(int team, int value);
    void AddLabel(int x, int y, const char* text, float r, float g, float b);
    void BuildTable();
    bool HasAnswer() const override { return true; }

    int T = 0, P = 0, K = 0;
    DialogScrollText* GetTable() const { return table; }
    const std::vector<ScoreDialogLabel*>& Labels() const { return labels; }

  private:
    std::vector<std::vector<int>> turnPoints;
    std::vector<int> totals;
    std::vector<std::vector<char>> names;
    std::vector<int> teams;
    bool allocated = false;
    std::vector<ScoreDialogLabel*> labels;
    DialogScrollText* table = nullptr;
};

// The sheet a SHOW_SCORE message describes (the caller shows it), or null
// when the message does not hold it: T, K and P at least 0, K at most
// kScoreMaxTeams, P at most kScoreMaxPlayers, 6 + T(2P + K) + K parameters
// present, and no more turns than parameters.
ScoreDialogBox* BuildScoreDialogBox(const CNetMessage& message);
