/*
 * Drives the headless audio on a clock set by hand: each test loads generated tones, plays them on
 * numbered channels and passes the time in milliseconds to update. Ends and stops are reported to
 * listeners during update, and the tests collect these notices in order. The list of plays gives
 * exact start and end times, which must not depend on how coarse the update steps are. Refused
 * calls are checked by their return value and by the log lines they leave.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/headless_audio.h"
#include "engine/audio_fixtures.h"

using engine::AudioNotice;
using engine::HeadlessAudio;
using engine::PlayOptions;
using engine::SoundKind;

namespace {

struct Heard {
    std::string what;
    AudioNotice notice;
};

// A listener that writes each notice it gets into `heard` under a name.
engine::AudioListener note(std::vector<Heard>& heard, std::string what) {
    // The name is copied but the vector is held by reference, so it must outlive every sound that
    // carries this listener.
    return [&heard, what](const AudioNotice& notice) { heard.push_back({what, notice}); };
}

class HeadlessAudioTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the folder stays until the audio that loaded from it
    // is gone.
    AudioFiles files;
    HeadlessAudio audio;
    std::vector<Heard> heard;
};

TEST_F(HeadlessAudioTest, LengthsComeFromTheDecodedFiles) {
    for (int length : {120, 250, 600, 1000, 2500}) {
        std::string path = files.tone(length);
        auto sound = audio.load_sound(path);
        auto stream = audio.load_stream(path);
        ASSERT_TRUE(sound && stream) << path;
        // One millisecond of slack is allowed against the requested length; tests that need exact
        // times use the length the sound reports instead.
        EXPECT_NEAR(sound->length_ms(), length, 1) << path;
        EXPECT_NEAR(stream->length_ms(), length, 1) << path;
        EXPECT_EQ(sound->kind(), SoundKind::effect);
        EXPECT_EQ(stream->kind(), SoundKind::stream);
        EXPECT_EQ(sound->path(), path);
    }
}

TEST_F(HeadlessAudioTest, EveryPlaceholderSoundIsBuiltAndDecodes) {
    std::ifstream list_file(std::string(ZEF_TEST_SOURCE_DIR) + "/res/sounds/placeholders.json");
    ASSERT_TRUE(list_file);
    auto list = nlohmann::json::parse(list_file);
    ASSERT_FALSE(list["themes"].empty());
    ASSERT_FALSE(list["effects"].empty());
    for (const auto& name : list["themes"]) {
        auto stream = audio.load_stream(std::string(ZEF_TEST_RES_DIR) + "/" + name.get<std::string>() + ".mp3");
        ASSERT_TRUE(stream) << name;
        EXPECT_GE(stream->length_ms(), 2000) << name;
    }
    for (const auto& name : list["effects"]) {
        std::string path = name.get<std::string>();
        auto sound = audio.load_sound(std::string(ZEF_TEST_RES_DIR) + "/" + path + ".mp3");
        ASSERT_TRUE(sound) << name;
        // Takes the part after the last slash, so "res/sounds/right" gives "right"; a name without
        // a slash stays whole, since npos + 1 wraps to 0.
        std::string stem = path.substr(path.rfind('/') + 1);
        EXPECT_NEAR(sound->length_ms(), placeholder::effect_length_ms(stem), 1) << name;
    }
}

TEST_F(HeadlessAudioTest, BrokenFilesGiveNullAndALogLine) {
    struct Case {
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {
        {files.missing("nothing_here.mp3"), "no such file"},
        {files.text_file("words.mp3", "this is not a sound at all, only words"), ""},
        {files.text_file("empty.mp3", ""), ""},
    };
    for (const auto& c : cases) {
        // A new capture for each case starts the count at zero, so the two lines expected are one
        // for each loader.
        LogCapture log;
        EXPECT_FALSE(audio.load_sound(c.path)) << c.path;
        EXPECT_FALSE(audio.load_stream(c.path)) << c.path;
        ASSERT_EQ(log.lines.size(), 2u) << c.path;
        EXPECT_TRUE(log.contains("\"" + c.path + "\"")) << log.lines[0];
        EXPECT_TRUE(log.contains(c.reason)) << log.lines[0];
    }
    LogCapture log;
    EXPECT_EQ(audio.play(nullptr, {}), 0);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(HeadlessAudioTest, ASoundEndsAfterItsLengthTimesItsPlays) {
    auto sound = audio.load_sound(files.tone(250));
    ASSERT_TRUE(sound);
    int64_t length = sound->length_ms();
    for (int loops : {0, 1, 3}) {
        heard.clear();
        // Moves the clock to the start time before playing, because a play starts at the time of
        // the last update. The starts are 10000, 20000 and 40000, each well after the previous
        // sound has ended.
        audio.update(10000 * (loops + 1));
        int64_t start = 10000 * (loops + 1);
        int channel = audio.play(sound, {.channel = 5, .loops = loops, .on_complete = note(heard, "tone")});
        ASSERT_EQ(channel, 5);
        // `loops` counts the repeats after the first pass. With a length of 250, three loops
        // started at 40000 end at 40000 + 250 * 4 = 41000.
        int64_t end = start + length * (loops + 1);
        audio.update(end - 1);
        EXPECT_TRUE(heard.empty()) << loops;
        EXPECT_TRUE(audio.is_playing(5));
        // This update comes 100 ms late on purpose: the record must still hold the exact end, not
        // the time of the update.
        audio.update(end + 100);
        ASSERT_EQ(heard.size(), 1u) << loops;
        EXPECT_TRUE(heard[0].notice.completed);
        EXPECT_EQ(heard[0].notice.channel, 5);
        EXPECT_FALSE(audio.is_playing(5));
        const auto& record = audio.plays().back();
        EXPECT_EQ(record.loops, loops);
        EXPECT_EQ(record.started_ms, start);
        EXPECT_EQ(record.ended_ms, end);
        EXPECT_TRUE(record.completed);
    }
}

TEST_F(HeadlessAudioTest, EndlessLoopPlaysUntilStopped) {
    auto stream = audio.load_stream(files.tone(300));
    ASSERT_TRUE(stream);
    audio.play(stream, {.channel = 1, .loops = -1, .on_complete = note(heard, "theme")});
    // Steps of 16 land exactly on 30000, the time the stop below is recorded at, while its notice
    // waits for the update at 30016.
    for (int64_t t = 0; t <= 30000; t += 16) audio.update(t);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(audio.is_playing(1));
    audio.stop(1);
    EXPECT_FALSE(audio.is_playing(1));
    EXPECT_TRUE(heard.empty()) << "notices come only inside update";
    audio.update(30016);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FALSE(heard[0].notice.completed);
    EXPECT_EQ(audio.plays().back().ended_ms, 30000);
    EXPECT_FALSE(audio.plays().back().completed);
}

TEST_F(HeadlessAudioTest, StopAllStopsEveryChannelWithANoticeEach) {
    auto sound = audio.load_sound(files.tone(500));
    for (int channel : {1, 2, 7, 32}) audio.play(sound, {.channel = channel, .on_complete = note(heard, "s")});
    audio.stop_all();
    // Time does not move here; the update only delivers the notices waiting from the stop.
    audio.update(0);
    ASSERT_EQ(heard.size(), 4u);
    for (const auto& h : heard) EXPECT_FALSE(h.notice.completed);
    EXPECT_EQ(audio.find_free_channel(), 1);
}

TEST_F(HeadlessAudioTest, PlayingOverABusyChannelStopsTheOldSound) {
    auto first = audio.load_sound(files.tone(500));
    auto second = audio.load_sound(files.tone(200));
    audio.play(first, {.channel = 4, .on_complete = note(heard, "first")});
    audio.play(second, {.channel = 4, .on_complete = note(heard, "second")});
    // One update delivers both notices: the first sound was cut off at 0, and the second ran to
    // its end near 200.
    audio.update(1000);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].what, "first");
    EXPECT_FALSE(heard[0].notice.completed);
    EXPECT_EQ(heard[1].what, "second");
    EXPECT_TRUE(heard[1].notice.completed);
}

// The crane's restart: stop, then play again on the same channel before the stop's notice came.
TEST_F(HeadlessAudioTest, AnOldNoticeDoesNotTouchTheRestartedSound) {
    auto engine_sound = audio.load_sound(files.tone(400));
    int64_t length = engine_sound->length_ms();
    audio.play(engine_sound, {.channel = 3, .on_complete = note(heard, "old")});
    audio.update(100);
    audio.stop(3);
    // Both plays use channel 3, and the old notice is still waiting. Delivering it at 116 must
    // neither free the channel nor call the new listener.
    audio.play(engine_sound, {.channel = 3, .on_complete = note(heard, "new")});
    audio.update(116);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].what, "old");
    EXPECT_FALSE(heard[0].notice.completed);
    EXPECT_TRUE(audio.is_playing(3));
    // The second play began at 100, so its end is counted from there and not from the first start.
    audio.update(100 + length);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].what, "new");
    EXPECT_TRUE(heard[1].notice.completed);
}

TEST_F(HeadlessAudioTest, ASoundRestartedFromItsOwnNoticeKeepsExactTime) {
    auto sound = audio.load_sound(files.tone(250));
    int64_t length = sound->length_ms();
    int plays = 0;
    std::function<void(const AudioNotice&)> again = [&](const AudioNotice& notice) {
        // The first three completions start another play and the fourth does not, which makes four
        // plays in all. The listener refers to itself, so `again` must stay alive through the
        // update.
        if (notice.completed && ++plays < 4) audio.play(sound, {.channel = notice.channel, .on_complete = again});
    };
    audio.play(sound, {.channel = 6, .on_complete = again});
    // One long step covers the whole chain. With a length of 250 the starts are 0, 250, 500 and
    // 750: each restart takes the moment the previous play ended, not 10000.
    audio.update(10000);
    ASSERT_EQ(audio.plays().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(audio.plays()[i].channel, 6);
        EXPECT_EQ(audio.plays()[i].started_ms, static_cast<int64_t>(i) * length);
    }
    EXPECT_FALSE(audio.is_playing(6));
}

TEST_F(HeadlessAudioTest, RestartingInsideAStopNoticeSurvivesTheUpdate) {
    auto sound = audio.load_sound(files.tone(300));
    audio.play(sound, {.channel = 2, .on_complete = [&](const AudioNotice& notice) {
                           heard.push_back({"old", notice});
                           // Plays from inside a notice, on the channel being reported. The new
                           // sound must still hold the channel when the update returns.
                           audio.play(sound, {.channel = 2, .on_complete = note(heard, "new")});
                       }});
    audio.stop(2);
    audio.update(50);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(audio.is_playing(2));
    // The restart counts from the stop at 0, not from the update at 50 that delivered the notice.
    EXPECT_EQ(audio.playing(2)->started_ms, 0);
}

TEST_F(HeadlessAudioTest, NoticesComeInTheOrderTheSoundsEnded) {
    auto long_sound = audio.load_sound(files.tone(600));
    auto short_sound = audio.load_sound(files.tone(200));
    audio.play(long_sound, {.channel = 1, .on_complete = note(heard, "long")});
    audio.play(short_sound, {.channel = 9, .on_complete = note(heard, "short")});
    audio.update(50);
    audio.stop(1);
    // Starts at 50 and ends near 250, while the sound on channel 9 ends near 200. Notices follow
    // the end times 50, 200 and 250, so going through the channels in number order would fail
    // here.
    audio.play(short_sound, {.channel = 1, .on_complete = note(heard, "short again")});
    audio.update(1000);
    std::vector<std::string> order;
    for (const auto& h : heard) order.push_back(h.what);
    EXPECT_EQ(order, (std::vector<std::string>{"long", "short", "short again"}));
}

TEST_F(HeadlessAudioTest, FreeChannelSearchStartsAtTheGivenNumber) {
    auto sound = audio.load_sound(files.tone(200));
    EXPECT_EQ(audio.play(sound, {.first_channel = 3}), 3);
    EXPECT_EQ(audio.play(sound, {.first_channel = 3}), 4);
    EXPECT_EQ(audio.play(sound, {.channel = 6}), 6);
    // Channels 3, 4 and 6 are busy, so the search gives 5, and the next one skips 6 and gives 7.
    // Channels 1 and 2 stay free because these searches start at 3.
    EXPECT_EQ(audio.play(sound, {.first_channel = 3}), 5);
    EXPECT_EQ(audio.play(sound, {.first_channel = 3}), 7);
    EXPECT_EQ(audio.find_free_channel(), 1);
    EXPECT_EQ(audio.find_free_channel(3), 8);
    for (int channel = 1; channel <= audio.channel_count(); ++channel) {
        if (!audio.is_playing(channel)) audio.play(sound, {.channel = channel});
    }
    // Zero means that no channel is free, and play returns the same value when it cannot find one.
    EXPECT_EQ(audio.find_free_channel(), 0);
    LogCapture log;
    EXPECT_EQ(audio.play(sound, {}), 0);
    EXPECT_TRUE(log.contains("no free channel"));
    audio.update(1000);
    EXPECT_EQ(audio.find_free_channel(30), 30);
}

TEST_F(HeadlessAudioTest, ChannelsOutsideTheRangeAreRefusedWithALogLine) {
    auto sound = audio.load_sound(files.tone(200));
    // Channels run from 1 to 32, so 33 is the first number past the end.
    for (int channel : {-1, 33, 100}) {
        LogCapture log;
        EXPECT_EQ(audio.play(sound, {.channel = channel}), 0);
        audio.stop(channel);
        audio.set_volume(channel, 0.5f);
        EXPECT_FALSE(audio.is_playing(channel));
        // The four calls above leave three log lines between them, and the refused play adds no
        // record.
        EXPECT_EQ(log.lines.size(), 3u) << channel;
    }
    EXPECT_TRUE(audio.plays().empty());
}

TEST_F(HeadlessAudioTest, VolumesAreKeptPerChannelAndRecordedWithEachPlay) {
    auto sound = audio.load_sound(files.tone(200));
    struct Case {
        int channel;
        float set;
        float kept;
    };
    // Volumes are held between 0 and 1: 1.5 is kept as 1.0 and -0.2 as 0.0. They are set before
    // the play, which must take over the value kept for its channel.
    for (Case c : {Case{1, 0.3f, 0.3f}, Case{2, 0.7f, 0.7f}, Case{3, 1.5f, 1.0f}, Case{4, -0.2f, 0.0f}}) {
        audio.set_volume(c.channel, c.set);
        EXPECT_FLOAT_EQ(audio.volume(c.channel), c.kept);
        audio.play(sound, {.channel = c.channel});
        EXPECT_FLOAT_EQ(audio.playing(c.channel)->volume, c.kept);
    }
    // A channel whose volume was never set is at full volume.
    EXPECT_FLOAT_EQ(audio.volume(5), 1.0f);
    audio.set_volume(1, 0.9f);
    EXPECT_FLOAT_EQ(audio.plays()[0].volume, 0.3f) << "a record keeps the volume the play started at";
    EXPECT_FLOAT_EQ(audio.master_volume(), 1.0f);
    audio.set_master_volume(0.25f);
    EXPECT_FLOAT_EQ(audio.master_volume(), 0.25f);
    audio.set_master_volume(3.0f);
    EXPECT_FLOAT_EQ(audio.master_volume(), 1.0f);
}

TEST_F(HeadlessAudioTest, RewindStartsAPlayingStreamAgain) {
    auto stream = audio.load_stream(files.tone(1000));
    int64_t length = stream->length_ms();
    audio.play(stream, {.channel = 1, .on_complete = note(heard, "theme")});
    audio.update(600);
    audio.rewind(stream);
    EXPECT_EQ(audio.playing(1)->rewinds, 1);
    // This is where the stream would have ended without the rewind. Rewound at 600, a length of
    // 1000 now ends at 1600, within the same play record.
    audio.update(length);
    EXPECT_TRUE(heard.empty());
    audio.update(600 + length);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].notice.completed);
    EXPECT_EQ(audio.plays().size(), 1u);
}

TEST_F(HeadlessAudioTest, DisposeStopsTheSoundAndItCannotPlayAgain) {
    auto sound = audio.load_sound(files.tone(400));
    auto other = audio.load_sound(files.tone(400));
    audio.play(sound, {.channel = 3, .on_complete = note(heard, "disposed")});
    audio.play(other, {.channel = 4, .on_complete = note(heard, "other")});
    // Only the channel playing this sound stops; its listener still gets a notice, at the next
    // update and not as completed.
    audio.dispose(sound);
    EXPECT_TRUE(sound->disposed());
    EXPECT_FALSE(audio.is_playing(3));
    EXPECT_TRUE(audio.is_playing(4));
    LogCapture log;
    EXPECT_EQ(audio.play(sound, {}), 0);
    EXPECT_TRUE(log.contains("disposed"));
    audio.update(10);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].what, "disposed");
    EXPECT_FALSE(heard[0].notice.completed);
}

TEST_F(HeadlessAudioTest, ASoundPlaysOnlyOnTheAudioThatLoadedIt) {
    HeadlessAudio other;
    auto sound = other.load_sound(files.tone(200));
    LogCapture log;
    // Channel 1 is free and in range, so the refusal can only come from the sound belonging to the
    // other audio.
    EXPECT_EQ(audio.play(sound, {.channel = 1}), 0);
    EXPECT_TRUE(log.contains("another audio"));
}

}  // namespace
