// runhelper: the camera, the scrolling layers, the floor drop and the worm.
#include <vector>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "frame/main.h"
#include "frame/star_in_bag_helper.h"
#include "levels/run/runhelper.h"

namespace zef {

namespace {

// Holds the hero's running line at one screen height, scrolls the layers past him, takes him down
// a floor and flies the worm that pays out bonus stars. A drop passes through several methods:
// begin_drop sends the hole layers in, scroll_layers notices the hole under the hero or a
// time-out, jump_to_lower starts the fall, and land moves him to the new floor and starts a round.
// drop_began_ keeps the start time while the hole is awaited and turns negative when the jump
// begins; jumping_ covers the fall itself. The worm is built hidden, gets its next x or its bonus
// in worm_at_round_start, and is carried there step by step by worm_motion.
constexpr const char* kWormFile = "res/run/worm.json";
constexpr double kWormRise = 200.0;    // the worm flies this far above the hero
constexpr double kWormAway = -600.0;   // and after the bonus up to here, out of sight

}  // namespace

// The hero's running line stays at one height on screen; parallax layers lag behind.
void runhelper::camera() {
    // If the hero falls by 300, target drops by 300 and d is -300; a layer with lz_speed 0.2 then
    // gets +60 on its y against the wrapper's -300. A layer without lz_speed gets no correction.
    const double target = kLineY - hero_->y;
    const double d = target - wrapper_->y;
    wrapper_->y = target;
    if (d == 0.0) return;
    for (const auto& layer : layout_.v_parallax_layers) layer->group->y -= d * layer->lz_speed.value_or(0.0);
}

void runhelper::scroll_layers() {
    const std::string hole = "holeb_floor_" + std::to_string(hero_z_);
    std::vector<std::string> gone;
    for (auto& [name, layer] : layout_.layers) {
        // Layers with an obstacle_y are left alone here, and so are hole layers until begin_drop
        // sets their type to "move".
        if (layer->ltype != "move" || !layer->lspeed || layer->obstacle_y) continue;
        const engine::Bounds bounds = layer->group->contentBounds();
        if (name == hole && !bounds.empty()) {
            // The bounds are in content coordinates, so the hero's x is converted through his
            // parent first. With a hole from 500 to 900 he jumps at an x above 600 and below 900;
            // the first 100 units do not count.
            const double hero_x = hero_->parent()->localToContent(hero_->x, hero_->y).x;
            if (hero_x > bounds.xMin + 100 && hero_x < bounds.xMax) jump_to_lower();
        }
        // s is the distance scrolled to the left. With x at -990, a step of 20 and max_x 1000, s
        // becomes 1010, wraps to 10, and x is set to -10, so the overshoot is kept and the loop
        // does not jerk.
        double s = -layer->group->x + *layer->lspeed * p_.glob_speed;
        if (layer->loop) {
            if (s > layer->max_x) {
                s -= layer->max_x;
                pr("Loop:", name, s);
            }
        } else if (!bounds.empty() && bounds.xMax < 0) {
            layer->group->removeSelf();
            // Erasing from the map inside the range-for would invalidate its iterator, so the
            // names are gathered and erased after the loop.
            gone.push_back(name);
            continue;
        }
        layer->group->x = -s;
    }
    for (const auto& name : gone) layout_.layers.erase(name);
    // A drop whose hole never reaches the hero still ends.
    if (drop_began_ >= 0 && !jumping_ && gb().runtime->now() - drop_began_ >= kDropGiveUpMs) {
        engine::log_line(p_.level_name + ": no hole came to the hero; he jumps all the same");
        jump_to_lower();
    }
}

// --- The floor drop -----------------------------------------------------------------------------

void runhelper::begin_drop() {
    if (bubble_anim_.state) bubble_anim_.state->setAnimation(0, "bubble_out", false);
    bubble_->name = "bubble_out";
    // Must be set before the possible jump_to_lower below, which resets it to -1. Set afterwards,
    // it would let the time-out start another jump after the landing.
    drop_began_ = gb().runtime->now();
    const std::string floor_number = std::to_string(hero_z_);
    bool can_fall_through = false;
    for (const std::string kind : {"holeb_floor_", "holef_floor_"}) {
        const auto it = layout_.layers.find(kind + floor_number);
        if (it == layout_.layers.end()) continue;
        it->second->ltype = "move";
        it->second->group->x = spawn_x_ - engine::Screen::kContentWidth - 200;
        // The back hole also needs an lspeed, because scroll_layers skips layers without one and
        // the hole would never arrive. Without such a layer the hero jumps at once.
        if (kind == "holeb_floor_" && it->second->lspeed) can_fall_through = true;
    }
    if (!can_fall_through) jump_to_lower();
}

void runhelper::jump_to_lower() {
    const auto lower = floor(hero_z_ - 1);
    // The jumping_ test lets scroll_layers call this on each pass over the hole without starting a
    // second fall.
    if (!lower || jumping_) return;
    pr("jump to lower");
    jumping_ = true;
    drop_began_ = -1.0;
    hero_play("jump");
    clear_floor(*lower);
    const double target_y = *lower->obstacle_y;
    engine::TransitionParams fall;
    fall.time = kFallMs;
    fall.delay = kJumpWaitMs;
    // The target floor is captured here because hero_z_ still names the old floor until land runs.
    fall.onComplete = weak_call([lower](runhelper& self) { self.land(lower); });
    fall.y = target_y;
    gb().runtime->transitions().to(hero_, fall);
}

void runhelper::land(const runner_layer_ptr& lower) {
    jumping_ = false;
    // Fetched before the hero changes group and hero_z_ changes, while he still belongs to the
    // floor he is leaving.
    const auto left = hero_layer();
    lower->group->insert(hero_);  // on top of the lower floor's obstacles
    hero_z_ = lower->z_index;
    clear_floor(*lower);
    // The floor he left carries its endless stream again (its last obstacle may have gone while
    // it was still his floor, and then none came after it).
    if (left) spawn_obstacle(*left);
    start_round();
}

// --- The worm -----------------------------------------------------------------------------------

void runhelper::build_worm() {
    GB& g = gb();
    worm_ = g.runtime->display().newGroup(wrapper_.get());
    worm_->name = "worm";
    worm_->x = engine::Screen::kContentWidth + 200;
    worm_->y = hero_->y;
    worm_->isVisible = false;
    worm_step_to_bonus_ = p_.step_to_bonus;
    // With 1000 units between worm and hero and step_to_bonus 4, a step is 200, so four solved
    // rounds leave the worm one step short of him.
    worm_x_step_ = (worm_->x - hero_->x) / (p_.step_to_bonus + 1);
    worm_fly_away_ = false;
    atlas_add("res.run.worm_atlas");
    const sheet_list sheet = g.ih->collectSheets("res.run", {{.text = "worm_atlas"}});
    const animation_data data = g.ih->getAnimationData(kWormFile);
    if (sheet.empty() || !sheet.front().sheet || !data.skeleton_json) {
        engine::log_line(p_.level_name + ": the worm cannot be drawn (its sheet or export is missing)");
        // The hidden group already exists at this point, so the round and motion code can still
        // use worm_; uses of worm_anim_ check its state first.
        return;
    }
    auto params = std::make_shared<animation_params>();
    params->sheet = sheet.front().sheet;
    params->sheet_info = sheet.front().sheet_info;
    params->group = worm_.get();
    params->animation = "fly";
    params->onComplete = weak_call([](runhelper& self) {
        if (self.worm_anim_.state) self.worm_anim_.state->setAnimation(0, "fly", false);
    });
    worm_anim_ = g.ih->setAnimationFromData(data, params);
}

void runhelper::worm_at_round_start(bool previous_solved) {
    // Visibility is tested before it is switched on below, so the round that reveals the worm does
    // not also bring it closer.
    if (previous_solved && worm_->isVisible) {
        worm_new_x_ = worm_->x - worm_x_step_;
        --worm_step_to_bonus_;
    }
    if (stars_->stars_collected >= 2) {
        worm_->isVisible = true;
        --p_.obstacles_num;
    }
    // The counter stays at 0 if the next round is not solved, and bonus_scheduled_ then prevents a
    // second bonus.
    if (worm_step_to_bonus_ == 0 && !bonus_scheduled_) schedule_bonus();
}

void runhelper::schedule_bonus() {
    bonus_scheduled_ = true;
    // The first star comes after the delay and the others one step apart: with a delay of 1000, 3
    // stars and a step of 500, the last is due at 2000.
    bonus_paid_by_ = gb().runtime->now() + kBonusDelayMs + (kBonusStars - 1) * kBonusStepMs;
    timer_add(kBonusDelayMs, weak_call([](runhelper& self) {
                  self.queue("worm_bonus");
                  if (self.worm_anim_.state) self.worm_anim_.state->setAnimation(0, "bonus", false);
                  self.worm_fly_away_ = true;
                  self.stars_->collectStar();
                  timer_add(kBonusStepMs, self.weak_call([](runhelper& s) { s.stars_->collectStar(); }),
                            kBonusStars - 1);
              }));
}

// Speeds are per call: with glob_speed 5 the worm moves 10 sideways and 20 up or down. It may pass
// its target by less than one step, and while hovering it follows the hero's height.
void runhelper::worm_motion() {
    const double v = 2.0 * p_.glob_speed;
    if (worm_new_x_ && worm_->x > *worm_new_x_) worm_->x -= v;
    const double hover = hero_->y - kWormRise;
    if (worm_fly_away_ && worm_->y > kWormAway) worm_->y -= 2 * v;
    else if (worm_->y > hover) worm_->y -= 2 * v;
    else if (worm_->y < hover) worm_->y += 2 * v;
}

}  // namespace zef
