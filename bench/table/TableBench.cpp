// table_bench [--window]: run from the runtime folder.
//
// Without --window, on the layer's recording back end: the CPU time of a
// table frame with a whole Belote deal (32 cards in four hands, the bases,
// the texts) as a ratio to a frame of the bare table scene, and the time of
// PickCard and PickContainer as a fraction of a 60 Hz frame.
// With --window, through OpenGL in the display's window (Xvfb and llvmpipe
// in the project's runs): frames per second of the deal beside the bare
// scene, at 800 x 600.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Camera.h"
#include "app/Card.h"
#include "app/ClientRenderer.h"
#include "app/Container.h"
#include "app/EventManager.h"
#include "app/Game.h"
#include "app/Move.h"
#include "app/Player.h"
#include "app/SceneObject.h"
#include "app/TableEvents.h"
#include "d3d8/D3D8Layer.h"

namespace {
using Clock = std::chrono::steady_clock;

void Row(int type, std::initializer_list<const char*> params) {
    CNetMessage m;
    m.SetType(type);
    for (const char* p : params)
        m.AddParam(p);
    int result;
    ExecuteTableEvent(&m, &result);
}

// The Belote table: its containers, the seat's camera, 32 cards in the four
// hands (the first face up), and the score texts.
void Deal() {
    const char* containers[][9] = {
        {"3", "-1", "200", "0", "-175", "0", "0", "0", "0"}, {"1", "0", "200", "0", "-475", "0", "0", "0", "1"},
        {"1", "1", "500", "0", "-175", "0", "90", "0", "1"}, {"1", "2", "200", "0", "125", "0", "180", "0", "1"},
        {"1", "3", "-100", "0", "-175", "0", "270", "0", "1"}, {"4", "-1", "150", "1", "-200", "0", "0", "0", "0"},
        {"3", "-1", "290", "0", "-175", "0", "0", "0", "0"},  {"3", "0", "420", "0", "-400", "0", "0", "0", "1"},
        {"3", "1", "420", "0", "50", "0", "0", "0", "1"}};
    for (const auto& c : containers)
        Row(420, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]});
    Row(421, {"Sud", "200", "500", "-975", "200", "0", "-175", "0", "1"});
    const char* faces[] = {"coeur_7.png", "coeur_8.png", "coeur_9.png", "coeur_10.png",
                           "coeur_valet.png", "coeur_dame.png", "coeur_roi.png", "coeur_as.png"};
    for (int i = 0; i < 32; ++i) {
        std::string container = std::to_string(1 + i / 8), number = std::to_string(i);
        Row(422, {container.c_str(), number.c_str(), "0", "0", faces[i % 8], "classic", i < 8 ? "1" : "0"});
    }
    Row(6000, {"1", "10", "10", "Atout : Pique"});
    Row(6000, {"2", "10", "34", "Preneur : Sud"});
    Row(6000, {"3", "10", "58", "Nous : 0"});
    Row(6000, {"4", "10", "82", "Eux : 0"});
}

double FrameMs(CClientRenderer* renderer, CGame* game, int frames) {
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        if (!renderer->BeginFrame()) continue;
        game->Render();
        renderer->EndFrame();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}
} // namespace

int main(int argc, char** argv) {
    bool window = argc > 1 && std::strcmp(argv[1], "--window") == 0;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!window) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        D3D8UseRecordingBackEnd();
    }
    CClientRenderer* renderer = new CClientRenderer;
    if (renderer->InitVideo(800, 600, false) != 1) {
        std::fprintf(stderr, "table_bench: no video mode\n");
        return 1;
    }
    SetUpVector(0.0f, 1.0f, 0.0f);
    CGame* game = new CGame(renderer);
    game->backCard = "BackCard.png";
    game->LoadTextures();
    g_PlayerRenderer = renderer;
    InitPlayerTextures("fr");
    InitTexturesCards(renderer);
    g_ContainerRenderer = renderer;
    InitContainerTextures();
    CMoveManager::Init();
    CEventManager::Init(nullptr);
    SetTextureDirectory("data\\mesh\\table\\");
    CObjectMesh* scene = CreateObjectMesh(renderer, "data\\mesh\\table\\scenebar.3d");
    SetTextureDirectory("data\\textures\\");
    if (!scene->nodes.head) {
        std::fprintf(stderr, "table_bench: run it from the runtime folder (no table scene)\n");
        return 1;
    }
    scene->Translate(-210.0f, -250.0f, -110.0f);
    game->AddObject(scene);
    game->active = 1;
    g_NbPlayer = 4;

    const int frames = window ? 200 : 2000;
    renderer->GetCamera()->SetEye(200, 500, -975);
    renderer->GetCamera()->SetTarget(200, 0, -175);
    renderer->GetCamera()->Zoom(400);
    FrameMs(renderer, game, frames / 10); // warm-up: buffers and textures made
    double bare = FrameMs(renderer, game, frames);
    Deal();
    FrameMs(renderer, game, frames / 10);
    double full = FrameMs(renderer, game, frames);
    if (window) {
        std::printf("table frames per second at 800x600: deal %.1f, bare scene %.1f, ratio %.3f (goal: 60 and 0.8)\n",
                    1000.0 / full, 1000.0 / bare, bare / full);
    } else {
        std::printf("table frame CPU on the recording back end: deal %.3f ms, bare scene %.3f ms, ratio %.2f\n", full,
                    bare, full / bare);
        const int picks = 2000;
        auto start = Clock::now();
        for (int i = 0; i < picks; ++i) {
            int x = (i * 37) % 800, y = 300 + (i * 17) % 300;
            game->PickCard(x, y);
            game->PickContainer(x, y);
        }
        double pick = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / picks;
        std::printf("PickCard + PickContainer: %.4f ms, %.4f of a 60 Hz frame (goal: at most 0.02)\n", pick,
                    pick / (1000.0 / 60.0));
    }
    game->EndGame();
    CMoveManager::Release();
    CEventManager::Release();
    FreePlayerTextures();
    FreeContainerTextures();
    ReleaseShowCardMesh();
    delete game;
    renderer->ReleaseVideo();
    delete renderer;
    SDL_Quit();
    return 0;
}
