// A child plays the river labyrinths from fresh settings: frogs sent out of the paths, two rides on
// turtles' backs from pier to pier, a rock broken, every star and the end. Everything is aimed at
// where it is drawn.
#include <gtest/gtest.h>

#include "engine/particles/particle_emitter.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef {
namespace {

using testing::LabyrinthTest;

class RiverPlayer : public LabyrinthTest {
protected:
    void tap_drawn(const std::string& name) {
        const auto* o = first(name);
        ASSERT_NE(o, nullptr) << name;
        tap_at(screen_centre(*o));
    }
    // A frog bars the way to `road`; a tap sends it to its other spot, and the way is free.
    void send_frog_away(const std::string& frog, const std::string& road) {
        EXPECT_FALSE(walk_to(road)) << frog << " bars the way to " << road;
        const walk_point was = level_point(screen_centre(*first(frog)));
        tap_drawn(frog);
        runtime->wait(1500);
        const walk_point now = level_point(screen_centre(*first(frog)));
        EXPECT_GT(std::abs(now.x - was.x) + std::abs(now.y - was.y), 150) << frog << " jumped away";
        ASSERT_TRUE(walk_to(road)) << road;
    }
    // On a pier: onto the turtle beside it, across the water as far as the lanes go, off onto the
    // far pier.
    void ride(const std::string& turtle, const std::string& far_pier) {
        const walk_point at = level_point(screen_centre(*first(turtle)));
        tap_drawn(turtle);
        runtime->wait(1500);
        EXPECT_NEAR(feet().x, at.x, 2) << "on " << turtle << "'s back";
        EXPECT_FALSE(walk_to(far_pier, 12, 30000, 500)) << "the water ends before the pier";
        const auto* pier = first(far_pier);
        ASSERT_NE(pier, nullptr);
        const walk_point centre = level_point(screen_centre(*pier));
        tap_drawn(far_pier);
        runtime->wait(1500);
        EXPECT_NEAR(feet().x, centre.x, 1) << "on " << far_pier;
        EXPECT_NEAR(feet().y, centre.y, 1) << "on " << far_pier;
    }
    void break_rock() {
        tap_drawn("rock");
        runtime->wait(1500);
        tap_drawn("smallrock");
        runtime->wait(1500);
    }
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
    send_frog_away("frog_1", "road_w2");
    ride("cherep_1", "pier_2");
    for (const char* road : {"road_w4"}) ASSERT_TRUE(walk_to(road)) << road;
    send_frog_away("frog_2", "road_w5");
    for (const char* road : {"road_w6", "road_w7"}) ASSERT_TRUE(walk_to(road)) << road;
    EXPECT_FALSE(walk_to("road_w8")) << "the rock stops him";
    break_rock();
    ASSERT_TRUE(walk_to("road_w8"));
    ride("cherep_2", "pier_4");
    walk_to("road_w10");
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
    send_frog_away("frog_1", "road_w2");
    ride("cherep_1", "pier_2");
    ASSERT_TRUE(walk_to("road_w4"));
    send_frog_away("frog_2", "road_w5");
    for (const char* road : {"road_w6", "road_w7"}) ASSERT_TRUE(walk_to(road)) << road;
    EXPECT_FALSE(walk_to("road_w8")) << "the rock stops him";
    break_rock();
    ASSERT_TRUE(walk_to("road_w8"));
    ride("cherep_2", "pier_4");
    walk_to("road_w10");
    expect_won(15, "lab06");
    back_to_the_map();
}

}  // namespace
}  // namespace zef
