/*
 * Holds one script's text in a malloc'd block and reads it through a single cursor, position,
 * which stops at size. Open or OpenText replaces the text; line, word, character and delimiter
 * reads then move the cursor on and keep line as a running count. ReadStatement sets a mark where
 * it starts, and the semicolon test and the two skips return to that mark, so after it they look
 * at the same statement again. A read that has to cut its result sets truncated, which no read
 * clears.
 */
#include "server/script/TextStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/Path.h"
#include "server/script/PackedScript.h"

TextStream::TextStream()
    : mode(0), data(nullptr), position(0), size(0), markPosition(0), line(0), markLine(0), truncated(false) {}

TextStream::~TextStream() { Close(); }

void TextStream::Close() {
  free(data);
  data = nullptr;
  mode = 0;
  position = size = markPosition = 0;
  line = markLine = 0;
}

namespace {

// The whole file in a malloc'd block; null when it cannot be read.
unsigned char* ReadWholeFile(const char* path, size_t& length) {
  length = 0;
  FILE* file = PlatformOpen(path, "rb");
  if (!file) return nullptr;
  unsigned char* bytes = nullptr;
  if (fseek(file, 0, SEEK_END) == 0) {
    long end = ftell(file);
    if (end >= 0 && fseek(file, 0, SEEK_SET) == 0) {
      // The extra byte keeps the request above zero: malloc(0) may return null, and an empty file
      // would then pass for an unreadable one.
      bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(end) + 1));
      if (bytes) {
        length = fread(bytes, 1, static_cast<size_t>(end), file);
      }
    }
  }
  fclose(file);
  return bytes;
}

}  // namespace

// A line ends at a CR, a CR LF or a lone LF, so that scripts saved with
// either convention read the same.
bool TextStream::IsLineEnd(unsigned at) const {
  // In "a\r\nb" index 1 counts and index 2 does not, so a CR LF raises line once.
  return data[at] == '\r' || (data[at] == '\n' && (at == 0 || data[at - 1] != '\r'));
}

bool TextStream::Open(const char* path) {
  Close();
  size_t length = 0;
  unsigned char* bytes = ReadWholeFile(path, length);
  mode = 2;
  if (!bytes) return false;
  uint32_t textSize = 0;
  char* text = UnpackScript(bytes, length, textSize);
  // Freed before the null test, so the failing path releases the raw bytes too.
  free(bytes);
  if (!text) return false;
  // The stream owns the unpacked text from here on; Close releases it with free.
  data = text;
  size = textSize;
  return true;
}

void TextStream::OpenText(const char* text, size_t length) {
  Close();
  mode = 2;
  data = static_cast<char*>(malloc(length + 1));
  if (!data) return;
  memcpy(data, text, length);
  data[length] = '\0';
  size = static_cast<unsigned>(length);
}

void TextStream::ReadLine(char* buffer, int max) {
  // At the end the buffer keeps its old contents and only line moves, so callers need AtEnd to
  // tell this from an empty line.
  if (position >= size) {
    line++;
    return;
  }
  // The LF of a CR LF whose CR a word read already passed belongs to that
  // line end, not to this line.
  if (data[position] == '\n' && position > 0 && data[position - 1] == '\r') position++;
  unsigned end = position;
  while (end < size && data[end] != '\r' && data[end] != '\n') end++;
  unsigned length = end - position;
  if (max >= 1) {
    unsigned keep = length;
    // With max 10, a line of 9 characters fits whole with its NUL, while lines of 10 or 11 both
    // keep 9.
    if (length > static_cast<unsigned>(max)) {
      // A line longer than the buffer keeps max - 1 characters.
      keep = static_cast<unsigned>(max) - 1;
      truncated = true;
    } else if (length == static_cast<unsigned>(max)) {
      // max characters and the NUL would not fit: the same cut.
      keep = static_cast<unsigned>(max) - 1;
      truncated = true;
    }
    memcpy(buffer, data + position, keep);
    buffer[keep] = '\0';
  }
  position = end;
  if (position < size) {
    // A CR takes every LF right after it; a lone LF only itself.
    bool carriageReturn = data[position] == '\r';
    position++;
    while (carriageReturn && position < size && data[position] == '\n') position++;
  }
  line++;
}

void TextStream::ReadWord(char* buffer) {
  if (position >= size) return;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (position < size && separator(data[position])) {
    if (IsLineEnd(position)) line++;
    position++;
  }
  unsigned length = 0;
  while (position < size && !separator(data[position])) {
    // Characters past 511 are still consumed, so the next read starts at a new word and not in the
    // tail of this one.
    if (length < 511) {
      buffer[length++] = data[position];
    } else {
      truncated = true;
    }
    position++;
  }
  buffer[length] = '\0';
  if (position < size) position++;  // the separator, not counted
}

void TextStream::SkipTo(char c) {
  while (position < size && data[position] != c) {
    if (IsLineEnd(position)) line++;
    position++;
  }
}

char TextStream::ReadChar() {
  if (position >= size) return '\0';
  if (IsLineEnd(position)) line++;
  return data[position++];
}

bool TextStream::ReadToken(char first, char second, char* buffer, int max) {
  if (position >= size) return false;
  int length = 0;
  char found = '\0';
  while (position < size) {
    // A line end that is itself one of the two delimiters is not counted in line.
    if (data[position] != first && data[position] != second && IsLineEnd(position)) line++;
    char c = data[position++];
    if (c == first || c == second) {
      found = c;
      break;
    }
    if (length < max - 1) {
      buffer[length++] = c;
    } else {
      truncated = true;
    }
  }
  if (max > 0) buffer[length] = '\0';
  // False only when second ended the token; first, or the end of the text, gives true. If both
  // delimiters are the same character the result is true.
  return !(found == second && found != first);
}

bool TextStream::ReadBetween(char opening, char closing, char* buffer, int max) {
  if (position >= size) return true;
  unsigned start = position;
  int startLine = line;
  while (position < size && data[position] != opening && data[position] != closing) {
    if (IsLineEnd(position)) line++;
    position++;
  }
  if (position >= size) {
    if (max > 0) buffer[0] = '\0';
    return true;
  }
  if (data[position] == closing) {
    // The closing character came first, so there is no further item: the cursor and line go back
    // and the caller can read that character itself.
    position = start;
    line = startLine;
    return false;
  }
  position++;  // the opening character
  int length = 0;
  while (position < size && data[position] != closing) {
    if (IsLineEnd(position)) line++;
    if (length < max - 1) {
      buffer[length++] = data[position];
    } else {
      truncated = true;
    }
    position++;
  }
  if (max > 0) buffer[length] = '\0';
  if (position < size) position++;  // the closing character
  return true;
}

void TextStream::ReadStatement(char terminator, char* buffer, int max) {
  SetMark();
  int length = 0;
  int depth = 0;
  auto store = [&](char c) {
    if (length < max - 1) {
      buffer[length++] = c;
    } else {
      truncated = true;
    }
  };
  while (position < size) {
    if (IsLineEnd(position)) line++;
    char c = data[position++];
    bool last = position >= size;
    // Terminators and line breaks end the statement only outside parentheses, so with ';' the text
    // "f(a;b);" is read whole.
    if (depth <= 0 && c == terminator) {
      store(c);
      break;
    }
    if (depth <= 0 && (c == '\n' || c == '\r')) break;
    if (c == '(') depth++;
    if (c == ')') depth--;
    // The last character of the whole text is consumed but not kept.
    if (last) break;
    store(c);
  }
  if (max > 0) buffer[length] = '\0';
}

bool TextStream::StatementEndsWithSemicolon() {
  // The scan starts at the mark, not at the cursor, and the cursor is left at the mark afterwards.
  unsigned savedPosition = markPosition;
  int savedLine = markLine;
  int depth = 0;
  bool semicolon = false;
  for (unsigned p = markPosition; p < size; p++) {
    char c = data[p];
    if (c == '(') depth++;
    if (c == ')') depth--;
    if (depth <= 0 && c == ';') {
      semicolon = true;
      break;
    }
    if (depth <= 0 && c == '{') break;
  }
  position = savedPosition;
  line = savedLine;
  return semicolon;
}

void TextStream::SkipParenthesised() {
  ResetToMark();
  SkipTo('(');
  if (position >= size) return;
  position++;
  // Starts at 1 for the parenthesis just passed: in "(a(b))" depth goes 1, 2, 1, 0 and the cursor
  // stops after the last one.
  int depth = 1;
  while (position < size && depth > 0) {
    char c = ReadChar();
    if (c == '(') depth++;
    if (c == ')') depth--;
  }
}

void TextStream::SkipPastElse() {
  ResetToMark();
  while (position < size) {
    // The length test comes first so that memcmp stays inside the text; position is below size
    // here, so the unsigned subtraction cannot wrap.
    if (size - position >= 4 && memcmp(data + position, "else", 4) == 0) {
      position += 4;
      return;
    }
    ReadChar();
  }
}
