// MakePath and ReadGamePath, each in a fresh folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "TempDir.h"
#include "common/GamePath.h"
#include "os/Path.h"

namespace {

// Runs MakePath and ReadGamePath on tables of inputs and compares their results with the folders
// that then exist on disk. Tree supplies the disk side, so a call that creates too much fails just
// like one that creates too little. The paths are relative, so the TempDir has to be constructed
// before a file is written or a function under test is called.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Every entry of the current folder, depth first, as "a", "a/b", ...
std::vector<std::string> Tree(const std::string& under = ".") {
    std::vector<std::string> found;
    std::string command = "cd '" + under + "' && find . -mindepth 1 | sort";
    FILE* p = popen(command.c_str(), "r");
    char line[4096];
    while (p && std::fgets(line, sizeof line, p)) {
        // A line of find's output such as "./a/b\n" loses its newline here and the leading "./"
        // below, which leaves "a/b".
        std::string entry = line;
        entry.erase(entry.find_last_not_of("\n") + 1);
        found.push_back(entry.substr(2));
    }
    if (p) pclose(p);
    return found;
}

void WriteFile(const char* name, const std::string& text) {
    FILE* f = PlatformOpen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

} // namespace

TEST(GamePath, MakePath) {
    struct Case {
        const char* path;
        int result;
        std::vector<std::string> created;
    } cases[] = {
        {nullptr, 0, {}},
        {"", 0, {}},
        {"a", 0, {}},
        {".\\", 1, {}},
        {"a/b/c", 1, {}}, // first component "a" is never made, so "a/b" cannot be
        {".\\a\\b\\c", 1, {"a", "a/b"}},
        {"./x/y/", 1, {"x", "x/y"}},
        {".\\games\\fr\\", 1, {"games", "games/fr"}},
        {".//d//", 1, {"d"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        EXPECT_EQ(MakePath(c.path), c.result) << (c.path ? c.path : "(null)");
        EXPECT_EQ(Tree(), c.created) << (c.path ? c.path : "(null)");
    }
}

TEST(GamePath, MakePathKeepsToItsArea) {
    TempDir dir;
    std::string path = ".\\";
    // From 2 characters in steps of 2 the loop stops at exactly 1020, that is ".\" and 509 levels
    // of "d".
    while (path.size() < 1020)
        path += "d\\";      // directories up to 1019 characters
    path += "tail\\more\\"; // beyond the area: not made
    EXPECT_EQ(MakePath(path.c_str()), 1);
    std::string deepest = "./";
    while (deepest.size() < 1018)
        deepest += "d/";
    EXPECT_TRUE(Exists(deepest));
    EXPECT_FALSE(Exists(deepest + "tail"));
}

TEST(GamePath, ReadGamePath) {
    struct Case {
        bool hasIni;
        std::string ini;
        std::string expected;
        std::vector<std::string> created;
    } cases[] = {
        {false, "", ".\\", {}},
        {true, "[Game]\nLang=fr\n", ".\\", {"game.ini"}},
        {true,
         "[path]\ngamepath=.\\saves\\cards\\\n",
         ".\\saves\\cards\\",
         {"game.ini", "saves", "saves/cards"}},
        {true, "[Path]\nGamePath=" + std::string(1500, 'x') + "\n", std::string(1023, 'x'), {"game.ini"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // A missing file and a file without the key are separate rows, and both must give ".\".
        if (c.hasIni) WriteFile("game.ini", c.ini);
        ReadGamePath();
        EXPECT_EQ(GetGamePath(), c.expected);
        // The saves\cards row expects both folders, so reading the path must also create it.
        EXPECT_EQ(Tree(), c.created);
    }
}
