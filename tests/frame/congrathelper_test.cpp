// The level-complete panel over a test level of the real game: the record on disk, the numbers,
// the skin, the words, the sounds, the buttons, the back key, and the whole road of a level.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <string>
#include <vector>

#include "engine/data_temp_folder.h"
#include "frame/globdata.h"
#include "frame/level_services_fixture.h"
#include "frame/sfx.h"
#include "menus/map.h"

namespace zef::testing {
namespace {

using nlohmann::json;

// Plays levels to their end in the real game and checks what the completion panel does: the record
// written to disk, the numbers and pictures shown, the sounds, and where its buttons and the back
// key lead. A test boots into a level, collects stars and calls finish, mostly through
// win_and_wait, which also lets the panel open far enough to be tapped. The state is then read
// from three sides: the settings file, the objects the panel draws, and the scene changes with
// their times. Tests that try several outcomes reboot for each, so that no record carries over.
class CongratTest : public LevelServicesTest {
protected:
    // Wins n stars in the level and ends it.
    void win(int n, int total = 0) {
        for (int i = 0; i < n; ++i) level().stars->collectStar();
        // With a total of 0 the level keeps its own maximum, as the 7 of ants01 shows; a total
        // above the maximum replaces it.
        level().finish(total);
    }
    // Wins, ends and waits until the panel shows its buttons.
    void win_and_wait(int n, int total = 0) {
        win(n, total);
        runtime->wait(kButtonsShown);
    }
    json level_on_disk(const std::string& id) {
        // Kept in a local because the loop walks through references into it; looping over a member
        // of a temporary would leave them dangling.
        const json settings = settings_on_disk();
        for (const json& entry : settings["levels"])
            if (entry["name"] == id) return entry;
        // Becomes a JSON null when the level has no entry.
        return nullptr;
    }
    // The skin shown, read from the ribbon it draws.
    std::string skin() {
        // No panel, or a panel without a known ribbon, gives an empty string, so a comparison
        // fails instead of following a null pointer.
        engine::DisplayObject* p = panel();
        if (!p) return "";
        for (const auto& [frame, name] : {std::pair{"congrat_lenta_1", "a1"}, std::pair{"congrat_lenta_1.1", "a2"},
                                          std::pair{"congrat_lenta_1.2", "a3"}})
            if (find_drawn(*p, frame)) return name;
        return "";
    }
    bool panel_shows(const std::string& frame) { return panel() && find_drawn(*panel(), frame) != nullptr; }
};

// The share decides, not the number of stars. 6 of 10 and 4 of 7 (0.57) still give a1, 7 of 10 and
// 5 of 7 (0.71) give a2, and everything won gives a3.
TEST_F(CongratTest, TheSkinFollowsTheShareOfTheStarsWon) {
    struct Case {
        int won, to_win;
        const char* skin;
    };
    // More stars than the maximum count as all of them, and so does 0 of 0, where a share cannot
    // be computed by division.
    std::vector<Case> cases = {{5, 7, "a2"}, {6, 7, "a2"}, {7, 7, "a3"}, {8, 7, "a3"}, {12, 12, "a3"}, {0, 0, "a3"}};
    for (int won = 0; won <= 6; ++won) cases.push_back({won, 10, "a1"});
    for (int won = 7; won <= 9; ++won) cases.push_back({won, 10, "a2"});
    for (int won = 0; won <= 4; ++won) cases.push_back({won, 7, "a1"});
    for (const Case& c : cases)
        EXPECT_EQ(congrathelper::getSkinNumber(c.won, c.to_win), c.skin) << c.won << " of " << c.to_win;
}

// The first run wins 5, the replay 3. The level keeps the better result, 5, while total_stars adds
// both, 5 + 3 = 8. The panel shows the run just played, so 3 of 7 (0.43) brings the skin back to
// a1.
TEST_F(CongratTest, AFirstCompletionAndAReplayOfAnts01) {
    boot_into("ants01");
    win_and_wait(5);
    json entry = level_on_disk("ants01");
    EXPECT_EQ(entry["completed"], true);
    EXPECT_EQ(entry["collected_stars"], 5);
    EXPECT_EQ(entry["max_stars"], 7);
    EXPECT_EQ(settings_on_disk()["total_stars"], 5);
    EXPECT_EQ(panel_numbers(), (std::pair<std::string, std::string>{"5", "7"}));
    EXPECT_EQ(skin(), "a2");

    tap_panel("congrat_b_reset");
    runtime->wait(3 * kFade + 200);  // the panel's fade, the relay's black, the level's fade-out
    // The level must have been built a second time before the next win, or the stars would go to
    // the level that has already ended.
    ASSERT_EQ(levels.creates, 2);
    EXPECT_EQ(panel(), nullptr);
    win_and_wait(3);
    entry = level_on_disk("ants01");
    EXPECT_EQ(entry["collected_stars"], 5) << "the best stays";
    EXPECT_EQ(entry["completed"], true);
    EXPECT_EQ(settings_on_disk()["total_stars"], 8) << "every completion adds its stars";
    EXPECT_EQ(panel_numbers(), (std::pair<std::string, std::string>{"3", "7"}));
    EXPECT_EQ(skin(), "a1");
}

TEST_F(CongratTest, ATotalAboveTheMaximumRaisesItBeforeTheSkinIsChosen) {
    boot_into("lab01");  // 10 stars to win
    // Ten stars are all that lab01 offers, which alone would give a3. The total of 12 raises the
    // maximum first, so the skin is chosen from 10 / 12 = 0.83 and becomes a2.
    win_and_wait(10, 12);
    EXPECT_EQ(level_on_disk("lab01")["max_stars"], 12);
    EXPECT_EQ(panel_numbers(), (std::pair<std::string, std::string>{"10", "12"}));
    EXPECT_EQ(skin(), "a2") << "10 of 12, not all of 10";
}

// A level ended without a single star still counts as completed.
TEST_F(CongratTest, AllStarsWonAndNoStarWon) {
    struct Case {
        int won;
        const char* left;
        const char* skin;
    };
    for (const Case c : {Case{7, "7", "a3"}, Case{0, "0", "a1"}}) {
        SCOPED_TRACE(c.won);
        // A fresh record for each case matters here: the best result is kept, so after the 7 of
        // the first case the 0 of the second would not show.
        reboot_into("ants01");
        win_and_wait(c.won);
        EXPECT_EQ(panel_numbers(), (std::pair<std::string, std::string>{c.left, "7"}));
        EXPECT_EQ(skin(), c.skin);
        EXPECT_EQ(level_on_disk("ants01")["collected_stars"], c.won);
        EXPECT_EQ(level_on_disk("ants01")["completed"], true);
    }
}

TEST_F(CongratTest, TheWordsOfPraiseAreInThePlayersLanguage) {
    struct Case {
        int won;
        const char* word;
    };
    for (const Case c : {Case{2, "congrat_ja_1"}, Case{5, "congrat_ja_2"}, Case{7, "congrat_ja_3"}}) {
        SCOPED_TRACE(c.word);
        reboot_into("ants01");
        // Set after the boot and before the level ends, so the panel is built with this language.
        // The three results fall into the three skins, and the number at the end of the word's
        // frame follows them.
        gb().GD->settings["lang"] = "ja";
        win_and_wait(c.won);
        EXPECT_TRUE(panel_shows(c.word));
        // The sum is 0 only if none of these Russian and English pictures is drawn, so a word in a
        // second language under the Japanese one would be found.
        EXPECT_EQ(count_drawn(*panel(), "congrat_ru_1") + count_drawn(*panel(), "congrat_ru_2") +
                      count_drawn(*panel(), "congrat_ru_3") + count_drawn(*panel(), "congrat_en_2"),
                  0);
    }
}

TEST_F(CongratTest, ThePanelStopsTheThemeAndPlaysItsMusicAndTheTubesOfItsEvents) {
    boot_into("ants01");
    // Started by hand, so that there is a theme on channel 1 for the panel to stop.
    gb().sfx->play(gb().sfx->ants_theme, {1, -1});
    ASSERT_NE(audio->playing(1), nullptr);
    win_and_wait(1);
    EXPECT_EQ(audio->playing(1), nullptr) << "the level's theme ended";
    EXPECT_EQ(gb().sfx->current_stream, nullptr);
    EXPECT_EQ(plays_of("congratulation_theme"), 1);
    // Each of the six sounds must have been played once by the time the buttons show; a second
    // play would mean that its event fired twice.
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(plays_of("congrat_tube_" + std::to_string(k)), 1) << k;
}

TEST_F(CongratTest, TheDimmedScreenTakesEveryTouchAndThePanelKeepsLooping) {
    boot_into("ants01");
    win_and_wait(4);
    // A point on the level's ground: without the overlay this tap would raise ground_touches.
    runtime->tap(60, 700);
    EXPECT_EQ(level().ground_touches, 0);
    auto* overlay = find_named(*panel(), "dim_overlay");
    ASSERT_NE(overlay, nullptr);
    // An opacity of 0.7 lets 30 percent of the level through, which the screenshot test below
    // relies on for its colours.
    EXPECT_DOUBLE_EQ(overlay->alpha(), 0.7);
    EXPECT_DOUBLE_EQ(overlay->width(), engine::Screen::kContentWidth);
    // "in" does not come back: the buttons and numbers stay through many rounds of "loop".
    for (int i = 0; i < 20; ++i) {
        // Twenty waits of 500 ms make ten seconds, with the checks repeated after each.
        runtime->wait(500);
        ASSERT_TRUE(panel_shows("congrat_b_reset")) << i;
        ASSERT_TRUE(panel_shows("congrat_b_front_1")) << i;
        ASSERT_EQ(panel_numbers(), (std::pair<std::string, std::string>{"4", "7"})) << i;
    }
    EXPECT_EQ(scene(), "ants01");
}

// Until the buttons show, the key is swallowed: no scene change, no fade, and the panel stays.
// Afterwards it acts like the repeat button, and the panel is gone at once while the scene changes
// later.
TEST_F(CongratTest, TheBackKeyDoesNothingUntilTheButtonsShowThenRepeatsOnce) {
    boot_into("ants01");
    win(2);
    runtime->wait(500);
    ASSERT_FALSE(panel_shows("congrat_b_reset"));
    runtime->key("back");
    // Longer than a fade, so a scene change set off by the early press would have happened by now.
    runtime->wait(kFade + 200);
    EXPECT_EQ(scene(), "ants01");
    EXPECT_NE(panel(), nullptr);
    EXPECT_DOUBLE_EQ(fade_alpha(), 0.0);

    runtime->wait(kButtonsShown);
    ASSERT_TRUE(panel_shows("congrat_b_reset"));
    runtime->key("back");
    EXPECT_EQ(panel(), nullptr) << "the panel closes at once";
    EXPECT_FALSE(static_cast<bool>(gb().onKeyBack)) << "the level's back key is back";
    runtime->wait(kFade + 50);
    EXPECT_EQ(scene(), "transitionscreen");
    runtime->wait(2 * kFade + 100);
    EXPECT_EQ(scene(), "ants01");
    EXPECT_EQ(levels.creates, 2);
    // The level's own back key leads to the map, so a visit there would mean that the press had
    // reached both handlers.
    EXPECT_EQ(map_visits.creates(), 0);
}

// The second press comes 200 ms after the first, while the change to the repeat is still waiting
// for its fade. It replaces that change, so the map follows with key_back and not the relay scene.
TEST_F(CongratTest, TheBackKeyAfterThePanelClosedDoesWhatItDidBefore) {
    boot_into("ants01");
    win_and_wait(2);
    runtime->key("back");  // repeat
    runtime->wait(200);
    runtime->key("back");  // the level's own: the map
    runtime->wait(kFade + 200);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(map_visits.params.back(), (json{{"fromlevel", "key_back"}}));
}

TEST_F(CongratTest, NextAndRepeatLeadOnWithTheRecordSaved) {
    struct Case {
        const char* button;
        const char* scene;
    };
    for (const Case c : {Case{"congrat_b_front_1", "map"}, Case{"congrat_b_reset", "ants01"}}) {
        SCOPED_TRACE(c.button);
        reboot_into("ants01");
        win_and_wait(6);
        changes.clear();
        // Taken before the tap, which itself uses frames, so the times below are allowed two or
        // three frames of slack.
        const double pressed = runtime->now();
        tap_panel(c.button);
        EXPECT_EQ(panel(), nullptr);
        EXPECT_TRUE(record().enterframe_listeners->empty()) << "the animation's updater is gone";
        runtime->wait(3 * kFade + 200);
        EXPECT_EQ(scene(), c.scene);
        ASSERT_FALSE(changes.empty());
        if (std::string(c.scene) == "map") {
            EXPECT_EQ(map_visits.params.back(), (json{{"fromlevel", "ants01"}}));
            EXPECT_NEAR(changes.front().second - pressed, kFade, 2 * kFrame);
        } else {
            // The panel's fade, then about 800 ms of black in the relay, then the level from its start.
            ASSERT_EQ(changes.size(), 2u);
            EXPECT_EQ(changes[0].first, "transitionscreen");
            EXPECT_NEAR(changes[0].second - pressed, kFade, 2 * kFrame);
            EXPECT_NEAR(changes[1].second - changes[0].second, kFade, 3 * kFrame);
            EXPECT_EQ(levels.creates, 2);
            EXPECT_EQ(level().stars->stars_collected, 0);
        }
        // Read back from disk.
        const json entry = level_on_disk("ants01");
        EXPECT_EQ(entry["completed"], true);
        EXPECT_EQ(entry["collected_stars"], 6);
        // Stays at 6 in the second case too, because the reboot began with a new record.
        EXPECT_EQ(settings_on_disk()["total_stars"], 6);
    }
}

// next is checked before current, so a call that lacks both reports next. The settings are
// compared in memory and on disk, since a check made too late would already have added the 3
// stars.
TEST_F(CongratTest, AMissingNextOrCurrentStopsInitBeforeAnythingIsRecorded) {
    boot_into("ants01");
    const json before = gb().GD->settings;
    // Turns the outcome into text: the message of the ParamsError, or an empty string if init went
    // through.
    auto error_of = [](const congrat_params& params) -> std::string {
        try {
            gb().congrathelper->init(params);
        } catch (const ParamsError& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(error_of({.current = "ants01", .collected = 3}), "No param next!");
    EXPECT_EQ(error_of({.collected = 3}), "No param next!");
    EXPECT_EQ(error_of({.next = "map"}), "No param current!");
    EXPECT_EQ(gb().GD->settings, before);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(settings_on_disk()["total_stars"], 0);
}

// Without the two exports nothing breaks: the stars count, the record is saved, and the back key
// leads on from a panel that cannot show its buttons.
TEST_F(CongratTest, MissingExportsAreLoggedAndThePanelStillLeadsOn) {
    // The exports are removed from a copy, so the resources that other tests read stay whole.
    // resource_dir has to be set before the boot.
    TempDir res;
    std::filesystem::copy(ZEF_TEST_RES_DIR, res.path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(res.path() / star_in_bag_helper::kAnimationPath);
    std::filesystem::remove(res.path() / congrathelper::kAnimationPath);
    resource_dir = res.path();
    // Created before the boot so that the message about the star animation, logged before the
    // level ends, is caught as well.
    testing_support::LogCapture log;
    boot_into("ants01");
    level().stars->collectStar(2);
    EXPECT_EQ(level().stars->stars_collected, 2);
    // The counting does not depend on the animation: both stars are counted although the display
    // has nothing to draw.
    EXPECT_EQ(level().hud->numChildren(), 0);
    EXPECT_TRUE(log.contains("star_in_bag.json"));

    level().finish();
    runtime->wait(kButtonsShown);
    EXPECT_TRUE(log.contains("congrat.json"));
    EXPECT_EQ(level_on_disk("ants01")["collected_stars"], 2);
    // With no buttons to wait for, the key works all the same. It leads on to the map with the
    // level's name, as the next button does, and not to a repeat.
    runtime->key("back");
    EXPECT_EQ(panel(), nullptr);
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(map_visits.params.back(), (json{{"fromlevel", "ants01"}}));
    // The game is closed here because res and log are destroyed when the test body returns, before
    // the fixture's TearDown runs.
    shutdown();
}

// The whole road of a level: map, level, stars, panel, repeat, relay, level, panel, next, map.
TEST_F(CongratTest, TheWholeRoadOfALevel) {
    boot_into("ants01");  // from the map
    EXPECT_EQ(record().prevscreen, "map");

    win_and_wait(4);
    EXPECT_EQ(panel_numbers(), (std::pair<std::string, std::string>{"4", "7"}));
    tap_panel("congrat_b_reset");
    // Stops as soon as the relay scene is current, since a fixed wait could miss the moment when
    // the screen is fully black.
    ASSERT_TRUE(run_until([&] { return scene() == "transitionscreen"; }, kFade + 100));
    EXPECT_DOUBLE_EQ(fade_alpha(), 1.0);
    ASSERT_TRUE(run_until([&] { return scene() == "ants01"; }, kFade + 100));
    runtime->wait(kFade + 100);
    EXPECT_DOUBLE_EQ(fade_alpha(), 0.0);
    EXPECT_EQ(levels.creates, 2);

    win_and_wait(7);
    EXPECT_EQ(panel_numbers(), (std::pair<std::string, std::string>{"7", "7"}));
    EXPECT_EQ(skin(), "a3");
    tap_panel("congrat_b_front_1");
    runtime->wait(2 * kFade + 200);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(map_visits.creates(), 1);
    EXPECT_EQ(map_visits.params.back(), (json{{"fromlevel", "ants01"}}));
    EXPECT_EQ(panel(), nullptr);
    // The back key is the world view's own again: it scrolls up to the title.
    ASSERT_TRUE(static_cast<bool>(gb().onKeyBack));
    // Gives null if the current scene is not the world view, which the next check catches.
    auto* world = dynamic_cast<map*>(runtime->scenes().current());
    ASSERT_NE(world, nullptr);
    EXPECT_FALSE(world->world_lock());
    runtime->key("back");
    // The key is taken inside the map: the lock goes from false to true as the scroll begins, and
    // the scene stays the same.
    EXPECT_TRUE(world->world_lock());
    EXPECT_EQ(scene(), "map");

    const json entry = level_on_disk("ants01");
    EXPECT_EQ(entry["collected_stars"], 7);
    // Both runs count towards the total, 4 + 7 = 11, while the level's entry keeps the better one,
    // 7.
    EXPECT_EQ(settings_on_disk()["total_stars"], 11);
}

// A picture of the panel while it opens: the level shows dimmed around it.
TEST_F(CongratTest, AScreenshotMidAnimationShowsThePanelOverTheDimmedLevel) {
    boot_into("ants01");
    for (int i = 0; i < 4; ++i) level().stars->collectStar();
    runtime->wait(2200);
    level().stars->collectStar();  // still flying when the level ends
    runtime->wait(500);
    level().finish();
    // Falls within the opening of the panel, counted from the end of the level.
    runtime->wait(2300);
    const std::string shot = std::string(ZEF_TEST_BINARY_DIR) + "/congrat_panel.png";
    ASSERT_TRUE(runtime->screenshot(shot));
    const ShotPixels pixels(shot);
    ASSERT_TRUE(pixels.ok()) << IMG_GetError();
    auto pixel = [&pixels](int x, int y) { return pixels.rgb(x, y); };
    // The level's green ground at 30 percent in a corner, where nothing of the panel lies.
    const std::vector<int> corner = pixel(10, 760);
    // The first factor is the light that the overlay lets through, the second the ground's own
    // colour. This gives about 23, 61 and 23, and the tolerance of 3 takes up rounding.
    EXPECT_NEAR(corner[0], 0.3 * 0.3 * 255, 3);
    EXPECT_NEAR(corner[1], 0.3 * 0.8 * 255, 3);
    EXPECT_NEAR(corner[2], 0.3 * 0.3 * 255, 3);
    // The bag in the middle is brighter than the dimmed ground.
    const std::vector<int> centre = pixel(568, 354);
    // The corner adds up to about 107, so the three channels of the centre must add up to more
    // than about 167.
    EXPECT_GT(centre[0] + centre[1] + centre[2], corner[0] + corner[1] + corner[2] + 60);
}

}  // namespace
}  // namespace zef::testing
