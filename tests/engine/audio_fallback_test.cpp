// Without a working sound device the window's game plays silently on the headless audio: one log
// line, and loading a sound works as before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/audio/headless_audio.h"
#include "engine/audio/sdl_audio.h"
#include "engine/audio_fixtures.h"
#include "engine/data_temp_folder.h"

namespace {

// SDL's disk driver starts, but its device cannot open a file in a folder that is not there.
class BrokenSoundDevice {
public:
    BrokenSoundDevice() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/proc/no-such-folder/sound.raw", 1);
    }
    ~BrokenSoundDevice() {
        unsetenv("SDL_DISKAUDIOFILE");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

TEST(SoundDeviceFallback, AFailedDeviceGivesTheSilentAudioWithOneLogLine) {
    AudioFiles files;
    const std::string tone = files.tone(300);
    std::shared_ptr<engine::Audio> audio;
    testing_support::LogCapture log;
    {
        BrokenSoundDevice broken;
        audio = engine::open_sound_device();
    }
    ASSERT_NE(std::dynamic_pointer_cast<engine::HeadlessAudio>(audio), nullptr);
    EXPECT_NE(audio->load_sound(tone), nullptr);
    EXPECT_NE(audio->load_stream(tone), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("without sound"), std::string::npos) << log.lines()[0];
}

TEST(SoundDeviceFallback, AWorkingDeviceIsUsed) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    testing_support::LogCapture log;
    const auto audio = engine::open_sound_device();
    EXPECT_NE(std::dynamic_pointer_cast<engine::SdlAudio>(audio), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
