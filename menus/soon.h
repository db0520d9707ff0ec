#pragma once
// The coming-soon screen at the end of the level chain: a picture over the cut-scene background,
// coloured stars bursting from the middle, and a play button back to the map's world view.
#include <optional>

#include "engine/display/display_object.h"
#include "engine/scene/scene.h"

namespace zef {

class soon : public engine::Scene {
public:
    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    // The star stream's emitter and particle type.
    static constexpr const char* kEmitter = "E1";
    static constexpr const char* kStars = "stars";

private:
    // Makes the emitter in `group` and the per-frame work that varies the stars and moves them.
    void start_stars(engine::Group& group);

    std::optional<double> last_frame_time_;
};

}  // namespace zef
