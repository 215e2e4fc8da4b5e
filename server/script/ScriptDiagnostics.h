#pragma once
// The compiler's diagnostics: an in-memory compile-error text for the section
// being read, and an error-log file that stays switched off unless a tool
// switches it on. One set per thread.
#include <cstddef>

// Appends "<current function>::<message>" and CR LF; a message that no
// longer fits the 6144-byte text is dropped.
void AddCompileError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ClearCompileErrors();
// The compile-error text so far.
const char* GetCompileErrors();
// Number of errors added since the last ClearCompileErrors (including those
// that did not fit the text).
int CompileErrorCount();
// The function name that prefixes the messages.
void SetCompileErrorFunction(const char* functionName);

// Two lines in the error log: 'In line N, "text"' and the message; only
// while the log is on.
void LogScriptError(const char* message, const char* text);
void SetScriptErrorLine(int line);
void SetScriptErrorLog(int on);
// The log file's name (the default is "script_errors.txt").
void SetScriptErrorLogPath(const char* path);

constexpr size_t kCompileErrorTextSize = 6144;
