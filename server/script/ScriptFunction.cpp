/*
 * Sets up and empties a script function and finds other functions by their position in the
 * engine's list. The constructor leaves the pointers null and the counts zero, so Release also
 * works on a function that was never filled. The destructor relies on Release for everything the
 * function owns.
 */
#include "server/script/ScriptFunction.h"

#include <cstdlib>
#include <cstring>


ScriptFunction::ScriptFunction()
    : hostTable(nullptr),
      ruleTable(nullptr),
      name(nullptr),
      localCount(0),
      statementCount(0),
      parameterCount(0),
      structTypes(nullptr),
      structTypeCount(nullptr),
      globals(nullptr),
      globalCount(0),
      nativeFunction(nullptr),
      native(0),
      argumentInts(nullptr),
      argumentFloats(nullptr),
      argumentBlock(nullptr),
      next(nullptr),
      listHead(nullptr),
      failed(false),
      runPlan(nullptr) {}

ScriptFunction::~ScriptFunction() { Release(); }

void ScriptFunction::Release() {
  // The plan points into the trees and locals freed below, so it goes first.
  ReleaseRunPlan(*this);
  // Walks the capacity, not statementCount, so texts in entries beyond the count are freed too.
  for (int i = 0; i < statements.Capacity(); i++) {
    ScriptStatement& s = statements[i];
    FreeExprTree(s.tree1);
    FreeExprTree(s.tree2);
    FreeExprTree(s.tree3);
    free(s.text1);
    free(s.text2);
    free(s.text3);
    free(s.text4);
    s = ScriptStatement();
  }
  statements.Fit(0);
  statementLines.Fit(0);
  statementCount = 0;
  for (int i = 0; i < locals.Capacity(); i++) ReleaseScriptValue(locals[i]);
  locals.Fit(0);
  localCount = 0;
  // A parameter's text and storage belong to the caller of the run (or to
  // the temporary text pool): only its name is the function's own.
  for (int i = 0; i < kMaxParameters; i++) {
    free(parameters[i].name);
    parameters[i] = ScriptValue();
  }
  parameterCount = 0;
  free(name);
  name = nullptr;
}

// A negative index, an index past the end or an unset list head yields null.
ScriptFunction* ScriptFunction::FunctionAt(int index) const {
  if (index < 0) return nullptr;
  ScriptFunction* f = listHead;
  while (f && index > 0) {
    f = f->next;
    index--;
  }
  return f;
}
