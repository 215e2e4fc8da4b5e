#pragma once
// The records the compiler keeps its texts in: lines of at most 511
// characters, the list they are written to, the operand cache of a pass and
// the macro records. Each record copies at most what it holds; Fits tells
// beforehand whether a text would be cut, so that the caller can refuse it.
#include <cstddef>
#include <cstring>

constexpr int kTextLineSize = 512; // 511 characters and the terminator

struct TextLine {
    char text[kTextLineSize];
    TextLine() { text[0] = '\0'; }
    explicit TextLine(const char* from);
    static bool Fits(const char* from) { return strlen(from) < static_cast<size_t>(kTextLineSize); }
};

struct TextLineNode {
    TextLine line;
    TextLineNode* next = nullptr;
    TextLineNode* previous = nullptr;
};

class TextLineList {
  public:
    TextLineList() = default;
    ~TextLineList() { Clear(); }
    TextLineList(const TextLineList&) = delete;
    TextLineList& operator=(const TextLineList&) = delete;

    void Append(const TextLine& line);
    void Prepend(const TextLine& line);
    void Clear();

    TextLineNode* first = nullptr;
    TextLineNode* last = nullptr;
    TextLineNode* cursor = nullptr;
    int count = 0;
};

constexpr int kOperandRecordSize = 132; // 131 characters and the terminator

struct OperandRecord {
    int kind = 0;
    char text[kOperandRecordSize];
    OperandRecord(int kind, const char* from);
    static bool Fits(const char* from) { return strlen(from) < static_cast<size_t>(kOperandRecordSize); }
};

struct OperandNode {
    TextLine key;
    OperandRecord record;
    OperandNode* next;
};

class OperandCache {
  public:
    OperandCache() = default;
    ~OperandCache() { Clear(); }
    OperandCache(const OperandCache&) = delete;
    OperandCache& operator=(const OperandCache&) = delete;

    void Append(const char* key, const OperandRecord& record);
    const OperandRecord* Find(const char* key) const;
    void Clear();

  private:
    OperandNode* first = nullptr;
    OperandNode* last = nullptr;
};

constexpr int kMacroNameSize = 1024;
constexpr int kMacroParamsSize = 1024;
constexpr int kMacroBodySize = 2176;

struct MacroRecord {
    char name[kMacroNameSize];
    char parameters[kMacroParamsSize];
    char body[kMacroBodySize];
    MacroRecord* next = nullptr;
};

class MacroList {
  public:
    MacroList() = default;
    ~MacroList() { Clear(); }
    MacroList(const MacroList&) = delete;
    MacroList& operator=(const MacroList&) = delete;

    // Takes the record over.
    void Append(MacroRecord* record);
    // The first record of that name, or null.
    const MacroRecord* Find(const char* name) const;
    void Clear();

    MacroRecord* first = nullptr;
    MacroRecord* last = nullptr;
    MacroRecord* cursor = nullptr;
    int count = 0;
};

// Copies at most size - 1 characters and terminates the copy.
void CopyBounded(char* destination, size_t size, const char* source);
