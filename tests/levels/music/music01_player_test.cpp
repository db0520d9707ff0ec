// A child wins the snail choir from fresh settings by ear and by touch alone.
#include <gtest/gtest.h>

#include "levels/music/music_fixture.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::MusicTest;

// Plays the whole level through the fixture, once with sound and once without, and checks the win
// on the screen, in the saved settings and on the way back to the map. The parameter is the sound
// setting.
class MusicPlayer : public MusicTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MusicPlayer, WinsEverySnailByPlayingEachPhraseBack) {
    json settings = opening_settings();
    settings["soundOn"] = GetParam();
    enter_level(settings);
    const int played = play_to_the_end();
    EXPECT_EQ(played, 6);
    ASSERT_TRUE(is_shown("congrat_b_front_1"));
    EXPECT_EQ(scene(), "music01");
    const json disk = settings_on_disk();
    const json& entry = disk["levels"][7];
    // The entry is found by position, so its name is confirmed before its other values are
    // trusted.
    ASSERT_EQ(entry["name"], "music01");
    EXPECT_EQ(entry["completed"], true);
    EXPECT_EQ(entry["collected_stars"], 6);
    if (!GetParam()) {
        EXPECT_EQ(heard_plays("music_u1") + heard_plays("music_f1"), 0);
    }

    tap("congrat_b_front_1");
    runtime->wait(2 * kFade + 200);
    EXPECT_EQ(scene(), "map");
}

INSTANTIATE_TEST_SUITE_P(Sound, MusicPlayer, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SoundOn" : "SoundOff"; });

}  // namespace
}  // namespace zef
