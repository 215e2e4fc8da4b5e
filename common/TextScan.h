#pragma once
// Small scanning functions over NUL-terminated texts, shared by the script
// compilers of both programs. Characters are compared byte for byte; digits
// and letters are ASCII only.
//
// The scanners return their pieces in result areas of the calling thread,
// overwritten by the next call of the same group: the token area (NextWord,
// NextStatement, ReadUntil; pieces of at most 1023 characters) and the
// bracket area (GetParenthesisText, GetBracketText; at most 4095). A longer
// piece is cut to fit; the position still moves past all of it.

constexpr int kTokenAreaSize = 1024;
constexpr int kBracketAreaSize = 4096;

// Every character is '0' to '9'; the empty text counts as a number.
bool IsNumber(const char* text);
// 'a' to 'z' become 'A' to 'Z', in place.
void ToUpper(char* text);
// Removes blanks, tabs, line feeds and carriage returns, in place.
void StripBlanks(char* text);
// 1 when the text begins with the word (the empty word gives 1).
int StartsWith(const char* text, const char* word);
int HasPrefix(const char* text, const char* word);
// 1 when the word starts at some position of the text; the empty text holds
// nothing, not even the empty word.
int Contains(const char* text, const char* word);
// As Contains, but the empty word is found in every text, the empty one too.
int ContainsWord(const char* text, const char* word);
// Index of the first occurrence, or -1; the terminator is never found.
int IndexOfChar(const char* text, char c);
// As many '(' as ')' and as many '[' as ']', in any order.
int IsBracketBalanced(const char* text);
// The text starts with '(' whose match is its last character (a '(' never
// closed also counts).
bool IsFullyParenthesized(const char* text);
// Copies length characters from source + start and terminates them; a length
// below 1 gives the empty text. The destination holds length + 1 characters.
void CopySubstring(const char* source, int start, int length, char* destination);

// The next blank-separated word; null at the end of the text.
char* NextWord(const char* text, int& position);
// The text up to the next ';'; null at the end.
char* NextStatement(const char* text, int& position);
// The text up to the next stop character; null at the end.
char* ReadUntil(const char* text, int& position, char stop);
// Contents of the first '(' and its matching ')'; null when there is none.
char* GetParenthesisText(const char* text);
// Contents of the first '[' and its matching ']'; null when there is none.
char* GetBracketText(const char* text);
