// The localised text table: line ends, long lines, control bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestFolder.h"
#include "app/TextTable.h"

TEST(TextTable, LinesBecomeTextsByNumber) {
    // The lengths lie around the limit of 255 characters for one text. A line of exactly 255 fills
    // its text before the line end is seen, and that line end then closes an empty text of its
    // own. With 300 the rest, 45 characters, becomes the next text.
    const std::string l254(254, 'a'), l255(255, 'b'), l300(300, 'c');
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> texts;
    } cases[] = {
        {"LF", "one\ntwo\n", {"one", "two"}},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"no last LF", "one\ntwo", {"one", "two"}},
        {"empty line", "one\n\nthree\n", {"one", "", "three"}},
        {"tab", "a\tb\n", {"ab"}},
        {"lone CR dropped", "a\rb\n", {"ab"}},
        {"255 characters", l255 + "\nnext\n", {l255, "", "next"}},
        {"300 characters", l300 + "\n", {std::string(255, 'c'), std::string(45, 'c')}},
        {"254 + CR LF", l254 + "\r\nnext\r\n", {l254, "next"}},
        {"Latin-1 kept", "R\xE8gles \xE9t\xE9\n", {"R\xE8gles \xE9t\xE9"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        CTextTable table;
        table.Parse(c.file.data(), c.file.size());
        // The count needs its own check: an id past the end reads as "", so a lost empty text
        // would go unnoticed below.
        ASSERT_EQ(table.Count(), int(c.texts.size())) << c.name;
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(table.GetText(int(i)), c.texts[i]) << c.name << " text " << i;
    }
}

TEST(TextTable, IdsOutsideTheTableGiveTheEmptyText) {
    CTextTable table;
    table.Parse("a\n", 2);
    // One text means only id 0 exists: 1 is the first id past the end.
    for (int id : {-1, 1, 1000})
        EXPECT_STREQ(table.GetText(id), "") << id;
}

TEST(TextTable, LoadReadsTheLanguagesFileAndAMissingOneLeavesItEmpty) {
    TestFolder folder;
    folder.Write("data/text_fr.txt", "Nouvelle partie\r\nR\xE8gles\r\n");
    CTextTable table;
    // Load returns 1 with or without the file, as the second half shows, so Count has to tell the
    // two apart.
    EXPECT_EQ(table.Load("fr"), 1);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_STREQ(table.GetText(1), "R\xE8gles");

    CTextTable missing;
    testing::internal::CaptureStderr();
    EXPECT_EQ(missing.Load("de"), 1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing.Count(), 0);
    // One line end means one message, even though the whole file is missing.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("text_de.txt"), std::string::npos) << said;
}
