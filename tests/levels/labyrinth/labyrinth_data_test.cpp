// Every labyrinth layout can be played: its stars, start, walk rectangles, rocks, snails, depth
// markers, end zone and pictures as the scene reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

constexpr double kStepSlack = 7.0;  // the hero stops up to 6 short of a centre

json read_json(const std::filesystem::path& path) {
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

std::filesystem::path module_path(const std::string& module) {
    std::string p = module;
    std::replace(p.begin(), p.end(), '.', '/');
    return std::filesystem::path(ZEF_TEST_SOURCE_DIR) / (p + ".json");
}

struct layout {
    const labyrinth_settings* row = nullptr;
    json layers;
    level_geometry geometry;
    std::vector<walk_rect> walk;
    std::vector<z_marker> markers;
    std::vector<walk_rect> snail_paths;

    double dx() const { return geometry.data_correction_offset_x; }
    double dy() const { return geometry.data_correction_offset_y; }
    const json* layer(const std::string& name) const {
        for (const auto& l : layers)
            if (text_or_empty(l, "name") == name) return &l;
        return nullptr;
    }
    std::vector<const json*> assets_of_kind(layer_kind kind) const {
        std::vector<const json*> out;
        for (const auto& l : layers) {
            if (kind_of_layer(text_or_empty(l, "name")) != kind) continue;
            for (const auto& a : assets_of(l))
                if (!text_or_empty(a, "asset").empty()) out.push_back(&a);
        }
        return out;
    }
    walk_point point_of(const json& asset) const {
        return {number_or(asset, "x", 0) + dx(), number_or(asset, "y", 0) + dy()};
    }
};

layout load(const std::string& id) {
    layout out;
    out.row = labyrinth_settings_of(id);
    const json module = out.row->layout_file.empty()
                            ? read_json(module_path(out.row->layout_module))
                            : read_json(std::filesystem::path(ZEF_TEST_SOURCE_DIR) / out.row->layout_file);
    out.layers = module.value(out.row->layout_key, json::array());
    out.geometry.level_width = out.row->level_width;
    out.geometry.level_height = out.row->level_height;
    out.geometry.data_correction_offset_x = out.row->data_correction_offset_x;
    out.geometry.data_correction_offset_y = out.row->data_correction_offset_y;
    labyrinth_level none;
    const level_markers markers = read_markers(out.layers, out.geometry, none, out.row->snail_path_layer);
    out.walk = markers.walk;
    out.markers = markers.z_markers;
    for (const auto& l : out.layers) {
        const std::string name = text_or_empty(l, "name");
        if (name != out.row->snail_path_layer && !(name == "walk" && out.row->walk_rects_name_snails)) continue;
        for (const auto& a : assets_of(l))
            out.snail_paths.push_back(make_walk_rect(out.point_of(a).x, out.point_of(a).y, number_or(a, "width", 0),
                                                     number_or(a, "height", 0), text_or_empty(a, "name")));
    }
    // The last rectangle of a snail's name is its path.
    std::reverse(out.snail_paths.begin(), out.snail_paths.end());
    return out;
}

bool in_walk(const layout& l, walk_point p) {
    return std::any_of(l.walk.begin(), l.walk.end(), [p](const walk_rect& r) { return area_holds(r, p); });
}

class LabyrinthData : public ::testing::TestWithParam<std::string> {};

TEST_P(LabyrinthData, StarsStartAndBounds) {
    const layout l = load(GetParam());
    ASSERT_TRUE(l.layers.is_array() && !l.layers.empty()) << "no layout for " << GetParam();
    const json defaults = default_settings("en");
    for (const auto& entry : defaults["levels"]) {
        if (entry["name"] == GetParam()) {
            EXPECT_EQ(static_cast<int>(l.assets_of_kind(layer_kind::stars).size()), entry["max_stars"].get<int>());
        }
    }
    EXPECT_TRUE(in_walk(l, l.row->start)) << "the start lies in no walk rectangle";
    ASSERT_FALSE(l.walk.empty());
    for (const auto& r : l.walk) {
        EXPECT_GT(r.max_x, r.min_x) << r.name;
        EXPECT_GT(r.max_y, r.min_y) << r.name;
        EXPECT_GT(r.min_x, walk_bounds::kMin) << r.name;
        EXPECT_GT(r.min_y, walk_bounds::kMin) << r.name;
        EXPECT_LT(r.max_x, l.row->level_width) << r.name;
        EXPECT_LT(r.max_y, l.row->level_height) << r.name;
    }
}

TEST_P(LabyrinthData, TheWalkRectanglesLeadFromTheStartToTheEnd) {
    const layout l = load(GetParam());
    std::optional<box> end;
    if (const json* layer = l.layer("end_level")) {
        for (const auto& a : assets_of(*layer)) {
            if (text_or_empty(a, "name") != "end_level") continue;
            const walk_point p = l.point_of(a);
            end = box{p.x, p.y, p.x + number_or(a, "width", 0), p.y + number_or(a, "height", 0)};
        }
    }
    ASSERT_TRUE(end) << "no end marker";
    auto ends_here = [&end](const walk_rect& r) {
        return end->min_x + kStepSlack <= r.xcenter && r.xcenter <= end->max_x - kStepSlack &&
               end->min_y + kStepSlack <= r.ycenter && r.ycenter <= end->max_y - kStepSlack;
    };
    std::vector<bool> seen(l.walk.size(), false);
    std::vector<size_t> queue;
    for (size_t i = 0; i < l.walk.size(); ++i)
        if (area_holds(l.walk[i], l.row->start)) {
            seen[i] = true;
            queue.push_back(i);
        }
    bool reached = false;
    for (size_t k = 0; k < queue.size(); ++k) {
        const walk_rect& r = l.walk[queue[k]];
        if (ends_here(r)) reached = true;
        for (size_t j = 0; j < l.walk.size(); ++j) {
            if (seen[j] || !areas_overlap(r, l.walk[j])) continue;
            seen[j] = true;
            queue.push_back(j);
        }
    }
    EXPECT_TRUE(reached) << "no chain of overlapping rectangles reaches a centre inside the end box";
}

// Zef walks from centre to centre: a star must lie where those walks pass.
TEST_P(LabyrinthData, EveryStarLiesOnALegBetweenCentres) {
    const layout l = load(GetParam());
    std::vector<std::pair<walk_point, walk_point>> legs;
    for (const auto& a : l.walk) {
        if (area_holds(a, l.row->start)) legs.push_back({l.row->start, {a.xcenter, a.ycenter}});
        for (const auto& b : l.walk)
            if (&a != &b && areas_overlap(a, b)) legs.push_back({{a.xcenter, a.ycenter}, {b.xcenter, b.ycenter}});
    }
    const double half = 32;  // half a star frame
    for (const json* star : l.assets_of_kind(layer_kind::stars)) {
        const walk_point s = l.point_of(*star);
        const bool on_leg = std::any_of(legs.begin(), legs.end(), [s, half](const auto& leg) {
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
    const auto index = getFrameIndex(stone, "1");
    ASSERT_TRUE(index);
    const json& frame = stone["sheet"]["frames"][*index - 1];
    const double h = frame["height"].get<double>();
    for (const json* rock : l.assets_of_kind(layer_kind::rocks)) {
        const walk_point p = l.point_of(*rock);
        bool in_some = false;
        for (const auto& r : l.walk) {
            if (!area_holds(r, p)) continue;
            in_some = true;
            EXPECT_LE(p.y - h / 2, r.min_y) << text_or_empty(*rock, "name") << " leaves room above it in " << r.name;
            EXPECT_GE(p.y + h / 2, r.max_y) << text_or_empty(*rock, "name") << " leaves room below it in " << r.name;
        }
        EXPECT_TRUE(in_some) << text_or_empty(*rock, "name") << " stands on no path";
    }
    for (const json* snail : l.assets_of_kind(layer_kind::snails)) {
        const walk_point p{l.point_of(*snail).x, l.point_of(*snail).y + 70};
        EXPECT_TRUE(in_walk(l, p)) << text_or_empty(*snail, "name");
        const auto path = std::find_if(l.snail_paths.begin(), l.snail_paths.end(),
                                       [snail](const walk_rect& r) { return r.name == text_or_empty(*snail, "name"); });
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
        layer_kind intended = layer_kind::decoration;
        if (name.starts_with("stars")) intended = layer_kind::stars;
        else if (name.starts_with("rocks")) intended = layer_kind::rocks;
        else if (name.starts_with("ulitka") || name == l.row->snail_path_layer) intended = layer_kind::snails;
        else if (name == "end_level") intended = layer_kind::end_zone;
        else if (name == "walk" || name == "z_markers" || name == "luchi") intended = layer_kind::not_drawn;
        EXPECT_EQ(kind_of_layer(name), intended) << name;
        if (intended != layer_kind::not_drawn && intended != layer_kind::end_zone) drawn.insert(name);
    }
    // Every decoration frame is in the level's sheets.
    std::set<std::string> frames;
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
            if (above.min_y >= path->min_y || above.max_y < path->min_y) continue;
            for (const auto& below : l.walk) {
                if (below.max_y <= path->max_y || below.min_y > path->max_y) continue;
                const double x0 = std::max({above.min_x, below.min_x, path->min_x});
                const double x1 = std::min({above.max_x, below.max_x, path->max_x});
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
        for (double x = r.min_x; x <= r.max_x; x += 10) {
            for (double y = r.min_y; y <= r.max_y; y += 10) {
                const walk_point p{x, y};
                const auto found = find_walk_target(l.walk, p, p);
                ASSERT_TRUE(found);
                EXPECT_TRUE(any_holds(found->neighbours, p)) << "stuck at (" << x << ", " << y << ") in " << r.name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LabyrinthData, ::testing::ValuesIn(labyrinth_ids()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace zef::lab
