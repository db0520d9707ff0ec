#include <gtest/gtest.h>

#include <memory>

#include "engine/app/runtime.h"
#include "engine/display/shapes.h"
#include "engine/widgets/scroll_view.h"

namespace {

using engine::TouchEvent;
using engine::TouchPhase;

// A view of 400 x 100 at (100, 200) on the stage, holding `content_width` units of content.
class ScrollViewTest : public ::testing::Test {
protected:
    engine::HeadlessRuntime runtime;
    std::shared_ptr<engine::ScrollView> view;

    void make_view(double content_width, engine::Group* parent = nullptr) {
        view = engine::ScrollView::make(runtime.input(), 400, 100, parent ? parent : &runtime.stage());
        view->x = 100;
        view->y = 200;
        auto strip = std::make_shared<engine::Rect>(content_width, 50);
        strip->setAnchor(0, 0);
        view->content().insert(strip);
    }

    void touch(TouchPhase phase, double x, double y) {
        runtime.queueTouch(phase, x, y);
        runtime.step();
    }
};

TEST_F(ScrollViewTest, DraggingMovesTheContentWithTheFingerWithinItsLimits) {
    struct Case {
        double content_width;
        double drag;  // finger movement in x
        double scroll;
    };
    const Case cases[] = {
        {1000, -150, -150},  // partly
        {1000, -900, -600},  // stops with the content's right edge on the view's right edge
        {1000, 120, 0},      // never past the left edge
        {300, -200, 0},      // content that fits does not scroll
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drag);
        if (view) view->removeSelf();
        make_view(c.content_width);
        touch(TouchPhase::Began, 450, 250);
        EXPECT_TRUE(view->dragging());
        touch(TouchPhase::Moved, 450 + c.drag / 2, 250);
        touch(TouchPhase::Moved, 450 + c.drag, 260);
        EXPECT_DOUBLE_EQ(view->scrollX(), c.scroll);
        touch(TouchPhase::Ended, 450 + c.drag, 260);
        EXPECT_FALSE(view->dragging());
        EXPECT_DOUBLE_EQ(view->scrollX(), c.scroll);
    }
}

TEST_F(ScrollViewTest, ReleaseStopsAndTheNextDragStartsFromWhereItStopped) {
    make_view(1000);
    runtime.drag(450, 250, 350, 250, 100);
    EXPECT_DOUBLE_EQ(view->scrollX(), -100);
    runtime.frames(10);
    EXPECT_DOUBLE_EQ(view->scrollX(), -100);
    runtime.drag(300, 250, 250, 250, 100);
    EXPECT_DOUBLE_EQ(view->scrollX(), -150);
}

TEST_F(ScrollViewTest, TouchesOutsideTheViewDoNotScrollIt) {
    make_view(1000);
    runtime.drag(50, 250, 10, 250, 100);   // left of the view
    runtime.drag(450, 320, 300, 320, 100); // below it
    // Content beyond the view's right edge is clipped and takes no touch either.
    runtime.drag(700, 220, 600, 220, 100);
    EXPECT_DOUBLE_EQ(view->scrollX(), 0);
}

TEST_F(ScrollViewTest, FollowsTheFingerInsideAScaledParent) {
    auto panel = std::make_shared<engine::Group>();
    runtime.stage().insert(panel);
    panel->xScale = panel->yScale = 0.5;
    make_view(2000, panel.get());  // on screen: 200 x 50 at (50, 100)
    runtime.drag(200, 120, 150, 120, 100);
    EXPECT_DOUBLE_EQ(view->scrollX(), -100);
}

// A button in the strip: it takes the touch on its own, and hands it to the view after a drag.
TEST_F(ScrollViewTest, AButtonOwnsItsTouchUntilItHandsItOver) {
    for (const bool hands_over : {false, true}) {
        SCOPED_TRACE(hands_over);
        if (view) view->removeSelf();
        make_view(1000);
        auto button = std::make_shared<engine::Rect>(100, 50);
        button->setAnchor(0, 0);
        button->x = 40;
        view->content().insert(button);
        int moves_seen = 0;
        button->addTouchListener([&, hands_over](TouchEvent& event) {
            if (event.phase == TouchPhase::Began) runtime.input().setFocus(event.target);
            if (event.phase == TouchPhase::Moved) {
                ++moves_seen;
                if (hands_over) view->takeFocus(event);
            }
            return true;
        });
        touch(TouchPhase::Began, 160, 220);
        EXPECT_FALSE(view->dragging());
        touch(TouchPhase::Moved, 150, 220);
        touch(TouchPhase::Moved, 100, 220);
        touch(TouchPhase::Moved, 60, 220);
        touch(TouchPhase::Ended, 60, 220);
        if (hands_over) {
            // The first move hands over at x 150; the view follows the finger from there.
            EXPECT_EQ(moves_seen, 1);
            EXPECT_DOUBLE_EQ(view->scrollX(), -90);
        } else {
            EXPECT_EQ(moves_seen, 3);
            EXPECT_DOUBLE_EQ(view->scrollX(), 0);
        }
    }
}

TEST_F(ScrollViewTest, SetScrollXKeepsWithinTheLimits) {
    make_view(1000);
    EXPECT_DOUBLE_EQ(view->minScrollX(), -600);
    view->setScrollX(-250);
    EXPECT_DOUBLE_EQ(view->scrollX(), -250);
    view->setScrollX(-5000);
    EXPECT_DOUBLE_EQ(view->scrollX(), -600);
    view->setScrollX(30);
    EXPECT_DOUBLE_EQ(view->scrollX(), 0);
}

}  // namespace
