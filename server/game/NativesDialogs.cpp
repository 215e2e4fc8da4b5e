// Natives that define the game's dialogs (Init program) and show dialogs,
// messages, announcements and the score sheet to the players (Action
// program). Each shown dialog leaves ruleAction waiting for its answer.
#include <algorithm>
#include <cstdio>
#include <string>

#include "server/game/Game.h"
#include "server/game/GameMessage.h"
#include "server/game/Natives.h"

namespace natives {
namespace {

constexpr int kShowDialog = 5004;
constexpr int kShowScore = 5006;

void WaitForAnswer(int dialogOn) {
    RuleAction* rule = currentGame->GetRuleAction();
    rule->dialogOn = dialogOn;
    rule->dialogAnswer = -1;
    rule->accept = 0;
}

// The announcement of a run or a square; the card names the run's lowest
// value (types 1 to 3) or the square's value (type 4).
std::string Announcement(int type, int card) {
    static const char* const kRunOfThree[] = {"au 9", "au Dix", "au Valet", "a la Dame", "au Roi", "a l'As"};
    static const char* const kRunOfFour[] = {"au Dix", "au Valet", "a la Dame", "au Roi", "a l'As"};
    static const char* const kRunOfFive[] = {"au Valet", "a la Dame", "au Roi", "a l'As"};
    static const char* const kSquare[] = {"de Neuf", "de Dix", "de Valet", "de Dame", "de Roi", "d'As"};
    struct Row {
        const char* word;
        const char* const* names;
        int firstCard;
        int count;
    } rows[] = {
        {"Tierce", kRunOfThree, 1, 6},
        {"Cinquante", kRunOfFour, 1, 5},
        {"Cent", kRunOfFive, 1, 4},
        {"Carr\xE9", kSquare, 3, 6}, // Latin-1, as the client reads it
    };
    // An empty parameter would vanish on the wire and shift the button into
    // its place, so an unknown announcement still says something.
    if (type < 1 || type > 4) return "Annonce";
    const Row& row = rows[type - 1];
    // A card outside its row gets the bare word.
    if (card < row.firstCard || card >= row.firstCard + row.count) return row.word;
    return std::string(row.word) + " " + row.names[card - row.firstCard];
}

} // namespace

int CreateDialogBox(ScriptValue* p) {
    if (currentGame) currentGame->CreateDialog(IntArg(p, 0), TextArg(p, 1));
    return 1;
}

int AddDialogBoxText(ScriptValue* p) {
    Dialog* dialog = currentGame ? currentGame->FindDialog(IntArg(p, 0)) : nullptr;
    if (!dialog) return 0;
    dialog->texts.push_back(TextArg(p, 1));
    return 1;
}

int AddDialogBoxOption(ScriptValue* p) {
    Dialog* dialog = currentGame ? currentGame->FindDialog(IntArg(p, 0)) : nullptr;
    if (!dialog) return 0;
    dialog->options.push_back(TextArg(p, 1));
    dialog->shown.push_back(1);
    return 1;
}

int ShowDialogBox(ScriptValue* p) {
    int id = IntArg(p, 0);
    Dialog* dialog = currentGame ? currentGame->FindDialog(id) : nullptr;
    if (!dialog) return 0;
    GameMessage message(kShowDialog);
    message.Int(1).Text(dialog->title.c_str());
    message.Int(static_cast<int>(dialog->texts.size())).Int(dialog->GetNbShownOption());
    for (const std::string& text : dialog->texts)
        message.Text(text.c_str());
    // Hidden buttons are left out, so the answer numbers the shown ones only.
    for (size_t i = 0; i < dialog->options.size(); i++)
        if (dialog->shown[i] != 0) message.Text(dialog->options[i].c_str());
    currentGame->SendToSeat(currentGame->GetRuleAction()->player, message);
    WaitForAnswer(id);
    return 1;
}

int SetDialogBoxItemVisible(ScriptValue* p) {
    Dialog* dialog = currentGame ? currentGame->FindDialog(IntArg(p, 0)) : nullptr;
    int opt = IntArg(p, 1);
    if (dialog && opt >= 0 && opt < static_cast<int>(dialog->shown.size())) dialog->shown[opt] = IntArg(p, 2);
    return 1;
}

int messageBox(ScriptValue* p) {
    if (!currentGame) return 1;
    GameMessage message(kShowDialog);
    message.Int(1).Text(TextArg(p, 1)).Int(1).Int(1).Text(TextArg(p, 2)).Text(TextArg(p, 3));
    currentGame->Broadcast(message);
    WaitForAnswer(IntArg(p, 0));
    return 1;
}

int ShowDialogBeloteAnnonce(ScriptValue* p) {
    Player* player = currentGame ? currentGame->GetPlayer(IntArg(p, 2)) : nullptr;
    if (!player) return 0;
    char line[256];
    std::snprintf(line, sizeof line, "Joueur %s :", player->GetName());
    std::string announcement = Announcement(IntArg(p, 3), IntArg(p, 4));
    if (announcement.size() > 255) announcement.resize(255);
    GameMessage message(kShowDialog);
    message.Int(1).Text(TextArg(p, 1)).Int(2).Int(1).Text(line).Text(announcement.c_str()).Text("Oui");
    currentGame->Broadcast(message);
    WaitForAnswer(IntArg(p, 0));
    return 1;
}

int ShowDialogScore(ScriptValue* p) {
    Game* game = currentGame;
    if (!game) return 1;
    int id = IntArg(p, 0);
    int teams = game->GetNbTeam(), seats = game->GetNbPlayer();
    int rows = static_cast<int>(game->scoreRows.size());
    auto build = [&](int firstRow) {
        GameMessage message(kShowScore);
        message.Int(id).Text(TextArg(p, 1)).Text(TextArg(p, 2)).Int(rows - firstRow).Int(teams).Int(seats);
        for (int r = firstRow; r < rows; r++) {
            const ScoreRow& row = game->scoreRows[r];
            for (int seat = 0; seat < seats; seat++) {
                Player* player = game->GetPlayer(seat);
                message.Text(player ? player->GetName() : "").Int(game->seats[seat].team);
            }
            for (int t = 0; t < teams; t++)
                message.Int(t < ScoreRow::kTeams ? row.cells[ScoreRow::kTeamCell + t] : 0);
        }
        for (int t = 0; t < teams; t++)
            message.Int(game->GetTeam(t)->score);
        return message;
    };
    // A sheet too long for one frame loses its oldest deals first; what is
    // left still names every player with at least a short name.
    // Every parameter takes at least two bytes ("|" and one character), which
    // bounds the rows worth trying however long the history is.
    int perRow = 2 * seats + teams;
    int firstRow = perRow > 0 ? std::max(0, rows - GameMessage::kMaxFrameText / (2 * perRow)) : 0;
    while (firstRow < rows && !build(firstRow).FitsWithTextsCut(16))
        firstRow++;
    GameMessage message = build(firstRow);
    game->Broadcast(message);
    WaitForAnswer(id);
    return 1;
}

} // namespace natives
