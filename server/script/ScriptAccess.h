#pragma once
// The interpreter's inner workings shared by its files: arithmetic with a
// fixed result for every odd case, the cells through which every read and
// store of a script value goes (the one place where indexes are checked
// against the storage they name), the reading of encoded operands, and the
// text buffers of text arguments.
#include <climits>
#include <cstdint>
#include <cstring>

#include "server/script/ScriptFunction.h"

// ---- Arithmetic ----

// Truncation toward zero; NaN gives 0 and values beyond the 32-bit range
// give INT_MAX or INT_MIN.
inline int DoubleToInt(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int>(value);
    if (value != value) return 0;
    return value > 0 ? INT_MAX : INT_MIN;
}
inline int FloatToInt(float value) {
    return DoubleToInt(value);
}

// 32-bit arithmetic that wraps around instead of overflowing.
inline int WrapAdd(int a, int b) {
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int WrapSub(int a, int b) {
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int WrapMul(int a, int b) {
    return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Truncated quotient; zeroResult for a zero divisor; INT_MIN / -1 wraps to INT_MIN.
int IntQuotient(int a, int b, int zeroResult);
// Remainder with the dividend's sign; 0 for a zero divisor and for INT_MIN % -1.
int IntRemainder(int a, int b);

// Integer division by zero in a tree, and in encoded text.
constexpr int kTreeDivideByZero = 999999;
constexpr int kTextDivideByZero = 99999999;

// ---- Cells ----

enum ScriptCellType : uint8_t { CELL_NONE, CELL_INT, CELL_FLOAT, CELL_CHAR };

// One 4-byte int, 4-byte float or text character that a script names; a
// CELL_NONE cell reads as 0 and takes no store.
struct ScriptCell {
    ScriptCellType type;
    void* address;
};

inline ScriptCell NoCell() {
    return ScriptCell{CELL_NONE, nullptr};
}

// Cells are read and written through memcpy: the argument block is the
// host's record of ints, some of whose fields the script sees as floats.
inline int CellInt(const ScriptCell& cell) {
    if (cell.type == CELL_INT) {
        int v;
        memcpy(&v, cell.address, sizeof v);
        return v;
    }
    if (cell.type == CELL_FLOAT) {
        float v;
        memcpy(&v, cell.address, sizeof v);
        return FloatToInt(v);
    }
    return cell.type == CELL_CHAR ? *static_cast<unsigned char*>(cell.address) : 0;
}

inline float CellFloat(const ScriptCell& cell) {
    if (cell.type == CELL_FLOAT) {
        float v;
        memcpy(&v, cell.address, sizeof v);
        return v;
    }
    if (cell.type == CELL_INT) {
        int v;
        memcpy(&v, cell.address, sizeof v);
        return static_cast<float>(v);
    }
    return cell.type == CELL_CHAR ? static_cast<float>(*static_cast<unsigned char*>(cell.address)) : 0.0f;
}

inline void CellWrite(const ScriptCell& cell, int intValue, float floatValue) {
    if (cell.type == CELL_INT)
        memcpy(cell.address, &intValue, sizeof intValue);
    else if (cell.type == CELL_FLOAT)
        memcpy(cell.address, &floatValue, sizeof floatValue);
    else if (cell.type == CELL_CHAR)
        *static_cast<unsigned char*>(cell.address) = static_cast<unsigned char>(intValue & 0xFF);
}

// "=": ints and characters take the value truncated toward zero (characters
// its low 8 bits).
inline void CellStoreFloat(const ScriptCell& cell, float value) {
    CellWrite(cell, cell.type == CELL_FLOAT ? 0 : FloatToInt(value), value);
}
// "+=", "-=", "++", "--" and the for step: an int adds in double precision.
inline void CellAdd(const ScriptCell& cell, float amount) {
    if (cell.type == CELL_FLOAT)
        CellWrite(cell, 0, CellFloat(cell) + amount);
    else if (cell.type != CELL_NONE)
        CellWrite(cell, DoubleToInt(static_cast<double>(CellInt(cell)) + amount), 0.0f);
}
// Adding a whole number of at most 2^24 (exact as a float) to an int: the same
// result as the double-precision sum, without leaving the integers.
inline void CellAddWhole(const ScriptCell& cell, int amount) {
    if (cell.type != CELL_INT) {
        CellAdd(cell, static_cast<float>(amount));
        return;
    }
    int old;
    memcpy(&old, cell.address, sizeof old);
    long long sum = static_cast<long long>(old) + amount;
    int v = sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
    memcpy(cell.address, &v, sizeof v);
}
// The for loop's initial value.
inline void CellStoreInt(const ScriptCell& cell, int value) {
    CellWrite(cell, value, static_cast<float>(value));
}

// The variable of class 'G', 'V' or 'P' and that index, or null when the
// class has no such slot.
inline ScriptValue* VariableSlot(ScriptFunction& function, char variableClass, int index) {
    if (index < 0) return nullptr;
    if (variableClass == 'V')
        return index < function.localCount && index < kMaxLocals ? &function.locals[index] : nullptr;
    if (variableClass == 'G') {
        return function.globals && index < function.globalCount && index < kMaxGlobals
                   ? &function.globals[index]
                   : nullptr;
    }
    if (variableClass == 'P') {
        return index < function.parameterCount && index < kMaxParameters ? &function.parameters[index]
                                                                         : nullptr;
    }
    return nullptr;
}
// An int or float variable itself.
ScriptCell PlainCell(ScriptValue* value);
// Element of an int or float array, or character of a text.
ScriptCell ElementCell(ScriptValue* value, int element);
// Member of struct element `element`; memberElement counts for array members only.
ScriptCell MemberCell(const ScriptFunction& function, ScriptValue* value, int element, int member,
                      int memberElement);
// A host variable, plain or indexed.
ScriptCell HostCell(const ScriptFunction& function, int row, bool indexed, int element);
// Field `row` of the argument block.
ScriptCell RuleCell(const ScriptFunction& function, int row);
// The value that a variable node of a tree names (the node kinds of the
// variables, elements and members); NoCell for any other node.
ScriptCell TreeCell(ScriptFunction& function, const ScriptExprNode* node);

// Fast paths for the nodes met most (constants, local scalars, comparisons),
// inlined into the statement walk; every other node takes the full
// evaluation, with the same result.
inline ScriptCell QuickCell(ScriptFunction& function, const ScriptExprNode* node) {
    if (node && (node->kind == 6 || node->kind == 15)) {
        unsigned n = static_cast<unsigned>(node->number);
        if (n < static_cast<unsigned>(function.localCount) && n < static_cast<unsigned>(kMaxLocals)) {
            ScriptValue& v = function.locals[n];
            return node->kind == 6 ? ScriptCell{CELL_INT, &v.intValue}
                                   : ScriptCell{CELL_FLOAT, &v.floatValue};
        }
    }
    return TreeCell(function, node);
}

inline float QuickFloat(ScriptFunction& function, ScriptExprNode* node) {
    if (node) {
        int kind = node->kind;
        if (kind == 6 || kind == 15) {
            unsigned n = static_cast<unsigned>(node->number);
            if (n < static_cast<unsigned>(function.localCount) && n < static_cast<unsigned>(kMaxLocals)) {
                const ScriptValue& v = function.locals[n];
                return kind == 6 ? static_cast<float>(v.intValue) : v.floatValue;
            }
        } else if (kind == 12) {
            return static_cast<float>(node->number);
        } else if (kind == 13) {
            return node->real;
        }
    }
    return function.EvalFloatTree(node);
}

inline int QuickInt(ScriptFunction& function, ScriptExprNode* node) {
    if (node) {
        switch (node->kind) {
        case 12:
            return node->number;
        case 6: {
            unsigned n = static_cast<unsigned>(node->number);
            if (n >= static_cast<unsigned>(function.localCount) || n >= static_cast<unsigned>(kMaxLocals))
                break;
            return function.locals[n].intValue;
        }
        default:
            break;
        }
    }
    return function.EvalIntTree(node);
}

inline bool QuickCondition(ScriptFunction& function, ScriptExprNode* node) {
    if (node && node->kind >= 33 && node->kind <= 36) {
        float a = QuickFloat(function, node->left);
        float b = QuickFloat(function, node->right);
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
    return function.EvalConditionTree(node);
}

// The struct type of a struct value, or null.
const ScriptStructType* StructTypeOf(const ScriptFunction& function, const ScriptValue* value);

// ---- Encoded operands ----

// An operand "G", "V", "P", "T" or "C", its index character, an optional
// ":(" element index ")", an optional "~" member character with an optional
// ":(" member index ")". Index texts are given as ranges of the same text.
struct EncodedOperand {
    char variableClass;
    int index;
    bool hasElement;
    int elementStart, elementLength;
    bool hasMember;
    int member;
    bool hasMemberElement;
    int memberStart, memberLength;
    int end; // position just after the operand
};

// Position of the ")" that closes the "(" at open, or -1 before end.
int MatchingParenthesis(const char* text, int open, int end);
// False when the range does not begin with an operand of those classes.
bool ParseOperand(const char* text, int start, int length, EncodedOperand* operand);
// The cell an operand names; its indexes are evaluated in the function.
ScriptCell OperandCell(ScriptFunction& function, const char* text, const EncodedOperand& operand);

// ---- Calls ----

// Fills the callee's parameters from the arguments in a range of encoded text.
void SetArgsFromRange(ScriptFunction* caller, ScriptFunction* callee, const char* text, int start,
                      int length);
// An encoded call "F", index character, "(", arguments, ")" in a range: runs
// the callee with the caller's argument block and gives its result.
int CallFromText(ScriptFunction& caller, const char* text, int start, int length);
// A vector or matrix method statement ("M" or "N" form).
void RunStructMethod(ScriptFunction& function, const char* call);
// Splits a range at every "," and reads at most `count` floats; the floats
// not given keep their values.
void ParseFloatArgumentRange(ScriptFunction& function, float* values, int count, const char* text, int start,
                             int length);
