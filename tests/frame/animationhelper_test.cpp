// Chained transitions on the game's own transitions, frame by frame on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/display/shapes.h"
#include "frame/animationhelper.h"
#include "frame/main.h"
#include "game_fixture.h"

namespace zef {
namespace {

using testing::GameTest;

// Runs chains of transitions on real display objects and checks where the elements stand, what was
// called and how often, at chosen moments of virtual time. A test fills a chain_steps map, from
// element key to step name to step, hands it to a helper with the name of the step to begin at,
// and then moves the clock with runtime->wait. The callback from count_done writes done and
// done_at, which the fixture holds. The Continue tests reuse the same tools for a looping chain
// whose second step depends on how the first one ended.
class Chains : public GameTest {
protected:
    void SetUp() override { boot_and_settle(); }
    std::shared_ptr<engine::Rect> element() { return runtime->display().newRect(0, 0, 10, 10); }
    // Sets only the element, the duration and the successor; the caller adds the target values
    // afterwards. With next left out the step is the last of its chain.
    static chain_step step(engine::DisplayObjectPtr e, double time, std::optional<std::string> next = std::nullopt) {
        chain_step s;
        s.element = std::move(e);
        s.params.time = time;
        s.next = std::move(next);
        return s;
    }
    // The callback captures the fixture, so done tells how often the run reported and done_at the
    // virtual time of the latest report.
    std::function<void()> count_done() {
        return [this] {
            ++done;
            done_at = runtime->now();
        };
    }
    int done = 0;
    double done_at = 0.0;
};

// Step "0" turns to an absolute 360 degrees, then step "1" names itself as its successor. Its
// rotation is a delta, so each round adds another 360 and turn 5 ends at 1800; as an absolute
// target, 360 would already be reached and the symbol would stand still.
TEST_F(Chains, WaitingSymbolTurnsForEverAndNeverReports) {
    auto e = element();
    auto steps = std::make_shared<chain_steps>();
    auto first = step(e, 4000, "1");
    first.params.rotation = 360;
    auto again = step(e, 4000, "1");
    again.params.rotation = 360;
    again.params.delta = true;
    (*steps)["spinner"] = {{"0", first}, {"1", again}};

    auto ah = animationhelper::newAnimationHelper("spin");
    const double start = runtime->now();
    ah->startAnimation(steps, std::nullopt, "0", count_done());
    for (int turn = 1; turn <= 5; ++turn) {
        // The wait is worked out from start, not from the previous wait, so overshoot does not add
        // up in the test itself. For turn 2 the two checks fall at 6000 and 8000 ms. The tolerance
        // is the angle covered in one frame times the turn number, since each change of step may
        // lose up to a frame.
        runtime->wait(start + 4000.0 * turn - 2000 - runtime->now());
        EXPECT_NEAR(e->rotation, 360.0 * turn - 180, 360.0 * kFrame / 4000 * turn + 1e-6) << turn;
        runtime->wait(start + 4000.0 * turn - runtime->now());
        EXPECT_NEAR(e->rotation, 360.0 * turn, 360.0 * kFrame / 4000 * turn + 1e-6) << turn;
    }
    EXPECT_EQ(done, 0);
    // The chain still counts as running, because a step that leads to itself leaves no end to
    // reach.
    EXPECT_EQ(ah->executedAnimationsCount, 1);
}

// Chain a needs 500 + 500 = 1000 ms and chain b 3000 ms. At 1500 ms a has ended and nothing may be
// reported yet; the single report belongs to the end of b.
TEST_F(Chains, ReportsOnceWhenTheLongestChainEnds) {
    auto a = element(), b = element();
    auto steps = std::make_shared<chain_steps>();
    auto a0 = step(a, 500, "1");
    a0.params.x = 50;
    auto a1 = step(a, 500);
    a1.params.x = 100;
    auto b0 = step(b, 3000);
    b0.params.y = 300;
    (*steps)["a"] = {{"0", a0}, {"1", a1}};
    (*steps)["b"] = {{"0", b0}};

    auto ah = animationhelper::newAnimationHelper("two");
    const double start = runtime->now();
    ah->startAnimation(steps, std::nullopt, "0", count_done());
    runtime->wait(1500);
    EXPECT_DOUBLE_EQ(a->x, 100);
    EXPECT_EQ(done, 0);
    runtime->wait(2500);
    EXPECT_EQ(done, 1);
    EXPECT_GE(done_at - start, 3000 - 1e-6);
    // Completion is noticed on a frame, so the report may come up to one frame after the nominal
    // 3000 ms but not before it.
    EXPECT_LT(done_at - start, 3000 + kFrame);
    EXPECT_DOUBLE_EQ(b->y, 300);
    EXPECT_EQ(ah->executedAnimationsCount, 0);
}

// The second argument limits the run to one element key. The report then waits for that chain
// alone, and a keeps its starting x of 0.
TEST_F(Chains, WithAnElementKeyOnlyThatChainRuns) {
    auto a = element(), b = element();
    auto steps = std::make_shared<chain_steps>();
    auto a0 = step(a, 300);
    a0.params.x = 50;
    auto b0 = step(b, 300);
    b0.params.x = 50;
    (*steps)["a"] = {{"0", a0}};
    (*steps)["b"] = {{"0", b0}};
    auto ah = animationhelper::newAnimationHelper("one");
    ah->startAnimation(steps, "b", "0", count_done());
    runtime->wait(500);
    EXPECT_DOUBLE_EQ(a->x, 0);
    EXPECT_DOUBLE_EQ(b->x, 50);
    EXPECT_EQ(done, 1);
}

// The order is the contract: a step's own onComplete runs first, then the next step, and the
// callback of the whole run comes last, after the final step's own. Both steps take 400 ms
// together, so 600 ms covers the run.
TEST_F(Chains, StepsOwnCompletionRunsBeforeTheNextStepAndTheReport) {
    auto e = element();
    std::vector<std::string> order;
    auto steps = std::make_shared<chain_steps>();
    auto s0 = step(e, 200, "1");
    s0.params.x = 10;
    s0.onComplete = [&] { order.push_back("0 done"); };
    auto s1 = step(e, 200);
    s1.params.x = 20;
    s1.onComplete = [&] { order.push_back("1 done"); };
    (*steps)["e"] = {{"0", s0}, {"1", s1}};
    auto ah = animationhelper::newAnimationHelper("order");
    ah->startAnimation(steps, std::nullopt, "0", [&] { order.push_back("all done"); });
    runtime->wait(600);
    EXPECT_EQ(order, (std::vector<std::string>{"0 done", "1 done", "all done"}));
}

// Two helpers run at once on different elements, to show that stopping acts on one instance only.
// The stop falls halfway through step "0", so neither that step's onComplete nor the run's
// callback may be called.
TEST_F(Chains, StopInTheMiddleFreezesTheElementAndNothingCompletes) {
    auto e = element(), other = element();
    int own = 0;
    auto steps = std::make_shared<chain_steps>();
    auto s0 = step(e, 1000, "1");
    s0.params.x = 100;
    s0.onComplete = [&] { ++own; };
    auto s1 = step(e, 1000);
    s1.params.x = 200;
    (*steps)["e"] = {{"0", s0}, {"1", s1}};
    auto others = std::make_shared<chain_steps>();
    auto o0 = step(other, 1000);
    o0.params.x = 100;
    (*others)["o"] = {{"0", o0}};

    auto ah = animationhelper::newAnimationHelper("stopped");
    auto bystander = animationhelper::newAnimationHelper("bystander");
    int bystander_done = 0;
    ah->startAnimation(steps, std::nullopt, "0", count_done());
    bystander->startAnimation(others, std::nullopt, "0", [&] { ++bystander_done; });
    runtime->wait(500);
    ah->stopAnimation();
    // Read right after the stop and later compared for equality: even one further frame of
    // movement would show. The bounds of 30 and 70 only establish that the element was stopped on
    // its way.
    const double x = e->x;
    EXPECT_GT(x, 30);
    EXPECT_LT(x, 70);
    // The stopped chain had about 1500 ms left, so a step that had survived the stop would have
    // finished within this wait.
    runtime->wait(3000);
    EXPECT_DOUBLE_EQ(e->x, x);
    EXPECT_EQ(own, 0);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(ah->animationStopped);
    EXPECT_DOUBLE_EQ(other->x, 100) << "another instance's run goes on";
    EXPECT_EQ(bystander_done, 1);
}

// Uses the same steps and the same helper again after a stop. Starting must clear animationStopped
// and set the count to 1, not add to what the stopped run left.
TEST_F(Chains, StartAfterStopStartsAfresh) {
    auto e = element();
    auto steps = std::make_shared<chain_steps>();
    auto s0 = step(e, 400, "1");
    s0.params.x = 100;
    auto s1 = step(e, 400);
    s1.params.x = 0;
    (*steps)["e"] = {{"0", s0}, {"1", s1}};
    auto ah = animationhelper::newAnimationHelper("again");
    ah->startAnimation(steps, std::nullopt, "0", count_done());
    runtime->wait(200);
    ah->stopAnimation();
    runtime->wait(200);

    const double start = runtime->now();
    ah->startAnimation(steps, std::nullopt, "0", count_done());
    EXPECT_FALSE(ah->animationStopped);
    EXPECT_EQ(ah->executedAnimationsCount, 1);
    // The exact 100 holds only if step "0" has just ended and step "1" has not yet moved the
    // element back towards 0.
    runtime->wait(400);
    EXPECT_DOUBLE_EQ(e->x, 100);
    runtime->wait(500);
    // One report for two starts: the stopped run contributes none, and the second takes the full
    // 400 + 400 ms from its own start.
    EXPECT_EQ(done, 1);
    EXPECT_LT(done_at - start, 800 + kFrame);
    EXPECT_DOUBLE_EQ(e->x, 0);
}

// A successor that is not in the map ends the chain after the current step has reached its target.
// The run leaves the count at 0 but does not call the callback, and the one log line names the
// missing step.
TEST_F(Chains, NextNamingAMissingStepEndsTheChainWithoutReporting) {
    auto e = element();
    auto steps = std::make_shared<chain_steps>();
    auto s0 = step(e, 300, "nowhere");
    s0.params.x = 30;
    (*steps)["e"] = {{"0", s0}};
    auto ah = animationhelper::newAnimationHelper("missing");
    std::vector<std::string> lines;
    auto previous = engine::set_log_sink([&](std::string_view l) { lines.emplace_back(l); });
    ah->startAnimation(steps, std::nullopt, "0", count_done());
    runtime->wait(1000);
    // The sink writes to the local vector, so the old one goes back before the checks; a failing
    // ASSERT returns at once and would leave the sink pointing at a dead local.
    engine::set_log_sink(previous);
    EXPECT_DOUBLE_EQ(e->x, 30);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(ah->executedAnimationsCount, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("nowhere"), std::string::npos) << lines[0];
}

// Tries the two ways of finding no first step: a step name that no chain has, and an element key
// that is not in the map. Neither may move the element or leave a run counted.
TEST_F(Chains, MissingFirstStepStartsNothing) {
    auto e = element();
    auto steps = std::make_shared<chain_steps>();
    auto s0 = step(e, 300);
    s0.params.x = 30;
    (*steps)["e"] = {{"0", s0}};
    auto ah = animationhelper::newAnimationHelper("nothing");
    ah->startAnimation(steps, std::nullopt, "7", count_done());
    ah->startAnimation(steps, "nobody", "0", count_done());
    runtime->wait(500);
    EXPECT_DOUBLE_EQ(e->x, 0);
    EXPECT_EQ(ah->executedAnimationsCount, 0);
}

// One chain begins with a null element, the other is whole. The whole one takes 300 + 300 ms and
// must still bring the report, so the broken chain must not keep the run waiting.
TEST_F(Chains, StepWithoutAnElementIsLoggedAndSkipped) {
    std::vector<std::string> lines;
    auto previous = engine::set_log_sink([&](std::string_view l) { lines.emplace_back(l); });
    auto e = element();
    auto steps = std::make_shared<chain_steps>();
    auto broken = step(nullptr, 300);
    broken.params.x = 30;
    auto fine = step(e, 300);
    fine.params.x = 30;
    auto follows = step(e, 300);
    follows.params.x = 10;
    follows.repeatLastChange = true;
    fine.next = "1";
    broken.next = "1";
    (*steps)["broken"] = {{"0", broken}, {"1", follows}};
    (*steps)["fine"] = {{"0", fine}, {"1", follows}};
    auto ah = animationhelper::newAnimationHelper("broken");
    ah->startAnimation(steps, std::nullopt, "0", count_done());
    runtime->wait(1000);
    engine::set_log_sink(previous);
    EXPECT_EQ(done, 1) << "the sound chain still reports";
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("broken"), std::string::npos) << lines[0];
}

// --- Steps that continue the step before them -----------------------------------------------

struct ContinueCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    engine::easing::Curve curve;
    bool repeatLastChange;
    // Adds the element's x at the start of the step to the step's target and keeps the sum there.
    // With a placeholder of 50 and a start of 100, the passes end at 150, 250 and 350. Combined
    // with repeatLastChange, the target is first worked out afresh as 150, so each pass ends at
    // 250.
    bool startFromCurrent;
    double placeholder;                // the second step's x as written
    // For inQuad the final rate is 100 * 1999 / 1000000 = 0.1999 per ms, which adds 99.95 in 500
    // ms and gives 199.95. For outQuad it is 0.0001 per ms, which adds 0.05.
    std::vector<double> expected;      // where the second step ends, pass by pass
};
void PrintTo(const ContinueCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface because Chains already brings the test base
// class; TestWithParam would add a second one.
class Continue : public Chains, public ::testing::WithParamInterface<ContinueCase> {};

// Step a: x from 0 to 100 in 1000 ms; step b (500 ms) continues it; step c goes back to 0 in 300 ms
// and on to a again. b is changed in place each time a starts: a rate it continues is worked out
// afresh, an added start accumulates pass by pass.
TEST_P(Continue, SecondStepEndsPassByPass) {
    const ContinueCase& c = GetParam();
    auto e = element();
    auto steps = std::make_shared<chain_steps>();
    auto a = step(e, 1000, "b");
    a.params.x = 100;
    a.params.transition = c.curve;
    auto b = step(e, 500, "c");
    b.params.x = c.placeholder;
    b.repeatLastChange = c.repeatLastChange;
    b.startFromCurrent = c.startFromCurrent;
    auto back = step(e, 300, "a");
    back.params.x = 0;
    (*steps)["e"] = {{"a", a}, {"b", b}, {"c", back}};

    std::vector<double> ends;  // x each time b completes
    (*steps)["e"]["b"].onComplete = [&] { ends.push_back(e->x); };

    auto ah = animationhelper::newAnimationHelper("continue");
    ah->startAnimation(steps, std::nullopt, "a", count_done());
    // One pass lasts 1000 + 500 + 300 = 1800 ms. Three passes take 5400 ms, and the extra 500 ms
    // absorbs the frames lost between steps.
    runtime->wait(3 * 1800 + 500);
    // Fatal, because the loop below indexes ends by pass and would read beyond it if b had
    // completed too few times.
    ASSERT_GE(ends.size(), c.expected.size());
    for (size_t pass = 0; pass < c.expected.size(); ++pass)
        EXPECT_NEAR(ends[pass], c.expected[pass], 1e-6) << "pass " << pass;
    EXPECT_EQ(done, 0);
}

// Linear: the rate is 100/1000 per ms, so 500 ms more add 50 to a's target. inQuad ends at
// 100 * (2 * 1000 - 1) / 1000^2 per ms; outQuad almost at rest. An added start grows by a's
// target at every pass; a rate worked out afresh replaces what the pass before made.
INSTANTIATE_TEST_SUITE_P(
    Steps, Continue,
    ::testing::Values(ContinueCase{"repeat_linear", engine::easing::linear, true, false, 0, {150, 150, 150}},
                      ContinueCase{"repeat_inQuad", engine::easing::inQuad, true, false, 0, {199.95, 199.95, 199.95}},
                      ContinueCase{"repeat_outQuad", engine::easing::outQuad, true, false, 0, {100.05, 100.05, 100.05}},
                      ContinueCase{"from_current", engine::easing::linear, false, true, 50, {150, 250, 350}},
                      ContinueCase{"both", engine::easing::linear, true, true, 0, {250, 250, 250}},
                      ContinueCase{"neither", engine::easing::linear, false, false, 50, {50, 50, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef
