// The birds level played as a child plays it, and the scene around the rounds: its themes, its
// clouds, its ways out and its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "levels/birds/birds_player.h"

namespace zef {
namespace {

using testing::BirdsPlayer;
using testing::BirdsTest;
using testing::seen_bird;
using testing::seen_egg;

TEST_F(BirdsPlayer, WinsTheLevelWithNineStarsFromFreshSettings) {
    enter_birds();
    play_round(false);
    runtime->wait(5400);
    play_round(false);
    runtime->wait(5400);
    play_round(true);
    // From the last egg to the panel there is no way out.
    runtime->key("back");
    tap("button_back");
    runtime->wait(9000);
    EXPECT_EQ(scene(), "birds01");
    EXPECT_TRUE(is_shown("congrat_b_front_1")) << "the level-complete panel";
    EXPECT_EQ(collected(), 9);
    const auto disk = nlohmann::json::parse(testing::read_file(docs.path() / "settings.json"));
    for (const auto& level : disk["levels"]) {
        if (level["name"] != "birds01") continue;
        EXPECT_EQ(level["collected_stars"], 9);
        EXPECT_EQ(level["max_stars"], 9);
        EXPECT_EQ(level["completed"], true);
    }
    // The end stopped both themes; the world holds nothing of the rounds.
    EXPECT_EQ(audio->playing(2), nullptr);
    EXPECT_EQ(audio->playing(1), nullptr);
    EXPECT_EQ(record().physics->bodyCount(), 0);
    EXPECT_FALSE(record().physics->running());

    // The repeat button builds the level afresh, with both themes again.
    tap("congrat_b_reset");
    runtime->wait(2 * kFade + 400);
    ASSERT_EQ(scene(), "birds01");
    EXPECT_EQ(stem_of(1), "birds_theme");
    EXPECT_EQ(stem_of(2), "home_theme");
    play_level();
    EXPECT_TRUE(is_shown("congrat_b_front_1"));
}

TEST_F(BirdsPlayer, SameSeedAndTouchesGiveTheSamePlay) {
    std::vector<std::pair<double, double>> places[2];
    int stars[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        shutdown();
        enter_birds(42);
        runtime->wait(3000);
        places[run] = egg_places();
        play_level();
        stars[run] = collected();
    }
    ASSERT_EQ(places[0].size(), 8u);
    EXPECT_EQ(places[0], places[1]);
    EXPECT_EQ(stars[0], 9);
    EXPECT_EQ(stars[0], stars[1]);
}

using BirdsScene = BirdsTest;

// The group of the clouds: the first group of the scene that holds cloud skeletons.
const engine::Group* clouds_group(const engine::DisplayObject& o) {
    if (!o.isGroup()) return nullptr;
    const auto& g = static_cast<const engine::Group&>(o);
    if (g.name == "birds_clouds") return &g;
    for (const auto& child : g.children())
        if (const auto* found = clouds_group(*child)) return found;
    return nullptr;
}

TEST_F(BirdsScene, TwoThemesCloudsAndTheBackButton) {
    enter_birds();
    EXPECT_EQ(stem_of(1), "birds_theme");
    EXPECT_EQ(stem_of(2), "home_theme");
    EXPECT_EQ(audio->playing(1)->loops, -1);
    EXPECT_FLOAT_EQ(audio->playing(2)->volume, 0.7f);
    EXPECT_EQ(record().prevscreen, "map");

    // Clouds 1 and 4 at once, 2 after 4 s and 3 after 30 s; the fourth with the skin "cloud_3",
    // the only one that shows puffs 1, 8 and 9 together.
    const double entered = runtime->now();
    const engine::Group* clouds = clouds_group(runtime->stage());
    ASSERT_NE(clouds, nullptr);
    EXPECT_EQ(clouds->numChildren(), 2);
    auto shows = [](const engine::DisplayObject& cloud, const char* frame) {
        return !testing::find_drawn(cloud, frame).empty();
    };
    runtime->frames(2);
    EXPECT_TRUE(shows(*clouds->child(1), "cloud_1@0.5x") && shows(*clouds->child(1), "cloud_8@0.5x") &&
                shows(*clouds->child(1), "cloud_9@0.5x"));
    runtime->wait(4000 - (runtime->now() - entered) - 200);
    EXPECT_EQ(clouds->numChildren(), 2);
    runtime->wait(400);
    EXPECT_EQ(clouds->numChildren(), 3);
    runtime->wait(30000 - (runtime->now() - entered) - 200);
    EXPECT_EQ(clouds->numChildren(), 3);
    runtime->wait(400);
    EXPECT_EQ(clouds->numChildren(), 4);

    // The back button: both themes stop, the map opens, the world holds nothing.
    tap("button_back");
    EXPECT_EQ(audio->playing(2), nullptr);
    EXPECT_EQ(audio->playing(1), nullptr);
    EXPECT_EQ(record().physics->bodyCount(), 0);
    EXPECT_FALSE(record().physics->running());
    runtime->wait(kFade + 200);
    EXPECT_EQ(scene(), "map");
}

TEST_F(BirdsScene, TheBackKeyDuringTheDemonstrationEndsTheRound) {
    enter_birds();
    runtime->wait(4500);
    ASSERT_TRUE(is_shown("hand"));
    runtime->key("back");
    runtime->wait(kFade + 200);
    ASSERT_EQ(scene(), "map");
    EXPECT_EQ(record().physics->bodyCount(), 0);
    EXPECT_FALSE(record().physics->running());
    const int sounds = count_plays("birds_voice") + count_plays("birds_drop_egg") + count_plays("right");
    runtime->wait(20000);
    EXPECT_EQ(count_plays("birds_voice") + count_plays("birds_drop_egg") + count_plays("right"), sounds);
    EXPECT_FALSE(is_shown("hand"));
    EXPECT_FALSE(is_shown("sb_bl_bodey"));
    EXPECT_FALSE(record().physics->running());
}

}  // namespace
}  // namespace zef
