// The ants levels' data: the sheets as the scenes look pictures up in them, the layouts' rules,
// and every route of every layout walked with the scene's own step and camera on three screens.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "levels/ants/ants_level.h"
#include "levels/ants/ants_path.h"
#include "levels/ants/ants_rows.h"
#include "levels/ants/crab_level.h"

namespace zef {
namespace {

using nlohmann::json;

// Checks the ants data straight from the resource files, without booting a game. Sheet modules are
// reduced to frame names and sizes, against which the layouts' assets are looked up. Layouts
// become a path graph, from which the routes between a1 and an end are listed and then walked with
// the scene's own step and camera functions. This reader parses without exceptions: unreadable
// JSON is reported as a failed check with the module's name, and a discarded value is returned, so
// callers run on and may fail again.
json read_res(const std::string& module) {
    std::string path = module;
    for (auto& c : path)
        if (c == '.') c = '/';
    std::ifstream in(std::string(ZEF_TEST_RES_DIR) + "/" + path + ".json");
    std::stringstream text;
    text << in.rdbuf();
    json value = json::parse(text.str(), nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << module;
    return value;
}

// Rows name most sheets without a folder: "l01_atlas1" becomes "res.ants.l01_atlas1", while a name
// that starts with "res." is taken as it is.
std::string module_of(const std::string& sheet) { return sheet.starts_with("res.") ? sheet : "res.ants." + sheet; }

// Frame name -> (width, height) of one module.
std::map<std::string, std::pair<double, double>> frames_of(const json& module) {
    // Handles two forms of module. In "images" an entry is an array with width and height at
    // positions 1 and 2; in "frameIndex" a name leads to a frame of the sheet. A module with
    // neither gives an empty map, and its pictures then count as missing.
    std::map<std::string, std::pair<double, double>> out;
    if (module.contains("images")) {
        for (const auto& [name, v] : module["images"].items()) out[name] = {v[1].get<double>(), v[2].get<double>()};
    } else if (module.contains("frameIndex")) {
        const json& frames = module["sheet"]["frames"];
        for (const auto& [name, i] : module["frameIndex"].items()) {
            // Frame indexes start at 1, the array at 0.
            const json& f = frames[i.get<int>() - 1];
            // A trimmed frame reports the size of its full box, since that is the size it is
            // placed by. The frame "flow_steb_05" is packed as 33 by 17 but counts as 33 by 28. An
            // untrimmed frame has no source size and falls back to its own.
            out[name] = {f.value("sourceWidth", f["width"].get<double>()), f.value("sourceHeight", f["height"].get<double>())};
        }
    }
    return out;
}

// What one packed sheet must hold. The position of a name in the list is part of the expectation,
// so new names belong where the sheet has them.
struct SheetCase {
    const char* module;
    double width, height;
    std::vector<std::string> names;  // in index order
};

const std::vector<SheetCase> kSheets = {
    {"ant_atlas", 531, 494, {"berry_1", "berry_2", "berry_3", "bodey_1", "bodey_2", "eye_1.1", "eye_1", "eye_2.1", "eye_2",
                             "eye_3", "flag_2", "head", "head_1", "head_2", "hend_l", "hend_r", "leg_1", "leg_2", "shadow",
                             "sound", "us"}},
    {"ant2_atlas", 49, 64, {"flag_1", "megaf"}},
    {"l01_atlas1", 639, 508, {"1plan", "downcorner", "grass_corner1", "grass_corner2", "grass_cornerb1", "grass_module",
                              "grass_moduleback1", "grass_moduleback2", "grass_round", "leaf3", "romash", "romash_stebel"}},
    {"l01_atlas2", 733, 303, {"leaf1", "leaf2", "muraveinik", "road", "ukaza 1"}},
    {"l01_atlas3", 296, 171, {"grass_module2", "grass_module3"}},
    {"l01_pyl_atlas", 256, 427, {"ant", "pyl_1", "pyl_2", "pyl_3"}},
    {"zef_hand_atlas", 911, 146, {"zef_hand_1", "zef_hand_2", "zef_hand_3", "zef_hand_4", "ladon", "light", "ruka", "volosina"}},
};

TEST(AntsSheets, HoldTheirFramesInIndexOrderWithinTheSheet) {
    for (const auto& c : kSheets) {
        SCOPED_TRACE(c.module);
        const json m = read_res(module_of(c.module));
        ASSERT_TRUE(m.contains("sheet"));
        EXPECT_EQ(m["sheet"]["sheetContentWidth"], c.width);
        EXPECT_EQ(m["sheet"]["sheetContentHeight"], c.height);
        // Equal counts, together with the lookup of each name below, leave no room for an extra
        // frame.
        ASSERT_EQ(m["frameIndex"].size(), c.names.size());
        const json& frames = m["sheet"]["frames"];
        // Top left corners seen so far. A second frame with the same corner fails to insert, which
        // means that two names draw the same spot.
        std::set<std::pair<int, int>> corners;
        for (size_t i = 0; i < c.names.size(); ++i) {
            ASSERT_TRUE(m["frameIndex"].contains(c.names[i])) << c.names[i];
            // The first name in the list has index 1, hence the added one.
            EXPECT_EQ(m["frameIndex"][c.names[i]], static_cast<int>(i) + 1) << c.names[i];
            const json& f = frames[i];
            EXPECT_GT(f["width"].get<int>(), 0);
            EXPECT_LE(f["x"].get<int>() + f["width"].get<int>(), c.width) << c.names[i];
            EXPECT_LE(f["y"].get<int>() + f["height"].get<int>(), c.height) << c.names[i];
            EXPECT_TRUE(corners.insert({f["x"].get<int>(), f["y"].get<int>()}).second) << c.names[i] << " drawn apart";
        }
    }
    // The ground tests count on this size: a tile of 257 reaches 128.5 to each side of its centre.
    const auto road = frames_of(read_res("res.ants.l01_atlas2"))["road"];
    EXPECT_EQ(road, std::make_pair(257.0, 257.0));
}

TEST(AntsSheets, NoFrameNameInTwoModulesOfALevel) {
    for (const auto& id : ants_level_ids()) {
        const ants_row row = *ants_row_of(id);
        // Frame name to the sheet that first brought it. An insert never overwrites, so on a clash
        // the entry still names the first sheet and the message can give both.
        std::map<std::string, std::string> seen;
        for (const auto& sheet : row.sheets) {
            for (const auto& [name, size] : frames_of(read_res(module_of(sheet)))) {
                auto [it, fresh] = seen.emplace(name, sheet);
                EXPECT_TRUE(fresh) << id << ": " << name << " in " << it->second << " and " << sheet;
            }
        }
        // A sample of the pictures a level cannot do without; the digits are represented by the
        // first and the last. What is added depends on whether the row is the crab's.
        std::vector<std::string> needed = {"button_back", "plus", "minus", "0", "9"};
        if (row.crab) needed.insert(needed.end(), {"crab_bottle", "crab_tablo", "crab_vedro", "crab_vertushk"});
        else needed.insert(needed.end(), {"flo_stone_1", "flo_stone_2", "flo_stone_3"});
        for (const auto& name : needed) EXPECT_TRUE(seen.contains(name)) << id << " lacks " << name;
        if (row.berry_pictures) {
            for (const char* needed : {"be1", "be2", "be3"}) EXPECT_TRUE(seen.contains(needed)) << id << " lacks " << needed;
        }
    }
}

// --- Layouts -------------------------------------------------------------------------------------

struct LayoutCase {
    // What is expected of one layout: the number of stones on each of its routes, and the name and
    // centre of the leading tiles in the order of the road layer.
    const char* id;
    int max_stars;
    std::vector<std::tuple<std::string, double, double>> first_tiles;
};

const std::vector<LayoutCase> kLayouts = {
    {"ants01", 7, {{"img_1", 128, 128}, {"img_2", 382, 128}, {"img_4", 128, 382}, {"img_5", 382, 382}, {"img_7", 128, 636},
                   {"img_8", 382, 636}}},
    {"ants03", 8, {{"img_1", 128, 128}, {"img_3", 382, 128}, {"img_7", 636, 128}, {"img_8", 890, 128}, {"img_15", 128, 382},
                   {"img_16", 382, 382}}},
    {"ants04", 9, {{"img_1", 128, 128}, {"img_3", 382, 128}, {"img_7", 636, 128}, {"img_8", 890, 128}, {"img_15", 128, 382},
                   {"img_16", 382, 382}}},
};

// The result points into the caller's holder, which must therefore outlive it and must not be
// filled again while it is in use. A missing root key yields a null value, which the layout tests
// catch by asking for an array.
const json& layers_of(const std::string& id, json& holder) {
    const ants_row row = *ants_row_of(id);
    holder = read_res(row.layout);
    return holder[row.root_key];
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

TEST(AntsLayouts, KeepTheRulesTheScenesRelyOn) {
    const std::vector<std::string> fields = {"asset", "name", "width", "height", "x", "y", "xPoints", "yPoints", "xScale",
                                             "yScale", "xFlip", "yFlip", "alpha", "anchorX", "anchorY", "rotation", "userprops"};
    for (const auto& c : kLayouts) {
        SCOPED_TRACE(c.id);
        const ants_row row = *ants_row_of(c.id);
        json holder;
        const json& layers = layers_of(c.id, holder);
        ASSERT_TRUE(layers.is_array());
        ASSERT_EQ(layers[0]["name"], "road");
        const json& road = layers[0]["assets"];
        // Order counts as well as place, because the layers are compared by index.
        for (size_t i = 0; i < c.first_tiles.size(); ++i) {
            EXPECT_EQ(road[i]["name"], std::get<0>(c.first_tiles[i]));
            EXPECT_EQ(road[i]["x"], std::get<1>(c.first_tiles[i]));
            EXPECT_EQ(road[i]["y"], std::get<2>(c.first_tiles[i]));
        }
        // The ground covers the level: every point of a grid lies in some tile.
        for (double x = 0; x <= 3812; x += 50) {
            // Points 50 apart, from 0 to 3800 across and from 0 to 1000 down. A gap narrower than
            // that could slip between them.
            for (double y = 0; y <= 1024; y += 50) {
                bool covered = false;
                for (const json& t : road) {
                    // Half the drawn size, with a hundredth to spare for rounding. At scale 1 the
                    // tile centred at 128 reaches to 256.51 and its neighbour at 382 begins at
                    // 253.49, so they overlap by about 3.
                    const double half = 257 * t["xScale"].get<double>() / 2 + 0.01;
                    covered = covered || (std::fabs(t["x"].get<double>() - x) <= half && std::fabs(t["y"].get<double>() - y) <= half);
                }
                ASSERT_TRUE(covered) << "no ground at " << x << ", " << y;
            }
        }
        std::map<std::string, std::pair<double, double>> frames;
        // Merging keeps the entry already present when a name comes twice. That loses nothing as
        // long as no name is in two sheets of a level, which is a test of its own above.
        for (const auto& sheet : row.sheets) frames.merge(frames_of(read_res(module_of(sheet))));
        std::set<std::string> names;
        int daisies = 0;
        for (const json& layer : layers) {
            const std::string lname = layer["name"];
            for (const json& a : layer["assets"]) {
                for (const auto& f : fields) ASSERT_TRUE(a.contains(f)) << lname << "/" << a.value("name", "") << " lacks " << f;
                const std::string name = a["name"], asset = a["asset"];
                // Unique over the whole layout, not just within a layer: stones and waypoints are
                // looked up by name alone, and a second one would replace the first.
                EXPECT_TRUE(names.insert(name).second) << name << " twice";
                // The kind of a layer is told by a part of its name: stones, markers, or else
                // something drawn. A layer with a new kind of name is held to the rules for drawn
                // ones.
                if (contains(lname, "items")) {
                    EXPECT_EQ(asset, row.stone_asset) << name;
                    EXPECT_TRUE(name.starts_with("rock")) << name;
                    // A stone whose name read as a waypoint could not be told apart in the path's
                    // entries.
                    EXPECT_FALSE(is_waypoint_name(name)) << name;
                } else if (contains(lname, "b_up") || contains(lname, "b_centr") || contains(lname, "a_front")) {
                    EXPECT_EQ(asset, "") << name;
                    EXPECT_TRUE(is_waypoint_name(name)) << name;
                } else {
                    EXPECT_FALSE(is_waypoint_name(name)) << name << " is drawn but named like a waypoint";
                    EXPECT_TRUE(frames.contains(layout_frame_name(asset))) << asset << " is in no sheet of " << c.id;
                    const std::string frame = layout_frame_name(asset);
                    // The comparison counts as 1 or 0, so this adds one for each flower head or
                    // stem.
                    daisies += frame == "romash" || frame == "romash_stebel";
                }
            }
        }
        EXPECT_GT(daisies, 0);
    }
}

// --- Routes --------------------------------------------------------------------------------------

struct Stone {
    double x, y, rotation;
};

// The stones of a level: assets of its "items" layers, or every asset of the crab's "rock" layers.
std::map<std::string, Stone> stones_of(const json& layers, bool crab = false) {
    // Keyed by name, with the position and angle needed for the checks. The flag chooses which
    // layers hold stones, since the beach calls them differently.
    std::map<std::string, Stone> out;
    for (const json& layer : layers) {
        if (!contains(layer["name"], crab ? "rock" : "items")) continue;
        for (const json& a : layer["assets"])
            out[a["name"]] = {a["x"].get<double>(), a["y"].get<double>(), a["rotation"].get<double>()};
    }
    return out;
}

// Every route from a1: the stones freed on it, in order, with the waypoint each was offered at.
struct Route {
    // The pairs are in walking order, so their number is the number of stones the player frees on
    // this way.
    std::vector<std::pair<std::string, std::string>> stones;  // waypoint, stone
};

// Walks depth first and adds a finished route to the output at each end. The route is passed by
// value, so the branches of a fork cannot write into each other's list. A failed assertion leaves
// just the current call; callers and other branches go on.
void walk_routes(const path_graph& g, const std::string& node, Route route, std::vector<Route>& out, int depth = 0) {
    // A path that comes back to itself would recurse without end; 100 hops is the limit that turns
    // this into a failure.
    ASSERT_LT(depth, 100) << "the path loops";
    const auto& entries = g.node_entries.at(node);
    switch (shape_of(entries)) {
    case entry_shape::end:
        out.push_back(route);
        return;
    // A plain walk adds no stone, so the route goes on unchanged to the one waypoint named.
    case entry_shape::walk:
        ASSERT_TRUE(g.path_nodes.contains(entries[0])) << node << " -> " << entries[0];
        return walk_routes(g, entries[0], route, out, depth + 1);
    case entry_shape::stones:
        // A single stone continues the route, and two stones split it in two, one for each choice.
        for (const auto& stone : entries) {
            Route r = route;
            r.stones.emplace_back(node, stone);
            // The waypoint behind a stone is kept under the stone's own name in the same map as
            // the waypoints' entries, and there must be exactly one.
            const auto& behind = g.node_entries.at(stone);
            ASSERT_EQ(behind.size(), 1u);
            ASSERT_TRUE(g.path_nodes.contains(behind[0])) << stone << " -> " << behind[0];
            walk_routes(g, behind[0], r, out, depth + 1);
        }
        return;
    case entry_shape::bad:
        FAIL() << node << " has entries of no allowed shape";
    }
}

TEST(AntsRoutes, EachHoldsTheLevelsStarsWithOneFork) {
    std::vector<LayoutCase> cases = kLayouts;
    // The beach joins with an empty tile list, as the route tests read nothing but its id and its
    // star count.
    cases.push_back({"ants02", 8, {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const bool crab = ants_row_of(c.id)->crab;
        json holder;
        const json& layers = layers_of(c.id, holder);
        const path_graph g = build_path_graph(layers);
        const auto stones = stones_of(layers, crab);
        ASSERT_TRUE(g.path_nodes.contains("a1"));
        EXPECT_LE(g.path_nodes.at("a1").x, 284);
        std::vector<Route> routes;
        walk_routes(g, "a1", {}, routes);
        int forks = 0;
        for (const auto& [node, entries] : g.node_entries) {
            // A waypoint with a single stone offers no choice and is not a fork.
            if (shape_of(entries) != entry_shape::stones || entries.size() < 2) continue;
            ++forks;
            ASSERT_EQ(entries.size(), 2u);
            const Stone& s1 = stones.at(entries[0]);
            const Stone& s2 = stones.at(entries[1]);
            if (!crab) {
                // The two stones of a fork lie 300 apart, give or take 1. The beach is exempt from
                // this rule.
                EXPECT_NEAR(std::hypot(s1.x - s2.x, s1.y - s2.y), 300, 1) << "the fork at " << node;
            }
        }
        EXPECT_EQ(forks, 1);
        // One fork with two stones gives two routes even when its branches join again, because the
        // shared rest is then walked once for each.
        ASSERT_EQ(routes.size(), 2u);
        for (const auto& r : routes) {
            // Both choices at the fork must lead to the same number of stones, or one of them
            // would put the full stars out of reach.
            EXPECT_EQ(static_cast<int>(r.stones.size()), c.max_stars);
            for (const auto& [node, stone] : r.stones) {
                ASSERT_TRUE(stones.contains(stone)) << stone << " is no stone of an items layer";
                const path_node& from = g.path_nodes.at(node);
                const path_node& to = g.path_nodes.at(g.node_entries.at(stone)[0]);
                const Stone& s = stones.at(stone);
                // Smaller and larger x are taken first so that the rule holds for walks to the
                // left too. Between waypoints at 600 and 900, a stone at 750 passes and one at 600
                // does not.
                EXPECT_GT(s.x, std::min(from.x, to.x)) << stone << " lies between " << node << " and the next";
                EXPECT_LT(s.x, std::max(from.x, to.x)) << stone;
            }
        }
        if (std::string(c.id) == "ants01") {
            // Looks up the waypoint where the first stone is offered; it must offer that one and
            // no second, so the level does not open with a choice.
            EXPECT_EQ(g.node_entries.at(routes[0].stones[0].first).size(), 1u) << "the first stone stands alone";
        }
    }
}

struct Screen {
    double width, height;
};

// Replays each route on each screen and, at a stop, checks the box of every stone offered there.
// The camera depends on the whole walk before it, so positions cannot be checked one by one
// without walking.
TEST(AntsRoutes, EveryOfferedStoneShowsWhole) {
    const double kBack = 89.0;
    std::vector<LayoutCase> cases = kLayouts;
    cases.push_back({"ants02", 8, {}});
    for (const auto& c : cases) {
        const ants_row row = *ants_row_of(c.id);
        // The largest picture a stone may get: the widest stone, or the widest and the tallest junk.
        const double stone_w = row.crab ? 506.0 * crab_level::kJunkScale : 458.0 * ants_level::kStoneHeight / 351.0;
        // The widest and the tallest junk are joined into one box, though no single picture need
        // be that large. A stone that fits with this box fits with whichever picture it gets.
        const double stone_h = row.crab ? 560.0 * crab_level::kJunkScale : ants_level::kStoneHeight;
        // Junk is checked a little lower than its layout point; this is added to y below.
        const double below = row.crab ? crab_level::kJunkBelow : 0.0;
        json holder;
        const json& layers = layers_of(c.id, holder);
        const path_graph g = build_path_graph(layers);
        const auto stones = stones_of(layers, row.crab);
        std::vector<Route> routes;
        walk_routes(g, "a1", {}, routes);
        for (const Screen screen : {Screen{1136, 768}, Screen{1024, 768}, Screen{1136, 640}}) {
            for (size_t r = 0; r < routes.size(); ++r) {
                SCOPED_TRACE(std::string(c.id) + " on " + std::to_string(int(screen.width)) + "x" +
                             std::to_string(int(screen.height)) + ", route " + std::to_string(r + 1));
                ants_geometry geo;
                geo.screen_width = screen.width;
                geo.screen_height = screen.height;
                // What a smaller screen cuts from each side of the 1136 by 768 content. A width of
                // 1024 gives 56, so x from 56 to 1080 is visible; a height of 640 gives 64.
                geo.x_offset = (1136 - screen.width) / 2;
                geo.y_offset = (768 - screen.height) / 2;
                geo.level_width = row.level_width;
                geo.level_height = row.level_height;
                // The starting camera height is shifted by the cut at the top, so it differs
                // between screens.
                geo.offset_y = row.start_offset_y - geo.y_offset;
                double x = g.path_nodes.at("a1").x, y = g.path_nodes.at("a1").y;
                // The speed is scaled by the root of 2 to get the length of a step: a speed of 3
                // gives about 4.24.
                const double step_length = row.walk_speed * std::sqrt(2.0);
                // The waypoints of this route in order, with the stones offered at each.
                std::string node = "a1";
                // Counts the stops made so far and picks this route's stone at the next one, so it
                // moves on once per stop and not once per stone offered.
                size_t next_stone = 0;
                for (int hops = 0; hops < 100; ++hops) {
                    const auto& entries = g.node_entries.at(node);
                    std::string target;
                    if (shape_of(entries) == entry_shape::end) break;
                    if (shape_of(entries) == entry_shape::stones) {
                        // Includes the stone this route will not take, since the player sees both
                        // before choosing.
                        for (const auto& stone : entries) {
                            const Stone& s = stones.at(stone);
                            const double a = s.rotation * M_PI / 180;
                            // The upright box around a rotated picture. At 90 degrees a picture of
                            // 200 by 100 needs 100 by 200; at angles between, both sides add to
                            // both measures.
                            const double w = stone_w * std::fabs(std::cos(a)) + stone_h * std::fabs(std::sin(a));
                            const double h = stone_w * std::fabs(std::sin(a)) + stone_h * std::fabs(std::cos(a));
                            // Taking away the camera offset turns a place in the level into one on
                            // the screen.
                            const double left = s.x - geo.offset_x - w / 2, right = left + w;
                            const double top = s.y + below - geo.offset_y - h / 2, bottom = top + h;
                            EXPECT_GE(left, geo.x_offset) << stone;
                            EXPECT_LE(right, 1136 - geo.x_offset) << stone;
                            EXPECT_GE(top, geo.y_offset) << stone;
                            EXPECT_LE(bottom, 768 - geo.y_offset) << stone;
                            // The button fills a square of 89 with a margin of 10 in the visible
                            // corner. On the 1024 wide screen a stone is clear of it when its left
                            // edge is beyond 155 or its top is below 99.
                            const bool clear_of_back = left > geo.x_offset + 10 + kBack || top > geo.y_offset + 10 + kBack;
                            EXPECT_TRUE(clear_of_back) << stone << " lies under the back button";
                        }
                        const std::string stone = routes[r].stones.at(next_stone++).second;
                        target = g.node_entries.at(stone)[0];
                    } else {
                        target = entries[0];
                    }
                    const path_node& to = g.path_nodes.at(target);
                    // Worked out once per stretch, from wherever the last stretch ended, as the
                    // position carries over from one waypoint to the next.
                    const step_parts step = step_towards(x, y, to.x, to.y, step_length);
                    double sx = 0, sy = 0;
                    // Gives the next move, and false once the stretch is done. The walker moves
                    // first and the camera follows the new position, in that order.
                    while (next_step(x, y, to.x, to.y, step, sx, sy)) {
                        x += sx;
                        y += sy;
                        const double ox = geo.offset_x, oy = geo.offset_y;
                        follow_camera(geo, x, y, sx, sy);
                        // In one step the camera may shift no further than the walker can walk, so
                        // the picture never jumps. The tiny margin is for rounding.
                        ASSERT_LE(std::fabs(geo.offset_x - ox), step_length + 1e-9);
                        ASSERT_LE(std::fabs(geo.offset_y - oy), step_length + 1e-9);
                    }
                    node = target;
                }
                // The walk must have used up the route's stones; a loop that ran out of hops would
                // stop short of this number.
                EXPECT_EQ(next_stone, static_cast<size_t>(c.max_stars));
            }
        }
    }
}

}  // namespace
}  // namespace zef

namespace zef {
namespace {

// The beach has other layer names, tile places and extent than the three levels above, so its
// rules are checked separately.
TEST(AntsLayouts, TheBeachKeepsItsOwnRules) {
    const ants_row row = *ants_row_of("ants02");
    json holder;
    const json& layers = layers_of("ants02", holder);
    ASSERT_TRUE(layers.is_array());
    ASSERT_EQ(layers[0]["name"], "road");
    const json& road = layers[0]["assets"];
    // These centres are not those of the other levels: rows lie at 127 and 381 here, against 128
    // and 382 there.
    const std::vector<std::tuple<std::string, double, double>> first = {
        {"img_1", 128, 127}, {"img_5", 383, 127}, {"img_9", 128, 381}, {"img_10", 383, 381},
        {"img_17", 128, 636}, {"img_18", 383, 636}, {"img_26", 128, 891}};
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(road[i]["name"], std::get<0>(first[i]));
        EXPECT_EQ(road[i]["x"], std::get<1>(first[i]));
        EXPECT_EQ(road[i]["y"], std::get<2>(first[i]));
    }
    for (const json& t : road) {
        EXPECT_EQ(t["asset"], "sandroad_png");
        // Scale 1 throughout is what allows the fixed half size of 128.5 in the cover check below.
        EXPECT_EQ(t["xScale"], 1);
    }
    // The same 50 grid over a larger area, up to 4050 across and 1300 down.
    for (double x = 0; x <= 4096; x += 50)
        for (double y = 0; y <= 1300; y += 50) {
            bool covered = false;
            for (const json& t : road)
                covered = covered || (std::fabs(t["x"].get<double>() - x) <= 128.5 && std::fabs(t["y"].get<double>() - y) <= 128.5);
            ASSERT_TRUE(covered) << "no sand at " << x << ", " << y;
        }
    std::map<std::string, std::pair<double, double>> frames;
    for (const auto& sheet : row.sheets) frames.merge(frames_of(read_res(module_of(sheet))));
    int flowers = 0, junk = 0;
    for (const json& layer : layers) {
        const std::string lname = layer["name"];
        for (const json& a : layer["assets"]) {
            const std::string name = a["name"], asset = a["asset"];
            // Rock layers are counted, path layers hold markers without a picture, and whatever
            // else there is must be drawn from a sheet of this level.
            if (contains(lname, "rock")) {
                EXPECT_TRUE(name.starts_with("rock")) << name;
                ++junk;
            } else if (contains(lname, "path")) {
                EXPECT_EQ(asset, "");
                EXPECT_TRUE(is_waypoint_name(name)) << name;
            } else {
                EXPECT_FALSE(is_waypoint_name(name)) << name;
                EXPECT_TRUE(frames.contains(layout_frame_name(asset))) << asset;
                flowers += asset == "flower_png";
            }
        }
    }
    EXPECT_EQ(flowers, 1);
    // A route frees eight of these nine, so one is left lying whichever way the fork is taken.
    EXPECT_EQ(junk, 9);
    // Aliases draw one rectangle; the trimmed stem keeps its box.
    const json a0 = read_res("res.ants.l02_atlas0");
    // Several names may lead to one index here, unlike in the sheets listed above, where each name
    // must have a corner of its own.
    EXPECT_EQ(a0["frameIndex"]["flower"], a0["frameIndex"]["crab_sand_smstone2"]);
    EXPECT_EQ(a0["frameIndex"]["flower"], a0["frameIndex"]["sand_smstone2"]);
    const json& small = a0["sheet"]["frames"][a0["frameIndex"]["flower"].get<int>() - 1];
    EXPECT_EQ(small["width"], 28);
    EXPECT_EQ(small["height"], 26);
    const json fl = read_res("res.ants.l02_crabflower_atlas");
    const json& steb = fl["sheet"]["frames"][fl["frameIndex"]["flow_steb_05"].get<int>() - 1];
    EXPECT_EQ(steb["width"], 33);
    EXPECT_EQ(steb["height"], 17);
    EXPECT_EQ(steb["sourceWidth"], 33);
    EXPECT_EQ(steb["sourceHeight"], 28);
    // The packed strip is 17 high and starts 6 below the top of its box, so it fills 6 to 23 of
    // 28. Without the offset the stem would be drawn too high.
    EXPECT_EQ(steb["sourceY"], 6);
}

}  // namespace
}  // namespace zef
