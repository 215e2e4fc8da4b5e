/*
 * Checks the text scanning helpers with tables of inputs and expected results, edge cases
 * included. The scanners take a text and a position that they move forward, and give one piece per
 * call until they return null; Pieces drives them through that protocol. The later tests cover
 * pieces longer than their result area, the contents of brackets, and two threads scanning at the
 * same time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/TextScan.h"

namespace {

// One startsWith value serves both StartsWith and HasPrefix, which must agree. The results are
// ints because they are compared with exactly 0 or 1.
struct PairCase {
  const char* text;
  const char* word;
  int startsWith;
  int contains;
  int containsWord;
};

// An empty word is a prefix of anything, yet Contains finds it only in a text that isn't empty.
// ContainsWord asks for no word boundary: "if" is found inside "modifyScore".
TEST(TextScan, PrefixAndContainsTests) {
  const PairCase cases[] = {
      {"", "", 1, 0, 1},       {"abc", "", 1, 1, 1},      {"ab", "abc", 0, 0, 0},
      {"abc", "ab", 1, 1, 1},  {"xabc", "bc", 0, 1, 1},   {"abc", "abc", 1, 1, 1},
      {"abc", "abd", 0, 0, 0}, {"modifyScore", "if", 0, 1, 1}, {"a", "b", 0, 0, 0},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.word);
    EXPECT_EQ(StartsWith(c.text, c.word), c.startsWith);
    EXPECT_EQ(HasPrefix(c.text, c.word), c.startsWith);
    EXPECT_EQ(Contains(c.text, c.word), c.contains);
    EXPECT_EQ(ContainsWord(c.text, c.word), c.containsWord);
  }
}

// Balance goes by counts of each kind, not by nesting, so "a[)(]" passes. IsFullyParenthesized
// also says yes to an unclosed "(a", but no to "(a)(b)", whose first parenthesis closes before the
// end. An empty text counts as a number.
TEST(TextScan, CharacterTests) {
  const struct {
    const char* text;
    bool number;
    int balanced;
    bool fullyParenthesized;
  } cases[] = {
      {"", true, 1, false},       {"123", true, 1, false},      {"-1", false, 1, false},
      {"1.5", false, 1, false},   {"1 2", false, 1, false},     {"a[)(]", false, 1, false},
      {"(()", false, 0, true},    {"(", false, 0, true},        {"((a)", false, 0, true},
      {"(a(b))", false, 1, true}, {"(a)(b)", false, 1, false},  {"(a)b", false, 1, false},
      {"(a)+(b)", false, 1, false}, {"(a", false, 0, true},     {"\xb2", false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsNumber(c.text), c.number);
    EXPECT_EQ(IsBracketBalanced(c.text), c.balanced);
    EXPECT_EQ(IsFullyParenthesized(c.text), c.fullyParenthesized);
  }
  EXPECT_EQ(IndexOfChar("abca", 'a'), 0);
  EXPECT_EQ(IndexOfChar("abca", 'c'), 2);
  EXPECT_EQ(IndexOfChar("abca", 'z'), -1);
  EXPECT_EQ(IndexOfChar("", 'a'), -1);
  // Unlike strchr, a search for the terminator finds nothing.
  EXPECT_EQ(IndexOfChar("abc", '\0'), -1);
}

// The byte \xe9 must come through ToUpper unchanged: only ASCII letters are raised. CopySubstring
// takes a start and a length, so 2 and 3 give "cde", and a zero or negative length still writes an
// empty string.
TEST(TextScan, InPlaceChanges) {
  char upper[] = "aZ9_z\xe9";
  ToUpper(upper);
  EXPECT_STREQ(upper, "AZ9_Z\xe9");

  char blanks[] = " a\tb\r\nc  d;";
  StripBlanks(blanks);
  EXPECT_STREQ(blanks, "abcd;");

  char out[8];
  CopySubstring("abcdef", 2, 3, out);
  EXPECT_STREQ(out, "cde");
  CopySubstring("abcdef", 2, 0, out);
  EXPECT_STREQ(out, "");
  CopySubstring("abcdef", 2, -4, out);
  EXPECT_STREQ(out, "");
}

// Runs a scanner to its null and lists the pieces.
template <typename Scan>
std::vector<std::string> Pieces(const char* text, Scan scan) {
  std::vector<std::string> pieces;
  int position = 0;
  // A scanner that never returned null would loop forever; the guard stops after 100 pieces.
  for (int guard = 0; guard < 100; guard++) {
    char* piece = scan(text, position);
    if (!piece) break;
    // The text is copied into a string at once, because a later call may reuse the scanner's
    // result area.
    pieces.push_back(piece);
  }
  return pieces;
}

TEST(TextScan, Scanners) {
  using List = std::vector<std::string>;
  auto word = [](const char* t, int& p) { return NextWord(t, p); };
  auto statement = [](const char* t, int& p) { return NextStatement(t, p); };
  auto untilComma = [](const char* t, int& p) { return ReadUntil(t, p, ','); };
  auto untilNul = [](const char* t, int& p) { return ReadUntil(t, p, '\0'); };

  EXPECT_EQ(Pieces("\tone two\r\nthree", word), (List{"one", "two\r", "three"}));
  // Blanks at the end yield one last empty word, while an empty text yields none. A final ';' adds
  // no such piece.
  EXPECT_EQ(Pieces("ab  ", word), (List{"ab", ""}));
  EXPECT_EQ(Pieces("   ", word), (List{""}));
  EXPECT_EQ(Pieces("", word), List{});
  EXPECT_EQ(Pieces("x=1;", statement), (List{"x=1"}));
  EXPECT_EQ(Pieces(";", statement), (List{""}));
  EXPECT_EQ(Pieces("a;;b", statement), (List{"a", "", "b"}));
  EXPECT_EQ(Pieces("a\n b;c", statement), (List{"a\n b", "c"}));
  EXPECT_EQ(Pieces("1,2,,3", untilComma), (List{"1", "2", "", "3"}));
  EXPECT_EQ(Pieces("abc", untilNul), (List{"abc"}));
}

// The piece is cut to the area size less one for the terminator, but position still passes the
// whole word: the next call gives "next", not the rest of the w's.
TEST(TextScan, LongPiecesAreCutToTheirArea) {
  std::string longWord(3000, 'w');
  std::string text = longWord + " next";
  int position = 0;
  char* piece = NextWord(text.c_str(), position);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(strlen(piece), static_cast<size_t>(kTokenAreaSize - 1));
  EXPECT_STREQ(NextWord(text.c_str(), position), "next");

  std::string call = "f(" + std::string(6000, 'a') + ")";
  piece = GetParenthesisText(call.c_str());
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(strlen(piece), static_cast<size_t>(kBracketAreaSize - 1));
}

// Each kind of bracket is matched on its own, the other kind being plain text: "g([x)]" gives "[x"
// and "x)". Inner pairs stay in the result, an empty pair gives "", and an unclosed one gives
// null.
TEST(TextScan, BracketContents) {
  const struct {
    const char* text;
    const char* parenthesis;  // null: none
    const char* bracket;
  } cases[] = {
      {"f(a,(b))", "a,(b)", nullptr}, {"f()", "", nullptr},       {"f(a", nullptr, nullptr},
      {"x(", nullptr, nullptr},       {"a[b", nullptr, nullptr},   {"t[i[2]]", nullptr, "i[2]"},
      {"g([x)]", "[x", "x)"},          {"none", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char* p = GetParenthesisText(c.text);
    if (c.parenthesis) {
      ASSERT_NE(p, nullptr);
      EXPECT_STREQ(p, c.parenthesis);
    } else {
      EXPECT_EQ(p, nullptr);
    }
    char* b = GetBracketText(c.text);
    if (c.bracket) {
      ASSERT_NE(b, nullptr);
      EXPECT_STREQ(b, c.bracket);
    } else {
      EXPECT_EQ(b, nullptr);
    }
  }
}

TEST(TextScan, ResultAreasBelongToTheirThread) {
  // Two threads scanning at once must each see their own pieces.
  auto scan = [](const char* word, bool* ok) {
    std::string text;
    for (int i = 0; i < 2000; i++) text += std::string(word) + " ";
    int position = 0;
    *ok = true;
    for (char* piece = NextWord(text.c_str(), position); piece; piece = NextWord(text.c_str(), position)) {
      // Empty pieces are let through because the text ends in a blank, which gives one after the
      // last word.
      if (*piece && strcmp(piece, word) != 0) *ok = false;
    }
  };
  bool ok1 = false, ok2 = false;
  std::thread a(scan, "alpha", &ok1);
  std::thread b(scan, "beta", &ok2);
  a.join();
  b.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
