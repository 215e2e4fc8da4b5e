/*
 * Scans a script for words that open a program section and hands the stream to the engine at each
 * one. The keywords come from the table rows of kind kSectionProgram, and the scan goes on from
 * wherever ReadProgram leaves the stream. currentEngine is kept per thread and must be set before
 * the scan, or matching words are passed over.
 */
#include <cstring>

#include "common/TextScan.h"
#include "server/script/ScriptEngine.h"
#include "server/script/TextStream.h"

thread_local ScriptEngine* currentEngine = nullptr;

namespace {

struct Keyword {
  const char* text;
  int row;
};

}  // namespace

void ReadScriptSectionsFromStream(const SectionTableRow* table, TextStream& stream) {
  Keyword keywords[kMaxSectionKeywords];
  int count = 0;
  for (int row = 0; table && table[row].kind != 0 && count < kMaxSectionKeywords; row++) {
    if (table[row].kind == kSectionProgram && table[row].keyword) keywords[count++] = {table[row].keyword, row};
  }
  // Longest first, so that a keyword that is part of another does not take
  // the other's sections.
  for (int i = 1; i < count; i++) {
    Keyword k = keywords[i];
    int j = i - 1;
    // Strictly shorter, so keywords of equal length keep the order of the table.
    while (j >= 0 && strlen(keywords[j].text) < strlen(k.text)) {
      keywords[j + 1] = keywords[j];
      j--;
    }
    keywords[j + 1] = k;
  }

  char word[512];
  char discard[512];
  while (stream.position < stream.size) {
    word[0] = '\0';
    stream.ReadWord(word);
    // A word that reaches the end of the stream has no section after it.
    if (stream.position >= stream.size) break;
    if (strchr(word, '#')) {
      stream.ReadLine(discard, sizeof discard);
      continue;
    }
    if (word[0] == '\0') continue;
    for (int k = 0; k < count; k++) {
      if (Contains(word, keywords[k].text)) {
        if (currentEngine) currentEngine->ReadProgram(stream);
        break;
      }
    }
  }
}

void ReadScriptSections(const SectionTableRow* table, const char* path) {
  TextStream stream;
  stream.Open(path);
  ReadScriptSectionsFromStream(table, stream);
  stream.Close();
}
