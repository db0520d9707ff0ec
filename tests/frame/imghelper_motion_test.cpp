// Placement, boxes, swaying, pulsing, numbers, camera offsets and JSON files.
#include <cmath>
#include <set>

#include "tests/frame/imghelper_fixture.h"

namespace zef::testing {
namespace {

// --- Numbers -------------------------------------------------------------------------------------

struct NumberCase {
    // The value handed to getNumber, which need not be whole or positive.
    double n;
    std::vector<std::string> frames;  // left to right
};

class NumberTest : public ImgHelperTest, public ::testing::WithParamInterface<NumberCase> {};

// Maps a frame name to its unscaled width: "3" gives 4 + 3 = 7, and "minus" counts as index 10 and
// gives 14. Other names must be digits, since std::stoi throws on text that is not a number.
int width_of_frame(const std::string& f) { return digit_width(f == "minus" ? 10 : std::stoi(f)); }

// Each digit starts where the one before it ends. For 105 at scale 0.5 the widths are 2.5, 2 and
// 4.5, so the digits stand at x = 0, 2.5 and 4.5. The y anchor of 0.5 centres them on y = 0.
TEST_P(NumberTest, DigitsRunRightFromZeroCentredOnTheLine) {
    const NumberCase& c = GetParam();
    const double scale = 0.5;
    auto group = ih().getNumber(c.n, sheets({"digits"}), scale);
    ASSERT_NE(group, nullptr);
    // The group comes back without a parent, so the caller decides where it is shown.
    EXPECT_EQ(group->parent(), nullptr);
    ASSERT_EQ(group->numChildren(), static_cast<int>(c.frames.size()));
    double x = 0;
    for (int i = 0; i < group->numChildren(); ++i) {
        const auto& digit = *group->child(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(digit.propsIfAny()->value("frame_name", ""), c.frames[static_cast<size_t>(i)]);
        EXPECT_DOUBLE_EQ(digit.x, x);
        EXPECT_EQ(digit.y, 0);
        EXPECT_EQ(digit.anchorX(), 0);
        EXPECT_EQ(digit.anchorY(), 0.5);
        EXPECT_DOUBLE_EQ(digit.width(), width_of_frame(c.frames[static_cast<size_t>(i)]) * scale);
        EXPECT_DOUBLE_EQ(digit.height(), 20 * scale);
        // The scale is already part of the picture's width, so adding the width as it stands gives
        // the next start.
        x += digit.width();
    }
}

// A fraction is rounded to the nearest whole number: 2.6 draws "3" and 7.4 draws "7". A negative
// sign becomes a frame of its own in front, and 0 still draws one digit.
INSTANTIATE_TEST_SUITE_P(Numbers, NumberTest,
                         ::testing::Values(NumberCase{0, {"0"}}, NumberCase{105, {"1", "0", "5"}},
                                           NumberCase{999, {"9", "9", "9"}}, NumberCase{-3, {"minus", "3"}},
                                           NumberCase{-40, {"minus", "4", "0"}}, NumberCase{2.6, {"3"}},
                                           NumberCase{7.4, {"7"}}));

// The parts sheet has no digit frames. A missing digit is logged and passed over, and the caller
// still gets a group, here an empty one, not null.
TEST_F(ImgHelperTest, ANumberWithAMissingDigitDrawsTheRest) {
    auto group = ih().getNumber(12, sheets({"parts"}), 1, "");
    EXPECT_EQ(group->numChildren(), 0);
    EXPECT_TRUE(logged("ERROR: element 1 not found in sheets!"));
}

// --- Camera offsets ------------------------------------------------------------------------------

struct OffsetCase {
    // The point to follow and the size of the level; the line below holds the expected offset.
    double x, y, level_w, level_h;
    double ox, oy;
};

// The offset is the point less half the view, first raised to at least 0, then limited to level
// size minus view size. For x = 1000 that is 1000 - 568 = 432; for 2900 the limit 3000 - 1136 =
// 1864 applies. Because the limit comes last, a level smaller than the view gives a negative
// offset, 800 - 1136 = -336, even for the point 0.
TEST_F(ImgHelperTest, LevelOffsetKeepsTheCameraInsideTheLevel) {
    const OffsetCase cases[] = {
        {100, 200, 3000, 1500, 0, 0},             // left of and above the centre
        {1000, 600, 3000, 1500, 432, 216},        // follows the point
        {2900, 1450, 3000, 1500, 1864, 732},      // near the far corner: level size - view size
        {0, 0, 800, 500, 800 - 1136, 500 - 768},  // a level smaller than the view
        {700, 700, 800, 500, 800 - 1136, 500 - 768},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        const level_offset o = ih().getLevelOffset(c.x, c.y, c.level_w, c.level_h);
        EXPECT_DOUBLE_EQ(o.x, c.ox);
        EXPECT_DOUBLE_EQ(o.y, c.oy);
    }
    // The first two extra numbers replace half the view as the distance from the point: 1000 - 100
    // = 900 and 600 - 100 = 500.
    const level_offset o = ih().getLevelOffset(1000, 600, 3000, 1500, 100, 100, 500, 400);
    EXPECT_DOUBLE_EQ(o.x, 900);
    EXPECT_DOUBLE_EQ(o.y, 500);
}

// --- Boxes and placement -------------------------------------------------------------------------

TEST_F(ImgHelperTest, FillMinMaxOfRecordsUsesAnchorsAndIgnoresFlips) {
    struct Case {
        nlohmann::json record;
        double min_x, min_y, max_x, max_y;
    };
    // The sign of a scale is dropped before the box is worked out. In the second record the width
    // is 30 * 2 = 60, centred on 100, which gives 70 to 130. In the third the height is 40 * 0.5 =
    // 20 and the anchor 1 puts it above y, from 80 to 100.
    const Case cases[] = {
        {{{"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}}, 10, 20, 40, 60},
        {{{"x", 100}, {"y", 100}, {"width", 30}, {"height", 40}, {"anchorX", 0.5}, {"anchorY", 0.5}, {"xScale", -2}},
         70, 80, 130, 120},
        {{{"x", 100}, {"y", 100}, {"width", 30}, {"height", 40}, {"anchorX", 1}, {"anchorY", 1}, {"yScale", -0.5}},
         70, 80, 100, 100},
    };
    // The case is copied because fill_min_max writes into the record it is given.
    for (Case c : cases) {
        SCOPED_TRACE(c.record.dump());
        nlohmann::json& r = ih().fill_min_max(c.record);
        // The same record comes back, not a copy, so a caller may use either the result or its own
        // variable.
        EXPECT_EQ(&r, &c.record);
        EXPECT_DOUBLE_EQ(r["min_x"].get<double>(), c.min_x);
        EXPECT_DOUBLE_EQ(r["min_y"].get<double>(), c.min_y);
        EXPECT_DOUBLE_EQ(r["max_x"].get<double>(), c.max_x);
        EXPECT_DOUBLE_EQ(r["max_y"].get<double>(), c.max_y);
        for (const char* k : {"anchorX", "anchorY", "xScale", "yScale"}) EXPECT_TRUE(r.contains(k)) << k;
    }
    // Absent anchors become 0 and absent scales become 1, and they are written into the record
    // along with the box.
    nlohmann::json plain{{"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}};
    ih().fill_min_max(plain);
    EXPECT_EQ(plain["anchorX"], 0);
    EXPECT_EQ(plain["yScale"], 1);
}

TEST_F(ImgHelperTest, FillMinMaxOfAnImageIsItsBoxInItsParent) {
    auto parent = rt().display().newGroup();
    parent->x = 500;  // the box is in the parent's coordinates
    auto img = ih().findInSheets("red", sheets({"parts"}), 100, 50, parent.get());
    ASSERT_NE(img, nullptr);
    img->setAnchor(0.5, 0.5);
    img->xScale = -2;
    // The 20-wide picture at scale -2 covers 40 units around x = 100, so 80 to 120. The parent's
    // 500 is not added. The same values are also stored in the picture's properties, where the
    // checks below read them.
    const box_fields box = ih().fill_min_max(*img);
    EXPECT_DOUBLE_EQ(box.min_x, 80);
    EXPECT_DOUBLE_EQ(box.max_x, 120);
    EXPECT_DOUBLE_EQ(box.min_y, 40);
    EXPECT_DOUBLE_EQ(box.max_y, 60);
    EXPECT_EQ(img->props()["min_x"], 80.0);
    EXPECT_EQ(img->props()["max_y"], 60.0);
}

// The reference spans 100 to 400 by 200 to 300, so its centre is 250, 250 and the 40 x 20 object
// starts at 230, 240. The object's anchor is set to its middle to show that, with a reference, its
// bounds are placed and not its x and y.
TEST_F(ImgHelperTest, PlacementByEdgesAndCentres) {
    auto ref = rt().display().newRect(100, 200, 300, 100);
    auto obj = rt().display().newRect(0, 0, 40, 20);
    obj->setAnchor(0.5, 0.5);
    ih().moveToCenter(*obj, ref.get());
    EXPECT_DOUBLE_EQ(obj->contentBounds().xMin, 230);
    EXPECT_DOUBLE_EQ(obj->contentBounds().yMin, 240);
    ih().moveFromLeftTop(*obj, 10, 5, ref.get());
    EXPECT_DOUBLE_EQ(obj->contentBounds().xMin, 110);
    EXPECT_DOUBLE_EQ(obj->contentBounds().yMin, 205);
    ih().moveFromRight(*obj, 0, ref.get());  // the left bound on the reference's right bound
    EXPECT_DOUBLE_EQ(obj->contentBounds().xMin, 400);
    // The distance is measured upwards from the reference's lower edge to the object's top: 300 -
    // 30 = 270.
    ih().moveFromBottom(*obj, 30, ref.get());
    EXPECT_DOUBLE_EQ(obj->contentBounds().yMin, 270);
    ih().moveFromLeft(*obj, -50, ref.get());  // outside the reference
    EXPECT_DOUBLE_EQ(obj->contentBounds().xMin, 50);

    // Without a reference x and y themselves are set, whatever the anchor. With 1136 x 768 units
    // the centre is 568, 384, and 30 from the right is 1106 even though the object reaches 20
    // units further.
    ih().moveToCenter(*obj);
    EXPECT_EQ(obj->x, 568);
    EXPECT_EQ(obj->y, 384);
    ih().moveFromRightTop(*obj, 30, 20);
    EXPECT_EQ(obj->x, 1136 - 30);
    EXPECT_EQ(obj->y, 20);
    ih().moveFromRight(*obj, 0);
    EXPECT_EQ(obj->x, 1136);
    ih().moveFromBottom(*obj, 8);
    EXPECT_EQ(obj->y, 760);
}

TEST_F(ImgHelperTest, PlacementWithoutAReferenceFollowsTheVisibleArea) {
    rt().screen().resize(1000, 768);  // a narrower window crops the sides
    const double left = getXOffset();
    // If the offset were 0, the checks below would pass without the visible area being taken into
    // account.
    ASSERT_GT(left, 0);
    auto obj = rt().display().newRect(0, 0, 40, 20);
    ih().moveFromLeft(*obj, 10);
    EXPECT_DOUBLE_EQ(obj->x, left + 10);
    ih().moveFromRight(*obj, 10);
    EXPECT_DOUBLE_EQ(obj->x, 1136 - left - 10);
}

// The shift is floored, so the picture can move by less than a unit: x becomes 100 + floor(15.5) =
// 115 and the left bound 99.5. Going back adds floor(-15.5) = -16 and ends at 99, not 100, so
// repeated changes of an odd-sized object can drift.
TEST_F(ImgHelperTest, PositionByAnchorsKeepsThePicture) {
    auto plant = rt().display().newRect(100, 100, 31, 50);
    ih().position_by_anchors(*plant, 0.5, 1);
    EXPECT_EQ(plant->anchorX(), 0.5);
    EXPECT_EQ(plant->anchorY(), 1);
    EXPECT_EQ(plant->x, 115);  // floor(31 * 0.5)
    EXPECT_EQ(plant->y, 150);
    EXPECT_NEAR(plant->contentBounds().xMin, 100, 1);
    ih().position_by_anchors(*plant, 0, 0);
    EXPECT_EQ(plant->x, 99);  // floor(-15.5)
    EXPECT_EQ(plant->y, 100);
}

// --- Swaying -------------------------------------------------------------------------------------

TEST_F(ImgHelperTest, OneSwingGoesToTheOtherEndAndBack) {
    auto daisy = rt().display().newRect(300, 400, 10, 10);
    daisy->rotation = 10;
    movement_set set;
    ih().simpleMovement(set);  // an empty set moves nothing
    // speed_coef is the number of frames in half a swing, frame the position to start from and
    // move the distance to either side. Different starting frames let one object sway in three
    // ways out of step.
    ih().simpleMovementInit(set, {.img = daisy, .type = "rotation", .speed_coef = 4, .frame = 0, .move = 2});
    ih().simpleMovementInit(set, {.img = daisy, .type = "horizontal", .speed_coef = 4, .frame = 2, .move = 10});
    ih().simpleMovementInit(set, {.img = daisy, .type = "vertical", .speed_coef = 4, .frame = 3, .move = 3});
    // An unknown type is ignored without an error, unlike a missing one, which throws.
    ih().simpleMovementInit(set, {.img = daisy, .type = "spin"});  // joins no list
    // A list does not exist until an entry of its type is added, so the three are checked before
    // they are dereferenced.
    ASSERT_TRUE(set.rotation && set.horizontal && set.vertical);
    EXPECT_EQ(set.rotation->size() + set.horizontal->size() + set.vertical->size(), 3u);
    // The stored change is the whole way between the two ends, twice the move of 2.
    EXPECT_EQ((*set.rotation)[0].change, 4);
    EXPECT_EQ((*set.horizontal)[0].start_value, 300);

    // inOutQuad from +move to -move over four frames, then back.
    const double swing[] = {1, 0.75, 0, -0.75, -1, -0.75, 0, 0.75, 1, 0.75};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        ih().simpleMovement(set);
        EXPECT_DOUBLE_EQ(daisy->rotation, 10 + 2 * swing[i]);
        // A full swing takes 8 frames, so the index wraps at 8. The horizontal entry began at
        // frame 2, where the curve crosses 0, so the first call leaves x at 300.
        EXPECT_DOUBLE_EQ(daisy->x, 300 + 10 * swing[(i + 2) % 8]);
        EXPECT_DOUBLE_EQ(daisy->y, 400 + 3 * swing[(i + 3) % 8]);
    }
}

// The position is set from the current frame before the counter advances. Frame 59 of the default
// 60 is therefore still drawn as part of this half; only then does the frame return to 0 and cw
// change, and the next call starts the way back.
TEST_F(ImgHelperTest, TheLastFrameOfAHalfSwingStartsTheOtherHalf) {
    auto plant = rt().display().newRect(0, 0, 10, 10);
    movement_set set;
    ih().simpleMovementInit(set, {.img = plant, .type = "rotation", .frame = 59});
    ih().simpleMovement(set);
    EXPECT_DOUBLE_EQ(plant->rotation, engine::easing::inOutQuad(59.0 / 60, 1, -2, 1));
    EXPECT_EQ((*set.rotation)[0].frame, 0);
    EXPECT_EQ((*set.rotation)[0].cw, 1);
}

TEST_F(ImgHelperTest, DefaultSwayFramesLieWithinTheHalfSwing) {
    auto plant = rt().display().newRect(0, 0, 10, 10);
    movement_set set;
    // No starting frame is given, so one is chosen at random from 0 to speed_coef - 1. With 200
    // entries over five values, missing one of them is practically impossible.
    for (int i = 0; i < 200; ++i) ih().simpleMovementInit(set, {.img = plant, .type = "rotation", .speed_coef = 5});
    std::set<int> seen;
    for (const auto& e : *set.rotation) seen.insert(*e.frame);
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_THROW(ih().simpleMovementInit(set, {.type = "rotation"}), ParamsError);
    EXPECT_THROW(ih().simpleMovementInit(set, {.img = plant}), ParamsError);
}

// --- Pulsing -------------------------------------------------------------------------------------

// The alpha of an object frame by frame, cut into runs that rise, hold or fall.
struct AlphaRun {
    // A step of alpha within 1e-9 counts as holding, so rounding noise does not split a run.
    int direction;  // 1 rising, 0 holding, -1 falling
    double ms;
    double end;
};

// Steps the game frame by frame and compares alpha with the frame before. A change of direction
// opens a new run; otherwise the last run grows by the frame's time. The first and last runs may
// be cut short by the edges of the time window.
std::vector<AlphaRun> runs_of_alpha(engine::HeadlessRuntime& rt, const engine::DisplayObject& o, double ms) {
    std::vector<AlphaRun> runs;
    double last = o.alpha();
    const double until = rt.now() + ms;
    while (rt.now() < until) {
        const double before = rt.now();
        rt.step();
        const double d = o.alpha() - last;
        last = o.alpha();
        const int direction = d > 1e-9 ? 1 : d < -1e-9 ? -1 : 0;
        if (runs.empty() || runs.back().direction != direction) runs.push_back({direction, 0, last});
        runs.back().ms += rt.now() - before;
        runs.back().end = last;
    }
    return runs;
}

TEST_F(ImgHelperTest, FadeInOutPulsesUntilTheSceneIsCleaned) {
    struct Case {
        double start_alpha;
        fade_params params;
    };
    // The given start alphas of 0.5 lie below their alpha_in, so the first fade rises and the
    // alternation can be counted from it. Each of these two cases sets one delay to 0, which makes
    // two fades meet almost without a pause.
    const Case cases[] = {
        {0.0, {}},
        {0.5, {.time = 600, .alpha_in = 0.7, .alpha_out = 0.1, .delay_in = 500, .delay_out = 0}},
        {0.5, {.time = 800, .alpha_in = 1, .alpha_out = 0.2, .delay_in = 0, .delay_out = 300}},
    };
    constexpr double kFrame = engine::kFrameMs * 2 + 1;  // a 0 ms timer and the completion's tick
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.params.time << " " << c.params.delay_in << " " << c.params.delay_out);
        // Clears what the previous round left running before a new object begins to pulse.
        clean_scene();
        auto ray = rt().display().newRect(0, 0, 10, 10);
        ray->setAlpha(c.start_alpha);
        ih().fadeInOut(ray, c.params);
        // The window is long enough for at least four fades. With 600 ms fades it lasts 4.5 * 1100
        // = 4950 ms, while one cycle takes 600 + 500 + 600 + 0 = 1700 ms.
        const auto runs = runs_of_alpha(rt(), *ray, 4.5 * (c.params.time + 500));
        // Fades alternate, in first; the pause after each is its delay (a few frames at most for 0 ms).
        int fades = 0;
        bool fading_in = true;
        // The last run may be cut off by the window, and a fade is judged together with the run
        // after it, so the last two are left out. Writing i + 2 on the left avoids an unsigned
        // wrap when there are fewer than two runs.
        for (size_t i = 0; i + 2 < runs.size(); ++i) {
            const AlphaRun& r = runs[i];
            if (r.direction == 0) continue;
            ++fades;
            EXPECT_EQ(r.direction, fading_in ? 1 : -1) << "fade " << fades;
            EXPECT_NEAR(r.end, fading_in ? c.params.alpha_in : c.params.alpha_out, 1e-9) << "fade " << fades;
            EXPECT_NEAR(r.ms, c.params.time, kFrame) << "fade " << fades;
            // With no delay the next fade may follow directly; the next run is then not a hold and
            // the pause counts as 0.
            const double pause = runs[i + 1].direction == 0 ? runs[i + 1].ms : 0.0;
            EXPECT_NEAR(pause, fading_in ? c.params.delay_in : c.params.delay_out, kFrame) << "after fade " << fades;
            fading_in = !fading_in;
        }
        EXPECT_GE(fades, 4);

        // Cleaning may come in the middle of a fade. Alpha then stays where it was, and the long
        // wait shows that no timer starts another fade.
        clean_scene();
        const double held = ray->alpha();
        rt().wait(3000);
        EXPECT_EQ(ray->alpha(), held);
        EXPECT_EQ(rt().transitions().count(), 0);
    }
}

// --- JSON files ----------------------------------------------------------------------------------

TEST_F(ImgHelperTest, JsonLevelDataDecodesOrGivesNothing) {
    write_json(root() / "res/test/level.json", {{"lab1_2", {{{"name", "back"}}}}});
    // Writes JSON that breaks off inside a list, so the file can be opened but not decoded.
    std::ofstream(root() / "res/test/broken.json") << "{\"lab\": [";
    const auto data = ih().getJsonLevelData("res/test/level.json");
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)["lab1_2"][0]["name"], "back");
    // The second argument is the folder in which the name is looked up, in place of the default
    // one.
    EXPECT_TRUE(ih().getJsonLevelData("level.json", root() / "res/test"));

    // A file that cannot be found and one that cannot be decoded give the same empty result. The
    // log names the path in both cases, and the caller has to test the result before using it.
    EXPECT_FALSE(ih().getJsonLevelData("res/test/none.json"));
    EXPECT_TRUE(logged("res/test/none.json"));
    EXPECT_FALSE(ih().getJsonLevelData("res/test/broken.json"));
    EXPECT_TRUE(logged("res/test/broken.json"));
}

}  // namespace
}  // namespace zef::testing
