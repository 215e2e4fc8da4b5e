#pragma once
// The records a compiled script program is made of, the host tables through
// which the server hands in its script-callable functions and rule-record
// fields, and the limits of all of them.
//
// Ownership: every char*, storage block and initial-data block held by these
// records is allocated with malloc and released with free, because a script
// releases its own texts with its built-in "free". Expression nodes are
// allocated with new and released with FreeExprTree.
#include <cstdint>

#include "server/script/ScriptTable.h"

class TextStream;

// Limits of the records.
constexpr int kMaxGlobals = 256;
constexpr int kMaxStructTypes = 16;
constexpr int kBuiltinStructTypes = 2;
constexpr int kMaxStructMembers = 128;
constexpr int kMaxStatements = 1024;
constexpr int kMaxLocals = 256;
constexpr int kMaxParameters = 16;
constexpr int kMaxOpenBlocks = 31;
constexpr int kMaxSectionKeywords = 128;

// An index (variable, function, table row, member) is written into encoded
// operand text as one byte holding the index plus 128, so only 0 to 127 can
// be named by a script; the compiler refuses declarations beyond that.
constexpr int kIndexBias = 128;
constexpr int kMaxEncodedIndex = 127;

// Member number given to a member name that its struct type lacks.
constexpr int kUnknownMember = 127;

// Statement kinds.
enum ScriptStatementKind : uint8_t {
  TYPE_OPERATION = 1,
  TYPE_CONDITION = 2,
  TYPE_RETOUR = 3,
  TYPE_ACTION = 4,
  TYPE_FINCONDITION = 5,
  TYPE_FOR = 6,
  TYPE_NEXT = 7,
  TYPE_SWITCH = 8,
  TYPE_BREAK = 9,
  TYPE_CASE = 10,
  TYPE_ENDSWITCH = 11,
  TYPE_ELSE = 12,
  TYPE_WHILE = 13,
  TYPE_ENDWHILE = 14,
};

// Kinds of a value slot.
enum ScriptValueKind : int {
  VALUE_NONE = 0,
  VALUE_INT = 1,
  VALUE_FLOAT = 2,
  VALUE_TEXT = 3,
  VALUE_INT_ARRAY = 4,
  VALUE_FLOAT_ARRAY = 6,
  VALUE_STRUCT = 7,
};

// Kinds of a host-table row.
constexpr int kHostRowEnd = -1;
constexpr int kHostRowInt = 1;
constexpr int kHostRowIntArray = 4;
constexpr int kHostRowNative = 5;

// Kind of a rule-variable row that names an int field; any other kind but the
// end row names a float field.
constexpr int kRuleRowInt = 1;
constexpr int kRuleRowEnd = -1;

// Jump target of a statement whose partner was never found (a body cut short
// by a compile error): past the end of any function.
constexpr uint16_t kNoTarget = 0xFFFF;

struct ScriptValue;

// A script-callable function of the host: receives the callee's 16 parameter
// slots (int in the int value, text in the text) and returns the call's value.
typedef int (*NativeFunction)(ScriptValue* parameters);

// A value slot: global, local, parameter or native argument.
struct ScriptValue {
  ScriptValue();

  int kind;
  char* name;
  int intValue;
  float floatValue;
  char* text;  // kind 3; owned by globals and locals, borrowed by parameters
  int initialInt;
  float initialFloat;
  int* intStorage;      // kinds 4 and 7
  float* floatStorage;  // kinds 6 and 7; for kind 7 the same block as intStorage
  int structType;       // kind 7: index into the engine's struct types; else -1
  void* initialData;    // local arrays with initial values: their elements
  int initialDataSize;  // bytes
  // Bounds, kept so that indexed access can be checked: elements of an array,
  // structs of a struct variable (0 when unknown), and the size in bytes of
  // the block held in text (0 when unknown or when text is null).
  int count;
  int textSize;
};

// A node of an expression or condition tree.
struct ScriptExprNode {
  ScriptExprNode();

  char* text;  // owned (malloc)
  int kind;    // -1 until set
  ScriptExprNode* left;
  ScriptExprNode* right;
  ScriptExprNode* child;
  ScriptExprNode* memberIndex;
  int member;
  int number;
  float real;
};

// Releases a tree: its subtrees, its text and the node itself. Null is allowed.
void FreeExprTree(ScriptExprNode* node);

// One compiled statement.
struct ScriptStatement {
  ScriptStatement();

  uint8_t kind;
  char* text1;
  char* text2;
  char* text3;
  char* text4;
  uint16_t jumpTarget;
  uint16_t elseTarget;  // TYPE_CONDITION: index after its TYPE_ELSE, else 0xFFFF
  ScriptExprNode* tree1;
  ScriptExprNode* tree2;
  ScriptExprNode* tree3;
  int16_t step;         // TYPE_FOR: +1 or -1
  uint8_t depth;        // TYPE_FINCONDITION: depth of the closed block, from 1
  uint8_t implicit;     // TYPE_FINCONDITION: 1 when the closed body had no braces
  uint8_t structValue;  // TYPE_OPERATION: 1 when the value is a struct expression
};

// A struct type of one engine.
struct ScriptStructType {
  ScriptStructType();

  // Reads a member block from the stream (defined with the declarations).
  bool Define(const char* typeName, TextStream& stream);
  // Position of the member of that exact name, or -1.
  int FindMember(const char* memberName) const;
  // Appends a member; false (nothing written) when the type is full.
  bool AddMember(const char* memberName, int memberKind, int elements);
  // Frees the name and the member names and empties the type.
  void Release();

  char* name;
  // The member tables hold the members added, up to kMaxStructMembers.
  ScriptTable<uint8_t> memberKinds{kMaxStructMembers};  // 1 int, 2 float, 4 int array, 6 float array
  ScriptTable<char*> memberNames{kMaxStructMembers};
  int memberCount;
  int size;  // bytes
  ScriptTable<int> memberOffsets{kMaxStructMembers};   // in 4-byte words
  ScriptTable<int> memberElements{kMaxStructMembers};  // 1 for a scalar member
};

// A row of the host table: host variables, then natives, each section ended
// by a row of kind -1. The engine never frees a row.
struct HostEntry {
  int kind;
  const char* name;  // host variable: its script name; native: its prototype
  int* intAddress;
  float* floatAddress;
  NativeFunction function;
};

// A row of the rule-variable table; row i names the 4-byte field i of the
// argument block handed to a run. Ended by a row of kind -1.
struct RuleVariableEntry {
  int kind;  // 1 int, any other value float
  const char* name;
};

// The value of a struct expression: a vector, a matrix or a scalar.
struct ScriptStructValue {
  int kind;  // 0 vector, 1 matrix, 2 scalar
  float scalar;
  float x, y, z;
  float m[16];  // a11 .. a44, row by row

  void SetMatrix(const float values[16]);
  static ScriptStructValue Multiply(const ScriptStructValue& left, const ScriptStructValue& right);
  static ScriptStructValue Add(const ScriptStructValue& left, const ScriptStructValue& right);
  static ScriptStructValue Cross(const ScriptStructValue& left, const ScriptStructValue& right);
  static ScriptStructValue Dot(const ScriptStructValue& left, const ScriptStructValue& right);
};

// Frees what a global or local slot owns (name, text, storage, initial
// data) and empties it.
void ReleaseScriptValue(ScriptValue& value);

// malloc'd copy of a text (null for null); for the records' owned texts.
char* CopyScriptText(const char* text);
