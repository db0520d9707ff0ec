// The cut-scene scene: which cut-scene a level plays, its music, its play button and its back key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "menus/map_fixture.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::MapTest;

// Drives the real game headless from the map into the "kadr" scene, then reads back what that
// scene shows, plays and leads to. Each test boots the map first, because the scene change needs a
// running game. Time moves only through the runtime's waits, so a check on a scene change must
// follow a wait longer than the fade.
class Kadr : public MapTest {
protected:
    void enter_kadr(const std::string& level) {
        runtime->scenes().gotoScene("kadr", {{"level", level}});
        runtime->wait(kFade + 100);
        ASSERT_EQ(scene(), "kadr");
    }
    int entries_of(const std::string& id) const {
        // Counts over the whole recorded list of scene changes, so a level entered twice gives 2
        // even if it is the scene shown at the end.
        return static_cast<int>(std::count_if(changes.begin(), changes.end(), [&](const auto& c) { return c.first == id; }));
    }
};

struct NumberCase {
    const char* level;
    const char* number;
};

class KadrNumber : public Kadr, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(KadrNumber, TheLevelsHelpNumberChoosesTheCutScene) {
    boot_map();
    enter_kadr(GetParam().level);
    EXPECT_EQ(the_kadr().number(), GetParam().number);
    // The free function must give the same number from the settings data as the scene holds, so
    // the two can't drift apart.
    EXPECT_EQ(kadr_number(*record().GD, GetParam().level), GetParam().number);
    // For "ants04" the number is "02", so the sheet looked for is "res.kadr.kadr_02_atlas".
    const std::string sheet = std::string("res.kadr.kadr_") + GetParam().number + "_atlas";
    EXPECT_NE(std::find(record().atlases.begin(), record().atlases.end(), sheet), record().atlases.end()) << sheet;
    EXPECT_TRUE(is_shown("kadr_bg"));
    EXPECT_TRUE(is_shown("kadr_play"));
}

// The level id becomes the test's name suffix, so each must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Levels, KadrNumber,
                         ::testing::Values(NumberCase{"home01", "01"}, NumberCase{"ants04", "02"},
                                           NumberCase{"lab06", "06"}, NumberCase{"kran01", "10"}),
                         [](const auto& info) { return std::string(info.param.level); });

TEST_F(Kadr, TheBackgroundCoversTheScreenAndThePlayButtonSitsInTheCorner) {
    boot_map();
    enter_kadr("home01");
    ASSERT_TRUE(is_shown("kadr_bg"));
    ASSERT_TRUE(is_shown("kadr_play"));
    const auto bg = shown("kadr_bg").front()->contentBounds();
    // Centred on 568, a width of 1276 runs from -70 to 1206, which is 70 past each side of the
    // 1136 wide content.
    EXPECT_DOUBLE_EQ(bg.xMax - bg.xMin, 1276);
    EXPECT_DOUBLE_EQ(bg.yMax - bg.yMin, 861);
    EXPECT_DOUBLE_EQ((bg.xMin + bg.xMax) / 2, 568);
    const auto play = shown("kadr_play").front()->contentBounds();
    EXPECT_DOUBLE_EQ(play.xMax, 1136 - 60);
    EXPECT_DOUBLE_EQ(play.yMax, 768 - 40);
    EXPECT_TRUE(record().prevscreen == "map");
    EXPECT_FALSE(record().onKeyBack);
}

TEST_F(Kadr, TheCutScenePlaysOnceAtTheCentreFromItsSheet) {
    boot_map();
    enter_kadr("run02");
    const animation_handle& cut = the_kadr().animation();
    // The state is dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(cut.state);
    EXPECT_EQ(cut.state->currentName(0), "animation");
    EXPECT_FALSE(cut.state->currentLoop(0));
    EXPECT_DOUBLE_EQ(cut.skeleton->group->x, 568);
    EXPECT_DOUBLE_EQ(cut.skeleton->group->y, 384);
    EXPECT_TRUE(is_shown("07_zef_run")) << "the cut-scene's pictures come from its own sheet";
}

TEST_F(Kadr, TheMusicPlaysOnceAndIsNotRepeated) {
    boot_map();
    enter_kadr("lab02");
    ASSERT_EQ(count_plays("kadr_theme"), 1);
    EXPECT_EQ(plays_of("kadr_theme").front().channel, 1);
    EXPECT_EQ(plays_of("kadr_theme").front().loops, 0);
    // A full minute gives a repeat or an automatic exit time to show itself.
    runtime->wait(60000);
    EXPECT_EQ(count_plays("kadr_theme"), 1);
    EXPECT_EQ(scene(), "kadr") << "nothing leaves the cut-scene by itself";
}

TEST_F(Kadr, PlayTappedTwiceEntersTheLevelOnce) {
    boot_map();
    enter_kadr("ants01");
    tap("kadr_play");
    runtime->wait(300);
    // The tap helper fails if the button is no longer shown, so the second tap really lands on it.
    tap("kadr_play");
    EXPECT_EQ(count_plays("button_green_click"), 1);
    runtime->wait(2000);
    EXPECT_EQ(scene(), "ants01");
    EXPECT_EQ(entries_of("ants01"), 1);
}

TEST_F(Kadr, TheBackKeyLeadsToTheMapsWorldView) {
    boot_map();
    enter_kadr("home01");
    // Changed in memory only; finding "de" on disk afterwards proves that leaving the scene wrote
    // it.
    settings()["lang"] = "de";  // the cut-scene's hide saves the record
    runtime->key("back");
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
    EXPECT_FALSE(the_map().world_lock());
    EXPECT_FALSE(the_map().title_group()->isVisible);
    EXPECT_EQ(settings_on_disk()["lang"], "de");
}

TEST_F(Kadr, WithoutALevelThePlayButtonLeadsBackToTheMap) {
    // Collects lines only while it lives, so it must exist before the scene is entered.
    testing::LogLines log;
    boot_map();
    runtime->scenes().gotoScene("kadr");
    runtime->wait(kFade + 100);
    EXPECT_TRUE(log.contains("kadr: entered without a level"));
    tap("kadr_play");
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
    EXPECT_FALSE(the_map().world_lock());
}

}  // namespace
}  // namespace zef
