#pragma once
// What sets one ants level apart from the others: one row a level id.
#include <optional>
#include <string>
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
};

// The row of a level id, or nothing for an id that is no ants level.
std::optional<ants_row> ants_row_of(const std::string& id);
// Every ants level id this scene plays.
const std::vector<std::string>& ants_level_ids();

}  // namespace zef
