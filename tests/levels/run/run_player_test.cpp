// Players of the runner levels: from fresh settings (with the levels before completed), through
// the cut-scene's play button, winning every star by swipes on the dice alone.
#include "levels/run/run_fixture.h"

namespace zef::testing {
namespace {

struct PlayerCase {
    const char* level;
    int position;  // in the settings' level list, from 0
    int stars;
};

void PrintTo(const PlayerCase& c, std::ostream* os) { *os << c.level; }

class RunPlayer : public RunTest, public ::testing::WithParamInterface<PlayerCase> {};

TEST_P(RunPlayer, WinsEveryStarBySwipesAlone) {
    const PlayerCase& c = GetParam();
    enter_through_kadr(c.level);
    ASSERT_TRUE(play_to_panel(200000)) << "no level-complete panel";
    runtime->wait(3000);
    const auto disk = settings_on_disk();
    const auto& entry = disk["levels"][c.position];
    ASSERT_EQ(entry["name"], c.level);
    EXPECT_EQ(entry["completed"], true);
    EXPECT_EQ(entry["collected_stars"], c.stars);
    EXPECT_EQ(entry["max_stars"], c.stars);
    EXPECT_EQ(disk["total_stars"], c.stars);

    tap("congrat_b_front_1");
    runtime->wait(2 * kFade + 200);
    EXPECT_EQ(scene(), "map");
}

const PlayerCase kPlayers[] = {{"run01", 3, 13}, {"run02", 6, 14}};

INSTANTIATE_TEST_SUITE_P(Levels, RunPlayer, ::testing::ValuesIn(kPlayers),
                         [](const auto& info) { return std::string(info.param.level); });

}  // namespace
}  // namespace zef::testing
