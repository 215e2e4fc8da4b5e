// The statement walk, calls, natives and text arguments on hand-built
// functions: the cases that need a setup no script can make (a pool
// exhausted by nesting, a native that records what it receives).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>

#include "Sandbox.h"

namespace {

typedef Sandbox S;

ScriptExprNode* Local(int i) {
    return S::Node(6, i);
}
ScriptExprNode* Compare(int kind, ScriptExprNode* l, ScriptExprNode* r) {
    return S::Node(kind, 0, l, r);
}

// local += amount
void AddTo(Sandbox& box, int local, int amount) {
    ScriptStatement& s = box.AddStatement(TYPE_OPERATION, Op('V', local), "+=");
    s.tree1 = S::Int(amount);
    s.tree3 = Local(local);
}

// for (local = from; local < to; local++) header; jump target set later.
ScriptStatement& For(Sandbox& box, int local, int from, int to) {
    ScriptStatement& s = box.AddStatement(TYPE_FOR, "++", Op('V', local));
    s.tree1 = Local(local);
    s.tree2 = S::Int(from);
    s.tree3 = Compare(36, Local(local), S::Int(to));
    s.step = 1;
    return s;
}

TEST(RunTest, ForLoopWithBreak) {
    Sandbox box;
    box.AddLocal(VALUE_INT);                                  // i
    box.AddLocal(VALUE_INT);                                  // passes
    ScriptStatement& loop = For(box, 0, 0, 3);                // 0
    AddTo(box, 1, 1);                                         // 1
    ScriptStatement& test = box.AddStatement(TYPE_CONDITION); // 2: if (i == 1)
    test.tree1 = Compare(32, Local(0), S::Int(1));
    test.jumpTarget = 5;
    box.AddStatement(TYPE_BREAK);                                            // 3
    box.AddStatement(TYPE_FINCONDITION);                                     // 4
    box.AddStatement(TYPE_NEXT, "", Op('V', 0));                             // 5
    box.AddStatement(TYPE_RETOUR, "", "", Op('V', 0) + "*10+" + Op('V', 1)); // 6
    loop.jumpTarget = 6;
    EXPECT_EQ(box.function->Run(nullptr), 12);
    // Without the break the loop runs three passes and leaves i at 3.
    box.function->statements[3].kind = TYPE_FINCONDITION;
    EXPECT_EQ(box.function->Run(nullptr), 33);
    // A condition false at entry runs no pass.
    box.function->statements[0].tree2->number = 5;
    EXPECT_EQ(box.function->Run(nullptr), 50);
}

TEST(RunTest, SwitchFallsThroughAndBreaks) {
    for (int withBreak = 0; withBreak < 2; withBreak++) {
        for (int value = 0; value <= 3; value++) {
            Sandbox box;
            box.AddLocal(VALUE_INT);
            box.AddStatement(TYPE_SWITCH).tree1 = S::Int(value);
            const int amounts[] = {1, 10, 100};
            for (int c = 1; c <= 3; c++) {
                box.AddStatement(TYPE_CASE).tree1 = S::Int(c);
                AddTo(box, 0, amounts[c - 1]);
                if (withBreak && c == 2) box.AddStatement(TYPE_BREAK);
            }
            box.AddStatement(TYPE_ENDSWITCH);
            box.AddStatement(TYPE_RETOUR, "", "", Op('V', 0));
            const int expected[2][4] = {{0, 111, 110, 100}, {0, 11, 10, 100}};
            EXPECT_EQ(box.function->Run(nullptr), expected[withBreak][value]) << withBreak << " " << value;
        }
    }
}

// A switch inside a for loop: a break in the case leaves the switch; a break
// after the switch leaves the loop.
TEST(RunTest, BreakInSwitchInsideLoop) {
    Sandbox box;
    box.AddLocal(VALUE_INT);                                  // i
    box.AddLocal(VALUE_INT);                                  // total
    ScriptStatement& loop = For(box, 0, 0, 10);               // 0
    box.AddStatement(TYPE_SWITCH).tree1 = Local(0);           // 1
    box.AddStatement(TYPE_CASE).tree1 = S::Int(1);            // 2
    AddTo(box, 1, 5);                                         // 3
    box.AddStatement(TYPE_BREAK);                             // 4
    box.AddStatement(TYPE_ENDSWITCH);                         // 5
    AddTo(box, 1, 1);                                         // 6
    ScriptStatement& test = box.AddStatement(TYPE_CONDITION); // 7: if (i == 3)
    test.tree1 = Compare(32, Local(0), S::Int(3));
    test.jumpTarget = 10;
    box.AddStatement(TYPE_BREAK);                                             // 8
    box.AddStatement(TYPE_FINCONDITION);                                      // 9 (index 9, target 10)
    box.AddStatement(TYPE_NEXT, "", Op('V', 0));                              // 10
    box.AddStatement(TYPE_RETOUR, "", "", Op('V', 0) + "*100+" + Op('V', 1)); // 11
    test.jumpTarget = 10;
    loop.jumpTarget = 11;
    // Passes 0..3 each add 1, pass 1 adds 5 more; the break at i = 3 ends the loop.
    EXPECT_EQ(box.function->Run(nullptr), 3 * 100 + 4 + 5);
}

TEST(RunTest, WhileLoops) {
    Sandbox box;
    box.AddLocal(VALUE_INT).initialInt = 5; // n
    box.AddLocal(VALUE_INT);                // steps
    // Ten loops whose condition is false at entry, then while (n > 0) { n--; steps++; }
    for (int k = 0; k < 10; k++) {
        ScriptStatement& w = box.AddStatement(TYPE_WHILE);
        w.tree1 = Compare(36, Local(0), S::Int(0));
        w.jumpTarget = static_cast<uint16_t>(box.function->statementCount + 1);
        box.AddStatement(TYPE_ENDWHILE);
    }
    ScriptStatement& w = box.AddStatement(TYPE_WHILE);
    w.tree1 = Compare(35, Local(0), S::Int(0));
    int whileIndex = box.function->statementCount - 1;
    AddTo(box, 0, -1);
    AddTo(box, 1, 1);
    box.AddStatement(TYPE_ENDWHILE);
    w.jumpTarget = static_cast<uint16_t>(box.function->statementCount);
    (void)whileIndex;
    box.AddStatement(TYPE_RETOUR, "", "", Op('V', 0) + "*10+" + Op('V', 1));
    EXPECT_EQ(box.function->Run(nullptr), 5);
    // Locals start each run from their initial values.
    EXPECT_EQ(box.function->Run(nullptr), 5);
}

// More open loops than the stacks hold: the oldest entries make room, the
// innermost loops still close correctly and nothing outside the stacks moves.
TEST(RunTest, NestingDeeperThanTheLoopStacks) {
    Sandbox box;
    const int depth = 20;
    for (int k = 0; k < depth; k++)
        box.AddLocal(VALUE_INT);
    box.AddLocal(VALUE_INT); // count
    std::vector<ScriptStatement*> heads;
    for (int k = 0; k < depth; k++)
        heads.push_back(&For(box, k, 0, 1));
    AddTo(box, depth, 1);
    for (int k = depth - 1; k >= 0; k--) {
        box.AddStatement(TYPE_NEXT, "", Op('V', k));
        heads[k]->jumpTarget = static_cast<uint16_t>(box.function->statementCount);
    }
    box.AddStatement(TYPE_RETOUR, "", "", Op('V', depth));
    EXPECT_EQ(box.function->Run(nullptr), 1);
    // A lone NEXT or ENDWHILE with nothing open does nothing.
    Sandbox lone;
    lone.AddStatement(TYPE_NEXT);
    lone.AddStatement(TYPE_ENDWHILE);
    lone.AddStatement(TYPE_BREAK);
    lone.AddStatement(TYPE_RETOUR, "", "", "4");
    EXPECT_EQ(lone.function->Run(nullptr), 4);
}

// What a native received, for the checks.
struct NativeLog {
    int calls = 0;
    int a = 0;
    float b = 0.0f;
    std::string text;
};
thread_local NativeLog nativeLog;

int RecordArguments(ScriptValue* p) {
    nativeLog.calls++;
    nativeLog.a = p[0].intValue;
    nativeLog.b = p[1].floatValue;
    nativeLog.text = p[2].text ? p[2].text : "(null)";
    return p[0].intValue * 2;
}

// A function "g(int a, float b, char* s)" at index 1 of the sandbox's list.
ScriptFunction* AddNative(Sandbox& box, NativeFunction function) {
    ScriptFunction* g = box.engine.AddFunction("g");
    g->native = 1;
    g->nativeFunction = function;
    g->parameters[0].kind = VALUE_INT;
    g->parameters[1].kind = VALUE_FLOAT;
    g->parameters[2].kind = VALUE_TEXT;
    g->parameterCount = 3;
    box.Bind();
    return g;
}

TEST(RunTest, NativeCallsFromStatementsExpressionsAndText) {
    Sandbox box;
    AddNative(box, RecordArguments);
    const std::string call = Op('F', 1);
    nativeLog = NativeLog();
    box.AddStatement(TYPE_ACTION, "", call + "(7,2.5,\"hi there\")");
    box.function->Run(nullptr);
    EXPECT_EQ(nativeLog.calls, 1);
    EXPECT_EQ(nativeLog.a, 7);
    EXPECT_FLOAT_EQ(nativeLog.b, 2.5f);
    EXPECT_EQ(nativeLog.text, "hi there");
    // One argument: the others are 0, 0.0 and the empty text.
    box.function->statements[0].text2[4] = ')';
    box.function->statements[0].text2[5] = '\0';
    box.function->Run(nullptr);
    EXPECT_EQ(nativeLog.a, 7);
    EXPECT_FLOAT_EQ(nativeLog.b, 0.0f);
    EXPECT_EQ(nativeLog.text, "");
    // In encoded text (a return value) and in a tree: the native's int comes back.
    EXPECT_EQ(box.function->EvalIntText((call + "(21)+1").c_str()), 43);
    ScriptExprNode* node = box.Keep(S::Node(11, 1));
    ScriptExprNode* a = S::Node(-1);
    a->right = S::Int(5);
    ScriptExprNode* b = S::Node(-1);
    b->right = S::Real(0.25f);
    ScriptExprNode* s = S::Node(-1);
    s->text = strdup("literal");
    node->child = a;
    a->child = b;
    b->child = s;
    EXPECT_FLOAT_EQ(box.function->EvalFloatTree(node), 10.0f);
    EXPECT_EQ(nativeLog.text, "literal");
    EXPECT_FLOAT_EQ(nativeLog.b, 0.25f);
    // An overlong literal is cut to what a buffer holds.
    std::string longText(300, 'x');
    box.function->EvalIntText((call + "(1,1,\"" + longText + "\")").c_str());
    EXPECT_EQ(nativeLog.text, std::string(127, 'x'));
    // A call of an index that names no function does nothing.
    EXPECT_EQ(box.function->EvalIntText((Op('F', 9) + "(1)").c_str()), 0);
}

// "And" and "or" leave their right side unevaluated once the left decides.
TEST(RunTest, ConditionsShortCircuit) {
    Sandbox box;
    AddNative(box, RecordArguments);
    nativeLog = NativeLog();
    auto callTrue = [] {
        ScriptExprNode* call = S::Node(11, 1);
        call->child = S::Node(-1);
        call->child->right = S::Int(1);
        return Compare(32, call, S::Int(2));
    };
    ScriptExprNode* no = Compare(32, S::Int(1), S::Int(2));
    ScriptExprNode* yes = Compare(32, S::Int(1), S::Int(1));
    EXPECT_FALSE(box.function->EvalConditionTree(box.Keep(S::Node(30, 0, no, callTrue()))));
    EXPECT_TRUE(box.function->EvalConditionTree(box.Keep(S::Node(31, 0, yes, callTrue()))));
    EXPECT_EQ(nativeLog.calls, 0);
    EXPECT_TRUE(box.function->EvalConditionTree(box.Keep(S::Node(30, 0, callTrue(), callTrue()))));
    EXPECT_EQ(nativeLog.calls, 2);
}

TEST(RunTest, RuleVariablesReachTheHostsRecord) {
    Sandbox box;
    struct Record {
        int count;
        float weight;
        int accept;
    } record = {3, 1.5f, 0};
    // accept = count * 2 + weight; weight += 1
    ScriptStatement& s = box.AddStatement(TYPE_OPERATION, Op('C', 2), "=");
    s.tree1 = S::Node(1, 0, S::Node(3, 0, S::Node(10, 0), S::Int(2)), S::Node(19, 1));
    s.tree3 = S::Node(10, 2);
    ScriptStatement& t = box.AddStatement(TYPE_OPERATION, Op('C', 1), "++");
    t.tree3 = S::Node(19, 1);
    box.AddStatement(TYPE_RETOUR, "", "", Op('C', 2) + "+" + Op('C', 1));
    EXPECT_EQ(box.function->Run(&record), 7 + 2);
    EXPECT_EQ(record.accept, 7);
    EXPECT_FLOAT_EQ(record.weight, 2.5f);
    // Without a block nothing is read or written.
    EXPECT_EQ(box.function->Run(nullptr), 0);
}

// A function calling itself shares its locals and parameters: the inner run
// resets the locals, and the outer run goes on with what the inner left.
TEST(RunTest, NestedRunsShareLocals) {
    Sandbox box;
    ScriptFunction* f = box.function;
    box.AddLocal(VALUE_INT).initialInt = 1; // x
    f->parameters[0].kind = VALUE_INT;      // n
    f->parameterCount = 1;
    // x = x + n * 10; if (n > 0) f(n - 1); return x;
    ScriptStatement& s = box.AddStatement(TYPE_OPERATION, Op('V', 0), "=");
    s.tree1 = S::Node(1, 0, Local(0), S::Node(3, 0, S::Node(9, 0), S::Int(10)));
    s.tree3 = Local(0);
    ScriptStatement& test = box.AddStatement(TYPE_CONDITION);
    test.tree1 = Compare(35, S::Node(9, 0), S::Int(0));
    test.jumpTarget = 3;
    box.AddStatement(TYPE_ACTION, "", Op('F', 0) + "(" + Op('P', 0) + "-1)");
    box.AddStatement(TYPE_FINCONDITION);
    box.AddStatement(TYPE_RETOUR, "", "", Op('V', 0) + "*100+" + Op('P', 0));
    // Run with n = 2: x = 21. Passing the arguments of f(n - 1) first clears
    // f's parameters, so n - 1 is evaluated with n = 0: the inner run gets
    // n = -1, resets x to 1 and leaves x = -9; the outer run goes on with
    // x = -9 and n = -1.
    ScriptFunction::SetArgsFromText(f, f, "2");
    EXPECT_EQ(f->Run(nullptr), -901);
}

// Endless recursion ends at a fixed depth instead of exhausting the stack.
TEST(RunTest, EndlessRecursionStops) {
    Sandbox box;
    box.AddStatement(TYPE_RETOUR, "", "", Op('F', 0) + "()+1");
    int result = box.function->Run(nullptr);
    EXPECT_GT(result, 100);
    EXPECT_LT(result, 100000);
}

// Eighty functions, each with sixteen text parameters, call one another: more
// texts are held at once than the pool has buffers. Each level still reads
// its own texts after its callee returns.
TEST(RunTest, TextArgumentsSurviveNestedCalls) {
    Sandbox box;
    const int levels = 80;
    std::vector<ScriptFunction*> chain;
    chain.push_back(box.function);
    for (int k = 1; k <= levels; k++)
        chain.push_back(box.engine.AddFunction("level"));
    box.Bind();
    auto letter = [](int k) { return static_cast<char>('A' + k % 26); };
    long expected = 0;
    for (int k = 1; k <= levels; k++) {
        ScriptFunction* f = chain[k];
        for (int p = 0; p < kMaxParameters; p++)
            f->parameters[p].kind = VALUE_TEXT;
        f->parameterCount = kMaxParameters;
        std::string value = Op('P', 0) + ":(0)+" + Op('P', 15) + ":(0)";
        if (k < levels) {
            std::string args;
            for (int p = 0; p < kMaxParameters; p++)
                args += std::string(p ? "," : "") + "\"" + letter(k + 1) + "\"";
            value = Op('F', k + 1) + "(" + args + ")+" + value;
        }
        ScriptStatement& s = f->statements[f->statementCount++];
        s.kind = TYPE_RETOUR;
        s.text3 = strdup(value.c_str());
        expected += 2 * letter(k);
    }
    std::string args;
    for (int p = 0; p < kMaxParameters; p++)
        args += std::string(p ? "," : "") + "\"" + letter(1) + "\"";
    box.AddStatement(TYPE_RETOUR, "", "", Op('F', 1) + "(" + args + ")");
    EXPECT_EQ(box.function->Run(nullptr), expected);
    // Every buffer went back: a second run gives the same.
    EXPECT_EQ(box.function->Run(nullptr), expected);
}

int CountLetters(ScriptValue* p) {
    return p[0].intValue + (p[2].text ? static_cast<unsigned char>(p[2].text[0]) : 0);
}

// One engine per thread, each running its own program many times at once:
// the results are those of the same runs one at a time.
long RunProgramManyTimes(int seed, int runs) {
    Sandbox box;
    AddNative(box, CountLetters);
    box.AddLocal(VALUE_INT);                  // i
    box.AddGlobal(VALUE_INT).intValue = seed; // total, kept from run to run
    ScriptStatement& loop = For(box, 0, 0, 50);
    // total += g(i, 0.5, "Q") + seed % 7
    ScriptStatement& add = box.AddStatement(TYPE_OPERATION, Op('G', 0), "+=");
    ScriptExprNode* call = S::Node(11, 1);
    call->child = S::Node(-1);
    call->child->right = Local(0);
    call->child->child = S::Node(-1);
    call->child->child->child = S::Node(-1);
    call->child->child->child->text = strdup("Q");
    add.tree1 = S::Node(1, 0, call, S::Node(5, 0, S::Int(seed), S::Int(7)));
    add.tree3 = S::Node(7, 0);
    box.AddStatement(TYPE_NEXT, "", Op('V', 0));
    loop.jumpTarget = 3;
    box.AddStatement(TYPE_RETOUR, "", "",
                     Op('G', 0) + "%100000+" + Op('F', 1) + "(1,0,\"" + std::to_string(seed) + "\")");
    long sum = 0;
    for (int r = 0; r < runs; r++)
        sum += box.function->Run(nullptr);
    return sum;
}

TEST(ThreadTest, TwoEnginesOnTwoThreads) {
    const int runs = 400;
    const long serialA = RunProgramManyTimes(3, runs);
    const long serialB = RunProgramManyTimes(11, runs);
    long a = 0, b = 0;
    std::thread first([&] { a = RunProgramManyTimes(3, runs); });
    std::thread second([&] { b = RunProgramManyTimes(11, runs); });
    first.join();
    second.join();
    EXPECT_EQ(a, serialA);
    EXPECT_EQ(b, serialB);
    EXPECT_NE(serialA, serialB);
}

// A return value read from the function's prepared form gives what the
// encoded text gives, odd cases included.
TEST(RunTest, PreparedReturnValuesMatchTheText) {
    const std::string a = Op('V', 0), b = Op('V', 1), zero = Op('V', 2), m = Op('V', 3), n = Op('V', 4),
                      r = Op('V', 5), g = Op('G', 0), p = Op('P', 0);
    const std::string texts[] = {a,           a + "+" + b, a + "-" + b,    a + "*" + b,
                                 a + "/" + b, a + "%" + b, a + "/" + zero, a + "%" + zero,
                                 m + "/" + n, m + "%" + n, m + "-1",       "2147483648",
                                 "7/2",       r,           r + "*" + a,    g + "+" + p,
                                 "",          "-5",        a + "+" + r,    Op('C', 0) + "+1"};
    for (const std::string& text : texts) {
        Sandbox box;
        const int ints[] = {17, 5, 0, INT_MIN, -1};
        for (int v : ints)
            box.AddLocal(VALUE_INT).initialInt = v;
        box.AddLocal(VALUE_FLOAT).initialFloat = -2.7f;
        box.AddGlobal(VALUE_INT).intValue = 40;
        box.function->parameters[0].kind = VALUE_INT;
        box.function->parameterCount = 1;
        box.AddStatement(TYPE_RETOUR, "", "", text);
        int block[3] = {9, 0, 0};
        ScriptFunction::SetArgsFromText(box.function, box.function, "3");
        int viaPlan = box.function->Run(block);
        // The same text read directly, with the same variables.
        box.function->argumentBlock = block;
        int viaText = box.function->EvalIntText(text.c_str());
        EXPECT_EQ(viaPlan, viaText) << "text of " << text.size() << " characters";
    }
}

} // namespace
