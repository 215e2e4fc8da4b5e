#pragma once
// The window's events: one pending event per main-loop pass goes to every
// input object, in the order they were made (the mouse before the keyboard).
// SDL's quit event (the window's close button, SIGINT, SIGTERM) ends the
// main loop, so every way out runs the exit sequence.
#include <vector>

class CClient;
class CClientRenderer;
union SDL_Event;

// Local events the keys and the corner menu post on the event queue.
constexpr int MSG_SHOW_GAME_MENU = 800;
constexpr int MSG_END_GAME = 9003;
constexpr int MSG_SHOW_OPTIONS = 9005;
constexpr int MSG_SHOW_RULES = 9006;
constexpr int MSG_SCREENSHOT = 12345;
// The player's click sent to the server: kind, container, card.
constexpr int MSG_ACTION = 500;
constexpr int kClickSound = 9;

class CInput {
  public:
    // Appends the object to g_InputList.
    CInput();
    // Virtual: ReleaseInput deletes the objects through CInput pointers.
    virtual ~CInput() = default;
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;
    virtual void HandleEvent(const SDL_Event* event);
};

extern std::vector<CInput*> g_InputList;

void UpdateInput(CClient* client);
// Deletes every input object.
void ReleaseInput();

// F1, F10 and Escape as local events; a release while Escape is held opens
// the game menu too.
class CKeyboard : public CInput {
  public:
    CKeyboard();
    void HandleEvent(const SDL_Event* event) override;

  private:
    unsigned char keyDown[1024] = {};
};

// The mouse feeds the open dialog first (and then nothing else), else the
// console, the camera, the table's picks and the in-game corner menu, and
// sends the player's clicks on the table to the server. It draws the
// client's own cursor.
class CMouse : public CInput {
  public:
    CMouse(CClient* client, CClientRenderer* renderer);
    void LoadCursor();
    // Reads the pointer from SDL: whether it lies in (x, y, w, h).
    bool IsInside(int x, int y, int w, int h);
    void DrawCursor();
    void HandleEvent(const SDL_Event* event) override;

  private:
    void SendClick(int kind, int x, int y);

    CClient* client;
    CClientRenderer* renderer;
    int pointerX = 0;
    int pointerY = 0;
    int cursorTexture = -1;
};
