#pragma once
// The game's sound effects and music, synthesised from fixed seeds.
#include <string>
#include <vector>

#include "tools/assets/Wav.h"

struct SoundFile {
    std::string path; // under the runtime folder
    Sound sound;
};

// The effects: three card slides, three landings, the riffle of a shuffle
// and the click of a button, each short (four mixing channels serve them all).
std::vector<SoundFile> EffectSounds();
// The menu and game music: stereo loops whose end runs into their start.
std::vector<SoundFile> MusicSounds();
