#pragma once
// The argument blocks of a game's three programs. A script names field i of a
// block through row i of the program's rule-variable table, reading and
// writing it as a 4-byte int; the server reads the fields back after a run.

#include <string>
#include <vector>

struct RuleInit {
    int test = 0; // "ruleInit.test", free for the Init program
    // Picture name of each card, indexed by card id. Not seen by the script.
    std::vector<std::string> cardNames;
};

struct RuleAction {
    int action; // phase of play; 8 at each new deal, 10 no selection, 1 play a card
    int accept;
    int count;
    int container;
    int card;
    int clic;
    int player;
    int currentPlayer;
    int endGame;
    int type;
    int dialogAnswer;
    int dialogOn;
    int scoreOn;
    int atout;
    int contrat;
    int mainHasPlay;
    int firstPlayer;
    int startPlayer;
    int mainPlayer;
    int bestPlayer;
    int bestCardGroup;
    int bestCardValue;
    int playGroup;
    int playValue;
    int variable1;
    int variable2;
    int variable3;
    int variable4;
    int variable5;
};
static_assert(sizeof(RuleAction) == 29 * sizeof(int), "RuleAction is 29 packed ints");

struct RuleAI {
    int mode;
    int player;
    int firstPlayer;
    int startPlayer;
    int mainPlayer;
    int result;
    int container;
    int clic;
    int resultdialog;
    int atout;
    int contrat;
    int count;
    int mainHasPlay;
    int bestPlayer;
    int bestCardGroup;
    int bestCardValue;
    int playGroup;
    int playValue;
    int variable1;
    int variable2;
    int variable3;
    int variable4;
    int variable5;
};
static_assert(sizeof(RuleAI) == 23 * sizeof(int), "RuleAI is 23 packed ints");
