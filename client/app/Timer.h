#pragma once
// A smoothed frame step for animations: 1.0 stands for a frame of 20 ms, and
// each update moves the step a tenth of the way towards the last frame's
// length, so a single slow frame does not make the animation jump.
#include <cstdint>

class CTimer {
  public:
    // counter: a high-resolution count and its counts per second; a frequency
    // of 0 (or no counter) makes the timer use the client's tick count.
    typedef int64_t (*Counter)();
    CTimer(Counter counter = MonotonicNanoseconds, int64_t frequency = 1000000000);

    void Start();
    void Update();

    // CLOCK_MONOTONIC in nanoseconds.
    static int64_t MonotonicNanoseconds();

    uint32_t lastTicks = 0;
    int64_t lastCounter = 0;
    int64_t currentCounter = 0;
    int64_t frequency = 0;
    int useCounter = 0;
    const float scale = 0.05f;
    float smoothed = 1.0f;
    float step = 1.0f;

  private:
    Counter counter;
    int64_t counterFrequency;
};

extern CTimer g_Timer;
