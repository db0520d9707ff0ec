// The player of the harbour: from fresh settings that open it, through the cut-scene's play
// button, every quest filled by the three buttons alone, over several seeds.
#include "levels/crane/crane_fixture.h"

namespace zef::testing {
namespace {

class CranePlayer : public CraneTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(CranePlayer, WinsEveryStarByTheButtonsAlone) {
    seed = GetParam();
    enter_through_kadr();
    const int total = needed_shown();
    ASSERT_GE(total, 9);
    ASSERT_TRUE(play_to_panel(60)) << "no level-complete panel";
    runtime->wait(3000);
    const auto disk = settings_on_disk();
    nlohmann::json entry;
    for (const auto& e : disk["levels"])
        if (e["name"] == "kran01") entry = e;
    EXPECT_EQ(entry["completed"], true);
    EXPECT_EQ(entry["collected_stars"], total);
    EXPECT_EQ(entry["max_stars"], total);

    tap("congrat_b_front_1");
    runtime->wait(2 * kFade + 200);
    EXPECT_EQ(scene(), "map");
}

INSTANTIATE_TEST_SUITE_P(Seeds, CranePlayer, ::testing::Values(1u, 7u, 42u, 2027u, 31u));

}  // namespace
}  // namespace zef::testing
