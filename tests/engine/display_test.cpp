/*
 * Checks the display tree: how objects are placed and measured, how groups hold and order their
 * children, and how Display creates objects. Bounds in content space come from an object's box
 * carried through its own transform and then through each parent's, so many expected numbers here
 * can be followed by hand from the inside out. Groups share ownership of their children, while a
 * child only points back at its parent, and each change of the tree has to keep the two sides in
 * step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/display/display.h"

using namespace engine;

namespace {

constexpr double kEps = 1e-9;

void expectBounds(const Bounds& b, double xMin, double yMin, double xMax, double yMax) {
    EXPECT_NEAR(b.xMin, xMin, 1e-6);
    EXPECT_NEAR(b.yMin, yMin, 1e-6);
    EXPECT_NEAR(b.xMax, xMax, 1e-6);
    EXPECT_NEAR(b.yMax, yMax, 1e-6);
}

// The anchor is the fraction of the size that lies before (x, y). By default that is the middle,
// so rect(0, 0, 10, 10) spans -5..5 on both axes; with 0, 0 it spans 0..10.
std::shared_ptr<Rect> rect(double x, double y, double w, double h, double ax = 0.5, double ay = 0.5) {
    auto r = std::make_shared<Rect>(w, h);
    r->x = x;
    r->y = y;
    r->setAnchor(ax, ay);
    return r;
}

// Lists the children in their stored order, from back to front: the last name is the object on
// top.
std::vector<std::string> names(const Group& g) {
    std::vector<std::string> out;
    for (const auto& c : g.children()) out.push_back(c->name);
    return out;
}

}  // namespace

TEST(DisplayBounds, RotatedScaledAndNestedObjects) {
    struct Case {
        const char* what;
        double rotation, xScale, yScale;
        double xMin, yMin, xMax, yMax;
    };
    // A 100 x 50 rectangle centred on (200, 100).
    const Case cases[] = {
        {"plain", 0, 1, 1, 150, 75, 250, 125},
        {"quarter turn", 90, 1, 1, 175, 50, 225, 150},
        {"half turn", 180, 1, 1, 150, 75, 250, 125},
        {"scaled", 0, 2, 0.5, 100, 87.5, 300, 112.5},
        {"mirrored", 0, -1, 1, 150, 75, 250, 125},
        // The scale applies before the turn: 200 x 50, then turned a quarter.
        {"scaled then turned", 90, 2, 1, 175, 0, 225, 200},
        // A 100 x 50 box turned 45 degrees reaches 75 / sqrt(2) from its centre on each axis.
        {"eighth turn", 45, 1, 1, 200 - 53.033008588991066, 100 - 53.033008588991066, 200 + 53.033008588991066,
         100 + 53.033008588991066},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rectangle for each case, so no transform carries over. In the mirrored case the
        // left and right edges change places, and the bounds must still put the smaller x in xMin.
        auto r = rect(200, 100, 100, 50);
        r->rotation = c.rotation;
        r->xScale = c.xScale;
        r->yScale = c.yScale;
        expectBounds(r->contentBounds(), c.xMin, c.yMin, c.xMax, c.yMax);
    }
}

TEST(DisplayBounds, NestedGroupsComposeTransforms) {
    auto outer = std::make_shared<Group>();
    outer->x = 10;
    outer->y = 20;
    outer->xScale = outer->yScale = 0.5;
    auto inner = std::make_shared<Group>();
    inner->x = 100;
    inner->rotation = 90;
    outer->insert(inner);
    // 40 x 20 with its top-left corner at the inner group's origin.
    auto r = rect(0, 0, 40, 20, 0, 0);
    inner->insert(r);
    // In the inner group the box spans x 0..40, y 0..20; turned a quarter it spans x -20..0, y 0..40;
    // moved by 100 in the outer group: x 80..100, y 0..40; halved and moved by (10, 20): x 50..60, y 20..40.
    expectBounds(r->contentBounds(), 50, 20, 60, 40);
    // A group has no box of its own. Each of these groups holds nothing but this rectangle in the
    // end, so all three share its bounds.
    expectBounds(inner->contentBounds(), 50, 20, 60, 40);
    expectBounds(outer->contentBounds(), 50, 20, 60, 40);
    EXPECT_NEAR(outer->width(), 20, kEps);   // the inner group's box in the outer group's units
    EXPECT_NEAR(outer->height(), 40, kEps);
    // width() above leaves out the object's own scale and its parents', while contentWidth()
    // counts them: the side of 20 that lies along x after the turn is halved to 10.
    EXPECT_NEAR(r->contentWidth(), 10, kEps);
    EXPECT_NEAR(r->contentHeight(), 20, kEps);

    // Step by step: (40, 20) turns to (-20, 40), moves to (80, 40) in the outer group, and is
    // halved and shifted to (50, 40).
    const Point corner = r->localToContent(40, 20);  // x 40 -> down, y 20 -> left
    EXPECT_NEAR(corner.x, 10 + 0.5 * (100 - 20), kEps);
    EXPECT_NEAR(corner.y, 20 + 0.5 * 40, kEps);
}

TEST(DisplayBounds, LocalToContentRoundTrip) {
    auto outer = std::make_shared<Group>();
    outer->x = -37;
    outer->y = 12.5;
    outer->rotation = 33;
    // The two axes scale differently around a turned child, which shears it. An inverse that only
    // summed angles and multiplied scales would miss the points; the whole chain must be undone
    // step by step.
    outer->xScale = -1.5;  // mirrored
    outer->yScale = 0.75;
    auto r = rect(80, -40, 30, 70, 0.2, 0.9);
    r->rotation = -71;
    r->xScale = 2.5;
    r->yScale = -0.4;
    outer->insert(r);
    const Point points[] = {{0, 0}, {15, 35}, {-100, 250}, {1e3, -1e3}, {0.125, 7}};
    for (const auto& p : points) {
        const Point c = r->localToContent(p.x, p.y);
        const Point back = r->contentToLocal(c.x, c.y);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
        // The other direction as well: a content point taken to local space and back.
        const Point l = r->contentToLocal(p.x, p.y);
        const Point again = r->localToContent(l.x, l.y);
        EXPECT_NEAR(again.x, p.x, 1e-9);
        EXPECT_NEAR(again.y, p.y, 1e-9);
    }
}

TEST(DisplayBounds, GroupsHaveNoAnchor) {
    auto g = std::make_shared<Group>();
    g->setAnchor(0.5, 0.5);
    g->x = 300;
    g->y = 200;
    g->insert(rect(0, 0, 40, 30, 0, 0));
    // Together the children span x 0..120 and y 0..60 in the group, including the empty space
    // between them.
    g->insert(rect(100, 50, 20, 10, 0, 0));
    // The group's (x, y) is its origin, whatever its anchor says and wherever its children lie.
    expectBounds(g->contentBounds(), 300, 200, 420, 260);
    g->setAnchor(1, 1);
    expectBounds(g->contentBounds(), 300, 200, 420, 260);
    const Point origin = g->localToContent(0, 0);
    EXPECT_NEAR(origin.x, 300, kEps);
    EXPECT_NEAR(origin.y, 200, kEps);
    // Scaling a group to a width scales about its origin.
    g->setWidth(60);
    // The unscaled width is 120, so a width of 60 means a scale of 60 / 120. yScale is untouched
    // and the height stays 60.
    EXPECT_NEAR(g->xScale, 0.5, kEps);
    expectBounds(g->contentBounds(), 300, 200, 360, 260);
}

TEST(DisplayBounds, EmptyGroupSitsAtItsOrigin) {
    auto parent = std::make_shared<Group>();
    parent->x = 100;
    parent->y = 100;
    parent->xScale = 2;
    auto empty = std::make_shared<Group>();
    empty->x = 30;
    empty->y = 40;
    parent->insert(empty);
    EXPECT_EQ(empty->width(), 0);
    EXPECT_EQ(empty->height(), 0);
    // A box without size at the group's origin: x is 100 + 2 * 30 = 160, and y, which the parent
    // does not scale, is 100 + 40 = 140.
    expectBounds(empty->contentBounds(), 160, 140, 160, 140);
    // An empty group adds nothing to its parent's bounds.
    parent->insert(rect(0, 0, 10, 10, 0, 0));
    // Had the empty group counted, the box would reach out to (160, 140).
    expectBounds(parent->contentBounds(), 100, 100, 120, 110);
    // Scaling an empty group to a size is ignored rather than dividing by zero.
    empty->setWidth(50);
    EXPECT_EQ(empty->xScale, 1.0);
}

TEST(DisplayTree, InsertAgainMovesOnTopAndLeavesTheOldGroup) {
    auto g = std::make_shared<Group>();
    auto other = std::make_shared<Group>();
    auto a = rect(0, 0, 1, 1), b = rect(0, 0, 1, 1), c = rect(0, 0, 1, 1);
    a->name = "a";
    b->name = "b";
    c->name = "c";
    g->insert(a);
    g->insert(b);
    g->insert(c);
    // A second insert into the same group moves the child to the end rather than listing it twice.
    g->insert(a);
    EXPECT_EQ(names(*g), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(a->parent(), g.get());

    // Inserting elsewhere takes the child out of its old group, so it never has two parents.
    other->insert(b);
    EXPECT_EQ(names(*g), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(names(*other), (std::vector<std::string>{"b"}));
    EXPECT_EQ(b->parent(), other.get());

    b->removeSelf();
    EXPECT_EQ(other->numChildren(), 0);
    EXPECT_EQ(b->parent(), nullptr);
}

TEST(DisplayTree, InsertAtCountsFromOneAndClamps) {
    struct Case {
        int position;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, {"x", "a", "b", "c"}},  {2, {"a", "x", "b", "c"}},   {3, {"a", "b", "x", "c"}},
        {4, {"a", "b", "c", "x"}},  {99, {"a", "b", "c", "x"}},  {0, {"x", "a", "b", "c"}},
        {-5, {"x", "a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        auto g = std::make_shared<Group>();
        for (const char* n : {"a", "b", "c"}) {
            auto r = rect(0, 0, 1, 1);
            r->name = n;
            g->insert(r);
        }
        auto x = rect(0, 0, 1, 1);
        x->name = "x";
        // The position is the one x holds afterwards, so 2 puts it between a and b. Below 1 it
        // goes first, and past the end it goes last.
        g->insertAt(c.position, x);
        EXPECT_EQ(names(*g), c.expected);
    }
    // A child already in the group moves to the position.
    auto g = std::make_shared<Group>();
    std::vector<std::shared_ptr<Rect>> kids;
    for (const char* n : {"a", "b", "c"}) {
        kids.push_back(rect(0, 0, 1, 1));
        kids.back()->name = n;
        g->insert(kids.back());
    }
    g->insertAt(1, kids[2]);
    EXPECT_EQ(names(*g), (std::vector<std::string>{"c", "a", "b"}));
}

TEST(DisplayTree, ToFrontAndToBack) {
    auto g = std::make_shared<Group>();
    std::vector<std::shared_ptr<Rect>> kids;
    for (const char* n : {"a", "b", "c"}) {
        kids.push_back(rect(0, 0, 1, 1));
        kids.back()->name = n;
        g->insert(kids.back());
    }
    kids[0]->toFront();
    EXPECT_EQ(names(*g), (std::vector<std::string>{"b", "c", "a"}));
    // kids keeps the order of creation, not the present order, so kids[2] is still "c", now in the
    // middle of the group.
    kids[2]->toBack();
    EXPECT_EQ(names(*g), (std::vector<std::string>{"c", "b", "a"}));
    kids[2]->toBack();  // already at the back
    EXPECT_EQ(names(*g), (std::vector<std::string>{"c", "b", "a"}));
    auto loose = rect(0, 0, 1, 1);
    loose->toFront();  // no parent: nothing happens
    loose->toBack();
    EXPECT_EQ(loose->parent(), nullptr);
}

TEST(DisplayTree, AGroupCannotGoInsideItself) {
    std::vector<std::string> lines;
    // The sink writes into the local lines through a reference, so the previous sink has to be
    // back in place before this test returns.
    auto previous = set_log_sink([&](std::string_view l) { lines.emplace_back(l); });
    auto top = std::make_shared<Group>();
    auto middle = std::make_shared<Group>();
    auto bottom = std::make_shared<Group>();
    top->insert(middle);
    middle->insert(bottom);
    bottom->insert(top);    // would make a loop
    middle->insert(middle);
    set_log_sink(previous);
    // A refused insert changes nothing on either side: bottom gets no child, top gets no parent,
    // and middle keeps its place and its single child.
    EXPECT_EQ(bottom->numChildren(), 0);
    EXPECT_EQ(top->parent(), nullptr);
    EXPECT_EQ(middle->parent(), top.get());
    EXPECT_EQ(middle->numChildren(), 1);
    EXPECT_FALSE(lines.empty());
    // The tree is still sound: bounds do not recurse for ever.
    bottom->insert(rect(0, 0, 10, 10, 0, 0));
    expectBounds(top->contentBounds(), 0, 0, 10, 10);
}

TEST(DisplayObject, AlphaIsKeptWithinZeroAndOne) {
    const std::pair<double, double> cases[] = {{-1, 0}, {0, 0}, {0.25, 0.25}, {1, 1}, {1.5, 1}, {1e9, 1}};
    for (const auto& [in, out] : cases) {
        Rect r(1, 1);
        r.setAlpha(in);
        EXPECT_EQ(r.alpha(), out) << in;
    }
    auto g = std::make_shared<Group>();
    g->setAlpha(0.5);
    auto r = rect(0, 0, 1, 1);
    r->setAlpha(0.5);
    g->insert(r);
    // An object's own alpha is multiplied by its group's: 0.5 * 0.5.
    EXPECT_NEAR(r->effectiveAlpha(), 0.25, kEps);
}

TEST(DisplayObject, ChildrenOutliveTheirGroup) {
    auto r = rect(0, 0, 10, 10);
    {
        auto g = std::make_shared<Group>();
        g->insert(r);
        EXPECT_EQ(r->parent(), g.get());
    }
    // The child outlives the group because r still owns it. Its parent pointer must be cleared
    // when the group goes, or removeSelf and contentBounds would follow it into freed memory.
    EXPECT_EQ(r->parent(), nullptr);
    r->removeSelf();  // no parent left to reach
    expectBounds(r->contentBounds(), -5, -5, 5, 5);
}

TEST(Display, NewObjectsGoIntoTheGivenGroupOrTheStage) {
    auto stage = std::make_shared<Group>();
    Display display(stage);
    auto g = display.newGroup();
    // Without a group as the last argument, as for the circle below, the stage becomes the parent.
    auto r = display.newRect(10, 20, 30, 40, g.get());
    auto c = display.newCircle(5, 5, 3);
    EXPECT_EQ(g->parent(), stage.get());
    EXPECT_EQ(r->parent(), g.get());
    EXPECT_EQ(c->parent(), stage.get());
    EXPECT_EQ(display.newImage("/no/such/file.png", 10, 10), nullptr);
    // Only the group and the circle count: the rectangle sits inside the group, and the image that
    // failed to load added nothing.
    EXPECT_EQ(stage->numChildren(), 2);
    // A circle's (x, y) is its centre.
    expectBounds(c->contentBounds(), 2, 2, 8, 8);
    // This point is 2.9 from the centre, within the radius of 3. The next one is 2.5 * sqrt(2),
    // about 3.54, away.
    EXPECT_TRUE(c->hitsPoint(5, 7.9));
    EXPECT_FALSE(c->hitsPoint(7.5, 7.5));  // inside the box, outside the circle
}
