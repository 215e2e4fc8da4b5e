/*
 * Builds, publishes and frees the plans that the interpreter reads. PlanOf returns the plan stored
 * in the function or has BuildPlan make one, which chooses a planner by statement kind. A planner
 * that cannot resolve an operand leaves its tree, or form 0 for a return text, as the sign to use
 * the general evaluators. A plan owns only its two allocations and borrows trees and slot
 * addresses from the function, so it must be released before they are.
 */
#include "server/script/ScriptPlan.h"

#include <cstdlib>
#include <cstring>

#include "server/script/ScriptRange.h"

namespace {

// The cell of a plain scalar node whose slot exists; type CELL_NONE otherwise.
ScriptCell ScalarCell(ScriptFunction& f, const ScriptExprNode* node) {
    if (!node) return NoCell();
    // The cell found here is kept for every later run, so a kind belongs in this list only if its
    // address cannot change between runs.
    switch (node->kind) {
    case 6:
    case 15:
    case 7:
    case 16:
    case 9:
    case 18:
        return TreeCell(f, node);
    default:
        return NoCell();
    }
}

PlannedValue PlanValue(ScriptFunction& f, ScriptExprNode* node) {
    PlannedValue v{FORM_TREE, 0.0f, nullptr, node};
    if (!node) {
        // A missing tree becomes the constant 0, the value EvalFloatTree gives for null.
        v.form = FORM_CONSTANT;
    } else if (node->kind == 12) {
        v.form = FORM_CONSTANT;
        v.constant = static_cast<float>(node->number);
    } else if (node->kind == 13) {
        v.form = FORM_CONSTANT;
        v.constant = node->real;
    } else {
        ScriptCell cell = ScalarCell(f, node);
        // Any other cell type stays FORM_TREE, and then the address is not used.
        if (cell.type == CELL_INT)
            v.form = FORM_INT;
        else if (cell.type == CELL_FLOAT)
            v.form = FORM_FLOAT;
        v.address = cell.address;
    }
    return v;
}

// Only the top operator is decoded: for a+b*c the sum is planned with a as its first value, while
// b*c stays a tree. Division and remainder are left wholly to the tree.
PlannedExpression PlanExpression(ScriptFunction& f, ScriptExprNode* node) {
    PlannedExpression e{EXPR_VALUE, PlanValue(f, node), PlanValue(f, nullptr)};
    if (!node) return e;
    // A subtraction chain of one link is a plain difference.
    if (node->kind == 1 || node->kind == 3 || (node->kind == 2 && !node->child)) {
        e.op = node->kind == 1 ? EXPR_ADD : node->kind == 3 ? EXPR_MULTIPLY : EXPR_SUBTRACT;
        e.a = PlanValue(f, node->left);
        e.b = PlanValue(f, node->right);
    }
    return e;
}

PlannedCondition PlanCondition(ScriptFunction& f, ScriptExprNode* node) {
    PlannedCondition c{0, PlanExpression(f, nullptr), PlanExpression(f, nullptr), node};
    // The logical kinds 30 and 31 keep kind 0, so EvalConditionTree evaluates them and still stops
    // at the first side that decides.
    if (node && node->kind >= 32 && node->kind <= 37) {
        c.kind = node->kind;
        c.a = PlanExpression(f, node->left);
        c.b = PlanExpression(f, node->right);
    }
    return c;
}

// An unresolved target is not an error: PlannedTarget then looks up the tree's cell at each run.
void PlanTarget(ScriptFunction& f, PlannedStatement& p, const ScriptExprNode* tree) {
    ScriptCell cell = ScalarCell(f, tree);
    p.resolved = cell.type != CELL_NONE;
    p.target = cell;
}

void PlanOperation(ScriptFunction& f, const ScriptStatement& s, PlannedStatement& p) {
    const char* op = s.text2;
    // Every early exit keeps the OPERATION_NONE that BuildPlan has set.
    if (!op || op[0] == '\0') return;
    char first = op[0], second = op[1];
    if (first == '=' && second == '\0') {
        if (s.tree1) {
            p.operation = OPERATION_STORE;
            p.value = PlanExpression(f, s.tree1);
            PlanTarget(f, p, s.tree3);
        } else if (s.structValue == 1) {
            p.operation = OPERATION_STRUCT;
        } else if (s.text3 && RangeStartsWith(s.text3, 0, static_cast<int>(strlen(s.text3)), "malloc")) {
            p.operation = OPERATION_TEXT;
        }
        return;
    }
    if ((first != '+' && first != '-') || op[2] != '\0') return;
    int sign = first == '-' ? -1 : 1;
    PlanTarget(f, p, s.tree3);
    const ScriptExprNode* value = s.tree1;
    // "++" and "--" are the doubled sign, so the amount is the sign itself: +1 or -1.
    if (second == first) {
        p.operation = OPERATION_WHOLE;
        p.whole = sign;
    } else if (second == '=') {
        // A whole constant of at most 2^24 is exact as a float: adding it as an
        // int gives the same as the double-precision sum.
        if (value && value->kind == 12 && value->number <= (1 << 24) && value->number >= -(1 << 24)) {
            // The sign goes into the amount: "-=" with 5 stores -5. The range test also keeps this
            // product from overflowing.
            p.operation = OPERATION_WHOLE;
            p.whole = sign * value->number;
        } else {
            p.operation = OPERATION_ADD;
            p.sign = sign;
            p.value = PlanExpression(f, s.tree1);
        }
    }
}

// A plain operand of a return value: a global, local or parameter named by
// its index byte alone, or decimal digits.
bool PlanInt(ScriptFunction& f, const char* text, int start, int length, PlannedInt* v) {
    // Refusing an empty operand is what sends "-5" back to the text: its operator is at position
    // 0, with nothing before it.
    if (length <= 0) return false;
    bool digits = true;
    for (int i = start; i < start + length; i++)
        digits = digits && text[i] >= '0' && text[i] <= '9';
    if (digits) {
        *v = PlannedInt{false, ParseIntRange(text, start, length), NoCell()};
        return true;
    }
    char c = text[start];
    if (length != 2 || (c != 'G' && c != 'V' && c != 'P') ||
        static_cast<unsigned char>(text[start + 1]) < kIndexBias) {
        return false;
    }
    // A variable whose slot does not exist is planned as the constant 0.
    ScriptCell cell = PlainCell(VariableSlot(f, c, static_cast<unsigned char>(text[start + 1]) - kIndexBias));
    *v = PlannedInt{cell.type != CELL_NONE, 0, cell};
    return true;
}

PlannedReturn PlanReturn(ScriptFunction& f, const char* text) {
    PlannedReturn r{};
    int length = text ? static_cast<int>(strlen(text)) : 0;
    if (length == 0) {
        // The zeroed operand is the constant 0, so an empty return value yields 0 without touching
        // the text.
        r.form = 1;
        return r;
    }
    int at = -1;
    for (int i = 0; i < length; i++) {
        if (strchr("+-*/%", text[i]) && text[i] != '\0') {
            // A second operator would need grouping, so the whole value goes back to the text as
            // form 0. "12+3" has one, at position 2, and becomes form 2 with 12, "+" and 3.
            if (at >= 0) return PlannedReturn{};
            at = i;
        }
    }
    if (at < 0) {
        if (PlanInt(f, text, 0, length, &r.a)) r.form = 1;
        return r;
    }
    if (PlanInt(f, text, 0, at, &r.a) && PlanInt(f, text, at + 1, length - at - 1, &r.b)) {
        r.form = 2;
        r.op = text[at];
    }
    return r;
}

RunPlan* BuildPlan(ScriptFunction& f) {
    int count = f.statementCount < kMaxStatements ? f.statementCount : kMaxStatements;
    if (count < 0) count = 0;
    RunPlan* plan = static_cast<RunPlan*>(calloc(1, sizeof(RunPlan)));
    if (!plan) return nullptr;
    // At least one element is requested, so a null result means that memory ran out, even for a
    // function without statements.
    plan->statements =
        static_cast<PlannedStatement*>(calloc(count > 0 ? count : 1, sizeof(PlannedStatement)));
    if (!plan->statements) {
        free(plan);
        return nullptr;
    }
    plan->count = count;
    for (int i = 0; i < count; i++) {
        const ScriptStatement& s = f.statements[i];
        PlannedStatement& p = plan->statements[i];
        p.operation = OPERATION_NONE;
        p.target = NoCell();
        p.value = PlanExpression(f, nullptr);
        p.condition = PlanCondition(f, nullptr);
        switch (s.kind) {
        case TYPE_OPERATION:
            PlanOperation(f, s, p);
            break;
        case TYPE_CONDITION:
        case TYPE_WHILE:
            p.condition = PlanCondition(f, s.tree1);
            break;
        case TYPE_RETOUR:
            p.result = PlanReturn(f, s.text3);
            break;
        case TYPE_FOR:
            PlanTarget(f, p, s.tree1);
            p.condition = PlanCondition(f, s.tree3);
            // Only the direction of the step is kept: a negative step becomes -1, and zero or more
            // becomes 1.
            p.whole = s.step < 0 ? -1 : 1;
            break;
        default:
            break;
        }
    }
    return plan;
}

void FreePlan(RunPlan* plan) {
    if (!plan) return;
    free(plan->statements);
    free(plan);
}

} // namespace

const RunPlan* PlanOf(ScriptFunction& function) {
    // Acquire pairs with the exchange below, so a thread that sees the pointer also sees the
    // finished plan behind it.
    RunPlan* plan = function.runPlan.load(std::memory_order_acquire);
    if (plan) return plan;
    // Made once; should two threads ever make it at once, one plan is kept.
    RunPlan* made = BuildPlan(function);
    if (!made) return nullptr;
    RunPlan* expected = nullptr;
    if (function.runPlan.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    FreePlan(made);
    // The failed exchange has put the other thread's plan into `expected`; the one made here was
    // never published, so freeing it was enough.
    return expected;
}

void ReleaseRunPlan(ScriptFunction& function) {
    // Swapping in null makes a second release harmless and lets a later PlanOf build a new plan.
    FreePlan(function.runPlan.exchange(nullptr));
}
