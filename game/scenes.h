// The game's composition root: the one table of scene ids.
#pragma once

namespace engine {
class SceneManager;
}

namespace zef {

// Registers every scene of the game by its id: the menus, each level family's levels, and the
// stand-in for every level id that has no scene of its own yet.
void register_scenes(engine::SceneManager& scenes);

}  // namespace zef
