#include "levels/standin_level.h"

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "engine/display/shapes.h"
#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "frame/main.h"

namespace zef {

namespace {

using nlohmann::json;

constexpr double kW = engine::Screen::kContentWidth;
constexpr double kH = engine::Screen::kContentHeight;

}  // namespace

const std::vector<std::string>& level_ids() {
    static const std::vector<std::string> ids = {"home01", "ants01", "lab01",  "run01",  "birds01", "lab02",
                                                 "run02",  "music01", "ants02", "kran01", "ants03",  "ants04",
                                                 "lab03",  "lab04",  "lab05",  "lab06"};
    return ids;
}

level_music music_of_level(const std::string& id) {
    if (id == "home01") return {&sfx::home_theme};
    if (id.starts_with("ants") || id == "kran01") return {&sfx::ants_theme};
    if (id == "lab01" || id == "lab03" || id == "lab04") return {&sfx::lab1_theme, 0.3f};
    if (id == "lab02" || id == "lab05" || id == "lab06") return {&sfx::lab2_theme, 0.7f, &sfx::lab1_theme, 0.3f};
    if (id.starts_with("run")) return {&sfx::run1_theme, 0.3f};
    if (id == "birds01") return {&sfx::birds_theme, 0.7f, &sfx::home_theme, 0.7f};
    if (id == "music01") return {&sfx::ulitki_theme};
    return {};
}

void standin_level::create(engine::SceneEvent& event) {
    GB& g = gb();
    auto& ih = *g.ih;
    g.prevscreen = "map";
    if (id_ == "home01") g.analytics.logEvent(id_, {{"content_type", "b1"}});
    else g.analytics.logEvent(id_);
    const level_music music = music_of_level(id_);
    sfx& s = *g.sfx;
    s.play(s.*music.theme, {1, -1, music.volume});
    if (music.second) s.play(s.*music.second, {2, -1, music.second_volume});
    g.sfx->loadSounds({{"button_red_click", "res/sounds/button_red_click"}});

    auto& display = g.runtime->display();
    auto back_plate = display.newRect(0, 0, kW, kH, &event.view);
    back_plate->setFillColor(0.25f, 0.45f, 0.3f);
    back_plate->name = "standin_background";
    auto caption = display.newText(id_ + " (stand-in level)", kW / 2, 200, 48, &event.view);
    caption->setAnchor(0.5, 0.5);
    caption->name = "standin_caption";

    const sheet_list sheets = ih.collectSheets("res.common", {{.text = "interface_atlas"}});
    // The finish control, large in the middle of the screen.
    if (auto finish = ih.findInSheets("button_ok", sheets, 0, 0, &event.view)) {
        finish->name = "finish";
        finish->setAnchor(0.5, 0.5);
        finish->xScale = finish->yScale = 2.0;
        finish->x = kW / 2;
        finish->y = kH / 2 + 60;
        ih.newButtonFromElement({.btn = finish, .onRelease = [this](const engine::TouchEvent*) { this->finish(); }});
    }
    // The heads-up group: the back button (the level's star counter comes with the star counter).
    auto hud = display.newGroup(&event.view);
    hud->name = "hud";
    if (auto back = ih.findInSheets("button_back", sheets, getXOffset() + 10, getYOffset() + 10, hud.get())) {
        back->name = "button_back";
        ih.newButtonFromElement({.btn = back, .onRelease = [this](const engine::TouchEvent*) {
                                     gb().sfx->newQueue({queue_item("button_red_click")});
                                     if (id_ != "home01") gb().analytics.logEvent(id_ + "_exit");
                                     leave_to_map();
                                 }});
    }
}

void standin_level::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void standin_level::hide(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Will) clean_scene();
}

void standin_level::stop_music() const {
    if (!music_of_level(id_).second) return;
    gb().sfx->stop(2);
    gb().sfx->stop(1);
}

void standin_level::leave_to_map() const {
    stop_music();
    go_to_scene("map", {{"fromlevel", id_}});
}

// STAND-IN for the level-complete panel: the level counts as completed at once.
void standin_level::finish() {
    if (finished_) return;
    finished_ = true;
    GB& g = gb();
    json& levels = g.GD->settings["levels"];
    const int position = g.GD->levelIndex(id_);
    if (levels.is_array() && position >= 1 && position <= static_cast<int>(levels.size()) &&
        levels[static_cast<size_t>(position - 1)].value("name", "") == id_) {
        levels[static_cast<size_t>(position - 1)]["completed"] = true;
        g.GD->save();
    } else {
        engine::log_line("standin_level: " + id_ + " is not in the settings' levels; nothing marked completed");
    }
    leave_to_map();
}

}  // namespace zef
