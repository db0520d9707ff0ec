// The labyrinth scene's frame in lab01: music, light rays, the back button, stars counted as they
// land, the rock's two taps, and the end that nothing can interrupt.
#include <gtest/gtest.h>

#include <filesystem>

#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef {
namespace {

using testing::LabyrinthTest;

// Plays the opening labyrinth level through the LabyrinthTest fixture. A test opens the level,
// sends touches, lets the runtime's clock run on, then reads back the display objects, the sound
// counts and the settings on disk. The order of touch and wait matters throughout, since the
// checks sit just before and just after a timed change. Two tests register a scene of their own
// from an altered copy of lab01's row, and one drives a bare sprite with no level at all.
class LabyrinthScene : public LabyrinthTest {
protected:
    // Walks the player's way up to the rock, until it stops him.
    void walk_to_the_rock() {
        // The roads must be walked in this order. A failed ASSERT here leaves only this helper,
        // not the test that called it, so the road's name in the message shows where he got stuck.
        for (const char* road : {"road_w2", "road_w3b", "road_w3a", "road_w4"}) ASSERT_TRUE(walk_to(road, 12, 30000, 8000)) << road;
        // The refused walk is part of the setup: it makes him walk into the rock, and without that
        // the taps that follow would count as walking.
        ASSERT_FALSE(walk_to("road_w5"));
    }
    // A function that returns a value cannot use ASSERT, so a missing rock is reported by EXPECT
    // and yields a default point instead of a null dereference.
    walk_point rock_centre() {
        const auto* rock = first("rock");
        EXPECT_NE(rock, nullptr);
        return rock ? screen_centre(*rock) : walk_point{};
    }
};

TEST_F(LabyrinthScene, MusicRaysAndTheHud) {
    enter_level();
    ASSERT_NE(audio->playing(1), nullptr);
    EXPECT_EQ(std::filesystem::path(audio->playing(1)->path).stem(), "lab1_theme");
    EXPECT_FLOAT_EQ(audio->playing(1)->volume, 0.3f);
    EXPECT_EQ(record().prevscreen, "map");
    const auto rays = shown("luchiki");
    ASSERT_EQ(rays.size(), 5u);
    const double level_x = level().x;
    std::vector<double> xs;
    for (const auto* ray : rays) {
        EXPECT_DOUBLE_EQ(ray->rotation, 334);
        EXPECT_EQ(ray->blendMode, engine::BlendMode::Add);
        EXPECT_LE(ray->y, -50);
        EXPECT_GE(ray->y, -350);
        xs.push_back(ray->x);
    }
    // The rays need not come in order of x. Once sorted, ray i must lie in the i-th fifth of the
    // 1136 width: 0 to 227, 227 to 454, and so on up to 908 to 1136.
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i < xs.size(); ++i) {
        EXPECT_GE(xs[i], std::floor(1136.0 * static_cast<double>(i) / 5));
        EXPECT_LE(xs[i], std::floor(1136.0 * static_cast<double>(i + 1) / 5));
    }
    // They pulse between 0.1 and their own top, and stay put while the level scrolls.
    double lo = 1, hi = 0;
    // Only the scrolling this walk causes matters, so its result is not checked; the level's
    // changed x below proves that the camera moved.
    walk_to("road_w2");
    for (int i = 0; i < 200; ++i) {
        runtime->step();
        lo = std::min(lo, rays[0]->alpha());
        hi = std::max(hi, rays[0]->alpha());
    }
    // Frames sample the pulse at separate moments and may miss its exact lowest point, hence the
    // tolerance.
    EXPECT_NEAR(lo, 0.1, 0.05);
    EXPECT_GE(hi, 0.35);
    EXPECT_LE(hi, 0.7 + 1e-9);
    EXPECT_NE(level().x, level_x);
    EXPECT_EQ(shown("luchiki").front()->x, rays[0]->x);
    // The back button is drawn above the rays.
    const auto* back = first("button_back");
    ASSERT_NE(back, nullptr);
    const auto& hud = *static_cast<const engine::Group*>(first("hud"));
    EXPECT_GT(hud.indexOf(back), hud.indexOf(rays.back()));
}

TEST_F(LabyrinthScene, TheBackButtonLeadsToTheWorldWithoutCompletingTheLevel) {
    enter_level();
    tap("button_back");
    tap("button_back");
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(count_plays("button_red_click"), 1) << "a second release within a second is ignored";
    EXPECT_FALSE(the_map().world_lock()) << "the map opens on the world view";
    EXPECT_EQ(settings_on_disk()["levels"][2]["completed"], false);
}

TEST_F(LabyrinthScene, AStarCountsWhenItLandsInTheBag) {
    enter_level();
    ASSERT_EQ(stars_shown(), 10);
    // The finger points far beyond the star at x 300, so he is still walking when he passes over
    // it.
    press(on_screen({700, 780}));
    // The first star (300, 786) is under his feet after 18 steps.
    runtime->frames(17);
    EXPECT_EQ(stars_shown(), 9) << "the sprite goes at once";
    EXPECT_EQ(count_plays("lab_get_star"), 0);
    release(on_screen({700, 780}));
    runtime->wait(900);
    EXPECT_EQ(count_plays("lab_get_star"), 1) << "counted when the effect says bag";
}

TEST_F(LabyrinthScene, ARockBreaksInTwoTapsWhileHeStandsAgainstIt) {
    enter_level();
    walk_to_the_rock();
    // Pressing on the rock and lifting the finger elsewhere breaks nothing.
    press(rock_centre());
    // Touches take screen points; only level points go through on_screen first.
    release({300, 600});
    // Longer than the 600 ms a real tap needs to remove the rock, so a break wrongly begun would
    // show.
    runtime->wait(1000);
    ASSERT_NE(first("rock"), nullptr);
    // The first tap: the effect after 500 ms, the big rock gone 100 ms later, the small one shown.
    tap_at(rock_centre());
    // The waits bracket the two moments: at 450 ms nothing yet, at 550 the effect with the rock
    // still there, and after 650 or more the rock is gone.
    runtime->wait(450);
    EXPECT_FALSE(is_shown("fx"));
    runtime->wait(100);
    EXPECT_TRUE(is_shown("fx"));
    EXPECT_NE(first("rock"), nullptr);
    // Touches are ignored while it breaks.
    const walk_point stood = feet();
    press({900, 340});
    runtime->frames(5);
    release({900, 340});
    EXPECT_DOUBLE_EQ(feet().x, stood.x);
    runtime->wait(100);
    EXPECT_EQ(first("rock"), nullptr);
    EXPECT_NE(first("smallrock"), nullptr);
    runtime->wait(1000);
    // The second tap: gone 600 ms later; it blocks until then.
    tap_at(screen_centre(*first("smallrock")));
    runtime->wait(550);
    EXPECT_NE(first("smallrock"), nullptr);
    runtime->wait(100);
    EXPECT_EQ(first("smallrock"), nullptr);
    runtime->wait(1000);
    EXPECT_TRUE(walk_to("road_w5")) << "he walks through the rock's place";
    EXPECT_GT(count_plays("lab_stone"), 0) << "the hammer blows";
}

TEST_F(LabyrinthScene, ATapOnARockHeHasNotWalkedIntoIsAWalk) {
    enter_level();
    // The same roads as walk_to_the_rock(), but without the refused step into road_w5: he is near
    // the rock and has not run into it.
    for (const char* road : {"road_w2", "road_w3b", "road_w3a", "road_w4"}) ASSERT_TRUE(walk_to(road, 12, 30000, 8000)) << road;
    tap_at(rock_centre());
    tap_at(rock_centre());
    runtime->wait(1500);
    EXPECT_NE(first("rock"), nullptr);
}

TEST_F(LabyrinthScene, NothingInterruptsTheEndAndRepeatBuildsTheLevelAnew) {
    enter_level();
    for (const char* road : {"road_w2", "road_w3b", "road_w3a", "road_w4"}) ASSERT_TRUE(walk_to(road, 12, 30000, 8000));
    walk_to("road_w5");
    tap_at(rock_centre());
    runtime->wait(1500);
    tap_at(screen_centre(*first("smallrock")));
    runtime->wait(1500);
    for (const char* road : {"road_w5", "road_w6", "road_w7"}) ASSERT_TRUE(walk_to(road));
    walk_to("road_w8");
    // During the cheer and the wait after it: the back button, the back key and touches do nothing.
    tap("button_back");
    runtime->key("back");
    const walk_point stood = feet();
    tap_at(on_screen({1900, 780}));
    runtime->wait(2000);
    EXPECT_EQ(scene(), "lab01");
    EXPECT_DOUBLE_EQ(feet().x, stood.x);
    runtime->wait(5000);
    ASSERT_TRUE(is_shown("congrat_b_reset"));
    EXPECT_EQ(count_plays("zef_congrat"), 1);
    // Counted before the repeat, so that the check below sees only the new start of the theme.
    const int themes = count_plays("lab1_theme");
    tap("congrat_b_reset");
    runtime->wait(3 * kFade + 500);
    // The scene's name was lab01 before the tap too, so it proves nothing alone; the full set of
    // stars, the start position and the restarted theme show the rebuild.
    EXPECT_EQ(scene(), "lab01");
    EXPECT_EQ(stars_shown(), 10) << "built anew";
    EXPECT_DOUBLE_EQ(feet().x, 176);
    EXPECT_EQ(count_plays("lab1_theme"), themes + 1) << "the theme starts again";
    EXPECT_EQ(record().onKeyBack, nullptr) << "no handler left behind";
}

TEST(Sprites, PlayTheirFramesByTheClock) {
    auto sheet = std::make_shared<engine::ImageSheet>(
        "sheet.png", std::vector<engine::SheetFrame>(40, engine::SheetFrame{0, 0, 10, 10}), 100, 100);
    // One frame lasts 2000 / 32 = 62.5 ms. Frames count from 1 and frame 1 lies at sheet position
    // 3, so the position is the frame plus 2.
    engine::Sprite sprite(sheet, {.name = "run", .start = 3, .count = 32, .time = 2000, .loopCount = 0});
    EXPECT_EQ(sprite.frame(), 1);
    EXPECT_EQ(sprite.framePosition(), 3);
    sprite.setFrame(31, 0);
    sprite.play(0);
    // advance() takes the clock's time, not a step: at 62.49 ms frame 31 still shows, at 62.5
    // frame 32, and at 125 the run wraps to frame 1.
    sprite.advance(62.5 - 0.01);
    EXPECT_EQ(sprite.frame(), 31);
    sprite.advance(62.5);
    EXPECT_EQ(sprite.frame(), 32);
    sprite.advance(125);
    EXPECT_EQ(sprite.frame(), 1) << "for ever";
    // 2187.5 / 62.5 = 35 frames after frame 31 gives 66, which less two runs of 32 is frame 2.
    sprite.advance(2000 + 62.5 * 3);
    EXPECT_EQ(sprite.frame(), 2) << "35 frames on from 31";
    EXPECT_EQ(sprite.framePosition(), 4);
    sprite.pause();
    sprite.advance(5000);
    EXPECT_EQ(sprite.frame(), 2);
    engine::Sprite once(sheet, {.name = "once", .start = 1, .count = 4, .time = 400, .loopCount = 1});
    once.play(0);
    // The single run ended at 400 ms; the sprite rests on its last frame instead of wrapping.
    once.advance(1000);
    EXPECT_EQ(once.frame(), 4);
    EXPECT_FALSE(once.isPlaying());
}

TEST_F(LabyrinthScene, StarSpritesRunOnTheEngineClock) {
    enter_level();
    const auto* star = static_cast<const engine::Sprite*>(first("star"));
    ASSERT_NE(star, nullptr);
    const int before = star->frame();
    runtime->wait(1000);
    // Adding 32 keeps the difference positive when the run has wrapped: from frame 25 to frame 9
    // is (9 - 25 + 32) % 32 = 16.
    const int ahead = (star->frame() - before + 32) % 32;
    EXPECT_GE(ahead, 15) << "half a run: 16 frames on";
    EXPECT_LE(ahead, 16);
}

}  // namespace
}  // namespace zef

namespace zef {
namespace {

// A row whose layout is missing: the level opens with its heads-up group and back button only.
TEST_F(LabyrinthScene, AMissingLayoutOpensAnEmptyLevelThatCanBeLeft) {
    boot_map();
    // Static, so the scene's factory can use the row without capturing it and the row outlives the
    // test's body.
    static lab::labyrinth_settings row = *lab::labyrinth_settings_of("lab01");
    row.layout_module = "res.labyrinth.no_such_layout";
    runtime->scenes().registerScene("lab_missing", [] { return std::make_unique<lab::labyrinth>(row); });
    // Must exist before the scene is entered, as the expected lines are logged while the level
    // opens.
    testing::LogLines log;
    runtime->scenes().gotoScene("lab_missing");
    runtime->wait(kFade + 100);
    EXPECT_TRUE(log.contains("no layout res.labyrinth.no_such_layout"));
    EXPECT_TRUE(log.contains("no walk rectangles"));
    EXPECT_EQ(stars_shown(), 0);
    const walk_point stood = feet();
    press({600, 400});
    runtime->frames(10);
    release({600, 400});
    EXPECT_DOUBLE_EQ(feet().x, stood.x) << "no goal, no step";
    tap("button_back");
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
}

}  // namespace
}  // namespace zef

namespace zef {
namespace {

// A visit that wins no star still ends at the end zone: 0 of the stars placed.
TEST_F(LabyrinthScene, AVisitWithoutStarsStillEnds) {
    using nlohmann::json;
    auto marker = [](const char* name, double x, double y, double w, double h) {
        return json{{"asset", ""}, {"name", name}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
    };
    auto picture = [](const char* frame, const char* name, double x, double y) {
        return json{{"asset", std::string(frame) + ".png"}, {"name", name}, {"x", x}, {"y", y}};
    };
    // The stars at y 600 lie far below the walk rectangles (y 200 to 300), so he cannot collect
    // them. Rectangles a and b overlap from x 500 to 900, which lets him cross from one to the
    // other, and the end box at x 700 to 800 lies on his way.
    const json layout = {{"test", json::array({
        {{"name", "back"}, {"assets", {[&] {
                                         json bg = picture("lab1_bg_1", "bg", 568, 384);
                                         bg["xScale"] = 3;  // the whole screen takes touches
                                         bg["yScale"] = 2;
                                         return bg;
                                     }()}}},
        {{"name", "stars_1"}, {"assets", {picture("star", "s1", 300, 600), picture("star", "s2", 500, 600)}}},
        {{"name", "walk"}, {"assets", {marker("a", 150, 200, 750, 100), marker("b", 500, 200, 500, 100)}}},
        {{"name", "end_level"}, {"assets", {marker("end_level", 700, 210, 100, 80)}}}})}};
    testing::write_file(docs.path() / "layout.json", layout.dump());
    static lab::labyrinth_settings row;
    // Assigned apart from the declaration, so a repeated run starts again from lab01's values; a
    // static's initialiser would run only once.
    row = *lab::labyrinth_settings_of("lab01");
    row.layout_module.clear();
    row.layout_file = (docs.path() / "layout.json").string();
    row.layout_key = "test";
    row.data_correction_offset_y = 0;
    // As large as the screen, so the camera has nowhere to scroll.
    row.level_width = 1136;
    row.level_height = 768;
    row.start = {200, 250};
    boot_map();
    runtime->scenes().registerScene("lab_nostar", [] { return std::make_unique<lab::labyrinth>(row); });
    runtime->scenes().gotoScene("lab_nostar");
    runtime->wait(kFade + 100);
    ASSERT_EQ(stars_shown(), 2);
    // x 950 lies beyond the end box, so walking from x 200 he must pass through it.
    press(on_screen({950, 250}));
    runtime->frames(90);
    release(on_screen({950, 250}));
    runtime->wait(7000);
    ASSERT_TRUE(is_shown("congrat_b_front_1"));
    const auto disk = settings_on_disk();
    EXPECT_EQ(disk["levels"][2]["completed"], true);
    EXPECT_EQ(disk["levels"][2]["collected_stars"], 0);
    // This layout places only 2 stars, yet the stored 10 stays.
    EXPECT_EQ(disk["levels"][2]["max_stars"], 10) << "the larger maximum is kept";
    EXPECT_EQ(disk["total_stars"], 0);
}

}  // namespace
}  // namespace zef
