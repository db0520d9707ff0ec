// Every labyrinth layout can be played: its stars, start, walk rectangles, rocks, snails, depth
// markers, end zone and pictures as the scene reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/layout_fields.h"

namespace zef::lab {
namespace {

using nlohmann::json;

// One more than the greatest shortfall, so a box shrunk by it on each side holds the hero wherever
// he stops: with a box edge at 100 and a centre at 107, he stops at 101 at worst.
constexpr double kStepSlack = 7.0;  // the hero stops up to 6 short of a centre

// Parsing runs with exceptions off, so a missing or malformed file gives a discarded value instead
// of a throw here. load() then calls value() on it, which does throw for anything but an object.
json read_json(const std::filesystem::path& path) {
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

std::filesystem::path module_path(const std::string& module) {
    std::string p = module;
    std::replace(p.begin(), p.end(), '.', '/');
    return std::filesystem::path(ZEF_TEST_SOURCE_DIR) / (p + ".json");
}

// One level's settings row and parsed layout, kept together. The json pointers handed out below
// lead into `layers`, so they must not outlive the layout or a change to that array.
struct layout {
    const labyrinth_settings* row = nullptr;
    json layers;
    level_geometry geometry;
    std::vector<walk_rect> walk;
    std::vector<walk_rect> lanes;
    std::vector<z_marker> markers;
    // Held in reverse file order, so a plain find_if by name yields the last rectangle written for
    // a snail: of two named alike, A then B, the search gives B.
    std::vector<walk_rect> snail_paths;

    double dx() const { return geometry.data_correction_offset_x; }
    double dy() const { return geometry.data_correction_offset_y; }
    const json* layer(const std::string& name) const {
        // The first layer of that name wins; null tells the caller there is none.
        for (const auto& l : layers)
            if (text_or_empty(l, "name") == name) return &l;
        return nullptr;
    }
    // Collects the pictures of one kind across every layer of that kind, since a layout may spread
    // its stars or rocks over several layers. Entries without an asset name are left out, so they
    // do not enter the star count.
    std::vector<const json*> assets_of_kind(layer_kind kind) const {
        std::vector<const json*> out;
        for (const auto& l : layers) {
            if (kind_of_layer(text_or_empty(l, "name"), row->family) != kind) continue;
            for (const auto& a : assets_of(l))
                if (!text_or_empty(a, "asset").empty()) out.push_back(&a);
        }
        return out;
    }
    // All raw layout coordinates must go through here: the level's correction is added to both
    // axes, so x 100 with an offset of 5 becomes 105. Comparing an uncorrected point with the walk
    // rectangles would shift it by that offset.
    walk_point point_of(const json& asset) const {
        return {number_or(asset, "x", 0) + dx(), number_or(asset, "y", 0) + dy()};
    }
};

layout load(const std::string& id) {
    layout out;
    // The row is dereferenced at once, so the id has to be a known one; the suites take theirs
    // from labyrinth_ids().
    out.row = labyrinth_settings_of(id);
    // A layout file named in the row takes precedence; only when that is empty is the dotted
    // module name turned into a path.
    const json module = out.row->layout_file.empty()
                            ? read_json(module_path(out.row->layout_module))
                            : read_json(std::filesystem::path(ZEF_TEST_SOURCE_DIR) / out.row->layout_file);
    // A missing key gives an empty array rather than an error, which the stars test then reports
    // as a level with no layout.
    out.layers = module.value(out.row->layout_key, json::array());
    // The geometry has to be complete before read_markers and point_of run, because both are given
    // their offsets through it.
    out.geometry.level_width = out.row->level_width;
    out.geometry.level_height = out.row->level_height;
    out.geometry.data_correction_offset_x = out.row->data_correction_offset_x;
    out.geometry.data_correction_offset_y = out.row->data_correction_offset_y;
    labyrinth_level none;
    const level_markers markers = read_markers(out.layers, out.geometry, none, out.row->snail_path_layer);
    out.walk = markers.walk;
    out.lanes = markers.lanes;
    out.markers = markers.z_markers;
    for (const auto& l : out.layers) {
        const std::string name = text_or_empty(l, "name");
        // Snail paths come from the row's own snail path layer and, when the row says that walk
        // rectangles name snails, from the "walk" layer as well.
        if (name != out.row->snail_path_layer && !(name == "walk" && out.row->walk_rects_name_snails)) continue;
        for (const auto& a : assets_of(l))
            out.snail_paths.push_back(make_walk_rect(out.point_of(a).x, out.point_of(a).y, number_or(a, "width", 0),
                                                     number_or(a, "height", 0), text_or_empty(a, "name")));
    }
    // The last rectangle of a snail's name is its path.
    std::reverse(out.snail_paths.begin(), out.snail_paths.end());
    return out;
}

// The size of a frame in the first of the level's sheets that holds it.
std::optional<walk_point> frame_size(const layout& l, const std::string& frame) {
    // Sheets are searched in the row's order, so a frame name present in two sheets takes its size
    // from the earlier one.
    for (const auto& sheet : l.row->sheets) {
        const json module = read_json(module_path("res.labyrinth." + sheet));
        // The index counts from 1 while the json array counts from 0, hence the subtraction below:
        // index 1 is element 0.
        if (const auto index = getFrameIndex(module, frame)) {
            const json& f = module["sheet"]["frames"][*index - 1];
            return walk_point{f["width"].get<double>(), f["height"].get<double>()};
        }
    }
    // Callers replace this with a size of zero, so an unknown picture shrinks to its point instead
    // of stopping the test. Missing decoration frames are reported by the pictures test.
    return std::nullopt;
}

// A picture's drawn box, centred on its point.
box drawn_box(const layout& l, const json& asset) {
    const auto size = frame_size(l, layout_frame_name(text_or_empty(asset, "asset"))).value_or(walk_point{});
    const walk_point p = l.point_of(asset);
    // The scale's sign only mirrors a picture, so its absolute value is used; otherwise the box
    // would turn inside out. A frame 200 wide at xScale -0.5 and x 300 covers 250 to 350.
    const double w = size.x * std::abs(number_or(asset, "xScale", 1)), h = size.y * std::abs(number_or(asset, "yScale", 1));
    return {p.x - w / 2, p.y - h / 2, p.x + w / 2, p.y + h / 2};
}

// On each axis at most one of the two differences is positive, and inside the box's span neither
// is, so a point in the box is at distance 0. For a box from 0 to 100 on both axes, the point
// (130, 140) gives 30 and 40, hence 50.
double distance_to(const box& b, walk_point p) {
    const double dx = std::max({b.min_x - p.x, 0.0, p.x - b.max_x});
    const double dy = std::max({b.min_y - p.y, 0.0, p.y - b.max_y});
    return std::hypot(dx, dy);
}

// The comparisons are strict, so boxes that merely share an edge do not meet: 0 to 10 and 10 to 20
// are apart.
bool boxes_meet(const box& a, const box& b) {
    return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
}

// The piers, turtles and frogs of a frogs-and-turtles layout as the scene draws them: a pier is its
// layer's drawn extent; a turtle's export keeps within its placeholder frame "cherep1", centred on
// its point; a resting frog's box is its body (the frame "frog_body" of the frog sheet) at the
// frog's scale around its skeleton, moved down as the level's row says.
struct family_b {
    // Keyed by layer name, one box for each pier layer, while the turtles below carry the name of
    // their own picture.
    std::vector<std::pair<std::string, box>> piers;
    std::vector<std::pair<std::string, walk_point>> turtles;
    box turtle_box(walk_point p) const { return {p.x - turtle.x / 2, p.y - turtle.y / 2, p.x + turtle.x / 2, p.y + turtle.y / 2}; }
    // Width and height of the placeholder frame, shared by all turtles of the layout; zero when no
    // sheet holds it.
    walk_point turtle;
};

// Gathers piers and turtles in one pass over the decoration layers. A layout without them gives
// empty lists, and the tests that add rides then count on walking alone.
family_b read_family_b(const layout& l) {
    family_b out;
    out.turtle = frame_size(l, "cherep1").value_or(walk_point{});
    for (const auto& layer : l.layers) {
        const std::string name = text_or_empty(layer, "name");
        if (kind_of_layer(name, l.row->family) != layer_kind::decoration) continue;
        std::optional<box> pier;
        for (const auto& a : assets_of(layer)) {
            if (text_or_empty(a, "asset").empty()) continue;
            // A turtle is known by its picture's frame, whatever its layer is called, whereas a
            // pier is known by its layer's name.
            if (layout_frame_name(text_or_empty(a, "asset")) == "cherep1")
                out.turtles.push_back({text_or_empty(a, "name"), l.point_of(a)});
            if (name.find("prichal") == std::string::npos) continue;
            const box b = drawn_box(l, a);
            // The union starts from the first picture's box. Starting from a zero box would
            // stretch the pier to the level's origin.
            if (!pier) pier = b;
            // Grows the box to cover this picture too: 0 to 100 joined with 80 to 250 gives 0 to
            // 250.
            pier = box{std::min(pier->min_x, b.min_x), std::min(pier->min_y, b.min_y), std::max(pier->max_x, b.max_x),
                       std::max(pier->max_y, b.max_y)};
        }
        if (pier) out.piers.push_back({name, *pier});
    }
    return out;
}

walk_point middle(const box& b) { return {(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2}; }

// Where a hero standing on pier `from` can ride to: the piers whose box a lane centre, reached from
// a turtle within reach of him by overlapping lanes, comes within 93 of, with no other pier in reach
// there.
std::vector<size_t> piers_reached_from(const layout& l, const family_b& b, size_t from, double reach) {
    std::vector<size_t> out;
    // Only the centres of walk rectangles count as places to stand, because that is where the
    // hero's walks end.
    for (const auto& r : l.walk) {
        const walk_point stand{r.xcenter, r.ycenter};
        const box& pier = b.piers[from].second;
        // The pier is shrunk by the slack on all sides, so that a hero who stops short of the
        // centre is still on it.
        if (stand.x < pier.min_x + kStepSlack || stand.x > pier.max_x - kStepSlack || stand.y < pier.min_y + kStepSlack ||
            stand.y > pier.max_y - kStepSlack)
            continue;
        for (const auto& [_, t] : b.turtles) {
            // The 10 covers stopping short on both axes at once: 6 each way is about 8.5 in a
            // straight line, so the turtle stays within reach from where he really stands.
            if (distance_to(b.turtle_box(t), stand) > reach - 10) continue;
            // A breadth-first search over lanes, seeded with each lane that holds the turtle's
            // point. `seen` is set when a lane is queued, so overlapping lanes cannot queue each
            // other for ever.
            std::vector<bool> seen(l.lanes.size(), false);
            std::vector<size_t> queue;
            for (size_t i = 0; i < l.lanes.size(); ++i)
                if (area_holds(l.lanes[i], t)) {
                    seen[i] = true;
                    queue.push_back(i);
                }
            // The loop goes by index because the queue grows while it is walked, and a push may
            // move its storage and invalidate iterators.
            for (size_t k = 0; k < queue.size(); ++k) {
                const walk_rect& lane = l.lanes[queue[k]];
                // Counted with the full reach, so a second pier that is only just reachable still
                // rules this centre out.
                std::vector<size_t> near;
                for (size_t p = 0; p < b.piers.size(); ++p)
                    if (distance_to(b.piers[p].second, {lane.xcenter, lane.ycenter}) <= reach) near.push_back(p);
                // The single pier must also be one other than the pier left behind, and near
                // enough to allow for the slack: with a reach of 93, a pier 90 away is counted as
                // near but fails the limit of 86.
                if (near.size() == 1 && near[0] != from &&
                    distance_to(b.piers[near[0]].second, {lane.xcenter, lane.ycenter}) <= reach - kStepSlack)
                    out.push_back(near[0]);
                for (size_t j = 0; j < l.lanes.size(); ++j) {
                    if (seen[j] || !areas_overlap(lane, l.lanes[j])) continue;
                    seen[j] = true;
                    queue.push_back(j);
                }
            }
        }
    }
    // The same pier may appear several times, once for each centre that reaches it; callers only
    // test for emptiness or skip what they have already seen.
    return out;
}

bool in_walk(const layout& l, walk_point p) {
    return std::any_of(l.walk.begin(), l.walk.end(), [p](const walk_rect& r) { return area_holds(r, p); });
}

// The parameter is a level id, and each test loads its layout afresh, so no state passes between
// tests.
class LabyrinthData : public ::testing::TestWithParam<std::string> {};

TEST_P(LabyrinthData, StarsStartAndBounds) {
    const layout l = load(GetParam());
    // Stops here when the layout is empty, since the checks below would only bury the cause under
    // further failures.
    ASSERT_TRUE(l.layers.is_array() && !l.layers.empty()) << "no layout for " << GetParam();
    const json defaults = default_settings("en");
    for (const auto& entry : defaults["levels"]) {
        if (entry["name"] == GetParam()) {
            EXPECT_EQ(static_cast<int>(l.assets_of_kind(layer_kind::stars).size()), entry["max_stars"].get<int>());
        }
    }
    EXPECT_TRUE(in_walk(l, l.row->start)) << "the start lies in no walk rectangle";
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(l.walk.empty());
    for (const auto& r : l.walk) {
        // Each rectangle must have a real area and lie strictly inside the level: in a level 2000
        // wide, a right edge of 1999 passes and 2000 fails.
        EXPECT_GT(r.max_x, r.min_x) << r.name;
        EXPECT_GT(r.max_y, r.min_y) << r.name;
        EXPECT_GT(r.min_x, walk_bounds::kMin) << r.name;
        EXPECT_GT(r.min_y, walk_bounds::kMin) << r.name;
        EXPECT_LT(r.max_x, l.row->level_width) << r.name;
        EXPECT_LT(r.max_y, l.row->level_height) << r.name;
    }
}

// Searches breadth-first from the rectangles around the start, moving between overlapping
// rectangles and over turtle rides, until the queue runs out. The end counts as reached only
// through a rectangle's centre, as that is where a walk stops.
TEST_P(LabyrinthData, TheWalkRectanglesLeadFromTheStartToTheEnd) {
    const layout l = load(GetParam());
    std::optional<box> end;
    if (const json* layer = l.layer("end_level")) {
        for (const auto& a : assets_of(*layer)) {
            if (text_or_empty(a, "name") != "end_level") continue;
            const walk_point p = l.point_of(a);
            // The marker's point is taken as the corner with the smallest x and y, not as its
            // middle, unlike the pictures measured by drawn_box.
            end = box{p.x, p.y, p.x + number_or(a, "width", 0), p.y + number_or(a, "height", 0)};
        }
    }
    ASSERT_TRUE(end) << "no end marker";
    // The slack keeps the hero inside the end box even when he stops short: for a box from 1000 to
    // 1100, centres from 1007 to 1093 will do.
    auto ends_here = [&end](const walk_rect& r) {
        return end->min_x + kStepSlack <= r.xcenter && r.xcenter <= end->max_x - kStepSlack &&
               end->min_y + kStepSlack <= r.ycenter && r.ycenter <= end->max_y - kStepSlack;
    };
    std::vector<bool> seen(l.walk.size(), false);
    std::vector<size_t> queue;
    // The start may lie in several overlapping rectangles, and all of them are seeds.
    for (size_t i = 0; i < l.walk.size(); ++i)
        if (area_holds(l.walk[i], l.row->start)) {
            seen[i] = true;
            queue.push_back(i);
        }
    bool reached = false;
    // A turtle carries the hero from a pier he stands on to a pier he reaches by its lanes.
    const family_b b = read_family_b(l);
    for (size_t k = 0; k < queue.size(); ++k) {
        const walk_rect& r = l.walk[queue[k]];
        if (ends_here(r)) reached = true;
        for (size_t j = 0; j < l.walk.size(); ++j) {
            if (seen[j] || !areas_overlap(r, l.walk[j])) continue;
            seen[j] = true;
            queue.push_back(j);
        }
        // A rectangle whose centre lies on a pier also opens the rides from that pier. The slack
        // is not applied here because piers_reached_from applies it when it picks the places to
        // stand.
        for (size_t p = 0; p < b.piers.size(); ++p) {
            const box& pier = b.piers[p].second;
            if (r.xcenter < pier.min_x || r.xcenter > pier.max_x || r.ycenter < pier.min_y || r.ycenter > pier.max_y) continue;
            for (size_t q : piers_reached_from(l, b, p, l.row->reach)) {
                // The hero lands at the middle of the pier he reaches, so the search goes on from
                // every rectangle that holds that point.
                for (size_t j = 0; j < l.walk.size(); ++j) {
                    if (seen[j] || !area_holds(l.walk[j], middle(b.piers[q].second))) continue;
                    seen[j] = true;
                    queue.push_back(j);
                }
            }
        }
    }
    EXPECT_TRUE(reached) << "no chain of overlapping rectangles reaches a centre inside the end box";
}

// Zef walks from centre to centre, on foot or on a turtle's back from where it swims: a star must
// lie where those walks pass.
TEST_P(LabyrinthData, EveryStarLiesOnALegBetweenCentres) {
    const layout l = load(GetParam());
    std::vector<std::pair<walk_point, walk_point>> legs;
    // Adds the first walk from a given point to the centre of each rectangle holding it, then the
    // walks between centres of overlapping rectangles. Pairs are added in both directions, which
    // changes nothing because a leg is tested without regard to direction.
    auto add_legs = [&legs](const std::vector<walk_rect>& list, walk_point from) {
        for (const auto& a : list) {
            if (area_holds(a, from)) legs.push_back({from, {a.xcenter, a.ycenter}});
            for (const auto& b : list)
                if (&a != &b && areas_overlap(a, b)) legs.push_back({{a.xcenter, a.ycenter}, {b.xcenter, b.ycenter}});
        }
    };
    add_legs(l.walk, l.row->start);
    // On water the same rule holds with lanes in place of walk rectangles and the turtle's point
    // in place of the start.
    for (const auto& [_, turtle] : read_family_b(l).turtles) add_legs(l.lanes, turtle);
    const double half = 32;  // half a star frame
    for (const json* star : l.assets_of_kind(layer_kind::stars)) {
        const walk_point s = l.point_of(*star);
        const bool on_leg = std::any_of(legs.begin(), legs.end(), [s, half](const auto& leg) {
            // A leg is taken as its bounding box, widened by the slack, and the star as a square
            // around its point. For a leg from (100, 200) to (400, 200) the box spans y 193 to
            // 207, so a star at (250, 235) touches it with its edge at 203, while one at y 240
            // does not.
            const double x0 = std::min(leg.first.x, leg.second.x) - kStepSlack, x1 = std::max(leg.first.x, leg.second.x) + kStepSlack;
            const double y0 = std::min(leg.first.y, leg.second.y) - kStepSlack, y1 = std::max(leg.first.y, leg.second.y) + kStepSlack;
            return s.x + half >= x0 && s.x - half <= x1 && s.y + half >= y0 && s.y - half <= y1;
        });
        EXPECT_TRUE(on_leg) << text_or_empty(*star, "name") << " lies on no walk between centres";
    }
}

TEST_P(LabyrinthData, RocksCloseTheirCorridorsAndSnailsStandOnTheirPaths) {
    const layout l = load(GetParam());
    const json stone = read_json(module_path("res.labyrinth.stone_atlas"));
    // Frame "1" supplies the height used for every rock in the layout.
    const auto index = getFrameIndex(stone, "1");
    ASSERT_TRUE(index);
    const json& frame = stone["sheet"]["frames"][*index - 1];
    const double h = frame["height"].get<double>();
    for (const json* rock : l.assets_of_kind(layer_kind::rocks)) {
        const walk_point p = l.point_of(*rock);
        bool in_some = false;
        // Where corridors overlap at a rock, it has to close each rectangle that holds its point,
        // not just one of them.
        for (const auto& r : l.walk) {
            if (!area_holds(r, p)) continue;
            in_some = true;
            // The rock must cover the corridor's full height: 100 high and centred at y 300, it
            // spans 250 to 350 and closes a corridor from 260 to 340.
            EXPECT_LE(p.y - h / 2, r.min_y) << text_or_empty(*rock, "name") << " leaves room above it in " << r.name;
            EXPECT_GE(p.y + h / 2, r.max_y) << text_or_empty(*rock, "name") << " leaves room below it in " << r.name;
        }
        EXPECT_TRUE(in_some) << text_or_empty(*rock, "name") << " stands on no path";
    }
    for (const json* snail : l.assets_of_kind(layer_kind::snails)) {
        // Both checks use the point 70 below the snail's layout point, so a snail placed at y 400
        // must have its path and a walk rectangle at y 470.
        const walk_point p{l.point_of(*snail).x, l.point_of(*snail).y + 70};
        EXPECT_TRUE(in_walk(l, p)) << text_or_empty(*snail, "name");
        const auto path = std::find_if(l.snail_paths.begin(), l.snail_paths.end(),
                                       [snail](const walk_rect& r) { return r.name == text_or_empty(*snail, "name"); });
        // Asserted rather than expected, because the iterator is dereferenced next.
        ASSERT_NE(path, l.snail_paths.end()) << text_or_empty(*snail, "name") << " has no path";
        EXPECT_TRUE(area_holds(*path, p)) << text_or_empty(*snail, "name") << " stands outside its path";
    }
}

TEST_P(LabyrinthData, LayersPicturesAndDepthMarkers) {
    const layout l = load(GetParam());
    // The layers' names say what they are: a stray word would change a layer's kind.
    std::set<std::string> drawn;
    for (const auto& layer : l.layers) {
        const std::string name = text_or_empty(layer, "name");
        // The expected kind is worked out here independently of kind_of_layer. The order of the
        // cases matters: the first match wins, and whatever matches none is decoration. The
        // "luchi" layer depends on the family, being drawn only in frogs-and-turtles levels.
        layer_kind intended = layer_kind::decoration;
        if (name.starts_with("stars")) intended = layer_kind::stars;
        else if (name.starts_with("rocks")) intended = layer_kind::rocks;
        else if (name.starts_with("ulitka") || name == l.row->snail_path_layer) intended = layer_kind::snails;
        else if (name == "end_level") intended = layer_kind::end_zone;
        else if (name == "walk" || name == "z_markers" || name == "walk_cherep") intended = layer_kind::not_drawn;
        else if (name == "luchi" && !l.row->frogs_and_turtles()) intended = layer_kind::not_drawn;
        EXPECT_EQ(kind_of_layer(name, l.row->family), intended) << name;
        // Remembers the names of layers that are drawn, against which the depth markers are
        // checked at the end.
        if (intended != layer_kind::not_drawn && intended != layer_kind::end_zone) drawn.insert(name);
    }
    // Every decoration frame is in the level's sheets.
    std::set<std::string> frames;
    // The frame names of all the level's sheets are pooled, so a picture may come from any one of
    // them.
    for (const auto& sheet : l.row->sheets) {
        const json module = read_json(module_path("res.labyrinth." + sheet));
        for (const auto& [name, _] : module["frameIndex"].items()) frames.insert(name);
    }
    for (const json* a : l.assets_of_kind(layer_kind::decoration))
        EXPECT_TRUE(frames.count(layout_frame_name(text_or_empty(*a, "asset"))))
            << text_or_empty(*a, "asset") << " is in no sheet of " << GetParam();
    // A depth marker at or below every walkable point, each naming a drawn layer.
    ASSERT_FALSE(l.markers.empty());
    double lowest = 0;
    for (const auto& r : l.walk) lowest = std::max(lowest, r.max_y);
    // Takes the last marker as the lowest, which relies on the markers being ordered by y. If the
    // deepest walk rectangle ends at 900, that marker must be at 900 or more.
    EXPECT_GE(l.markers.back().y, lowest);
    for (const auto& m : l.markers) EXPECT_TRUE(drawn.count(m.name)) << m.name << " is no drawn layer";
}

// A snail's box spans its corridor's height and a hiding snail still bars the way, so Zef cannot
// pass a snail along its own corridor: each corridor is crossed by a shaft, where a held finger
// waits for the snail to crawl away.
TEST_P(LabyrinthData, EverySnailsCorridorIsCrossedByAShaft) {
    const layout l = load(GetParam());
    for (const json* snail : l.assets_of_kind(layer_kind::snails)) {
        const std::string name = text_or_empty(*snail, "name");
        const auto path = std::find_if(l.snail_paths.begin(), l.snail_paths.end(),
                                       [&name](const walk_rect& r) { return r.name == name; });
        ASSERT_NE(path, l.snail_paths.end()) << name;
        bool crossed = false;
        for (const auto& above : l.walk) {
            // `above` must start higher than the corridor and reach at least its top edge; `below`
            // mirrors this at the bottom edge.
            if (above.min_y >= path->min_y || above.max_y < path->min_y) continue;
            for (const auto& below : l.walk) {
                if (below.max_y <= path->max_y || below.min_y > path->max_y) continue;
                // The span of x common to both rectangles and the snail's path; it must have some
                // width for the shaft to cross there.
                const double x0 = std::max({above.min_x, below.min_x, path->min_x});
                const double x1 = std::min({above.max_x, below.max_x, path->max_x});
                // The shaft may be one rectangle through the corridor or two that join. With a
                // path of x 0 to 1000 and y 400 to 500, one rectangle of x 200 to 300 and y 100 to
                // 450 and another of x 250 to 350 and y 450 to 800 share x 250 to 300 and meet at
                // y 450, so the corridor is crossed.
                if (x0 < x1 && (&above == &below || areas_overlap(above, below) || above.max_y >= below.min_y))
                    crossed = true;
            }
        }
        EXPECT_TRUE(crossed) << name << "'s corridor is crossed by no shaft";
    }
}

// Wherever Zef stands, the rectangle taken as his own has a neighbour that holds him; else he
// would freeze there.
TEST_P(LabyrinthData, EveryWalkablePointHasAWayOn) {
    const layout l = load(GetParam());
    for (const auto& r : l.walk) {
        // Points are sampled every 10 units from the smallest corner, so a rectangle 25 wide is
        // tried at offsets 0, 10 and 20. The near edges are always among the samples.
        for (double x = r.min_x; x <= r.max_x; x += 10) {
            for (double y = r.min_y; y <= r.max_y; y += 10) {
                const walk_point p{x, y};
                // The same point serves as position and target: the question is only which
                // rectangle is taken as his own, and whether its neighbours cover him.
                const auto found = find_walk_target(l.walk, p, p);
                ASSERT_TRUE(found);
                EXPECT_TRUE(any_holds(found->neighbours, p)) << "stuck at (" << x << ", " << y << ") in " << r.name;
            }
        }
    }
}

// Frogs close their corridors from wall to wall and, sent away, leave every path free; turtles lie
// in their lanes, apart; on every pier Zef can stand within reach of a turtle, and its lanes take
// him within reach of another pier and of that pier alone; a pier's middle, where he lands, is a
// path.
class FrogsAndTurtlesData : public LabyrinthData {};

TEST_P(FrogsAndTurtlesData, FrogsTurtlesAndPiersCanBePlayed) {
    const layout l = load(GetParam());
    const family_b b = read_family_b(l);
    // The frogs.
    std::map<std::string, walk_point> spots;
    std::vector<const json*> frogs;
    for (const auto& layer : l.layers) {
        if (kind_of_layer(text_or_empty(layer, "name"), l.row->family) != layer_kind::decoration) continue;
        for (const auto& a : assets_of(layer)) {
            const std::string name = text_or_empty(a, "name");
            if (name.starts_with("point_frog_")) spots[name] = l.point_of(a);
            if (name.starts_with("frog_") && a.contains("userprops") && !text_or_empty(a, "asset").empty()) frogs.push_back(&a);
        }
    }
    EXPECT_GE(frogs.size(), 2u);
    const json frog_sheet = read_json(module_path("res.labyrinth.frog_atlas"));
    const auto body_index = getFrameIndex(frog_sheet, "frog_body");
    ASSERT_TRUE(body_index);
    const json& body = frog_sheet["sheet"]["frames"][*body_index - 1];
    const double fw = body["width"].get<double>() * 0.7, fh = body["height"].get<double>() * 0.7;
    // The skeleton offset is scaled with the frog, but the row's drop is added unscaled. With an
    // offset of -100, a drop of 20 and a spot at y 500, the box is centred at 500 - 70 + 20 = 450.
    auto frog_at = [&](walk_point s) {
        const double cy = s.y + l.row->frog_skeleton_y * 0.7 + l.row->frog_block_drop;
        return box{s.x - fw / 2, cy - fh / 2, s.x + fw / 2, cy + fh / 2};
    };
    bool straight_up_or_down = false;
    for (const json* frog : frogs) {
        const std::string name = text_or_empty(*frog, "name");
        const json& props = (*frog)["userprops"];
        std::vector<walk_point> at;
        // Checked before the lookups below, because indexing the map with an unknown name would
        // quietly add a spot at the origin.
        for (const char* key : {"place_left", "place_right", "place_current"}) {
            ASSERT_TRUE(props.contains(key) && props[key].is_string()) << name << " lacks " << key;
            ASSERT_TRUE(spots.count(props[key].get<std::string>())) << name << "'s " << key << " names no spot";
        }
        const walk_point current = spots[props["place_current"].get<std::string>()];
        // The place he is sent to is whichever of left and right he does not hold now.
        const walk_point other = spots[props[props["place_current"] == props["place_left"] ? "place_right" : "place_left"].get<std::string>()];
        // Both points carry the same correction, so equal x values in the layout stay exactly
        // equal here. One such frog in the layout is enough.
        if (current.x == other.x) straight_up_or_down = true;
        const box blocking = frog_at(current);
        bool blocks = false;
        for (const auto& r : l.walk) {
            // Found by the middle of the blocking box, not by the spot, as the body is drawn away
            // from the spot.
            if (!area_holds(r, middle(blocking))) continue;
            blocks = true;
            EXPECT_LE(blocking.min_y, r.min_y) << name << " leaves room above it in " << r.name;
            EXPECT_GE(blocking.max_y, r.max_y) << name << " leaves room below it in " << r.name;
        }
        EXPECT_TRUE(blocks) << name << " sits on no path";
        // Every walk rectangle is tried, not only the corridor he blocked, so a frog cannot free
        // one path by closing another. Touching an edge is allowed.
        for (const auto& r : l.walk) {
            EXPECT_FALSE(boxes_meet(frog_at(other), box{r.min_x, r.min_y, r.max_x, r.max_y}))
                << name << " sent away still stands in " << r.name;
        }
    }
    EXPECT_TRUE(straight_up_or_down) << "no frog jumps straight up or down";
    // The turtles.
    ASSERT_FALSE(b.turtles.empty());
    for (const auto& [name, t] : b.turtles) {
        EXPECT_TRUE(std::any_of(l.lanes.begin(), l.lanes.end(), [t](const walk_rect& r) { return area_holds(r, t); }))
            << name << " lies in no lane";
        for (const auto& [other, u] : b.turtles)
            if (name != other) {
                EXPECT_GT(std::hypot(t.x - u.x, t.y - u.y), 200) << name << " and " << other;
            }
    }
    // The piers.
    ASSERT_GE(b.piers.size(), 2u);
    for (size_t p = 0; p < b.piers.size(); ++p) {
        const auto& [name, pier] = b.piers[p];
        EXPECT_TRUE(in_walk(l, middle(pier))) << "the middle of " << name << " is no path";
        bool stands = false;
        // Uses the same standing rule and the same margin of 10 as piers_reached_from, but names
        // the pier that fails.
        for (const auto& r : l.walk) {
            const walk_point c{r.xcenter, r.ycenter};
            if (c.x < pier.min_x + kStepSlack || c.x > pier.max_x - kStepSlack || c.y < pier.min_y + kStepSlack ||
                c.y > pier.max_y - kStepSlack)
                continue;
            for (const auto& [_, t] : b.turtles)
                if (distance_to(b.turtle_box(t), c) <= l.row->reach - 10) stands = true;
        }
        EXPECT_TRUE(stands) << "on " << name << " Zef stands within reach of no turtle";
    }
    bool rides = false;
    // One ride from any pier is enough here; whether the rides lead to the end is settled by the
    // walk test.
    for (size_t p = 0; p < b.piers.size(); ++p) rides = rides || !piers_reached_from(l, b, p, l.row->reach).empty();
    EXPECT_TRUE(rides) << "no turtle carries Zef from one pier to another";
    // No layer holds snails.
    for (const auto& layer : l.layers) EXPECT_EQ(text_or_empty(layer, "name").find("ulit"), std::string::npos);
}

// The id itself becomes the test's suffix, so ids must be unique and made of letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Layouts, LabyrinthData, ::testing::ValuesIn(labyrinth_ids()),
                         [](const auto& info) { return info.param; });

// Picks out the levels whose row marks them as frogs-and-turtles, so the stricter suite never runs
// on a layout without piers by design.
std::vector<std::string> frogs_and_turtles_ids() {
    std::vector<std::string> out;
    for (const auto& id : labyrinth_ids())
        if (labyrinth_settings_of(id)->frogs_and_turtles()) out.push_back(id);
    return out;
}
// The derived fixture is a suite of its own and needs its own instantiation; these levels also run
// through the LabyrinthData tests above.
INSTANTIATE_TEST_SUITE_P(Layouts, FrogsAndTurtlesData, ::testing::ValuesIn(frogs_and_turtles_ids()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zef::lab
