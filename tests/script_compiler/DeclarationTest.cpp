// Program sections: struct types, globals with their initial values, locals,
// function heads, parameters and the natives of the host table.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "CompilerHarness.h"

namespace {

// Compile fails for a program with no LOOP function, so sections that test only declarations end
// with this one.
const char* const kEmptyLoop = "void LOOP()\r\n{\r\n}\r\n";

TEST(Declarations, NewEngineHasTheBuiltInStructTypes) {
  ScriptEngine engine;
  EXPECT_EQ(engine.structTypeCount, 2);
  const ScriptStructType& vector = engine.structTypes[0];
  EXPECT_STREQ(vector.name, "vector");
  EXPECT_EQ(vector.memberCount, 3);
  EXPECT_EQ(vector.size, 12);
  EXPECT_EQ(vector.FindMember("z"), 2);
  // Offsets count four-byte elements while size counts bytes: z is the third float, so its offset
  // is 2 and the whole vector takes 3 * 4 = 12.
  EXPECT_EQ(vector.memberOffsets[2], 2);
  const ScriptStructType& matrix = engine.structTypes[1];
  EXPECT_STREQ(matrix.name, "matrix");
  EXPECT_EQ(matrix.size, 64);
  EXPECT_EQ(matrix.FindMember("a11"), 0);
  EXPECT_EQ(matrix.FindMember("a44"), 15);
  EXPECT_EQ(matrix.memberOffsets[15], 15);
}

TEST(Declarations, FunctionListAndIndexes) {
  ScriptEngine engine;
  ScriptFunction* first = engine.AddFunction("one");
  engine.AddFunction("two");
  ScriptFunction* third = engine.AddFunction("three");
  EXPECT_EQ(first->listHead, first);
  EXPECT_EQ(engine.IndexOfFunction("three"), 2);
  EXPECT_EQ(engine.FunctionAt(2), third);
}

TEST(Declarations, GlobalsAndTheirInitialValues) {
  auto r = CompileFile(Section(
      "int n=3;\r\n"
      "int k = 3;\r\n"
      "float t[4]={1.5,2,\r\n3,4};\r\n"
      "int u[3]={7,8,9};\r\n"
      "char* s=\"ab cd\";\r\n"
      "vector v={1,2};\r\n"
      "matrix m;\r\n"
      "float g=-2.25; # a comment\r\n"
      "vector arr[3];\r\n" +
      std::string(kEmptyLoop)));
  ASSERT_TRUE(r->compiled) << r->errors;
  ScriptEngine& e = r->engine;
  ASSERT_EQ(e.globalCount, 9);
  const ScriptValue* g = e.globals;
  EXPECT_STREQ(g[0].name, "n");
  EXPECT_EQ(g[0].kind, VALUE_INT);
  EXPECT_EQ(g[0].intValue, 3);
  EXPECT_STREQ(g[1].name, "");  // a blank before '=' leaves the name empty
  // The value is still read when the name is lost, so the global keeps its slot and the later
  // indexes do not move.
  EXPECT_EQ(g[1].intValue, 3);
  EXPECT_EQ(g[2].kind, VALUE_FLOAT_ARRAY);
  EXPECT_EQ(g[2].count, 4);
  EXPECT_FLOAT_EQ(g[2].floatStorage[0], 1.5f);
  EXPECT_FLOAT_EQ(g[2].floatStorage[3], 4.0f);
  EXPECT_EQ(g[3].kind, VALUE_INT_ARRAY);
  EXPECT_EQ(g[3].intStorage[2], 9);
  EXPECT_EQ(g[4].kind, VALUE_TEXT);
  EXPECT_STREQ(g[4].text, "ab cd");
  EXPECT_EQ(g[5].kind, VALUE_STRUCT);
  EXPECT_EQ(g[5].structType, 0);
  EXPECT_FLOAT_EQ(g[5].floatStorage[0], 1.0f);
  EXPECT_FLOAT_EQ(g[5].floatStorage[1], 2.0f);
  EXPECT_FLOAT_EQ(g[5].floatStorage[2], 0.0f);
  EXPECT_EQ(g[6].structType, 1);
  // count is the number of structs, not of floats, so the bytes are count * size: 1 * 64 here and
  // 3 * 12 = 36 for arr.
  EXPECT_EQ(g[6].count * e.structTypes[1].size, 64);
  EXPECT_STREQ(g[7].name, "g");
  EXPECT_FLOAT_EQ(g[7].floatValue, -2.25f);
  EXPECT_EQ(g[8].count * e.structTypes[0].size, 36);
}

TEST(Declarations, StructTypesAndStructVariables) {
  auto r = CompileFile(Section(
      "struct card\r\n{\r\nint group;\r\nfloat weights[3];\r\nint x ;\r\n};\r\n"
      "struct card hand[3];\r\n"
      "struct card one;\r\n" +
      std::string(kEmptyLoop)));
  ASSERT_TRUE(r->compiled) << r->errors;
  ScriptEngine& e = r->engine;
  ASSERT_EQ(e.structTypeCount, 3);
  const ScriptStructType& card = e.structTypes[2];
  EXPECT_STREQ(card.name, "card");
  ASSERT_EQ(card.memberCount, 3);
  EXPECT_STREQ(card.memberNames[0], "group");
  EXPECT_EQ(card.memberKinds[1], VALUE_FLOAT_ARRAY);
  EXPECT_EQ(card.memberOffsets[1], 1);
  // weights starts after the one element of group and takes three, so the next member is at 1 + 3
  // = 4 and the struct has (1 + 3 + 1) * 4 = 20 bytes.
  EXPECT_EQ(card.memberOffsets[2], 4);
  EXPECT_STREQ(card.memberNames[2], "");  // a blank before ';'
  EXPECT_EQ(card.size, 20);
  ASSERT_EQ(e.globalCount, 2);
  EXPECT_STREQ(e.globals[0].name, "hand");
  EXPECT_EQ(e.globals[0].structType, 2);
  EXPECT_EQ(e.globals[0].count, 3);
  EXPECT_STREQ(e.globals[1].name, "one");
  EXPECT_EQ(e.globals[1].count, 1);
}

TEST(Declarations, FunctionHeadsAndParameters) {
  auto r = CompileFile(Section(
      "void play(int a, float b)\r\n{\r\n}\r\n"
      "int named(char* text, vector v, matrix m)\r\n{\r\n}\r\n"
      "void myLOOP()\r\n{\r\n}\r\n"
      "void OPEN()\r\n{\r\n}\r\n"));
  ASSERT_TRUE(r->compiled) << r->errors;
  ScriptEngine& e = r->engine;
  // No function here is called exactly LOOP: myLOOP is taken for it, so the name is not compared
  // as a whole.
  ASSERT_NE(e.loopFunction, nullptr);
  ASSERT_NE(e.openFunction, nullptr);
  EXPECT_EQ(e.closeFunction, nullptr);
  ScriptFunction* play = e.FunctionAt(0);
  ASSERT_NE(play, nullptr);
  EXPECT_STREQ(play->name, "play");
  ASSERT_EQ(play->parameterCount, 2);
  EXPECT_STREQ(play->parameters[0].name, "a");
  EXPECT_EQ(play->parameters[0].kind, VALUE_INT);
  EXPECT_EQ(play->parameters[1].kind, VALUE_FLOAT);
  ScriptFunction* named = e.FunctionAt(1);
  ASSERT_EQ(named->parameterCount, 3);
  EXPECT_EQ(named->parameters[0].kind, VALUE_TEXT);
  EXPECT_EQ(named->parameters[1].structType, 0);
  EXPECT_EQ(named->parameters[2].structType, 1);
  // Then the three natives, in the host table's order.
  EXPECT_EQ(e.FunctionCount(), 5);
  // play and named take indexes 0 and 1; myLOOP and OPEN are held apart from the list, so the
  // natives start at 2 and the count is 2 + 3 = 5.
  EXPECT_EQ(e.IndexOfFunction("getNbCard"), 2);
  EXPECT_EQ(e.IndexOfFunction("moveCard"), 4);
  ScriptFunction* move = e.FunctionAt(4);
  EXPECT_EQ(move->native, 1);
  EXPECT_EQ(move->parameterCount, 3);
  EXPECT_EQ(move->nativeFunction, &NativeEcho);
  EXPECT_EQ(e.FunctionAt(3)->parameters[0].kind, VALUE_TEXT);
}

TEST(Declarations, LocalsWithInitialData) {
  auto r = CompileFile(Section(
      "void LOOP()\r\n{\r\nint n=4;\r\nfloat t[3]={1,2,3};\r\nint few[4]={5,6};\r\nchar* s;\r\nstruct card\r\n}\r\n"));
  // A struct definition inside a body fails it at its end.
  EXPECT_FALSE(r->compiled);
  r = CompileFile(Section("void LOOP()\r\n{\r\nint n=4;\r\nfloat t[3]={1,2,3};\r\nint few[4]={5,6};\r\nchar* s;\r\n}\r\n"));
  ASSERT_TRUE(r->compiled) << r->errors;
  const ScriptFunction* f = r->engine.loopFunction;
  ASSERT_EQ(f->localCount, 4);
  // Initial values are kept with the local and make no statements, so a body of declarations alone
  // has none.
  EXPECT_EQ(f->statementCount, 0);
  EXPECT_EQ(f->locals[0].initialInt, 4);
  // The size is in bytes, 3 * 4 = 12, and the data is untyped, so it has to be read as the local's
  // own element type.
  EXPECT_EQ(f->locals[1].initialDataSize, 12);
  EXPECT_FLOAT_EQ(static_cast<const float*>(f->locals[1].initialData)[2], 3.0f);
  EXPECT_EQ(f->locals[2].initialDataSize, 8);  // only the elements read
  EXPECT_EQ(f->locals[3].kind, VALUE_TEXT);
}

TEST(Declarations, CompileNeedsLoop) {
  auto r = CompileFile(Section("void OPEN()\r\n{\r\n}\r\n"));
  EXPECT_FALSE(r->compiled);
  EXPECT_EQ(r->engine.RunOpen(nullptr), 0);  // nothing of it runs
  r = CompileFile("no section keyword here\r\n");
  EXPECT_FALSE(r->compiled);
  EXPECT_EQ(r->engine.FunctionCount(), 3);  // only the natives
}

TEST(Declarations, SectionKeywordsAndComments) {
  // "prog" is also a prefix of "programAI", so both rows can fit the same line; both are program
  // sections, so the outcome does not depend on which one is taken. The row with a null keyword
  // ends the table.
  const SectionTableRow table[] = {{kSectionProgram, "prog", {0, 0, 0, 0}},
                                   {kSectionProgram, "programAI", {0, 0, 0, 0}},
                                   {0, nullptr, {0, 0, 0, 0}}};
  // A keyword counts anywhere in its line, even inside a longer word, but not within a '#'
  // comment. A line holding only '#' also hides the section after it, while one with text after
  // the '#' does not.
  const struct {
    const char* text;
    bool found;
  } cases[] = {
      {"xxprogramAIyy\r\n{\r\nvoid LOOP()\r\n{\r\n}\r\n}\r\n", true},
      {"# programAI in a comment\r\nnothing\r\n", false},
      {"#\r\nprogramAI\r\n{\r\nvoid LOOP()\r\n{\r\n}\r\n}\r\n", false},
      {"# a comment\r\nprogramAI\r\n{\r\nvoid LOOP()\r\n{\r\n}\r\n}\r\n", true},
      {"  \r\n  programAI{\r\n{\r\nvoid LOOP()\r\n{\r\n}\r\n}\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptEngine engine;
    TextStream stream;
    stream.OpenText(c.text, strlen(c.text));
    // The reader takes no engine argument and fills currentEngine, so it is set just for the call
    // and cleared before this iteration's engine is destroyed.
    currentEngine = &engine;
    ReadScriptSectionsFromStream(table, stream);
    currentEngine = nullptr;
    // loopFunction is already set by reading the section; Compile is not called here.
    EXPECT_EQ(engine.loopFunction != nullptr, c.found);
  }
}

TEST(Declarations, TwoThreadsCompileAtOnce) {
  // The pool, the scanning areas, the error text and the current engine are
  // each thread's own: two games can be built at the same time.
  auto build = [](const std::string& source, const std::string& expected, bool* same) {
    *same = true;
    for (int i = 0; i < 40; i++) {
      auto r = CompileFile(source);
      // Anything leaking in from the other thread would show up as a failed compile or as
      // statement kinds that differ from this source's own.
      if (!r->compiled || Kinds(r->engine.loopFunction) != expected) *same = false;
    }
  };
  std::string first = LoopBody("int a;\r\nif (a>0) a=1; else a=2;");
  std::string second = LoopBody("int b;\r\nwhile (b<3) b++;\r\nreturn b;");
  // One flag per thread, read only after both joins, so no lock is needed.
  bool same1 = false, same2 = false;
  // Targets are statement indexes: IF at 0 jumps to 3, the first statement after ELSE, and ELSE at
  // 2 jumps to 5, one past the FIN.
  std::thread t1(build, first, "IF>3 OP ELSE>5 OP FIN", &same1);
  std::thread t2(build, second, "WH>3 OP EWH RET", &same2);
  t1.join();
  t2.join();
  EXPECT_TRUE(same1);
  EXPECT_TRUE(same2);
}

}  // namespace
