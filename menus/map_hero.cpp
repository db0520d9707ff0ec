// The hero on the world view: he walks while a finger holds the world, from walk area to walk area,
// the camera following him; layers pass in front of him by the depth markers, layers named by the
// areas fade while he stands in them, and the open level markers near him grow and make him show
// his play button. His place is written into the settings every frame.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "engine/skeleton/event.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "menus/map.h"

namespace zef {

namespace {

using nlohmann::json;

constexpr const char* kHeroFile = "res/zef/run_zef.json";
constexpr double kMarkerGrowth = 0.02;
constexpr double kMarkerBig = 1.0;
constexpr double kMarkerSmall = 0.7;
constexpr double kLayerFade = 0.1;

using engine::text_or_empty;

}  // namespace

// --- Walking by the walk areas -------------------------------------------------------------------

walk_step next_walk_step(map_point hero, double facing, map_point goal, const std::vector<const walk_rect*>& candidates,
                         const level_geometry& geometry) {
    return next_walk_step(hero, facing, goal, candidates, walk_bounds{geometry.level_width, geometry.level_height},
                          map_hero::kStep);
}

// --- The hero ------------------------------------------------------------------------------------

engine::Group* map::hero_group() const {
    return hero_.animation.skeleton ? hero_.animation.skeleton->group.get() : nullptr;
}

void map::build_hero() {
    GB& g = gb();
    auto& settings = g.GD->settings;
    json& coords = settings["zef_map_coords"];
    map_point start{coords.value("x", geometry_.zef_default_start_x), coords.value("y", geometry_.zef_default_start_y)};
    double facing = coords.value("xScale", 1.0) < 0 ? -1.0 : 1.0;
    // A saved place outside every walk area would leave the hero stuck there: he starts afresh.
    const bool inside = std::any_of(walk_rects_.begin(), walk_rects_.end(),
                                    [start](const walk_rect& a) { return area_holds(a, start); });
    if (!inside && !walk_rects_.empty()) {
        engine::log_line("map: the hero's saved place (" + std::to_string(start.x) + ", " + std::to_string(start.y) +
                         ") lies in no walk area; he starts at the default start");
        start = {geometry_.zef_default_start_x, geometry_.zef_default_start_y};
        facing = 1.0;
        coords = {{"x", start.x}, {"y", start.y}, {"xScale", facing}};
        camera_to(start.x, start.y);
        world_group_->x = -geometry_.offset_x;
    }

    // 1. The hero's container, after the drawn layers.
    world_.zef = g.runtime->display().newGroup(world_group_.get());
    world_.zef->name = "zef";
    // 2. The hero.
    auto params = std::make_shared<animation_params>();
    params->path = kHeroFile;
    params->sheet_list = sheets_;
    params->group = world_.zef.get();
    params->x = start.x;
    params->y = start.y;
    params->animation = "idle_1";
    params->loop = true;
    const std::string skin = text_or_empty(settings, "zef_skin");
    if (!skin.empty()) params->skin_path = skin;
    params->create_image_callback = [this](const engine::Attachment& attachment, const engine::Slot&) {
        return hero_image(attachment);
    };
    params->onComplete = [this] {
        const auto handler = hero_.on_complete;  // a handler may set the next one
        if (handler) handler();
    };
    params->onEvent = [this](int, const engine::Event& event) { on_hero_event(event); };
    hero_.animation = g.ih->setAnimation(params);
    if (!hero_.animation.skeleton) {
        engine::log_line(std::string("map: no hero on the world: ") + kHeroFile + " cannot be read");
        return;
    }
    // 3. The mixes.
    if (auto& mixes = hero_.animation.stateData) {
        mixes->setMix("run", "idle_1", 0.4f);
        mixes->setMix("idle_1", "run", 0.2f);
    }
    // 5. Where he walks, his facing, and no layer yet.
    hero_.move_to = {};
    hero_.name.reset();
    hero_.on_complete = nullptr;
    hero_group()->xScale = facing;
    world_.zef->props().erase("layer_name");
    // 6. The walking, and the layers around the start fading out at once.
    enterframe_add([this](const engine::FrameEvent&) { update_map(); });
    check_step(start, start, nullptr);
    // 7. Touches on the world.
    world_group_->addTouchListener([this](engine::TouchEvent& event) { return on_map_touch(event); });
}

// The play button is the hero's own picture: it does not shrink when pressed.
engine::DisplayObjectPtr map::hero_image(const engine::Attachment& attachment) {
    if (attachment.name() != "zef_play") return nullptr;
    auto button = gb().ih->findInSheets("zef_play", sheets_);
    if (!button) return nullptr;
    button->name = "zef_play";
    gb().ih->newButtonFromElement(
        {.btn = button, .onRelease = [this](const engine::TouchEvent*) { on_zef_play(); }, .clickScale = 1.0});
    return button;
}

void map::on_hero_event(const engine::Event& event) {
    if (event.name() == "top") {
        queue_sound("footsteps_" + std::to_string(gb().system->random().integer(1, 4)));
    } else if (event.name() == "stock") {
        queue_sound("zef_stock");
    }
}

void map::hero_play(const std::string& animation, bool loop) {
    if (hero_.animation.state) hero_.animation.state->setAnimation(0, animation, loop);
}

// At an open marker he takes out his play button; then he holds it, again and again, and after
// "play_out" he stands idle, again and again.
void map::hero_play_in() {
    const engine::Group* group = hero_group();
    hero_play(group && group->xScale < 0 ? "play_in_2" : "play_in", false);
    hero_.name = "play_in";
    set_marker_handler();
}

// He puts the play button away when its plate opens.
void map::hero_play_out() {
    hero_play("play_out", false);
    hero_.name = "play_out";
    set_marker_handler();
}

void map::set_marker_handler() {
    hero_.on_complete = [this] {
        if (hero_.name == "play_in") hero_play("play_idle", false);
        else if (hero_.name == "play_out") hero_play("idle_1", false);
    };
}

// The world view's way back to the title stops him.
void map::hero_stop_for_title() {
    hide_plates();
    if (hero_.name != "play_in") hero_.name = "back";
    hero_.move_to.flag = false;
    hero_play("idle_1", true);
}

// --- Touches and frames --------------------------------------------------------------------------

bool map::on_map_touch(engine::TouchEvent& event) {
    // A touch that begins outside the shown title plate puts the plates away and walks at once.
    if (plates_.title_plate.showUp && event.phase == engine::TouchPhase::Began && plates_.title_plate.group) {
        const engine::Bounds b = plates_.title_plate.group->contentBounds();
        if (!b.contains(event.x, event.y)) {
            hide_plates();
            world_lock_ = false;
        }
    }
    if (world_lock_) return true;
    auto& move_to = hero_.move_to;
    switch (event.phase) {
        case engine::TouchPhase::Began:
            move_to.flag = true;
            hero_.name = "run";
            hero_play("run", true);
            hero_.on_complete = nullptr;
            // The rest of the touch comes here, wherever the finger goes, so that its end stops him.
            gb().runtime->input().setFocus(world_group_.get());
            break;
        case engine::TouchPhase::Moved:
            if (move_to.flag && hero_.animation.state && hero_.animation.state->currentName(0) != "run") {
                hero_play("run", true);
            }
            break;
        case engine::TouchPhase::Ended:
            if (move_to.flag) {
                move_to.flag = false;
                hero_play("idle_1", true);
            }
            break;
        default: break;
    }
    if (move_to.flag) {
        move_to.ex = event.x;
        move_to.ey = event.y;
    }
    return true;
}

void map::update_map() {
    engine::Group* group = hero_group();
    if (!group) return;
    if (hero_.move_to.flag) walk_frame();
    GB& g = gb();
    g.GD->settings["zef_map_coords"] = {{"x", group->x}, {"y", group->y}, {"xScale", group->xScale}};
    update_z_order(group->y);
    g.ih->simpleMovement(world_.sm);
    update_markers();
    fade_plates();
}

void map::walk_frame() {
    engine::Group& group = *hero_group();
    auto& move_to = hero_.move_to;
    // The point under the finger with this moment's camera: a still finger aims further as the
    // camera moves.
    const map_point target{move_to.ex + geometry_.offset_x, move_to.ey + geometry_.offset_y};
    const map_point now{group.x, group.y};
    const auto found = find_walk_target(walk_rects_, target, now);
    if (!found) return;
    move_to.x = found->goal->xcenter;
    move_to.y = found->goal->ycenter;
    const map_point proposed{step_towards(now.x, move_to.x, map_hero::kStep), step_towards(now.y, move_to.y, map_hero::kStep)};
    check_step(proposed, now, &found->neighbours);  // the fades of the candidate areas
    const walk_step step = next_walk_step(now, group.xScale, {move_to.x, move_to.y}, found->neighbours, geometry_);
    group.x = step.at.x;
    group.y = step.at.y;
    group.xScale = step.facing;
    camera_to(group.x, group.y);
    world_group_->x = -geometry_.offset_x;
    world_group_->y = -geometry_.offset_y;
}

step_answer map::check_step(map_point next, map_point now, const std::vector<const walk_rect*>* candidates) {
    std::vector<const walk_rect*> all;
    if (!candidates) {
        for (const auto& area : walk_rects_) all.push_back(&area);
        candidates = &all;
    }
    const step_answer answer = allowed_steps(next, now, *candidates);
    std::set<std::string> hide, show;
    for (const walk_rect* area : *candidates) {
        if (!area->fade_out) continue;
        (area_holds(*area, now) ? hide : show).insert(*area->fade_out);
    }
    for (const auto& name : show) {
        if (!hide.count(name)) fade_layer(name, kLayerFade);
    }
    for (const auto& name : hide) fade_layer(name, -kLayerFade);
    return answer;
}

// Starts a fade of the layer by `step` a frame, unless one runs or the layer is there already.
void map::fade_layer(const std::string& layer_name, double step) {
    auto it = world_.layers.find(layer_name);
    if (it == world_.layers.end()) return;
    engine::GroupPtr layer = it->second;
    if (layer->props().value("transition", false)) return;
    if (step > 0 ? layer->alpha() >= 1.0 : layer->alpha() <= 0.0) return;
    layer->props()["transition"] = true;
    auto id = std::make_shared<int>(0);
    *id = enterframe_add([layer, step, id](const engine::FrameEvent&) {
        const double alpha = layer->alpha() + step;
        const bool done = step > 0 ? alpha >= 1.0 : alpha <= 0.0;
        layer->setAlpha(done ? (step > 0 ? 1.0 : 0.0) : alpha);
        if (!done) return;
        layer->props()["transition"] = false;
        enterframe_remove(*id);
    });
}

void map::update_z_order(double hero_y) {
    if (!world_.zef) return;
    restack_by_marker(*world_group_, world_.layers, world_.z_order, world_.zef, z_markers_, hero_y);
}

void map::update_markers() {
    engine::Group* group = hero_group();
    for (const auto& dot : world_.active_dots) {
        const bool near = std::abs(group->x - dot->x) <= map_hero::kReach && std::abs(group->y - dot->y) <= map_hero::kReach;
        dot->props()["scaleUp"] = near;
        if (near && !hero_.move_to.flag && hero_.name != "play_in" && hero_.name != "play_out") hero_play_in();
        if (near && dot->xScale < kMarkerBig) {
            dot->xScale += kMarkerGrowth;
            dot->yScale += kMarkerGrowth;
        } else if (!near && dot->xScale > kMarkerSmall) {
            dot->xScale -= kMarkerGrowth;
            dot->yScale -= kMarkerGrowth;
        }
    }
}

}  // namespace zef
