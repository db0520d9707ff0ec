#pragma once
// The real game booted headless with the home room entered, and helpers that read the screen by
// the names of what it shows and move a finger over it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/display/display_object.h"
#include "frame/star_in_bag_helper.h"
#include "levels/home/home_level.h"
#include "menus/map_fixture.h"

namespace zef::testing {

class HomeTest : public virtual MapTest {
protected:
    // Boots on the map with the settings given (fresh when null), then enters the home room.
    void enter_home(const nlohmann::json& settings = nullptr) {
        if (!settings.is_null()) write_file(docs.path() / "settings.json", settings.dump());
        BootOptions b = options();
        audio = std::make_shared<engine::HeadlessAudio>();
        b.audio = audio;
        b.seed = seed;
        boot(b);
        runtime->wait(1500);
        add_probe_scenes();
        runtime->scenes().gotoScene("home01");
        runtime->wait(kFade + 100);
        ASSERT_EQ(scene(), "home01");
    }

    home::home_level& level() {
        auto* l = dynamic_cast<home::home_level*>(runtime->scenes().current());
        EXPECT_NE(l, nullptr) << "the scene shown is " << scene();
        return *l;
    }

    // The first object of the name anywhere in the tree, shown or not (a hidden place, say).
    const engine::DisplayObject* any_named(const std::string& name) const {
        return engine::findObject(runtime->stage(),
                                  [&](const engine::DisplayObject& o) { return o.name == name; });
    }
    // The front-most shown object of the name.
    const engine::DisplayObject* shown_named(const std::string& name) const {
        for (const auto* o : shown(name))
            if (o->name == name) return o;
        return nullptr;
    }
    static engine::Point centre(const engine::DisplayObject& o) {
        const auto b = o.contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    // Where an object's centre would be on the screen once the room has scrolled to `offset`.
    engine::Point centre_at(const engine::DisplayObject& o, double offset) {
        const engine::Point c = centre(o);
        return {c.x + level().vp().offset_x - offset, c.y};
    }

    // A finger: down, moving in frames, resting, up.
    void press(double x, double y) {
        runtime->queueTouch(engine::TouchPhase::Began, x, y);
        runtime->step();
        fx_ = x;
        fy_ = y;
    }
    void move(double x, double y, double ms = 300) {
        const int steps = std::max(1, static_cast<int>(std::ceil(ms / kFrame)));
        const double x0 = fx_, y0 = fy_;
        for (int i = 1; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            runtime->queueTouch(engine::TouchPhase::Moved, x0 + (x - x0) * t, y0 + (y - y0) * t);
            runtime->step();
        }
        fx_ = x;
        fy_ = y;
    }
    void rest(double ms) { runtime->wait(ms); }
    void lift() {
        runtime->queueTouch(engine::TouchPhase::Ended, fx_, fy_);
        runtime->step();
    }
    void drag_to(const engine::Point& from, const engine::Point& to, double ms = 300) {
        press(from.x, from.y);
        move(to.x, to.y, ms);
        lift();
    }

    // The names of the packing list's silhouettes, in order.
    std::vector<std::string> packing_list() const {
        std::vector<std::string> names;
        if (const auto* group = any_named("bag_items"); group && group->isGroup())
            for (const auto& c : static_cast<const engine::Group*>(group)->children()) names.push_back(c->name);
        return names;
    }

    // A point in the backpack's closed zone.
    engine::Point closed_zone() const { return {engine::Screen::kContentWidth - 130, getYOffset() + 100}; }

    int stars() { return level().stars() ? level().stars()->stars_collected : 0; }

    std::uint32_t seed = 7;
    double fx_ = 0, fy_ = 0;
};

}  // namespace zef::testing
