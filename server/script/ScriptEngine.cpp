/*
 * Owns a section's functions, globals and struct types and hands the functions the tables they
 * work with. The constructor sets up the built-in vector and matrix; AddFunction appends to a
 * linked list whose order gives the function indices. Each function holds plain copies of
 * addresses and counts, so BindTables has to run again when these change. Clear frees everything
 * and is also the destructor's work.
 */
#include "server/script/ScriptEngine.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

ScriptEngine::ScriptEngine()
    : loopFunction(nullptr),
      openFunction(nullptr),
      closeFunction(nullptr),
      functionList(nullptr),
      hostTable(nullptr),
      ruleTable(nullptr),
      globalCount(0),
      structTypeCount(kBuiltinStructTypes),
      compiled(false),
      failed(false) {
  ScriptStructType& vector = structTypes[0];
  vector.name = CopyScriptText("vector");
  // All three are floats in this order, which DefineData relies on when it copies three initial
  // values into a vector.
  for (const char* member : {"x", "y", "z"}) vector.AddMember(member, VALUE_FLOAT, 1);

  ScriptStructType& matrix = structTypes[1];
  matrix.name = CopyScriptText("matrix");
  // The digits are replaced in place, giving the names a11 to a44 row by row.
  char member[4] = "a11";
  for (int row = 1; row <= 4; row++) {
    for (int column = 1; column <= 4; column++) {
      member[1] = static_cast<char>('0' + row);
      member[2] = static_cast<char>('0' + column);
      matrix.AddMember(member, VALUE_FLOAT, 1);
    }
  }
}

ScriptEngine::~ScriptEngine() { Clear(); }

ScriptFunction* ScriptEngine::AddFunction(const char* functionName) {
  // Tested before adding, so indices run from 0 to kMaxEncodedIndex.
  if (FunctionCount() > kMaxEncodedIndex) return nullptr;
  ScriptFunction* f = new ScriptFunction();
  f->name = CopyScriptText(functionName ? functionName : "");
  if (!functionList) {
    functionList = f;
  } else {
    ScriptFunction* last = functionList;
    while (last->next) last = last->next;
    last->next = f;
  }
  f->listHead = functionList;
  f->structTypes = structTypes;
  f->structTypeCount = &structTypeCount;
  f->globals = globals;
  // A snapshot of the current count; globals defined later reach the function through BindTables.
  f->globalCount = globalCount;
  return f;
}

void ScriptEngine::BindTables(HostEntry* hosts, RuleVariableEntry* rules) {
  hostTable = hosts;
  ruleTable = rules;
  auto bind = [&](ScriptFunction* f) {
    f->hostTable = hosts;
    f->ruleTable = rules;
    f->globals = globals;
    f->globalCount = globalCount;
    f->listHead = functionList;
    f->structTypes = structTypes;
    f->structTypeCount = &structTypeCount;
  };
  for (ScriptFunction* f = functionList; f; f = f->next) bind(f);
  for (ScriptFunction* f : {loopFunction, openFunction, closeFunction}) {
    if (f) bind(f);
  }
}

void ScriptEngine::Prepare(int) {}

void ScriptEngine::Clear() {
  ScriptFunction* f = functionList;
  while (f) {
    // Read before the delete, since f is gone afterwards.
    ScriptFunction* next = f->next;
    delete f;
    f = next;
  }
  functionList = nullptr;
  delete loopFunction;
  delete openFunction;
  delete closeFunction;
  loopFunction = openFunction = closeFunction = nullptr;
  hostTable = nullptr;
  ruleTable = nullptr;
  for (int i = 0; i < kMaxStructTypes; i++) structTypes[i].Release();
  structTypeCount = 0;
  // Goes over the whole capacity, not just globalCount, and must come before Fit drops the slots.
  for (int i = 0; i < globals.Capacity(); i++) ReleaseScriptValue(globals[i]);
  globals.Fit(0);
  globalCount = 0;
  compiled = false;
}

int ScriptEngine::IndexOfFunction(const char* functionName) const {
  if (!functionName) return -1;
  int index = 0;
  for (ScriptFunction* f = functionList; f; f = f->next, index++) {
    if (f->name && strcmp(f->name, functionName) == 0) return index;
  }
  return -1;
}

// Uses the numbering of IndexOfFunction; a negative index or one past the end gives null.
ScriptFunction* ScriptEngine::FunctionAt(int index) const {
  if (index < 0) return nullptr;
  ScriptFunction* f = functionList;
  while (f && index > 0) {
    f = f->next;
    index--;
  }
  return f;
}

int ScriptEngine::FunctionCount() const {
  int n = 0;
  for (ScriptFunction* f = functionList; f; f = f->next) n++;
  return n;
}
