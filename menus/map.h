#pragma once
// map: the hub scene and the first scene of the game. One vertical strip with two faces: the title
// screen (the sky, the logo whose parts are the play, settings and help buttons, and the settings
// panel that slides in from the left) and, 3.5 content heights below it, the world view built from
// the layout "res/main/map_data.json" with its level markers.
//
// The scene is split over a few files: map.cpp (the scene frame and the two ways in),
// map_title.cpp (the title screen, the scroll to the world and back), map_settings.cpp (the
// settings panel), map_world.cpp (the world layout, the unlock rule, walk areas and depth
// markers), map_hero.cpp (the hero walking on the world) and map_plates.cpp (the level plates,
// the star counter, the shop button and the shop hint).
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"
#include "engine/scene/scene.h"
#include "frame/imghelper.h"
#include "frame/walk_navigation.h"

namespace zef {

class globdata;

// The map's record of its world's size, the visible area and the camera.
struct level_geometry {
    double screen_center_x = 568.0, screen_center_y = 384.0;
    double level_width = 2000.0, level_height = 1350.0;
    double screen_width = 1136.0, screen_height = 768.0;
    double offset_x = 0.0, offset_y = 0.0;
    double data_correction_offset_x = 0.0, data_correction_offset_y = 0.0;
    double zef_default_start_x = 625.0, zef_default_start_y = 1156.0;
};

// A star on a newly opened level: a group named as the marker asset, holding the star animation.
struct map_star {
    engine::GroupPtr group;
    std::string level;
    animation_handle animation;
};

// What createLevel builds of the world: the drawn layers by name, their order, the open markers
// (each with props()["level"]), the swaying pictures, the stars, and the hero's group (added by the
// scene) and the walk-area outlines (with `debug_boxes` only).
struct world_record {
    std::map<std::string, engine::GroupPtr> layers;
    std::vector<std::string> z_order;
    std::vector<engine::DisplayObjectPtr> active_dots;
    movement_set sm;
    std::vector<map_star> stars;
    engine::GroupPtr zef;
    engine::GroupPtr boxes;
};

// --- The unlock rule -----------------------------------------------------------------------------

enum class marker_kind { ready, off, star, flag };

// The kind of a marker asset by the beginning of its name ("level_ready_", "level_off_",
// "level_star_", "level_flag_"), or nothing.
std::optional<marker_kind> marker_kind_of(const std::string& asset_name);

// What a level's markers show by the settings: the open marker, the closed marker, the star (a level
// opened but not completed) and the flag. A `level` or `need` that names no level counts as the
// first level, and a line goes to the log ("soon" is the coming-soon markers' name and is not
// logged); the coming-soon markers are hidden while `kran01` is not completed.
struct marker_state {
    bool ready = false, off = false, star = false, flag = false;
    bool shows(marker_kind kind) const;
};
marker_state level_markers(const globdata& GD, const std::string& level);

// Is the level completed? A name that no level has counts as the first level.
bool level_completed(const globdata& GD, const std::string& level);

// The layers that the world view does not draw: their names contain "walk", "rock", "ulit",
// "stars", "z_mark" or "end_level".
bool is_drawn_layer(const std::string& layer_name);

// The language after `code` in the settings panel's cycle "en", "ru", "es", "pt", "fr", "it", "de",
// "ja", "ko", "zh"; after "zh", and for any other code, "en".
std::string next_language(const std::string& code);

// --- The hero's walking -------------------------------------------------------------------------

using map_point = walk_point;

// The point the hero walks to this frame, from his point and facing and the goal: 7 units towards
// the goal on each axis where it lies 7 or more away, kept to the allowed steps and the strict
// walking bounds. A diagonal step whose end no candidate holds keeps its x step only, so the hero
// never leaves the walk areas.
walk_step next_walk_step(map_point hero, double facing, map_point goal, const std::vector<const walk_rect*>& candidates,
                         const level_geometry& geometry);

// The hero: his animation, his current action (`name`: "run", "play_in", "play_out", "back" or
// none), the completion handler of his actions, and where he walks (`move_to`).
struct map_hero {
    static constexpr double kStep = 7.0;
    static constexpr double kReach = 50.0;  // an open marker this near on both axes, edges included

    animation_handle animation;
    std::optional<std::string> name;
    std::function<void()> on_complete;
    struct {
        bool flag = false;        // a finger holds the world
        double ex = 0.0, ey = 0.0;  // the finger's last point, content coordinates
        double x = 0.0, y = 0.0;    // the goal: the centre of a walk area
    } move_to;
};

// --- The plates ------------------------------------------------------------------------------------

// The plate number of a level: its position in `levels`, except that ants03 and ants04 use 2, lab03
// and lab04 use 3, and lab05 and lab06 use 6. An id that names no level is 0.
int plate_number(const globdata& GD, const std::string& level);

// A plate fades in while `showUp` is true and out while it is not.
struct map_plate {
    engine::GroupPtr group;
    bool showUp = false;
};

// The shared title plate with its three buttons, and one plate per level by its id.
struct plates_record {
    map_plate title_plate;
    std::shared_ptr<button_element> play, help, close;
    std::map<std::string, map_plate> levels;
};

// The shop hint's hand: its group in the UI group, its animation, and the step that plays.
struct hint_hand {
    engine::GroupPtr group;
    animation_handle animation;
    std::string name;
};

// --- The scene -----------------------------------------------------------------------------------

class map : public engine::Scene {
public:
    static constexpr double kStripFactor = 3.5;  // the world lies 3.5 content heights below the title
    static constexpr double kScrollMs = 3000.0;
    static constexpr double kScrollDelayMs = 1000.0;
    static constexpr double kSlideMs = 1000.0;
    static constexpr double kFirstPlayJumpMs = 500.0;

    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    // What the game and its tests read of the scene.
    const level_geometry& geometry() const { return geometry_; }
    const world_record& world() const { return world_; }
    const std::vector<walk_rect>& walk_rects() const { return walk_rects_; }
    const std::vector<z_marker>& z_markers() const { return z_markers_; }
    bool title_busy() const { return title_busy_; }
    bool world_lock() const { return world_lock_; }
    const map_hero& hero() const { return hero_; }
    // The hero's skeleton group (his position and facing), or null before he is set up.
    engine::Group* hero_group() const;
    const plates_record& plates() const { return plates_; }
    engine::DisplayObject* shop_button() const { return shop_button_.get(); }
    engine::Group* star_counter() const { return star_counter_.get(); }
    // The shop hint's hand of the last arrival at the world view, or null.
    const hint_hand* hand() const { return hand_.get(); }
    engine::Group* title_group() const { return title_group_.get(); }
    engine::Group* settings_group() const { return settings_group_.get(); }
    engine::Group* world_group() const { return world_group_.get(); }
    engine::Group* plates_group() const { return plates_group_.get(); }
    engine::Group* ui_group() const { return ui_group_.get(); }
    const animation_handle& logo() const { return logo_; }
    // The two sky copies: 0 draws the sky strips stretched over the strip, 1 everything else.
    const animation_handle& sky(int copy) const { return sky_[copy]; }

    // The world view's layers and markers, built into `world` from the layout's layers.
    world_record createLevel(engine::Group& world, const sheet_list& sheets, const nlohmann::json& layers,
                             const level_geometry& geometry);

protected:
    // The answer to the app-wide question "userMusicIsPlaying": is the device's own music player
    // playing? The desktop has no such player of its own, so the answer is no.
    virtual bool userMusicIsPlaying() const { return false; }

private:
    // map.cpp
    void build_geometry();
    void camera_to(double x, double y);
    void start_music() const;
    void load_sounds() const;
    void queue_sound(const std::string& key) const;

    // map_title.cpp
    void build_sky();
    void build_logo(bool on_title);
    void place_logo();
    void set_logo_skin();
    void sky_turns(const std::string& once, const std::string& then);
    engine::DisplayObjectPtr logo_image(const std::string& attachment);
    engine::DisplayObjectPtr logo_button(const std::string& frame, release_action action);
    void open_world_at_once();
    void on_play();
    void prefetch_world_view();
    void on_world_arrived();
    void on_settings();
    void on_help();
    void back_to_title();
    void build_ui();

    // map_settings.cpp
    void build_settings_panel();
    void on_language();
    void on_sound_switch();
    void on_music_switch();
    void on_settings_back();
    void show_switches();

    // map_world.cpp
    void build_world();
    void build_walk_areas(const nlohmann::json& layers);
    void build_z_markers(const nlohmann::json& layers);
    void place_marker(const std::shared_ptr<engine::Image>& picture, const nlohmann::json& asset, engine::Group& layer,
                      world_record& record, const animation_data& star_data);
    void add_star(const nlohmann::json& asset, engine::Group& layer, world_record& record,
                  const animation_data& star_data);

    // map_hero.cpp
    void build_hero();
    engine::DisplayObjectPtr hero_image(const engine::Attachment& attachment);
    void on_hero_event(const engine::Event& event);
    bool on_map_touch(engine::TouchEvent& event);
    void update_map();
    void walk_frame();
    step_answer check_step(map_point next, map_point now, const std::vector<const walk_rect*>* candidates);
    void fade_layer(const std::string& layer_name, double step);
    void update_z_order(double hero_y);
    void update_markers();
    void hero_play(const std::string& animation, bool loop);
    void hero_play_in();
    void hero_play_out();
    void set_marker_handler();
    void hero_stop_for_title();

    // map_plates.cpp
    void build_plates();
    void build_title_plate();
    void build_level_plate(const std::string& level, int number);
    engine::GroupPtr load_title_pieces(const std::string& module);
    engine::GroupPtr stars_row(const nlohmann::json& entry);
    void on_zef_play();
    void open_plate(const std::string& level);
    void on_plate_close();
    void hide_plates();
    void fade_plates();
    void build_shop_button();
    void prefetch_sheet(const std::string& module);
    void on_world_view();
    void show_star_counter();
    void start_hint();
    void on_hand_complete(hint_hand& hand);
    static void hand_play(hint_hand& hand, const std::string& step, const std::string& animation);

    engine::Group* view_ = nullptr;
    sheet_list sheets_;
    level_geometry geometry_;
    world_record world_;
    std::vector<walk_rect> walk_rects_;
    std::vector<z_marker> z_markers_;

    engine::GroupPtr title_group_, sky_back_, sky_front_, logo_group_;
    engine::GroupPtr settings_group_, settings_panel_;
    engine::GroupPtr world_group_, plates_group_, ui_group_;
    animation_handle sky_[2];
    animation_handle logo_;
    std::string last_idle_;
    std::shared_ptr<button_element> sound_on_, sound_off_, music_on_, music_off_;

    bool title_busy_ = false;
    bool world_lock_ = true;
    bool return_flag_ = false;
    bool logo_sound_pending_ = false;
    bool on_title_ = true;

    map_hero hero_;
    plates_record plates_;
    std::optional<size_t> help_sheet_;  // where build_plates put the help-text sheet in sheets_
    engine::DisplayObjectPtr shop_button_;
    engine::GroupPtr star_counter_;
    std::shared_ptr<hint_hand> hand_;
};

}  // namespace zef
