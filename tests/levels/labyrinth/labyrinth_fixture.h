#pragma once
// A labyrinth level entered on the real game, and a player who reads the screen: where Zef stands,
// where the paths, stars and rocks are drawn, and a finger that holds, follows and taps them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/input/events.h"
#include "menus/map_fixture.h"

namespace zef::testing {

class LabyrinthTest : public virtual MapTest {
protected:
    // Boots on the map, enters the level at once (as the cut-scene's play button does) and waits
    // until the black has gone.
    void enter_level(const std::string& id = "lab01", const nlohmann::json& settings = nullptr) {
        boot_map(settings);
        runtime->scenes().gotoScene(id);
        runtime->wait(kFade + 100);
        ASSERT_EQ(scene(), id);
    }

    const engine::DisplayObject* first(const std::string& name) const {
        auto found = shown(name);
        return found.empty() ? nullptr : found.front();
    }
    // The level group: everything that scrolls.
    const engine::DisplayObject& level() const {
        const auto* l = first("level");
        EXPECT_NE(l, nullptr);
        return *l;
    }
    // Zef's feet in level units: his skeleton's group inside his container "zef".
    engine::Group& hero() const {
        const auto* zef = first("zef");
        EXPECT_TRUE(zef && zef->isGroup());
        const auto& children = static_cast<const engine::Group*>(zef)->children();
        EXPECT_FALSE(children.empty());
        return static_cast<engine::Group&>(*children.front());
    }
    walk_point feet() const { return {hero().x, hero().y}; }

    // The centre of an object on the screen (content units).
    static walk_point screen_centre(const engine::DisplayObject& o) {
        const engine::Bounds b = o.contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    // The level point under a screen point.
    walk_point level_point(walk_point screen) const { return {screen.x - level().x, screen.y - level().y}; }
    walk_point on_screen(walk_point level_p) const { return {level_p.x + level().x, level_p.y + level().y}; }

    // Holds the finger on the drawn object `name` (following it while the level scrolls) until Zef
    // stands within `near` of its centre, or stops moving for a second, or `limit_ms` pass; then
    // lifts the finger. Returns whether he got near. A patient player waits longer for a snail to
    // crawl out of the way.
    bool walk_to(const std::string& name, double near = 12, double limit_ms = 20000, double patience_ms = 1000) {
        const auto* target = first(name);
        EXPECT_NE(target, nullptr) << "nothing shows " << name;
        if (!target) return false;
        const walk_point goal{target->x, target->y};
        walk_point finger = screen_centre(*target);
        runtime->queueTouch(engine::TouchPhase::Began, finger.x, finger.y);
        runtime->step();
        walk_point last = feet();
        double still_since = runtime->now();
        const double until = runtime->now() + limit_ms;
        bool arrived = false;
        double pressed_at = runtime->now();
        while (runtime->now() < until) {
            finger = screen_centre(*target);
            // Stuck for a second: lift the finger and press again (a press on a snail hides it
            // instead of walking).
            if (runtime->now() - still_since > 1000 && runtime->now() - pressed_at > 1000) {
                runtime->queueTouch(engine::TouchPhase::Ended, finger.x, finger.y);
                runtime->step();
                runtime->queueTouch(engine::TouchPhase::Began, finger.x, finger.y);
                pressed_at = runtime->now();
            } else {
                runtime->queueTouch(engine::TouchPhase::Moved, finger.x, finger.y);
            }
            runtime->step();
            const walk_point now = feet();
            if (std::abs(now.x - goal.x) <= near && std::abs(now.y - goal.y) <= near) {
                arrived = true;
                break;
            }
            if (now.x != last.x || now.y != last.y) still_since = runtime->now();
            if (runtime->now() - still_since > patience_ms) break;
            last = now;
        }
        runtime->queueTouch(engine::TouchPhase::Ended, finger.x, finger.y);
        runtime->step();
        return arrived;
    }

    void press(walk_point p) {
        runtime->queueTouch(engine::TouchPhase::Began, p.x, p.y);
        runtime->step();
    }
    void release(walk_point p) {
        runtime->queueTouch(engine::TouchPhase::Ended, p.x, p.y);
        runtime->step();
    }
    void tap_at(walk_point p) {
        press(p);
        release(p);
    }

    int stars_shown() const { return static_cast<int>(shown("star").size()); }
};

}  // namespace zef::testing
