// Table building, containers, scores, the score history, texts, sounds and
// dialogs: results, table state and the messages of the seated humans.
#include <gtest/gtest.h>

#include "TableHarness.h"
#include "server/game/Natives.h"

namespace {

// Puts a human at seat 0 and empties its queue, so a later Take returns what the test's own calls
// sent. The join is checked with EXPECT_EQ because gtest's ASSERT macros return from the function
// and do not compile in a constructor.
struct Seated : Table {
    Seated() {
        EXPECT_EQ(Join(0), 0);
        Take();
    }
};

// One message of the human at seat 0, checked as "type:a,b,c".
std::string Only(Table& t, int seat = 0) {
    std::vector<Received> got = t.Take(seat);
    // A wrong number of messages comes back as text instead of failing here, so the caller's
    // comparison shows the count. Tests also use it on purpose: "messages: 0" is the expected
    // value for a native that sends nothing.
    if (got.size() != 1) return "messages: " + std::to_string(got.size());
    return std::to_string(got[0].type) + ":" + Joined(got[0]);
}

} // namespace

TEST(Table, InitBuildsTheTable) {
    Table t;
    Game& g = *t.game;
    EXPECT_EQ(g.GetNbContainer(), 6);
    EXPECT_EQ(g.GetNbTeam(), 2);
    EXPECT_EQ(g.GetNbPlayer(), 4);
    EXPECT_STREQ(g.GetTeam(1)->GetName(), "Eux");
    EXPECT_STREQ(g.GetPlayer(3)->GetName(), "Ouest");
    EXPECT_EQ(g.GetTeam(0)->GetNbPlayer(), 2);
    // Seats 0 and 2 form team 0, so seat 2 is that team's second player, index 1.
    EXPECT_EQ(g.seats[2].team, 0);
    EXPECT_EQ(g.seats[2].index, 1);
    EXPECT_EQ(g.GetContainer(5)->GetRotation().z, 7);
    EXPECT_EQ(g.cardWidth, 60);
    EXPECT_EQ(g.cardSet, "vieux");
    // Ids start at 0, so after 32 cards the next free id is 32 and the last card name sits at
    // index 31.
    EXPECT_EQ(g.nextCardId, 32);
    ASSERT_EQ(g.ruleInit.cardNames.size(), 32u);
    EXPECT_EQ(g.ruleInit.cardNames[31], "carte");
    // Dialogs, the first of two with one id, and options of a missing id.
    ASSERT_EQ(g.dialogs.size(), 3u);
    EXPECT_EQ(g.FindDialog(3)->title, "Premier");
    EXPECT_EQ(g.FindDialog(3)->options, std::vector<std::string>{"Un"});
    EXPECT_EQ(g.FindDialog(1)->GetNbShownOption(), 3);
    EXPECT_EQ(g.FindDialog(7), nullptr);
}

TEST(Table, ContainersAndTexts) {
    Seated t;
    EXPECT_EQ(t.Call(kSetContainerPosition, {1, 10, 20, 30}), 1);
    EXPECT_EQ(Only(t), "507:1,10,20,30");
    EXPECT_EQ(t.game->GetContainer(1)->GetPosition().y, 20);
    // The table has containers 0 to 5, so 6 is the first number past the end: the result is 0 and
    // nothing is sent.
    EXPECT_EQ(t.Call(kSetContainerPosition, {6, 1, 2, 3}), 0);
    EXPECT_EQ(t.Take().size(), 0u);
    // Unlike the position, a rotation for a missing container still answers 1 and is sent to the
    // human.
    EXPECT_EQ(t.Call(kSetContainerRotation, {9, 1, 2, 3}), 1);
    EXPECT_EQ(Only(t), "508:9,1,2,3");
    EXPECT_EQ(t.Call(kSetContainerRotation, {5, 90, 0, 0}), 1);
    t.Take();
    EXPECT_EQ(t.game->GetContainer(5)->GetRotation().x, 5); // kept as created

    // The texts come from the fixture script; the arguments here are just the numbers. The
    // smallest int is written as a subtraction because 2147483648 does not fit in an int literal.
    struct {
        int op;
        std::vector<int> args;
        std::string sent;
    } cases[] = {
        {kCreateText, {4, 100, 200}, "6000:4,100,200,Bonjour"},
        {kSetText, {4}, "6001:4,Salut"},
        {kSetTextNum, {3, 12}, "6001:3,Score : 12"},
        {kSetTextNum, {3, -2147483647 - 1}, "6001:3,Score : -2147483648"},
        {kClearText, {}, "6002:"},
        {kPlaySound, {}, "550:carte"},
        {kPrintDec, {5}, "messages: 0"},
        {kMessage, {}, "messages: 0"},
    };
    for (auto& c : cases) {
        t.Call(c.op, c.args);
        EXPECT_EQ(Only(t), c.sent);
    }
}

// The results of the natives that take a text, which the fixture calls as
// statements.
TEST(Table, ResultsOfTextNatives) {
    Seated t;
    ScriptValue p[16];
    char text[] = "texte";
    // Natives read their text from different slots, so every slot gets both a number and the same
    // text.
    for (ScriptValue& v : p)
        v.intValue = 0, v.text = text;
    struct {
        int (*native)(ScriptValue*);
        int first; // parameter 0 (and 2, the seat of an announcement)
        int expected;
    } cases[] = {
        {natives::createText, 1, 1},
        {natives::setText, 1, 1},
        {natives::setTextNum, 1, 1},
        {natives::playSound, 0, 1},
        {natives::message, 0, 0},
        {natives::printf, 0, 0},
        {natives::messageBox, 3, 1},
        {natives::ShowDialogBeloteAnnonce, 1, 1},
        {natives::ShowDialogBeloteAnnonce, 9, 0},
        {natives::ShowDialogScore, 2, 1},
        {natives::AddTeam, 0, 0},
        {natives::AddPlayer, 0, 0},
        {natives::InitCard, 0, 0},
        {natives::SetCardTexture, 0, 1},
        {natives::CreateDialogBox, 8, 1},
        {natives::AddDialogBoxText, 8, 1},
        {natives::AddDialogBoxOption, 8, 1},
        {natives::AddDialogBoxText, 42, 0},
        {natives::AddDialogBoxOption, 42, 0},
    };
    // A native receives nothing but its parameters and finds its table through this global, so it
    // has to be set before a direct call.
    currentGame = t.game.get();
    // The rows share one game and their order matters: CreateDialogBox makes dialog 8 before the
    // two rows that add to it. Dialog 42 is never made, so adding to it answers 0.
    for (auto& c : cases) {
        p[0].intValue = c.first;
        p[2].intValue = c.first;
        EXPECT_EQ(c.native(p), c.expected) << c.first;
    }
    currentGame = nullptr;
    EXPECT_EQ(t.game->FindDialog(8)->texts, std::vector<std::string>{"texte"});
    EXPECT_EQ(t.game->GetNbTeam(), 3);
    EXPECT_STREQ(t.game->GetPlayer(4)->GetName(), "texte");
    EXPECT_EQ(t.game->cardSet, "texte");
}

TEST(Table, Scores) {
    Seated t;
    Game& g = *t.game;
    // Points go to the team's total and to its turn score. nextTurn copies the turn's points into
    // a new history row and zeroes the turn score, while the total stays at 40.
    t.Call(kAddTeamScore, {0, 20});
    t.Call(kAddTeamScore, {0, 20});
    t.Call(kAddPlayerScore, {1, 7});
    EXPECT_EQ(t.Call(kNextTurn), 1);
    EXPECT_EQ(g.GetTeam(0)->score, 40);
    EXPECT_EQ(g.GetTeam(0)->turnScore, 0);
    ASSERT_EQ(g.scoreRows.size(), 1u);
    // In a history row, cells 0 to 7 hold the seats' points, cell 8 holds team 0's, and cell 10 +
    // seat is that seat's flag. Seat 1 therefore has its 7 points in cell 1 and its flag in cell
    // 11.
    EXPECT_EQ(g.scoreRows[0].cells[8], 40);
    EXPECT_EQ(g.scoreRows[0].cells[1], 7);
    EXPECT_EQ(g.scoreRows[0].cells[11], 1);
    EXPECT_EQ(g.scoreRows[0].cells[14], 0); // no seat 4
    EXPECT_EQ(t.Call(kGetTurn), 1);

    t.Call(kAddBonusScore, {20});
    t.Call(kAddBonusScore, {30});
    // The waiting bonus, 20 + 30 = 50, is added to both of the team's scores and then zeroed,
    // which is why the second call below adds nothing.
    EXPECT_EQ(t.Call(kSetBonusScoreTeam, {1}), 1);
    EXPECT_EQ(g.GetTeam(1)->score, 50);
    EXPECT_EQ(g.GetTeam(1)->turnScore, 50);
    EXPECT_EQ(g.bonusScore, 0);
    t.Call(kSetBonusScoreTeam, {1});
    EXPECT_EQ(g.GetTeam(1)->score, 50);
    t.Call(kAddBonusScore, {5});
    EXPECT_EQ(t.Call(kSetBonusScoreTeam, {9}), 1); // no such team: the bonus waits
    EXPECT_EQ(g.bonusScore, 5);
    EXPECT_EQ(t.Call(kInitBonusScore), 1);
    EXPECT_EQ(g.bonusScore, 0);

    // This clears the total alone; the 50 points of the running turn remain.
    EXPECT_EQ(t.Call(kInitTeamScore, {1}), 1);
    EXPECT_EQ(g.GetTeam(1)->score, 0);
    EXPECT_EQ(g.GetTeam(1)->turnScore, 50);
    // The rows run in order on one table: player 1's 7 points are read before kInitPlayerScore
    // clears them and the next read gives 0. For a missing team or player a read gives 0, while
    // adding or clearing still answers 1.
    struct {
        int op;
        std::vector<int> args;
        int expected;
    } cases[] = {
        {kGetTeamScore, {0}, 40},   {kGetTeamScore, {2}, 0},      {kGetPlayerScore, {1}, 7},
        {kGetPlayerScore, {-1}, 0}, {kAddPlayerScore, {9, 3}, 1}, {kAddTeamScore, {-1, 3}, 1},
        {kInitPlayerScore, {1}, 1}, {kGetPlayerScore, {1}, 0},    {kInitPlayerScore, {8}, 1},
        {kSetMaxScore, {1000}, 1},  {kGetMaxScore, {}, 1000},     {kInitTeamScore, {5}, 1},
    };
    for (auto& c : cases)
        EXPECT_EQ(t.Call(c.op, c.args), c.expected) << c.op;

    // Past the int range a score wraps, as script ints do.
    ScriptValue add[16];
    for (ScriptValue& v : add) v.intValue = 0;
    add[0].intValue = 1;
    currentGame = &g;
    // Team 1 starts from 0, cleared above. 2147483647 + 2 is 2147483649, and taking off 2^32
    // leaves -2147483647.
    for (int points : {2147483647, 2}) {
        add[1].intValue = points;
        natives::addTeamScore(add);
    }
    EXPECT_EQ(natives::getTeamScore(add), -2147483647);
    t.Call(kInitTeamScore, {1});

    // The last row's flags of team 0's seats (0 and 2) clear.
    EXPECT_EQ(t.Call(kUnsetTeamScore, {0}), 1);
    EXPECT_EQ(g.scoreRows[0].cells[10], 0);
    EXPECT_EQ(g.scoreRows[0].cells[12], 0);
    EXPECT_EQ(g.scoreRows[0].cells[11], 1);
    // initTurn empties the history, keeps the scores and tells each seat its
    // own placement: only seat 0 is human here.
    EXPECT_EQ(t.Call(kInitTurn), 1);
    EXPECT_EQ(g.turnCount, 0);
    EXPECT_EQ(g.scoreRows.size(), 0u);
    EXPECT_EQ(g.GetTeam(0)->score, 40);
    EXPECT_EQ(Only(t), "421:Sud,0,500,-800,1,2,3,0,1");
    // With the history just emptied there is no last row to change, yet the call still answers 1.
    EXPECT_EQ(t.Call(kUnsetTeamScore, {0}), 1);
    g.SetScoreCell(0, 2, 57); // no row: nothing
    t.Call(kNextTurn);
    g.SetScoreCell(0, 2, 57);
    EXPECT_EQ(g.scoreRows[0].cells[2], 57);
    EXPECT_EQ(g.scoreRows[0].cells[12], 1);
    // SetScoreCell accepts the seat cells 0 to 7. Cells 8 and 17 lie inside the row but are
    // refused like -1 and 100, so 99 must turn up nowhere.
    for (int cell : {-1, 8, 17, 100})
        g.SetScoreCell(0, cell, 99);
    for (int cell = 0; cell < 18; cell++)
        EXPECT_NE(g.scoreRows[0].cells[cell], 99) << cell;
}

TEST(Dialogs, ShowDialogBox) {
    Seated t;
    ASSERT_EQ(t.Join(1), 0);
    t.Take(1);
    RuleAction* rule = t.game->GetRuleAction();
    // These start at values the call must overwrite; otherwise the checks for -1 and 0 below could
    // pass without any reset.
    rule->player = 0;
    rule->accept = 1;
    rule->dialogAnswer = 3;
    EXPECT_EQ(t.Call(kSetDialogBoxItemVisible, {1, 1, 0}), 1);
    EXPECT_EQ(t.Call(kShowDialogBox, {1}), 1);
    // After the title come the number of texts, the number of visible buttons, then the texts and
    // buttons themselves. Button 1, Pique, is hidden, so two of three are sent. The leading 1 is
    // not the dialog's id, as dialog 3 is sent with it too.
    EXPECT_EQ(Only(t), "5004:1,Atout,1,2,Quelle couleur ?,Coeur,Passe");
    EXPECT_EQ(t.Take(1).size(), 0u); // only the player whose turn it is
    EXPECT_EQ(rule->dialogOn, 1);
    EXPECT_EQ(rule->dialogAnswer, -1);
    EXPECT_EQ(rule->accept, 0);
    t.Call(kSetDialogBoxItemVisible, {1, 1, 1});
    rule->player = 1;
    t.Call(kShowDialogBox, {1});
    EXPECT_EQ(Only(t, 1), "5004:1,Atout,1,3,Quelle couleur ?,Coeur,Pique,Passe");
    // Two dialogs of id 3: the first is shown and changed.
    t.Call(kSetDialogBoxItemVisible, {3, 0, 0});
    EXPECT_EQ(t.game->FindDialog(3)->shown[0], 0);
    t.Call(kShowDialogBox, {3});
    EXPECT_EQ(Only(t, 1), "5004:1,Premier,0,0");
    // Missing dialogs and buttons.
    rule->dialogOn = 0;
    EXPECT_EQ(t.Call(kShowDialogBox, {5}), 0);
    EXPECT_EQ(rule->dialogOn, 0);
    EXPECT_EQ(t.Call(kSetDialogBoxItemVisible, {5, 0, 0}), 1);
    // Dialog 1 has buttons 0 to 2, so 3 is one past the end.
    EXPECT_EQ(t.Call(kSetDialogBoxItemVisible, {1, 3, 0}), 1);
    EXPECT_EQ(t.Call(kSetDialogBoxItemVisible, {1, -1, 0}), 1);
    EXPECT_EQ(t.game->FindDialog(1)->GetNbShownOption(), 3);
    EXPECT_EQ(t.Take(0).size() + t.Take(1).size(), 0u);
}

TEST(Dialogs, MessagesToEveryHuman) {
    Seated t;
    ASSERT_EQ(t.Join(3), 0);
    t.Take(3);
    RuleAction* rule = t.game->GetRuleAction();
    t.Call(kMessageBox, {4});
    for (int seat : {0, 3})
        EXPECT_EQ(Only(t, seat), "5004:1,Titre,1,1,Texte,OK");
    EXPECT_EQ(rule->dialogOn, 4);
    // Id 0 leaves dialogOn at 0: no dialog shown, as the turn engine reads it.
    t.Call(kMessageBox, {0});
    EXPECT_EQ(rule->dialogOn, 0);
    // Empties both queues, since Only expects exactly one message per announcement.
    t.Take(0), t.Take(3);

    // For types 1 to 3 the ace is card 7 - type: 6, 5, then 4. Type 4 numbers its cards
    // differently, with the jack at 5 and the ace at 8. A card without a name drops the ending,
    // and an unknown type gives "Annonce". \xE9 is the single Latin-1 byte of the accented e.
    struct {
        int type, card;
        std::string line;
    } announcements[] = {
        {1, 1, "Tierce au 9"},       {1, 6, "Tierce a l'As"}, {2, 1, "Cinquante au Dix"},
        {2, 5, "Cinquante a l'As"},  {3, 4, "Cent a l'As"},   {3, 1, "Cent au Valet"},
        {4, 5, "Carr\xE9 de Valet"}, {4, 8, "Carr\xE9 d'As"}, {4, 2, "Carr\xE9"},
        {5, 1, "Annonce"},           {0, 0, "Annonce"},       {1, 7, "Tierce"},
    };
    for (auto& a : announcements) {
        // Set again on every pass so that the check for 0 below sees this call's reset.
        rule->accept = 1;
        t.Call(kShowDialogBeloteAnnonce, {6, 3, a.type, a.card, 0});
        EXPECT_EQ(Only(t, 3), "5004:1,Annonce,2,1,Joueur Ouest :," + a.line + ",Oui")
            << a.type << " " << a.card;
        t.Take(0);
        EXPECT_EQ(rule->dialogOn, 6);
        EXPECT_EQ(rule->accept, 0);
    }
    rule->dialogOn = 0;
    t.Call(kShowDialogBeloteAnnonce, {6, 4, 1, 1, 0}); // no seat 4
    EXPECT_EQ(rule->dialogOn, 0);
    EXPECT_EQ(t.Take(0).size(), 0u);
}

TEST(Dialogs, ScoreSheet) {
    Seated t;
    RuleAction* rule = t.game->GetRuleAction();
    t.Call(kShowDialogScore, {2});
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 5006);
    EXPECT_EQ(Joined(got[0]), "2,Scores,Fin,0,2,4,0,0");
    EXPECT_EQ(rule->dialogOn, 2);
    EXPECT_EQ(rule->dialogAnswer, -1);

    t.Call(kAddTeamScore, {0, 90});
    t.Call(kNextTurn);
    t.Call(kAddTeamScore, {1, 72});
    t.Call(kNextTurn);
    t.Call(kShowDialogScore, {2});
    got = t.Take();
    ASSERT_EQ(got.size(), 1u);
    // Six leading values, then two rows of ten (a name and a team for four seats, plus two team
    // scores), then two totals: 6 + 20 + 2 = 28.
    EXPECT_EQ(got[0].params.size(), 6u + 2 * (2 * 4 + 2) + 2);
    EXPECT_EQ(Joined(got[0]), "2,Scores,Fin,2,2,4,"
                              "Sud,0,Est,1,Nord,0,Ouest,1,90,0,"
                              "Sud,0,Est,1,Nord,0,Ouest,1,0,72,"
                              "90,72");
}

// Messages too long for one frame are cut to fit, not dropped: the game
// would otherwise wait for an answer to a dialog nobody saw.
TEST(Dialogs, LongMessagesAreCutToFit) {
    Seated t;
    Game& g = *t.game;
    std::string longText(3000, 'x');
    Dialog* dialog = g.CreateDialog(9, longText.c_str());
    dialog->texts = {longText, "court"};
    dialog->options = {longText};
    // One flag per option, so it has to be as long as the options list.
    dialog->shown = {1};
    ScriptValue p[16];
    for (ScriptValue& v : p)
        v.intValue = 0;
    p[0].intValue = 9;
    currentGame = &g;
    EXPECT_EQ(natives::ShowDialogBox(p), 1);
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 5004);
    // Nothing is dropped: the leading 1, the title, two counts, two texts and one button make 7.
    ASSERT_EQ(got[0].params.size(), 7u);
    EXPECT_EQ(got[0].params[5], "court");
    EXPECT_GT(got[0].params[1].size(), 500u);

    // A score sheet of many deals keeps its newest rows.
    for (int deal = 0; deal < 150; deal++) {
        // The turn score is the deal's number, so a score in the sheet tells which deal its row
        // came from.
        g.GetTeam(0)->turnScore = deal;
        natives::nextTurn(p);
    }
    p[0].intValue = 2;
    char title[] = "Scores";
    p[1].text = title;
    p[2].text = title;
    EXPECT_EQ(natives::ShowDialogScore(p), 1);
    got = t.Take();
    ASSERT_EQ(got.size(), 1u);
    int rows = std::stoi(got[0].params[3]);
    // The exact number of rows depends on the frame size, so the bounds just prove that some were
    // cut and a fair number kept.
    EXPECT_GT(rows, 10);
    EXPECT_LT(rows, 150);
    ASSERT_EQ(got[0].params.size(), 6u + rows * 10 + 2);
    // The first kept row begins with a seat's name, so rows are cut whole and the columns stay
    // aligned.
    EXPECT_EQ(got[0].params[6], "Sud");
    EXPECT_EQ(got[0].params[6 + rows * 10 - 2], "149"); // team 0's last turn score

    std::string longTitle(1500, 't'), longMsg(1500, 'm'), longButton(1500, 'b');
    p[0].intValue = 4;
    p[1].text = &longTitle[0];
    p[2].text = &longMsg[0];
    p[3].text = &longButton[0];
    EXPECT_EQ(natives::messageBox(p), 1);
    got = t.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].params.size(), 6u);
    EXPECT_EQ(got[0].params[2], "1");
}
