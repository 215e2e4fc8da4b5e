// Operands, expressions, conditions and calls: the encoded text and the trees
// each compiles into.
#include <gtest/gtest.h>

#include "CompilerHarness.h"

namespace {

// Globals g0, g1, y (index 2), t (int array), f (float), s (text),
// vs (3 vectors), m (matrix); locals x, a, b, c, card (a struct card), v, w.
const char* const kDeclarations =
    "struct card\r\n{\r\nint group;\r\nint value;\r\nfloat weights[4];\r\n};\r\n"
    "int g0;\r\nint g1;\r\nint y;\r\nint t[5];\r\nfloat f;\r\nchar* s;\r\nvector vs[3];\r\nmatrix m;\r\n"
    "int sq(int n)\r\n{\r\nreturn n*n;\r\n}\r\n"
    "void two(int p, float q)\r\n{\r\nq=p;\r\n}\r\n";
// Each declaration's position is its index in the expected text: a is V<1>, cd is V<4>, and among
// the globals y is G<2>. A declaration put in the middle of either string would shift the cases
// below, so new ones go last.
const char* const kLocals = "int x;\r\nint a;\r\nint b;\r\nint c;\r\nstruct card cd;\r\nvector v;\r\nvector w;\r\n";

struct OperationCase {
  const char* statement;
  const char* target;  // encoded text 1
  const char* value;   // encoded text 3
  // Compared with tree1, although the value's text is text3.
  const char* valueTree;
  // Compared with tree3, although the target's text is text1.
  const char* targetTree;
};

TEST(Expressions, AssignmentsEncodeAndBuildTrees) {
  // In the encoded text ':(' opens an index and '~' a member, so vs[1].y is G<6>:(1)~<1>. In the
  // trees 12 and 13 are constants, and a variable's kind depends on both its scope and its type.
  // The index of t[2] is the node's child, 21#3{12:2}, while the index in cd.weights[2] belongs to
  // the member and is shown in brackets. A leading minus becomes a subtraction from 0: -5 is
  // 2(12:0,12:5).
  const OperationCase cases[] = {
      {"x=y*2+1;", "V<0>", "G<2>*2+1", "1(3(7#2,12:2),12:1)", "6#0"},
      {"x=a/b*c;", "V<0>", "V<1>/V<2>*V<3>", "4(6#1,3(6#2,6#3))", "6#0"},
      {"x=a*b/c;", "V<0>", "V<1>*V<2>/V<3>", "3(6#1,4(6#2,6#3))", "6#0"},
      {"x=a-b+c;", "V<0>", "V<1>-V<2>+V<3>", "2(6#1,-){1(6#2,6#3)}", "6#0"},
      {"x=a-b-c;", "V<0>", "V<1>-V<2>-V<3>", "2(6#1,-){2(6#2,6#3)}", "6#0"},
      {"x=a-b;", "V<0>", "V<1>-V<2>", "2(6#1,6#2)", "6#0"},
      {"x=-5;", "V<0>", "-5", "2(12:0,12:5)", "6#0"},
      {"x=a%3;", "V<0>", "V<1>%3", "5(6#1,12:3)", "6#0"},
      {"x=(a+b)*c;", "V<0>", "(V<1>+V<2>)*V<3>", "3(1(6#1,6#2),6#3)", "6#0"},
      {"f=1.5;", "G<4>", "1.5", "13:1.5", "16#4"},
      {"t[a+1]=2;", "G<3>:(V<1>+1)", "2", "12:2", "21#3{1(6#1,12:1)}"},
      {"x=t[2];", "V<0>", "G<3>:(2)", "21#3{12:2}", "6#0"},
      {"cd.value=3;", "V<4>~<1>", "3", "12:3", "48#4.1"},
      {"x=cd.weights[2];", "V<0>", "V<4>~<2>:(2)", "51#4.2[12:2]", "6#0"},
      {"x=vs[1].y;", "V<0>", "G<6>:(1)~<1>", "45#6.1{12:1}", "6#0"},
      {"x=v.x+w.z;", "V<0>", "V<5>~<0>+V<6>~<2>", "1(49#5.0,49#6.2)", "6#0"},
      {"x=sq(3)+1;", "V<0>", "F<0>(3)+1", "1(11#0'3'{-1(-,12:3)},12:1)", "6#0"},
      {"x=sq(a);", "V<0>", "F<0>(V<1>)", "11#0'V<1>'{-1(-,6#1)}", "6#0"},
      {"x=getNbCard(2);", "V<0>", "F<2>(2)", "11#2'2'{-1(-,12:2)}", "6#0"},
      {"x=cos(a);", "V<0>", "Z(V<1>)", "14'Z'{6#1}", "6#0"},
      {"x=sqrt(a+1);", "V<0>", "Y(V<1>+1)", "14'Y'{1(6#1,12:1)}", "6#0"},
      {"x=abs(a)+sin(b);", "V<0>", "U(V<1>)+W(V<2>)", "1(14'U'{6#1},14'W'{6#2})", "6#0"},
      {"ruleAction.count=x;", "C<1>", "V<0>", "6#0", "10#1"},
      {"ruleAction.ratio+=0.5;", "C<2>", "0.5", "13:0.5", "19#2"},
      {"x++;", "V<0>", "", "12:0", "6#0"},
      {"s[1]=65;", "G<5>:(1)", "65", "12:65", "26#5{12:1}"},
      {"x=unknown+1;", "V<0>", "unknown+1", "1(12:75859072,12:1)", "6#0"},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.statement);
    auto r = CompileFile(LoopBody(std::string(kLocals) + c.statement, kDeclarations));
    ASSERT_TRUE(r->compiled) << r->errors;
    const ScriptFunction* f = r->engine.loopFunction;
    ASSERT_EQ(Kinds(f), "OP");
    const ScriptStatement& s = f->statements[0];
    EXPECT_EQ(Show(s.text1), c.target);
    EXPECT_EQ(Show(s.text3), c.value);
    EXPECT_EQ(s.structValue, 0);
    EXPECT_EQ(Tree(s.tree1), c.valueTree);
    EXPECT_EQ(Tree(s.tree3), c.targetTree);
  }
}

struct ConditionCase {
  const char* condition;
  const char* encoded;
  const char* tree;
};

TEST(Expressions, ConditionsEncodeAndBuildTrees) {
  // Each comparison becomes one letter between its operands, such as b for ==, e for < and f for
  // >, and && and || become & and |. A bare operand is completed with a0, the code that a!=b also
  // gives, so (a) holds when a is not 0.
  const ConditionCase cases[] = {
      {"x==0 && y>1 || a<2", "V<0>b0&G<2>f1|V<1>e2", "30(32(6#0,12:0),31(35(7#2,12:1),36(6#1,12:2)))"},
      {"a=b", "V<1>aV<2>", "37(6#1,6#2)"},
      {"a!=b", "V<1>aV<2>", "37(6#1,6#2)"},
      {"a<=b", "V<1>cV<2>", "34(6#1,6#2)"},
      {"a>=b", "V<1>dV<2>", "33(6#1,6#2)"},
      {"(a<1)||(b>2)", "(V<1>e1)|(V<2>f2)", "31(36(6#1,12:1),35(6#2,12:2))"},
      {"getNbCard(1)>0", "F<2>(1)f0", "35(11#2'1'{-1(-,12:1)},12:0)"},
      {"a", "V<1>a0", "37(6#1,12:0)"},
      {"ruleAction.accept==1", "C<0>b1", "32(10#0,12:1)"},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.condition);
    auto r = CompileFile(LoopBody(std::string(kLocals) + "if (" + c.condition + ") x=1;", kDeclarations));
    ASSERT_TRUE(r->compiled) << r->errors;
    const ScriptFunction* f = r->engine.loopFunction;
    // IF, OP and FIN are statements 0 to 2, so a false condition jumps to 3, one past the FIN.
    ASSERT_EQ(Kinds(f), "IF>3 OP FIN");
    // A condition's text is in text2, where an assignment uses text1 and text3; its tree is in
    // tree1, the field that holds an assignment's value.
    EXPECT_EQ(Show(f->statements[0].text2), c.encoded);
    EXPECT_EQ(Tree(f->statements[0].tree1), c.tree);
  }
}

struct CallCase {
  const char* statement;
  const char* encoded;
};

TEST(Expressions, CallStatementsAndMethods) {
  // sq and two are functions 0 and 1, so the host table's natives follow as 2, 3 and 4. Calls such
  // as memset get an X and a plain digit instead of an index byte. A method gives a type letter
  // and its method index, then the variable and the arguments: v.Init(1,2,3) is N<1>:V<5>(1,2,3),
  // with N for vectors and M for matrices.
  const CallCase cases[] = {
      {"getNbCard(2);", "F<2>(2)"},
      {"moveCard(a, b+1, 3);", "F<4>(V<1>,V<2>+1,3)"},
      {"printf(\"a b, c\");", "F<3>(\"a b,c\")"},
      {"two(7, 2.5);", "F<1>(7,2.5)"},
      {"sq(t[a]);", "F<0>(G<3>:(V<1>))"},
      {"memset(s, 0, 4);", "X0(G<5>,0,4)"},
      {"memcpy(s, s, 2);", "X1(G<5>,G<5>,2)"},
      {"free(s);", "X2(G<5>)"},
      {"v.Init(1,2,3);", "N<1>:V<5>(1,2,3)"},
      {"v.Zero();", "N<0>:V<5>()"},
      {"m.Rotation(0, a, 1.5);", "M<1>:G<7>(0,V<1>,1.5)"},
      {"m.Id();", "M<0>:G<7>()"},
      {"v.Norm();", ""},
      {"sq(sq(1,2),3);", "F<0>(F<0>(),2),3)"},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.statement);
    auto r = CompileFile(LoopBody(std::string(kLocals) + c.statement, kDeclarations));
    ASSERT_TRUE(r->compiled) << r->errors;
    const ScriptFunction* f = r->engine.loopFunction;
    ASSERT_EQ(Kinds(f), "CALL");
    EXPECT_EQ(Show(f->statements[0].text2), c.encoded);
    // A call that is its own statement keeps just its text; the same call inside an expression
    // gets a node, as in x=sq(a) above.
    EXPECT_EQ(f->statements[0].tree1, nullptr);
  }
}

TEST(Expressions, StructAndTextAssignmentsKeepTheirText) {
  // structValue follows the operands, not the target: f=v|w and x=2*v assign to number variables
  // and still give 1. The malloc line gives 0 yet has no trees either, so a zero flag alone does
  // not promise a tree.
  const struct {
    const char* statement;
    const char* target;
    const char* value;
    int structValue;
  } cases[] = {
      {"v=w^v;", "V<5>", "V<6>^V<5>", 1},
      {"v=vs[1]*m;", "V<5>", "G<6>:(1)*G<7>", 1},
      {"f=v|w;", "G<4>", "V<5>|V<6>", 1},
      {"x=2*v;", "V<0>", "2*V<5>", 1},
      {"s=malloc(a+4);", "G<5>", "malloc(V<1>+4)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    auto r = CompileFile(LoopBody(std::string(kLocals) + c.statement, kDeclarations));
    ASSERT_TRUE(r->compiled) << r->errors;
    const ScriptStatement& s = r->engine.loopFunction->statements[0];
    EXPECT_EQ(Show(s.text1), c.target);
    EXPECT_EQ(Show(s.text3), c.value);
    EXPECT_EQ(s.structValue, c.structValue);
    EXPECT_EQ(s.tree1, nullptr);
    EXPECT_EQ(s.tree3, nullptr);
  }
}

TEST(Expressions, ParametersAndTheOrderOfNameClasses) {
  // A parameter, a local and a global of one name: the local wins; a
  // parameter beats a global.
  auto r = CompileFile(Section(
      "int p;\r\nint q;\r\n"
      "void LOOP()\r\n{\r\n}\r\n"
      "int h(int p, char* text, vector dir)\r\n{\r\nint q;\r\nq=p+dir.y;\r\nreturn text[1];\r\n}\r\n"));
  ASSERT_TRUE(r->compiled) << r->errors;
  // LOOP is not in the function list, so h is function 0 although it comes second.
  ScriptFunction* h = r->engine.FunctionAt(0);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Kinds(h), "OP RET");
  EXPECT_EQ(Show(h->statements[0].text1), "V<0>");
  // p is also global 0, and the parameter wins. dir is the third parameter and y its second
  // member, so dir.y is P<2>~<1>.
  EXPECT_EQ(Show(h->statements[0].text3), "P<0>+P<2>~<1>");
  EXPECT_EQ(Tree(h->statements[0].tree1), "1(9#0,53#2.1)");
  EXPECT_EQ(Show(h->statements[1].text3), "P<1>:(1)");
}

TEST(Expressions, HostVariables) {
  int count = 0;
  int cells[4] = {};
  float speed = 0.0f;
  // Rows up to the first end row are variables, and a T index is the row's number; the second end
  // row closes an empty list of natives.
  HostEntry hosts[] = {
      {kHostRowInt, "hostCount", &count, nullptr, nullptr},
      {kHostRowIntArray, "hostCells", cells, nullptr, nullptr},
      {2, "hostSpeed", nullptr, &speed, nullptr},
      {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
      {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
  };
  auto r = CompileFile(LoopBody("int x;\r\nhostCount=hostCells[x+1]+hostSpeed;"), hosts);
  ASSERT_TRUE(r->compiled) << r->errors;
  const ScriptStatement& s = r->engine.loopFunction->statements[0];
  EXPECT_EQ(Show(s.text1), "T<0>");
  EXPECT_EQ(Show(s.text3), "T<1>:(V<0>+1)+T<2>");
  EXPECT_EQ(Tree(s.tree1), "1(22#1{1(6#0,12:1)},17#2)");
  EXPECT_EQ(Tree(s.tree3), "8#0");
}

}  // namespace
