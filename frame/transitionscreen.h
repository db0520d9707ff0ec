#pragma once
// The restart relay: entered with {"goto": level id}, it shows nothing and passes straight on to
// that level, so the level's create builds everything afresh.
#include "engine/scene/scene.h"

namespace zef {

class transitionscreen : public engine::Scene {
public:
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;
};

}  // namespace zef
