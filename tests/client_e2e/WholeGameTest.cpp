// A whole game of Belote played through the window, from the main menu to the
// final score sheet over the main menu, with F10 at a server box and at a
// score sheet.
#include <sys/socket.h>

#include <thread>

#include "tests/client_e2e/Driver.h"

using namespace e2e;

namespace {
// The score sheet: 600 x 500, centred, its Ok at (332, 470); known by its
// title bar where a server box has none.
bool ScoreSheetShown(const Picture& p, const std::string& data) {
    static Picture bar = ReadPng(data + "/textures/dialog_bar.png");
    static Picture button = ReadPng(data + "/textures/dialog_button.png");
    return ShowsPicture(p, bar, 110, 53, 50, 12) && ShowsPicture(p, button, 340, 476, 30, 20);
}

// The opaque colours of a picture file, each widened by 3 steps a channel:
// close enough for the texels the window shows unblended, too close for the
// seat's ring glowing over the felt.
struct Palette {
    std::vector<bool> colours = std::vector<bool>(size_t(1) << 24);
    bool Has(const uint8_t* c) const { return colours[size_t(c[0]) << 16 | size_t(c[1]) << 8 | c[2]]; }
};
Palette PaletteOf(const std::vector<uint8_t>& opaque) {
    Palette palette;
    for (size_t i = 0; i + 2 < opaque.size(); i += 3)
        for (int r = -3; r <= 3; ++r)
            for (int g = -3; g <= 3; ++g)
                for (int b = -3; b <= 3; ++b) {
                    int c[3] = {opaque[i] + r, opaque[i + 1] + g, opaque[i + 2] + b};
                    if (std::min({c[0], c[1], c[2]}) < 0 || std::max({c[0], c[1], c[2]}) > 255) continue;
                    palette.colours[size_t(c[0]) << 16 | size_t(c[1]) << 8 | size_t(c[2])] = true;
                }
    return palette;
}

// Where a box of the window shows a palette's colours: the centre of those
// pixels, found when enough show.
struct Spot {
    bool found = false;
    int x = 0, y = 0;
};
Spot FindColours(const Picture& p, const Palette& palette, int x0, int y0, int x1, int y1) {
    Spot s;
    if (p.w == 0) return s;
    long sx = 0, sy = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (palette.Has(p.At(x, y))) sx += x, sy += y, ++n;
    if (n < 6) return s;
    s.found = true;
    s.x = int(sx / n), s.y = int(sy / n);
    return s;
}

// The person's hand, a fan centred below the seat's label: the left end of
// its card faces, which moves right by half a card's spacing for every
// card that leaves, and its top, along which every card shows its index.
// Empty when no face shows.
struct Fan {
    int left = -1, top = -1;
    bool Empty() const { return left < 0; }
};
// A card face's light pixels: white, or the pale panel of a figure; the
// seat's ring is too dark in blue.
bool Face(const uint8_t* c) {
    return c[0] > 210 && c[1] > 190 && c[2] > 125;
}
Fan HandFan(const Picture& p) {
    Fan f;
    if (p.w == 0) return f;
    int faces = 0;
    for (int y = 425; y < 515; ++y)
        for (int x = 250; x < 550; ++x) {
            if (!Face(p.At(x, y))) continue;
            ++faces;
            if (f.top < 0) f.top = y;
            if (y >= 450 && (f.left < 0 || x < f.left)) f.left = x;
        }
    if (faces < 60 || f.left < 0) return Fan();
    return f;
}

// The faces' extent along a row.
void RowExtent(const Picture& p, int y, int* x0, int* x1) {
    *x0 = kWidth, *x1 = -1;
    for (int x = 250; x < 550; ++x)
        if (Face(p.At(x, y))) *x0 = std::min(*x0, x), *x1 = x;
}

bool CardLeft(const Fan& before, const Picture& now) {
    Fan after = HandFan(now);
    return after.Empty() || after.left >= before.left + 3;
}

// The table's texts at the upper left (trump, taker, both scores): drawn
// while a game runs, gone over the main menu.
bool GameTextsShown(const Picture& p) {
    int n = 0;
    for (int y = 8; y < 100; ++y)
        for (int x = 8; x < 95; ++x)
            if (p.At(x, y)[0] > 200 && p.At(x, y)[1] > 200 && p.At(x, y)[2] > 200) ++n;
    return n > 40;
}
} // namespace

TEST_F(EndToEnd, AWholeGameToTheFinalScoreSheet) {
    Launch();
    // The second person plays seat 2 through the first deal and leaves at
    // its score sheet; a computer plays the seat from then on.
    TestClient second;
    ASSERT_TRUE(JoinAsSecondPerson(second));
    PlayReport firstDeal;
    bool sawFirstSheet = false;
    std::thread seat2([&] {
        BotOptions options;
        options.stuckMs = 90000;
        options.onMessage = [&](const WireMessage& m) { return !(sawFirstSheet = m.type == 5006); };
        firstDeal = second.Play(options);
        second.Leave();
    });
    // However the test ends, the second person's play ends with it.
    struct Joined {
        std::thread& thread;
        TestClient& client;
        ~Joined() {
            shutdown(client.Socket(), SHUT_RDWR);
            thread.join();
            client.Close();
        }
    } joined{seat2, second};

    const Picture button = ReadPng(data + "/textures/dialog_button.png");
    const Palette marker = PaletteOf(OpaqueColours(data + "/textures/showcard.png"));
    int captures = 0, boxes = 0, sheets = 0, plays = 0, byMarker = 0;
    bool finalSheet = false;
    // Each deal takes well under a minute: a minute without a box, a sheet
    // or a card leaving the hand is a game that stopped.
    auto progress = Clock::now();
    auto quiet = Clock::now();
    auto start = Clock::now();
    while (!finalSheet && Since(start) < 780 && Since(progress) < 60) {
        Picture p = program.Grab();
        if (ScoreSheetShown(p, data)) {
            if (sheets++ == 0) {
                Picture file = CaptureWithF10(program, captures++);
                EXPECT_TRUE(ScoreSheetShown(file, data));
                ExpectSameColours(
                    program.Grab(), file,
                    {{100, 50, 600, 22}, {332, 470, 200, 32}, {130, 110, 200, 100}, {300, 400, 200, 30}},
                    6.0);
            }
            // The last sheet stays over the main menu the game goes back to:
            // the table's texts go from behind it.
            finalSheet = program.WaitFor(
                [&](const Picture& q) { return ScoreSheetShown(q, data) && !GameTextsShown(q); }, 1.5, false);
            program.Click(432, 486);
            program.MoveAway();
            EXPECT_TRUE(program.WaitFor([&](const Picture& q) { return !ScoreSheetShown(q, data); }, 10));
            progress = quiet = Clock::now();
            continue;
        }
        if (ServerBoxShown(p, data)) {
            std::vector<int> rows = ButtonCentres(p, button, 305, 125, 495);
            if (rows.empty()) continue;
            if (boxes++ == 0) {
                Picture file = CaptureWithF10(program, captures++);
                EXPECT_TRUE(ServerBoxShown(file, data));
                EXPECT_EQ(ButtonCentres(file, button, 305, 125, 495), rows);
                ExpectSameColours(program.Grab(), file,
                                  {{200, 100, 400, 22}, {300, rows.front() - 12, 200, 24}}, 6.0);
            }
            program.Click(400, rows.front());
            program.MoveAway();
            // Boxes may follow one another: the next one is the next turn.
            program.WaitFor([&](const Picture& q) { return !ServerBoxShown(q, data); }, 3, false);
            progress = quiet = Clock::now();
            continue;
        }
        const Fan fan = HandFan(p);
        const Spot best = FindColours(p, marker, 250, 425, 550, 520);
        bool played = false;
        if (best.found && !fan.Empty()) {
            // The marker stands beyond the top edge of the proposed card, at
            // its middle; the card's uncovered strip is at its left.
            program.Click(best.x - 14, best.y + 8);
            program.MoveAway();
            played = program.WaitFor([&](const Picture& q) { return CardLeft(fan, q); }, 1.5, false);
            byMarker += played;
        }
        if (!played && !fan.Empty() && (best.found || Since(quiet) > 10)) {
            // The hand's cards in turn, left to right along the row of their
            // indices, until one leaves it.
            int x0 = 0, x1 = 0;
            const int y = fan.top + 10;
            RowExtent(p, y, &x0, &x1);
            for (int x = x0 + 2; x < x1 - 2 && !played; x += 4) {
                const Fan now = HandFan(program.Grab());
                if (now.Empty()) break;
                program.Click(x, y);
                program.MoveAway();
                played = program.WaitFor([&](const Picture& q) { return CardLeft(now, q); }, 1.5, false);
            }
            quiet = Clock::now();
        }
        if (played) {
            ++plays;
            progress = quiet = Clock::now();
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!finalSheet) program.KeepLast();
    ASSERT_TRUE(finalSheet) << "boxes " << boxes << ", sheets " << sheets << ", cards played " << plays
                            << " (" << byMarker << " under the marker)"
                            << ", seconds " << Since(start) << ", without progress " << Since(progress);
    EXPECT_TRUE(sawFirstSheet);
    EXPECT_GT(firstDeal.moves, 0);
    EXPECT_FALSE(firstDeal.stuck);
    EXPECT_GE(sheets, 2);
    EXPECT_GE(plays, 16);
    EXPECT_TRUE(program.WaitFor([&](const Picture& p) { return MainMenuShown(p, data); }, 10));
}
