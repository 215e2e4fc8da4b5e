#include "server/script/ScriptEngine.h"

// Kept apart from ScriptEngine.cpp so that code which only compiles scripts
// does not pull in the interpreter.

namespace {

int RunEntry(const ScriptEngine& engine, ScriptFunction* entry, void* argumentBlock) {
  // A section that failed to compile has unresolved jump targets: none of it
  // may run.
  if (!engine.compiled || !entry) return 0;
  return entry->Run(argumentBlock);
}

}  // namespace

int ScriptEngine::RunOpen(void* argumentBlock) { return RunEntry(*this, openFunction, argumentBlock); }
int ScriptEngine::RunLoop(void* argumentBlock) { return RunEntry(*this, loopFunction, argumentBlock); }
int ScriptEngine::RunClose(void* argumentBlock) { return RunEntry(*this, closeFunction, argumentBlock); }
