#pragma once
// kadr: the cut-scene between the world map and a level. Entered with {"level": level id}, it plays
// the cut-scene of that level's help number over a painted background, with its own music, and its
// play button starts the level. The back key leads to the map's world view.
#include <string>

#include "engine/scene/scene.h"
#include "frame/imghelper.h"

namespace zef {

class globdata;

// The cut-scene of a level: its help number as two digits ("01" to "10"). An id that names no level
// counts as the first level.
std::string kadr_number(const globdata& GD, const std::string& level);

class kadr : public engine::Scene {
public:
    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    const std::string& number() const { return number_; }
    const std::string& level() const { return level_; }
    const animation_handle& animation() const { return animation_; }

private:
    animation_handle animation_;
    std::string number_;
    std::string level_;
};

}  // namespace zef
