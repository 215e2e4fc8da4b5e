#pragma once
// The captions of the menus and dialogs: the lines of "data\text_<lang>.txt",
// addressed by line number from 0, in ISO 8859-1.
#include <cstddef>
#include <string>
#include <vector>

class CTextTable {
  public:
    // Appends the lines of the language's file; a missing file leaves the
    // table as it was and says so on standard error. 1.
    int Load(const char* language);
    // Appends the lines of a file's contents: CR LF is a line end, as LF
    // is; a line longer than 255 bytes is cut into texts of 255 (the last
    // piece may be empty); bytes below 32 are dropped.
    void Parse(const char* data, size_t size);
    // The text of that line; "" when the table has no such line.
    const char* GetText(int id) const;
    int Count() const { return int(texts.size()); }

  private:
    std::vector<std::string> texts;
};

extern CTextTable g_TextTable;
