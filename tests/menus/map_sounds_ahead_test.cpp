// The map coming back (after every level) has its effects decoding while the screen fades to it, so
// that its build does not decode them; they sound as they always did.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menus/map_fixture.h"
#include "tools/placeholder_sounds/synth.h"

namespace zef {
namespace {

using testing::MapTest;

// The file names without folder and extension, sorted.
std::vector<std::string> stems(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) {
        const size_t slash = path.rfind('/') + 1;
        out.push_back(path.substr(slash, path.rfind('.') - slash));
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(MapTest, TheMapComingBackHasItsEffectsDecodedDuringTheFadeAndTheyStillSound) {
    boot_map();
    runtime->scenes().gotoScene("kadr", {{"level", "home01"}});
    runtime->wait(kFade + 100);
    ASSERT_EQ(scene(), "kadr");
    EXPECT_TRUE(audio->decoding_ahead().empty());
    const int taken = audio->loads_taken_ahead();

    runtime->key("back");  // the cut-scene's back key: the fade to the map's world view begins
    EXPECT_EQ(scene(), "kadr");
    EXPECT_EQ(stems(audio->decoding_ahead()),
              (std::vector<std::string>{"button_green_click", "button_red_click", "logo_intro", "logo_scroll_down",
                                        "logo_scroll_up", "zef_footsteps_sand_1", "zef_footsteps_sand_2",
                                        "zef_footsteps_sand_3", "zef_footsteps_sand_4", "zef_stock"}));
    runtime->wait(kFade + 100);
    ASSERT_EQ(scene(), "map");
    EXPECT_TRUE(audio->decoding_ahead().empty());
    EXPECT_EQ(audio->loads_taken_ahead(), taken + 10) << "the build took every one of them";

    runtime->key("back");  // the world's back key scrolls up to the title
    ASSERT_EQ(count_plays("logo_scroll_up"), 1);
    runtime->wait(3000);
    const auto scroll = plays_of("logo_scroll_up").front();
    ASSERT_TRUE(scroll.ended_ms);
    EXPECT_TRUE(scroll.completed);
    EXPECT_NEAR(*scroll.ended_ms - scroll.started_ms, placeholder::effect_length_ms("logo_scroll_up"), 1);
}

}  // namespace
}  // namespace zef
