// Settings files, directory creation, the command line and the clock.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "TempDir.h"
#include "os/Clock.h"
#include "os/Path.h"
#include "os/Process.h"
#include "os/Profile.h"

namespace {

// Checks the Platform functions for settings files, directories, the command line and the clock.
// The tests that touch the disk work in a TempDir, and settings files are written and read back as
// raw text with PlatformOpen, so the profile functions are held to literal file contents and not
// merely to each other. The same file is named "test.ini" in one place and ".\test.ini" in
// another, and both forms must reach it.
void WriteFile(const char* name, const std::string& text) {
    FILE* f = PlatformOpen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Reads in binary, so line ends come back exactly as they are on disk. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const char* name) {
    std::string text;
    FILE* f = PlatformOpen(name, "rb");
    if (!f) return text;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

// Reads through a buffer filled with a marker, so a call that writes nothing is noticed. The
// returned length must match the text stored after any cut: "1024" with room for 3 gives "10" and
// 2. The size must not exceed the 256 bytes of the buffer.
std::string Get(const char* section, const char* key, const char* def, int size = 256) {
    char out[256] = "untouched";
    int n = PlatformGetProfileString(section, key, def, out, size, ".\\test.ini");
    EXPECT_EQ(n, static_cast<int>(std::string(out).size()));
    return out;
}

bool IsDirectory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(Profile, Reads) {
    TempDir dir;
    // Mixes both kinds of line end, puts blanks around the section name, the key and the value,
    // and leaves the last line without a newline. The rows expect "en" and "de" with all of that
    // stripped, and the comment line must not be found as a key.
    WriteFile("test.ini", "; a comment=no\r\n"
                          "[Path]\r\n"
                          "GamePath=.\\saves\\\r\n"
                          "\r\n"
                          "[ game ]\n"
                          "  Lang =  en  \n"
                          "Width=1024\n"
                          "Bad=abc\n"
                          "Neg=-12x\n"
                          "Huge=99999999999\n"
                          "Empty=\n"
                          "[Other]\n"
                          "Lang=de");
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    } cases[] = {
        {"Path", "GamePath", ".\\", ".\\saves\\"},
        {"PATH", "gamepath", ".\\", ".\\saves\\"},
        {"Game", "Lang", "fr", "en"},
        {"game", "LANG", "fr", "en"},
        {"Other", "Lang", "fr", "de"},
        {"Game", "Empty", "fr", ""},
        {"Game", "Missing", "fr", "fr"},
        {"Missing", "Lang", "fr", "fr"},
        {"Game", "Missing", nullptr, ""},
        {"Game", "a comment", "none", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
    }
    // Values and defaults are cut to the room given.
    EXPECT_EQ(Get("Game", "Width", "", 3), "10");
    // Room for 4 holds three characters and the NUL; room for 1, below, holds the NUL alone.
    EXPECT_EQ(Get("Game", "Missing", "abcdef", 4), "abc");
    EXPECT_EQ(Get("Game", "Width", "", 1), "");

    EXPECT_EQ(PlatformGetProfileInt("Game", "Width", 800, ".\\test.ini"), 1024);
    EXPECT_EQ(PlatformGetProfileInt("Game", "Missing", 800, ".\\test.ini"), 800);
    // The default is for a missing key or file only. A value that is there but starts with no
    // digits counts as 0, "-12x" is read up to the x, and 99999999999 is held at INT_MAX.
    EXPECT_EQ(PlatformGetProfileInt("Game", "Bad", 800, ".\\test.ini"), 0);
    EXPECT_EQ(PlatformGetProfileInt("Game", "Neg", 800, ".\\test.ini"), -12);
    EXPECT_EQ(PlatformGetProfileInt("Game", "Huge", 800, ".\\test.ini"), INT_MAX);
    EXPECT_EQ(PlatformGetProfileInt("Game", "Width", 7, ".\\missing.ini"), 7);
    EXPECT_EQ(Get("Game", "Lang", "fr"), "en");
}

TEST(Profile, MissingFileGivesTheDefault) {
    TempDir dir;
    EXPECT_EQ(Get("Path", "GamePath", ".\\"), ".\\");
}

TEST(Profile, Writes) {
    TempDir dir;
    const char* file = ".\\test.ini";
    ASSERT_EQ(PlatformWriteProfileString("Game", "Width", "800", file), 1);
    ASSERT_EQ(PlatformWriteProfileString("Game", "Height", "600", file), 1);
    EXPECT_EQ(ReadFile("test.ini"), "[Game]\nWidth=800\nHeight=600\n");
    ASSERT_EQ(PlatformWriteProfileString("Path", "GamePath", ".\\", file), 1);
    // Names match without regard to case. The key's line is rewritten in place with the caller's
    // spelling, while the section line keeps its own: "[Game]" stays and "Width" becomes "width".
    ASSERT_EQ(PlatformWriteProfileString("GAME", "width", "1024", file), 1);
    // A new key goes to the end of its own section, so Music lands before "[Path]" and not at the
    // end of the file.
    ASSERT_EQ(PlatformWriteProfileString("game", "Music", "0", file), 1);
    EXPECT_EQ(ReadFile("test.ini"), "[Game]\nwidth=1024\nHeight=600\nMusic=0\n[Path]\nGamePath=.\\\n");
    // A null value removes the key; a null key, on the next line, removes the whole section with
    // its heading.
    ASSERT_EQ(PlatformWriteProfileString("Game", "Height", nullptr, file), 1);
    ASSERT_EQ(PlatformWriteProfileString("Path", nullptr, nullptr, file), 1);
    EXPECT_EQ(ReadFile("test.ini"), "[Game]\nwidth=1024\nMusic=0\n");
    EXPECT_EQ(PlatformGetProfileInt("Game", "Width", 0, file), 1024);
    // A file that cannot be written is a failure, not a lost file.
    EXPECT_EQ(PlatformWriteProfileString("Game", "Width", "1", ".\\no\\such\\dir\\x.ini"), 0);
}

TEST(Platform, CreateDirectory) {
    TempDir dir;
    EXPECT_EQ(PlatformCreateDirectory("one"), 1);
    EXPECT_TRUE(IsDirectory("one"));
    // The result is 1 only when this call made the directory, so one that already exists gives 0.
    EXPECT_EQ(PlatformCreateDirectory("one"), 0);
    EXPECT_EQ(PlatformCreateDirectory(".\\one\\two"), 1);
    EXPECT_TRUE(IsDirectory("one/two"));
    // Parents are not created: "one\two" worked above because "one" was there.
    EXPECT_EQ(PlatformCreateDirectory("missing\\two"), 0);
    EXPECT_EQ(PlatformCreateDirectory(""), 0);
    EXPECT_EQ(PlatformCreateDirectory(nullptr), 0);
}

TEST(Platform, CommandLineIsTheArgumentsAsOneText) {
    struct Case {
        std::vector<const char*> argv;
        const char* expected;
    } cases[] = {
        {{"server"}, ""},
        {{"server", "TOKEN"}, "TOKEN"},
        {{"server", "TOKEN "}, "TOKEN "},
        {{"server", "a", "b c"}, "a b c"},
    };
    for (Case& c : cases) {
        // The program name is dropped and the rest is joined with single blanks, without quotes,
        // so "a" and "b c" give "a b c". A blank at the end of an argument is kept.
        PlatformSetCommandLine(static_cast<int>(c.argv.size()), const_cast<char**>(c.argv.data()));
        EXPECT_STREQ(PlatformGetCommandLine(), c.expected);
    }
}

TEST(Platform, ClockNeverGoesBack) {
    uint64_t last = PlatformMilliseconds();
    for (int i = 0; i < 1000; ++i) {
        uint64_t now = PlatformMilliseconds();
        // Equal readings are allowed, since many calls fall within the same millisecond.
        EXPECT_GE(now, last);
        last = now;
    }
}
