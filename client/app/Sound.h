#pragma once
// The client's audio over SDL_mixer: sound effects by number, each played
// once on a free mixing channel (dropped when none is free), and the music by
// number, looped with fades. One instance for the process.
#include <atomic>
#include <map>
#include <string>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

class CSoundManager {
  public:
    static CSoundManager* GetInstance();
    static void DestroyInstance();

    // Opens audio (frequency, else 22050 Hz) with that many mixing channels;
    // false when there is no audio: every play then does nothing.
    bool Init(int frequency, int chunkSize, int channels);
    void SetMusicFile(const char* fileName, int number);
    void LoadSound(const char* fileName, int number);
    void PlaySound(int number);
    void PlayMusic(int number);
    // Fades the music out over a second (at once when the music is off) and frees it.
    void StopMusic();
    void SetSoundVolume(int volume);
    void SetMusicVolume(int volume);
    // Once per main-loop pass: restarts a music that has ended. The mixer's
    // own notice may call no mixer function, so it only asks for this.
    void Update();
    void Close();

    bool IsOpen() const { return open != 0; }

  private:
    CSoundManager();
    ~CSoundManager();
    static void ChannelFinished(int channel);
    static void MusicFinished();

    static constexpr int kSlots = 32;

    int open = 0;
    std::map<int, Mix_Chunk*> sounds;
    std::map<int, std::string> musicFiles;
    Mix_Music* music = nullptr;
    Mix_Chunk* slots[kSlots] = {};
    int channelCount = 0;
    int freeChannels = 0;
    int soundVolume = 128;
    int musicVolume = 128;
    std::atomic<int> restartMusic{0};
    // Set while the music is stopped on purpose: its end asks for no restart.
    std::atomic<int> stoppingMusic{0};
};
