#pragma once
// A child who wins the labyrinths with every star: Zef walked along the paths to every star by a
// held finger, waiting for the snails, and each rock tapped away when it stops him.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/particles/particle_emitter.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef::testing {

class LabyrinthPlayer : public LabyrinthTest {
protected:
    // The emitter of that name (its drops are drawn from a picture of the same name).
    const engine::ParticleEmitter* emitter(const std::string& name) const {
        for (const auto* o : shown(name))
            if (const auto* e = dynamic_cast<const engine::ParticleEmitter*>(o)) return e;
        return nullptr;
    }

    // Two taps break a rock: the big one, then the small one.
    void break_rock() {
        const auto* rock = first("rock");
        ASSERT_NE(rock, nullptr) << "no rock";
        tap_at(screen_centre(*rock));
        runtime->wait(1500);
        EXPECT_EQ(first("rock"), nullptr);
        const auto* small = first("smallrock");
        ASSERT_NE(small, nullptr) << "no small rock";
        tap_at(screen_centre(*small));
        runtime->wait(1500);
        EXPECT_EQ(first("smallrock"), nullptr);
    }

    // The first labyrinth, from its first frame to the panel.
    void win_lab01() {
        // Along the lower path, up the first shaft and along the upper path to the rock.
        for (const char* road : {"road_w2", "road_w3b", "road_w3a", "road_w4"})
            ASSERT_TRUE(walk_to(road, 12, 30000, 8000)) << road << " " << feet().x << " " << feet().y;
        EXPECT_FALSE(walk_to("road_w5")) << "the rock stops him";
        break_rock();
        // On past the rock's place, down the second shaft and along to the end.
        for (const char* road : {"road_w5", "road_w6", "road_w7"}) ASSERT_TRUE(walk_to(road)) << road;
        walk_to("road_w8");
        // His cheer, the pause after it, and the panel's buttons.
        runtime->wait(7000);
    }

    // The second labyrinth; `checkpoint("rain")` is called past 30 s of play, before the last
    // snail's corridor.
    void win_lab03(const std::function<void(const std::string&)>& checkpoint = {}) {
        const double entered = runtime->now();
        ASSERT_TRUE(walk_to("road_w2a"));
        ASSERT_TRUE(walk_to("road_w2b", 12, 30000, 8000)) << "across the first snail's corridor";
        ASSERT_TRUE(walk_to("road_w3"));
        EXPECT_FALSE(walk_to("road_w4"));
        break_rock();
        ASSERT_TRUE(walk_to("road_w4"));
        ASSERT_TRUE(walk_to("road_w5a"));
        if (checkpoint) {
            if (runtime->now() - entered < 31000) runtime->wait(31000 - (runtime->now() - entered));
            checkpoint("rain");
        }
        ASSERT_TRUE(walk_to("road_w5b", 12, 30000, 8000)) << "across the second snail's corridor";
        walk_to("road_w6");
        runtime->wait(7000);
    }

    // The third labyrinth: two snails patrol corridors that the way crosses; Zef waits for them.
    void win_lab04() {
        for (const char* road : {"road_w2", "road_w3"}) ASSERT_TRUE(walk_to(road)) << road;
        // Down the shaft through the first snail's corridor, along the bottom to the rock.
        ASSERT_TRUE(walk_to("road_w5", 12, 30000, 8000));
        ASSERT_TRUE(walk_to("road_w6"));
        EXPECT_FALSE(walk_to("road_w7"));
        break_rock();
        ASSERT_TRUE(walk_to("road_w7"));
        // Up the last shaft through the second snail's corridor into the end.
        ASSERT_TRUE(walk_to("road_w9a", 12, 30000, 8000));
        ASSERT_TRUE(walk_to("road_w9b", 12, 30000, 8000));
        walk_to("road_w10", 12, 30000, 8000);
        runtime->wait(7000);
    }

    // The frog-and-turtle labyrinth: a frog sits in the first path and another in the last; Zef
    // rides a turtle over the water from pier to pier. `checkpoint("rock_broken")` is called once
    // the rock is gone.
    void win_lab02(const std::function<void(const std::string&)>& checkpoint = {}) {
        // Along the bottom path until the frog stops him; a tap sends it up out of the way.
        EXPECT_FALSE(walk_to("road_w2")) << "the frog bars the path";
        const auto* frog = first("frog_1");
        ASSERT_NE(frog, nullptr);
        const walk_point frog_was = level_point(screen_centre(*frog));
        tap_at(screen_centre(*frog));
        runtime->wait(1500);
        EXPECT_LT(level_point(screen_centre(*frog)).y, frog_was.y - 150) << "it jumped up";
        // On along it, up the shaft, to the end of the side path and back, up to the rock.
        for (const char* road : {"road_w2", "road_w3l"}) ASSERT_TRUE(walk_to(road, 12, 30000)) << road;
        EXPECT_FALSE(walk_to("road_w3")) << "the rock stops him";
        break_rock();
        if (checkpoint) checkpoint("rock_broken");
        for (const char* road : {"road_w3", "road_w4"}) ASSERT_TRUE(walk_to(road)) << road;
        // On the pier: a tap on the turtle beside it, and he jumps onto its back.
        const auto* turtle = first("cherep_1");
        ASSERT_NE(turtle, nullptr);
        tap_at(screen_centre(*turtle));
        runtime->wait(1500);
        EXPECT_NEAR(feet().x, 1960, 1);
        EXPECT_NEAR(feet().y, 950, 1);
        // Riding: the finger on the far pier takes him as near as the water goes; a tap takes him off.
        EXPECT_FALSE(walk_to("pier_2", 12, 30000, 500));
        EXPECT_LT(feet().y, 500) << "carried up the water to the far pier";
        tap_at(screen_centre(*first("pier_2")));
        runtime->wait(1500);
        EXPECT_NEAR(feet().x, 2250, 1);
        EXPECT_NEAR(feet().y, 330, 1);
        // The last path, the second frog, and the end.
        EXPECT_FALSE(walk_to("road_w6")) << "the second frog bars the path";
        tap_at(screen_centre(*first("frog_2")));
        runtime->wait(1500);
        ASSERT_TRUE(walk_to("road_w6"));
        walk_to("road_w7");
        runtime->wait(7000);
    }

    void tap_drawn(const std::string& name) {
        const auto* o = first(name);
        ASSERT_NE(o, nullptr) << name;
        tap_at(screen_centre(*o));
    }
    // A frog bars the way to `road`; a tap sends it to its other spot, and the way is free.
    void send_frog_away(const std::string& frog, const std::string& road) {
        EXPECT_FALSE(walk_to(road)) << frog << " bars the way to " << road;
        const auto* before = first(frog);
        ASSERT_NE(before, nullptr) << frog;
        const walk_point was = level_point(screen_centre(*before));
        tap_drawn(frog);
        runtime->wait(1500);
        const walk_point now = level_point(screen_centre(*first(frog)));
        EXPECT_GT(std::abs(now.x - was.x) + std::abs(now.y - was.y), 150) << frog << " jumped away";
        ASSERT_TRUE(walk_to(road)) << road;
    }
    // On a pier: onto the turtle beside it, across the water as far as the lanes go, off onto the
    // far pier.
    void ride(const std::string& turtle, const std::string& far_pier) {
        const auto* t = first(turtle);
        ASSERT_NE(t, nullptr) << turtle;
        const walk_point at = level_point(screen_centre(*t));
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

    // The river labyrinths lab05 and lab06 share their way: a frog, a ride, a second frog, the
    // rock, a second ride and the end. Ends at the end of the way, before his cheer.
    void win_river() {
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
    }

    // Wins the labyrinth shown, by its id; false for an id this player does not know.
    bool win_labyrinth(const std::string& id) {
        if (id == "lab01") {
            win_lab01();
        } else if (id == "lab03") {
            win_lab03();
        } else if (id == "lab04") {
            win_lab04();
        } else if (id == "lab02") {
            win_lab02();
        } else if (id == "lab05" || id == "lab06") {
            win_river();
            runtime->wait(7000);
        } else {
            return false;
        }
        return true;
    }
};

}  // namespace zef::testing
