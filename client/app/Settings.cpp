/*
 * Finds or creates the settings file and fills ClientSettings from it. LoadClientSettings must run
 * before ConfigPath, which returns an empty string until then. The language alone comes from
 * another file, ".\game.ini".
 */
#include "app/Settings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "common/GamePath.h"
#include "os/Path.h"
#include "os/Profile.h"

namespace {
// These values are not all the fallbacks used when a key is missing. A first start reads
// FullScreen=1 and SpeedCard=200 from here, but if the file cannot be written the fallbacks give 0
// and 800.
const char kFirstStartLines[] = "[Game]\n"
                                "Width=800\n"
                                "Height=600\n"
                                "FullScreen=1\n"
                                "Music=1\n"
                                "Sound=1\n"
                                "ShowBestMove=0\n"
                                "SpeedCard=200\n"
                                "Contrat=1000\n"
                                "BackCard=BackCard.png\n"
                                "CardClassic=default\n"
                                "CardTarot=default\n";

std::string configPath;

// Written whole beside it and renamed into place, so that no half-written
// settings file is ever left for the next start.
void WriteFirstStartConfig(const char* path) {
    std::string temporary = std::string(path) + ".tmp";
    FILE* file = PlatformOpen(temporary.c_str(), "wb");
    if (!file) return;
    // The minus one leaves the string's closing zero out of the file.
    bool ok =
        std::fwrite(kFirstStartLines, 1, sizeof kFirstStartLines - 1, file) == sizeof kFirstStartLines - 1;
    // The close comes first in the condition so that it happens even after a failed write; it can
    // itself fail when the last buffered bytes are flushed.
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(PlatformPath(temporary.c_str()).c_str(), PlatformPath(path).c_str()) != 0)
        std::remove(PlatformPath(temporary.c_str()).c_str());
}
} // namespace

bool IsWindowedCommandLine(int argc, char** argv) {
    // The program's own name counts in argc, so 2 means one argument.
    return argc == 2 && argv[1] && strcasecmp(argv[1], "-windowed") == 0;
}

const char* ConfigPath() {
    return configPath.c_str();
}

void LoadClientSettings(ClientSettings& settings, bool windowed) {
    ReadGamePath();
    std::string gamePath = GetGamePath();
    // The names are appended directly, so the game path has to end with a separator.
    MakePath((gamePath + "captures\\").c_str());
    MakePath((gamePath + "cartes\\").c_str());

    configPath = gamePath + "config.ini";
    const char* config = configPath.c_str();
    // Opened only to learn whether it exists; an existing file is never overwritten.
    if (FILE* existing = PlatformOpen(config, "rb"))
        std::fclose(existing);
    else
        WriteFirstStartConfig(config);

    settings.width = PlatformGetProfileInt("Game", "Width", 800, config);
    settings.height = PlatformGetProfileInt("Game", "Height", 600, config);
    PlatformGetProfileString("Game", "Lang", "fr", settings.language, sizeof settings.language,
                             ".\\game.ini");
    settings.fullScreen = windowed ? 0 : PlatformGetProfileInt("Game", "FullScreen", 0, config);
    settings.soundOn = PlatformGetProfileInt("Game", "Sound", 1, config);
    settings.musicOn = PlatformGetProfileInt("Game", "Music", 1, config);
    PlatformGetProfileString("Game", "BackCard", "BackCard.png", settings.backCard, sizeof settings.backCard,
                             config);
    PlatformGetProfileString("Game", "CardTarot", "default", settings.tarotSet, sizeof settings.tarotSet,
                             config);
    settings.speedCard = PlatformGetProfileInt("Game", "SpeedCard", 800, config);
    settings.showBestMove = PlatformGetProfileInt("Game", "ShowBestMove", 0, config);
}

const char* CardLanguageFor(const char* language) {
    // The comparison is exact: "fr" gives "francais", while "FR" or "de" gives "anglais".
    return std::strcmp(language, "fr") == 0 ? "francais" : "anglais";
}
