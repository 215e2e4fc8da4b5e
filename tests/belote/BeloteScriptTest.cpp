// The shipped game script itself: its three programs compile without a
// diagnostic, and its Init program builds the table the game relies on, with
// the card names of the table shared with the asset tools.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/game/Card.h"
#include "server/game/Container.h"
#include "server/game/Game.h"
#include "server/game/NativeTables.h"
#include "server/script/ScriptDiagnostics.h"
#include "server/script/ScriptEngine.h"
#include "server/script/TextStream.h"

namespace {

const std::string kScript = std::string(MELVORN_SOURCE_DIR) + "/runtime/games/fr/belote.pl";
const std::string kCardNames = std::string(MELVORN_SOURCE_DIR) + "/tools/cards/card_names.txt";

// Reads the file in binary so the compiler gets its bytes unchanged. A file that cannot be opened
// gives an empty string, which the caller must check.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CardName {
    int group;
    int value;
    std::string name;
};

// Keeps the order of the lines, because a name's position in the result is later used as the card
// id. Blank lines, lines starting with # and lines lacking a field are skipped silently, so only
// the caller's count of 32 reveals a damaged or absent file.
std::vector<CardName> ReadCardNames() {
    std::vector<CardName> names;
    std::ifstream in(kCardNames);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        CardName c;
        // The name is read up to the next whitespace, so it has to be a single word.
        if (fields >> c.group >> c.value >> c.name) names.push_back(c);
    }
    return names;
}

TEST(BeloteScript, EveryProgramCompilesWithoutDiagnostics) {
    // Pairs a section keyword with the native functions and rule variables its program is compiled
    // against.
    struct Program {
        const char* keyword;
        HostEntry* natives;
        RuleVariableEntry* rules;
    } programs[] = {
        {"programInit", INIT_NATIVES, RULE_INIT_VARIABLES},
        {"programAction", ACTION_NATIVES, RULE_ACTION_VARIABLES},
        {"programAI", AI_NATIVES, RULE_AI_VARIABLES},
    };
    std::string text = ReadAll(kScript);
    ASSERT_FALSE(text.empty()) << kScript;
    for (const Program& p : programs) {
        // A new engine for each program keeps one compilation from lending definitions to the
        // next.
        ScriptEngine engine;
        // The row with a null keyword ends the table.
        SectionTableRow table[] = {{kSectionProgram, p.keyword, {}}, {0, nullptr, {}}};
        TextStream stream;
        stream.OpenText(text.data(), text.size());
        // The section reader is not handed the engine, so this global must point to it before the
        // call. It is reset before the checks, since an ASSERT that fails leaves the test at once
        // and the engine is local to the loop.
        currentEngine = &engine;
        ReadScriptSectionsFromStream(table, stream);
        engine.Prepare(0);
        bool compiled = engine.Compile(p.natives, p.rules);
        engine.Prepare(1);
        currentEngine = nullptr;
        EXPECT_TRUE(compiled) << p.keyword;
        EXPECT_EQ(0, CompileErrorCount()) << p.keyword << ":\n" << GetCompileErrors();
        ASSERT_NE(nullptr, engine.loopFunction) << p.keyword;
        engine.Clear();
    }
}

TEST(BeloteScript, InitBuildsTheTableWithTheSharedCardNames) {
    std::vector<CardName> names = ReadCardNames();
    ASSERT_EQ(32u, names.size());
    Game game("belote", "fr");
    game.RunInit();
    ASSERT_EQ(9, game.GetNbContainer());
    ASSERT_EQ(4, game.GetNbPlayer());
    ASSERT_EQ(2, game.GetNbTeam());
    for (int seat = 0; seat < 4; ++seat) {
        // Container 0 is the deck, so the hand of seat 0 is container 1 and that of seat 3 is
        // container 4.
        Container* hand = game.GetContainer(1 + seat);
        EXPECT_EQ(1, hand->GetType()) << "seat " << seat;
        EXPECT_EQ(seat, hand->GetPlayer());
    }
    const std::vector<std::string>& made = game.GetRuleInit()->cardNames;
    // Equal sizes are required before the loop below indexes both lists with the same id.
    ASSERT_EQ(names.size(), made.size());
    Container* deck = game.GetContainer(0);
    ASSERT_EQ(32, deck->GetNbCard());
    for (int id = 0; id < 32; ++id) {
        EXPECT_EQ(names[id].name, made[id]) << "card " << id;
        Card* card = deck->GetCardById(id);
        ASSERT_NE(nullptr, card);
        EXPECT_EQ(names[id].group, card->GetGroup()) << names[id].name;
        EXPECT_EQ(names[id].value, card->GetValue()) << names[id].name;
    }
    for (int dialog = 1; dialog <= 5; ++dialog) EXPECT_NE(nullptr, game.FindDialog(dialog));
}

}  // namespace
