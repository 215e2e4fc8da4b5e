#pragma once
// The chat overlay in the lower left corner: the latest lines the server sent
// (chat and notices) and the line the player types, which Enter sends to the
// server. It shows from a line or a key until 5 seconds after the last one.
#include <string>
#include <vector>

#include "app/TrueTypeFont.h"

class CClientRenderer;
union SDL_Event;

constexpr int MSG_MESSAGE = 502;
// The most characters the player can type into one chat line.
constexpr int kConsoleInputLength = 64;

class CConsole {
  public:
    CConsole(CClientRenderer* renderer, int linesShown);
    ~CConsole();
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    void Print(const char* text);
    void Draw();
    // Key downs only; every other event is ignored.
    void HandleKey(const SDL_Event* event);
    // Forgets every rendered string of the input font.
    void Clear();

    // The console of the running client (the last one made); null when none
    // exists.
    static CConsole* Current();

    // The kept lines, newest first, and the text being typed.
    const std::vector<std::string>& Lines() const { return lines; }
    const char* InputText() const { return input; }
    bool IsShown() const { return shown; }
    bool InputVisible() const { return inputId != -1; }

  private:
    void RenderInput();

    CTrueTypeFont linesFont;
    CTrueTypeFont inputFont;
    // Hidden until a first line or key: a chat overlay over the logo and the
    // main menu would show nothing.
    bool shown = false;
    int inputId = -1;
    int linesShown;
    int linesKept = 10;
    CClientRenderer* renderer;
    std::vector<int> lineIds;
    std::vector<std::string> lines;
    int lineSpacing = 20;
    char input[kConsoleInputLength + 1] = {};
    int displayTime = 5000;
    uint32_t lastTime = 0;
    bool everUsed = false;
};
