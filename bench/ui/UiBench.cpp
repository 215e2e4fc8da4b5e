// Main-thread time of the interface on the recording back end, in one run:
// - a 30-turn score sheet built from its SHOW_SCORE message and drawn once,
//   as the dispatcher and the next frame do;
// - one frame of each dialog, drawn as the main loop draws it;
// each as a fraction of a 60 Hz frame (16.7 ms; the goal is at most 0.5).
// Runs in a folder of its own with the widget font; the pictures are the
// renderer's stand-ins for missing files, which cost the same to draw.
#include <unistd.h>

#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Client.h"
#include "app/ClientRenderer.h"
#include "app/Sound.h"
#include "common/NetMessage.h"
#include "d3d8/D3D8Layer.h"
#include "ui/CreateDialog.h"
#include "ui/GameMenu.h"
#include "ui/MainMenu.h"
#include "ui/OptionsDialog.h"
#include "ui/ScoreDialog.h"
#include "ui/ServerDialog.h"

namespace {
constexpr double kFrameMs = 1000.0 / 60.0;

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

CNetMessage* ScoreMessage(int turns) {
    CNetMessage* m = new CNetMessage;
    m->SetType(SHOW_SCORE);
    for (const char* p : {"0", "Scores", "Fin de la partie"})
        m->AddParam(p);
    m->AddParamInt(turns);
    m->AddParamInt(2);
    m->AddParamInt(4);
    for (int t = 0; t < turns; ++t) {
        for (int j = 0; j < 4; ++j) {
            m->AddParam(("Joueur " + std::to_string(j)).c_str());
            m->AddParamInt(j % 2);
        }
        m->AddParamInt(80 + t);
        m->AddParamInt(82 - t);
    }
    m->AddParamInt(1000);
    m->AddParamInt(1200);
    return m;
}

void Report(const char* what, double ms) {
    std::printf("%-34s %8.3f ms  %6.3f of a 60 Hz frame%s\n", what, ms, ms / kFrameMs,
                ms / kFrameMs <= 0.5 ? "" : "  (over the goal of 0.5)");
}
} // namespace

int main() {
    char pattern[] = "/tmp/melvorn-ui-bench-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return 1;
    std::system("mkdir -p data/fonts data/textures");
    {
        std::ifstream in(MELVORN_BENCH_FONT, std::ios::binary);
        std::ofstream out("data/fonts/zadudi.ttf", std::ios::binary);
        out << in.rdbuf();
    }
    std::ofstream("game.ini") << "[Game]\nLang=fr\n";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    D3D8UseRecordingBackEnd();
    D3D8GetProfile().recordCalls = false;
    CClientRenderer* renderer = new CClientRenderer;
    if (renderer->InitWindowed(800, 600, 3) != 1) return 1;
    CClient* client = new CClient(renderer);

    std::unique_ptr<CNetMessage> score(ScoreMessage(30));
    const int sheets = 40;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < sheets; ++i) {
        client->SetGameDialog(BuildScoreDialogBox(*score));
        if (renderer->BeginFrame()) {
            client->GetGameDialog()->Draw();
            renderer->EndFrame();
        }
        client->KillGameDialog();
        client->DeleteRemovedDialogs();
    }
    Report("30-turn score sheet, built + drawn", Millis(std::chrono::steady_clock::now() - start) / sheets);

    struct Case {
        const char* name;
        std::function<CDialog*()> make;
    } cases[] = {
        {"frame: main menu", [] { return new CMaindialog("Menu principal"); }},
        {"frame: options", [] { return new COptionMenuDialog("Options"); }},
        {"frame: rules (15 rows)", [] { return new CRulesDialog("R\xE8gles", "absent"); }},
        {"frame: in-game menu", [] { return new CGameMenuDialog("Menu"); }},
        {"frame: about box", [] { return new CMsgdialog(kAboutText, "A propos", 800, 600); }},
        {"frame: server box", [] {
             std::unique_ptr<CNetMessage> m(new CNetMessage(SHOW_DIALOG, 7, "1", "Ench\xE8res", "1", "2", "Prendre ?",
                                                            "Oui", "Non"));
             return static_cast<CDialog*>(BuildGameDialogBox(*m));
         }},
        {"frame: 30-turn score sheet", [&score] { return static_cast<CDialog*>(BuildScoreDialogBox(*score)); }},
    };
    const int frames = 300;
    for (const Case& c : cases) {
        CDialog* dialog = c.make();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            if (!renderer->BeginFrame()) continue;
            renderer->SetState(6, 1);
            dialog->Draw();
            renderer->EndFrame();
        }
        Report(c.name, Millis(std::chrono::steady_clock::now() - start) / frames);
        delete dialog;
    }
    delete client;
    CSoundManager::DestroyInstance();
    renderer->ReleaseVideo();
    delete renderer;
    SDL_Quit();
    std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
    return 0;
}
