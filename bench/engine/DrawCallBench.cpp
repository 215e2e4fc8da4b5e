// CPU time per draw call through the engine on the recording back end: frames
// of batched quads, each batch switching the states a menu switches (blend,
// cull, stage 0) and flushing as one draw call. Prints its measures.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "d3d8/D3D8Layer.h"
#include "engine/Renderer.h"

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int drawsPerFrame = 100;
    const int quadsPerDraw = 16;

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    D3D8UseRecordingBackEnd();
    // The record of calls is for tests; a measure of the engine leaves it off.
    D3D8GetProfile().recordCalls = false;
    CRenderer renderer;
    if (!renderer.InitWindowed(800, 600, 3)) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    renderer.SetState(27, 1);

    auto start = std::chrono::steady_clock::now();
    long draws = 0;
    for (int frame = 0; frame < frames; ++frame) {
        if (!renderer.BeginScene()) continue;
        renderer.ClearFrame();
        for (int d = 0; d < drawsPerFrame; ++d) {
            // Two triangles per quad, as the batch holds them.
            renderer.quadCount = 2 * quadsPerDraw;
            renderer.SetState(6, d % 2 ? 1 : 0);
            renderer.SetState(4, 0);
            renderer.SetState(5, 6);
            renderer.FlushQuads();
            ++draws;
        }
        renderer.EndFrame();
        renderer.Present();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    D3D8Counters counters = D3D8GetCounters(renderer.device);
    std::printf("frames: %d\n", frames);
    std::printf("draw calls: %ld (back end saw %lu, %lu primitives)\n", draws, counters.draws,
                counters.primitives);
    std::printf("CPU time per draw call: %.3f us (with its three state switches)\n",
                seconds * 1e6 / double(draws));
    std::printf("CPU time per frame: %.3f us\n", seconds * 1e6 / frames);
    renderer.ReleaseVideo();
    SDL_Quit();
    return 0;
}
