#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/sdl_audio.h"
#include "engine/audio_fixtures.h"

namespace {

// The window's back end on SDL's silent "dummy" driver: the same mixer, no speaker needed.
// Natural ends take real time there, so only what does not wait is checked.
class SdlAudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    AudioFiles files;
    engine::SdlAudio audio;
    std::vector<engine::AudioNotice> heard;
    engine::AudioListener listener = [this](const engine::AudioNotice& notice) { heard.push_back(notice); };
};

TEST_F(SdlAudioTest, PlaysStopsAndReportsTheStop) {
    ASSERT_TRUE(audio.is_open());
    auto theme = audio.load_stream(files.tone(2000));
    auto click = audio.load_sound(files.tone(300));
    ASSERT_TRUE(theme && click);
    EXPECT_NEAR(theme->length_ms(), 2000, 1);
    EXPECT_NEAR(click->length_ms(), 300, 1);
    audio.set_volume(1, 0.3f);
    EXPECT_EQ(audio.play(theme, {.channel = 1, .loops = -1, .on_complete = listener}), 1);
    EXPECT_EQ(audio.play(click, {.first_channel = 3, .loops = 2, .on_complete = listener}), 3);
    audio.update(0);
    EXPECT_TRUE(audio.is_playing(1));
    EXPECT_TRUE(audio.is_playing(3));
    audio.rewind(theme);
    audio.stop_all();
    audio.update(16);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[0].completed);
    EXPECT_FALSE(heard[1].completed);
    EXPECT_EQ(audio.find_free_channel(), 1);
    // A stream plays again after its samples were let go at the stop.
    EXPECT_EQ(audio.play(theme, {.channel = 2}), 2);
    audio.dispose(theme);
    EXPECT_FALSE(audio.is_playing(2));
    EXPECT_EQ(audio.play(theme, {.channel = 2}), 0);
}

TEST_F(SdlAudioTest, BrokenFilesGiveNullAndALogLine) {
    LogCapture log;
    EXPECT_FALSE(audio.load_sound(files.missing("gone.mp3")));
    EXPECT_FALSE(audio.load_stream(files.text_file("noise.mp3", "no sound in here")));
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(log.contains("gone.mp3"));
}

}  // namespace
