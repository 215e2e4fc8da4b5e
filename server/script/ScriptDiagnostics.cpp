/*
 * Collects compile errors in a fixed text buffer and, separately, appends script errors to a log
 * file when logging is on. Both use one per-thread record, so the function name and line number
 * set beforehand go into the messages that follow on the same thread.
 */
#include "server/script/ScriptDiagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/Path.h"

namespace {

struct Diagnostics {
  char errors[kCompileErrorTextSize] = {};
  size_t errorLength = 0;
  int errorCount = 0;
  char functionName[128] = {};
  int line = 0;
  bool logOn = false;
  std::string logPath = "script_errors.txt";
};

thread_local Diagnostics diagnostics;

}  // namespace

void AddCompileError(const char* format, ...) {
  Diagnostics& d = diagnostics;
  // Counted before the length checks, so callers that compare counts also notice an error whose
  // text is dropped.
  d.errorCount++;
  char message[512];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  char entry[700];
  // The longest entry is 127 + 2 + 511 + 2 = 642 characters, so it fits the buffer with its
  // terminator.
  int n = snprintf(entry, sizeof entry, "%s::%s\r\n", d.functionName, message);
  if (n <= 0) return;
  size_t length = strlen(entry);
  // A message that does not fit whole is dropped: the text stays terminated.
  if (d.errorLength + length >= sizeof d.errors) return;
  memcpy(d.errors + d.errorLength, entry, length + 1);
  d.errorLength += length;
}

void ClearCompileErrors() {
  diagnostics.errors[0] = '\0';
  diagnostics.errorLength = 0;
  diagnostics.errorCount = 0;
}

const char* GetCompileErrors() { return diagnostics.errors; }

int CompileErrorCount() { return diagnostics.errorCount; }

void SetCompileErrorFunction(const char* functionName) {
  snprintf(diagnostics.functionName, sizeof diagnostics.functionName, "%s", functionName ? functionName : "");
}

void LogScriptError(const char* message, const char* text) {
  // The file is opened and closed for each message, so nothing stays open between calls.
  if (!diagnostics.logOn) return;
  FILE* file = PlatformOpen(diagnostics.logPath.c_str(), "a");
  if (!file) return;
  fprintf(file, "In line %d, %c%s%c\n", diagnostics.line, '"', text ? text : "", '"');
  fprintf(file, "%s\n", message ? message : "");
  fclose(file);
}

void SetScriptErrorLine(int line) { diagnostics.line = line; }

void SetScriptErrorLog(int on) { diagnostics.logOn = on != 0; }

void SetScriptErrorLogPath(const char* path) { diagnostics.logPath = path ? path : ""; }
