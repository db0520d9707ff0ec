// A child plays the first labyrinth from fresh settings: Zef walks the paths to every star, stops
// at the rock, the rock is tapped away, and the end of the labyrinth opens the level-complete panel.
#include <gtest/gtest.h>

#include "engine/particles/particle_emitter.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef {
namespace {

using testing::LabyrinthTest;

class LabyrinthPlayer : public LabyrinthTest {
protected:
    // The emitter of that name (its drops are drawn from a picture of the same name).
    const engine::ParticleEmitter* emitter(const std::string& name) const {
        for (const auto* o : shown(name))
            if (const auto* e = dynamic_cast<const engine::ParticleEmitter*>(o)) return e;
        return nullptr;
    }
};

TEST_F(LabyrinthPlayer, WinsLab01WithEveryStar) {
    enter_level("lab01");
    ASSERT_EQ(stars_shown(), 10);
    // Along the lower path, up the first shaft and along the upper path to the rock.
    for (const char* road : {"road_w2", "road_w3b", "road_w3a", "road_w4"}) ASSERT_TRUE(walk_to(road, 12, 30000, 8000)) << road << " " << feet().x << " " << feet().y;
    EXPECT_FALSE(walk_to("road_w5")) << "the rock stops him";
    const auto* rock = first("rock");
    ASSERT_NE(rock, nullptr);
    // Two taps break it: the big rock, then the small one.
    tap_at(screen_centre(*rock));
    runtime->wait(1500);
    EXPECT_EQ(first("rock"), nullptr);
    const auto* small = first("smallrock");
    ASSERT_NE(small, nullptr);
    tap_at(screen_centre(*small));
    runtime->wait(1500);
    EXPECT_EQ(first("smallrock"), nullptr);
    // On past the rock's place, down the second shaft and along to the end.
    for (const char* road : {"road_w5", "road_w6", "road_w7"}) ASSERT_TRUE(walk_to(road)) << road;
    walk_to("road_w8");
    // His cheer, the pause after it, and the panel's buttons.
    runtime->wait(7000);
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
    const double entered = runtime->now();
    ASSERT_TRUE(walk_to("road_w2a"));
    ASSERT_TRUE(walk_to("road_w2b", 12, 30000, 8000)) << "across the first snail's corridor";
    ASSERT_TRUE(walk_to("road_w3"));
    EXPECT_FALSE(walk_to("road_w4"));
    tap_at(screen_centre(*first("rock")));
    runtime->wait(1500);
    tap_at(screen_centre(*first("smallrock")));
    runtime->wait(1500);
    ASSERT_TRUE(walk_to("road_w4"));
    ASSERT_TRUE(walk_to("road_w5a"));
    // Past 30 s of play: dusk and rain, drawn above the back button.
    if (runtime->now() - entered < 31000) runtime->wait(31000 - (runtime->now() - entered));
    ASSERT_TRUE(is_shown("dusk"));
    EXPECT_DOUBLE_EQ(first("weather")->alpha(), 1);
    const auto* rain = emitter("rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_GT(rain->particleCount(), 0);
    const auto& hud = *static_cast<const engine::Group*>(first("hud"));
    EXPECT_GT(hud.indexOf(rain), hud.indexOf(first("button_back")));
    ASSERT_TRUE(walk_to("road_w5b", 12, 30000, 8000)) << "across the second snail's corridor";
    walk_to("road_w6");
    runtime->wait(7000);
    EXPECT_EQ(stars_shown(), 0);
    ASSERT_TRUE(is_shown("congrat_b_front_1"));
    // Under the panel the rain goes on making drops.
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
    for (const char* road : {"road_w2", "road_w3"}) ASSERT_TRUE(walk_to(road)) << road;
    // Down the shaft through the first snail's corridor, along the bottom to the rock.
    ASSERT_TRUE(walk_to("road_w5", 12, 30000, 8000));
    ASSERT_TRUE(walk_to("road_w6"));
    EXPECT_FALSE(walk_to("road_w7"));
    tap_at(screen_centre(*first("rock")));
    runtime->wait(1500);
    tap_at(screen_centre(*first("smallrock")));
    runtime->wait(1500);
    ASSERT_TRUE(walk_to("road_w7"));
    // Up the last shaft through the second snail's corridor into the end.
    ASSERT_TRUE(walk_to("road_w9a", 12, 30000, 8000));
    ASSERT_TRUE(walk_to("road_w9b", 12, 30000, 8000));
    walk_to("road_w10", 12, 30000, 8000);
    runtime->wait(7000);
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
    // Along the bottom path until the frog stops him; a tap sends it up out of the way.
    EXPECT_FALSE(walk_to("road_w2")) << "the frog bars the path";
    const auto* frog = first("frog_1");
    ASSERT_NE(frog, nullptr);
    const walk_point frog_was = level_point(screen_centre(*frog));
    tap_at(screen_centre(*frog));
    runtime->wait(1500);
    EXPECT_LT(level_point(screen_centre(*frog)).y, frog_was.y - 150) << "it jumped up";
    // On along it, up the shaft, to the end of the side path and back, up to the rock.
    for (const char* road : {"road_w2", "road_w3l"}) ASSERT_TRUE(walk_to(road, 12, 30000)) << road;
    EXPECT_FALSE(walk_to("road_w3")) << "the rock stops him";
    tap_at(screen_centre(*first("rock")));
    runtime->wait(1500);
    tap_at(screen_centre(*first("smallrock")));
    runtime->wait(1500);
    EXPECT_EQ(first("smallrock"), nullptr);
    EXPECT_EQ(count_plays("lab_stone"), 0) << "the hammer blows silently here";
    for (const char* road : {"road_w3", "road_w4"}) ASSERT_TRUE(walk_to(road)) << road;
    // On the pier: a tap on the turtle beside it, and he jumps onto its back.
    const auto* turtle = first("cherep_1");
    ASSERT_NE(turtle, nullptr);
    tap_at(screen_centre(*turtle));
    runtime->wait(1500);
    EXPECT_NEAR(feet().x, 1960, 1);
    EXPECT_NEAR(feet().y, 950, 1);
    // Riding: the finger on the far pier takes him as near as the water goes; a tap takes him off.
    EXPECT_FALSE(walk_to("pier_2", 12, 30000, 500));
    EXPECT_LT(feet().y, 500) << "carried up the water to the far pier";
    tap_at(screen_centre(*first("pier_2")));
    runtime->wait(1500);
    EXPECT_NEAR(feet().x, 2250, 1);
    EXPECT_NEAR(feet().y, 330, 1);
    // The last path, the second frog, and the end.
    EXPECT_FALSE(walk_to("road_w6")) << "the second frog bars the path";
    tap_at(screen_centre(*first("frog_2")));
    runtime->wait(1500);
    ASSERT_TRUE(walk_to("road_w6"));
    walk_to("road_w7");
    runtime->wait(7000);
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
