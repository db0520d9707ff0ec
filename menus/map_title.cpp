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


bool is_sky_strip(const std::string& attachment) { return attachment == "main_sky_1" || attachment == "main_sky_2"; }

std::string logo_skin() { return gb().GD->settings.value("lang", "en") == "ru" ? "ru" : "en"; }

}  // namespace

void map::build_sky() {
    // The back copy stretches the one-unit sky strips over the whole strip of the scene; the front
    // copy, at the content centre, draws everything else.
    sky_back_->xScale = kW;
    sky_back_->yScale = kStripFactor * kH / 768.0;
    const std::string first = on_title_ ? "01_idle_night" : "03_idle_day";
    auto sky = [&](engine::Group* group, double x, double y, bool strips) {
        auto params = std::make_shared<animation_params>();
        params->path = "res/main/sky.json";
        params->group = group;
        params->sheet_list = sheets_;
        params->x = x;
        params->y = y;
        params->animation = first;
        params->loop = true;
        params->offscreen = true;
        params->create_image_callback = [strips](const engine::Attachment& attachment,
                                                 const engine::Slot&) -> engine::DisplayObjectPtr {
            if (is_sky_strip(attachment.name()) == strips) return nullptr;  // from the sheets
            return std::make_shared<engine::Group>();
        };
        return gb().ih->setAnimation(params);
    };
    sky_[0] = sky(sky_back_.get(), 0, 0, true);
    sky_[1] = sky(sky_front_.get(), kW / 2, kH / 2, false);
}

void map::sky_turns(const std::string& once, const std::string& then) {
    for (auto& copy : sky_) {
        if (!copy.state) continue;
        copy.state->setAnimation(0, once, false);
        copy.state->addAnimation(0, then, true, 0);
    }
}

void map::build_logo(bool on_title) {
    auto& display = gb().runtime->display();
    logo_group_ = display.newGroup(title_group_.get());
    logo_group_->name = "logo";
    auto params = std::make_shared<animation_params>();
    params->path = "res/main/logo.json";
    params->group = logo_group_.get();
    params->sheet_list = sheets_;
    params->animation = on_title ? "in" : "idle_1";
    params->skin = logo_skin();
    params->create_image_callback = [this](const engine::Attachment& attachment, const engine::Slot&) {
        return logo_image(attachment.name());
    };
    // Each completion starts the next idle, once: idle_1, idle_2, idle_3, idle_1 ...
    params->onComplete = [this] {
        last_idle_ = last_idle_ == "idle_1" ? "idle_2" : last_idle_ == "idle_2" ? "idle_3" : "idle_1";
        if (logo_.state) logo_.state->setAnimation(0, last_idle_, false);
    };
    logo_ = gb().ih->setAnimation(params);
}

// The logo's pictures: the play, settings and help buttons, no entry to other games, and the
// sheet frame of every other attachment.
engine::DisplayObjectPtr map::logo_image(const std::string& attachment) {
    // The logo sound comes with the logo's first picture.
    if (logo_sound_pending_) {
        queue_sound("logo_intro");
        logo_sound_pending_ = false;
    }
    if (attachment == "main_play") return logo_button(attachment, [this](const engine::TouchEvent*) { on_play(); });
    if (attachment == "main_sett") return logo_button(attachment, [this](const engine::TouchEvent*) { on_settings(); });
    if (attachment == "main_qe") return logo_button(attachment, [this](const engine::TouchEvent*) { on_help(); });
    if (attachment == "main_more_ico" || attachment == "main_more_txt" || attachment == "main_more_ru")
        return std::make_shared<engine::Group>();
    return nullptr;  // from the sheets
}

// The logo's words: the skin "ru" in Russian, "en" in every other language.
void map::set_logo_skin() {
    if (!logo_.skeleton) return;
    logo_.skeleton->setSkin(logo_skin());
    logo_.skeleton->setSlotsToSetupPose();
    gb().ih->resetAnimationImages(logo_);
}

engine::DisplayObjectPtr map::logo_button(const std::string& frame, release_action action) {
    auto picture = gb().ih->findInSheets(frame, sheets_);
    if (!picture) return nullptr;
    picture->name = frame;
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

// While the strip scrolls back from the world, the title's buttons wait for it too.
void map::on_play() {
    if (title_busy_ || return_flag_) return;
    title_busy_ = true;
    queue_sound("button_green_click");
    queue_sound("logo_scroll_down");
    sky_turns("02_night_day", "03_idle_day");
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
    prefetch_world_view();
}

// What the world view shows once the scroll ends decodes during the scroll, so that no frame of it
// waits for a picture: the world, its interface (shown or not yet) and the star counter's sheets.
void map::prefetch_world_view() {
    auto& runtime = *gb().runtime;
    runtime.prefetchPictures(*world_group_);
    runtime.prefetchPictures(*ui_group_);
    if (level_completed(*gb().GD, "lab01")) {
        prefetch_sheet("plate_atlas");
        prefetch_sheet("numbers_atlas");
    }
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
    if (title_busy_ || return_flag_) return;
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
    world.onComplete = [this] {
        return_flag_ = false;
        sky_turns("04_day_night", "01_idle_night");
    };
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
