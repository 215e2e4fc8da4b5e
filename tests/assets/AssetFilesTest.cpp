// Every data file the client opens, by the name the client builds, read by
// the library that reads it in the game (SDL_ttf, SDL_mixer, SDL's WAV
// reader) or by libpng with every check on, against what the game needs of it.
#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/TextTable.h"
#include "engine/Png.h"
#include "os/Path.h"
#include "tests/assets/Peers.h"
#include "tools/assets/Generator.h"

namespace {

const std::string kRun = MELVORN_RUN_DIR;

// A name as the client spells it, mapped and put under the runtime folder.
std::string InRun(const std::string& clientName) {
    return PlatformPath((kRun + "/" + clientName).c_str());
}

// The kind picks the tests that look at a row. The two picture kinds go through PictureFault,
// every other kind must exist and hold data, and Effect and Music are also loaded and measured.
// The text table and font tests name their files themselves.
enum class Kind { OpaquePicture, AlphaPicture, TextTable, Font, Effect, Music, Existing };

struct Row {
    std::string path; // as the client spells it
    Kind kind;
    // Inclusive bounds, read only by the sound test; other rows leave them at 0.
    double shortest = 0, longest = 0; // seconds, for sounds
};

// The card face names, read here on their own from the table the Belote
// script shares.
std::vector<std::string> CardNames() {
    std::ifstream in(std::string(MELVORN_SOURCE_DIR) + "/tools/cards/card_names.txt");
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        int group, value;
        std::string name;
        // A line counts only if it starts with two integers followed by a word; the numbers are
        // parsed to reach the name and then dropped.
        if (words >> group >> value >> name) names.push_back(name);
    }
    return names;
}

// Paths keep the client's own mix of slashes and backslashes, because InRun has to map each
// spelling to a real file. The fixed rows come first, then families of names are built from loops.
std::vector<Row> Inventory() {
    std::vector<Row> rows = {
        {"data\\text_fr.txt", Kind::TextTable},
        {"data\\text_en.txt", Kind::TextTable},
        {"data/fonts/zadudi.ttf", Kind::Font},
        {"data/fonts/zadudi.TTF", Kind::Font},
        {"data/fonts/copyright", Kind::Existing},
        {"data/sound/pick1.wav", Kind::Effect, 0.1, 0.5},
        {"data/sound/pick2.wav", Kind::Effect, 0.1, 0.5},
        {"data/sound/pick3.wav", Kind::Effect, 0.1, 0.5},
        {"data/sound/drop1.wav", Kind::Effect, 0.05, 0.5},
        {"data/sound/drop2.wav", Kind::Effect, 0.05, 0.5},
        {"data/sound/drop3.wav", Kind::Effect, 0.05, 0.5},
        {"data/sound/melange.wav", Kind::Effect, 0.4, 1.2},
        {"data/sound/clic.wav", Kind::Effect, 0.01, 0.2},
        {"data/sound/musicmenu.zik", Kind::Music, 30, 60},
        {"data/sound/musicjeu1.zik", Kind::Music, 30, 60},
        {"data\\cards\\SideCard.png", Kind::OpaquePicture},
        {"data/logo/env.png", Kind::OpaquePicture},
        {"data/logo/env1.png", Kind::OpaquePicture},
        {"data/logo/env2.png", Kind::OpaquePicture},
        {"data/logo/light.png", Kind::OpaquePicture},
        {"data/logo/thunder.png", Kind::AlphaPicture},
        {"data\\mesh\\table\\scenebar.3d", Kind::Existing},
        {"data\\mesh\\table\\felt.png", Kind::OpaquePicture},
        {"data\\mesh\\table\\wood.png", Kind::OpaquePicture},
        {"data\\mesh\\table\\floor.png", Kind::OpaquePicture},
        {"data\\mesh\\table\\wall.png", Kind::OpaquePicture},
        {"data\\mesh\\table\\ceiling.png", Kind::OpaquePicture},
        {"game.ini", Kind::Existing},
        {"games/fr/belote.txt", Kind::Existing},
    };
    // The back as the client tries it ("data/cards/back/%s") and then loads it
    // (the folder "data\" and "cards/back/%s").
    rows.push_back({"data/cards/back/BackCard.png", Kind::OpaquePicture});
    rows.push_back({std::string("data\\") + "cards/back/BackCard.png", Kind::OpaquePicture});
    for (const char* name : {"pointeur", "container", "containerselected", "showcard", "select"})
        rows.push_back({std::string("data\\textures\\") + name + ".png", Kind::AlphaPicture});
    // Four seats by two languages give eight rows, such as "data\textures\north_fr.png".
    for (const char* seat : {"north", "south", "east", "west"})
        for (const char* lang : {"fr", "en"})
            rows.push_back(
                {std::string("data\\textures\\") + seat + "_" + lang + ".png", Kind::AlphaPicture});
    for (const char* name : {"dialog_button", "dialog_button_pressed", "dialog_listbox_back",
                             "dialog_listbox_up", "dialog_listbox_down", "dialog_listbox_scroll",
                             "dialog_listbox_select", "dialog_bar", "dialog_back", "dialog", "score2"})
        rows.push_back({std::string("data\\textures\\") + name + ".png", Kind::OpaquePicture});
    // Each card name gives two rows, one per language folder, so both sets must be complete.
    for (const char* folder : {"francais", "anglais"})
        for (const std::string& name : CardNames())
            rows.push_back(
                {std::string("data\\cards\\classic\\") + folder + "\\" + name + ".png", Kind::OpaquePicture});
    return rows;
}

// What a picture read through the client's texture loader or the logo must
// be: the client takes the width for both sides and 4 bytes a pixel.
std::string PictureFault(const std::string& file, bool alpha) {
    // Returns an empty string for a good picture, otherwise the first fault found, which the test
    // then prints. The read error is tested first because the other fields mean something only
    // after a successful read.
    PeerPicture p = ReadWithLibpng(file);
    if (!p.error.empty()) return "libpng: " + p.error;
    if (p.width != p.height) return "not square";
    // The square test above lets the width stand for both sides: 128 and 256 pass, 96 and 512 do
    // not.
    if (!IsPowerOfTwo(p.width) || p.width > 256) return "side not a power of two of at most 256";
    if (p.bitDepth != 8 || p.interlace != 0) return "not 8 bits, or interlaced";
    // In PNG, colour type 6 is RGB with alpha and 2 is plain RGB, so palette and grey pictures are
    // refused even if they would look the same.
    if (p.colourType != (alpha ? 6 : 2)) return "colour type " + std::to_string(p.colourType);
    if (alpha) {
        int lowest = 255, highest = 0;
        // Alpha is every fourth byte of the RGBA data, starting at index 3.
        for (size_t i = 3; i < p.rgba.size(); i += 4) {
            lowest = std::min<int>(lowest, p.rgba[i]);
            highest = std::max<int>(highest, p.rgba[i]);
        }
        // A picture with alpha has both clear pixels and ones that show.
        if (lowest > 0 || highest < 128) return "no clear pixel, or none that shows";
    }
    // The engine's own reader, as the client calls it, gives the same picture.
    CImage image;
    PngResult result = ReadPNG(file.c_str(), image, 0);
    // The checks below fill in a fault rather than return, so that the pixels are freed on every
    // path. The size is compared before the pixels because std::equal walks as many bytes of
    // image.pixels as rgba holds.
    std::string fault;
    if (result != PNG_OK)
        fault = std::string("ReadPNG: ") + PngResultText(result);
    else if (image.width != p.width || image.height != p.height || image.grey)
        fault = "ReadPNG: another size or form";
    else if (image.hasAlpha != (alpha ? 1 : 0))
        fault = "ReadPNG: alpha flag";
    else if (!std::equal(p.rgba.begin(), p.rgba.end(), image.pixels))
        fault = "ReadPNG: other pixels than libpng's";
    delete[] image.pixels;
    return fault;
}

// Opens the audio device once for the whole suite, since the mixer needs an open device before it
// can load sounds.
class AudioTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Must be set before SDL_Init, which picks the driver; the dummy one lets the tests run on
        // a machine without a sound card.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(0, SDL_Init(SDL_INIT_AUDIO)) << SDL_GetError();
        ASSERT_EQ(0, Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 4096)) << Mix_GetError();
    }
    static void TearDownTestSuite() {
        // The mixer sits on SDL's audio, so it is closed before SDL shuts down.
        Mix_CloseAudio();
        SDL_Quit();
    }
};

TEST(GameData, EveryPictureOfTheInventoryIsOneTheClientCanRead) {
    for (const Row& row : Inventory()) {
        if (row.kind != Kind::OpaquePicture && row.kind != Kind::AlphaPicture) continue;
        // Comparing with "" makes a failure print the reason next to the path, and the loop goes
        // on to the remaining pictures.
        EXPECT_EQ("", PictureFault(InRun(row.path), row.kind == Kind::AlphaPicture)) << row.path;
    }
}

TEST(GameData, EveryOtherFileOfTheInventoryExists) {
    for (const Row& row : Inventory()) {
        if (row.kind == Kind::OpaquePicture || row.kind == Kind::AlphaPicture) continue;
        std::vector<uint8_t> bytes;
        // An empty file fails as well as a missing one.
        EXPECT_TRUE(ReadBytes(InRun(row.path), bytes) && !bytes.empty()) << row.path;
    }
}

TEST(GameData, TheBackReadsTheSameMirroredAndTheRimIsPlain) {
    // The back is textured with u mirrored: it must not matter.
    PeerPicture back = ReadWithLibpng(InRun("data/cards/back/BackCard.png"));
    // Stops here on a failed read, as the loops below would have nothing sound to compare.
    ASSERT_EQ("", back.error);
    int worst = 0;
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int a = back.rgba[(y * back.width + x) * 4 + c];
                // Column x is paired with width - 1 - x: in a picture 256 wide, 0 goes with 255
                // and 1 with 254. Only the three colour channels are compared.
                int b = back.rgba[(y * back.width + back.width - 1 - x) * 4 + c];
                worst = std::max(worst, std::abs(a - b));
            }
    // The largest difference over all pairs may be 2 steps out of 255, which leaves room for
    // rounding but not for a visible asymmetry.
    EXPECT_LE(worst, 2);
    // Only the rim picture's first row shows: every pixel of it alike.
    PeerPicture rim = ReadWithLibpng(InRun("data\\cards\\SideCard.png"));
    ASSERT_EQ("", rim.error);
    // Starts at the second pixel and compares each byte with the same channel of the first: byte 9
    // is channel 1 and is held against byte 1.
    for (size_t i = 4; i < rim.rgba.size(); ++i)
        EXPECT_EQ(rim.rgba[i % 4], rim.rgba[i]);
}

TEST(GameData, NoTarotFolderIsLaidOut) {
    struct stat s;
    // stat returns 0 when the path exists, so any other result means the folder is absent.
    EXPECT_NE(0, stat(InRun("data\\cards\\tarot").c_str(), &s));
}

// Relative luminance of a colour (sRGB channels 0..1).
double Luminance(double r, double g, double b) {
    // Undoes the sRGB curve, which is a straight line near black and a power above it. The weights
    // below add up to 1, so white has luminance 1 and black 0.
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

TEST(GameData, ButtonsAreMidTonesOnWhichBlackAndWhiteCaptionsRead) {
    double mean[2][3] = {};
    const char* names[2] = {"data\\textures\\dialog_button.png", "data\\textures\\dialog_button_pressed.png"};
    for (int k = 0; k < 2; ++k) {
        PeerPicture p = ReadWithLibpng(InRun(names[k]));
        ASSERT_EQ("", p.error);
        // Steps a pixel at a time and sums the encoded channel values scaled to 0..1; they are
        // made linear only later, in Luminance, from the mean.
        for (size_t i = 0; i < p.rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                mean[k][c] += p.rgba[i + c] / 255.0;
        for (int c = 0; c < 3; ++c)
            mean[k][c] /= p.rgba.size() / 4;
        double l = Luminance(mean[k][0], mean[k][1], mean[k][2]);
        // Contrast ratios of black and white text on the mean colour.
        double black = (l + 0.05) / 0.05, white = 1.05 / (l + 0.05);
        // Together the two limits hold the luminance between 0.10 and 0.30. At 0.20, black text
        // has a ratio of 0.25 / 0.05 = 5 and white text 1.05 / 0.25 = 4.2.
        EXPECT_GE(black, 3.0) << names[k];
        EXPECT_GE(white, 3.0) << names[k];
    }
    double distance = std::sqrt(std::pow(mean[0][0] - mean[1][0], 2) + std::pow(mean[0][1] - mean[1][1], 2) +
                                std::pow(mean[0][2] - mean[1][2], 2));
    // The pressed button must be told from the released one by colour. A shift of 0.1 in all three
    // channels gives a distance of about 0.17 and passes.
    EXPECT_GT(distance, 0.15);
}

// The text table as the client reads it: lines of at most 255 bytes into 256
// (the line feed included when it fits), every byte below 32 dropped.
std::vector<std::string> ReadLikeTheClient(const std::string& path) {
    std::vector<std::string> texts;
    FILE* f = PlatformOpen(path.c_str(), "rt");
    // A file that does not open gives an empty list, so callers check the size before they index
    // by text id.
    if (!f) return texts;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        std::string kept;
        // The cast to unsigned matters: where char is signed, an accented byte such as 0xE8 is
        // negative and would be dropped with the control characters.
        for (const char* c = line; *c; ++c)
            if (static_cast<unsigned char>(*c) >= 32) kept += *c;
        texts.push_back(kept);
    }
    std::fclose(f);
    return texts;
}

// Every text id a dialog, button or menu uses, with the width of its box in
// design units (0: not drawn in a box).
const std::map<int, int> kCaptionBoxes = {
    {0, 300},  {3, 100},  {5, 100},  {6, 100},  {7, 100},  {9, 400},  {10, 100}, {11, 100},
    {12, 300}, {13, 300}, {14, 0},   {15, 300}, {16, 300}, {17, 600}, {18, 100}, {20, 300},
    {21, 100}, {22, 100}, {23, 300}, {24, 200}, {25, 100}, {37, 250}, {39, 250}, {40, 800},
    {41, 100}, {42, 100}, {43, 100}, {44, 100}, {45, 100}, {46, 100}, {47, 100}, {48, 100},
    {49, 100}, {50, 100}, {51, 100}, {52, 100}, {53, 100}, {54, 100}, {55, 100}};

TEST(GameData, TextTablesHoldEveryCaptionOnItsLine) {
    ASSERT_EQ(0, TTF_Init());
    // The captions are measured at this size further down, so the box widths hold for size 15
    // only.
    TTF_Font* font = TTF_OpenFont(InRun("data/fonts/zadudi.ttf").c_str(), 15);
    ASSERT_NE(nullptr, font);
    for (const char* file : {"data\\text_fr.txt", "data\\text_en.txt"}) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadBytes(InRun(file), bytes));
        // ISO 8859-1 with line feeds: no carriage return, no tab, and no
        // UTF-8 sequence (a lead byte followed by a continuation byte).
        for (size_t i = 0; i < bytes.size(); ++i) {
            EXPECT_NE('\r', bytes[i]);
            EXPECT_NE('\t', bytes[i]);
            // 0xC0 to 0xDF followed by 0x80 to 0xBF is a two-byte UTF-8 sequence. An e acute saved
            // as UTF-8 is C3 A9 and is caught, while the single ISO 8859-1 byte E9 is not.
            if (i + 1 < bytes.size() && (bytes[i] & 0xE0) == 0xC0 && (bytes[i + 1] & 0xC0) == 0x80) {
                ADD_FAILURE() << "UTF-8 at byte " << i;
            }
        }
        std::string content(bytes.begin(), bytes.end());
        size_t longest = 0;
        for (size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos; start = end + 1)
            longest = std::max(longest, end - start);
        // 254 bytes, the line feed and the NUL exactly fill the 256-byte buffer. A longer line
        // could come back from fgets in two pieces and shift the id of every text after it.
        EXPECT_LE(longest, 254u);

        std::vector<std::string> texts = ReadLikeTheClient(InRun(file));
        // The caption loop indexes ids 0 to 55 directly, so a shorter table has to stop the test
        // here.
        ASSERT_GE(texts.size(), 56u);
        // The client's own text table reads the same lines.
        CTextTable table;
        table.Parse(content.data(), content.size());
        // The counts must agree before the two readings are compared id by id.
        ASSERT_EQ(static_cast<int>(texts.size()), table.Count());
        for (size_t id = 0; id < texts.size(); ++id)
            EXPECT_EQ(texts[id], table.GetText(static_cast<int>(id)));
        for (int id = 0; id < 56; ++id) {
            auto box = kCaptionBoxes.find(id);
            // Ids missing from the map have no box to fit and may be empty.
            if (box == kCaptionBoxes.end()) continue;
            const std::string& text = texts[id];
            EXPECT_FALSE(text.empty()) << "text " << id;
            // The option items have a limit in bytes on top of the width of their box.
            if (id >= 45) {
                EXPECT_LE(text.size(), 63u) << "option item " << id;
            }
            int w = 0, h = 0;
            ASSERT_EQ(0, TTF_SizeText(font, text.c_str(), &w, &h));
            // The caption and its one-pixel shadow inside the box.
            if (box->second > 0) {
                // One unit is added for the shadow and four are kept free: a box of 100 admits a
                // text at most 95 wide.
                EXPECT_LE(w + 1, box->second - 4) << "text " << id << " \"" << text << "\"";
            }
        }
    }
    // The font must be closed while SDL_ttf is still running.
    TTF_CloseFont(font);
    TTF_Quit();
}

TEST(GameData, TheClientLoadsBothTablesByTheirNames) {
    // CTextTable::Load opens "data\text_%s.txt" from the working folder.
    ASSERT_EQ(0, chdir(MELVORN_RUN_DIR));
    for (const char* language : {"fr", "en"}) {
        CTextTable table;
        EXPECT_EQ(1, table.Load(language));
        // Exactly 56 here, where the tests that read the lines themselves ask only for at least
        // 56.
        EXPECT_EQ(56, table.Count()) << language;
    }
}

TEST(GameData, TextsNameTheCaptionsInEachLanguage) {
    // The French texts are written as ISO 8859-1 bytes. A hex escape runs on through every hex
    // digit, so \xE8 ends properly before "g"; before a letter from a to f the literal would have
    // to be split.
    struct Case {
        int id;
        const char* french;
        const char* english;
    } cases[] = {
        {11, "R\xE8gles", "Rules"}, {18, "OK", "OK"}, {21, "Oui", "Yes"}, {39, "\xC0 propos", "About"}};
    std::vector<std::string> fr = ReadLikeTheClient(InRun("data\\text_fr.txt"));
    std::vector<std::string> en = ReadLikeTheClient(InRun("data\\text_en.txt"));
    // These guards protect the direct indexing by id below.
    ASSERT_GE(fr.size(), 56u);
    ASSERT_GE(en.size(), 56u);
    for (const Case& c : cases) {
        EXPECT_EQ(c.french, fr[c.id]);
        EXPECT_EQ(c.english, en[c.id]);
    }
    // Ids that nothing uses are empty lines.
    for (int id : {1, 2, 4, 8, 19, 26, 36, 38})
        EXPECT_EQ("", fr[id]) << id;
}

TEST(GameData, FontsOpenAtEverySizeWithAGlyphForEveryByteOfTheTexts) {
    ASSERT_EQ(0, TTF_Init());
    // Gathers each distinct byte once over both text tables and the game script, with control
    // characters already dropped by the reader.
    std::set<unsigned char> used;
    for (const char* file : {"data\\text_fr.txt", "data\\text_en.txt", "games/fr/belote.txt"})
        for (const std::string& line : ReadLikeTheClient(InRun(file)))
            for (char c : line)
                used.insert(static_cast<unsigned char>(c));
    // Unreadable files would add nothing and leave no glyphs to check, so the set must have a
    // plausible size before the fonts are tried.
    EXPECT_GT(used.size(), 40u);
    for (const char* name : {"data/fonts/zadudi.ttf", "data/fonts/zadudi.TTF"})
        for (int size : {15, 16, 20}) {
            TTF_Font* font = TTF_OpenFont(InRun(name).c_str(), size);
            ASSERT_NE(nullptr, font) << name << " " << size;
            // A byte can be passed as the character code because ISO 8859-1 values equal the
            // Unicode code points: 0xE8 is U+00E8.
            for (unsigned char c : used)
                EXPECT_TRUE(TTF_GlyphIsProvided(font, c)) << name << " byte " << int(c);
            TTF_CloseFont(font);
        }
    TTF_Quit();
}

// The values are interleaved, one per channel for each frame. A rate of 0 means that the sound was
// not loaded.
struct Samples {
    int rate = 0, channels = 0;
    std::vector<int16_t> values;
};

Samples LoadWithSdl(const std::string& path) {
    Samples s;
    SDL_AudioSpec audioSpec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &audioSpec, &buffer, &length)) return s;
    // Any other sample format leaves the rate at 0, so the caller rejects it just like a file that
    // fails to load.
    if (audioSpec.format == AUDIO_S16LSB) {
        s.rate = audioSpec.freq;
        s.channels = audioSpec.channels;
        const int16_t* v = reinterpret_cast<const int16_t*>(buffer);
        // length is in bytes and each sample takes two. The values are copied because SDL_FreeWAV
        // releases the buffer below.
        s.values.assign(v, v + length / 2);
    }
    SDL_FreeWAV(buffer);
    return s;
}

TEST_F(AudioTest, EverySoundLoadsInTheMixerWithinItsLengthNotSilentNotClipped) {
    for (const Row& row : Inventory()) {
        if (row.kind != Kind::Effect && row.kind != Kind::Music) continue;
        SCOPED_TRACE(row.path);
        std::string path = InRun(row.path);
        if (row.kind == Kind::Effect) {
            // The last argument makes the mixer close the file handle itself.
            Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
            ASSERT_NE(nullptr, chunk) << Mix_GetError();
            Mix_FreeChunk(chunk);
        } else {
            Mix_Music* music = Mix_LoadMUS(path.c_str());
            ASSERT_NE(nullptr, music) << Mix_GetError();
            Mix_FreeMusic(music);
        }
        // Music is read here as WAV too, so a .zik file must hold WAV data whatever its extension.
        Samples s = LoadWithSdl(path);
        // Also guards the divisions below, as the channel count is set together with the rate.
        ASSERT_GT(s.rate, 0);
        // The values cover all channels: 44100 values in stereo at 44100 Hz are 22050 frames, or
        // 0.5 seconds.
        double seconds = static_cast<double>(s.values.size()) / s.channels / s.rate;
        EXPECT_GE(seconds, row.shortest);
        EXPECT_LE(seconds, row.longest);
        double sum = 0;
        int peak = 0;
        for (int16_t v : s.values) {
            // Summed as double, since a single square can reach about 1.07e9 and a few of them
            // would overflow an int.
            sum += static_cast<double>(v) * v;
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        double rms = std::sqrt(sum / s.values.size()) / 32768.0;
        // The level is relative to full scale, so 0.02 is an average of about 655 in sample units.
        // The peak limit of 32000 stays short of the 16-bit maximum of 32767.
        EXPECT_GT(rms, 0.02);
        EXPECT_LT(peak, 32000);
        if (row.kind == Kind::Music) {
            // A seamless loop: the step from the last frame to the first is
            // no bigger than the steps inside the piece.
            size_t frames = s.values.size() / s.channels;
            // Taken over every channel and every neighbouring pair of frames, so the piece sets
            // its own limit for the jump at the loop point.
            int largest = 0;
            for (size_t i = 1; i < frames; ++i)
                for (int c = 0; c < s.channels; ++c)
                    largest = std::max(
                        largest, std::abs(s.values[i * s.channels + c] - s.values[(i - 1) * s.channels + c]));
            // values[c] is the first frame and (frames - 1) * channels + c the last; each channel
            // is compared with itself.
            for (int c = 0; c < s.channels; ++c)
                EXPECT_LE(std::abs(s.values[c] - s.values[(frames - 1) * s.channels + c]), largest);
        }
    }
}

// Every file under a folder, as paths relative to it.
void ListFiles(const std::string& root, const std::string& sub, std::vector<std::string>& out) {
    DIR* d = opendir((root + "/" + sub).c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // Without this the recursion would enter the same folder again and climb out of the root.
        if (name == "." || name == "..") continue;
        // The top level passes an empty sub, and joining it plainly would put a slash in front;
        // with sub "data", the name "logo" becomes "data/logo".
        std::string rel = sub.empty() ? name : sub + "/" + name;
        struct stat s;
        if (stat((root + "/" + rel).c_str(), &s) != 0) continue;
        if (S_ISDIR(s.st_mode))
            ListFiles(root, rel, out);
        else
            out.push_back(rel);
    }
    closedir(d);
}

TEST(GameData, TwoGeneratorRunsWriteTheSameBytes) {
    // An array and not a pointer to a literal, because mkdtemp overwrites the X's in place with
    // the name it picks.
    char pattern[] = "/tmp/assetgen-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    std::string again = pattern;
    std::string error;
    // A fresh run goes to a temporary folder and is compared below with the files already in the
    // runtime and icon folders, so output that varied between runs would show up as a difference.
    ASSERT_TRUE(GenerateAssets(MELVORN_SOURCE_DIR, again + "/run", again + "/icon", error)) << error;
    std::vector<std::string> files;
    ListFiles(again + "/run", "", files);
    // An empty list would let the loop below pass without comparing anything.
    EXPECT_GT(files.size(), 100u);
    for (const std::string& f : files) {
        std::vector<uint8_t> a, b;
        // The new copy must be readable to go on, whereas a missing or different built file is
        // reported by name and the loop continues.
        ASSERT_TRUE(ReadBytes(again + "/run/" + f, a));
        EXPECT_TRUE(ReadBytes(kRun + "/" + f, b) && a == b) << f;
    }
    for (const char* f : {"ClientIcon.h", "ClientIcon.cpp"}) {
        std::vector<uint8_t> a, b;
        ASSERT_TRUE(ReadBytes(again + "/icon/" + f, a));
        EXPECT_TRUE(ReadBytes(std::string(MELVORN_ICON_DIR) + "/" + f, b) && a == b) << f;
    }
    std::string command = "rm -rf '" + again + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
}

} // namespace

#include "ClientIcon.h"

namespace {

TEST(GameData, TheIconIsACardOnTransparentCorners) {
    // Alpha is the fourth byte of a pixel. For (31, 31) with a side of 32 the index is 1023 * 4 +
    // 3 = 4095, the last byte of the picture.
    auto alpha = [](int x, int y) { return kClientIconPixels[(y * kClientIconSide + x) * 4 + 3]; };
    // The coordinates below are written for a side of 32: opposite corners at 0 and 31, and the
    // middle at 16.
    EXPECT_EQ(32, kClientIconSide);
    EXPECT_EQ(0, alpha(0, 0));
    EXPECT_EQ(0, alpha(31, 31));
    EXPECT_EQ(255, alpha(16, 16));
}

} // namespace
