#include "server/game/GameRandom.h"

#include <chrono>
#include <random>

GameRandom::GameRandom() {
    std::random_device device;
    uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    state = static_cast<uint32_t>(device()) ^ static_cast<uint32_t>(now) ^ static_cast<uint32_t>(now >> 32);
}

int GameRandom::Next() {
    // The classic 15-bit linear congruential generator: its high bits are
    // well mixed and its range is exactly 0..32767.
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}
