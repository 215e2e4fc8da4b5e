/*
 * Plays numbered sounds and one music, sharing a little state with the mixer's thread. Init must
 * succeed before LoadSound, since SDL_mixer converts a sound to the open device's format.
 * PlaySound reserves a slot and ChannelFinished gives it back, both under the audio lock.
 * MusicFinished only raises restartMusic, which Update acts on from the main loop.
 */
#include "app/Sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <new>

#include "os/Path.h"

namespace {
CSoundManager* instance = nullptr;
} // namespace

CSoundManager* CSoundManager::GetInstance() {
    if (!instance) instance = new (std::nothrow) CSoundManager;
    return instance;
}

void CSoundManager::DestroyInstance() {
    // The instance pointer stays set while the destructor closes the audio, because the mixer's
    // callbacks reach the object through it.
    delete instance;
    instance = nullptr;
}

CSoundManager::CSoundManager() = default;

CSoundManager::~CSoundManager() {
    Close();
    music = nullptr;
    for (Mix_Chunk*& slot : slots)
        slot = nullptr;
}

bool CSoundManager::Init(int frequency, int chunkSize, int channels) {
    open = 0;
    if (Mix_OpenAudio(frequency, AUDIO_S16SYS, 2, chunkSize) < 0 &&
        Mix_OpenAudio(22050, AUDIO_S16SYS, 2, chunkSize) < 0)
        return false;
    // The slots array is fixed, so a request for 64 channels is cut to 32.
    if (channels > kSlots) channels = kSlots;
    int allocated = Mix_AllocateChannels(channels);
    SDL_LockAudio();
    channelCount = freeChannels = allocated;
    SDL_UnlockAudio();
    Mix_ChannelFinished(ChannelFinished);
    Mix_HookMusicFinished(MusicFinished);
    Mix_VolumeMusic(musicVolume);
    // Set last: until then both callbacks return at once.
    open = 1;
    return true;
}

void CSoundManager::SetMusicFile(const char* fileName, int number) {
    musicFiles[number] = fileName ? fileName : "";
}

void CSoundManager::LoadSound(const char* fileName, int number) {
    if (!fileName) return;
    SDL_RWops* stream = SDL_RWFromFile(PlatformPath(fileName).c_str(), "rb");
    if (!stream) return;
    // The 1 makes the mixer close the stream, also when loading fails. A failed load leaves the
    // sound already held under this number in place.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(stream, 1);
    if (!chunk) return;
    auto it = sounds.find(number);
    if (it != sounds.end()) {
        // Freeing waits for a channel still playing it.
        Mix_FreeChunk(it->second);
        it->second = chunk;
    } else {
        sounds[number] = chunk;
    }
}

void CSoundManager::PlaySound(int number) {
    if (!open) return;
    auto it = sounds.find(number);
    if (it == sounds.end()) return;
    Mix_Chunk* chunk = it->second;
    // The slots are shared with the mixer's thread, which frees them.
    SDL_LockAudio();
    int channel = -1;
    if (freeChannels > 0) {
        for (int i = 0; i < channelCount; ++i) {
            if (!slots[i]) {
                channel = i;
                break;
            }
        }
    }
    if (channel >= 0) {
        // Reserved before playing starts, so that the finish callback finds the slot taken however
        // soon it comes. Taken slots plus freeChannels equal channelCount: with 8 channels and 3
        // sounds playing, 5 are free.
        slots[channel] = chunk;
        --freeChannels;
    }
    SDL_UnlockAudio();
    if (channel < 0) return;
    // The volume belongs to the chunk, so it also changes for other channels playing the same
    // sound.
    Mix_VolumeChunk(chunk, soundVolume);
    if (Mix_PlayChannelTimed(channel, chunk, 0, -1) < 0) {
        // A channel that never started is never reported finished.
        SDL_LockAudio();
        if (slots[channel] == chunk) {
            slots[channel] = nullptr;
            ++freeChannels;
        }
        SDL_UnlockAudio();
    }
}

void CSoundManager::ChannelFinished(int channel) {
    // Called on the mixer's thread with the audio locked.
    CSoundManager* self = instance;
    if (!self || !self->open || channel < 0 || channel >= self->channelCount) return;
    if (self->slots[channel]) {
        self->slots[channel] = nullptr;
        ++self->freeChannels;
    }
}

void CSoundManager::MusicFinished() {
    CSoundManager* self = instance;
    if (!self || !self->open || self->stoppingMusic) return;
    self->restartMusic = 1;
}

void CSoundManager::Update() {
    // Reading and clearing in one step keeps a request raised meanwhile from being lost.
    if (!restartMusic.exchange(0)) return;
    if (!open || !music) return;
    Mix_RewindMusic();
    if (musicVolume != 0) Mix_FadeInMusic(music, 1, 1000);
}

void CSoundManager::PlayMusic(int number) {
    // With the volume at 0 the call changes nothing, and the number is not remembered for later.
    if (!open || musicVolume == 0) return;
    stoppingMusic = 1;
    if (music) {
        Mix_FreeMusic(music);
        music = nullptr;
    }
    // Cleared while notices are still ignored; a request left by the old music would make the next
    // Update restart the new one.
    restartMusic = 0;
    stoppingMusic = 0;
    auto it = musicFiles.find(number);
    if (it == musicFiles.end()) return;
    music = Mix_LoadMUS(PlatformPath(it->second.c_str()).c_str());
    if (music) Mix_FadeInMusic(music, -1, 1000);
}

void CSoundManager::StopMusic() {
    if (!open || !music) return;
    stoppingMusic = 1;
    if (musicVolume != 0) {
        Mix_FadeOutMusic(1000);
        // The fade runs on the mixer's side and returns at once, so the calling thread waits here
        // for it to finish before the music is freed.
        SDL_Delay(1000);
    }
    Mix_FreeMusic(music);
    music = nullptr;
    restartMusic = 0;
    stoppingMusic = 0;
}

void CSoundManager::SetSoundVolume(int volume) {
    soundVolume = volume;
}

void CSoundManager::SetMusicVolume(int volume) {
    musicVolume = volume;
    if (open) Mix_VolumeMusic(volume);
}

void CSoundManager::Close() {
    if (!open) return;
    stoppingMusic = 1;
    if (music) {
        Mix_FreeMusic(music);
        music = nullptr;
    }
    SDL_LockAudio();
    // Emptied under the lock so that channels ended by the closing below are not counted as freed.
    for (Mix_Chunk*& slot : slots)
        slot = nullptr;
    SDL_UnlockAudio();
    Mix_CloseAudio();
    open = 0;
    // The chunks go only after the audio is closed, when no channel can still read them. Sounds
    // and music names must be given again after a new Init.
    for (auto& entry : sounds)
        Mix_FreeChunk(entry.second);
    sounds.clear();
    musicFiles.clear();
    restartMusic = 0;
    stoppingMusic = 0;
}
