#pragma once
// The pseudo-random generator of one game. The shuffle and cut formulas count
// on values 0 to 32767, which the platform's rand() does not give everywhere,
// and one generator per game keeps two games dealt in the same second apart.

#include <cstdint>

class GameRandom {
  public:
    static constexpr int kMax = 32767;

    // Seeded from the clock and the system's entropy source.
    GameRandom();

    void Seed(uint32_t seed) { state = seed; }
    // 0 to kMax.
    int Next();

  private:
    uint32_t state;
};
