#pragma once
// One script function or one native function of a compiled program. The
// reader and compiler fill it (declarations, statements, expressions); the
// interpreter runs it. A function has one set of locals and parameters: a
// nested call of a running function shares them.
#include <atomic>
#include <cstdint>

#include "server/script/ScriptRecords.h"
#include "server/script/ScriptTable.h"

class TextStream;
struct RunPlan;

class ScriptFunction {
public:
  ScriptFunction();
  ~ScriptFunction();
  ScriptFunction(const ScriptFunction&) = delete;
  ScriptFunction& operator=(const ScriptFunction&) = delete;

  // Frees the trees, the statement texts, the locals' and parameters' owned
  // data and the name; leaves an empty function.
  void Release();

  // ---- Declarations and body parsing (compiler) ----

  // Reads the body that follows a head; false when the body fails.
  bool ParseBody(TextStream& stream, const char* parameterText);
  // Parameters separated by ","; false for a parameter of no known type.
  bool ParseParameters(const char* text);
  // A local data definition read again from the stream's mark.
  bool DefineLocal(TextStream& stream);
  // A local struct variable; false when it cannot be declared.
  bool DeclareLocalStruct(const char* variableName, const char* typeName, int count);

  // ---- Compilation of the statements' texts (compiler) ----

  // Encodes every statement, builds its trees and resolves its jump targets.
  void CompileBody();
  // Each returns a buffer of the temporary text pool ("" when none is free).
  char* EncodeOperand(const char* text);
  char* EncodeCondition(const char* text);
  char* EncodeArgumentList(const char* text);
  char* EncodeMethodCall(const char* text);
  // Trees over a range of encoded text; owned by the caller.
  ScriptExprNode* BuildExpressionTree(const char* text, int start, int length);
  ScriptExprNode* BuildConditionTree(const char* text, int start, int length);
  ScriptExprNode* BuildArgumentTrees(ScriptFunction* callee, const char* argumentText);
  bool IsStructExpression(const char* text);
  bool IsTextVariable(const char* variableName);
  // Lookups by exact name: an index, or -1.
  int FindLocal(const char* variableName) const;
  int FindParameter(const char* variableName) const;
  int FindGlobal(const char* variableName) const;
  int FindHostVariable(const char* variableName) const;
  int FindRuleVariable(const char* variableName) const;
  int FindFunction(const char* functionName) const;
  // The function with that index in the engine's list, or null.
  ScriptFunction* FunctionAt(int index) const;

  // ---- Running (interpreter) ----

  int Run(void* argumentBlock);
  static void SetArgsFromTrees(ScriptFunction* caller, ScriptFunction* callee, ScriptExprNode* arguments);
  static void SetArgsFromText(ScriptFunction* caller, ScriptFunction* callee, const char* argumentText);

  int EvalIntTree(ScriptExprNode* node);
  float EvalFloatTree(ScriptExprNode* node);
  bool EvalConditionTree(ScriptExprNode* node);
  int EvalIntRange(const char* text, int start, int length);
  int EvalIntText(const char* text);
  float EvalFloatRange(const char* text, int start, int length);
  float EvalFloatText(const char* text);

  void StoreFloat(const char* target, float value, ScriptExprNode* targetTree);
  void AddToTarget(const char* target, float amount, ScriptExprNode* targetTree);
  void StoreInt(const char* target, int value, ScriptExprNode* targetTree);
  void StoreFloatByText(const char* operand, float value);
  char* EvalTextValue(const char* text, int start, int length);
  void StoreText(const char* operand, char* text);
  char* GetTextStorage(const char* operand);
  void CallBuiltin(int builtin, const char* argumentText);

  ScriptStructValue EvalStructRange(const char* text, int start, int length);
  void StoreStruct(const char* operand, const ScriptStructValue& value);
  void ParseFloatArguments(float* values, const char* argumentText);

  // ---- Fields ----

  HostEntry* hostTable;
  RuleVariableEntry* ruleTable;
  char* name;
  int localCount;
  int statementCount;
  // Held as used, up to kMaxStatements and kMaxLocals (see ScriptTable).
  ScriptTable<ScriptStatement> statements{kMaxStatements};
  ScriptTable<int16_t> statementLines{kMaxStatements};
  ScriptTable<ScriptValue> locals{kMaxLocals};
  ScriptValue parameters[kMaxParameters];
  int parameterCount;
  ScriptStructType* structTypes;
  int* structTypeCount;
  ScriptValue* globals;
  int globalCount;
  NativeFunction nativeFunction;
  int native;
  // The argument block of the run in progress, seen as ints, floats, untyped.
  int* argumentInts;
  float* argumentFloats;
  void* argumentBlock;
  ScriptFunction* next;
  ScriptFunction* listHead;
  // Set by a failed body or a limit met while compiling this function.
  bool failed;
  // The interpreter's prepared form of the statements, made at the first run
  // and released with the function.
  std::atomic<RunPlan*> runPlan;
};

// Releases the prepared form of a function's statements (the interpreter's).
void ReleaseRunPlan(ScriptFunction& function);

// Index of a built-in call name ("memset" 0, "memcpy" 1, "free" 2; blanks are
// ignored), or -1.
int FindBuiltin(const char* text);

// A text of the data definitions: contains "float", "int", "vector",
// "matrix", "char *" or "char*".
bool IsDataDefinition(const char* text);
