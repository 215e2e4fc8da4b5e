#pragma once
// Small scripts compiled from their source text, for the interpreter's tests
// and benchmark.
#include <string>

#include "server/script/ScriptEngine.h"
#include "server/script/TextStream.h"

// Reads the section "programTest" of the source into the engine and compiles
// it against the tables; false when it does not compile.
inline bool CompileScript(ScriptEngine& engine, const std::string& source, HostEntry* hosts,
                          RuleVariableEntry* rules) {
    static const SectionTableRow table[] = {{kSectionProgram, "programTest", {0, 0, 0, 0}},
                                            {0, nullptr, {0, 0, 0, 0}}};
    TextStream stream;
    stream.OpenText(source.data(), source.size());
    ScriptEngine* previous = currentEngine;
    currentEngine = &engine;
    ReadScriptSectionsFromStream(table, stream);
    currentEngine = previous;
    return engine.Compile(hosts, rules);
}

// A host table without host variables or natives, and an empty rule table.
struct EmptyTables {
    HostEntry hosts[2] = {{kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
                          {kHostRowEnd, nullptr, nullptr, nullptr, nullptr}};
    RuleVariableEntry rules[1] = {{kRuleRowEnd, nullptr}};
};
