/*
 * Holds the settings that tell the four ants levels apart and hands them out by level id. Three
 * levels share one builder that takes a few arguments, while the crab level fills its row by hand;
 * whatever a builder leaves alone keeps the default written in ants_row. The table is built on the
 * first lookup and then kept, and the id list is derived from it, so a level added to the table
 * appears in both lookups. Callers get their own copy of a row, but a reference to the shared id
 * list.
 */
#include "levels/ants/ants_rows.h"

namespace zef {

namespace {

std::vector<std::string> meadow_sheets(bool with_berries) {
    std::vector<std::string> sheets = {"l01_atlas1", "l01_atlas2", "l01_atlas3", "ant_atlas", "ant2_atlas",
                                       "l01_pyl_atlas", "l01_pseudo_atlas1"};
    if (with_berries) sheets.push_back("l03_pseudo_atlas1");
    sheets.insert(sheets.end(), {"res.common.interface_atlas", "res.common.numbers_atlas", "zef_hand_atlas"});
    return sheets;
}

const std::vector<std::string> kMeadowSounds = {
    "flover_pluk_1", "flover_pluk_2", "flover_pluk_3", "button_green_click", "button_red_click", "right", "wrong",
    "ants_right",    "ants_wrong",    "ants_show_flowers", "ants_remove_stone", "ants_footsteps"};

// With later set, the row gets the extra berry sheet, the other stone asset and the berry
// pictures, but no hint hand. An id of "ants03" gives the exit event "ants03_exit".
ants_row meadow(std::string id, std::string layout, std::string root, bool later, int max) {
    ants_row row;
    row.id = id;
    row.exit_event = id + "_exit";
    row.layout = std::move(layout);
    row.root_key = std::move(root);
    row.sheets = meadow_sheets(later);
    row.stone_asset = later ? "stone3_png" : "mur_stone_png";
    row.berry_pictures = later;
    row.hint = !later;
    row.equation_max = max;
    row.sounds = kMeadowSounds;
    return row;
}

ants_row beach() {
    ants_row row;
    row.id = "ants02";
    row.exit_event = "ants02_exit";
    row.layout = "res.ants.l02_leveldata";
    row.root_key = "crab";
    row.sheets = {"l02_atlas0", "l02_atlas1", "l02_atlas3", "crab_atlas1", "crab_atlas2", "crab_atlas3",
                  "l02_crabflower_atlas", "res.common.interface_atlas", "res.common.numbers_atlas",
                  "l02_pseudo_atlas1", "zef_hand_atlas"};
    row.equation_max = 19;
    row.crab = true;
    row.level_width = 4096;
    row.level_height = 1300;
    row.start_offset_y = 0;
    row.walk_speed = 3;
    row.walker_export = "res/ants/crabs.json";
    row.skins = {"1", "2", "3"};
    row.cheer_speed = row.walk_on_speed = 1;
    row.cheer_sound = "crabs_right";
    // crab_level rests in "idle_2" and is struck in "hit_1", so these pairs replace the default
    // ones built around "rest".
    row.mixes = {{"walk", "idle_2"}, {"idle_2", "walk"}, {"idle_2", "hit_1"}, {"hit_1", "idle_2"}, {"congrat", "walk"}};
    row.mix_seconds = 0.2f;
    row.sounds = {"button_green_click", "button_red_click", "right", "wrong", "crabs_right", "crabs_wrong",
                  "crabs_show_baloons", "ants_remove_stone", "crabs_footsteps", "crabs_complete_flower"};
    return row;
}

const std::vector<ants_row>& rows() {
    // Built on the first call. meadow copies kMeadowSounds, so that call must come after this
    // file's constants are initialised, not from another file's static initialiser.
    static const std::vector<ants_row> table = {
        meadow("ants01", "res.ants.l01_leveldata", "ants01b", false, 9),
        beach(),
        meadow("ants03", "res.ants.l03_leveldata", "ants03b", true, 19),
        meadow("ants04", "res.ants.l04_leveldata", "ants04", true, 39),
    };
    return table;
}

}  // namespace

std::optional<ants_row> ants_row_of(const std::string& id) {
    for (const auto& row : rows())
        if (row.id == id) return row;
    return std::nullopt;
}

const std::vector<std::string>& ants_level_ids() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (const auto& row : rows()) out.push_back(row.id);
        return out;
    }();
    return ids;
}

}  // namespace zef
