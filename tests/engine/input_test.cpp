/*
 * Drives touches, taps and keys through a small display tree and checks which listeners hear them,
 * and in what order. Some tests call touch() on an Input directly; others queue events on a
 * HeadlessRuntime, which delivers them in step(). Most listeners write to a Journal that is
 * compared as a whole list, so an extra, missing or misplaced call fails the test. The expected
 * order relies on boxes inserted later lying in front of earlier ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/runtime.h"
#include "engine/input/input.h"

using namespace engine;

namespace {

// Every touch and tap a listener sees, as "name:phase@x,y" or "name:tap".
struct Journal {
    std::vector<std::string> lines;

    // The listener keeps plain references to the journal and the object, so both must stay at
    // their address for as long as touches can arrive.
    void listen(DisplayObject& o, bool handled) {
        o.addTouchListener([this, &o, handled](TouchEvent& e) {
            EXPECT_EQ(e.target, &o);
            // The casts cut coordinates to whole numbers, which keeps the expected strings short.
            lines.push_back(o.name + ":" + touchPhaseName(e.phase) + "@" + std::to_string(static_cast<int>(e.x)) +
                            "," + std::to_string(static_cast<int>(e.y)));
            return handled;
        });
    }
    void listenTap(DisplayObject& o, bool handled) {
        o.addTapListener([this, &o, handled](TapEvent&) {
            lines.push_back(o.name + ":tap");
            return handled;
        });
    }
};

std::shared_ptr<Rect> box(Group& parent, const std::string& name, double x, double y, double w, double h) {
    auto r = std::make_shared<Rect>(w, h);
    // Anchoring at 0,0 makes x and y the top-left corner, so a box at 100,100 of size 50 by 50
    // spans 100 to 150 on both axes.
    r->setAnchor(0, 0);
    r->x = x;
    r->y = y;
    r->name = name;
    parent.insert(r);
    return r;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(Input, FocusHolderGetsTheRestOfTheTouchWherever) {
    HeadlessRuntime rt;
    Journal j;
    auto button = box(rt.stage(), "button", 100, 100, 50, 50);
    auto other = box(rt.stage(), "other", 300, 100, 50, 50);
    // This listener would handle whatever it is offered, so its silence during the first touch
    // shows it was not asked.
    j.listen(*other, true);
    button->addTouchListener([&](TouchEvent& e) {
        j.lines.push_back(std::string("button:") + touchPhaseName(e.phase));
        if (e.phase == TouchPhase::Began) rt.input().setFocus(button);
        return false;  // not handled, but the focus keeps the touch here
    });
    rt.queueTouch(TouchPhase::Began, 120, 120);
    rt.step();
    EXPECT_EQ(rt.input().focus(), button.get());
    rt.queueTouch(TouchPhase::Moved, 320, 120);  // over the other box
    rt.queueTouch(TouchPhase::Moved, 900, 700);  // over nothing
    rt.queueTouch(TouchPhase::Ended, 320, 120);
    // All three queued events are delivered in this one step, in queue order. The points 320,120
    // lie inside the other box, yet its listener adds no line.
    rt.step();
    EXPECT_EQ(j.lines, (Lines{"button:began", "button:moved", "button:moved", "button:ended"}));
    EXPECT_EQ(rt.input().focus(), nullptr);  // a touch's end releases the focus

    // Without focus, the next touch goes to what is under the finger.
    j.lines.clear();
    rt.queueTouch(TouchPhase::Began, 320, 120);
    rt.queueTouch(TouchPhase::Ended, 320, 120);
    rt.step();
    EXPECT_EQ(j.lines, (Lines{"other:began@320,120", "other:ended@320,120"}));
}

TEST(Input, FocusOnAnObjectThatGoesAwayFallsBackToHitTesting) {
    auto stage = std::make_shared<Group>();
    Input input(stage);
    Journal j;
    auto below = box(*stage, "below", 0, 0, 100, 100);
    j.listen(*below, true);
    auto holder = box(*stage, "holder", 0, 0, 100, 100);
    holder->addTouchListener([&](TouchEvent& e) {
        // Focus is given from inside the listener, by raw pointer. It does not keep the object
        // alive, as the next steps rely on.
        input.setFocus(holder.get());
        return true;
    });
    input.touch(TouchPhase::Began, 50, 50, 0);
    EXPECT_EQ(input.focus(), holder.get());
    // Both owners have to let go: removeSelf() drops the stage's share and reset() the test's own.
    // With either one left the object would still exist.
    holder->removeSelf();
    holder.reset();  // the focus holder is gone
    input.touch(TouchPhase::Moved, 60, 60, 10);
    input.touch(TouchPhase::Ended, 60, 60, 20);
    // There is no line for the began phase, because the holder handled it without writing to the
    // journal.
    EXPECT_EQ(j.lines, (Lines{"below:moved@60,60", "below:ended@60,60"}));
}

TEST(Input, HandledStopsTheTouchAndUnhandledPassesItBeneath) {
    struct Case {
        bool topHandles;
        Lines expected;
    };
    const Case cases[] = {
        {true, {"top:began@50,50"}},
        {false, {"top:began@50,50", "bottom:began@50,50"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topHandles);
        // A new stage and Input for each case keep a touch that was begun but not ended from
        // reaching into the next case.
        auto stage = std::make_shared<Group>();
        Input input(stage);
        Journal j;
        // The pointer box() returns is gone after this statement; the stage keeps the object alive
        // for the listener's reference.
        j.listen(*box(*stage, "bottom", 0, 0, 100, 100), true);
        j.listen(*box(*stage, "top", 25, 25, 50, 50), c.topHandles);
        input.touch(TouchPhase::Began, 50, 50, 0);
        EXPECT_EQ(j.lines, c.expected);
    }
}

TEST(Input, ARectangleWithoutAListenerNeverBlocks) {
    auto stage = std::make_shared<Group>();
    Input input(stage);
    Journal j;
    j.listen(*box(*stage, "bottom", 0, 0, 100, 100), true);
    box(*stage, "cover", 0, 0, 500, 500);  // opaque, on top, no listener
    input.touch(TouchPhase::Began, 50, 50, 0);
    input.touch(TouchPhase::Ended, 50, 50, 5);
    EXPECT_EQ(j.lines, (Lines{"bottom:began@50,50", "bottom:ended@50,50"}));
}

// Both boxes cover the same square and both handle the touch, so each case gives exactly one line:
// the top box if it was hit, the bottom one if it was passed over.
TEST(Input, HiddenAndTransparentObjectsAreHitOnlyWhenHitTestable) {
    struct Case {
        const char* what;
        bool visible;
        double alpha;
        bool hitTestable;
        bool parentVisible;
        double parentAlpha;
        bool hit;
    };
    // Alpha counts as hidden only at 0, since 0.01 is still hit. A group's invisibility or zero
    // alpha carries down to its child, but the child's own isHitTestable overrides the group's
    // zero alpha.
    const Case cases[] = {
        {"shown", true, 1, false, true, 1, true},
        {"alpha 0", true, 0, false, true, 1, false},
        {"alpha 0, hit-testable", true, 0, true, true, 1, true},
        {"invisible", false, 1, false, true, 1, false},
        {"invisible, hit-testable", false, 1, true, true, 1, true},
        {"faint", true, 0.01, false, true, 1, true},
        {"in a group at alpha 0", true, 1, false, true, 0, false},
        {"hit-testable in a group at alpha 0", true, 1, true, true, 0, true},
        {"in an invisible group", true, 1, false, false, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto stage = std::make_shared<Group>();
        Input input(stage);
        Journal j;
        j.listen(*box(*stage, "bottom", 0, 0, 100, 100), true);
        auto group = std::make_shared<Group>();
        group->isVisible = c.parentVisible;
        group->setAlpha(c.parentAlpha);
        stage->insert(group);
        auto top = box(*group, "top", 0, 0, 100, 100);
        top->isVisible = c.visible;
        top->setAlpha(c.alpha);
        top->isHitTestable = c.hitTestable;
        j.listen(*top, true);
        input.touch(TouchPhase::Began, 50, 50, 0);
        EXPECT_EQ(j.lines, (Lines{c.hit ? "top:began@50,50" : "bottom:began@50,50"}));
    }
}

// A group is hit only through what it holds. Its listener runs after the child's, and only because
// the child left the touch unhandled.
TEST(Input, AChildBeforeItsParentGroup) {
    auto stage = std::make_shared<Group>();
    Input input(stage);
    Journal j;
    auto group = std::make_shared<Group>();
    group->name = "group";
    stage->insert(group);
    auto child = box(*group, "child", 10, 10, 20, 20);
    auto sibling = box(*stage, "sibling", 200, 200, 20, 20);  // drawn above the group, elsewhere
    j.listen(*group, false);
    j.listen(*child, false);
    j.listen(*sibling, false);
    input.touch(TouchPhase::Began, 15, 15, 0);
    EXPECT_EQ(j.lines, (Lines{"child:began@15,15", "group:began@15,15"}));
    // Beside the child the group has nothing under the finger, so it is not hit either.
    j.lines.clear();
    input.touch(TouchPhase::Began, 50, 50, 0);
    EXPECT_TRUE(j.lines.empty());

    // hitTest() also returns objects without listeners: the stage has none and still comes last,
    // after the child and its group.
    const auto hits = input.hitTest(15, 15);
    // The indexing below needs three entries, so a wrong size must end the test here.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].get(), child.get());
    EXPECT_EQ(hits[1].get(), group.get());
    EXPECT_EQ(hits[2].get(), stage.get());
}

TEST(Input, ContainersClipWhatTheyHold) {
    auto stage = std::make_shared<Group>();
    Input input(stage);
    Journal j;
    // The container spans 0 to 100 and its child 50 to 250, so only the part from 50 to 100 can be
    // hit: 75 is inside, 150 is not.
    auto clip = std::make_shared<Container>(100, 100);
    clip->setAnchor(0, 0);
    stage->insert(clip);
    j.listen(*box(*clip, "inside", 50, 50, 200, 200), true);
    input.touch(TouchPhase::Began, 75, 75, 0);
    input.touch(TouchPhase::Ended, 75, 75, 0);
    input.touch(TouchPhase::Began, 150, 150, 0);  // on the child, outside the container
    EXPECT_EQ(j.lines, (Lines{"inside:began@75,75", "inside:ended@75,75"}));
}

TEST(Input, TapsFollowShortTouches) {
    struct Case {
        const char* what;
        double endX, endY;
        bool tap;
    };
    // The end at 58,45 is 8 and 5 away from the start and still taps; 40 away does not. Dragging
    // out and back ends at the start point and gives no tap either, so the distance reached on the
    // way counts, not just the end.
    const Case cases[] = {
        {"still", 50, 50, true},
        {"a little wander", 58, 45, true},
        {"dragged away and back", 50, 50, false},
        {"dragged", 90, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessRuntime rt;
        Journal j;
        auto target = box(rt.stage(), "target", 0, 0, 100, 100);
        j.listenTap(*target, true);
        rt.queueTouch(TouchPhase::Began, 50, 50);
        // The case is picked by its label, so renaming that row in the table would drop the extra
        // move.
        if (std::string(c.what) == "dragged away and back") rt.queueTouch(TouchPhase::Moved, 90, 90);
        rt.queueTouch(TouchPhase::Ended, c.endX, c.endY);
        rt.step();
        EXPECT_EQ(j.lines, c.tap ? Lines{"target:tap"} : Lines{});
    }
}

TEST(Input, TapsGoFrontToBackUntilHandled) {
    HeadlessRuntime rt;
    Journal j;
    auto bottom = box(rt.stage(), "bottom", 0, 0, 100, 100);
    auto middle = box(rt.stage(), "middle", 0, 0, 100, 100);
    auto top = box(rt.stage(), "top", 0, 0, 100, 100);
    j.listenTap(*bottom, true);
    j.listenTap(*middle, true);
    j.listenTap(*top, false);
    // The top listener declines, the middle one handles the tap, and so the bottom one is not
    // asked.
    rt.tap(50, 50);
    EXPECT_EQ(j.lines, (Lines{"top:tap", "middle:tap"}));
    // A tap outside every object reaches nobody; a move or end without a touch is ignored.
    j.lines.clear();
    rt.tap(500, 500);
    rt.queueTouch(TouchPhase::Ended, 50, 50);
    rt.step();
    EXPECT_TRUE(j.lines.empty());
}

TEST(Input, AListenerMayRemoveItsObject) {
    auto stage = std::make_shared<Group>();
    Input input(stage);
    Journal j;
    j.listen(*box(*stage, "bottom", 0, 0, 100, 100), true);
    {
        // This pointer ends with the block, which leaves the stage as the box's only owner when
        // the touch arrives.
        auto top = box(*stage, "top", 0, 0, 100, 100);
        top->addTouchListener([](TouchEvent& e) {
            e.target->removeSelf();  // the last owner lets go while its listener runs
            return false;
        });
        j.listen(*top, false);  // still called: the listeners were taken before the first ran
    }
    input.touch(TouchPhase::Began, 50, 50, 0);
    input.touch(TouchPhase::Ended, 50, 50, 0);
    // Top has one line only: it was gone before the ended phase, which then went straight to the
    // bottom box.
    EXPECT_EQ(j.lines, (Lines{"top:began@50,50", "bottom:began@50,50", "bottom:ended@50,50"}));
}

TEST(Input, KeysGoToListenersInOrderUntilHandled) {
    HeadlessRuntime rt;
    std::vector<std::string> seen;
    // The returned id is what removeKeyListener() takes later.
    const int first = rt.input().addKeyListener([&](const KeyEvent& e) {
        seen.push_back("first:" + e.keyName + (e.phase == KeyPhase::Down ? ":down" : ":up"));
        return true;
    });
    rt.input().addKeyListener([&](const KeyEvent& e) {
        seen.push_back("second:" + e.keyName);
        return false;
    });
    // One key() call sends a down and an up. The first listener handles both, so the second hears
    // nothing until the first is removed, and then gets two calls.
    rt.key("back");
    rt.input().removeKeyListener(first);
    rt.key("back");
    EXPECT_EQ(seen, (Lines{"first:back:down", "first:back:up", "second:back", "second:back"}));
}
