// The whole start-up logo, frame after frame on a steady 20 ms clock (so every
// run draws the same 417 frames), measured two ways in one run:
// - through OpenGL in an 800 x 600 window (Mesa's llvmpipe under Xvfb):
//   frames per second against a 60 Hz display's 60;
// - on the recording back end: CPU time per frame against 2 ms.
// Both with the draws and the OpenGL calls per frame. Run it from the runtime
// folder (build/run), where the logo's pictures are laid out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <SDL.h>

#include "app/Logo.h"
#include "app/Timer.h"
#include "d3d8/D3D8Layer.h"
#include "engine/Renderer.h"

namespace {

int64_t g_Now = 0;
int64_t Clock() {
    return g_Now;
}

struct Run {
    int frames = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    unsigned long draws = 0;
    unsigned long glCalls = 0;
};

double CpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

bool PlayLogo(bool recording, Run& run) {
    if (recording) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        D3D8UseRecordingBackEnd();
        D3D8GetProfile().recordCalls = false;
    } else {
        unsetenv("SDL_VIDEODRIVER");
        D3D8ResetProfile();
    }
    // A busy X server can refuse a connection for a moment: a few more tries.
    int status = SDL_Init(SDL_INIT_VIDEO);
    for (int attempt = 0; status != 0 && attempt < 20; ++attempt) {
        SDL_Delay(50);
        status = SDL_Init(SDL_INIT_VIDEO);
    }
    if (status != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return false;
    }
    CRenderer* renderer = new CRenderer;
    if (!renderer->InitWindowed(800, 600, 3)) {
        std::fprintf(stderr, "no device\n");
        return false;
    }
    g_Timer.~CTimer();
    new (&g_Timer) CTimer(&Clock, 1000);
    renderer->SetState(1, 1);
    InitLogo(renderer);
    D3D8Counters before = D3D8GetCounters(renderer->device);
    auto start = std::chrono::steady_clock::now();
    double cpuStart = CpuSeconds();
    bool over = false;
    while (!over) {
        g_Now += 20;
        over = DrawLogoFrame();
        ++run.frames;
    }
    run.cpuSeconds = CpuSeconds() - cpuStart;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    D3D8Counters after = D3D8GetCounters(renderer->device);
    run.draws = after.draws - before.draws;
    run.glCalls = after.glCalls - before.glCalls;
    FreeLogo();
    renderer->ReleaseVideo();
    delete renderer;
    SDL_Quit();
    return true;
}

} // namespace

int main() {
    Run recorded, drawn;
    if (!PlayLogo(true, recorded)) return 1;
    bool display = std::getenv("DISPLAY") != nullptr;
    if (display && !PlayLogo(false, drawn)) return 1;

    double cpuMs = 1000.0 * recorded.cpuSeconds / recorded.frames;
    std::printf("logo, recording back end: %d frames, %.3f ms CPU a frame (goal <= 2 ms: ratio %.2f), "
                "%.0f draws a frame\n",
                recorded.frames, cpuMs, 2.0 / cpuMs, double(recorded.draws) / recorded.frames);
    if (display) {
        double fps = drawn.frames / drawn.seconds;
        std::printf("logo, OpenGL 800x600: %d frames, %.1f frames a second (goal >= 60: ratio %.2f), "
                    "%.0f draws and %.0f OpenGL calls a frame\n",
                    drawn.frames, fps, fps / 60.0, double(drawn.draws) / drawn.frames,
                    double(drawn.glCalls) / drawn.frames);
    } else {
        std::printf("logo, OpenGL: skipped (no DISPLAY)\n");
    }
    return 0;
}
