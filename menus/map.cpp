#include "menus/map.h"

#include "frame/globdata.h"
#include "frame/main.h"

namespace zef {

void map::create(engine::SceneEvent& event) {
    GB& g = gb();
    g.prevscreen = nullptr;
    g.onKeyBack = nullptr;
    auto& display = g.runtime->display();
    auto sky = display.newRect(0, 0, 1136, 768, &event.view);
    sky->setFillColor(0.55f, 0.8f, 0.95f);
    sky->name = "map_stand_in";
    auto button = display.newRect(468, 314, 200, 140, &event.view);
    button->setFillColor(0.2f, 0.7f, 0.3f);
    button->name = "test_button";
    std::weak_ptr<engine::Group> view = std::static_pointer_cast<engine::Group>(event.view.shared_from_this());
    button->addTouchListener([view](engine::TouchEvent& e) {
        if (e.phase != engine::TouchPhase::Ended) return true;
        auto v = view.lock();
        if (!v) return true;
        auto mark = gb().runtime->display().newRect(468, 480, 200, 40, v.get());
        mark->setFillColor(1, 0.8f, 0.1f);
        mark->name = "test_button_pressed";
        return true;
    });
}

void map::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void map::hide(engine::SceneEvent& event) {
    if (event.phase != engine::ScenePhase::Will) return;
    gb().GD->save();
    clean_scene();
}

}  // namespace zef
