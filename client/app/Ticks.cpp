/*
 * Serves the client's tick count through a replaceable function pointer.
 */
#include "app/Ticks.h"

#include <SDL_timer.h>

namespace {
uint32_t SdlTicks() {
    return SDL_GetTicks();
}
// Constant-initialised, so it is already set when a global's constructor, such as g_Timer's, asks
// for ticks.
ClientTickSource tickSource = SdlTicks;
} // namespace

uint32_t ClientTicks() {
    return tickSource();
}

void SetClientTickSource(ClientTickSource source) {
    tickSource = source ? source : SdlTicks;
}
