// Turtles carry Zef over the water from pier to pier: standing on a pier he taps a turtle within
// reach and jumps onto its back; riding, he walks the turtle lanes, slower; a tap on a pier within
// reach takes him off onto its middle, and the turtle stays in the water where he left it.
#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/transition/transition.h"
#include "engine/transition/easing.h"
#include "frame/main.h"
#include "levels/labyrinth/labyrinth.h"

namespace zef::lab {

namespace {

constexpr const char* kTurtleFile = "res/labyrinth/turtle.json";
constexpr double kJumpTime = 1000.0;  // ms of the jump onto or off a turtle

std::string describe(const void* found) { return found ? "found" : "none"; }

}  // namespace

std::shared_ptr<turtle_record> build_turtle(engine::Group& layer, const std::shared_ptr<engine::Image>& picture,
                                            walk_point at, const builder_sheets& sheets) {
    GB& g = gb();
    auto turtle = std::make_shared<turtle_record>();
    turtle->group = group_in_place_of(layer, picture, at, "cherep");
    auto params = std::make_shared<animation_params>();
    params->path = kTurtleFile;
    params->sheet_list = sheets.sheets;
    params->group = turtle->group.get();
    params->animation = "idle_1";
    params->loop = false;
    params->speed = 1;
    std::weak_ptr<turtle_record> weak = turtle;
    params->onComplete = [weak] {
        auto t = weak.lock();
        if (!t || !t->anim.state) return;
        t->anim.state->setAnimation(0, next_turtle_idle(*t, gb().system->random()), false);
    };
    turtle->anim = g.ih->setAnimation(params);
    if (!turtle->anim.skeleton) {
        engine::log_line(std::string("labyrinth: no turtle: ") + kTurtleFile + " cannot be read");
        turtle->group->removeSelf();
        return nullptr;
    }
    measure_turtle(*turtle);
    return turtle;
}

std::string next_turtle_idle(const turtle_record& turtle, engine::Random& random) {
    if (turtle.ride_mark == "in_zef_on") return "idle_2";
    return random.integer(1, 100) > 80 ? "idle_1" : "idle_2";
}

void measure_turtle(turtle_record& turtle) {
    const engine::DisplayObject& drawn = *turtle.anim.skeleton->group;
    const engine::Group* parent = turtle.group->parent();
    if (!parent) return;
    const engine::Bounds b = drawn.contentBounds();
    const engine::Point top_left = parent->contentToLocal(b.xMin, b.yMin);
    const engine::Point bottom_right = parent->contentToLocal(b.xMax, b.yMax);
    turtle.bounds = {std::min(top_left.x, bottom_right.x), std::min(top_left.y, bottom_right.y),
                     std::max(top_left.x, bottom_right.x), std::max(top_left.y, bottom_right.y)};
}

const std::vector<walk_rect>& labyrinth::walk_list() const {
    return hero_.on_cherep ? markers_.lanes : markers_.walk;
}

// The hero jumps to a point: touches wait, he plays "jump" and then stands; `landed` runs when he
// is there.
void labyrinth::jump_to(walk_point target, std::function<void()> landed) {
    GB& g = gb();
    rock_breaking_ = true;
    hero_.move_to.flag = true;
    hero_.on_complete = [this] {
        hero_.on_complete = nullptr;
        hero_play("idle_1", true);
        hero_.move_to.flag = false;
    };
    hero_play("jump", false);
    engine::TransitionParams move;
    move.time = kJumpTime;
    move.transition = engine::easing::inOutSine;
    move.x = target.x;
    move.y = target.y;
    move.onComplete = [this, landed] {
        if (landed) landed();
        rock_breaking_ = false;
        hero_.move_to.flag = false;
    };
    g.runtime->transitions().to(hero_.animation.skeleton->group, move);
}

// A tap on the turtle within reach of the pier he stands on: true when he jumps onto it.
bool labyrinth::turtle_tap(walk_point at) {
    for (const auto& turtle : level_.cherep_data) measure_turtle(*turtle);
    const auto tapped = object_at(at, level_.cherep_data);
    if (!tapped || !hero_group()) return false;
    engine::Group& hero = *hero_group();
    const walk_point feet{hero.x, hero.y};
    const auto in_reach = object_at(feet, level_.cherep_data, settings_.reach);
    const auto pier = object_at(feet, level_.prichal_data);
    pr("cherep_tap", describe(tapped.get()), describe(in_reach.get()), describe(pier.get()));
    if (!pier || !in_reach || in_reach != tapped) return false;
    pr("cherep_good_tap!");
    std::weak_ptr<turtle_record> weak = tapped;
    jump_to({tapped->group->x, tapped->group->y}, [this, weak] {
        auto turtle = weak.lock();
        engine::Group* hero_group_now = hero_group();
        if (!turtle || !hero_group_now) return;
        hero_.on_cherep = true;
        hero_.cherep = turtle;
        hero_group_now->insert(turtle->group);
        turtle->group->x = 0;
        turtle->group->y = 0;
        turtle->ride_mark = "in_zef_on";
        if (turtle->anim.state) turtle->anim.state->setAnimation(0, "in", false);
    });
    return true;
}

// A tap on the pier within reach of the riding hero: true when he jumps off onto its middle.
bool labyrinth::pier_tap(walk_point at) {
    const auto tapped = object_at(at, level_.prichal_data);
    if (!tapped || !hero_group()) return false;
    engine::Group& hero = *hero_group();
    const walk_point feet{hero.x, hero.y};
    const auto in_reach = object_at(feet, level_.prichal_data, settings_.reach);
    pr("prichal_tap!", describe(tapped.get()), describe(in_reach.get()), describe(hero_.cherep.get()));
    if (!hero_.cherep || !in_reach || in_reach != tapped) return false;
    pr("prichal_good_tap!");
    // The turtle stays in the water at his place, facing as it was built.
    const auto turtle = hero_.cherep;
    tapped->group->insert(turtle->group);
    turtle->group->x = feet.x - tapped->group->x;
    turtle->group->y = feet.y - tapped->group->y;
    hero_.on_cherep = false;
    hero_.cherep = nullptr;
    turtle->ride_mark = "in_zef_off";
    if (turtle->anim.state) turtle->anim.state->setAnimation(0, "in", false);
    const box& b = tapped->bounds;
    jump_to({b.min_x + (b.max_x - b.min_x) / 2, b.min_y + (b.max_y - b.min_y) / 2}, nullptr);
    return true;
}

}  // namespace zef::lab
