// The labyrinth scene's frame: what create builds and in which order, the heads-up group with its
// light rays and back button, show and hide, and the end through the level-complete panel.
#include "levels/labyrinth/labyrinth.h"

#include <cmath>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/skeleton/event.h"
#include "frame/congrathelper.h"
#include "engine/particles/particle_emitter.h"
#include "frame/globdata.h"
#include "frame/pex.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "frame/star_in_bag_helper.h"
#include "levels/labyrinth/layout_fields.h"

namespace zef::lab {

namespace {

using nlohmann::json;

constexpr const char* kHeroFile = "res/zef/run_zef.json";
constexpr const char* kStarFile = "res/labyrinth/star.json";
constexpr const char* kStoneFile = "res/labyrinth/stone.json";
constexpr int kRays = 5;
constexpr double kRayRotation = 334.0;
constexpr double kDuskAfter = 15000.0;  // from create; the rain as long after the dusk
constexpr double kDuskFade = 2000.0;

sound_paths level_sounds(const labyrinth_settings& settings) {
    if (settings.frogs_and_turtles()) {
        return {{"footsteps_1", "res/sounds/zef_footsteps_sand_1"},   {"footsteps_2", "res/sounds/zef_footsteps_sand_2"},
                {"footsteps_3", "res/sounds/zef_footsteps_sand_3"},   {"footsteps_4", "res/sounds/zef_footsteps_sand_4"},
                {"button_red_click", "res/sounds/button_red_click"},  {"lab_get_star", "res/sounds/lab_get_star"},
                {"frog_big_voice_1", "res/sounds/frog_big_voice_1"},  {"frog_big_voice_2", "res/sounds/frog_big_voice_2"},
                {"zef_congrat", "res/sounds/zef_congrat"},            {"zef_jump", "res/sounds/zef_jump"},
                {"frog_tap", "res/sounds/frog_tap"}};
    }
    return {{"footsteps_1", "res/sounds/zef_footsteps_sand_1"}, {"footsteps_2", "res/sounds/zef_footsteps_sand_2"},
            {"footsteps_3", "res/sounds/zef_footsteps_sand_3"}, {"footsteps_4", "res/sounds/zef_footsteps_sand_4"},
            {"button_red_click", "res/sounds/button_red_click"}, {"lab_get_star", "res/sounds/lab_get_star"},
            {"lab_stone", "res/sounds/lab_stone"},               {"zef_congrat", "res/sounds/zef_congrat"},
            {"ulitka_hide", "res/sounds/ulitka_hide"},           {"ulitka_move", "res/sounds/ulitka_move"},
            {"ulitka_rotate", "res/sounds/ulitka_rotate"},       {"ulitka_unhide", "res/sounds/ulitka_unhide"}};
}

// One sheet module with its picture, as a one-entry sheet list.
sheet_list single_sheet(const std::string& module) {
    return gb().ih->collectSheets("", {{.atlas = module}});
}

// A theme by its name.
const engine::SoundHandle* theme_named(const sfx& s, const std::string& name) {
    const std::pair<const char*, const engine::SoundHandle*> themes[] = {
        {"lab1_theme", &s.lab1_theme}, {"lab2_theme", &s.lab2_theme}, {"ulitki_theme", &s.ulitki_theme}};
    for (const auto& [n, handle] : themes)
        if (name == n) return handle;
    engine::log_line("labyrinth: no theme named " + name);
    return nullptr;
}

}  // namespace

namespace {
// The level's own sheets (under res.labyrinth), then the interface and hero sheets.
std::vector<sheet_request> level_sheet_requests(const std::vector<std::string>& level_sheets) {
    std::vector<sheet_request> requests;
    for (const auto& name : level_sheets) requests.push_back({.text = name});
    requests.push_back({.atlas = "res.common.interface_atlas"});
    requests.push_back({.atlas = "res.zef.zef_atlas"});
    return requests;
}

// The rock, snail and star sheets, and the frogs' when the level has them.
std::vector<std::string> single_sheet_modules(bool frogs) {
    std::vector<std::string> modules = {"res.labyrinth.stone_atlas", "res.common.ulitka_atlas",
                                        "res.labyrinth.star_sprite_atlas", "res.labyrinth.star_atlas"};
    if (frogs) modules.push_back("res.labyrinth.frog_atlas");
    return modules;
}
}  // namespace

builder_sheets collect_level_sheets(const std::vector<std::string>& level_sheets, bool frogs) {
    GB& g = gb();
    builder_sheets out;
    out.sheets = g.ih->collectSheets("res.labyrinth", level_sheet_requests(level_sheets));
    const auto modules = single_sheet_modules(frogs);
    out.stone = single_sheet(modules[0]);
    out.snail = single_sheet(modules[1]);
    const sheet_list stars = single_sheet(modules[2]);
    if (!stars.empty()) out.star_sprite = stars.front().sheet;
    out.star_effect = single_sheet(modules[3]);
    if (frogs) out.frog = single_sheet(modules[4]);
    return out;
}

std::vector<std::string> level_pictures(const labyrinth_settings& settings) {
    const imghelper& ih = *gb().ih;
    std::vector<std::string> pictures = ih.sheetPictures("res.labyrinth", level_sheet_requests(settings.sheets));
    for (const auto& module : single_sheet_modules(settings.frogs_and_turtles())) {
        const auto more = ih.sheetPictures("", {{.atlas = module}});
        pictures.insert(pictures.end(), more.begin(), more.end());
    }
    return pictures;
}

void labyrinth::create(engine::SceneEvent& event) {
    GB& g = gb();
    auto& display = g.runtime->display();
    // 1. The back key leads to the map; the usage event.
    g.prevscreen = "map";
    g.analytics.logEvent(settings_.id);
    // 2. The theme; 3. the sounds.
    if (const auto* theme = theme_named(*g.sfx, settings_.theme))
        g.sfx->play(*theme, {1, -1, static_cast<float>(settings_.music_volume)});
    if (!settings_.second_music.empty()) {
        if (const auto* theme = theme_named(*g.sfx, settings_.second_music))
            g.sfx->play(*theme, {2, -1, static_cast<float>(settings_.second_music_volume)});
    }
    g.sfx->loadSounds(level_sounds(settings_));
    // 4. The geometry: the camera starts at the level's bottom left.
    const auto& screen = g.runtime->screen();
    geometry_ = {};
    geometry_.level_width = settings_.level_width;
    geometry_.level_height = settings_.level_height;
    geometry_.screen_width = screen.actualContentWidth();
    geometry_.screen_height = screen.actualContentHeight();
    geometry_.offset_x = 0;
    geometry_.offset_y = geometry_.level_height - geometry_.screen_height;
    geometry_.data_correction_offset_x = settings_.data_correction_offset_x;
    geometry_.data_correction_offset_y = settings_.data_correction_offset_y;
    // 5. Flags; 6. the level and heads-up groups.
    level_ended_ = false;
    rock_breaking_ = false;
    level_group_ = display.newGroup(&event.view);
    level_group_->name = "level";
    hud_ = display.newGroup(&event.view);
    hud_->name = "hud";
    weather_ = nullptr;
    if (settings_.weather || settings_.green_tint) {
        weather_ = display.newGroup(hud_.get());
        weather_->name = "weather";
    }
    // 7. The sheets and effects.
    build_sheets();
    // 8. The layout; 9. the level table.
    const json layers = read_layout();
    const bool debug_boxes = gb().GD->debug_boxes();
    level_ = createLevel(*level_group_, sheets_, layers, geometry_, debug_boxes,
                         {settings_.extra_sway, settings_.rainbow_alpha, settings_.family, settings_.frog_skeleton_y,
                          settings_.river});
    stars_placed_ = static_cast<int>(level_.stars_data.size());
    // 10. The star bag.
    star_bag_ = g.star_in_bag_helper->init(hud_);
    // 11. The debug boxes group, moved into the level at the first depth update.
    auto boxes = display.newGroup(hud_.get());
    if (debug_boxes) {
        boxes->name = "boxes";
        level_.boxes = boxes;
        level_.layers["boxes"] = boxes;
        level_.z_order.push_back("boxes");
    }
    // 12. The markers.
    markers_ = read_markers(layers, geometry_, level_, settings_.snail_path_layer, settings_.walk_rects_name_snails);
    if (debug_boxes) draw_debug_boxes(markers_);
    // 13. The hero's container, above every layer until the first depth update.
    level_.zef = display.newGroup(level_group_.get());
    level_.zef->name = "zef";
    // 14, 15. The hero, standing at the start with the start as his goal.
    build_hero();
    // 16. The frame's work; 17. touches on the level.
    enterframe_add([this](const engine::FrameEvent&) { update_level(); });
    level_group_->addTouchListener([this](engine::TouchEvent& e) {
        on_level_touch(e);
        return false;
    });
    // 18. The light rays and the weather; 19. the back button, above the rain.
    if (settings_.rays) build_rays(*hud_);
    if (settings_.green_tint) build_green_tint();
    if (settings_.rain_at_start) start_rain();
    if (settings_.weather) timer_add(kDuskAfter, [this] { start_dusk(); });
    build_back_button(*hud_);
}

void labyrinth::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void labyrinth::hide(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Will) clean_scene();
}

// The layers of the level's layout: from its data module, or from its file read anew.
json labyrinth::read_layout() const {
    std::optional<json> document;
    if (!settings_.layout_file.empty()) {
        document = gb().ih->getJsonLevelData(settings_.layout_file);
    } else if (auto module = atlas_add(settings_.layout_module)) {
        document = *module;
    }
    if (document && document->is_object() && document->contains(settings_.layout_key) &&
        (*document)[settings_.layout_key].is_array())
        return (*document)[settings_.layout_key];
    engine::log_line("labyrinth: " + settings_.id + ": no layout " +
                     (settings_.layout_file.empty() ? settings_.layout_module : settings_.layout_file) +
                     " with the key " + settings_.layout_key + "; the level is empty");
    return json::array();
}

void labyrinth::build_sheets() {
    sheets_ = collect_level_sheets(settings_.sheets, settings_.frogs_and_turtles());
    star_anim_ = gb().ih->getAnimationData(kStarFile);
    stone_anim_ = gb().ih->getAnimationData(kStoneFile);
}

void labyrinth::draw_debug_boxes(const level_markers& markers) {
    auto& display = gb().runtime->display();
    auto draw = [&display, this](const walk_rect& r, engine::Color colour) {
        auto rect = display.newRect(r.min_x, r.min_y, r.max_x - r.min_x, r.max_y - r.min_y, level_.boxes.get());
        rect->setFillColor(0, 0, 0, 0);
        rect->strokeWidth = 1;
        rect->strokeColor = colour;
        rect->name = r.name;
    };
    for (const auto& r : markers.walk) draw(r, {0, 1, 1, 1});
    for (const auto& r : markers.lanes) draw(r, {1, 0, 1, 1});
    for (const auto& snail : level_.ulitki_data)
        if (snail->path) draw(*snail->path, {0, 1, 0.5f, 1});
}

void labyrinth::build_hero() {
    GB& g = gb();
    auto params = std::make_shared<animation_params>();
    params->path = kHeroFile;
    params->sheet_list = sheets_.sheets;
    const std::string skin = text_or_empty(g.GD->settings, "zef_skin");
    if (!skin.empty()) params->skin_path = skin;
    params->group = level_.zef.get();
    params->x = settings_.start.x;
    params->y = settings_.start.y;
    params->animation = "idle_1";
    params->loop = true;
    params->speed = 1;
    params->onComplete = [this] {
        const auto handler = hero_.on_complete;  // a handler may set the next one
        if (handler) handler();
    };
    params->onEvent = [this](int, const engine::Event& e) { on_hero_event(std::string(e.name())); };
    hero_ = {};
    hero_.animation = g.ih->setAnimation(params);
    if (!hero_.animation.skeleton) {
        engine::log_line(std::string("labyrinth: no hero: ") + kHeroFile + " cannot be read");
        return;
    }
    if (auto& mixes = hero_.animation.stateData) {
        if (settings_.frogs_and_turtles()) {
            for (const auto& [from, to] : {std::pair{"run", "idle_1"}, {"idle_1", "run"}, {"jump", "idle_1"},
                                           {"idle_1", "jump"}, {"run", "jump"}, {"jump", "run"}})
                mixes->setMix(from, to, 0.2f);
        } else {
            mixes->setMix("run", "idle_1", 0.4f);
            mixes->setMix("idle_1", "run", 0.2f);
        }
    }
    step_ = settings_.step;
    hero_.move_to.flag = true;
    hero_.move_to.x = settings_.start.x;
    hero_.move_to.y = settings_.start.y;
    level_.zef->props().erase("layer_name");
}

engine::Group* labyrinth::hero_group() const {
    return hero_.animation.skeleton ? hero_.animation.skeleton->group.get() : nullptr;
}

void labyrinth::hero_play(const std::string& animation, bool loop) {
    if (hero_.animation.state) hero_.animation.state->setAnimation(0, animation, loop);
}

void labyrinth::on_hero_event(const std::string& name) {
    if (name == "top") queue_sound("footsteps_" + std::to_string(gb().system->random().integer(1, 4)));
    else if (name == "congrat") queue_sound("zef_congrat");
    else if (settings_.frogs_and_turtles()) {
        // The hammer blow is silent here.
        if (name == "jump") queue_sound("zef_jump");
    } else if (name == "molot") queue_sound("lab_stone");
}

void labyrinth::queue_sound(const std::string& key) const { gb().sfx->newQueue({queue_item(key)}); }

// Five rays across the top of the visible area, pulsing for ever; they stay on the screen while the
// level scrolls beneath them.
void labyrinth::build_rays(engine::Group& hud) {
    GB& g = gb();
    auto& random = g.system->random();
    const double width = engine::Screen::kContentWidth;
    for (int i = 1; i <= kRays; ++i) {
        const int from = static_cast<int>(std::floor(width * (i - 1) / kRays));
        const int to = static_cast<int>(std::floor(width * i / kRays));
        const double x = random.integer(from, to);
        const double y = getYOffset() - 50 - random.integer(0, 300);
        auto ray = g.ih->findInSheets("luchiki", sheets_.sheets, x, y, &hud);
        if (!ray) continue;
        ray->name = "luchiki";
        ray->rotation = kRayRotation;
        ray->blendMode = engine::BlendMode::Add;
        ray->setAlpha(random.integer(0, 100) / 100.0);
        fade_params fade;
        fade.alpha_in = random.integer(40, 70) / 100.0;
        fade.alpha_out = 0.1;
        fade.time = random.integer(1300, 2700);
        fade.delay_in = random.integer(0, 1000);
        fade.delay_out = 0;
        g.ih->fadeInOut(ray, fade);
    }
}

// The dusk: a dark blue tint over the visible area, fading in; the rain comes later.
void labyrinth::start_dusk() {
    GB& g = gb();
    if (!weather_) return;
    weather_->setAlpha(0);
    engine::TransitionParams fade;
    fade.time = kDuskFade;
    fade.alpha = 1.0;
    g.runtime->transitions().to(weather_, fade);
    auto tint = g.runtime->display().newRect(getXOffset(), getYOffset(), geometry_.screen_width,
                                             geometry_.screen_height, weather_.get());
    tint->setFillColor(0.1f, 0, 0.4f, 0.2f);
    tint->name = "dusk";
    timer_add(kDuskAfter, [this] { start_rain(); });
}

// A green tint over the whole screen, at its full strength from the start and for the whole visit.
void labyrinth::build_green_tint() {
    auto tint = gb().runtime->display().newRect(engine::Screen::kContentWidth / 2, engine::Screen::kContentHeight / 2,
                                                geometry_.screen_width, geometry_.screen_height, weather_.get());
    tint->setAnchor(0.5, 0.5);
    tint->setFillColor(0.3f, 0.4f, 0.1f, 0.3f);
    tint->name = "tint";
}

// The rain falls over everything in the heads-up group and runs by itself, under the panel too.
void labyrinth::start_rain() {
    GB& g = gb();
    const auto record = pex::load(g.files->resource_dir(), settings_.rain_file, settings_.rain_texture);
    if (!record) {
        engine::log_line("labyrinth: " + settings_.id + " has no rain: " + settings_.rain_file + " cannot be read");
        return;
    }
    auto rain = engine::ParticleEmitter::fromRecord(*record, g.files->resource_dir(), g.system->random());
    if (!rain) return;
    rain->name = "rain";
    rain->x = engine::Screen::kContentWidth / 2;
    rain->y = 0;
    hud_->insert(rain);
    rain->start();
    g.runtime->runEmitter(rain);
}

void labyrinth::build_back_button(engine::Group& hud) {
    GB& g = gb();
    auto back = g.ih->findInSheets("button_back", sheets_.sheets, getXOffset() + 10, getYOffset() + 10, &hud);
    if (!back) return;
    back->name = "button_back";
    g.ih->newButtonFromElement({.btn = back, .onRelease = [this](const engine::TouchEvent*) {
                                    // A won level is never left before its panel opens.
                                    if (level_ended_) return;
                                    queue_sound("button_red_click");
                                    stop_themes();
                                    gb().analytics.logEvent(settings_.id + "_exit");
                                    leave_to_map();
                                }});
}

// A level with a second theme stops it, and then its first, when it is left by its button or won.
void labyrinth::stop_themes() const {
    if (settings_.second_music.empty()) return;
    gb().sfx->stop(2);
    gb().sfx->stop(1);
}

void labyrinth::leave_to_map() { go_to_scene("map", {{"fromlevel", settings_.id}}); }

// The end: the hero cheers, and some time after his cheer the level stands still under the panel.
void labyrinth::start_end() {
    GB& g = gb();
    level_ended_ = true;
    hero_.move_to.flag = false;
    // Until the panel opens the back key does nothing.
    saved_back_ = g.onKeyBack;
    g.onKeyBack = [] {};
    hero_.on_complete = [this] {
        hero_.on_complete = nullptr;
        timer_add(settings_.cheer_delay, [this] { finish(); });
    };
    hero_play("congrat", false);
}

void labyrinth::finish() {
    GB& g = gb();
    g.onKeyBack = saved_back_;
    const int collected = star_bag_ ? star_bag_->stars_collected : 0;
    stop_themes();
    clean_scene();
    g.congrathelper->init({.next = "map", .current = settings_.id, .collected = collected, .total = stars_placed_});
}

}  // namespace zef::lab
