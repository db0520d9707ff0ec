// The restart relay: a level left for "transitionscreen" comes back built afresh after 800 ms of black.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "frame/main.h"
#include "game_fixture.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::GameTest;

// Drives a booted game through the relay scene and checks when the target is entered, with what,
// and what survives of the level left behind. Booting and entering the level come first, and the
// scene changes seen so far are forgotten, so that the tests count from the leave. The leave hands
// over the parameters and returns once the relay is current; from there a test times the black,
// presses back during it, or varies "goto".
class Relay : public GameTest {
protected:
    // Waits out the fade after boot before it moves on. The visit counter is not reset, so this
    // first entry already counts as one create.
    void boot_on_level() {
        boot();
        add_probe_scenes();
        runtime->wait(kFade + 100);
        enter("level");
        ASSERT_EQ(scene(), "level");
        changes.clear();
    }
    // Leaves as a level's restart does: fade to black, then the relay with `params`.
    void leave_for_relay(json params) {
        go_to_scene("transitionscreen", std::move(params));
        ASSERT_TRUE(run_until([&] { return scene() == "transitionscreen"; }, 2 * kFade));
    }
};

TEST_F(Relay, EntersTheLevelAfreshAfter800MsOfBlack) {
    boot_on_level();
    // Both counters would grow if the left level's timer or frame listener outlived it. The timer
    // is due at 5000 ms, inside the 6000 ms waited at the end.
    int level_timer = 0, level_frames = 0;
    timer_add(5000, [&] { ++level_timer; });
    enterframe_add([&](const engine::FrameEvent&) { ++level_frames; });

    leave_for_relay({{"goto", "level"}});
    const double entered = runtime->now();
    const int frames_before = level_frames;
    double lowest = 1.0;
    ASSERT_TRUE(run_until(
        [&] {
            if (scene() == "transitionscreen") lowest = std::min(lowest, fade_alpha());
            return scene() == "level";
        },
        2 * kFade));
    EXPECT_DOUBLE_EQ(lowest, 1.0) << "black while the relay is current";
    EXPECT_GE(runtime->now() - entered, kFade - 1e-6);
    // The game moves in whole frames, so an entry up to one frame late is still on time.
    EXPECT_LT(runtime->now() - entered, kFade + kFrame);

    ASSERT_EQ(level_visits.creates(), 2) << "exactly one fresh create";
    EXPECT_EQ(level_visits.params[1], json::object()) << "the level is entered without params";
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].first, "transitionscreen");
    EXPECT_EQ(changes[1].first, "level");

    runtime->wait(6000);
    EXPECT_EQ(scene(), "level");
    EXPECT_EQ(level_visits.creates(), 2);
    EXPECT_EQ(level_timer, 0) << "the left level's timer was cancelled";
    EXPECT_EQ(level_frames, frames_before) << "the left level's frame work was removed";
    EXPECT_DOUBLE_EQ(fade_alpha(), 0.0) << "the level fades the black away";
}

TEST_F(Relay, KeepsTheLevelsBackKeyAndTheKeyDuringItsBlackLeadsToTheMap) {
    boot_on_level();
    leave_for_relay({{"goto", "level"}});
    EXPECT_EQ(record().prevscreen, "map");
    // 300 ms is well inside the black, and the three fades afterwards leave time for a late entry
    // into the level to show.
    runtime->wait(300);
    runtime->key("back");
    runtime->wait(3 * kFade);
    EXPECT_EQ(scene(), "map");
    ASSERT_EQ(map_visits.creates(), 1);
    EXPECT_EQ(map_visits.params[0], (json{{"fromlevel", "key_back"}}));
    EXPECT_EQ(level_visits.creates(), 1) << "the relay's callback never ran";
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].first, "map");
}

struct TargetCase {
    const char* name;
    json params;
    std::string scene;
};
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

// Relay already brings the test base class, so the parameter comes in through the interface alone.
class RelayTargets : public Relay, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(RelayTargets, GoWhereGotoSays) {
    boot_on_level();
    leave_for_relay(GetParam().params);
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), GetParam().scene);
}

INSTANTIATE_TEST_SUITE_P(Params, RelayTargets,
                         ::testing::Values(TargetCase{"level", {{"goto", "level"}}, "level"},
                                           TargetCase{"no_goto_is_the_map", json::object(), "map"},
                                           TargetCase{"goto_not_a_text_is_the_map", {{"goto", 5}}, "map"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef
