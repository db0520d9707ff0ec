#pragma once
// A child who wins the labyrinths with every star: Zef walked along the paths to every star by a
// held finger, waiting for the snails, and each rock tapped away when it stops him.
#include <gtest/gtest.h>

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

    // Wins the labyrinth shown, by its id; false for an id this player does not know.
    bool win_labyrinth(const std::string& id) {
        if (id == "lab01") {
            win_lab01();
        } else if (id == "lab03") {
            win_lab03();
        } else if (id == "lab04") {
            win_lab04();
        } else {
            return false;
        }
        return true;
    }
};

}  // namespace zef::testing
