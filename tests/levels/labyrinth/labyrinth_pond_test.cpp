// The frogs-and-turtles labyrinth's living things, each in a small pond of its own: frogs tapped
// away, their jump, how they bar and push Zef; turtles he mounts, rides and leaves at a pier; the
// big frog that croaks. And lab02's themes and back button.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef::lab {
namespace {

using nlohmann::json;

json picture(const std::string& frame, const std::string& name, double x, double y, json extra = json::object()) {
    json a = {{"asset", frame.empty() ? "" : frame + ".png"}, {"name", name}, {"x", x}, {"y", y}, {"width", 10},
              {"height", 10}, {"xScale", 1}, {"yScale", 1}, {"xFlip", 1}, {"yFlip", 1}, {"rotation", 0}};
    a.update(extra);
    return a;
}
// A frog's spot, named "point_frog_" + `name`.
json spot(const std::string& name, double x, double y) { return picture("", "point_frog_" + name, x, y); }
json rect(const std::string& name, double x0, double y0, double x1, double y1) {
    return picture("", name, x0, y0, {{"width", x1 - x0}, {"height", y1 - y0}});
}
// A frog asset: it stands 110 below its point until it is moved onto its current spot.
json frog(const std::string& name, double x, double y, const std::string& left, const std::string& right,
          const std::string& current) {
    return picture("frog_static", name, x, y - 110,
                   {{"userprops",
                     {{"place_left", "point_frog_" + left}, {"place_right", "point_frog_" + right},
                      {"place_current", "point_frog_" + current}}}});
}

class Pond : public testing::LabyrinthTest {
protected:
    // A pond of 2000 x 1000 with a path along the bottom (y 600 to 800) to a small pier, a turtle
    // beside it, another above that one and a third farther off; lanes over the water up to a
    // far pier with a path of its own. `frogs` and `jaba` add their layers.
    void enter_pond(walk_point start, const json& frogs = json::array(), const json& jaba = json::array()) {
        json back = json::array();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 2; ++j)
                back.push_back(picture("lab2_bg", "bg", 325 + 650 * i, 300 + 600 * j, {{"xScale", 2}, {"yScale", 2}}));
        const json layers = json::array(
            {{{"name", "back"}, {"assets", back}},
             {{"name", "prichal_a"}, {"assets", {picture("prich1", "pier_a", 1000, 650, {{"xScale", 0.5}, {"yScale", 0.5}})}}},
             {{"name", "prichal_b"}, {"assets", {picture("prich2", "pier_b", 1600, 350)}}},
             {{"name", "turtles"},
              {"assets", {picture("cherep1", "turtle_1", 1130, 650), picture("cherep1", "turtle_2", 1130, 530),
                          picture("cherep1", "turtle_3", 1400, 850)}}},
             {{"name", "frogs"}, {"assets", frogs}},
             {{"name", "jaba"}, {"assets", jaba}},
             {{"name", "walk"}, {"assets", {rect("w", 110, 600, 1100, 800), rect("far", 1300, 300, 1750, 400)}}},
             {{"name", "walk_cherep"},
              {"assets", {rect("l0", 900, 600, 1200, 700), rect("l1", 1050, 600, 1650, 700), rect("l2", 1550, 380, 1650, 700), rect("l3", 1550, 400, 1650, 500)}}},
             {{"name", "z_markers"}, {"assets", {picture("", "turtles", 0, 990)}}}});
        const auto file = pond_dir.path() / "pond.json";
        testing::write_file(file, json{{"pond", layers}}.dump());
        row = *labyrinth_settings_of("lab02");
        row.layout_module.clear();
        row.layout_file = file.string();
        row.layout_key = "pond";
        row.level_width = 2000;
        row.level_height = 1000;
        row.data_correction_offset_y = 0;
        row.start = start;
        boot_map();
        runtime->scenes().registerScene("pond", [this] { return std::make_unique<labyrinth>(row); });
        runtime->scenes().gotoScene("pond");
        runtime->wait(kFade + 100);
        ASSERT_EQ(scene(), "pond");
    }
    engine::DisplayObject& object(const std::string& name) const {
        auto* o = const_cast<engine::DisplayObject*>(first(name));
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    walk_point at(const std::string& name) const { return {object(name).x, object(name).y}; }
    void tap_on(const std::string& name) { tap_at(on_screen(at(name))); }
    // Holds the finger on a level point for a while.
    void hold_at(walk_point level_p, double ms) {
        const walk_point p = on_screen(level_p);
        press(p);
        runtime->wait(ms);
        release(p);
    }

    testing::TempDir pond_dir;
    labyrinth_settings row;
};

// Each frog jumps to its other spot; a frog whose other spot is missing only croaks, and the tap
// goes on to the frog beneath it; of two frogs under a tap only the first jumps, and a frog that is
// about to jump is passed over.
TEST_F(Pond, ATapSendsTheFirstRestingFrogUnderItToItsOtherSpot) {
    const json frogs = {
        frog("frog_l", 300, 640, "l1", "l2", "l1"),        spot("l1", 300, 640),  spot("l2", 300, 450),
        frog("frog_r", 500, 450, "r1", "r2", "r2"),        spot("r1", 500, 640),  spot("r2", 500, 450),
        frog("frog_n", 700, 520, "n1", "n2", "nowhere"),   spot("n1", 700, 640),  spot("n2", 700, 450),
        frog("frog_m", 900, 640, "m1", "gone", "m1"),      spot("m1", 900, 640),
        frog("frog_m2", 900, 640, "m1", "m2", "m1"),       spot("m2", 900, 450),
        frog("frog_t1", 1050, 260, "t", "t1", "t"),        spot("t", 1050, 260),  spot("t1", 950, 200),
        frog("frog_t2", 1050, 260, "t", "t2", "t"),        spot("t2", 1150, 200),
    };
    enter_pond({150, 650}, frogs);
    struct Case {
        const char* frog;
        int taps;  // the second within the 100 ms wait
        walk_point ends;
        int croaks;
    };
    const Case cases[] = {
        {"frog_l", 2, {300, 450}, 1}, {"frog_r", 1, {500, 640}, 1}, {"frog_n", 1, {700, 640}, 1},
        {"frog_m", 1, {900, 640}, 2}, {"frog_t1", 1, {950, 200}, 1},
    };
    for (const auto& c : cases) {
        const int before = count_plays("frog_tap");
        tap_on(c.frog);
        if (c.taps == 2) tap_on(c.frog);
        runtime->wait(1500);
        EXPECT_NEAR(at(c.frog).x, c.ends.x, 1e-9) << c.frog;
        EXPECT_NEAR(at(c.frog).y, c.ends.y, 1e-9) << c.frog;
        EXPECT_EQ(count_plays("frog_tap"), before + c.croaks) << c.frog;
    }
    EXPECT_NEAR(at("frog_m2").y, 450, 1e-9) << "under the frog without its other spot";
    EXPECT_NEAR(at("frog_t2").x, 1050, 1e-9) << "only the first of two frogs jumps";
}

// A jump waits 100 ms, then follows the eased curve for 30 frames and ends rounded, straight up.
TEST_F(Pond, AJumpFollowsTheEasedCurveAndEndsRounded) {
    enter_pond({150, 650}, {frog("frog_x", 300, 640, "a", "b", "a"), spot("a", 300, 640), spot("b", 300, 449.4)});
    tap_on("frog_x");
    std::vector<double> ys;
    for (int i = 0; i < 40; ++i) {
        runtime->step();
        EXPECT_DOUBLE_EQ(at("frog_x").x, 300) << "straight up";
        ys.push_back(at("frog_x").y);
    }
    size_t k = 0;
    while (k < ys.size() && ys[k] == 640) ++k;
    ASSERT_LT(k + 30, ys.size());
    const double total = 449.4 - 640;
    for (int frame = 1; frame < 30; ++frame)
        EXPECT_NEAR(ys[k + frame - 1], 640 + total * (1 - std::cos(std::numbers::pi * frame / 31)) / 2, 1e-9) << frame;
    EXPECT_DOUBLE_EQ(ys[k + 29], std::round(640 + total * (1 - std::cos(std::numbers::pi * 30 / 31)) / 2));
    EXPECT_DOUBLE_EQ(ys[k + 29], 450) << "about 99.74 % of the way, rounded";
    EXPECT_DOUBLE_EQ(ys.back(), 450);
    // Resting again, it can be sent back.
    tap_on("frog_x");
    runtime->wait(1500);
    EXPECT_DOUBLE_EQ(at("frog_x").y, 640);
}

// Zef cannot step into a frog's box: he stops before it, and standing inside it he only gets out
// by a step that lands outside.
TEST_F(Pond, AFrogBarsTheWayAlsoFromInside) {
    struct Case {
        double start_x;
        double min_x, max_x;  // where he stands after holding towards the right
    };
    // The path's middle, where the finger leads him, lies at x 605.
    for (const Case& c : {Case{150, 330, 336}, Case{400, 400, 400}, Case{460, 598, 605}}) {
        enter_pond({c.start_x, 650}, {frog("frog_x", 400, 640, "a", "b", "a"), spot("a", 400, 640), spot("b", 400, 300)});
        const engine::Bounds box = object("frog_x").contentBounds();
        EXPECT_NEAR(box.width(), 126, 1) << "the body at the frog's scale";
        hold_at({1000, 700}, 3000);
        EXPECT_GE(feet().x, c.min_x) << c.start_x;
        EXPECT_LE(feet().x, c.max_x) << c.start_x;
        shutdown();
    }
}

// A frog that jumps down onto Zef pushes him out to the side of its middle he stands on; over the
// path it lands in, from the path's whole height; not when he stands by its middle or when the
// place beside it is taken.
TEST_F(Pond, AJumpingFrogPushesZefAside) {
    struct Case {
        walk_point start;
        bool frog_beside;
        double min_x, max_x;
    };
    const Case cases[] = {
        {{470, 650}, false, 400, 436}, {{530, 650}, false, 564, 600}, {{505, 650}, false, 505, 505},
        {{470, 790}, false, 400, 436}, {{470, 650}, true, 470, 470},
    };
    for (const auto& c : cases) {
        json frogs = {frog("frog_x", 500, 420, "a", "b", "a"), spot("a", 500, 420), spot("b", 500, 640)};
        if (c.frog_beside) {
            frogs.push_back(frog("frog_other", 380, 640, "c", "d", "c"));
            frogs.push_back(spot("c", 380, 640));
        }
        enter_pond(c.start, frogs);
        tap_on("frog_x");
        runtime->wait(1500);
        EXPECT_GE(feet().x, c.min_x) << c.start.x << ", " << c.start.y;
        EXPECT_LE(feet().x, c.max_x) << c.start.x << ", " << c.start.y;
        EXPECT_DOUBLE_EQ(feet().y, c.start.y);
        shutdown();
    }
}

// Zef mounts only the turtle he taps when it is the first within reach and he stands on a pier.
TEST_F(Pond, HeMountsTheFirstTurtleInReachFromAPier) {
    struct Case {
        walk_point start;
        const char* turtle;
        bool mounts;
    };
    const Case cases[] = {{{1000, 650}, "turtle_1", true},
                          {{1000, 650}, "turtle_2", false},
                          {{940, 650}, "turtle_1", false},
                          {{1000, 650}, "turtle_3", false}};
    for (const auto& c : cases) {
        enter_pond(c.start);
        const walk_point turtle = at(c.turtle);
        const int jumps = count_plays("zef_jump");
        tap_on(c.turtle);
        runtime->wait(1500);
        const bool on_it = feet().x == turtle.x && feet().y == turtle.y;
        EXPECT_EQ(on_it, c.mounts) << c.turtle << " from " << c.start.x;
        EXPECT_EQ(object(c.turtle).parent() == &hero(), c.mounts) << c.turtle;
        EXPECT_EQ(count_plays("zef_jump"), jumps + (c.mounts ? 1 : 0));
        shutdown();
    }
}

// The mount, the ride over the lanes at 3 a step, and the jump off onto the far pier's middle,
// after which he walks at 7 again.
TEST_F(Pond, HeRidesFromPierToPier) {
    enter_pond({1000, 650});
    tap_on("turtle_1");
    // Touches wait while he jumps; he lands exactly on the turtle, which then rides in his group.
    runtime->wait(300);
    hold_at({200, 700}, 300);
    runtime->wait(600);
    EXPECT_DOUBLE_EQ(feet().x, 1130);
    EXPECT_DOUBLE_EQ(feet().y, 650);
    auto& turtle = object("turtle_1");
    EXPECT_EQ(turtle.parent(), &hero());
    EXPECT_DOUBLE_EQ(turtle.x, 0);
    EXPECT_DOUBLE_EQ(turtle.y, 0);
    // Riding left, he turns the turtle with him.
    hold_at({920, 695}, 1500);  // beside the near pier, which a press on it would take him off to
    EXPECT_DOUBLE_EQ(hero().xScale, -1);
    EXPECT_LT(turtle.localToContent(50, 0).x, turtle.localToContent(0, 0).x) << "mirrored with him";
    EXPECT_NEAR(feet().x, 1050, 6) << "to the middle of the lane he is on";
    // Riding: a finger on the far pier, and the turtle carries him there by the lanes.
    const walk_point finger = on_screen(at("pier_b"));
    press(finger);
    runtime->frames(3);
    const double x0 = feet().x;
    runtime->frames(1);
    EXPECT_DOUBLE_EQ(feet().x - x0, 3) << "3 a step on a turtle's back";
    runtime->wait(12000);
    release(on_screen(at("pier_b")));
    EXPECT_NEAR(feet().x, 1600, 6);
    EXPECT_NEAR(feet().y, 450, 6);
    // Off onto the middle of the pier; the turtle stays where he left it, in the pier's layer.
    const walk_point left_at = feet();
    tap_on("pier_b");
    runtime->wait(1500);
    const auto& pier = object("pier_b");
    const engine::Bounds box = pier.contentBounds();
    EXPECT_NEAR(feet().x, level_point({(box.xMin + box.xMax) / 2, 0}).x, 1e-6);
    EXPECT_NEAR(feet().y, level_point({0, (box.yMin + box.yMax) / 2}).y, 1e-6);
    EXPECT_EQ(turtle.parent(), pier.parent());
    EXPECT_DOUBLE_EQ(turtle.x, left_at.x);
    EXPECT_DOUBLE_EQ(turtle.y, left_at.y);
    EXPECT_DOUBLE_EQ(turtle.xScale, 1);
    // On foot again: 7 a step from the next touch.
    press(on_screen({1460, 350}));
    runtime->frames(3);
    const double x1 = feet().x;
    runtime->frames(1);
    EXPECT_DOUBLE_EQ(x1 - feet().x, 7);
}

// The big frog croaks when touched in any phase, once until its croak ends, each on its own, and
// the touch still walks Zef.
TEST_F(Pond, TheBigFrogCroaksWhenTouched) {
    enter_pond({150, 650}, json::array(),
               {picture("frog_big_static", "big_a", 300, 400), picture("frog_big_static", "big_b", 700, 400)});
    auto croaking = [this] { return static_cast<int>(shown("frogb_bodey_3").size()); };
    runtime->frames(2);
    EXPECT_EQ(croaking(), 0);
    const walk_point a = on_screen({at("big_a").x, at("big_a").y - 60});
    const walk_point stood = feet();
    press(a);
    runtime->frames(10);
    EXPECT_EQ(croaking(), 1);
    EXPECT_NE(feet().x, stood.x) << "the touch walks him too";
    release(a);
    runtime->wait(300);
    EXPECT_EQ(count_plays("frog_big_voice_1"), 1);
    tap_at(a);
    runtime->wait(1500);
    EXPECT_EQ(count_plays("frog_big_voice_1"), 1) << "no restart while it croaks";
    EXPECT_EQ(count_plays("frog_big_voice_2"), 1);
    EXPECT_EQ(croaking(), 0);
    // A finger that slides onto the other one from beside it.
    const walk_point b = on_screen({at("big_b").x, at("big_b").y - 60});
    press({b.x - 200, b.y});
    for (int i = 1; i <= 10; ++i) {
        runtime->queueTouch(engine::TouchPhase::Moved, b.x - 200 + 20 * i, b.y);
        runtime->step();
    }
    runtime->frames(2);
    EXPECT_EQ(croaking(), 1) << "only the one touched";
    release(b);
}

using Lab02 = testing::LabyrinthTest;

std::string stem(const engine::PlayRecord* play) {
    return play ? std::filesystem::path(play->path).stem().string() : std::string("(silence)");
}

TEST_F(Lab02, TwoThemesThatTheBackButtonStopsAtItsRelease) {
    enter_level("lab02");
    ASSERT_NE(audio->playing(1), nullptr);
    EXPECT_EQ(stem(audio->playing(1)), "lab2_theme");
    EXPECT_FLOAT_EQ(audio->playing(1)->volume, 0.7f);
    EXPECT_EQ(audio->playing(1)->loops, -1);
    ASSERT_NE(audio->playing(2), nullptr);
    EXPECT_EQ(stem(audio->playing(2)), "lab1_theme");
    EXPECT_FLOAT_EQ(audio->playing(2)->volume, 0.3f);
    EXPECT_EQ(audio->playing(2)->loops, -1);
    EXPECT_FALSE(is_shown("luchiki")) << "no light rays";
    tap("button_back");
    EXPECT_EQ(audio->playing(2), nullptr);
    EXPECT_EQ(audio->playing(1), nullptr) << "silent from the release";
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(settings_on_disk()["levels"][5]["completed"], false);
}

TEST_F(Lab02, TheBackKeyLeavesTheThemeToTheMap) {
    enter_level("lab02");
    runtime->key("back");
    runtime->wait(kFade / 2);
    EXPECT_EQ(stem(audio->playing(1)), "lab2_theme") << "it plays on through the fade";
    runtime->wait(kFade);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(audio->playing(2), nullptr);
    EXPECT_NE(stem(audio->playing(1)), "lab2_theme");
}

}  // namespace
}  // namespace zef::lab
