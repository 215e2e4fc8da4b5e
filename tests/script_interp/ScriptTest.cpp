// Small scripts, compiled and run: each case is the body of a program
// section and the value its LOOP returns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "Compiled.h"

namespace {

// One script and the int its LOOP must return. RunCases wraps the source with Section, compiles it
// into a fresh engine and compares RunLoop's result, so a case can check only what reaches that
// return value. Effects on the host's memory have tests of their own below.
struct Case {
    const char* name;
    // Must end with a newline, because Section appends the program's closing brace directly after
    // it.
    const char* source; // the section's body: declarations and functions
    int expected;
};

// Natives of the tests' host table.
int Twice(ScriptValue* p) {
    // Reads intValue because the table declares the parameter as int. The declaration text in
    // Tables and the field read here have to agree.
    return p[0].intValue * 2;
}
// Gives -1 for a null text, so that it can be told from an empty one, which gives 0.
int TextLength(ScriptValue* p) {
    return p[0].text ? static_cast<int>(strlen(p[0].text)) : -1;
}
// The factor 100 carries the fraction into the int result: 0.25 comes back as 25, where an
// argument truncated to int on the way would give 0.
int Scaled(ScriptValue* p) {
    return static_cast<int>(p[0].floatValue * 100.0f);
}
// Each argument gets its own decimal digit, so 1, 2, 3 gives 123 and a swapped or lost argument
// changes the number.
int SumOfThree(ScriptValue* p) {
    return p[0].intValue * 100 + p[1].intValue * 10 + p[2].intValue;
}

struct Tables {
    // The first kHostRowEnd closes an empty list of host variables. The natives follow it and run
    // up to the second kHostRowEnd. Each native's row pairs the declaration scripts are compiled
    // against with the function to call.
    HostEntry hosts[6] = {
        {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
        {kHostRowNative, "int twice(int v)", nullptr, nullptr, Twice},
        {kHostRowNative, "int textLength(char* s)", nullptr, nullptr, TextLength},
        {kHostRowNative, "int scaled(float f)", nullptr, nullptr, Scaled},
        {kHostRowNative, "int sumOfThree(int a, int b, int c)", nullptr, nullptr, SumOfThree},
        {kHostRowEnd, nullptr, nullptr, nullptr, nullptr}};
    // The rows stand in the order of Record's fields, and their kinds match the field types: 1 for
    // int, 2 for float. A field added to Record needs its row at the same position.
    RuleVariableEntry rules[4] = {
        {1, "rule.count"}, {2, "rule.weight"}, {1, "rule.answer"}, {kRuleRowEnd, nullptr}};
};

// The memory behind the rule variables. RunLoop gets only its address, so nothing but the matching
// order in Tables::rules ties a name to a field.
struct Record {
    int count;
    float weight;
    int answer;
};

std::string Section(const char* body) {
    return std::string("programTest\n{\n") + body + "}\n";
}

void RunCases(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        // A new engine for each case keeps globals and allocated texts of one script out of the
        // next.
        ScriptEngine engine;
        Tables tables;
        // The "rule variables" case depends on these values: 6*2+0.5 is 12.5, stored in the int
        // answer as 12, and weight becomes 1.5, which counts as 1 in the return: 12*10+1 = 121.
        Record record = {6, 0.5f, 0};
        // A failed ASSERT leaves RunCases, so the cases after one that does not compile are not
        // run. A wrong result below is only recorded and the loop goes on.
        ASSERT_TRUE(CompileScript(engine, Section(cases[i].source), tables.hosts, tables.rules))
            << cases[i].name;
        EXPECT_EQ(engine.RunLoop(&record), cases[i].expected) << cases[i].name;
    }
}

TEST(ScriptTest, Arithmetic) {
    // Two evaluators are at work. A return value is computed in ints, each operand truncated
    // first: with f = 3.5, f*10 is 30. An assignment is computed in float and truncated when
    // stored: x=f*10 gives 35. They also differ on division by zero, 99999999 against 999999. Both
    // group * and / to the right: 8/2*2 is 8/(2*2) = 2 and 6*3/2 is 6*(3/2) = 6, hence 2*10+6 =
    // 26. Subtraction runs left to right: 10-3-2 = 5.
    const Case cases[] = {
        {"int quotient in a return", "int LOOP()\n{\nreturn 7/2;\n}\n", 3},
        {"negative quotient", "int LOOP()\n{\nreturn -7/2;\n}\n", -3},
        {"negative remainder", "int LOOP()\n{\nreturn -7%3;\n}\n", -1},
        {"assignment goes through float", "int LOOP()\n{\nint x=0;\nx=7/2;\nreturn x;\n}\n", 3},
        {"float variable truncated in a return", "int LOOP()\n{\nfloat f=0.0;\nf=7/2;\nreturn f*10;\n}\n",
         30},
        {"float kept in an assignment",
         "int LOOP()\n{\nfloat f=0.0;\nint x=0;\nf=7/2;\nx=f*10;\nreturn x;\n}\n", 35},
        {"return of a float variable", "int LOOP()\n{\nfloat f=0.0;\nf=-2.7;\nreturn f;\n}\n", -2},
        {"division by zero in a return", "int LOOP()\n{\nreturn 5/0;\n}\n", 99999999},
        {"division by zero in a tree", "int LOOP()\n{\nint i=0;\nfor (i=5/0;i<0;i++)\n{\n}\nreturn i;\n}\n",
         999999},
        {"remainder by zero", "int LOOP()\n{\nint x=3;\nx=5%0;\nreturn x+5%0;\n}\n", 0},
        {"infinity stored into an int", "int LOOP()\n{\nint x=0;\nx=5.0/0;\nreturn x;\n}\n", 2147483647},
        {"subtraction chains",
         "int LOOP()\n{\nint a=10;\nint b=3;\nint c=2;\nint x=0;\nx=a-b-c;\nreturn x*10+a-b+c;\n}\n", 59},
        {"grouping to the right", "int LOOP()\n{\nint x=0;\nx=8/2*2;\nreturn x*10+6*3/2;\n}\n", 26},
        {"wrapping in int evaluation", "int LOOP()\n{\nint m=2147483647;\nreturn m+1;\n}\n", -2147483647 - 1},
        {"INT_MIN / -1", "int LOOP()\n{\nint m=0;\nint n=0;\nm=m-2147483647-1;\nn=0-1;\nreturn m/n;\n}\n",
         -2147483647 - 1},
        {"INT_MIN % -1", "int LOOP()\n{\nint m=0;\nint n=0;\nm=m-2147483647-1;\nn=0-1;\nreturn m%n;\n}\n", 0},
        {"square root",
         "int LOOP()\n{\nint x=0;\nfloat f=0.0;\nx=sqrt(10);\nf=sqrt(10);\nx=x*10000+f*1000;\nreturn x;\n}\n",
         33162},
        {"absolute value", "int LOOP()\n{\nfloat f=0.0;\nint x=0;\nf=abs(0-2.5);\nx=f*10;\nreturn x;\n}\n",
         25},
        {"sine and cosine", "int LOOP()\n{\nint x=0;\nx=cos(0)*10+sin(0)*100;\nreturn x;\n}\n", 10},
        {"increments",
         "int LOOP()\n{\nint i=5;\nfloat f=1.0;\ni++;\ni+=2.7;\ni-=0.5;\nf-=0.5;\nf++;\nreturn "
         "i*10+f*2;\n}\n",
         72},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

// A break does not close an if written without braces (only calls,
// assignments and returns do), so the breaks below stand in braced bodies.
TEST(ScriptTest, ConditionsAndStatements) {
    // In "comparisons", == and != look at the whole parts only: 1.5==1.2 holds and 2!=2.9 does
    // not, while 1.5<1.7 compares the fractions too. In "and, or", the last condition groups to
    // the right as a==0 && (b==0 || a==1), which is false for a = 1, so 16 is not added. After a
    // break the loop variable keeps its value: "for with break" stops in its second pass with i =
    // 1 and n = 2, giving 12.
    const Case cases[] = {
        {"comparisons",
         "int LOOP()\n{\nint x=0;\n"
         "if (1.5==1.2) x+=1;\nif (1.5<1.7) x+=2;\nif (2!=2.9) x+=4;\nif (3>=3) x+=8;\n"
         "if (2<=1) x+=16;\nif (2>1) x+=32;\nreturn x;\n}\n",
         1 + 2 + 8 + 32},
        {"and, or",
         "int LOOP()\n{\nint x=0;\nint a=1;\nint b=2;\n"
         "if (a==1 && b==2) x+=1;\nif (a==2 && b==2) x+=2;\nif (a==2 || b==2) x+=4;\n"
         "if (a==2 || b==3) x+=8;\nif (a==0 && b==0 || a==1) x+=16;\nreturn x;\n}\n",
         1 + 4},
        {"if else chains",
         "int LOOP()\n{\nint x=0;\nint a=2;\nif (a==1) x=1;\nelse if (a==2) x=2;\nelse x=3;\n"
         "if (a>5)\n{\nx+=10;\n}\nelse\n{\nx+=20;\n}\nreturn x;\n}\n",
         22},
        {"for with break",
         "int LOOP()\n{\nint i=0;\nint n=0;\nfor (i=0;i<3;i++)\n{\nn+=1;\nif (i==1)\n{\nbreak;\n}\n}\n"
         "return i*10+n;\n}\n",
         12},
        {"for counting down",
         "int LOOP()\n{\nint i=0;\nint n=0;\nfor (i=5;i>0;i--)\n{\nn=n*10+i;\n}\nreturn n;\n}\n", 54321},
        {"nested for",
         "int LOOP()\n{\nint i=0;\nint j=0;\nint n=0;\nfor (i=0;i<4;i++)\n{\nfor "
         "(j=0;j<i;j++)\n{\nn+=1;\n}\n}\n"
         "return n;\n}\n",
         6},
        {"while",
         "int LOOP()\n{\nint n=5;\nint s=0;\nwhile (n>0)\n{\ns+=n;\nn--;\n}\nwhile (n>0) n--;\nreturn "
         "s;\n}\n",
         15},
        {"switch falls through",
         "int LOOP()\n{\nint x=0;\nswitch (2)\n{\ncase 1:\nx+=1;\ncase 2:\nx+=10;\ncase 3:\nx+=100;\n}\n"
         "return x;\n}\n",
         110},
        {"switch with break",
         "int LOOP()\n{\nint x=0;\nint v=2;\nswitch (v)\n{\ncase 1:\nx+=1;\nbreak;\ncase 2:\nx+=10;\nbreak;\n"
         "case 3:\nx+=100;\n}\nreturn x;\n}\n",
         10},
        {"switch without a match",
         "int LOOP()\n{\nint x=0;\nswitch (9)\n{\ncase 1:\nx+=1;\n}\nreturn x+5;\n}\n", 5},
        {"switch inside a loop",
         "int LOOP()\n{\nint i=0;\nint x=0;\nfor (i=0;i<10;i++)\n{\nswitch (i)\n{\ncase 1:\nx+=5;\n"
         "break;\n}\nx+=1;\nif (i==3)\n{\nbreak;\n}\n}\nreturn i*100+x;\n}\n",
         309},
        {"return ends the run", "int LOOP()\n{\nint x=1;\nreturn x;\nx=2;\nreturn x;\n}\n", 1},
        {"no return gives 0", "int LOOP()\n{\nint x=1;\nx=2;\n}\n", 0},
        {"empty return gives 0", "int LOOP()\n{\nreturn;\n}\n", 0},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(ScriptTest, CallsAndNatives) {
    // In the first case store computes 7*10+2.5*2 = 75 in an assignment, while add truncates 2.5
    // to 2 in its return and gives 9: 75*100+9. In "natives", 42*1000 + 8 + 25 = 42033 covers a
    // native called from an assignment and two called from a return value.
    const Case cases[] = {
        {"call statement and expression",
         "int g=0;\nvoid store(int a, float b)\n{\ng=a*10+b*2;\n}\nint add(int a, float b)\n{\nreturn "
         "a+b;\n}\n"
         "int LOOP()\n{\nint x=0;\nstore(7,2.5);\nx=add(7,2.5);\nreturn g*100+x;\n}\n",
         7500 + 9},
        {"missing argument gives 0",
         "int g=0;\nvoid store(int a, float b)\n{\ng=a*10+b*2;\n}\n"
         "int LOOP()\n{\nstore(7);\nreturn g;\n}\n",
         70},
        {"array element as an argument",
         "int t[3]={4,5,6};\nint g=0;\nvoid store(int a)\n{\ng=a;\n}\nint LOOP()\n{\nstore(t[1]);\nreturn "
         "g;\n}\n",
         5},
        {"call in a return value",
         "int add(int a, int b)\n{\nreturn a+b;\n}\nint LOOP()\n{\nreturn add(2,3)*10;\n}\n", 50},
        // A function calling itself shares its locals and parameters: passing
        // n - 1 first clears n (so the inner run gets -1), the inner run resets
        // x to 5 and leaves 4, and the outer run returns that 4.
        {"nested calls share their locals",
         "int f(int n)\n{\nint x=5;\nx=x+n;\nif (n>0)\n{\nf(n-1);\n}\nreturn x;\n}\n"
         "int LOOP()\n{\nreturn f(2);\n}\n",
         4},
        {"natives", "int LOOP()\n{\nint x=0;\nx=twice(21);\nreturn x*1000+twice(4)+scaled(0.25);\n}\n",
         42033},
        {"three arguments", "int LOOP()\n{\nreturn sumOfThree(1,2,3);\n}\n", 123},
        {"text parameter of a script function",
         "int g=0;\nvoid first(char* s)\n{\ng=s[0]+s[1];\n}\nint LOOP()\n{\nfirst(\"AB\");\nreturn g;\n}\n",
         65 + 66},
        {"rule variables",
         "int LOOP()\n{\nrule.answer=rule.count*2+rule.weight;\nrule.weight+=1;\n"
         "return rule.answer*10+rule.weight;\n}\n",
         12 * 10 + 1},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

// A native given a text in a call statement receives the literal.
int lastLength = 0;
int RememberLength(ScriptValue* p) {
    return lastLength = p[0].text ? static_cast<int>(strlen(p[0].text)) : -1;
}

// This LOOP returns nothing, so the native's side effect is the only evidence of what it received.
TEST(ScriptTest, TextArgumentOfANative) {
    ScriptEngine engine;
    Tables tables;
    // Row 2 is textLength. Only its function is replaced, before compiling, so the script still
    // uses the declared name and parameter.
    tables.hosts[2].function = RememberLength;
    ASSERT_TRUE(CompileScript(engine, Section("int LOOP()\n{\ntextLength(\"hello\");\n}\n"), tables.hosts,
                              tables.rules));
    // Cleared after compiling, so that the 5 can come only from the run.
    lastLength = 0;
    engine.RunLoop(nullptr);
    EXPECT_EQ(lastLength, 5);
}

// Host variables: an int, an int array and a float that the host owns.
TEST(ScriptTest, HostVariables) {
    int hostCount = 4;
    int hostMarks[3] = {0, 0, 0};
    float hostScale = 1.5f;
    // Int rows give their address in the third column and float rows in the fourth. Here the
    // variables' list is filled and the natives' list is empty, hence two end rows in a row.
    HostEntry hosts[] = {{kHostRowInt, "hostCount", &hostCount, nullptr, nullptr},
                         {kHostRowIntArray, "hostMarks", hostMarks, nullptr, nullptr},
                         {2, "hostScale", nullptr, &hostScale, nullptr},
                         {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
                         {kHostRowEnd, nullptr, nullptr, nullptr, nullptr}};
    RuleVariableEntry rules[] = {{kRuleRowEnd, nullptr}};
    ScriptEngine engine;
    ASSERT_TRUE(
        CompileScript(engine,
                      Section("int LOOP()\n{\nint x=0;\nhostCount=hostCount+1;\nhostMarks[2]=7;\n"
                              "hostScale+=1;\nx=hostScale*2;\nreturn hostCount*100+hostMarks[2]*10+x;\n}\n"),
                      hosts, rules));
    // hostCount goes from 4 to 5, hostMarks[2] is 7, and hostScale becomes 2.5, so x = 5:
    // 500+70+5.
    EXPECT_EQ(engine.RunLoop(nullptr), 500 + 70 + 5);
    // The script works on the host's own variables: the new values are there after the run without
    // any call to fetch them.
    EXPECT_EQ(hostCount, 5);
    EXPECT_EQ(hostMarks[2], 7);
    EXPECT_FLOAT_EQ(hostScale, 2.5f);
}

// A rule variable written by the script is in the host's record after the run.
TEST(ScriptTest, TheRecordKeepsWhatTheScriptWrote) {
    ScriptEngine engine;
    Tables tables;
    // The starting answer and weight differ from the values expected below, so an unwritten field
    // fails the test.
    Record record = {5, 0.5f, 0};
    ASSERT_TRUE(CompileScript(engine,
                              Section("int LOOP()\n{\nrule.answer=rule.count;\nrule.weight=2.25;\n}\n"),
                              tables.hosts, tables.rules));
    engine.RunLoop(&record);
    EXPECT_EQ(record.answer, 5);
    EXPECT_FLOAT_EQ(record.weight, 2.25f);
}

TEST(ScriptTest, TextsAndStructs) {
    // Accesses out of range are harmless to the script: writes are dropped and reads give 0, also
    // after free. Characters are unsigned 8-bit values: 250+10 wraps to 4 while 200 stays 200,
    // giving 4*1000+200. In "structs", hand[2] lies beyond the two elements and its write is
    // dropped; weight 1.5 counts as 1 in the return, so 500+70+2. A struct argument is shared with
    // the caller, so grow changes p.x itself from 1 to 10.
    const Case cases[] = {
        {"text with an initial value", "char* s=\"hello\";\nint LOOP()\n{\nreturn s[1];\n}\n", 'e'},
        {"allocated text", "char* t;\nint LOOP()\n{\nt=malloc(4);\nt[0]=65;\nt[1]=0;\nreturn t[0];\n}\n", 65},
        {"memset and memcpy",
         "char* s;\nchar* d;\nint LOOP()\n{\ns=malloc(4);\nd=malloc(4);\nmemset(s,66,4);\n"
         "memcpy(d,s,4);\nreturn d[3]+s[0];\n}\n",
         132},
        {"free twice",
         "char* s;\nint LOOP()\n{\ns=malloc(4);\ns[0]=9;\nfree(s);\nfree(s);\nmemset(s,1,4);\nreturn "
         "s[0];\n}\n",
         0},
        {"characters wrap at 8 bits",
         "char* s;\nint LOOP()\n{\ns=malloc(2);\ns[0]=250;\ns[0]+=10;\ns[1]=200;\n"
         "return s[0]*1000+s[1];\n}\n",
         4200},
        {"indexes beyond a text", "char* s;\nint LOOP()\n{\ns=malloc(2);\ns[5]=7;\nreturn s[5]+s[1];\n}\n",
         0},
        {"indexed operands after the first",
         "int t[3]={1,2,3};\nint LOOP()\n{\nreturn t[0]+t[2]*10+t[1]*100;\n}\n", 231},
        {"a text parameter is no target of the built-ins",
         "int g=0;\nvoid f(char* s)\n{\nfree(s);\nmemset(s,0,1);\ng=s[0];\n}\nint "
         "LOOP()\n{\nf(\"A\");\nreturn g;\n}\n",
         65},
        {"indexes beyond an array",
         "int t[3]={1,2,3};\nint LOOP()\n{\nt[3]=9;\nt[0-1]=9;\nreturn t[3]+t[2]*10;\n}\n", 30},
        {"structs",
         "struct card\n{\nint value;\nfloat weight;\nint marks[3];\n}\nstruct card hand[2];\n"
         "int LOOP()\n{\nhand[1].value=5;\nhand[1].marks[2]=7;\nhand[0].weight=1.5;\nhand[2].value=9;\n"
         "return hand[1].value*100+hand[1].marks[2]*10+hand[0].weight*2;\n}\n",
         572},
        {"struct parameter refers to the caller's variable",
         "vector p={1,2,3};\nvoid grow(vector v)\n{\nv.x=v.x*10;\n}\nint LOOP()\n{\ngrow(p);\nreturn "
         "p.x;\n}\n",
         10},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(ScriptTest, VectorsAndMatrices) {
    // Vectors on the left of a matrix are rows, which is why v*m picks up a translation and m*v
    // does not. In "matrix product stored whole", n is both operand and target, so the product
    // must be finished before n is overwritten: (1,1,1) moves to (2,3,4), doubles to (4,6,8), and
    // a44 stays 1, giving 1468. In "rotation", (1,0,0) turns to (0,1,0); the added halves give
    // about 15.5, far enough from a whole number that rounding errors cannot change the stored 15.
    const Case cases[] = {
        {"dot product",
         "vector a={1,2,3};\nvector b={4,5,6};\nint LOOP()\n{\nfloat d=0.0;\nint i=0;\nd=a|b;\ni=a|b;\n"
         "return d+i;\n}\n",
         64},
        {"cross product",
         "vector a={1,0,0};\nvector b={0,1,0};\nvector c;\nint LOOP()\n{\nc=a^b;\n"
         "return c.x*100+c.y*10+c.z;\n}\n",
         1},
        {"sum and scaling",
         "vector a={1,2,3};\nvector b={4,5,6};\nvector c;\nint LOOP()\n{\nc=a+b;\nc=c*2;\n"
         "return c.x*100+c.y*10+c.z;\n}\n",
         10 * 100 + 14 * 10 + 18},
        {"translation",
         "matrix m;\nvector v={0,0,0};\nint LOOP()\n{\nm.Translation(1,2,3);\nv=v*m;\n"
         "return v.x*100+v.y*10+v.z;\n}\n",
         123},
        {"translation is not in the fourth column",
         "matrix m;\nvector v={0,0,0};\nint LOOP()\n{\nm.Translation(1,2,3);\n"
         "v=m*v;\nreturn v.x*100+v.y*10+v.z;\n}\n",
         0},
        {"scaling",
         "matrix m;\nvector v={1,1,1};\nint LOOP()\n{\nm.Scaling(2,3,4);\nv=v*m;\nreturn "
         "v.x*100+v.y*10+v.z;\n}\n",
         234},
        {"matrix product stored whole",
         "matrix m;\nmatrix n;\nvector v={1,1,1};\nint LOOP()\n{\nm.Translation(1,2,3);\n"
         "n.Scaling(2,2,2);\nn=m*n;\nv=v*n;\nreturn v.x*100+v.y*10+v.z+n.a44*1000;\n}\n",
         1000 + 400 + 60 + 8},
        {"rotation",
         "matrix m;\nvector v={1,0,0};\nint LOOP()\n{\nint r=0;\nm.Rotation(0,0,1.5707964);\nv=m*v;\n"
         "r=(v.y+0.5)*10+(v.x+0.5);\nreturn r;\n}\n",
         15},
        {"vector methods",
         "vector v;\nint LOOP()\n{\nint a=2;\nv.Init((a+1),4,5);\nreturn v.x*100+v.y*10+v.z;\n}\n", 345},
        {"zero", "vector v={1,2,3};\nint LOOP()\n{\nv.Zero();\nreturn v.x+v.y+v.z+1;\n}\n", 1},
    };
    RunCases(cases, sizeof cases / sizeof cases[0]);
}

// Two games' engines compiled and run on two threads at once give what the
// same runs give one at a time.
long CompileAndRunManyTimes(int seed, int runs) {
    // Mixes globals, texts, vectors, script calls and a native, so that state shared between
    // engines would show in the sum. note sets g to 81, the code of Q. With seed 3 the first pass
    // adds mix(0,81) = 81, while s[3] still reads 0 because a fresh text starts zeroed; pass 3 is
    // the first to store there, 3+3 = 6. The remainder keeps total below 100000.
    const std::string source =
        Section("int total=0;\nint g=0;\nvector p={1,2,3};\nchar* s;\n"
                "void note(char* t)\n{\ng=t[0];\n}\n"
                "int mix(int a, int b)\n{\nreturn a*3+b;\n}\n"
                "int LOOP()\n{\nint i=0;\ns=malloc(8);\nnote(\"Q\");\n"
                "for (i=0;i<20;i++)\n{\ns[i%8]=rule.count+i;\n"
                "total=(total+mix(i,g)+s[3]+twice(i))%100000;\n}\n"
                "p.Init(rule.count,2,3);\np=p*2;\nfree(s);\nrule.answer=total;\nreturn total+p.x;\n}\n");
    ScriptEngine engine;
    Tables tables;
    // An ASSERT needs a void function, so failure is reported as -1. No real sum can equal it,
    // since total and count are never negative here.
    if (!CompileScript(engine, source, tables.hosts, tables.rules)) return -1;
    Record record = {seed, 0.0f, 0};
    long sum = 0;
    for (int r = 0; r < runs; r++) {
        sum += engine.RunLoop(&record);
        // Feeds each answer into the next count, so one wrong run also disturbs those after it.
        // With count 3 and answer 500 the next count is 521; the remainder keeps it below 1000.
        record.count = (record.count * 7 + record.answer) % 1000;
    }
    return sum;
}

TEST(ScriptThreadTest, TwoCompiledEnginesOnTwoThreads) {
    const int runs = 300;
    const long serialA = CompileAndRunManyTimes(3, runs);
    const long serialB = CompileAndRunManyTimes(11, runs);
    // Checking one result is enough: both calls compile the same source, and the seed only sets
    // the record's starting count.
    ASSERT_NE(serialA, -1) << "does not compile";
    long a = 0, b = 0;
    // Each call builds its own engine, tables and record, and each thread writes only its own
    // result variable. The results may be read only after both joins.
    std::thread first([&] { a = CompileAndRunManyTimes(3, runs); });
    std::thread second([&] { b = CompileAndRunManyTimes(11, runs); });
    first.join();
    second.join();
    EXPECT_EQ(a, serialA);
    EXPECT_EQ(b, serialB);
    // Different sums are needed for the two checks above to notice results swapped between the
    // threads.
    EXPECT_NE(serialA, serialB);
}

} // namespace
