#pragma once
// Walking by walk rectangles, shared by the world map and the labyrinths: the hero heads for the
// centre of the rectangle, among those that overlap the one he stands in, whose centre lies nearest
// the finger, and each axis of a step is judged on its own against the rectangles. Depth markers
// say behind which layer he walks.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/display_object.h"

namespace zef {

struct walk_point {
    double x = 0.0, y = 0.0;
};

// A rectangle the hero may walk in (edges included).
struct walk_rect {
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
    double xcenter = 0.0, ycenter = 0.0;
    std::string name;
    std::optional<std::string> fade_out;  // the map's: a drawn layer that fades while the hero is inside
};

// A rectangle from its top-left corner and size, with its centre.
walk_rect make_walk_rect(double x, double y, double width, double height, std::string name);

// Below this y the hero passes in front of the layer `name`.
struct z_marker {
    double y = 0.0;
    std::string name;
};

// Does the rectangle hold the point? Edges included.
bool area_holds(const walk_rect& area, walk_point p);
// Do the two rectangles overlap by more than an edge?
bool areas_overlap(const walk_rect& a, const walk_rect& b);
bool any_holds(const std::vector<const walk_rect*>& areas, walk_point p);

// Where the hero heads: the rectangle next to his own whose centre lies nearest the target (`goal`),
// that centre's distance to the target, and the rectangles next to his own, his own among them, in
// list order. His own is the first rectangle, or a later one that holds him with a strictly nearer
// centre. Nothing when the target is absent or there are no rectangles.
struct walk_target {
    const walk_rect* goal = nullptr;
    double distance = 0.0;
    std::vector<const walk_rect*> neighbours;
};
std::optional<walk_target> find_walk_target(const std::vector<walk_rect>& areas, std::optional<walk_point> target,
                                            walk_point hero);

// The steps allowed from `now` towards `next`, each axis judged alone from `now`: x when a
// candidate holds (next.x, now.y), y when one holds (now.x, next.y).
struct step_answer {
    bool x = false, y = false;
};
step_answer allowed_steps(walk_point next, walk_point now, const std::vector<const walk_rect*>& candidates);

// One axis of a step: `step` towards the goal when it lies `step` or more away, else no step.
double step_towards(double from, double to, double step);

// The hero keeps strictly inside 100 < x < width and 100 < y < height.
struct walk_bounds {
    double width = 0.0, height = 0.0;
    static constexpr double kMin = 100.0;
};

struct walk_step {
    walk_point at;
    double facing = 1.0;
};

// The point the hero takes from his point towards `proposed`, given which axis steps passed their
// tests and whether the diagonal end point passed them too: each allowed axis inside the bounds
// moves; a diagonal step whose end failed keeps its x step only, so the hero never slips out of the
// walk rectangles (or into a box) at a corner. The facing follows the horizontal step taken.
walk_step take_step(walk_point hero, double facing, walk_point proposed, step_answer allowed, bool diagonal_passes,
                    walk_bounds bounds);

// The map's step: `step` towards the goal on each axis, judged by the candidates alone.
walk_step next_walk_step(walk_point hero, double facing, walk_point goal, const std::vector<const walk_rect*>& candidates,
                         walk_bounds bounds, double step = 7.0);

// The depth marker in force for feet at y: the first (lowest y) marker at or below them, or null.
const z_marker* marker_at_or_below(const std::vector<z_marker>& sorted_markers, double y);

// Restacks the level group by the marker in force for feet at y: the layers in `z_order` order with
// the hero's group directly below the marker's layer. Nothing changes without a marker, or while
// the hero's group (its props()["layer_name"]) already stands below that marker's layer.
void restack_by_marker(engine::Group& level, const std::map<std::string, engine::GroupPtr>& layers,
                       const std::vector<std::string>& z_order, const engine::GroupPtr& hero,
                       const std::vector<z_marker>& sorted_markers, double y);

}  // namespace zef
