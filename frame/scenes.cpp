// Every scene of the game, by its id.
#include "frame/main.h"
#include "frame/transitionscreen.h"
#include "levels/standin_level.h"
#include "menus/help.h"
#include "menus/kadr.h"
#include "menus/map.h"
#include "menus/shop.h"
#include "menus/soon.h"

namespace zef {

void register_scenes(engine::SceneManager& scenes) {
    scenes.registerScene("help", [] { return std::make_unique<help>(); });
    scenes.registerScene("kadr", [] { return std::make_unique<kadr>(); });
    scenes.registerScene("map", [] { return std::make_unique<map>(); });
    scenes.registerScene("soon", [] { return std::make_unique<soon>(); });
    scenes.registerScene("shop", [] { return std::make_unique<shop>(); });
    scenes.registerScene("transitionscreen", [] { return std::make_unique<transitionscreen>(); });
    // STAND-IN: every level enters the stand-in level until the level itself is built.
    for (const auto& id : level_ids()) {
        scenes.registerScene(id, [id] { return std::make_unique<standin_level>(id); });
    }
}

}  // namespace zef
