// Expression evaluation: the int and float value of a tree or of a range of
// encoded text, and the truth of a condition tree. Every odd case has a fixed
// result; nothing is reported.
#include <cmath>
#include <cstring>

#include "server/script/ScriptAccess.h"
#include "server/script/ScriptRange.h"

namespace {

// One letter selects the function; sine and cosine take radians, and a letter outside the four
// yields 0. The square root of a negative number is NaN, which float callers receive as it is.
float BuiltinFunction(char letter, float x) {
    switch (letter) {
    case 'U':
        return std::fabs(x);
    case 'W':
        return std::sin(x);
    case 'Y':
        return std::sqrt(x);
    case 'Z':
        return std::cos(x);
    default:
        return 0.0f;
    }
}

bool IsBuiltinLetter(char c) {
    return c == 'U' || c == 'W' || c == 'Y' || c == 'Z';
}

// The arguments are evaluated in the caller and written to the callee's parameters before the run,
// and the callee gets the caller's argument block. An index with no function yields 0 without
// evaluating the arguments, so calls inside them do not run either.
int CallFromTree(ScriptFunction& caller, const ScriptExprNode* node) {
    ScriptFunction* callee = caller.FunctionAt(node->number);
    if (!callee) return 0;
    ScriptFunction::SetArgsFromTrees(&caller, callee, node->child);
    return callee->Run(caller.argumentBlock);
}

// Drops every pair of parentheses that encloses the whole range.
void StripEnclosing(const char* text, int& start, int& length) {
    // A leading "(" is not enough: in "(1+2)*(3+4)" the first pair closes early, and the low bit
    // of AnalyseRange decides that. "((5))" shrinks from length 5 to 1, and "()" shrinks to 0,
    // which is why the callers test the length again afterwards.
    while (length >= 2 && text[start] == '(' && (AnalyseRange(text, start, length) & 1)) {
        start++;
        length -= 2;
    }
}

// First of the (two or three) characters of `ops` whose preceding text in the
// range has balanced parentheses, or -1.
int FindTopLevel(const char* text, int start, int length, const char* ops) {
    int depth = 0;
    for (int i = start; i < start + length; i++) {
        char c = text[i];
        if (c == '(')
            depth++;
        else if (c == ')')
            depth--;
        else if (depth == 0 && (c == ops[0] || c == ops[1] || c == ops[2]) && c != '\0')
            return i;
    }
    return -1;
}

bool HoldsOperator(const char* text, int start, int length) {
    // Parentheses are ignored here, so true only means that a split is worth trying. "^" and "|"
    // count too, although the evaluators never split on them; such a range ends up in the operand
    // readers.
    for (int i = start; i < start + length; i++) {
        switch (text[i]) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '^':
        case '|':
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

// ---- Trees ----

int ScriptFunction::EvalIntTree(ScriptExprNode* node) {
    if (!node) return 0;
    switch (node->kind) {
    case 1:
        return WrapAdd(QuickInt(*this, node->left), QuickInt(*this, node->right));
    case 2: {
        // A chain keeps its first value in the root and one further operand in the left of each
        // child link; only the last link's right is read, and its kind tells whether to subtract
        // or add it. "10-3-2" runs 10, 7, 5; with a last link of kind 1, "10-3+2" runs 10, 7, 9.
        // Without a child this is left minus right.
        int value = QuickInt(*this, node->left);
        ScriptExprNode* n = node;
        while (n->child) {
            n = n->child;
            value = WrapSub(value, QuickInt(*this, n->left));
        }
        if (n->kind == 2)
            value = WrapSub(value, QuickInt(*this, n->right));
        else if (n->kind == 1)
            value = WrapAdd(value, QuickInt(*this, n->right));
        return value;
    }
    case 3:
        return WrapMul(QuickInt(*this, node->left), QuickInt(*this, node->right));
    case 4: {
        // Reading the left operand in its own statement fixes the order: a call in it has run
        // before the right operand is evaluated. The constant is the result for a zero divisor;
        // encoded text passes its own constant instead.
        int a = QuickInt(*this, node->left);
        return IntQuotient(a, QuickInt(*this, node->right), kTreeDivideByZero);
    }
    case 5: {
        int a = QuickInt(*this, node->left);
        return IntRemainder(a, QuickInt(*this, node->right));
    }
    case 6: {
        // The index comes from the tree, so it is checked against the locals in use; outside them
        // the value is 0.
        int n = node->number;
        return n >= 0 && n < localCount ? locals[n].intValue : 0;
    }
    case 11:
        return CallFromTree(*this, node);
    case 12:
        return node->number;
    case 13:
        return FloatToInt(node->real);
    case 14: {
        char letter = node->text ? node->text[0] : '\0';
        // The absolute value stays in int arithmetic, because a float cannot hold every int above
        // 2^24: 16777217 would come back as 16777216. The other three functions evaluate their
        // argument as a float and convert only the result.
        if (letter == 'U') return AbsInt(EvalIntTree(node->child));
        if (!IsBuiltinLetter(letter)) return 0;
        return FloatToInt(BuiltinFunction(letter, EvalFloatTree(node->child)));
    }
    default:
        return CellInt(TreeCell(*this, node));
    }
}

// Mirrors EvalIntTree kind by kind, but intermediate values stay floats, so fractions survive
// until the caller converts the result.
float ScriptFunction::EvalFloatTree(ScriptExprNode* node) {
    if (!node) return 0.0f;
    switch (node->kind) {
    case 1:
        return QuickFloat(*this, node->left) + QuickFloat(*this, node->right);
    case 2: {
        // Same chain layout as in EvalIntTree. Keep the left-to-right order, since regrouping
        // float operations can change the rounding.
        float value = QuickFloat(*this, node->left);
        ScriptExprNode* n = node;
        while (n->child) {
            n = n->child;
            value = value - QuickFloat(*this, n->left);
        }
        if (n->kind == 2)
            value = value - QuickFloat(*this, n->right);
        else if (n->kind == 1)
            value = value + QuickFloat(*this, n->right);
        return value;
    }
    case 3:
        return QuickFloat(*this, node->left) * QuickFloat(*this, node->right);
    case 4: {
        // Float division has no constant for a zero divisor: the result is an infinity or NaN.
        float a = QuickFloat(*this, node->left);
        return a / QuickFloat(*this, node->right);
    }
    case 5: {
        // The remainder is defined on ints only, so both operands are converted before the
        // division, not the result after it.
        int a = FloatToInt(QuickFloat(*this, node->left));
        int d = FloatToInt(QuickFloat(*this, node->right));
        return static_cast<float>(IntRemainder(a, d));
    }
    case 6: {
        int n = node->number;
        return n >= 0 && n < localCount ? static_cast<float>(locals[n].intValue) : 0.0f;
    }
    case 11:
        // Run returns an int, so a script function can never deliver a fraction to a float
        // expression.
        return static_cast<float>(CallFromTree(*this, node));
    case 12:
        return static_cast<float>(node->number);
    case 13:
        return node->real;
    case 14: {
        char letter = node->text ? node->text[0] : '\0';
        if (!IsBuiltinLetter(letter)) return 0.0f;
        return BuiltinFunction(letter, EvalFloatTree(node->child));
    }
    default:
        return CellFloat(TreeCell(*this, node));
    }
}

// A missing tree is false. The two logical kinds stop as soon as the left side decides, so a call
// on the right side may not run.
bool ScriptFunction::EvalConditionTree(ScriptExprNode* node) {
    if (!node) return false;
    switch (node->kind) {
    case 30:
        return EvalConditionTree(node->left) && EvalConditionTree(node->right);
    case 31:
        return EvalConditionTree(node->left) || EvalConditionTree(node->right);
    case 32:
    case 37: {
        // Equality is decided on ints, while the ordering tests below compare the floats
        // themselves. Both sides pass through float first, so 16777217 and 16777216 count as
        // equal.
        int a = FloatToInt(QuickFloat(*this, node->left));
        int b = FloatToInt(QuickFloat(*this, node->right));
        return node->kind == 32 ? a == b : a != b;
    }
    case 33:
    case 34:
    case 35:
    case 36: {
        float a = QuickFloat(*this, node->left);
        float b = QuickFloat(*this, node->right);
        switch (node->kind) {
        case 33:
            return a >= b;
        case 34:
            return a <= b;
        case 35:
            return a > b;
        default:
            return a < b;
        }
    }
    // A node that is no condition is false whatever its value; even a kind 12 constant of 1 does
    // not count as true.
    default:
        return false;
    }
}

// ---- Encoded text ----

namespace {

// Reads a range that has no operator left to split on; the callers guarantee at least one
// character. The order of tests matters: a variable letter that ParseOperand rejects must yield 0
// before the number parsers see it.
int IntOperand(ScriptFunction& f, const char* text, int start, int length) {
    char c = text[start];
    EncodedOperand op;
    if (ParseOperand(text, start, length, &op)) return CellInt(OperandCell(f, text, op));
    if (c == 'G' || c == 'V' || c == 'P' || c == 'T' || c == 'C') return 0;
    if (c == 'F') return CallFromText(f, text, start, length);
    if (c == 'U') return AbsInt(f.EvalIntRange(text, start + 1, length - 1));
    if (IsBuiltinLetter(c)) {
        // The argument is evaluated as an int here, so its fraction is gone before the function is
        // applied; kind 14 in EvalIntTree keeps it.
        return FloatToInt(
            BuiltinFunction(c, static_cast<float>(f.EvalIntRange(text, start + 1, length - 1))));
    }
    if (RangeIndexOf(text, start, length, '.') >= 0) return FloatToInt(ParseFloatRange(text, start, length));
    return ParseIntRange(text, start, length);
}

// Follows the order of IntOperand, but function arguments are evaluated as floats, and the
// absolute value goes through BuiltinFunction like the others.
float FloatOperand(ScriptFunction& f, const char* text, int start, int length) {
    char c = text[start];
    EncodedOperand op;
    if (ParseOperand(text, start, length, &op)) return CellFloat(OperandCell(f, text, op));
    if (c == 'G' || c == 'V' || c == 'P' || c == 'T' || c == 'C') return 0.0f;
    if (c == 'F') return static_cast<float>(CallFromText(f, text, start, length));
    if (IsBuiltinLetter(c)) return BuiltinFunction(c, f.EvalFloatRange(text, start + 1, length - 1));
    if (RangeIndexOf(text, start, length, '.') >= 0) return ParseFloatRange(text, start, length);
    return static_cast<float>(ParseIntRange(text, start, length));
}

// A bare variable ("G", "V", "P" or "C" and its index byte), the commonest
// operand of a return value or an argument: read without the general scan.
bool IsBareVariable(const char* text, int start, int length) {
    // The cast to unsigned keeps index bytes above 127 from comparing as negative. It also
    // guarantees BareVariableCell an index of at least 0.
    if (length != 2 || static_cast<unsigned char>(text[start + 1]) < kIndexBias) return false;
    char c = text[start];
    return c == 'G' || c == 'V' || c == 'P' || c == 'C';
}

// Call only after IsBareVariable has accepted the range. Rule variables have their own lookup; the
// other letters name a slot.
ScriptCell BareVariableCell(ScriptFunction& f, const char* text, int start) {
    int index = static_cast<unsigned char>(text[start + 1]) - kIndexBias;
    if (text[start] == 'C') return RuleCell(f, index);
    return PlainCell(VariableSlot(f, text[start], index));
}

} // namespace

// Splits the range at its loosest operator and evaluates the parts recursively. Sums are tried
// before products so that products bind tighter: "2+3*4" becomes 2 plus the value of "3*4", which
// is 14. An empty part counts as 0, so "-5" is computed as 0 - 5.
int ScriptFunction::EvalIntRange(const char* text, int start, int length) {
    if (!text || length <= 0) return 0;
    if (IsBareVariable(text, start, length)) return CellInt(BareVariableCell(*this, text, start));
    StripEnclosing(text, start, length);
    if (length <= 0) return 0;
    int end = start + length;
    if (HoldsOperator(text, start, length)) {
        int p = FindTopLevel(text, start, length, "+-");
        if (p >= 0) {
            int value = EvalIntRange(text, start, p - start);
            if (text[p] == '+') return WrapAdd(value, EvalIntRange(text, p + 1, end - p - 1));
            // A subtraction chain from the left; a "+" adds all that follows it.
            int pos = p + 1;
            // In "10-3-2+4" the first "-" leaves 10, then the loop takes 3 and 2 off to reach 5,
            // meets the "+" and adds the value of the rest, 9.
            for (;;) {
                int q = FindTopLevel(text, pos, end - pos, "+-");
                if (q < 0) return WrapSub(value, EvalIntRange(text, pos, end - pos));
                value = WrapSub(value, EvalIntRange(text, pos, q - pos));
                if (text[q] == '+') return WrapAdd(value, EvalIntRange(text, q + 1, end - q - 1));
                pos = q + 1;
            }
        }
        // The first operator found splits the range and all that follows is the right operand, so
        // "12/2*3" is taken as 12/(2*3) and gives 2.
        p = FindTopLevel(text, start, length, "*/%");
        if (p >= 0) {
            int a = EvalIntRange(text, start, p - start);
            int b = EvalIntRange(text, p + 1, end - p - 1);
            if (text[p] == '*') return WrapMul(a, b);
            if (text[p] == '/') return IntQuotient(a, b, kTextDivideByZero);
            return IntRemainder(a, b);
        }
    }
    // Operators inside parentheses end here as well: "U(1-3)" holds one, but neither search finds
    // it at the top level, so IntOperand evaluates the argument and returns 2.
    return IntOperand(*this, text, start, length);
}

int ScriptFunction::EvalIntText(const char* text) {
    return text ? EvalIntRange(text, 0, static_cast<int>(strlen(text))) : 0;
}

// Uses the same splitting rules as EvalIntRange; a change to the grouping in one belongs in the
// other, or the int and float values of one text would drift apart.
float ScriptFunction::EvalFloatRange(const char* text, int start, int length) {
    if (!text || length <= 0) return 0.0f;
    if (IsBareVariable(text, start, length)) return CellFloat(BareVariableCell(*this, text, start));
    StripEnclosing(text, start, length);
    if (length <= 0) return 0.0f;
    int end = start + length;
    if (HoldsOperator(text, start, length)) {
        int p = FindTopLevel(text, start, length, "+-");
        if (p >= 0) {
            float value = EvalFloatRange(text, start, p - start);
            if (text[p] == '+') return value + EvalFloatRange(text, p + 1, end - p - 1);
            int pos = p + 1;
            for (;;) {
                int q = FindTopLevel(text, pos, end - pos, "+-");
                if (q < 0) return value - EvalFloatRange(text, pos, end - pos);
                value = value - EvalFloatRange(text, pos, q - pos);
                if (text[q] == '+') return value + EvalFloatRange(text, q + 1, end - q - 1);
                pos = q + 1;
            }
        }
        p = FindTopLevel(text, start, length, "*/%");
        if (p >= 0) {
            // Both sides of a remainder are evaluated as ints throughout, so a division inside
            // either side is an int division too.
            if (text[p] == '%') {
                int a = EvalIntRange(text, start, p - start);
                return static_cast<float>(IntRemainder(a, EvalIntRange(text, p + 1, end - p - 1)));
            }
            float a = EvalFloatRange(text, start, p - start);
            float b = EvalFloatRange(text, p + 1, end - p - 1);
            // A zero divisor gives an infinity or NaN here, not the constant used by the int
            // evaluation.
            return text[p] == '*' ? a * b : a / b;
        }
    }
    return FloatOperand(*this, text, start, length);
}

float ScriptFunction::EvalFloatText(const char* text) {
    return text ? EvalFloatRange(text, 0, static_cast<int>(strlen(text))) : 0.0f;
}
