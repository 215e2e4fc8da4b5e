// The sound manager over SDL_mixer with SDL's dummy and disk audio drivers:
// channels, the music's volume and stop, and a machine without audio.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "TestFolder.h"
#include "app/Sound.h"

namespace {
// A mono 16-bit PCM WAV of a 440 Hz tone.
std::string ToneWav(int milliseconds) {
    const int rate = 22050;
    // The integer division drops a part sample: 150 ms gives 22050 * 150 / 1000 = 3307 samples, or
    // 6614 bytes of data.
    int samples = rate * milliseconds / 1000;
    std::string data;
    for (int i = 0; i < samples; ++i) {
        int16_t v = int16_t(12000 * std::sin(2 * M_PI * 440 * i / rate));
        // WAV samples are little-endian, so the low byte goes first.
        data += char(v & 0xFF);
        data += char((v >> 8) & 0xFF);
    }
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The RIFF length counts what follows it: 4 bytes for "WAVE", 24 for the format chunk, 8 for
    // the data chunk's header, which makes 36, and then the samples. The byte rate is rate * 2
    // because one mono sample takes 2 bytes.
    return "RIFF" + u32(36 + uint32_t(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
           u32(rate * 2) + u16(2) + u16(16) + "data" + u32(uint32_t(data.size())) + data;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits at most 5 s for the condition.
template <typename F> bool WaitFor(F done) {
    // The condition is tried before the clock, so one that already holds succeeds without a delay.
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (Since(start) > 5) return false;
        SDL_Delay(5);
    }
    return true;
}

class Sound : public testing::Test {
  protected:
    void SetUp() override {
        // SDL reads the driver's name when audio is opened, so a test can still choose another one
        // before it calls Init.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        folder.Write("short.wav", ToneWav(150));
        folder.Write("music.wav", ToneWav(3000));
        sound = CSoundManager::GetInstance();
    }
    void TearDown() override {
        // The manager goes before SDL_Quit, while SDL is still up for it to close its audio.
        CSoundManager::DestroyInstance();
        SDL_Quit();
    }
    // As a member the folder outlives TearDown, so the sound files stay in place until the manager
    // is gone.
    TestFolder folder;
    CSoundManager* sound = nullptr;
};
} // namespace

TEST_F(Sound, FourChannelsPlayFourEffectsAndTheFifthIsDropped) {
    ASSERT_TRUE(sound->Init(44100, 4096, 4));
    // Numbers 2 to 6 make five sounds for four channels. Each lasts 150 ms, long enough for the
    // first four to be still playing when they are counted.
    for (int n = 2; n <= 6; ++n)
        sound->LoadSound("short.wav", n);
    for (int n = 2; n <= 6; ++n)
        sound->PlaySound(n);
    EXPECT_EQ(Mix_Playing(-1), 4);
    // The channels come back as their effects end, and serve again.
    ASSERT_TRUE(WaitFor([] { return Mix_Playing(-1) == 0; }));
    sound->PlaySound(6);
    sound->PlaySound(2);
    EXPECT_EQ(Mix_Playing(-1), 2);
    // A number without a sound plays nothing.
    sound->PlaySound(99);
    EXPECT_EQ(Mix_Playing(-1), 2);
}

TEST_F(Sound, MusicOffStartsNothingAndStopsAtOnce) {
    ASSERT_TRUE(sound->Init(44100, 4096, 4));
    sound->SetMusicFile("music.wav", 0);
    sound->SetMusicVolume(0);
    sound->PlayMusic(0);
    EXPECT_EQ(Mix_PlayingMusic(), 0);

    sound->SetMusicVolume(127);
    sound->PlayMusic(0);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    sound->SetMusicVolume(0);
    // With the volume at 0 there is nothing to fade, so the stop must return within 0.1 s; the
    // next test requires at least 0.95 s at volume 127.
    auto start = std::chrono::steady_clock::now();
    sound->StopMusic();
    EXPECT_LT(Since(start), 0.1);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(Sound, AStoppedMusicIsNotStartedAgain) {
    ASSERT_TRUE(sound->Init(44100, 4096, 4));
    sound->SetMusicFile("music.wav", 0);
    sound->SetMusicVolume(127);
    sound->PlayMusic(0);
    ASSERT_EQ(Mix_PlayingMusic(), 1);
    // StopMusic returns only after the fade, so the length of the call measures it.
    auto start = std::chrono::steady_clock::now();
    sound->StopMusic();
    EXPECT_GE(Since(start), 0.95); // the fade-out
    // About 200 ms of updates give Update its chance to restart a music that has ended, which it
    // must not do after a stop.
    for (int pass = 0; pass < 20; ++pass) {
        sound->Update();
        SDL_Delay(10);
    }
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    // Playing it again starts it again.
    sound->PlayMusic(0);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
}

TEST_F(Sound, NoAudioDeviceLeavesTheGameSilent) {
    // Replaces the dummy driver from SetUp and makes Init fail. The calls after it have no result
    // to check: the test asks that they return without a device.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(sound->Init(44100, 4096, 4));
    EXPECT_FALSE(sound->IsOpen());
    sound->LoadSound("short.wav", 2);
    sound->PlaySound(2);
    sound->SetMusicFile("music.wav", 0);
    sound->PlayMusic(0);
    sound->StopMusic();
    sound->Update();
    sound->Close();
}

TEST_F(Sound, TheDiskDriverWritesSoundOnlyAfterAnEffectStarts) {
    std::string out = folder.path + "/audio.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "10", 1);
    ASSERT_TRUE(sound->Init(44100, 1024, 4));
    sound->LoadSound("short.wav", 2);
    // The sound is already loaded here, so the silence checked below also shows that loading alone
    // plays nothing.
    ASSERT_TRUE(WaitFor([&] { return TestFolder::Read(out).size() >= 16384; }));
    std::string before = TestFolder::Read(out);
    // Silence in signed 16-bit samples is all zero bytes.
    EXPECT_EQ(before.find_first_not_of('\0'), std::string::npos);
    sound->PlaySound(2);
    ASSERT_TRUE(WaitFor([&] { return TestFolder::Read(out).size() >= before.size() + 65536; }));
    // Closed before the last reading, so that the file no longer grows.
    sound->Close();
    std::string after = TestFolder::Read(out);
    // The search starts where the silent part ended, so only what was written after it counts.
    EXPECT_NE(after.find_first_not_of('\0', before.size()), std::string::npos);
    // The environment lasts for the whole process, and SetUp sets only the driver's name again.
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
}
