/*
 * Pins down when timers fire and how they behave when changed from inside callbacks. The first
 * three tests run a HeadlessRuntime and count frames, which shows how timers fit in with touches,
 * transitions and frame listeners. The others drive a bare Timers object by calling update with
 * the current time in milliseconds, an absolute time and not a step, so each due moment can be hit
 * exactly. Callbacks write into local variables by reference and the checks compare those records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/runtime.h"
#include "engine/timer/timer.h"

using namespace engine;

// A timer made while a tick is running has to wait for the next one, whichever part of the tick
// made it.
TEST(Timer, ZeroDelayFiresAtTheNextTickNotTheCurrentOne) {
    // Where the timer is made within a tick, and the frame it must fire in (made in frame 1).
    enum class Where { BetweenTicks, TouchListener, TimerCallback, TransitionCompletion, FrameListener };
    struct Case {
        const char* what;
        Where where;
    };
    const Case cases[] = {
        {"between ticks", Where::BetweenTicks},
        {"in a touch listener", Where::TouchListener},
        {"in a timer callback", Where::TimerCallback},
        {"in a transition completion", Where::TransitionCompletion},
        {"in a frame listener", Where::FrameListener},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessRuntime rt;
        std::vector<long long> firedIn;
        auto make = [&] {
            rt.timers().performWithDelay(0, [&](const TimerEvent&) { firedIn.push_back(rt.frameCount()); });
        };
        // With the anchor at (0, 0) the rectangle starts at its position and covers (10, 10),
        // where the touch case presses.
        auto r = std::make_shared<Rect>(100, 100);
        r->setAnchor(0, 0);
        rt.stage().insert(r);
        bool madeOnce = false;
        // A frame listener runs in every frame, so without the flag it would make a new timer each
        // time.
        auto once = [&] {
            if (!madeOnce) make();
            madeOnce = true;
        };
        switch (c.where) {
            case Where::BetweenTicks:
                rt.step();  // frame 1 has run; the timer is made before frame 2
                make();
                break;
            case Where::TouchListener:
                rt.step();
                r->addTouchListener([&](TouchEvent&) { once(); return true; });
                // The touch is only queued here; its listener runs within frame 2.
                rt.queueTouch(TouchPhase::Began, 10, 10);
                break;
            case Where::TimerCallback:
                rt.step();
                // The outer timer is made between ticks and fires in frame 2, so the one made in
                // its callback is due in frame 3.
                rt.timers().performWithDelay(0, [&](const TimerEvent&) { once(); });
                break;
            // The braces are required: a later case label may not jump over the initialisation of
            // p.
            case Where::TransitionCompletion: {
                rt.step();
                TransitionParams p;
                p.time = 0;
                p.x = 5;
                p.onComplete = once;
                rt.transitions().to(r, p);
                break;
            }
            case Where::FrameListener:
                rt.step();
                rt.addFrameListener([&](const FrameEvent&) { once(); });
                break;
        }
        rt.frames(4);  // frames 2 to 5
        // Made between frames 1 and 2 the timer fires in frame 2; made during frame 2, in frame 3.
        const long long expected = c.where == Where::BetweenTicks ? 2 : 3;
        // The whole list is compared, and the frames left after the expected one would reveal a
        // second firing.
        EXPECT_EQ(firedIn, (std::vector<long long>{expected}));
    }
}

// No tick is running yet, so this timer counts as made between ticks and does not wait for a
// second one.
TEST(Timer, ZeroDelayTimerMadeBeforeTheFirstTickFiresInIt) {
    HeadlessRuntime rt;
    int fired = 0;
    rt.timers().performWithDelay(0, [&](const TimerEvent&) { ++fired; });
    rt.step();
    EXPECT_EQ(fired, 1);
}

TEST(Timer, IterationsFireAtTheirTicks) {
    HeadlessRuntime rt;
    std::vector<std::pair<long long, int>> fired;  // frame, count
    rt.timers().performWithDelay(100, [&](const TimerEvent& e) { fired.emplace_back(rt.frameCount(), e.count); }, 3);
    // The third firing is in frame 9, so the remaining frames show that no fourth one follows and
    // that the finished timer is gone.
    rt.frames(20);
    // 100 ms is three frames of a thirtieth of a second.
    EXPECT_EQ(fired, (std::vector<std::pair<long long, int>>{{3, 1}, {6, 2}, {9, 3}}));
    EXPECT_EQ(rt.timers().count(), 0);
}

// At 449 the timer is still silent and at exactly 450 it fires, so reaching the due time is
// enough. That was the fourth iteration, so 800 adds nothing.
TEST(Timer, DelaysBetweenTicksAndLateTicks) {
    Timers timers;
    std::vector<double> at;
    double now = 0;
    timers.performWithDelay(50, [&](const TimerEvent&) { at.push_back(now); }, 4);
    for (double t : {40.0, 60.0, 90.0, 110.0, 400.0, 420.0, 449.0, 450.0, 800.0}) {
        now = t;
        timers.update(t);
    }
    // Due at 50, 100; a late tick (400) fires once, not three times to catch up; then 450.
    EXPECT_EQ(at, (std::vector<double>{60, 110, 400, 450}));
}

// An iteration count of 0 means no limit. The callback captures the handle by reference because it
// is assigned only after performWithDelay returns.
TEST(Timer, ForeverUntilCancelledInsideItsOwnCallback) {
    Timers timers;
    int fired = 0;
    TimerHandle self;
    self = timers.performWithDelay(10, [&](const TimerEvent& e) {
        ++fired;
        if (e.count == 3) timers.cancel(self);
    }, 0);
    for (int t = 10; t <= 200; t += 10) timers.update(t);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(timers.count(), 0);
    EXPECT_FALSE(self.valid());
}

// Timers due in the same tick fire in the order they were made, so the second callback can still
// stop the third.
TEST(Timer, CancelOfAnotherTimerDuringDispatch) {
    Timers timers;
    std::vector<std::string> fired;
    TimerHandle later, earlier;
    earlier = timers.performWithDelay(10, [&](const TimerEvent&) { fired.push_back("earlier"); });
    timers.performWithDelay(10, [&](const TimerEvent&) {
        fired.push_back("canceller");
        timers.cancel(later);    // due in this same tick, after this one
        timers.cancel(earlier);  // already fired: harmless
    });
    later = timers.performWithDelay(10, [&](const TimerEvent&) { fired.push_back("later"); });
    const TimerHandle untouched = timers.performWithDelay(20, [&](const TimerEvent&) { fired.push_back("untouched"); });
    timers.update(10);
    timers.update(20);
    // One more tick shows that untouched, which fired at 20, does not fire again.
    timers.update(30);
    EXPECT_EQ(fired, (std::vector<std::string>{"earlier", "canceller", "untouched"}));
    EXPECT_FALSE(untouched.valid());
}

// The call drops second, although it is due in this very tick, but not the timer made right after
// it. That one waits for the next update, like any timer made within a tick.
TEST(Timer, CancelAllInsideACallback) {
    Timers timers;
    std::vector<std::string> fired;
    timers.performWithDelay(10, [&](const TimerEvent&) {
        fired.push_back("first");
        timers.cancelAll();
        timers.performWithDelay(0, [&](const TimerEvent&) { fired.push_back("new"); });
    });
    timers.performWithDelay(10, [&](const TimerEvent&) { fired.push_back("second"); });
    timers.update(10);
    EXPECT_EQ(fired, (std::vector<std::string>{"first"}));
    timers.update(20);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "new"}));
}

// The pause comes at 30, the time of the last update, with 70 of 100 ms left. Time spent paused
// does not count, so resuming at 500 makes it due at 570, and the second iteration follows a full
// 100 ms later at 670.
TEST(Timer, PauseKeepsTheTimeLeft) {
    Timers timers;
    std::vector<double> at;
    double now = 0;
    const TimerHandle h = timers.performWithDelay(100, [&](const TimerEvent&) { at.push_back(now); }, 2);
    auto run = [&](double t) {
        now = t;
        timers.update(t);
    };
    run(30);
    timers.pause(h);
    run(100);
    run(500);
    EXPECT_TRUE(at.empty());
    timers.pause(h);  // a second pause changes nothing
    timers.resume(h);  // at 500, with 70 ms left
    run(569);
    EXPECT_TRUE(at.empty());
    run(570);
    run(669);
    run(670);
    EXPECT_EQ(at, (std::vector<double>{570, 670}));
    timers.resume(h);  // over: harmless
    EXPECT_EQ(timers.count(), 0);
}

// Resuming after the cancel must not bring the timer back, even though the ticks run well past its
// 10 ms.
TEST(Timer, APausedTimerCanBeCancelled) {
    Timers timers;
    int fired = 0;
    const TimerHandle h = timers.performWithDelay(10, [&](const TimerEvent&) { ++fired; });
    timers.pause(h);
    timers.cancel(h);
    timers.resume(h);
    for (int t = 0; t <= 100; t += 10) timers.update(t);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(timers.count(), 0);
}
