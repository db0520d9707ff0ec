// The game's composition root: the one table of scene ids.
#pragma once

#include <string>
#include <vector>

namespace engine {
class SceneManager;
}

namespace zef {

// Registers every scene of the game by its id: the menus and each level family's levels.
void register_scenes(engine::SceneManager& scenes);

// Every level id, in the order of the settings' level list.
const std::vector<std::string>& level_ids();

}  // namespace zef
