// Expression evaluation on hand-built trees and encoded texts: arithmetic,
// truncation, the odd cases with their fixed results, conditions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "Sandbox.h"
#include "server/script/ScriptRange.h"

namespace {

// Locals of every case: a = 10, b = 3, c = 2, r = -2.7, m = INT_MIN, n = -1, big = INT_MAX.
class EvalTest : public ::testing::Test {
  protected:
    // The order of the AddLocal calls gives each local its index, and the encoded names below
    // refer to locals by that index. A new local belongs at the end; one put in between would
    // shift the others.
    void SetUp() override {
        const int ints[] = {10, 3, 2};
        for (int v : ints)
            box.AddLocal(VALUE_INT).intValue = v;
        box.AddLocal(VALUE_FLOAT).floatValue = -2.7f;
        box.AddLocal(VALUE_INT).intValue = INT_MIN;
        box.AddLocal(VALUE_INT).intValue = -1;
        box.AddLocal(VALUE_INT).intValue = INT_MAX;
    }
    // The framework builds a new fixture for each test, so no test sees locals changed by another.
    Sandbox box;
};

const std::string a = Op('V', 0), b = Op('V', 1), c = Op('V', 2), r = Op('V', 3), m = Op('V', 4),
                  n = Op('V', 5), big = Op('V', 6);

TEST_F(EvalTest, EncodedTextTable) {
    struct Case {
        std::string text;
        int asInt;
        float asFloat;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Each text is evaluated twice, and the int result is not just the float one cut off. '*' and
    // '/' group to the right: 6*3/2 is 6*(3/2), which is 6*1 = 6 in ints and 6*1.5 = 9 in floats,
    // and 8/2*2 is 8/4 = 2. '+' and '-' run from left to right: 10-3-2+10*2 = 25. Int overflow
    // wraps, so INT_MAX+1 is INT_MIN, and INT_MIN divided by -1, which C++ leaves undefined, has a
    // fixed result here.
    const Case cases[] = {
        {"7/2", 3, 3.5f},
        {"-7/2", -3, -3.5f},
        {"-7%3", -1, -1.0f},
        {"-5", -5, -5.0f},
        {"5/0", 99999999, inf},
        {"5%0", 0, 0.0f},
        {a + "-" + b + "-" + c, 5, 5.0f},
        {a + "-" + b + "+" + c, 9, 9.0f},
        {a + "-" + b + "-" + c + "+" + a + "*" + c, 25, 25.0f},
        {"6*3/2", 6, 9.0f},
        {"8/2*2", 2, 2.0f},
        {"Y(10)", 3, 3.1622777f},
        {"U(-2.5)", 2, 2.5f},
        {"Z(0)", 1, 1.0f},
        {r, -2, -2.7f},
        {"2.25", 2, 2.25f},
        {m + "/" + n, INT_MIN, 2147483648.0f},
        {m + "%" + n, 0, 0.0f},
        {big + "+1", INT_MIN, 2147483648.0f},
        {m + "-1", INT_MAX, -2147483648.0f},
        {m + "*" + n, INT_MIN, 2147483648.0f},
        {"((" + a + "))", 10, 10.0f},
        {"3+((2))*2", 7, 7.0f},
        {"(" + a + "+" + b + ")*" + c, 26, 26.0f},
        {"", 0, 0.0f},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(box.function->EvalIntText(k.text.c_str()), k.asInt) << k.text;
        EXPECT_FLOAT_EQ(box.function->EvalFloatText(k.text.c_str()), k.asFloat) << k.text;
    }
}

TEST_F(EvalTest, TreeOddCases) {
    typedef Sandbox S;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ScriptExprNode* tree;
        int asInt;
        float asFloat; // NaN: expect NaN
    };
    // Kinds 1 to 5 are + - * / %. An int division by zero gives 999999 here but 99999999 from a
    // text, so the two evaluators cannot share one expected value. 65536*65536 is 2^32, which
    // wraps to 0 as an int and is exact as a float. Floats beyond the int range stop at INT_MAX or
    // INT_MIN, and NaN becomes 0.
    const Case cases[] = {
        {S::Node(4, 0, S::Int(7), S::Int(2)), 3, 3.5f},
        {S::Node(4, 0, S::Int(-7), S::Int(2)), -3, -3.5f},
        {S::Node(5, 0, S::Int(-7), S::Int(3)), -1, -1.0f},
        {S::Node(4, 0, S::Int(5), S::Int(0)), 999999, std::numeric_limits<float>::infinity()},
        {S::Node(5, 0, S::Int(5), S::Int(0)), 0, 0.0f},
        {S::Node(4, 0, S::Int(INT_MIN), S::Int(-1)), INT_MIN, 2147483648.0f},
        {S::Node(5, 0, S::Int(INT_MIN), S::Int(-1)), 0, 0.0f},
        {S::Node(1, 0, S::Int(INT_MAX), S::Int(1)), INT_MIN, 2147483648.0f},
        {S::Node(3, 0, S::Int(65536), S::Int(65536)), 0, 4294967296.0f},
        {S::Real(nan), 0, nan},
        {S::Real(1e20f), INT_MAX, 1e20f},
        {S::Real(-1e20f), INT_MIN, -1e20f},
        {S::Real(-2.7f), -2, -2.7f},
        {S::Node(4, 0, S::Real(0.0f), S::Real(0.0f)), 999999, nan},
        // a - b - c and a - b + c as the compiler chains them.
        {S::Node(2, 0, S::Int(10), nullptr), 10, 10.0f},
        {S::Node(14, 0), 0, 0.0f},
        {S::Node(99, 0), 0, 0.0f},
    };
    for (const Case& k : cases)
        box.Keep(k.tree);
    // The rest of the chain hangs on child and continues from the value so far: 10-3 = 7, then 7-2
    // = 5. Read as an ordinary nested tree it would be 10-(3-2) = 9.
    ScriptExprNode* chain = box.Keep(S::Node(2, 0, S::Int(10)));
    chain->child = S::Node(2, 0, S::Int(3), S::Int(2));
    // The operator of the inner node applies to its second operand only: 10-3 = 7, then 7+2 = 9,
    // and not 10-(3+2) = 5.
    ScriptExprNode* chainPlus = box.Keep(S::Node(2, 0, S::Int(10)));
    chainPlus->child = S::Node(1, 0, S::Int(3), S::Int(2));
    // A function call is kind 14 with the letter in text and the argument in child; Y is the
    // square root.
    ScriptExprNode* root = box.Keep(S::Node(14, 0));
    root->text = strdup("Y");
    root->child = S::Int(10);
    ScriptExprNode* negativeRoot = box.Keep(S::Node(14, 0));
    negativeRoot->text = strdup("Y");
    negativeRoot->child = S::Int(-4);

    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        EXPECT_EQ(box.function->EvalIntTree(cases[i].tree), cases[i].asInt) << "case " << i;
        float f = box.function->EvalFloatTree(cases[i].tree);
        // NaN is not equal even to itself, so a comparison could not pass for these rows.
        if (std::isnan(cases[i].asFloat))
            EXPECT_TRUE(std::isnan(f)) << "case " << i;
        else
            EXPECT_FLOAT_EQ(f, cases[i].asFloat) << "case " << i;
    }
    EXPECT_EQ(box.function->EvalIntTree(chain), 5);
    EXPECT_EQ(box.function->EvalIntTree(chainPlus), 9);
    EXPECT_FLOAT_EQ(box.function->EvalFloatTree(chainPlus), 9.0f);
    EXPECT_EQ(box.function->EvalIntTree(root), 3);
    EXPECT_FLOAT_EQ(box.function->EvalFloatTree(root), 3.1622777f);
    // The root of -4 is NaN as a float, and as an int it follows the rule for NaN and gives 0.
    EXPECT_EQ(box.function->EvalIntTree(negativeRoot), 0);
    EXPECT_TRUE(std::isnan(box.function->EvalFloatTree(negativeRoot)));
    EXPECT_EQ(box.function->EvalIntTree(nullptr), 0);
}

TEST_F(EvalTest, Conditions) {
    typedef Sandbox S;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int kind;
        float left, right;
        bool expected;
    };
    // Kinds 32 and 37, equal and not equal, cut both sides to ints first: 1.5 and 1.2 are both 1
    // and so equal, while 2.0 and 2.9 are both 2 and so do not differ. Kind 36 keeps the
    // fractions, so 1.5 is less than 1.7. A NaN on either side makes kinds 33 to 36 false.
    const Case cases[] = {
        {32, 1.5f, 1.2f, true}, {32, 0.9f, 0.0f, true},  {37, 2.0f, 2.9f, false}, {37, 2.0f, 3.0f, true},
        {36, 1.5f, 1.7f, true}, {35, 1.5f, 1.7f, false}, {33, 2.0f, 2.0f, true},  {34, 2.1f, 2.0f, false},
        {36, nan, 1.0f, false}, {35, nan, 1.0f, false},  {33, nan, nan, false},   {34, 1.0f, nan, false},
        {32, nan, 0.0f, true}, // NaN truncates to 0 like any value without an int
    };
    for (const Case& k : cases) {
        ScriptExprNode* t = box.Keep(S::Node(k.kind, 0, S::Real(k.left), S::Real(k.right)));
        EXPECT_EQ(box.function->EvalConditionTree(t), k.expected)
            << k.kind << " " << k.left << " " << k.right;
    }
    // And, or.
    ScriptExprNode* yes = S::Node(32, 0, S::Int(1), S::Int(1));
    ScriptExprNode* no = S::Node(32, 0, S::Int(1), S::Int(2));
    // Kind 30 is and, kind 31 is or. The false operand comes first in both trees, so the or has to
    // go on to its second operand.
    EXPECT_FALSE(box.function->EvalConditionTree(box.Keep(S::Node(30, 0, no, yes))));
    // The second tree gets nodes of its own, so that no node hangs in two kept trees.
    ScriptExprNode* yes2 = S::Node(32, 0, S::Int(1), S::Int(1));
    ScriptExprNode* no2 = S::Node(32, 0, S::Int(1), S::Int(2));
    EXPECT_TRUE(box.function->EvalConditionTree(box.Keep(S::Node(31, 0, no2, yes2))));
    EXPECT_FALSE(box.function->EvalConditionTree(nullptr));
    EXPECT_FALSE(box.function->EvalConditionTree(box.Keep(S::Node(-1))));
}

TEST(RangeFunctions, Table) {
    // The result is a set of bits: 1 for a pair of parentheses around the whole range, 2 for a
    // '+'. The '+' is found although it stands inside that pair.
    EXPECT_EQ(AnalyseRange("(a+b)", 0, 5), 1 | 2);
    // The range begins with '(' and ends with ')', but the two are not a pair, so bit 1 stays
    // clear.
    EXPECT_EQ(AnalyseRange("(a)+(b)", 0, 7), 2);
    EXPECT_EQ(AnalyseRange("a-b*c/d%e^f|g", 0, 13), 4 | 8 | 16 | 32 | 64 | 128);
    // The result is an index into the whole text, not one counted from the start of the range.
    EXPECT_EQ(RangeIndexOf("abcabc", 2, 4, 'a'), 3);
    EXPECT_EQ(RangeIndexOf("abcabc", 4, 2, 'a'), -1);
    EXPECT_TRUE(RangeStartsWith("malloc(4)", 0, 9, "malloc"));
    // The range has 4 characters and the word 6, so a matching beginning is not enough.
    EXPECT_FALSE(RangeStartsWith("mall", 0, 4, "malloc"));
    EXPECT_EQ(ParseIntRange("x123y", 1, 3), 123);
    EXPECT_EQ(ParseIntRange("4294967297", 0, 10), 1); // wraps at 32 bits
    EXPECT_FLOAT_EQ(ParseFloatRange("3.25", 0, 4), 3.25f);
    EXPECT_FLOAT_EQ(ParseFloatRange("0.1", 0, 3), 0.1f);
    EXPECT_TRUE(IsBalancedRange("(a(b))", 0, 6));
    EXPECT_FALSE(IsBalancedRange("(a(b)", 0, 5));
    EXPECT_EQ(AbsInt(-5), 5);
    // The positive value does not fit in an int, so callers can get a negative number back.
    EXPECT_EQ(AbsInt(INT_MIN), INT_MIN);
    // The bits differ from those of AnalyseRange: 1 is again the enclosing pair, but 4 is '&' and
    // 2 is '|'.
    EXPECT_EQ(AnalyseCondition("(xby&zfw)", 0, 9), 1 | 4);
    EXPECT_EQ(AnalyseCondition("xby|z", 0, 5), 2);
    // The literal is split because "\x81e5" would be read as one long hex escape. The two bytes
    // before the letter are negative where char is signed and must not count as letters, so the
    // answer is index 2.
    EXPECT_EQ(FindComparisonLetter("\x80\x81"
                                   "e5",
                                   0, 4),
              2);
    EXPECT_EQ(FindComparisonLetter("123", 0, 3), -1);
}

} // namespace
