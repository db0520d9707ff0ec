// Skeletal animations of the image helper: the image hook's four ways, the updater's timing,
// culling, speed and start time, restarts, image resets, hero skins and shared parameters.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/imghelper.h"
#include "game_fixture.h"
#include "skeleton_bridge_fixture.h"
#include "tests/tools/picture_probe.h"

namespace zef::testing {
namespace {

using engine::DisplayObjectPtr;
using nlohmann::json;

// In milliseconds, as step() and wait() take it. Track times are in seconds, hence the many
// divisions by 1000.
constexpr double kFrame = engine::kFrameMs;

// A body that moves 100 units a second to the right for 200 s.
constexpr const char* kMover = R"(
bone root
bone mover root
slot body mover red
region body red width=20 height=20
anim animation
translate mover 0:0,0 200:20000,0
)";

// A 20 x 20 body that stays in place while its colour changes for 200 s.
constexpr const char* kStill = R"(
bone root
slot body root red
region body red width=20 height=20
anim animation
color body 0:ffffffff 200:000000ff
)";

// Two slots and a one-second animation with an event at 0.5 s.
constexpr const char* kTwoParts = R"(
bone root
bone arm root
slot body root red
slot hat arm green
region body red width=20 height=20
region hat green width=40 height=40 y=30
event ping
anim animation
rotate arm 0:0 1:90
emit 0.5 ping
)";

// Gives each test a small picture sheet and a short way from a skeleton description to a running
// animation: params() fills the record, make() writes, loads and starts, and played() reads the
// result. Nothing moves until the test steps the runtime.
class Animations : public SkeletonGameTest {
protected:
    void SetUp() override {
        SkeletonGameTest::SetUp();
        // res.sk.parts: "red" and "green" 20 x 20, "blue" 10 x 30.
        write_png_rects(root() / "res/sk/parts.png", 64, 32,
                        {{0, 0, 20, 20, {255, 0, 0, 255}}, {20, 0, 20, 20, {0, 255, 0, 255}}, {40, 0, 10, 30, {0, 0, 255, 255}}});
        // The rectangles must agree with those painted into parts.png above. frameIndex counts
        // from 1, so "blue" is 3, the third entry of frames.
        write_text(root() / "res/sk/parts.json", json{{"sheet",
                                                        {{"frames",
                                                          {{{"x", 0}, {"y", 0}, {"width", 20}, {"height", 20}},
                                                           {{"x", 20}, {"y", 0}, {"width", 20}, {"height", 20}},
                                                           {{"x", 40}, {"y", 0}, {"width", 10}, {"height", 30}}}},
                                                         {"sheetContentWidth", 64},
                                                         {"sheetContentHeight", 32}}},
                                                       {"frameIndex", {{"red", 1}, {"green", 2}, {"blue", 3}}}}
                                                      .dump());
    }

    imghelper& ih() { return *gb().ih; }
    sheet_list parts() { return ih().collectSheets("res.sk", {sheet_request{.text = "parts"}}); }

    // Parameters drawing from res.sk.parts by name, into the stage at x, y.
    std::shared_ptr<animation_params> params(double x = 300, double y = 300) {
        auto p = std::make_shared<animation_params>();
        p->sheet_list = parts();
        // A plain pointer that owns nothing. A test that puts its own Group here has to keep that
        // Group alive while the animation runs.
        p->group = &rt().stage();
        p->x = x;
        p->y = y;
        return p;
    }

    // Writes the description as an export, reads it back and starts it. The record stays shared
    // with the running animation, so a test that keeps p can stop or change the animation through
    // it later.
    animation_handle make(const char* description, std::shared_ptr<animation_params> p) {
        const auto data = ih().getAnimationData(write_export("anim", description));
        return ih().setAnimationFromData(data, std::move(p));
    }

    // The time of track 0 in seconds. It stands still while the animation is stopped or culled.
    static double played(const animation_handle& h) { return h.state->currentTime(0); }
};

TEST_F(Animations, TheFirstTwoFramesMoveByNothingThenRealTime) {
    auto h = make(kMover, params());
    EXPECT_EQ(h.skeleton->group->numChildren(), 0) << "nothing is drawn before the first update";
    // The first update makes the pictures and the second still adds no time. The third is the
    // first to count, so the track time reads 0, 0 and then one frame.
    rt().step(kFrame);
    EXPECT_EQ(h.skeleton->group->numChildren(), 1);
    EXPECT_EQ(played(h), 0.0f);
    rt().step(kFrame);
    EXPECT_EQ(played(h), 0.0f);
    rt().step(kFrame);
    EXPECT_NEAR(played(h), kFrame / 1000, 1e-5);
    // A long step is not shortened: the whole 1000 ms are added to the one frame already played.
    rt().step(1000);
    EXPECT_NEAR(played(h), 1 + kFrame / 1000, 1e-4);
    // The display follows: 100 units a second from the group's place.
    EXPECT_NEAR(h.skeleton->image("body")->x, 100 * played(h), 1e-2);
    EXPECT_EQ(h.skeleton->group->parent(), &rt().stage());
    EXPECT_DOUBLE_EQ(h.skeleton->group->x, 300);
}

TEST_F(Animations, SpeedDividesElapsedTime) {
    constexpr const char* kOneSecond = "bone root\nslot body root red\nregion body red width=20 height=20\n"
                                       "anim animation\ntranslate root 0:0,0 1:100,0\n";
    struct Case {
        double speed, before_ms, after_ms;
    };
    // A larger speed means a slower animation. With speed 2, 1950 ms play 0.975 s and 100 ms more
    // reach 1.025 s, past the end. With 0.5, 450 ms already play 0.9 s.
    for (const Case c : {Case{2, 1950, 100}, Case{0.5, 450, 100}, Case{1, 950, 100}}) {
        SCOPED_TRACE(c.speed);
        auto p = params();
        p->speed = c.speed;
        int completed = 0;
        p->onComplete = [&] { ++completed; };
        auto h = make(kOneSecond, p);
        // These two steps use up the updates that add no time, so before_ms counts in full.
        rt().step(kFrame);
        rt().step(kFrame);
        rt().step(c.before_ms);
        EXPECT_NEAR(played(h), c.before_ms / 1000 / c.speed, 1e-4);
        EXPECT_EQ(completed, 0);
        rt().step(c.after_ms);
        EXPECT_EQ(completed, 1) << "a one-second animation takes " << c.speed << " s";
        // onComplete refers to this round's counter, so the updater has to go before the round
        // ends. Removing the group as well leaves the stage empty for the next case.
        enterframe_remove(h.update_animations);
        h.skeleton->group->removeSelf();
    }
}

TEST_F(Animations, StartTimeSetsThePhaseOfTheFirstRealStep) {
    // Brings the clock to 100000 ms, far from startTime. The first real step should then land at
    // about 100 - 1.5 = 98.5 s, which is still inside the 200 s animation.
    rt().step(100000 - rt().now());
    auto p = params();
    p->startTime = 1.5;
    auto h = make(kStill, p);
    rt().step(kFrame);
    EXPECT_EQ(played(h), 0.0f);
    // The first update leaves isStarted false. The second sets it and applies the start time in
    // the same step; from then on each update adds just its own frame.
    EXPECT_FALSE(p->isStarted);
    rt().step(kFrame);
    EXPECT_TRUE(p->isStarted);
    EXPECT_NEAR(played(h), rt().now() / 1000 - 1.5, 1e-3);
    EXPECT_GT(played(h), 98.5);
    const double at = played(h);
    rt().step(kFrame);
    EXPECT_NEAR(played(h), at + kFrame / 1000, 1e-3);
}

TEST_F(Animations, AResumeJumpsByTheTimeStoppedUnlessRestarted) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restartAnimation" : "stopped cleared");
        auto p = params();
        auto h = make(kMover, p);
        rt().wait(1000);
        const double before = played(h);
        const double x_before = h.skeleton->image("body")->x;
        p->stopped = true;
        rt().wait(3000);
        // While stopped is set the track time does not change at all, so an exact comparison is
        // right here.
        EXPECT_EQ(played(h), before);
        if (restart) {
            // The restart plays 0.01 s by itself, without waiting for an update. At 100 units a
            // second that moves the body by 1.
            ih().restartAnimation(h);
            EXPECT_NEAR(played(h), before + 0.01, 1e-4);
            EXPECT_NEAR(h.skeleton->image("body")->x, x_before + 1, 1e-2) << "the pose changes at once";
            EXPECT_FALSE(p->stopped);
            EXPECT_FALSE(p->isStarted);
            // With isStarted cleared, the next update adds nothing again and the 3 s of the stop
            // are forgotten. Only the update after it plays a frame.
            rt().step(kFrame);
            EXPECT_NEAR(played(h), before + 0.01, 1e-4);
            rt().step(kFrame);
            EXPECT_NEAR(played(h), before + 0.01 + kFrame / 1000, 1e-4);
        } else {
            // Clearing the flag alone does not forget the stop: the next update adds all the time
            // since the last one that counted, about 3 s plus a frame.
            p->stopped = false;
            rt().step(kFrame);
            EXPECT_NEAR(played(h), before + 3 + kFrame / 1000, 2 * kFrame / 1000);
            EXPECT_GT(played(h), before + 3);
        }
        enterframe_remove(h.update_animations);
        h.skeleton->group->removeSelf();
    }
}

TEST_F(Animations, CulledOutsideTheWidenedVisibleArea) {
    auto p = params(500, 300);
    auto h = make(kStill, p);
    rt().wait(500);
    const double before = played(h);
    ASSERT_GT(before, 0);
    // 200 units left of the visible area: frozen.
    h.skeleton->group->x = -210;
    // Taken before the wait, so that the expected jump covers the whole time spent outside.
    const double left_at = rt().now();
    rt().wait(2000);
    EXPECT_EQ(played(h), before);
    // Back near: it jumps by the time it was frozen.
    h.skeleton->group->x = -100;
    // At x -100 the body spans -110 to -90. That is still left of the content, but within the
    // margin around it, so one update is enough to resume.
    rt().step(kFrame);
    EXPECT_NEAR(played(h), before + (rt().now() - left_at) / 1000, 2 * kFrame / 1000);
    EXPECT_GT(played(h), before + 2);
}

TEST_F(Animations, TheCullingTestIsStrictOnEveryEdge) {
    // The body is 20 x 20 around the group's place; the visible area is the whole content area.
    struct Case {
        double x, y;
        bool advanced;
    };
    // The content area is 1136 x 768 and the margin 150 on each side. The limits are therefore
    // -150 on the left and top, 1136 + 150 = 1286 on the right and 768 + 150 = 918 at the bottom.
    // A body that only touches a limit stays frozen. Each pair sits one unit apart, on either side
    // of the limit.
    const Case cases[] = {
        {-160, 300, false}, {-159, 300, true},   // right edge at -150 / -149
        {1296, 300, false}, {1295, 300, true},   // left edge at 1286 / 1285
        {500, -160, false}, {500, -159, true},   // bottom edge
        {500, 928, false},  {500, 927, true},    // top edge at 918 / 917
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        // Each case starts in the middle of the screen, so the pictures exist and time is running
        // before the group is moved to the edge.
        auto h = make(kStill, params(500, 300));
        rt().wait(300);
        const double before = played(h);
        h.skeleton->group->x = c.x;
        h.skeleton->group->y = c.y;
        rt().wait(300);
        EXPECT_EQ(played(h) > before, c.advanced);
        enterframe_remove(h.update_animations);
        h.skeleton->group->removeSelf();
    }
}

TEST_F(Animations, AnAnimationBornFarOffScreenStartsFromItsBeginning) {
    auto h = make(kStill, params(-1000, 300));
    rt().wait(3000);
    EXPECT_EQ(played(h), 0.0f);
    EXPECT_EQ(h.skeleton->group->numChildren(), 1) << "its pictures were made on the first update";
    // Unlike an animation culled half way, this one had not begun to count. Coming back costs one
    // more update without time, and the 3 s spent outside are not added.
    h.skeleton->group->x = 300;
    rt().step(kFrame);
    EXPECT_EQ(played(h), 0.0f);
    rt().step(kFrame);
    EXPECT_NEAR(played(h), kFrame / 1000, 1e-5);
}

TEST_F(Animations, OffscreenAnimationsKeepRunning) {
    auto p = params(-1000, -1000);
    // Turns the culling off for this record. It is read while the animation runs, so clearing it
    // below freezes the animation where it is.
    p->offscreen = true;
    auto h = make(kStill, p);
    rt().wait(1000);
    EXPECT_GT(played(h), 0.9);
    p->offscreen = false;
    const double at = played(h);
    rt().wait(500);
    EXPECT_EQ(played(h), at);
}

class NarrowWindowAnimations : public Animations {
protected:
    // The constructor runs before SetUp(), so the width is in place when the base fixtures prepare
    // the game. A window of 1024 cuts (1136 - 1024) / 2 = 56 units from each side of the content.
    NarrowWindowAnimations() { window_width = 1024; }  // shows x from 56 to 1080
};

TEST_F(NarrowWindowAnimations, TheVisibleAreaComesFromTheScreen) {
    ASSERT_DOUBLE_EQ(getXOffset(), 56);
    // The limits move with the window: 56 - 150 = -94 on the left and 1080 + 150 = 1230 on the
    // right. At x -104 the body's right edge is exactly -94 and it is frozen; at -103 it runs. At
    // 1240 the left edge is exactly 1230.
    for (const auto& [x, advanced] : std::vector<std::pair<double, bool>>{{-104, false}, {-103, true}, {1240, false}, {1239, true}}) {
        SCOPED_TRACE(x);
        auto h = make(kStill, params(500, 300));
        rt().wait(300);
        const double before = played(h);
        h.skeleton->group->x = x;
        rt().wait(300);
        EXPECT_EQ(played(h) > before, advanced);
        enterframe_remove(h.update_animations);
        h.skeleton->group->removeSelf();
    }
}

TEST_F(Animations, OneParameterRecordServesTwoAnimations) {
    auto p = params();
    auto a = make(kMover, p);
    auto b = make(kStill, p);
    rt().wait(500);
    ASSERT_GT(played(a), 0);
    ASSERT_GT(played(b), 0);
    // Both animations look at the same record, so one flag stops and resumes the pair, while each
    // handle keeps a track time of its own.
    p->stopped = true;
    const double pa = played(a), pb = played(b);
    rt().wait(500);
    EXPECT_EQ(played(a), pa);
    EXPECT_EQ(played(b), pb);
    p->stopped = false;
    rt().wait(100);
    EXPECT_GT(played(a), pa);
    EXPECT_GT(played(b), pb);
}

TEST_F(Animations, ACallbackReturningNothingLeavesTheAttachmentToTheSheets) {
    auto p = params();
    std::vector<std::string> asked;
    auto own = std::make_shared<engine::Group>();
    // Returning an object makes it the slot's picture as it is. Returning null is not an error:
    // the helper goes on to look for the attachment in the sheets.
    p->create_image_callback = [&](const engine::Attachment& a, const engine::Slot& slot) -> DisplayObjectPtr {
        asked.push_back(slot.data().name + ":" + a.name());
        return a.name() == "green" ? own : nullptr;
    };
    auto h = make(kTwoParts, p);
    rt().step(kFrame);
    // The callback is asked once for each slot, in the order the slots are declared.
    EXPECT_EQ(asked, (std::vector<std::string>{"body:red", "hat:green"}));
    EXPECT_EQ(h.skeleton->image("hat"), own);
    DisplayObjectPtr body = h.skeleton->image("body");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->props()["frame_name"], "red");
    EXPECT_DOUBLE_EQ(body->anchorX(), 0.5);
    EXPECT_EQ(count_logged("Error creating image"), 0);
}

TEST_F(Animations, ARawSheetDrawsByFrameIndex) {
    auto p = std::make_shared<animation_params>();
    const sheet_list list = parts();
    // The other way to supply pictures: one sheet with its info in place of a sheet list. Both
    // fields are needed.
    p->sheet = list[0].sheet;
    p->sheet_info = list[0].sheet_info;
    p->group = &rt().stage();
    auto h = make("bone root\nslot body root red\nslot hat root nowhere\n", p);
    gb().GD->settings["debug"] = true;
    rt().step(kFrame);
    rt().step(kFrame);
    DisplayObjectPtr body = h.skeleton->image("body");
    ASSERT_TRUE(body);
    auto image = std::dynamic_pointer_cast<engine::Image>(body);
    ASSERT_TRUE(image);
    // The frame comes from the sheet info, where "red" has index 1.
    EXPECT_EQ(image->framePosition(), 1);
    EXPECT_EQ(h.skeleton->image("hat"), nullptr);
    // A slot whose picture cannot be made stays empty and is tried again on each update, so two
    // updates log two lines.
    EXPECT_EQ(count_logged("Error creating image: nowhere"), 2);
}

TEST_F(Animations, CompletionAndEventCallbacks) {
    auto p = params();
    std::vector<std::string> seen;
    p->onComplete = [&] { seen.push_back("complete"); };
    p->onEvent = [&](int track, const engine::Event& e) { seen.push_back(std::to_string(track) + ":" + e.name()); };
    auto h = make(kTwoParts, p);
    rt().step(kFrame);
    rt().step(kFrame);
    // The two frames before this add no time, so this step ends at 0.6 s, past the event at 0.5 s
    // but short of the end. The next one reaches 1.2 s and completes the animation.
    rt().step(600);
    EXPECT_EQ(seen, (std::vector<std::string>{"0:ping"}));
    rt().step(600);
    EXPECT_EQ(seen, (std::vector<std::string>{"0:ping", "complete"}));
    // Past its last key the arm keeps its 90 degrees. Skeleton angles turn counterclockwise with y
    // up, while the display has y down, so the same turn reads as -90.
    EXPECT_NEAR(h.skeleton->image("hat")->rotation, -90, 1e-3);
}

TEST_F(Animations, MissingParametersStopTheOperation) {
    const std::string path = write_export("anim", kMover);
    const sheet_list list = parts();
    struct Case {
        const char* missing;
        std::function<void(animation_params&)> drop;
    };
    // Either a sheet list or a sheet with its info will do, so both sheet cases take the list away
    // first. The sheet_info case then puts back a bare sheet to get past the check for the sheet.
    const Case cases[] = {
        {"path", [](animation_params& p) { p.path.clear(); }},
        {"sheet", [](animation_params& p) { p.sheet_list.reset(); p.sheet = nullptr; }},
        {"sheet_info", [&](animation_params& p) { p.sheet_list.reset(); p.sheet = list[0].sheet; }},
        {"group", [](animation_params& p) { p.group = nullptr; }},
    };
    for (const Case& c : cases) {
        auto p = params();
        p->path = path;
        c.drop(*p);
        try {
            ih().setAnimation(p);
            // Reached only if setAnimation did not throw. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "no stop without " << c.missing;
        } catch (const ParamsError& e) {
            EXPECT_EQ(e.what(), std::string("No param ") + c.missing + "!");
        }
    }
    try {
        // A path with no file behind it ends in the same kind of error, which names the missing
        // data and not the path.
        ih().setAnimationFromData(ih().getAnimationData("res/none.json"), params());
        ADD_FAILURE() << "no stop without data";
    } catch (const ParamsError& e) {
        EXPECT_STREQ(e.what(), "No param skeleton_json!");
    }
    // With nothing dropped the same call succeeds, so the errors above came from the missing
    // inputs alone.
    auto p = params();
    p->path = path;
    auto h = ih().setAnimation(p);
    rt().step(kFrame);
    EXPECT_TRUE(h.skeleton->image("body"));
}

TEST_F(Animations, ExportsAreReadFromTheBaseFolderAndSkinsSet) {
    std::string error;
    const json exported = skeleton_author::author_export(
        "bone root\nslot body root red\nskin berry_1 body red=green\nanim animation\n", &error);
    write_text(root() / "alt/ants.json", exported.dump());
    ih().baseDir = root() / "alt";
    const animation_data data = ih().getAnimationData("ants.json");
    ih().setDefault();
    ASSERT_TRUE(data.skeleton_json);
    ASSERT_TRUE(data.state_json);
    auto p = params();
    // The skin maps the body's "red" attachment to "green", so a picture made from frame "green"
    // shows that the skin was applied before the pictures were made.
    p->skin = "berry_1";
    auto h = ih().setAnimationFromData(data, p);
    // The handle refers to the loaded data itself, not to a second reading of it.
    EXPECT_EQ(h.skeletonData, data.skeleton_json);
    EXPECT_EQ(h.stateData, data.state_json);
    EXPECT_EQ(h.params, p);
    rt().step(kFrame);
    EXPECT_EQ(h.skeleton->image("body")->props()["frame_name"], "green");
}

TEST_F(Animations, DebugBoxesDrawBonesAndOneOutline) {
    gb().GD->settings["debug_boxes"] = true;
    auto holder = std::make_shared<engine::Group>();
    rt().stage().insert(holder);
    // The scale makes the holder's coordinates differ from content coordinates. An outline placed
    // with the wrong ones would be off by a factor of 2 in the comparison of bounds below.
    holder->xScale = 2;
    holder->yScale = 2;
    auto p = params(100, 50);
    p->group = holder.get();
    auto h = make(kTwoParts, p);
    EXPECT_TRUE(h.skeleton->debug);
    rt().wait(300);
    int outlines = 0;
    std::shared_ptr<engine::Rect> outline;
    // Many updates have run by now, so an outline added on each of them without removing the last
    // would show up here as a count above 1.
    for (const auto& child : holder->children()) {
        if (auto r = std::dynamic_pointer_cast<engine::Rect>(child)) {
            ++outlines;
            outline = r;
        }
    }
    ASSERT_EQ(outlines, 1);
    // The last child is drawn on top, so the outline is not hidden by the skeleton.
    EXPECT_EQ(holder->children().back(), outline);
    EXPECT_EQ(outline->strokeColor, (engine::Color{1, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(outline->strokeWidth, 2);
    EXPECT_EQ(outline->fill().a, 0.0f);
    const engine::Bounds drawn = outline->contentBounds();
    const engine::Bounds group = h.skeleton->group->contentBounds();
    EXPECT_NEAR(drawn.xMin, group.xMin, 1e-6);
    EXPECT_NEAR(drawn.yMin, group.yMin, 1e-6);
    EXPECT_NEAR(drawn.width(), group.width(), 1e-6);
    EXPECT_NEAR(drawn.height(), group.height(), 1e-6);
}

TEST_F(Animations, ResetImagesMakesEveryShownSlotOnceMore) {
    auto p = params();
    int made = 0;
    // Only counts the requests; returning null leaves the drawing to the sheets.
    p->create_image_callback = [&](const engine::Attachment&, const engine::Slot&) -> DisplayObjectPtr {
        ++made;
        return nullptr;
    };
    auto h = make(kTwoParts, p);
    rt().wait(200);
    ASSERT_EQ(made, 2);
    const DisplayObjectPtr body = h.skeleton->image("body");
    ih().resetAnimationImages(h);
    // The reset marks the old picture with an attachment name that no slot here uses. After the
    // next update both slots have been made again, 2 + 2 = 4, and later updates leave the new
    // pictures alone.
    EXPECT_EQ(body->props()["attachment"], "zzz_reset");
    rt().step(kFrame);
    EXPECT_EQ(made, 4);
    EXPECT_NE(h.skeleton->image("body"), body);
    rt().wait(200);
    EXPECT_EQ(made, 4);
}

// --- Hero skins ----------------------------------------------------------------------------------

class AnimatedHeroSkins : public Animations {
protected:
    void SetUp() override {
        // The base sheet res.sk.parts has to exist as well, because skins are laid over it and
        // fall back to it.
        Animations::SetUp();
        // Skin "bee": "red" at the base frame's size, "green" 40 x 10, "extra" that the base lacks.
        write_skin("res/zef/bee", {{"red", 20, 20, {255, 255, 0, 255}}, {"green", 40, 10, {0, 255, 255, 255}},
                                   {"extra", 8, 6, {255, 255, 255, 255}}});
        // Offsets are looked up by slot and then by attachment. An entry may shift the picture by
        // x and y or hide it.
        write_text(root() / "res/zef/bee/offsets.json",
                   json{{"body", {{"red", {{"x", 5}, {"y", -3}}}}}, {"hat", {{"green", {{"hide", true}}}}}}.dump());
        write_text(root() / "res/zef/bee/offsets_home.json", json{{"body", {{"red", {{"x", 1}}}}}}.dump());
        // Skin "ant": only "red", in another colour; no offsets for "_home".
        write_skin("res/zef/ant", {{"red", 20, 20, {255, 0, 255, 255}}});
        write_text(root() / "res/zef/ant/offsets.json", json{{"body", {{"red", {{"x", -4}}}}}}.dump());
    }

    struct skin_frame {
        std::string name;
        int w, h;
        SDL_Color color;
    };
    // Lays the frames side by side from the left with a gap of 2 pixels and writes the picture and
    // its description from the same numbers, so the two cannot disagree. For "bee" the sheet is 22
    // + 42 + 10 = 74 wide. A frame must fit the fixed height of 32.
    void write_skin(const std::string& folder, const std::vector<skin_frame>& frames) {
        json list = json::array(), index = json::object();
        std::vector<png_rect> rects;
        int x = 0;
        for (const auto& f : frames) {
            list.push_back({{"x", x}, {"y", 0}, {"width", f.w}, {"height", f.h}});
            // Taken after the push, so the first frame gets index 1, as in parts.json.
            index[f.name] = static_cast<int>(list.size());
            rects.push_back({x, 0, f.w, f.h, f.color});
            x += f.w + 2;
        }
        write_png_rects(root() / folder / "skin.png", x, 32, rects);
        write_text(root() / folder / "skin.json",
                   json{{"sheet", {{"frames", list}, {"sheetContentWidth", x}, {"sheetContentHeight", 32}}},
                        {"frameIndex", index}}
                       .dump());
    }

    // A slot drawn with a hero skin holds a Group with a single Image in it. Anything else gives
    // null, which the callers' checks then report.
    static std::shared_ptr<engine::Image> picture(const DisplayObjectPtr& object) {
        auto group = std::dynamic_pointer_cast<engine::Group>(object);
        if (!group || group->numChildren() != 1) return nullptr;
        return std::dynamic_pointer_cast<engine::Image>(group->child(0));
    }
    // Tells which folder a picture came from: "bee" for res/zef/bee/skin.png, "sk" for the base
    // sheet. The result is empty when there is no image or it has no sheet.
    static std::string sheet_of(const std::shared_ptr<engine::Image>& image) {
        return image && image->sheet() ? std::filesystem::path(image->sheet()->path()).parent_path().filename().string() : "";
    }
};

TEST_F(AnimatedHeroSkins, LoadingASkinGivesItsOffsetsAndSheets) {
    const sheet_list base = parts();
    // Without a skin path both results stay unset, which differs from a skin whose offsets file is
    // missing.
    const offsets_skin none = ih().animationLoadOffsetsSkin(std::nullopt, base);
    EXPECT_FALSE(none.skin_offsets);
    EXPECT_FALSE(none.skin_sheets);
    const offsets_skin bee = ih().animationLoadOffsetsSkin("res/zef/bee", base, "_home");
    ASSERT_TRUE(bee.skin_offsets && bee.skin_sheets);
    // The suffix selects offsets_home.json in place of offsets.json. The two are not merged: x is
    // 1, and the y of -3 from the plain file is absent.
    EXPECT_EQ(*bee.skin_offsets, (json{{"body", {{"red", {{"x", 1}}}}}}));
    ASSERT_EQ(bee.skin_sheets->size(), 2u);
    EXPECT_EQ((*bee.skin_sheets)[0].sheet->path(), (root() / "res/zef/bee/skin.png").string());
    // The skin's sheet comes first and the base sheets follow, so a name is searched in the skin
    // before the base.
    EXPECT_EQ((*bee.skin_sheets)[1].sheet, base[0].sheet);
    // A missing offsets file is an empty record, with a log line.
    const offsets_skin ant = ih().animationLoadOffsetsSkin("res/zef/ant", base, "_home");
    EXPECT_EQ(*ant.skin_offsets, json::object());
    EXPECT_EQ(count_logged("offsets_home.json"), 1);
}

TEST_F(AnimatedHeroSkins, SkinPicturesArePlacedHiddenAndSized) {
    auto p = params();
    p->skin_path = "res/zef/bee";
    auto h = make("bone root\nslot body root red\nslot hat root green\nslot tail root extra\nslot paw root blue\n"
                  "region hat green width=40 height=40\n",
                  p);
    // Starting the animation loaded the skin from skin_path and stored the result in the caller's
    // own record.
    ASSERT_TRUE(p->skin_offsets && p->skin_sheets);
    rt().step(kFrame);
    auto body = picture(h.skeleton->image("body"));
    auto hat = picture(h.skeleton->image("hat"));
    auto tail = picture(h.skeleton->image("tail"));
    auto paw = picture(h.skeleton->image("paw"));
    ASSERT_TRUE(body && hat && tail && paw);
    EXPECT_EQ(sheet_of(body), "bee");
    EXPECT_EQ(sheet_of(paw), "sk") << "a name that the skin lacks comes from the base sheets";
    // Same size as the base frame: not resized; placed by its offsets, anchored in the middle.
    EXPECT_DOUBLE_EQ(body->width(), 20);
    EXPECT_DOUBLE_EQ(body->height(), 20);
    EXPECT_DOUBLE_EQ(body->x, 5);
    EXPECT_DOUBLE_EQ(body->y, -3);
    EXPECT_DOUBLE_EQ(body->anchorX(), 0.5);
    EXPECT_TRUE(body->isVisible);
    // Another size: scaled by base frame size over the export's size (20 / 40).
    EXPECT_DOUBLE_EQ(hat->width(), 20);
    EXPECT_DOUBLE_EQ(hat->height(), 5);
    EXPECT_FALSE(hat->isVisible);
    // A frame that the base sheets lack keeps its own size.
    EXPECT_DOUBLE_EQ(tail->width(), 8);
    EXPECT_DOUBLE_EQ(tail->height(), 6);
    // offsets.json has no entry for the tail, so it is not shifted.
    EXPECT_DOUBLE_EQ(tail->x, 0);
    EXPECT_EQ(count_logged("the base sheets lack extra"), 1);
}

TEST_F(AnimatedHeroSkins, ALiveReskinThroughTheParameters) {
    auto p = params();
    p->skin_path = "res/zef/bee";
    int made = 0;
    p->create_image_callback = [&](const engine::Attachment&, const engine::Slot&) -> DisplayObjectPtr {
        ++made;
        return nullptr;
    };
    auto h = make("bone root\nslot body root red\nslot paw root blue\n", p);
    rt().wait(200);
    ASSERT_EQ(made, 2);
    EXPECT_EQ(sheet_of(picture(h.skeleton->image("body"))), "bee");

    p->skin_path = "res/zef/ant";
    const offsets_skin ant = ih().animationLoadOffsetsSkin(p->skin_path, p->sheet_list, p->skin_offsets_suffix);
    // The new offsets and sheets must be in the record before the next update, which makes the
    // pictures again from it. Resetting the images without replacing these fields would bring the
    // old skin back.
    p->skin_offsets = ant.skin_offsets;
    p->skin_sheets = ant.skin_sheets;
    ih().resetAnimationImages(h);
    rt().step(kFrame);
    EXPECT_EQ(made, 4);
    auto body = picture(h.skeleton->image("body"));
    EXPECT_EQ(sheet_of(body), "ant");
    EXPECT_DOUBLE_EQ(body->x, -4);
    // "ant" has no "blue" frame, so the paw is made again but still comes from the base sheet.
    EXPECT_EQ(sheet_of(picture(h.skeleton->image("paw"))), "sk");
}

// --- A picture -----------------------------------------------------------------------------------

TEST_F(Animations, AScreenshotShowsTheSkeletonMidAnimation) {
    // A red body sliding from x 200 to 600 in 2 s, and a green hat on an arm turning from up to
    // right.
    auto h = make(R"(
bone root
bone slide root
bone arm slide rotation=90
slot body slide red
slot hat arm green
region body red width=20 height=20 scaleX=3 scaleY=3
region hat green width=20 height=20 x=80
anim animation
translate slide 0:0,0 2:400,0
rotate arm 0:0 2:-180
)",
                  params(200, 400));
    // Two updates that add no time, so the 1000 ms below are exactly half of the 2 s animation.
    rt().step(kFrame);
    rt().step(kFrame);
    rt().step(1000);  // halfway: body at x 400, arm turned by -90 so pointing right
    const auto shot = root() / "shot.png";
    ASSERT_TRUE(rt().screenshot(shot.string()));
    const picture_probe::Surface s = picture_probe::decode(shot);
    ASSERT_NE(s, nullptr) << IMG_GetError();
    auto pixel = [&](int x, int y) { return picture_probe::pixel(*s, x, y); };
    auto is = [](SDL_Color c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; };
    EXPECT_TRUE(is(pixel(400, 400), 255, 0, 0)) << "the body halfway";
    // The region is 20 wide with a scale of 3, so it covers 370 to 430; 372 lies just inside its
    // left edge.
    EXPECT_TRUE(is(pixel(372, 400), 255, 0, 0)) << "the body is 60 wide";
    EXPECT_FALSE(is(pixel(200, 400), 255, 0, 0)) << "the body has left its start";
    // The hat sits 80 along the arm. With the arm pointing right its middle is at 400 + 80 = 480,
    // level with the body; pointing up it would be at y 400 - 80 = 320.
    EXPECT_TRUE(is(pixel(480, 400), 0, 255, 0)) << "the hat to the right";
    EXPECT_FALSE(is(pixel(400, 320), 0, 255, 0)) << "the hat no longer above";
}

}  // namespace
}  // namespace zef::testing

namespace zef::testing {
namespace {

// The hint hand of the built resources, drawn from its placeholder pictures, halfway through its
// slide to the right.
using PlaceholderAnimation = GameTest;

TEST_F(PlaceholderAnimation, HalfwayThroughASlideOnAScreenshot) {
    boot_and_settle();
    auto holder = std::make_shared<engine::Group>();
    runtime->stage().insert(holder);
    auto p = std::make_shared<animation_params>();
    p->path = "res/common/hand.json";
    p->sheet_list = gb().ih->collectSheets("res.common", {sheet_request{.text = "interface_atlas"}});
    p->group = holder.get();
    p->x = 568;
    p->y = 384;
    p->animation = "05_slide_r";
    auto h = gb().ih->setAnimation(p);
    runtime->step(kFrame);
    runtime->step(kFrame);
    runtime->step(550);
    // The first two steps add no time, so only the 550 ms count. The positions below hold for this
    // moment alone.
    ASSERT_NEAR(h.state->currentTime(0), 0.55, 1e-4);
    auto hand = h.skeleton->image("hand_hand");
    ASSERT_TRUE(hand);
    EXPECT_EQ(hand->props()["frame_name"], "hand_hand");
    // The hand's bone has moved 100 right and 10 down; the picture sits 30 right and 40 below it.
    const engine::Bounds b = hand->contentBounds();
    // Comparing the middle of the bounds makes the check independent of the picture's size: 698
    // across and 434 down.
    EXPECT_NEAR((b.xMin + b.xMax) / 2, 568 + 100 + 30, 0.5);
    EXPECT_NEAR((b.yMin + b.yMax) / 2, 384 + 10 + 40, 0.5);

    TempDir shots;
    const auto with = shots.path() / "with.png", without = shots.path() / "without.png";
    ASSERT_TRUE(runtime->screenshot(with.string()));
    // Nothing else is changed between the two screenshots, so the pixels that differ are those the
    // hand covers.
    holder->isVisible = false;
    ASSERT_TRUE(runtime->screenshot(without.string()));
    const auto a = picture_probe::decode(with), n = picture_probe::decode(without);
    ASSERT_TRUE(a && n);
    // How many pixels of a content box differ between the two pictures.
    auto changed = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // pitch is the length of a row in bytes and may include padding, so the row step
                // is pitch / 4 pixels of 4 bytes and not the width.
                const auto at = static_cast<size_t>(y * (a->pitch / 4) + x);
                count += static_cast<const Uint32*>(a->pixels)[at] != static_cast<const Uint32*>(n->pixels)[at];
            }
        return count;
    };
    // The box is 76 x 70 around the expected middle at 698, 434. More than half of its 5320 pixels
    // must differ, which leaves room for transparent parts of the picture.
    EXPECT_GT(changed(660, 400, 736, 470), 76 * 70 / 2) << "the hand where it has gone";
    EXPECT_EQ(changed(540, 430, 566, 470), 0) << "nothing where it started";
}

}  // namespace
}  // namespace zef::testing
