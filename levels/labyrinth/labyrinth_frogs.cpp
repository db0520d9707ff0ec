// Frogs sit on one of their two spots; a tap sends a frog jumping to the other one. A frog bars
// Zef's way wherever it sits, and a frog that jumps onto him pushes him aside.
#include <cmath>
#include <numbers>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "frame/main.h"
#include "frame/params.h"
#include "frame/sfx.h"
#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/layout_fields.h"

namespace zef::lab {

namespace {

using nlohmann::json;

constexpr const char* kFrogFile = "res/labyrinth/frog.json";
constexpr double kFrogScale = 0.7;
constexpr double kFrogDrop = 110.0;    // a frog's group below its layout point, before its spot
constexpr double kJumpWait = 100.0;    // ms from the tap to the first step of the jump
constexpr double kPushFree = 10.0;     // the hero this near the middle of the frog is not pushed

}  // namespace

std::shared_ptr<frog_record> build_frog(const json& asset, engine::Group& layer,
                                        const std::shared_ptr<engine::Image>& picture, walk_point at,
                                        const builder_sheets& sheets, double skeleton_y) {
    GB& g = gb();
    const json& props = asset["userprops"];
    try {
        check_required_params(props, {"place_left", "place_right", "place_current"});
    } catch (const ParamsError& e) {
        // Its spots unknown, the frog stays a picture.
        engine::log_line("labyrinth: the frog " + text_or_empty(asset, "name") + ": " + e.what());
        return nullptr;
    }
    auto text = [&props](const char* key) {
        const json& v = props[key];
        return v.is_string() ? v.get<std::string>() : v.dump();
    };
    auto frog = std::make_shared<frog_record>();
    frog->name = text_or_empty(asset, "name");
    frog->place_left = text("place_left");
    frog->place_right = text("place_right");
    frog->place_current = text("place_current");
    frog->group = group_in_place_of(layer, picture, {at.x, at.y + kFrogDrop}, "frog");
    frog->group->name = frog->name;
    frog->group->xScale = frog->group->yScale = kFrogScale;
    // The layout's other properties go with the frog, unless it has a field of that name.
    if (props.is_object()) {
        json copy = props;
        for (const char* own : {"place_left", "place_right", "place_current"}) copy.erase(own);
        try {
            set_default_params(frog->group->props(), copy);
        } catch (const ParamsError&) {
        }
    }
    if (sheets.frog.empty()) {
        engine::log_line("labyrinth: no frog sheet; the frog " + frog->name + " is drawn by nothing");
        return frog;
    }
    auto params = std::make_shared<animation_params>();
    params->path = kFrogFile;
    params->sheet = sheets.frog.front().sheet;
    params->sheet_info = sheets.frog.front().sheet_info;
    params->group = frog->group.get();
    params->x = 0;
    params->y = skeleton_y;
    params->animation = "idle";
    params->loop = true;
    params->speed = 1;
    params->startTime = g.system->random().integer(0, 3000) / 1000.0;
    std::weak_ptr<frog_record> weak = frog;
    params->onComplete = [weak] {
        auto f = weak.lock();
        if (!f || !f->on_complete) return;
        const auto handler = f->on_complete;
        handler();
    };
    frog->anim = g.ih->setAnimation(params);
    if (!frog->anim.skeleton) engine::log_line(std::string("labyrinth: no frog: ") + kFrogFile + " cannot be read");
    return frog;
}

void place_frogs(labyrinth_level& level) {
    for (const auto& frog : level.frog_data) {
        auto spot = level.frog_points_data.find(frog->place_current);
        if (spot == level.frog_points_data.end()) continue;
        frog->group->x = spot->second.x;
        frog->group->y = spot->second.y;
    }
}

box frog_box(const frog_record& frog, const level_geometry& geometry) {
    const engine::DisplayObject* drawn = frog.anim.skeleton ? frog.anim.skeleton->group.get() : frog.group.get();
    const engine::Bounds b = drawn->contentBounds();
    return {b.xMin + geometry.offset_x, b.yMin + geometry.offset_y, b.xMax + geometry.offset_x,
            b.yMax + geometry.offset_y};
}

walk_point frog_jump_point(const frog_record& frog, int frame) {
    const double eased = (1 - std::cos(std::numbers::pi * frame / frog.frog_speed)) / 2;
    const walk_point total = frog.move_to.total.value_or(walk_point{});
    return {frog.move_to.x_from + total.x * eased, frog.move_to.y_from + total.y * eased};
}

std::vector<box> labyrinth::frog_boxes() const {
    std::vector<box> out;
    for (const auto& frog : level_.frog_data) {
        box b = frog_box(*frog, geometry_);
        b.min_y += settings_.frog_block_drop;
        b.max_y += settings_.frog_block_drop;
        out.push_back(b);
    }
    return out;
}

// Every jumping frog moves one frame; the hero's x when one pushes him (the later frog decides).
std::optional<double> labyrinth::move_frogs(walk_point hero) {
    std::optional<double> push;
    for (const auto& frog : level_.frog_data) {
        auto& jump = frog->move_to;
        if (!jump.flag || !jump.total) continue;
        engine::Group& group = *frog->group;
        const walk_point before{group.x, group.y};
        walk_point now = frog_jump_point(*frog, jump.frame);
        jump.frame += 1;
        if (jump.frame >= frog->frog_speed) {
            jump = {};
            now = {std::round(now.x), std::round(now.y)};
        }
        group.x = now.x;
        group.y = now.y;
        if (auto pushed = push_by(*frog, before, hero)) push = pushed;
    }
    return push;
}

// A frog that has just moved pushes the hero out of its box to the side of its middle he stands
// on, when the place there is free; over the walk rectangle the frog crosses, it pushes him from
// any height of it.
std::optional<double> labyrinth::push_by(const frog_record& frog, walk_point before, walk_point hero) {
    std::vector<const walk_rect*> walk;
    for (const auto& r : markers_.walk) walk.push_back(&r);
    const std::vector<box> frogs = frog_boxes();
    const box b = frog_box(frog, geometry_);
    double top = b.min_y, bottom = b.max_y;
    const walk_point now{frog.group->x, frog.group->y};
    if (const walk_rect* crossed = check_step(now, before, walk, level_.rocks_data, frogs).rect_x) {
        top = crossed->min_y;
        bottom = crossed->max_y;
    }
    if (hero.y < top || hero.y > bottom) return std::nullopt;
    const double middle = b.min_x + (b.max_x - b.min_x) / 2;
    std::optional<double> aside;
    if (b.min_x <= hero.x && hero.x <= middle - kPushFree) aside = b.min_x - 1;
    else if (middle + kPushFree <= hero.x && hero.x <= b.max_x) aside = b.max_x + 1;
    if (!aside || !check_step({*aside, hero.y}, hero, walk, level_.rocks_data, frogs).x) return std::nullopt;
    return aside;
}

// A tap on a resting frog sends it to its other spot: true when a frog jumps.
bool labyrinth::frog_tap(walk_point at) {
    for (const auto& frog : level_.frog_data) {
        if (frog->move_to.flag) continue;
        const engine::Group& group = *frog->group;
        const engine::Bounds drawn = group.contentBounds();
        const double half_w = drawn.width() / 2, half_h = drawn.height() / 2;
        if (std::abs(at.x - group.x) > half_w || std::abs(at.y - group.y) > half_h) continue;
        queue_sound("frog_tap");
        const std::string target = frog->place_current == frog->place_left ? frog->place_right : frog->place_left;
        auto spot = level_.frog_points_data.find(target);
        if (spot == level_.frog_points_data.end()) continue;
        frog->place_current = target;
        std::weak_ptr<frog_record> weak = frog;
        frog->on_complete = [weak] {
            auto f = weak.lock();
            if (!f) return;
            f->on_complete = nullptr;
            if (f->anim.state) f->anim.state->setAnimation(0, "idle", true);
        };
        if (frog->anim.state) frog->anim.state->setAnimation(0, "jump_duble", false);
        frog->move_to.flag = true;
        const walk_point to{spot->second.x, spot->second.y};
        timer_add(kJumpWait, [weak, to] {
            auto f = weak.lock();
            if (!f) return;
            f->move_to.x_from = f->group->x;
            f->move_to.y_from = f->group->y;
            f->move_to.total = walk_point{to.x - f->group->x, to.y - f->group->y};
            f->move_to.frame = 1;
        });
        return true;
    }
    return false;
}

}  // namespace zef::lab
