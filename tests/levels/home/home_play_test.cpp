// Playing the home room: the release of a carried item, the surfaces, the falls, the backpack's
// zones, the hold over an arrow, the hero, the doors and the cabinet, the first hint and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/display/shapes.h"
#include "levels/home/home_fixture.h"

namespace zef::testing {
namespace {

using home::home_ref;

// Drives a running home level with presses, moves and lifts, then checks the level's table, the
// display objects, the count of played sounds and the saved settings. Touches and the centres of
// objects are in screen units, while an item's own x and y in the room are in room units; the two
// differ by the scroll offset, which is 0 on the first screen and 1022 on the last. Tests built on
// this fixture start after the first hint. Those that need another window size, the hint itself or
// an altered level derive from the plain room fixture and enter by themselves.
class HomePlay : public HomeTest {
protected:
    // The hint opens and closes the backpack by itself, so a test that touched the room earlier
    // would mix its own openings with the hint's. A test that shuts down and enters again starts
    // without this wait.
    void SetUp() override {
        enter_home();
        rest(8000);  // the first hint has shown the backpack and gone
    }

    // Gives the first draggable of that name. An unknown name records a failure but does not stop
    // the test, so the caller then holds a null reference.
    home_ref item(const std::string& name) {
        for (const auto& d : level().table().draggable_data)
            if (d->name == name) return d;
        ADD_FAILURE() << "no draggable " << name;
        return nullptr;
    }
    // Looks among the places where items can be fixed, which the table keeps apart from the
    // draggables. An unknown name fails and gives null, as in item().
    home_ref place(const std::string& name) {
        for (const auto& s : level().table().static_items)
            if (s->name == name) return s;
        ADD_FAILURE() << "no place " << name;
        return nullptr;
    }
    // The interest list holds both items and places that still have something to be done with
    // them. The search compares references, not names.
    bool wanted(const home_ref& object) {
        const auto& in = level().table().interest;
        return std::find(in.begin(), in.end(), object) != in.end();
    }
    // An object is in this list from its release until its fall ends, so a test can use it to wait
    // for the landing.
    bool falling(const home_ref& object) {
        const auto& f = level().fallers();
        return std::find(f.begin(), f.end(), object) != f.end();
    }
    // The small pictures on the backpack bear the same names as the items in the room, so the
    // search stays within the children of their group. The group itself must exist, as the cast is
    // followed without a check.
    const engine::DisplayObject* silhouette(const std::string& name) {
        const auto* group = static_cast<const engine::Group*>(any_named("bag_items"));
        for (const auto& c : group->children())
            if (c->name == name) return c.get();
        return nullptr;
    }
    // The centre is on the screen and goes stale once the room scrolls or the item moves, so it is
    // asked for anew before each touch.
    engine::Point at(const home_ref& object) { return centre(*object->view); }
};

// --- The release ---------------------------------------------------------------------------------

TEST_F(HomePlay, AListedItemCarriedOverTheBackpackIsPackedWhereverItIsLetGo) {
    auto duck = item("item_s_duck");
    // Taken before the touch, because the release lowers the count in the same step that pays the
    // star.
    const int left = level().bag_left();
    press(at(duck).x, at(duck).y);
    // Carrying the item into the closed zone is what opens the backpack; no lift is needed for
    // that.
    move(closed_zone().x, closed_zone().y);
    EXPECT_TRUE(level().bag_opened());
    // Closings up to here, if there were any, belong to the baseline, so the last check counts
    // just the one after the release.
    const int closes = count_plays("bag_close");
    // An x of 300 is left of both zones, which begin at 866 and 536. The item is still packed,
    // since an open backpack decides the release and not the spot under the finger.
    move(300, 500);
    lift();
    EXPECT_EQ(count_plays("home_item_to_bag"), 1);
    EXPECT_FALSE(duck->view->isVisible);
    EXPECT_EQ(level().bag_left(), left - 1);
    EXPECT_EQ(stars(), 1);
    // A colour matrix is what turns a picture into a silhouette. Packing the duck removes the
    // duck's matrix and leaves the book's in place.
    EXPECT_TRUE(silhouette("item_s_duck")->colorMatrix().empty()) << "it shows in its colours";
    EXPECT_FALSE(silhouette("item_m_book")->colorMatrix().empty());
    EXPECT_FALSE(wanted(duck));
    EXPECT_EQ(level().hero_animation(), "congrat");
    EXPECT_TRUE(level().bag_opened()) << "it stays open a moment";
    // The two waits bracket the closing: the backpack is open 850 ms after the release and shut by
    // 950 ms.
    rest(850);
    EXPECT_TRUE(level().bag_opened());
    rest(100);
    EXPECT_FALSE(level().bag_opened());
    EXPECT_EQ(count_plays("bag_close"), closes + 1);
}

// The carry opens the backpack as it does for a listed item, but the release finds the cup off the
// list: no star, no packing, and none of the pause that a packed item gets before the closing.
TEST_F(HomePlay, AnUnlistedItemFallsAndTheOpenBackpackClosesAtOnce) {
    auto cup = item("item_m_cup");
    press(at(cup).x, at(cup).y);
    move(closed_zone().x, closed_zone().y);
    lift();
    EXPECT_FALSE(level().bag_opened());
    EXPECT_TRUE(cup->view->isVisible);
    EXPECT_TRUE(falling(cup));
    EXPECT_EQ(stars(), 0);
}

TEST_F(HomePlay, AListedItemLetGoWithTheBackpackClosedFalls) {
    auto ball = item("item_m_ball");
    // The path stays clear of the closed zone, so the backpack is shut at the release and the ball
    // falls although it is on the list. At x 200 it is left of the shelf, which begins at 320, so
    // the floor catches it.
    drag_to(at(ball), {200, 250});
    EXPECT_TRUE(ball->view->isVisible);
    EXPECT_TRUE(falling(ball));
    // A fall is over within twenty frames; one more gives a margin.
    runtime->frames(21);
    EXPECT_EQ(ball->layer_name, "kover") << "on the floor";
    // The view's y is its centre, so half the height is added to compare the lower edge with the
    // floor line at 650.
    EXPECT_DOUBLE_EQ(ball->view->y + ball->view->contentHeight() / 2, 650);
}

TEST_F(HomePlay, AnItemLetGoOnItsPlaceIsFixedAndPictureOneDropsTheHat) {
    auto picture = item("item_m_picture1");
    auto hook = place("static_item_m_picture1");
    // Both must be on the interest list beforehand, or the later checks that they have left it
    // would prove nothing.
    ASSERT_TRUE(wanted(picture) && wanted(hook));
    // The room is not scrolled here, so the place's room position can be used directly as a screen
    // position.
    drag_to(at(picture), {hook->view->x, hook->view->y});
    EXPECT_FALSE(picture->view->isVisible);
    EXPECT_TRUE(hook->view->isVisible);
    EXPECT_FALSE(wanted(picture));
    EXPECT_FALSE(wanted(hook));
    EXPECT_EQ(stars(), 1);
    EXPECT_EQ(level().hero_animation(), "congrat");
    auto hat = item("item_m_hat");
    // First plays get variant 1, in which picture one releases the hat. In the other variants a
    // different item would be released.
    EXPECT_TRUE(falling(hat)) << "the hat falls from the wall";
    EXPECT_FALSE(falling(picture));
    runtime->frames(21);
    EXPECT_DOUBLE_EQ(hat->view->y + hat->view->contentHeight() / 2, 650);
}

TEST_F(HomePlay, TheWeightUncoversTheCarpetAtEachRelease) {
    auto weight = item("item_s_clock_shishka");
    auto carpet = level().table().special("kover_bad");
    // Variant 1 starts with this carpet shown. Where it is hidden from the start, as in variant 2,
    // the check after the drag would pass without the weight doing anything.
    ASSERT_TRUE(carpet->view->isVisible);
    drag_to(at(weight), {300, 300});
    EXPECT_FALSE(carpet->view->isVisible);
}

TEST_F(HomePlay, TheLastPackedItemClosesTheBackpackAndEndsTheLevel) {
    auto box = level().table().layer("open_cabinet");
    // The table gives its layers as const, hence the cast. Forcing the layer visible replaces
    // fixing the handle and swiping the cabinet, which would also add a star to the count below.
    const_cast<engine::Group*>(box)->isVisible = true;  // the cabinet's book can be taken
    const auto list = packing_list();
    for (size_t i = 0; i < list.size(); ++i) {
        auto thing = item(list[i]);
        // Chooses the screen from the item's room position. An item at 1200 is off the first
        // screen, but after a scroll of 1022 it stands at 178.
        const double offset = thing->view->x > 1100 ? 1022 : 0;
        if (offset != level().vp().offset_x) {
            level().scroll_screen(offset ? "right" : "left");
            // A glide takes thirty frames, and the centre used by the next drag is right only when
            // the room has come to rest.
            runtime->frames(31);
        }
        drag_to(at(thing), closed_zone());
        // After each item but the last the backpack stays open for a moment, and the wait lets it
        // shut so that the next carry opens it again. The last item gets no wait, which is how the
        // check below proves that the release itself closes it.
        if (i + 1 < list.size()) {
            EXPECT_TRUE(level().bag_opened());
            rest(1000);
        }
    }
    EXPECT_FALSE(level().bag_opened()) << "closed in the last release";
    EXPECT_TRUE(level().locked());
    // One star for each packed item. The other six of the twelve come from the places and the
    // watering, which are passed over here.
    EXPECT_EQ(stars(), 6);
    EXPECT_FALSE(any_named("button_back")->isVisible);
    // Locked: drags move nothing, the arrows only click, the back key waits for the panel.
    auto cup = item("item_m_cup");
    const double x = cup->view->x;
    drag_to(at(cup), {at(cup).x + 100, 300});
    EXPECT_DOUBLE_EQ(cup->view->x, x);
    // Pressed while the level is locked. The scene must still be the room after the wait, with the
    // panel shown.
    runtime->key("back");
    rest(3500);
    EXPECT_EQ(scene(), "home01");
    EXPECT_TRUE(is_shown("congrat_b_front_1"));
    // Read back from the disk and not from memory, so it proves that the win was saved by the time
    // the panel is up.
    const nlohmann::json disk = settings_on_disk();
    EXPECT_EQ(disk["levels"][0]["completed"], true);
    EXPECT_EQ(disk["levels"][0]["collected_stars"], 6);
    EXPECT_EQ(disk["levels"][0]["max_stars"], 12);
}

// --- Surfaces ------------------------------------------------------------------------------------

struct SurfaceCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the other cases.
    const char* name;
    char size;
    // The bottom is the item's lower edge, the value that is compared with the tops of the
    // surfaces.
    double x, bottom;
    const char* lands_on;  // "" for the floor line
    bool open_cabinet = false;
};

// Inherits the entry and the wait from the play fixture, so each case gets a fresh room with the
// cabinet shut.
class HomeSurfaces : public HomePlay, public ::testing::WithParamInterface<SurfaceCase> {};

// The room's surfaces: shelf "ms" 320-580 at 370, table "bm" 650-950 at 475, stool "ss" 975-1065 at
// 552, bed "bl" 1050-1350 at 515, cabinet "ms" 1390-1590 at 470 (while open), floor "aa" at 650.
TEST_P(HomeSurfaces, TheHighestTopAtOrBelowTheItemThatTakesItWins) {
    const SurfaceCase& c = GetParam();
    // The cabinet's surface counts only while its open layer is visible, so visibility is the one
    // thing the case has to change.
    if (c.open_cabinet) const_cast<engine::Group*>(level().table().layer("open_cabinet"))->isVisible = true;
    home::home_object thing;
    // A view 40 high with its anchor in the middle has its lower edge 20 below its y. For a bottom
    // of 475 the y becomes 455, and the edge lies exactly on the table's top.
    thing.view = runtime->display().newRect(0, 0, 40, 40);
    thing.view->setAnchor(0.5, 0.5);
    thing.view->x = c.x;
    thing.view->y = c.bottom - 20;
    thing.item_type = c.size;
    const home::landing where = level().find_surface(thing);
    // A landing without a surface has no name, which is turned into the empty string to match the
    // cases that expect none.
    EXPECT_EQ(where.name.value_or(""), c.lands_on);
    // Below every surface the item is sent to the line at 768, the bottom of the screen, and not
    // to the floor at 650.
    if (!*c.lands_on) {
        EXPECT_DOUBLE_EQ(where.y, 768);
    }
}

// A surface takes the sizes whose letters stand in its type: "bm" lets a small item through, "ss"
// lets a middle one through, and the floor's "aa" takes both. The ends 650 and 950 belong to the
// table. A bottom of 475 still counts as above its top, while 476 is past it and goes on to the
// floor.
INSTANTIATE_TEST_SUITE_P(
    Cases, HomeSurfaces,
    ::testing::Values(SurfaceCase{"small_passes_the_table", 's', 800, 300, "pol_aa_floor"},
                      SurfaceCase{"middle_takes_the_table", 'm', 800, 300, "pol_bm_table"},
                      SurfaceCase{"table_at_its_left_end", 'm', 650, 300, "pol_bm_table"},
                      SurfaceCase{"table_at_its_right_end", 'b', 950, 300, "pol_bm_table"},
                      SurfaceCase{"bottom_on_the_top_counts", 'm', 800, 475, "pol_bm_table"},
                      SurfaceCase{"below_the_top_goes_lower", 'm', 800, 476, "pol_aa_floor"},
                      SurfaceCase{"small_on_the_stool", 's', 1000, 100, "pol_ss_stool"},
                      SurfaceCase{"middle_passes_the_stool", 'm', 1000, 100, "pol_aa_floor"},
                      SurfaceCase{"shut_cabinet_skipped", 'm', 1490, 100, "pol_aa_floor"},
                      SurfaceCase{"open_cabinet_taken", 'm', 1490, 100, "pol_ms_cabinet", true},
                      SurfaceCase{"below_the_floor_line", 's', 100, 700, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomePlay, SurfacesTurnTheItemsThatAskForIt) {
    // Builds a loose item that is not in the level's table, gives it at most one turn of its own
    // and returns the turn the landing asks for. An empty field name leaves the item without any.
    const auto turned = [&](char size, const char* type_field, double x, double bottom) {
        home::home_object thing;
        thing.view = runtime->display().newRect(0, 0, 40, 40);
        thing.view->setAnchor(0.5, 0.5);
        thing.view->x = x;
        thing.view->y = bottom - 20;
        thing.item_type = size;
        // Copied into a string so that the comparisons below look at the text and not at the
        // pointers.
        const std::string f = type_field;
        if (f == "bl") thing.rotate_bl = 15;
        if (f == "ms") thing.rotate_ms = 5;
        if (f == "aa") thing.rotate_aa = -7;
        return level().find_surface(thing).rotation;
    };
    // The turn is an optional value: it holds the item's own angle when surface and size match,
    // and is empty otherwise, which the false checks rely on. The x values choose the surface:
    // 1200 is over the bed, 450 over the shelf and 100 over the floor alone.
    EXPECT_EQ(turned('b', "bl", 1200, 100), 15);
    EXPECT_FALSE(turned('b', "", 1200, 100)) << "no turn of its own";
    EXPECT_FALSE(turned('m', "bl", 1200, 100)) << "the bed turns only big items";
    EXPECT_EQ(turned('m', "ms", 450, 100), 5);
    EXPECT_EQ(turned('m', "aa", 100, 100), -7);
    // A small item keeps its angle on the floor even though it carries a turn for that type.
    EXPECT_FALSE(turned('s', "aa", 100, 100));
    const_cast<engine::Group*>(level().table().layer("open_cabinet"))->isVisible = true;
    home::home_object thing;
    thing.view = runtime->display().newRect(0, 0, 40, 40);
    thing.view->setAnchor(0.5, 0.5);
    // The y stays at 0, so the lower edge is at 20, well above the cabinet's top at 470.
    thing.view->x = 1490;
    thing.item_type = 'm';
    // A landing in the cabinet also names the layer it depends on, besides its height and surface.
    EXPECT_EQ(level().find_surface(thing).enable_with.value_or(""), "open_cabinet");
}

// --- Falls ---------------------------------------------------------------------------------------

TEST_F(HomePlay, AFallEndsExactlyOnItsLineWithOneSoundAtTheFirstBounce) {
    auto cup = item("item_m_cup");
    const int drops = count_plays("home_drop_item");
    drag_to(at(cup), {300, 200});
    int frames = 0;
    int sound_at = 0;
    // The cap keeps a fall that does not end from hanging the test; the frame check would then
    // report 40. The first frame in which the sound count rises is kept, and later frames leave it
    // alone.
    while (falling(cup) && frames < 40) {
        runtime->step();
        ++frames;
        if (!sound_at && count_plays("home_drop_item") > drops) sound_at = frames;
    }
    EXPECT_EQ(frames, 19) << "the release frame drew none of the twenty";
    // Half the cup's height is 35, so its centre comes to rest at 615.
    EXPECT_DOUBLE_EQ(cup->view->y + 35, 650);
    EXPECT_EQ(count_plays("home_drop_item"), drops + 1);
    EXPECT_GT(sound_at, 0);
}

TEST_F(HomePlay, BelowItsLineAnItemJumpsUpAndSoundsAtOnce) {
    auto cup = item("item_m_cup");
    const int drops = count_plays("home_drop_item");
    // With its centre at 760 the cup's lower edge is at 795, past both the floor at 650 and the
    // last line at 768. It therefore moves up, ending with its centre at 733.
    drag_to(at(cup), {300, 760});  // below the floor line at the screen's bottom
    runtime->step();
    // One step is enough here, whereas a fall from above sounds at its first bounce.
    EXPECT_EQ(count_plays("home_drop_item"), drops + 1);
    runtime->frames(20);
    EXPECT_DOUBLE_EQ(cup->view->y + 35, 768);
}

TEST_F(HomePlay, TheBalloonRisesToTheCeilingInAHundredFramesSilently) {
    auto balloon = item("item_b_ballon");
    const int drops = count_plays("home_drop_item");
    drag_to(at(balloon), {300, 400});
    // Brackets the end of the rise: still moving after 98 frames, done after 100. Ordinary falls
    // take about a fifth of that.
    runtime->frames(98);
    EXPECT_TRUE(falling(balloon));
    runtime->frames(2);
    EXPECT_FALSE(falling(balloon));
    // The ceiling line applies to the balloon's centre, unlike the floor, which is compared with
    // an item's lower edge.
    EXPECT_DOUBLE_EQ(balloon->view->y, 100);
    EXPECT_EQ(count_plays("home_drop_item"), drops);
}

// --- The backpack's zones ------------------------------------------------------------------------

struct ZoneCase {
    const char* name;
    int w, h;
};

// Derives from the plain fixture because the window size has to be set before the room is entered.
class HomeZones : public HomeTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(HomeZones, ZonesAreCountedFromTheContentsRightEdge) {
    window_width = GetParam().w;
    window_height = GetParam().h;
    enter_home();
    // The vertical zone limits shift with the offset of the content, so the same distances from
    // the top hold in each window.
    const double T = getYOffset();
    // Opposite corners of the closed zone, 866 to 1136 across and 20 to 190 down, both counted as
    // inside. The three checks after them step just one unit over an edge.
    EXPECT_TRUE(home::in_closed_zone(866, T + 20));
    EXPECT_TRUE(home::in_closed_zone(1136, T + 190));
    EXPECT_FALSE(home::in_closed_zone(865, T + 100));
    EXPECT_FALSE(home::in_closed_zone(1000, T + 191));
    EXPECT_FALSE(home::in_closed_zone(1000, T + 19));
    EXPECT_TRUE(home::in_open_zone(536, T + 520));
    EXPECT_FALSE(home::in_open_zone(535, T + 300));
    EXPECT_FALSE(home::in_open_zone(800, T + 521));
    // A touch that begins in the closed zone opens the backpack and takes nothing.
    rest(8000);
    // The first hint opens the backpack too, so the taps come after it is over.
    runtime->tap(1000, T + 100);
    EXPECT_TRUE(level().bag_opened());
    // Inside the open zone but outside the closed one, being left of 866 and lower than 190. A tap
    // there shuts the open backpack.
    runtime->tap(600, T + 400);
    EXPECT_FALSE(level().bag_opened());
    EXPECT_TRUE(shown_named("bag")) << "the bag has faded in";
}

// The first window has the size of the content, the second is narrower, and the third has a
// vertical offset that is not zero.
INSTANTIATE_TEST_SUITE_P(Windows, HomeZones,
                         ::testing::Values(ZoneCase{"wide", 1136, 768}, ZoneCase{"four_by_three", 1024, 768},
                                           ZoneCase{"phone", 2436, 1125}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The hold over an arrow ----------------------------------------------------------------------

TEST_F(HomePlay, AnItemHeldOverTheRightArrowForASecondIsCarriedAlong) {
    auto cup = item("item_m_cup");
    const engine::Point arrow = centre(*shown_named("arrow_right"));
    press(at(cup).x, at(cup).y);
    move(arrow.x, arrow.y, 100);
    rest(900);
    // Leaving the arrow after 900 ms must throw away the time held so far. If it were kept, the
    // next 900 ms would add up to more than a second and start the glide too early.
    move(600, 500, 100);
    rest(500);
    EXPECT_EQ(level().vp().offset_x, 0) << "held too short";
    move(arrow.x, arrow.y, 100);
    rest(900);
    EXPECT_FALSE(level().vp().move_total);
    rest(150);
    EXPECT_TRUE(level().vp().move_total) << "the glide has begun";
    // While the room glides, the item hangs in the group that does not scroll, so it stays under
    // the finger.
    EXPECT_EQ(cup->view->parent(), level().hud_group());
    rest(1000);
    EXPECT_EQ(level().vp().offset_x, 1022);
    EXPECT_EQ(cup->view->parent(), level().hud_group()) << "under the finger again";
    lift();
    // The release puts the item back into the room and adds the scroll to its x, so that it stays
    // where the finger left it.
    EXPECT_NEAR(cup->view->x, arrow.x + 1022, 1e-6) << "let go in room units";
}

// --- The hero ------------------------------------------------------------------------------------

TEST_F(HomePlay, TheHeroWaitsTenSecondsAndWalksToSomethingStillToDo) {
    // The fixture has already waited eight seconds, which would count towards the hero's ten, so
    // the room is entered afresh.
    shutdown();
    enter_home();
    const auto& walk = *level().table().zef_walk;
    EXPECT_DOUBLE_EQ(level().hero_group()->x, walk.min_x + 200);
    EXPECT_GT(level().hero_group()->xScale, 0) << "left of the middle he faces right";
    rest(9900);
    EXPECT_FALSE(level().hero_target());
    // The start of the walk is waited for with a limit and not at an exact frame; the check before
    // it only proves that he does not set out too early.
    ASSERT_TRUE(run_until([&] { return bool(level().hero_target()); }, 12000));
    const double x = level().hero_group()->x;
    runtime->step();
    // The direction depends on the target he picked, so only the length of one step, 6 units, is
    // compared.
    EXPECT_DOUBLE_EQ(std::abs(level().hero_group()->x - x), 6);
    EXPECT_EQ(level().hero_animation(), "walk");
    ASSERT_TRUE(run_until([&] { return !level().hero_target(); }, 20000));
    EXPECT_EQ(level().hero_animation(), "idle_alarm");
}

TEST_F(HomePlay, TheHeroAgreesToWantedItemsAndRefusesOthers) {
    const engine::Point hero = centre(*level().hero_group());
    auto cup = item("item_m_cup");
    press(at(cup).x, at(cup).y);
    move(hero.x, hero.y);
    EXPECT_EQ(level().hero_animation(), "idle_no");
    EXPECT_EQ(count_plays("zef_no"), 1);
    // Still over the hero, so a second move there must not start the refusal and its sound again.
    move(hero.x + 5, hero.y);
    EXPECT_EQ(count_plays("zef_no"), 1) << "not restarted while it plays";
    lift();
    auto duck = item("item_s_duck");
    press(at(duck).x, at(duck).y);
    move(hero.x, hero.y);
    EXPECT_EQ(level().hero_animation(), "idle_yes");
    EXPECT_EQ(count_plays("zef_yes"), 1);
    // Ends the touch, so that the test does not leave the duck held.
    lift();
}

// --- Doors and the cabinet -----------------------------------------------------------------------

TEST_F(HomePlay, ASwipeOfMoreThan120SwitchesADoorOnceWithItsSound) {
    const engine::Point door = centre(*shown_named("door"));
    // Exactly 120 is not enough: the door stays shut, and the hand shows the swipe. One unit more
    // switches it.
    drag_to(door, {door.x + 120, door.y});
    EXPECT_TRUE(level().table().layer("closed_door")->isVisible);
    EXPECT_EQ(level().hand_step(), "05_slide_r") << "the swipe hint";
    drag_to(door, {door.x + 121, door.y});
    EXPECT_FALSE(level().table().layer("closed_door")->isVisible);
    EXPECT_TRUE(level().table().layer("open_door")->isVisible);
    EXPECT_EQ(count_plays("home_door_open"), 1);
    // More than twice the needed distance in one touch, yet the door switches just once; a second
    // switch would leave it open again.
    drag_to(door, {door.x - 300, door.y});
    EXPECT_TRUE(level().table().layer("closed_door")->isVisible);
    EXPECT_EQ(count_plays("home_door_close"), 1);
}

TEST_F(HomePlay, TheCabinetOpensOnlyOnceItsHandleIsFixed) {
    level().scroll_screen("right");
    runtime->frames(31);
    const engine::Point cabinet = centre(*shown_named("cabinet"));
    // A swipe of 160 would be long enough, but without the handle the cabinet stays shut. The
    // swipe brings no bubble either; the tap that follows does.
    drag_to({cabinet.x - 60, cabinet.y + 80}, {cabinet.x + 100, cabinet.y + 80});
    EXPECT_TRUE(level().table().layer("closed_cabinet")->isVisible);
    EXPECT_FALSE(any_named("hint_bubble_group"));
    runtime->tap(cabinet.x - 60, cabinet.y + 80);
    ASSERT_TRUE(any_named("hint_bubble_group"));
    // The bubble is made invisible and fades in, so finding it by name is not enough to know that
    // it can be seen.
    EXPECT_DOUBLE_EQ(any_named("hint_bubble_group")->alpha(), 0);
    rest(300);
    EXPECT_DOUBLE_EQ(any_named("hint_bubble_group")->alpha(), 1);
    runtime->tap(cabinet.x - 60, cabinet.y + 80);
    int bubbles = 0;
    // Counts the bubbles among the room's children, since a search by name would find one even if
    // the second tap had added another.
    for (const auto& c : level().room_group()->children()) bubbles += c->name == "hint_bubble_group";
    EXPECT_EQ(bubbles, 1);
    // The handle, carried over from the first screen, goes on.
    level().scroll_screen("left");
    runtime->frames(31);
    auto handle = item("item_s_ruchka");
    // Room units, set directly to spare the long carry. After the scroll the handle appears at
    // 1590 - 1022 = 568 on the screen.
    handle->view->x = 1590;  // laid beside its place
    handle->view->y = 600;
    level().scroll_screen("right");
    runtime->frames(31);
    auto spot = place("static_item_s_cabinet_ruchka_on");
    // The target is a screen position, so the scroll of 1022 is taken off the place's room
    // position.
    drag_to(at(handle), {spot->view->x - 1022, spot->view->y});
    EXPECT_TRUE(spot->view->isVisible);
    EXPECT_FALSE(any_named("hint_bubble_group"));
    EXPECT_EQ(level().hand_step(), "05_slide_r");
    // The hand that shows the swipe now points at the handle's place, in the same units as the
    // place itself.
    EXPECT_DOUBLE_EQ(any_named("hand")->x, spot->view->x);
    // The same swipe that failed at the start, which shows that the fixed handle makes the
    // difference.
    drag_to({cabinet.x - 60, cabinet.y + 80}, {cabinet.x + 100, cabinet.y + 80});
    EXPECT_FALSE(level().table().layer("closed_cabinet")->isVisible);
    EXPECT_TRUE(level().table().layer("open_cabinet")->isVisible);
}

// --- The first hint ------------------------------------------------------------------------------

TEST_F(HomeTest, TheFirstHintShowsTheBackpackOpeningAndClosing) {
    // The play fixture would wait until the hint is over, so the room is entered here without that
    // wait.
    enter_home();
    // The scene began kFade + 100 ms ago; the hand waits for its first second.
    EXPECT_EQ(level().hand_step(), "01_alarm");
    ASSERT_TRUE(run_until([&] { return level().hand_step() == "02_tap_1"; }, 4000));
    const auto* hand = any_named("hand");
    // The middle of the content is 568, 384. The offsets bring the hand to 1018, 134, which is
    // over the shut backpack.
    EXPECT_NEAR(hand->x, 568 + 450, 1e-6);
    EXPECT_NEAR(hand->y, 384 - 250, 1e-6);
    // No touch is made in between: the backpack opens and shuts as part of the hint. The steps are
    // awaited in order, each with its own limit.
    ASSERT_TRUE(run_until([&] { return level().bag_opened(); }, 2000));
    ASSERT_TRUE(run_until([&] { return !level().bag_opened(); }, 3000));
    ASSERT_TRUE(run_until([&] { return level().hand_step() == "03_que"; }, 3000));
    EXPECT_NEAR(hand->x, 568, 1e-6);
    ASSERT_TRUE(run_until([&] { return !hand->isVisible; }, 3000));
}

}  // namespace
}  // namespace zef::testing

namespace zef::testing {
namespace {

// --- The arrow hint ------------------------------------------------------------------------------

TEST_F(HomeTest, TheArrowHintComesAtFifteenSecondsUnlessThePlayerHasScrolled) {
    enter_home();
    // The entry has already used up the fade and 100 ms, so this wait ends 14 seconds into the
    // scene. The next one crosses the fifteenth second.
    rest(14000 - kFade - 100);  // the scene was made when the fade began
    EXPECT_FALSE(any_named("arrow_hand"));
    rest(1100);
    const auto* hand = any_named("arrow_hand");
    ASSERT_NE(hand, nullptr);
    const engine::Point arrow = centre(*shown_named("arrow_right"));
    EXPECT_NEAR(hand->x, arrow.x, 1e-6);
    EXPECT_NEAR(hand->y, arrow.y, 1e-6);
    tap("arrow_right");
    rest(3000);
    // The hand still exists after the scroll and is only faded out, so its alpha is checked and
    // not its absence.
    EXPECT_DOUBLE_EQ(any_named("arrow_hand")->alpha(), 0) << "it fades after the scroll";

    shutdown();
    enter_home();
    // Scrolling before the fifteenth second must keep the hand from being made at all, so here its
    // absence is what counts.
    tap("arrow_right");
    rest(16000);
    EXPECT_FALSE(any_named("arrow_hand")) << "never after an earlier scroll";
}

// --- Playing again -------------------------------------------------------------------------------

TEST_F(HomeTest, RepeatFromThePanelBuildsAFreshRoomThatPoursAgain) {
    // With the level completed, the variant and the list may be any of the six pairs, so the test
    // goes by the list and not by fixed names.
    enter_home(settings_with_completed({"home01"}));
    level().scroll_screen("right");
    runtime->frames(31);
    // Win at once: pack the list from wherever it lies, the cabinet opened by hand.
    const_cast<engine::Group*>(level().table().layer("open_cabinet"))->isVisible = true;
    for (const auto& name : packing_list()) {
        for (const auto& d : level().table().draggable_data) {
            if (d->name != name) continue;
            // Brings each item onto the visible screen, wherever it lay. With a scroll of 1022 the
            // room x is 1522, which shows at 500, clear of the closed zone.
            d->view->x = level().vp().offset_x + 500;
            d->view->y = 400;
            drag_to(centre(*d->view), closed_zone());
            // Long enough for the backpack to shut before the next item is carried to it.
            rest(1000);
        }
    }
    ASSERT_TRUE(level().locked());
    rest(4000);
    ASSERT_TRUE(is_shown("congrat_b_reset"));
    tap("congrat_b_reset");
    rest(3000);
    ASSERT_EQ(scene(), "home01");
    EXPECT_FALSE(level().locked());
    EXPECT_EQ(stars(), 0);
    // The same counts as for a single room. Emitters or kill fields left over from the first play
    // would raise them.
    EXPECT_EQ(gb().particles->emitterCount(), 2) << "the can's and the teapot's, made anew";
    EXPECT_EQ(gb().particles->killFieldCount(), 3);
    // In the locked room this key did not lead out, so reaching the map also shows that the new
    // room is unlocked.
    runtime->key("back");
    rest(kFade + 200);
    EXPECT_EQ(scene(), "map");
}

}  // namespace
}  // namespace zef::testing

namespace zef::testing {
namespace {

// --- Broken data ---------------------------------------------------------------------------------

class HomeBroken : public HomeTest {
protected:
    // Enters the regular room first and then changes to a second scene built from the altered
    // settings, so the broken room goes through the ordinary scene change. The factory holds its
    // own copy of the settings.
    void enter_with(home::home_level_config config) {
        enter_home();
        runtime->scenes().registerScene("broken_home", [config] { return std::make_unique<home::home_level>(config); });
        runtime->scenes().gotoScene("broken_home");
        runtime->wait(kFade + 100);
    }
};

TEST_F(HomeBroken, WithoutTheBackpacksExportTheListStandsInItsPlaceAndStillPacks) {
    // Created before the entry, as the message is written while the room is being built.
    LogLines log;
    home::home_level_config config = home::home01_config();
    config.backpack_export = "res/home/no_such_bag.json";
    enter_with(config);
    EXPECT_TRUE(log.contains("no_such_bag.json cannot be read"));
    const auto* list = any_named("bag_items");
    ASSERT_NE(list, nullptr);
    // The list must hang in the group that does not scroll, or it would leave its corner when the
    // room glides.
    EXPECT_EQ(list->parent(), level().hud_group());
    EXPECT_TRUE(home::in_closed_zone(centre(*list).x, centre(*list).y));
    // Without the backpack's export the closed zone still takes items, so a usual drag after the
    // hint has to pay its star.
    rest(8000);
    auto* duck = any_named("item_s_duck");
    drag_to(centre(*duck), closed_zone());
    EXPECT_EQ(stars(), 1);
}

TEST_F(HomeBroken, WithoutItsLayoutTheRoomOpensEmptyWithItsButtons) {
    LogLines log;
    home::home_level_config config = home::home01_config();
    config.layout_module = "res.home.no_such_room";
    enter_with(config);
    EXPECT_TRUE(log.contains("res.home.no_such_room cannot be read"));
    EXPECT_TRUE(level().table().draggable_data.empty());
    // The buttons do not come from the layout, so the player can still leave a room that has
    // nothing in it.
    EXPECT_TRUE(shown_named("button_back"));
    tap("button_back");
    rest(kFade + 200);
    EXPECT_EQ(scene(), "map");
}

}  // namespace
}  // namespace zef::testing

namespace zef::testing {
namespace {

TEST_F(HomeTest, OnThreeScreensHoldingOnCarriesAnItemTwoScreens) {
    // The narrower window cuts the room into three screens of 511 each and has to be set before
    // the entry.
    window_width = 1024;
    enter_home();
    rest(8000);
    const auto* cup = any_named("item_m_cup");
    const engine::Point arrow = centre(*shown_named("arrow_right"));
    press(centre(*cup).x, centre(*cup).y);
    move(arrow.x, arrow.y, 200);
    // Covers the second of holding and the glide after it. The finger then stays still, and
    // holding on starts the next glide without a new move onto the arrow.
    rest(2100);
    EXPECT_EQ(level().vp().screen, 1);
    rest(2100);
    EXPECT_EQ(level().vp().screen, 2);
    // Two screens of 511 give 1022, the same end of the room that a wider window reaches in one.
    EXPECT_EQ(level().vp().offset_x, 1022);
    lift();
    EXPECT_NEAR(any_named("item_m_cup")->x, arrow.x + 1022, 1e-6);
}

}  // namespace
}  // namespace zef::testing

namespace zef::testing {
namespace {

TEST_F(HomeTest, AnItemTakenMidBounceFallsSilentlyNextTime) {
    enter_home();
    rest(8000);
    const auto* cup = any_named("item_m_cup");
    drag_to(centre(*cup), {300, 150});
    // Read after the release, and the wait that follows ends at the first bounce, when the sound
    // plays. Two more frames leave the cup still bouncing.
    const int before = count_plays("home_drop_item");
    ASSERT_TRUE(run_until([&] { return count_plays("home_drop_item") > before; }, 1000));
    runtime->frames(2);
    // The cup is taken before its fall has ended, so the mark that the sound has played is not
    // cleared. The fall that follows is silent, and because it runs to its end, the one after it
    // sounds again.
    drag_to(centre(*cup), {300, 150});  // taken during the bounce
    runtime->frames(25);
    EXPECT_EQ(count_plays("home_drop_item"), before + 1) << "the cut fall's sound mark stays set";
    drag_to(centre(*cup), {300, 150});
    runtime->frames(25);
    EXPECT_EQ(count_plays("home_drop_item"), before + 2) << "a whole fall clears it";
}

}  // namespace
}  // namespace zef::testing
