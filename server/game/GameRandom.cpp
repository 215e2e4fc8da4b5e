#include "server/game/GameRandom.h"

#include <atomic>
#include <chrono>
#include <random>

namespace {

// The system's entropy source when it has one; 0 otherwise.
uint32_t EntropyOrZero() {
    try {
        std::random_device device;
        return static_cast<uint32_t>(device());
    } catch (...) {
        return 0;
    }
}

} // namespace

GameRandom::GameRandom() {
    // The clock, a count of generators made and the entropy source together:
    // two games made in the same instant still deal apart.
    static std::atomic<uint32_t> made{0};
    uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    uint32_t order = made.fetch_add(1) * 0x9E3779B9u;
    state = EntropyOrZero() ^ static_cast<uint32_t>(now) ^ static_cast<uint32_t>(now >> 32) ^ order;
}

int GameRandom::Next() {
    // The classic 15-bit linear congruential generator: its high bits are
    // well mixed and its range is exactly 0..32767.
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}
