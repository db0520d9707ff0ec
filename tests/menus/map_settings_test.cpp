// The map's settings panel: the slide in and out, the language cycle, the sound and music switches,
// and what reaches settings.json.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/map_fixture.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::MapTest;

// The tests press the panel's buttons on a booted map and compare what is drawn, the settings in
// memory and the settings on disk. A press changes memory at once, while the file keeps its old
// values until the panel's back or the map's hide. The usual order is therefore boot, open, press,
// close or leave, and then read the file. The list below is the order the language presses are
// checked against.
const std::vector<std::string> kCycle = {"en", "ru", "es", "pt", "fr", "it", "de", "ja", "ko", "zh"};

TEST(MapLanguage, NextLanguageFollowsTheCycleAndAnUnknownCodeBecomesEnglish) {
    // The modulo closes the ring: at i = 9 ("zh") the expected index is 10 % 10 = 0, which is
    // "en".
    for (size_t i = 0; i < kCycle.size(); ++i)
        EXPECT_EQ(next_language(kCycle[i]), kCycle[(i + 1) % kCycle.size()]) << kCycle[i];
    // The match is exact, so "EN" counts as unknown; read as "en" it would give "ru".
    for (const char* code : {"xx", "", "EN", "nl"}) EXPECT_EQ(next_language(code), "en") << code;
}

class MapSettings : public MapTest {
protected:
    // The wait outlasts the slide, so the title is no longer busy when the caller goes on. An
    // opening also plays one green click, which click counts must include.
    void open_panel() {
        tap("main_sett");
        runtime->wait(1100);
    }
    void close_panel() {
        tap("settings_back");
        runtime->wait(1100);
    }
};

TEST_F(MapSettings, ThePanelSlidesInAndItsBackSlidesItOutAndSaves) {
    boot_map();
    tap("main_sett");
    // No frame has run since the tap, so the busy flag and the back key's handler come from the
    // press itself, not from the end of the slide.
    EXPECT_TRUE(the_map().title_busy());
    EXPECT_TRUE(record().onKeyBack);
    runtime->wait(1100);
    EXPECT_DOUBLE_EQ(the_map().settings_group()->x, 0.0);
    EXPECT_DOUBLE_EQ(the_map().title_group()->x, 1136.0);
    EXPECT_FALSE(the_map().title_busy());
    for (const char* frame : {"settings_logo_en", "button_lang", "lang_en", "choose_en", "button_fx_on", "fx_fx",
                              "button_music_on", "music_en", "settings_back"})
        EXPECT_TRUE(is_shown(frame)) << frame;

    settings()["soundOn"] = false;  // a change in memory reaches the file at the panel's back
    close_panel();
    EXPECT_DOUBLE_EQ(the_map().settings_group()->x, -1136.0);
    EXPECT_DOUBLE_EQ(the_map().title_group()->x, 0.0);
    EXPECT_FALSE(record().onKeyBack);
    EXPECT_EQ(count_plays("button_red_click"), 1);
    EXPECT_EQ(settings_on_disk()["soundOn"], false);
}

TEST_F(MapSettings, TheBackKeyOnThePanelIsThePanelsBack) {
    boot_map();
    open_panel();
    runtime->key("back");
    runtime->wait(1100);
    EXPECT_DOUBLE_EQ(the_map().settings_group()->x, -1136.0);
    EXPECT_FALSE(record().onKeyBack);
    EXPECT_EQ(scene(), "map");
}

TEST_F(MapSettings, TenLanguagePressesComeBackToEnglishAndTheFileWaitsForTheBack) {
    boot_map();
    open_panel();
    std::string saved = "en";
    // Counting starts at 1 because "en" is already showing: press 1 gives "ru", press 3 gives
    // "pt", and press 10 wraps to kCycle[0], "en".
    for (size_t i = 1; i <= kCycle.size(); ++i) {
        tap("button_lang");
        runtime->frames(1);
        const std::string code = kCycle[i % kCycle.size()];
        EXPECT_EQ(settings()["lang"], code);
        EXPECT_TRUE(is_shown("lang_" + code)) << code;
        EXPECT_TRUE(is_shown("choose_" + code)) << code;
        EXPECT_TRUE(is_shown("music_" + code)) << code;
        EXPECT_TRUE(is_shown(code == "ru" ? "fx_ru" : "fx_fx")) << code;
        EXPECT_TRUE(is_shown(code == "ru" ? "main_logo_ru" : "main_logo_en")) << code;
        EXPECT_EQ(settings_on_disk()["lang"], saved) << "nothing is saved at a press";
        if (i == 3) {
            close_panel();
            EXPECT_EQ(settings_on_disk()["lang"], "pt");
            saved = "pt";
            open_panel();
        }
    }
    // One click for the first opening, ten for the presses and one for opening again after the
    // third; the panel's back plays the red click and adds nothing.
    EXPECT_EQ(count_plays("button_green_click"), 1 + 10 + 1);
}

TEST_F(MapSettings, ALanguageOutsideTheCycleBecomesEnglish) {
    boot_map();
    open_panel();
    settings()["lang"] = "xx";
    tap("button_lang");
    EXPECT_EQ(settings()["lang"], "en");
}

TEST_F(MapSettings, TheSoundSwitchIsHeardGoingOffAndSilentComingOn) {
    boot_map();
    open_panel();
    const int clicks = heard_plays("button_green_click");
    tap("button_fx_on");
    EXPECT_EQ(settings()["soundOn"], false);
    EXPECT_TRUE(is_shown("button_fx_off"));
    EXPECT_FALSE(is_shown("button_fx_on"));
    // The click is judged by the setting from before the flip: heard when sound goes off, silent
    // when it comes on.
    EXPECT_EQ(heard_plays("button_green_click"), clicks + 1);
    runtime->wait(100);
    tap("button_fx_off");
    EXPECT_EQ(settings()["soundOn"], true);
    EXPECT_TRUE(is_shown("button_fx_on"));
    EXPECT_EQ(heard_plays("button_green_click"), clicks + 1) << "the click of switching sound on is silent";
    close_panel();
    EXPECT_EQ(settings_on_disk()["soundOn"], true);
}

TEST_F(MapSettings, TheMusicSwitchStopsTheThemeAndStartsItAfresh) {
    boot_map();
    open_panel();
    ASSERT_NE(audio->playing(1), nullptr);
    const int themes = count_plays("map_theme");
    tap("button_music_on");
    EXPECT_EQ(settings()["musicOn"], false);
    EXPECT_EQ(audio->playing(1), nullptr);
    EXPECT_TRUE(is_shown("button_music_off"));
    runtime->wait(500);
    tap("button_music_off");
    EXPECT_EQ(settings()["musicOn"], true);
    EXPECT_TRUE(is_shown("button_music_on"));
    ASSERT_NE(audio->playing(1), nullptr);
    EXPECT_EQ(count_plays("map_theme"), themes + 1);
    EXPECT_EQ(audio->playing(1)->loops, -1);
    // The theme was off for 500 ms, so a start time within about a frame of now shows a new start,
    // not the old play resumed.
    EXPECT_NEAR(static_cast<double>(audio->playing(1)->started_ms), runtime->now(), kFrame + 1);
    tap("button_music_on");
    close_panel();
    const json disk = settings_on_disk();
    EXPECT_EQ(disk["musicOn"], false);
    EXPECT_EQ(disk["soundOn"], true);
    EXPECT_EQ(disk["lang"], "en");
}

TEST_F(MapSettings, TheMapsHideSavesTheLanguage) {
    boot_map();
    open_panel();
    tap("button_lang");
    // Nothing presses the panel's back here, and no frame runs before the file is read, so the
    // save must happen within this call.
    runtime->scenes().gotoScene("kadr", {{"level", "home01"}});
    EXPECT_EQ(settings_on_disk()["lang"], "ru");
}

}  // namespace
}  // namespace zef
