/*
 * Does nothing in client builds: its functions ignore what they get.
 */
#include "common/Log.h"

#ifdef MELVORN_CLIENT_BUILD
int Log(int, const char*, ...) {
    return 1;
}

int Log(const char*, ...) {
    return 1;
}

void CloseLog() {}
#endif
