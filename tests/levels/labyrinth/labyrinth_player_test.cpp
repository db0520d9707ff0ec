// A child plays the first labyrinth from fresh settings: Zef walks the paths to every star, stops
// at the rock, the rock is tapped away, and the end of the labyrinth opens the level-complete panel.
#include <gtest/gtest.h>

#include "levels/labyrinth/labyrinth_player.h"

namespace zef {
namespace {

using testing::LabyrinthPlayer;

TEST_F(LabyrinthPlayer, WinsLab01WithEveryStar) {
    enter_level("lab01");
    ASSERT_EQ(stars_shown(), 10);
    win_lab01();
    EXPECT_EQ(stars_shown(), 0);
    ASSERT_TRUE(is_shown("congrat_b_front_1"));
    const auto disk = settings_on_disk();
    const auto& entry = disk["levels"][2];
    ASSERT_EQ(entry["name"], "lab01");
    EXPECT_EQ(entry["completed"], true);
    EXPECT_EQ(entry["collected_stars"], 10);
    EXPECT_EQ(entry["max_stars"], 10);
    EXPECT_EQ(disk["total_stars"], 10);
    tap("congrat_b_front_1");
    runtime->wait(2 * kFade + 200);
    EXPECT_EQ(scene(), "map");
}

// The second labyrinth: dusk falls after 15 s and rain after 30 s; the rain keeps falling under the
// panel and goes with the level.
TEST_F(LabyrinthPlayer, WinsLab03WithEveryStarInTheRain) {
    enter_level("lab03", testing::settings_with_completed({"lab01"}));
    ASSERT_EQ(stars_shown(), 8);
    EXPECT_FALSE(is_shown("luchiki")) << "no light rays here";
    EXPECT_DOUBLE_EQ(first("raduga")->alpha(), 0.4);
    EXPECT_DOUBLE_EQ(first("raduga_big")->alpha(), 1);
    win_lab03([this](const std::string&) {
        // Past 30 s of play: dusk and rain, drawn above the back button.
        ASSERT_TRUE(is_shown("dusk"));
        EXPECT_DOUBLE_EQ(first("weather")->alpha(), 1);
        const auto* rain = emitter("rain");
        ASSERT_NE(rain, nullptr);
        EXPECT_GT(rain->particleCount(), 0);
        const auto& hud = *static_cast<const engine::Group*>(first("hud"));
        EXPECT_GT(hud.indexOf(rain), hud.indexOf(first("button_back")));
    });
    EXPECT_EQ(stars_shown(), 0);
    ASSERT_TRUE(is_shown("congrat_b_front_1"));
    // Under the panel the rain goes on making drops.
    const auto* rain = emitter("rain");
    ASSERT_NE(rain, nullptr);
    const int drops = rain->particleCount();
    runtime->wait(2000);
    EXPECT_GT(rain->particleCount(), 0);
    EXPECT_TRUE(rain->isRunning());
    (void)drops;
    EXPECT_EQ(settings_on_disk()["levels"][12]["collected_stars"], 8);
    tap("congrat_b_front_1");
    runtime->wait(2 * kFade + 200);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(emitter("rain"), nullptr);
}

// The third labyrinth: two snails patrol corridors that the way crosses; Zef waits for them.
TEST_F(LabyrinthPlayer, WinsLab04WithEveryStar) {
    enter_level("lab04", testing::settings_with_completed({"lab03"}));
    ASSERT_EQ(stars_shown(), 8);
    win_lab04();
    EXPECT_EQ(stars_shown(), 0);
    ASSERT_TRUE(is_shown("congrat_b_front_1"));
    const auto disk = settings_on_disk();
    const auto& entry = disk["levels"][13];
    ASSERT_EQ(entry["name"], "lab04");
    EXPECT_EQ(entry["completed"], true);
    EXPECT_EQ(entry["collected_stars"], 8);
    tap("congrat_b_front_1");
    runtime->wait(2 * kFade + 200);
    EXPECT_EQ(scene(), "map");
}

// The frog-and-turtle labyrinth: a frog sits in the first path and another in the last; Zef rides a
// turtle over the water from pier to pier. Everything is aimed at where it is drawn.
TEST_F(LabyrinthPlayer, WinsLab02OnATurtlesBack) {
    enter_level("lab02", testing::settings_with_completed({"birds01"}));
    ASSERT_EQ(stars_shown(), 24);
    win_lab02([this](const std::string&) {
        EXPECT_EQ(first("smallrock"), nullptr);
        EXPECT_EQ(count_plays("lab_stone"), 0) << "the hammer blows silently here";
    });
    EXPECT_EQ(stars_shown(), 0);
    ASSERT_TRUE(is_shown("congrat_b_front_1"));
    const auto disk = settings_on_disk();
    const auto& entry = disk["levels"][5];
    ASSERT_EQ(entry["name"], "lab02");
    EXPECT_EQ(entry["completed"], true);
    EXPECT_EQ(entry["collected_stars"], 24);
    EXPECT_EQ(entry["max_stars"], 24);
    EXPECT_EQ(audio->playing(2), nullptr) << "both themes stopped before the panel";
    EXPECT_GE(count_plays("zef_jump"), 2);
    tap("congrat_b_front_1");
    runtime->wait(2 * kFade + 200);
    EXPECT_EQ(scene(), "map");
}

}  // namespace
}  // namespace zef
