// The server's dialogs from any bytes: each line of the input is one frame
// text, framed and read back by the client's frame reader; every message is
// built into a server box and a score sheet, drawn on the recording back end,
// clicked at points taken from the input and deleted. Afterwards no widget
// and no font of them is left.
#include <unistd.h>

#include <SDL.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Client.h"
#include "app/ClientRenderer.h"
#include "app/EventManager.h"
#include "common/NetMessage.h"
#include "d3d8/D3D8Layer.h"
#include "os/Socket.h"
#include "ui/GameLink.h"
#include "ui/ScoreDialog.h"
#include "ui/ServerDialog.h"

namespace {
// Renderer and client are made once in LLVMFuzzerInitialize and shared by every input, so each run
// has to hand them back without a dialog.
CClientRenderer* renderer = nullptr;
CClient* client = nullptr;
int baseFonts = 0;

// The length goes low byte first and counts the closing zero: "10" becomes 3 0 0 0, then '1', '0',
// 0.
void Frame(std::string& wire, const std::string& text) {
    uint32_t length = uint32_t(text.size() + 1);
    for (int i = 0; i < 4; ++i)
        wire.push_back(char((length >> (8 * i)) & 0xFF));
    wire += text;
    wire.push_back('\0');
}

// Nothing here deletes the dialog directly: it is handed to the client, and the kill and delete
// calls at the end must free it, or the widget count checked after the run stays above zero.
void Feed(CDialog* dialog, const uint8_t* data, size_t size) {
    client->SetGameDialog(dialog);
    if (renderer->BeginFrame()) {
        dialog->Draw();
        renderer->EndFrame();
    }
    // Three bytes make one mouse event, sixteen at most; one or two bytes left over are ignored.
    for (size_t i = 0; i + 2 < size && i < 48; i += 3) {
        // An earlier event may have closed the dialog and had it deleted, so the client is asked
        // again and the parameter is not touched.
        if (!client->GetGameDialog()) break;
        int x = data[i] * 4 % 800, y = data[i + 1] * 3 % 600;
        SDL_Event event{};
        int kind = data[i + 2] % 3;
        event.type = kind == 0 ? SDL_MOUSEMOTION : kind == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        if (kind == 0) {
            event.motion.x = Uint16(x), event.motion.y = Uint16(y);
        } else {
            // The same byte picks kind and button: 4 gives 4 % 3 = 1, a press, of button 1 + 4 =
            // 5.
            event.button.button = Uint8(1 + data[i + 2] % 5);
            event.button.x = Uint16(x), event.button.y = Uint16(y);
        }
        if (CDialog* target = client->MouseDialog()) target->HandleEvent(event);
        client->DeleteRemovedDialogs();
    }
    client->KillGameDialog();
    client->DeleteRemovedDialogs();
    CEventManager::Clear();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/melvorn-fuzz-ui-XXXXXX";
    // The relative paths below, and the client's own, resolve in this fresh folder, so the change
    // of directory comes first.
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    std::system("mkdir -p data/fonts data/textures");
    {
        std::ifstream in(MELVORN_FUZZ_FONT, std::ios::binary);
        std::ofstream out("data/fonts/zadudi.ttf", std::ios::binary);
        out << in.rdbuf();
    }
    std::ofstream("game.ini") << "[Game]\nLang=fr\n";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
    D3D8UseRecordingBackEnd();
    D3D8GetProfile().recordCalls = false;
    renderer = new CClientRenderer;
    if (renderer->InitWindowed(800, 600, 3) != 1) std::abort();
    client = new CClient(renderer);
    StartTableGame("1");
    // Counted after the table game has started, so that fonts opened by the setup are not taken
    // for leaks.
    baseFonts = g_OpenFontCount;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string wire;
    std::string text;
    int frames = 0;
    // The extra pass at i == size ends the last line; empty input still gives one empty frame.
    for (size_t i = 0; i <= size && frames < 8; ++i) {
        if (i == size || data[i] == '\n') {
            Frame(wire, text);
            text.clear();
            ++frames;
        } else {
            text.push_back(char(data[i]));
        }
    }
    PlatformSocket pair[2];
    if (PlatformSocketPair(pair) != 0) return 0;
    PlatformSendAll(pair[1], wire.data(), int(wire.size()));
    // With the writing end closed, the read loop below ends instead of waiting for more.
    PlatformCloseSocket(pair[1]);
    std::vector<CNetMessage*> messages;
    while (CNetMessage* message = ReceiveNetMessage(pair[0]))
        messages.push_back(message);
    PlatformCloseSocket(pair[0]);
    for (CNetMessage* message : messages) {
        Feed(BuildGameDialogBox(*message), data, size);
        // The sheet is clicked from the second half of the input: of 5 bytes, the last 3.
        if (ScoreDialogBox* sheet = BuildScoreDialogBox(*message)) Feed(sheet, data + size / 2, size - size / 2);
        delete message;
    }
    if (g_NbComponent != 0 || g_OpenFontCount != baseFonts) std::abort();
    return 0;
}
