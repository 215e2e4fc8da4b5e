#pragma once
// Sounds of the asset generator: float samples and their 16-bit PCM WAV file.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Sound {
    int rate = 44100;
    int channels = 1;
    std::vector<float> samples; // interleaved, -1..1

    size_t Frames() const { return channels > 0 ? samples.size() / channels : 0; }
    double Seconds() const { return rate > 0 ? static_cast<double>(Frames()) / rate : 0; }
};

// A RIFF WAVE file of 16-bit signed little-endian PCM; samples beyond -1..1
// are clamped. Empty when the sound has no rate or channel count.
std::vector<uint8_t> EncodeWav(const Sound& sound);

// Scales the sound so that its largest magnitude is peak (nothing for silence).
void Normalise(Sound& sound, float peak);
