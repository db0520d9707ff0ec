// The map's title screen: the sky, the logo and its buttons, the scroll down to the world view and
// the way back, and the first-play jump into the home level's cut-scene.
#include <algorithm>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "menus/map.h"

namespace zef {

namespace {

using nlohmann::json;

constexpr double kW = engine::Screen::kContentWidth;
constexpr double kH = engine::Screen::kContentHeight;

// Until the skeletal animations of the sky and the logo come, the title shows their pictures at
// rest: where the exports place them at the start of their first animation.
struct still_picture {
    const char* frame;
    double x, y;
};
constexpr still_picture kLogoPictures[] = {
    {"main_tail", -220, 180}, {"main_zef", -330, 60}, {"main_leaf", 330, 75}, {"main_logo", 0, -220}};

}  // namespace

void map::build_sky() {
    // The back copy stretches the one-unit sky strip over the whole strip of the scene.
    sky_back_->xScale = kW;
    sky_back_->yScale = kStripFactor * kH / 768.0;
    if (auto strip = gb().ih->findInSheets("main_sky_1", sheets_, 0, 0, sky_back_.get())) strip->name = "main_sky_1";
    // The front copy stands at the content centre.
    sky_front_->x = kW / 2;
    sky_front_->y = kH / 2;
    if (auto hills = gb().ih->findInSheets("main_hills", sheets_, 0, 264, sky_front_.get())) hills->setAnchor(0.5, 0.5);
}

void map::build_logo(bool on_title) {
    (void)on_title;
    auto& display = gb().runtime->display();
    logo_group_ = display.newGroup(title_group_.get());
    logo_group_->name = "logo";
    const bool ru = gb().GD->settings.value("lang", "en") == "ru";
    for (const auto& still : kLogoPictures) {
        std::string frame = still.frame;
        if (frame == "main_logo") frame = ru ? "main_logo_ru" : "main_logo_en";
        if (auto picture = gb().ih->findInSheets(frame, sheets_, still.x, still.y, logo_group_.get())) {
            picture->setAnchor(0.5, 0.5);
            picture->name = still.frame;
        }
    }
    auto place = [this](const engine::DisplayObjectPtr& button, double x, double y) {
        if (!button) return;
        logo_group_->insert(button);
        button->x = x;
        button->y = y;
    };
    place(logo_button("main_play", [this](const engine::TouchEvent*) { on_play(); }), 0, 130);
    place(logo_button("main_sett", [this](const engine::TouchEvent*) { on_settings(); }), -200, 250);
    place(logo_button("main_qe", [this](const engine::TouchEvent*) { on_help(); }), 200, 250);
    // The logo sound comes with the logo's first picture.
    if (logo_sound_pending_) {
        queue_sound("logo_intro");
        logo_sound_pending_ = false;
    }
}

// The logo's words: "ru" in Russian, "en" in every other language.
void map::set_logo_skin() {
    const bool ru = gb().GD->settings.value("lang", "en") == "ru";
    for (const auto& child : logo_group_->children()) {
        if (child->name != "main_logo") continue;
        const double x = child->x, y = child->y;
        const int position = logo_group_->indexOf(child.get());
        child->removeSelf();
        if (auto picture = gb().ih->findInSheets(ru ? "main_logo_ru" : "main_logo_en", sheets_)) {
            picture->setAnchor(0.5, 0.5);
            picture->x = x;
            picture->y = y;
            picture->name = "main_logo";
            logo_group_->insertAt(position + 1, picture);
        }
        return;
    }
}

engine::DisplayObjectPtr map::logo_button(const std::string& frame, release_action action) {
    auto picture = gb().ih->findInSheets(frame, sheets_);
    if (!picture) return nullptr;
    picture->name = frame;
    picture->setAnchor(0.5, 0.5);
    gb().ih->newButtonFromElement({.btn = picture, .onRelease = std::move(action)});
    return picture;
}

void map::place_logo() {
    if (gb().runtime->screen().actualContentHeight() < 580) {
        logo_group_->xScale = 0.82;
        logo_group_->yScale = 0.82;
    }
    logo_group_->x = kW / 2;
    logo_group_->y = kH / 2;
}

// --- The title and the world ---------------------------------------------------------------------

void map::open_world_at_once() {
    title_group_->y = -(kStripFactor * kH + geometry_.offset_y);
    title_group_->isVisible = false;
    world_group_->y = -geometry_.offset_y;
    world_lock_ = false;
    ui_group_->setAlpha(1.0);
    on_world_view();
    gb().onKeyBack = [this] { back_to_title(); };
}

void map::on_play() {
    if (title_busy_) return;
    title_busy_ = true;
    queue_sound("button_green_click");
    queue_sound("logo_scroll_down");
    // The sky turns from night to day as the strip scrolls (with the sky's animation).
    auto& transitions = gb().runtime->transitions();
    engine::TransitionParams title;
    title.time = kScrollMs;
    title.delay = kScrollDelayMs;
    title.transition = gb().eh.inOutQuad;
    title.y = -(world_group_->y + geometry_.offset_y);
    transitions.to(title_group_, title);
    engine::TransitionParams world;
    world.time = kScrollMs;
    world.delay = kScrollDelayMs;
    world.transition = gb().eh.inOutQuad;
    world.y = -geometry_.offset_y;
    world.onComplete = [this] { on_world_arrived(); };
    transitions.to(world_group_, world);
}

void map::on_world_arrived() {
    GB& g = gb();
    world_lock_ = false;
    title_group_->isVisible = false;
    engine::TransitionParams ui;
    ui.time = 200;
    ui.alpha = 1.0;
    g.runtime->transitions().to(ui_group_, ui);
    on_world_view();
    g.onKeyBack = [this] { back_to_title(); };
    title_busy_ = false;
    // Until the home level is completed, the world leads straight into its cut-scene.
    if (!level_completed(*g.GD, "home01")) {
        timer_add(kFirstPlayJumpMs, [] { go_to_scene("kadr", {{"level", "home01"}}); });
    }
}

void map::on_settings() {
    if (title_busy_) return;
    title_busy_ = true;
    queue_sound("button_green_click");
    gb().onKeyBack = [this] { on_settings_back(); };
    auto& transitions = gb().runtime->transitions();
    engine::TransitionParams title;
    title.time = kSlideMs;
    title.transition = engine::easing::inOutCubic;
    title.x = kW;
    transitions.to(title_group_, title);
    engine::TransitionParams panel = title;
    panel.x = 0.0;
    panel.onComplete = [this] { title_busy_ = false; };
    transitions.to(settings_group_, panel);
}

void map::on_help() {
    queue_sound("button_green_click");
    go_to_scene("help");
}

// The world view's back button, also the back key's action while the world view shows.
void map::back_to_title() {
    if (return_flag_) return;
    GB& g = gb();
    queue_sound("button_red_click");
    hero_stop_for_title();
    world_lock_ = true;
    return_flag_ = true;
    g.onKeyBack = nullptr;
    queue_sound("logo_scroll_up");
    title_group_->isVisible = true;
    title_group_->y = world_group_->y - kStripFactor * kH;
    auto& transitions = g.runtime->transitions();
    engine::TransitionParams ui;
    ui.time = 200;
    ui.alpha = 0.0;
    transitions.to(ui_group_, ui);
    engine::TransitionParams title;
    title.time = kScrollMs;
    title.transition = g.eh.inOutQuad;
    title.y = 0.0;
    transitions.to(title_group_, title);
    engine::TransitionParams world = title;
    world.y = kStripFactor * kH;
    world.onComplete = [this] { return_flag_ = false; };
    transitions.to(world_group_, world);
}

void map::build_ui() {
    // The world view's back button: top-left corner at the visible top-left corner + 10.
    auto back = gb().ih->findInSheets("button_back", sheets_, getXOffset() + 10, getYOffset() + 10, ui_group_.get());
    if (back) {
        back->name = "map_back";
        gb().ih->newButtonFromElement(
            {.btn = back, .onRelease = [this](const engine::TouchEvent*) { back_to_title(); }});
    }
    build_shop_button();
}

}  // namespace zef
