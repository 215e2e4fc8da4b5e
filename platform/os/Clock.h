#pragma once
// A monotonic millisecond clock: differences are elapsed time, unaffected by
// changes of the wall clock.
#include <cstdint>

uint64_t PlatformMilliseconds();
