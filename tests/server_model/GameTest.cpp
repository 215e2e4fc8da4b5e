// The game: creation from the offered scripts, its programs and native
// tables, the building operations, a new deal, seating, and the current game
// of each thread.
#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "TableHarness.h"
#include "server/game/NativeTables.h"

TEST(Game, CreationTakesOnlyOfferedNames) {
    EnterFixtureFolder();
    std::vector<std::string> offered = {"natives", "inside"};
    const char* refused[] = {"natives ", "Natives", "../t/natives", "nat", "", "games\\t\\natives", nullptr};
    for (const char* name : refused)
        EXPECT_EQ(Game::Create(name, "t", offered), nullptr) << (name ? name : "null");
    std::unique_ptr<Game> game(Game::Create("natives", "t", offered));
    ASSERT_NE(game, nullptr);
    EXPECT_STREQ(game->GetScriptName(), "natives");
    EXPECT_TRUE(game->actionEngine.compiled);
}

TEST(Game, NewGameState) {
    EnterFixtureFolder();
    int before = gameCount;
    Game a("natives", "t"), b("natives", "t");
    EXPECT_EQ(gameCount, before + 2);
    for (Game* g : {&a, &b}) {
        EXPECT_EQ(std::string(g->GetId()).size(), 14u);
        for (const char* c = g->GetId(); *c; c++)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(*c)));
        EXPECT_EQ(g->GetBreakCounter(), 1);
        EXPECT_EQ(g->pendingMoves, 0);
        EXPECT_EQ(g->started, 0);
        EXPECT_EQ(g->cardSet, "classic");
        EXPECT_EQ(g->GetNbContainer(), 0);
        EXPECT_EQ(g->GetNbTeam(), 0);
        EXPECT_EQ(g->GetNbPlayer(), 0);
    }
    EXPECT_STRNE(a.GetId(), b.GetId());
    // The day of the year is 3 digits, 001 to 366.
    int day = std::stoi(std::string(a.GetId()).substr(2, 3));
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 366);
}

TEST(Game, BreakCounter) {
    EnterFixtureFolder();
    Game g("natives", "t");
    struct {
        int from, after;
    } cases[] = {{1, 2},  {65534, 65535}, {65535, 1},      {0, 1},
                 {-1, 1}, {-3, 1},        {2147483647, 1}, {-2147483647 - 1, 1}};
    for (auto& c : cases) {
        g.breakCounter = c.from;
        g.IncBreakCounter();
        EXPECT_EQ(g.GetBreakCounter(), c.after) << c.from;
    }
    g.breakCounter = 10;
    g.DecBreakCounter(3);
    EXPECT_EQ(g.GetBreakCounter(), 7);
}

TEST(Game, BuildingBringsNumbersIntoRange) {
    EnterFixtureFolder();
    Game g("inside", "t");
    // Nothing to put them into: nothing is made.
    g.InitCard(0, "a", 0, 0, 0);
    g.AddPlayer(0, "p", 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(g.nextCardId, 0);
    EXPECT_EQ(g.GetNbPlayer(), 0);
    for (int i = 0; i < 3; i++)
        g.AddContainer(i, 0, 0, 0, 0, 0, 0, 0, 1);
    g.InitCard(7, "a", 0, 0, 1);
    g.InitCard(-1, "b", 1, 2, 3);
    g.InitCard(0, "c", 1, 2, 3);
    EXPECT_EQ(g.GetContainer(2)->GetNbCard(), 2);
    EXPECT_EQ(g.GetContainer(2)->GetCard(1)->GetId(), 1);
    EXPECT_EQ(g.GetContainer(0)->GetCard(0)->GetId(), 2);
    EXPECT_EQ(g.ruleInit.cardNames, (std::vector<std::string>{"a", "b", "c"}));
    g.AddTeam("A");
    g.AddTeam("B");
    g.AddPlayer(5, "p0", 0, 0, 0, 0, 0, 0, 0, 0);
    g.AddPlayer(0, "p1", 0, 0, 0, 0, 0, 0, 0, 0);
    g.AddPlayer(-2, "p2", 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(g.GetNbPlayer(), 3);
    EXPECT_EQ(g.seats[0].team, 1);
    EXPECT_EQ(g.seats[2].team, 1);
    EXPECT_EQ(g.seats[2].index, 1);
    EXPECT_STREQ(g.GetPlayer(1)->GetName(), "p1");
    EXPECT_EQ(g.GetPlayer(-1), nullptr);
    EXPECT_EQ(g.GetPlayer(3), nullptr);
    EXPECT_EQ(g.GetContainer(3), nullptr);
    EXPECT_EQ(g.GetTeam(2), nullptr);
}

TEST(Game, NewDealResetsTheRuleRecords) {
    Table t;
    ASSERT_EQ(t.Join(0), 0);
    t.Take();
    RuleAction* rule = t.game->GetRuleAction();
    int* fields = &rule->action;
    for (int i = 0; i < 29; i++)
        fields[i] = 77;
    int* aiFields = &t.game->GetRuleAI()->mode;
    for (int i = 0; i < 23; i++)
        aiFields[i] = 77;
    t.game->pendingMoves = 5;
    t.game->NewDeal();
    EXPECT_EQ(t.game->started, 1);
    EXPECT_EQ(t.game->pendingMoves, 0);
    for (int i = 0; i < 29; i++) {
        // The fixture's LOOP writes variable5 with what its op 0 gave: 0.
        int expected = (i == 0) ? 8 : (i >= 3 && i <= 5) ? -1 : 0;
        EXPECT_EQ(fields[i], expected) << "field " << i;
    }
    for (int i = 0; i < 23; i++)
        EXPECT_EQ(aiFields[i], 0) << "field " << i;
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 9002);
    EXPECT_EQ(Joined(got[0]), "0");
}

TEST(Game, JoinSendsTheWholeTable) {
    Table t;
    ASSERT_EQ(t.Join(0), 0);
    std::vector<Received> got = t.Take();
    ASSERT_EQ(got.size(), 6u + 1 + 1 + 32);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(got[i].type, 420) << i;
    EXPECT_EQ(Joined(got[0]), "0,-1,0,0,0,0,0,0,0");
    EXPECT_EQ(Joined(got[5]), "2,-1,0,10,0,5,6,7,0");
    EXPECT_EQ(got[6].type, 421);
    EXPECT_EQ(Joined(got[6]), "Sud,0,500,-800,1,2,3,0,1");
    EXPECT_EQ(got[7].type, 450);
    EXPECT_EQ(Joined(got[7]), "60,90");
    for (int i = 0; i < 32; i++) {
        const Received& card = got[8 + i];
        EXPECT_EQ(card.type, 422);
        EXPECT_EQ(Joined(card), "0," + std::to_string(i) + "," + std::to_string(i / 8) + "," +
                                    std::to_string(i % 8 + 1) + ",carte.png,vieux,0");
    }
    Player* seat0 = t.game->GetPlayer(0);
    EXPECT_EQ(seat0->GetKind(), Player::kHuman);
    EXPECT_STREQ(seat0->GetName(), "Sud"); // not the name the request carried
    EXPECT_NE(seat0->GetSocket(), kInvalidSocket);
    EXPECT_EQ(t.game->GetNbHumanPlayer(), 1);

    // A held seat, and seats that do not exist, are refused with nothing sent.
    int socketBefore = seat0->GetSocket();
    for (int seat : {0, -1, 4}) {
        EXPECT_EQ(t.Join(seat), 1) << seat;
        EXPECT_EQ(t.Take(seat).size(), 0u) << seat;
    }
    EXPECT_EQ(seat0->GetSocket(), socketBefore);

    // Cards carry their current container and order; the card set as set.
    t.Call(kMoveCard, {0, -1, -1, 5, 0, 1});
    ASSERT_EQ(t.Join(1), 0);
    got = t.Take(1);
    ASSERT_EQ(got.size(), 40u);
    EXPECT_EQ(Joined(got[7 + 32]), "5,31,3,8,carte.png,vieux,1");
    EXPECT_EQ(Joined(got[6]), "Est,800,500,0,0,0,0,90,2");

    t.game->PlayerLeave(0);
    EXPECT_EQ(seat0->GetKind(), Player::kComputer);
    EXPECT_EQ(t.game->GetNbHumanPlayer(), 1);
    EXPECT_EQ(t.game->PlayerLeave(9), 1);
}

TEST(Game, NativeTables) {
    EXPECT_EQ(CountNatives(INIT_NATIVES), 12);
    EXPECT_EQ(CountNatives(ACTION_NATIVES), 57);
    EXPECT_EQ(CountNatives(AI_NATIVES), 17);
    EXPECT_EQ(std::string(RULE_ACTION_VARIABLES[28].name), "ruleAction.variable5");
    EXPECT_EQ(RULE_ACTION_VARIABLES[29].kind, kRuleRowEnd);
    EXPECT_EQ(std::string(RULE_AI_VARIABLES[8].name), "ruleAI.resultdialog");
    EXPECT_EQ(RULE_AI_VARIABLES[23].kind, kRuleRowEnd);
    EXPECT_EQ(std::string(RULE_INIT_VARIABLES[0].name), "ruleInit.test");

    EnterFixtureFolder();
    // A native of another program's table is no native of this program: the
    // call does not reach it, whatever else the program does.
    Game outside("outside", "t");
    outside.RunInit();
    EXPECT_EQ(outside.GetNbTeam(), 1);
    EXPECT_EQ(outside.GetNbContainer(), 2);
    EXPECT_EQ(outside.GetContainer(0)->GetNbCard(), 1);
    EXPECT_EQ(outside.maxScore, 0);
    outside.Play();
    currentGame = &outside;
    outside.aiEngine.RunLoop(outside.GetRuleAI());
    EXPECT_EQ(outside.GetNbTeam(), 1);
    EXPECT_EQ(outside.GetNbContainer(), 2);
    EXPECT_EQ(outside.GetContainer(0)->GetNbCard(), 1);
    EXPECT_EQ(outside.GetContainer(1)->GetNbCard(), 0);
    EXPECT_EQ(outside.maxScore, 0);

    // The same calls where they belong compile; a missing AI program leaves a
    // game whose computer seats play nothing.
    Game inside("inside", "t");
    EXPECT_TRUE(inside.initEngine.compiled);
    EXPECT_TRUE(inside.actionEngine.compiled);
    EXPECT_FALSE(inside.aiEngine.compiled);
    inside.RunInit();
    EXPECT_EQ(inside.nextCardId, 0);
    EXPECT_EQ(inside.GetNbPlayer(), 0);
    EXPECT_EQ(inside.Play(), 0);
    EXPECT_EQ(inside.aiEngine.RunLoop(inside.GetRuleAI()), 0);
}

// Every native called with no game running on the thread, and on a game
// without any table, with argument slots that name nothing: a refusal value,
// no crash.
TEST(Game, NativesWithoutATable) {
    EnterFixtureFolder();
    Game empty("inside", "t");
    ScriptValue p[16];
    char text[] = "x";
    for (ScriptValue& v : p)
        v.intValue = -1, v.text = text;
    for (Game* game : {static_cast<Game*>(nullptr), &empty}) {
        for (HostEntry* table : {INIT_NATIVES, ACTION_NATIVES, AI_NATIVES}) {
            for (HostEntry* row = table + 1; row->kind != kHostRowEnd; row++) {
                currentGame = game;
                int r = row->function(p);
                EXPECT_TRUE(r >= -1 && r <= 1) << row->name << " gave " << r;
            }
        }
    }
    currentGame = nullptr;
}

// Every native on a full table with a seated human, all its numbers at one
// extreme value and a long text: an answer in the refusal range, no crash.
TEST(Game, NativesWithExtremeArguments) {
    Table t;
    ASSERT_EQ(t.Join(0), 0);
    std::string longText(4000, 'w');
    for (int value : {-2147483647 - 1, -2, -1, 0, 1, 5, 31, 32, 65535, 2147483647}) {
        ScriptValue p[16];
        for (ScriptValue& v : p)
            v.intValue = value, v.text = &longText[0];
        for (HostEntry* table : {INIT_NATIVES, ACTION_NATIVES, AI_NATIVES}) {
            for (HostEntry* row = table + 1; row->kind != kHostRowEnd; row++) {
                currentGame = t.game.get();
                int r = row->function(p);
                // Counts and ids answer with themselves; the rest refuse or agree.
                bool count = std::string(row->name).find("getNb") != std::string::npos ||
                             std::string(row->name).find("get") != std::string::npos;
                EXPECT_TRUE(count || (r >= -1 && r <= 1)) << row->name << " with " << value << " gave " << r;
            }
        }
        t.Take();
    }
    currentGame = nullptr;
    // The deck is still whole, wherever its cards went.
    int cards = 0;
    for (int c = 0; c < t.game->GetNbContainer(); c++)
        cards += t.game->GetContainer(c)->GetNbCard();
    EXPECT_EQ(cards, t.game->nextCardId);
}

// Two games played at once on two threads act each on its own table.
TEST(Game, CurrentGameIsPerThread) {
    Table a, b;
    auto play = [](Table* t, int player) {
        for (int i = 0; i < 2000; i++)
            t->Call(kAddPlayerScore, {player, 1});
    };
    std::thread first(play, &a, 0), second(play, &b, 1);
    first.join();
    second.join();
    EXPECT_EQ(a.game->GetPlayer(0)->score, 2000);
    EXPECT_EQ(a.game->GetPlayer(1)->score, 0);
    EXPECT_EQ(b.game->GetPlayer(1)->score, 2000);
    EXPECT_EQ(b.game->GetPlayer(0)->score, 0);
}
