// The black fade rectangle: the first frame, fades that replace each other, and its cover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/shapes.h"
#include "frame/main.h"
#include "game_fixture.h"

namespace zef {
namespace {

using testing::GameTest;

// Collects the names of finished fades in one list, so a test can check which callbacks ran, and
// in what order.
class Fades : public GameTest {
protected:
    // Runs until the callbacks list grows or `limit` ms pass; returns the ms waited.
    double wait_for_callback(double limit) {
        const double start = runtime->now();
        // Only growth past this length ends the wait, so names noted earlier don't count. On a
        // timeout the result is at least `limit`, which the callers' upper bound then rejects.
        const size_t before = callbacks.size();
        run_until([&] { return callbacks.size() > before; }, limit);
        return runtime->now() - start;
    }
    std::function<void()> note(const std::string& name) {
        return [this, name] { callbacks.push_back(name); };
    }
    bool fade_rect_in_front() {
        // The last child of the stage counts as the front one; an empty stage gives false before
        // back() is reached.
        const auto& children = runtime->stage().children();
        return !children.empty() && children.back().get() == record().fade_rect.get();
    }
    std::vector<std::string> callbacks;
};

TEST_F(Fades, FirstFrameAfterLaunchIsBlackAndTheMapFadesIn) {
    boot();
    runtime->frames(1);
    EXPECT_TRUE(fade_rect_in_front());
    // The map's fade-out was asked for before the first tick, so it starts with it.
    EXPECT_DOUBLE_EQ(fade_alpha(), 1.0);
    // One frame before the 800 ms are over some black must be left, and the next frame must bring
    // it to exactly 0.
    runtime->wait(kFade - kFrame);
    EXPECT_GT(fade_alpha(), 0.0);
    runtime->wait(kFrame);
    EXPECT_DOUBLE_EQ(fade_alpha(), 0.0);
}

TEST_F(Fades, SecondFadeInReplacesTheFirstAndTakesItsFull800Ms) {
    boot_and_settle();
    screenFadeIn(note("a"));
    runtime->wait(300);
    // An even fade from 0 stands at 300 / 800 = 0.375 here; the bounds leave room for whole
    // frames.
    EXPECT_GT(fade_alpha(), 0.3);
    EXPECT_LT(fade_alpha(), 0.45);
    screenFadeIn(note("b"));
    const double waited = wait_for_callback(2000);
    EXPECT_EQ(callbacks, std::vector<std::string>{"b"});
    // Had the second fade kept the first one's elapsed 300 ms, it would end after about 500 ms.
    EXPECT_GE(waited, kFade - 1e-6);
    EXPECT_LT(waited, kFade + kFrame);
    EXPECT_DOUBLE_EQ(fade_alpha(), 1.0);
    runtime->wait(1000);
    EXPECT_EQ(callbacks, std::vector<std::string>{"b"}) << "a never runs";
}

TEST_F(Fades, FadeOutThenAtOnceFadeInStaysBlackFor800Ms) {
    boot_and_settle();
    screenFadeIn();
    runtime->wait(kFade + 100);
    ASSERT_DOUBLE_EQ(fade_alpha(), 1.0);

    screenFadeOut(note("out"));
    // No frame runs between the two calls, so the fade-out must be replaced before it lightens
    // anything.
    screenFadeIn(note("in"));
    const double start = runtime->now();
    double lowest = 1.0;
    run_until(
        [&] {
            // run_until asks this before the first step and after each one, so no frame's alpha is
            // missed.
            lowest = std::min(lowest, fade_alpha());
            return !callbacks.empty();
        },
        2000);
    EXPECT_DOUBLE_EQ(lowest, 1.0);
    EXPECT_EQ(callbacks, std::vector<std::string>{"in"});
    EXPECT_GE(runtime->now() - start, kFade - 1e-6);
    EXPECT_LT(runtime->now() - start, kFade + kFrame);
    runtime->wait(1000);
    EXPECT_EQ(callbacks, std::vector<std::string>{"in"});
}

TEST_F(Fades, FadeComesInFrontOfWhatTheSceneAddedLater) {
    boot_and_settle();
    // A new object lands in front of the black, so starting a fade has to bring the rectangle
    // forward again, in either direction.
    runtime->display().newRect(0, 0, 100, 100);
    ASSERT_FALSE(fade_rect_in_front());
    screenFadeIn();
    EXPECT_TRUE(fade_rect_in_front());
    runtime->display().newRect(0, 0, 100, 100);
    screenFadeOut();
    EXPECT_TRUE(fade_rect_in_front());
}

TEST_F(Fades, CleanSceneCancelsTheFadeAndItsCallback) {
    boot_and_settle();
    screenFadeIn(note("a"));
    runtime->wait(200);
    clean_scene();
    // Read after the cleanup, 200 ms into the fade: an animation still running would move it
    // during the next 1000 ms.
    const double alpha = fade_alpha();
    runtime->wait(1000);
    EXPECT_TRUE(callbacks.empty());
    EXPECT_DOUBLE_EQ(fade_alpha(), alpha);
}

struct Window {
    int w, h;
};

struct CoverCase {
    const char* name;
    Window at_boot, later;
};
// GoogleTest finds this by argument type, so it has to stay in the namespace of CoverCase.
void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

class FadeCover : public Fades, public ::testing::WithParamInterface<CoverCase> {};

// The black covers the whole visible area, also after the window changed its shape.
TEST_P(FadeCover, CoversTheVisibleArea) {
    const Window boot_window = GetParam().at_boot, later_window = GetParam().later;
    // The size must be set before boot(), which builds the runtime from it.
    window_width = boot_window.w;
    window_height = boot_window.h;
    boot();
    runtime->screen().resize(later_window.w, later_window.h);
    screenFadeIn();
    runtime->wait(kFade + 100);
    const auto& s = runtime->screen();
    const engine::Bounds b = record().fade_rect->contentBounds();
    // The black may reach past the visible area but must not fall short at any edge; 1e-6 absorbs
    // rounding.
    EXPECT_LE(b.xMin, s.xOffset() + 1e-6);
    EXPECT_LE(b.yMin, s.yOffset() + 1e-6);
    EXPECT_GE(b.xMax, s.xOffset() + s.actualContentWidth() - 1e-6);
    EXPECT_GE(b.yMax, s.yOffset() + s.actualContentHeight() - 1e-6);
    EXPECT_TRUE(record().fade_rect->effectivelyVisible());
}

// The shapes run from 1024 / 768 = 1.33 to 1136 / 640 = 1.78, and the last two cases cross between
// them after boot.
INSTANTIATE_TEST_SUITE_P(Windows, FadeCover,
                         ::testing::Values(CoverCase{"content_aspect", {1136, 768}, {1136, 768}},
                                           CoverCase{"four_by_three", {1024, 768}, {1024, 768}},
                                           CoverCase{"sixteen_by_nine", {1136, 640}, {1136, 640}},
                                           CoverCase{"narrower_to_wider", {1024, 768}, {1136, 640}},
                                           CoverCase{"wider_to_narrower", {1136, 640}, {1024, 768}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef
