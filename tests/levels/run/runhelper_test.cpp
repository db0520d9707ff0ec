// The runner engine's rules: building the world from a layout, the clearing window, the rounds,
// the worm's bonus, the camera, the back button and key.
#include <algorithm>
#include <cmath>
#include <set>

#include "frame/imghelper.h"
#include "levels/run/run_fixture.h"

namespace zef::testing {
namespace {

using nlohmann::json;

// Tests the runner at two depths. The layout tests hand createLevel small layers made by the
// helpers below and read back the layers, extents and order it returns. The others boot run01,
// turn the dice through simulated touches, step the runtime and read the engine's own state from
// runner(). Time moves on as the tests step or wait, so many checks are sums of frames counted
// from an event. A test that boots the level more than once shuts the previous run down first.
json asset(const std::string& frame, double x, double y) {
    return {{"asset", frame}, {"name", frame}, {"x", x}, {"y", y}, {"xScale", 1}, {"yScale", 1}, {"xFlip", 1},
            {"yFlip", 1}, {"rotation", 0}, {"alpha", 1}, {"userprops", json::object()}};
}

// Takes the assets and properties by value and moves them in, so a caller can pass temporaries or
// keep its own copy.
json layer(const std::string& name, json assets, json props = json::object()) {
    return {{"name", name}, {"assets", std::move(assets)}, {"userprops", std::move(props)}};
}

// The x of every image of a layer, in child order.
std::vector<double> xs(const runner_layer& l) {
    // Reads the position inside the layer's group, so scrolling the group would not change the
    // result.
    std::vector<double> out;
    for (const auto& c : l.group->children()) out.push_back(c->x);
    return out;
}

// --- createLevel ---------------------------------------------------------------------------------

class RunnerLayout : public RunTest {
protected:
    // The layout tests need sheets and a group on the stage but no running level, so createLevel
    // is tested without a runner moving things.
    void SetUp() override {
        boot_and_settle();
        sheets = record().ih->collectSheets("res.run", {{.text = "run1_atlas1"}, {.text = "dices_atlas"}});
        world = runtime->display().newGroup(&runtime->stage());
    }
    // Adds to the same world each time; a test that builds twice empties the world in between.
    runner_layout build(const json& layers, const runner_options& options = {}) {
        return runhelper::createLevel(*world, sheets, layers, options);
    }
    sheet_list sheets;
    engine::GroupPtr world;
};

// A floor is known by its zef marker and not by its name alone: floor 4 holds a road picture, so
// it stays an ordinary layer. Floor 3 comes first in the layout and second in the sorted floors,
// while z_order keeps the layout's order.
TEST_F(RunnerLayout, FloorsAreLayersWithAMarker) {
    const auto out = build(json::array({layer("obstacles_floor_3", {asset("zef.png", 180, 400), asset("zef.png", 180, 420)},
                                              {{"speed", 8}}),
                                        layer("obstacles_floor_4", {asset("run1_road.png", 200, 600)}),
                                        layer("obstacles_floor_1", {asset("zef", 180, 900)})}));
    ASSERT_EQ(out.obstacle_layers.size(), 2u);
    EXPECT_EQ(out.obstacle_layers[0]->name, "obstacles_floor_1") << "put in order of floor number";
    // The index is the floor number read from the name, not the place in the list: the second
    // floor here is number 3.
    EXPECT_EQ(out.obstacle_layers[1]->z_index, 3);
    // Floor 3 has markers at 400 and 420, and the later one replaces the earlier.
    EXPECT_EQ(out.obstacle_layers[1]->obstacle_y, 420.0) << "the last marker counts";
    EXPECT_EQ(out.obstacle_layers[1]->lspeed, 8.0);
    EXPECT_EQ(out.obstacle_layers[1]->group->numChildren(), 0) << "a floor holds no images";
    ASSERT_TRUE(out.layers.count("obstacles_floor_4"));
    // The layer is still returned, with its height left unset.
    EXPECT_FALSE(out.layers.at("obstacles_floor_4")->obstacle_y) << "no marker, no floor";
    EXPECT_EQ(out.layers.at("obstacles_floor_4")->group->numChildren(), 0);
    EXPECT_EQ(out.z_order, (std::vector<std::string>{"obstacles_floor_3", "obstacles_floor_4", "obstacles_floor_1"}));
}

// One layer to build and what must come out of it. The images wanted include the copies that
// tiling adds.
struct TilingCase {
    const char* what;
    std::vector<double> asset_xs;  // run1_road is 400 wide, centred on its x
    json props;
    const char* name;
    // The right edge of the rightmost picture, which is also the distance between copies: with
    // centres at 200 and 500 and a width of 400 it is 500 + 200 = 700.
    double max_x;
    std::vector<double> image_xs;
    bool loop;
};

TEST_F(RunnerLayout, ScrollingAndHoleLayersAreTiledOverTheVisibleWidth) {
    // A span of 700 is laid three times, so 200 gives 200, 900 and 1600; scrolled back by 700, it
    // still covers 1400. A span of 1200 needs one further copy. In the third case the pictures
    // begin at 200, yet the copies are still 700 apart, because the span is measured from 0. A
    // hole layer is tiled through its name but does not loop, and a plain layer with a speed is
    // left as it is.
    const TilingCase cases[] = {
        {"0 to 700", {200, 500}, {{"type", "move"}, {"speed", 2}}, "hills", 700, {200, 900, 1600, 500, 1200, 1900}, true},
        {"0 to 1200", {200, 600, 1000}, {{"type", "move"}, {"speed", 2}}, "road", 1200,
         {200, 600, 1000, 1400, 1800, 2200}, true},
        {"200 to 700", {400, 500}, {{"type", "move"}}, "far", 700, {400, 500, 1100, 1800, 1200, 1900}, true},
        {"a hole layer without a type", {200, 500}, {{"speed", 8}}, "holeb_floor_2", 700,
         {200, 500, 900, 1600, 1200, 1900}, false},
        {"a layer with a speed and no type", {200, 500}, {{"speed", 8}}, "bushes", 700, {200, 500}, false},
    };
    for (const auto& c : cases) {
        json assets = json::array();
        for (double x : c.asset_xs) assets.push_back(asset("run1_road.png", x, 600));
        const auto out = build(json::array({layer(c.name, assets, c.props)}));
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(out.layers.count(c.name));
        const runner_layer& l = *out.layers.at(c.name);
        EXPECT_DOUBLE_EQ(l.max_x, c.max_x);
        // The span starts at 0 even in the case whose leftmost picture begins at 200.
        EXPECT_DOUBLE_EQ(l.min_x, 0.0);
        EXPECT_EQ(l.loop, c.loop);
        auto got = xs(l), want = c.image_xs;
        // Sorting both lists leaves the order in which copies are added free to change.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        // The cases share one world, so the images of this one are removed before the next is
        // built.
        world->removeAll();
    }
}

// Covers three rules of reading a layout: which layers are left out by name, how an asset's name
// becomes a frame name, and what happens to a frame that cannot be found.
TEST_F(RunnerLayout, SkipsWholeNamesAndReadsFrameNames) {
    // The names obstacles and dice1 are skipped by default, while obstacles_floor_1, which merely
    // begins like one of them, is kept.
    const json layers = json::array({layer("obstacles", {asset("run1_road.png", 200, 0)}),
                                     layer("dice1", {asset("dice_rect_1.png", 200, 0)}),
                                     layer("obstacles_floor_1", {asset("zef.png", 180, 580)}),
                                     layer("names", {asset("run1_road.png", 200, 0), asset("run1_road_png", 600, 0),
                                                     asset("no_such_frame.png", 900, 0)},
                                           {{"z_speed", 0.5}})});
    const auto out = build(layers);
    EXPECT_EQ(out.z_order, (std::vector<std::string>{"obstacles_floor_1", "names"}));
    ASSERT_TRUE(out.layers.count("names"));
    const runner_layer& names = *out.layers.at("names");
    ASSERT_EQ(names.group->numChildren(), 2) << "a frame no sheet holds gives no image";
    // The endings .png and _png are both taken off, so the two assets lead to one frame.
    for (const auto& c : names.group->children()) EXPECT_EQ((*c->propsIfAny())["frame_name"], "run1_road");
    EXPECT_EQ((*names.group->child(0)->propsIfAny())["layer_name"], "names");
    // The second picture ends at 600 + 200 = 800. The missing frame at 900 must not widen the
    // span, or a tiled layer would show a gap there.
    EXPECT_DOUBLE_EQ(names.max_x, 800) << "the extent counts only the images made";
    // Having a z_speed is what puts a layer in this list; the other layers kept here have none.
    ASSERT_EQ(out.v_parallax_layers.size(), 1u);
    EXPECT_EQ(out.v_parallax_layers[0]->lz_speed, 0.5);

    world->removeAll();
    // Skipping road must leave road2 alone. Both layers are empty, which shows that a layer
    // without assets still takes its place in the order.
    const auto only_road = build(json::array({layer("road", json::array()), layer("road2", json::array())}),
                                 {.skip_layers = std::vector<std::string>{"road"}});
    EXPECT_EQ(only_road.z_order, (std::vector<std::string>{"road2"}));
}

// --- The clearing window -------------------------------------------------------------------------

using RunWindow = RunTest;

// The dice are right long before the obstacle arrives, so the clearance depends on position alone.
// The obstacle's position falls as it nears the hero.
TEST_F(RunWindow, DiceRightBeforeTheObstacleClearItInTheFirstFrameAt450) {
    enter_level("run01");
    auto o = live_obstacle();
    ASSERT_TRUE(o);
    set_dice_right();
    // Holds the position from the last check before completion, so that together with p it
    // brackets the frame in which 450 was crossed.
    double last_p = position(*o);
    ASSERT_TRUE(run_until([&] {
        if (!o->completed) last_p = position(*o);
        return o->completed;
    }, 10000));
    const double p = position(*o);
    EXPECT_LE(p, 450);
    EXPECT_GT(last_p, 450) << "cleared in the first frame at 450 or less";
    EXPECT_EQ(runner()->stars_collected(), 0);
    // Two frames short of a second there must be no star yet. The three frames that follow bring
    // the total to one frame past 1000 ms, where the star must have been counted.
    runtime->wait(1000 - 2 * kFrame);
    EXPECT_EQ(runner()->stars_collected(), 0);
    runtime->wait(3 * kFrame);
    EXPECT_EQ(runner()->stars_collected(), 1) << "the star 1000 ms after the clearance";
    // The next round 2000 ms after the completion.
    runtime->wait(1000 - 5 * kFrame);
    // The waits so far add up to four frames less than 2000 ms, so the next obstacle is not due
    // yet; four more frames reach 2000 ms.
    EXPECT_EQ(live_obstacle(), nullptr);
    runtime->wait(4 * kFrame);
    EXPECT_NE(live_obstacle(), nullptr);
}

// Both distances complete the obstacle, but only the one at 400 earns a star, so completed alone
// does not mean that the hero cleared it.
TEST_F(RunWindow, DiceMadeRightInsideTheWindowClearAtOnceAndAt350TheHeroBumps) {
    for (const double at : {400.0, 350.0}) {
        SCOPED_TRACE(at);
        // Ends the run of the previous distance so that the level starts afresh.
        shutdown();
        enter_level("run01");
        auto o = live_obstacle();
        ASSERT_TRUE(o);
        set_die(1, runner()->answers()[0]);
        const int faces = static_cast<int>(runner()->dice()[1]->sides.size());
        const int answer = runner()->answers()[1];
        // Rolling up goes to the next face and wraps after the last. An answer of 3 is approached
        // from face 2, and an answer of 1 from the last face.
        set_die(2, answer == 1 ? faces : answer - 1);  // one roll up from right
        // Stops up to 8 units early, since the obstacle keeps moving during the two steps that the
        // touch takes.
        ASSERT_TRUE(run_until([&] { return position(*o) <= at + 8; }, 10000));
        const auto c = die_centre(2);
        // The touch is sent phase by phase instead of through roll_up, so that the state can be
        // checked between the press and the move.
        runtime->queueTouch(engine::TouchPhase::Began, c.x, c.y);
        runtime->step();
        EXPECT_FALSE(o->completed);
        runtime->queueTouch(engine::TouchPhase::Moved, c.x, c.y - 60);
        runtime->step();
        ASSERT_EQ(runner()->dice()[1]->next_side, answer);
        EXPECT_TRUE(o->completed) << "tested in the frame the dice became right";
        runtime->queueTouch(engine::TouchPhase::Ended, c.x, c.y - 60);
        // Longer than the 1000 ms a star needs and shorter than the 2000 ms to the next round.
        runtime->wait(1500);
        EXPECT_EQ(runner()->stars_collected(), at > 360 ? 1 : 0) << "at 350 or less: bumped, no star";
    }
}

// No die is touched, so the rounds go on through bumps. next_round gives null once the level has
// finished, which would fail the check inside the loop.
TEST_F(RunWindow, APlayerWhoNeverClearsPlaysOnWithoutEnd) {
    enter_level("run01");
    std::shared_ptr<runhelper::obstacle> o = live_obstacle();
    for (int round = 2; round <= 20; ++round) {
        o = next_round(o);
        ASSERT_TRUE(o) << "round " << round;
    }
    EXPECT_EQ(runner()->obstacles_num(), 7);
    EXPECT_FALSE(runner()->level_finished());
}

// Calls start_round directly, without waiting for obstacles, to get 60 draws from each of three
// seeds. Fixed seeds keep a failure repeatable.
TEST_F(RunWindow, NoAnswerRepeatsThePreviousOneOrTheFaceShown) {
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        shutdown();
        BootOptions b = options();
        b.seed = seed;
        boot(b);
        enter("run01");
        auto r = runner();
        ASSERT_TRUE(r);
        for (int round = 0; round < 60; ++round) {
            // Copied by value, because start_round replaces the answers.
            const auto previous = r->answers();
            const int shown1 = r->dice()[0]->next_side, shown2 = r->dice()[1]->next_side;
            r->start_round();
            EXPECT_NE(r->answers()[0], previous[0]);
            EXPECT_NE(r->answers()[0], shown1);
            EXPECT_NE(r->answers()[1], previous[1]);
            EXPECT_NE(r->answers()[1], shown2);
            // Turns a die every third round, die 1 in round 0 and die 2 in round 3, so that the
            // face shown does not merely stay where it began.
            if (round % 3 == 0) roll_up(round % 2 + 1);
        }
    }
}

// The dice start one roll away from every answer: face 4 when the answer is 2, else face 2.
TEST_F(RunWindow, DiceNeverStartOnTheirAnswer) {
    // Collects which of the two cases came up, 2 or 0. Without it the test could pass on seeds
    // that give just one of them.
    std::set<int> seen;
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        shutdown();
        BootOptions b = options();
        b.seed = seed;
        boot(b);
        enter("run01");
        auto r = runner();
        for (size_t i = 0; i < r->dice().size(); ++i) {
            const int answer = r->answers()[i];
            seen.insert(answer == 2 ? 2 : 0);
            EXPECT_EQ(r->dice()[i]->next_side, answer == 2 ? 4 : 2);
        }
    }
    EXPECT_EQ(seen.size(), 2u) << "both cases met";
}

// --- Rounds, the worm and the end ----------------------------------------------------------------

class RunRounds : public RunTest {
protected:
    // What the engine showed at the moment a round began, before any die was turned for it.
    struct round_seen {
        double at = 0;
        bool worm_visible = false;
        int step_to_bonus = 0;
        double worm_x = 0;
    };
    // Plays run01 with the internals: rounds whose number is in `bumps` are left to bump.
    void play(const std::set<int>& bumps) {
        // Ends when next_round gives null, either because the level has finished or because no new
        // obstacle came within 15 seconds; tests therefore check the number of rounds.
        enter_level("run01");
        std::shared_ptr<runhelper::obstacle> o = live_obstacle();
        for (int round = 1; o; ++round) {
            auto r = runner();
            rounds.push_back({runtime->now(), r->worm_group()->isVisible, r->worm_step_to_bonus(), r->worm_group()->x});
            if (!bumps.count(round)) set_dice_right();
            o = next_round(o, 15000);
        }
    }
    // Round n is at index n - 1.
    std::vector<round_seen> rounds;
};

// Eight cleared rounds give eight stars and the worm five more, which makes 13. The count of steps
// starts to fall in round 4 and reaches 0, when the bonus is due, in round 7.
TEST_F(RunRounds, APerfectRunWinsThirteenStarsWithTheWormsBonus) {
    play({});
    EXPECT_EQ(rounds.size(), 8u);
    ASSERT_TRUE(run_until([&] { return panel_shown(); }, 15000));
    // Guards the indexing below, since the exact count above is checked without stopping the test.
    ASSERT_GE(rounds.size(), 8u);
    EXPECT_FALSE(rounds[1].worm_visible);
    EXPECT_TRUE(rounds[2].worm_visible) << "shown from round 3";
    const int expected_steps[] = {4, 4, 4, 3, 2, 1, 0, -1};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(rounds[i].step_to_bonus, expected_steps[i]) << "round " << i + 1;
    EXPECT_EQ(count_plays("worm_bonus"), 1);
    // Leaves time for the result to be written before the settings are read from disk.
    runtime->wait(3000);
    const auto disk = settings_on_disk();
    EXPECT_EQ(disk["levels"][3]["collected_stars"], 13);
    EXPECT_EQ(disk["levels"][3]["max_stars"], 13);
    EXPECT_EQ(disk["levels"][3]["completed"], true);
}

TEST_F(RunRounds, BonusStarsArriveFrom5000To8200MsAfterRoundSeven) {
    enter_level("run01");
    std::shared_ptr<runhelper::obstacle> o = live_obstacle();
    for (int round = 1; round < 7; ++round) {
        set_dice_right();
        o = next_round(o);
        ASSERT_TRUE(o);
    }
    // Confirms that this is the bonus round before timing starts.
    ASSERT_EQ(runner()->worm_step_to_bonus(), 0);
    // Round 6's star came 1000 ms after its clearance and this round began 2000 ms after it, so
    // that star is already in the count taken next.
    const double t7 = runtime->now();
    // The round's own star comes about 7.5 s in; leave this round to bump so only the bonus counts.
    const int before = runner()->stars_collected();
    std::vector<double> arrivals;
    int last = before;
    run_until([&] {
        // One time is kept for each change seen, so two stars landing between two checks would
        // give too few arrivals and fail the count.
        if (runner()->stars_collected() != last) {
            last = runner()->stars_collected();
            arrivals.push_back(runtime->now() - t7);
        }
        // Runs on past the last expected star at 8200 ms, so that a sixth one shortly after it
        // would be noticed.
        return runtime->now() - t7 > 9000;
    }, 10000);
    ASSERT_EQ(arrivals.size(), 5u);
    const double expected[] = {5000, 5800, 6600, 7400, 8200};
    for (size_t i = 0; i < 5; ++i) {
        // The stars come 800 ms apart; none may be early, and a delay of less than two frames is
        // allowed.
        EXPECT_GE(arrivals[i], expected[i]);
        EXPECT_LT(arrivals[i], expected[i] + 2 * kFrame);
    }
}

// With rounds 6 and 7 bumped, the step left over at round 6 is still left at round 8. Clearing
// round 8 lets it happen as round 9 begins, so the bonus and the end of the level fall together.
// Rounds 1 to 5 and 8 give six stars, and the bonus makes 11.
TEST_F(RunRounds, ABumpBringsNoStepAndABonusDueAtTheEndReachesThePanelWhole) {
    // Rounds 6 and 7 bump: the worm's last step comes at the start of round 9, which ends the level.
    play({6, 7});
    ASSERT_GE(rounds.size(), 8u);
    EXPECT_EQ(rounds[6].step_to_bonus, rounds[5].step_to_bonus) << "a bump brings no step";
    EXPECT_EQ(rounds[7].step_to_bonus, rounds[6].step_to_bonus);
    EXPECT_DOUBLE_EQ(rounds[7].worm_x, rounds[6].worm_x) << "the worm stands while no step is due";
    ASSERT_TRUE(run_until([&] { return panel_shown(); }, 20000));
    runtime->wait(3000);
    const auto disk = settings_on_disk();
    EXPECT_EQ(disk["levels"][3]["collected_stars"], 11) << "six cleared and all five bonus stars";
    EXPECT_EQ(count_plays("worm_bonus"), 1);
}

// The dice are left alone, so this covers 900 frames of running and bumping without a clearance.
TEST_F(RunRounds, TheCameraKeepsTheRunningLineAndLoopsStayInTheirSpan) {
    enter_level("run01");
    auto r = runner();
    for (int frame = 0; frame < 900; ++frame) {
        runtime->step();
        const auto& hero = *r->hero_group();
        // The hero's place is turned into screen coordinates, because it is the sum of its own
        // position and those of the groups above it that must stay on the line.
        ASSERT_DOUBLE_EQ(hero.parent()->localToContent(hero.x, hero.y).y, runhelper::kLineY);
        for (const auto& [name, l] : r->layout().layers) {
            // Layers that do not loop, or have no speed, are not bound to the span.
            if (!l->loop || !l->lspeed) continue;
            ASSERT_LE(l->group->x, 0.0) << name;
            // A layer with a span of 700 keeps its x between -700 and 0. Beyond that range its
            // copies would no longer be sure to cover the screen.
            ASSERT_GE(l->group->x, -l->max_x) << name;
        }
    }
}

// --- Leaving -------------------------------------------------------------------------------------

using RunLeaving = RunTest;

// A star is earned first, so that there is progress which leaving must not save.
TEST_F(RunLeaving, TheBackButtonLeadsToTheWorldWithNothingRecorded) {
    enter_level("run01");
    // The whole file is kept as text, so a change anywhere in the settings shows up at the end.
    const std::string before = read_file(docs.path() / "settings.json");
    set_dice_right();
    runtime->wait(9000);
    ASSERT_EQ(runner()->stars_collected(), 1);
    // Stops the test here if nothing plays on channel 1, as the lines below read through the
    // pointer.
    ASSERT_NE(audio->playing(1), nullptr);
    EXPECT_TRUE(audio->playing(1)->path.ends_with("/run1_theme.mp3"));
    EXPECT_FLOAT_EQ(audio->playing(1)->volume, 0.3f);
    EXPECT_EQ(audio->playing(1)->loops, -1);
    tap("button_back");
    runtime->wait(kFade + 200);
    EXPECT_EQ(scene(), "map");
    EXPECT_FALSE(the_map().world_lock()) << "entered from the level: the world view";
    EXPECT_EQ(read_file(docs.path() / "settings.json"), before);
}

// Covers the stretch between the last clearance and the panel, when leaving would lose the win.
TEST_F(RunLeaving, FromTheEndToThePanelBackDoesNothing) {
    enter_level("run01");
    std::shared_ptr<runhelper::obstacle> o = live_obstacle();
    while (o) {
        set_dice_right();
        o = next_round(o, 15000);
    }
    // The loop also ends if no obstacle comes in time, so this makes sure that it was the finish
    // that ended it.
    ASSERT_TRUE(runner() && runner()->level_finished());
    runtime->key("back");
    // Taps by position, since there is no button left to find by name.
    runtime->tap(getXOffset() + 50, getYOffset() + 50);  // where the back button was
    // As long as a scene change takes in the test above, so a change that had been started would
    // be seen.
    runtime->wait(kFade + 200);
    EXPECT_EQ(scene(), "run01");
    // The ignored key and tap must not hold up the panel or the saving of the result.
    ASSERT_TRUE(run_until([&] { return panel_shown(); }, 10000));
    runtime->wait(3000);
    EXPECT_EQ(settings_on_disk()["levels"][3]["completed"], true);
}

}  // namespace
}  // namespace zef::testing
