// Writes the scenario that wins kran01 (tests/scenarios/kran01_win.scenario is its output): the
// player's holds and waits, recorded as scenario lines, into the build folder. Run it by hand with
// --gtest_also_run_disabled_tests when the layout or the crane's rules change.
#include <fstream>

#include "levels/crane/crane_fixture.h"

namespace zef::testing {
namespace {

// The test runs disabled by default, as its output is written for keeping and not for checking.
class CraneScenarioWriter : public CraneTest {};

TEST_F(CraneScenarioWriter, DISABLED_WritesTheWinningScript) {
    // One seed serves the boot here and the seed line written below, so a replay meets the same
    // boxes that these holds were read from.
    seed = 12;
    const auto settings = settings_opening("kran01");
    write_file(docs.path() / "settings.json", settings.dump());
    BootOptions b = options();
    b.seed = seed;
    b.language.reset();
    b.audio = std::make_shared<engine::HeadlessAudio>();
    boot(b);
    go_to_scene("kadr", {{"level", "kran01"}});
    runtime->wait(1200);
    tap("kadr_play");
    runtime->wait(1000);
    ASSERT_EQ(scene(), "kran01");
    runtime->wait(500);
    std::ostringstream body;
    // Recording starts once the level has settled. The entry steps before it are written out by
    // hand below, and body must outlive the play.
    script = &body;
    ASSERT_TRUE(play_to_panel(60));
    flush_frames();
    const int total = level() ? level()->total() : 0;
    std::ofstream out(std::filesystem::path(ZEF_TEST_BINARY_DIR) / "kran01_win.scenario");
    out << "# kran01 won by the crane's three buttons: every hold below was read from the display\n"
           "# tree (the claw, the boxes' labels, the quest pictures) with this seed, by the player of the tests.\n";
    out << "seed " << seed << "\n";
    out << "settings " << settings.dump() << "\n";
    // These lines repeat the steps run above with the same waits: 1200, 1000 and 500 ms. Change
    // both together, or the recorded holds begin at another moment.
    out << "goto kadr {\"level\": \"kran01\"}\nwait 1200\nexpect-scene kadr\ntap-frame kadr_play\nwait 1000\n"
           "expect-scene kran01\nwait 500\n";
    out << body.str();
    // The settings are checked by index, so the place of kran01 in the levels array is counted:
    // with two entries before it the path is /levels/2/completed.
    int position = 0;
    for (const auto& e : settings["levels"]) {
        if (e["name"] == "kran01") break;
        ++position;
    }
    out << "# The level-complete panel with every star, and the result on disk.\n"
        << "expect-frame congrat_b_front_1\nwait 3000\n"
        << "expect-setting /levels/" << position << "/completed true\n"
        << "expect-setting /levels/" << position << "/collected_stars " << total << "\n"
        << "expect-setting /levels/" << position << "/max_stars " << total << "\n"
        << "tap-frame congrat_b_front_1\nwait 2000\nexpect-scene map\n";
}

}  // namespace
}  // namespace zef::testing
