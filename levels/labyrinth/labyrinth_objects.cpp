// What a labyrinth's hero meets: stars picked up by walking over them and counted as they land in
// the bag, rocks broken with two taps while he stands against them, and the end zone.
#include <algorithm>

#include "engine/app/runtime.h"
#include "engine/input/events.h"
#include "engine/skeleton/event.h"
#include "frame/main.h"
#include "frame/star_in_bag_helper.h"
#include "levels/labyrinth/labyrinth.h"

namespace zef::lab {

namespace {

constexpr double kStarEffectDrop = 41.0;
constexpr double kStoneEffectDrop = 82.0;
constexpr double kSmallStoneLift = 15.7;
constexpr double kBreakDelay = 500.0;   // from the tap to the effect
constexpr double kBreakStep = 100.0;    // from the effect to the rock's change

// A one-shot effect that takes itself away when it completes; `done` runs after that.
animation_handle play_effect(const animation_data& data, const sheet_list& sheets, engine::Group& group,
                             walk_point at, const std::string& animation,
                             std::function<void(const std::string&)> on_event, std::function<void()> done) {
    auto params = std::make_shared<animation_params>();
    if (!sheets.empty()) {
        params->sheet = sheets.front().sheet;
        params->sheet_info = sheets.front().sheet_info;
    }
    params->group = &group;
    params->x = at.x;
    params->y = at.y;
    params->animation = animation;
    params->loop = false;
    params->speed = 1;
    // What the completion takes away, known once the effect is made (held apart from the effect's
    // own records, so nothing holds itself).
    struct made {
        int updater = 0;
        std::weak_ptr<engine::Group> group;
    };
    auto effect = std::make_shared<made>();
    params->onComplete = [effect, done] {
        enterframe_remove(effect->updater);
        if (auto g = effect->group.lock()) g->removeSelf();
        if (done) done();
    };
    if (on_event) params->onEvent = [on_event](int, const engine::Event& e) { on_event(std::string(e.name())); };
    if (!data.skeleton_json) return {};
    animation_handle handle = gb().ih->setAnimationFromData(data, params);
    effect->updater = handle.update_animations;
    if (handle.skeleton) effect->group = handle.skeleton->group;
    return handle;
}

}  // namespace

std::optional<star_record> take_star_at(std::vector<star_record>& stars, walk_point p) {
    auto it = std::find_if(stars.begin(), stars.end(), [p](const star_record& s) { return s.bounds.holds(p); });
    if (it == stars.end()) return std::nullopt;
    star_record star = *it;
    stars.erase(it);
    return star;
}

// The star flies off over the hero and counts when it reaches the bag.
void labyrinth::pick_up_star(walk_point feet) {
    auto star = take_star_at(level_.stars_data, feet);
    if (!star) return;
    const walk_point at{star->sprite->x, star->sprite->y + kStarEffectDrop};
    star->sprite->removeSelf();
    std::weak_ptr<zef::star_in_bag> bag = star_bag_;
    play_effect(star_anim_, sheets_.star_effect, *level_.zef, at, "pfff_2",
                [this, bag](const std::string& name) {
                    if (name != "bag") return;
                    queue_sound("lab_get_star");
                    if (auto b = bag.lock()) b->collectStar(1);
                },
                nullptr);
}

// A tap on the rock the hero stands against: true when the touch ends here.
bool labyrinth::rock_tap(const engine::TouchEvent& event, walk_point at) {
    const auto rock = hero_.near_rock;
    if (!rock || !rock->smallrock || !rock->bounds.holds(at)) return false;
    if (event.phase == engine::TouchPhase::Began) {
        rock->event_began = true;
        return true;
    }
    if (event.phase == engine::TouchPhase::Ended && rock->event_began) {
        rock->event_began = false;
        break_rock(rock);
    }
    return false;
}

void labyrinth::break_rock(const std::shared_ptr<rock_group>& rock) {
    rock_breaking_ = true;
    // The hammer blow, then back to running or standing.
    hero_.on_complete = [this] {
        hero_.on_complete = nullptr;
        if (hero_.move_to.flag) hero_play("run", true);
        else hero_play("idle_1", true);
    };
    hero_play("run_molot_2", false);
    auto effects = gb().runtime->display().newGroup(rock->group.get());
    effects->name = "rock_effect";
    std::weak_ptr<rock_group> weak = rock;
    std::weak_ptr<engine::Group> weak_effects = effects;
    if (rock->rock) {
        const walk_point at{rock->rock->x + 1, rock->rock->y + kStoneEffectDrop};
        timer_add(kBreakDelay, [this, weak, weak_effects, at] {
            auto group = weak_effects.lock();
            if (!group) return;
            auto handle = play_effect(stone_anim_, sheets_.stone, *group, at, "1",
                                      [this](const std::string& name) {
                                          if (name == "end") rock_breaking_ = false;
                                      },
                                      nullptr);
            if (!handle.skeleton) rock_breaking_ = false;
            timer_add(kBreakStep, [this, weak] {
                auto r = weak.lock();
                if (!r || !hero_.near_rock || !r->rock) return;
                r->rock->removeSelf();
                r->rock = nullptr;
                if (r->smallrock) r->smallrock->isVisible = true;
            });
        });
    } else {
        const walk_point at{rock->smallrock->x + 1, rock->smallrock->y + kStoneEffectDrop - kSmallStoneLift};
        timer_add(kBreakDelay, [this, weak, weak_effects, at] {
            auto group = weak_effects.lock();
            if (!group) return;
            play_effect(stone_anim_, sheets_.stone, *group, at, "2", nullptr, [this, weak_effects] {
                if (auto g = weak_effects.lock()) g->removeSelf();
                hero_.near_rock = nullptr;
            });
            timer_add(kBreakStep, [this, weak] {
                rock_breaking_ = false;
                auto r = weak.lock();
                if (!r || !hero_.near_rock || !r->smallrock) return;
                r->smallrock->removeSelf();
                r->smallrock = nullptr;
                std::erase(level_.rocks_data, r);
            });
        });
    }
}

void labyrinth::check_end_zone(walk_point feet) {
    if (level_ended_ || !level_.end_level || !level_.end_level->bounds.holds(feet)) return;
    start_end();
}

}  // namespace zef::lab
