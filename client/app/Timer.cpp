/*
 * Turns the time between updates into a smoothed animation step. Start picks the time source and
 * its baseline; each Update measures from that baseline, blends the result in and moves the
 * baseline on.
 */
#include "app/Timer.h"

#include <ctime>

#include "app/Ticks.h"

CTimer g_Timer;

CTimer::CTimer(Counter counterSource, int64_t counterPerSecond)
    : counter(counterSource), counterFrequency(counterPerSecond) {
    Start();
}

int64_t CTimer::MonotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void CTimer::Start() {
    lastTicks = ClientTicks();
    frequency = counter ? counterFrequency : 0;
    useCounter = frequency > 0 ? 1 : 0;
    if (useCounter) lastCounter = counter();
    smoothed = step = 1.0f;
}

void CTimer::Update() {
    uint32_t now = 0;
    int64_t elapsed;
    if (useCounter) {
        currentCounter = counter();
        elapsed = (currentCounter - lastCounter) * 1000 / frequency;
    } else {
        now = ClientTicks();
        elapsed = uint32_t(now - lastTicks); // right across the wrap of the count
    }
    double raw = double(elapsed) * scale;
    // After steady 20 ms frames the step is 1.0; one frame of 100 ms gives raw 5.0 and a step of
    // 0.5 + 0.9 = 1.4.
    step = float(raw * 0.1 + double(smoothed) * 0.9);
    smoothed = step;
    if (useCounter)
        lastCounter = currentCounter;
    else
        lastTicks = now;
}
