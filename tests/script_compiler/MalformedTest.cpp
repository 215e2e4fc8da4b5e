// Broken sources: each gives its diagnostic, and nothing crashes or is
// written outside its record (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <string>

#include "CompilerHarness.h"

namespace {

// Feeds the compiler scripts that are broken or just past a limit, and checks the outcome together
// with the error text. Repeat and Numbered build the oversized sources, Section and LoopBody set
// the piece under test into a script, and CompileFile hands back a record with the engine, the
// errors and the compiled flag. The case table pins the wording of the messages. The two tests
// after it ask for less: an error text that stays bounded, and cut or altered scripts that are
// worked through without a crash.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += piece;
  return out;
}

// Counting starts at 0, so 129 pieces of "int g" run from g0 to g128. The last name is therefore
// the first one over a limit of 128, which is why the messages expected below name [g128] and
// [v128].
std::string Numbered(const char* before, int times, const char* after) {
  std::string out;
  for (int i = 0; i < times; i++) out += before + std::to_string(i) + after;
  return out;
}

struct MalformedCase {
  const char* name;
  std::string source;
  const char* diagnostic;  // a part of the compile-error text
  // Kept apart from the diagnostic because a message does not always mean failure: "case without
  // colon" expects a warning and still a compiled program.
  bool compiles;
};

TEST(Malformed, DiagnosticsAndOutcome) {
  // Declares the names that the broken statements use. Without them a row could also report an
  // unknown operand, as the "unknown name" row does for y, and blur what it is meant to show.
  const std::string globals = "int a;\r\nint x;\r\nint i;\r\nchar* s;\r\n";
  // The limit rows go only a little over, so that the intended check answers and not an earlier
  // one. "encoded text too long" has 2+120+2 = 124 characters of source, well under the 255
  // allowed for a statement, and so gets as far as the limit of 127 on the encoded form.
  // "statement too long" has 2+300+2 = 304 characters and stops at the first of these limits.
  const MalformedCase cases[] = {
      {"unknown parameter type", Section("void play(long a)\r\n{\r\n}\r\n" + std::string("void LOOP()\r\n{\r\n}")),
       "::Erreur definition de la fonction [play]", false},
      {"body never closed", "programAction\r\n{\r\nvoid LOOP()\r\n{\r\nx=1;\r\n", "LOOP::Erreur d'accolade n°", false},
      {"head inside a body", LoopBody("int n=getTurn();"), "Warning ligne n°0 [int n=getTurn();]", false},
      {"if without parentheses", LoopBody("if a>0 x=1;", globals), "Warning ligne n°0 [if a>0 x=1;]", false},
      {"while without parentheses", LoopBody("while a x=1;", globals), "Warning ligne n°0 [while a x=1;]", false},
      {"for header cut short", LoopBody("for (i=0) x=1;", globals), "Warning ligne n°0 [for (i=0) x=1;]", false},
      {"for without a step", LoopBody("for (i=0;i<3;i+=1) x=1;", globals), "for without ++ or --", false},
      {"else without if", LoopBody("x=1;\r\nelse x=2;", globals), "Warning ligne n°3 [else x=2;] no if matching else",
       false},
      {"switch without parentheses", LoopBody("switch x\r\nx=1;", globals), "Warning ligne n°0 [switchx] bad argument",
       true},
      {"case without colon", LoopBody("switch (x) {\r\ncase 3\r\n}", globals), "Warning ligne n°2 [case 3] syntax error",
       true},
      {"struct type inside a body", LoopBody("struct card\r\nx=1;", globals), "", false},
      {"unknown struct type", Section("struct nothing z;\r\nvoid LOOP()\r\n{\r\n}"), "unknown struct type [nothing]",
       false},
      {"too many globals", Section(Numbered("int g", 129, ";\r\n") + "void LOOP()\r\n{\r\n}"),
       "too many globals (at most 128): [g128]", false},
      {"too many locals", LoopBody(Numbered("int v", 129, ";\r\n")), "too many locals (at most 128): [v128]", false},
      {"too many functions", Section(Numbered("void f", 130, "()\r\n{\r\n}\r\n") + "void LOOP()\r\n{\r\n}"),
       "more than 128 functions", false},
      {"too many parameters", Section("void p(" + Numbered("int a", 17, ",") + "int z)\r\n{\r\n}\r\nvoid LOOP()\r\n{\r\n}"),
       "more than 16 parameters", false},
      {"too many statements", LoopBody(Repeat("x=1;\r\n", 1025), globals), "more than 1024 statements", false},
      {"too many open blocks", LoopBody(Repeat("if (a) {\r\n", 32) + Repeat("}\r\n", 32), globals),
       "more than 31 open blocks", false},
      {"too many struct types",
       Section(Numbered("struct t", 15, "\r\n{\r\nint m;\r\n};\r\n") + "void LOOP()\r\n{\r\n}"), "more than 16 struct types",
       false},
      {"section line too long", Section("int " + std::string(300, 'n') + ";\r\nvoid LOOP()\r\n{\r\n}"),
       "line longer than 255 characters", false},
      {"statement too long", LoopBody("x=" + Repeat("1+", 150) + "1;", globals), "statement longer than 255", false},
      {"encoded text too long", LoopBody("x=" + Repeat("a+", 60) + "a;", globals), "encoded text longer than 127",
       false},
      {"initialiser longer than the array", Section("int t[2]={1,2,3};\r\nvoid LOOP()\r\n{\r\n}"),
       "more initial values than the 2 elements of [t]", false},
      {"local initialiser longer than the array", LoopBody("int t[2]={1,2,3};"), "more initial values", false},
      {"vector initialiser too long", Section("vector v={1,2,3,4};\r\nvoid LOOP()\r\n{\r\n}"),
       "more than three initial values", false},
      {"unbalanced parenthesis", LoopBody("x=(a+1));", globals), "unbalanced brackets in [(a+1))]", false},
      {"unbalanced bracket", LoopBody("x=a[1;", globals), "unbalanced brackets", false},
      {"open parenthesis to the end", LoopBody("x=(a+1;\r\ny=2;", globals), "unbalanced brackets", false},
      {"text assigned without malloc", LoopBody("s=\"abc\";", globals), "assigned only malloc(n)", false},
      {"struct member line too long",
       Section("struct t\r\n{\r\nint " + std::string(300, 'm') + ";\r\n};\r\nvoid LOOP()\r\n{\r\n}"),
       "line longer than 255 characters in struct t", false},
      {"struct with too many members", Section("struct t\r\n{\r\n" + Numbered("int m", 129, ";\r\n") +
                                                 "};\r\nvoid LOOP()\r\n{\r\n}"),
       "struct t has more than 128 members", false},
      {"struct block cut by a blank line", Section("struct t\r\n{\r\nint m;\r\n\r\nint n;\r\n};\r\nvoid LOOP()\r\n{\r\n}"),
       "struct t ends at a member line without ';'", false},
      {"definition without its semicolon", Section("void LOOP()\r\n{\r\n}\r\nint n=3\r\n"),
       "definition without ';'", false},
      {"statement read as a definition", LoopBody("int x;\r\nx+=points(1);"),
       "Warning ligne n°1 [x+=points(1);] read as a definition: nothing defined", true},
      {"unknown name", LoopBody("int x;\r\nx=y+1;"), "unknown operand [y]", true},
      {"no LOOP", Section("void OPEN()\r\n{\r\n}"), "", false},
      {"empty file", "", "", false},
      {"section without its brace", "programAction\r\nvoid LOOP()\r\n", "", false},
      {"huge array", Section("int big[999999999];\r\nvoid LOOP()\r\n{\r\n}"), "array of more than", false},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = CompileFile(c.source);
    EXPECT_EQ(r->compiled, c.compiles) << r->errors;
    // Only a part has to match, so other messages may stand before or after the expected one. A
    // change of wording in the compiler shows up here.
    EXPECT_NE(r->errors.find(c.diagnostic), std::string::npos) << r->errors;
    // A failed engine runs nothing.
    if (!r->compiled) {
      // The null rule block is part of the check: a failed engine has to return 0 without needing
      // one.
      EXPECT_EQ(r->engine.RunLoop(nullptr), 0);
    }
  }
}

TEST(Malformed, TheErrorTextNeverOverflows) {
  // Hundreds of dropped statements, each with its warning.
  auto r = CompileFile(LoopBody("int x;\r\n" + Repeat("case 1\r\n", 600)));
  // An upper bound on the text that 600 warnings leave behind, whatever their number.
  EXPECT_LT(r->errors.size(), kCompileErrorTextSize * 2);
  // Shows that the warnings were really raised; a compiler that dropped the statements silently
  // would pass the size check alone. The count is not a member of the record, so it is read before
  // any other compile.
  EXPECT_GT(CompileErrorCount(), 100);
}

TEST(Malformed, RandomTextDoesNotCrash) {
  // Every cut of a valid script is read and compiled without harm.
  std::string full = LoopBody(
      "int i;\r\nfor (i=0;i<3;i++) {\r\nif (i==1) { x=f(i); } else x=2;\r\nswitch (i) {\r\ncase 1:\r\nbreak;\r\n}\r\n}"
      "\r\nwhile (x>0) x--;\r\nreturn x;",
      "int x;\r\nint f(int a)\r\n{\r\nreturn a*2;\r\n}\r\n");
  // The step of 3 keeps the run short but can miss the full length, which is compiled on its own
  // after the loop.
  for (size_t cut = 0; cut <= full.size(); cut += 3) {
    auto r = CompileFile(full.substr(0, cut));
    (void)r;
  }
  // Also proves that the script is valid. If it were not, the cuts above and the changes below
  // might all stop at the same early error and test little.
  auto r = CompileFile(full);
  EXPECT_TRUE(r->compiled) << r->errors;

  // And every one of many single-character changes of it. (Not run: a
  // changed loop may never end.)
  const char alphabet[] = "(){}[];=+-*/%&|<>!\"#:,.\r\n \tifor0123vxa\x80\xff";
  // A fixed seed gives the same 400 variants in every run, so a round that fails can be repeated.
  uint32_t seed = 12345;
  // A linear congruential generator that relies on unsigned wrap at 32 bits. The low 8 bits are
  // dropped because they repeat after short periods, which leaves 24 bits: the first call turns
  // 12345 into 3554416254 and returns 13884438.
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xffffff;
  };
  for (int round = 0; round < 400; round++) {
    std::string mutated = full;
    // The -1 leaves out the closing NUL of the alphabet, so none is written into the script, and
    // the length never changes. Both calls advance the same seed; since C++17 the right side is
    // evaluated first, so the character is drawn before its position. Positions may coincide, so a
    // round changes three characters at most.
    for (int k = 0; k < 3; k++) mutated[next() % mutated.size()] = alphabet[next() % (sizeof alphabet - 1)];
    auto m = CompileFile(mutated);
    (void)m;
  }
}

}  // namespace
