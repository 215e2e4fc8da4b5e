// What a compiled program holds: a function's statements, their lines and
// its locals take the room its body uses, a native takes none, and the
// engine's globals take what the section defines. Every game compiles three
// programs against about a hundred natives, so records of the full limits
// made each game cost megabytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "CompilerHarness.h"

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += piece;
  return out;
}

std::string Numbered(const char* before, int times, const char* after) {
  std::string out;
  for (int i = 0; i < times; i++) out += before + std::to_string(i) + after;
  return out;
}

// The bytes a function record holds, its own and its tables'.
size_t HeldBytes(const ScriptFunction& f) {
  return sizeof f + f.statements.Bytes() + f.statementLines.Bytes() + f.locals.Bytes();
}

struct FootprintCase {
  const char* name;
  std::string source;
  int statements;  // of LOOP
  int locals;      // of LOOP
  int globals;
};

TEST(Footprint, TablesHoldWhatTheProgramUses) {
  const FootprintCase cases[] = {
      {"empty body", LoopBody(""), 0, 0, 0},
      {"a few statements and locals",
       LoopBody("int i;\r\nfloat f;\r\nchar* t;\r\ni=1;\r\nf=2;\r\nif (i>0) i=2;\r\nreturn i;"), 6, 3, 0},
      {"an else rewrites the end of its if",
       LoopBody("if (a>0) x=1; else x=2;\r\nif (a>1) { x=3; } else { x=4; }", "int a;\r\nint x;\r\n"), 10, 0, 2},
      {"statements up to the limit", LoopBody(Repeat("x=1;\r\n", kMaxStatements), "int x;\r\n"), kMaxStatements,
       0, 1},
      {"locals up to the most a script can name", LoopBody(Numbered("int v", kMaxEncodedIndex + 1, ";\r\n")), 0,
       kMaxEncodedIndex + 1, 0},
      {"globals of every kind",
       Section("int a;\r\nfloat b[4];\r\nchar* s = \"x\";\r\nvector v;\r\nstruct card\r\n{\r\nint group;\r\n}\r\n"
               "struct card hand[3];\r\nvoid LOOP()\r\n{\r\nstruct card c;\r\nvector w;\r\n}"),
       0, 2, 5},
  };
  for (const FootprintCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = CompileFile(c.source);
    ASSERT_TRUE(r->compiled) << r->errors;
    const ScriptEngine& e = r->engine;
    const ScriptFunction* loop = e.loopFunction;
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->statementCount, c.statements);
    EXPECT_EQ(loop->statements.Capacity(), c.statements);
    EXPECT_EQ(loop->statementLines.Capacity(), c.statements);
    EXPECT_EQ(loop->localCount, c.locals);
    EXPECT_EQ(loop->locals.Capacity(), c.locals);
    EXPECT_EQ(e.globalCount, c.globals);
    EXPECT_EQ(e.globals.Capacity(), c.globals);
    // The three natives of the host table hold nothing but their record.
    int natives = 0;
    for (const ScriptFunction* f = e.functionList; f; f = f->next) {
      if (!f->native) continue;
      natives++;
      EXPECT_EQ(HeldBytes(*f), sizeof *f) << f->name;
    }
    EXPECT_EQ(natives, 3);
  }
}

// A record without fixed statement or local tables: its parameters (the
// argument array a native receives) are most of it.
TEST(Footprint, RecordsStaySmall) {
  EXPECT_LT(sizeof(ScriptFunction), sizeof(ScriptValue) * kMaxParameters + 512);
  EXPECT_LT(sizeof(ScriptEngine), 4096u);
}

// A program compiled against a hundred natives, as a game's programs are:
// the functions, their tables and the globals stay far under the megabytes
// that full tables took.
TEST(Footprint, ProgramAgainstManyNatives) {
  std::vector<std::string> prototypes;
  std::vector<HostEntry> hosts{{kHostRowEnd, nullptr, nullptr, nullptr, nullptr}};
  for (int i = 0; i < 100; i++) prototypes.push_back("int native" + std::to_string(i) + "(int a, char* b)");
  for (const std::string& p : prototypes) hosts.push_back({kHostRowNative, p.c_str(), nullptr, nullptr, NativeEcho});
  hosts.push_back({kHostRowEnd, nullptr, nullptr, nullptr, nullptr});
  auto r = CompileFile(Section("int turn;\r\nint scores[8];\r\n"
                               "int count(int n)\r\n{\r\nint i;\r\nint s;\r\nfor (i=0;i<n;i++) s+=scores[i];\r\n"
                               "return s;\r\n}\r\n"
                               "void LOOP()\r\n{\r\nturn++;\r\nif (count(8)>10) native3(1,\"x\");\r\n}"),
                       hosts.data());
  ASSERT_TRUE(r->compiled) << r->errors;
  const ScriptEngine& e = r->engine;
  ASSERT_EQ(e.FunctionCount(), 101);
  size_t bytes = sizeof e + e.globals.Bytes() + HeldBytes(*e.loopFunction);
  for (const ScriptFunction* f = e.functionList; f; f = f->next) bytes += HeldBytes(*f);
  EXPECT_LT(bytes, 101 * (sizeof(ScriptFunction) + 256) + 8192);
  EXPECT_EQ(e.globals.Bytes(), 2 * sizeof(ScriptValue));
}

}  // namespace
