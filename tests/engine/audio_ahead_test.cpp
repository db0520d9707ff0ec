// Effects decoded ahead: a scene coming back has the effects it loaded when it was last built
// decoding before it is built again; its loads take them with the same results and log lines as
// decoding them then, and what it does not take is let go. Both back ends, on real MP3 files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/headless_audio.h"
#include "engine/audio/sdl_audio.h"
#include "engine/audio_fixtures.h"

namespace {

using Paths = std::vector<std::string>;

template <class Backend>
class AudioAheadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    // One build of the scene `id`: every path loaded, what each load gave and the log lines.
    struct Build {
        std::vector<engine::SoundHandle> sounds;
        std::vector<std::string> log;
    };
    Build build(const std::string& id, const Paths& paths) {
        Build b;
        LogCapture log;
        audio->scene_building(id);
        for (const auto& path : paths) b.sounds.push_back(audio->load_sound(path));
        audio->scene_built();
        b.log = log.lines;
        return b;
    }

    AudioFiles files;
    std::unique_ptr<Backend> audio = std::make_unique<Backend>();
};

using Backends = ::testing::Types<engine::HeadlessAudio, engine::SdlAudio>;
TYPED_TEST_SUITE(AudioAheadTest, Backends);

TYPED_TEST(AudioAheadTest, ASceneComingBackTakesItsEffectsDecodedAheadWithTheSameResultsAndLogLines) {
    const Paths paths = {this->files.tone(250), this->files.tone(600, 660.0), this->files.missing("gone.mp3"),
                         this->files.text_file("words.mp3", "only words, no sound"), this->files.text_file("empty.mp3", "")};
    const auto first = this->build("map", paths);
    EXPECT_TRUE(this->audio->decoding_ahead().empty()) << "nothing is decoded before a change is coming";
    EXPECT_EQ(this->audio->loads_taken_ahead(), 0);

    this->audio->prepare_scene("shop");  // never built: nothing to decode
    EXPECT_TRUE(this->audio->decoding_ahead().empty());
    this->audio->prepare_scene("map");
    this->audio->prepare_scene("map");  // asked twice, decoded once
    EXPECT_EQ(this->audio->decoding_ahead(), paths);

    const auto again = this->build("map", paths);
    EXPECT_EQ(this->audio->loads_taken_ahead(), static_cast<int>(paths.size()));
    EXPECT_TRUE(this->audio->decoding_ahead().empty());
    EXPECT_EQ(again.log, first.log);
    ASSERT_EQ(first.log.size(), 3u) << "one line for each file that does not decode";
    for (size_t i = 0; i < paths.size(); ++i) {
        const auto& before = first.sounds[i];
        const auto& now = again.sounds[i];
        ASSERT_EQ(before == nullptr, now == nullptr) << paths[i];
        if (!now) continue;
        EXPECT_EQ(now->path(), paths[i]);
        EXPECT_EQ(now->kind(), engine::SoundKind::effect);
        EXPECT_EQ(now->length_ms(), before->length_ms()) << paths[i];
        EXPECT_NE(now, before) << "a sound of its own";
        EXPECT_EQ(this->audio->play(now, {.channel = 3}), 3) << "it plays on the audio that decoded it ahead";
        this->audio->stop(3);
    }
}

TYPED_TEST(AudioAheadTest, WhatTheSceneDidNotTakeIsLetGoAndItIsRememberedByItsLastBuild) {
    const std::string kept = this->files.tone(200), dropped = this->files.tone(300), outside = this->files.tone(400);
    this->build("level", {kept, dropped});
    ASSERT_TRUE(this->audio->load_sound(outside)) << "a load outside a build";

    for (int visit = 0; visit < 3; ++visit) {
        this->audio->prepare_scene("level");
        EXPECT_EQ(this->audio->decoding_ahead(), (visit == 0 ? Paths{kept, dropped} : Paths{kept})) << visit;
        this->build("level", {kept});
        EXPECT_TRUE(this->audio->decoding_ahead().empty()) << visit;
    }
    EXPECT_EQ(this->audio->loads_taken_ahead(), 3);

    // A change announced but never made: its decodes wait until the next scene is built, or go
    // with the audio.
    this->audio->prepare_scene("level");
    this->build("other", {outside});
    EXPECT_TRUE(this->audio->decoding_ahead().empty());
    this->audio->prepare_scene("level");
    this->audio->prepare_scene("other");
    EXPECT_EQ(this->audio->decoding_ahead(), (Paths{kept, outside}));
    this->audio.reset();
}

}  // namespace
