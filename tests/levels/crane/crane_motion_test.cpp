// The crane's motion: the sideways speed, the bounds and the camera; the descent, the take in step
// with the claw's "grab" event, the put, the empty trips, and what each button refuses when.
#include "levels/crane/crane_fixture.h"

namespace zef::testing {
namespace {

double dx_of(int c) { return (1 + 29 * (c / 30.0) * (c / 30.0)) / 2; }

class CraneMotion : public CraneTest {
protected:
    void SetUp() override { enter_level(); }
    const crane_state& c() { return level()->crane(); }
    double x() { return c().group->x; }
    double world_x() { return shown("world").front()->x; }
    // A touch away from every button: on the sky.
    void touch_sky(engine::TouchPhase phase) {
        runtime->queueTouch(phase, 568, 100);
        runtime->step();
    }
    // The slot of a column on a floor, from the level's table.
    marker_ptr slot_at(double column_x, int floor) {
        for (const auto& s : level()->table().boxrects)
            if (s->x == column_x && s->floor == floor) return s;
        return nullptr;
    }
    // The highest filled slot of a column, or null.
    marker_ptr top_of(double column_x) {
        marker_ptr top;
        for (const auto& s : level()->table().boxrects)
            if (s->x == column_x && s->box && (!top || s->floor > top->floor)) top = s;
        return top;
    }
    // The first column (from the left) that holds a box and has room above it, and one that is
    // empty, on the quest platforms.
    double column_where(const std::function<bool(double)>& pred) {
        for (const auto& col : layout_columns())
            if (pred(col.x)) return col.x;
        return -1;
    }
};

TEST_F(CraneMotion, ARightHoldBuildsUpQuadraticallyAndRunsDownAfterTheRelease) {
    const double start = x();
    ASSERT_DOUBLE_EQ(start, 568);
    std::vector<double> steps;
    double last = start;
    press("btn_right");
    steps.push_back(x() - last);
    last = x();
    for (int i = 1; i < 40; ++i) {
        runtime->step();
        steps.push_back(x() - last);
        last = x();
    }
    for (int i = 0; i < 40; ++i) EXPECT_NEAR(steps[i], dx_of(std::min(i + 1, 30)), 1e-9) << "frame " << i + 1;
    EXPECT_EQ(c().cf, 30);
    // The camera follows the crane.
    EXPECT_NEAR(world_x(), -(x() - 568), 1e-9);

    release("btn_right");
    std::vector<double> down = {x() - last};
    last = x();
    for (int i = 0; i < 34; ++i) {
        runtime->step();
        down.push_back(x() - last);
        last = x();
    }
    // 29 down to 1, then the 0.5 of the frame the counter reaches 0, then still.
    for (int i = 0; i < 29; ++i) EXPECT_NEAR(down[i], dx_of(29 - i), 1e-9) << "run-down frame " << i + 1;
    EXPECT_NEAR(down[29], 0.5, 1e-9);
    for (size_t i = 30; i < down.size(); ++i) EXPECT_EQ(down[i], 0) << "after the run-down, frame " << i + 1;
    EXPECT_FALSE(c().x_ended);
}

// The frame on which the counter reaches 0 still moves the crane by +0.5, whichever way it slid,
// and so does the frame after any touch ends.
TEST_F(CraneMotion, TheLastStepOfARunDownIsHalfAUnitToTheRight) {
    hold("btn_left", 10);
    double last = x();
    std::vector<double> steps;
    for (int i = 0; i < 12; ++i) {
        runtime->step();
        steps.push_back(x() - last);
        last = x();
    }
    EXPECT_NEAR(steps[8], 0.5, 1e-9);  // 9 frames of run-down: the 9th is the counter's 0
    EXPECT_LT(steps[7], 0);
    EXPECT_EQ(steps[9], 0);
    const double before = x();
    touch_sky(engine::TouchPhase::Began);
    touch_sky(engine::TouchPhase::Ended);
    EXPECT_NEAR(x() - before, 0.5, 1e-9);
    runtime->frames(3);
    EXPECT_NEAR(x() - before, 0.5, 1e-9);
}

TEST_F(CraneMotion, TheCraneStaysInsideTheHarbourAndTheCameraInsideTheLevel) {
    press("btn_right");
    for (int i = 0; i < 200; ++i) {
        runtime->step();
        ASSERT_LT(x(), 2000);
        ASSERT_GE(world_x(), -(2000 - 1136));
    }
    EXPECT_GT(x(), 2000 - 16);
    EXPECT_DOUBLE_EQ(world_x(), -(2000 - 1136));
    EXPECT_EQ(c().cf, 30);  // the counter keeps counting at the edge
    release("btn_right");
    runtime->frames(40);
    press("btn_left");
    for (int i = 0; i < 300; ++i) {
        runtime->step();
        ASSERT_GT(x(), 100);
        ASSERT_LE(world_x(), 0);
    }
    EXPECT_LT(x(), 100 + 16);
    EXPECT_DOUBLE_EQ(world_x(), 0);
    release("btn_left");
}

// A press the other way while the counter stands at its bound turns it.
TEST_F(CraneMotion, APressTheOtherWayAtFullSpeedTurnsTheCrane) {
    press("btn_right");
    runtime->frames(39);
    ASSERT_EQ(c().cf, 30);
    press("btn_left");
    EXPECT_EQ(c().cf, 29);
    runtime->frames(39);
    EXPECT_EQ(c().cf, -10);
    const double before = x();
    runtime->step();
    EXPECT_LT(x(), before);
    release("btn_left");
}

TEST_F(CraneMotion, ADescentTakesAbout43FramesAndCentresOverTheSlot) {
    const double column = column_where([&](double cx) { return top_of(cx) != nullptr; });
    ASSERT_GT(column, 0);
    slide_to(column + 25);
    const double off = x() - column;
    ASSERT_GT(std::abs(off), 10);
    press("btn_down");
    release("btn_down");
    int frames = 2;
    double last = x();
    while (!c().block_down && !c().got_box && frames < 100) {
        runtime->step();
        ++frames;
        // One unit a frame toward the slot until it is within half a unit.
        if (std::abs(last - column) > 0.5) {
            EXPECT_NEAR(std::abs(x() - last), 1, 1e-9) << "frame " << frames;
        }
        last = x();
    }
    EXPECT_NEAR(frames, 43, 2);
    // One unit a frame toward the slot, settled within half a unit.
    EXPECT_LE(std::abs(x() - column), 0.5);
}

struct GrabCase {
    const char* name;
    double speed;  // the claw's animation speed: 0.5 sends its "grab" event before the arrival
};

class CraneGrab : public CraneMotion, public ::testing::WithParamInterface<GrabCase> {};

TEST_P(CraneGrab, TheBoxJoinsTheClawAtTheFirstGrabEventAfterTheArrival) {
    const double column = column_where([&](double cx) { return top_of(cx) != nullptr; });
    const marker_ptr slot = top_of(column);
    const engine::GroupPtr box = slot->box;
    slide_to(column);
    c().anim.params->speed = GetParam().speed;
    press("btn_down");
    release("btn_down");
    ASSERT_TRUE(run_until([&] { return c().got_box; }, 3000));
    EXPECT_TRUE(c().block_down);
    EXPECT_EQ(c().box, box);
    EXPECT_EQ(slot->box, nullptr);
    // Still drawn in its slot until the event.
    EXPECT_EQ(box->parent(), slot->group);
    const double bottom = c().group->y;
    ASSERT_TRUE(run_until([&] { return !c().block_down; }, 4000));
    runtime->step();
    EXPECT_NE(box->parent(), slot->group);
    EXPECT_EQ(box->parent()->name, "crane_box");
    // The box does not jump: its centre stays where it stood, give or take the last step down.
    const auto held = box->contentBounds();
    const auto w = world_origin();
    const double risen = bottom - c().group->y;
    EXPECT_NEAR((held.yMin + held.yMax) / 2 - w.y + risen, slot->y, c().y_max_speed + 3);
    EXPECT_NEAR((held.xMin + held.xMax) / 2 - w.x, slot->x, 1);
    ASSERT_TRUE(run_until([&] { return !c().up && !c().got_box; }, 4000));
    EXPECT_EQ(c().box, box);
}

INSTANTIATE_TEST_SUITE_P(EventTimes, CraneGrab,
                         ::testing::Values(GrabCase{"EventAfterArrival", 1.0}, GrabCase{"EventBeforeArrival", 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CraneMotion, ATouchEndWhileTheCraneWaitsReleasesItAndTheBoxJoinsOnTheWayUp) {
    const double column = column_where([&](double cx) { return top_of(cx) != nullptr; });
    const engine::GroupPtr box = top_of(column)->box;
    slide_to(column);
    c().anim.params->speed = 3.0;  // the event comes long after the arrival
    press("btn_down");
    release("btn_down");
    ASSERT_TRUE(run_until([&] { return c().block_down; }, 3000));
    const double bottom = c().group->y;
    touch_sky(engine::TouchPhase::Began);
    touch_sky(engine::TouchPhase::Ended);
    runtime->step();
    EXPECT_LT(c().group->y, bottom);
    EXPECT_TRUE(c().up);
    ASSERT_TRUE(run_until([&] { return box->parent() && box->parent()->name == "crane_box"; }, 8000));
    EXPECT_EQ(c().box, box);
}

TEST_F(CraneMotion, APutStandsTheBoxExactlyInTheLowestEmptySlot) {
    const double from = column_where([&](double cx) { return top_of(cx) != nullptr; });
    const double to = column_where([&](double cx) { return cx != from && !top_of(cx); });
    ASSERT_GT(to, 0);
    const engine::GroupPtr box = top_of(from)->box;
    slide_to(from);
    down_and_up();
    ASSERT_EQ(c().box, box);
    slide_to(to + 20);
    down_and_up();
    const marker_ptr slot = slot_at(to, 1);
    EXPECT_EQ(slot->box, box);
    EXPECT_EQ(c().box, nullptr);
    EXPECT_EQ(box->parent(), slot->group);
    EXPECT_DOUBLE_EQ(box->x, slot->x);
    EXPECT_DOUBLE_EQ(box->y, slot->y);
    EXPECT_DOUBLE_EQ(box->xScale, 1);
}

TEST_F(CraneMotion, AHeldBoxOverNoSlotOrAFullColumnGoesTo630AndComesBackHeld) {
    const double from = column_where([&](double cx) { return top_of(cx) != nullptr; });
    slide_to(from);
    down_and_up();
    const engine::GroupPtr box = c().box;
    ASSERT_NE(box, nullptr);
    // Between two platforms no slot lies under the box.
    const double between = 1030;
    // A full column: a quest column whose two floors hold boxes (made so first, if need be).
    auto full = column_where([&](double cx) { return slot_at(cx, 2) && !slot_at(cx, 3) && slot_at(cx, 2)->box; });
    for (double target : {between, full}) {
        if (target < 0) continue;
        slide_to(target);
        double deepest = 0;
        press("btn_down");
        release("btn_down");
        run_until([&] {
            deepest = std::max(deepest, c().group->y);
            return !c().down && c().group->y <= c().start_y + 0.5;
        }, 6000);
        EXPECT_GT(deepest, 630 - c().y_max_speed - 1e-9) << "over x " << target;
        EXPECT_LT(deepest, 630) << "over x " << target;
        EXPECT_EQ(c().box, box) << "over x " << target;
        runtime->frames(3);
    }
}

// What each button refuses, and when.
struct RefusalCase {
    const char* name;
    const char* state;   // how the crane is brought into its state
    const char* button;  // then pressed
};

class CraneRefusal : public CraneMotion, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CraneRefusal, TheButtonDoesNothing) {
    const RefusalCase& r = GetParam();
    const std::string state = r.state;
    const double column = column_where([&](double cx) { return top_of(cx) != nullptr; });
    slide_to(column);
    if (state == "descending" || state == "waiting" || state == "rising") {
        if (state == "waiting") c().anim.params->speed = 3.0;
        hold("btn_down", 1);
        runtime->frames(10);
        if (state == "waiting") {
            ASSERT_TRUE(run_until([&] { return c().block_down; }, 3000));
        }
        if (state == "rising") {
            ASSERT_TRUE(run_until([&] { return c().up && c().group->y < c().max_y - 40; }, 6000));
        }
    } else if (state == "slide held") {
        press("btn_right");
        runtime->frames(3);
    } else if (state == "running down") {
        hold("btn_right", 5);
    }
    const int cf = c().cf;
    const bool down = c().down, started = c().x_started;
    const double y = c().group->y;
    press(r.button);
    if (std::string(r.button) == "btn_down") {
        EXPECT_EQ(c().down, down);
        if (state == "rising") {
            EXPECT_LE(c().group->y, y);
        }
    } else {
        EXPECT_EQ(c().x_started, started);
        EXPECT_EQ(c().cf, cf);
    }
    if (state == "waiting") {
        EXPECT_TRUE(c().block_down);
    }
}

const RefusalCase kRefusals[] = {
    {"LeftWhileDescending", "descending", "btn_left"},
    {"RightWhileDescending", "descending", "btn_right"},
    {"LeftWhileWaiting", "waiting", "btn_left"},
    {"RightWhileWaiting", "waiting", "btn_right"},
    {"DownWhileASlideIsHeld", "slide held", "btn_down"},
    {"DownWhileASlideRunsDown", "running down", "btn_down"},
    {"DownWhileRising", "rising", "btn_down"},
    {"DownWhileDescending", "descending", "btn_down"},
};

INSTANTIATE_TEST_SUITE_P(Buttons, CraneRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Back at the rest height after a take, the crane's got_box clears; only then the down button
// works again.
TEST_F(CraneMotion, TheDownButtonWaitsForTheRestHeight) {
    const double column = column_where([&](double cx) { return top_of(cx) != nullptr; });
    slide_to(column);
    down_and_up();
    EXPECT_FALSE(c().got_box);
    EXPECT_FALSE(c().up);
    press("btn_down");
    EXPECT_TRUE(c().down);
    release("btn_down");
}

}  // namespace
}  // namespace zef::testing
