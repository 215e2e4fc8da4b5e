// Expressions, compiled on their text: the operator at the top level is
// found, the text is cut into its operands, and each operand is resolved or
// compiled by recursion before the operator's instructions are written.
#include <cstring>

#include "common/TextScan.h"
#include "shader/CodeGen.h"
#include "shader/ShaderScript.h"
#include "shader/SoftVertexShader.h"

namespace {

// Translates an expression into instructions, either as text lines in the given list or, in
// software mode, as AddSoft operations. CompileExpression is the centre: it hands sums to
// CompileAddSubtract, other operators to CompileBinary and named functions to CompileFunction, and
// these call back into it for their operands. Each returns the name of the operand that holds the
// result; this need not be the destination asked for, so callers must use the returned name. The
// text "null" is returned for an empty expression and once the script is refused or the scratch
// pool is used up.
const char kNull[] = "null";

// The text starts with '(' whose own ')' is its last character. A group
// that never closes is left as it stands.
bool IsOneGroup(const char* text) {
    if (text[0] != '(') return false;
    int depth = 0;
    for (const char* p = text; *p; p++) {
        if (*p == '(') depth++;
        // The first return to depth zero decides: "(a+b)" gets there at its last character, but
        // "(a)*(b)" already at its third, so its outer brackets are not a pair and must stay.
        if (*p == ')' && --depth == 0) return p[1] == '\0';
    }
    return false;
}

// Tells whether an operator stands outside all brackets: cutting "a*(b+c)" at '+' leaves "a*(b",
// which is unbalanced. The two halves are written even when the answer is no, so left and right
// hold usable text only after true. Each buffer must have room for the whole expression.
bool BothBalanced(const char* text, int cut, int rightStart, char* left, char* right) {
    int length = static_cast<int>(strlen(text));
    CopySubstring(text, 0, cut, left);
    CopySubstring(text, rightStart, length - rightStart, right);
    return IsBracketBalanced(left) && IsBracketBalanced(right);
}

// The first name that the text begins with wins, so a longer name must stand before its own
// prefix: mul_x2 before mul, dot_sat before dot, lerp_sat before lerp.
const char* const kFunctions[] = {
    "phase",  "sample",   "mul_x2",   "mul_x4", "mul_sat", "mul", "dot_sat",       "dotofbx2",
    "dotbx2", "dot",      "lerp_sat", "lerp",   "coord",   "rsq", "normalise",     "norme",
    "inv",    "rcp",      "lit",      "log2",   "exp2",    "abs", "tgt",           "floor",
    "atan",   "tan",      "asin",     "sin",    "acos",    "cos", "interpolation", "normal_interpolation",
    "max",    "equation", "plane",    "min",    "sge",     "slt",
};

// Compares whole table names, not script text. A pixel function added to kFunctions must be added
// here too, or it goes to CompileVertexFunction.
bool IsPixelFunction(const char* name) {
    static const char* const pixel[] = {"sample",   "mul_x2", "mul_x4", "mul_sat",  "mul",  "dot_sat",
                                        "dotofbx2", "dotbx2", "dot",    "lerp_sat", "lerp", "coord"};
    for (const char* p : pixel) {
        if (strcmp(p, name) == 0) return true;
    }
    return false;
}

} // namespace

const char* CShaderScript::FreshTemp() {
    return ScratchPrintf("r%d", NewTemp());
}

// A simple operand is used where it already is and writes no instruction of its own here, so
// "into" is filled only for a compound argument.
const char* CShaderScript::ValueOf(const char* argument, const char* into, TextLineList* list) {
    if (IsSimpleOperand(argument)) return ResolveOperand(argument);
    return CompileExpression(argument, into, list);
}

// The register is taken only when the argument has to be computed, which saves temporaries for
// simple operands.
const char* CShaderScript::ValueOfFresh(const char* argument, TextLineList* list) {
    if (IsSimpleOperand(argument)) return ResolveOperand(argument);
    return CompileExpression(argument, FreshTemp(), list);
}

const char* CShaderScript::CompileExpression(const char* expression, const char* destination,
                                             TextLineList* list) {
    if (refused || ScratchPoolExhausted()) return kNull;
    if (expression[0] == '\0') return kNull;
    // CopySubstring is given no buffer size, so this limit on the whole text is what keeps every
    // piece cut from it within a scratch text.
    if (strlen(expression) > static_cast<size_t>(kTextLineSize - 1)) {
        Refuse("an expression over %d characters", kTextLineSize - 1);
        return kNull;
    }
    const char* e = expression;
    if (IsOneGroup(e)) {
        char* inner = ScratchText();
        if (ScratchPoolExhausted()) return kNull;
        CopySubstring(e, 1, static_cast<int>(strlen(e)) - 2, inner);
        e = inner;
        if (e[0] == '\0') return kNull;
    }
    bool hasOperator = strpbrk(e, "+^-*/|") != nullptr;
    if (hasOperator) {
        int length = static_cast<int>(strlen(e));
        char* left = ScratchText();
        char* right = ScratchText();
        if (ScratchPoolExhausted()) return kNull;
        // Sums are split first because they bind loosest. The cut is at the leftmost sign, so
        // "a-b+c" becomes "a" and "b+c" with '-'. The right part is then a chain to be worked off
        // from the left, not a group: CompileAddSubtract computes (a-b)+c.
        for (int i = 0; i < length; i++) {
            if ((e[i] == '+' || e[i] == '-') && BothBalanced(e, i, i + 1, left, right)) {
                return CompileAddSubtract(left, right, e[i], destination, list);
            }
        }
        // These operators share one level and the leftmost one splits, so "a*b*c" is compiled as
        // a*(b*c).
        for (int i = 0; i < length; i++) {
            char c = e[i];
            char next = e[i + 1];
            // A '*' directly followed by 3 or 4 is a matrix product, not a multiplication: "v*4m"
            // gives "v" and "m" with the operator 'M'. The digit belongs to the operator, which is
            // why the right part then starts two characters on.
            if (c == '/' || (c == '*' && next != '3' && next != '4') || c == '|' || c == '^') {
                if (BothBalanced(e, i, i + 1, left, right))
                    return CompileBinary(c, left, right, destination, list);
            }
            if (i + 1 < length && c == '*' && (next == '4' || next == '3')) {
                if (BothBalanced(e, i, i + 2, left, right)) {
                    return CompileBinary(next == '4' ? 'M' : 'N', left, right, destination, list);
                }
            }
        }
    }
    // The flag is needed because the returned text alone cannot tell "not a function" from a
    // function that failed. Functions are tried before macros, so a macro does not replace one of
    // their names.
    bool matched = false;
    const char* value = CompileFunction(e, destination, list, matched);
    if (matched) return value;
    int open = IndexOfChar(e, '(');
    if (open >= 0) {
        char* name = ScratchText();
        if (ScratchPoolExhausted()) return kNull;
        CopySubstring(e, 0, open, name);
        // The expansion is not told the destination, so the result may be somewhere else and the
        // caller has to move it if the place matters.
        if (const MacroRecord* macro = macros.Find(name)) {
            const char* inside = GetParenthesisText(e);
            char* arguments = ScratchText();
            CopyBounded(arguments, kTextLineSize, inside ? inside : "");
            return ExpandMacro(macro, arguments, list);
        }
    }
    return ResolveOperand(e);
}

const char* CShaderScript::CompileFunction(const char* e, const char* destination, TextLineList* list,
                                           bool& matched) {
    matched = false;
    for (const char* name : kFunctions) {
        if (!HasPrefix(e, name)) continue;
        if (strcmp(name, "phase") == 0) {
            // The marker between the two phases of a pixel shader; the text is
            // then read on as a macro call or an operand.
            if (mode == SHADER_MODE_EFFECT) Emit(list, "%s", "phase");
            continue;
        }
        matched = true;
        if (IsPixelFunction(name)) return CompilePixelFunction(name, e, destination, list);
        return CompileVertexFunction(name, e, destination, list);
    }
    return kNull;
}

const char* CShaderScript::CompileAddSubtract(const char* left, const char* right, char sign,
                                              const char* destination, TextLineList* list) {
    // A destination such as "r2.x" is a single component, so the temporaries are written by
    // component as well.
    bool component = IndexOfChar(destination, '.') >= 0;
    int op = sign == '-' ? MN_SUB : MN_ADD;
    int softOp = sign == '-' ? SOFT_SUB : SOFT_ADD;
    if (IsSimpleOperand(right)) {
        const char* l;
        if (IsSimpleOperand(left)) {
            l = ResolveOperand(left);
        } else {
            // The left part goes into a temporary and not into the destination, because the right
            // operand may still read the destination's old value.
            l = CompileExpression(left, ScratchPrintf(component ? "r%d.x" : "r%d", NewTemp()), list);
        }
        const char* r = ResolveOperand(right);
        if (mode == SHADER_MODE_SOFTWARE) {
            AddSoft(softOp, destination, l, r);
        } else {
            Emit(list, "%s %s,%s,%s", Mnemonic(op), destination, l, r);
        }
        return destination;
    }
    // A chain: the pieces of the right part are added one by one into an
    // accumulator, the target itself unless the expression still reads it.
    const char* piece = ScratchPrintf(component ? "r%d.x" : "r%d", NewTemp());
    const char* accumulator = destination;
    if (protectTarget) accumulator = ScratchPrintf(component ? "r%d.x" : "r%d", NewTemp());
    if (IsSimpleOperand(left)) {
        const char* l = ResolveOperand(left);
        if (mode == SHADER_MODE_SOFTWARE) {
            AddSoft(SOFT_MOV, accumulator, l, nullptr);
        } else {
            Emit(list, "%s %s,%s", Mnemonic(MN_MOV), accumulator, l);
        }
    } else {
        const char* l = CompileExpression(left, accumulator, list);
        // The left part may have ended up elsewhere, for example in a fresh register from
        // CompileBinary, and must then be moved before pieces are added to it.
        if (strcmp(l, accumulator) != 0) {
            if (mode == SHADER_MODE_SOFTWARE) {
                AddSoft(SOFT_MOV, accumulator, l, nullptr);
            } else {
                Emit(list, "%s %s,%s", Mnemonic(MN_MOV), accumulator, l);
            }
        }
    }
    // Temporaries taken from here on belong to one piece only. Once its value is in the
    // accumulator they are free, and going back to this number lets the next piece use them again.
    // The registers of piece and accumulator were taken earlier, so they are kept.
    int remembered = nextTemp;
    // The pieces are cut into two texts on the stack, so that a long chain
    // takes no more of the pool than the values of its pieces.
    char restText[kTextLineSize];
    char before[kTextLineSize];
    CopyBounded(restText, sizeof restText, right);
    char currentSign = sign;
    for (;;) {
        if (refused || ScratchPoolExhausted()) return kNull;
        int split = 0;
        int length = static_cast<int>(strlen(restText));
        // Finds the next sign outside brackets; split is 1 for '-', 2 for '+' and 0 for the last
        // piece. For "a-b*c+d" the left part is "a" and the chain "b*c+d": first b*c is
        // subtracted, then d is added, which gives (a-b*c)+d.
        for (int i = 0; i < length && !split; i++) {
            if (restText[i] != '-' && restText[i] != '+') continue;
            CopySubstring(restText, 0, i, before);
            if (IsBracketBalanced(before) && IsBracketBalanced(restText + i + 1))
                split = restText[i] == '-' ? 1 : 2;
        }
        const char* part = restText;
        if (split) {
            // Keep the piece in a scratch text only when it must be compiled.
            part = IsSimpleOperand(before) ? before : ScratchPrintf("%s", before);
            // Drops the piece and its sign from the front; the extra 1 in the size carries the
            // terminator along. The ranges overlap, hence memmove. The piece itself is already
            // held outside restText.
            memmove(restText, restText + strlen(before) + 1, strlen(restText + strlen(before) + 1) + 1);
        }
        const char* value =
            IsSimpleOperand(part) ? ResolveOperand(part) : CompileExpression(part, piece, list);
        nextTemp = remembered;
        int pieceOp = currentSign == '-' ? MN_SUB : MN_ADD;
        if (mode == SHADER_MODE_SOFTWARE) {
            AddSoft(currentSign == '-' ? SOFT_SUB : SOFT_ADD, accumulator, accumulator, value);
        } else {
            Emit(list, "%s %s,%s,%s", Mnemonic(pieceOp), accumulator, accumulator, value);
        }
        if (!split) break;
        // The sign at the cut belongs to the following piece, so it is taken over only after this
        // one has been added.
        currentSign = split == 1 ? '-' : '+';
    }
    (void)softOp;
    return accumulator;
}

const char* CShaderScript::CompileBinary(char op, const char* left, const char* right,
                                         const char* destination, TextLineList* list) {
    if (op == 'M' || op == 'N') {
        // Vector times matrix: the right part is always the matrix's name.
        const char* vector = ValueOfFresh(left, list);
        const char* matrix = ResolveOperand(right);
        // The rows are written one component at a time while the vector is still being read, so
        // writing over the vector would spoil the later rows. A fresh register is used then.
        const char* x = strcmp(destination, vector) == 0 ? FreshTemp() : destination;
        int rows = op == 'M' ? 4 : 3;
        if (mode == SHADER_MODE_SOFTWARE) {
            AddSoft(rows == 4 ? SOFT_M4X4 : SOFT_M3X3, x, vector, matrix);
        } else if (mode == SHADER_MODE_EFFECT) {
            Emit(list, "%s %s,%s,%s", rows == 4 ? "m4x4" : "m3x3", x, vector, matrix);
            // Three rows leave w unwritten, so it is filled separately.
            if (rows == 3) Emit(list, "mov %s.w,%s.x", x, ResolveOperand("trigo_cst"));
        } else {
            char* prefix;
            int first;
            // Each row is one dot product with one element of the array. With the prefix "m[" and
            // first 0, four rows read m[0] to m[3] and write x, y, z and w in turn.
            ArrayAccessPrefix(matrix, &prefix, &first);
            const char* components = "xyzw";
            for (int k = 0; k < rows; k++) {
                Emit(list, "%s %s.%c,%s,%s%d]", rows == 4 ? "DP4" : "DP3", x, components[k], vector, prefix,
                     first + k);
            }
            if (rows == 3) Emit(list, "MOV %s.w,%s.x", x, ResolveOperand("trigo_cst"));
        }
        return x;
    }
    const char* l;
    const char* r;
    // A compound left part gets its register before the right part is compiled, so the right
    // part's temporaries have other numbers and cannot overwrite it. Neither part is computed in
    // the destination, which the other may still read.
    if (IsSimpleOperand(left)) {
        r = ValueOfFresh(right, list);
        l = ResolveOperand(left);
    } else {
        l = CompileExpression(left, FreshTemp(), list);
        r = ValueOfFresh(right, list);
    }
    switch (op) {
    case '*':
        if (mode == SHADER_MODE_SOFTWARE) {
            AddSoft(SOFT_MUL, destination, l, r);
        } else {
            Emit(list, "%s %s,%s,%s", Mnemonic(MN_MUL), destination, l, r);
        }
        return destination;
    case '|':
        if (mode == SHADER_MODE_SOFTWARE) {
            AddSoft(SOFT_DP3, destination, l, r);
        } else {
            Emit(list, "%s %s,%s,%s", Mnemonic(MN_DP3), destination, l, r);
        }
        return destination;
    case '/': {
        const char* t = FreshTemp();
        if (mode == SHADER_MODE_SOFTWARE) {
            AddSoft(SOFT_RCP, t, r, nullptr);
            AddSoft(SOFT_MUL, destination, l, t);
        } else {
            // A reciprocal is taken of one component, here w, so all of l is divided by that
            // single number. It goes into its own register, which leaves l intact for the
            // multiplication.
            Emit(list, "%s %s,%s.w", Mnemonic(MN_RCP), t, r);
            Emit(list, "%s %s,%s,%s", Mnemonic(MN_MUL), destination, l, t);
        }
        return destination;
    }
    default: { // '^', the cross product
        const char* x =
            (strcmp(destination, l) == 0 || strcmp(destination, r) == 0) ? FreshTemp() : destination;
        const char* t = FreshTemp();
        if (mode == SHADER_MODE_SOFTWARE) {
            AddSoft(SOFT_CROSS, x, l, r);
        } else {
            // Computes l.yzx * r.zxy - l.zxy * r.yzx in two steps. For l = (1,0,0) and r = (0,1,0)
            // the first product is (0,0,1) and the second is zero, giving (0,0,1). In w both
            // products are equal, so w becomes 0.
            Emit(list, "%s %s,%s.yzxw,%s.zxyw", Mnemonic(MN_MUL), t, l, r);
            Emit(list, "%s %s,-%s.zxyw,%s.yzxw,%s", Mnemonic(MN_MAD), x, l, r, t);
        }
        return x;
    }
    }
}
