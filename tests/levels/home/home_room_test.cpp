// The home room: the choice of variant and list, the room builder's rules, the simple items, the
// screens and the glide between them, the entry and the back button.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "levels/home/home_fixture.h"

namespace zef::testing {
namespace {

using nlohmann::json;
using home::home_level_table;
using home::home_ref;
using home::room_params;

// A layout asset as the layout tool writes one.
json asset(const std::string& name, const std::string& frame, double x, double y, double w = 80, double h = 60,
           json userprops = json::object()) {
    // The anchors are in the middle and the scales are 1, so x and y name the centre unless a test
    // overwrites a key after the call. The custom properties default to an empty object and not to
    // null.
    return {{"asset", frame}, {"name", name}, {"x", x}, {"y", y}, {"width", w}, {"height", h},
            {"xScale", 1}, {"yScale", 1}, {"xFlip", 1}, {"yFlip", 1}, {"alpha", 1}, {"anchorX", 0.5},
            {"anchorY", 0.5}, {"rotation", 0}, {"userprops", std::move(userprops)}};
}

// The order of layers and assets is kept by the arrays, and the tests rely on it when they look up
// results by index.
json layer(const std::string& name, json assets, json userprops = json::object()) {
    return {{"name", name}, {"assets", std::move(assets)}, {"userprops", std::move(userprops)}};
}

// --- The choice of variant and packing list ------------------------------------------------------

class HomeChoice : public HomeTest {};

// Goes through several seeds with fresh settings, so that a choice made at random would show up as
// a differing variant or list.
TEST_F(HomeChoice, FirstPlaysAreVariantOneWithTheFirstList) {
    for (std::uint32_t s : {1u, 2u, 3u, 11u, 99u}) {
        seed = s;
        enter_home();
        EXPECT_EQ(level().question(), 1) << "seed " << s;
        EXPECT_EQ(level().packing_list(), "sort_1") << "seed " << s;
        // Each round needs a new entry, because the seed is set before it and the choice is read
        // after it.
        shutdown();
    }
}

TEST_F(HomeChoice, CompletedLevelsMixEveryVariantWithEveryList) {
    std::set<std::pair<int, std::string>> seen;
    // Three variants with two lists make six pairs, and the loop stops once it has seen them all.
    // The seeds are fixed numbers, so the outcome is the same in each run.
    for (std::uint32_t s = 1; s <= 40 && seen.size() < 6; ++s) {
        seed = s;
        enter_home(settings_with_completed({"home01"}));
        seen.insert({level().question(), level().packing_list()});
        shutdown();
    }
    EXPECT_EQ(seen.size(), 6u) << "every variant with both lists";
}

// --- The room builder ----------------------------------------------------------------------------

class HomeBuilder : public HomeTest {
protected:
    // The builder is a method of a running level, so the room is entered just to have the level
    // and its picture sheets. No test here waits for the hint.
    void SetUp() override { enter_home(); }

    // Builds the given layers into a group of their own and returns a new table, leaving the table
    // of the entered room alone. The question selects the variant.
    home_level_table build(const json& layers, int question = 1) {
        // Kept in the fixture because the returned table refers to views inside the group, which
        // must outlast this call. A second build replaces it.
        group = runtime->display().newGroup();
        room_params params;
        params.question = question;
        // Passed by address, so a test can change the classes up to the moment it calls build().
        params.spec_items = &classes;
        params.masks = {{"mask1", "/some/mask1.png"}};
        params.collect_star = [this] { ++stars_paid; };
        return level().createLevel(*group, level().sheets(), layers, params);
    }

    // Starts as the game's own set. Tests add to it or replace it to see how items behave with
    // other classes.
    home::item_registry classes = home::item_registry::room_classes();
    engine::GroupPtr group;
    int stars_paid = 0;
};

TEST_F(HomeBuilder, SurfacesTakeTheirTypeAndTopLeftBoxWhateverTheirAnchorsAndScale) {
    json surface = asset("pol_bl_x", "pol_png", 100, 500, 300, 20);
    // The scale has to be ignored: the box ends at 100 + 300 = 400 and not at 700. The anchor is
    // ignored as well, or the box would begin at -50.
    surface["xScale"] = 2;
    const auto t = build(json::array({layer("room", {surface})}));
    ASSERT_EQ(t.pol_data.size(), 1u);
    const auto& s = t.pol_data[0];
    // The type comes from the letters between the first two underscores of the name.
    EXPECT_EQ(s.pol_type, "bl");
    EXPECT_EQ(s.layer_name, "room");
    EXPECT_DOUBLE_EQ(s.min_x, 100);
    EXPECT_DOUBLE_EQ(s.min_y, 500);
    EXPECT_DOUBLE_EQ(s.max_x, 400);
    EXPECT_DOUBLE_EQ(s.max_y, 520);
}

TEST_F(HomeBuilder, AssetsAreSortedByTheirNamesAndLayers) {
    // Given a scale and a flip that must not survive, as draggables get their own scale of 0.8 in
    // both directions.
    json handle = asset("item_s_ruchka", "ruchka.png", 300, 300);
    handle["xScale"] = 2;
    handle["xFlip"] = -1;
    const auto t = build(json::array({
        layer("wall", {asset("static_x", "picture1_on.png", 100, 100)}),
        layer("q1_items", {asset("static_q", "picture2_on.png", 200, 100), handle,
                           asset("item_m_cup", "cup.png", 400, 400, 70, 70, {{"fixed_name", "static_x"}})}),
        layer("q2_items", {asset("item_m_ball", "ball.png", 500, 400)}),
        layer("q3_items", {}, {{"sfx", "curtain"}}),
        layer("closed_door", {asset("door", "door_closed.png", 100, 400)}),
        layer("open_door", {asset("door", "door_open.png", 100, 400)}),
        layer("kover", {asset("kover_bad", "kover_bad.png", 600, 600)}),
    }));
    // Places are hidden and wanted, never dragged; a "static" asset in a variant layer too.
    ASSERT_EQ(t.static_items.size(), 2u);
    for (const auto& place : t.static_items) EXPECT_FALSE(place->view->isVisible) << place->name;
    // Only the handle and the cup, in the order of the layout. The ball belongs to variant 2 and
    // is not built for question 1.
    ASSERT_EQ(t.draggable_data.size(), 2u);
    EXPECT_EQ(t.draggable_data[0]->name, "item_s_ruchka");
    EXPECT_DOUBLE_EQ(t.draggable_data[0]->view->xScale, 0.8);
    EXPECT_DOUBLE_EQ(t.draggable_data[0]->view->yScale, 0.8);
    EXPECT_EQ(t.draggable_data[0]->item_type, 's');
    // The cup's fixed place, paired once: places, then the cup.
    ASSERT_EQ(t.draggable_data[1]->fixed.size(), 1u);
    EXPECT_EQ(t.draggable_data[1]->fixed[0]->name, "static_x");
    // The two places come first and the cup after them. The handle has no place to go in this
    // layout, so it is not wanted.
    ASSERT_EQ(t.interest.size(), 3u);
    EXPECT_EQ(t.interest[2], t.draggable_data[1]);
    // Variant 2's layer is empty in variant 1; variant 3's has its group and its sound.
    ASSERT_EQ(t.z_order.size(), 7u);
    EXPECT_EQ(t.layer("q2_items")->numChildren(), 0);
    EXPECT_EQ(t.layer("q3_items")->numChildren(), 0);
    // A layer's custom properties arrive on its group under a "p_" prefix, even when the layer
    // holds no assets.
    EXPECT_EQ(t.layer("q3_items")->props()["p_sfx"], "curtain");
    // Doors: the open layer starts hidden, the closed one shown.
    EXPECT_EQ(t.closed_data.size(), 1u);
    EXPECT_EQ(t.open_data.size(), 1u);
    EXPECT_FALSE(t.layer("open_door")->isVisible);
    EXPECT_TRUE(t.layer("closed_door")->isVisible);
    // The carpet is neither a draggable nor a place but can be found by its name among the
    // specials. Variant 1 shows it.
    ASSERT_TRUE(t.special("kover_bad"));
    EXPECT_TRUE(t.special("kover_bad")->view->isVisible);
}

TEST_F(HomeBuilder, VariantTwoBuildsItsOwnLayerAndHidesTheBadCarpet) {
    const auto t = build(json::array({
                             layer("q1_items", {asset("item_m_cup", "cup.png", 400, 400)}),
                             layer("q2_items", {asset("item_b_leika", "leika.png", 500, 400, 130, 100, {{"bl", 15}})}),
                             layer("kover", {asset("kover_bad", "kover_bad.png", 600, 600)}),
                         }),
                         2);
    // Only the can is there; the cup in the first variant's layer is left out although that layer
    // comes first.
    ASSERT_EQ(t.draggable_data.size(), 1u);
    EXPECT_EQ(t.draggable_data[0]->item_type, 'b');
    EXPECT_EQ(t.draggable_data[0]->rotate_bl, 15);
    // A turn missing from the custom properties stays unset and does not become 0, so "no turn"
    // can be told from a turn of zero.
    EXPECT_FALSE(t.draggable_data[0]->rotate_br);
    EXPECT_FALSE(t.special("kover_bad")->view->isVisible);
}

TEST_F(HomeBuilder, MasksGoOnTheirLayerAndUnknownKeysMaskNothing) {
    // A mask asset names the layer it covers and its frame gives the key. Of the three, the first
    // matches both, the second has a key that is not in the list, and the third names a layer that
    // does not exist. The masked layers come after the masks, so the order must not matter.
    const auto t = build(json::array({
        layer("bg", {asset("window", "mask1_png", 250, 230), asset("door", "mask7_png", 1, 1),
                     asset("nowhere", "mask1_png", 1, 1)}),
        layer("window", {}),
        layer("door", {}),
    }));
    ASSERT_TRUE(t.layer("window")->mask());
    EXPECT_EQ(t.layer("window")->mask()->path, "/some/mask1.png");
    // The mask is placed at the asset's own position.
    EXPECT_DOUBLE_EQ(t.layer("window")->mask()->x, 250);
    EXPECT_DOUBLE_EQ(t.layer("window")->mask()->y, 230);
    EXPECT_FALSE(t.layer("door")->mask());
}

TEST_F(HomeBuilder, AFrameNoSheetHoldsLeavesNoObjectAndNoInstance) {
    LogLines log;
    settings()["debug"] = true;
    const auto t = build(json::array({layer("q1_items", {asset("item_m_hat", "no_such_hat.png", 1, 1)})}));
    // The name is logged without its extension, since that is how the builder looks the frame up.
    EXPECT_TRUE(log.contains("ERROR: element no_such_hat not found in sheets!"));
    EXPECT_TRUE(t.draggable_data.empty());
    // An item without a picture must not remain in any list, or later code would work with an
    // object that has no view. The layer itself is still made.
    EXPECT_FALSE(t.special("item_m_hat"));
    EXPECT_EQ(t.layer("q1_items")->numChildren(), 0);
}

TEST_F(HomeBuilder, DebugBoxesOutlineSurfacesTheWalkAndDraggables) {
    settings()["debug_boxes"] = true;
    const auto t = build(json::array({layer("room", {asset("pol_aa_f", "pol_png", 0, 600, 500, 20),
                                                     asset("zefwalk", "zefwalk", 0, 640, 500, 20)}),
                                      layer("q1_items", {asset("item_m_cup", "cup.png", 400, 400)})}));
    int outlines = 0;
    for (const auto& name : t.z_order)
        for (const auto& child : t.layer(name)->children()) outlines += child->name == "debug_box";
    EXPECT_EQ(outlines, 3);
    ASSERT_TRUE(t.zef_walk);
    // Centred on 0 with a width of 500, the walk reaches from -250 to 250. A surface with the same
    // numbers would run from 0 to 500, as surfaces ignore their anchors.
    EXPECT_DOUBLE_EQ(t.zef_walk->max_x, 250) << "the walk's box follows its anchors";
}

// --- The simple items ----------------------------------------------------------------------------

// An item that records whether its star was set before its links were taken.
class probe_item : public home::home_item {
public:
    // Static, because the builder makes the instance through init() and the test reads the result
    // after the table is gone.
    static inline bool star_before_links = false;
    static home_ref init(const home::item_params& p) {
        return home::build_picture_item(std::make_shared<probe_item>(), p, "cup", {"group"});
    }
    // Called once the items exist, so that they can find each other. An item may want to use its
    // star here, so the callback has to be set already.
    void after_init(const home::specials_map&, const room_params&) override { star_before_links = bool(collect_star); }
};

TEST_F(HomeBuilder, ItemsGetTheirStarBeforeTheirLinks) {
    // Has to come before build(), which reads the registry through its address.
    classes.add("item_s_duck", probe_item::init);
    build(json::array({layer("q1_items", {asset("item_s_duck", "duck.png", 1, 1)})}));
    EXPECT_TRUE(probe_item::star_before_links);
}

// One variant with or without the hat, and the name of the item that picture one is expected to
// release.
struct PictureCase {
    const char* name;
    // Serves twice: as the question given to the builder and as the number in the layer's name.
    // Were the two to differ, the items would not be built.
    int question;
    bool with_hat;
    const char* picture1_releases;
};

// Built on the builder fixture, so each case starts with the game's classes and an empty layout of
// its own.
class HomePictures : public HomeBuilder, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(HomePictures, PictureOneReleasesTheVariantsItem) {
    const PictureCase& c = GetParam();
    const std::string q = "q" + std::to_string(c.question) + "_items";
    json assets = {asset("item_m_picture1", "picture1.png", 100, 100), asset("item_m_magnit", "magnit.png", 300, 100),
                   asset("item_s_picture2", "picture2.png", 500, 100)};
    // Leaving the hat out tests the fallback: with nothing to link to, the picture releases
    // itself.
    if (c.with_hat) assets.push_back(asset("item_m_hat", "hat.png", 200, 100));
    const auto t = build(json::array({layer(q, assets)}), c.question);
    auto picture1 = t.special("item_m_picture1");
    ASSERT_TRUE(picture1 && picture1->spec_item);
    // The listener is the item that reacts when the picture is fixed on its place: the hat in
    // variant 1, the magnet in variant 3, the picture itself in variant 2.
    EXPECT_EQ(picture1->spec_item->fixed_listener()->name, c.picture1_releases);
    // The weight has no class of its own here, so picture 2 releases its own picture.
    EXPECT_EQ(t.special("item_s_picture2")->spec_item->fixed_listener()->name, "item_s_picture2");
}

// The hat is present in the "own" and "magnet" cases too, which shows that the variant decides and
// not merely what lies in the room.
INSTANTIATE_TEST_SUITE_P(Variants, HomePictures,
                         ::testing::Values(PictureCase{"hat", 1, true, "item_m_hat"},
                                           PictureCase{"own", 2, true, "item_m_picture1"},
                                           PictureCase{"magnet", 3, true, "item_m_magnit"},
                                           PictureCase{"hat_missing", 1, false, "item_m_picture1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeBuilder, PictureOneLinksOnlySpecialsWithAClass) {
    // Starts from an empty registry, so the hat is built as an ordinary draggable with no class
    // behind it. The link needs the class, and the picture falls back to itself.
    classes = home::item_registry{};
    classes.add("item_m_picture1", home::item_m_picture1::init);
    const auto t = build(json::array(
        {layer("q1_items", {asset("item_m_picture1", "picture1.png", 100, 100), asset("item_m_hat", "hat.png", 1, 1)})}));
    ASSERT_TRUE(t.special("item_m_hat"));
    EXPECT_EQ(t.special("item_m_picture1")->spec_item->fixed_listener()->name, "item_m_picture1");
}

TEST_F(HomeBuilder, TheHatWantsItsQuestion) {
    auto layer_group = runtime->display().newGroup();
    // The last field, the parameters, is left empty on purpose, so the question the hat asks for
    // is absent.
    home::item_params p{layer_group.get(), &level().sheets(), asset("item_m_hat", "hat.png", 1, 1), "q1_items", {}};
    // A plain try block and not a throw macro, because the text of the error is checked too. Going
    // on past init_hat counts as a failure.
    try {
        home::item_plain::init_hat(p);
        ADD_FAILURE() << "init went on without question";
    } catch (const ParamsError& e) {
        EXPECT_STREQ(e.what(), "No param question!");
    }
    // The parameters are checked before anything is built, so a refused item leaves no view behind
    // in the layer.
    EXPECT_EQ(layer_group->numChildren(), 0);
}

TEST_F(HomeBuilder, TheBalloonFloatsToTheCeilingSilently) {
    const auto t = build(json::array({layer("q1_items", {asset("item_b_ballon", "ball_yellow.png", 100, 400)})}));
    auto balloon = t.special("item_b_ballon");
    ASSERT_TRUE(balloon);
    // Once from below the ceiling line at 100 and once from above it. The way is -300 from 400 and
    // +40 from 60, so both end at 100.
    for (double from : {400.0, 60.0}) {
        balloon->view->y = from;
        // The same balloon is used twice, so the flag is reset to prove that each drop sets it.
        balloon->drop_direction_up = false;
        // Called directly with an empty landing: the balloon goes by its own target and needs no
        // surface.
        balloon->spec_item->drop({}, balloon);
        EXPECT_DOUBLE_EQ(balloon->drop_from, from);
        EXPECT_DOUBLE_EQ(balloon->drop_from + balloon->drop_total, 100);
        // The count begins at 1 and not at 0, so the frame of the release is already used up when
        // the movement starts.
        EXPECT_EQ(balloon->drop_frame, 1);
        EXPECT_EQ(balloon->drop_speed_coef, 100);
        EXPECT_TRUE(balloon->drop_direction_up);
    }
}

// --- Screens and the glide -----------------------------------------------------------------------

struct ScreenCase {
    const char* name;
    int w, h;
    int screens;
    // The scroll from one screen to the next, in content units and not in pixels of the window.
    double offset;
};

// Uses the plain fixture, as the window's size must be known before the entry, where the room is
// cut.
class HomeScreens : public HomeTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(HomeScreens, TheRoomIsCutIntoScreens) {
    const ScreenCase& c = GetParam();
    window_width = c.w;
    window_height = c.h;
    enter_home();
    EXPECT_EQ(level().vp().screens_count, c.screens);
    // The room is 2158 wide and the content 1136, which leaves 1022 to scroll. Two screens cover
    // that in one step, three screens in two steps of 511.
    EXPECT_DOUBLE_EQ(level().vp().screen_offset, c.offset);
    const auto* right = shown_named("arrow_right");
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(shown_named("arrow_left"), nullptr);
    // Placed by its full width and then shrunk about its centre, the arrow loses 0.15 of its width
    // on each side. With a width of 100 its edge would be 45 from the visible border and not 30.
    EXPECT_NEAR(right->contentBounds().xMax, 1136 - getXOffset() - 30 - right->width() * 0.15, 1e-6)
        << "30 in from the visible edge, before the scale";
    // Only the phone's window is that high. It makes sure that one case really runs with a
    // vertical offset.
    if (c.h > 1000) {
        EXPECT_NE(getYOffset(), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, HomeScreens,
                         ::testing::Values(ScreenCase{"wide", 1136, 768, 2, 1022}, ScreenCase{"four_by_three", 1024, 768, 3, 511},
                                           ScreenCase{"phone", 2436, 1125, 2, 1022}),
                         [](const auto& info) { return std::string(info.param.name); });

class HomeGlide : public HomeTest {
protected:
    // No wait for the hint, so the frames counted in these tests start right after the entry.
    void SetUp() override { enter_home(); }
    double offset() { return level().vp().offset_x; }
};

TEST_F(HomeGlide, OnePressGlidesOneScreenInThirtyFrames) {
    tap("arrow_right");  // the release comes in the second frame and starts the glide
    // The glide speeds up and slows down by squares: in its first half, frame n of 30 has covered
    // 2 * n * n / 900 of the way. After the first frame that is about 2.27 of 1022.
    EXPECT_NEAR(offset(), 1022 * 2.0 / 900, 1e-9);
    // The arrows change at the start of the glide and not at its end: the last screen has no right
    // arrow.
    EXPECT_TRUE(shown_named("arrow_left"));
    EXPECT_FALSE(shown_named("arrow_right"));
    // Frame 15 in all, the middle of the glide, where exactly half the way is done.
    runtime->frames(14);
    EXPECT_NEAR(offset(), 511, 1e-9);
    runtime->frames(15);
    // Compared exactly, since the last frame must land on the screen's offset without a rounding
    // error that later scrolls would carry along.
    EXPECT_EQ(offset(), 1022);
    EXPECT_EQ(-level().room_group()->x, 1022);
    EXPECT_FALSE(level().vp().move_total);
    EXPECT_TRUE(level().scrolled());
}

TEST_F(HomeGlide, PressesMidGlideAreIgnoredAndTheWayBackEndsAtZero) {
    level().scroll_screen("right");
    runtime->frames(5);
    // Comes five frames into the glide. If it were obeyed, the room would end at 0, so both the
    // screen number and the final offset show that it was dropped.
    level().scroll_screen("left");
    EXPECT_EQ(level().vp().screen, 1);
    runtime->frames(26);
    EXPECT_EQ(offset(), 1022);
    level().scroll_screen("left");
    runtime->frames(31);
    EXPECT_EQ(offset(), 0);
}

TEST_F(HomeGlide, AGlideThatGoesNowhereStillCallsBack) {
    level().scroll_screen("right");
    runtime->frames(31);
    int called_at = -1;
    int frame = 0;
    // The room is already on its last screen. A caller that waits for the glide still gets its
    // call after the usual thirty frames, so it cannot be left waiting.
    level().scroll_screen("right", [&] { called_at = frame; });
    // The callback notes the number of the step it runs in. The loop ends at that call or after 31
    // steps, in which case -1 remains and the check fails.
    for (frame = 1; frame <= 31 && called_at < 0; ++frame) runtime->step();
    EXPECT_EQ(called_at, 30);
    EXPECT_EQ(offset(), 1022);
}

TEST_F(HomeGlide, ASecondPressWithinASecondIsSwallowed) {
    window_width = 1024;  // three screens: the right arrow stays after the first press
    // The fixture has already entered with the usual window, so the room is closed and entered
    // again for the new width to take effect.
    shutdown();
    enter_home();
    tap("arrow_right");
    // Read after the first press, so that the later checks count only the presses that follow.
    const int clicks = count_plays("button_green_click");
    runtime->wait(500);
    tap("arrow_right");
    EXPECT_EQ(count_plays("button_green_click"), clicks) << "500 ms after its last release: swallowed";
    // The third press comes 1000 ms after the swallowed one and more than that after the first, so
    // it is accepted.
    runtime->wait(1000);
    tap("arrow_right");
    EXPECT_EQ(count_plays("button_green_click"), clicks + 1);
    runtime->frames(31);
    // Two accepted presses lead to the third screen, number 2. The swallowed one moved nothing.
    EXPECT_EQ(level().vp().screen, 2);
}

// --- Entry and the back button -------------------------------------------------------------------

TEST_F(HomeGlide, TheRoomPlaysItsThemeAndItsBackButtonLeadsToTheMap) {
    ASSERT_NE(audio->playing(1), nullptr);
    EXPECT_TRUE(audio->playing(1)->path.ends_with("/home_theme.mp3"));
    // A loop count of -1 repeats the music without end.
    EXPECT_EQ(audio->playing(1)->loops, -1);
    EXPECT_EQ(record().prevscreen, "map");
    // Drops earlier visits to the map, so that the single creation counted below is the one caused
    // by the back button.
    map_visits.params.clear();
    const int clicks = count_plays("button_red_click");
    tap("button_back");
    runtime->wait(kFade + 200);
    EXPECT_EQ(count_plays("button_red_click"), clicks + 1);
    ASSERT_EQ(map_visits.creates(), 1);
    // The map is told which level the player came from.
    EXPECT_EQ(map_visits.params[0], json({{"fromlevel", "home01"}}));
}

}  // namespace
}  // namespace zef::testing
