#pragma once
// The prepared form of a function's statements, made once at its first run:
// each operation's operator decoded, and each operand that is a constant or
// a plain local, global or parameter scalar resolved to its value or its
// address, so that the statement walk reads them without going through the
// trees. Anything else keeps its tree and is evaluated as the trees are:
// the results are the same, only the work differs. The addresses stay valid
// for the function's life, since its locals, parameters and the engine's
// globals never move.
#include <atomic>

#include "server/script/ScriptAccess.h"

enum PlannedForm : uint8_t { FORM_TREE, FORM_CONSTANT, FORM_INT, FORM_FLOAT };

struct PlannedValue {
    PlannedForm form;
    float constant;
    void* address;
    ScriptExprNode* tree;
};

// A value, or a sum, difference or product of two values.
enum PlannedOperator : uint8_t { EXPR_VALUE, EXPR_ADD, EXPR_SUBTRACT, EXPR_MULTIPLY };

struct PlannedExpression {
    PlannedOperator op;
    PlannedValue a, b;
};

// A comparison of two expressions, or any other condition by its tree.
struct PlannedCondition {
    int kind; // 32 to 37, or 0 for the tree
    PlannedExpression a, b;
    ScriptExprNode* tree;
};

enum PlannedOperation : uint8_t {
    OPERATION_NONE,
    OPERATION_STORE,  // "=" of a tree value
    OPERATION_ADD,    // "+=", "-=" of a value (sign applied)
    OPERATION_WHOLE,  // "++", "--", or "+=", "-=" of a whole constant
    OPERATION_STRUCT, // "=" of a struct expression
    OPERATION_TEXT,   // "=" of a text allocation
};

// A return value of the forms "x", "x op y" with x and y plain variables or
// decimal numbers and op one of + - * / %, read in int evaluation as the
// encoded text would be; any other value (form 0) is evaluated from its text.
struct PlannedInt {
    bool isCell;
    int constant;
    ScriptCell cell;
};

struct PlannedReturn {
    uint8_t form; // 0 the text, 1 one operand, 2 two operands
    char op;
    PlannedInt a, b;
};

struct PlannedStatement {
    PlannedOperation operation;
    int sign;      // OPERATION_ADD: +1 or -1
    int whole;     // OPERATION_WHOLE: the amount; TYPE_FOR: the step
    bool resolved; // the target is `target`, else the target tree's cell
    ScriptCell target;
    PlannedExpression value;
    PlannedCondition condition; // TYPE_CONDITION, TYPE_WHILE, TYPE_FOR
    PlannedReturn result;       // TYPE_RETOUR
};

struct RunPlan {
    int count; // statements planned
    PlannedStatement* statements;
};

// The function's plan, made at the first call; null only when memory runs out.
const RunPlan* PlanOf(ScriptFunction& function);

// Written as chains of tests in the order met most often: cheaper here than
// the jump tables of switches.
__attribute__((always_inline)) inline float PlannedFloat(ScriptFunction& f, const PlannedValue& v) {
    if (v.form == FORM_INT) {
        int x;
        memcpy(&x, v.address, sizeof x);
        return static_cast<float>(x);
    }
    if (v.form == FORM_CONSTANT) return v.constant;
    if (v.form == FORM_FLOAT) {
        float x;
        memcpy(&x, v.address, sizeof x);
        return x;
    }
    return f.EvalFloatTree(v.tree);
}

__attribute__((always_inline)) inline float PlannedExpressionValue(ScriptFunction& f,
                                                                   const PlannedExpression& e) {
    float a = PlannedFloat(f, e.a);
    if (e.op == EXPR_VALUE) return a;
    float b = PlannedFloat(f, e.b);
    if (e.op == EXPR_ADD) return a + b;
    if (e.op == EXPR_SUBTRACT) return a - b;
    return a * b;
}

__attribute__((always_inline)) inline bool PlannedTruth(ScriptFunction& f, const PlannedCondition& c) {
    if (c.kind == 0) return f.EvalConditionTree(c.tree);
    float a = PlannedExpressionValue(f, c.a);
    float b = PlannedExpressionValue(f, c.b);
    if (c.kind == 36) return a < b;
    if (c.kind == 35) return a > b;
    if (c.kind == 33) return a >= b;
    if (c.kind == 34) return a <= b;
    if (c.kind == 32) return FloatToInt(a) == FloatToInt(b);
    return FloatToInt(a) != FloatToInt(b);
}

inline int PlannedIntValue(const PlannedInt& v) {
    return v.isCell ? CellInt(v.cell) : v.constant;
}

inline int PlannedReturnValue(const PlannedReturn& r) {
    int a = PlannedIntValue(r.a);
    if (r.form == 1) return a;
    int b = PlannedIntValue(r.b);
    switch (r.op) {
    case '+':
        return WrapAdd(a, b);
    case '-':
        return WrapSub(a, b);
    case '*':
        return WrapMul(a, b);
    case '/':
        return IntQuotient(a, b, kTextDivideByZero);
    default:
        return IntRemainder(a, b);
    }
}

inline ScriptCell PlannedTarget(ScriptFunction& f, const PlannedStatement& p, const ScriptExprNode* tree) {
    return p.resolved ? p.target : TreeCell(f, tree);
}
