// The floor drop: the hole scrolling in after the third completion, the jump, the fall the camera
// follows, the parallax, the landing; the fallbacks for holes that cannot come; and run02's three
// floors and three dice.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "levels/run/run_fixture.h"

namespace zef::testing {
namespace {

using nlohmann::json;

// The frame name serves as both the file (with ".png") and the picture's name; scale, flip,
// rotation and alpha stay neutral, so a test sets just the picture and its place.
json asset(const std::string& frame, double x, double y) {
    return {{"asset", frame + ".png"}, {"name", frame}, {"x", x}, {"y", y}, {"xScale", 1}, {"yScale", 1},
            {"xFlip", 1}, {"yFlip", 1}, {"rotation", 0}, {"alpha", 1}, {"userprops", json::object()}};
}

// Left out, props become an empty object rather than null, so "userprops" is present in each layer
// built here.
json layer(const std::string& name, json assets, json props = json::object()) {
    return {{"name", name}, {"assets", std::move(assets)}, {"userprops", std::move(props)}};
}

// Missing leaves the back hole layer out altogether; Unpictured keeps the layer with its speed but
// names a frame that does not exist. The two take different ways to the jump.
enum class Hole { Pictured, Missing, Unpictured };

// Two floors 500 apart, with parallax layers of z_speed 0, 0.5 and 1 and the hole in floor 2.
json two_floors(Hole hole = Hole::Pictured) {
    // The three parallax layers hold the same picture at the same place, so any difference in how
    // far they move comes from z_speed alone.
    json layers = json::array({layer("p0", {asset("run1_hill", 300, 300)}, {{"z_speed", 0}}),
                               layer("p5", {asset("run1_hill", 300, 300)}, {{"z_speed", 0.5}}),
                               layer("p1", {asset("run1_hill", 300, 300)}, {{"z_speed", 1}}),
                               layer("road_2", {asset("run1_road", 200, 640), asset("run1_road", 600, 640),
                                                asset("run1_road", 1000, 640)},
                                     {{"type", "move"}, {"speed", 8}})});
    const std::string frame = hole == Hole::Unpictured ? "no_such_frame" : "run1_road";
    if (hole != Hole::Missing) layers.push_back(layer("holeb_floor_2", {asset(frame, 1400, 650)}, {{"speed", 8}}));
    // The hero's floor stands at y 580 and floor 1 at 1080. That gap of 500 is the drop the fall
    // and parallax tests count on, so changing either y means changing their numbers.
    layers.push_back(layer("obstacles_floor_2", {asset("zef", 180, 580)}, {{"speed", 8}}));
    layers.push_back(layer("holef_floor_2", {asset("run1_road", 1400, 700)}, {{"speed", 8}}));
    layers.push_back(layer("obstacles_floor_1", {asset("zef", 180, 1080)}, {{"speed", 8}}));
    return layers;
}

class Drop : public RunTest {
protected:
    // The hero's y is local to its floor's group, and landing moves it to another group. Asking
    // for the parent on each call keeps the screen position right before and after that change.
    double hero_screen_y(const runhelper& r) {
        const auto& hero = *r.hero_group();
        return hero.parent()->localToContent(hero.x, hero.y).y;
    }
};

TEST_F(Drop, TheHoleComesTheHeroJumpsFallsAndLandsOnTheFloorBelow) {
    boot_and_settle();
    auto r = start_fixture(two_floors(), 2);
    ASSERT_TRUE(r);
    // A hole layer has a speed but no type: it stands still, unseen, until its drop.
    runtime->frames(60);
    EXPECT_DOUBLE_EQ(r->layout().layers.at("holeb_floor_2")->group->x, 0);
    EXPECT_DOUBLE_EQ(r->layout().layers.at("p5")->group->x, 0);
    clear_until_drop(r);
    ASSERT_EQ(r->bubble_group()->name, "bubble_out");
    EXPECT_EQ(r->bubble_animation(), "bubble_out");
    const auto& holeb = *r->layout().layers.at("holeb_floor_2")->group;
    const auto& holef = *r->layout().layers.at("holef_floor_2")->group;
    // Set to -100 and, from that same frame's scrolling on, moving with their floor.
    EXPECT_DOUBLE_EQ(holeb.x, -100 - 4);
    // Both parts of the hole must share one x, or they would drift apart. A speed of 8 shows here
    // as 4 a frame, the same step the loop below expects.
    EXPECT_DOUBLE_EQ(holef.x, -100 - 4);
    // The jump comes once, in the first frame whose bounds from before the scroll hold the hero.
    const double hero_x = r->hero_group()->x;
    int jumps = 0;
    bool inside_before = false;
    double last_x = holeb.x;
    for (int frame = 0; frame < 600 && !r->jumping(); ++frame) {
        // Read before the step, since the jump is decided on the bounds from before the scroll;
        // read afterwards they would be 4 too far left. The hero counts as inside from 100 past
        // the left edge up to the right edge: a hero at x 180 is inside once xMin is below 80.
        const auto b = holeb.contentBounds();
        inside_before = hero_x > b.xMin + 100 && hero_x < b.xMax;
        EXPECT_FALSE(live_obstacle()) << "no round during the drop";
        runtime->step();
        if (!r->jumping()) {
            // A frame without a jump must have begun with the hero outside. Together with the
            // check after the loop, this pins the jump to the first frame that fits, neither early
            // nor late.
            EXPECT_FALSE(inside_before);
            EXPECT_DOUBLE_EQ(holeb.x, last_x - 4) << "it scrolls with its floor";
            last_x = holeb.x;
        } else {
            ++jumps;
        }
    }
    ASSERT_TRUE(r->jumping());
    EXPECT_TRUE(inside_before);
    EXPECT_EQ(r->hero_animation(), "jump");
    // 700 ms still, then a 500 ms linear fall with the running line kept at 580.
    const double jumped = runtime->now();
    const double top = r->hero_group()->y;
    while (r->jumping()) {
        runtime->step();
        // The camera has to move exactly as far as the hero in each frame, including the landing
        // frame, where the hero changes parent.
        ASSERT_DOUBLE_EQ(hero_screen_y(*r), runhelper::kLineY);
        const double t = runtime->now() - jumped;
        // One frame is left unchecked on either side of 700 and before 1200, because time advances
        // in whole frames and the fall may start or end anywhere within one.
        if (t < 700 - kFrame) {
            EXPECT_DOUBLE_EQ(r->hero_group()->y, top);
        } else if (t > 700 + kFrame && t < 1200 - kFrame) {
            // The fall covers 500 in 500 ms, so at t = 950 the hero should be 250 below the top.
            // The tolerance is the distance fallen in one frame.
            EXPECT_NEAR(r->hero_group()->y, top + 500 * (t - 700) / 500, 500 * kFrame / 500 + 1e-6);
        }
        // Ends the loop with a failure if the landing never comes.
        ASSERT_LT(t, 1300);
    }
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(r->hero_floor(), 1);
    const auto& floor1 = *r->layout().obstacle_layers[0]->group;
    EXPECT_EQ(r->hero_group()->parent(), &floor1);
    EXPECT_EQ(floor1.children().back(), r->hero_group()) << "on top of the floor's obstacles";
    EXPECT_TRUE(live_obstacle()) << "a round starts at the landing";
    EXPECT_EQ(r->bubble_group()->name, "");
    // On floor 1 no drop ever begins.
    for (int i = 0; i < 3; ++i) {
        // Three completions brought the drop on floor 2, so three more rounds here would bring
        // another if floor 1 allowed it. The old obstacle is kept so that next_round can tell the
        // new one from it.
        auto o = live_obstacle();
        set_dice_right();
        ASSERT_TRUE(next_round(o));
    }
    EXPECT_EQ(r->hero_floor(), 1);
    EXPECT_NE(r->bubble_group()->name, "bubble_out");
}

TEST_F(Drop, ParallaxLayersLagBehindTheFallByTheirSpeed) {
    boot_and_settle();
    auto r = start_fixture(two_floors(), 2);
    ASSERT_TRUE(r);
    auto screen_y = [&](const char* name) {
        const auto& g = *r->layout().layers.at(name)->group;
        return g.localToContent(0, 0).y;
    };
    // Taken before the rounds begin, in the same order as the cases below, which are matched to it
    // by index.
    const double before[] = {screen_y("p0"), screen_y("p5"), screen_y("p1")};
    clear_until_drop(r);
    ASSERT_TRUE(run_until([&] { return r->hero_floor() == 1; }, 20000));
    // On screen a layer moves by -500 * (1 - z_speed): z_speed 0.5 gives -250, while a layer of 1
    // goes along with the camera and stays put.
    const struct {
        const char* name;
        double moved;  // on screen, by a drop of 500
    } cases[] = {{"p0", -500}, {"p5", -250}, {"p1", 0}};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(screen_y(cases[i].name) - before[i], cases[i].moved, 1e-6) << cases[i].name;
}

TEST_F(Drop, ObstaclesBelowAreClearedAtTheJumpAndTheLandingAndTheFloorLeftStreamsOn) {
    boot_and_settle();
    auto r = start_fixture(two_floors(), 2);
    ASSERT_TRUE(r);
    // Floor 1's obstacle is never tested: it runs past the hero and another takes its place.
    auto below = [&] {
        // Finds the first uncompleted obstacle of floor 1, or null when there is none. The shared
        // pointer keeps first_below readable even after the runner drops it from its list.
        for (const auto& o : r->obstacle_list())
            if (o->z_index == 1 && !o->completed) return o;
        return std::shared_ptr<runhelper::obstacle>();
    };
    const auto first_below = below();
    ASSERT_TRUE(first_below);
    clear_until_drop(r);
    EXPECT_FALSE(first_below->completed) << "never tested by the rounds";
    ASSERT_TRUE(run_until([&] { return r->jumping(); }, 20000));
    EXPECT_FALSE(below()) << "cleared away at the jump";
    // Passes as well when the landing comes before a new obstacle does, so a fall without one is
    // no failure.
    ASSERT_TRUE(run_until([&] { return below() != nullptr || !r->jumping(); }, 2000));
    ASSERT_TRUE(run_until([&] { return !r->jumping(); }, 2000));
    // After the landing, the one obstacle on floor 1 that may still be uncompleted is that of the
    // new round; whatever came during the fall must have been cleared.
    for (const auto& o : r->obstacle_list())
        if (o->z_index == 1 && o != live_obstacle()) {
            EXPECT_TRUE(o->completed);
        }
    // The floor left carries obstacles again, one after another.
    std::set<const runhelper::obstacle*> seen;
    // Collects distinct obstacles by address, since they may come and go one at a time. The result
    // of the wait is not needed: the count below reports a timeout.
    run_until([&] {
        for (const auto& o : r->obstacle_list())
            if (o->z_index == 2) seen.insert(o.get());
        return seen.size() >= 3;
    }, 40000);
    EXPECT_GE(seen.size(), 3u);
}

TEST_F(Drop, AHoleThatCannotComeStillLetsTheHeroDown) {
    const struct {
        const char* what;
        Hole hole;
        const char* logged_at_build;
        double jump_after_ms;  // from the drop's start
    } cases[] = {{"no holeb layer", Hole::Missing, "fixture: floor 2 has no holeb layer with a speed", 0},
                 {"a hole without pictures", Hole::Unpictured, nullptr, runhelper::kDropGiveUpMs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh boot, because the one before leaves its hero on floor 1. The log
        // is opened before the fixture starts, so that messages written while building are caught.
        shutdown();
        fixture_.reset();
        boot_and_settle();
        LogLines log;
        auto r = start_fixture(two_floors(c.hole), 2);
        ASSERT_TRUE(r);
        if (c.logged_at_build) {
            EXPECT_TRUE(log.contains(c.logged_at_build));
        }
        clear_until_drop(r);
        // The drop has just begun here. With no hole layer the jump follows at once; with a layer
        // that has no pictures the runner first waits out kDropGiveUpMs.
        const double began = runtime->now();
        ASSERT_TRUE(run_until([&] { return r->jumping(); }, 20000));
        EXPECT_NEAR(runtime->now() - began, c.jump_after_ms, 2 * kFrame);
        if (c.jump_after_ms > 0) {
            EXPECT_TRUE(log.contains("fixture: no hole came to the hero"));
        }
        ASSERT_TRUE(run_until([&] { return r->hero_floor() == 1 && !r->jumping(); }, 3000));
    }
}

// --- run02 ---------------------------------------------------------------------------------------

using Run02 = RunTest;

TEST_F(Run02, ThreeDiceInACentredRowAndTheBubbleAsksForTheShape) {
    enter_level("run02");
    auto r = runner();
    ASSERT_EQ(r->dice().size(), 3u);
    const double w = 120;
    // Three dice of 120 with gaps of 20 make a row of 400, so it starts at 568 - 200 = 368 and the
    // dice stand at 368, 508 and 648. The last ends at 768, which centres the row on 568.
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(r->dice()[static_cast<size_t>(i)]->group->x, 568 - (3 * w + 40) / 2 + i * (w + 20));
    EXPECT_NEAR((die_bounds(1).xMin + die_bounds(3).xMax) / 2, 568, 1e-6);
    EXPECT_EQ(r->hero_floor(), 3);
    // Listed in the order of the third die's faces. Answers count from 1, hence the - 1 when
    // indexing.
    const char* skins[] = {"bubble_circle", "bubble_rect", "bubble_romb", "bubble_tri"};
    EXPECT_EQ(r->bubble_animation(), "bubble_idle_2");
    const auto asks = bubble_asks();
    EXPECT_TRUE(std::find(asks.begin(), asks.end(), skins[r->answers()[2] - 1]) != asks.end());
    // The shape's draws, like the others', refuse the last answer and the face shown.
    for (int round = 0; round < 60; ++round) {
        // Both are read before start_round, which replaces the answer they are compared with.
        const int previous = r->answers()[2], shown = r->dice()[2]->next_side;
        r->start_round();
        EXPECT_EQ(r->bubble_animation(), "bubble_in_2");
        EXPECT_NE(r->answers()[2], previous);
        EXPECT_NE(r->answers()[2], shown);
        runtime->frames(1);
        const auto now = bubble_asks();
        EXPECT_TRUE(std::find(now.begin(), now.end(), skins[r->answers()[2] - 1]) != now.end()) << "the skin follows";
        // Turning die 3 in every fourth round changes the face that must be refused, so the draw
        // is tried against more than one.
        if (round % 4 == 0) roll_up(3);
    }
}

TEST_F(Run02, TheHandVisitsTheThreeDiceInTurn) {
    enter_level("run02");
    auto r = runner();
    const auto& hand = *r->hand_group();
    auto over = [&](int i) {
        const auto& d = *r->dice()[static_cast<size_t>(i - 1)]->group;
        return hand.isVisible && hand.x == d.x + d.contentWidth() / 2;
    };
    // Each wait goes on from where the last ended, so the order counts; the final 1 shows that the
    // hand starts over after die 3.
    for (int i : {1, 2, 3, 1}) ASSERT_TRUE(run_until([&] { return over(i); }, 5000)) << "die " << i;
}

TEST_F(Run02, APerfectRunDropsTwiceAndWinsFourteenStars) {
    enter_level("run02");
    std::vector<int> floors;
    auto o = live_obstacle();
    while (o) {
        // The floor is noted while the round is live, before it is solved, so a round after a
        // landing counts for the lower floor. The long wait in next_round leaves time for the
        // hole, the jump and the fall in between.
        floors.push_back(runner()->hero_floor());
        set_dice_right();
        o = next_round(o, 20000);
    }
    EXPECT_EQ(floors, (std::vector<int>{3, 3, 3, 2, 2, 2, 1, 1, 1}));
    ASSERT_TRUE(run_until([&] { return panel_shown(); }, 20000));
    runtime->wait(3000);
    const auto disk = settings_on_disk();
    EXPECT_EQ(disk["levels"][6]["name"], "run02");
    EXPECT_EQ(disk["levels"][6]["collected_stars"], 14);
    EXPECT_EQ(disk["levels"][6]["max_stars"], 14);
    EXPECT_EQ(count_plays("worm_bonus"), 1);
}

TEST_F(Run02, AShotDuringTheFallShowsTwoFloorsAndTheHole) {
    enter_level("run02");
    auto r = runner();
    clear_until_drop(r);
    ASSERT_TRUE(run_until([&] { return r->jumping(); }, 20000));
    // The fall starts 700 ms after the jump and lasts 500, so 420 ms into it the hero is 84% of
    // the way down and both floors are in view.
    runtime->wait(700 + 420);  // most of the way down
    const auto shot = std::filesystem::path(ZEF_TEST_BINARY_DIR) / "run02_fall.png";
    ASSERT_TRUE(runtime->screenshot(shot.string()));
    // Both floors' roads and the hole are on screen.
    int roads_on_screen = 0;
    for (const char* name : {"road_floor_3", "road_floor_2"}) {
        const auto b = r->layout().layers.at(name)->group->contentBounds();
        if (b.yMax > 0 && b.yMin < 768) ++roads_on_screen;
    }
    EXPECT_EQ(roads_on_screen, 2);
    const auto hole = r->layout().layers.at("holeb_floor_3")->group->contentBounds();
    // The hole's bounds must overlap the 1136-wide screen from both sides, and its top must lie
    // above the bottom edge at 768.
    EXPECT_LT(hole.xMin, 1136);
    EXPECT_GT(hole.xMax, 0);
    EXPECT_LT(hole.yMin, 768);
}

}  // namespace
}  // namespace zef::testing
