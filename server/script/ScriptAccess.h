#pragma once
// The interpreter's inner workings shared by its files: arithmetic with a
// fixed result for every odd case, the cells through which every read and
// store of a script value goes (the one place where indexes are checked
// against the storage they name), the reading of encoded operands, and the
// text buffers of text arguments.
#include <cstdint>

#include "server/script/ScriptFunction.h"

// ---- Arithmetic ----

// Truncation toward zero; NaN gives 0 and values beyond the 32-bit range
// give INT_MAX or INT_MIN.
int DoubleToInt(double value);
inline int FloatToInt(float value) { return DoubleToInt(value); }

// 32-bit arithmetic that wraps around instead of overflowing.
inline int WrapAdd(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int WrapSub(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int WrapMul(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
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

inline ScriptCell NoCell() { return ScriptCell{CELL_NONE, nullptr}; }

int CellInt(const ScriptCell& cell);
float CellFloat(const ScriptCell& cell);
// "=": ints and characters take the value truncated toward zero (characters
// its low 8 bits).
void CellStoreFloat(const ScriptCell& cell, float value);
// "+=", "-=", "++", "--" and the for step: an int adds in double precision.
void CellAdd(const ScriptCell& cell, float amount);
// The for loop's initial value.
void CellStoreInt(const ScriptCell& cell, int value);

// The variable of class 'G', 'V' or 'P' and that index, or null when the
// class has no such slot.
ScriptValue* VariableSlot(ScriptFunction& function, char variableClass, int index);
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
  int end;  // position just after the operand
};

// Position of the ")" that closes the "(" at open, or -1 before end.
int MatchingParenthesis(const char* text, int open, int end);
// False when the range does not begin with an operand of those classes.
bool ParseOperand(const char* text, int start, int length, EncodedOperand* operand);
// The cell an operand names; its indexes are evaluated in the function.
ScriptCell OperandCell(ScriptFunction& function, const char* text, const EncodedOperand& operand);

// ---- Calls ----

// Fills the callee's parameters from the arguments in a range of encoded text.
void SetArgsFromRange(ScriptFunction* caller, ScriptFunction* callee, const char* text, int start, int length);
// An encoded call "F", index character, "(", arguments, ")" in a range: runs
// the callee with the caller's argument block and gives its result.
int CallFromText(ScriptFunction& caller, const char* text, int start, int length);
// A vector or matrix method statement ("M" or "N" form).
void RunStructMethod(ScriptFunction& function, const char* call);
// Splits a range at every "," and reads at most `count` floats; the floats
// not given keep their values.
void ParseFloatArgumentRange(ScriptFunction& function, float* values, int count, const char* text, int start,
                             int length);
