// Walking in a labyrinth: while a finger holds the level the hero heads, frame by frame, for the
// centre of the walk rectangle next to his own that lies nearest the finger; each axis of his step
// is tested against the rectangles, the rock boxes and the snail boxes. The camera keeps the point
// above his feet in the middle of the screen, and the depth markers say behind which layers he
// walks.
#include <algorithm>

#include "engine/app/runtime.h"
#include "engine/input/events.h"
#include "frame/imghelper.h"
#include "frame/main.h"
#include "levels/labyrinth/labyrinth.h"

namespace zef::lab {

step_check check_step(walk_point next, walk_point now, const std::vector<const walk_rect*>& list,
                      const std::vector<std::shared_ptr<rock_group>>& rocks, const std::vector<box>& frogs) {
    step_check out;
    const step_answer areas = allowed_steps(next, now, list);
    out.x = areas.x;
    out.y = areas.y;
    out.diagonal = any_holds(list, next);
    for (const walk_rect* r : list) {
        if (area_holds(*r, {next.x, now.y})) out.rect_x = r;
        if (area_holds(*r, {now.x, next.y})) out.rect_y = r;
    }
    for (const auto& rock : rocks) {
        if (rock->bounds.holds({next.x, now.y})) {
            out.x = false;
            out.near_rock = rock;
        }
        if (rock->bounds.holds({now.x, next.y})) {
            out.y = false;
            out.near_rock = rock;
        }
        if (rock->bounds.holds(next)) out.diagonal = false;
    }
    for (const box& frog : frogs) {
        if (frog.holds({next.x, now.y})) out.x = false;
        if (frog.holds({now.x, next.y})) out.y = false;
        if (frog.holds(next)) out.diagonal = false;
    }
    return out;
}

void labyrinth::update_level() {
    engine::Group* hero = hero_group();
    if (!hero) return;
    const std::optional<double> pushed_x = settings_.frogs_and_turtles() ? move_frogs({hero->x, hero->y})
                                                                          : move_snails({hero->x, hero->y});
    if (hero_.move_to.flag || pushed_x) walk_frame(pushed_x);
    update_z_order(hero->y);
    gb().ih->simpleMovement(level_.sm);
}

void labyrinth::walk_frame(std::optional<double> pushed_x) {
    GB& g = gb();
    engine::Group& hero = *hero_group();
    const walk_point now{hero.x, hero.y};
    auto& move_to = hero_.move_to;
    const std::vector<walk_rect>& walk = walk_list();
    // 1. The goal: the centre next to the hero's rectangle nearest the finger's level point.
    std::vector<const walk_rect*> candidates;
    std::optional<walk_target> found;
    if (move_to.finger) {
        const walk_point target{move_to.finger->x + geometry_.offset_x, move_to.finger->y + geometry_.offset_y};
        found = find_walk_target(walk, target, now);
    }
    if (found) {
        move_to.x = found->goal->xcenter;
        move_to.y = found->goal->ycenter;
        candidates = found->neighbours;
    } else {
        for (const auto& r : walk) candidates.push_back(&r);
    }
    // 2. One step per axis towards it.
    walk_point proposed{pushed_x.value_or(now.x), now.y};
    if (!pushed_x) {
        proposed = {step_towards(now.x, move_to.x, step_), step_towards(now.y, move_to.y, step_)};
    }
    // 3. The walk rectangles, the rocks and the frogs; 4. the snails.
    step_check check = check_step(proposed, now, candidates, level_.rocks_data, frog_boxes());
    hero_.near_rock = check.near_rock;
    for (const auto& snail : level_.ulitki_data) {
        if (!snail->bounds) continue;
        if (snail->bounds->holds({proposed.x, now.y})) check.x = false;
        if (snail->bounds->holds({now.x, proposed.y})) check.y = false;
        if (snail->bounds->holds(proposed)) check.diagonal = false;
    }
    // 5. The step, inside the bounds.
    const walk_step step = take_step(now, hero.xScale, proposed, {check.x, check.y}, check.diagonal,
                                     {geometry_.level_width, geometry_.level_height});
    hero.x = step.at.x;
    hero.y = step.at.y;
    if (!pushed_x) hero.xScale = step.facing;  // a push keeps his facing
    // 6. The camera.
    const level_offset offset =
        g.ih->getLevelOffset(hero.x, hero.y - settings_.camera_lift, geometry_.level_width, geometry_.level_height);
    geometry_.offset_x = offset.x;
    geometry_.offset_y = offset.y;
    level_group_->x = -geometry_.offset_x;
    level_group_->y = -geometry_.offset_y;
    // 7. Stars under his feet; 8. the end zone.
    pick_up_star({hero.x, hero.y});
    check_end_zone({hero.x, hero.y});
}

void labyrinth::update_z_order(double hero_y) {
    restack_by_marker(*level_group_, level_.layers, level_.z_order, level_.zef, markers_.z_markers, hero_y);
}

bool labyrinth::on_level_touch(const engine::TouchEvent& event) {
    if (level_ended_ || rock_breaking_) return false;
    const walk_point at{event.x + geometry_.offset_x, event.y + geometry_.offset_y};
    if (settings_.frogs_and_turtles()) {
        // A turtle to ride, a pier to land on, a frog to send away.
        if (event.phase == engine::TouchPhase::Began) {
            if (!hero_.on_cherep && turtle_tap(at)) return false;
            if (hero_.on_cherep && hero_.cherep && pier_tap(at)) return false;
            if (frog_tap(at)) return false;
        }
    } else if (snail_tap(at)) {
        return false;
    }
    if (rock_tap(event, at)) return false;
    auto& move_to = hero_.move_to;
    // A riding hero stands on the turtle's back while it carries him.
    switch (event.phase) {
        case engine::TouchPhase::Began:
            move_to.flag = true;
            if (!hero_.on_cherep) hero_play("run", true);
            break;
        case engine::TouchPhase::Moved:
            if (move_to.flag && !hero_.on_cherep && hero_.animation.state &&
                hero_.animation.state->currentName(0) != "run")
                hero_play("run", true);
            break;
        case engine::TouchPhase::Ended:
            if (move_to.flag) {
                move_to.flag = false;
                hero_play("idle_1", true);
            }
            if (hero_.near_rock) hero_.near_rock->event_began = false;
            break;
        default: break;
    }
    if (move_to.flag) move_to.finger = walk_point{event.x, event.y};
    step_ = hero_.on_cherep ? settings_.ride_step : settings_.step;
    return false;
}

}  // namespace zef::lab
