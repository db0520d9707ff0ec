// Buttons: the anchor move, the press, the release, the repeat guard and the scroll hand-over.
#include "tests/frame/imghelper_fixture.h"

namespace zef::testing {
namespace {

using engine::TouchPhase;

class ButtonTest : public ImgHelperTest {
protected:
    // The base set-up comes first because the sheets are loaded through the running game. The
    // rectangle is created before the picture, so the picture lies above it and gets a touch
    // first. The rectangle's listener returns true, so it consumes what reaches it.
    void SetUp() override {
        ImgHelperTest::SetUp();
        list_ = sheets({"icons"});
        // Something beneath the button that counts the touches reaching it.
        below_ = rt().display().newRect(0, 0, 600, 600);
        below_->addTouchListener([this](engine::TouchEvent&) {
            ++below_touches_;
            return true;
        });
        img_ = ih().findInSheets("button", list_, 10, 10);
        ASSERT_NE(img_, nullptr);
    }

    // The picture and the counting action are filled in here, so a test passes only the options it
    // is about and any btn or onRelease it gave would be overwritten. The action accepts a null
    // event, which a direct call from code passes.
    std::shared_ptr<button_element> make(button_params params = {}) {
        params.btn = img_;
        params.onRelease = [this](const engine::TouchEvent* e) {
            ++releases_;
            if (e) last_target_ = e->target;
        };
        return ih().newButtonFromElement(std::move(params));
    }

    // The touch is only queued at first; the step that follows runs a frame and delivers it. The
    // checks after a call therefore see the listeners' effects.
    void touch(TouchPhase phase, double x, double y) {
        rt().queueTouch(phase, x, y);
        rt().step();
    }

    sheet_list list_;
    std::shared_ptr<engine::Rect> below_;
    std::shared_ptr<engine::Image> img_;
    int below_touches_ = 0;
    int releases_ = 0;
    engine::DisplayObject* last_target_ = nullptr;
};

// The 89-unit picture starts with its corner at 10, so its centre is 10 + 89 / 2 = 54.5. Moving
// the anchor alone would shift the picture by half its size, so x and y must move with it for the
// bounds to stay.
TEST_F(ButtonTest, TheAnchorMovesToTheCentreAndThePictureStays) {
    const engine::Bounds before = img_->contentBounds();
    auto button = make();
    EXPECT_EQ(img_->anchorX(), 0.5);
    EXPECT_EQ(img_->anchorY(), 0.5);
    EXPECT_EQ(img_->x, 54.5);
    EXPECT_EQ(img_->y, 54.5);
    const engine::Bounds after = img_->contentBounds();
    EXPECT_EQ(after.xMin, before.xMin);
    EXPECT_EQ(after.yMax, before.yMax);
    EXPECT_EQ(button->btn.lock(), img_);
    EXPECT_NE(button->touchHandler, 0);
    EXPECT_FALSE(button->disableClick);
}

// With anchor 1 and a mirrored x scale the picture extends to the right of its x, from 10 to 99.
// Vertically, anchor 0.25 puts the top at 10 - 22.25 = -12.25. The move to the centre has to
// account for both the old anchor and the sign of the scale.
TEST_F(ButtonTest, MirroredAndAnchoredPicturesStayToo) {
    img_->xScale = -1;
    img_->setAnchor(1, 0.25);
    const engine::Bounds before = img_->contentBounds();
    make();
    const engine::Bounds after = img_->contentBounds();
    EXPECT_DOUBLE_EQ(after.xMin, before.xMin);
    EXPECT_DOUBLE_EQ(after.yMin, before.yMin);
}

TEST_F(ButtonTest, ItNeedsItsObjectAndItsAction) {
    EXPECT_THROW(ih().newButtonFromElement({.onRelease = [](const engine::TouchEvent*) {}}), ParamsError);
    EXPECT_THROW(ih().newButtonFromElement({.btn = img_}), ParamsError);
}

// The press shrinks the picture, remembers its earlier scale in prevXScale and takes the focus;
// the action waits for the release. A clickScale of 1 runs the same path with no visible change.
TEST_F(ButtonTest, APressScalesItAndTheReleaseRestoresAndCalls) {
    struct Case {
        double clickScale;
        double pressed;
    };
    for (const Case c : {Case{0.8, 0.8}, Case{1.0, 1.0}}) {
        SCOPED_TRACE(c.clickScale);
        img_->xScale = img_->yScale = 1;
        auto button = make({.clickScale = c.clickScale, .filterMultiClick = false});
        touch(TouchPhase::Began, 50, 50);
        EXPECT_DOUBLE_EQ(img_->xScale, c.pressed);
        EXPECT_DOUBLE_EQ(img_->yScale, c.pressed);
        EXPECT_EQ(button->prevXScale, 1.0);
        EXPECT_EQ(rt().input().focus(), img_.get());
        EXPECT_EQ(releases_, 0);
        touch(TouchPhase::Ended, 50, 50);
        EXPECT_EQ(img_->xScale, 1);
        EXPECT_EQ(img_->yScale, 1);
        EXPECT_EQ(releases_, 1);
        EXPECT_EQ(last_target_, img_.get());
        EXPECT_EQ(below_touches_, 0);
        // The next round puts another button on the same picture, so the old handler has to go
        // first.
        img_->removeListener(button->touchHandler);
        releases_ = 0;
    }
}

TEST_F(ButtonTest, AReleaseOffTheButtonCallsAndACancelledTouchDoesNot) {
    make({.filterMultiClick = false});
    // The drag ends over the rectangle beneath, yet that rectangle counts nothing: the button
    // holds the focus from the press on and receives the release wherever it happens.
    rt().drag(50, 50, 400, 400, 200);
    EXPECT_EQ(releases_, 1);
    EXPECT_EQ(img_->xScale, 1);
    EXPECT_EQ(below_touches_, 0);

    touch(TouchPhase::Began, 50, 50);
    touch(TouchPhase::Cancelled, 50, 50);
    EXPECT_EQ(releases_, 1);
    EXPECT_EQ(img_->xScale, 1);
    EXPECT_EQ(rt().input().focus(), nullptr);

    // A touch that began elsewhere and ends on the button counts as a release.
    touch(TouchPhase::Began, 300, 300);
    touch(TouchPhase::Moved, 50, 50);
    touch(TouchPhase::Ended, 50, 50);
    EXPECT_EQ(releases_, 2);
}

// With a timeout of 1000 the third tap comes about 800 ms after the first and is ignored, and the
// fourth, some 200 ms later, counts. An ignored tap therefore does not restart the wait. Without
// the filter the count goes 2, 3, 4.
TEST_F(ButtonTest, TheRepeatGuardIgnoresTouchesForItsTimeoutAndStillTakesThem) {
    struct Case {
        bool filter;
        double timeout;
        int releases_right_after;
    };
    for (const Case c : {Case{true, 1000, 1}, Case{true, 2000, 1}, Case{false, 1000, 2}}) {
        SCOPED_TRACE(c.timeout);
        releases_ = below_touches_ = 0;
        auto button = make({.filterMultiClick = c.filter, .filterMultiClick_timeout = c.timeout});
        rt().tap(50, 50);
        rt().tap(50, 50);
        EXPECT_EQ(releases_, c.releases_right_after);
        EXPECT_EQ(below_touches_, 0);  // ignored, still consumed
        EXPECT_EQ(img_->xScale, 1);
        rt().wait(c.timeout - 200);
        rt().tap(50, 50);
        EXPECT_EQ(releases_, c.filter ? 1 : 3);
        rt().wait(200);
        rt().tap(50, 50);
        EXPECT_EQ(releases_, c.filter ? 2 : 4);
        img_->removeListener(button->touchHandler);
        // Lets the guard started by the last counted tap run out before the next round begins.
        rt().wait(c.timeout);
    }
}

TEST_F(ButtonTest, AnInertButtonStillTakesTheTouchUnlessTouchesMayPass) {
    auto button = make();
    button->disableClick = true;
    rt().tap(50, 50);
    EXPECT_EQ(releases_, 0);
    EXPECT_EQ(below_touches_, 0);
    EXPECT_EQ(img_->xScale, 1);
    img_->removeListener(button->touchHandler);

    // The same picture gets a second button, now with noCancelEvent. The rectangle's count is
    // still 0 from the first half, so the 2 expected below are the press and the release of this
    // one tap.
    button = make({.noCancelEvent = true});
    button->disableClick = true;
    rt().tap(50, 50);
    EXPECT_EQ(releases_, 0);
    EXPECT_EQ(below_touches_, 2);
    // Code calls the action directly, without an event.
    button->onRelease(nullptr);
    EXPECT_EQ(releases_, 1);
}

TEST_F(ButtonTest, WithNoCancelEventAPressAlsoReachesWhatLiesBeneath) {
    make({.noCancelEvent = true});
    touch(TouchPhase::Began, 50, 50);
    EXPECT_EQ(below_touches_, 1);  // the press went on to the rectangle beneath
    touch(TouchPhase::Ended, 50, 50);
    EXPECT_EQ(releases_, 1);       // the button kept the focus and still fired
}

// The limit is strict and applies to either axis: a move of exactly 5, in either direction, stays
// with the button, while 5.5 or 6 hands over. The repeat guard is off so that four quick rounds
// can each fire.
TEST_F(ButtonTest, TheScrollViewTakesOverAfterMoreThanFiveUnits) {
    auto scroller = rt().display().newRect(700, 0, 100, 100);
    int scroller_touches = 0, handed = 0;
    scroller->addTouchListener([&](engine::TouchEvent&) {
        ++scroller_touches;
        return true;
    });
    make({.scrollView =
              [&](engine::TouchEvent& e) {
                  ++handed;
                  EXPECT_EQ(e.phase, TouchPhase::Moved);
                  // Moving the focus is the callback's job. From here on the scroller gets the
                  // touch although it lies far from the finger, and the button sees no release, so
                  // its action does not run.
                  rt().input().setFocus(scroller);
              },
          .filterMultiClick = false});

    struct Case {
        double dx, dy;
        bool hands_over;
    };
    for (const Case c : {Case{5, 0, false}, Case{0, -5, false}, Case{5.5, 0, true}, Case{0, 6, true}}) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
        handed = releases_ = scroller_touches = 0;
        touch(TouchPhase::Began, 50, 50);
        touch(TouchPhase::Moved, 50 + c.dx, 50 + c.dy);
        EXPECT_EQ(handed, c.hands_over ? 1 : 0);
        EXPECT_EQ(img_->xScale, c.hands_over ? 1.0 : 0.8);  // back to its size once the view scrolls
        // After a hand-over this second move and the release are the two touches the scroller
        // counts; the move that caused the hand-over went to the button.
        touch(TouchPhase::Moved, 50 + c.dx, 50 + c.dy);
        touch(TouchPhase::Ended, 50 + c.dx, 50 + c.dy);
        EXPECT_EQ(releases_, c.hands_over ? 0 : 1);
        EXPECT_EQ(scroller_touches, c.hands_over ? 2 : 0);
        EXPECT_EQ(img_->xScale, 1);
    }
}

}  // namespace
}  // namespace zef::testing
