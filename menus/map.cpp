// The map's scene frame: create in its fixed order, the two ways in, show and hide.
#include "menus/map.h"

#include "engine/app/runtime.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/sfx.h"

namespace zef {

namespace {

using nlohmann::json;

bool has_fromlevel(const json& params) { return params.is_object() && params.contains("fromlevel"); }

std::string text_of(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

}  // namespace

void map::create(engine::SceneEvent& event) {
    GB& g = gb();
    auto& settings = g.GD->settings;
    view_ = &event.view;

    // 1. The back key acts only through onKeyBack, which the map sets on the panel and the world.
    g.prevscreen = nullptr;
    g.onKeyBack = nullptr;
    // 2. The device's own music wins over the game's.
    if (userMusicIsPlaying()) {
        settings["musicOn"] = false;
        g.GD->save();
    }
    // 3. The theme (the sound service leaves it running when it plays already).
    start_music();
    // 4. The way in.
    on_title_ = !has_fromlevel(event.params);
    logo_sound_pending_ = on_title_;
    // 5. The usage event.
    g.analytics.logEvent("map", {{"total_stars", text_of(settings.value("total_stars", json(0)))},
                                 {"lang", text_of(settings.value("lang", json("en")))}});
    // 6. The world's geometry, the hero's start point and the first camera offset.
    build_geometry();
    // 7. The groups, in drawing order; the sounds.
    auto& display = g.runtime->display();
    title_group_ = display.newGroup(view_);
    title_group_->name = "title";
    sky_back_ = display.newGroup(title_group_.get());
    sky_back_->name = "sky_back";
    sky_front_ = display.newGroup(title_group_.get());
    sky_front_->name = "sky_front";
    settings_group_ = display.newGroup(view_);
    settings_group_->name = "settings";
    settings_group_->x = -engine::Screen::kContentWidth;
    world_group_ = display.newGroup(view_);
    world_group_->name = "world";
    plates_group_ = display.newGroup(view_);
    plates_group_->name = "plates";
    ui_group_ = display.newGroup(view_);
    ui_group_->name = "ui";
    ui_group_->setAlpha(0.0);
    load_sounds();
    world_group_->x = -geometry_.offset_x;
    world_group_->y = kStripFactor * engine::Screen::kContentHeight;
    // 8. The sheets.
    sheets_ = g.ih->collectSheets(
        "res.main", {{.text = "map_atlas"},
                     {.text = "map_gray_atlas"},
                     {.text = "map_green_atlas"},
                     {.text = "map_river_atlas"},
                     {.text = "map_wood_atlas"},
                     {.text = "flag_map_atlas"},
                     {.text = "logo_atlas1"},
                     {.text = "logo_atlas2"},
                     {.text = "logo_atlas3"},
                     {.text = "settings_atlas"},
                     {.text = "settings_atlas2"},
                     {.text = "map_pseudo_atlas"},
                     {.text = "plate_atlas"},
                     {.atlas = "res.common.numbers_atlas"},
                     {.atlas = "res.shop.shop_atlas"},
                     {.atlas = "res.common.interface_atlas"},
                     {.atlas = "res.zef.zef_atlas"}});
    // 9.-11. The sky and the logo.
    build_sky();
    build_logo(on_title_);
    // 12. The settings panel waits off-screen to the left.
    build_settings_panel();
    // 13. The plates, the world with its walk areas, depth markers and hero, and the world view's
    // buttons.
    build_plates();
    build_world();
    build_ui();
    // 14. Entry on the world view.
    if (!on_title_) open_world_at_once();
    // 15. The logo's size and place.
    place_logo();
}

void map::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void map::hide(engine::SceneEvent& event) {
    if (event.phase != engine::ScenePhase::Will) return;
    GB& g = gb();
    // The panel's and the world's back-key handlers call into this map, which is about to go.
    g.onKeyBack = nullptr;
    g.GD->save();
    clean_scene();
}

void map::start_music() const {
    auto& s = *gb().sfx;
    s.play(s.map_theme, {1, -1});
}

void map::load_sounds() const {
    gb().sfx->loadSounds({{"footsteps_1", "res/sounds/zef_footsteps_sand_1"},
                          {"footsteps_2", "res/sounds/zef_footsteps_sand_2"},
                          {"footsteps_3", "res/sounds/zef_footsteps_sand_3"},
                          {"footsteps_4", "res/sounds/zef_footsteps_sand_4"},
                          {"logo_intro", "res/sounds/logo_intro"},
                          {"logo_scroll_down", "res/sounds/logo_scroll_down"},
                          {"logo_scroll_up", "res/sounds/logo_scroll_up"},
                          {"button_green_click", "res/sounds/button_green_click"},
                          {"button_red_click", "res/sounds/button_red_click"},
                          {"zef_stock", "res/sounds/zef_stock"}});
}

void map::queue_sound(const std::string& key) const { gb().sfx->newQueue({queue_item(key)}); }

void map::build_geometry() {
    GB& g = gb();
    const auto& screen = g.runtime->screen();
    geometry_ = level_geometry{};
    geometry_.screen_width = screen.actualContentWidth();
    geometry_.screen_height = screen.actualContentHeight();
    geometry_.zef_default_start_y += geometry_.data_correction_offset_y;

    // The hero's start point: where he was last, or the default start facing right.
    auto& settings = g.GD->settings;
    json& coords = settings["zef_map_coords"];
    if (!coords.is_object()) coords = json::object();
    if (!(coords.contains("x") && coords["x"].is_number() && coords.contains("y") && coords["y"].is_number())) {
        coords = {{"x", geometry_.zef_default_start_x}, {"y", geometry_.zef_default_start_y}, {"xScale", 1}};
    }
    camera_to(coords["x"].get<double>(), coords["y"].get<double>());
}

void map::camera_to(double x, double y) {
    const auto offset = gb().ih->getLevelOffset(x, y - 100.0, geometry_.level_width, geometry_.level_height);
    geometry_.offset_x = offset.x;
    geometry_.offset_y = offset.y;
}

}  // namespace zef
