/*
 * Runs the client from start to exit: settings, video, logo, textures, sound, a server process on
 * this machine, the main loop and the teardown. The default constructor does all of this and
 * returns once the loop has ended; the other one works over a renderer it is given, and Exit uses
 * ownsRenderer and started to undo just what was set up. Run handles input, then events, then
 * moves, and draws last. Dialogs live in a stack with a current slot plus a separate game slot,
 * and those leaving a slot wait in removedDialogs until DeleteRemovedDialogs runs outside their
 * own handlers. CNetwork is one shared connection, also used to tell a local server to quit.
 */
#include "app/Client.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

#include "app/Camera.h"
#include "app/Card.h"
#include "app/ClientRenderer.h"
#include "app/Console.h"
#include "app/Container.h"
#include "app/EventManager.h"
#include "app/Game.h"
#include "app/Input.h"
#include "app/Logo.h"
#include "app/Move.h"
#include "app/Network.h"
#include "app/Player.h"
#include "app/SceneObject.h"
#include "app/Settings.h"
#include "app/Sound.h"
#include "app/TextTable.h"
#include "app/Ticks.h"
#include "common/Log.h"
#include "common/StartToken.h"
#include "os/Path.h"
#include "os/Process.h"
#include "os/Profile.h"
#include "os/Socket.h"
#include "ui/Dialog.h"
#include "ui/MainMenu.h"
#include "ui/ServerDialog.h"
#include "ui/GameLink.h"
#include "ui/Widgets.h"

// Nonzero asks LoadClientSettings for windowed settings; it has to be set before the CClient is
// constructed.
int g_Windowed = 0;
char g_CardLanguage[16] = "francais";
char g_TarotSet[256] = "default";
float g_ShaderTime = 0.0f;
const char* const kWindowCaption = "VUR Games - Quarnel v 1.0";

namespace {
constexpr int MSG_QUIT = 800;
constexpr int kServerGoneWaitMs = 2000;
constexpr int kServerReapWaitMs = 2000;
constexpr int kServerStartWaitMs = 3000;
constexpr int kHandshakeConnectMs = 500;

struct SoundFile {
    int number;
    const char* file;
};
// The numbers are the ids under which LoadSound registers the effects.
const SoundFile kSounds[] = {
    {2, "data/sound/pick1.wav"},   {3, "data/sound/pick2.wav"}, {4, "data/sound/pick3.wav"},
    {5, "data/sound/drop1.wav"},   {6, "data/sound/drop2.wav"}, {7, "data/sound/drop3.wav"},
    {8, "data/sound/melange.wav"}, {9, "data/sound/clic.wav"},
};

// QUIT to a server listening on this machine, its answer read, then one more
// connection, which wakes its accept loop so that it sees its stop flag.
// False when no server answered the first connection.
bool AskServerToQuit() {
    // A server on this machine answers a connection at once; short waits
    // keep a listener that never takes connections from holding the start.
    if (!CNetwork::Connect("", kHandshakeConnectMs)) return false;
    // Closing is announced before QUIT goes out, and the answer is read before the connection is
    // dropped. A missing answer does no harm, since deleting null does nothing.
    CNetwork::BeginClosing();
    CNetwork::Send(new CNetMessage(MSG_QUIT, 0));
    delete CNetwork::Receive();
    CNetwork::Disconnect();
    if (CNetwork::Connect("", kHandshakeConnectMs)) CNetwork::Disconnect();
    return true;
}

// True once nothing accepts on the server port any more, so that a new
// server can bind it; gives up after timeoutMs.
bool WaitForPortFree(int timeoutMs) {
    // With 2000 ms this makes up to 41 probes, at 0, 50, ... 2000. Only the sleeps are counted, so
    // slow probes lengthen the real wait.
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        // A listener that takes no connections fills its queue: a probe
        // that cannot connect in time counts as the end of the wait too.
        PlatformSocket probe = PlatformConnectLocalServer(SERVER_PORT, 200);
        if (probe == kInvalidSocket) return true;
        PlatformCloseSocket(probe);
        SDL_Delay(50);
    }
    return false;
}
} // namespace

CClient::CClient() {
    LoadSettingsAndRun();
}

// started stays false and ownsRenderer is false, so Exit neither contacts a server nor releases
// the video mode. sound, console and mouse stay null.
CClient::CClient(CClientRenderer* openRenderer) : renderer(openRenderer), ownsRenderer(false) {
    ClientSettings settings;
    LoadClientSettings(settings, true);
    // An open renderer decides the size; the settings serve when there is none.
    width = renderer ? renderer->width : settings.width;
    height = renderer ? renderer->height : settings.height;
    std::snprintf(language, sizeof language, "%s", settings.language);
    soundOn = settings.soundOn;
    musicOn = settings.musicOn;
    game = new CGame(renderer);
    game->SetSpeedCard(settings.speedCard);
    game->SetShowBestMove(settings.showBestMove);
    CEventManager::Init(this);
    InitDialogs(this);
    InitDialogTextures();
}

CClient::~CClient() {
    // Also runs after a failed video start, so Exit has to cope with members that were never
    // created.
    Exit();
}

void CClient::Stop() {
    running = false;
}

void CClient::ApplyTableStates() {
    // Pairs of state number and value, sent in this order; state 4 is given 1 and then 5.
    const int states[][2] = {{1, 1}, {4, 1}, {4, 5}, {5, 1}, {14, 1}, {6, 1}, {10, 1}, {15, 1}, {16, 51}};
    for (const auto& state : states)
        renderer->SetState(state[0], state[1]);
    renderer->EnableLight(0);
}

void CClient::SetTableLights() {
    renderer->SetAmbient(0.8f, 0.8f, 0.8f);
    renderer->SetPointLight(0, 500.0f, -100.0f, 500.0f, 1.0f, 1.0f, 1.0f, 0.001f, 10000.0f);
}

// The order matters: texts before dialogs, video before anything that loads textures, and card
// language and back before the game's textures. It returns only when the main loop ends, or early
// if no video mode opens.
void CClient::LoadSettingsAndRun() {
    running = true;
    ClientSettings settings;
    LoadClientSettings(settings, g_Windowed != 0);
    width = settings.width;
    height = settings.height;
    std::snprintf(language, sizeof language, "%s", settings.language);
    g_TextTable.Load(language);
    fullScreen = settings.fullScreen;
    soundOn = settings.soundOn;
    musicOn = settings.musicOn;

    renderer = new CClientRenderer;
    // On failure started stays false, which is how the caller learns that nothing ran.
    if (renderer->InitVideo(width, height, fullScreen != 0) < 0) return;
    // The mouse before the keyboard: every event reaches it first.
    mouse = new CMouse(this, renderer);
    // The mode opened may differ from the settings' one.
    width = renderer->width;
    height = renderer->height;

    renderer->SetState(7, 8);
    SetUpVector(0.0f, 1.0f, 0.0f);
    renderer->focal = float(renderer->width);
    renderer->SetViewport();
    ApplyTableStates();

    renderer->SetState(1, 1);
    InitLogo(renderer);
    // The logo is animated here in a loop of its own; the main loop does not run yet.
    while (!DrawLogoFrame()) {
    }
    FreeLogo();

    // View and states are set up again after the logo, now with the near and far planes of the
    // table scene.
    SetUpVector(0.0f, 1.0f, 0.0f);
    renderer->nearPlane = 100.0f;
    renderer->farPlane = 10000.0f;
    renderer->focal = float(renderer->width);
    renderer->SetViewport();
    ApplyTableStates();
    SetTableLights();

    game = new CGame(renderer);
    game->backCard = settings.backCard;
    {
        // The configured back is opened just to see whether it exists; a missing file falls back
        // to BackCard.png before LoadTextures uses the name.
        std::string backPath = "data/cards/back/" + game->backCard;
        FILE* back = PlatformOpen(backPath.c_str(), "rb");
        if (back)
            std::fclose(back);
        else
            game->backCard = "BackCard.png";
    }

    // CCard builds its picture folder from these two globals, so they must be filled before the
    // first card is made.
    std::snprintf(g_CardLanguage, sizeof g_CardLanguage, "%s", CardLanguageFor(language));
    std::snprintf(g_TarotSet, sizeof g_TarotSet, "%s", settings.tarotSet);
    game->LoadTextures();
    game->SetSpeedCard(settings.speedCard);
    game->SetShowBestMove(settings.showBestMove);

    CMoveManager::Init();
    CEventManager::Init(this);
    InitDialogs(this);
    InitDialogTextures();
    SDL_EnableUNICODE(1);

    sound = CSoundManager::GetInstance();
    if (sound && sound->Init(44100, 4096, 4)) {
        sound->SetMusicFile("data/sound/musicmenu.zik", 0);
        sound->SetMusicFile("data/sound/musicjeu1.zik", 1);
        for (const SoundFile& effect : kSounds)
            sound->LoadSound(effect.file, effect.number);
    }
    // An instance whose Init failed still gets its volumes, but no files.
    if (sound) {
        sound->SetMusicVolume(musicOn ? 127 : 0);
        sound->SetSoundVolume(soundOn ? 127 : 0);
    }

    LaunchLocalServer();
    // Set even if the server did not start, so that Exit still asks any server on this machine to
    // quit.
    started = true;
    ShowDialog(new CMaindialog(g_TextTable.GetText(0)));
    mouse->LoadCursor();

    // The mesh finds its textures through the global directory, which is set back right after for
    // the loads that follow.
    SetTextureDirectory("data\\mesh\\table\\");
    CObjectMesh* scene = CreateObjectMesh(renderer, "data\\mesh\\table\\scenebar.3d");
    SetTextureDirectory("data\\textures\\");
    scene->Translate(-210.0f, -250.0f, -110.0f);
    game->AddObject(scene);

    g_PlayerRenderer = renderer;
    InitPlayerTextures(language);
    InitTexturesCards(renderer);
    g_ContainerRenderer = renderer;
    InitContainerTextures();

    font.OpenFont("data/fonts/zadudi.ttf", 15);
    font.SetColor(0.0f, 0.0f, 0.0f);
    font.SetSecondColor(1.0f, 1.0f, 1.0f);
    font.Init(renderer);
    for (int i = 0; i < 3; ++i)
        menuTextIds[i] = font.RenderText(g_TextTable.GetText(5 + i), -1);
    font.UploadTextures(-1);

    console = new CConsole(renderer, 8);
    // The pointer is not kept: like the mouse, the keyboard belongs to the input list and goes
    // with ReleaseInput.
    new CKeyboard;

    if (sound) sound->PlayMusic(0);
    Run();
}

void CClient::Run() {
    uint32_t last = ClientTicks();
    while (running) {
        uint32_t now = ClientTicks();
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32.
        uint32_t dt = now - last;
        last = now;
        // The shader clock gains 0.2 per millisecond, 3.2 for a pass of 16 ms.
        g_ShaderTime += float(dt) * 0.01f * 20.0f;

        UpdateInput(this);
        // Input and events can both close dialogs, so the removed ones are deleted after each
        // step, when no handler of theirs is still running.
        DeleteRemovedDialogs();
        if (!CEventManager::Update()) running = false;
        DeleteRemovedDialogs();
        // A Stop during input or events ends the loop here, before moves and drawing.
        if (!running) break;
        CMoveManager::Update();
        if (sound) sound->Update();

        // When no frame can be drawn the pass stops here, but input, events and moves have already
        // been served.
        if (!renderer->BeginFrame()) continue;
        game->Render();
        console->Draw();
        if (currentDialog) {
            // Earlier drawing can leave state 6 at 0, as the best move marker does, so it is set
            // before each dialog.
            renderer->SetState(6, 1);
            currentDialog->Draw();
            // The table turns slowly behind the menus.
            if (!game->active) renderer->GetCamera()->Rotate(float(dt) * 0.01f * 0.05f);
        }
        if (gameDialog) {
            renderer->SetState(6, 1);
            gameDialog->Draw();
        }
        // Drawn last so that it lies above both dialogs.
        mouse->DrawCursor();
        renderer->EndFrame();
    }
}

// Tears down in dependency order: the game connection first, because StopLocalServer needs
// CNetwork for its own, and the renderer after everything that holds textures or buffers.
void CClient::Exit() {
    CNetwork::Disconnect();
    CMoveManager::Release();
    CEventManager::Release();
    if (started) StopLocalServer();
    if (sound) {
        sound->Close();
        CSoundManager::DestroyInstance();
        sound = nullptr;
    }
    font.FreeAll();
    ReleaseInput();
    // Killing only queues the dialogs; DeleteRemovedDialogs destroys them while their textures,
    // the game and the renderer still exist.
    KillAllDialog();
    KillGameDialog();
    DeleteRemovedDialogs();
    FreeDialogTextures();
    FreePlayerTextures();
    FreeContainerTextures();
    ReleaseShowCardMesh();
    InitDialogs(nullptr);
    delete console;
    console = nullptr;
    delete game;
    game = nullptr;
    if (renderer && ownsRenderer) {
        renderer->ReleaseVideo();
        delete renderer;
    }
    renderer = nullptr;
    // Checked after the dialogs are gone, when no component should be left; a nonzero count is
    // logged.
    if (g_NbComponent != 0) Log("*** error : nb component != 0 !!!\n");
    Log("end.\n");
    CloseLog();
    // Gives the screen its own mode back after full screen.
    if (ownsRenderer) SDL_Quit();
}

// A server left from an earlier run is told to quit first, so that the new one can bind the port.
// The start is attempted even if the port wait times out. Returns 1 on success, 0 on failure.
int CClient::LaunchLocalServer() {
    if (AskServerToQuit()) WaitForPortFree(kServerGoneWaitMs);
    SDL_Delay(400);
    // Cleared before the attempt, so that a failed start leaves StopLocalServer nothing to reap.
    serverLaunched = false;
    serverPid = PlatformStartProcess("./server", START_TOKEN);
    if (serverPid <= 0) {
        Log("Cannot create server process !\n");
        return 0;
    }
    serverLaunched = true;
    return 1;
}

void CClient::StopLocalServer() {
    // Asks whichever server is listening, including one this client did not start; the waiting
    // below is for our own process only.
    bool asked = AskServerToQuit();
    if (!serverLaunched) return;
    // A player who quits at once may be faster than our server's start:
    // it is asked again once it listens, unless it has ended meanwhile.
    for (int waited = 0; !asked && waited < kServerStartWaitMs; waited += 50) {
        // A result other than -1 means the process has ended and been collected, so there is
        // nothing left to ask.
        if (PlatformWaitProcess(serverPid, 0) != -1) return;
        SDL_Delay(50);
        asked = AskServerToQuit();
    }
    // Our own server is reaped, so that none outlives the client.
    PlatformWaitProcess(serverPid, kServerReapWaitMs);
}

// The dialog shown so far is kept, not closed. With a menu open, showing options stacks the menu,
// and CloseDialog brings it back.
void CClient::ShowDialog(CDialog* dialog) {
    if (currentDialog) dialogStack.push_back(currentDialog);
    currentDialog = dialog;
}

// The dialog leaves its slot at once and is deleted once the event being
// handled has returned.
void CClient::RemoveDialog(CDialog* dialog) {
    // Accepts null, so callers need not test their slot. They must clear or refill the slot
    // themselves: a dialog queued twice would be deleted twice.
    if (!dialog) return;
    dialog->Detach();
    removedDialogs.push_back(dialog);
}

CDialog* CClient::MouseDialog() {
    if (gameDialog && !IsGameActive()) return gameDialog;
    return currentDialog ? currentDialog : gameDialog;
}

void CClient::CloseDialog() {
    RemoveDialog(currentDialog);
    if (!dialogStack.empty()) {
        currentDialog = dialogStack.back();
        dialogStack.pop_back();
    } else {
        currentDialog = nullptr;
    }
}

// Empties the stack and the current slot; the game dialog is separate and stays.
void CClient::KillAllDialog() {
    for (CDialog* dialog : dialogStack)
        RemoveDialog(dialog);
    dialogStack.clear();
    RemoveDialog(currentDialog);
    currentDialog = nullptr;
}

// The new dialog must not be the one already in the slot, since that one is queued for deletion
// first.
void CClient::SetGameDialog(CDialog* dialog) {
    KillGameDialog();
    gameDialog = dialog;
}

void CClient::KillGameDialog() {
    RemoveDialog(gameDialog);
    gameDialog = nullptr;
}

void CClient::DropGameDialogWithoutAnswer() {
    if (gameDialog && !ServerDialogHasAnswer(gameDialog)) KillGameDialog();
}

void CClient::DeleteRemovedDialogs() {
    // A dialog's destructor may remove further dialogs.
    while (!removedDialogs.empty()) {
        // The queue is swapped out before deleting because a destructor that calls RemoveDialog
        // would grow the vector being walked. The outer loop then takes what was added.
        std::vector<CDialog*> batch;
        batch.swap(removedDialogs);
        for (CDialog* dialog : batch)
            delete dialog;
    }
}

// Opens the new mode, or the old one again if that fails, then restores what the startup set on
// the renderer: viewport, planes, focal length, states and lights. fullScreen changes only on
// success.
void CClient::ChangeVideoMode(int newWidth, int newHeight, int newFullScreen) {
    int oldWidth = renderer->width, oldHeight = renderer->height;
    int opened = newFullScreen ? renderer->InitFullscreen(newWidth, newHeight, 3)
                               : renderer->InitWindowed(newWidth, newHeight, 3);
    // A mode the screen refuses leaves the player the one that worked.
    if (!opened) {
        if (fullScreen)
            renderer->InitFullscreen(oldWidth, oldHeight, 3);
        else
            renderer->InitWindowed(oldWidth, oldHeight, 3);
    } else {
        fullScreen = newFullScreen;
    }
    // The client draws its own cursor, so the system one is hidden again after the mode is
    // reopened.
    SDL_ShowCursor(SDL_DISABLE);
    // The size is read back from the renderer, as the mode opened may differ from the one asked
    // for.
    width = renderer->width;
    height = renderer->height;
    g_ScreenHeight = renderer->height;
    renderer->SetViewport();
    renderer->nearPlane = 100.0f;
    renderer->farPlane = 10000.0f;
    renderer->focal = float(renderer->width);
    ApplyTableStates();
    renderer->SetState(7, 16);
    SetTableLights();
    SetTextureDirectory("data\\textures\\");
    // The camera returns to its fixed viewpoint, which drops the slow turn made behind the menus.
    renderer->GetCamera()->SetEye(0, 500, 2000);
    renderer->GetCamera()->SetTarget(0, 0, 0);
    if (game) game->RescaleTexts();
    // Every dialog is drawn at the new scale: the current one and the
    // server's too, not only those waiting under it.
    for (CDialog* dialog : dialogStack)
        dialog->Rescale();
    if (currentDialog) currentDialog->Rescale();
    if (gameDialog) gameDialog->Rescale();
}

// Writes size, sound and music only; the full screen flag and the language are not saved here.
void CClient::SaveConfig() {
    // Sixteen bytes hold any 32-bit int: -2147483648 takes 11 characters and the terminator.
    char value[16];
    const char* config = ConfigPath();
    std::snprintf(value, sizeof value, "%d", width);
    PlatformWriteProfileString("Game", "Width", value, config);
    std::snprintf(value, sizeof value, "%d", height);
    PlatformWriteProfileString("Game", "Height", value, config);
    std::snprintf(value, sizeof value, "%d", soundOn);
    PlatformWriteProfileString("Game", "Sound", value, config);
    std::snprintf(value, sizeof value, "%d", musicOn);
    PlatformWriteProfileString("Game", "Music", value, config);
}
