#pragma once
// The home family's scene: the hero's room, wider than the screen and scrolled by two arrows. The
// player drags items about, packs the listed ones into the backpack, snaps others onto hidden
// places, swipes doors open and shut; the level is won when the whole packing list is packed.
//
// The scene is configured by its level record (`home_level_config`); `home01` is the one level.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/scene.h"
#include "engine/timer/timer.h"
#include "engine/transition/transition.h"
#include "frame/imghelper.h"
#include "levels/home/home_item.h"
#include "levels/home/home_types.h"

namespace zef {
class star_in_bag;
}

namespace zef::home {

struct home_level_config {
    std::string id;
    std::string layout_module;  // its root key is "home2"
    std::string lists_module;   // its root key is "rukzaknew"
    std::string backpack_export;
};

const home_level_config& home01_config();

// The backpack's zones in content coordinates, bounds included.
bool in_closed_zone(double x, double y);
bool in_open_zone(double x, double y);

class home_level : public engine::Scene {
public:
    // The pictures the level is drawn from, named ahead of its making so that they decode during
    // the fade to it.
    static std::vector<std::string> pictures();
    static constexpr double kLevelWidth = 2158.0;
    static constexpr int kGlideFrames = 30;
    static constexpr double kHoldMs = 1000.0;
    static constexpr double kEndWaitMs = 1500.0;
    static constexpr double kBagCloseMs = 900.0;
    static constexpr double kSwipe = 120.0;

    explicit home_level(home_level_config config = home01_config()) : config_(std::move(config)) {}

    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    // The room builder.
    home_level_table createLevel(engine::Group& group, const sheet_list& sheets, const nlohmann::json& layers,
                                 const room_params& params);

    // What tests and tools may read.
    const home_level_table& table() const { return table_; }
    const viewport& vp() const { return vp_; }
    int question() const { return question_; }
    const std::string& packing_list() const { return list_name_; }
    bool bag_opened() const { return opened_; }
    int bag_left() const { return bag_left_; }
    bool locked() const { return locked_; }
    bool scrolled() const { return scrolled_; }
    const std::vector<home_ref>& fallers() const { return fallers_; }
    engine::Group* room_group() const { return room_.get(); }
    engine::Group* hud_group() const { return hud_.get(); }
    engine::Group* drop_layer() const { return drop_layer_.get(); }
    engine::Group* hero_group() const { return hero_.get(); }
    const std::string& hero_animation() const { return hero_anim_name_; }
    home_ref hero_target() const { return move_to_; }
    const std::string& hand_step() const { return hand_name_; }
    const std::shared_ptr<star_in_bag>& stars() const { return stars_; }
    const sheet_list& sheets() const { return sheets_; }

    // Operations the hooks, hints and tests call.
    landing find_surface(const home_object& item) const;
    void scroll_screen(const std::string& direction, std::function<void()> on_complete = nullptr);
    void open_bag();
    void close_bag();
    void bag_touch_at(double x, double y, std::optional<engine::TouchPhase> phase = std::nullopt);
    void update_home(double elapsed_ms = 1000.0 / 30);

private:
    // Create steps.
    void load_sounds();
    void make_groups(engine::SceneEvent& event);
    void choose_list_and_variant();
    void make_viewport();
    void make_backpack();
    void make_silhouettes();
    void add_listeners();
    void make_arrows();
    void make_back_button();
    void make_hit_rect();

    // The room builder's steps.
    void build_asset(home_level_table& table, const sheet_list& sheets, const nlohmann::json& asset, const std::string& layer_name,
                     engine::Group& group, bool variant_layer, const room_params& params,
                     std::vector<mask_entry>& masks);

    // Dragging and the release.
    bool on_item_touch(const home_ref& item, engine::TouchEvent& event);
    bool release(const home_ref& item, double room_x, double room_y);
    bool pack(const home_ref& item);
    home_ref fix(const home_ref& item);
    void start_fall(const home_ref& object, const landing& where);
    void step_fallers();
    bool enabled(const std::optional<std::string>& enable_with) const;
    void move_to_layer(const home_ref& object, const std::optional<std::string>& layer_name);
    void to_hud(const home_ref& item, double x, double y);
    void to_drop_layer(const home_ref& item, double room_x, double room_y);
    void remove_from_interest(const home_ref& object);
    void remove_faller(const home_ref& object);
    bool on_hud_touch(engine::TouchEvent& event);
    void queue_sound(const std::string& key);
    void collect_star();

    // Scrolling.
    void update_arrows();
    void scroll_step();
    void hold_over_arrow(const home_ref& item, engine::TouchEvent& event);
    void cancel_hold();

    // The hero.
    void make_hero();
    void hero_play(const std::string& animation);
    void on_hero_complete();
    void hero_walk();
    void hero_face(bool left);
    void react_to_grab(const home_ref& item);
    void react_to_held(const home_ref& item);
    void hero_cheer();

    // Doors, hands and the end.
    bool on_door_touch(const home_ref& image, engine::TouchEvent& event);
    void swipe(const home_ref& image);
    void show_bubble();
    void cabinet_hint(const home_ref& place);
    void make_first_hand();
    void on_hand_complete();
    void hand_play(const std::string& step, const std::string& animation);
    void show_swipe_hint(const home_ref& image);
    void arrow_hint();
    void on_arrow_hand_complete();
    void level_end();
    void leave_to_map();

    home_level_config config_;
    sheet_list sheets_;
    item_registry classes_;
    home_level_table table_;
    viewport vp_;
    int question_ = 1;
    std::string list_name_;
    bool completed_before_ = false;
    nlohmann::json lists_ = nlohmann::json::array();

    engine::GroupPtr room_, layout_, drop_layer_, hud_, top_;
    std::shared_ptr<star_in_bag> stars_;

    // The backpack.
    engine::GroupPtr bag_group_, silhouettes_;
    animation_handle bag_;
    bool opened_ = false;
    bool bag_shown_ = false;
    std::vector<engine::DisplayObjectPtr> bag_items_;
    std::vector<bool> bag_packed_;
    int bag_left_ = 0;

    std::vector<home_ref> fallers_;
    bool locked_ = false;
    bool scrolled_ = false;
    std::optional<engine::TimerHandle> hold_timer_;

    // Arrows and the back button.
    engine::DisplayObjectPtr right_arrow_, left_arrow_, back_button_;
    box_fields right_box_, left_box_;

    // The hero.
    engine::GroupPtr hero_;
    animation_handle hero_anim_;
    std::string hero_anim_name_;
    home_ref move_to_;
    bool choice_blocked_ = true;  // the first ten seconds
    std::optional<engine::TimerHandle> choice_timer_;

    // Doors and hints.
    home_ref door_focus_;
    double drag_start_x_ = 0.0;
    engine::GroupPtr hand_group_, arrow_hand_group_, bubble_;
    animation_handle hand_, arrow_hand_;
    std::string hand_name_;
    bool hand_repeating_ = false;
    std::vector<std::string> slide_layers_;
    std::string arrow_hand_name_;

    bool ending_ = false;
    std::optional<double> last_frame_;
};

}  // namespace zef::home
