// The keyboard's local events, the chat console and the dispatcher's rows
// that talk to the server or the console. What the client sends is read by a
// listener of the test on the server port.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Console.h"
#include "app/EventManager.h"
#include "app/Input.h"
#include "app/Network.h"
#include "app/Ticks.h"
#include "d3d8/D3D8Layer.h"
#include "engine/Renderer.h"
#include "os/Socket.h"
#include "tools/testclient/WireClient.h"
#include "ServerPeer.h"

namespace {
// SDL events are fed by hand to CKeyboard or CConsole, and the results are read from the event
// queue, the console's own state or a socket. Time comes from this counter, which the tests move
// forward themselves, so timeouts and queue delays cost no waiting. One fixture records posted
// codes in place of acting on them; the other owns a console without a renderer. Both install the
// fake clock before the event manager starts and remove it after its release. Tests that expect
// network traffic need their peer ready before the first send.
uint32_t now = 100000;
uint32_t FakeTicks() {
    return now;
}

// The codes the dispatcher was offered, in order.
std::vector<int> posted;
// Given to Init as the dispatcher, it notes a code without carrying out its action, so a key test
// triggers no menu or capture.
int Record(CNetMessage* message) {
    posted.push_back(message->GetType());
    return 0;
}

// Runs every queued message through the dispatcher given to Init.
void Drain() {
    // The cap of 100 rounds ends the loop even if the queue never empties.
    for (int i = 0; i < 100 && CEventManager::QueuedCount() > 0; ++i) {
        // The step grows with the backlog and is taken before Update looks at the clock: 20 ms for
        // one queued message, 40 ms for three.
        now += 10 * (CEventManager::QueuedCount() + 1);
        CEventManager::Update();
    }
}

// Without a third argument the event carries character 0, so it names a key but types nothing.
SDL_Event Key(Uint8 type, int sym, Uint16 unicode = 0) {
    SDL_Event event = {};
    event.type = type;
    event.key.keysym.sym = SDLKey(sym);
    event.key.keysym.unicode = unicode;
    return event;
}

using Peer = ServerPeer;

class ClientInput : public testing::Test {
  protected:
    // One Update runs a second later and posted is cleared after it, so anything dispatched during
    // start-up stays out of a test's expected codes.
    void SetUp() override {
        SetClientTickSource(FakeTicks);
        CEventManager::Init(nullptr, Record);
        now += 1000;
        CEventManager::Update();
        posted.clear();
    }
    void TearDown() override {
        CEventManager::Release();
        SetClientTickSource(nullptr);
    }
};

// The console gets no renderer, so these tests judge its text and visibility but no pixels.
class Console : public testing::Test {
  protected:
    void SetUp() override {
        SetClientTickSource(FakeTicks);
        CEventManager::Init(nullptr);
        console = std::make_unique<CConsole>(nullptr, 8);
    }
    // The console goes first, while the event manager and the fake clock are still in place.
    void TearDown() override {
        console.reset();
        CEventManager::Release();
        SetClientTickSource(nullptr);
    }
    // The cast through unsigned char matters where char is signed: 0xE9 would otherwise widen to
    // 0xFFE9 and no longer be the high character under test.
    void Type(const std::string& text) {
        for (char c : text) {
            SDL_Event down = Key(SDL_KEYDOWN, SDLK_a, Uint16(static_cast<unsigned char>(c)));
            console->HandleKey(&down);
        }
    }
    // Below 128 the key symbol doubles as its character, as with Return (13) or Escape (27); a
    // larger symbol sends character 0.
    void Press(int sym) {
        SDL_Event down = Key(SDL_KEYDOWN, sym, Uint16(sym < 128 ? sym : 0));
        console->HandleKey(&down);
    }
    std::unique_ptr<CConsole> console;
};
} // namespace

TEST_F(ClientInput, KeysPostTheirLocalEvents) {
    // Escape's 800 depends on Escape being down when some key is released, not on which key that
    // is. With Escape held, releasing "a" gives one 800 and releasing Escape gives another, while
    // an Escape release without a press gives none.
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<int> codes;
    } cases[] = {
        {"an Escape tap", {Key(SDL_KEYDOWN, SDLK_ESCAPE), Key(SDL_KEYUP, SDLK_ESCAPE)}, {800}},
        {"Escape held while another key is released, then released",
         {Key(SDL_KEYDOWN, SDLK_ESCAPE), Key(SDL_KEYDOWN, SDLK_a), Key(SDL_KEYUP, SDLK_a),
          Key(SDL_KEYUP, SDLK_ESCAPE)},
         {800, 800}},
        {"F1", {Key(SDL_KEYDOWN, SDLK_F1), Key(SDL_KEYUP, SDLK_F1)}, {9006}},
        {"F10", {Key(SDL_KEYDOWN, SDLK_F10), Key(SDL_KEYUP, SDLK_F10)}, {12345}},
        {"F1 released while Escape is held", {Key(SDL_KEYDOWN, SDLK_ESCAPE), Key(SDL_KEYUP, SDLK_F1)}, {9006, 800}},
        {"a letter", {Key(SDL_KEYDOWN, SDLK_a), Key(SDL_KEYUP, SDLK_a)}, {}},
        {"a release without its press", {Key(SDL_KEYUP, SDLK_ESCAPE)}, {}},
    };
    for (const Case& c : cases) {
        // A fresh keyboard for each case keeps held keys apart: the case that releases F1 under
        // Escape ends with Escape still down.
        CKeyboard* keyboard = new CKeyboard;
        // The constructor enters the keyboard in g_InputList by itself; ReleaseInput empties that
        // list, so the test does not delete the keyboard.
        ASSERT_EQ(g_InputList.back(), keyboard);
        for (const SDL_Event& event : c.events)
            keyboard->HandleEvent(&event);
        // HandleEvent only queues its codes; they reach posted when Drain runs the queue.
        Drain();
        EXPECT_EQ(posted, c.codes) << c.name;
        posted.clear();
        ReleaseInput();
        EXPECT_TRUE(g_InputList.empty());
    }
}

TEST_F(Console, KeepsTheTenNewestLinesNewestFirst) {
    for (int i = 0; i < 12; ++i)
        console->Print(("line " + std::to_string(i)).c_str());
    ASSERT_EQ(console->Lines().size(), 10u);
    EXPECT_EQ(console->Lines().front(), "line 11");
    EXPECT_EQ(console->Lines().back(), "line 2");
}

TEST_F(Console, ShowsFromALineOrAKeyUntilFiveSecondsAfter) {
    // The steps build on one another, and each advance comes before its action. The limit is
    // inclusive: 5000 ms after the line the console still shows, one more millisecond hides it,
    // and a key starts the count again.
    struct Step {
        const char* what;
        uint32_t advance;
        bool shown;
    } steps[] = {
        {"nothing yet", 0, false},   {"a line", 0, true},     {"5000 ms after it", 5000, true},
        {"5001 ms after it", 1, false}, {"a key", 0, true}, {"5001 ms after the key", 5001, false},
    };
    for (const Step& s : steps) {
        now += s.advance;
        if (std::string(s.what) == "a line") console->Print("hello");
        if (std::string(s.what) == "a key") Type("x");
        console->Draw();
        EXPECT_EQ(console->IsShown(), s.shown) << s.what;
    }
    // The typed text outlives the hidden console.
    EXPECT_STREQ(console->InputText(), "x");
}

TEST_F(Console, TheInputLineKeepsPrintableCharactersUpToSixtyFour) {
    // Of seventy characters the last six are dropped. A bar becomes a slash, 0x01 and 0xE9 vanish,
    // and 0x7F is kept. The literals are split before "b" because a hex escape swallows every hex
    // digit after it, and b is one.
    struct Case {
        const char* name;
        std::string typed;
        std::string kept;
    } cases[] = {
        {"seventy characters", std::string(70, 'k'), std::string(64, 'k')},
        {"a bar", "a|b", "a/b"},
        {"control and high characters", std::string("a\x01\x7f\xe9") + "b", "a\x7f" "b"},
    };
    for (const Case& c : cases) {
        // Escape empties the text and hides the input line, so no case starts with the characters
        // of the one before.
        Press(SDLK_ESCAPE);
        EXPECT_FALSE(console->InputVisible()) << c.name;
        Type(c.typed);
        EXPECT_EQ(console->InputText(), c.kept) << c.name;
        EXPECT_TRUE(console->InputVisible()) << c.name;
    }
    // A backspace that empties the text leaves "message : " alone on show.
    Press(SDLK_ESCAPE);
    Type("z");
    Press(SDLK_BACKSPACE);
    EXPECT_STREQ(console->InputText(), "");
    EXPECT_TRUE(console->InputVisible());
    // Only key downs type.
    SDL_Event up = Key(SDL_KEYUP, SDLK_a, 'q');
    console->HandleKey(&up);
    EXPECT_STREQ(console->InputText(), "");
}

TEST_F(Console, EnterSendsTheTypedLineAsAChatMessage) {
    Peer peer;
    ASSERT_TRUE(peer.Ready());
    // Enter on an empty line sends nothing but still closes the input. The bar is already a slash
    // when the text leaves.
    struct Case {
        std::string typed;
        bool sent;
        std::string text;
    } cases[] = {
        {"", false, ""},
        {"salut", true, "salut"},
        {"a|b", true, "a/b"},
    };
    for (const Case& c : cases) {
        Type(c.typed);
        Press(SDLK_RETURN);
        EXPECT_STREQ(console->InputText(), "") << c.typed;
        EXPECT_FALSE(console->InputVisible()) << c.typed;
        WireMessage message;
        // Silence can only be shown by waiting, so the cases that expect none get the long limit
        // and the silent case a short one.
        bool got = peer.wire.Receive(message, c.sent ? 2000 : 200);
        EXPECT_EQ(got, c.sent) << c.typed;
        if (!got) continue;
        EXPECT_EQ(message.type, MSG_MESSAGE);
        // An outgoing chat line has two parameters, kind 0 and the text. The sender's name appears
        // only in the incoming form, between those two.
        ASSERT_EQ(message.params.size(), 2u) << c.typed;
        EXPECT_EQ(message.Int(0), 0);
        EXPECT_EQ(message.Text(1), c.text);
    }
}

TEST_F(Console, TheDispatcherPrintsMessagesOfEveryKind) {
    // Kind 0 prints name, "> " and text; the other kinds used here print "> " and text. Absent
    // parameters count as empty, which yields "> " when there are none. The long notice is cut so
    // that the whole line has 2 + 509 = 511 characters.
    struct Case {
        const char* name;
        std::vector<std::string> params;
        std::string line;
    } cases[] = {
        {"a chat line", {"0", "Anne", "bonjour"}, "Anne> bonjour"},
        {"a notice", {"1", "Nouvelle manche"}, "> Nouvelle manche"},
        {"a chat line without its text", {"0", "Anne"}, "Anne> "},
        {"no parameter at all", {}, "> "},
        {"a notice longer than a line", {"2", std::string(600, 'n')}, "> " + std::string(509, 'n')},
    };
    for (const Case& c : cases) {
        CNetMessage message;
        message.SetType(MSG_MESSAGE);
        for (const std::string& p : c.params)
            message.AddParam(p.c_str());
        // ExecuteEvent is not handed the console, yet its output lands there, so the fixture's
        // console has to be alive during the call.
        EXPECT_EQ(CEventManager::ExecuteEvent(&message), 0) << c.name;
        ASSERT_FALSE(console->Lines().empty()) << c.name;
        EXPECT_EQ(console->Lines().front(), c.line) << c.name;
    }
}

TEST_F(ClientInput, RowsThatAnswerTheServer) {
    Peer peer;
    ASSERT_TRUE(peer.Ready());
    // A dialog answer that lacks its value goes out as "0", while 503 goes out with no parameters.
    struct Case {
        const char* name;
        int type;
        std::vector<std::string> params;
        int sentType;
        std::vector<std::string> sent;
    } cases[] = {
        {"the end of a move", 503, {}, 503, {}},
        {"a dialog answer", 5005, {"3"}, 5005, {"3"}},
        {"a dialog answer without its value", 5005, {}, 5005, {"0"}},
    };
    for (const Case& c : cases) {
        CNetMessage message;
        message.SetType(c.type);
        for (const std::string& p : c.params)
            message.AddParam(p.c_str());
        // The call bypasses the queue, so neither the clock nor Update is involved.
        EXPECT_EQ(CEventManager::ExecuteEvent(&message), 0) << c.name;
        WireMessage out;
        ASSERT_TRUE(peer.wire.Receive(out, 2000)) << c.name;
        EXPECT_EQ(out.type, c.sentType) << c.name;
        EXPECT_EQ(out.params, c.sent) << c.name;
    }
    // Codes the client does not act on are consumed and send nothing.
    for (int code : {9000, 201, 550, 0, -1, 70000}) {
        CNetMessage message;
        message.SetType(code);
        EXPECT_EQ(CEventManager::ExecuteEvent(&message), 0) << code;
    }
    // One wait covers all six codes, since a message sent for an earlier one would still be in the
    // stream.
    WireMessage out;
    EXPECT_FALSE(peer.wire.Receive(out, 200));
}

TEST_F(ClientInput, EndGameLeavesTheGameWithExitAndTheProgramGoesOn) {
    Peer peer;
    ASSERT_TRUE(peer.Ready());
    // The fixture's recorder is replaced by the real dispatcher, as this test needs the message
    // acted on.
    CEventManager::Init(nullptr, CEventManager::ExecuteEvent);
    CEventManager::PostEvent(new CNetMessage(MSG_END_GAME, 0));
    now += 20;
    // A result of 1 means the program keeps running, although the game has been left.
    EXPECT_EQ(CEventManager::Update(), 1);
    WireMessage out;
    ASSERT_TRUE(peer.wire.Receive(out, 2000));
    EXPECT_EQ(out.type, MSG_EXIT);
    EXPECT_TRUE(peer.wire.WaitClosed(2000));
    EXPECT_FALSE(CNetwork::IsConnected());
    // Leaving on purpose must not be taken for a broken connection, so the lost flag stays clear
    // after the socket has closed.
    EXPECT_FALSE(CNetwork::IsConnectionLost());
    now += 20;
    EXPECT_EQ(CEventManager::Update(), 1);
}

TEST(Screenshot, EachCaptureTakesTheNextNumber) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/melvorn-capture-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char here[4096];
    // Captures are written relative to the working directory, so the old one is kept and restored
    // before the folder is removed.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    mkdir("captures", 0755);
    // SDL picks its video driver during SDL_Init, so the variable has to be set before it.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    D3D8UseRecordingBackEnd();
    // Cleared first, so the later check proves that this renderer made itself the default one.
    gDefaultRenderer = nullptr;
    CRenderer renderer;
    ASSERT_TRUE(renderer.InitWindowed(64, 48, 3));
    ASSERT_EQ(gDefaultRenderer, &renderer);
    g_CaptureCounter = 0;
    CNetMessage shot;
    shot.SetType(MSG_SCREENSHOT);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(CEventManager::ExecuteEvent(&shot), 0);
    EXPECT_EQ(g_CaptureCounter, 2);
    struct stat info;
    // The two digits come from g_CaptureCounter and the four after ".png" from the engine. With
    // the counter put back to 0, capture_00.png0000.png already exists and the next file ends in
    // 0001.
    for (const char* name : {"captures/capture_00.png0000.png", "captures/capture_01.png0000.png"}) {
        EXPECT_EQ(stat(name, &info), 0) << name;
        EXPECT_GT(info.st_size, 0) << name;
    }
    // A second capture of the same number takes the engine's next free one.
    g_CaptureCounter = 0;
    EXPECT_EQ(CEventManager::ExecuteEvent(&shot), 0);
    EXPECT_EQ(stat("captures/capture_00.png0001.png", &info), 0);
    renderer.ReleaseVideo();
    SDL_Quit();
    ASSERT_EQ(chdir(here), 0);
    std::system((std::string("rm -rf ") + folder).c_str());
}
