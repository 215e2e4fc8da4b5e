/*
 * Drops its arguments unread; a call costs only their evaluation.
 */
#include "server/game/Trace.h"

int Trace(int, const char*, ...) {
    return 1;
}
