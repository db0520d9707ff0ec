#pragma once
// The coming-soon screen at the end of the level chain: a picture over the cut-scene background,
// coloured stars bursting from the middle, and a play button back to the map's world view.
#include "engine/display/display_object.h"
#include "engine/scene/scene.h"

namespace zef {

class soon : public engine::Scene {
public:
    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    // The star stream's emitter and particle type, by their names in the particle library.
    static constexpr const char* kEmitter = "E1";
    static constexpr const char* kStars = "stars";
    // The two colours of the stars.
    static constexpr engine::Color kYellow{253.0f / 255, 243.0f / 255, 82.0f / 255, 1.0f};
    static constexpr engine::Color kOrange{252.0f / 255, 156.0f / 255, 81.0f / 255, 1.0f};

private:
    // Makes the emitter in `group` and the per-frame work that varies the stars and moves them.
    void start_stars(engine::Group& group);
};

}  // namespace zef
