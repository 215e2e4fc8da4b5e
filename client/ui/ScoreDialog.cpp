/*
 * Turns a score message into a finished dialog. BuildScoreDialogBox checks the announced counts
 * against the parameters present, then fills a ScoreDialogBox in a fixed order: counts,
 * AllocTables, the setters, and BuildTable last. The setters only store values in arrays;
 * BuildTable reads them and creates the name labels, the table rows and the totals. The buttons
 * hold no state of their own and reach the box through their parent pointer, either to answer or
 * to scroll its table.
 */
#include "ui/ScoreDialog.h"

#include <cstdio>
#include <cstring>

#include "app/Client.h"

namespace {
struct TeamColour {
    float r, g, b;
};
// Indexed by team number. K may go up to kScoreMaxTeams, well past these four entries, so a reader
// must bound its index first.
const TeamColour kTeamColours[] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}};
} // namespace

ScoreDialogLabel::ScoreDialogLabel(int id, const char* text, int x, int y, int w, int h)
    : CLabel(id, text, 0, x, y, w, h) {}

ScoreDialogButton::ScoreDialogButton() : CButton(0, "Ok", 232, 420, 200, 32, 1) {}

void ScoreDialogButton::OnClick() {
    PlayUiSound(9);
    // The cast is unchecked: it relies on this button being added to a ScoreDialogBox and to no
    // other dialog.
    if (ScoreDialogBox* box = static_cast<ScoreDialogBox*>(parent)) box->Answer(1);
}

ScoreDialogButtonUp::ScoreDialogButtonUp()
    : CButtonBitmap(1, g_TexListboxUp, g_TexListboxUp, 536, 64, 32, 32, 1) {}

void ScoreDialogButtonUp::OnClick() {
    PlayUiSound(9);
    if (ScoreDialogBox* box = static_cast<ScoreDialogBox*>(parent)) box->GetTable()->ScrollUp();
}

ScoreDialogButtonDown::ScoreDialogButtonDown()
    : CButtonBitmap(2, g_TexListboxDown, g_TexListboxDown, 536, 224, 32, 32, 1) {}

void ScoreDialogButtonDown::OnClick() {
    PlayUiSound(9);
    if (ScoreDialogBox* box = static_cast<ScoreDialogBox*>(parent)) box->GetTable()->ScrollDown();
}

ScoreDialogBox::ScoreDialogBox(bool withScrollButtons) : CServerDialog(1, "Scores", 2, 600, 500) {
    AddComponent(new ScoreDialogButton);
    if (withScrollButtons) {
        AddComponent(new ScoreDialogButtonUp);
        AddComponent(new ScoreDialogButtonDown);
    }
    table = new DialogScrollText(3, 0, 64, 600, 500);
    AddComponent(table);
}

ScoreDialogBox::~ScoreDialogBox() {
    // Drops the pointers only; no label is deleted here.
    labels.clear();
}

void ScoreDialogBox::SetMessage(const char* text) {
    // Rendered once, in the font it is shown with.
    ScoreDialogLabel* label = new ScoreDialogLabel(int(labels.size()) + 1, "", 200, 350, 800, 40);
    // The order matters: SetFont discards rendered texts and puts the colour back to white, so the
    // colour and then the text must follow it.
    label->SetFont("data/fonts/zadudi.ttf", 20);
    label->SetColor(1.0f, 1.0f, 1.0f);
    label->SetText(text);
    labels.push_back(label);
    AddComponent(label);
}

// T, K and P must be set before this call, since they size every array. The flag is lowered first,
// so a refused call also switches off the setters and BuildTable.
void ScoreDialogBox::AllocTables() {
    // Counts outside the sheet's bounds allocate nothing: BuildTable then
    // builds nothing.
    allocated = false;
    if (T < 0 || K < 0 || P < 0 || K > kScoreMaxTeams || P > kScoreMaxPlayers) return;
    turnPoints.assign(size_t(T), std::vector<int>(size_t(K), 0));
    totals.assign(size_t(K), 0);
    names.assign(size_t(P), std::vector<char>(kScoreNameMax + 1, '\0'));
    // A player whose team is never given belongs to none.
    teams.assign(size_t(P), -1);
    allocated = true;
}

void ScoreDialogBox::SetPlayerName(int i, const char* name) {
    if (!allocated || i < 0 || i >= P) return;
    // A null name is kept as an empty one, and a long name is cut to kScoreNameMax bytes plus the
    // terminator.
    std::snprintf(names[size_t(i)].data(), kScoreNameMax + 1, "%s", name ? name : "");
}

void ScoreDialogBox::SetPlayerTeam(int i, int team) {
    // The team itself is not range-checked: one outside 0 to K - 1 matches no column in
    // BuildTable, so that player gets no label.
    if (allocated && i >= 0 && i < P) teams[size_t(i)] = team;
}

void ScoreDialogBox::SetTurnPoints(int turn, int team, int points) {
    if (allocated && turn >= 0 && turn < T && team >= 0 && team < K) turnPoints[size_t(turn)][size_t(team)] = points;
}

void ScoreDialogBox::setTotalScore(int team, int value) {
    if (allocated && team >= 0 && team < K) totals[size_t(team)] = value;
}

void ScoreDialogBox::AddLabel(int x, int y, const char* text, float r, float g, float b) {
    ScoreDialogLabel* label = new ScoreDialogLabel(int(labels.size()) + 1, "", x, y, 200, 40);
    label->SetFont("data/fonts/zadudi.ttf", 16);
    label->SetColor(r, g, b);
    label->SetText(text);
    labels.push_back(label);
    AddComponent(label);
}

void ScoreDialogBox::BuildTable() {
    if (!allocated) return;
    // Without a team there is no column: no names, no points, only "Total".
    const int c = K > 0 ? 436 / K : 0;
    // Left edge of a 100-unit cell centred in column k. With two teams c is 218, so the columns
    // give 164 + 59 = 223 and 164 + 218 + 59 = 441.
    auto columnX = [c](int k) { return int(164.0 + double(k) * c + double(c - 100) * 0.5); };
    int g = 0;
    for (int k = 0; k < K; ++k) {
        // The team is counted before its names are placed, because the spacing depends on its full
        // size.
        int n = 0;
        for (int i = 0; i < P; ++i)
            if (teams[size_t(i)] == k) ++n;
        for (int i = 0; i < P; ++i) {
            if (teams[size_t(i)] != k) continue;
            int x = ((c - 100 * n) / (n + 1)) * (g + 1) + 100 * g + 164;
            if (k < 4) AddLabel(x, 30, names[size_t(i)].data(), kTeamColours[k].r, kTeamColours[k].g, kTeamColours[k].b);
            ++g;
        }
    }
    char text[32];
    // Each cell would otherwise upload the atlas: 20 turns for two teams make 60 cells, and so 60
    // uploads instead of one.
    table->HoldUploads();
    for (int t = 0; t < T; ++t) {
        CScrollTextRow* row = table->AddRow();
        std::snprintf(text, sizeof text, "Manche %d", t + 1);
        row->AddCell(text, 32, 1.0f, 1.0f, 0.0f);
        for (int k = 0; k < K; ++k) {
            std::snprintf(text, sizeof text, "%d", turnPoints[size_t(t)][size_t(k)]);
            row->AddCell(text, columnX(k), 1.0f, 1.0f, 1.0f);
        }
    }
    table->ReleaseUploads();
    // Puts the totals one blank row below the last visible turn. The table starts at 64 with rows
    // of 32: three turns end at 160 and give (4 + 2) * 32 = 192, while five or more give 256.
    int shown = T + 1 < 6 ? T + 1 : 6;
    int totalY = (shown + 2) * 32;
    AddLabel(32, totalY, "Total", 1.0f, 1.0f, 0.0f);
    for (int k = 0; k < K; ++k) {
        std::snprintf(text, sizeof text, "%d", totals[size_t(k)]);
        AddLabel(columnX(k), totalY, text, 1.0f, 1.0f, 1.0f);
    }
    // Opens on the latest turns: with nine, first is 4 and the rows for turns 5 to 9 show.
    table->SetFirst(T > 5 ? T - 5 : 0);
}

ScoreDialogBox* BuildScoreDialogBox(const CNetMessage& message) {
    const long long T = message.GetParamInt(3), K = message.GetParamInt(4), P = message.GetParamInt(5);
    if (T < 0 || K < 0 || P < 0 || K > kScoreMaxTeams || P > kScoreMaxPlayers) return nullptr;
    // 64-bit: T up to the int range times at most 80 cannot overflow.
    const long long needed = 6 + T * (2 * P + K) + K;
    // A turn without players or teams carries no parameter: the turns are
    // bounded by the message's size all the same.
    if (needed > message.GetParamCount() || T > message.GetParamCount()) return nullptr;
    // The table shows five rows, so the scroll buttons are needed from the sixth turn on.
    ScoreDialogBox* box = new ScoreDialogBox(T > 5);
    const char* text = message.GetParam(2);
    box->SetMessage(text ? text : "");
    box->T = int(T), box->K = int(K), box->P = int(P);
    box->AllocTables();
    int i = 6;
    // Every turn repeats the names and teams, and each pass overwrites the one before, so the
    // sheet shows those of the last turn. With no turns, no player is given a team and no name
    // appears.
    for (int t = 0; t < T; ++t) {
        for (int j = 0; j < P; ++j) {
            box->SetPlayerName(j, message.GetParam(i));
            box->SetPlayerTeam(j, message.GetParamInt(i + 1));
            i += 2;
        }
        for (int k = 0; k < K; ++k)
            box->SetTurnPoints(t, k, message.GetParamInt(i++));
    }
    for (int k = 0; k < K; ++k)
        box->setTotalScore(k, message.GetParamInt(i++));
    box->BuildTable();
    return box;
}
