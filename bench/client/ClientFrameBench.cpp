// The client frame beside bare SDL 1.2 and SDL_ttf, under a display, one run:
//  - start-up to the first frame (settings, texts, window and renderer,
//    the table's states, sound, fonts; without the start-up logo, the
//    server's launch and its pause) beside a bare
//    OpenGL program's SDL_Init to its first swap; goal: at most 2x;
//  - frames per second of the empty main loop (one event poll, the event
//    queue's update, the frame begun and presented) beside glClear and a
//    swap; goal: at least 0.7;
//  - the atlas build of 300 texts (rendered, packed, uploaded) beside
//    SDL_ttf's rendering of the same texts alone; goal: at most 1.3x.
// Run it in a folder laid out as the runtime folder (build/run).
#include <GL/gl.h>
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ClientRenderer.h"
#include "app/EventManager.h"
#include "app/Settings.h"
#include "app/Sound.h"
#include "app/TextTable.h"
#include "app/TrueTypeFont.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
constexpr int kWidth = 800, kHeight = 600;
constexpr double kLoopSeconds = 2.0;
const char kFont[] = "data/fonts/zadudi.ttf";

double BareStartUp() {
    auto start = Clock::now();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) < 0) return -1;
    SDL_SetVideoMode(kWidth, kHeight, 0, SDL_OPENGL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapBuffers();
    glFinish();
    double t = Seconds(start);
    SDL_Quit();
    return t;
}

double BareFps() {
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    SDL_SetVideoMode(kWidth, kHeight, 0, SDL_OPENGL);
    int frames = 0;
    auto start = Clock::now();
    while (Seconds(start) < kLoopSeconds) {
        SDL_Event event;
        SDL_PollEvent(&event);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapBuffers();
        ++frames;
    }
    glFinish();
    double fps = frames / Seconds(start);
    SDL_Quit();
    return fps;
}

// The client's start-up steps up to its first frame; the loop's frames per
// second when loopSeconds is set.
double ClientStartUp(double* fps) {
    auto start = Clock::now();
    ClientSettings settings;
    LoadClientSettings(settings, true);
    CTextTable texts;
    texts.Load(settings.language);
    CClientRenderer* renderer = new CClientRenderer;
    if (renderer->InitVideo(kWidth, kHeight, false) < 0) return -1;
    // The table's state set, as the client applies it (its effects are built here).
    renderer->SetState(7, 8);
    const int states[][2] = {{1, 1}, {4, 1}, {4, 5}, {5, 1}, {14, 1}, {6, 1}, {10, 1}, {15, 1}, {16, 51}};
    for (const auto& state : states)
        renderer->SetState(state[0], state[1]);
    renderer->EnableLight(0);
    CEventManager::Init(nullptr);
    CSoundManager* sound = CSoundManager::GetInstance();
    if (sound->Init(44100, 4096, 4)) {
        const char* effects[] = {"pick1", "pick2", "pick3", "drop1", "drop2", "drop3", "melange", "clic"};
        for (int i = 0; i < 8; ++i)
            sound->LoadSound((std::string("data/sound/") + effects[i] + ".wav").c_str(), i + 2);
        sound->SetMusicFile("data/sound/musicmenu.zik", 0);
    }
    CTrueTypeFont* font = new CTrueTypeFont;
    font->OpenFont(kFont, 15);
    font->Init(renderer);
    for (int i = 5; i < 8; ++i)
        font->RenderText(texts.GetText(i), -1);
    font->UploadTextures(-1);
    sound->PlayMusic(0);
    if (renderer->BeginFrame()) renderer->EndFrame();
    renderer->device->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();
    double t = Seconds(start);

    if (fps) {
        int frames = 0;
        auto loop = Clock::now();
        while (Seconds(loop) < kLoopSeconds) {
            SDL_Event event;
            SDL_PollEvent(&event);
            CEventManager::Update();
            sound->Update();
            if (renderer->BeginFrame()) renderer->EndFrame();
            ++frames;
        }
        glFinish();
        *fps = frames / Seconds(loop);
    }
    sound->Close();
    CSoundManager::DestroyInstance();
    delete font;
    CEventManager::Release();
    renderer->ReleaseVideo();
    delete renderer;
    SDL_Quit();
    return t;
}

std::vector<std::string> Texts() {
    std::vector<std::string> out;
    const char* words[] = {"Nouvelle", "partie", "R\xE8gles", "Options", "Quitter", "Scores",
                           "\xE0",     "atout",  "Je",        "passe",   "prends",  "belote",
                           "rebelote", "dix",    "de",        "der"};
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (int w = 0; w <= i % 5; ++w)
            text += std::string(words[(i * 7 + w * 3) % 16]) + " ";
        text += std::to_string(i);
        out.push_back(text);
    }
    return out;
}

// Seconds for 300 texts: rendered by SDL_ttf alone, or placed in the atlas
// and uploaded.
double AtlasBuild(bool atlas) {
    std::vector<std::string> texts = Texts();
    CClientRenderer* renderer = new CClientRenderer;
    renderer->InitVideo(kWidth, kHeight, false);
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        CTrueTypeFont font;
        font.OpenFont(kFont, 15);
        font.Init(renderer);
        auto start = Clock::now();
        if (atlas) {
            for (const std::string& t : texts)
                font.RenderText(t.c_str(), -1);
            font.UploadTextures(-1);
        } else {
            for (const std::string& t : texts) {
                Uint16 units[256];
                size_t n = 0;
                for (; n < t.size() && n < 255; ++n)
                    units[n] = static_cast<unsigned char>(t[n]);
                units[n] = 0;
                SDL_Color white = {255, 255, 255, 0};
                SDL_FreeSurface(TTF_RenderUNICODE_Blended(font.Font(), units, white));
            }
        }
        times.push_back(Seconds(start));
    }
    renderer->ReleaseVideo();
    delete renderer;
    SDL_Quit();
    return Median(times);
}
} // namespace

int main() {
    if (!getenv("DISPLAY")) {
        std::fprintf(stderr, "client_frame_bench needs a display (Xvfb)\n");
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::vector<double> bare, client;
    for (int i = 0; i < 5; ++i) {
        bare.push_back(BareStartUp());
        client.push_back(ClientStartUp(nullptr));
    }
    double clientFps = 0;
    ClientStartUp(&clientFps);
    double bareFps = BareFps();
    // Alternated, so that neither side alone has the warm caches.
    std::vector<double> ttfs, atlases;
    for (int i = 0; i < 3; ++i) {
        ttfs.push_back(AtlasBuild(false));
        atlases.push_back(AtlasBuild(true));
    }
    double ttf = Median(ttfs), atlas = Median(atlases);

    std::printf("start-up to first frame: client %.1f ms, bare SDL %.1f ms, ratio %.2f (goal <= 2)\n",
                Median(client) * 1000, Median(bare) * 1000, Median(client) / Median(bare));
    std::printf("empty loop: client %.0f fps, bare SDL %.0f fps, ratio %.2f (goal >= 0.7)\n", clientFps,
                bareFps, clientFps / bareFps);
    std::printf("300 texts: atlas %.2f ms, SDL_ttf alone %.2f ms, ratio %.2f (goal <= 1.3)\n", atlas * 1000,
                ttf * 1000, atlas / ttf);
    return 0;
}
