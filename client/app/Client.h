#pragma once
// The client's application object. Its constructor is the whole run of the
// program: settings, video mode, sound, the local server, then the main loop
// until the player quits; its destructor is the exit sequence.
#include <string>
#include <vector>

#include "app/TrueTypeFont.h"

class CClientRenderer;
class CSoundManager;
class CDialog;
class CConsole;
class CMouse;
class CGame;

extern int g_Windowed;
extern char g_CardLanguage[16];
extern char g_TarotSet[256];
extern float g_ShaderTime;

// The caption of the program's window.
extern const char* const kWindowCaption;

class CClient {
  public:
    CClient();
    // A client over a video mode already open, without the program's run:
    // the settings are read and the dialogs work, but no logo, server, sound
    // or main loop. The renderer stays the caller's.
    explicit CClient(CClientRenderer* openRenderer);
    ~CClient();
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    // Ends the main loop after the current pass.
    void Stop();
    // False when no window could be opened: nothing ran, and the program
    // ends with an error.
    bool Started() const { return started; }
    bool Running() const { return running; }

    CClientRenderer* GetRender() { return renderer; }
    CGame* GetGame() { return game; }
    CDialog* GetDialog() { return currentDialog; }
    // The server's dialog box or the score sheet, or null.
    CDialog* GetGameDialog() { return gameDialog; }
    CConsole* GetConsole() { return console; }
    // The dialog the mouse goes to: a server dialog left over the main menu
    // when no game runs, else the current dialog, else the server dialog.
    CDialog* MouseDialog();
    const char* GetLanguage() const { return language; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    // The size the next SaveConfig writes; the video mode stays as it is.
    void SetSize(int newWidth, int newHeight) { width = newWidth, height = newHeight; }
    int GetFullScreen() const { return fullScreen; }
    int GetSoundOn() const { return soundOn; }
    int GetMusicOn() const { return musicOn; }
    void SetSoundOn(int on) { soundOn = on; }
    void SetMusicOn(int on) { musicOn = on; }
    std::string GetGameName() const { return gameName; }
    void SetGameName(const std::string& name) { gameName = name; }
    void SetPlayerName(const std::string& name) { playerName = name; }

    // The dialog slots. The client owns every dialog it shows; a dialog that
    // leaves its slot is deleted only once the event being handled (often a
    // click of its own button) has returned.
    void ShowDialog(CDialog* dialog);
    void CloseDialog();
    void KillAllDialog();
    void SetGameDialog(CDialog* dialog);
    void KillGameDialog();
    // A server dialog that nobody can close goes with its game.
    void DropGameDialogWithoutAnswer();
    // Deletes the dialogs that left their slots.
    void DeleteRemovedDialogs();

    void ChangeVideoMode(int width, int height, int fullScreen);
    void SaveConfig();
    int LaunchLocalServer();

  private:
    void LoadSettingsAndRun();
    void Run();
    void Exit();
    void RemoveDialog(CDialog* dialog);
    void ApplyTableStates();
    void SetTableLights();
    void StopLocalServer();

    CClientRenderer* renderer = nullptr;
    CSoundManager* sound = nullptr;
    CConsole* console = nullptr;
    // Owned by the input list, deleted by ReleaseInput.
    CMouse* mouse = nullptr;
    CGame* game = nullptr;
    char language[32] = {};
    int fullScreen = 0;
    int width = 800, height = 600;
    int soundOn = 1, musicOn = 1;
    CTrueTypeFont font;
    int menuTextIds[3] = {-1, -1, -1};
    std::string gameName;
    std::string playerName;
    std::vector<CDialog*> dialogStack;
    CDialog* currentDialog = nullptr;
    CDialog* gameDialog = nullptr;
    std::vector<CDialog*> removedDialogs;
    bool running = true;
    bool serverLaunched = false;
    int serverPid = -1;
    bool started = false;
    bool ownsRenderer = true;
};
