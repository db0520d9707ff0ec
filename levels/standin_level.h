#pragma once
// STAND-IN for the sixteen level scenes until each is built: registered under every level id, it
// follows the level convention (prevscreen "map", its usage event, its theme, a star counter and a
// back button to the map) and shows one big "finish" control that wins the level with all its
// stars and ends it through the level-complete panel.
#include <string>
#include <vector>

#include <memory>

#include "engine/scene/scene.h"
#include "frame/sfx.h"

namespace zef {

// A level's music: its theme on channel 1 and, for some, a second theme on channel 2.
struct level_music {
    engine::SoundHandle sfx::*theme = &sfx::map_theme;
    float volume = 0.7f;
    engine::SoundHandle sfx::*second = nullptr;
    float second_volume = 0.7f;
};

// The music of a level id (the map's theme for an id that is no level).
level_music music_of_level(const std::string& id);

// Every level id, in the order of the settings' level list.
const std::vector<std::string>& level_ids();

class star_in_bag;

class standin_level : public engine::Scene {
public:
    static constexpr double kEndDelayMs = 1500.0;  // the star flight, before the panel

    explicit standin_level(std::string id) : id_(std::move(id)) {}

    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    const std::string& id() const { return id_; }

private:
    void stop_music() const;
    void leave_to_map() const;
    void finish();
    int stars_to_win() const;

    std::string id_;
    std::shared_ptr<star_in_bag> stars_;
    bool finished_ = false;
};

}  // namespace zef
