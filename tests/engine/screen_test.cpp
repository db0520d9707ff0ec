/*
 * Checks how a window size is turned into a scale, a visible part of the fixed content area and
 * the offsets of that part. A table of windows drives the parameterised tests, which compare the
 * derived values and then map points between window and content in both directions. Separate tests
 * cover resizing, empty windows and the headless runtime's own screen.
 */
#include <gtest/gtest.h>

#include "engine/app/runtime.h"
#include "engine/app/screen.h"

using namespace engine;

namespace {
// A window size in pixels and the values expected from it. For 1024 x 768 the height decides the
// scale of 1, so 1024 of 1136 units are visible and (1136 - 1024) / 2 = 56 are cut off at the
// left.
struct WindowCase {
    int w, h;
    double scale, actualW, actualH, xOffset, yOffset;
};

// zoomEven: scale = max(W / 1136, H / 768); visible = W / scale by H / scale; offset = (content - visible) / 2.
const WindowCase kWindows[] = {
    {1136, 768, 1.0, 1136, 768, 0, 0},
    {1024, 768, 1.0, 1024, 768, 56, 0},
    {2436, 1125, 2436.0 / 1136.0, 1136, 524.6305418719212, 0, 121.6847290640394},
    {2272, 1536, 2.0, 1136, 768, 0, 0},
    {568, 768, 1.0, 568, 768, 284, 0},
};
}  // namespace

class ScreenWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ScreenWindow, VisibleAreaAndOffsets) {
    const WindowCase& c = GetParam();
    const Screen s(c.w, c.h);
    EXPECT_NEAR(s.scale(), c.scale, 1e-12);
    EXPECT_NEAR(s.actualContentWidth(), c.actualW, 1e-9);
    EXPECT_NEAR(s.actualContentHeight(), c.actualH, 1e-9);
    EXPECT_NEAR(s.xOffset(), c.xOffset, 1e-9);
    EXPECT_NEAR(s.yOffset(), c.yOffset, 1e-9);
    // The visible area never exceeds the content area.
    EXPECT_LE(s.actualContentWidth(), Screen::kContentWidth + 1e-9);
    EXPECT_LE(s.actualContentHeight(), Screen::kContentHeight + 1e-9);
}

// For the 1024 x 768 window the corners map to (56, 0) and (1080, 768).
TEST_P(ScreenWindow, WindowToContentAndBack) {
    const WindowCase& c = GetParam();
    const Screen s(c.w, c.h);
    // The window's corners are the visible area's corners.
    const Point topLeft = s.windowToContent(0, 0);
    EXPECT_NEAR(topLeft.x, c.xOffset, 1e-9);
    EXPECT_NEAR(topLeft.y, c.yOffset, 1e-9);
    const Point bottomRight = s.windowToContent(c.w, c.h);
    EXPECT_NEAR(bottomRight.x, c.xOffset + c.actualW, 1e-9);
    EXPECT_NEAR(bottomRight.y, c.yOffset + c.actualH, 1e-9);
    // The content centre is the window centre.
    const Point centre = s.windowToContent(c.w / 2.0, c.h / 2.0);
    EXPECT_NEAR(centre.x, Screen::kContentWidth / 2, 1e-9);
    EXPECT_NEAR(centre.y, Screen::kContentHeight / 2, 1e-9);
    const Matrix toWindow = s.contentToWindow();
    // The last point lies outside the content area, so the round trip also shows that neither
    // direction clamps.
    for (const Point p : {Point{0, 0}, Point{17, 300}, Point{1136, 768}, Point{-50, 900.5}}) {
        const Point w = toWindow.apply(p.x, p.y);
        const Point back = s.windowToContent(w.x, w.y);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreenWindow, ::testing::ValuesIn(kWindows));

TEST(Screen, ResizeAndDegenerateWindows) {
    Screen s;
    EXPECT_EQ(s.scale(), 1.0);
    s.resize(2436, 1125);
    EXPECT_NEAR(s.yOffset(), 121.6847290640394, 1e-9);
    s.resize(0, -5);  // a minimised window must not divide by zero
    // The plain formula would give max(0 / 1136, -5 / 768) = 0 here, and dividing by that scale
    // would make the offsets NaN or infinite.
    EXPECT_GT(s.scale(), 0);
    EXPECT_TRUE(std::isfinite(s.xOffset()));
    EXPECT_TRUE(std::isfinite(s.yOffset()));
}

TEST(Screen, TheHeadlessRuntimeUsesItsWindowSize) {
    HeadlessRuntime rt(1024, 768);
    EXPECT_EQ(rt.screen().windowWidth(), 1024);
    // An offset of 56 shows that the size given to the runtime reached the screen's layout; a
    // window of the content's own size would give 0.
    EXPECT_NEAR(rt.screen().xOffset(), 56, 1e-9);
}
