// Every scene of the game, by its id.
#include "frame/main.h"
#include "frame/transitionscreen.h"
#include "menus/map.h"
#include "menus/shop.h"

namespace zef {

void register_scenes(engine::SceneManager& scenes) {
    scenes.registerScene("map", [] { return std::make_unique<map>(); });
    scenes.registerScene("shop", [] { return std::make_unique<shop>(); });
    scenes.registerScene("transitionscreen", [] { return std::make_unique<transitionscreen>(); });
}

}  // namespace zef
