#pragma once
// The runner levels run01 and run02: one scene configured by a row of the runner's level table. It
// builds the interface, loads the layout and sheets, describes the obstacle kinds and dice, hands
// them to the runner engine and adds the back button; the engine ends the level with the
// level-complete panel.
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "levels/run/runhelper.h"

namespace zef {

// An obstacle kind as a level describes it.
struct run_kind_row {
    std::string name;
    double oy = 0.0;
    std::string export_path;  // its skeletal-animation export
    std::string snd;
    std::string tool_face;    // the face of the tool die that clears it
    std::string hero_animation;
};

// One row of the runner's level table.
struct run_level_row {
    std::string id;
    std::string layout_module, layout_key;
    std::vector<std::string> sheets;  // modules under res.run
    std::string sky_frame, sky_file;
    double sky_w = 0.0, sky_h = 0.0;
    std::vector<run_kind_row> kinds;
    bool shape_die = false;
    int start_obstacle_layer = 1;
    int dices_num = 2;
    int obstacles_num = 7;
    int step_to_bonus = 4;
};

// Every runner level, by id.
const std::vector<run_level_row>& run_levels();
const run_level_row* run_level_row_of(const std::string& id);
// The pictures the level is drawn from (its sheets, the worm's and the sky), named ahead of its
// making so that they decode during the fade to it.
std::vector<std::string> run_level_pictures(const run_level_row& row);

class run_level : public engine::Scene {
public:
    explicit run_level(run_level_row row) : row_(std::move(row)) {}

    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    const std::string& id() const { return row_.id; }
    // The running engine, while a visit runs (for tests of the engine's rules).
    std::shared_ptr<runhelper> runner() const { return runner_.lock(); }

private:
    void on_back();

    run_level_row row_;
    std::weak_ptr<runhelper> runner_;
};

}  // namespace zef
