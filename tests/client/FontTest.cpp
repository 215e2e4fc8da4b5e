// The text atlas: how rendered texts are packed into 256 x 256 pages, and the
// entries of real texts rendered with SDL_ttf from a DejaVu font.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <string>
#include <vector>

#include "app/TrueTypeFont.h"

namespace {
const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A w x h picture as SDL_ttf makes them: 32-bit with alpha; column c has
// the coverage c % 250 + 1, so every placed column can be found.
SDL_Surface* Picture(int w, int h) {
    SDL_Surface* s =
        SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x] = uint32_t(x % 250 + 1) << 24 | 0x123456;
    return s;
}

uint32_t PagePixel(const CTextPage& page, int x, int y) {
    return static_cast<const uint32_t*>(page.pixels->pixels)[y * page.pixels->pitch / 4 + x];
}
} // namespace

TEST(TextAtlas, TextsArePackedAsOneStreamOfColumns) {
    struct Case {
        const char* name;
        std::vector<int> widths; // texts of height 20 placed one after the other
        int lastX, lastY;        // where the last one starts
        int penX, penY;          // the pen afterwards
    } cases[] = {
        {"first text", {10}, 0, 0, 18, 0},
        {"a gap of 8 columns", {10, 5}, 18, 0, 31, 0},
        {"ends at column 255: one row", {256}, 0, 0, 8, 20},
        {"one column more: two rows", {257}, 0, 0, 9, 20},
        {"a pen past 255 stays at 255", {250, 3}, 255, 0, 10, 20},
        {"three rows", {600}, 0, 0, 96, 40},
    };
    for (const Case& c : cases) {
        CTextPage page;
        int id = -1;
        for (int w : c.widths) {
            SDL_Surface* s = Picture(w, 20);
            int before = g_NextTextId;
            id = page.AddText(s);
            SDL_FreeSurface(s);
            ASSERT_EQ(id, before) << c.name;
            EXPECT_EQ(g_NextTextId, before + 1) << c.name;
        }
        const TextEntry* entry = page.FindEntry(id);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->x, c.lastX) << c.name;
        EXPECT_EQ(entry->y, c.lastY) << c.name;
        EXPECT_EQ(entry->w, c.widths.back()) << c.name;
        EXPECT_EQ(entry->h, 20) << c.name;
        EXPECT_EQ(page.penX, c.penX) << c.name;
        EXPECT_EQ(page.penY, c.penY) << c.name;
        // Each column of the last text is where the stream puts it: white
        // where it has coverage, the coverage as alpha.
        for (int col = 0; col < entry->w; ++col) {
            int at = entry->x + col;
            int x = at % 256, y = entry->y + (at / 256) * 20 + 7;
            EXPECT_EQ(PagePixel(page, x, y), uint32_t(col % 250 + 1) << 24 | 0xFFFFFF)
                << c.name << " column " << col;
        }
    }
}

TEST(TextAtlas, APageRefusesWhatWouldPassItsLastRow) {
    struct Case {
        int penY, w, h;
        bool fits;
    } cases[] = {
        {0, 10, 255, true},   {0, 10, 256, false},  {235, 10, 20, true},
        {236, 10, 20, false}, {200, 300, 27, true}, {200, 300, 28, false},
    };
    for (const Case& c : cases) {
        CTextPage page;
        page.penY = page.rowBottom = c.penY;
        SDL_Surface* s = Picture(c.w, c.h);
        int before = g_NextTextId;
        int id = page.AddText(s);
        SDL_FreeSurface(s);
        EXPECT_EQ(id != -1, c.fits) << c.penY << " " << c.w << "x" << c.h;
        EXPECT_EQ(g_NextTextId, before + (c.fits ? 1 : 0));
    }
}

TEST(TextAtlas, AFullPageGivesANewOneAndATooTallTextLeavesAnEmptyPage) {
    CTrueTypeFont font;
    // Texts of 248 columns end one row and begin the next: the twelfth ends
    // at row 240, and a thirteenth would need rows down to 260.
    for (int i = 0; i < 12; ++i) {
        SDL_Surface* s = Picture(248, 20);
        ASSERT_NE(font.AddText(s), -1);
        SDL_FreeSurface(s);
    }
    EXPECT_EQ(font.Pages().size(), 1u);
    SDL_Surface* s = Picture(40, 20);
    int id = font.AddText(s);
    SDL_FreeSurface(s);
    ASSERT_EQ(font.Pages().size(), 2u);
    const TextEntry* entry = font.FindEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->x, 0);
    EXPECT_EQ(entry->y, 0);

    SDL_Surface* tall = Picture(10, 300);
    EXPECT_EQ(font.AddText(tall), -1);
    SDL_FreeSurface(tall);
    EXPECT_EQ(font.Pages().size(), 3u);
    SDL_Surface* next = Picture(10, 20);
    int nextId = font.AddText(next);
    SDL_FreeSurface(next);
    EXPECT_EQ(font.Pages().size(), 3u);
    EXPECT_EQ(font.FindEntry(nextId)->x, 0);
}

TEST(TrueTypeFont, EntriesHaveTheSizeSdlTtfGivesTheLatin1Text) {
    ASSERT_EQ(InitTrueType(), 1);
    {
        CTrueTypeFont font;
        ASSERT_EQ(font.OpenFont(kFont, 15), 1);
        EXPECT_EQ(g_OpenFontCount, 1);
        const std::string texts[] = {"Nouvelle partie", "R\xE8gles", "\xE9t\xE9 \xE0 No\xEBl",
                                     std::string(300, 'i')};
        for (const std::string& text : texts) {
            // Each byte is the character of that value; at most 255 of them.
            std::vector<Uint16> units;
            for (size_t i = 0; i < text.size() && i < 255; ++i)
                units.push_back(static_cast<unsigned char>(text[i]));
            units.push_back(0);
            int w = 0, h = 0;
            ASSERT_EQ(TTF_SizeUNICODE(font.Font(), units.data(), &w, &h), 0);
            int id = font.RenderText(text.c_str(), -1);
            ASSERT_NE(id, -1) << text;
            const TextEntry* entry = font.FindEntry(id);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->w, w) << text;
            EXPECT_EQ(entry->h, TTF_FontHeight(font.Font())) << text;
        }
        // An empty text places nothing and takes no id.
        int before = g_NextTextId;
        EXPECT_EQ(font.RenderText("", -1), -1);
        EXPECT_EQ(g_NextTextId, before);
        // Ids keep rising after the texts are cleared.
        font.ClearTexts();
        EXPECT_EQ(font.RenderText("a", -1), before);

        CTrueTypeFont missing;
        testing::internal::CaptureStderr();
        EXPECT_EQ(missing.OpenFont("data/fonts/none.ttf", 15), 0);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(missing.RenderText("a", -1), -1);
        EXPECT_EQ(g_OpenFontCount, 1);
    }
    EXPECT_EQ(g_OpenFontCount, 0);
    testing::internal::CaptureStderr();
    QuitTrueType();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(g_TrueTypeReady);
}
