// The stand-in level, put under a level's id by each test (every level has a real scene by now): its
// music, its back button and its finish through the level-complete panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "levels/standin_level.h"
#include "menus/map_fixture.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::MapTest;

// An empty `second` means that channel 2 has to be silent for that level.
struct MusicCase {
    const char* level;
    const char* theme;
    float volume;
    std::optional<const char*> second;
};

void PrintTo(const MusicCase& c, std::ostream* os) { *os << c.level; }

const MusicCase kMusic[] = {
    {"lab02", "lab2_theme", 0.7f, "lab1_theme"}, {"lab06", "lab2_theme", 0.7f, "lab1_theme"},
};

// The stand-in in place of the level's own scene.
void stand_in_for(engine::SceneManager& scenes, const std::string& id) {
    // The factory runs later, at the scene change, so it keeps its own copy of the id: a captured
    // reference could outlive the string it points at. Tests call this before gotoScene, or the
    // level's real scene would be built instead.
    scenes.registerScene(id, [id] { return std::make_unique<standin_level>(id); });
}

class StandinMusic : public MapTest, public ::testing::WithParamInterface<MusicCase> {};

std::string stem(const engine::PlayRecord* play) {
    return play ? std::filesystem::path(play->path).stem().string() : std::string("(silence)");
}

TEST_P(StandinMusic, EachLevelPlaysItsThemes) {
    const MusicCase& c = GetParam();
    boot_map();
    stand_in_for(runtime->scenes(), c.level);
    runtime->scenes().gotoScene(c.level);
    runtime->wait(kFade + 100);
    ASSERT_EQ(scene(), c.level);
    EXPECT_EQ(stem(audio->playing(1)), c.theme);
    // The expectation above lets the test go on when it fails, so a silent channel has to be ruled
    // out before the record is read.
    if (audio->playing(1)) {
        EXPECT_FLOAT_EQ(audio->playing(1)->volume, c.volume);
        EXPECT_EQ(audio->playing(1)->loops, -1);
    }
    EXPECT_EQ(stem(audio->playing(2)), c.second ? *c.second : "(silence)");
    EXPECT_EQ(record().prevscreen, "map");

    // The back button: to the world view, with the level's second theme stopped.
    tap("button_back");
    // Checked before any wait: the tap itself has to stop channel 2, without the help of the fade
    // or the scene change.
    EXPECT_EQ(audio->playing(2), nullptr);
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
    EXPECT_FALSE(the_map().world_lock());
}

INSTANTIATE_TEST_SUITE_P(Levels, StandinMusic, ::testing::ValuesIn(kMusic),
                         [](const auto& info) { return std::string(info.param.level); });

TEST(StandinLevels, EveryLevelOfTheSettingsHasOne) {
    const json defaults = default_settings("en");
    // The sizes must agree before the loop, which indexes both lists by position and so checks the
    // order of the levels too.
    ASSERT_EQ(level_ids().size(), defaults["levels"].size());
    for (size_t i = 0; i < level_ids().size(); ++i) EXPECT_EQ(level_ids()[i], defaults["levels"][i]["name"]);
}

using Standin = MapTest;

TEST_F(Standin, FinishWinsEveryStarThroughThePanel) {
    boot_map();
    stand_in_for(runtime->scenes(), "lab06");
    runtime->scenes().gotoScene("lab06");
    runtime->wait(kFade + 100);
    // Two taps in a row, to show that a finish counts once: the total read from the disk below has
    // to be 8, not 16.
    tap("finish");
    tap("finish");
    runtime->wait(standin_level::kEndDelayMs + 2500);
    EXPECT_EQ(scene(), "lab06");
    EXPECT_TRUE(is_shown("congrat_b_front_1"));
    const json disk = settings_on_disk();
    // The place of lab06 in the settings, counted from 0. The name is asserted first, so that a
    // reordered list stops the test here and the star checks never read another level's entry.
    const json& entry = disk["levels"][15];
    ASSERT_EQ(entry["name"], "lab06");
    EXPECT_EQ(entry["completed"], true);
    EXPECT_EQ(entry["collected_stars"], 8);
    EXPECT_EQ(disk["total_stars"], 8) << "the second tap won nothing more";
    EXPECT_EQ(audio->playing(2), nullptr);

    tap("congrat_b_front_1");
    runtime->wait(2 * kFade + 200);
    EXPECT_EQ(scene(), "map");
    ASSERT_EQ(the_map().world().active_dots.empty(), false);
    EXPECT_TRUE(is_shown("level_flag_lab06"));
}

}  // namespace
}  // namespace zef
