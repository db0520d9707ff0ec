#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <SDL_mixer.h>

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

// Runs the audio's updates on the real clock until `done` holds or five seconds have passed.
template <class Done>
bool update_until(engine::SdlAudio& audio, Done done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (ms.count() > 5000) return false;
        audio.update(ms.count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(SdlAudioTest, TwoThemesPreparedOffTheFrameSoundWithTheirVolumesAndLoopsAndReportTheirEnds) {
    ASSERT_TRUE(audio.is_open());
    auto theme = audio.load_stream(files.tone(300));
    auto second = audio.load_stream(files.tone(200, 660));
    ASSERT_TRUE(theme && second);
    audio.set_volume(1, 0.5f);
    audio.set_volume(2, 0.25f);
    EXPECT_EQ(audio.play(theme, {.channel = 1, .loops = 1, .on_complete = listener}), 1);
    EXPECT_EQ(audio.play(second, {.channel = 2, .on_complete = listener}), 2);
    EXPECT_TRUE(audio.is_playing(1));
    EXPECT_TRUE(audio.is_playing(2));
    // Once the samples are ready the mixer plays them on the channels asked for, at their volumes.
    ASSERT_TRUE(update_until(audio, [&] { return !audio.is_preparing(1) && !audio.is_preparing(2); }));
    EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME / 2);
    EXPECT_EQ(Mix_Volume(1, -1), MIX_MAX_VOLUME / 4);
    ASSERT_TRUE(update_until(audio, [&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[0].channel, 2) << "the short second theme ends first";
    EXPECT_EQ(heard[1].channel, 1) << "the theme plays twice";
    EXPECT_TRUE(heard[0].completed && heard[1].completed);
    EXPECT_FALSE(audio.is_playing(1));
}

TEST_F(SdlAudioTest, AThemeStoppedWhileItIsPreparedReportsTheStopAndNeverSounds) {
    ASSERT_TRUE(audio.is_open());
    auto theme = audio.load_stream(files.tone(3000));
    ASSERT_TRUE(theme);
    EXPECT_EQ(audio.play(theme, {.channel = 1, .on_complete = listener}), 1);
    audio.stop(1);
    audio.update(0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard[0].completed);
    EXPECT_FALSE(audio.is_preparing(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    audio.update(100);
    EXPECT_EQ(Mix_Playing(0), 0);
    EXPECT_EQ(heard.size(), 1u);
    // It plays again from the start.
    EXPECT_EQ(audio.play(theme, {.channel = 1}), 1);
    ASSERT_TRUE(update_until(audio, [&] { return !audio.is_preparing(1); }));
    EXPECT_NE(Mix_Playing(0), 0);
}

TEST_F(SdlAudioTest, BrokenFilesGiveNullAndALogLine) {
    LogCapture log;
    EXPECT_FALSE(audio.load_sound(files.missing("gone.mp3")));
    EXPECT_FALSE(audio.load_stream(files.text_file("noise.mp3", "no sound in here")));
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(log.contains("gone.mp3"));
}

TEST_F(SdlAudioTest, AThemeWhoseFileIsGoneWhenItPlaysEndsWithALogLine) {
    // Its samples are read on a thread of their own when it starts: the failure comes from there,
    // and the thread gives back the storage SDL kept its error in.
    ASSERT_TRUE(audio.is_open());
    const std::string path = files.tone(400);
    auto theme = audio.load_stream(path);
    ASSERT_TRUE(theme);
    std::filesystem::remove(path);
    LogCapture log;
    EXPECT_EQ(audio.play(theme, {.channel = 1, .on_complete = listener}), 1);
    ASSERT_TRUE(update_until(audio, [&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].channel, 1);
    EXPECT_TRUE(log.contains("cannot play")) << (log.lines.empty() ? "" : log.lines[0]);
    EXPECT_EQ(Mix_Playing(0), 0);
}

}  // namespace
