// The ants levels' path: which names are waypoints, the entries a waypoint's properties give, the
// walker's step towards a waypoint and the camera on three screens.
#include <gtest/gtest.h>

#include <cmath>

#include "levels/ants/ants_level.h"
#include "levels/ants/ants_path.h"
#include "levels/ants/ants_rows.h"

namespace zef {
namespace {

using nlohmann::json;

// The true cases are lower-case letters followed by digits. rock1 has that form too but must be
// refused, because names starting with rock stand for stones.
TEST(AntsGraph, WaypointNames) {
    const std::pair<const char*, bool> cases[] = {{"a1", true},     {"xb12", true},    {"rock1", false},
                                                  {"A1", false},    {"img_5", false},  {"rock_b2", false},
                                                  {"b7", true},     {"ab", false},     {"a_1", false}};
    for (const auto& [name, waypoint] : cases) EXPECT_EQ(is_waypoint_name(name), waypoint) << name;
}

json marker(const std::string& name, double x, double y, json props) {
    // Each inner pair starts with a string, so nlohmann::json builds an object here, not an array
    // of arrays.
    return {{"asset", ""}, {"name", name}, {"x", x}, {"y", y}, {"userprops", std::move(props)}};
}

// A rock key becomes an entry of its waypoint and gets its own node leading to the value, so a1
// leads to rock_a and on to b2. For next_one the key is dropped and its value a3 is the entry,
// while colour gives none. The default json object sorts its keys, hence rock_a before rock_z.
TEST(AntsGraph, EntriesComeInKeyOrderAndStonesLeadBehindThem) {
    const json layers = json::array({
        {{"name", "b_centr"},
         {"assets", json::array({marker("a1", 10, 20, {{"rock_z", "a3"}, {"rock_a", "b2"}, {"colour", "red"}}),
                                 marker("b2", 30, 40, {{"next_one", "a3"}}), marker("rock_b9", 0, 0, {})})}},
        {{"name", "a_front"}, {"assets", json::array({marker("a3", 50, 60, json::object())})}},
    });
    const path_graph g = build_path_graph(layers);
    EXPECT_EQ(g.node_entries.at("a1"), (std::vector<std::string>{"rock_a", "rock_z"}));
    EXPECT_EQ(g.node_entries.at("rock_a"), (std::vector<std::string>{"b2"}));
    EXPECT_EQ(g.node_entries.at("rock_z"), (std::vector<std::string>{"a3"}));
    EXPECT_EQ(g.node_entries.at("b2"), (std::vector<std::string>{"a3"}));
    EXPECT_TRUE(g.node_entries.at("a3").empty());
    // This marker's {} makes its userprops null, whereas a3 has an empty object, so the builder
    // must accept both.
    EXPECT_FALSE(g.path_nodes.contains("rock_b9")) << "a stone named like a waypoint stays a stone";
    EXPECT_EQ(g.path_nodes.at("a3").layer_name, "a_front");
    EXPECT_EQ(g.path_nodes.at("b2").x, 30);
    EXPECT_EQ(shape_of(g.node_entries.at("a1")), entry_shape::stones);
    EXPECT_EQ(shape_of(g.node_entries.at("b2")), entry_shape::walk);
    EXPECT_EQ(shape_of({}), entry_shape::end);
    // A waypoint may lead to stones or to one waypoint; mixing the two, or naming two waypoints,
    // is bad.
    EXPECT_EQ(shape_of({"rock1", "a2"}), entry_shape::bad);
    EXPECT_EQ(shape_of({"a2", "a3"}), entry_shape::bad);
}

// A walk from the origin: the target, the number of full steps that fit, and the resting point.
struct MoveCase {
    double to_x, to_y;
    int steps;
    double end_x, end_y;
};

TEST(AntsWalk, StepsAlongTheLineAndStopShortOfTheWaypoint) {
    const double length = ants_level::kWalkSpeed * std::sqrt(2.0);
    const MoveCase cases[] = {
        {100, 0, 17, 96.17, 0}, {0, -100, 17, 0, -96.17}, {300, 400, 88, 298.68, 398.24}, {0, 0, 0, 0, 0}, {-50, 0, 8, -45.25, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.to_x) + ", " + std::to_string(c.to_y));
        const step_parts step = step_towards(0, 0, c.to_x, c.to_y, length);
        // This holds for the target (0, 0) as well, so a zero distance must still give a
        // full-length step, not a division by zero.
        EXPECT_NEAR(std::hypot(step.x, step.y), length, 1e-9);
        double x = 0, y = 0, sx = 0, sy = 0;
        int steps = 0;
        // The walk ends when less than a full step remains: 17 steps of 5.657 reach 96.17, and the
        // last 3.83 to 100 is not walked.
        while (next_step(x, y, c.to_x, c.to_y, step, sx, sy)) {
            x += sx;
            y += sy;
            ++steps;
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_NEAR(x, c.end_x, 0.01);
        EXPECT_NEAR(y, c.end_y, 0.01);
    }
    const step_parts diagonal = step_towards(0, 0, 300, 400, length);
    EXPECT_NEAR(diagonal.x, 3.394, 0.001);
    EXPECT_NEAR(diagonal.y, 4.525, 0.001);
}

// max_x and max_y are the camera offsets at the level's right and bottom edges.
struct CameraScreen {
    double width, height, max_x, max_y;
};

TEST(AntsCamera, HoldsTheWalkerAndStaysInTheLevel) {
    const double step = ants_level::kWalkSpeed * std::sqrt(2.0);
    // A narrower screen lets the camera go further: at width 1024, x_offset is 56, so the limit
    // grows from 2676 to 2732.
    for (const auto& s : {CameraScreen{1136, 768, 2676, 256}, CameraScreen{1024, 768, 2732, 256},
                          CameraScreen{1136, 640, 2676, 320}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        ants_geometry g;
        g.screen_width = s.width;
        g.screen_height = s.height;
        g.x_offset = (1136 - s.width) / 2;
        g.y_offset = (768 - s.height) / 2;
        g.offset_y = 200 - g.y_offset;
        // Right: still until content x 284, then held there, up to the level's right edge.
        double x = 100;
        for (; x < 3800; x += step) {
            follow_camera(g, x, 500, step, 0);
            if (x <= 284) {
                EXPECT_EQ(g.offset_x, 0);
            } else if (g.offset_x < s.max_x) {
                // The camera moves in whole steps, so the walker may be up to one step away from
                // 284. Once the offset reaches max_x the walker moves on across the screen, and
                // this check no longer applies.
                EXPECT_NEAR(x - g.offset_x, 284, step + 1e-9);
            }
        }
        EXPECT_DOUBLE_EQ(g.offset_x, s.max_x);
        // Left: the camera waits until the walker is left of 284 on screen.
        const double held = g.offset_x;
        // With the camera at its right limit, 3700 is still far right of 284 on screen, so a step
        // left must not move it.
        x = 3700;
        follow_camera(g, x, 500, -step, 0);
        EXPECT_EQ(g.offset_x, held);
        for (; x > 0; x -= step) follow_camera(g, x, 500, -step, 0);
        EXPECT_EQ(g.offset_x, 0);
        // Down and up: held at the content centre, never beyond the bottom, never below 0.
        for (double y = 300; y < 1100; y += step) follow_camera(g, 500, y, 0, step);
        EXPECT_DOUBLE_EQ(g.offset_y, s.max_y);
        for (double y = 1000; y > -100; y -= step) follow_camera(g, 500, y, 0, -step);
        EXPECT_EQ(g.offset_y, 0);
    }
}

}  // namespace
}  // namespace zef

namespace zef {
namespace {

TEST(AntsCamera, TheBeachIsWiderAndTheCrabSlower) {
    const ants_row crab = *ants_row_of("ants02");
    const double length = crab.walk_speed * std::sqrt(2.0);
    EXPECT_NEAR(length, 4.243, 0.001);
    const step_parts step = step_towards(0, 0, 100, 0, length);
    double x = 0, y = 0, sx = 0, sy = 0;
    int steps = 0;
    while (next_step(x, y, 100, 0, step, sx, sy)) {
        x += sx;
        ++steps;
    }
    // 100 / 4.243 is 23.57, so 23 full steps fit.
    EXPECT_EQ(steps, 23);
    for (const auto& s : {CameraScreen{1136, 768, 2960, 532}, CameraScreen{1136, 640, 2960, 596}}) {
        ants_geometry g;
        g.level_width = crab.level_width;
        g.level_height = crab.level_height;
        g.screen_width = s.width;
        g.screen_height = s.height;
        g.x_offset = (1136 - s.width) / 2;
        g.y_offset = (768 - s.height) / 2;
        // The start offset shrinks by the strip cut off at the top, 64 at height 640.
        g.offset_y = crab.start_offset_y - g.y_offset;
        for (double x = 0; x < 4100; x += length) follow_camera(g, x, 500, length, 0);
        // The walker is now at x 500 with no sideways step, yet offset_x must stay at max_x below:
        // an axis without movement keeps its offset.
        for (double y = 400; y < 1400; y += length) follow_camera(g, 500, y, 0, length);
        EXPECT_DOUBLE_EQ(g.offset_x, s.max_x);
        EXPECT_DOUBLE_EQ(g.offset_y, s.max_y);
    }
}

}  // namespace
}  // namespace zef
