// A child wins each ants level from the settings that open it, by touches alone: one wrong flower
// on the way, then every stone freed with the right one, reading the sums and the flowers' numbers
// from the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "levels/ants/ants_player.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::settings_with_completed;

struct PlayCase {
    const char* level;
    const char* needs;
    int position;  // in the settings' level list, from 0
    int max_stars;
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.level; }

const PlayCase kPlays[] = {
    {"ants01", "home01", 1, 7},
    {"ants03", "ants01", 10, 8},
    {"ants04", "ants03", 11, 9},
    {"ants02", "music01", 8, 8},
};

class AntsPlay : public testing::AntsPlayer, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(AntsPlay, WinsEveryStarWithOneWrongAnswer) {
    const PlayCase& c = GetParam();
    boot_map(settings_with_completed({c.needs}));
    enter_level(c.level);
    const int right = play_to_the_end(1);
    ASSERT_TRUE(panel_open()) << "the level did not end";
    EXPECT_EQ(right, c.max_stars);
    runtime->wait(3000);
    EXPECT_TRUE(is_shown("congrat_lenta_1.2")) << "the panel shows every star won (a3)";

    const json disk = settings_on_disk();
    const json& entry = disk["levels"][c.position];
    ASSERT_EQ(entry["name"], c.level);
    EXPECT_EQ(entry["completed"], true);
    EXPECT_EQ(entry["collected_stars"], c.max_stars);
    EXPECT_EQ(disk["total_stars"], c.max_stars);

    tap("congrat_b_front_1");
    runtime->wait(2 * kFade + 200);
    EXPECT_EQ(scene(), "map");
}

INSTANTIATE_TEST_SUITE_P(Levels, AntsPlay, ::testing::ValuesIn(kPlays),
                         [](const auto& info) { return std::string(info.param.level); });

}  // namespace
}  // namespace zef
