/*
 * Steers a hero through a set of walk rectangles, one step at a time, and restacks him among the
 * drawn layers by the height of his feet. find_walk_target turns a target point into a goal
 * rectangle and a list of neighbours; a list of that kind is what the step functions take as
 * candidates. next_walk_step proposes a point, tests it against the candidates and lets take_step
 * decide which axes move. Nothing is remembered between calls except the hero's layer name, which
 * restack_by_marker keeps in his group's props.
 */
#include "frame/walk_navigation.h"

#include <algorithm>
#include <cmath>

namespace zef {

namespace {

double distance(walk_point a, double x, double y) { return std::hypot(a.x - x, a.y - y); }

}  // namespace

walk_rect make_walk_rect(double x, double y, double width, double height, std::string name) {
    walk_rect r;
    r.min_x = x;
    r.min_y = y;
    r.max_x = x + width;
    r.max_y = y + height;
    r.xcenter = r.min_x + (r.max_x - r.min_x) * 0.5;
    r.ycenter = r.min_y + (r.max_y - r.min_y) * 0.5;
    r.name = std::move(name);
    return r;
}

bool area_holds(const walk_rect& area, walk_point p) {
    return area.min_x <= p.x && p.x <= area.max_x && area.min_y <= p.y && p.y <= area.max_y;
}

// The comparisons are strict, so rectangles spanning x 0 to 10 and 10 to 20 do not overlap,
// although area_holds puts a point at x = 10 in both.
bool areas_overlap(const walk_rect& a, const walk_rect& b) {
    return a.min_x < b.max_x && a.max_x > b.min_x && a.min_y < b.max_y && a.max_y > b.min_y;
}

bool any_holds(const std::vector<const walk_rect*>& areas, walk_point p) {
    return std::any_of(areas.begin(), areas.end(), [p](const walk_rect* a) { return area_holds(*a, p); });
}

std::optional<walk_target> find_walk_target(const std::vector<walk_rect>& areas, std::optional<walk_point> target,
                                            walk_point hero) {
    if (!target || areas.empty()) return std::nullopt;
    const walk_rect* current = &areas.front();
    double best = distance(hero, current->xcenter, current->ycenter);
    for (const auto& area : areas) {
        const double d = distance(hero, area.xcenter, area.ycenter);
        if (area_holds(area, hero) && d < best) {
            current = &area;
            best = d;
        }
    }
    // The result points into `areas`, so that vector must outlive it and must not be resized
    // meanwhile.
    walk_target out;
    for (const auto& area : areas) {
        if (areas_overlap(area, *current)) out.neighbours.push_back(&area);
    }
    // A rectangle of zero size overlaps nothing, not even itself.
    if (out.neighbours.empty()) out.neighbours.push_back(current);
    out.goal = out.neighbours.front();
    out.distance = distance(*target, out.goal->xcenter, out.goal->ycenter);
    for (const walk_rect* area : out.neighbours) {
        const double d = distance(*target, area->xcenter, area->ycenter);
        // On equal distances the earlier neighbour stays the goal: 40, 25, 25 picks the second.
        if (d < out.distance) {
            out.goal = area;
            out.distance = d;
        }
    }
    return out;
}

step_answer allowed_steps(walk_point next, walk_point now, const std::vector<const walk_rect*>& candidates) {
    return {any_holds(candidates, {next.x, now.y}), any_holds(candidates, {now.x, next.y})};
}

double step_towards(double from, double to, double step) {
    // A remainder shorter than `step` is not walked, so the hero never overshoots and jitters:
    // from 100 to 120 by 7 he goes to 107, then 114, and stays there.
    if (to - from >= step) return from + step;
    if (from - to >= step) return from - step;
    return from;
}

walk_step take_step(walk_point hero, double facing, walk_point proposed, step_answer allowed, bool diagonal_passes,
                    walk_bounds bounds) {
    const bool move_x = allowed.x && walk_bounds::kMin < proposed.x && proposed.x < bounds.width;
    bool move_y = allowed.y && walk_bounds::kMin < proposed.y && proposed.y < bounds.height;
    // Each axis may pass alone while the corner between them lies outside every candidate. From
    // (200, 200) to (207, 207), the tests of (207, 200) and (200, 207) say nothing about (207,
    // 207).
    if (move_x && move_y && proposed.x != hero.x && proposed.y != hero.y && !diagonal_passes) move_y = false;
    walk_step out{hero, facing};
    if (move_x) {
        out.at.x = proposed.x;
        if (proposed.x > hero.x) out.facing = 1.0;
        if (proposed.x < hero.x) out.facing = -1.0;
    }
    if (move_y) out.at.y = proposed.y;
    return out;
}

walk_step next_walk_step(walk_point hero, double facing, walk_point goal, const std::vector<const walk_rect*>& candidates,
                         walk_bounds bounds, double step) {
    const walk_point proposed{step_towards(hero.x, goal.x, step), step_towards(hero.y, goal.y, step)};
    return take_step(hero, facing, proposed, allowed_steps(proposed, hero, candidates), any_holds(candidates, proposed),
                     bounds);
}

const z_marker* marker_at_or_below(const std::vector<z_marker>& sorted_markers, double y) {
    // The markers must be sorted by rising y. With markers at 300 and 500, y = 300 gives the
    // first, 301 the second and 501 none.
    for (const auto& m : sorted_markers)
        if (y <= m.y) return &m;
    return nullptr;
}

void restack_by_marker(engine::Group& level, const std::map<std::string, engine::GroupPtr>& layers,
                       const std::vector<std::string>& z_order, const engine::GroupPtr& hero,
                       const std::vector<z_marker>& sorted_markers, double y) {
    const z_marker* marker = marker_at_or_below(sorted_markers, y);
    if (!marker || !hero) return;
    if (hero->props().value("layer_name", std::string()) == marker->name) return;
    for (const auto& name : z_order) {
        auto it = layers.find(name);
        if (it == layers.end()) continue;
        // Every insert goes on top of the earlier ones, so the hero goes in just before his
        // marker's layer: with back, mid, front and the marker mid, the order becomes back, hero,
        // mid, front.
        if (name == marker->name) {
            level.insert(hero);
            hero->props()["layer_name"] = name;
        }
        level.insert(it->second);
    }
}

}  // namespace zef
