/*
 * Ties the names a script may use to the server's C++ code: each native row pairs a prototype,
 * kept as text, with the function that runs the call, and each rule row gives a script name to one
 * int of an argument record. A called native reads its arguments by slot number and works on
 * currentGame, so prototype and function must agree on the order. The record is shared in both
 * directions: WaitForAnswer, for example, writes the same RuleAction fields that the Action
 * program knows as ruleAction.dialogOn and ruleAction.accept. Sizes are not stored with the
 * tables; end rows mark their limits, and CountNatives relies on them.
 */
#include "server/game/NativeTables.h"

#include "server/game/Natives.h"
#include "server/game/RuleRecords.h"

// One row per native; the same function serves every table that names it.
// A table's rows are the programs' view of the server: a native missing from
// a program's table cannot be called by that program.
HostEntry INIT_NATIVES[] = {
    {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
    {kHostRowNative, "int printDec(int var1)", nullptr, nullptr, natives::printDec},
    {kHostRowNative, "int printf(char * format)", nullptr, nullptr, natives::printf},
    {kHostRowNative, "int mix(int container)", nullptr, nullptr, natives::mix},
    {kHostRowNative,
     "int AddContainer(int type,int player,int x,int y,int z,int anglex,int angley,int anglez, int visible)",
     nullptr, nullptr, natives::AddContainer},
    {kHostRowNative, "int AddTeam(char * nom)", nullptr, nullptr, natives::AddTeam},
    {kHostRowNative,
     "int AddPlayer(int team, char * nom, int eyex, int eyey, int eyez, int targetx, int targety, int "
     "targetz, int angle, int container)",
     nullptr, nullptr, natives::AddPlayer},
    {kHostRowNative, "int InitCard(int container, char * text, int visible, int group, int value)", nullptr,
     nullptr, natives::InitCard},
    {kHostRowNative, "int CreateDialogBox(int id, char * text)", nullptr, nullptr, natives::CreateDialogBox},
    {kHostRowNative, "int AddDialogBoxText(int id, char * text)", nullptr, nullptr,
     natives::AddDialogBoxText},
    {kHostRowNative, "int AddDialogBoxOption(int id, char * text)", nullptr, nullptr,
     natives::AddDialogBoxOption},
    {kHostRowNative, "int SetCardTexture(char * name)", nullptr, nullptr, natives::SetCardTexture},
    {kHostRowNative, "int SetCardSize(int w, int h)", nullptr, nullptr, natives::SetCardSize},
    {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
};

// The prototype is only text to C++, so nothing here checks it against the function: parameter k
// of the prototype has to be what the function reads as slot k, with IntArg for an int and TextArg
// for a char *. For moveCard the slots are source 0, first 1, last 2, destination 3, position 4
// and visible 5; moveCardSort takes no position, so its visible is slot 4, and Move picks the slot
// by its sorted flag. Changing one side alone makes a native act on the wrong argument. The
// script's break maps to Break because break is a C++ keyword.
HostEntry ACTION_NATIVES[] = {
    {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
    {kHostRowNative, "int printDec(int var1)", nullptr, nullptr, natives::printDec},
    {kHostRowNative,
     "int deal(int containerSrc, int nbCard, int containerDst, int nbContainer, int nbDeal, int visible, int "
     "containerStart)",
     nullptr, nullptr, natives::deal},
    {kHostRowNative,
     "int dealNoSort(int containerSrc, int nbCard, int containerDst, int nbContainer, int nbDeal, int "
     "visible, int containerStart)",
     nullptr, nullptr, natives::dealNoSort},
    {kHostRowNative, "int coupe(int containerSrc)", nullptr, nullptr, natives::coupe},
    {kHostRowNative, "int mix(int container)", nullptr, nullptr, natives::mix},
    {kHostRowNative, "int playSound(char *name)", nullptr, nullptr, natives::playSound},
    {kHostRowNative,
     "int moveCard(int containerSrc, int firstCard, int lastCard, int containerDst, int position, int "
     "visible)",
     nullptr, nullptr, natives::moveCard},
    {kHostRowNative,
     "int moveCardFast(int containerSrc, int firstCard, int lastCard, int containerDst, int position, int "
     "visible)",
     nullptr, nullptr, natives::moveCardFast},
    {kHostRowNative, "int moveSelectedCard(int containerSrc, int containerDst, int visible)", nullptr,
     nullptr, natives::moveSelectedCard},
    {kHostRowNative, "int moveSelectedCardSort(int containerSrc, int containerDst, int visible)", nullptr,
     nullptr, natives::moveSelectedCardSort},
    {kHostRowNative,
     "int moveCardSort(int containerSrc, int firstCard, int lastCard, int containerDst, int visible)",
     nullptr, nullptr, natives::moveCardSort},
    {kHostRowNative, "int resetPlayerCoupe()", nullptr, nullptr, natives::resetPlayerCoupe},
    {kHostRowNative, "int setPlayerCoupe(int player, int group)", nullptr, nullptr, natives::setPlayerCoupe},
    {kHostRowNative, "int getNbCard(int container)", nullptr, nullptr, natives::getNbCard},
    {kHostRowNative, "int getIdCard(int container, int position)", nullptr, nullptr, natives::getIdCard},
    {kHostRowNative, "int getCardGroup(int container, int position)", nullptr, nullptr,
     natives::getCardGroup},
    {kHostRowNative, "int getCardValue(int container, int position)", nullptr, nullptr,
     natives::getCardValue},
    {kHostRowNative, "int getNbCardGroup(int container, int group)", nullptr, nullptr,
     natives::getNbCardGroup},
    {kHostRowNative, "int getNbCardValue(int container, int value)", nullptr, nullptr,
     natives::getNbCardValue},
    {kHostRowNative, "int findCard(int container, int group, int value)", nullptr, nullptr,
     natives::findCard},
    {kHostRowNative, "int getTurn()", nullptr, nullptr, natives::getTurn},
    {kHostRowNative, "int isCardVisible(int container, int position)", nullptr, nullptr,
     natives::isCardVisible},
    {kHostRowNative, "int logMove(int player, int container, int position, int mode)", nullptr, nullptr,
     natives::logMove},
    {kHostRowNative, "int findCardSuit(int container, int nbcard, int start, int end, int group)", nullptr,
     nullptr, natives::findCardSuit},
    {kHostRowNative, "int initBonusScore()", nullptr, nullptr, natives::initBonusScore},
    {kHostRowNative, "int addBonusScore(int score)", nullptr, nullptr, natives::addBonusScore},
    {kHostRowNative, "int setBonusScoreTeam(int team)", nullptr, nullptr, natives::setBonusScoreTeam},
    {kHostRowNative, "int getPlayerTeam(int player)", nullptr, nullptr, natives::getPlayerTeam},
    {kHostRowNative, "int initPlayerScore(int player)", nullptr, nullptr, natives::initPlayerScore},
    {kHostRowNative, "int initTeamScore(int team)", nullptr, nullptr, natives::initTeamScore},
    {kHostRowNative, "int addPlayerScore(int player, int score)", nullptr, nullptr, natives::addPlayerScore},
    {kHostRowNative, "int addTeamScore(int team, int score)", nullptr, nullptr, natives::addTeamScore},
    {kHostRowNative, "int getPlayerScore(int player)", nullptr, nullptr, natives::getPlayerScore},
    {kHostRowNative, "int getTeamScore(int team)", nullptr, nullptr, natives::getTeamScore},
    {kHostRowNative, "int setContainerPosition(int cnt, int x, int y, int z)", nullptr, nullptr,
     natives::setContainerPosition},
    {kHostRowNative, "int setContainerRotation(int cnt, int x, int y, int z)", nullptr, nullptr,
     natives::setContainerRotation},
    {kHostRowNative, "int getMaxScore()", nullptr, nullptr, natives::getMaxScore},
    {kHostRowNative, "int setMaxScore(int score)", nullptr, nullptr, natives::setMaxScore},
    {kHostRowNative, "int clearText()", nullptr, nullptr, natives::clearText},
    {kHostRowNative, "int flipCardSelection(int player, int cnt, int pos)", nullptr, nullptr,
     natives::flipCardSelection},
    {kHostRowNative, "int isCardSelected(int cnt, int pos)", nullptr, nullptr, natives::isCardSelected},
    {kHostRowNative, "int getNbCardSelected(int cnt)", nullptr, nullptr, natives::getNbCardSelected},
    {kHostRowNative, "int unSelectAllCard(int player, int cnt)", nullptr, nullptr, natives::unSelectAllCard},
    {kHostRowNative,
     "int ShowDialogBeloteAnnonce(int mode, char * name, int player, int type, int card, int group)", nullptr,
     nullptr, natives::ShowDialogBeloteAnnonce},
    {kHostRowNative, "int getRand(int max)", nullptr, nullptr, natives::getRand},
    {kHostRowNative, "int createText(int id, int x, int y, char * str)", nullptr, nullptr,
     natives::createText},
    {kHostRowNative, "int setText(int id, char * str)", nullptr, nullptr, natives::setText},
    {kHostRowNative, "int setTextNum(int id, char * str, int v)", nullptr, nullptr, natives::setTextNum},
    {kHostRowNative, "int message(char * msg)", nullptr, nullptr, natives::message},
    {kHostRowNative, "int messageBox(int id, char *title, char * msg, char * button)", nullptr, nullptr,
     natives::messageBox},
    {kHostRowNative, "int break()", nullptr, nullptr, natives::Break},
    {kHostRowNative, "int ShowDialogBox(int id)", nullptr, nullptr, natives::ShowDialogBox},
    {kHostRowNative, "int SetDialogBoxItemVisible(int id, int opt, int v)", nullptr, nullptr,
     natives::SetDialogBoxItemVisible},
    {kHostRowNative, "int ShowDialogScore(int id, char *title, char *msg)", nullptr, nullptr,
     natives::ShowDialogScore},
    {kHostRowNative, "int initTurn()", nullptr, nullptr, natives::initTurn},
    {kHostRowNative, "int nextTurn()", nullptr, nullptr, natives::nextTurn},
    {kHostRowNative, "int unsetTeamScore(int team)", nullptr, nullptr, natives::unsetTeamScore},
    {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
};

// This table has no rows for dealing, moving cards, scores or dialogs, so an AI program cannot
// call those natives; hasPlayerCoupe, on the other hand, is listed here and in neither other
// table. Rows shared with ACTION_NATIVES repeat the prototype text, so a changed parameter list
// has to be changed in both places. Their positions differ as well: message is row 1 here and row
// 49 there, so a row number means nothing outside its own table.
HostEntry AI_NATIVES[] = {
    {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
    {kHostRowNative, "int message(char * msg)", nullptr, nullptr, natives::message},
    {kHostRowNative, "int printDec(int var1)", nullptr, nullptr, natives::printDec},
    {kHostRowNative, "int getNbCard(int container)", nullptr, nullptr, natives::getNbCard},
    {kHostRowNative, "int getIdCard(int container, int position)", nullptr, nullptr, natives::getIdCard},
    {kHostRowNative, "int getCardGroup(int container, int position)", nullptr, nullptr,
     natives::getCardGroup},
    {kHostRowNative, "int getCardValue(int container, int position)", nullptr, nullptr,
     natives::getCardValue},
    {kHostRowNative, "int getNbCardGroup(int container, int group)", nullptr, nullptr,
     natives::getNbCardGroup},
    {kHostRowNative, "int getNbCardValue(int container, int value)", nullptr, nullptr,
     natives::getNbCardValue},
    {kHostRowNative, "int findCard(int container, int group, int value)", nullptr, nullptr,
     natives::findCard},
    {kHostRowNative, "int findCardSuit(int container, int nbcard, int start, int end, int group)", nullptr,
     nullptr, natives::findCardSuit},
    {kHostRowNative, "int setPlayerCoupe(int player, int group)", nullptr, nullptr, natives::setPlayerCoupe},
    {kHostRowNative, "int hasPlayerCoupe(int player, int group)", nullptr, nullptr, natives::hasPlayerCoupe},
    {kHostRowNative, "int getPlayerTeam(int player)", nullptr, nullptr, natives::getPlayerTeam},
    {kHostRowNative, "int flipCardSelection(int player, int cnt, int pos)", nullptr, nullptr,
     natives::flipCardSelection},
    {kHostRowNative, "int isCardSelected(int cnt, int pos)", nullptr, nullptr, natives::isCardSelected},
    {kHostRowNative, "int getNbCardSelected(int cnt)", nullptr, nullptr, natives::getNbCardSelected},
    {kHostRowNative, "int getRand(int max)", nullptr, nullptr, natives::getRand},
    {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
};

// Row i names field i of the program's rule record.
RuleVariableEntry RULE_INIT_VARIABLES[] = {
    {kRuleRowInt, "ruleInit.test"},
    {kRuleRowEnd, nullptr},
};

// Rows run left to right, then down, and their order is the link to the record: the name in row i
// stands for the i-th int of RuleAction. Counting from 0, ruleAction.dialogAnswer is row 10, so it
// belongs to the int at byte 40. A row inserted or moved without the same change in the record
// would make the scripts read a neighbouring field under every name after it. The end row closes
// the list and names no field.
RuleVariableEntry RULE_ACTION_VARIABLES[] = {
    {kRuleRowInt, "ruleAction.action"},        {kRuleRowInt, "ruleAction.accept"},
    {kRuleRowInt, "ruleAction.count"},         {kRuleRowInt, "ruleAction.container"},
    {kRuleRowInt, "ruleAction.card"},          {kRuleRowInt, "ruleAction.clic"},
    {kRuleRowInt, "ruleAction.player"},        {kRuleRowInt, "ruleAction.currentPlayer"},
    {kRuleRowInt, "ruleAction.endGame"},       {kRuleRowInt, "ruleAction.type"},
    {kRuleRowInt, "ruleAction.dialogAnswer"},  {kRuleRowInt, "ruleAction.dialogOn"},
    {kRuleRowInt, "ruleAction.scoreOn"},       {kRuleRowInt, "ruleAction.atout"},
    {kRuleRowInt, "ruleAction.contrat"},       {kRuleRowInt, "ruleAction.mainHasPlay"},
    {kRuleRowInt, "ruleAction.firstPlayer"},   {kRuleRowInt, "ruleAction.startPlayer"},
    {kRuleRowInt, "ruleAction.mainPlayer"},    {kRuleRowInt, "ruleAction.bestPlayer"},
    {kRuleRowInt, "ruleAction.bestCardGroup"}, {kRuleRowInt, "ruleAction.bestCardValue"},
    {kRuleRowInt, "ruleAction.playGroup"},     {kRuleRowInt, "ruleAction.playValue"},
    {kRuleRowInt, "ruleAction.variable1"},     {kRuleRowInt, "ruleAction.variable2"},
    {kRuleRowInt, "ruleAction.variable3"},     {kRuleRowInt, "ruleAction.variable4"},
    {kRuleRowInt, "ruleAction.variable5"},     {kRuleRowEnd, nullptr},
};

// The layout is separate from RuleAction's although many names recur: atout is row 9 here and row
// 13 there, player is row 1 here and row 6 there. Values therefore have to pass between the two
// records field by field, as a block copy would put them under other names. The 23 named rows, 0
// to 22, end with ruleAI.variable5.
RuleVariableEntry RULE_AI_VARIABLES[] = {
    {kRuleRowInt, "ruleAI.mode"},          {kRuleRowInt, "ruleAI.player"},
    {kRuleRowInt, "ruleAI.firstPlayer"},   {kRuleRowInt, "ruleAI.startPlayer"},
    {kRuleRowInt, "ruleAI.mainPlayer"},    {kRuleRowInt, "ruleAI.result"},
    {kRuleRowInt, "ruleAI.container"},     {kRuleRowInt, "ruleAI.clic"},
    {kRuleRowInt, "ruleAI.resultdialog"},  {kRuleRowInt, "ruleAI.atout"},
    {kRuleRowInt, "ruleAI.contrat"},       {kRuleRowInt, "ruleAI.count"},
    {kRuleRowInt, "ruleAI.mainHasPlay"},   {kRuleRowInt, "ruleAI.bestPlayer"},
    {kRuleRowInt, "ruleAI.bestCardGroup"}, {kRuleRowInt, "ruleAI.bestCardValue"},
    {kRuleRowInt, "ruleAI.playGroup"},     {kRuleRowInt, "ruleAI.playValue"},
    {kRuleRowInt, "ruleAI.variable1"},     {kRuleRowInt, "ruleAI.variable2"},
    {kRuleRowInt, "ruleAI.variable3"},     {kRuleRowInt, "ruleAI.variable4"},
    {kRuleRowInt, "ruleAI.variable5"},     {kRuleRowEnd, nullptr},
};

// Stops the build when a record's size no longer matches its table: 29 names make 116 bytes for
// RuleAction and 23 make 92 for RuleAI. The two counts are written by hand, so a new field needs
// its row, its place in the record and a new number here, all together. Only the size is compared;
// two fields swapped within a record keep the same size, so their order must be matched by eye.
static_assert(sizeof(RuleAction) == 29 * 4 && sizeof(RuleAI) == 23 * 4, "one rule row per 4-byte field");

// Walks the table with one cursor over two sections, each closed by its own end row, and counts
// the rows of the second. The table must contain both end rows, because no length is passed and
// the extern arrays are declared without one; lacking either, the walk would run past the array.
int CountNatives(const HostEntry* table) {
    // Declared outside both loops because the second one carries on from where the first stopped.
    int row = 0;
    // In the three tables above, row 0 is already an end row, so this loop stops at once with row
    // still 0. It matters for a table that does list host variables: with two of them the cursor
    // would stop at row 2.
    while (table[row].kind != kHostRowEnd)
        row++; // host variables
    // Stays 0 when the two end rows stand side by side, which is how a table without natives
    // looks.
    int natives = 0;
    // The first row++ steps over the end row that closed the host variables. Without it the loop
    // would find that same end row again and the count would be 0 for every table.
    for (row++; table[row].kind != kHostRowEnd; row++)
        natives++;
    // For AI_NATIVES the cursor goes from row 1 to the end row at 18, which gives 17; INIT_NATIVES
    // gives 12 and ACTION_NATIVES 57. A native named in two tables counts in each.
    return natives;
}
