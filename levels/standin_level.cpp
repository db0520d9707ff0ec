/*
 * Stands in for a playable level: it shows a caption, a finish button, a star counter and a back
 * button, and plays the music belonging to its id. There are two ways out. The back button goes
 * straight to the map, while finish collects the stars, waits for their flight and then opens the
 * level-complete panel. finished_ is shared by both, so once the level is won a press on either
 * button has no further effect.
 */
#include "levels/standin_level.h"

#include <algorithm>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "engine/display/shapes.h"
#include "frame/congrathelper.h"
#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "frame/main.h"
#include "frame/star_in_bag_helper.h"

namespace zef {

namespace {

using nlohmann::json;

constexpr double kW = engine::Screen::kContentWidth;
constexpr double kH = engine::Screen::kContentHeight;

}  // namespace

const std::vector<std::string>& level_ids() {
    // Built on the first call and kept for the whole run, so callers may hold on to the reference.
    static const std::vector<std::string> ids = {"home01", "ants01", "lab01",  "run01",  "birds01", "lab02",
                                                 "run02",  "music01", "ants02", "kran01", "ants03",  "ants04",
                                                 "lab03",  "lab04",  "lab05",  "lab06"};
    return ids;
}

// Themes are returned as pointers to sfx members, so no sfx object is needed until create applies
// them to the live one. Entries that name no volume keep the struct's 0.7: "ants02" plays at 0.7,
// "run02" at 0.3, and "lab02" at 0.7 with a second theme at 0.3.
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
    g.onKeyBack = nullptr;
    if (id_ == "home01") g.analytics.logEvent(id_, {{"content_type", "b1"}});
    else g.analytics.logEvent(id_);
    const level_music music = music_of_level(id_);
    sfx& s = *g.sfx;
    s.play(s.*music.theme, {1, -1, music.volume});
    // A null second theme means that the level uses channel 1 alone.
    if (music.second) s.play(s.*music.second, {2, -1, music.second_volume});
    g.sfx->loadSounds({{"button_red_click", "res/sounds/button_red_click"}});

    auto& display = g.runtime->display();
    // Added to the view first, so everything created later is drawn over it.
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
    // The heads-up group: the star counter and the back button.
    auto hud = display.newGroup(&event.view);
    hud->name = "hud";
    stars_ = g.star_in_bag_helper->init(hud);
    if (auto back = ih.findInSheets("button_back", sheets, getXOffset() + 10, getYOffset() + 10, hud.get())) {
        back->name = "button_back";
        ih.newButtonFromElement({.btn = back, .onRelease = [this](const engine::TouchEvent*) {
                                     if (finished_) return;  // the level-complete panel is on its way
                                     gb().sfx->newQueue({queue_item("button_red_click")});
                                     // home01 logs no exit event, just as its entry event above
                                     // differs from the other levels'.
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
    // A level with one theme leaves it playing on channel 1. Only where a second theme was started
    // are both channels stopped, so that channel 2 does not sound on after the level.
    if (!music_of_level(id_).second) return;
    gb().sfx->stop(2);
    gb().sfx->stop(1);
}

void standin_level::leave_to_map() const {
    stop_music();
    go_to_scene("map", {{"fromlevel", id_}});
}

// The level is won at once: every star it holds flies into the bag, and then the level-complete
// panel opens over the level, standing still.
void standin_level::finish() {
    // A second press during the delay would collect the stars again and open a second panel.
    if (finished_) return;
    finished_ = true;
    // From the finish to the level-complete panel the back key does nothing.
    gb().onKeyBack = [] {};
    // Read once and captured by the timer, so the number of stars sent to the bag and the total
    // given to the panel agree.
    const int total = stars_to_win();
    if (stars_ && total > 0) stars_->collectStar(total);
    timer_add(kEndDelayMs, [this, total] {
        // The counter is read when the timer fires rather than at the press, so the panel gets its
        // value after the flight. Without a counter it gets 0.
        const int collected = stars_ ? stars_->stars_collected : 0;
        stop_music();
        clean_scene();
        gb().congrathelper->init({.next = "map", .current = id_, .collected = collected, .total = total});
    });
}

// The level's `max_stars`, or 0 when the settings do not know the level.
int standin_level::stars_to_win() const {
    const globdata& GD = *gb().GD;
    const json* levels = engine::field(GD.settings, "levels");
    const int position = GD.levelIndex(id_);
    // Positions count from 1, so position 3 reads element 2. Anything outside the list gives 0,
    // and finish then collects no stars.
    if (!levels || !levels->is_array() || position < 1 || position > static_cast<int>(levels->size())) return 0;
    const json& entry = (*levels)[static_cast<size_t>(position - 1)];
    // levelIndex may give a valid position for an id that it does not know; comparing the names
    // keeps another level's star count from being used.
    if (entry.value("name", "") != id_) {
        engine::log_line("standin_level: " + id_ + " is not in the settings' levels");
        return 0;
    }
    const json* max = engine::field(entry, "max_stars");
    // A missing value or one that is not an integer gives 0, and a negative one is raised to 0.
    return max && max->is_number_integer() ? std::max(0, max->get<int>()) : 0;
}

}  // namespace zef
