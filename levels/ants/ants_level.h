#pragma once
// The ants levels: a walker (a band of ants carrying berries) follows a path of waypoints across a
// scrolling meadow while the camera keeps it in view. Stones block the path; a tap on a stone
// opens a quiz of three flowers over a sum or a difference, and the right flower frees the stone
// and wins a star. A wrong flower changes the walker's load of berries; the third of a visit
// starts the level afresh. At the last waypoint the level-complete panel opens.
//
// One scene for ants01, ants03 and ants04; what sets them apart is the level's row.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/app/runtime.h"
#include "engine/scene/scene.h"
#include "frame/imghelper.h"
#include "frame/sfx.h"
#include "levels/ants/ants_path.h"
#include "levels/ants/ants_rows.h"

namespace zef {

class star_in_bag;

// A sum or difference and what it gives.
struct random_equation {
    std::string sign;  // "plus" or "minus"
    int number_1 = 0, number_2 = 0;
    int result = 0;
};

// A sum or difference with the numbers of the three flowers; exactly one shows `right_answer`.
struct equation_task {
    std::string sign;  // "plus" or "minus"
    int number_1 = 0, number_2 = 0;
    int right_answer = 0;
    int result_1 = 0, result_2 = 0, result_3 = 0;  // left, centre, right
};

// The pictures of the row's sheets, named ahead of the level's making so that they decode during
// the fade to it.
std::vector<std::string> ants_level_pictures(const ants_row& row);

class ants_level : public engine::Scene {
public:
    static constexpr double kWalkSpeed = 4.0;
    static constexpr double kStoneHeight = 240.0;
    static constexpr double kEquationDelayMs = 1500.0;
    static constexpr double kPopupFadeMs = 700.0;
    static constexpr double kSkinDelayMs = 300.0;
    static constexpr double kEquationWidth = 250.0;

    explicit ants_level(ants_row row) : row_(std::move(row)) {}

    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    // The quiz's methods.
    std::shared_ptr<engine::Rect> getFadeRect(engine::Group& parent) const;
    engine::DisplayObjectPtr getAnswerNumber(int value, const sheet_list& sheets) const;
    static std::optional<std::string> getNextBerrySkin(const std::string& skin);
    // A sum of two numbers from 1 that gives at most `max`, or a difference of two that gives at least 1.
    static random_equation getEquationForRandomNumber(int max);
    static equation_task getEquation(int max);
    // Draws the task's sum into the popup group, centred at x 600, three quarters down the screen.
    void draw_equation(const equation_task& task);
    // The glyphs of a task's sum in a new group, from its top-left corner, tinted.
    engine::GroupPtr equation_glyphs(const equation_task& task) const;

    const ants_row& row() const { return row_; }

protected:
    struct stone_info {
        std::shared_ptr<engine::Image> image;
        std::string layer_name, stone_name;
        std::shared_ptr<button_element> button;
    };
    // An open popup: its animation, its answer buttons and what answers right.
    struct popup_state {
        int right_answer = 0;
        equation_task task;  // the flowers' task
        std::string stone;
        animation_handle handle;
        std::vector<std::shared_ptr<button_element>> buttons;
        bool answered = false;
        bool removed = false;
    };

    // The level build: a group per layer, the stones and the swaying daisies.
    virtual void createLevel(const sheet_list& sheets, const nlohmann::json& layers);
    void build_drawn_layer(engine::Group& group, const nlohmann::json& assets, const sheet_list& sheets);
    void build_stone(engine::Group& group, const std::string& layer_name, const nlohmann::json& asset,
                     const sheet_list& sheets);
    // Names, centres and turns a blocking picture as its layout asset says and enters it as a stone.
    void enter_stone(const std::shared_ptr<engine::Image>& image, const nlohmann::json& asset,
                     const std::string& layer_name, const std::string& stone_name);

    void create_walker();
    void create_back_button();
    void update(const engine::FrameEvent& event);
    void walk_step();
    void choose_next();
    void start_move(const std::string& waypoint);
    virtual void finish_level();
    void stall(const std::string& why);

    // The quiz.
    void offer_stone(const std::string& name);
    void create_hint();
    void place_hint(const engine::Image& stone);
    void stop_hint();
    virtual void open_quiz(const std::string& stone);
    // Makes `popup` the open one with its sound over the dimmed screen, and returns the parameters every
    // popup's animation starts from; null (and the quiz closed again) when the popup cannot be read.
    std::shared_ptr<animation_params> begin_popup(const std::shared_ptr<popup_state>& popup, const std::string& sound);
    // Plays the popup's entrance and then its idle loop.
    void play_popup(popup_state& popup, std::shared_ptr<animation_params> params);
    // The popup's picture in `slot` becomes a button answering `value`.
    void add_answer_button(const std::shared_ptr<popup_state>& popup, const char* slot, int value);
    engine::DisplayObjectPtr popup_image(const std::shared_ptr<popup_state>& popup, const engine::Attachment& a);
    void answer(const std::shared_ptr<popup_state>& popup, int value);
    void close_popup(const std::shared_ptr<popup_state>& popup);
    void right_answer(const std::string& stone);
    virtual void wrong_answer();
    // The wrong answer's sound, then the walker's `next` load; without one the visit is lost and the
    // level starts afresh. Whether the visit goes on.
    bool take_next_load(const std::optional<std::string>& next);
    void outcome_played();
    virtual void on_walker_complete();
    virtual void on_walker_event(const engine::Event& e);
    // The walker's pose behind each stone entry of a waypoint.
    virtual void rest_at_stone();
    virtual void load_quiz_animations();
    void queue_sound(const std::string& key) const;

    ants_row row_;
    ants_geometry geometry_;
    sheet_list sheets_;
    engine::GroupPtr level_group_, popup_group_, ui_group_;
    std::map<std::string, engine::GroupPtr> layers_;
    std::map<std::string, stone_info> stones_data_;
    movement_set sm_;
    path_graph graph_;
    std::shared_ptr<star_in_bag> stars_;
    sound_paths sounds_;

    // The walker.
    engine::GroupPtr ants_;
    double move_to_x_ = 0.0, move_to_y_ = 0.0;
    animation_handle walker_;
    std::function<void()> after_walker_animation_;

    // The visit's state.
    std::string current_node_ = "a1";
    bool is_moving_ = false;
    bool is_blocked_ = false;
    bool quiz_open_ = false;
    bool stalled_ = false;
    bool back_locked_ = false;  // a won level is on its way to the panel
    double step_length_ = 0.0;
    step_parts step_{};
    std::string berry_skin_ = "berry_1";
    bool hint_shown_ = false;
    int update_id_ = 0;
    int pending_outcome_ = 0;  // what must end before the quiz counts as closed

    // The quiz's animations, read once a visit.
    animation_data popup_data_, hand_data_, dust_data_, hint_data_;
    std::vector<std::shared_ptr<animation_handle>> playing_once_;  // animations played once, while they play
    std::shared_ptr<popup_state> popup_;  // the open popup, until it has gone
    engine::GroupPtr hint_group_;
    animation_handle hint_;
};

}  // namespace zef
