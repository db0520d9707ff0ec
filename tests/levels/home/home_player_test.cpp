// A child wins the home room from fresh settings by touches alone: what to pack is read from the
// silhouettes on the backpack, where things are and where they belong from what the screen shows.
#include <gtest/gtest.h>

#include <string>

#include "levels/home/home_player.h"

namespace zef::testing {
namespace {

TEST_F(HomePlayer, WinsTheRoomFromFreshSettingsByTouchesAlone) {
    enter_home();
    win_home([this](const std::string& step) {
        if (step == "hidden_places") {
            EXPECT_EQ(stars(), 4);
            EXPECT_TRUE(is_shown("clock_body")) << "the weight starts the clock";
        } else if (step == "watered") {
            EXPECT_EQ(stars(), 6);
        }
    });
    EXPECT_TRUE(is_shown("congrat_b_front_1"));
    const nlohmann::json disk = settings_on_disk();
    EXPECT_EQ(disk["levels"][0]["completed"], true);
    EXPECT_EQ(disk["levels"][0]["collected_stars"], 12);
    EXPECT_EQ(disk["total_stars"], 12);
}

}  // namespace
}  // namespace zef::testing
