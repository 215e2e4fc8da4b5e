// Compiled programs run by the interpreter: the records the compiler makes
// are the ones the interpreter expects.
#include <gtest/gtest.h>

#include "CompilerHarness.h"

namespace {

// Compiles whole scripts and runs them, so that a mismatch between the records written and those
// expected shows as a wrong result. Values are followed through loops, calls and rule variables
// into the block passed to RunLoop, and through the engine's globals.
TEST(CompiledRun, LoopsSwitchesCallsAndRuleVariables) {
  auto r = CompileFile(Section(
      "int runs=0;\r\n"
      "void LOOP()\r\n{\r\n"
      "int i;\r\nint total=0;\r\n"
      "for (i=0;i<8;i++) total+=worth(i,1);\r\n"
      "while (total>100) total-=10;\r\n"
      "ruleAction.count=total;\r\n"
      "if (total>30 && ruleAction.accept==0) ruleAction.accept=1; else ruleAction.accept=2;\r\n"
      "ruleAction.ratio=total/8;\r\n"
      "runs++;\r\n"
      "return total + getNbCard(5);\r\n"
      "}\r\n"
      "int worth(int value, int trump)\r\n{\r\n"
      "int p=0;\r\n"
      "switch (value)\r\n{\r\n"
      "case 3:\r\np=20;\r\nbreak;\r\n"
      "case 5:\r\nif (trump==1) p=14; else p=1;\r\nbreak;\r\n"
      "}\r\n"
      "return p;\r\n"
      "}\r\n"));
  ASSERT_TRUE(r->compiled) << r->errors;
  struct {
    int accept;
    int count;
    float ratio;
  } block = {0, 0, 0.0f};
  // Only two cases add points: worth(3,1) gives 20 and worth(5,1) gives 14, so the total is 34.
  EXPECT_EQ(r->engine.RunLoop(&block), 34 + 5);
  EXPECT_EQ(block.count, 34);
  EXPECT_EQ(block.accept, 1);
  EXPECT_FLOAT_EQ(block.ratio, 4.25f);
  EXPECT_EQ(r->engine.RunLoop(&block), 39);
  EXPECT_EQ(block.accept, 2);  // accept was no longer 0
  // Globals live on between runs: runs was raised twice.
  EXPECT_EQ(r->engine.globals[0].intValue, 2);
}

TEST(CompiledRun, VectorsTextsAndNestedIfs) {
  auto r = CompileFile(Section(
      "vector a={1,0,0};\r\nvector b={0,1,0};\r\nvector c;\r\nchar* s;\r\nint out;\r\n"
      "void LOOP()\r\n{\r\n"
      "c=a^b;\r\n"
      "s=malloc(4);\r\n"
      "s[0]=65;\r\n"
      "if (c.z==1) if (s[0]==65) out=1; else out=2;\r\n"
      "free(s);\r\n"
      "return out;\r\n"
      "}\r\n"));
  ASSERT_TRUE(r->compiled) << r->errors;
  // The else belongs to the inner if.
  EXPECT_EQ(r->engine.RunLoop(nullptr), 1);
  // The cross product of (1,0,0) and (0,1,0) is (0,0,1).
  EXPECT_FLOAT_EQ(r->engine.globals[2].floatStorage[2], 1.0f);
  EXPECT_EQ(r->engine.globals[3].text, nullptr);
}

}  // namespace
