// The sound service on the real game, booted headless: what played is read from the headless audio.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/runtime.h"
#include "engine/audio/headless_audio.h"
#include "engine/data_temp_folder.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "game/scenes.h"
#include "frame/sfx.h"

namespace zef {
namespace {

using testing_support::LogCapture;
using testing_support::TempFolder;

// Each test gets a newly booted game with its own documents folder. Tests act through `s()` and
// the settings, let time pass with `runtime_.wait`, and then read the play records that the
// headless audio has kept.
class SfxTest : public ::testing::Test {
protected:
    SfxTest() {
        auto audio = std::make_unique<engine::HeadlessAudio>();
        // The plain pointer is taken before the audio is moved into the options, since `audio` is
        // null from then on.
        audio_ = audio.get();
        BootOptions options;
        options.resource_dir = ZEF_TEST_RES_DIR;
        options.documents_dir = documents_.path();
        options.register_scenes = zef::register_scenes;
        options.seed = 7;
        options.audio = std::move(audio);
        game_ = std::make_unique<Game>(runtime_, std::move(options));
        runtime_.wait(1000);  // the first scene has faded in
    }

    sfx& s() { return *gb().sfx; }
    void set(const char* name, bool value) { gb().GD->settings[name] = value; }

    // The plays of a file, by the name it was loaded from ("right", "map_theme").
    std::vector<engine::PlayRecord> plays_of(const std::string& name) const {
        // Returns copies, so a result taken earlier keeps its state while the game runs on. The
        // leading slash makes the whole file name match, not just its ending.
        std::vector<engine::PlayRecord> out;
        for (const auto& p : audio_->plays()) {
            if (p.path.ends_with("/" + name + ".mp3")) out.push_back(p);
        }
        return out;
    }

    // The effect must have been loaded, as the key is looked up with `at`.
    int64_t length_of(const std::string& key) { return s().snd.at(key)->length_ms(); }

    // Loads the effects under their own names from res/sounds/.
    void load(std::initializer_list<const char*> keys) {
        // The paths carry no extension; the service adds the one for its platform.
        sound_paths paths;
        for (const char* key : keys) paths[key] = std::string("res/sounds/") + key;
        s().loadSounds(paths);
    }

    // Members are destroyed in reverse order: the game goes first, then the runtime it runs on,
    // and the documents folder last. `audio_` owns nothing.
    TempFolder documents_;
    engine::HeadlessRuntime runtime_;
    engine::HeadlessAudio* audio_ = nullptr;
    std::unique_ptr<Game> game_;
};

// --- Music ---------------------------------------------------------------------------------------

TEST_F(SfxTest, OpensTheTenThemesAtStartUp) {
    for (engine::SoundHandle sfx::*theme :
         {&sfx::map_theme, &sfx::help_theme, &sfx::kadr_theme, &sfx::home_theme, &sfx::ants_theme, &sfx::lab1_theme,
          &sfx::run1_theme, &sfx::birds_theme, &sfx::lab2_theme, &sfx::ulitki_theme}) {
        const engine::SoundHandle& stream = s().*theme;
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->kind(), engine::SoundKind::stream);
    }
    EXPECT_EQ(s().map_theme->path(), (std::filesystem::path(ZEF_TEST_RES_DIR) / "res/map_theme.mp3").string());
    EXPECT_EQ(s().audio().master_volume(), 1.0f);
}

// The later calls return true because the theme is playing, yet they change nothing: there is
// still one record, with channel 1, endless loops and the default volume 0.7 of the first call,
// and no rewind.
TEST_F(SfxTest, PlayOfTheThemeThatPlaysLeavesItRunning) {
    ASSERT_TRUE(s().play(s().map_theme, {1, -1}));
    runtime_.wait(1500);
    EXPECT_TRUE(s().play(s().map_theme, {1, -1}));
    // Even on another channel or at another volume: it is the theme that plays.
    EXPECT_TRUE(s().play(s().map_theme, {2, 0, 0.3f}));
    runtime_.wait(500);
    const auto plays = plays_of("map_theme");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].channel, 1);
    EXPECT_EQ(plays[0].loops, -1);
    EXPECT_FLOAT_EQ(plays[0].volume, 0.7f);
    EXPECT_EQ(plays[0].rewinds, 0);
    EXPECT_FALSE(plays[0].ended_ms);
    EXPECT_EQ(s().current_stream, s().map_theme);
}

// The first two cases show that a stopped theme is not taken for one that still plays. The third
// shows that a different theme cuts off the running one on its channel.
TEST_F(SfxTest, AThemeStartsFromItsBeginningAtTheGivenVolume) {
    struct Case {
        const char* name;
        bool stop_first;
        engine::SoundHandle sfx::*next;
        std::optional<float> volume;
        float expected;
    };
    const Case cases[] = {
        {"stop then the same theme, default volume", true, &sfx::map_theme, std::nullopt, 0.7f},
        {"stop then the same theme at 0.3", true, &sfx::map_theme, 0.3f, 0.3f},
        {"another theme at 0.3 after the map", false, &sfx::lab1_theme, 0.3f, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends what the previous case left playing. Otherwise the map theme might count as already
        // running and its `play` would add no record.
        s().stopAllChannels(0);
        s().stop(1);
        // Records pile up over the cases, so each case finds its own two plays at `before` and
        // `before + 1`.
        const size_t before = audio_->plays().size();
        ASSERT_TRUE(s().play(s().map_theme, {1, -1}));
        runtime_.wait(1000);
        if (c.stop_first) s().stop(1);
        EXPECT_TRUE(s().play(s().*c.next, {1, -1, c.volume}));
        runtime_.wait(100);
        const auto& plays = audio_->plays();
        ASSERT_EQ(plays.size(), before + 2);
        const auto& first = plays[before];
        const auto& second = plays[before + 1];
        ASSERT_TRUE(first.ended_ms);
        EXPECT_FALSE(first.completed);
        EXPECT_EQ(second.path, (s().*c.next)->path());
        EXPECT_EQ(second.channel, 1);
        // The new theme starts in the same millisecond in which the old one ends, without a gap or
        // an overlap.
        EXPECT_EQ(second.started_ms, *first.ended_ms);
        EXPECT_FLOAT_EQ(second.volume, c.expected);
        EXPECT_FALSE(second.ended_ms);
    }
}

TEST_F(SfxTest, ASceneChangeKeepsChannelOneAndStopsChannelTwo) {
    // The birds level: its theme on 1, the home theme on 2.
    ASSERT_TRUE(s().play(s().birds_theme, {1, -1}));
    // Starting a theme on channel 2 leaves the birds theme running on channel 1, as the check
    // after the scene change shows.
    ASSERT_TRUE(s().play(s().home_theme, {2, -1}));
    runtime_.wait(500);
    // The home level next, created in the same tick: the home theme, stopped on 2, starts on 1.
    clean_scene();
    ASSERT_NE(audio_->playing(1), nullptr);
    EXPECT_EQ(audio_->playing(1)->path, s().birds_theme->path());
    EXPECT_EQ(audio_->playing(2), nullptr);
    // The home theme was the last one started, but the scene change stopped it. `play` must start
    // it on channel 1 instead of answering that it is already running.
    EXPECT_TRUE(s().play(s().home_theme, {1, -1}));
    runtime_.wait(100);
    ASSERT_NE(audio_->playing(1), nullptr);
    EXPECT_EQ(audio_->playing(1)->path, s().home_theme->path());
    EXPECT_EQ(audio_->playing(2), nullptr);
}

TEST_F(SfxTest, AThemeThatEndedPlaysAgainWhenAskedFor) {
    ASSERT_TRUE(s().play(s().kadr_theme, {1, 0}));
    // With 0 loops the theme plays once, so its length plus 200 ms is past the end.
    runtime_.wait(static_cast<double>(s().kadr_theme->length_ms()) + 200);
    ASSERT_EQ(audio_->playing(1), nullptr);
    // The current stream must be cleared when a theme ends by itself. If it stayed set, the next
    // `play` of the same theme would look like a request for the running one and start nothing.
    EXPECT_EQ(s().current_stream, nullptr);
    EXPECT_TRUE(s().play(s().kadr_theme, {1, 0}));
    EXPECT_EQ(plays_of("kadr_theme").size(), 2u);
}

TEST_F(SfxTest, MusicOffPlaysNothingAndKeepsTheCurrentStream) {
    ASSERT_TRUE(s().play(s().map_theme, {1, -1}));
    set("musicOn", false);
    EXPECT_FALSE(s().play(s().lab1_theme, {1, -1}));
    // With music off, even the theme that is current gets false, unlike the same request with
    // music on.
    EXPECT_FALSE(s().play(s().map_theme, {1, -1}));
    EXPECT_TRUE(plays_of("lab1_theme").empty());
    EXPECT_EQ(s().current_stream, s().map_theme);
    // The map's switch: off stops the music, on plays the map theme again from its start.
    s().stop(1);
    EXPECT_FALSE(s().play(s().map_theme, {1, -1}));
    set("musicOn", true);
    EXPECT_TRUE(s().play(s().map_theme, {1, -1}));
    // One play from the beginning of the test and one after the switch back on; the refused calls
    // left no record.
    EXPECT_EQ(plays_of("map_theme").size(), 2u);
}

// --- Effects -------------------------------------------------------------------------------------

TEST_F(SfxTest, LoadSoundsKeepsTheFirstPathAndRemoveAllSoundsReleasesThem) {
    set("debug", true);
    LogCapture log;
    s().loadSounds({{"click", "res/sounds/button_green_click"}, {"right", "res/sounds/right"}});
    ASSERT_TRUE(s().snd.contains("click"));
    // This copy of the handle outlives the map entry, so the sound can still be examined after
    // `removeAllSounds`.
    const engine::SoundHandle first = s().snd["click"];
    // A key that is already loaded keeps its sound, even when a different path comes with it. A
    // file that cannot be found adds no entry and leaves a log line with its name.
    s().loadSounds({{"click", "res/sounds/button_red_click"}, {"gone", "res/sounds/no_such_sound"}});
    EXPECT_EQ(s().snd["click"], first);
    EXPECT_TRUE(first->path().ends_with("res/sounds/button_green_click.mp3"));
    EXPECT_EQ(first->kind(), engine::SoundKind::effect);
    EXPECT_FALSE(s().snd.contains("gone"));
    EXPECT_TRUE(log.contains("SFX: loaded res/sounds/button_green_click"));
    EXPECT_FALSE(log.contains("SFX: loaded res/sounds/button_red_click"));
    EXPECT_TRUE(log.contains("no_such_sound"));

    s().removeAllSounds();
    EXPECT_TRUE(s().snd.empty());
    // The sound is disposed although `first` still refers to it, so holders of a handle cannot
    // keep it usable past the removal.
    EXPECT_TRUE(first->disposed());
    EXPECT_TRUE(log.contains("SFX: disposed click"));
    EXPECT_TRUE(log.contains("SFX: disposed right"));
}

TEST_F(SfxTest, EffectsNeverTakeTheMusicChannels) {
    // No theme plays on 1 or 2, and a scene change has just freed every channel.
    s().stop(1);
    clean_scene();
    load({"right", "wrong", "bag_open"});
    std::vector<std::shared_ptr<sound_queue>> queues;
    // Each queue starts at once and takes its channel before `newQueue` returns. Channels 1 and 2
    // are idle here, so a plain search for the first free channel would pick them.
    for (const char* key : {"right", "wrong", "bag_open", "right"}) queues.push_back(s().newQueue({{key}}));
    for (const auto& q : queues) {
        ASSERT_TRUE(q->channel);
        EXPECT_GE(*q->channel, sfx::kFirstEffectChannel);
    }
    runtime_.wait(2000);
    for (const auto& p : audio_->plays()) {
        if (p.kind == engine::SoundKind::effect) {
            EXPECT_GE(p.channel, sfx::kFirstEffectChannel) << p.path;
        }
    }
}

// --- Queues --------------------------------------------------------------------------------------

TEST_F(SfxTest, AOneItemQueuePlaysOnceAndEndsIdle) {
    load({"right"});
    int completed = 0;
    // An item lists its key, the delay in ms before it starts, the callback for when it completes
    // and the callback for when it is cancelled.
    auto q = s().newQueue({{"right", std::nullopt, [&](const engine::AudioNotice& n) {
                                EXPECT_TRUE(n.completed);
                                ++completed;
                            }}});
    EXPECT_TRUE(q->play);
    runtime_.wait(static_cast<double>(length_of("right")) + 200);
    EXPECT_EQ(completed, 1);
    // Positions count from 1, so 2 means past the end of a queue with one item. `stopped` stays
    // false because the queue ran out and nobody stopped it.
    EXPECT_EQ(q->position, 2);
    EXPECT_FALSE(q->play);
    EXPECT_FALSE(q->stopped);
    EXPECT_FALSE(q->channel);
    // A queue that has run out is not started over by `playQueue`; the single record below
    // confirms it.
    EXPECT_FALSE(q->playQueue());
    runtime_.wait(1000);
    const auto plays = plays_of("right");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_TRUE(plays[0].completed);
    EXPECT_FLOAT_EQ(plays[0].volume, 1.0f);
}

TEST_F(SfxTest, AForgottenQueuePlaysItsItemsInTurn) {
    load({"right", "wrong"});
    int cancels = 0;
    // The returned pointer is dropped at once, so the queue has to stay alive by other means until
    // its last item is done.
    s().newQueue({{"right"}, {"wrong", 100.0, nullptr, [&](auto&) { ++cancels; }}});
    // Covers both lengths and the 100 ms delay, with 400 ms to spare.
    runtime_.wait(static_cast<double>(length_of("right") + length_of("wrong")) + 500);
    const auto right = plays_of("right");
    const auto wrong = plays_of("wrong");
    ASSERT_EQ(right.size(), 1u);
    ASSERT_EQ(wrong.size(), 1u);
    // The delay runs on the scene clock, which the audio clock follows a frame behind.
    EXPECT_GE(wrong[0].started_ms, *right[0].ended_ms + 60);
    EXPECT_TRUE(wrong[0].completed);
    EXPECT_EQ(cancels, 0);
}

TEST_F(SfxTest, AQueueRepeatsFromItsOnCompleteUntilStopQueue) {
    load({"kran_engine"});
    // The callback is stored in the queue it refers to. A `shared_ptr` captured there would make
    // the queue own itself and never be freed.
    std::weak_ptr<sound_queue> self;
    int completed = 0, cancelled = 0;
    auto q = s().newQueue({{"kran_engine", std::nullopt,
                            [&](const engine::AudioNotice&) {
                                ++completed;
                                // The queue moves on by one after the callback, so 0 becomes 1 and
                                // the same item plays again.
                                self.lock()->position = 0;
                            },
                            [&](const engine::AudioNotice& n) {
                                EXPECT_FALSE(n.completed);
                                ++cancelled;
                            }}},
                          true);
    // The callback needs `self`, which can be set only after `newQueue` has returned. Creating the
    // queue stopped ensures that no item runs before that.
    self = q;
    EXPECT_TRUE(q->stopped);
    EXPECT_TRUE(plays_of("kran_engine").empty());
    ASSERT_TRUE(q->playQueue());
    const int64_t length = length_of("kran_engine");
    // After 3.5 lengths three plays have completed and a fourth is halfway, hence 4 records and 3
    // completions.
    runtime_.wait(static_cast<double>(length) * 3.5);
    auto plays = plays_of("kran_engine");
    ASSERT_EQ(plays.size(), 4u);
    for (size_t i = 1; i < plays.size(); ++i) EXPECT_EQ(plays[i].started_ms, *plays[i - 1].ended_ms);
    EXPECT_EQ(completed, 3);
    EXPECT_TRUE(q->play);

    EXPECT_TRUE(q->stopQueue());
    // The second call finds nothing to stop and says so; it must not cause another cancel notice
    // either.
    EXPECT_FALSE(q->stopQueue());
    runtime_.wait(static_cast<double>(length) * 3);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(plays_of("kran_engine").size(), 4u);
    EXPECT_TRUE(q->stopped);
    EXPECT_FALSE(q->play);
}

// Each stop sends its notice later, when the queue may already be playing again. The queue must
// recognise such a notice as belonging to an old sound, or it would mark the new play as stopped.
TEST_F(SfxTest, TheCraneRestartIsNotUndoneByTheOldSoundsNotice) {
    load({"kran_engine"});
    std::weak_ptr<sound_queue> self;
    auto q = s().newQueue({{"kran_engine", std::nullopt, [&](auto&) { self.lock()->position = 0; }}}, true);
    self = q;
    const int64_t length = length_of("kran_engine");
    // The position is set back to 1 between stop and play, so that the first item starts whatever
    // the queue was doing before.
    auto restart = [&] {
        q->stopQueue();
        q->position = 1;
        q->playQueue();
    };
    // Three presses, two of them in one tick, so that two stop notices come late together.
    timer_add(100, restart);
    // The first press starts one play and these two start one each. That makes 3 records, the
    // first two of them cut off.
    timer_add(100 + static_cast<double>(length) / 2, [&] {
        restart();
        restart();
    });
    runtime_.wait(200 + static_cast<double>(length) / 2);
    EXPECT_TRUE(q->play);
    EXPECT_FALSE(q->stopped);
    ASSERT_TRUE(q->channel);
    ASSERT_NE(audio_->playing(*q->channel), nullptr);
    const auto before = plays_of("kran_engine");
    ASSERT_EQ(before.size(), 3u);
    for (size_t i = 0; i + 1 < before.size(); ++i) EXPECT_FALSE(before[i].completed);
    // The restarted sound starts from its beginning and keeps repeating.
    runtime_.wait(static_cast<double>(length) * 2.5);
    const auto after = plays_of("kran_engine");
    // The third play had run for about 100 ms before this wait of 2.5 lengths. It and the fourth
    // complete and a fifth begins, so at least 5 records exist.
    EXPECT_GE(after.size(), 5u);
    EXPECT_TRUE(after[2].completed);
    EXPECT_TRUE(q->play);
    // The crane halts.
    EXPECT_TRUE(q->stopQueue());
    runtime_.wait(static_cast<double>(length) * 2);
    const auto halted = plays_of("kran_engine");
    // Two more lengths pass without a new record, so the stop has ended the repeating, and the
    // last play was cut off, not completed.
    EXPECT_EQ(halted.size(), after.size());
    EXPECT_TRUE(halted.back().ended_ms);
    EXPECT_FALSE(halted.back().completed);
    EXPECT_FALSE(q->play);
}

// The item waits 500 ms and each case steps in after 200. The queue is pending then: `play` is
// still false, but `stopQueue` has something to call off and `playQueue` must not start a second
// play.
TEST_F(SfxTest, ADelayedStartIsCalledOff) {
    enum class Then { stop_queue, play_again, scene_change };
    struct Case {
        const char* name;
        Then then;
        size_t plays;
    };
    const Case cases[] = {
        {"stopQueue in the delay", Then::stop_queue, 0},
        {"playQueue in the delay", Then::play_again, 1},
        {"a scene change in the delay", Then::scene_change, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load({"wrong"});
        const size_t before = plays_of("wrong").size();
        auto q = s().newQueue({{"wrong", 500.0}});
        EXPECT_FALSE(q->play);
        runtime_.wait(200);
        switch (c.then) {
            case Then::stop_queue: EXPECT_TRUE(q->stopQueue()); break;
            case Then::play_again: EXPECT_FALSE(q->playQueue()); break;
            // The scene change releases the loaded effects. Loading the sound again makes sure
            // that a delayed start which wrongly survived would be heard and counted, and not fail
            // for want of its sound.
            case Then::scene_change: clean_scene(); load({"wrong"}); break;
        }
        runtime_.wait(1500);
        // Plays of earlier cases are still in the records, so only the difference counts.
        EXPECT_EQ(plays_of("wrong").size() - before, c.plays);
        clean_scene();
    }
}

// The callback runs while the queue is moving from one item to the next. The position has reached
// 2 in the end, but the second item must not start.
TEST_F(SfxTest, AQueueStoppedFromItsOnCompleteStaysStopped) {
    load({"right", "wrong"});
    std::weak_ptr<sound_queue> self;
    auto q = s().newQueue({{"right", std::nullopt, [&](auto&) { EXPECT_TRUE(self.lock()->stopQueue()); }},
                           {"wrong"}},
                          true);
    self = q;
    q->playQueue();
    // Long enough for both items, so the second would have a record if the stop had been
    // overridden.
    runtime_.wait(static_cast<double>(length_of("right") + length_of("wrong")) + 500);
    EXPECT_EQ(plays_of("right").size(), 1u);
    EXPECT_TRUE(plays_of("wrong").empty());
    EXPECT_TRUE(q->stopped);
    EXPECT_EQ(q->position, 2);
}

TEST_F(SfxTest, ASceneChangeStopsThePlayingItemAndReleasesItsSound) {
    load({"zef_congrat"});
    int cancelled = 0;
    auto q = s().newQueue({{"zef_congrat", std::nullopt, nullptr, [&](auto&) { ++cancelled; }}});
    // Kept because the scene change empties `snd`, while the disposed state is checked afterwards.
    const engine::SoundHandle sound = s().snd["zef_congrat"];
    runtime_.wait(50);
    clean_scene();
    // The cancel callback comes with the stop notice, which needs some time to arrive after the
    // scene change.
    runtime_.wait(50);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(q->stopped);
    EXPECT_FALSE(q->play);
    EXPECT_TRUE(sound->disposed());
    EXPECT_TRUE(s().snd.empty());
}

TEST_F(SfxTest, AQueueOfTheLastSceneLeavesTheNextScenesEffectAlone) {
    load({"zef_congrat"});
    auto old = s().newQueue({{"zef_congrat"}});
    ASSERT_TRUE(old->channel);
    runtime_.wait(50);
    // In one tick: the scene changes, the next scene plays an effect on the freed channel, and the
    // old queue is stopped before it has heard that its item was stopped.
    clean_scene();
    load({"right"});
    auto next = s().newQueue({{"right"}});
    // The old queue still names the channel that the new effect now has. Stopping by channel
    // number alone would therefore silence the wrong sound.
    EXPECT_EQ(next->channel, old->channel);
    // Returns true although the queue's own sound is already gone, since the queue has not yet
    // heard of it.
    EXPECT_TRUE(old->stopQueue());
    runtime_.wait(static_cast<double>(length_of("right")) + 200);
    const auto right = plays_of("right");
    ASSERT_EQ(right.size(), 1u);
    EXPECT_TRUE(right[0].completed);
    EXPECT_EQ(next->position, 2);
}

// The caller still gets a queue object and not null, so its fields can be read; the log names the
// key.
TEST_F(SfxTest, AnUnloadedKeyPlaysNothing) {
    LogCapture log;
    auto q = s().newQueue({{"never_loaded"}});
    EXPECT_FALSE(q->play);
    EXPECT_TRUE(log.contains("never_loaded"));
}

// --- Sound off -----------------------------------------------------------------------------------

TEST_F(SfxTest, WithSoundOffAQueueRunsSilentlyForItsItemsLengths) {
    set("soundOn", false);
    load({"right", "wrong"});
    const int64_t length = length_of("right") + length_of("wrong");
    bool done = false;
    auto q = s().newQueue({{"right"}, {"wrong", std::nullopt, [&](auto&) { done = true; }}});
    // 100 ms before the end the last callback must not have run; the next wait goes to 200 ms past
    // the end. Callbacks thus keep the timing they have with sound on, because the items really
    // play, at volume 0.
    runtime_.wait(static_cast<double>(length) - 100);
    EXPECT_FALSE(done);
    runtime_.wait(300);
    EXPECT_TRUE(done);
    for (const char* key : {"right", "wrong"}) {
        const auto plays = plays_of(key);
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_FLOAT_EQ(plays[0].volume, 0.0f);
        EXPECT_TRUE(plays[0].completed);
    }
    // Sound on again: the next effect sounds.
    set("soundOn", true);
    s().newQueue({{"right"}});
    // Read without a wait, as the queue starts its first item within `newQueue`.
    EXPECT_FLOAT_EQ(plays_of("right").back().volume, 1.0f);
}

TEST_F(SfxTest, WithSoundOffARepeatingQueueWaitsForEachItem) {
    set("soundOn", false);
    load({"kran_engine"});
    std::weak_ptr<sound_queue> self;
    int cancelled = 0;
    auto q = s().newQueue({{"kran_engine", std::nullopt, [&](auto&) { self.lock()->position = 0; },
                            [&](auto&) { ++cancelled; }}},
                          true);
    self = q;
    q->playQueue();
    const int64_t length = length_of("kran_engine");
    // 4.5 lengths make four complete plays and a fifth under way. If silent items ended at once,
    // the repeating callback would pile up far more records.
    runtime_.wait(static_cast<double>(length) * 4.5);
    EXPECT_EQ(plays_of("kran_engine").size(), 5u);
    EXPECT_TRUE(q->stopQueue());
    runtime_.wait(100);
    EXPECT_EQ(cancelled, 1);
}

// Builds its own game instead of using the fixture, because the platform has to be in the options
// before the game is constructed.
TEST(SfxPlatform, WinPhoneSoundsAreOgg) {
    TempFolder documents;
    engine::HeadlessRuntime runtime;
    BootOptions options;
    options.resource_dir = ZEF_TEST_RES_DIR;
    options.documents_dir = documents.path();
    options.register_scenes = zef::register_scenes;
    options.platform = "WinPhone";
    // Must exist before the game, which opens the themes, and logs the missing ones, while it
    // starts up.
    LogCapture log;
    Game game(runtime, std::move(options));
    EXPECT_EQ(gb().sfx->extension(), ".ogg");
    // The build makes MP3 placeholders only: each theme is missing, with a log line, and nothing breaks.
    EXPECT_EQ(gb().sfx->map_theme, nullptr);
    EXPECT_TRUE(log.contains("res/map_theme.ogg"));
    // A theme that could not be opened is a null handle, and `play` answers false for it.
    EXPECT_FALSE(gb().sfx->play(gb().sfx->map_theme, {1, -1}));
    runtime.wait(100);
}

}  // namespace
}  // namespace zef
