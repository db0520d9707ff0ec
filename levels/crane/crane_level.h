#pragma once
// The harbour level kran01: a crane carries boxes between the slots of numbered platforms. Each
// quest platform shows the item type it wants, the boxes it needs and the right boxes it holds;
// full, it raises its flag and pays its needed count in stars. When every quest platform is full
// the level-complete panel opens. Three buttons drive the crane: left, right and down.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/scene.h"
#include "frame/imghelper.h"
#include "frame/sfx.h"

namespace zef {

class star_in_bag;

// One marker of the layout: a slot, a flag, the type, the needed count or the count of right boxes.
struct crane_marker {
    double x = 0, y = 0, w = 0, h = 0;
    std::string name;
    engine::Group* group = nullptr;  // the marker's layer group
    int platform = 0;
    // Slots.
    int code = -1, place = 0, floor = 0;
    engine::GroupPtr box;  // the box standing in the slot
    // Flag, type and quest markers.
    engine::DisplayObjectPtr img;
    std::string o_type;
    int needed_boxes = 0;
};
using marker_ptr = std::shared_ptr<crane_marker>;

struct crane_platform {
    std::map<int, std::map<int, marker_ptr>> rects;  // floor -> place -> slot
    int num_rects = 0;
    marker_ptr type, current, quest, flag;
    int right = 0;
    engine::DisplayObjectPtr right_img;
    bool rewarded = false;
    bool is_quest() const { return type && quest; }
};

struct crane_layer {
    engine::GroupPtr group;
    double min_x = 0, max_x = 0;
    std::string ltype;
    bool loop = false;
    double lspeed = 0;
};

// What createLevel makes of the layout.
struct crane_table {
    std::map<std::string, crane_layer> layers;
    std::vector<std::string> z_order;
    std::vector<marker_ptr> boxrects;
    std::map<int, crane_platform> platforms;
    movement_set sm;
};

struct quest_entry {
    std::string type;
    int num = 0;
};

// The crane and its state.
struct crane_state {
    engine::GroupPtr group;
    double start_y = 200;
    engine::GroupPtr box;
    bool got_box = false, block_down = false;
    bool down = false, up = false, x_started = false, x_ended = false;
    int x_coef = 1;
    int cf = 0;
    static constexpr int anim_frames = 30;
    static constexpr double x_max_speed = 15;
    double max_y = 630;
    double y_max_speed = 5;
    marker_ptr rect_box;
    animation_handle anim;
    engine::DisplayObjectPtr body;
};

class crane_level : public engine::Scene {
public:
    static constexpr const char* kId = "kran01";
    // The pictures the level is drawn from, named ahead of its making so that they decode during
    // the fade to it.
    static std::vector<std::string> pictures();
    static constexpr double kLevelWidth = 2000;
    static constexpr double kNoSlotDepth = 630;
    static constexpr double kEndMs = 1500;
    static constexpr double kFlagDown = 160;
    static constexpr int kMaxQuests = 10;
    static constexpr int kMaxSlots = 9;
    static const std::vector<std::string>& item_types();

    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    // The level table from the layout's layers, built into `level_group`.
    crane_table createLevel(engine::Group& level_group, const sheet_list& sheets, const nlohmann::json& layers,
                            const nlohmann::json& options = nlohmann::json::object());
    // Every column's lowest empty slot.
    static std::vector<marker_ptr> free_slots(const crane_table& table);
    // The slot under x: with want_empty the lowest empty one, else the highest filled one.
    static marker_ptr slot_under(double x, const std::vector<marker_ptr>& slots, bool want_empty = false);
    // Draws the quests and makes the first boxes; returns the total of needed boxes.
    int setup_quests(const nlohmann::json& designs);
    void check_quests();

    // For the tests of the rules.
    const crane_table& table() const { return table_; }
    const crane_state& crane() const { return crane_; }
    int total() const { return total_; }
    bool end_started() const { return end_started_; }
    double offset_x() const { return offset_x_; }

private:
    void build_asset(crane_layer& layer, const std::string& layer_name, const nlohmann::json& asset,
                     const sheet_list& sheets);
    void build_marker(crane_layer& layer, const nlohmann::json& asset, int platform, const sheet_list& sheets);
    void add_copies(crane_layer& layer, const std::string& layer_name, const nlohmann::json& assets,
                    const sheet_list& sheets);
    engine::GroupPtr make_box(const std::string& type, const nlohmann::json& design);
    void make_crane();
    void make_buttons();
    void make_back_button();
    engine::Group& quest_layer();
    engine::DisplayObjectPtr draw_centred(const std::string& frame, double x, double y, engine::Group& group);

    bool on_crane_touch(engine::TouchEvent& event);
    void press_down();
    void update_crane();
    void arrive_at_box();
    void put_box();
    void on_grab_event();
    void on_anim_complete();
    void play(const std::string& animation);
    void restart_engine();
    void stop_engine();
    void move_scenery();
    void start_end();
    void on_back();

    sheet_list sheets_;
    crane_table table_;
    std::vector<quest_entry> quest_list_;
    int total_ = 0;
    crane_state crane_;
    bool grab_pending_ = false;
    std::shared_ptr<sound_queue> engine_queue_;
    std::shared_ptr<star_in_bag> stars_;
    engine::GroupPtr world_, level_group_, button_group_, hud_, top_, quest_fallback_;
    struct button { engine::GroupPtr group; engine::DisplayObjectPtr on, off; };
    button btn_down_, btn_left_, btn_right_;
    double screen_center_x_ = 568, screen_width_ = 1136, offset_x_ = 0, offset_y_ = 0;
    bool end_started_ = false;
    int update_id_ = 0;
};

}  // namespace zef
