#include "frame/transitionscreen.h"

#include "frame/main.h"

namespace zef {

void transitionscreen::show(engine::SceneEvent& event) {
    if (event.phase != engine::ScenePhase::Did) return;
    // Without a level to go to, the relay leads back to the map.
    std::string target = "map";
    if (auto it = event.params.find("goto"); it != event.params.end() && it->is_string()) target = it->get<std::string>();
    // The fade-out is replaced at once by a fade from black to black: 800 ms of black.
    screenFadeOut();
    screenFadeIn([target] {
        // A level that cannot be entered (an unknown id, or this relay itself) leads to the map.
        if (!gb().scene_manager->gotoScene(target)) gb().scene_manager->gotoScene("map");
    });
}

void transitionscreen::hide(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Will) clean_scene();
}

}  // namespace zef
