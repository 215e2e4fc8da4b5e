/*
 * Answers questions about a slice of script text: which operators occur in it, where a character
 * sits, and what number it spells. The functions keep no state and allocate nothing, so they can
 * be called in any order. Returned positions count from the start of the whole text, not of the
 * range, so a caller can use them directly as the start of a narrower range. An empty range yields
 * no bits, no position or the number 0.
 */
#include "server/script/ScriptRange.h"

#include <cstdint>
#include <cstring>

namespace {

// The parenthesis opened at start closes exactly at the last character.
bool ClosesAtEnd(const char* text, int start, int length) {
    if (length < 2 || text[start] != '(' || text[start + length - 1] != ')') return false;
    int depth = 0;
    for (int i = start; i < start + length; i++) {
        if (text[i] == '(')
            depth++;
        else if (text[i] == ')') {
            depth--;
            // In "(a)+(b)" the depth is back to 0 at index 2, not at the last index 6, so the
            // outer characters are not a pair.
            if (depth == 0) return i == start + length - 1;
        }
    }
    return false;
}

} // namespace

int AnalyseRange(const char* text, int start, int length) {
    int bits = ClosesAtEnd(text, start, length) ? kRangeParenthesised : 0;
    // Operators inside parentheses count too: "(a+b)" gives 1 | 2 = 3.
    for (int i = start; i < start + length; i++) {
        switch (text[i]) {
        case '+':
            bits |= kRangeHasPlus;
            break;
        case '-':
            bits |= kRangeHasMinus;
            break;
        case '*':
            bits |= kRangeHasTimes;
            break;
        case '/':
            bits |= kRangeHasDivide;
            break;
        case '%':
            bits |= kRangeHasRemainder;
            break;
        case '^':
            bits |= kRangeHasCaret;
            break;
        case '|':
            bits |= kRangeHasBar;
            break;
        default:
            break;
        }
    }
    return bits;
}

int RangeIndexOf(const char* text, int start, int length, char c) {
    for (int i = start; i < start + length; i++) {
        if (text[i] == c) return i;
    }
    return -1;
}

bool RangeStartsWith(const char* text, int start, int length, const char* word) {
    int n = static_cast<int>(strlen(word));
    // Checked first so that memcmp stays inside the range. An empty word matches.
    if (length < n) return false;
    return memcmp(text + start, word, n) == 0;
}

int ParseIntRange(const char* text, int start, int length) {
    uint32_t value = 0;
    for (int i = start; i < start + length; i++) {
        // Unsigned arithmetic makes the wrapping well defined. A sign is no exception to the digit
        // rule: "-5" gives -3 * 10 + 5 = -25.
        value = value * 10u + static_cast<uint32_t>(static_cast<int>(text[i]) - '0');
    }
    return static_cast<int>(value);
}

float ParseFloatRange(const char* text, int start, int length) {
    uint32_t value = 0;
    int decimals = 0;
    bool afterPoint = false;
    for (int i = start; i < start + length; i++) {
        // Only the first point separates; a later one is read as a digit. "12.50" gives 1250 with
        // 2 decimals, so 12.5.
        if (text[i] == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        value = value * 10u + static_cast<uint32_t>(static_cast<int>(text[i]) - '0');
        if (afterPoint) decimals++;
    }
    double scale = 1.0;
    for (int k = 0; k < decimals; k++)
        scale *= 10.0;
    return static_cast<float>(static_cast<int32_t>(value) / scale);
}

bool IsBalancedRange(const char* text, int start, int length) {
    int depth = 0;
    for (int i = start; i < start + length; i++) {
        if (text[i] == '(')
            depth++;
        else if (text[i] == ')')
            depth--;
    }
    // Only the final count matters, so ")(" passes as well.
    return depth == 0;
}

int AbsInt(int value) {
    // Negating INT_MIN as a signed int would be undefined, so the negation is done unsigned.
    uint32_t u = static_cast<uint32_t>(value);
    return value < 0 ? static_cast<int>(0u - u) : value;
}

int AnalyseCondition(const char* text, int start, int length) {
    int bits = ClosesAtEnd(text, start, length) ? kConditionParenthesised : 0;
    for (int i = start; i < start + length; i++) {
        // A single character sets its bit, so "&" and "&&" give the same result.
        if (text[i] == '|')
            bits |= kConditionHasOr;
        else if (text[i] == '&')
            bits |= kConditionHasAnd;
    }
    return bits;
}

int FindComparisonLetter(const char* text, int start, int length) {
    for (int i = start; i < start + length; i++) {
        if (text[i] >= 'a' && text[i] <= 'f') return i;
    }
    return -1;
}
