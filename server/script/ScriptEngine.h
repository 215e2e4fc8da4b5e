#pragma once
// One compiled program section of a game script ("programInit",
// "programAction" or "programAI"): its struct types, globals and functions.
//
// Life of an engine: constructed; filled by ReadScriptSections (which hands
// the matching section to ReadProgram of currentEngine); Compile once against
// the host's tables; then run through RunOpen / RunLoop / RunClose; Clear when
// the game ends.
#include "server/script/ScriptFunction.h"
#include "server/script/ScriptRecords.h"

class TextStream;

class ScriptEngine {
public:
  ScriptEngine();
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Creates a function with a copy of the name at the end of the list; null
  // when the list cannot take another function that a script could name.
  ScriptFunction* AddFunction(const char* functionName);
  void BindTables(HostEntry* hosts, RuleVariableEntry* rules);
  void Prepare(int stage);
  void Clear();

  // Reads one program section from the stream; false when a body failed.
  bool ReadProgram(TextStream& stream);
  bool DeclareStructVariable(const char* variableName, const char* typeName, int count);
  bool DefineGlobal(TextStream& stream);

  // Adds the natives, binds the tables, compiles every function and sets the
  // globals' initial values. False when the section has no LOOP or when any
  // error was found while reading or compiling; nothing of a failed engine
  // runs.
  bool Compile(HostEntry* hosts, RuleVariableEntry* rules);

  // Entry points: run the entry function with the host's rule record as the
  // argument block. A missing entry function, or an engine that did not
  // compile, does nothing and yields 0.
  int RunOpen(void* argumentBlock);
  int RunLoop(void* argumentBlock);
  int RunClose(void* argumentBlock);

  // Position of a function in the list, or -1; the function at an index, or null.
  int IndexOfFunction(const char* functionName) const;
  ScriptFunction* FunctionAt(int index) const;
  int FunctionCount() const;

  ScriptFunction* loopFunction;
  ScriptFunction* openFunction;
  ScriptFunction* closeFunction;
  ScriptFunction* functionList;
  HostEntry* hostTable;
  RuleVariableEntry* ruleTable;
  // Held as defined, up to kMaxGlobals (see ScriptTable); the functions keep
  // a pointer to its elements, set again whenever the table grows.
  ScriptTable<ScriptValue> globals{kMaxGlobals};
  int globalCount;
  ScriptStructType structTypes[kMaxStructTypes];
  int structTypeCount;

  // True once Compile succeeded; the entry points run nothing before.
  bool compiled;
  // Set by any error met while reading the section (a failed body, a limit).
  bool failed;
};
