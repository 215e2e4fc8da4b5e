#pragma once
// Small text helpers shared by the script reader and compiler.
#include <cstddef>

// Copies at most size - 1 characters of the text and terminates; returns
// false when the text had to be cut.
bool CopyBounded(char* destination, size_t size, const char* text);
bool CopyBoundedLength(char* destination, size_t size, const char* text, size_t length);

// The word that ends just before position end of the text: back to the
// previous blank, '*' or '=' (not included). Copied into destination.
void WordBefore(const char* text, int end, char* destination, size_t size);

// Cuts the text at its first '#'.
void CutComment(char* text);
// Tabs become blanks; CR and LF are removed.
void CleanLine(char* text);
// Removes every blank that stands outside double quotes.
void StripBlanksOutsideQuotes(char* text);
// Removes every LF.
void RemoveLineFeeds(char* text);
// The first occurrence of the word at a position that is not between double
// quotes; null when there is none.
const char* FindOutsideQuotes(const char* text, const char* word);
// A decimal number of the text (leading blanks skipped); fallback when the
// text holds no digits.
int ParseDecimal(const char* text, int fallback);
