// The script records one open game holds: its three programs compiled
// against the server's native tables. Each native row makes a function of
// its program, so a function record that carried its full statement and
// local tables made every game cost about 10 MB; the server is meant to hold
// an open game in well under 1 MB.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "server/game/Game.h"
#include "tests/server_play/GameFolder.h"
#include "server/game/NativeTables.h"

namespace {

size_t HeldBytes(const ScriptFunction& f) {
  return sizeof f + f.statements.Bytes() + f.statementLines.Bytes() + f.locals.Bytes();
}

size_t HeldBytes(const ScriptEngine& e) {
  size_t bytes = e.globals.Bytes();
  for (const ScriptFunction* f = e.functionList; f; f = f->next) bytes += HeldBytes(*f);
  for (const ScriptFunction* f : {e.loopFunction, e.openFunction, e.closeFunction}) {
    if (f) bytes += HeldBytes(*f);
  }
  for (int i = 0; i < e.structTypeCount; i++) {
    const ScriptStructType& t = e.structTypes[i];
    bytes += t.memberKinds.Bytes() + t.memberNames.Bytes() + t.memberOffsets.Bytes() + t.memberElements.Bytes();
  }
  return bytes;
}

class GameFootprint : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = EnterGameFolder("testplis");
    ASSERT_FALSE(folder.empty());
  }
  static void TearDownTestSuite() { LeaveGameFolder(folder); }
  static std::string folder;
};

std::string GameFootprint::folder;

TEST_F(GameFootprint, NativesHoldOnlyTheirRecords) {
  std::unique_ptr<Game> game(Game::Create("testplis", "fr", {"testplis"}));
  ASSERT_TRUE(game);
  struct Program {
    const ScriptEngine* engine;
    const HostEntry* natives;
  };
  const Program programs[] = {{&game->initEngine, INIT_NATIVES},
                              {&game->actionEngine, ACTION_NATIVES},
                              {&game->aiEngine, AI_NATIVES}};
  for (const Program& p : programs) {
    ASSERT_TRUE(p.engine->compiled);
    int natives = 0;
    for (const ScriptFunction* f = p.engine->functionList; f; f = f->next) {
      if (!f->native) continue;
      natives++;
      EXPECT_EQ(HeldBytes(*f), sizeof *f) << f->name;
    }
    EXPECT_EQ(natives, CountNatives(p.natives));
  }
}

TEST_F(GameFootprint, OpenGameScriptsStayUnderABound) {
  std::unique_ptr<Game> game(Game::Create("testplis", "fr", {"testplis"}));
  ASSERT_TRUE(game);
  game->RunInit();
  size_t bytes = HeldBytes(game->initEngine) + HeldBytes(game->actionEngine) + HeldBytes(game->aiEngine);
  // About 90 native functions and a dozen script functions: a few hundred
  // bytes of tables each beyond the records themselves.
  int functions = game->initEngine.FunctionCount() + game->actionEngine.FunctionCount() +
                  game->aiEngine.FunctionCount();
  RecordProperty("scriptBytes", static_cast<int>(bytes));
  RecordProperty("functions", functions);
  EXPECT_LT(bytes, static_cast<size_t>(functions + 9) * (sizeof(ScriptFunction) + 512));
  EXPECT_LT(bytes, 256u * 1024u);
}

}  // namespace
