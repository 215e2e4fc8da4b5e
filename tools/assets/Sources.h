#pragma once
// The generator's two text sources: the table of menu texts (texts.tsv) and
// the card name table shared with the Belote script (card_names.txt).
#include <string>
#include <vector>

// Every text id the client reads lies below this.
constexpr int kTextCount = 56;
// The client reads a text line into 256 bytes with its line feed: a longer
// line would split and shift every later id.
constexpr size_t kTextLineMost = 254;

struct TextRow {
    int id = -1;
    std::string french, english; // ISO 8859-1 bytes
    std::string use;
};

// Parses texts.tsv: UTF-8 lines of id, French, English and use separated by
// tabs; blank lines and lines starting with '#' are skipped. Every text must
// be ISO 8859-1 characters of 32 and up, at most kTextLineMost bytes; ids
// 0 to kTextCount - 1, each at most once. False with a message naming the
// line otherwise.
bool ReadTextTable(const std::string& content, std::vector<TextRow>& rows, std::string& error);

// UTF-8 to ISO 8859-1; false for malformed UTF-8 or a character above 255.
bool Utf8ToLatin1(const std::string& in, std::string& out);

// The text file of one language (0 French, 1 English): line n is text n for
// n below kTextCount, missing ids empty, every line ended by a line feed.
std::string BuildTextFile(const std::vector<TextRow>& rows, int language);

struct CardName {
    int group = 0, value = 0;
    std::string name; // face picture name without ".png"
};

// Parses card_names.txt: "group value name" lines, '#' comments. Names are
// letters, digits and '_' (they become file names). False with a message
// otherwise, and for a name given twice.
bool ReadCardNames(const std::string& content, std::vector<CardName>& cards, std::string& error);
