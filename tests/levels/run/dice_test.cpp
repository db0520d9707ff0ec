// The runner's dice: which swipes turn a die, one face a touch, the ring of faces, the touch layer
// in a window of another shape, and the hint hand.
#include "levels/run/run_fixture.h"

namespace zef::testing {
namespace {

using Dice = RunTest;

struct SwipeCase {
    const char* what;
    double dx, dy;
    int turn;  // faces turned: +1 up, -1 down
};

int ring(int face, int turn, int faces) { return (face - 1 + turn + faces) % faces + 1; }

TEST_F(Dice, OnlyAVerticalSwipeOfMoreThan50TurnsADieOneFace) {
    enter_level("run01");
    const SwipeCase cases[] = {{"up 50", 0, -50, 0},    {"up 51", 0, -51, 1},       {"down 50", 0, 50, 0},
                               {"down 51", 0, 51, -1},  {"sideways", 90, 0, 0},     {"long, up", 0, -45, 0}};
    auto r = runner();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& die = *r->dice()[0];
        const int before = die.next_side;
        const auto at = die_centre(1);
        touch(at, {{at.x + c.dx, at.y + c.dy}});
        EXPECT_EQ(die.next_side, ring(before, c.turn, 4));
    }
    // A long swipe, far over several faces' distance, turns one face.
    const auto& die = *r->dice()[0];
    const int before = die.next_side;
    const auto at = die_centre(1);
    touch(at, {{at.x, at.y - 30}, {at.x, at.y - 60}, {at.x, at.y - 120}, {at.x, at.y - 180}, {at.x, at.y - 240}});
    EXPECT_EQ(die.next_side, ring(before, 1, 4));
}

TEST_F(Dice, ASecondRollNeedsANewTouch) {
    enter_level("run01");
    auto r = runner();
    const auto& die = *r->dice()[1];
    const int before = die.next_side;
    const auto at = die_centre(2);
    runtime->queueTouch(engine::TouchPhase::Began, at.x, at.y);
    runtime->step();
    runtime->queueTouch(engine::TouchPhase::Moved, at.x, at.y - 60);
    runtime->step();
    runtime->queueTouch(engine::TouchPhase::Moved, at.x, at.y + 60);
    runtime->step();
    runtime->queueTouch(engine::TouchPhase::Moved, at.x, at.y - 60);
    runtime->step();
    EXPECT_EQ(die.next_side, ring(before, 1, 4)) << "one roll in one touch";
    runtime->queueTouch(engine::TouchPhase::Ended, at.x, at.y - 60);
    runtime->step();
    touch(at, {{at.x, at.y + 60}});
    EXPECT_EQ(die.next_side, before) << "the next touch rolls again";
}

TEST_F(Dice, ATouchBegunBesideTheDiceRollsTheDieItSlidesOnto) {
    enter_level("run01");
    auto r = runner();
    const auto& die = *r->dice()[0];
    const auto at = die_centre(1);
    const double beside = die_bounds(1).xMin - 40;
    // The die takes the first y it receives as the start of the swipe.
    int before = die.next_side;
    touch({beside, at.y + 40}, {{at.x, at.y + 30}, {at.x, at.y - 10}});
    EXPECT_EQ(die.next_side, before) << "40 up from where it came onto the die";
    // An earlier touch that ended without a roll left its start on the die: it counts.
    touch(at, {{at.x, at.y - 30}});
    EXPECT_EQ(die.next_side, before);
    touch({beside, at.y - 40}, {{at.x, at.y - 55}});
    EXPECT_EQ(die.next_side, ring(before, 1, 4)) << "55 up from the start kept on the die";
}

TEST_F(Dice, FacesFormARing) {
    runhelper::die d;
    d.sides = {"a", "b", "c", "d"};
    const struct {
        int current;
        const char* direction;
        int next;
    } cases[] = {{1, "up", 2}, {4, "up", 1}, {1, "down", 4}, {3, "down", 2}, {2, "sideways", 1}};
    for (const auto& c : cases) {
        d.current_side = c.current;
        EXPECT_EQ(runhelper::set_next_side(d, c.direction), c.next) << c.current << " " << c.direction;
    }
}

TEST_F(Dice, InAWideWindowASwipeEndingLowOnADieArmsTheNextOne) {
    window_width = 1366;
    enter_level("run01");
    auto r = runner();
    const auto& die = *r->dice()[0];
    const auto b = die_bounds(1);
    ASSERT_GT(b.yMax, runtime->screen().actualContentHeight()) << "the die lies under the content's height";
    const double x = (b.xMin + b.xMax) / 2;
    const int before = die.next_side;
    touch({x, b.yMin + 10}, {{x, b.yMax - 5}});
    EXPECT_EQ(die.next_side, ring(before, -1, 4));
    // The next touch begins beside the die, so only the end of the first one can arm the dice.
    touch({b.xMin - 30, b.yMax - 10}, {{x, b.yMax - 10}, {x, b.yMax - 70}});
    EXPECT_EQ(die.next_side, before) << "the end of the swipe low on the die was seen";
}

TEST_F(Dice, TheHandShowsTheSwipeOverEachDieUntilTheFirstMove) {
    boot_map(settings_opening("run01"));
    runtime->scenes().gotoScene("run01");
    runtime->frames(2);
    auto r = runner();
    const auto& hand = *r->hand_group();
    // A move before the hint starts does not keep it away.
    const auto at = die_centre(2);
    touch(at, {{at.x + 10, at.y}});
    const double started = runtime->now();
    ASSERT_TRUE(run_until([&] { return hand.isVisible; }, 2000));
    EXPECT_LE(runtime->now() - started, 1000);
    const auto& die1 = *r->dice()[0]->group;
    EXPECT_DOUBLE_EQ(hand.x, die1.x + die1.contentWidth() / 2);
    EXPECT_DOUBLE_EQ(hand.y, die1.y - 50);
    const auto& die2 = *r->dice()[1]->group;
    ASSERT_TRUE(run_until([&] { return hand.x == die2.x + die2.contentWidth() / 2; }, 5000)) << "then die 2";
    ASSERT_TRUE(run_until([&] { return hand.x == die1.x + die1.contentWidth() / 2; }, 5000)) << "then die 1 again";
    touch(at, {{at.x + 10, at.y}});
    runtime->wait(100);
    EXPECT_LT(hand.alpha(), 1.0) << "fading";
    runtime->wait(200);
    EXPECT_FALSE(hand.isVisible);
    EXPECT_DOUBLE_EQ(hand.alpha(), 1.0);
    runtime->wait(5000);
    EXPECT_FALSE(hand.isVisible) << "never again";
}

}  // namespace
}  // namespace zef::testing
