#pragma once
// The client's one millisecond tick count: every fixed step of the client
// (event queue, card moves) and the main loop's frame time read it. SDL's
// count from SDL_Init by default; a test that drives the steps by hand sets
// its own source.
#include <cstdint>

typedef uint32_t (*ClientTickSource)();

uint32_t ClientTicks();
// Null puts SDL's count back.
void SetClientTickSource(ClientTickSource source);
