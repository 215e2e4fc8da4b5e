/*
 * Scales float samples to a wanted peak and packs them as a 16-bit PCM WAV file in memory. The two
 * steps are independent: EncodeWav clips whatever lies outside -1 to 1.
 */
#include "tools/assets/Wav.h"

#include <cmath>

namespace {

// Shifting puts the low byte first whatever the host's byte order, as RIFF requires.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

} // namespace

std::vector<uint8_t> EncodeWav(const Sound& sound) {
    if (sound.rate <= 0 || sound.channels <= 0 || sound.channels > 8) return {};
    uint32_t dataBytes = static_cast<uint32_t>(sound.Frames() * sound.channels * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own eight-byte chunk header, hence 44 - 8 = 36.
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, static_cast<uint16_t>(sound.channels));
    Put32(out, static_cast<uint32_t>(sound.rate));
    Put32(out, static_cast<uint32_t>(sound.rate * sound.channels * 2));
    Put16(out, static_cast<uint16_t>(sound.channels * 2));
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (size_t i = 0; i < sound.Frames() * sound.channels; ++i) {
        float s = sound.samples[i];
        // Unclipped, 1.5 would round to 49151 and wrap to -16385 in 16 bits.
        s = s > 1 ? 1 : (s < -1 ? -1 : s);
        long v = std::lround(s * 32767.0f);
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    return out;
}

void Normalise(Sound& sound, float peak) {
    float most = 0;
    for (float s : sound.samples)
        most = std::fmax(most, std::fabs(s));
    // Silence stays as it is, which also avoids dividing by zero.
    if (most <= 0) return;
    for (float& s : sound.samples)
        s *= peak / most;
}
