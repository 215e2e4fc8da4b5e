/*
 * Copies, trims and searches zero-terminated text with plain character scans, and holds no state.
 * The in-place filters read with one pointer and write with another that cannot get ahead of it,
 * so they need no second buffer. The copying helpers all end in CopyBoundedLength, which does the
 * cutting.
 */
#include "server/script/ScriptTextUtil.h"

#include <cstdlib>
#include <cstring>

bool CopyBoundedLength(char* destination, size_t size, const char* text, size_t length) {
  // With size 0 not even the terminator is written.
  if (size == 0) return false;
  bool fits = length < size;
  if (!fits) length = size - 1;
  memcpy(destination, text, length);
  destination[length] = '\0';
  return fits;
}

bool CopyBounded(char* destination, size_t size, const char* text) {
  return CopyBoundedLength(destination, size, text, strlen(text));
}

void WordBefore(const char* text, int end, char* destination, size_t size) {
  int start = end;
  while (start > 0 && text[start - 1] != ' ' && text[start - 1] != '*' && text[start - 1] != '=') start--;
  CopyBoundedLength(destination, size, text + start, static_cast<size_t>(end - start));
}

void CutComment(char* text) {
  char* hash = strchr(text, '#');
  if (hash) *hash = '\0';
}

void CleanLine(char* text) {
  char* out = text;
  for (const char* p = text; *p; p++) {
    if (*p == '\r' || *p == '\n') continue;
    *out++ = *p == '\t' ? ' ' : *p;
  }
  *out = '\0';
}

void StripBlanksOutsideQuotes(char* text) {
  bool quoted = false;
  char* out = text;
  for (const char* p = text; *p; p++) {
    if (*p == '"') quoted = !quoted;
    if (!quoted && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) continue;
    *out++ = *p;
  }
  *out = '\0';
}

void RemoveLineFeeds(char* text) {
  char* out = text;
  for (const char* p = text; *p; p++) {
    if (*p != '\n') *out++ = *p;
  }
  *out = '\0';
}

const char* FindOutsideQuotes(const char* text, const char* word) {
  size_t n = strlen(word);
  bool quoted = false;
  for (const char* p = text; *p; p++) {
    // The word is tested before the quote state changes, so a word that itself starts with '"' is
    // still found at an opening quote.
    if (!quoted && strncmp(p, word, n) == 0) return p;
    if (*p == '"') quoted = !quoted;
  }
  return nullptr;
}

int ParseDecimal(const char* text, int fallback) {
  while (*text == ' ') text++;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (end == text) return fallback;
  // long may be wider than int, so the value is clamped to plus or minus 2147483647 before the
  // cast.
  if (value > 0x7fffffffL) value = 0x7fffffffL;
  if (value < -0x7fffffffL) value = -0x7fffffffL;
  return static_cast<int>(value);
}
