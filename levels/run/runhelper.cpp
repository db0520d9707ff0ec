// runhelper: the set-up of a visit, the rounds, the obstacles and the end.
#include "levels/run/runhelper.h"

#include <algorithm>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/congrathelper.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "frame/star_in_bag_helper.h"

namespace zef {

namespace {

using nlohmann::json;

constexpr const char* kHeroFile = "res/zef/run_zef.json";
constexpr const char* kBubbleFile = "res/run/bubble.json";

}  // namespace

// Returns null, with a logged reason, if a parameter is absent, the data fails check, or build
// stops early. The pointer returned isn't the only owner: build registers a frame listener that
// also holds the engine, which is why a caller may keep just a weak one.
std::shared_ptr<runhelper> runhelper::start(runner_params params) {
    const std::string level = params.level_name.empty() ? std::string("runner") : params.level_name;
    // Stops at the first missing parameter, so the log names one at a time.
    for (const auto& [missing, name] : {std::pair{params.level_name.empty(), "level_name"},
                                        std::pair{params.group == nullptr, "group"},
                                        std::pair{params.interface_group == nullptr, "interface_group"},
                                        std::pair{params.sheets.empty(), "sheets"},
                                        std::pair{params.level_data.is_null(), "level_data"}}) {
        if (missing) {
            engine::log_line(level + ": No param " + name + "!");
            return nullptr;
        }
    }
    std::shared_ptr<runhelper> engine(new runhelper(std::move(params)));
    std::string problem;
    if (!engine->check(problem)) {
        engine::log_line(level + ": " + problem);
        return nullptr;
    }
    // Runs after the shared pointer exists, not from the constructor, because build and its
    // callbacks take shared and weak pointers to this object.
    engine->build();
    // build makes the hero only after its layout checks, so a null hero_ shows that it returned
    // early.
    if (!engine->hero_) {
        engine::log_line(level + ": " + "the start floor is missing from the layout");
        return nullptr;
    }
    return engine;
}

// What the data must hold for a visit to run at all.
bool runhelper::check(std::string& problem) const {
    if (p_.game_obstacles.empty()) return (problem = "no obstacle kinds", false);
    if (p_.dice_types.empty()) return (problem = "no dice", false);
    // Face n of the first die clears obstacle kind n, so the two lists must be equally long.
    if (p_.dice_types.front().dice.size() != p_.game_obstacles.size())
        return (problem = "the tool die's faces do not match the obstacle kinds", false);
    if (p_.dice_types.front().zef_anim_name.size() != p_.game_obstacles.size())
        return (problem = "the tool die names no hero animation for every kind", false);
    for (const auto& type : p_.dice_types) {
        // draw_face rules out up to two faces. With only two, a previous answer of 1 and a shown
        // face of 2 would leave nothing to draw, and its loop would never end.
        if (type.dice.size() < 3) return (problem = "a die has fewer than three faces", false);
        // start_round reads the bubble list at the answer's index, so a shorter list would be read
        // past its end.
        if (type.bubble.size() != type.dice.size()) return (problem = "a die's bubble list does not match its faces", false);
    }
    if (!p_.level_data.is_array()) return (problem = "the layout is not a list of layers", false);
    if (p_.dices_num < 1) return (problem = "dices_num is below 1", false);
    if (p_.start_obstacle_layer < 1) return (problem = "start_obstacle_layer is below 1", false);
    return true;
}

int runhelper::stars_collected() const { return stars_ ? stars_->stars_collected : 0; }

// Floors are numbered from 1. Returns null when there is no such floor, which build uses to reject
// a start floor that the layout lacks.
runner_layer_ptr runhelper::floor(int number) const {
    for (const auto& f : layout_.obstacle_layers)
        if (f->z_index == number) return f;
    return nullptr;
}

void runhelper::queue(const std::string& key) { gb().sfx->newQueue({queue_item(key)}); }

void runhelper::hero_play(const std::string& animation, bool loop) {
    // The state is null when the hero's export couldn't be read. The game then goes on without his
    // animations, and code that waits for one to finish needs another way on.
    if (hero_anim_.state) hero_anim_.state->setAnimation(0, animation, loop);
}

void runhelper::build() {
    GB& g = gb();
    auto& display = g.runtime->display();
    // 1. Parameters and the hero's sheet.
    p_.dices_num = std::min<int>(p_.dices_num, static_cast<int>(p_.dice_types.size()));
    atlas_add("res.zef.zef_atlas");
    // The hero's sheets join the level's own because build_hero and build_bubble pass this one
    // list to their animations.
    for (auto& entry : g.ih->collectSheets("res.zef", {{.text = "zef_atlas"}})) p_.sheets.push_back(entry);
    // The most stars the panel can show: 7 obstacles give 13, and 8 give 14. It is worked out
    // once, before the first round.
    total_obstacles_num_ = p_.obstacles_num + 6;
    // Unless the level sets its own point, obstacles appear 100 units beyond the right edge of the
    // content area.
    spawn_x_ = p_.obstacle_spawn_x.value_or(engine::Screen::kContentWidth + 100.0);
    // 2. Sounds.
    const sound_paths sounds = {{"dice", "res/sounds/dice_roll"},
                                {"footsteps_1", "res/sounds/zef_footsteps_sand_1"},
                                {"footsteps_2", "res/sounds/zef_footsteps_sand_2"},
                                {"footsteps_3", "res/sounds/zef_footsteps_sand_3"},
                                {"footsteps_4", "res/sounds/zef_footsteps_sand_4"},
                                {"prep_bush", "res/sounds/prep_bush"},
                                {"prep_leaves", "res/sounds/prep_leaves"},
                                {"prep_sand", "res/sounds/prep_sand"},
                                {"prep_stone", "res/sounds/prep_stone"},
                                {"prep2_leana", "res/sounds/prep2_leana"},
                                {"prep2_leaves", "res/sounds/prep2_leaves"},
                                {"prep2_light", "res/sounds/prep2_light"},
                                {"prep2_pauk", "res/sounds/prep2_pauk"},
                                {"zef_bang", "res/sounds/zef_bang"},
                                {"zef_congrat", "res/sounds/zef_congrat"},
                                {"zef_jump", "res/sounds/zef_jump"},
                                {"worm_bonus", "res/sounds/worm_bonus"},
                                {"run_bubble_show", "res/sounds/run_bubble_show"}};
    g.sfx->loadSounds(sounds);
    // 3. The world wrapper with the world, the HUD above it, the star counter.
    wrapper_ = display.newGroup(p_.group.get());
    wrapper_->name = "runner_world";
    world_ = display.newGroup(wrapper_.get());
    hud_ = display.newGroup(p_.group.get());
    hud_->name = "runner_hud";
    stars_ = g.star_in_bag_helper->init(hud_);
    // 4. The hint hand.
    build_hint();
    // 5. The world.
    layout_ = createLevel(*world_, p_.sheets, p_.level_data, {});
    // Floor n must sit at place n - 1. Any gap stops the build here, before the hero exists, which
    // makes start fail.
    for (size_t i = 0; i < layout_.obstacle_layers.size(); ++i) {
        if (layout_.obstacle_layers[i]->z_index != static_cast<int>(i) + 1) {
            engine::log_line(p_.level_name + ": the floors are not numbered from 1 without gaps");
            return;
        }
        if (!layout_.obstacle_layers[i]->lspeed) {
            engine::log_line(p_.level_name + ": floor " + std::to_string(i + 1) + " has no speed");
            return;
        }
    }
    if (!floor(p_.start_obstacle_layer)) return;
    // Floor 1 is skipped because the hero never drops from it. A start on floor 3 checks
    // holeb_floor_2 and holeb_floor_3. A missing layer is only logged, and the level still runs.
    for (int n = 2; n <= p_.start_obstacle_layer; ++n) {
        const auto hole = layout_.layers.find("holeb_floor_" + std::to_string(n));
        if (hole == layout_.layers.end() || !hole->second->lspeed)
            engine::log_line(p_.level_name + ": floor " + std::to_string(n) +
                             " has no holeb layer with a speed; the hero will jump at once at its drop");
    }
    // 6.-7. The hero and his bubble.
    build_hero();
    build_bubble();
    // 8. The worm.
    build_worm();
    // 9. The first round.
    answers_.assign(static_cast<size_t>(p_.dices_num), 0);
    bubble_current_.assign(3, std::string());
    start_round();
    // 10. An obstacle on every other floor.
    for (const auto& f : layout_.obstacle_layers)
        if (f->z_index != hero_z_) spawn_obstacle(*f);
    // 11. The dice.
    build_dice();
    // 12. The camera and the per-frame step, which holds the engine.
    wrapper_->y = kLineY - hero_->y;
    enterframe_add([self = shared_from_this()](const engine::FrameEvent&) { self->update_runner(); });
    // 13. The touch layer in front of the dice.
    build_touch_layer();
}

void runhelper::build_hero() {
    GB& g = gb();
    const auto start = floor(p_.start_obstacle_layer);
    // The hero is a child of his floor's group, so his y is measured on that floor and hero_z_
    // must name the same floor.
    hero_ = g.runtime->display().newGroup(start->group.get());
    hero_->name = "zef";
    hero_->x = getXOffset() + kHeroX;
    hero_->y = *start->obstacle_y;
    hero_z_ = start->z_index;
    auto params = std::make_shared<animation_params>();
    params->path = kHeroFile;
    params->sheet_list = p_.sheets;
    params->group = hero_.get();
    params->animation = "run";
    // Each run is played once and started again by onComplete. That gives every one-off animation,
    // such as "bang", a way back to running without code of its own.
    params->loop = false;
    if (const json* skin = engine::field(g.GD->settings, "zef_skin"); skin && skin->is_string())
        params->skin_path = skin->get<std::string>();
    params->onComplete = weak_call([](runhelper& self) {
        if (self.hero_done_) {
            // The callback is copied before the call because it may replace hero_done_, as run_off
            // does, and that would destroy the function while it is running.
            auto done = self.hero_done_;
            done();
        } else {
            self.hero_play("run");
        }
    });
    params->onEvent = weak_call([](runhelper& self, int, const engine::Event& event) {
        const std::string& name = event.name();
        // The animation decides when a foot lands; each step picks one of the four footstep sounds
        // at random.
        if (name == "top") self.queue("footsteps_" + std::to_string(gb().system->random().integer(1, 4)));
        else if (name == "bang") self.queue("zef_bang");
        else if (name == "congrat") self.queue("zef_congrat");
        else if (name == "jump") self.queue("zef_jump");
    });
    hero_anim_ = g.ih->setAnimation(params);
    if (!hero_anim_.skeleton) engine::log_line(p_.level_name + ": the hero's export cannot be read");
}

void runhelper::build_bubble() {
    GB& g = gb();
    // A child of the hero, so the bubble follows him as he moves.
    bubble_ = g.runtime->display().newGroup(hero_.get());
    auto params = std::make_shared<animation_params>();
    params->path = kBubbleFile;
    params->sheet_list = p_.sheets;
    params->group = bubble_.get();
    params->x = 70;
    params->y = -240;
    params->skin = "circle";
    params->animation = p_.dices_num > 2 ? "bubble_idle_2" : "bubble_idle";
    // Two attachments are placeholders: item_tool takes the first answer's picture and item_color
    // the second's. Others are looked up under their own names. The callback holds the engine
    // weakly, so the animation doesn't keep it alive.
    params->create_image_callback =
        [weak = weak_from_this()](const engine::Attachment& attachment, const engine::Slot&) -> engine::DisplayObjectPtr {
        auto self = weak.lock();
        if (!self) return nullptr;
        const std::string& name = attachment.name();
        std::string frame = name;
        if (name == "item_tool") frame = self->bubble_current_[0];
        else if (name == "item_color") frame = self->bubble_current_[1];
        return gb().ih->findInSheets(frame, self->p_.sheets);
    };
    params->onComplete = weak_call([](runhelper& self) {
        // The group's name serves as a flag: while it is "bubble_out" the idle animation doesn't
        // start again. start_round clears it.
        if (self.bubble_->name != "bubble_out" && self.bubble_anim_.state)
            self.bubble_anim_.state->setAnimation(0, self.p_.dices_num > 2 ? "bubble_idle_2" : "bubble_idle", false);
    });
    bubble_anim_ = g.ih->setAnimation(params);
    if (!bubble_anim_.skeleton) engine::log_line(p_.level_name + ": the bubble's export cannot be read");
}

// A face from 1 to `faces` that is neither the previous answer nor the face shown now.
static int draw_face(int faces, int previous, int shown) {
    auto& random = gb().system->random();
    int face = random.integer(1, faces);
    while (face == previous || face == shown) face = random.integer(1, faces);
    return face;
}

// Draws new answers, updates the bubble and puts the matching obstacle on the hero's floor, or
// starts the ending when no obstacles are left. It runs once from build and then from the timer
// that obstacle_completed sets.
void runhelper::start_round() {
    // 1.-4. The round's bookkeeping and the worm.
    const bool previous_solved = round_solved_;
    round_banged_ = false;
    worm_at_round_start(previous_solved);
    // 5. The end.
    if (p_.obstacles_num <= 0) {
        begin_end();
        return;
    }
    // 6.-7. The answers.
    for (int i = 0; i < p_.dices_num; ++i) {
        const int faces = i == 0 ? static_cast<int>(p_.game_obstacles.size())
                                 : static_cast<int>(p_.dice_types[static_cast<size_t>(i)].dice.size());
        // In the first round the dice don't exist yet, so no face counts as shown.
        const int shown = i < static_cast<int>(dice_.size()) ? dice_[static_cast<size_t>(i)]->next_side : 0;
        answers_[static_cast<size_t>(i)] = draw_face(faces, answers_[static_cast<size_t>(i)], shown);
        // Answers count from 1 and the list from 0, hence the - 1.
        const std::string& bubble = p_.dice_types[static_cast<size_t>(i)].bubble[static_cast<size_t>(answers_[static_cast<size_t>(i)] - 1)];
        if (i < 3) bubble_current_[static_cast<size_t>(i)] = bubble;
        // The third answer has no picture of its own; it is shown by the bubble's shape, which is
        // a skin.
        if (i == 2 && bubble_anim_.skeleton && !bubble_anim_.skeleton->setSkin(bubble))
            engine::log_line(p_.level_name + ": the bubble has no skin " + bubble);
    }
    // 8. The bubble shows the new answers.
    if (bubble_anim_.skeleton) {
        bridged_skeleton& skeleton = *bubble_anim_.skeleton;
        for (engine::Slot* slot : skeleton.drawOrder()) {
            if (!slot->attachment) continue;
            const std::string& name = slot->attachment->name();
            // Only these two images depend on the answers. The others keep what they already show.
            if (name != "item_color" && name != "item_tool") continue;
            if (const auto& image = skeleton.image(*slot)) image->props()["attachment"] = "zzz_reset";
        }
        bubble_anim_.state->setAnimation(0, p_.dices_num > 2 ? "bubble_in_2" : "bubble_in", false);
    }
    queue("run_bubble_show");
    bubble_->name.clear();
    // 9. The obstacle.
    spawn_obstacle(*hero_layer(), answers_[0]);
    // Reset last: while it is set, obstacle_step moves obstacles but judges none.
    round_solved_ = false;
}

void runhelper::spawn_obstacle(const runner_layer& floor, std::optional<int> kind) {
    // A floor holds at most one obstacle still to be passed. Completed ones may still be scrolling
    // off and don't count.
    for (const auto& o : obstacle_list_)
        if (o->z_index == floor.z_index && !o->completed) return;
    auto o = std::make_shared<obstacle>();
    o->type = kind.value_or(gb().system->random().integer(1, static_cast<int>(p_.game_obstacles.size())));
    o->z_index = floor.z_index;
    o->group = gb().runtime->display().newGroup(floor.group.get());
    o->group->name = "obstacle";
    // The new group would otherwise be drawn over the hero, who shares the floor's group.
    if (hero_ && floor.z_index == hero_z_) hero_->toFront();
    const obstacle_kind& k = p_.game_obstacles[static_cast<size_t>(o->type - 1)];
    // A kind whose export is missing still gets an obstacle. It has no picture, but it moves, is
    // judged and is removed like the rest.
    if (k.anim_data.skeleton_json && k.anim_data.state_json) {
        auto params = std::make_shared<animation_params>();
        params->sheet_list = p_.sheets;
        params->group = o->group.get();
        // The picture is placed at the spawn point inside a group that itself starts at 0, so the
        // obstacle's real position is spawn_x_ + group->x, as obstacle_step computes it.
        params->x = spawn_x_;
        // The kind's offset lifts it off the floor line: -315 puts it 315 units higher.
        params->y = *floor.obstacle_y + k.oy;
        params->animation = k.name + "_idle";
        params->loop = true;
        o->anim = gb().ih->setAnimationFromData(k.anim_data, params);
    }
    obstacle_list_.push_back(std::move(o));
}

void runhelper::clear_floor(const runner_layer& floor) {
    for (const auto& o : obstacle_list_) {
        if (o->z_index != floor.z_index || o->completed) continue;
        if (o->anim.state) o->anim.state->setAnimation(0, p_.game_obstacles[static_cast<size_t>(o->type - 1)].name + "_action", false);
        // A completed obstacle is no longer judged, but it stays in the list and scrolls until
        // removals takes it out.
        o->completed = true;
    }
}

void runhelper::update_runner() {
    // Once the end begins, scrolling, judging and the camera stop together, and the closing scene
    // runs on transitions and animation callbacks.
    if (level_finished_) return;
    camera();
    obstacle_step();
    // Runs after obstacle_step, so an obstacle marked in this frame is also taken out in it.
    removals();
    scroll_layers();
    worm_motion();
}

void runhelper::obstacle_step() {
    int right = 0;
    // While the dice aren't built yet, none count as right, so a round can't be won by accident.
    for (int i = 0; i < p_.dices_num && i < static_cast<int>(dice_.size()); ++i)
        if (dice_[static_cast<size_t>(i)]->next_side == answers_[static_cast<size_t>(i)]) ++right;
    const bool all_right = right == p_.dices_num;
    const double content_w = engine::Screen::kContentWidth;
    // A completion may start a round, which appends to the list: walk the obstacles there were.
    const size_t count = obstacle_list_.size();
    for (size_t i = 0; i < count; ++i) {
        // A copy of the pointer, because an append during the loop may move the list's storage.
        const auto o = obstacle_list_[i];
        const auto layer = floor(o->z_index);
        o->group->x -= layer->lspeed.value_or(0.0) * p_.glob_speed;
        // With the default spawn point the obstacle starts at width + 100, so by now it is about
        // 200 units past the left edge.
        if (-o->group->x > content_w + 300) o->remove = true;
        // Every obstacle keeps moving, but after a solved round nothing is judged until the next
        // one starts.
        if (round_solved_ || o->completed) continue;
        const double p = spawn_x_ + o->group->x;
        const bool on_hero_floor = o->z_index == hero_z_;
        // The dice may be right early; the obstacle is cleared only once it comes within the far
        // limit. At the near limit or closer it is too late, and the branch below makes the hero
        // hit it.
        if (all_right && p > kWindowNear && p <= kWindowFar && on_hero_floor) {
            hero_play(p_.dice_types[0].zef_anim_name[static_cast<size_t>(answers_[0] - 1)]);
            const obstacle_kind& k = p_.game_obstacles[static_cast<size_t>(o->type - 1)];
            if (o->anim.state) o->anim.state->setAnimation(0, k.name + "_action", false);
            queue(k.snd);
            round_solved_ = true;
            // The star waits for the animation. The weak call does nothing if the level has been
            // left by then.
            timer_add(kStarDelayMs, weak_call([](runhelper& self) { self.stars_->collectStar(); }));
            o->completed = true;
            obstacle_completed();
        } else if (p <= kWindowNear && on_hero_floor && !round_banged_) {
            hero_play("bang");
            round_banged_ = true;
            o->completed = true;
            obstacle_completed();
        }
    }
}

void runhelper::obstacle_completed() {
    ++completed_on_floor_;
    // After three obstacles on a floor, solved or hit, the hero drops to the next one, and no
    // round timer is set here. On floor 1 there is nowhere to drop, so the count goes on without
    // effect.
    if (completed_on_floor_ >= 3 && hero_z_ != 1) {
        completed_on_floor_ = 0;
        begin_drop();
        return;
    }
    timer_add(kNextRoundMs, weak_call([](runhelper& self) { self.start_round(); }));
}

void runhelper::removals() {
    // Collected first and erased before the loop below, because spawn_obstacle appends to
    // obstacle_list_ and would upset a walk over it.
    std::vector<std::shared_ptr<obstacle>> gone;
    for (const auto& o : obstacle_list_)
        if (o->remove) gone.push_back(o);
    if (gone.empty()) return;
    std::erase_if(obstacle_list_, [](const auto& o) { return o->remove; });
    for (const auto& o : gone) {
        // The animation has its own frame listener, which would otherwise go on updating a group
        // already removed.
        if (o->anim.update_animations) enterframe_remove(o->anim.update_animations);
        o->group->removeSelf();
        // Other floors get a new obstacle straight away. The hero's floor gets its own from
        // start_round, where it has to match the answer.
        if (o->z_index != hero_z_) {
            if (const auto f = floor(o->z_index)) spawn_obstacle(*f);
        }
    }
}

// --- The end ------------------------------------------------------------------------------------

void runhelper::begin_end() {
    GB& g = gb();
    // Stops update_runner and makes the scene's back button do nothing.
    level_finished_ = true;
    g.onKeyBack = [] {};  // a won level is never lost to the back key
    auto& transitions = g.runtime->transitions();
    engine::TransitionParams fade;
    fade.time = 200;
    fade.alpha = 0.0;
    transitions.to(bubble_, fade);
    transitions.to(p_.interface_group, fade);
    stop_hint();
    // Set before "congrat" plays, so that the end of that animation leads to run_off and not back
    // to running.
    hero_done_ = weak_call([](runhelper& self) { self.run_off(); });
    hero_play("congrat");
    // Without an animation there is no completion to wait for, so the next step is taken directly.
    if (!hero_anim_.state) run_off();
}

void runhelper::run_off() {
    p_.interface_group->isVisible = false;
    // Replaced at once; otherwise the end of the next "run" would call run_off again and start the
    // exit over.
    hero_done_ = weak_call([](runhelper& self) { self.hero_play("run"); });
    hero_play("run");
    engine::TransitionParams away;
    away.time = 2000;
    away.transition = engine::easing::inSine;
    away.onComplete = weak_call([](runhelper& self) { self.open_panel(); });
    // The target lies 500 units past the content width, so the hero is out of sight when the panel
    // opens after two seconds.
    away.x = engine::Screen::kContentWidth + 500;
    gb().runtime->transitions().to(hero_, away);
}

void runhelper::open_panel() {
    // Bonus stars still on their way arrive before the panel counts them.
    const double now = gb().runtime->now();
    if (bonus_paid_by_ > now) {
        // Tries again after the time still left plus one frame: with payment due at 5000 and now
        // at 4800, that is 200 ms and a frame. A bonus added meanwhile makes it wait once more.
        timer_add(bonus_paid_by_ - now + engine::kFrameMs, weak_call([](runhelper& self) { self.open_panel(); }));
        return;
    }
    // Filled in before clean_scene, while the star counter and the parameters can still be read.
    const congrat_params result{.next = "map",
                                .current = p_.level_name,
                                .collected = stars_->stars_collected,
                                .total = total_obstacles_num_};
    auto keep = shared_from_this();  // clean_scene lets go of the engine
    clean_scene();
    gb().congrathelper->init(result);
}

}  // namespace zef
