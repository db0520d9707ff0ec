// The labyrinth levels, one row each.
#include <algorithm>

#include "levels/labyrinth/labyrinth.h"

namespace zef::lab {

namespace {

// Rows are built once, on the first call, and never change afterwards, so references and pointers
// to them stay good until the program's static objects are destroyed. No row sets snail_speed or
// reach, which the snail and turtle code reads, so every level runs on the struct's defaults for
// both.
const std::vector<labyrinth_settings>& table() {
    static const std::vector<labyrinth_settings> rows = [] {
        std::vector<labyrinth_settings> out;
        labyrinth_settings lab01;
        lab01.id = "lab01";
        lab01.level_width = 2260;
        lab01.level_height = 840;
        lab01.data_correction_offset_x = 0;
        lab01.data_correction_offset_y = 100;
        lab01.start = {176, 786};
        lab01.layout_module = "res.labyrinth.lab01_leveldata";
        lab01.layout_key = "lab1b";
        lab01.sheets = {"l01_atlas1", "l01_atlas2", "l01_atlas3"};
        // The table takes a copy, so a later change to the local does not reach the stored row.
        // That also leaves lab02 free to serve as the base for lab05 further down.
        out.push_back(lab01);

        labyrinth_settings lab02;
        lab02.id = "lab02";
        lab02.family = labyrinth_family::frogs_and_turtles;
        lab02.level_width = 2600;
        lab02.level_height = 1800;
        lab02.data_correction_offset_y = 200;
        lab02.start = {140, 1670};
        lab02.layout_module = "res.labyrinth.lab02_leveldata";
        lab02.layout_key = "lab2";
        lab02.sheets = {"lab02_atlas1", "lab02_atlas2", "lab02_atlas3", "lab02_atlas4", "frog_big_atlas", "turtle_atlas"};
        lab02.snail_path_layer = "";
        lab02.theme = "lab2_theme";
        lab02.music_volume = 0.7;
        lab02.second_music = "lab1_theme";
        lab02.second_music_volume = 0.3;
        lab02.rays = false;
        out.push_back(lab02);

        labyrinth_settings lab03;
        lab03.id = "lab03";
        lab03.level_width = 2230;
        lab03.level_height = 1050;
        lab03.data_correction_offset_y = 50;
        lab03.start = {124, 308};
        lab03.layout_file = "res/labyrinth/lab03_leveldata.json";
        lab03.layout_key = "lab1_2";
        lab03.sheets = {"l01_atlas1", "l01_atlas2", "l01_atlas3", "lab01_atlas4"};
        lab03.snail_path_layer = "walk_ulita";
        lab03.rays = false;
        lab03.weather = true;
        lab03.rainbow_alpha = 0.4;
        out.push_back(lab03);

        labyrinth_settings lab04;
        lab04.id = "lab04";
        lab04.level_width = 2480;
        lab04.level_height = 1030;
        // The offsets are not set here and keep the struct's defaults.
        lab04.start = {118, 808};
        lab04.layout_file = "res/labyrinth/lab04_leveldata.json";
        lab04.layout_key = "lab1_3";
        lab04.sheets = {"l01_atlas1", "l01_atlas2", "l01_atlas3", "lab01_atlas4"};
        lab04.snail_path_layer = "walk_ulita";
        lab04.walk_rects_name_snails = true;
        lab04.extra_sway = {"zeml_1", "zeml_2", "zeml_3"};
        out.push_back(lab04);

        // The river levels: lab02's family with water under the turtle lanes and frogs drawn on
        // their origin that bar the way a little lower.
        labyrinth_settings lab05 = lab02;
        // The copy brings along every lab02 value not assigned below, such as family, both music
        // tracks and their volumes. It also keeps lab02's layout_module, so this row carries a
        // module name as well as a file. An edit to lab02 therefore reaches lab05 and, through it,
        // lab06.
        lab05.id = "lab05";
        lab05.level_width = 2790;
        lab05.level_height = 1950;
        lab05.data_correction_offset_y = 10;
        // The sum reads the offset, so the offset has to be assigned first: 1860 + 10 gives 1870,
        // while lab02's inherited 200 would give 2060.
        lab05.start = {209, 1860 + lab05.data_correction_offset_y};
        lab05.layout_file = "res/labyrinth/lab05_leveldata.json";
        lab05.layout_key = "lab2_2";
        lab05.sheets = {"l01_atlas1",   "lab02_atlas1",   "lab02_atlas2", "lab02_atlas3",
                        "lab02_atlas4", "lab02_atlas5",   "frog_big_atlas", "turtle_atlas"};
        lab05.river = true;
        lab05.frog_skeleton_y = 0;
        lab05.frog_block_drop = 40;
        lab05.rays = true;
        lab05.green_tint = true;
        lab05.rain_at_start = true;
        out.push_back(lab05);

        // Copied from lab05 rather than lab02, so river and the two frog offsets carry over
        // without being named again.
        labyrinth_settings lab06 = lab05;
        lab06.id = "lab06";
        lab06.level_width = 2800;
        lab06.level_height = 2060;
        lab06.data_correction_offset_y = 50;
        // Here too the offset comes first: 1950 + 50 gives 2000, not the 1960 that lab05's 10
        // would give.
        lab06.start = {2440, 1950 + lab06.data_correction_offset_y};
        lab06.layout_file = "res/labyrinth/lab06_leveldata.json";
        lab06.layout_key = "lab2_3";
        lab06.sheets = {"lab02_atlas1", "lab02_atlas2",   "lab02_atlas3", "lab02_atlas4",
                        "lab02_atlas5", "frog_big_atlas", "turtle_atlas"};
        // These three switch off what lab05 turned on; without them the copy would keep all of
        // them true.
        lab06.rays = false;
        lab06.green_tint = false;
        lab06.rain_at_start = false;
        out.push_back(lab06);
        return out;
    }();
    return rows;
}

}  // namespace

// The id must match exactly; an unknown one gives null. The pointer leads into the shared table,
// so the caller does not own it.
const labyrinth_settings* labyrinth_settings_of(const std::string& id) {
    const auto& rows = table();
    auto it = std::find_if(rows.begin(), rows.end(), [&id](const labyrinth_settings& s) { return s.id == id; });
    return it == rows.end() ? nullptr : &*it;
}

// Ids come out in table order, as copies.
std::vector<std::string> labyrinth_ids() {
    std::vector<std::string> ids;
    for (const auto& row : table()) ids.push_back(row.id);
    return ids;
}

}  // namespace zef::lab

namespace zef {

void register_labyrinths(engine::SceneManager& scenes) {
    for (const auto& id : lab::labyrinth_ids()) {
        // Both lambdas hold their own copy of the id, because the list being looped over is gone
        // once this function returns. They dereference the lookup unchecked, which holds only
        // because each id was read from that same table.
        scenes.registerScene(
            id, [id] { return std::make_unique<lab::labyrinth>(*lab::labyrinth_settings_of(id)); },
            [id] { return lab::level_pictures(*lab::labyrinth_settings_of(id)); });
    }
}

}  // namespace zef
