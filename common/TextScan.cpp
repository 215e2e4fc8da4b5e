/*
 * Scans and edits NUL-terminated texts for script compilers. The tests and the in-place edits keep
 * no state, while the piece readers copy what they find into a thread-local area and hand back a
 * pointer into it. The caller keeps the position: it starts at 0, each read moves it on, and null
 * tells that the text is used up. A caller that needs two pieces of one group at once must copy
 * the first.
 */
#include "common/TextScan.h"

#include <cstring>

namespace {

// Result areas, one per thread so that two games can compile at once.
thread_local char tokenArea[kTokenAreaSize];
thread_local char bracketArea[kBracketAreaSize];

// Copies at most size - 1 characters and terminates them.
char* CopyToArea(char* area, int size, const char* from, size_t length) {
  // A token of 1024 characters or more becomes 1023 here, which leaves room for the terminator.
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  memcpy(area, from, length);
  area[length] = '\0';
  return area;
}

bool IsWordSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Steps over one stop character per call, so with ';' the text "a;;b" gives "a", an empty piece
// and "b", then null. A stop at the very end adds no empty piece.
char* ReadPiece(const char* text, int& position, char stop) {
  if (position < 0 || text[position] == '\0') return nullptr;
  const char* start = text + position;
  size_t length = 0;
  while (start[length] != '\0' && start[length] != stop) length++;
  CopyToArea(tokenArea, kTokenAreaSize, start, length);
  position += static_cast<int>(length);
  // With a NUL stop the piece is the whole rest; stepping over the terminator would leave the
  // position outside the text.
  if (stop != '\0' && text[position] == stop) position++;
  return tokenArea;
}

// Nesting is counted, so "f(a(b)c)" gives "a(b)c"; an opening that is never closed gives null.
char* GetMatchedText(const char* text, char opening, char closing) {
  const char* open = strchr(text, opening);
  if (!open) return nullptr;
  int depth = 1;
  for (const char* p = open + 1; *p; p++) {
    if (*p == opening) {
      depth++;
    } else if (*p == closing) {
      if (--depth == 0) return CopyToArea(bracketArea, kBracketAreaSize, open + 1, static_cast<size_t>(p - open - 1));
    }
  }
  return nullptr;
}

}  // namespace

bool IsNumber(const char* text) {
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

void ToUpper(char* text) {
  for (char* p = text; *p; p++) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
}

void StripBlanks(char* text) {
  // The result is never longer than the text, so it is built in place.
  char* out = text;
  for (const char* p = text; *p; p++) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') *out++ = *p;
  }
  *out = '\0';
}

int StartsWith(const char* text, const char* word) {
  while (*word) {
    // A text shorter than the word fails here at its terminator, so nothing behind it is read.
    if (*text != *word) return 0;
    text++;
    word++;
  }
  return 1;
}

int HasPrefix(const char* text, const char* word) { return StartsWith(text, word); }

int Contains(const char* text, const char* word) {
  for (const char* p = text; *p; p++) {
    if (StartsWith(p, word)) return 1;
  }
  return 0;
}

int ContainsWord(const char* text, const char* word) {
  size_t textLength = strlen(text);
  size_t wordLength = strlen(word);
  if (wordLength > textLength) return 0;
  for (size_t i = 0; i + wordLength <= textLength; i++) {
    if (memcmp(text + i, word, wordLength) == 0) return 1;
  }
  return 0;
}

int IndexOfChar(const char* text, char c) {
  for (int i = 0; text[i]; i++) {
    if (text[i] == c) return i;
  }
  return -1;
}

int IsBracketBalanced(const char* text) {
  int round = 0;
  int square = 0;
  for (const char* p = text; *p; p++) {
    if (*p == '(') round++;
    if (*p == ')') round--;
    if (*p == '[') square++;
    if (*p == ']') square--;
  }
  return round == 0 && square == 0 ? 1 : 0;
}

bool IsFullyParenthesized(const char* text) {
  if (text[0] != '(') return false;
  if (text[1] == '\0') return true;
  int depth = 1;
  for (const char* p = text + 1; *p; p++) {
    if (*p == '(') depth++;
    if (*p == ')') depth--;
    // Depth 0 before the last character means the first '(' closed early: "(a)(b)" is refused at
    // its third character.
    if (depth == 0 && p[1] != '\0') return false;
  }
  return true;
}

void CopySubstring(const char* source, int start, int length, char* destination) {
  if (length < 1) {
    destination[0] = '\0';
    return;
  }
  memcpy(destination, source + start, static_cast<size_t>(length));
  destination[length] = '\0';
}

char* NextWord(const char* text, int& position) {
  if (position < 0 || text[position] == '\0') return nullptr;
  while (IsWordSeparator(text[position])) position++;
  const char* start = text + position;
  size_t length = 0;
  while (start[length] != '\0' && !IsWordSeparator(start[length])) length++;
  CopyToArea(tokenArea, kTokenAreaSize, start, length);
  position += static_cast<int>(length);
  // Skips a single separator; the loop at the top of the next call takes the rest of a run.
  if (text[position] != '\0') position++;
  return tokenArea;
}

char* NextStatement(const char* text, int& position) { return ReadPiece(text, position, ';'); }

char* ReadUntil(const char* text, int& position, char stop) { return ReadPiece(text, position, stop); }

char* GetParenthesisText(const char* text) { return GetMatchedText(text, '(', ')'); }

char* GetBracketText(const char* text) { return GetMatchedText(text, '[', ']'); }
