// The weather of lab03 by the moment the level stands still (its clean-up, as at its end): dusk
// and rain come only if they began before.
#include <gtest/gtest.h>

#include "engine/particles/particle_emitter.h"
#include "frame/main.h"
#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef {
namespace {

// Finds out which parts of lab03's weather survive a clean-up at a given moment, and whether the
// level copes without its rain file. Each case enters the level, waits, cleans the scene and then
// lets the clock run on to 40 seconds, so that anything still pending would show itself. The rows
// place the start of dusk between 10 and 16 seconds, its full strength by 20 and the rain between
// 20 and 31.
struct WeatherCase {
    double clean_at;  // ms after the level was made
    bool dusk, dusk_full, rain;
};

class LabyrinthWeather : public testing::LabyrinthTest, public ::testing::WithParamInterface<WeatherCase> {
protected:
    // The first particle emitter among the shown objects named rain, or null if there is none;
    // objects of another kind with that name are passed over.
    const engine::ParticleEmitter* rain() const {
        for (const auto* o : shown("rain"))
            if (const auto* e = dynamic_cast<const engine::ParticleEmitter*>(o)) return e;
        return nullptr;
    }
};

TEST_P(LabyrinthWeather, StopsWhereTheCleanUpFindsIt) {
    const WeatherCase& c = GetParam();
    boot_map(testing::settings_with_completed({"lab01"}));
    runtime->scenes().gotoScene("lab03");
    const double made = runtime->now();
    runtime->wait(c.clean_at);
    clean_scene();
    // Taken right after the clean-up, to be compared at the end. The -1 stands for no weather and
    // cannot pass the checks for a dusk.
    const double alpha = is_shown("weather") ? first("weather")->alpha() : -1;
    // Completes 40 seconds in total: a clean-up at 16000 is followed by 24000 more.
    runtime->wait(40000 - c.clean_at);
    EXPECT_EQ(is_shown("dusk"), c.dusk);
    if (c.dusk) {
        EXPECT_DOUBLE_EQ(first("weather")->alpha(), alpha) << "the fade stays where it was";
        EXPECT_EQ(alpha >= 1.0, c.dusk_full);
        EXPECT_GT(alpha, 0.0);
    }
    const auto* drops = rain();
    EXPECT_EQ(drops != nullptr, c.rain);
    if (drops) {
        EXPECT_TRUE(drops->isRunning()) << "the rain falls on after the clean-up";
        EXPECT_GT(drops->particleCount(), 0);
        const auto& hud = *static_cast<const engine::Group*>(first("hud"));
        // The last child of a group is drawn on top.
        EXPECT_EQ(hud.indexOf(drops), hud.numChildren() - 1) << "over everything in the heads-up group";
    }
    (void)made;
}

INSTANTIATE_TEST_SUITE_P(Moments, LabyrinthWeather,
                         ::testing::Values(WeatherCase{10000, false, false, false}, WeatherCase{16000, true, false, false},
                                           WeatherCase{20000, true, true, false}, WeatherCase{31000, true, true, true}),
                         [](const auto& info) { return "at" + std::to_string(static_cast<int>(info.param.clean_at / 1000)); });

}  // namespace
}  // namespace zef

namespace zef {
namespace {

using LabyrinthRain = testing::LabyrinthTest;

TEST_F(LabyrinthRain, ARainFileThatCannotBeReadLeavesTheLevelDry) {
    boot_map();
    // A copy, so the level's own row stays as it is for other tests; static, so the lambda can use
    // it without a capture and it outlives this function.
    static lab::labyrinth_settings row = *lab::labyrinth_settings_of("lab03");
    row.rain_file = "res/no_such_rain.pex";
    runtime->scenes().registerScene("lab_dry", [] { return std::make_unique<lab::labyrinth>(row); });
    // Created before the scene change, so that the message is caught whenever the level writes it.
    testing::LogLines log;
    runtime->scenes().gotoScene("lab_dry");
    // Later than the 31 seconds at which the cases above already have rain.
    runtime->wait(32000);
    EXPECT_TRUE(is_shown("dusk"));
    EXPECT_TRUE(log.contains("has no rain: res/no_such_rain.pex cannot be read"));
    EXPECT_FALSE(is_shown("rain"));
    tap("button_back");
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
}

}  // namespace
}  // namespace zef
