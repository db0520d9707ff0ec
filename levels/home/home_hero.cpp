// The hero in his room: idle poses, wandering to what still waits to be done, and his reactions
// to what the player takes, holds over him, packs or fixes.
#include <algorithm>
#include <cmath>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "levels/home/home_level.h"

namespace zef::home {

namespace {

// Facing left or right changes only the sign of xScale, so this magnitude holds on both axes at
// all times.
constexpr double kHeroScale = 1.3;
// The step is also the arrival tolerance in hero_walk: he steps only when more than 6 away, so a
// step cannot carry him past the goal. From 7 away he moves to 1 away, and the next call snaps him
// there.
constexpr double kStep = 6.0;
constexpr char kHeroExport[] = "res/zef/run_zef.json";

}  // namespace

// Needs the sheets and the room table, so create calls it after createLevel. The listeners added
// later do not touch him until he exists.
void home_level::make_hero() {
    GB& g = gb();
    engine::Group* walk = table_.layer("walk");
    if (!walk) {
        engine::log_line("home: the room has no layer \"walk\"; the hero stands in the drop layer");
        walk = drop_layer_.get();
    }
    hero_ = g.runtime->display().newGroup(walk);
    hero_->name = "zef";
    hero_->xScale = hero_->yScale = kHeroScale;
    auto params = std::make_shared<animation_params>();
    params->path = kHeroExport;
    params->sheet_list = sheets_;
    params->group = hero_.get();
    params->animation = "idle_1";
    params->offscreen = true;
    // The skin setting is used only when it is a non-empty string; otherwise skin_path keeps its
    // default.
    const nlohmann::json* skin = engine::field(g.GD->settings, "zef_skin");
    if (skin && skin->is_string() && !skin->get<std::string>().empty()) params->skin_path = skin->get<std::string>();
    params->skin_offsets_suffix = "_home";
    params->onComplete = [this] { on_hero_complete(); };
    params->onEvent = [this](int, const engine::Event& event) {
        if (event.name() == "top") queue_sound("footstep");
        else if (event.name() == "idle_alarm") queue_sound("zef_idle_alarm");
        else if (event.name() == "congrat") queue_sound("zef_congrat");
    };
    hero_anim_ = g.ih->setAnimation(params);
    // The first animation starts through setAnimation and not hero_play, so its name is recorded
    // by hand. on_hero_complete and the reactions decide by this name.
    hero_anim_name_ = "idle_1";
    if (!hero_anim_.skeleton) engine::log_line(std::string("home: the hero ") + kHeroExport + " cannot be read");
    // No walk can be chosen until this timer fires, though the idle poses keep alternating.
    choice_blocked_ = true;
    choice_timer_.reset();
    timer_add(10000, [this] { choice_blocked_ = false; });
    if (auto& mixes = hero_anim_.stateData) {
        // Each pair is from, to, and holds for that direction only, which is why walk and idle_1
        // are listed both ways round.
        static const char* const pairs[][2] = {
            {"walk", "idle_1"},       {"idle_1", "walk"},       {"walk", "idle_3"},      {"walk", "idle_alarm"},
            {"walk", "idle_yes"},     {"idle_3", "walk"},       {"idle_1", "idle_3"},    {"idle_3", "idle_1"},
            {"idle_alarm", "idle_1"}, {"idle_alarm", "idle_3"}, {"idle_alarm", "idle_yes"}, {"idle_1", "idle_yes"},
            {"idle_3", "idle_yes"},   {"idle_alarm", "idle_no"}, {"idle_1", "idle_no"},  {"idle_3", "idle_no"},
            {"idle_no", "idle_1"},    {"idle_no", "walk"},      {"idle_yes", "idle_1"},  {"idle_yes", "walk"},
            {"congrat", "idle_1"}};
        for (const auto& pair : pairs) mixes->setMix(pair[0], pair[1], 0.2f);
    }
    if (table_.zef_walk) {
        hero_->y = table_.zef_walk->y;
        hero_->x = table_.zef_walk->min_x + 200;
    }
    hero_face(hero_->x > engine::Screen::kContentWidth / 2);
}

void home_level::hero_face(bool left) { hero_->xScale = left ? -kHeroScale : kHeroScale; }

// The name is recorded even when no animation state was loaded. Each animation is played once, not
// looped, so its end reaches on_hero_complete, which picks what follows.
void home_level::hero_play(const std::string& animation) {
    hero_anim_name_ = animation;
    if (hero_anim_.state) hero_anim_.state->setAnimation(0, animation, false);
}

void home_level::on_hero_complete() {
    if (hero_anim_name_ == "walk") {
        hero_play("walk");
        return;
    }
    // While a target is set, neither a new pose nor another choice timer is started.
    if (move_to_) return;
    auto& random = gb().system->random();
    // Draws 1 to 149999 out of 200000 give idle_1, about three in four; the rest give idle_3.
    hero_play(random.integer(1, 200000) < 150000 ? "idle_1" : "idle_3");
    // The held timer marks a pending choice, so poses that end meanwhile do not add a second one.
    if (choice_blocked_ || choice_timer_) return;
    pr("new choice timer");
    choice_timer_ = timer_add(random.integer(5000, 6000), [this] {
        // Cleared before the empty check, so that a round with nothing of interest still lets the
        // next finished pose start a new timer.
        choice_timer_.reset();
        pr("zef choices:", table_.interest.size());
        if (table_.interest.empty()) return;
        auto& r = gb().system->random();
        move_to_ = table_.interest[static_cast<size_t>(r.integer(1, static_cast<int>(table_.interest.size())) - 1)];
        pr("zef selected:", move_to_->name);
        hero_play("walk");
    });
}

void home_level::hero_walk() {
    if (!move_to_ || !hero_) return;
    const auto& view = *move_to_->view;
    const double w = view.width();
    // The anchor is taken out to find the true middle: x 500, width 200 and anchor 0 give 600,
    // while anchor 0.5 gives 500.
    const double centre = view.x + (0.5 - view.anchorX()) * w;
    // He stops 100 beyond the edge on his own side. For centre 600 and width 200, a hero at 300
    // heads for 400 and one at 900 for 800.
    const double stand = centre < hero_->x ? centre + w / 2 + 100 : centre - w / 2 - 100;
    hero_face(stand < hero_->x);
    if (std::abs(stand - hero_->x) > kStep) {
        hero_->x += stand < hero_->x ? -kStep : kStep;
        return;
    }
    hero_face(view.x < hero_->x);
    hero_->x = stand;
    // If the target stayed set, on_hero_complete would return early after idle_alarm and no idle
    // pose would follow.
    move_to_.reset();
    hero_play("idle_alarm");
}

void home_level::react_to_grab(const home_ref& item) {
    // Compares the objects themselves, so an equally named item does not count here, unlike in
    // react_to_held.
    if (move_to_ != item) return;
    move_to_.reset();
    hero_play("idle_yes");
    queue_sound("zef_yes");
}

void home_level::react_to_held(const home_ref& item) {
    if (!hero_) return;
    const engine::Bounds b = hero_->contentBounds();
    const double x = item->view->x, y = item->view->y;
    // Only the item's x, y point is tested against the hero's bounds, edges included, not the
    // item's whole area.
    const bool over = !b.empty() && x >= b.xMin && x <= b.xMax && y >= b.yMin && y <= b.yMax;
    if (!over) return;
    const bool wanted = std::any_of(table_.interest.begin(), table_.interest.end(),
                                    [&](const home_ref& o) { return o->name == item->name; });
    if (wanted) {
        // Keeps repeated calls from restarting the pose and its sound while the item stays over
        // him.
        if (hero_anim_name_ == "idle_yes") return;
        move_to_.reset();
        hero_play("idle_yes");
        queue_sound("zef_yes");
    } else if (!move_to_ && hero_anim_name_ != "idle_no") {
        // A refusal does not interrupt a walk: it needs no target set, and a running idle_no is
        // left to finish.
        hero_play("idle_no");
        queue_sound("zef_no");
    }
}

void home_level::hero_cheer() {
    // With the target gone, hero_walk stops moving him during the cheer, and on_hero_complete can
    // return to the idle poses afterwards.
    move_to_.reset();
    hero_play("congrat");
}

}  // namespace zef::home
