// The world view beside walking: the hero's play button and the level plates it opens (stars row,
// play and help), closing them, the world view's back button, the shop button with the star
// counter, and the shop hint's timeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "menus/map_hero_fixture.h"

namespace zef {
namespace {

using nlohmann::json;

// Boots the game on the map screen from a settings JSON, drives it with taps, presses, keys and
// waits, then reads the drawn groups, played sounds, settings and current scene to judge the
// outcome. The free helpers turn a group into a list of frame names, so that a plate's contents
// can be compared with the title tables on disk. The fixture puts the hero at ants01's marker, and
// the opening, closing and back tests go on from there. A test that boots more than once calls
// shutdown() in between. The two constants are the middle that plates, hand and counter are
// measured from; 568 is half of the content width 1136.
constexpr double kCentreX = 568, kCentreY = 384;

// The frame names under an object, in drawing order.
void frames_under(const engine::DisplayObject& o, std::vector<std::string>& out) {
    // A group adds only what its children add, so a frame name set on the group itself is not
    // reported.
    if (o.isGroup()) {
        for (const auto& child : static_cast<const engine::Group&>(o).children()) frames_under(*child, out);
        return;
    }
    // Objects without properties or without a frame name are passed over, so the list can be
    // shorter than the number of objects drawn.
    if (const auto* p = o.propsIfAny(); p && p->contains("frame_name")) out.push_back((*p)["frame_name"]);
}

std::vector<std::string> frames_under(const engine::DisplayObject& o) {
    std::vector<std::string> out;
    frames_under(o, out);
    return out;
}

// Looks at direct children only and returns the first match, or null. The group keeps ownership,
// so the pointer must not be held over a rebuild of the plates.
const engine::DisplayObject* child_named(const engine::Group& group, const std::string& name) {
    for (const auto& child : group.children())
        if (child->name == name) return child.get();
    return nullptr;
}

// Takes its own copy, so the caller's list keeps its order. Duplicates stay, so comparing two
// sorted lists also catches a piece drawn twice.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The piece names of the built title table of plate n in a language, sorted.
std::vector<std::string> title_pieces(int n, const std::string& lang) {
    // n is the plate number, not the level's position in the chain: plate 2 in English reads
    // title_2_en.json.
    const auto file = std::filesystem::path(ZEF_TEST_RES_DIR) / "res/help" /
                      ("title_" + std::to_string(n) + "_" + lang + ".json");
    std::vector<std::string> names;
    const json table = json::parse(testing::read_file(file));
    // The keys of the table are the piece names; the values are not needed here.
    for (const auto& item : table.items()) names.push_back(item.key());
    return sorted(names);
}

// Uses the content bounds, so the result can be compared with the hand's position even though the
// button's own origin may lie elsewhere.
engine::Point centre_of(const engine::DisplayObject& o) {
    const engine::Bounds b = o.contentBounds();
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

class MapPlates : public testing::MapWorldTest {
protected:
    // The world view with the hero standing at ants01's open marker (850, 1150), his play button
    // out.
    void boot_at_ants(json s = testing::settings_with_completed({"home01"})) {
        // Overwrites any place already in the settings passed in, while the other entries, such as
        // stars or language, are kept.
        s["zef_map_coords"] = {{"x", 850}, {"y", 1150}, {"xScale", 1}};
        // The 1500 ms leave time for play_in to run out, after which the play button is shown and
        // can be tapped.
        boot_world(s, 1500);
        ASSERT_TRUE(is_shown("zef_play"));
    }
    // Looks the plate up anew on each call, so it stays right after a language change has rebuilt
    // the plates. An unknown id throws instead of giving an empty plate.
    const map_plate& plate(const std::string& id) { return the_map().plates().levels.at(id); }
    const map_plate& title_plate() { return the_map().plates().title_plate; }
    // The title plate is shared by the levels and has its own flag, so it is checked along with
    // each level's plate.
    bool any_plate_up() {
        bool up = title_plate().showUp;
        for (const auto& [id, p] : the_map().plates().levels) up = up || p.showUp;
        return up;
    }
    void open_ants_plate() {
        tap("zef_play");
        // The fade takes seven frames at 0.15 each; the eighth covers the case where the frame of
        // the press did not fade yet.
        runtime->frames(8);
        ASSERT_DOUBLE_EQ(plate("ants01").group->alpha(), 1.0);
    }
    // Replaces a scene by a probe that records its entries.
    void probe(const std::string& id, testing::SceneVisits& visits) {
        // The factory holds visits by reference, so visits must outlive each entry to the scene.
        // Call this after booting, as the scene is registered with the running game.
        runtime->scenes().registerScene(id, [&visits] { return std::make_unique<testing::probe_level>(visits, "map"); });
    }
};

// --- Opening and the plate's buttons -------------------------------------------------------------

TEST_F(MapPlates, ThePlayButtonAtAnOpenMarkerOpensItsPlateInSevenFrames) {
    boot_at_ants();
    // Plays are counted from the boot on, so the test compares with the count before the tap and
    // not with 1.
    const int clicks = count_plays("button_green_click");
    tap("zef_play");
    EXPECT_EQ(count_plays("button_green_click"), clicks + 1);
    EXPECT_TRUE(title_plate().showUp);
    EXPECT_TRUE(plate("ants01").showUp);
    EXPECT_FALSE(plate("home01").showUp);
    EXPECT_TRUE(the_map().world_lock());
    EXPECT_EQ(the_map().hero().name, "play_out");
    EXPECT_EQ(action(), "play_out");

    // The frame of the press faded in once already, or not yet.
    const double first = plate("ants01").group->alpha();
    // Either start gives the same total: from 0.15 one frame is already counted and six more
    // follow, from 0 all seven are stepped. Six frames reach 0.9, and the seventh would pass 1 and
    // is held there.
    ASSERT_TRUE(first == 0.0 || std::abs(first - 0.15) < 1e-9) << first;
    int frames = first > 0 ? 1 : 0;
    // The limit of 20 ends the loop if the fade never completes, and the count below then fails.
    while (plate("ants01").group->alpha() < 1.0 && frames < 20) {
        EXPECT_DOUBLE_EQ(title_plate().group->alpha(), plate("ants01").group->alpha());
        runtime->step();
        ++frames;
    }
    EXPECT_EQ(frames, 7);
    EXPECT_DOUBLE_EQ(plate("home01").group->alpha(), 0.0);
    EXPECT_TRUE(is_shown("title_p_2")) << "ants01's picture is plate 2";
    EXPECT_TRUE(is_shown("title_plate"));

    // A touch on the plate neither closes it nor walks him.
    press(kCentreX, kCentreY);
    release(kCentreX, kCentreY);
    EXPECT_TRUE(title_plate().showUp);
    EXPECT_FALSE(the_map().hero().move_to.flag);
    // Long enough for play_out to finish, so the action read next is the one that follows it.
    runtime->wait(2000);
    EXPECT_EQ(action(), "idle_1") << "after play_out he stands";
}

TEST_F(MapPlates, PlayLeadsToTheCutSceneAndHelpToTheHelpPageOfTheLevel) {
    struct {
        const char* button;
        const char* scene;
        const char* param;
    } cases[] = {{"button_play_green_small", "kadr", "level"}, {"button_quest", "help", "fromlevel"}};
    // Each button leaves the map, so each case gets a game of its own. The two scenes receive the
    // level under different parameter names, level and fromlevel.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        boot_at_ants();
        testing::SceneVisits visits;
        probe(c.scene, visits);
        // Before the first opening the plate's buttons do nothing.
        the_map().plates().play->onRelease(nullptr);
        the_map().plates().help->onRelease(nullptr);
        // A scene change started by either call would be complete by now, so still being on the
        // map shows that none began.
        runtime->wait(kFade + 100);
        EXPECT_EQ(scene(), "map");

        open_ants_plate();
        const int clicks = count_plays("button_green_click");
        tap(c.button);
        EXPECT_EQ(count_plays("button_green_click"), clicks + 1);
        runtime->wait(kFade + 100);
        EXPECT_EQ(scene(), c.scene);
        ASSERT_EQ(visits.creates(), 1);
        EXPECT_EQ(visits.params[0], (json{{c.param, "ants01"}}));
        // Ends the game while visits still exists, since the registered scene refers to it.
        shutdown();
    }
}

TEST_F(MapPlates, TheStarsRowShowsTheStarsWonAndTheMostOnlyOnceOneIsWon) {
    json s = testing::settings_with_completed({"home01"});
    // Levels are addressed by position in the settings; only the stars won are changed, and the 7
    // expected below comes from the game's own data.
    s["levels"][1]["collected_stars"] = 3;  // ants01, of 7
    // The plates are built with the map, so their contents can be read without going to the world
    // or opening one.
    boot_map(s);
    const auto* row = child_named(*plate("ants01").group, "plate_stars");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible);
    EXPECT_EQ(frames_under(*row), (std::vector<std::string>{"plate_star", "3", "slash", "7"}));
    // The row sits 170 below the centre, its middle 20 right of it.
    const engine::Bounds b = row->localBounds();
    // Half the width is taken off because x is the row's left edge. With a width of 200, x would
    // be 568 - 100 + 20 = 488 and the middle 588.
    EXPECT_DOUBLE_EQ(row->x, kCentreX - b.width() / 2 + 20);
    EXPECT_DOUBLE_EQ(row->y, kCentreY - b.height() / 2 + 170);
    // Home has none.
    const auto* none = child_named(*plate("home01").group, "plate_stars");
    // The row is built even with no stars and is merely hidden, so a missing row is an error and
    // not another way of showing none.
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->isVisible);
    // Every level has its plate: picture, title pieces.
    EXPECT_EQ(the_map().plates().levels.size(), 16u);
    // Levels can share a plate: lab06 has number 6, and lab05 below is checked against title 6
    // too.
    EXPECT_EQ(plate_number(*record().GD, "lab06"), 6);
    EXPECT_EQ(plate_number(*record().GD, "kran01"), 10);
    const auto* words = child_named(*plate("lab05").group, "plate_words");
    ASSERT_NE(words, nullptr);
    // Both sides are sorted because the pieces are drawn in layout order, while the table gives
    // them by key.
    EXPECT_EQ(sorted(frames_under(*words)), title_pieces(6, "en"));
}

TEST_F(MapPlates, TheCloseButtonPutsThePlatesAwayAndHeTakesHisButtonOutAgain) {
    boot_at_ants();
    open_ants_plate();
    const int clicks = count_plays("button_red_click");
    tap("button_close");
    EXPECT_EQ(count_plays("button_red_click"), clicks + 1);
    EXPECT_FALSE(any_plate_up());
    EXPECT_FALSE(the_map().world_lock());
    // He still stands at the open marker, so closing takes him from play_out back to play_in and
    // not to idle.
    EXPECT_EQ(the_map().hero().name, "play_in");
    EXPECT_EQ(action(), "play_in");
    // The flags drop at once but the groups fade, so alpha is read only after the seven frames a
    // full fade needs.
    runtime->frames(7);
    EXPECT_DOUBLE_EQ(plate("ants01").group->alpha(), 0.0);
    EXPECT_DOUBLE_EQ(title_plate().group->alpha(), 0.0);
}

TEST_F(MapPlates, ATouchOutsideThePlateCloseItAndWalksAtOnce) {
    boot_at_ants();
    open_ants_plate();
    const int clicks = count_plays("button_red_click");
    // The finger stays down until the end of the test: this one press must both close the plate
    // and start the walk.
    press(60, 700);  // on the world, below and left of the plate
    EXPECT_FALSE(any_plate_up());
    EXPECT_FALSE(the_map().world_lock());
    EXPECT_TRUE(the_map().hero().move_to.flag);
    EXPECT_EQ(the_map().hero().name, "run");
    EXPECT_EQ(count_plays("button_red_click"), clicks) << "no click";
    const double x = hero().x;
    runtime->frames(3);
    // The finger is to the left of him on the screen, so three frames of walking must lower his x.
    EXPECT_LT(hero().x, x);
    release(60, 700);
}

// --- The world view's back button ----------------------------------------------------------------

class MapPlatesBack : public MapPlates, public ::testing::WithParamInterface<bool> {};

// The parameter picks the way back: true presses the key, false taps the button on the screen.
// Both must act even while a plate is open.
TEST_P(MapPlatesBack, ScrollsToTheTitleOnceWithThePlatesAwayAndTheHeroStill) {
    const bool by_key = GetParam();
    boot_at_ants();
    open_ants_plate();
    auto back = [&] {
        if (by_key) runtime->key("back");
        else tap("map_back");
    };
    back();
    back();  // ignored while the strip scrolls
    // The second call comes before any waiting, so one scroll sound proves that it started
    // nothing.
    EXPECT_EQ(count_plays("logo_scroll_up"), 1);
    EXPECT_FALSE(any_plate_up());
    // Unlike the close button, going back keeps the world locked although the plates are put away.
    EXPECT_TRUE(the_map().world_lock());
    runtime->wait(3100);
    EXPECT_DOUBLE_EQ(the_map().title_group()->y, 0.0);
    EXPECT_DOUBLE_EQ(plate("ants01").group->alpha(), 0.0);
}

TEST_P(MapPlatesBack, StopsHisWalking) {
    boot_world(testing::settings_with_completed({"home01"}));
    // This touch is released only in the last line, so the walk has to end while the finger is
    // still down.
    press(1100, 600);
    runtime->frames(3);
    ASSERT_EQ(action(), "run");
    if (GetParam()) runtime->key("back");
    else tap("map_back");
    EXPECT_FALSE(the_map().hero().move_to.flag);
    EXPECT_EQ(the_map().hero().name, "back");
    // He was not at an open marker when he set off, and stopping gives the plain standing action.
    EXPECT_EQ(action(), "idle_1");
    const double x = hero().x;
    runtime->frames(5);
    EXPECT_DOUBLE_EQ(hero().x, x);
    release(1100, 600);
}

INSTANTIATE_TEST_SUITE_P(Back, MapPlatesBack, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "key" : "button"; });

// --- The shop, the counter and the hint ----------------------------------------------------------

TEST_F(MapPlates, TheShopButtonAndCounterComeWithLab01) {
    boot_world(testing::settings_with_completed({"home01", "ants01"}));
    // Before lab01 the button exists but is hidden, whereas the counter and the hand are not made
    // at all; hence the different checks.
    ASSERT_NE(the_map().shop_button(), nullptr);
    EXPECT_FALSE(is_shown("button_shop"));
    EXPECT_EQ(the_map().star_counter(), nullptr);
    EXPECT_EQ(the_map().hand(), nullptr);
    shutdown();

    json s = testing::settings_with_completed({"home01", "ants01", "lab01"});
    // More than three digits can show: the counter stops at 999, so 1234 is drawn as three nines.
    s["total_stars"] = 1234;
    boot_world(s);
    EXPECT_TRUE(is_shown("button_shop"));
    const engine::Bounds shop = the_map().shop_button()->contentBounds();
    EXPECT_DOUBLE_EQ(shop.xMax, 1136 - 10);
    EXPECT_DOUBLE_EQ(shop.yMin, 10);
    engine::Group* counter = the_map().star_counter();
    ASSERT_NE(counter, nullptr);
    EXPECT_DOUBLE_EQ(counter->alpha(), 1.0);
    EXPECT_EQ(frames_under(*counter), (std::vector<std::string>{"9", "9", "9", "plate_star"}));
    // The digits are child 0 and the star child 1, although the star stands to their left: its
    // right edge is at 568 - 10 = 558.
    const engine::Bounds digits = counter->child(0)->contentBounds();
    const engine::Bounds star = counter->child(1)->contentBounds();
    EXPECT_DOUBLE_EQ(digits.xMin, kCentreX);
    EXPECT_DOUBLE_EQ((digits.yMin + digits.yMax) / 2, 40);
    EXPECT_DOUBLE_EQ(star.xMax, digits.xMin - 10);
    EXPECT_DOUBLE_EQ((star.yMin + star.yMax) / 2, (digits.yMin + digits.yMax) / 2);

    testing::SceneVisits visits;
    probe("shop", visits);
    tap("button_shop");
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "shop");
    EXPECT_EQ(visits.creates(), 1);
}

TEST_F(MapPlates, TheHintRunsItsStepsWhenASkinIsAffordable) {
    json s = testing::settings_with_completed({"home01", "ants01", "lab01"});
    s["total_stars"] = 10;  // the school skin's price
    boot_map(s);
    runtime->scenes().gotoScene("kadr", {{"level", "home01"}});
    runtime->wait(kFade + 100);
    // Coming from another scene leads straight to the world, so the hint starts here and t0 can be
    // taken at its very beginning.
    runtime->scenes().gotoScene("map", {{"fromlevel", "kadr"}});
    const double t0 = runtime->now();
    ASSERT_NE(the_map().hand(), nullptr);
    const hint_hand& hand = *the_map().hand();
    const engine::Point shop = centre_of(*the_map().shop_button());
    // Turns a time on the hint's own clock into the wait still left, so small overruns do not add
    // up. Going from 500 to 1500 waits about 1000 ms. The times must rise from call to call.
    auto at_time = [&](double ms) { runtime->wait(t0 + ms - runtime->now()); };

    at_time(500);
    EXPECT_EQ(hand.name, "01_alarm");
    EXPECT_TRUE(hand.animation.params->stopped) << "frozen for a second";
    EXPECT_DOUBLE_EQ(hand.group->x, kCentreX);
    EXPECT_DOUBLE_EQ(hand.group->y, kCentreY);
    at_time(1500);
    EXPECT_FALSE(hand.animation.params->stopped);
    EXPECT_EQ(std::string(hand.animation.state->currentName(0)), "01_alarm");
    // One second frozen plus 1.2 s of alarm ends at 2200, so at 2700 the hand must be strictly
    // between the centre and the button.
    at_time(2700);  // the alarm (1.2 s) is over: on the way to the shop button
    EXPECT_GT(hand.group->x, kCentreX);
    EXPECT_LT(hand.group->x, shop.x);
    at_time(3500);
    EXPECT_EQ(hand.name, "02_tap_1");
    EXPECT_DOUBLE_EQ(hand.group->x, shop.x);
    EXPECT_DOUBLE_EQ(hand.group->y, shop.y);
    at_time(4400);  // 300 ms after the first tap (0.6 s)
    EXPECT_EQ(hand.name, "02_tap_2");
    // The step name tells the two taps apart, while both play the same animation, 02_tap. Code
    // that asks which step is running must read the name.
    EXPECT_EQ(std::string(hand.animation.state->currentName(0)), "02_tap");
    at_time(5500);  // 300 ms after the second: on the way back
    EXPECT_LT(hand.group->x, shop.x);
    EXPECT_GT(hand.group->x, kCentreX);
    at_time(7000);
    // The hand is back at the centre before it is gone; alpha strictly between 0 and 1 shows the
    // fade under way.
    EXPECT_DOUBLE_EQ(hand.group->x, kCentreX);
    EXPECT_GT(hand.group->alpha(), 0.0);
    EXPECT_LT(hand.group->alpha(), 1.0);
    at_time(8300);
    EXPECT_EQ(hand.name, "");
    EXPECT_DOUBLE_EQ(hand.group->alpha(), 0.0);
}

TEST_F(MapPlates, EveryArrivalAtTheWorldRunsTheHintAgain) {
    json s = testing::settings_with_completed({"home01", "ants01", "lab01"});
    s["total_stars"] = 10;
    // At 1500 ms the first alarm is still playing, so leaving now interrupts a hint that has not
    // finished.
    boot_world(s, 1500);
    const hint_hand* first = the_map().hand();
    ASSERT_NE(first, nullptr);
    // Taken before leaving, because hand() gives the new hand after the return and the old group
    // is compared with it below.
    const engine::GroupPtr first_group = first->group;
    runtime->key("back");  // in the middle of the first hint
    runtime->wait(3100);
    tap("main_play");
    runtime->wait(4300);
    // The lock is lifted only once the world has been reached, so this guards the checks below
    // against running during the scroll.
    ASSERT_FALSE(the_map().world_lock()) << "on the world again";
    const hint_hand* second = the_map().hand();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->group, first_group);
    EXPECT_EQ(second->name, "01_alarm");
    EXPECT_EQ(first_group->parent(), the_map().ui_group()) << "the earlier hand stays";
    EXPECT_DOUBLE_EQ(first_group->alpha(), 0.0);
    EXPECT_EQ(the_map().star_counter()->parent(), the_map().ui_group());
    int counters = 0;
    // Counts by name among the direct children. The old hand's group stays in the layer, but the
    // old counter must not, or two would be drawn over each other.
    for (const auto& child : the_map().ui_group()->children()) counters += child->name == "star_counter" ? 1 : 0;
    EXPECT_EQ(counters, 1) << "the counter is made anew";
}

TEST_F(MapPlates, NoHintWhenEveryUnsoldSkinCostsMoreOrTheShopWasVisited) {
    json s = testing::settings_with_completed({"home01", "ants01", "lab01"});
    // One star short of the cheapest price, 10. The counter is still there, so the missing hand is
    // due to the price and not to lab01.
    s["total_stars"] = 9;
    boot_world(s);
    EXPECT_NE(the_map().star_counter(), nullptr);
    EXPECT_EQ(the_map().hand(), nullptr);
    shutdown();

    // The settings carry over between the boots: 500 stars hold for both cases below, so first the
    // switch alone and then the sold skins alone keep the hint away.
    s["total_stars"] = 500;
    s["show_shop_adv"] = false;
    boot_world(s);
    EXPECT_EQ(the_map().hand(), nullptr);
    shutdown();

    s["show_shop_adv"] = true;
    for (auto& skin : s["shop_skins"]) skin["sold"] = true;
    boot_world(s);
    EXPECT_EQ(the_map().hand(), nullptr);
}

TEST_F(MapPlates, AfterALanguageChangeThePlatesShowTheNewTitles) {
    boot_map(testing::settings_with_completed({"home01"}));
    // Finds the group anew each time, since the language change replaces the plates and a pointer
    // from before would belong to the old ones.
    auto words = [&] {
        const auto* group = child_named(*plate("ants01").group, "plate_words");
        return group ? static_cast<const engine::Group*>(group) : nullptr;
    };
    ASSERT_NE(words(), nullptr);
    EXPECT_EQ(sorted(frames_under(*words())), title_pieces(2, "en"));
    tap("main_sett");
    runtime->wait(1100);
    tap("button_lang");  // "en" -> "ru"
    ASSERT_EQ(settings()["lang"], "ru");
    ASSERT_NE(words(), nullptr);
    EXPECT_EQ(sorted(frames_under(*words())), title_pieces(2, "ru"));
    const auto& piece = static_cast<const engine::Image&>(*words()->child(0));
    // The names tell which pieces are drawn, the texture path which language's atlas they are cut
    // from; both have to change.
    EXPECT_NE(piece.texturePath().find("help_ru_atlas"), std::string::npos) << piece.texturePath();
    EXPECT_EQ(the_map().plates().levels.size(), 16u);
    // Sixteen level plates and the shared title plate make 17; a higher count would mean that old
    // plates were left in the group.
    EXPECT_EQ(the_map().plates_group()->numChildren(), 17) << "the old plates are gone";
}

TEST_F(MapPlates, CyclingThroughJapaneseKoreanAndChineseRedrawsThePlatesInEach) {
    boot_map(testing::settings_with_completed({"home01"}));
    tap("main_sett");
    runtime->wait(1100);
    for (const std::string lang : {"ja", "ko", "zh"}) {
        // Goes on from the language reached before. The limit of ten taps makes a language missing
        // from the cycle fail the check below instead of looping forever.
        for (int taps = 0; taps < 10 && settings()["lang"] != lang; ++taps) {
            tap("button_lang");
            runtime->frames(1);
        }
        ASSERT_EQ(settings()["lang"], lang);
        for (const std::string level : {"home01", "ants01", "kran01"}) {
            const auto* words = child_named(*plate(level).group, "plate_words");
            ASSERT_NE(words, nullptr);
            EXPECT_EQ(sorted(frames_under(*words)), title_pieces(plate_number(*record().GD, level), lang)) << level;
            for (const auto& piece : static_cast<const engine::Group&>(*words).children()) {
                const auto& image = static_cast<const engine::Image&>(*piece);
                EXPECT_NE(image.texturePath().find("help_" + lang + "_atlas"), std::string::npos) << image.texturePath();
            }
        }
    }
}

TEST_F(MapPlates, ScreenshotOfTheHomePlateInFrench) {
    json s = testing::settings_with_completed({"home01"});
    s["lang"] = "fr";
    // He need not be exactly on the marker: its point is (430, 1150), and 10 below it still brings
    // out the play button.
    s["zef_map_coords"] = {{"x", 430}, {"y", 1160}, {"xScale", 1}};  // at home's marker
    boot_world(s, 1500);
    ASSERT_TRUE(is_shown("zef_play")) << "he starts at home " << hero().x << " " << hero().y;
    tap("zef_play");
    runtime->frames(8);
    ASSERT_TRUE(plate("home01").showUp);
    const auto shot = std::filesystem::path(ZEF_TEST_BINARY_DIR) / "map_plate_home01_fr.png";
    ASSERT_TRUE(runtime->screenshot(shot.string()));
}

// Each plate's title stands centred above its picture, clear of the plate's top band.
TEST_F(MapPlates, EveryPlateTitleIsCentredBetweenTheBandAndThePicture) {
    for (const std::string lang : {"de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh"}) {
        SCOPED_TRACE(lang);
        json s = testing::settings_with_completed({"home01"});
        // The language is set in the saved settings, so the plates are built in it from the start,
        // without the switch used in the tests above.
        s["lang"] = lang;
        boot_map(s);
        for (const auto& [id, p] : the_map().plates().levels) {
            SCOPED_TRACE(id);
            const auto* words = child_named(*p.group, "plate_words");
            ASSERT_NE(words, nullptr);
            const auto& group = static_cast<const engine::Group&>(*words);
            // An empty group would have no meaningful bounds and no child 0, both of which are
            // used below.
            ASSERT_GT(group.numChildren(), 0);
            // The picture goes by plate number and not by level id: for lab06 the name is
            // title_p_6.
            const std::string picture = "title_p_" + std::to_string(plate_number(*record().GD, id));
            const engine::DisplayObject* image = nullptr;
            for (const auto& child : p.group->children())
                if (const auto* props = child->propsIfAny(); props && props->value("frame_name", "") == picture)
                    image = child.get();
            ASSERT_NE(image, nullptr);
            const engine::Bounds b = words->contentBounds();
            EXPECT_NEAR((b.xMin + b.xMax) / 2, kCentreX, 1.0);
            // y grows downwards, so the title's top may not rise above 214 and its bottom may at
            // most touch the picture's top edge.
            EXPECT_GE(b.yMin, 214.0);
            EXPECT_LE(b.yMax, image->contentBounds().yMin);
            const auto& piece = static_cast<const engine::Image&>(*group.child(0));
            EXPECT_NE(piece.texturePath().find("help_" + lang + "_atlas"), std::string::npos) << piece.texturePath();
        }
        shutdown();
    }
}

}  // namespace
}  // namespace zef
