// A child plays the river labyrinths from fresh settings: frogs sent out of the paths, two rides on
// turtles' backs from pier to pier, a rock broken, every star and the end. Everything is aimed at
// where it is drawn.
#include <gtest/gtest.h>

#include "engine/particles/particle_emitter.h"
#include "levels/labyrinth/labyrinth_player.h"

namespace zef {
namespace {

using testing::LabyrinthPlayer;

class RiverPlayer : public LabyrinthPlayer {
protected:
    // His cheer and the pause after it (`after_ms` from the end), then the panel and the settings.
    void expect_won(int index, const char* id, double after_ms = 7000) {
        runtime->wait(after_ms);
        EXPECT_EQ(stars_shown(), 0);
        ASSERT_TRUE(is_shown("congrat_b_front_1"));
        const auto disk = settings_on_disk();
        const auto& entry = disk["levels"][index];
        ASSERT_EQ(entry["name"], id);
        EXPECT_EQ(entry["completed"], true);
        EXPECT_EQ(entry["collected_stars"], 8);
        EXPECT_EQ(entry["max_stars"], 8);
    }
    void back_to_the_map() {
        tap("congrat_b_front_1");
        runtime->wait(2 * kFade + 200);
        EXPECT_EQ(scene(), "map");
    }
    const engine::ParticleEmitter* rain() const {
        for (const auto* o : shown("rain"))
            if (const auto* e = dynamic_cast<const engine::ParticleEmitter*>(o)) return e;
        return nullptr;
    }
};

TEST_F(RiverPlayer, WinsLab05UnderRaysAndRain) {
    enter_level("lab05");
    ASSERT_EQ(stars_shown(), 8);
    win_river();
    // The level stands still under the panel: the rays keep their alpha, the rain falls on.
    runtime->wait(7000);
    ASSERT_TRUE(is_shown("congrat_b_front_1"));
    std::vector<double> rays;
    for (const auto* ray : shown("luchiki")) rays.push_back(ray->alpha());
    ASSERT_EQ(rays.size(), 5u);
    ASSERT_NE(rain(), nullptr);
    runtime->wait(3000);
    std::vector<double> later;
    for (const auto* ray : shown("luchiki")) later.push_back(ray->alpha());
    EXPECT_EQ(later, rays) << "the rays stand still";
    EXPECT_TRUE(rain()->isRunning());
    EXPECT_GT(rain()->particleCount(), 0) << "a drop lives under 1.5 s: these fell since";
    EXPECT_TRUE(is_shown("tint"));
    expect_won(14, "lab05", 0);
    back_to_the_map();
}

// lab06 winds from its lower right corner to the left and up.
TEST_F(RiverPlayer, WinsLab06FromItsLowerRightCorner) {
    enter_level("lab06");
    ASSERT_EQ(stars_shown(), 8);
    win_river();
    expect_won(15, "lab06");
    back_to_the_map();
}

}  // namespace
}  // namespace zef
