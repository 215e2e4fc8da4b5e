#pragma once
// What the logo's tests share: a frame clock the test moves by hand, and a
// run of the logo in its own folder with the test pictures.
#include <cstdint>
#include <new>

#include "app/Logo.h"
#include "app/Timer.h"

namespace logo_test {

inline int64_t& Now() {
    static int64_t milliseconds = 0;
    return milliseconds;
}

inline int64_t TestCounter() {
    return Now();
}

// The frame timer reads the test's clock from now on (a counter of
// milliseconds, 1000 a second).
inline void UseTestClock() {
    g_Timer.~CTimer();
    new (&g_Timer) CTimer(&TestCounter, 1000);
}

// One frame `ms` milliseconds after the last.
inline bool Frame(int ms) {
    Now() += ms;
    return DrawLogoFrame();
}

} // namespace logo_test
