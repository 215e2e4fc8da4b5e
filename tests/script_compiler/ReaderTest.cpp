// The source reader: line, word and statement reads on the text in memory,
// section dispatch, and packed script files made with our encoder and with
// zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CompilerHarness.h"
#include "common/Deflate.h"
#include "server/script/PackedScript.h"

namespace {

// Checks the script reader from single reads up to whole packed files. The first tests open a text
// in memory and follow the stream's position, line counter and flags after each kind of read. The
// packed tests build a header and a deflated body, write them to a temporary file and send that
// through TextStream, section dispatch and the compiler, comparing the result with that of the
// plain file. Section dispatch finds its engine through the global currentEngine, so each use sets
// it first and clears it afterwards. ReadLineOf fills its buffer with a marker, which makes a read
// that stores nothing visible.
std::string ReadLineOf(TextStream& s, int max = 256) {
  char buffer[512] = "<unchanged>";
  s.ReadLine(buffer, max);
  return buffer;
}

void Open(TextStream& s, const std::string& text) { s.OpenText(text.data(), text.size()); }

TEST(Reader, ReadLineTakesEveryLineEnd) {
  // The third and the last row differ on purpose: line feeds that follow a finished line are
  // swallowed with its line end, while a line end at the very start of the text gives an empty
  // line.
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"abc\r\ndefgh", {"abc", "defgh"}},
      {std::string("a\nb\rc"), {"a", "b", "c"}},
      {"x\r\n\n\ny", {"x", "y"}},
      {"one\ntwo\n", {"one", "two"}},
      {"\r\nnext", {"", "next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TextStream s;
    Open(s, c.text);
    for (const std::string& line : c.lines) EXPECT_EQ(ReadLineOf(s), line);
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(ReadLineOf(s), "<unchanged>");  // at the end the buffer stays
    // The swallowed line feeds are not counted: "x\r\n\n\ny" gives two lines and leaves the
    // counter at 3.
    EXPECT_EQ(s.line, static_cast<int>(c.lines.size()) + 1);
  }
}

TEST(Reader, LongLinesAreCutToTheBuffer) {
  TextStream s;
  Open(s, "abcdef\r\nnext");
  // A size of 4 means three characters and the NUL. The rest of the line, "def", is dropped, so
  // the next read starts on the following line and not in the middle of this one.
  EXPECT_EQ(ReadLineOf(s, 4), "abc");
  EXPECT_TRUE(s.truncated);
  EXPECT_EQ(ReadLineOf(s), "next");
  // A line of exactly max characters would not leave room for the NUL.
  TextStream t;
  Open(t, "abcd\r\n");
  EXPECT_EQ(ReadLineOf(t, 4), "abc");
}

TEST(Reader, WordsAndDelimitedReads) {
  TextStream s;
  Open(s, "  \r\n  programAI{ rest");
  // ReadWord is given no size. It stores up to 511 characters and a NUL, so a buffer passed to it
  // must hold 512.
  char word[512];
  s.ReadWord(word);
  EXPECT_STREQ(word, "programAI{");
  EXPECT_EQ(s.line, 1);

  std::string longWord(700, 'w');
  TextStream l;
  Open(l, longWord + " x");
  l.ReadWord(word);
  // The 189 characters that did not fit are skipped too; otherwise the next word would be the tail
  // of this one instead of "x".
  EXPECT_EQ(strlen(word), 511u);
  l.ReadWord(word);
  EXPECT_STREQ(word, "x");

  char buffer[64];
  TextStream b;
  Open(b, " = 3 ; tail");
  EXPECT_TRUE(b.ReadBetween('=', ';', buffer, sizeof buffer));
  EXPECT_STREQ(buffer, " 3 ");
  // The ';' is at index 5, so the stream stands just behind it.
  EXPECT_EQ(b.position, 6u);
  TextStream c;
  Open(c, ";x=1");
  // The end character comes before any start character: the read fails and the position stays, so
  // the caller can try something else from the same place.
  EXPECT_FALSE(c.ReadBetween('=', ';', buffer, sizeof buffer));
  EXPECT_EQ(c.position, 0u);
  TextStream none;
  Open(none, "abc");
  // With neither character in the text the result is still true, with an empty buffer and the
  // stream at its end. True alone does not prove that a value was found.
  EXPECT_TRUE(none.ReadBetween('=', ';', buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(none.AtEnd());

  TextStream t;
  Open(t, "a,b;c");
  // The result tells which delimiter ended the token: true for ',' when more follow, false for ';'
  // after the last. The buffer is filled in both cases, so a loop has to use the token before it
  // tests the result.
  EXPECT_TRUE(t.ReadToken(',', ';', buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "a");
  EXPECT_FALSE(t.ReadToken(',', ';', buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "b");
}

TEST(Reader, StatementReads) {
  // A ';' inside parentheses does not end a statement, which keeps a for header whole and lets a
  // call run over several lines. Without a ';' the statement ends at the closing parenthesis, or
  // at the '{' behind it.
  const struct {
    const char* text;
    const char* statement;
    bool semicolonFirst;
  } cases[] = {
      {"x=1; y=2;", "x=1;", true},
      {"f(a;\r\nb); next", "f(a;\r\nb);", true},
      {"if (a) {\r\n", "if (a) {", false},
      {"for (i=0;i<3;i++)\r\n{", "for (i=0;i<3;i++)", false},
      {"x=1", "x=", false},  // the last character of the text is not kept
      {"f((a);", "f((a)", false},  // an open parenthesis runs to the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TextStream s;
    Open(s, c.text);
    char buffer[256];
    s.ReadStatement(';', buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.statement);
    unsigned after = s.position;
    EXPECT_EQ(s.StatementEndsWithSemicolon(), c.semicolonFirst);
    // The check moves the stream: afterwards it stands at the mark, whatever the answer was.
    EXPECT_EQ(s.position, s.markPosition);
    (void)after;
  }
  TextStream e;
  Open(e, "if (a) x; else y;");
  e.SetMark();
  e.SkipParenthesised();
  // The ')' is at index 5, so the skip ends right behind it.
  EXPECT_EQ(e.position, 6u);
  e.SkipPastElse();
  // "else" takes up indexes 10 to 13; the position is the first one after it.
  EXPECT_EQ(e.position, 14u);
}

// ---- Packed files ----

std::string FixtureText() {
  // Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
  // empty text, which the caller asserts against.
  std::ifstream in(std::string(MELVORN_FIXTURE_DIR) + "/belote_mini.pl", std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Builds the 12 bytes in front of a packed body: four of magic, then the raw and the packed size,
// each with its low byte first. 2000 (0x7d0) becomes d0 07 00 00. The magic is copied by length
// because its fourth byte is a NUL.
std::string Header(const char* magic, uint32_t rawSize, uint32_t packedSize) {
  std::string h(magic, 4);
  for (uint32_t v : {rawSize, packedSize}) {
    for (int i = 0; i < 4; i++) h += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  return h;
}

// Deflate returns an array that the caller owns, so it is copied into the string and released with
// delete[].
std::string OurDeflate(const std::string& raw) {
  uint32_t packedSize = 0;
  uint8_t* packed = Deflate(reinterpret_cast<const uint8_t*>(raw.data()), static_cast<uint32_t>(raw.size()), &packedSize);
  std::string out(reinterpret_cast<char*>(packed), packedSize);
  delete[] packed;
  return out;
}

std::string ZlibDeflate(const std::string& raw) {
  z_stream z{};
  // Negative window bits make zlib write a bare deflate stream, without its own header and
  // checksum, the same form as our encoder's output.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound needs the initialised stream. Its size is enough for the single Z_FINISH call to
  // complete; the unused tail is cut off afterwards.
  std::string out(deflateBound(&z, raw.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The byte filter of "zzw" files: differences at distance 2, then the even
// bytes before the odd ones.
std::string SplitDelta(const std::string& raw) {
  size_t n = raw.size();
  std::string w(n, '\0');
  // Differences wrap at 8 bits. Traced with the bytes 10 20 13 25 14: the differences are 10 20 3
  // 5 1, and the split gives 10 3, then 20 5, then 1.
  for (size_t k = 0; k < n; k++) w[k] = static_cast<char>(k < 2 ? raw[k] : raw[k] - raw[k - 2]);
  std::string a(n, '\0');
  size_t half = n / 2;
  for (size_t k = 0; k < half; k++) {
    a[k] = w[2 * k];
    a[half + k] = w[2 * k + 1];
  }
  // With an odd length the last byte has an even index but stays at the end, outside both halves.
  if (n % 2) a[n - 1] = w[n - 1];
  return a;
}

std::string Packed(const char* magic, const std::string& raw, const std::string& packed) {
  return Header(magic, static_cast<uint32_t>(raw.size()), static_cast<uint32_t>(packed.size())) + packed;
}

// The stream is closed when the function returns, so the file is complete before the caller opens
// it. An older file of the same name is replaced.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
  std::string path = testing::TempDir() + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return path;
}

int NativeZero(ScriptValue*) { return 0; }

// Every program of a script file, compiled, as one text.
std::string CompileAll(const std::string& path) {
  // The first end row closes an empty list of host variables, the second closes the natives.
  static HostEntry hosts[] = {
      {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
      {kHostRowNative, "int AddContainer(int type)", nullptr, nullptr, NativeZero},
      {kHostRowNative, "int getNbCard(int container)", nullptr, nullptr, NativeZero},
      {kHostRowEnd, nullptr, nullptr, nullptr, nullptr},
  };
  std::string out;
  for (const char* keyword : {"programInit", "programAction", "programAI"}) {
    const SectionTableRow table[] = {{kSectionProgram, keyword, {0, 0, 0, 0}}, {0, nullptr, {0, 0, 0, 0}}};
    ScriptEngine engine;
    // ReadScriptSections takes no engine and works on this global. It is cleared before the local
    // engine goes out of scope, so it never points to a dead one.
    currentEngine = &engine;
    ReadScriptSections(table, path.c_str());
    currentEngine = nullptr;
    bool ok = engine.Compile(hosts, TestRules());
    out += std::string(keyword) + (ok ? " compiled" : " FAILED") + "\n";
    // Either of the first two may be null, and function 0 may be one of them and then be listed
    // twice. That does no harm, as every file compared is listed in the same way.
    for (ScriptFunction* f : {engine.openFunction, engine.loopFunction, engine.FunctionAt(0)}) {
      if (!f || f->native) continue;
      out += std::string(f->name) + ": " + Kinds(f) + "\n";
      for (int i = 0; i < f->statementCount; i++) {
        const ScriptStatement& s = f->statements[i];
        out += "  " + Show(s.text1) + " | " + Show(s.text2) + " | " + Show(s.text3) + " | " + Show(s.text4) + "\n";
      }
    }
  }
  return out;
}

TEST(Reader, PackedScriptsCompileLikeThePlainFile) {
  std::string raw = FixtureText();
  ASSERT_FALSE(raw.empty());
  std::string crlf;
  for (char c : raw) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string expected = CompileAll(WriteTemp("plain.pl", raw));
  // If the plain file failed, the packed ones could fail alike and still compare equal, so success
  // is checked first.
  EXPECT_EQ(expected.find("FAILED"), std::string::npos) << expected;
  EXPECT_NE(expected.find("worth: "), std::string::npos) << expected;
  // The fixture is packed once as it is and once with a space added, so one of the two "zzw"
  // lengths is odd whatever the size of the fixture.
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"crlf.pl", crlf},
      {"ours.pl", Packed("zzz\0", raw, OurDeflate(raw))},
      {"zlib.pl", Packed("zzz\0", raw, ZlibDeflate(raw))},
      {"zzw_ours.pl", Packed("zzw\0", raw, OurDeflate(SplitDelta(raw)))},
      {"zzw_zlib.pl", Packed("zzw\0", raw, ZlibDeflate(SplitDelta(raw)))},
      {"zzw_odd.pl", Packed("zzw\0", raw + " ", ZlibDeflate(SplitDelta(raw + " ")))},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::string path = WriteTemp(f.name, f.bytes);
    TextStream s;
    ASSERT_TRUE(s.Open(path.c_str()));
    std::string text(s.data, s.size);
    if (f.bytes.compare(0, 3, "zzw") == 0 || f.bytes.compare(0, 3, "zzz") == 0) {
      // Only the first part is compared because the "zzw_odd.pl" text is one space longer. The
      // CRLF file is left out, since its text differs from the fixture.
      EXPECT_EQ(text.substr(0, raw.size()), raw);
    }
    EXPECT_EQ(CompileAll(path), expected);
  }
}

TEST(Reader, BrokenPackedFilesAreRefused) {
  std::string raw = "programAI\r\n{\r\nvoid LOOP()\r\n{\r\n}\r\n}\r\n";
  std::string good = OurDeflate(raw);
  uint32_t size = static_cast<uint32_t>(raw.size());
  std::string corrupt = good;
  corrupt[0] = static_cast<char>(0xff);  // reserved block type
  // The sizes in the header are tested against the file, against zero and against the data.
  // Deflate can expand one byte to at most 1032, so 2000 from a single byte is refused before
  // unpacking; sizes wrong by 5 come out only while unpacking.
  const struct {
    const char* name;
    std::string bytes;
    PackedScriptResult result;
  } cases[] = {
      {"short header", std::string("zzz\0\1\0", 6), PACKED_SHORT_HEADER},
      {"packed size past the file", Header("zzz\0", size, 1000) + good, PACKED_SIZE_MISMATCH},
      {"raw size zero", Header("zzz\0", 0, static_cast<uint32_t>(good.size())) + good, PACKED_RAW_SIZE_INVALID},
      {"raw size huge", Header("zzz\0", 0xfffffff0u, static_cast<uint32_t>(good.size())) + good,
       PACKED_RAW_SIZE_INVALID},
      {"raw size beyond what the data can hold", Header("zzw\0", 2000, 1) + "x", PACKED_RAW_SIZE_INVALID},
      {"raw size too small", Header("zzz\0", size - 5, static_cast<uint32_t>(good.size())) + good, PACKED_BAD_DATA},
      {"raw size too large", Header("zzz\0", size + 5, static_cast<uint32_t>(good.size())) + good, PACKED_BAD_DATA},
      {"corrupt stream", Header("zzz\0", size, static_cast<uint32_t>(corrupt.size())) + corrupt, PACKED_BAD_DATA},
      {"cut stream", Header("zzz\0", size, 3) + good.substr(0, 3), PACKED_BAD_DATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value other than 0, so the check below shows that a failed call sets the size
    // itself.
    uint32_t textSize = 99;
    PackedScriptResult result = PACKED_OK;
    char* text = UnpackScript(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), textSize, &result);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(textSize, 0u);
    EXPECT_EQ(result, c.result);
    // Through the reader: an empty text, and the section is not found.
    std::string path = WriteTemp("broken.pl", c.bytes);
    TextStream s;
    EXPECT_FALSE(s.Open(path.c_str()));
    EXPECT_EQ(s.size, 0u);
    ScriptEngine engine;
    const SectionTableRow table[] = {{kSectionProgram, "programAI", {0, 0, 0, 0}}, {0, nullptr, {0, 0, 0, 0}}};
    currentEngine = &engine;
    ReadScriptSections(table, path.c_str());
    currentEngine = nullptr;
    // The packed source does contain a LOOP, so a null here means that nothing of the broken file
    // reached the engine.
    EXPECT_EQ(engine.loopFunction, nullptr);
  }
  TextStream missing;
  EXPECT_FALSE(missing.Open("no such file.pl"));
  EXPECT_TRUE(missing.AtEnd());
}

}  // namespace
