#pragma once
// The client's settings: the command line, ".\game.ini" (read only) and
// "config.ini" under the game path, which a first start creates.

// True when the only argument is "-windowed", in any case.
bool IsWindowedCommandLine(int argc, char** argv);

struct ClientSettings {
    char language[32] = {};
    int width = 800;
    int height = 600;
    int fullScreen = 0;
    int soundOn = 1;
    int musicOn = 1;
    char backCard[256] = {};
    char tarotSet[256] = {};
    int speedCard = 800;
    int showBestMove = 0;
};

// The settings file's name under the game path.
const char* ConfigPath();

// Reads the game path and creates its folders and "captures" and "cartes"
// under it; writes the first-start "config.ini" when there is none (when it
// cannot be written either, nothing is and the defaults apply); reads every
// setting. A window is asked for (windowed) whatever the file says.
void LoadClientSettings(ClientSettings& settings, bool windowed);

// The folder of the card faces for a language code.
const char* CardLanguageFor(const char* language);
