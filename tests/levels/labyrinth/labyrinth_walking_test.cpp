// Walking in a labyrinth: the goal and step rules, and Zef in lab01 as a finger holds the level.
#include <gtest/gtest.h>

#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef::lab {
namespace {

// Checks the walking rules with hand-made rectangles, rocks and steps, then checks walking in real
// levels through the fixture. The rule tests follow the order of a step: find_walk_target picks a
// goal rectangle, check_step tells which axes are free, and take_step turns that answer into a
// position and a facing. The scene tests enter a level, hold or lift a finger, run frames and read
// the feet, the level group's offset and the drawing order.
walk_rect rect(const char* name, double x0, double y0, double x1, double y1) {
    return make_walk_rect(x0, y0, x1 - x0, y1 - y0, name);
}

// One call of find_walk_target with the name of the rectangle it must choose. Names identify the
// goals, so rectangles with equal bounds, such as a and a2, can still be told apart.
struct TargetCase {
    const char* what;
    std::vector<walk_rect> list;
    walk_point target, hero;
    const char* goal;
};

TEST(LabyrinthTarget, GoalsAreNeighbourCentresNearestTheFinger) {
    // The centres are a (50, 50), b (150, 50) and c (100, 100). a and b share only the edge x =
    // 100, while c overlaps both.
    const walk_rect a = rect("a", 0, 0, 100, 100), b = rect("b", 100, 0, 200, 100), c = rect("c", 50, 50, 150, 150);
    // The goal is one rectangle away at most. In the third case b's centre is nearest the finger
    // (40 away), but b does not overlap a, so c wins with about 103 against 140 for a.
    const TargetCase cases[] = {
        {"edge-only contact is no neighbour", {a, b}, {190, 50}, {50, 50}, "a"},
        {"on the shared edge both are his own, the first stays", {a, b}, {190, 50}, {100, 50}, "a"},
        {"a third rectangle joins them", {a, b, c}, {190, 50}, {60, 60}, "c"},
        {"equal distances: the earlier", {a, rect("a2", 0, 0, 100, 100)}, {50, 50}, {50, 50}, "a"},
        {"no holder nearer: the first counts as his own", {a, rect("far", 500, 500, 600, 600)}, {550, 550}, {700, 700}, "a"},
        {"he walks to his own centre when it is nearest", {a, c}, {40, 40}, {60, 60}, "a"},
    };
    for (const auto& tc : cases) {
        const auto found = find_walk_target(tc.list, tc.target, tc.hero);
        // The result is dereferenced on the next line, so a missing goal has to end the test here.
        ASSERT_TRUE(found) << tc.what;
        EXPECT_EQ(found->goal->name, tc.goal) << tc.what;
    }
    EXPECT_FALSE(find_walk_target({}, walk_point{1, 1}, {1, 1})) << "an empty walk list gives no goal";
    // Without a finger position there is no goal either, even though he stands inside a rectangle.
    EXPECT_FALSE(find_walk_target({a}, std::nullopt, {1, 1}));
}

TEST(LabyrinthStep, AxesAreJudgedApartAndTheLaterRockWins) {
    const walk_rect area = rect("a", 0, 0, 1000, 1000);
    // The list holds plain pointers, so area must outlive every check made with it.
    const std::vector<const walk_rect*> list{&area};
    auto rock_at = [](double x0, double y0, double x1, double y1) {
        auto r = std::make_shared<rock_group>();
        r->bounds = {x0, y0, x1, y1};
        return r;
    };
    // No rocks: inside passes, edges included, outside fails.
    step_check c = check_step({1000, 500}, {993, 500}, list, {});
    EXPECT_TRUE(c.x);
    // The arguments are the proposed point, then the present one. He stands on the edge x = 1000,
    // which still counts as inside, and 1007 is beyond it.
    EXPECT_FALSE(check_step({1007, 500}, {1000, 500}, list, {}).x);
    // A rock before him on x only; the later of two rocks is the one remembered.
    const auto first = rock_at(505, 0, 600, 1000), second = rock_at(505, 400, 600, 600);
    // Each axis is tried with the other left as it is: (507, 500) lies in both rocks, so x fails;
    // (500, 493) is left of 505, so y passes; the combined point (507, 493) is in a rock again, so
    // the diagonal fails.
    c = check_step({507, 493}, {500, 500}, list, {first, second});
    EXPECT_FALSE(c.x);
    EXPECT_TRUE(c.y);
    EXPECT_FALSE(c.diagonal);
    EXPECT_EQ(c.near_rock, second);
    // Moving away to the left meets neither rock, and then no rock is remembered from the check.
    c = check_step({493, 493}, {500, 500}, list, {first, second});
    EXPECT_TRUE(c.x && c.y && c.diagonal);
    EXPECT_EQ(c.near_rock, nullptr);
}

// One call of take_step: allowed holds the answers for x and y, diagonal the answer for both
// together, and end and facing are what must come out.
struct TakeCase {
    const char* what;
    walk_point hero, proposed;
    step_answer allowed;
    bool diagonal;
    walk_point end;
    double facing;
};

TEST(LabyrinthStep, StepsStayInsideTheStrictBoundsAndCornersKeepX) {
    // The limits themselves are refused: x must stay above 100 and y below the height of 840.
    const walk_bounds bounds{2260, 840};
    // A failed diagonal drops y only when x moves too. In the third row x does not change, so y is
    // taken although diagonal is false.
    const TakeCase cases[] = {
        {"both axes", {500, 500}, {507, 493}, {true, true}, true, {507, 493}, 1},
        {"the diagonal end fails: x only", {500, 500}, {507, 493}, {true, true}, false, {507, 500}, 1},
        {"vertical only keeps the facing", {500, 500}, {500, 507}, {true, true}, false, {500, 507}, -1},
        {"x of exactly 100 is refused", {107, 500}, {100, 500}, {true, true}, true, {107, 500}, -1},
        {"y of exactly the level height is refused", {500, 833}, {500, 840}, {true, true}, true, {500, 833}, -1},
        {"x refused, y taken", {500, 500}, {493, 507}, {false, true}, true, {500, 507}, -1},
        {"left step faces left", {500, 500}, {493, 500}, {true, true}, true, {493, 500}, -1},
    };
    for (const auto& tc : cases) {
        // He faces left (-1) beforehand, so a result of 1 can come only from a step to the right.
        const walk_step s = take_step(tc.hero, -1, tc.proposed, tc.allowed, tc.diagonal, bounds);
        EXPECT_DOUBLE_EQ(s.at.x, tc.end.x) << tc.what;
        EXPECT_DOUBLE_EQ(s.at.y, tc.end.y) << tc.what;
        EXPECT_DOUBLE_EQ(s.facing, tc.facing) << tc.what;
    }
}

using LabyrinthWalk = testing::LabyrinthTest;

TEST_F(LabyrinthWalk, TheFirstFrameShowsTheLevelsBottomLeftAndZefStands) {
    enter_level();
    EXPECT_DOUBLE_EQ(level().x, 0);
    EXPECT_DOUBLE_EQ(level().y, -72);
    EXPECT_DOUBLE_EQ(feet().x, 176);
    EXPECT_DOUBLE_EQ(feet().y, 786);
    runtime->wait(2000);
    EXPECT_DOUBLE_EQ(feet().x, 176) << "the start is his first goal";
}

TEST_F(LabyrinthWalk, AHeldFingerWalksHimSevenAFrameToCentresAndTheCameraFollows) {
    enter_level();
    // Held to the right on the lower path: 7 a frame along x; the centres lie 6 above his feet, so
    // he never steps up.
    const walk_point finger = on_screen({700, 780});
    press(finger);
    // Read after the press, so that any movement during the press itself is not counted in the ten
    // frames.
    const double x0 = feet().x;
    runtime->frames(10);
    EXPECT_DOUBLE_EQ(feet().x, x0 + 7 * 10);
    // A step of 7 would overshoot the 6 that separate his feet from the centres, so y keeps its
    // starting value.
    EXPECT_DOUBLE_EQ(feet().y, 786);
    EXPECT_DOUBLE_EQ(hero().xScale, 1);
    // Still held near the right edge, he walks on while the level scrolls under the finger.
    runtime->queueTouch(engine::TouchPhase::Moved, 1100, finger.y);
    runtime->frames(60);
    // From 176 or more, 70 frames of 7 bring him to at least 666, far enough for the level to have
    // scrolled.
    EXPECT_GT(feet().x, 640);
    // 568 is the middle of the screen's width: with his feet at 668 the level stands at -100.
    EXPECT_DOUBLE_EQ(level().x, -(feet().x - 568)) << "the camera keeps him in the middle";
    EXPECT_DOUBLE_EQ(level().y, -72) << "clamped at the level's bottom";
    release({1100, finger.y});
    const double stood = feet().x;
    runtime->frames(10);
    EXPECT_DOUBLE_EQ(feet().x, stood) << "lifting the finger stops him";
    // Back left: he heads for the first path's centre (410, 780) and stops up to 6 short of it.
    ASSERT_TRUE(walk_to("road_w1", 6));
    EXPECT_DOUBLE_EQ(hero().xScale, -1);
    runtime->frames(30);
    // The remaining distance is less than one step of 7, so he rests there instead of swinging to
    // and fro across the centre.
    EXPECT_LE(std::abs(feet().x - 410), 6);
}

TEST_F(LabyrinthWalk, ZefPassesBehindTheFrontLayerByTheDepthMarkers) {
    enter_level();
    runtime->frames(2);
    const auto* zef = first("zef");
    const auto* front = first("rom1plan");
    ASSERT_TRUE(zef && front);
    // Only a group knows the order of its children, hence the cast. A higher index is drawn later,
    // so Zef must come exactly one place before the front layer.
    const auto& lvl = static_cast<const engine::Group&>(level());
    EXPECT_EQ(lvl.indexOf(zef) + 1, lvl.indexOf(front)) << "directly below the marker's layer";
}

}  // namespace
}  // namespace zef::lab

namespace zef::lab {
namespace {

// What one level must look like right after entry. The id also becomes the test's name, so it may
// hold only letters, digits and underscores.
struct EntryCase {
    const char* id;
    double level_x, level_y;  // the level group after the first frame
    walk_point start;
    bool rays;
};

class LabyrinthEntry : public testing::LabyrinthTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(LabyrinthEntry, EachLevelStartsWithZefIdleAtItsStart) {
    const EntryCase& c = GetParam();
    enter_level(c.id, testing::settings_with_completed({"lab01", "lab03"}));
    EXPECT_DOUBLE_EQ(level().x, c.level_x);
    EXPECT_DOUBLE_EQ(level().y, c.level_y);
    EXPECT_DOUBLE_EQ(feet().x, c.start.x);
    EXPECT_DOUBLE_EQ(feet().y, c.start.y);
    EXPECT_EQ(shown("luchiki").size(), c.rays ? 5u : 0u);
    // The path is read through this pointer next, so silence on channel 1 must stop the test.
    // Channel 2 has to be silent at entry.
    ASSERT_NE(audio->playing(1), nullptr);
    EXPECT_TRUE(audio->playing(1)->path.ends_with("/lab1_theme.mp3"));
    EXPECT_EQ(audio->playing(2), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Levels, LabyrinthEntry,
                         ::testing::Values(EntryCase{"lab01", 0, -72, {176, 786}, true},
                                           EntryCase{"lab03", 0, 0, {124, 308}, false},
                                           EntryCase{"lab04", 0, -262, {118, 808}, true}),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace zef::lab

namespace zef::lab {
namespace {

using LabyrinthDebug = testing::LabyrinthTest;

TEST_F(LabyrinthDebug, DebugBoxesMoveIntoTheLevelAtTheFirstDepthUpdate) {
    nlohmann::json s = default_settings("en");
    // Set before the level is entered, because the scene is built from these settings.
    s["debug_boxes"] = true;
    enter_level("lab01", s);
    const auto* boxes = first("boxes");
    ASSERT_NE(boxes, nullptr);
    // The parent shows where the boxes ended up: inside the level group they scroll along with it.
    EXPECT_EQ(boxes->parent()->name, "level");
    EXPECT_FALSE(shown("w1").empty()) << "the walk rectangles are outlined";
    EXPECT_FALSE(shown("debug_box").empty()) << "so are the stars and rocks";
}

}  // namespace
}  // namespace zef::lab
