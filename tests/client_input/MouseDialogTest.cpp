// The mouse and the dispatcher's dialog rows on a client frame of the
// recording back end: where each event goes, what the camera does, which
// clicks reach the server (read by a listener of the test on the server
// port) and which local events the corner menu posts.
#include <SDL_mixer.h>

#include <memory>

#include "../ui/UiFixture.h"
#include "app/Camera.h"
#include "app/EventManager.h"
#include "app/Game.h"
#include "app/Input.h"
#include "app/Network.h"
#include "app/Ticks.h"
#include "os/Socket.h"
#include "tools/testclient/WireClient.h"
#include "ServerPeer.h"
#include "ui/GameLink.h"
#include "ui/ScoreDialog.h"
#include "ui/ServerDialog.h"

namespace {
using ui_test::Button;
using ui_test::Motion;

// Synthetic SDL events go into CMouse, and each test watches where they come out: an open dialog,
// the camera, the event queue or the server socket. Feed passes one event and then clears away
// closed dialogs; Drain moves the fake clock until queued codes have reached posted. The outcome
// also depends on the pointer's position and on whether a table game is running, so tests set both
// before a click. The last test swaps the recorder for the real dispatcher and leaves the mouse
// out.
uint32_t now = 100000;
uint32_t FakeTicks() {
    return now;
}
std::vector<int> posted;
int Record(CNetMessage* message) {
    posted.push_back(message->GetType());
    return 0;
}

using Peer = ServerPeer;

// A sound of a few samples in the RIFF layout SDL reads.
std::string TinyWave() {
    // Each number is laid out lowest byte first whatever the host's byte order: 44100, or 0xAC44,
    // becomes 44 AC 00 00.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // 8820 bytes are 4410 samples of 16 bits, a fifth of a second at 22050 Hz, so the sound is
    // still playing when the test asks right after the click.
    std::string samples(8820, '\0');
    // The first size counts all that follows it, 36 header bytes plus the samples, here 8856. The
    // byte rate of 44100 is 22050 samples of two bytes; changing the rate or width means changing
    // these fields together.
    return "RIFF" + u32(uint32_t(36 + samples.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(22050) +
           u32(44100) + u16(2) + u16(16) + "data" + u32(uint32_t(samples.size())) + samples;
}

// The state is a mask of held buttons, not a button number: SDL_BUTTON(3) is 4 and SDL_BUTTON(2)
// is 2, so two buttons can be combined with |. The position stays fixed and only yrel carries the
// movement.
SDL_Event Drag(int buttons, int yrel) {
    SDL_Event e = Motion(400, 300);
    e.motion.state = Uint8(buttons);
    e.motion.yrel = Sint16(yrel);
    return e;
}

class Mouse : public ui_test::UiTest {
  protected:
    // The base fixture goes first because client and renderer come from it. The early Update
    // followed by a clear keeps start-up messages out of the expected codes.
    void SetUp() override {
        UiTest::SetUp();
        SetClientTickSource(FakeTicks);
        CEventManager::Init(client, Record);
        now += 1000;
        CEventManager::Update();
        posted.clear();
        mouse = new CMouse(client, renderer);
        // The rules need a table to be shown over.
        game = new CGame(renderer);
    }
    // This undoes SetUp from the end: input goes while the client and renderer it was given still
    // exist, and the game is ended before its table is deleted.
    void TearDown() override {
        ReleaseInput();
        EndTableGame();
        delete game;
        CEventManager::Release();
        SetClientTickSource(nullptr);
        UiTest::TearDown();
    }
    // Dialogs removed by the event are deleted only after the handler has returned, so none is
    // destroyed while its own code may still be running.
    void Feed(const SDL_Event& event) {
        mouse->HandleEvent(&event);
        client->DeleteRemovedDialogs();
    }
    void Drain() {
        // At most 20 rounds of 100 ms, so a queue that keeps refilling cannot hang the test.
        for (int i = 0; i < 20 && CEventManager::QueuedCount() > 0; ++i) {
            now += 100;
            CEventManager::Update();
        }
    }
    CMouse* mouse = nullptr;
    CGame* game = nullptr;
};
} // namespace

TEST_F(Mouse, AnOpenDialogTakesEveryEvent) {
    CDialog* dialog = new CDialog(1, "d", 0, 400, 300);
    auto* probe = new ui_test::Probe;
    dialog->AddComponent(probe);
    client->ShowDialog(dialog);
    // With a game running, the corner menu and the table would react to these events if the dialog
    // let them through.
    StartTableGame("1");
    CCamera* camera = renderer->GetCamera();
    camera->SetPitch(0.5f);
    const float distance = camera->GetDistance();
    // At this point a left release with no dialog open would post 9005, so an empty posted list
    // means something.
    SDL_WarpMouse(10, 40);
    const SDL_Event events[] = {Drag(SDL_BUTTON(SDL_BUTTON_RIGHT), 300), Drag(SDL_BUTTON(SDL_BUTTON_MIDDLE), 300),
                                Button(true, SDL_BUTTON_WHEELUP, 10, 40), Button(false, SDL_BUTTON_LEFT, 10, 40)};
    for (const SDL_Event& e : events)
        Feed(e);
    // One event at the probe is enough; the unchanged camera and the empty queue account for the
    // others.
    EXPECT_GE(probe->events, 1);
    EXPECT_FLOAT_EQ(camera->GetPitch(), 0.5f);
    EXPECT_FLOAT_EQ(camera->GetDistance(), distance);
    Drain();
    EXPECT_TRUE(posted.empty());
}

TEST_F(Mouse, DragsAndTheWheelStayInsideTheCameraBounds) {
    CCamera* camera = renderer->GetCamera();
    // A right drag turns the pitch by 0.002 per pixel, so 100 px take 0.9 to 0.7, and it is
    // clamped at both ends. The wheel is refused instead of clamped: 540 - 50 would be 490, below
    // 500, so the distance stays 540. A middle drag adds one unit per pixel and has no limit.
    struct Case {
        const char* name;
        float pitch, distance;
        SDL_Event event;
        float pitchAfter, distanceAfter;
    } cases[] = {
        {"a right drag of 1000 px down stops at 10 degrees", 0.5f, 1000, Drag(SDL_BUTTON(3), 1000), 0.17453294f, 1000},
        {"a right drag of 100 px down lowers by 0.2", 0.9f, 1000, Drag(SDL_BUTTON(3), 100), 0.7f, 1000},
        {"a right drag up stops at 80 degrees", 1.2f, 1000, Drag(SDL_BUTTON(3), -1000), 1.3962635f, 1000},
        {"a middle drag zooms without bounds", 0.5f, 1990, Drag(SDL_BUTTON(2), 300), 0.5f, 2290},
        {"right and middle together do nothing", 0.5f, 1000, Drag(SDL_BUTTON(2) | SDL_BUTTON(3), 300), 0.5f, 1000},
        {"the wheel up nears by 50", 0.5f, 600, Button(true, 4, 1, 1), 0.5f, 550},
        {"the wheel up stops before 500", 0.5f, 540, Button(true, 4, 1, 1), 0.5f, 540},
        {"the wheel down goes 50 farther", 0.5f, 1900, Button(true, 5, 1, 1), 0.5f, 1950},
        {"the wheel down stops before 2000", 0.5f, 1960, Button(true, 5, 1, 1), 0.5f, 1960},
    };
    for (const Case& c : cases) {
        // With the target at the origin and the eye on the z axis, the distance equals the eye's
        // z. The check below confirms that setting the pitch afterwards left it alone.
        camera->SetTarget(0, 0, 0);
        camera->SetEye(0, 0, int(c.distance));
        camera->SetPitch(c.pitch);
        ASSERT_NEAR(camera->GetDistance(), c.distance, 0.01f) << c.name;
        Feed(c.event);
        EXPECT_NEAR(camera->GetPitch(), c.pitchAfter, 1e-5f) << c.name;
        EXPECT_NEAR(camera->GetDistance(), c.distanceAfter, 0.01f) << c.name;
    }
}

TEST_F(Mouse, TheCornerMenuPostsItsEventsWithTheClickSound) {
    folder.Write("clic.wav", TinyWave());
    // The dummy driver has to be chosen before Init opens the audio device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CSoundManager* sound = CSoundManager::GetInstance();
    ASSERT_TRUE(sound->Init(22050, 512, 4));
    sound->LoadSound("clic.wav", kClickSound);
    // Going down the corner, the three boxes post 9003, 9005 and 9006 for a left click. Other
    // buttons, or a left click without a game, give neither code nor sound.
    struct Case {
        int x, y, button;
        bool active;
        std::vector<int> codes;
        bool sound;
    } cases[] = {
        {10, 10, SDL_BUTTON_LEFT, true, {9003}, true},  {10, 40, SDL_BUTTON_LEFT, true, {9005}, true},
        {99, 95, SDL_BUTTON_LEFT, true, {9006}, true},  {10, 40, SDL_BUTTON_LEFT, false, {}, false},
        {10, 40, SDL_BUTTON_RIGHT, true, {}, false},    {10, 10, SDL_BUTTON_RIGHT, true, {}, false},
        {10, 40, SDL_BUTTON_MIDDLE, true, {}, false},
    };
    for (const Case& c : cases) {
        if (c.active)
            StartTableGame("1");
        else
            EndTableGame();
        // A sound left over from the previous case would otherwise count as this one's click.
        Mix_HaltChannel(-1);
        SDL_WarpMouse(Uint16(c.x), Uint16(c.y));
        // A right click outside box 0 is a table click: the server gets it.
        Peer peer;
        ASSERT_TRUE(peer.Ready());
        Feed(Button(false, c.button, c.x, c.y));
        // The sound is checked before Drain because it starts with the click, not when the queued
        // code is dispatched.
        EXPECT_EQ(Mix_Playing(-1) > 0, c.sound) << c.x << ", " << c.y;
        Drain();
        EXPECT_EQ(posted, c.codes) << c.x << ", " << c.y;
        posted.clear();
    }
    sound->Close();
}

TEST_F(Mouse, ClicksOnTheTableGoToTheServer) {
    Peer peer;
    ASSERT_TRUE(peer.Ready());
    // The first value sent is 2 for a left click and 4 for a right one; the two -1 mean no
    // container and no card. Box 0 swallows a right click, but the spot just below it passes one
    // on to the table.
    struct Case {
        const char* name;
        int x, y, button;
        bool active;
        std::vector<std::string> sent; // empty: nothing
    } cases[] = {
        {"a left click on empty table", 400, 300, SDL_BUTTON_LEFT, true, {"2", "-1", "-1"}},
        {"a right click on empty table", 400, 300, SDL_BUTTON_RIGHT, true, {"4", "-1", "-1"}},
        {"a right click below box 0", 10, 40, SDL_BUTTON_RIGHT, true, {"4", "-1", "-1"}},
        {"a right click in box 0", 10, 10, SDL_BUTTON_RIGHT, true, {}},
        {"a left click outside a game", 400, 300, SDL_BUTTON_LEFT, false, {}},
        {"a button down", 400, 300, 0, true, {}},
    };
    for (const Case& c : cases) {
        if (c.active)
            StartTableGame("1");
        else
            EndTableGame();
        SDL_WarpMouse(Uint16(c.x), Uint16(c.y));
        // A button of 0 marks the case that feeds a press in place of a release, since only
        // releases count as clicks.
        Feed(c.button ? Button(false, c.button, c.x, c.y) : Button(true, SDL_BUTTON_LEFT, c.x, c.y));
        WireMessage out;
        const bool got = peer.wire.Receive(out, c.sent.empty() ? 150 : 2000);
        EXPECT_EQ(got, !c.sent.empty()) << c.name;
        if (!got) continue;
        EXPECT_EQ(out.type, MSG_ACTION) << c.name;
        EXPECT_EQ(out.params, c.sent) << c.name;
    }
}

TEST_F(Mouse, TheDispatcherShowsServerDialogsAndMenusOnlyWhenAllowed) {
    CEventManager::Init(client, CEventManager::ExecuteEvent);
    // Messages go straight to ExecuteEvent, so each result is visible at once without moving the
    // clock.
    auto run = [](int type, const std::vector<std::string>& params) {
        CNetMessage message;
        message.SetType(type);
        for (const std::string& p : params)
            message.AddParam(p.c_str());
        return CEventManager::ExecuteEvent(&message);
    };
    // A box of no text and two buttons.
    EXPECT_EQ(run(SHOW_DIALOG, {"1", "Question", "0", "2", "Oui", "Non"}), 0);
    auto* box = dynamic_cast<GameDialogBox*>(client->GetGameDialog());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->Labels().empty());
    ASSERT_EQ(box->Buttons().size(), 2u);

    // Menus: only in a game and without a server dialog.
    struct Case {
        // Menus and server dialogs are held separately: GetDialog must stay null while a server
        // dialog is up, even though GetGameDialog is not.
        int code;
        bool active, serverDialog, shown;
    } cases[] = {
        {800, true, false, true},   {800, false, false, false},  {800, true, true, false},
        {9005, true, false, true},  {9005, false, false, false}, {9005, true, true, false},
        {9006, true, false, true},  {9006, false, false, false}, {9006, true, true, false},
    };
    for (const Case& c : cases) {
        if (c.active)
            StartTableGame("1");
        else
            EndTableGame();
        // The dialog is raised or removed to suit the case before the code runs, and pending
        // deletions are carried out so that nothing old is mistaken for a menu.
        if (c.serverDialog && !client->GetGameDialog()) run(SHOW_DIALOG, {"1", "Q", "0", "1", "Ok"});
        if (!c.serverDialog) client->KillGameDialog();
        client->DeleteRemovedDialogs();
        EXPECT_EQ(run(c.code, {}), 0);
        EXPECT_EQ(client->GetDialog() != nullptr, c.shown) << c.code << " active " << c.active;
        client->KillAllDialog();
        client->DeleteRemovedDialogs();
    }

    // The 28 parameters of two turns, two teams and four players.
    std::vector<std::string> score = {"0", "Scores", "Fin de la manche", "2", "2", "4"};
    // Each turn adds four name and team pairs and two scores, ten values, so 6 + 2 * 10 + 2 totals
    // make 28. The totals agree with the turns: 80 + 81 = 161 and 82 + 81 = 163.
    for (int turn = 0; turn < 2; ++turn) {
        for (int player = 0; player < 4; ++player) {
            score.push_back("joueur " + std::to_string(player));
            score.push_back(std::to_string(player % 2));
        }
        score.push_back(std::to_string(80 + turn));
        score.push_back(std::to_string(82 - turn));
    }
    score.push_back("161");
    score.push_back("163");
    ASSERT_EQ(score.size(), 28u);
    // Dropping only the last total leaves 27 values. The message still counts as handled with 0,
    // but no sheet may appear.
    std::vector<std::string> cut(score.begin(), score.end() - 1);
    EXPECT_EQ(run(SHOW_SCORE, cut), 0);
    EXPECT_EQ(dynamic_cast<ScoreDialogBox*>(client->GetGameDialog()), nullptr) << "27 parameters build no sheet";
    EXPECT_EQ(run(SHOW_SCORE, score), 0);
    EXPECT_NE(dynamic_cast<ScoreDialogBox*>(client->GetGameDialog()), nullptr);
    client->KillGameDialog();
    client->DeleteRemovedDialogs();
}
