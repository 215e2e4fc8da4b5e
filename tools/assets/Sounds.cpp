#include "tools/assets/Sounds.h"

#include <cmath>

#include "tools/assets/Canvas.h"

namespace {

constexpr int kRate = 44100;
constexpr double kTau = 6.283185307179586;

// One-pole low-pass filter.
struct LowPass {
    explicit LowPass(double cutoff) : k(1 - std::exp(-kTau * cutoff / kRate)) {}
    double Step(double x) { return y += k * (x - y); }
    double k, y = 0;
};

Sound Mono(double seconds) {
    Sound s;
    s.rate = kRate;
    s.channels = 1;
    s.samples.assign(static_cast<size_t>(seconds * kRate), 0.0f);
    return s;
}

// A card sliding out of a pile: filtered noise that swells and fades, its
// colour set by the seed.
Sound Slide(uint64_t seed, double seconds, double cutoff) {
    Sound s = Mono(seconds);
    SeededRandom random(seed);
    LowPass low(cutoff), lower(cutoff * 0.25);
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double attack = std::fmin(1.0, t / 0.025);
        double fade = std::exp(-5.0 * t / seconds) * (1 - t / seconds);
        double grain = 0.75 + 0.25 * std::sin(kTau * 37 * t + random.Unit() * 0.3);
        double band = low.Step(random.Signed()) - lower.Step(random.Signed()) * 0.5;
        s.samples[i] = static_cast<float>(band * attack * fade * grain);
    }
    Normalise(s, 0.7f);
    return s;
}

// A card landing on the felt: a short thump and a brushed tail.
Sound Landing(uint64_t seed, double pitch) {
    Sound s = Mono(0.22);
    SeededRandom random(seed);
    LowPass low(1800);
    double phase = 0;
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double attack = std::fmin(1.0, t / 0.002);
        double body = std::sin(phase) * std::exp(-t / 0.03);
        phase += kTau * pitch * (1 + 0.5 * std::exp(-t / 0.01)) / kRate;
        double brush = low.Step(random.Signed()) * std::exp(-t / 0.05);
        s.samples[i] = static_cast<float>(attack * (0.7 * body + 0.9 * brush));
    }
    Normalise(s, 0.8f);
    return s;
}

// The riffle of a shuffle: some forty card flicks that speed up and slow
// down again, then the bridge of the cards falling together.
Sound Riffle() {
    Sound s = Mono(1.1);
    SeededRandom random(77);
    double t = 0.03;
    for (int k = 0; k < 42 && t < 0.9; ++k) {
        double x = k / 41.0;
        double gap = 0.028 - 0.014 * std::sin(x * 3.14159);
        LowPass low(2500 + 2500 * random.Unit());
        double amplitude = 0.5 + 0.5 * random.Unit();
        size_t start = static_cast<size_t>(t * kRate);
        for (size_t i = 0; i < static_cast<size_t>(0.012 * kRate) && start + i < s.samples.size(); ++i) {
            double u = static_cast<double>(i) / kRate;
            s.samples[start + i] +=
                static_cast<float>(amplitude * low.Step(random.Signed()) * std::exp(-u / 0.003));
        }
        t += gap;
    }
    LowPass low(1200);
    for (size_t i = static_cast<size_t>(0.9 * kRate); i < s.samples.size(); ++i) {
        double u = static_cast<double>(i) / kRate - 0.9;
        double envelope = std::fmin(1.0, u / 0.02) * std::exp(-u / 0.05);
        s.samples[i] += static_cast<float>(0.8 * envelope * low.Step(random.Signed()));
    }
    Normalise(s, 0.8f);
    return s;
}

// A button click: a tick and a short high tone.
Sound Click() {
    Sound s = Mono(0.06);
    SeededRandom random(5);
    for (size_t i = 0; i < s.samples.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double tick = random.Signed() * std::exp(-t / 0.0015);
        double tone = std::sin(kTau * 2200 * t) * std::exp(-t / 0.012);
        s.samples[i] = static_cast<float>(0.5 * tick + 0.8 * tone);
    }
    Normalise(s, 0.7f);
    return s;
}

double NoteFrequency(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A looping piece: every note is added into the stereo buffer at its place
// modulo the loop's length, so notes that ring past the end ring on at its
// start and the loop has no seam.
struct Loop {
    explicit Loop(double seconds)
        : frames(static_cast<size_t>(seconds * kRate)), left(frames), right(frames) {}

    void Note(double start, double length, int midi, double gain, double pan, int harmonics, double decay,
              double attack) {
        double f = NoteFrequency(midi);
        size_t n = static_cast<size_t>((length + 1.5 * decay) * kRate);
        size_t first = static_cast<size_t>(start * kRate);
        double l = gain * std::sqrt(1 - pan), r = gain * std::sqrt(pan);
        for (size_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kRate;
            double envelope = std::fmin(1.0, t / attack);
            envelope *= t < length ? std::exp(-t / (decay * 4))
                                   : std::exp(-length / (decay * 4)) * std::exp(-(t - length) / decay);
            double v = 0;
            for (int h = 1; h <= harmonics; ++h)
                v += std::sin(kTau * f * h * t) / (h * h);
            size_t at = (first + i) % frames;
            left[at] += l * envelope * v;
            right[at] += r * envelope * v;
        }
    }

    Sound Mix() const {
        Sound s;
        s.rate = kRate;
        s.channels = 2;
        s.samples.resize(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            s.samples[2 * i] = static_cast<float>(left[i]);
            s.samples[2 * i + 1] = static_cast<float>(right[i]);
        }
        Normalise(s, 0.85f);
        return s;
    }

    size_t frames;
    std::vector<double> left, right;
};

// chords: the root of each bar's chord and whether it is minor; beat in
// seconds; four beats a bar.
Sound Music(const std::vector<std::pair<int, bool>>& chords, double beat, bool lively, uint64_t seed) {
    double bar = 4 * beat;
    Loop loop(bar * chords.size());
    SeededRandom random(seed);
    for (size_t b = 0; b < chords.size(); ++b) {
        int root = chords[b].first;
        int third = chords[b].second ? 3 : 4;
        double at = b * bar;
        // A soft pad: the chord held over the bar.
        for (int interval : {0, third, 7})
            loop.Note(at, bar * 0.95, root + 12 + interval, 0.10, 0.3 + 0.2 * (interval / 7.0), 3, 0.6, 0.3);
        // The bass on the first and third beats.
        loop.Note(at, beat * 1.6, root - 12, 0.30, 0.5, 2, 0.25, 0.01);
        loop.Note(at + 2 * beat, beat * 1.6, root - 12 + 7, 0.22, 0.5, 2, 0.25, 0.01);
        // An arpeggio over the chord, in eighths for the game, quarters for the menu.
        int steps = lively ? 8 : 4;
        int pattern[8] = {0, third, 7, 12, 7, third, 12, 7 + 12};
        for (int k = 0; k < steps; ++k) {
            double when = at + k * bar / steps;
            int note = root + 24 + pattern[(k + b) % 8];
            double pan = 0.2 + 0.6 * random.Unit();
            loop.Note(when, bar / steps * 0.8, note, lively ? 0.10 : 0.13, pan, 4, 0.18, 0.004);
        }
        if (lively) {
            // A light brushed beat: a soft tick on every beat.
            for (int k = 0; k < 4; ++k)
                loop.Note(at + k * beat, 0.01, 96, 0.02, 0.5, 1, 0.02, 0.001);
        }
    }
    return loop.Mix();
}

} // namespace

std::vector<SoundFile> EffectSounds() {
    return {
        {"data/sound/pick1.wav", Slide(101, 0.20, 5200)},
        {"data/sound/pick2.wav", Slide(102, 0.24, 4200)},
        {"data/sound/pick3.wav", Slide(103, 0.17, 6400)},
        {"data/sound/drop1.wav", Landing(201, 140)},
        {"data/sound/drop2.wav", Landing(202, 170)},
        {"data/sound/drop3.wav", Landing(203, 120)},
        {"data/sound/melange.wav", Riffle()},
        {"data/sound/clic.wav", Click()},
    };
}

std::vector<SoundFile> MusicSounds() {
    // A minor, F, C, G, eight bars twice with a turn, at 80 beats a minute:
    // 16 bars of 3 s, a 48 s loop.
    std::vector<std::pair<int, bool>> menu = {{57, true}, {53, false}, {48, false}, {55, false},
                                              {57, true}, {53, false}, {50, true},  {52, false}};
    menu.insert(menu.end(), menu.begin(), menu.end());
    // D, G, B minor, A at 112 beats a minute: 20 bars, about 43 s.
    std::vector<std::pair<int, bool>> game = {{50, false}, {55, false}, {59, true}, {57, false},
                                              {50, false}, {55, false}, {52, true}, {57, false},
                                              {59, true},  {55, false}};
    game.insert(game.end(), game.begin(), game.end());
    return {
        {"data/sound/musicmenu.zik", Music(menu, 60.0 / 80, false, 301)},
        {"data/sound/musicjeu1.zik", Music(game, 60.0 / 112, true, 302)},
    };
}
