#pragma once
// Small functions over a range (start, length) of an encoded text, shared by
// the interpreter's text evaluation and the compiler's tree building. None of
// them reads outside the range; a range that reaches past the end of the
// text is the caller's fault.

// Bits of AnalyseRange.
constexpr int kRangeParenthesised = 1; // starts with "(" that closes at its last character
constexpr int kRangeHasPlus = 2;
constexpr int kRangeHasMinus = 4;
constexpr int kRangeHasTimes = 8;
constexpr int kRangeHasDivide = 16;
constexpr int kRangeHasRemainder = 32;
constexpr int kRangeHasCaret = 64;
constexpr int kRangeHasBar = 128;
constexpr int kRangeHasOperator = 2 | 4 | 8 | 16 | 32 | 64 | 128;

int AnalyseRange(const char* text, int start, int length);
// Absolute position of the first occurrence of the character, or -1.
int RangeIndexOf(const char* text, int start, int length, char c);
// The range begins with the word; false when the range is shorter.
bool RangeStartsWith(const char* text, int start, int length, const char* word);
// Every character counts as a decimal digit (value x 10 + character - '0'),
// with 32-bit wrapping, so that a name of no class still reads as a number.
int ParseIntRange(const char* text, int start, int length);
// The characters other than the "." read as an int n (as above); the result
// is n / 10^k, k being the number of characters after the ".".
float ParseFloatRange(const char* text, int start, int length);
// The count of "(" minus ")" over the range ends at 0.
bool IsBalancedRange(const char* text, int start, int length);
// Absolute value with 32-bit wrapping: AbsInt(INT_MIN) is INT_MIN.
int AbsInt(int value);

// Bits of AnalyseCondition.
constexpr int kConditionParenthesised = 1;
constexpr int kConditionHasOr = 2;
constexpr int kConditionHasAnd = 4;

int AnalyseCondition(const char* text, int start, int length);
// Absolute position of the first comparison letter ("a" to "f"), or -1.
int FindComparisonLetter(const char* text, int start, int length);
