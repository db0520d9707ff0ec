#pragma once
// runhelper: the engine of the runner levels. `createLevel` turns a level's layout into the
// runner's world (one group a layer, floors, tiled scrolling layers); `start` runs one visit: the
// hero runs to the right, obstacles come along his floor, a thought bubble over his head shows the
// tool, colour (and shape) that the coming obstacle needs, and the player turns a row of dice with
// vertical swipes until they show the same. Cleared obstacles win stars; a worm comes nearer with
// every solved round and brings five bonus stars; after the counted rounds the hero cheers, runs
// off and the level-complete panel opens.
//
// The running engine is held by its own per-frame step, so clean_scene (which empties the
// per-frame list and cancels the timers) ends it; everything else refers to it weakly.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"
#include "engine/display/shapes.h"
#include "engine/input/events.h"
#include "engine/skeleton/animation_state.h"
#include "engine/transition/transition.h"
#include "frame/imghelper.h"

namespace zef {

class star_in_bag;
class sound_queue;

// One built layer of the runner's world.
struct runner_layer {
    engine::GroupPtr group;
    std::string name;
    double min_x = 0.0, max_x = 0.0;  // the extent of its images as built, from x = 0
    std::optional<std::string> ltype;
    bool loop = false;  // ltype "move": scrolls and wraps by max_x
    std::optional<double> lspeed, lz_speed;
    std::optional<double> obstacle_y;  // floors only: the running line
    int z_index = 0;                   // floors only: the floor number
};
using runner_layer_ptr = std::shared_ptr<runner_layer>;

struct runner_layout {
    std::map<std::string, runner_layer_ptr> layers;  // a later layer of a name replaces an earlier one
    std::vector<runner_layer_ptr> obstacle_layers;   // the floors: [0] is floor 1
    std::vector<std::string> z_order;
    std::vector<runner_layer_ptr> v_parallax_layers;
};

struct runner_options {
    std::optional<std::vector<std::string>> skip_layers;  // default: the editor's helper layers
};

// An obstacle kind: its animations "<name>_idle" and "<name>_action", its height over the line,
// its export and the sound of its clearing.
struct obstacle_kind {
    std::string name;
    double oy = 0.0;
    animation_data anim_data;
    std::string snd;
};

// A die: its faces in ring order, what the bubble shows for each face (a frame, or for the shape die
// a skin of the bubble), and for the tool die the hero's animation for each tool.
struct dice_type {
    std::vector<std::string> dice;
    std::vector<std::string> bubble;
    std::vector<std::string> zef_anim_name;
};

struct runner_params {
    std::string level_name;
    sheet_list sheets;
    engine::GroupPtr group;
    nlohmann::json level_data;  // the layout's list of layers
    std::vector<obstacle_kind> game_obstacles;
    std::vector<dice_type> dice_types;
    engine::GroupPtr interface_group;
    int start_obstacle_layer = 1;
    int dices_num = 2;
    double glob_speed = 0.5;
    std::optional<double> obstacle_spawn_x;  // default: content width + 100
    int obstacles_num = 7;
    int step_to_bonus = 4;
};

class runhelper : public std::enable_shared_from_this<runhelper> {
public:
    static constexpr double kLineY = 580.0;         // where the camera keeps the running line
    static constexpr double kHeroX = 180.0;         // from the visible left edge
    static constexpr double kWindowFar = 450.0;     // an obstacle is cleared while 350 < p <= 450
    static constexpr double kWindowNear = 350.0;
    static constexpr double kStarDelayMs = 1000.0;
    static constexpr double kNextRoundMs = 2000.0;
    static constexpr double kBonusDelayMs = 5000.0;
    static constexpr double kBonusStepMs = 800.0;
    static constexpr int kBonusStars = 5;
    static constexpr double kSwipe = 50.0;
    static constexpr double kDiceGap = 20.0;
    static constexpr double kHintDelayMs = 1000.0;
    static constexpr double kJumpWaitMs = 700.0;
    static constexpr double kFallMs = 500.0;
    static constexpr double kDropGiveUpMs = 15000.0;

    struct obstacle {
        engine::GroupPtr group;
        int type = 1;      // its kind, from 1
        int z_index = 1;   // its floor
        bool completed = false;
        bool remove = false;
        animation_handle anim;
    };

    struct die {
        engine::GroupPtr group;
        std::vector<std::string> sides;
        int current_side = 1;
        int next_side = 2;
        std::optional<double> drag_start_y;
        animation_handle anim;
    };

    // The layout's layers as groups in `world` (the first at the back). The world must stand at the
    // origin: images' content bounds are taken as layout coordinates.
    static runner_layout createLevel(engine::Group& world, const sheet_list& sheets, const nlohmann::json& layers,
                                     const runner_options& options = {});

    // Runs a visit; null (logged "<level>: ...") when the parameters or the layout cannot make one,
    // and then nothing of it was built.
    static std::shared_ptr<runhelper> start(runner_params params);

    // What the scene and the tests may ask.
    bool level_finished() const { return level_finished_; }
    const runner_layout& layout() const { return layout_; }
    const std::vector<int>& answers() const { return answers_; }
    const std::vector<std::shared_ptr<die>>& dice() const { return dice_; }
    const std::vector<std::shared_ptr<obstacle>>& obstacle_list() const { return obstacle_list_; }
    int obstacles_num() const { return p_.obstacles_num; }
    int total_obstacles_num() const { return total_obstacles_num_; }
    int hero_floor() const { return hero_z_; }
    const engine::GroupPtr& hero_group() const { return hero_; }
    const engine::GroupPtr& world_wrapper() const { return wrapper_; }
    const engine::GroupPtr& worm_group() const { return worm_; }
    int worm_step_to_bonus() const { return worm_step_to_bonus_; }
    bool jumping() const { return jumping_; }
    double spawn_x() const { return spawn_x_; }
    int stars_collected() const;
    const engine::GroupPtr& bubble_group() const { return bubble_; }
    std::string bubble_animation() const { return animation_of(bubble_anim_); }
    std::string hero_animation() const { return animation_of(hero_anim_); }
    const engine::GroupPtr& hand_group() const { return hand_; }

    // The rounds and obstacles.
    void start_round();
    void spawn_obstacle(const runner_layer& floor, std::optional<int> kind = std::nullopt);
    void clear_floor(const runner_layer& floor);
    void update_runner();

    // The dice.
    static int set_next_side(const die& d, const std::string& direction);

private:
    explicit runhelper(runner_params params) : p_(std::move(params)) {}
    bool check(std::string& problem) const;
    void build();

    // Set-up pieces.
    void build_hero();
    void build_bubble();
    void build_worm();
    void build_dice();
    void build_hint();
    void build_touch_layer();

    // Per frame.
    void camera();
    void obstacle_step();
    void removals();
    void scroll_layers();
    void worm_motion();

    // Moments.
    void obstacle_completed();
    void begin_drop();
    void jump_to_lower();
    void land(const runner_layer_ptr& lower);
    void worm_at_round_start(bool previous_solved);
    void schedule_bonus();
    void begin_end();
    void run_off();
    void open_panel();
    void hero_play(const std::string& animation, bool loop = false);
    void queue(const std::string& key);
    void roll(die& d, const std::string& direction);
    bool on_die_touch(die& d, const engine::TouchEvent& event);
    void hint_over(int index);
    void stop_hint();
    runner_layer_ptr floor(int number) const;
    static std::string animation_of(const animation_handle& handle) {
        return handle.state ? std::string(handle.state->currentName(0)) : std::string();
    }
    runner_layer_ptr hero_layer() const { return floor(hero_z_); }
    // A callback that runs `fn(engine, args...)` while the engine lives, keeping it alive for the
    // call (the call may end the visit through clean_scene).
    template <class F>
    auto weak_call(F fn) {
        return [weak = weak_from_this(), fn](auto&&... args) {
            if (auto self = weak.lock()) fn(*self, std::forward<decltype(args)>(args)...);
        };
    }

    runner_params p_;
    int total_obstacles_num_ = 0;
    double spawn_x_ = 0.0;
    runner_layout layout_;
    engine::GroupPtr wrapper_, world_, hud_;
    std::shared_ptr<star_in_bag> stars_;
    std::vector<std::shared_ptr<sound_queue>> queues_;

    // The hero.
    engine::GroupPtr hero_;
    int hero_z_ = 1;
    animation_handle hero_anim_;
    std::function<void()> hero_done_;  // what the end of the hero's animation starts

    // The bubble.
    engine::GroupPtr bubble_;
    animation_handle bubble_anim_;
    std::vector<std::string> bubble_current_;

    // The rounds.
    std::vector<std::shared_ptr<obstacle>> obstacle_list_;
    std::vector<int> answers_;
    bool round_solved_ = false;
    bool round_banged_ = false;
    bool level_finished_ = false;
    int completed_on_floor_ = 0;
    bool jumping_ = false;
    double drop_began_ = -1.0;  // ms; while a drop waits for its hole

    // The worm.
    engine::GroupPtr worm_;
    animation_handle worm_anim_;
    int worm_step_to_bonus_ = 0;
    double worm_x_step_ = 0.0;
    std::optional<double> worm_new_x_;
    bool worm_fly_away_ = false;
    bool bonus_scheduled_ = false;
    double bonus_paid_by_ = -1.0;  // ms: when the last bonus star arrives

    // The dice and the hint.
    std::vector<std::shared_ptr<die>> dice_;
    bool swipe_used_ = false;
    engine::GroupPtr hand_;
    animation_handle hand_anim_;
    bool hand_running_ = false;
    int hand_over_ = 0;
    std::shared_ptr<engine::Rect> touch_layer_;
};

}  // namespace zef
