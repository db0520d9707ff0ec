/*
 * Turns one row of a level table into a playable runner scene. Rows are found by id, and the
 * pictures a row needs can be listed before the scene exists. When the scene is created, the row
 * becomes a set of runner parameters: layout, sheets, obstacle kinds and dice. These go to
 * runhelper::start, which runs the game from then on while the scene keeps only a weak pointer to
 * it. What stays with the scene is the back button, the fade-in and the clean-up when it is
 * hidden.
 */
#include "levels/run/run_level.h"

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "engine/display/display.h"
#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "frame/main.h"
#include "frame/sfx.h"

namespace zef {

namespace {

using nlohmann::json;

// The order decides which colour a face number means. The same names serve as die faces and as
// bubble pictures, so one list fills both.
const std::vector<std::string> kColourFaces = {"dice_blue", "dice_green", "dice_red", "dice_yellow"};

}  // namespace

// The order of kinds is the numbering of the tool die's faces: in run01 face 1 is the leaf and
// face 3 the hole. Each row needs at least three kinds, or runhelper rejects its die. Fields a row
// leaves out take the header's defaults, so run01 starts on floor 1 with two dice and seven
// obstacles.
const std::vector<run_level_row>& run_levels() {
    static const std::vector<run_level_row> rows = {
        {.id = "run01",
         .layout_module = "res.run.run1_leveldata",
         .layout_key = "runner1",
         .sheets = {"run1_atlas1", "run1_atlas2", "run1_atlas3", "dices_atlas", "prep_l01_atlas1", "prep_l01_atlas2",
                    "prep_l01_atlas3", "dice_pseudo_atlas"},
         .sky_frame = "Sky",
         .sky_file = "res/run/sky.png",
         .sky_w = 32,
         .sky_h = 1024,
         .kinds = {{"leaf", 0, "res/run/run1_leaf.json", "prep_leaves", "dice_grabli", "run_grabli"},
                   {"stone_1", 0, "res/run/run1_stone.json", "prep_stone", "dice_molot", "run_molot"},
                   {"hole", 0, "res/run/run1_hole.json", "prep_sand", "dice_lopat", "run_lopata"},
                   {"kust", 0, "res/run/run1_kust.json", "prep_bush", "dice_nojnits", "run_nozhnici"}}},
        {.id = "run02",
         .layout_module = "res.run.run2_leveldata",
         .layout_key = "runner2b",
         .sheets = {"run2_atlas1", "run2_atlas2", "run2_atlas3", "run2_atlas4", "run2_atlas5", "run2_atlas6",
                    "dices_atlas", "prep_l02_atlas1", "prep_l02_atlas2", "prep_l02_atlas3", "dice_pseudo_atlas"},
         .sky_frame = "sky2",
         .sky_file = "res/run/sky2.png",
         .sky_w = 28,
         .sky_h = 1429,
         .kinds = {{"kucha", 0, "res/run/run2_kucha.json", "prep2_leaves", "dice_grabli", "run_grabli"},
                   {"le", -315, "res/run/run2_leana.json", "prep2_leana", "dice_nojnits", "run_nozhnici_2"},
                   {"pa", -330, "res/run/run2_pauk.json", "prep2_pauk", "dice_klakson", "run_klakson"},
                   {"kust", 0, "res/run/run2_kust.json", "prep2_light", "dice_flash", "run_flash"}},
         .shape_die = true,
         .start_obstacle_layer = 3,
         .dices_num = 3,
         .obstacles_num = 8,
         .step_to_bonus = 5},
    };
    return rows;
}

namespace {
// The level's own sheets (under res.run), then the interface's.
std::vector<sheet_request> sheet_requests(const run_level_row& row) {
    // Shared by create and run_level_pictures, so a sheet added to a row is both listed ahead and
    // loaded.
    std::vector<sheet_request> requests;
    for (const auto& name : row.sheets) requests.push_back({.text = name});
    requests.push_back({.atlas = "res.common.interface_atlas"});
    return requests;
}
}  // namespace

std::vector<std::string> run_level_pictures(const run_level_row& row) {
    std::vector<sheet_request> requests = sheet_requests(row);
    requests.push_back({.text = "worm_atlas"});
    return gb().ih->sheetPictures("res.run", requests, {row.sky_file});
}

// Returns a pointer into the static table, which stays valid for the whole run of the program, or
// null for an unknown id.
const run_level_row* run_level_row_of(const std::string& id) {
    for (const auto& row : run_levels())
        if (row.id == id) return &row;
    return nullptr;
}

void run_level::create(engine::SceneEvent& event) {
    GB& g = gb();
    auto& ih = *g.ih;
    // 1. The level convention: back leads to the map, the usage event, the music, the click.
    g.prevscreen = "map";
    g.onKeyBack = nullptr;
    g.analytics.logEvent(row_.id);
    g.sfx->play(g.sfx->run1_theme, {1, -1, 0.3f});
    g.sfx->loadSounds({{"button_red_click", "res/sounds/button_red_click"}});
    // 2. The level group, and the interface in front of it.
    auto& display = g.runtime->display();
    // The level group is made before the interface group because later children of a view are
    // drawn in front.
    auto level_group = display.newGroup(&event.view);
    level_group->name = "level_group";
    auto interface_group = display.newGroup(&event.view);
    interface_group->name = "interface_group";
    // 3. The layout.
    json layers;
    if (auto layout = atlas_add(row_.layout_module)) {
        if (const json* key = engine::field(*layout, row_.layout_key)) layers = *key;
    }
    // Covers both failures, a layout module that isn't found and one without the key, since either
    // leaves layers null.
    if (layers.is_null()) engine::log_line(row_.id + ": the layout " + row_.layout_module + " has no " + row_.layout_key);
    // 4. The sheets, and the sky's picture.
    sheet_list sheets = ih.collectSheets("res.run", sheet_requests(row_));
    sheets.push_back(sheet_entry::from_images({{"images", {{row_.sky_frame, {row_.sky_file, row_.sky_w, row_.sky_h}}}}}));
    // 5. The obstacle kinds and the dice.
    runner_params params;
    dice_type tools, colours;
    colours.dice = colours.bubble = kColourFaces;
    // The lists are filled in step, so one index gives the obstacle, the tool face and the hero's
    // animation. runhelper relies on this when it uses the first answer for all three.
    for (const auto& kind : row_.kinds) {
        params.game_obstacles.push_back({kind.name, kind.oy, ih.getAnimationData(kind.export_path), kind.snd});
        tools.dice.push_back(kind.tool_face);
        tools.bubble.push_back(kind.tool_face);
        tools.zef_anim_name.push_back(kind.hero_animation);
    }
    // The order is fixed: runhelper takes the first die as the tool, draws the second in the
    // bubble as the colour, and uses the third as the bubble's skin.
    params.dice_types = {tools, colours};
    if (row_.shape_die) {
        dice_type shapes;
        shapes.dice = {"dice_circle", "dice_rectangle", "dice_romb", "dice_triangle"};
        // Matches the dice list position by position, so "dice_romb" pairs with "romb". These are
        // skin names of the bubble, not pictures.
        shapes.bubble = {"circle", "rect", "romb", "tri"};
        params.dice_types.push_back(shapes);
    }
    // 6. The engine.
    params.level_name = row_.id;
    params.sheets = sheets;
    params.group = level_group;
    // A missing layout becomes an empty list. It passes the runner's checks for null and for an
    // array, but then has no start floor, so start logs that and returns null.
    params.level_data = layers.is_null() ? json::array() : layers;
    params.interface_group = interface_group;
    params.start_obstacle_layer = row_.start_obstacle_layer;
    params.dices_num = row_.dices_num;
    params.obstacles_num = row_.obstacles_num;
    params.step_to_bonus = row_.step_to_bonus;
    // Only a weak pointer is kept; the engine lives through its own frame listener. After a failed
    // start the pointer is empty, and the back button below is still added so the player can
    // leave.
    runner_ = runhelper::start(std::move(params));
    // 7. The back button.
    if (auto back = ih.findInSheets("button_back", sheets, getXOffset() + 10, getYOffset() + 10, interface_group.get())) {
        back->name = "button_back";
        ih.newButtonFromElement({.btn = back, .onRelease = [this](const engine::TouchEvent*) { on_back(); }});
    }
}

// Back to the map, the level not completed; nothing once the end has begun.
void run_level::on_back() {
    // An engine that never started or is already gone doesn't hold the player back.
    if (auto runner = runner_.lock(); runner && runner->level_finished()) return;
    gb().sfx->newQueue({queue_item("button_red_click")});
    gb().analytics.logEvent(row_.id + "_exit");
    go_to_scene("map", {{"fromlevel", row_.id}});
}

void run_level::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void run_level::hide(engine::SceneEvent& event) {
    // Done before the scene leaves the screen. This drops the frame listener that holds the
    // engine, so runner_ expires with it.
    if (event.phase == engine::ScenePhase::Will) clean_scene();
}

}  // namespace zef
