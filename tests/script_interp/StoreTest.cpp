// Stores, their conversions and their bounds; texts and the built-in calls.
#include <gtest/gtest.h>

#include <climits>

#include "Sandbox.h"

namespace {

typedef Sandbox S;

TEST(StoreTest, Conversions) {
    Sandbox box;
    ScriptValue& i = box.AddLocal(VALUE_INT);
    ScriptValue& f = box.AddLocal(VALUE_FLOAT);
    ScriptValue& t = box.AddLocal(VALUE_TEXT);
    S::MakeText(t, 4);
    ScriptExprNode* intTarget = box.Keep(S::Node(6, 0));
    ScriptExprNode* floatTarget = box.Keep(S::Node(15, 1));
    ScriptExprNode* charTarget = box.Keep(S::Node(25, 2));
    charTarget->child = S::Int(1);
    ScriptFunction& fn = *box.function;

    enum Action { kStore, kAdd, kStoreInt };
    struct Case {
        ScriptExprNode* target;
        float start;
        Action op;
        float value;
        float expected;
    };
    const Case cases[] = {
        {intTarget, 0, kStore, 2.9f, 2},
        {intTarget, 0, kStore, -2.9f, -2},
        {intTarget, 5, kAdd, 2.7f, 7},
        {intTarget, 5, kAdd, -2.7f, 2},
        {intTarget, 5, kAdd, 1.0f, 6},
        {intTarget, 0, kStore, 1e20f, 2147483648.0f},
        {intTarget, 0, kStoreInt, 42, 42},
        {floatTarget, 0, kStore, 2.9f, 2.9f},
        {floatTarget, 1.25f, kAdd, -0.5f, 0.75f},
        {floatTarget, 1.25f, kAdd, 1.0f, 2.25f},
        {floatTarget, 0, kStoreInt, 7, 7.0f},
        {charTarget, 250, kAdd, 10, 4},
        {charTarget, 0, kStore, 321.7f, 65},
        {charTarget, 0, kStore, 200, 200},
        {charTarget, 0, kStoreInt, -1, 255},
    };
    for (const Case& k : cases) {
        fn.StoreFloat(nullptr, k.start, k.target);
        switch (k.op) {
        case kStore:
            fn.StoreFloat(nullptr, k.value, k.target);
            break;
        case kAdd:
            fn.AddToTarget(nullptr, k.value, k.target);
            break;
        case kStoreInt:
            fn.StoreInt(nullptr, static_cast<int>(k.value), k.target);
            break;
        }
        EXPECT_FLOAT_EQ(fn.EvalFloatTree(k.target), k.expected) << k.start << " " << k.op << " " << k.value;
    }
    // Characters read as 0 to 255, never negative.
    EXPECT_EQ(static_cast<unsigned char>(t.text[1]), 255);
    t.text[2] = static_cast<char>(200);
    EXPECT_EQ(fn.EvalIntText((Op('V', 2) + ":(2)").c_str()), 200);
    EXPECT_EQ(i.intValue, 42);
    EXPECT_FLOAT_EQ(f.floatValue, 7.0f);
}

// Every store and read outside its storage is refused: the sanitizer build
// shows that nothing around the blocks is touched.
TEST(StoreTest, BoundsOfEveryStorage) {
    Sandbox box;
    ScriptFunction& fn = *box.function;
    ScriptValue& ints = box.AddLocal(0);
    S::MakeArray(ints, VALUE_INT_ARRAY, 3);
    ScriptValue& floats = box.AddLocal(0);
    S::MakeArray(floats, VALUE_FLOAT_ARRAY, 2);
    ScriptValue& text = box.AddLocal(0);
    S::MakeText(text, 4);
    box.AddLocal(VALUE_TEXT); // a text never allocated
    ScriptValue& points = box.AddGlobal(0);
    S::MakeStruct(points, box.engine.structTypes[0], 0, 2);
    // A struct type with an int array member of 3 elements after a scalar.
    ScriptStructType& cards = box.engine.structTypes[2];
    cards.AddMember("value", VALUE_INT, 1);
    cards.AddMember("marks", VALUE_INT_ARRAY, 3);
    box.engine.structTypeCount = 3;
    ScriptValue& hand = box.AddGlobal(0);
    S::MakeStruct(hand, cards, 2, 2);
    int block[3] = {0, 0, 0};
    fn.argumentBlock = block;

    const std::string V0 = Op('V', 0), V1 = Op('V', 1), V2 = Op('V', 2), V3 = Op('V', 3), G0 = Op('G', 0),
                      G1 = Op('G', 1);
    struct Case {
        std::string operand;
        bool stores;
    };
    const Case cases[] = {
        {V0 + ":(0)", true},
        {V0 + ":(2)", true},
        {V0 + ":(3)", false},
        {V0 + ":(0-1)", false},
        {V0 + ":(1000000)", false},
        {V0, false},
        {V1 + ":(1)", true},
        {V1 + ":(2)", false},
        {V2 + ":(3)", true},
        {V2 + ":(4)", false},
        {V2 + ":(0-1)", false},
        {V3 + ":(0)", false},
        {G0 + ":(1)" + Member(1), true},
        {G0 + ":(2)" + Member(0), false},
        {G0 + Member(3), false},
        {G0 + Member(127), false},
        {G1 + ":(1)" + Member(1) + ":(2)", true},
        {G1 + Member(1) + ":(3)", false},
        {G1 + ":(2)" + Member(0), false},
        {Op('C', 2), true},
        {Op('C', 3), false},
        {Op('C', 100), false},
        {Op('G', 50), false},
        {Op('V', 99), false},
        {Op('P', 0), false},
        {Op('T', 0), false},
        {"", false},
        {"Gx", false},
    };
    for (const Case& k : cases) {
        fn.StoreFloatByText(k.operand.c_str(), 7.0f);
        EXPECT_EQ(fn.EvalIntText(k.operand.c_str()), k.stores ? 7 : 0) << "operand " << k.operand.size();
    }
    // The stores landed where the addressing says: element 1 of a vector array,
    // member y, is word 1 x 3 + 1; element 1, marks[2] is word 1 x 4 + 1 + 2.
    EXPECT_FLOAT_EQ(points.floatStorage[4], 7.0f);
    EXPECT_EQ(hand.intStorage[7], 7);
    EXPECT_EQ(block[2], 7);
    EXPECT_EQ(ints.intStorage[0] + ints.intStorage[1] + ints.intStorage[2], 14);
}

TEST(StoreTest, TextsAndBuiltins) {
    Sandbox box;
    ScriptFunction& fn = *box.function;
    ScriptValue& s = box.AddGlobal(VALUE_TEXT);
    ScriptValue& d = box.AddGlobal(VALUE_TEXT);
    box.AddGlobal(VALUE_INT).intValue = 4;
    const std::string G0 = Op('G', 0), G1 = Op('G', 1), G2 = Op('G', 2);

    fn.StoreText(G0.c_str(), fn.EvalTextValue(("malloc(" + G2 + ")").c_str(), 0, 7 + 2 + 1));
    ASSERT_NE(s.text, nullptr);
    EXPECT_EQ(s.textSize, 4);
    fn.StoreFloatByText((G0 + ":(0)").c_str(), 65);
    fn.StoreFloatByText((G0 + ":(1)").c_str(), 0);
    EXPECT_EQ(fn.EvalIntText((G0 + ":(0)").c_str()), 65);
    EXPECT_STREQ(s.text, "A");

    // memset with a count beyond the block fills only the block.
    fn.CallBuiltin(0, ("(" + G0 + ",66,100)").c_str());
    EXPECT_EQ(memcmp(s.text, "BBBB", 4), 0);
    // memcpy into a text that was never allocated does nothing; then copies.
    fn.CallBuiltin(1, ("(" + G1 + "," + G0 + ",4)").c_str());
    EXPECT_EQ(d.text, nullptr);
    fn.StoreText(G1.c_str(), fn.EvalTextValue("malloc(2)", 0, 9));
    fn.CallBuiltin(1, ("(" + G1 + "," + G0 + ",4)").c_str());
    EXPECT_EQ(memcmp(d.text, "BB", 2), 0);
    EXPECT_EQ(d.textSize, 2);
    // Reassigning replaces the block (the old one is released, not leaked).
    fn.StoreText(G1.c_str(), fn.EvalTextValue("malloc(3)", 0, 9));
    EXPECT_EQ(d.textSize, 3);
    EXPECT_EQ(fn.EvalIntText((G1 + ":(0)").c_str()), 0);

    // free, then free again; memset on a freed text does nothing.
    fn.CallBuiltin(2, ("(" + G0 + ")").c_str());
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.textSize, 0);
    fn.CallBuiltin(2, ("(" + G0 + ")").c_str());
    fn.CallBuiltin(0, ("(" + G0 + ",0,4)").c_str());
    EXPECT_EQ(fn.EvalIntText((G0 + ":(0)").c_str()), 0);
    // An int variable is no text: nothing happens to it.
    fn.CallBuiltin(2, ("(" + G2 + ")").c_str());
    EXPECT_EQ(fn.EvalIntText(G2.c_str()), 4);
    EXPECT_EQ(fn.GetTextStorage(G2.c_str()), nullptr);
    EXPECT_EQ(fn.GetTextStorage(G1.c_str()), d.text);
    // More than 16 arguments and overlong ones stay inside the slots.
    std::string many = "(" + G1 + ",9," + std::string(400, '0');
    for (int i = 0; i < 40; i++)
        many += ",1";
    fn.CallBuiltin(0, (many + ")").c_str());
    EXPECT_EQ(fn.EvalIntText((G1 + ":(0)").c_str()), 0);
    // A negative size gives an empty block: no character can be stored.
    fn.CallBuiltin(2, ("(" + G1 + ")").c_str());
    fn.StoreText(G1.c_str(), fn.EvalTextValue("malloc(-5)", 0, 10));
    EXPECT_EQ(d.textSize, 0);
    fn.StoreFloatByText((G1 + ":(0)").c_str(), 1);
    EXPECT_EQ(fn.EvalIntText((G1 + ":(0)").c_str()), 0);
}

} // namespace
