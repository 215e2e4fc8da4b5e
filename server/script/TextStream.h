#pragma once
// A script file's whole text in memory, with the reads that the section
// reader and the compiler make on it. No read goes past the size: the text is
// not NUL-terminated for the readers.
//
// A script file is plain text or packed: "zzz\0" + raw size + packed size +
// raw deflate data, or "zzw\0" + the same sizes + the data of a
// compressed-block record with filter 1 (numbers little-endian, 32-bit).
#include <cstddef>

class TextStream {
public:
  TextStream();
  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // Reads the file (unpacking it when packed). False when it cannot be
  // opened or its packed form is broken; the text is then empty.
  bool Open(const char* path);
  // Takes a copy of the text, as if read from a plain file.
  void OpenText(const char* text, size_t length);
  // Frees the text.
  void Close();

  bool AtEnd() const { return position >= size; }

  void ReadLine(char* buffer, int max);
  // Callers pass 512-byte buffers: a word keeps at most 511 characters.
  void ReadWord(char* buffer);
  void SkipTo(char c);
  char ReadChar();
  bool ReadToken(char first, char second, char* buffer, int max);
  bool ReadBetween(char opening, char closing, char* buffer, int max);

  // Statement-level reads of the body parser; they use the mark.
  void ReadStatement(char terminator, char* buffer, int max);
  bool StatementEndsWithSemicolon();
  void SkipParenthesised();
  void SkipPastElse();

  void SetMark() {
    markPosition = position;
    markLine = line;
  }
  void ResetToMark() {
    position = markPosition;
    line = markLine;
  }

  bool IsLineEnd(unsigned at) const;

  int mode;
  char* data;
  unsigned position;
  unsigned size;
  unsigned markPosition;
  int line;
  int markLine;
  // True when a read had to cut a line or word to fit its buffer.
  bool truncated;
};

// A row of a section table: kind 13 names a program section; a row of kind 0
// ends the table.
struct SectionTableRow {
  unsigned char kind;
  const char* keyword;
  int extra[4];
};

constexpr unsigned char kSectionProgram = 13;

class ScriptEngine;

// The engine that receives the program sections; the host sets it before
// each ReadScriptSections. One per thread, so that two games can be built at
// once.
extern thread_local ScriptEngine* currentEngine;

// Reads the file and hands every program section whose keyword it finds to
// ReadProgram of currentEngine.
void ReadScriptSections(const SectionTableRow* table, const char* path);
// The same over a text in memory.
void ReadScriptSectionsFromStream(const SectionTableRow* table, TextStream& stream);
