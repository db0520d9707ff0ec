#pragma once
// A level as the game writes one, reduced to what the level services need, for tests that register
// it under a real level id ("ants01"): at create it sets `prevscreen` to "map", sends its usage event
// and makes a star counter in its heads-up group over a plain green ground; show "did" fades the
// black away; hide "will" cleans up. `finish` ends it as every level does.
#include <memory>
#include <string>
#include <utility>

#include "engine/app/runtime.h"
#include "engine/scene/scene.h"
#include "frame/congrathelper.h"
#include "frame/main.h"
#include "frame/star_in_bag_helper.h"

namespace zef::testing {

class test_level : public engine::Scene {
public:
    // Counts the level's entries; `current` is the one being shown, or null.
    struct visits {
        int creates = 0;
        test_level* current = nullptr;
    };

    test_level(std::string id, visits& log) : id_(std::move(id)), log_(log) {}
    ~test_level() override {
        if (log_.current == this) log_.current = nullptr;
    }

    void create(engine::SceneEvent& event) override {
        GB& g = gb();
        ++log_.creates;
        log_.current = this;
        g.prevscreen = "map";
        g.analytics.logEvent(id_);
        auto& display = g.runtime->display();
        ground = display.newRect(0, 0, engine::Screen::kContentWidth, engine::Screen::kContentHeight, &event.view);
        ground->name = "test_level_ground";
        ground->setFillColor(0.3f, 0.8f, 0.3f);
        ground->addTouchListener([this](engine::TouchEvent&) {
            ++ground_touches;
            return true;
        });
        hud = display.newGroup(&event.view);
        hud->name = "hud";
        stars = g.star_in_bag_helper->init(hud);
    }
    void show(engine::SceneEvent& event) override {
        if (event.phase == engine::ScenePhase::Did) screenFadeOut();
    }
    void hide(engine::SceneEvent& event) override {
        if (event.phase == engine::ScenePhase::Will) clean_scene();
    }

    // The level's end: it stands still and opens the level-complete panel.
    void finish(int total = 0) {
        clean_scene();
        gb().congrathelper->init({.next = "map", .current = id_, .collected = stars->stars_collected, .total = total});
    }

    const std::string& id() const { return id_; }

    std::shared_ptr<engine::Rect> ground;
    engine::GroupPtr hud;
    std::shared_ptr<star_in_bag> stars;
    int ground_touches = 0;

private:
    std::string id_;
    visits& log_;
};

}  // namespace zef::testing
