/*
 * Records a finished level's result and opens the panel that shows it. init() checks its
 * parameters, saves the result, and then builds a group with the dimmed layer and the animation on
 * top. The animation asks panel_image() for pictures by attachment name, and the buttons come into
 * being there. The callbacks share one congrat_panel, which also carries what close() needs to
 * undo the panel before a scene change.
 */
#include "frame/congrathelper.h"

#include <array>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/params.h"
#include "frame/sfx.h"

namespace zef {

using nlohmann::json;

namespace {

constexpr double kNumberScale = 0.45;

// Used both to load the sounds and to pick out animation events, so the keys for the tubes must
// equal the event names in the animation.
const sound_paths& panel_sounds() {
    static const sound_paths sounds = {
        {"congrat_theme", "res/congratulation_theme"},     {"congrat_tube_1", "res/sounds/congrat_tube_1"},
        {"congrat_tube_2", "res/sounds/congrat_tube_2"},   {"congrat_tube_3", "res/sounds/congrat_tube_3"},
        {"congrat_tube_4", "res/sounds/congrat_tube_4"},   {"congrat_tube_5", "res/sounds/congrat_tube_5"},
        {"congrat_tube_6", "res/sounds/congrat_tube_6"},
    };
    return sounds;
}

void queue_sound(const std::string& key) { gb().sfx->newQueue({queue_item(key)}); }

// A missing or non-numeric field reads as 0, so a level without a saved best loses to a positive
// result.
int whole(const json& record, const char* name) {
    auto it = record.find(name);
    return it != record.end() && it->is_number() ? it->get<int>() : 0;
}

std::string language() {
    const json& settings = gb().GD->settings;
    auto it = settings.find("lang");
    return it != settings.end() && it->is_string() ? it->get<std::string>() : "en";
}

// The digits of n centred on x = 0.
engine::DisplayObjectPtr centred_number(int n, const sheet_list& sheets) {
    auto holder = std::make_shared<engine::Group>();
    engine::GroupPtr digits = gb().ih->getNumber(n, sheets, kNumberScale);
    const engine::Bounds b = digits->localBounds();
    // The shift is on the inner group, so whoever places the holder does not undo it. Digits 60
    // wide with their left edge at 0 get x = -30.
    if (!b.empty()) digits->x = -b.width() / 2;
    holder->insert(digits);
    return holder;
}

// Both buttons first close the panel: the back key as it was, the group and the animation gone.
void close(congrat_panel& panel) {
    GB& g = gb();
    // Puts back the handler that init() saved, replacing the empty one or the repeat button's.
    g.onKeyBack = panel.saved_back;
    if (auto group = panel.group.lock()) group->removeSelf();
    enterframe_remove(panel.updater);
}

void repeat(const std::shared_ptr<congrat_panel>& panel) {
    // Closing comes before the scene change, so that restoring the back key cannot overwrite a
    // handler set during that change.
    close(*panel);
    go_to_scene("transitionscreen", {{"goto", panel->current}});
}

void next(const std::shared_ptr<congrat_panel>& panel) {
    close(*panel);
    go_to_scene(panel->next, {{"fromlevel", panel->current}});
}

engine::DisplayObjectPtr button(const std::shared_ptr<congrat_panel>& panel, const std::string& frame,
                                void (*action)(const std::shared_ptr<congrat_panel>&), bool back_key) {
    GB& g = gb();
    auto picture = g.ih->findInSheets(frame, panel->sheets);
    // With no such picture there is no button, and the back key keeps its present handler.
    if (!picture) return nullptr;
    auto element = g.ih->newButtonFromElement(
        {.btn = picture, .onRelease = [panel, action](const engine::TouchEvent*) { action(panel); }});
    if (back_key) {
        // The back key holds the button weakly: it does not keep it alive, and a press after the
        // button has gone does nothing. The null event is fine here because the release callback
        // ignores its argument.
        std::weak_ptr<button_element> weak = element;
        g.onKeyBack = [weak] {
            if (auto pressed = weak.lock()) pressed->onRelease(nullptr);
        };
    }
    return picture;
}

// The pictures that the panel draws itself; null leaves the attachment to the sheets.
engine::DisplayObjectPtr panel_image(const std::shared_ptr<congrat_panel>& panel, const std::string& name) {
    if (name == "congrat_num_l") return centred_number(panel->collected, panel->sheets);
    if (name == "congrat_num_r") return centred_number(panel->max_stars, panel->sheets);
    // The animation names its words of praise with "ru"; the player's language is put in its
    // place. With "de", "congrat_ru_2" is looked up as "congrat_de_2".
    for (const char* k : {"1", "2", "3"}) {
        if (name == std::string("congrat_ru_") + k)
            return gb().ih->findInSheets("congrat_" + panel->lang + "_" + k, panel->sheets);
    }
    if (name == "congrat_b_reset") return button(panel, name, repeat, true);
    if (name == "congrat_b_front_1") return button(panel, name, next, false);
    return nullptr;
}

}  // namespace

std::shared_ptr<engine::Rect> dim_overlay(engine::Group& parent, double width, double height) {
    auto overlay = gb().runtime->display().newRect(0, 0, width, height, &parent);
    overlay->name = "dim_overlay";
    overlay->setAnchor(0.5, 0.5);
    overlay->x = engine::Screen::kContentWidth / 2.0;
    overlay->y = engine::Screen::kContentHeight / 2.0;
    overlay->setFillColor(0, 0, 0, 1);
    overlay->setAlpha(0.7);
    overlay->addTouchListener([](engine::TouchEvent&) { return true; });
    overlay->addTapListener([](engine::TapEvent&) { return true; });
    return overlay;
}

std::shared_ptr<engine::Rect> dim_overlay(engine::Group& parent) {
    const auto& screen = gb().runtime->screen();
    return dim_overlay(parent, screen.actualContentWidth(), screen.actualContentHeight());
}

std::string congrathelper::getSkinNumber(int won, int to_win) {
    if (won >= to_win) return "a3";
    if (won > 0.6 * to_win) return "a2";
    return "a1";
}

std::shared_ptr<congrat_panel> congrathelper::init(const congrat_params& params) {
    GB& g = gb();
    auto panel = std::make_shared<congrat_panel>();
    panel->lang = language();
    if (!params.next) throw ParamsError("No param next!");
    if (!params.current) throw ParamsError("No param current!");
    panel->next = *params.next;
    panel->current = *params.current;
    panel->collected = params.collected;

    g.analytics.logEvent(panel->current + "_completed", {{"stars", std::to_string(panel->collected)}});

    g.sfx->stop(1);
    g.sfx->loadSounds(panel_sounds());
    queue_sound("congrat_theme");

    // Must come before start_animation(): it sets max_stars, which the skin and the right-hand
    // number are taken from.
    record_result(*panel, params.total);

    // Until the animation shows the buttons the back key does nothing, so the panel is never left
    // lying over the next scene.
    panel->saved_back = g.onKeyBack;
    g.onKeyBack = [] {};

    // Outside the scene's view, over the whole scene.
    auto group = g.runtime->display().newGroup();
    group->name = kGroupName;
    // Held weakly, so keeping the returned panel does not keep the group alive.
    panel->group = group;
    // Inserted first, so that the animation's pictures lie above it.
    dim_overlay(*group, engine::Screen::kContentWidth, engine::Screen::kContentHeight);

    panel->sheets = g.ih->collectSheets("res.congrat", {{.text = "congrat_atlas1"},
                                                        {.text = "congrat_atlas2"},
                                                        {.atlas = "res.common.numbers_atlas"},
                                                        {.text = "congrat_atlas3"}});
    start_animation(panel, *group);
    return panel;
}

void congrathelper::record_result(congrat_panel& panel, int total) {
    globdata& GD = *gb().GD;
    json& settings = GD.settings;
    // levelIndex() counts from 1, so a result of 3 means element 2 of the array. The size is
    // tested before that element is touched.
    const int i = GD.levelIndex(panel.current);
    json* levels = settings.contains("levels") ? &settings["levels"] : nullptr;
    if (levels && levels->is_array() && i <= static_cast<int>(levels->size()) && (*levels)[i - 1].is_object()) {
        json& entry = (*levels)[i - 1];
        // The saved maximum and best only grow. With a maximum of 12 and a best of 5, a play with
        // total 0 and 7 collected leaves 12 and stores 7; a later play with 3 leaves the 7.
        if (total > whole(entry, "max_stars")) entry["max_stars"] = total;
        if (panel.collected > whole(entry, "collected_stars")) entry["collected_stars"] = panel.collected;
        entry["completed"] = true;
        // The panel shows the saved maximum, which may be larger than this play's total.
        panel.max_stars = whole(entry, "max_stars");
    } else {
        engine::log_line("congrathelper: the settings hold no level entry for " + panel.current);
        panel.max_stars = total;
    }
    // Adds the stars of this play whether or not it beat the best: 20 in the purse and 7 collected
    // make 27.
    settings["total_stars"] = whole(settings, "total_stars") + panel.collected;
    GD.save();
}

void congrathelper::start_animation(const std::shared_ptr<congrat_panel>& panel, engine::Group& group) {
    GB& g = gb();
    const animation_data data = g.ih->getAnimationData(kAnimationPath);
    if (!data.skeleton_json) {
        // Without the animation there are no buttons: the back key leads on instead.
        engine::log_line(std::string("congrathelper: ") + kAnimationPath + " could not be read; the back key leads on");
        g.onKeyBack = [panel] { next(panel); };
        return;
    }
    auto params = std::make_shared<animation_params>();
    params->sheet_list = panel->sheets;
    params->group = &group;
    params->animation = "in";
    params->loop = false;
    params->speed = 1.0;
    params->x = engine::Screen::kContentWidth / 2.0;
    params->y = engine::Screen::kContentHeight / 2.0;
    params->skin = getSkinNumber(panel->collected, panel->max_stars);
    params->create_image_callback = [panel](const engine::Attachment& attachment, const engine::Slot&) {
        return panel_image(panel, attachment.name());
    };
    // The animation may send other events; names outside the table are ignored, as no sound was
    // loaded for them.
    params->onEvent = [](int, const engine::Event& event) {
        if (panel_sounds().contains(event.name())) queue_sound(event.name());
    };
    // After "in" the panel plays "loop", and again each time it ends.
    params->onComplete = [panel] {
        // The state is empty until the handle is stored below and is held weakly afterwards, so
        // without a living animation this does nothing. "loop" is started without looping, so that
        // its end comes back here.
        if (auto state = panel->state.lock()) state->setAnimation(0, "loop", false);
    };
    const animation_handle handle = g.ih->setAnimationFromData(data, params);
    // Kept for close(), which passes it to enterframe_remove() to end the per-frame work.
    panel->updater = handle.update_animations;
    panel->state = handle.state;
}

}  // namespace zef
