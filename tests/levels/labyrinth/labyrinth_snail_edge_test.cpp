// Snails at the edges of their rules: where exactly a push leaves Zef, two snails pushing in one
// frame, his facing under a push, a snail whose crawl is refused, a snail crawling through a broken
// rock's place and a snail whose path is a walk rectangle; and lab03's star flight over the rain and
// its end box, which lies lower than the layout draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/particles/particle_emitter.h"
#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef::lab {
namespace {

using nlohmann::json;

json marker(const std::string& name, double x, double y, double w, double h) {
    return {{"asset", ""}, {"name", name}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
}
json picture(const std::string& frame, const std::string& name, double x, double y) {
    return {{"asset", frame + ".png"}, {"name", name}, {"x", x}, {"y", y}, {"width", 10}, {"height", 10}};
}
json layer(const std::string& name, json assets) { return {{"name", name}, {"assets", std::move(assets)}}; }

// A picture under the whole level (380 by 420, stretched), which takes the level's touches.
json backdrop() {
    json bg = picture("lab1_bg_1", "bg", 568, 384);
    bg["xScale"] = 3;
    bg["yScale"] = 2;
    return layer("back", {bg});
}

// A snail layer of one snail drawn at (x, y); it stands 70 lower.
json snail_layer(const std::string& name, double x, double y) {
    return layer("ulitka_" + name, {picture("ulitka_bag", name, x, y)});
}

constexpr double kSnailX = 600;      // where the test snails are drawn
constexpr double kFirstCrawl = 4;    // how far a snail has crawled after the first frame
constexpr double kCorridorY = 550;   // the middle of the corridor y 500 to 600, where the snails stand

// A level of our own as large as the screen, so that the camera stands still and a level point is
// a screen point: a labyrinth row (lab04's unless told) with the layers and the start given.
class LabyrinthSnailEdge : public testing::LabyrinthTest {
protected:
    void enter_layers(const json& layers, walk_point start, const std::string& id = "lab04") {
        testing::write_file(docs.path() / "layout.json", json{{"test", layers}}.dump());
        row = *labyrinth_settings_of(id);
        row.layout_module.clear();
        row.layout_file = (docs.path() / "layout.json").string();
        row.layout_key = "test";
        row.level_width = 1136;
        row.level_height = 768;
        row.start = start;
        boot_map();
        runtime->scenes().registerScene("lab_edge", [this] { return std::make_unique<labyrinth>(row); });
        runtime->scenes().gotoScene("lab_edge");
    }
    // The skeleton group of the snail `name` (its layer holds it): its x is the snail's x.
    const engine::DisplayObject* snail(const std::string& name) const {
        for (const auto* o : shown(name))
            if (o->parent() && o->parent()->name == "ulitka_" + name) return o;
        return nullptr;
    }
    // The snail's box as the screen shows it now: its drawn width about its x.
    static double left_edge(const engine::DisplayObject& s) { return s.x - s.width() / 2; }
    static double right_edge(const engine::DisplayObject& s) { return s.x - s.width() / 2 + s.width(); }

    // Holds a finger on the level point for up to `frames` frames, until `done` holds.
    bool hold(walk_point at, int frames, const std::function<bool()>& done) {
        const walk_point finger = on_screen(at);
        press(finger);
        bool held = done();
        for (int i = 0; i < frames && !held; ++i) {
            runtime->queueTouch(engine::TouchPhase::Moved, finger.x, finger.y);
            runtime->step();
            held = done();
        }
        release(finger);
        return held;
    }

    labyrinth_settings row;
};

// --- Where a push leaves him -----------------------------------------------------------------------

struct PushCase {
    const char* name;
    double dx;         // Zef's start from the snail's x after its first crawl
    double y;          // and his y
    int still_frames;  // the frames he stands before the push
    int side;          // -1: to the box's left edge less 1; +1: to its right edge plus 1; 0: never pushed
};
void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }

class SnailPush : public LabyrinthSnailEdge, public ::testing::WithParamInterface<PushCase> {};

// The snail crawls left at 4 a frame from x 600 in a corridor; Zef stands where the case puts him
// (his start is his goal, so he takes no step of his own).
TEST_P(SnailPush, LeavesZefJustOutsideTheBoxOnTheSideHeStoodOn) {
    const PushCase& c = GetParam();
    const walk_point start{kSnailX - kFirstCrawl + c.dx, c.y};
    enter_layers(json::array({backdrop(), snail_layer("s", kSnailX, 480),
                              layer("walk", {marker("corridor", 100, 500, 1000, 100), marker("below", 100, 600, 1000, 100)}),
                              layer("walk_ulita", {marker("s", 100, 500, 1000, 100)})}),
                 start);
    const auto* body = snail("s");
    ASSERT_NE(body, nullptr);
    const double facing = hero().xScale;
    for (int frame = 1; frame <= c.still_frames; ++frame) {
        runtime->step();
        EXPECT_DOUBLE_EQ(feet().x, start.x) << "not pushed at frame " << frame << ", the snail at " << body->x;
    }
    runtime->step();
    if (c.side == 0) {
        runtime->frames(8);
        EXPECT_DOUBLE_EQ(feet().x, start.x) << "never pushed";
        return;
    }
    const double expected = c.side < 0 ? left_edge(*body) - 1 : right_edge(*body) + 1;
    EXPECT_NEAR(feet().x, expected, 1e-9) << "the snail at " << body->x << ", " << body->width() << " wide";
    EXPECT_DOUBLE_EQ(feet().y, start.y);
    EXPECT_DOUBLE_EQ(hero().xScale, facing) << "a push keeps his facing";
    if (c.side < 0) {
        // Ahead of the crawling snail he is pushed on, frame after frame, still facing as before.
        for (int frame = 0; frame < 5; ++frame) {
            runtime->step();
            EXPECT_NEAR(feet().x, left_edge(*body) - 1, 1e-9) << "pushed on, frame " << frame;
            EXPECT_DOUBLE_EQ(hero().xScale, facing);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, SnailPush,
    ::testing::Values(PushCase{"left_half", -20, kCorridorY, 0, -1}, PushCase{"ten_left_of_its_x", -10, kCorridorY, 0, -1},
                      // Within 10 of its x he stays until the snail has crawled on far enough.
                      PushCase{"nine_left_of_its_x", -9, kCorridorY, 5, +1}, PushCase{"at_its_x", 0, kCorridorY, 3, +1},
                      PushCase{"ten_right_of_its_x", 10, kCorridorY, 0, +1}, PushCase{"right_half", 20, kCorridorY, 0, +1},
                      PushCase{"below_its_path", -20, 650, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Two snails' boxes hold him in the same frame, both pushing him left: the one later in the
// level's list decides. (The earlier one's place would lie inside the later one's box, where
// his step would be refused.)
TEST_F(LabyrinthSnailEdge, OfTwoSnailsPushingTheLaterOneDecides) {
    const walk_point start{kSnailX - kFirstCrawl - 20, kCorridorY};
    enter_layers(json::array({snail_layer("b", kSnailX + 40, 480), snail_layer("a", kSnailX, 480),
                              layer("walk", {marker("corridor", 100, 500, 1000, 100)}),
                              layer("walk_ulita", {marker("a", 100, 500, 1000, 100), marker("b", 100, 500, 1000, 100)})}),
                 start);
    const auto* earlier = snail("b");
    const auto* later = snail("a");
    ASSERT_TRUE(earlier && later);
    runtime->step();
    ASSERT_LE(left_edge(*earlier), start.x) << "both boxes hold him";
    EXPECT_NEAR(feet().x, left_edge(*later) - 1, 1e-9);
}

// --- A crawl that is refused --------------------------------------------------------------------

// A snail standing below every walk rectangle cannot crawl: it turns and waits, never has a box,
// and so neither pushes nor bars Zef, who walks along its path past it.
TEST_F(LabyrinthSnailEdge, ASnailWhoseCrawlIsRefusedHasNoBox) {
    enter_layers(json::array({backdrop(), snail_layer("s", kSnailX, 560),  // it stands at y 630, below the corridor
                              layer("walk", {marker("corridor", 100, 500, 700, 100), marker("east", 790, 500, 310, 100)}),
                              layer("walk_ulita", {marker("s", 100, 500, 1000, 100)})}),
                 {300, kCorridorY});
    const auto* body = snail("s");
    ASSERT_NE(body, nullptr);
    runtime->frames(60);
    EXPECT_DOUBLE_EQ(body->x, kSnailX) << "it never crawls";
    EXPECT_GT(count_plays("ulitka_rotate"), 0) << "it turns at once";
    const bool passed = hold({1000, kCorridorY}, 300, [this] { return feet().x > 900; });
    EXPECT_TRUE(passed) << "he walked past the snail's place, stopped at " << feet().x;
    EXPECT_DOUBLE_EQ(body->x, kSnailX);
}

// --- Through a rock's place -----------------------------------------------------------------------

// A snail turns at a rock's box; once Zef has broken the rock it crawls through the rock's place.
TEST_F(LabyrinthSnailEdge, OnceTheRockIsGoneTheSnailCrawlsThroughItsPlace) {
    enter_layers(json::array({backdrop(),
                              layer("rocks", {picture("r1_stonebig", "rock_1", 800, 550)}), snail_layer("s", 500, 480),
                              layer("walk", {marker("corridor", 100, 500, 1000, 100)}),
                              layer("walk_ulita", {marker("s", 100, 500, 1000, 100)})}),
                 {1060, kCorridorY});
    const auto* body = snail("s");
    const auto* rock = first("rock");
    ASSERT_TRUE(body && rock);
    const double rock_x = rock->x;
    // Crawling left from x 500, back from its path's left end and up to the rock, where it turns.
    double furthest = body->x;
    for (int i = 0; i < 450; ++i) {
        runtime->step();
        furthest = std::max(furthest, body->x);
    }
    const double rock_box_left = rock_x - rock->width() / 2 - 70;
    EXPECT_LT(furthest, rock_box_left) << "it turned at the rock's box";
    EXPECT_GT(furthest, rock_box_left - 8) << "and came right up to it";
    // He walks left into the rock and stands against it; two taps break it.
    const double stood_at = feet().x;
    hold({300, kCorridorY}, 90, [] { return false; });
    ASSERT_LT(feet().x, stood_at) << "he walked up to the rock";
    ASSERT_GT(feet().x, rock_x) << "and stands against it";
    tap_at(screen_centre(*first("rock")));
    runtime->wait(1500);
    ASSERT_EQ(first("rock"), nullptr);
    ASSERT_NE(first("smallrock"), nullptr);
    tap_at(screen_centre(*first("smallrock")));
    runtime->wait(1500);
    ASSERT_EQ(first("smallrock"), nullptr);
    // The snail crawls past where the rock stood.
    furthest = body->x;
    for (int i = 0; i < 900 && furthest <= rock_x; ++i) {
        runtime->step();
        furthest = std::max(furthest, body->x);
    }
    EXPECT_GT(furthest, rock_x);
}

// --- A walk rectangle as a path -----------------------------------------------------------------

struct TallPathCase {
    const char* name;
    double y;  // Zef's y, his x in the snail's left half
    bool pushed;
};
void PrintTo(const TallPathCase& c, std::ostream* os) { *os << c.name; }

class SnailTallPath : public LabyrinthSnailEdge, public ::testing::WithParamInterface<TallPathCase> {};

// In lab04 a walk rectangle bearing a snail's name is its path: the snail's box spans the whole
// height of that rectangle (y 400 to 700), far above and below the snail's drawing (y 415 to 550).
TEST_P(SnailTallPath, TheBoxSpansTheWalkRectanglesHeight) {
    const TallPathCase& c = GetParam();
    const walk_point start{kSnailX - kFirstCrawl - 20, c.y};
    enter_layers(json::array({snail_layer("s", kSnailX, 480),
                              layer("walk", {marker("s", 100, 400, 1000, 300), marker("under", 100, 690, 1000, 70)})}),
                 start);
    ASSERT_TRUE(row.walk_rects_name_snails);
    const auto* body = snail("s");
    ASSERT_NE(body, nullptr);
    runtime->step();
    if (c.pushed) EXPECT_NEAR(feet().x, left_edge(*body) - 1, 1e-9);
    else EXPECT_DOUBLE_EQ(feet().x, start.x);
}

INSTANTIATE_TEST_SUITE_P(Heights, SnailTallPath,
                         ::testing::Values(TallPathCase{"above_its_drawing", 405, true}, TallPathCase{"beside_it", 540, true},
                                           TallPathCase{"far_below_it", 695, true},
                                           TallPathCase{"below_the_rectangle", 730, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- lab03 ------------------------------------------------------------------------------------------

// After the rain has begun a star's flight to the bag is drawn in front of the rain.
TEST_F(LabyrinthSnailEdge, AStarCollectedInTheRainFliesInFrontOfIt) {
    // lab03's row: its layout lies 50 lower in the level than it is drawn.
    enter_layers(json::array({backdrop(),
                              layer("stars", {picture("star", "star_1", 400, 450)}),
                              layer("walk", {marker("room", 100, 400, 600, 100)})}),
                 {150, 500}, "lab03");
    runtime->wait(31000);
    const engine::ParticleEmitter* rain = nullptr;
    for (const auto* o : shown("rain"))
        if (const auto* e = dynamic_cast<const engine::ParticleEmitter*>(o)) rain = e;
    ASSERT_NE(rain, nullptr) << "it rains after 30 s";
    ASSERT_EQ(stars_shown(), 1);
    // The room's centre is the star's place.
    hold({650, 500}, 120, [this] { return stars_shown() == 0; });
    ASSERT_EQ(stars_shown(), 0) << "he picked up the star";
    ASSERT_TRUE(run_until([this] { return is_shown("plus"); }, 3000)) << "the star's flight shows its badge";
    const auto& hud = *static_cast<const engine::Group*>(first("hud"));
    const engine::DisplayObject* flight = first("plus");
    while (flight && flight->parent() != &hud) flight = flight->parent();
    ASSERT_NE(flight, nullptr) << "the flight is drawn in the heads-up group";
    EXPECT_GT(hud.indexOf(flight), hud.indexOf(rain));
}

// An end box drawn at layout y 600 is tested at level y 650, like the walk rectangles about it.
TEST_F(LabyrinthSnailEdge, Lab03sEndBoxLiesFiftyBelowItsDrawing) {
    enter_layers(json::array({backdrop(), layer("walk", {marker("upper", 100, 500, 400, 100), marker("lower", 100, 590, 400, 110)}),
                              layer("end_level", {marker("end_level", 300, 600, 100, 100)})}),
                 {350, 630}, "lab03");
    // He stands inside the box as the layout draws it (y 600 to 700), above it as it is tested.
    runtime->wait(9000);
    EXPECT_FALSE(is_shown("congrat_b_front_1")) << "no end where the box is only drawn";
    hold({300, 720}, 60, [this] { return feet().y >= 650; });
    ASSERT_GE(feet().y, 650);
    runtime->wait(7000);
    EXPECT_TRUE(is_shown("congrat_b_front_1")) << "the end box, 50 lower, ended the level";
}

}  // namespace
}  // namespace zef::lab
