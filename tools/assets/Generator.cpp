/*
 * Builds the game's data files and icon sources from two text tables, the installed font and
 * pictures and sounds made in code. GenerateAssets takes each product as bytes from its builder or
 * encoder and passes it to Write, which creates the folders first. The first failure stops the run
 * with a message in error, and files written before it stay on disk.
 */
#include "tools/assets/Generator.h"

#include <cstdio>

#include "os/Path.h"
#include "tools/assets/Pictures.h"
#include "tools/assets/PngWriter.h"
#include "tools/assets/Sounds.h"
#include "tools/assets/Sources.h"
#include "tools/assets/TableScene.h"

namespace {

// Creates every missing folder of the path root/file.
void MakeFolders(const std::string& root, const std::string& file) {
    std::string path = root + "/" + file;
    // The search starts at 1 so that a leading slash does not yield an empty path. For /out and
    // data/a.txt it creates /out and then /out/data; the file name itself has no slash after it
    // and is left alone. Results are ignored, since a folder that cannot be used makes the write
    // fail.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        PlatformCreateDirectory(path.substr(0, slash).c_str());
}

bool Write(const std::string& root, const std::string& file, const std::vector<uint8_t>& bytes,
           std::string& error) {
    MakeFolders(root, file);
    // Empty content counts as a failure, so a builder that returns nothing stops the run instead
    // of leaving an empty file.
    if (bytes.empty() || !WriteFileBytes(root + "/" + file, bytes)) {
        error = "cannot write " + root + "/" + file;
        return false;
    }
    return true;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

bool ReadSources(const std::string& sourceDir, std::vector<TextRow>& texts, std::vector<CardName>& cards,
                 std::string& error) {
    std::string content;
    std::string textsPath = sourceDir + "/tools/assets/texts.tsv";
    std::string cardsPath = sourceDir + "/tools/cards/card_names.txt";
    if (!ReadFileBytes(textsPath, content)) {
        error = "cannot read " + textsPath;
        return false;
    }
    if (!ReadTextTable(content, texts, error)) {
        error = textsPath + ": " + error;
        return false;
    }
    // content is reused here; ReadFileBytes clears it once the file is open.
    if (!ReadFileBytes(cardsPath, content)) {
        error = "cannot read " + cardsPath;
        return false;
    }
    if (!ReadCardNames(content, cards, error)) {
        error = cardsPath + ": " + error;
        return false;
    }
    return true;
}

// The icon as a C++ array of R, G, B, A bytes, 32 x 32.
std::string IconSource(const std::vector<uint8_t>& rgba) {
    std::string s = "// Made by assetgen: the window icon, 32 x 32 pixels of R, G, B, A bytes.\n"
                    "#include \"ClientIcon.h\"\n\n"
                    "const unsigned char kClientIconPixels[kClientIconSide * kClientIconSide * 4] = {\n";
    // The longest entry, "255,", takes five bytes with its terminator.
    char number[8];
    for (size_t i = 0; i < rgba.size(); ++i) {
        std::snprintf(number, sizeof number, "%u,", rgba[i]);
        // Sixteen values a line, which is four pixels.
        s += (i % 16 == 0 ? "    " : "") + std::string(number) + (i % 16 == 15 ? "\n" : "");
    }
    return s + "};\n";
}

const char* kIconHeader =
    "#pragma once\n"
    "// Made by assetgen: the window icon (resource 102), for SDL_WM_SetIcon.\n\n"
    "constexpr int kClientIconSide = 32;\n"
    "// Rows from the top, 4 bytes a pixel: R, G, B, A.\n"
    "extern const unsigned char kClientIconPixels[kClientIconSide * kClientIconSide * 4];\n";

// The two names differ only in the case of the extension, and on a case-sensitive file system they
// are separate files, so both are written.
const char* kFontFiles[] = {"data/fonts/zadudi.ttf", "data/fonts/zadudi.TTF"};
const char* kFontLicence = "data/fonts/copyright";

} // namespace

bool ReadFileBytes(const std::string& path, std::string& out) {
    FILE* f = PlatformOpen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error, and only ferror tells them
    // apart. On an error out keeps the part already read, so callers must check the result.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool GenerateAssets(const std::string& sourceDir, const std::string& runDir, const std::string& iconDir,
                    std::string& error) {
    std::vector<TextRow> texts;
    std::vector<CardName> cards;
    // Both tables are parsed before anything is written, so a bad table leaves the output folders
    // untouched.
    if (!ReadSources(sourceDir, texts, cards, error)) return false;

    if (!Write(runDir, "data/text_fr.txt", Bytes(BuildTextFile(texts, 0)), error)) return false;
    if (!Write(runDir, "data/text_en.txt", Bytes(BuildTextFile(texts, 1)), error)) return false;

    // The client's font is DejaVu Sans, unchanged, with its licence beside it.
    std::string font, licence;
    if (!ReadFileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font) ||
        !ReadFileBytes("/usr/share/doc/fonts-dejavu-core/copyright", licence)) {
        error = "fonts-dejavu-core is not installed";
        return false;
    }
    for (const char* f : kFontFiles)
        if (!Write(runDir, f, Bytes(font), error)) return false;
    if (!Write(runDir, kFontLicence, Bytes(licence), error)) return false;

    std::vector<Picture> pictures = TexturePictures();
    // The returned list lives until the loop ends, so its canvases can be moved out rather than
    // copied.
    for (Picture& p : CardPictures(cards))
        pictures.push_back(std::move(p));
    for (Picture& p : LogoPictures())
        pictures.push_back(std::move(p));
    for (Picture& p : TableScenePictures())
        pictures.push_back(std::move(p));
    for (const Picture& p : pictures) {
        // The same flag chooses the pixel layout and the channel count given to EncodePng. The two
        // must agree, or the encoder would read the rows with the wrong stride.
        std::vector<uint8_t> pixels = p.alpha ? p.canvas.Rgba8() : p.canvas.Rgb8();
        std::vector<uint8_t> png = EncodePng(pixels.data(), p.canvas.Width(), p.canvas.Height(),
                                             p.alpha ? 4 : 3, PngFilter::Adaptive);
        if (!Write(runDir, p.path, png, error)) return false;
    }

    for (const SoundFile& s : EffectSounds())
        if (!Write(runDir, s.path, EncodeWav(s.sound), error)) return false;
    for (const SoundFile& s : MusicSounds())
        if (!Write(runDir, s.path, EncodeWav(s.sound), error)) return false;

    if (!Write(runDir, "data/mesh/table/scenebar.3d", TableSceneFile(), error)) return false;

    // The header fixes the array at 32 * 32 * 4 = 4096 bytes, while IconSource writes as many as
    // it is given, so the icon picture must stay 32 x 32.
    if (!Write(iconDir, "ClientIcon.h", Bytes(kIconHeader), error)) return false;
    if (!Write(iconDir, "ClientIcon.cpp", Bytes(IconSource(IconPicture().Rgba8())), error)) return false;
    return true;
}
