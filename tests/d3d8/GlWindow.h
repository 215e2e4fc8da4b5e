#pragma once
// The small OpenGL window the device tests draw into. The X server may be
// busy with other clients, so the window is asked for a few times.
#include <SDL.h>

inline bool OpenGlTestWindow(int width, int height, int attempts, int pauseMs) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) SDL_Delay(pauseMs);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) continue;
        if (SDL_SetVideoMode(width, height, 32, SDL_OPENGL)) return true;
        SDL_Quit();
    }
    return false;
}
