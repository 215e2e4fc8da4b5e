#include "app/Input.h"

#include <SDL.h>

#include "app/Client.h"

void UpdateInput(CClient* client) {
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return;
    if (event.type == SDL_QUIT) {
        client->Stop();
        return;
    }
}

void ReleaseInput() {}
