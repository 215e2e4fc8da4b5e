#pragma once
// The script-callable functions. Each receives the callee's 16 parameter
// slots and acts on currentGame; none stops the script: a container, card,
// seat, team or dialog that does not exist gets the refusal value and changes
// nothing, and the card movers clamp their indexes.

#include "server/script/ScriptRecords.h"

namespace natives {

// Card movement and dealing.
int deal(ScriptValue* p);
int dealNoSort(ScriptValue* p);
int coupe(ScriptValue* p);
int mix(ScriptValue* p);
int moveCard(ScriptValue* p);
int moveCardFast(ScriptValue* p);
int moveCardSort(ScriptValue* p);
int moveSelectedCard(ScriptValue* p);
int moveSelectedCardSort(ScriptValue* p);
int InitCard(ScriptValue* p);
int SetCardTexture(ScriptValue* p);
int SetCardSize(ScriptValue* p);
int Break(ScriptValue* p); // "break()" in scripts

// Queries and selection.
int getNbCard(ScriptValue* p);
int getIdCard(ScriptValue* p);
int getCardGroup(ScriptValue* p);
int getCardValue(ScriptValue* p);
int isCardVisible(ScriptValue* p);
int getNbCardGroup(ScriptValue* p);
int getNbCardValue(ScriptValue* p);
int findCard(ScriptValue* p);
int findCardSuit(ScriptValue* p);
int isCardSelected(ScriptValue* p);
int getNbCardSelected(ScriptValue* p);
int flipCardSelection(ScriptValue* p);
int unSelectAllCard(ScriptValue* p);
int getPlayerTeam(ScriptValue* p);
int getTurn(ScriptValue* p);
int resetPlayerCoupe(ScriptValue* p);
int setPlayerCoupe(ScriptValue* p);
int hasPlayerCoupe(ScriptValue* p);
int getRand(ScriptValue* p);
int logMove(ScriptValue* p);

// Table, scores, texts and traces.
int AddContainer(ScriptValue* p);
int AddTeam(ScriptValue* p);
int AddPlayer(ScriptValue* p);
int setContainerPosition(ScriptValue* p);
int setContainerRotation(ScriptValue* p);
int initBonusScore(ScriptValue* p);
int addBonusScore(ScriptValue* p);
int setBonusScoreTeam(ScriptValue* p);
int initPlayerScore(ScriptValue* p);
int initTeamScore(ScriptValue* p);
int addPlayerScore(ScriptValue* p);
int addTeamScore(ScriptValue* p);
int getPlayerScore(ScriptValue* p);
int getTeamScore(ScriptValue* p);
int getMaxScore(ScriptValue* p);
int setMaxScore(ScriptValue* p);
int initTurn(ScriptValue* p);
int nextTurn(ScriptValue* p);
int unsetTeamScore(ScriptValue* p);
int createText(ScriptValue* p);
int setText(ScriptValue* p);
int setTextNum(ScriptValue* p);
int clearText(ScriptValue* p);
int playSound(ScriptValue* p);
int printDec(ScriptValue* p);
int printf(ScriptValue* p);
int message(ScriptValue* p);

// Dialogs.
int CreateDialogBox(ScriptValue* p);
int AddDialogBoxText(ScriptValue* p);
int AddDialogBoxOption(ScriptValue* p);
int ShowDialogBox(ScriptValue* p);
int SetDialogBoxItemVisible(ScriptValue* p);
int messageBox(ScriptValue* p);
int ShowDialogBeloteAnnonce(ScriptValue* p);
int ShowDialogScore(ScriptValue* p);

// Parameter i as an int, or as a text (never null).
inline int IntArg(const ScriptValue* p, int i) {
    return p[i].intValue;
}
inline const char* TextArg(const ScriptValue* p, int i) {
    return p[i].text ? p[i].text : "";
}

// Scores add as the scripts' 32-bit ints do: past the int range they wrap
// instead of being undefined.
inline void AddScore(int& score, int points) {
    score = static_cast<int>(static_cast<unsigned>(score) + static_cast<unsigned>(points));
}

} // namespace natives
