#pragma once
// TEMPORARY stand-in for the hub scene: until the world map is built, "map" is a plain screen with
// one test button, so the start-up, the fades, the back key and the tools have a scene to open.
#include "engine/scene/scene.h"

namespace zef {

class map : public engine::Scene {
public:
    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;
};

}  // namespace zef
