#pragma once
// The map booted on its world view (entered back from a cut-scene), with a finger to hold on it and
// helpers to read the hero.
#include <string>
#include <vector>

#include "menus/map_fixture.h"

namespace zef::testing {

class MapWorldTest : public MapTest {
protected:
    // Boots the game on the map with these settings and opens the world view; waits `settle_ms`.
    void boot_world(const nlohmann::json& s, double settle_ms = kFade + 100) {
        boot_map(s);
        runtime->scenes().gotoScene("kadr", {{"level", "home01"}});
        runtime->wait(kFade + 100);
        runtime->scenes().gotoScene("map", {{"fromlevel", "kadr"}});
        runtime->wait(settle_ms);
        ASSERT_EQ(scene(), "map");
    }
    engine::Group& hero() { return *the_map().hero_group(); }
    map_point at() { return {hero().x, hero().y}; }
    // The hero's animation on track 0.
    std::string action() { return std::string(the_map().hero().animation.state->currentName(0)); }

    // A finger on the content point (x, y): each phase takes one frame.
    void press(double x, double y) { touch(engine::TouchPhase::Began, x, y); }
    void release(double x, double y) { touch(engine::TouchPhase::Ended, x, y); }
    void touch(engine::TouchPhase phase, double x, double y) {
        runtime->queueTouch(phase, x, y);
        runtime->step();
    }
    // The content point dx right and dy below the hero, with the camera of now.
    map_point finger_from_hero(double dx, double dy) {
        return {hero().x + dx - the_map().geometry().offset_x, hero().y + dy - the_map().geometry().offset_y};
    }
};

}  // namespace zef::testing
