// Function bodies and the statement records they compile into, with the
// jump targets of nested blocks.
#include <gtest/gtest.h>

#include "CompilerHarness.h"

namespace {

// Compiles short bodies inside LOOP and compares the records that come out: first their kinds and
// jump targets as one string, then the texts, trees and line numbers of single records. The order
// of these globals is part of the expected values, since encoded names carry the index: x is G<2>,
// y G<3>, n G<5>, i G<6> and v G<7>. A new global belongs at the end, and the count checked in the
// last test changes with it.
const char* const kGlobals = "int a;\r\nint b;\r\nint x;\r\nint y;\r\nint z;\r\nint n;\r\nint i;\r\nint v;\r\n";

// The number after '>' is the index of the record to jump to. In "IF>3 OP ELSE>5 OP FIN" a false
// condition goes to 3, the first record of the else branch, and the ELSE reached after the first
// branch goes to 5, just past the FIN.
struct BodyCase {
  const char* body;
  const char* kinds;
};

TEST(Statements, KindsAndJumpTargets) {
  const BodyCase cases[] = {
      {"if (a>0) x=1; else x=2;", "IF>3 OP ELSE>5 OP FIN"},
      {"if (a) x=1; else if (b) y=2; else z=3;", "IF>3 OP ELSE>9 IF>6 OP ELSE>8 OP FIN FIN"},
      {"if (a) if (b) x=1; else y=2;", "IF>7 IF>4 OP ELSE>6 OP FIN FIN"},
      {"for (i=0;i<4;i++)\r\n{\r\nx+=i;\r\n}", "FOR>3 OP NEXT"},
      {"for (i=3;i>0;i--) x+=i;", "FOR>3 OP NEXT"},
      {"while (n>0) n--;", "WH>3 OP EWH"},
      {"if (a) {\r\nwhile (b) {\r\nx=1;\r\n} }", "IF>5 WH>4 OP EWH FIN"},
      {"if (a) {\r\nx=1;\r\n} else {\r\ny=2;\r\n}", "IF>3 OP ELSE>5 OP FIN"},
      {"if (a) {\r\nx=1;\r\n} else if (b) {\r\ny=2;\r\n}", "IF>3 OP ELSE>5 OP FIN"},
      {"if (a) break; x=1;", "IF>4 BRK OP FIN"},
      {"while (n>0) {\r\nif (n==2) break;\r\nn--;\r\n}", "WH>6 IF>5 BRK OP FIN EWH"},
      {"switch (v) {\r\ncase 3: x=1;\r\nbreak;\r\ncase 4:\r\ny=2;\r\n}", "SW CASE BRK CASE OP ESW"},
      {"for (i=0;i<3;i++) {\r\nswitch (i) {\r\ncase 1:\r\nbreak;\r\n}\r\n}", "FOR>6 SW CASE BRK ESW NEXT"},
      {"while (a) while (b) x++;", "WH>5 WH>4 OP EWH EWH"},
      {"return x + 1;", "RET"},
      {"return;", "RET"},
      {"hint=1;", ""},
      {"if (a) return 1;\r\nx=2;", "IF>3 RET FIN OP"},
      {"while (a) break;", "WH>3 BRK EWH"},
      {"if (a) x=1; else break;\r\ny=1;", "IF>3 OP ELSE>6 BRK OP FIN"},
      {"modifyScore(a);", "IF>2 FIN"},
      {"getNbCard(2);", "CALL"},
      {"printf(\"}\");\r\nx=1;", "CALL"},
      {"if (a) {\r\nprintf(\"}\");\r\nx=1;\r\n}", "IF>2 FIN OP"},
      {"# a comment line\r\nx=1; # and a comment after\r\n", "OP"},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = CompileFile(LoopBody(c.body, kGlobals));
    EXPECT_TRUE(r->compiled) << r->errors;
    EXPECT_EQ(Kinds(r->engine.loopFunction), c.kinds);
  }
}

TEST(Statements, FieldsOfEachKind) {
  auto r = CompileFile(LoopBody(
      "for (i=3;i>0;i--) x+=i;\r\n"
      "while (n>0) n--;\r\n"
      "if (a>0) x=1; else x=2;\r\n"
      "return x + 1;\r\n",
      kGlobals));
  ASSERT_TRUE(r->compiled) << r->errors;
  const ScriptFunction* f = r->engine.loopFunction;
  // Asserted, because the indexes used below depend on this exact layout.
  ASSERT_EQ(Kinds(f), "FOR>3 OP NEXT WH>6 OP EWH IF>9 OP ELSE>11 OP FIN RET");
  const ScriptStatement* s = f->statements;
  EXPECT_STREQ(s[0].text1, "--");
  // The direction of the loop is stored as a number next to the text of the operator.
  EXPECT_EQ(s[0].step, -1);
  EXPECT_EQ(Show(s[0].text2), "G<6>");
  EXPECT_EQ(Show(s[0].text3), "3");
  EXPECT_EQ(Show(s[0].text4), "G<6>f0");
  EXPECT_EQ(Tree(s[0].tree1), "7#6");
  EXPECT_EQ(Tree(s[0].tree2), "12:3");
  // Kind 35 is '>', applied to global 6 and the constant 0: the condition i>0.
  EXPECT_EQ(Tree(s[0].tree3), "35(7#6,12:0)");
  EXPECT_EQ(Show(s[2].text2), "G<6>");  // NEXT: the loop variable
  EXPECT_EQ(Show(s[4].text1), "G<5>");
  EXPECT_STREQ(s[4].text2, "--");
  EXPECT_STREQ(s[4].text3, "");
  EXPECT_EQ(Tree(s[4].tree1), "12:0");
  EXPECT_STREQ(s[5].text2, "n>0");  // ENDWHILE: a plain copy of the condition
  // The ELSE is record 8, and a false condition enters the branch behind it.
  EXPECT_EQ(s[6].elseTarget, 9);
  EXPECT_EQ(s[10].depth, 1);
  // No brace in the source closes this block; the FIN stands for the end of the single statement
  // after else.
  EXPECT_EQ(s[10].implicit, 1);
  EXPECT_EQ(Show(s[11].text3), "G<2>+1");
}

TEST(Statements, EachStatementKeepsItsLine) {
  // The line end right after the section keyword ends its word and is not
  // counted, so "x=1;" on the eleventh line counts 9.
  auto r = CompileFile(LoopBody("x=1;\r\n\r\ny=f(1,\r\n2);\r\nz=3;", "int x;\r\nint y;\r\nint z;\r\nint f(int a, int b)\r\n{\r\n}\r\n"));
  ASSERT_TRUE(r->compiled) << r->errors;
  const ScriptFunction* f = r->engine.loopFunction;
  ASSERT_EQ(Kinds(f), "OP OP OP");
  EXPECT_EQ(f->statementLines[0], 9);
  // The blank line is counted, and a statement over two lines keeps the number of its first. The
  // call takes up 11 and 12, which puts the next statement on 13.
  EXPECT_EQ(f->statementLines[1], 11);
  EXPECT_EQ(f->statementLines[2], 13);
}

TEST(Statements, CaseValueAndSwitchExpression) {
  auto r = CompileFile(LoopBody("switch (v + 1) {\r\ncase 3: x=1;\r\n}", kGlobals));
  ASSERT_TRUE(r->compiled) << r->errors;
  const ScriptStatement* s = r->engine.loopFunction->statements;
  // The x=1 on the line of the case label gets no record of its own.
  ASSERT_EQ(Kinds(r->engine.loopFunction), "SW CASE ESW");
  EXPECT_EQ(Show(s[0].text2), "G<7>+1");
  EXPECT_EQ(Tree(s[0].tree1), "1(7#7,12:1)");
  EXPECT_EQ(Show(s[1].text2), "3");
  EXPECT_EQ(Tree(s[1].tree1), "12:3");
}

TEST(Statements, TheLineOfTheOpeningBraceIsNotRead) {
  auto r = CompileFile(Section(std::string(kGlobals) + "void LOOP()\r\n{ x=1;\r\ny=2;\r\n}"));
  EXPECT_EQ(Kinds(r->engine.loopFunction), "OP");
  // G<3> is y, so the one record is the statement on the second line; x=1, next to the brace, was
  // passed over.
  EXPECT_EQ(Show(r->engine.loopFunction->statements[0].text1), "G<3>");
  // A closing brace on that line ends the body at once.
  r = CompileFile(Section(std::string(kGlobals) + "void LOOP()\r\n{ }\r\ny=2;\r\n"));
  EXPECT_TRUE(r->compiled) << r->errors;
  EXPECT_EQ(Kinds(r->engine.loopFunction), "");
}

TEST(Statements, LinesEndingWithLineFeedsReadTheSame) {
  std::string crlf = LoopBody("if (a>0) x=1;\r\nelse x=2;", kGlobals);
  std::string lf;
  std::string cr;
  for (char c : crlf) {
    // Leaving out one of the two characters turns each CR LF into a bare LF or a bare CR, so the
    // three texts differ in nothing else.
    if (c != '\r') lf += c;
    if (c != '\n') cr += c;
  }
  for (const std::string& text : {crlf, lf, cr}) {
    auto r = CompileFile(text);
    EXPECT_TRUE(r->compiled) << r->errors;
    EXPECT_EQ(Kinds(r->engine.loopFunction), "IF>3 OP ELSE>5 OP FIN");
    // Checks the section level as well: the declarations are also split at each kind of line end.
    EXPECT_EQ(r->engine.globalCount, 8);
  }
}

}  // namespace
