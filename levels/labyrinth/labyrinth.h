#pragma once
// labyrinth: the scene of every labyrinth level. The hero walks while a finger holds the level,
// from walk rectangle to walk rectangle, over a level larger than the screen; he picks up stars by
// walking over them, breaks rocks that stop him with two taps, and ends the level in its end zone.
// One scene serves all six labyrinths: what differs between them is a row of `labyrinth_settings`.
//
// The scene is split over a few files: labyrinth.cpp (the scene frame, the heads-up group, the
// light rays, the back button and the end), labyrinth_level.cpp (the level table built from the
// layout), labyrinth_walking.cpp (walking, camera, depth order, the touch and frame listeners),
// labyrinth_objects.cpp (stars, rocks and the end zone), labyrinth_snails.cpp (the snails of the
// rocks-and-snails family), labyrinth_frogs.cpp and labyrinth_turtles.cpp (the frogs, turtles and
// piers of the frogs-and-turtles family), labyrinth_critters.cpp (that family's big frog and fly)
// and labyrinth_settings.cpp (the table).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/display_object.h"
#include "engine/core/random.h"
#include "engine/display/sprite.h"
#include "engine/input/events.h"
#include "engine/scene/scene.h"
#include "frame/imghelper.h"
#include "frame/walk_navigation.h"

namespace zef {

class star_in_bag;

namespace lab {

// --- Settings ------------------------------------------------------------------------------------

// The two families of labyrinths: rocks and snails, or frogs and turtles (with piers, a big frog,
// flies and a second theme).
enum class labyrinth_family { rocks_and_snails, frogs_and_turtles };

// What one labyrinth level is made of.
struct labyrinth_settings {
    labyrinth_family family = labyrinth_family::rocks_and_snails;
    std::string id;                    // the scene id, its usage event, `fromlevel` and `current`
    double level_width = 0.0, level_height = 0.0;
    double data_correction_offset_x = 0.0, data_correction_offset_y = 0.0;
    walk_point start;                  // the hero's start point and first goal, in level units
    std::string layout_module;         // a data module, or
    std::string layout_file;           // a JSON file read anew at every entry
    std::string layout_key;            // the layout's layers under this key
    std::vector<std::string> sheets;   // under res.labyrinth, before the interface and hero sheets
    std::string snail_path_layer = "ulita_path";
    bool walk_rects_name_snails = false;    // a walk rectangle bearing a snail's name is its path too
    std::vector<std::string> extra_sway;    // more frames that sway by 5
    std::string theme = "lab1_theme";  // on channel 1
    double music_volume = 0.3;
    std::string second_music;          // on channel 2 under it, when named
    double second_music_volume = 0.3;
    bool rays = true;                  // the five light rays
    bool weather = false;              // dusk from 15 s, rain from 30 s
    std::string rain_file = "res/rain.pex";
    std::string rain_texture = "res/rain.png";
    std::optional<double> rainbow_alpha;  // a "raduga" picture is drawn at this alpha
    double step = 7.0;                 // units per axis per frame
    double snail_speed = 4.0;          // units per frame
    double camera_lift = 100.0;        // the camera centres on this far above the hero's feet
    double cheer_delay = 1500.0;       // ms from the end of the hero's cheer to the panel
    // Frogs and turtles.
    double ride_step = 3.0;            // units per axis per frame on a turtle's back
    double reach = 100.0;              // how near a turtle or a pier must be to jump onto it
    double frog_skeleton_y = 40.0;     // the frog's skeleton this far below its origin, before its scale
    double frog_block_drop = 0.0;      // a frog bars the way with its drawn box moved this far down
    // The river levels (lab05, lab06).
    bool river = false;                // the layer "river" is water: plain rectangles, no pictures
    bool green_tint = false;           // a green tint over the screen from the start
    bool rain_at_start = false;        // the rain falls from the first frame

    bool frogs_and_turtles() const { return family == labyrinth_family::frogs_and_turtles; }
};

// The row of a labyrinth level id, or null when the id is no labyrinth (yet).
const labyrinth_settings* labyrinth_settings_of(const std::string& id);
// Every labyrinth level id that has a row.
std::vector<std::string> labyrinth_ids();

// --- The level table -----------------------------------------------------------------------------

// The geometry record of a visit: the level's size, the visible area, the camera offset (the
// level group stands at (-offset_x, -offset_y)) and the offsets added to every layout coordinate.
struct level_geometry {
    double screen_center_x = 568.0, screen_center_y = 384.0;
    double level_width = 0.0, level_height = 0.0;
    double screen_width = 1136.0, screen_height = 768.0;
    double offset_x = 0.0, offset_y = 0.0;
    double data_correction_offset_x = 0.0, data_correction_offset_y = 0.0;
};

struct box {
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
    bool holds(walk_point p) const { return min_x <= p.x && p.x <= max_x && min_y <= p.y && p.y <= max_y; }
};

// A star to pick up: its sprite and its box.
struct star_record {
    engine::SpritePtr sprite;
    box bounds;
};

// A rock: its group in the rock layer, the big and the small image, the box that blocks the hero
// (the big image widened by 70 on both sides) and the mark of a tap that began on it.
struct rock_group {
    engine::GroupPtr group;
    std::shared_ptr<engine::Image> rock;       // null once broken
    std::shared_ptr<engine::Image> smallrock;  // hidden while `rock` exists; null once broken
    box bounds;
    bool event_began = false;
};

// A snail: its state (the name of the animation it plays), its name, its animation and its path.
struct snail_record {
    std::string animation = "l_move";
    std::string name;
    animation_handle handle;
    std::optional<walk_rect> path;
    std::optional<box> bounds;  // where it blocks the hero, once it has moved
};

struct end_box {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    box bounds;
};

enum class layer_kind { decoration, stars, rocks, snails, end_zone, not_drawn };

// The kind of a layer by its name: the first rule that matches decides. The frogs-and-turtles
// family draws "luchi" and leaves out every layer whose name holds "zefs".
layer_kind kind_of_layer(const std::string& name,
                         labyrinth_family family = labyrinth_family::rocks_and_snails);

// A frog's spot, from a marker or a picture named "point_frog_...": its top-left corner.
struct frog_spot {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    box bounds;
};

// A frog: its group in its layer (named after the asset, its origin on the spot it sits on,
// scale 0.7), its animation, its two spots and its jump.
struct frog_record {
    engine::GroupPtr group;
    animation_handle anim;
    std::string name, place_left, place_right, place_current;
    std::function<void()> on_complete;  // what the end of its jump animation does
    struct {
        bool flag = false;                // from the tap until the jump ends
        double x_from = 0.0, y_from = 0.0;
        std::optional<walk_point> total;  // the jump's length on each axis, once it moves
        int frame = 0;
    } move_to;
    int frog_speed = 31;
};

// A turtle: its group (in its layer, or at (0, 0) in the hero's group while he rides it), its
// animation, the ride mark and its box as last measured.
struct turtle_record {
    engine::GroupPtr group;
    animation_handle anim;
    std::string ride_mark;  // "", "in_zef_on" or "in_zef_off"
    box bounds;
};

// A pier: the group of a layer whose name holds "prichal", and its drawn box as built.
struct pier_record {
    engine::GroupPtr group;
    box bounds;
};

// A big frog: its group in the layer "jaba", its animation and whether a touch has it croaking.
struct big_frog_record {
    engine::GroupPtr group;
    animation_handle anim;
    bool busy = false;
};

// What the level builder makes of a layout.
struct labyrinth_level {
    std::map<std::string, engine::GroupPtr> layers;  // every drawn layer's group, by its name
    std::vector<std::string> z_order;
    std::vector<star_record> stars_data;
    std::vector<std::shared_ptr<rock_group>> rocks_data;
    std::vector<std::shared_ptr<snail_record>> ulitki_data;
    std::vector<std::shared_ptr<frog_record>> frog_data;
    std::map<std::string, frog_spot> frog_points_data;
    std::vector<std::shared_ptr<pier_record>> prichal_data;
    std::vector<std::shared_ptr<turtle_record>> cherep_data;
    std::vector<std::shared_ptr<big_frog_record>> big_frogs;
    std::optional<end_box> end_level;
    movement_set sm;
    engine::GroupPtr zef;    // the hero's container
    engine::GroupPtr boxes;  // the debug outlines (with `debug_boxes` only)
};

// The sheets the level is drawn from.
struct builder_sheets {
    sheet_list sheets;                   // the level's sheet list
    sheet_list stone;                    // the rocks' frames "1" and "2", and the rock effects
    sheet_list snail;                    // the snails' pictures
    engine::ImageSheetPtr star_sprite;   // the stars' 32 frames
    sheet_list star_effect;              // the star pick-up effect
    sheet_list frog;                     // the frogs' pictures (frogs and turtles only)
};

// The sheets of a level: its own (under res.labyrinth), then the interface and hero sheets; and the
// rock, snail and star sheets.
builder_sheets collect_level_sheets(const std::vector<std::string>& level_sheets, bool frogs = false);
// The pictures of those sheets, named ahead of the level's making so that they decode during the
// fade to it.
std::vector<std::string> level_pictures(const labyrinth_settings& settings);

// The star sprites' one sequence.
engine::SpriteSequence star_sequence();

// Builds the drawn layers, stars, rocks, snails and the end box into `level_group`.
// What a level changes in the drawing of its decoration.
struct decoration_rules {
    std::vector<std::string> extra_sway;  // more frames that sway by 5
    std::optional<double> rainbow_alpha;  // the alpha of a "raduga" picture
    labyrinth_family family = labyrinth_family::rocks_and_snails;
    double frog_skeleton_y = 40.0;
    bool river = false;                   // the layer "river" is water
};

// The water of the layer "river": each asset a dark blue rectangle of its size, its own anchor on
// its point; nothing of it is looked up in the sheets.
void build_river(const nlohmann::json& layer, engine::Group& group, const level_geometry& geometry);

labyrinth_level createLevel(engine::Group& level_group, const builder_sheets& sheets, const nlohmann::json& layers,
                            const level_geometry& geometry, bool debug_boxes, const decoration_rules& rules = {});

// The markers of the layout: the walk list, the depth markers (sorted by y) and each snail's path.
struct level_markers {
    std::vector<walk_rect> walk;
    std::vector<walk_rect> lanes;  // "walk_cherep": where a ridden turtle may go
    std::vector<z_marker> z_markers;
};
level_markers read_markers(const nlohmann::json& layers, const level_geometry& geometry, labyrinth_level& level,
                           const std::string& snail_path_layer, bool walk_rects_name_snails = false);

// --- Snails --------------------------------------------------------------------------------------

// The snail plays `state` once and takes it as its state; a move, turn, hide or unhide queues its
// sound.
void snail_play(snail_record& snail, const std::string& state);
// Its completion and "ended" event, as its animation reports them.
void snail_completed(snail_record& snail);
void snail_event(const std::shared_ptr<snail_record>& snail, const std::string& name);

// --- Walking -------------------------------------------------------------------------------------

struct step_check {
    bool x = false, y = false;
    std::shared_ptr<rock_group> near_rock;  // the rock whose box stopped a step (the later wins)
    bool diagonal = false;                  // the diagonal end point passes the same tests
    const walk_rect* rect_x = nullptr;      // the last rectangle holding the x test point
    const walk_rect* rect_y = nullptr;      // and the y test point
};

// Each axis of a step from `now` to `next` against the rectangles, the rock boxes and the boxes
// of the frogs.
step_check check_step(walk_point next, walk_point now, const std::vector<const walk_rect*>& list,
                      const std::vector<std::shared_ptr<rock_group>>& rocks, const std::vector<box>& frogs = {});

// --- Frogs, turtles and piers --------------------------------------------------------------------

// The first element whose box widened by `glue` holds the point (edges included), or null.
template <class Record>
std::shared_ptr<Record> object_at(walk_point p, const std::vector<std::shared_ptr<Record>>& list, double glue = 0.0) {
    for (const auto& item : list) {
        const box& b = item->bounds;
        if (b.min_x - glue <= p.x && p.x <= b.max_x + glue && b.min_y - glue <= p.y && p.y <= b.max_y + glue)
            return item;
    }
    return nullptr;
}
// The pieces that the frogs-and-turtles family makes in place of a drawn picture, which they remove;
// null when the piece cannot be made (the picture then stays, or is gone for a turtle or a big frog
// whose export cannot be read).
std::shared_ptr<frog_record> build_frog(const nlohmann::json& asset, engine::Group& layer,
                                        const std::shared_ptr<engine::Image>& picture, walk_point at,
                                        const builder_sheets& sheets, double skeleton_y);
std::shared_ptr<turtle_record> build_turtle(engine::Group& layer, const std::shared_ptr<engine::Image>& picture,
                                            walk_point at, const builder_sheets& sheets);
std::shared_ptr<big_frog_record> build_big_frog(engine::Group& layer, const std::shared_ptr<engine::Image>& picture,
                                                walk_point at, const builder_sheets& sheets);
// A new group that takes the picture's place in its layer (the picture goes), at `at`, named after
// the picture or else `fallback_name`.
engine::GroupPtr group_in_place_of(engine::Group& layer, const std::shared_ptr<engine::Image>& picture, walk_point at,
                                   const std::string& fallback_name);
// Every frog whose current spot exists moves onto it.
void place_frogs(labyrinth_level& level);
// A turtle's box afresh: its group's drawn extent in its parent's units.
void measure_turtle(turtle_record& turtle);
// The next idle of a turtle whose animation completed: "idle_2" while ridden, else "idle_1" one
// time in five.
std::string next_turtle_idle(const turtle_record& turtle, engine::Random& random);
// A frog's drawn box in level units, with the camera offset of the moment.
box frog_box(const frog_record& frog, const level_geometry& geometry);
// Where a jumping frog stands after `frame` of its jump.
walk_point frog_jump_point(const frog_record& frog, int frame);

// The first star whose box holds the point, taken out of the list; null when none does.
std::optional<star_record> take_star_at(std::vector<star_record>& stars, walk_point p);

// --- The scene -----------------------------------------------------------------------------------

class labyrinth : public engine::Scene {
public:
    explicit labyrinth(const labyrinth_settings& settings) : settings_(settings) {}

    void create(engine::SceneEvent& event) override;
    void show(engine::SceneEvent& event) override;
    void hide(engine::SceneEvent& event) override;

    const labyrinth_settings& settings() const { return settings_; }

private:
    // The hero and where he walks.
    struct hero_record {
        animation_handle animation;
        bool on_cherep = false;                 // riding a turtle
        std::shared_ptr<turtle_record> cherep;  // the turtle he rides
        std::function<void()> on_complete;  // what the end of a non-looping animation does
        struct {
            bool flag = false;                           // walking
            double x = 0.0, y = 0.0;                     // the goal, level units
            std::optional<walk_point> finger;            // the last finger point, content units
        } move_to;
        std::shared_ptr<rock_group> near_rock;
    };

    nlohmann::json read_layout() const;
    void build_sheets();
    void build_hero();
    void build_rays(engine::Group& hud);
    void start_dusk();
    void start_rain();
    void build_green_tint();
    void build_back_button(engine::Group& hud);
    void draw_debug_boxes(const level_markers& markers);

    engine::Group* hero_group() const;
    void hero_play(const std::string& animation, bool loop);
    void on_hero_event(const std::string& name);

    void update_level();
    void walk_frame(std::optional<double> pushed_x);
    void update_z_order(double hero_y);
    bool on_level_touch(const engine::TouchEvent& event);

    std::optional<double> move_snails(walk_point hero);
    bool snail_tap(walk_point at);
    std::vector<box> frog_boxes() const;
    std::optional<double> move_frogs(walk_point hero);
    std::optional<double> push_by(const frog_record& frog, walk_point before, walk_point hero);
    bool frog_tap(walk_point at);
    bool turtle_tap(walk_point at);
    bool pier_tap(walk_point at);
    void jump_to(walk_point target, std::function<void()> landed);
    const std::vector<walk_rect>& walk_list() const;
    void pick_up_star(walk_point feet);
    bool rock_tap(const engine::TouchEvent& event, walk_point at);
    void break_rock(const std::shared_ptr<rock_group>& rock);
    void check_end_zone(walk_point feet);
    void start_end();
    void finish();
    void leave_to_map();
    void stop_themes() const;
    void queue_sound(const std::string& key) const;

    const labyrinth_settings& settings_;
    level_geometry geometry_;
    labyrinth_level level_;
    level_markers markers_;
    hero_record hero_;
    builder_sheets sheets_;
    animation_data star_anim_, stone_anim_;
    std::shared_ptr<star_in_bag> star_bag_;
    int stars_placed_ = 0;
    double step_ = 7.0;  // the walk step, set by touches
    bool level_ended_ = false;
    bool rock_breaking_ = false;
    std::function<void()> saved_back_;  // the back key's handler from before the end
    engine::GroupPtr level_group_;
    engine::GroupPtr hud_;
    engine::GroupPtr weather_;
};

}  // namespace lab

// Registers every labyrinth level id that has a row.
void register_labyrinths(engine::SceneManager& scenes);

}  // namespace zef
