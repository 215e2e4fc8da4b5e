// libFuzzer target: any text, read as a script file with its three sections
// and compiled, must leave the reader and compiler within their records.
#include <cstddef>
#include <cstdint>

#include "CompilerHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* keyword : {"programInit", "programAction", "programAI"}) {
    const SectionTableRow table[] = {{kSectionProgram, keyword, {0, 0, 0, 0}}, {0, nullptr, {0, 0, 0, 0}}};
    ScriptEngine engine;
    TextStream stream;
    stream.OpenText(reinterpret_cast<const char*>(data), size);
    currentEngine = &engine;
    ReadScriptSectionsFromStream(table, stream);
    currentEngine = nullptr;
    engine.Compile(TestHosts(), TestRules());
  }
  return 0;
}
