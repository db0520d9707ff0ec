// The harbour's sounds: the ants' theme, the button click and the engine's hum, which loops while
// a side button is held, stops at the release, and runs through a descent until the crane is back
// at rest.
#include "levels/crane/crane_fixture.h"

namespace zef::testing {
namespace {

class CraneSound : public CraneTest {
protected:
    bool engine_playing() const {
        const auto plays = plays_of("kran_engine");
        return !plays.empty() && !plays.back().ended_ms;
    }
};

TEST_F(CraneSound, TheThemeTheClickAndTheEngine) {
    enter_level();
    const auto theme = plays_of("ants_theme");
    ASSERT_FALSE(theme.empty());
    EXPECT_EQ(theme.back().channel, 1);
    EXPECT_EQ(theme.back().loops, -1);
    EXPECT_FLOAT_EQ(theme.back().volume, 0.7f);
    EXPECT_FALSE(engine_playing());

    press("btn_right");
    EXPECT_EQ(count_plays("kran_buttons"), 1);
    EXPECT_TRUE(engine_playing());
    // Held for ten seconds, the hum never falls silent.
    for (int i = 0; i < 300; ++i) {
        runtime->step();
        ASSERT_TRUE(engine_playing()) << "frame " << i;
    }
    EXPECT_GT(count_plays("kran_engine"), 1);
    release("btn_right");
    EXPECT_FALSE(engine_playing());
    runtime->frames(40);

    // Through a descent the hum goes on after the touch ends, and stops back at rest.
    press("btn_down");
    release("btn_down");
    EXPECT_TRUE(engine_playing());
    ASSERT_TRUE(run_until([&] { return level()->crane().up; }, 5000));
    EXPECT_TRUE(engine_playing());
    ASSERT_TRUE(run_until([&] { return !level()->crane().up && !level()->crane().down; }, 5000));
    runtime->step();
    EXPECT_FALSE(engine_playing());
}

}  // namespace
}  // namespace zef::testing
