/*
 * Turns a level's layout into a graph of waypoints and stones, and computes the steps and camera
 * moves that carry a walker along it. build_path_graph gathers positions and entries, and shape_of
 * tells whether a list of entries means an end, a walk or a choice of stones. For one move,
 * step_towards fixes the size of the step, next_step gives it signs and reports when the move is
 * over, and follow_camera scrolls by that signed step. The functions keep no state of their own.
 */
#include "levels/ants/ants_path.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/log.h"
#include "engine/data/json.h"

namespace zef {

using nlohmann::json;

using engine::number_or;
using engine::text_or_empty;

bool is_stone_entry(const std::string& entry) { return entry.find("rock") != std::string::npos; }

bool is_waypoint_name(const std::string& name) {
    if (is_stone_entry(name)) return false;
    // Written as i + 1 < size() because size() - 1 would wrap round on an empty name. "a1"
    // matches; "path" does not, its a being followed by a t.
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if ((name[i] == 'a' || name[i] == 'b') && std::isdigit(static_cast<unsigned char>(name[i + 1]))) return true;
    }
    return false;
}

path_graph build_path_graph(const json& layers) {
    path_graph graph;
    if (!layers.is_array()) return graph;
    for (const json& layer : layers) {
        if (!layer.is_object()) continue;
        const std::string layer_name = text_or_empty(layer, "name");
        auto assets = layer.find("assets");
        if (assets == layer.end() || !assets->is_array()) continue;
        for (const json& asset : *assets) {
            if (!asset.is_object()) continue;
            const std::string name = text_or_empty(asset, "name");
            if (!is_waypoint_name(name)) continue;
            graph.path_nodes[name] = {number_or(asset, "x", 0), number_or(asset, "y", 0), layer_name};
            // The reference survives the stone entries added below, since inserting into a
            // std::map moves no element. Clearing it lets a later waypoint of the same name
            // replace the earlier one's entries.
            auto& entries = graph.node_entries[name];
            entries.clear();
            auto props = asset.find("userprops");
            if (props == asset.end() || !props->is_object()) continue;
            // The record keeps its keys sorted, so a waypoint's entries come in key order.
            for (const auto& [key, value] : props->items()) {
                const std::string target = value.is_string() ? value.get<std::string>() : std::string();
                if (is_stone_entry(key)) {
                    entries.push_back(key);
                    graph.node_entries[key] = {target};
                } else if (key.find("next") != std::string::npos) {
                    entries.push_back(target);
                }
            }
        }
    }
    return graph;
}

entry_shape shape_of(const std::vector<std::string>& entries) {
    if (entries.empty()) return entry_shape::end;
    const auto stones = std::count_if(entries.begin(), entries.end(), is_stone_entry);
    if (stones == static_cast<long>(entries.size())) return entry_shape::stones;
    if (stones == 0 && entries.size() == 1) return entry_shape::walk;
    // Reached by stones mixed with waypoints, or by two or more waypoints: the walker would have
    // no rule for choosing.
    return entry_shape::bad;
}

step_parts step_towards(double from_x, double from_y, double to_x, double to_y, double step_length) {
    const double dx = std::fabs(to_x - from_x), dy = std::fabs(to_y - from_y);
    const double d = std::hypot(dx, dy);
    // Avoids dividing by zero. The whole step goes to x, so next_step sees it overshoot and
    // refuses it.
    if (d == 0.0) return {step_length, 0.0};
    return {step_length * dx / d, step_length * dy / d};
}

bool next_step(double x, double y, double to_x, double to_y, const step_parts& step, double& sx, double& sy) {
    sx = to_x >= x ? step.x : -step.x;
    sy = to_y > y ? step.y : -step.y;
    // At x = 98 with a target of 100, a step of 4 would reach 102, so the move ends at 98.
    if ((sx > 0 && x + sx > to_x) || (sx < 0 && x + sx < to_x)) return false;
    if ((sy > 0 && y + sy > to_y) || (sy < 0 && y + sy < to_y)) return false;
    return true;
}

void follow_camera(ants_geometry& g, double x, double y, double sx, double sy) {
    // With the default sizes the camera starts scrolling right once x passes 284 + offset_x, and
    // stops at 3812 - 1136 = 2676.
    if (sx > 0 && x > g.screen_center_x / 2 + g.offset_x) {
        g.offset_x = std::min(g.offset_x + sx, g.level_width - g.screen_width - g.x_offset);
    } else if (sx < 0 && x < g.screen_center_x / 2 + g.offset_x) {
        g.offset_x = std::max(g.offset_x + sx, 0.0);
    }
    if (sy > 0 && y > g.screen_center_y + g.offset_y) {
        g.offset_y = std::min(g.offset_y + sy, g.level_height - g.screen_height - g.y_offset);
    } else if (sy < 0 && y < g.screen_center_y + g.offset_y) {
        g.offset_y = std::max(g.offset_y + sy, 0.0);
    }
}

}  // namespace zef
