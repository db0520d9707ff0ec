#pragma once
// What sets one ants level apart from the others: one row a level id.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zef {

struct ants_row {
    std::string id;           // the scene and level id; the usage event at create
    std::string exit_event;   // the back button's usage event
    std::string layout;       // the layout's data module
    std::string root_key;     // the layout's root key
    std::vector<std::string> sheets;  // in lookup order; "res.*" names a module in full
    std::string stone_asset;  // the layout asset that becomes a stone
    bool berry_pictures = false;  // the walker's load drawn from "be1" to "be3"
    bool hint = false;            // the hint hand at the first stone of a visit
    int equation_max = 9;
    bool crab = false;  // the crab level: junk, balloons and the flower at the end
    double level_width = 3812.0, level_height = 1024.0;
    double start_offset_y = 200.0;  // the level y at the visible top edge at the start
    double walk_speed = 4.0;
    std::string walker_export = "res/ants/ants.json";
    std::vector<std::string> skins = {"berry_1", "berry_2", "berry_3"};  // the walker's, wrong answer by wrong answer
    double cheer_speed = 0.7, walk_on_speed = 1.5;  // the walker's animation speeds after a freed stone
    std::string cheer_sound = "ants_right";
    std::vector<std::string> sounds;  // the keys of the effects, each from res/sounds/<key>
    // The walker's mixes between animations (from, to), all of `mix_seconds`.
    std::vector<std::pair<std::string, std::string>> mixes = {
        {"walk", "rest"}, {"rest", "walk"}, {"rest", "congrat"}, {"walk", "congrat"}, {"congrat", "walk"}, {"congrat", "rest"}};
    float mix_seconds = 0.4f;
};

// The row of a level id, or nothing for an id that is no ants level.
std::optional<ants_row> ants_row_of(const std::string& id);
// Every ants level id this scene plays.
const std::vector<std::string>& ants_level_ids();

}  // namespace zef
