#pragma once
// The ants levels' path: the waypoint graph read from a level layout, the walker's step towards a
// waypoint and the camera that follows it. Plain functions, so that the data checks walk every
// route with the very code the scene walks it with.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zef {

// The walker's world: the visible area, the level's size and the camera. The level group stands at
// (-offset_x, -offset_y).
struct ants_geometry {
    double screen_center_x = 568.0;
    double screen_center_y = 384.0;
    double level_width = 3812.0;
    double level_height = 1024.0;
    double screen_width = 1136.0;
    double screen_height = 768.0;
    double offset_x = 0.0;
    double offset_y = 0.0;
    double data_correction_offset_x = 0.0;
    double data_correction_offset_y = 0.0;
    // The visible area's margins inside the content area (getXOffset, getYOffset).
    double x_offset = 0.0;
    double y_offset = 0.0;
};

struct path_node {
    double x = 0.0, y = 0.0;
    std::string layer_name;
};

struct path_graph {
    std::map<std::string, path_node> path_nodes;
    // A waypoint's entries (stones or waypoints), and a stone's one entry: the waypoint behind it.
    std::map<std::string, std::vector<std::string>> node_entries;
};

// A waypoint's name holds the letter a or b followed by a digit; a stone's name ("rock...") never
// makes a waypoint, whatever else it holds.
bool is_waypoint_name(const std::string& name);
// An entry that names a stone.
bool is_stone_entry(const std::string& entry);

// The graph of every layer's waypoints. Each waypoint's user properties give its entries in
// sorted key order: a key holding "rock" is a stone (its value the waypoint behind it), a key
// holding "next" names the next waypoint; other keys are ignored.
path_graph build_path_graph(const nlohmann::json& layers);

// What a list of entries asks of the walker.
enum class entry_shape { end, walk, stones, bad };
entry_shape shape_of(const std::vector<std::string>& entries);

// One move's step: the parts along x and y (both not negative) of a step of `step_length` along the
// straight line from `from` to `to`. A move onto the walker's own place is one refused step.
struct step_parts {
    double x = 0.0, y = 0.0;
};
step_parts step_towards(double from_x, double from_y, double to_x, double to_y, double step_length);

// The signed step from (x, y) towards (to_x, to_y) with the move's parts; false when it would carry
// the walker past the target in x or y (the move has ended).
bool next_step(double x, double y, double to_x, double to_y, const step_parts& step, double& sx, double& sy);

// Moves the camera after a step (sx, sy) that put the walker at (x, y): it holds the walker at a
// quarter of the content width and at the content centre, and never shows beyond the level.
void follow_camera(ants_geometry& geometry, double x, double y, double sx, double sy);

}  // namespace zef
