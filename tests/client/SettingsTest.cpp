// The command line, the first-start settings file and the reading of the
// settings, each in a private folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestFolder.h"
#include "app/Client.h"
#include "app/Settings.h"
#include "app/TextTable.h"

// Each case becomes an argv of the shape main receives, with the program name first and a null
// pointer last. The switch counts only as the sole argument and as a whole word, in upper or lower
// case: "-windowed x" in one argument and "-windowed" followed by "x" are both refused.
TEST(CommandLine, OnlyTheWindowedSwitchAloneAsksForAWindow) {
    struct Case {
        std::vector<std::string> args;
        bool windowed;
    } cases[] = {
        {{"-windowed"}, true},       {{"-WINDOWED"}, true}, {{"-WinDowed"}, true}, {{"-windowed x"}, false},
        {{"-windowed", "x"}, false}, {{}, false},           {{"windowed"}, false}, {{"-windowedx"}, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("./Melvorn")};
        // Taken by reference because argv keeps the c_str() pointers: a copy would end with its
        // pass of the loop and leave them dangling.
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // The closing null is not counted in argc: without arguments argv holds 2 entries and argc
        // is 1.
        argv.push_back(nullptr);
        EXPECT_EQ(IsWindowedCommandLine(int(argv.size()) - 1, argv.data()), c.windowed)
            << (c.args.empty() ? "(none)" : c.args[0]) << " of " << c.args.size();
    }
}

TEST(Settings, FirstStartWritesExactlyTheTwelveLinesAndReadsThem) {
    TestFolder folder;
    folder.Write("game.ini", "[Path]\nGamePath=.\\\n[Game]\nLang=fr\n");
    ClientSettings settings;
    LoadClientSettings(settings, false);
    // Compared byte for byte, so the order of the keys and the line ends count too.
    EXPECT_EQ(TestFolder::Read("config.ini"),
              "[Game]\nWidth=800\nHeight=600\nFullScreen=1\nMusic=1\nSound=1\n"
              "ShowBestMove=0\nSpeedCard=200\nContrat=1000\n"
              "BackCard=BackCard.png\nCardClassic=default\nCardTarot=default\n");
    struct stat st;
    EXPECT_EQ(stat("captures", &st), 0);
    EXPECT_EQ(stat("cartes", &st), 0);
    EXPECT_NE(stat("config.ini.tmp", &st), 0);
    EXPECT_EQ(settings.fullScreen, 1);
    EXPECT_EQ(settings.width, 800);
    // 200 is the value in the file just written, while a missing key reads as 800 (see the next
    // test), so this shows that the new file was read back.
    EXPECT_EQ(settings.speedCard, 200);
    EXPECT_STREQ(settings.language, "fr");
    EXPECT_STREQ(settings.backCard, "BackCard.png");

    // The switch overrides the file.
    ClientSettings windowed;
    // The file now exists with FullScreen=1, so a 0 can only come from the switch.
    LoadClientSettings(windowed, true);
    EXPECT_EQ(windowed.fullScreen, 0);
}

TEST(Settings, MissingKeysTakeTheReadingDefaults) {
    TestFolder folder;
    folder.Write("game.ini", "[Game]\nLang=en\n");
    folder.Write("config.ini", "[Game]\nWidth=1024\nHeight=768\n");
    ClientSettings settings;
    LoadClientSettings(settings, false);
    EXPECT_EQ(settings.width, 1024);
    EXPECT_EQ(settings.height, 768);
    EXPECT_EQ(settings.fullScreen, 0); // a file without FullScreen opens a window
    EXPECT_EQ(settings.soundOn, 1);
    EXPECT_EQ(settings.musicOn, 1);
    // The reading defaults differ from the first-start values: 800 against 200 here, and 0 against
    // 1 for FullScreen. The two sets must stay apart.
    EXPECT_EQ(settings.speedCard, 800);
    EXPECT_EQ(settings.showBestMove, 0);
    EXPECT_STREQ(settings.backCard, "BackCard.png");
    EXPECT_STREQ(settings.tarotSet, "default");
    EXPECT_STREQ(settings.language, "en");
    EXPECT_STREQ(CardLanguageFor(settings.language), "anglais");
    EXPECT_STREQ(CardLanguageFor("fr"), "francais");
    // The existing file is left as it was.
    EXPECT_EQ(TestFolder::Read("config.ini"), "[Game]\nWidth=1024\nHeight=768\n");

    folder.Write("data/text_en.txt", "New game\nOptions\n");
    // Present so that loading the wrong language would show up as a different first text.
    folder.Write("data/text_fr.txt", "Nouvelle partie\n");
    CTextTable table;
    table.Load(settings.language);
    EXPECT_STREQ(table.GetText(0), "New game");
    EXPECT_STREQ(table.GetText(1), "Options");
}

TEST(Settings, AGamePathThatCannotBeCreatedLeavesTheDefaultsAndWritesNothing) {
    TestFolder folder;
    // A file where the game folder should be: nothing can be made below it,
    // whoever runs the test.
    folder.Write("blocked", "x");
    folder.Write("game.ini", "[Path]\nGamePath=.\\blocked\\\n");
    ClientSettings settings;
    LoadClientSettings(settings, false);
    // FullScreen 0 and SpeedCard 800 are the reading defaults; the first-start values would be 1
    // and 200.
    EXPECT_EQ(settings.fullScreen, 0);
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.height, 600);
    EXPECT_EQ(settings.speedCard, 800);
    // This game.ini has no Lang key, so "fr" is the default language.
    EXPECT_STREQ(settings.language, "fr");
    EXPECT_EQ(TestFolder::Read("blocked"), "x");
}
