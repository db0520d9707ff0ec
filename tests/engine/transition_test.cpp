/*
 * Runs the transition engine and its easing curves against hand-picked times and checks the
 * property values that come out. Most tests own a bare Transitions and pass absolute times to
 * update(); the others go through HeadlessRuntime, whose wait() and frames() move the clock. A
 * test fills TransitionParams, hands them to to() together with an object, then looks at the
 * object, the completion callbacks and count(). The curve tests call the functions that
 * easing::byName returns, with the time, start value, change and duration in that order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/runtime.h"
#include "engine/display/shapes.h"
#include "engine/transition/easing.h"
#include "engine/transition/transition.h"

using namespace engine;

namespace {

std::shared_ptr<Rect> newRect() { return std::make_shared<Rect>(10, 10); }

// x is the end position, or the amount to add when the caller sets delta afterwards.
TransitionParams moveX(double x, double time, double delay = 0) {
    TransitionParams p;
    p.x = x;
    p.time = time;
    p.delay = delay;
    return p;
}

}  // namespace

TEST(Transition, StartsFromTheCurrentValueAndArrivesExactly) {
    Transitions tr;
    auto r = newRect();
    r->x = 40;
    r->setAlpha(1);
    TransitionParams p = moveX(140, 400);
    p.alpha = 0;
    p.rotation = 90;
    tr.to(r, p);
    // Without a named curve the motion is linear. A quarter of the 400 has passed: x is 40 + 100 /
    // 4 = 65, alpha 1 - 1 / 4, rotation 90 / 4.
    tr.update(100);
    EXPECT_DOUBLE_EQ(r->x, 65);
    EXPECT_DOUBLE_EQ(r->alpha(), 0.75);
    EXPECT_DOUBLE_EQ(r->rotation, 22.5);
    // Just short of the end the target must not be set early.
    tr.update(399.9);
    EXPECT_LT(r->x, 140);
    tr.update(400);
    EXPECT_EQ(r->x, 140);  // exactly, not near
    EXPECT_EQ(r->alpha(), 0);
    EXPECT_EQ(r->rotation, 90);
    EXPECT_EQ(tr.count(), 0);
}

TEST(Transition, ArrivesExactlyWhateverTheCurve) {
    // Frame steps that never land on the end time, and curves that overshoot on the way.
    for (const char* curve : {"linear", "outBack", "inOutElastic", "outBounce", "inOutSine"}) {
        SCOPED_TRACE(curve);
        HeadlessRuntime rt;
        auto r = newRect();
        r->x = 0.1;
        r->y = 3;
        rt.stage().insert(r);
        // 1/3 and 0.1 have no exact binary form, so adding the computed change to the start could
        // miss the target in the last digit. The EXPECT_EQ checks accept only the target itself.
        TransitionParams p = moveX(1.0 / 3.0, 250);
        p.y = -7.7;
        p.xScale = 2.2;
        p.transition = easing::byName(curve);
        bool completed = false;
        p.onComplete = [&] {
            completed = true;
            EXPECT_EQ(r->x, 1.0 / 3.0);  // already there when the completion runs
        };
        rt.transitions().to(r, p);
        rt.wait(300);
        EXPECT_TRUE(completed);
        EXPECT_EQ(r->x, 1.0 / 3.0);
        EXPECT_EQ(r->y, -7.7);
        EXPECT_EQ(r->xScale, 2.2);
    }
}

TEST(Transition, AfterADelayTheStartValueIsReadWhenTheDelayEnds) {
    Transitions tr;
    auto r = newRect();
    r->x = 0;
    // The delay covers 0 to 100 and the movement 100 to 200, so time 150 is its middle: 50 + (100
    // - 50) / 2 = 75.
    tr.to(r, moveX(100, 100, 100));
    tr.update(50);
    EXPECT_EQ(r->x, 0);  // waiting: untouched
    r->x = 50;           // moved by someone else during the delay
    tr.update(99);
    EXPECT_EQ(r->x, 50);
    tr.update(150);
    EXPECT_DOUBLE_EQ(r->x, 75);  // from 50, not from 0
    tr.update(200);
    EXPECT_EQ(r->x, 100);
}

TEST(Transition, DelayedStartInsideTheRuntime) {
    HeadlessRuntime rt;
    auto r = newRect();
    rt.stage().insert(r);
    r->x = 10;
    rt.transitions().to(r, moveX(20, 200, 300));
    rt.wait(250);
    r->x = 30;
    rt.wait(100);  // the delay ends during this wait
    // A start value read at the call would give a motion from 10 to 20, which cannot exceed 20.
    // Being above 20 proves that it began at 30.
    EXPECT_GT(r->x, 20);
    EXPECT_LE(r->x, 30);
    rt.wait(300);
    EXPECT_EQ(r->x, 20);
}

TEST(Transition, DeltaAddsToTheStartValues) {
    Transitions tr;
    auto r = newRect();
    r->x = 5;
    r->rotation = 350;
    TransitionParams p = moveX(-15, 100, 50);
    p.rotation = 20;
    // With delta the targets are amounts. Half way, at 50 + 50, x is 10 - 15 / 2 = 2.5, and it
    // ends at 10 - 15 = -5.
    p.delta = true;
    tr.to(r, p);
    r->x = 10;  // changed before the start: the change is added to this
    tr.update(100);
    EXPECT_DOUBLE_EQ(r->x, 2.5);
    tr.update(150);
    EXPECT_EQ(r->x, -5);
    // 350 + 20 stays 370; the angle is not wrapped to 10.
    EXPECT_EQ(r->rotation, 370);
}

TEST(Transition, SizeTransitionsScaleGroupsAndResizeShapes) {
    Transitions tr;
    auto r = newRect();
    auto g = std::make_shared<Group>();
    g->insert(std::make_shared<Rect>(50, 20));
    TransitionParams p;
    p.time = 100;
    p.width = 100;
    p.height = 5;
    tr.to(r, p);
    tr.to(g, p);
    tr.update(100);
    EXPECT_EQ(r->width(), 100);
    EXPECT_EQ(r->height(), 5);
    // The group's content is 50 x 20, so reaching 100 x 5 takes scales of 100 / 50 = 2 and 5 / 20
    // = 0.25. The Rect changes its own width and height instead.
    EXPECT_DOUBLE_EQ(g->xScale, 2);
    EXPECT_DOUBLE_EQ(g->yScale, 0.25);
}

TEST(Transition, CancelByTagLeavesTheOthersRunning) {
    Transitions tr;
    auto a = newRect(), b = newRect(), c = newRect();
    std::vector<std::string> completed;
    auto start = [&](const std::shared_ptr<Rect>& r, const std::string& tag, const std::string& name) {
        TransitionParams p = moveX(100, 100);
        p.tag = tag;
        // The name is captured by value because the reference parameter may be gone when the
        // completion runs, long after start() has returned.
        p.onComplete = [&completed, name] { completed.push_back(name); };
        tr.to(r, p);
    };
    start(a, "walk", "a");
    start(b, "fade", "b");
    start(c, "walk", "c");
    tr.update(50);
    tr.cancelTag("walk");
    EXPECT_EQ(tr.count(), 1);
    tr.update(100);
    // An update far past every end time gives a cancelled transition the chance to complete
    // wrongly.
    tr.update(1000);
    EXPECT_EQ(completed, (std::vector<std::string>{"b"}));
    EXPECT_DOUBLE_EQ(a->x, 50);  // a cancelled transition stays where it was
    EXPECT_EQ(b->x, 100);
    EXPECT_DOUBLE_EQ(c->x, 50);
}

TEST(Transition, ACancelledOneNeverCompletes) {
    struct Case {
        const char* how;
        double cancelAt;  // 0: before it starts
    };
    const Case cases[] = {{"by handle", 0}, {"by handle, half way", 50}, {"by object", 50},
                          {"by object, during the delay", 10}, {"all", 50}, {"object gone", 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Transitions tr;
        auto r = newRect();
        int completed = 0;
        // The case's text chooses the set-up: only the delay case waits 30, so its cancel at 10
        // falls before any movement.
        TransitionParams p = moveX(100, 100, std::string(c.how).find("delay") != std::string::npos ? 30 : 0);
        p.onComplete = [&] { ++completed; };
        const TransitionHandle h = tr.to(r, p);
        EXPECT_TRUE(h.valid());
        tr.update(c.cancelAt);
        const std::string how = c.how;
        // rfind(text, 0) == 0 means "starts with", so both handle cases and both object cases
        // share a branch.
        if (how.rfind("by handle", 0) == 0) tr.cancel(h);
        if (how.rfind("by object", 0) == 0) tr.cancel(r.get());
        if (how == "all") tr.cancelAll();
        if (how == "object gone") r.reset();
        // Dropping the last reference does not remove the entry at once. It is still counted until
        // a later update finds the object gone and drops it without completing.
        EXPECT_EQ(tr.count(), how == "object gone" ? 1 : 0);
        for (double t = c.cancelAt; t <= 500; t += 33) tr.update(t);
        EXPECT_EQ(completed, 0);
        EXPECT_EQ(tr.count(), 0);
        EXPECT_FALSE(h.valid());
    }
}

TEST(Transition, ACompletionMayCancelEverythingAndStartAnother) {
    Transitions tr;
    auto a = newRect(), b = newRect(), c = newRect();
    std::vector<std::string> completed;
    TransitionParams first = moveX(100, 100);
    // This runs inside update(), so the set of transitions is emptied and added to while the
    // update is still working through it.
    first.onComplete = [&] {
        completed.push_back("first");
        tr.cancelAll();
        TransitionParams next = moveX(-100, 100);
        next.onComplete = [&] { completed.push_back("next"); };
        // Started during the update at 100, it runs from 100 to 200 and reads its start value,
        // 100, from where the first one arrived.
        tr.to(a, next);
    };
    tr.to(a, first);
    TransitionParams same = moveX(100, 100);  // ends in the same update, after the first
    same.onComplete = [&] { completed.push_back("same"); };
    tr.to(b, same);
    TransitionParams later = moveX(100, 300);
    later.onComplete = [&] { completed.push_back("later"); };
    tr.to(c, later);

    tr.update(100);
    EXPECT_EQ(completed, (std::vector<std::string>{"first"}));
    EXPECT_EQ(a->x, 100);   // the new transition has not moved it yet
    EXPECT_EQ(b->x, 0);     // cancelled before its turn in the same update
    EXPECT_EQ(tr.count(), 1);
    tr.update(150);
    EXPECT_DOUBLE_EQ(a->x, 0);  // from 100 towards -100, half way
    tr.update(400);
    EXPECT_EQ(completed, (std::vector<std::string>{"first", "next"}));
    EXPECT_EQ(a->x, -100);
    EXPECT_EQ(c->x, 0);  // cancelled too, before it ever moved
}

TEST(Transition, ZeroTimeArrivesAtOnce) {
    Transitions tr;
    auto r = newRect();
    int completed = 0;
    // A duration of 0 leaves no usable fraction of elapsed time, so the target has to be set
    // directly. The later update checks that the completion does not run twice.
    TransitionParams p = moveX(42, 0);
    p.onComplete = [&] { ++completed; };
    tr.to(r, p);
    tr.update(0);
    EXPECT_EQ(r->x, 42);
    EXPECT_EQ(completed, 1);
    tr.update(100);
    EXPECT_EQ(completed, 1);
}

// --- Easing curves ---------------------------------------------------------------------------------

namespace {
// Each name here goes through both parameterized tests and the check that no two names share a
// curve. The spelling matters: the mirror test derives "outQuad" from "inQuad".
const char* const kCurveNames[] = {
    "linear",    "inQuad",    "outQuad",     "inOutQuad",  "inCubic",    "outCubic",   "inOutCubic", "inQuart",
    "outQuart",  "inOutQuart", "inQuint",    "outQuint",   "inOutQuint", "inExpo",     "outExpo",    "inOutExpo",
    "inSine",    "outSine",   "inOutSine",   "inCirc",     "outCirc",    "inOutCirc",  "inBack",     "outBack",
    "inOutBack", "inBounce",  "outBounce",   "inOutBounce", "inElastic", "outElastic", "inOutElastic",
};
}  // namespace

class EasingCurve : public ::testing::TestWithParam<const char*> {};

TEST_P(EasingCurve, StartsAtTheStartAndEndsAtTheEnd) {
    const easing::Curve f = easing::byName(GetParam());
    ASSERT_NE(f, nullptr);
    struct Motion {
        double b, c, d;
    };
    // A unit motion, a falling one that starts off zero, and a large change over a fractional
    // duration.
    for (const Motion m : {Motion{0, 1, 1}, Motion{10, -30, 400}, Motion{-5, 1e4, 33.3}}) {
        // The tolerance grows with the change: 1e-9 for the first motion, 1e-5 for the one of 1e4.
        EXPECT_NEAR(f(0, m.b, m.c, m.d), m.b, 1e-9 * std::max(1.0, std::abs(m.c)));
        EXPECT_NEAR(f(m.d, m.b, m.c, m.d), m.b + m.c, 1e-9 * std::max(1.0, std::abs(m.c)));
    }
}

TEST_P(EasingCurve, InAndOutMirrorEachOtherAndInOutPassesTheMiddle) {
    const std::string name = GetParam();
    const double b = 10, c = -30, d = 400;
    const easing::Curve f = easing::byName(name);
    ASSERT_NE(f, nullptr);
    // "inOut" has to be tested before "in", because those names begin with "in" as well. "linear"
    // and the "out" names take neither branch; the latter are covered through their "in" partner.
    if (name.rfind("inOut", 0) == 0) {
        EXPECT_NEAR(f(d / 2, b, c, d), b + c / 2, 1e-9);
    } else if (name.rfind("in", 0) == 0) {
        // out(t) = whole change - in(d - t): a sign slip in either curve breaks this.
        const easing::Curve out = easing::byName("out" + name.substr(2));
        ASSERT_NE(out, nullptr);
        // For the quad pair at t = 100: in(300) is 10 - 30 * 9 / 16 = -6.875, so out(100) must be
        // -20 + 16.875 = -3.125.
        for (double t : {0.0, 37.0, 100.0, 199.0, 250.0, 311.0, 400.0})
            EXPECT_NEAR(out(t, b, c, d), b + c - (f(d - t, b, c, d) - b), 1e-9) << "t = " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(All, EasingCurve, ::testing::ValuesIn(kCurveNames));

TEST(Easing, ByName) {
    EXPECT_EQ(easing::byName("linear"), &easing::linear);
    EXPECT_EQ(easing::byName("inOutQuad"), &easing::inOutQuad);
    EXPECT_EQ(easing::byName("outElastic"), &easing::outElastic);
    EXPECT_EQ(easing::byName("outBounce"), &easing::outBounce);
    // The lookup is exact: another case, a trailing space or a prefix gives a null pointer, not a
    // default curve.
    for (const char* unknown : {"", "Linear", "inoutquad", "inOutQuad ", "easeInQuad", "bounce"})
        EXPECT_EQ(easing::byName(unknown), nullptr) << unknown;
    // Every name gives its own curve.
    for (size_t i = 0; i < std::size(kCurveNames); ++i)
        for (size_t k = i + 1; k < std::size(kCurveNames); ++k)
            EXPECT_NE(easing::byName(kCurveNames[i]), easing::byName(kCurveNames[k])) << kCurveNames[i];
}

TEST(Easing, LinearAndQuadMidpoints) {
    EXPECT_DOUBLE_EQ(easing::linear(25, 100, 40, 100), 110);
    EXPECT_DOUBLE_EQ(easing::inQuad(50, 0, 100, 100), 25);
    EXPECT_DOUBLE_EQ(easing::outQuad(50, 0, 100, 100), 75);
    // Each half covers half the change. At 25 the first half is half done, 50 * 0.5 * 0.5 = 12.5,
    // and 75 mirrors it: 100 - 12.5.
    EXPECT_DOUBLE_EQ(easing::inOutQuad(25, 0, 100, 100), 12.5);
    EXPECT_DOUBLE_EQ(easing::inOutQuad(75, 0, 100, 100), 87.5);
    EXPECT_LT(easing::inBack(20, 0, 100, 100), 0);      // pulls back first
    EXPECT_GT(easing::outBack(80, 0, 100, 100), 100);   // overshoots
}

// Work asked for before the first tick (a scene's fade at start-up) counts from that tick.
TEST(TransitionsBeforeTheFirstTick, StartWithIt) {
    engine::HeadlessRuntime rt;
    auto rect = rt.display().newRect(0, 0, 10, 10);
    engine::TransitionParams p;
    p.time = 800;
    p.alpha = 0.0;
    rt.transitions().to(rect, p);
    // The first frame is time zero for the transition, so nothing has faded yet and the full 800
    // still lie ahead.
    rt.frames(1);
    EXPECT_DOUBLE_EQ(rect->alpha(), 1.0);
    rt.wait(800);
    EXPECT_DOUBLE_EQ(rect->alpha(), 0.0);
}
