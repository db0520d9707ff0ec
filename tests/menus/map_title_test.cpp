// The map's title screen and its two ways in: the scroll from the title to the world, the first-play
// jump into the home level's cut-scene, entry with `fromlevel`, and the way back to the title.
#include <gtest/gtest.h>

#include <string>

#include "menus/map_fixture.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::MapTest;

// The tests treat the title and the world as two ends of one tall strip that the map scrolls, and
// check where both stand before, during and after a move. The play button scrolls down and the
// world's back key scrolls up, while entry with `fromlevel` starts at the lower end. A busy or
// locked flag holds off further presses during a scroll, so the tests must let time run before
// they press again. The later tests follow the sky and logo animations along the same moves and
// cover the title's other entries and buttons.
constexpr double kH = 768.0;
// 3.5 * 768 = 2688, the constant distance between the y of the title group and that of the world
// group.
constexpr double kStrip = 3.5 * kH;

// Holds the expected camera offsets and the checks for the two resting states, which the tests
// below share.
class MapTitle : public MapTest {
protected:
    // The camera of the default start point (625, 1156): the point 100 above the hero in the middle.
    static constexpr double kOffsetX = 625.0 - 568.0;
    // The wanted offset is 1056 - 384 = 672, but a world 1350 high on a 768 screen allows at most
    // 582, so the result is 582. Without that limit the view would reach 90 units below the world.
    static constexpr double kOffsetY = 1056.0 - 384.0 > 1350.0 - 768.0 ? 1350.0 - 768.0 : 1056.0 - 384.0;

    // At rest on the title the world is locked and no back key handler is set. A test may only
    // call this once the scroll has ended.
    void expect_title_face() {
        map& m = the_map();
        EXPECT_TRUE(m.title_group()->isVisible);
        EXPECT_DOUBLE_EQ(m.title_group()->y, 0.0);
        EXPECT_DOUBLE_EQ(m.world_group()->y, kStrip);
        EXPECT_DOUBLE_EQ(m.ui_group()->alpha(), 0.0);
        EXPECT_TRUE(m.world_lock());
        EXPECT_FALSE(record().onKeyBack);
    }
    void expect_world_face() {
        map& m = the_map();
        EXPECT_FALSE(m.title_group()->isVisible);
        // With kOffsetY = 582 the title stands at -3270 and the world at -582, still 2688 apart.
        EXPECT_DOUBLE_EQ(m.title_group()->y, -(kStrip + kOffsetY));
        EXPECT_DOUBLE_EQ(m.world_group()->y, -kOffsetY);
        EXPECT_DOUBLE_EQ(m.world_group()->x, -kOffsetX);
        EXPECT_FALSE(m.world_lock());
        EXPECT_TRUE(record().onKeyBack);
    }
    // The time at which the scene `id` was entered, or -1.
    double entered(const std::string& id) const {
        // The first match wins, so a scene entered several times reports its earliest entry.
        for (const auto& [scene_id, at] : changes)
            if (scene_id == id) return at;
        return -1;
    }
};

TEST_F(MapTitle, FreshStartShowsTheTitleWithItsThemeAndTheLogoSound) {
    boot_map();
    EXPECT_EQ(scene(), "map");
    expect_title_face();
    EXPECT_TRUE(record().prevscreen.is_null());
    // Stops the test here if channel 1 is silent, since the next lines read through the pointer.
    ASSERT_NE(audio->playing(1), nullptr);
    EXPECT_TRUE(audio->playing(1)->path.ends_with("/map_theme.mp3"));
    EXPECT_EQ(audio->playing(1)->loops, -1);
    EXPECT_EQ(count_plays("logo_intro"), 1);
    for (const char* frame : {"main_play", "main_sett", "main_qe"}) EXPECT_TRUE(is_shown(frame)) << frame;
    EXPECT_DOUBLE_EQ(the_map().settings_group()->x, -1136.0);
}

TEST_F(MapTitle, PlayScrollsTheStripAndJumpsIntoTheHomeCutScene) {
    boot_map();
    tap("main_play");
    const double pressed = runtime->now();
    EXPECT_TRUE(the_map().title_busy());
    EXPECT_EQ(count_plays("button_green_click"), 1);
    EXPECT_EQ(count_plays("logo_scroll_down"), 1);

    // A second of stillness, then three seconds of scroll.
    runtime->wait(900);
    // At 900 ms the opening second of stillness has not run out, so the world has not moved at
    // all.
    EXPECT_DOUBLE_EQ(the_map().world_group()->y, kStrip);
    // This brings the time to 2500 ms, halfway through the three-second scroll, where the world
    // must lie strictly between its two resting places.
    runtime->wait(1600);
    const double mid = the_map().world_group()->y;
    EXPECT_LT(mid, kStrip);
    EXPECT_GT(mid, -kOffsetY);
    EXPECT_NEAR(the_map().world_group()->y - the_map().title_group()->y, kStrip, 1e-6)
        << "title and world move as one strip";
    ASSERT_TRUE(run_until([&] { return !the_map().title_busy(); }, 2000));
    const double arrived = runtime->now();
    // 1000 ms of stillness and 3000 ms of scroll make 4000. The end is only noticed on a frame,
    // hence one frame of allowance above, and 1e-6 covers floating-point rounding.
    EXPECT_GE(arrived - pressed, 4000.0 - 1e-6);
    EXPECT_LT(arrived - pressed, 4000.0 + kFrame + 1e-6);
    expect_world_face();
    runtime->wait(250);
    EXPECT_DOUBLE_EQ(the_map().ui_group()->alpha(), 1.0);

    // 500 ms after the world arrives the black comes, and then the home level's cut-scene.
    runtime->wait(2000);
    EXPECT_EQ(scene(), "kadr");
    const double at = entered("kadr");
    // The 500 ms pause is followed by 800 ms of fade, so the cut-scene is entered 1300 ms after
    // arrival at the earliest.
    EXPECT_GE(at - arrived, 500.0 + 800.0 - 1e-6);
    EXPECT_LT(at - arrived, 500.0 + 800.0 + 2 * kFrame);
    EXPECT_EQ(the_kadr().level(), "home01");
}

TEST_F(MapTitle, PlayPressedTwiceGivesOneScrollAndSettingsWaitsForIt) {
    boot_map();
    tap("main_play");
    const double pressed = runtime->now();
    runtime->wait(100);
    tap("main_play");
    runtime->wait(1100);  // past the button's repeat guard: only the busy flag holds now
    tap("main_play");
    tap("main_sett");
    EXPECT_EQ(count_plays("logo_scroll_down"), 1);
    // A refused press is silent as well: the click count stays at one after four taps.
    EXPECT_EQ(count_plays("button_green_click"), 1);
    // Opening the settings panel sets this handler at once, so its absence means that the panel
    // did not open.
    EXPECT_FALSE(record().onKeyBack) << "the settings button did nothing";
    ASSERT_TRUE(run_until([&] { return !the_map().title_busy(); }, 4000));
    // A scroll started again by the tap at 1200 ms would end near 5200 ms, well past this limit.
    EXPECT_LT(runtime->now() - pressed, 4000.0 + kFrame + 1e-6) << "the scroll was not started again";
    EXPECT_DOUBLE_EQ(the_map().settings_group()->x, -1136.0);
}

TEST_F(MapTitle, WithHomeCompletedThePlayerStaysOnTheWorld) {
    boot_map(testing::settings_with_completed({"home01"}));
    tap("main_play");
    // An unwanted jump would come at about 4000 + 500 + 800 = 5300 ms, so 8000 ms is long enough
    // to rule it out.
    runtime->wait(8000);
    EXPECT_EQ(scene(), "map");
    expect_world_face();
}

// Runs the same entry test once for each `fromlevel` value, with the resting-state checks
// inherited from MapTitle.
class MapEntry : public MapTitle, public ::testing::WithParamInterface<const char*> {};

TEST_P(MapEntry, WithFromlevelOpensTheWorldAtOnceWithoutTheLogoSoundOrTheJump) {
    boot_map();
    runtime->scenes().gotoScene("kadr", {{"level", "home01"}});
    runtime->wait(kFade + 100);
    // The boot has already played the intro once, so the later check compares with this count and
    // not with zero.
    const int intros = count_plays("logo_intro");
    runtime->scenes().gotoScene("map", {{"fromlevel", GetParam()}});
    runtime->frames(1);
    expect_world_face();
    EXPECT_DOUBLE_EQ(the_map().ui_group()->alpha(), 1.0);
    // The home level is not completed, so a jump would still be possible; six seconds without one
    // show that `fromlevel` holds it back.
    runtime->wait(6000);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(count_plays("logo_intro"), intros);
    EXPECT_TRUE(is_shown("map_back"));
}

INSTANTIATE_TEST_SUITE_P(Fromlevel, MapEntry, ::testing::Values("key_back", "soon", "shop", "lab02"));

TEST_F(MapTitle, TheWorldsBackScrollsToTheTitleAndTheNextScrollJumpsAgain) {
    boot_map();
    runtime->scenes().gotoScene("kadr", {{"level", "home01"}});
    runtime->wait(kFade + 100);
    runtime->key("back");  // the cut-scene's back key: the map on its world view
    runtime->wait(kFade + 100);
    ASSERT_EQ(scene(), "map");
    expect_world_face();

    runtime->key("back");
    // No time passes between the two keys, so the first one must lock the world by itself for the
    // second to be ignored.
    runtime->key("back");  // ignored while the strip scrolls back
    EXPECT_EQ(count_plays("logo_scroll_up"), 1);
    EXPECT_TRUE(the_map().world_lock());
    runtime->wait(2000);
    tap("main_play");  // the title's buttons wait for the scroll too
    tap("main_sett");
    EXPECT_EQ(count_plays("logo_scroll_down"), 0);
    EXPECT_FALSE(record().onKeyBack);
    // In all 3100 ms have passed since the key. The way back is over by then, while the way down
    // needs 4000 ms.
    runtime->wait(1100);
    expect_title_face();

    tap("main_play");
    // Scroll, pause, fade and a 200 ms margin make 5500 ms. The second jump shows that leaving for
    // the title makes it ready again.
    runtime->wait(4000 + 500 + 800 + 200);
    EXPECT_EQ(scene(), "kadr");
}

// --- The sky and the logo ------------------------------------------------------------------------

std::string current(const animation_handle& handle) {
    // Reads track 0, and gives a fixed text for a handle without a state so that a comparison
    // fails readably.
    return handle.state ? std::string(handle.state->currentName(0)) : std::string("(none)");
}

// The logo's animations from now on, one a start (a new name, or the playhead back at the
// beginning), until `count` have been seen.
std::vector<std::string> logo_sequence(engine::HeadlessRuntime& runtime, map& m, size_t count) {
    // The animation already running counts as the first entry.
    std::vector<std::string> seen = {current(m.logo())};
    float last = m.logo().state->currentTime(0);
    // The limit of 1800 steps ends the search if the logo stops changing; the short list then
    // fails the caller's comparison.
    for (int frame = 0; frame < 30 * 60 && seen.size() < count; ++frame) {
        runtime.step();
        const float now = m.logo().state->currentTime(0);
        // The name alone would miss an animation that follows itself, such as "idle_1" after
        // "idle_1"; there the playhead drops back, and now < last catches it.
        if (current(m.logo()) != seen.back() || now < last) seen.push_back(current(m.logo()));
        last = now;
    }
    return seen;
}

TEST_F(MapTitle, OnTheTitleTheLogoComesInAndThenCyclesItsIdles) {
    BootOptions b = options();
    boot(b);
    runtime->frames(1);
    // Five entries are needed to see the idles wrap: the fifth is "idle_1" again, not a return to
    // "in".
    EXPECT_EQ(logo_sequence(*runtime, the_map(), 5),
              (std::vector<std::string>{"in", "idle_1", "idle_2", "idle_3", "idle_1"}));
    ASSERT_NE(the_map().logo().skeleton->skin(), nullptr);
    EXPECT_EQ(the_map().logo().skeleton->skin()->name(), "en");
    for (int copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(current(the_map().sky(copy)), "01_idle_night");
        EXPECT_TRUE(the_map().sky(copy).state->currentLoop(0));
        EXPECT_TRUE(the_map().sky(copy).params->offscreen);
    }
}

TEST_F(MapTitle, TheSkyTurnsToDayWithTheScrollAndToNightOnTheWayBack) {
    // With home completed the map stays on the world, so the way back can be tested without the
    // jump to the cut-scene.
    boot_map(testing::settings_with_completed({"home01"}));
    tap("main_play");
    runtime->frames(1);
    for (int copy = 0; copy < 2; ++copy) EXPECT_EQ(current(the_map().sky(copy)), "02_night_day");
    runtime->wait(3000);
    for (int copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(current(the_map().sky(copy)), "03_idle_day");
        EXPECT_TRUE(the_map().sky(copy).state->currentLoop(0));
    }
    // The total since the press is now above the 4000 ms of the scroll, so the world is unlocked
    // and takes the back key.
    runtime->wait(1100);
    runtime->key("back");
    runtime->wait(3000 + 2 * kFrame);
    for (int copy = 0; copy < 2; ++copy) EXPECT_EQ(current(the_map().sky(copy)), "04_day_night");
    runtime->wait(2500);
    for (int copy = 0; copy < 2; ++copy) EXPECT_EQ(current(the_map().sky(copy)), "01_idle_night");
}

TEST_F(MapTitle, TheSkyStripsAndTheRestAreDrawnByTheirOwnCopies) {
    boot_map();
    // Returns the number of sky strips and the number of all pictures in one copy; children
    // without a "frame_name" property are not counted.
    const auto strips_of = [](const animation_handle& sky) {
        int strips = 0, pictures = 0;
        for (const auto& object : sky.skeleton->group->children()) {
            const auto* p = object->propsIfAny();
            const bool picture = p && p->contains("frame_name");
            if (!picture) continue;
            ++pictures;
            const std::string frame = (*p)["frame_name"];
            strips += frame == "main_sky_1" || frame == "main_sky_2";
        }
        return std::pair{strips, pictures};
    };
    // Two strips among two pictures: copy 0 draws the strips and nothing else, while copy 1 draws
    // the other pictures and no strip.
    EXPECT_EQ(strips_of(the_map().sky(0)), (std::pair{2, 2}));
    const auto [front_strips, front_pictures] = strips_of(the_map().sky(1));
    EXPECT_EQ(front_strips, 0);
    EXPECT_GT(front_pictures, 0);
    EXPECT_DOUBLE_EQ(the_map().sky(0).skeleton->group->parent()->xScale, 1136.0);
    EXPECT_DOUBLE_EQ(the_map().sky(0).skeleton->group->parent()->yScale, 3.5);
    EXPECT_FALSE(is_shown("main_more_ico"));
    EXPECT_FALSE(is_shown("main_more_txt"));
}

TEST_F(MapTitle, OnTheWorldViewTheLogoPlaysItsFirstIdleTwice) {
    boot_map();
    runtime->scenes().gotoScene("kadr", {{"level", "home01"}});
    runtime->wait(kFade + 100);
    runtime->scenes().gotoScene("map", {{"fromlevel", "key_back"}});
    runtime->frames(1);
    ASSERT_EQ(scene(), "map");
    for (int copy = 0; copy < 2; ++copy) EXPECT_EQ(current(the_map().sky(copy)), "03_idle_day");
    // The logo, far above the world, waits; it plays on when the strip scrolls back to the title.
    runtime->wait(1000);
    // The playhead is still at 0 after a full second, so the animation is held, not merely out of
    // sight.
    EXPECT_FLOAT_EQ(the_map().logo().state->currentTime(0), 0.0f);
    runtime->key("back");
    EXPECT_EQ(logo_sequence(*runtime, the_map(), 4), (std::vector<std::string>{"idle_1", "idle_1", "idle_2", "idle_3"}));
}

// Stands in for a device on which the player's own music is running, by overriding the one query
// the map makes about it.
class UserMusicMap : public map {
protected:
    bool userMusicIsPlaying() const override { return true; }
};

TEST_F(MapTitle, TheUsersOwnMusicSwitchesTheThemeOffAndIsSaved) {
    boot_map();
    // Registered after the boot, so the first map is the ordinary one and only the next entry
    // builds this class.
    runtime->scenes().registerScene("map", [] { return std::make_unique<UserMusicMap>(); });
    runtime->scenes().gotoScene("kadr", {{"level", "home01"}});
    runtime->wait(kFade + 100);
    const int themes = count_plays("map_theme");
    runtime->scenes().gotoScene("map");
    runtime->wait(kFade + 100);
    EXPECT_EQ(settings()["musicOn"], false);
    // The panel has not been opened yet, so the map itself wrote this to the file on entry.
    EXPECT_EQ(settings_on_disk()["musicOn"], false);
    EXPECT_EQ(count_plays("map_theme"), themes);
    tap("main_sett");
    runtime->wait(1100);
    EXPECT_TRUE(is_shown("button_music_off"));
    EXPECT_FALSE(is_shown("button_music_on"));
}

TEST_F(MapTitle, OnALowScreenTheLogoIsDrawnSmaller) {
    // Must be set before the boot, since the map chooses the logo's scale while it is built.
    window_height = 540;  // the visible area is 540 units high
    boot_map();
    EXPECT_DOUBLE_EQ(the_map().title_group()->children().back()->xScale, 0.82);
    window_height = 768;
}

TEST_F(MapTitle, HelpFadesToTheHelpScene) {
    boot_map();
    bool asked = false;
    // Replaces the help scene with an empty one and notes that it was asked for, so the test
    // depends only on the map's button and the fade.
    runtime->scenes().registerScene("help", [&asked] {
        asked = true;
        return std::make_unique<engine::Scene>();
    });
    tap("main_qe");
    EXPECT_EQ(count_plays("button_green_click"), 1);
    runtime->wait(kFade + 100);
    EXPECT_TRUE(asked);
    EXPECT_EQ(scene(), "help");
}

}  // namespace
}  // namespace zef
