// The water of the river levels: the layer "river" becomes dark blue rectangles, whatever pictures
// its assets name, at its place among the layers; and a touch on the water walks like any touch on
// the level.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>

#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef::lab {
namespace {

using nlohmann::json;

json water(const std::string& frame, double x, double y, double w, double h, double ax, double ay) {
    return {{"asset", frame.empty() ? "" : frame + ".png"}, {"name", "water"}, {"x", x}, {"y", y}, {"width", w},
            {"height", h}, {"xScale", 3}, {"yScale", 0.5}, {"xFlip", -1}, {"yFlip", 1}, {"rotation", 20},
            {"alpha", 0.2}, {"anchorX", ax}, {"anchorY", ay}, {"userprops", {{"x", 1}}}};
}
json layer(const std::string& name, json assets) { return {{"name", name}, {"assets", std::move(assets)}}; }

class LabyrinthRiver : public testing::LabyrinthTest {
protected:
    void SetUp() override {
        boot_map();
        sheets = collect_level_sheets({"l01_atlas1", "lab02_atlas5"});
        geometry.data_correction_offset_x = 5;
        geometry.data_correction_offset_y = 10;
        group = runtime->display().newGroup();
    }
    labyrinth_level build(const json& layers, bool river = true) {
        decoration_rules rules;
        rules.family = lab::labyrinth_family::frogs_and_turtles;
        rules.river = river;
        return createLevel(*group, sheets, layers, geometry, false, rules);
    }
    void hold_at(walk_point p, double ms) {
        press(p);
        runtime->wait(ms);
        release(p);
    }

    builder_sheets sheets;
    level_geometry geometry;
    engine::GroupPtr group;
};

TEST_F(LabyrinthRiver, EachAssetIsAnOpaqueBlueRectangleOfItsSize) {
    struct Case {
        const char* what;
        json asset;
        engine::Bounds drawn;  // level units
    };
    const Case cases[] = {
        {"hanging from its corner", water("", 100, 200, 300, 80, 0, 0), {105, 210, 405, 290}},
        {"centred on its point", water("", 100, 200, 300, 80, 0.5, 0.5), {-45, 170, 255, 250}},
        {"a picture's name, still water", water("lab5_water", 1000, 500, 40, 60, 0.5, 0.5), {985, 480, 1025, 540}},
        {"its own anchors, whatever they are", water("romash1", 0, 0, 100, 100, 1, 0.25), {-95, -15, 5, 85}},
    };
    for (const auto& c : cases) {
        group->removeAll();
        const labyrinth_level level = build(json::array({layer("river", {c.asset})}));
        const auto& river = *level.layers.at("river");
        ASSERT_EQ(river.numChildren(), 1) << c.what;
        const auto& rect = *river.children()[0];
        EXPECT_EQ(rect.kind(), engine::DisplayObject::Kind::Rect) << c.what;
        const engine::Bounds b = rect.contentBounds();
        EXPECT_NEAR(b.xMin, c.drawn.xMin, 1e-9) << c.what;
        EXPECT_NEAR(b.yMin, c.drawn.yMin, 1e-9) << c.what;
        EXPECT_NEAR(b.xMax, c.drawn.xMax, 1e-9) << c.what;
        EXPECT_NEAR(b.yMax, c.drawn.yMax, 1e-9) << c.what;
        const engine::Color fill = rect.fill();
        EXPECT_NEAR(fill.r, 18 / 255.0, 1e-6) << c.what;
        EXPECT_NEAR(fill.g, 63 / 255.0, 1e-6) << c.what;
        EXPECT_NEAR(fill.b, 112 / 255.0, 1e-6) << c.what;
        EXPECT_EQ(fill.a, 1.0f) << c.what;
        EXPECT_EQ(rect.alpha(), 1.0) << c.what << ": the asset's alpha is not used";
        EXPECT_EQ(rect.rotation, 0.0) << c.what;
        EXPECT_EQ(rect.xScale, 1.0) << c.what;
        EXPECT_EQ(static_cast<const engine::Rect&>(rect).strokeWidth, 0.0) << c.what;
    }
}

TEST_F(LabyrinthRiver, OnlyTheLayerNamedRiverIsWaterAndItKeepsItsPlace) {
    const json layers = json::array({layer("back", {water("romash1", 100, 100, 60, 90, 0.5, 0.5)}),
                                     layer("river", {water("", 0, 0, 50, 50, 0, 0), water("", 60, 0, 50, 50, 0, 0)}),
                                     layer("river_bank", {water("romash1", 300, 100, 60, 90, 0.5, 0.5)}),
                                     layer("front", json::array())});
    const labyrinth_level level = build(layers);
    EXPECT_EQ(level.z_order, (std::vector<std::string>{"back", "river", "river_bank", "front"}));
    ASSERT_EQ(group->numChildren(), 4);
    EXPECT_EQ(group->children()[1]->name, "river");
    EXPECT_EQ(group->children()[1].get(), level.layers.at("river").get());
    EXPECT_EQ(level.layers.at("river")->numChildren(), 2) << "in the layer's order";
    EXPECT_DOUBLE_EQ(level.layers.at("river")->children()[1]->x, 65);
    // A longer name is decoration, drawn from the sheets at the decoration's centre anchor.
    const auto& bank = *level.layers.at("river_bank");
    ASSERT_EQ(bank.numChildren(), 1);
    EXPECT_EQ(bank.children()[0]->kind(), engine::DisplayObject::Kind::Image);
    EXPECT_DOUBLE_EQ(bank.children()[0]->anchorX(), 0.5);

    // A level without water draws a layer "river" as decoration too.
    group->removeAll();
    const labyrinth_level dry = build(json::array({layer("river", {water("romash1", 0, 0, 60, 90, 0, 0),
                                                                   water("", 0, 0, 60, 90, 0, 0)})}),
                                      false);
    ASSERT_EQ(dry.layers.at("river")->numChildren(), 1) << "the empty asset makes nothing";
    EXPECT_EQ(dry.layers.at("river")->children()[0]->kind(), engine::DisplayObject::Kind::Image);
}

// A level of its own layout, played as lab05 plays.
class RiverLevelOfItsOwn : public LabyrinthRiver {
protected:
    void TearDown() override {
        shutdown();  // before the rows its scenes read go
        LabyrinthRiver::TearDown();
    }
    void enter_layout(const json& layers, walk_point start, double width, double height) {
        const auto file = folder_.path() / ("layout_" + std::to_string(visits_) + ".json");
        std::ofstream(file) << json{{"lab_own", layers}}.dump();
        labyrinth_settings& row = rows_.emplace_back(*labyrinth_settings_of("lab05"));
        row.id = "lab_own";
        row.level_width = width;
        row.level_height = height;
        row.data_correction_offset_y = 0;
        row.start = start;
        row.layout_file = file.string();
        row.layout_key = "lab_own";
        const std::string id = "lab_own_" + std::to_string(visits_++);
        runtime->scenes().registerScene(id, [&row] { return std::make_unique<labyrinth>(row); });
        runtime->scenes().gotoScene(id);
        runtime->wait(kFade + 100);
    }
    zef::testing::TempDir folder_;  // a folder of this process's own: tests run side by side
    int visits_ = 0;
    std::list<labyrinth_settings> rows_;  // each scene keeps its row
};

json marker(const std::string& name, double x, double y, double w, double h) {
    json m = water("", x, y, w, h, 0, 0);
    m["name"] = name;
    return m;
}

// A path with water beside it: a press on the water walks, a press on bare ground beside it
// reaches nothing.
TEST_F(RiverLevelOfItsOwn, ATouchOnTheWaterWalks) {
    enter_layout(json::array({layer("river", {water("lab5_water", 600, 200, 300, 200, 0, 0)}),
                              layer("walk", {marker("w", 120, 600, 1500, 100)})}),
                 {200, 650}, 1800, 768);
    ASSERT_TRUE(is_shown("river"));
    const double x0 = feet().x;
    hold_at({1000, 300}, 500);
    EXPECT_DOUBLE_EQ(feet().x, x0) << "bare ground takes no touch";
    hold_at({750, 300}, 500);
    EXPECT_GT(feet().x, x0 + 50) << "the water does";
}

// A frog sits in a shaft; Zef walks down onto it from above or up from below, his last step
// landing this far below the frog's drawn top or bottom edge.
TEST_F(RiverLevelOfItsOwn, AFrogBarsTheWayFortyBelowItsPicture) {
    const json frog = {{"asset", "frog_static.png"}, {"name", "frog_t"}, {"x", 450}, {"y", 700}, {"width", 180},
                       {"height", 180}, {"xScale", 1}, {"yScale", 1}, {"xFlip", 1}, {"yFlip", 1}, {"rotation", 0},
                       {"alpha", 1}, {"anchorX", 0.5}, {"anchorY", 0.5},
                       {"userprops", {{"place_left", "point_frog_a"}, {"place_right", "point_frog_b"},
                                      {"place_current", "point_frog_a"}}}};
    json meadow = water("lab5_meadow", 600, 800, 400, 400, 0.5, 0.5);
    meadow["xScale"] = meadow["yScale"] = 4;
    auto layers = [&](double shaft_bottom) {
        return json::array({layer("back", {meadow}),
                            layer("frogs", {frog, marker("point_frog_a", 450, 700, 10, 10),
                                            marker("point_frog_b", 900, 300, 10, 10)}),
                            layer("walk", {marker("shaft", 400, 120, 100, shaft_bottom - 120)})});
    };
    // Where the frog is drawn, and how it stands in its group.
    enter_layout(layers(1580), {450, 300}, 1000, 1600);
    const auto* group = static_cast<const engine::Group*>(first("frog_t"));
    ASSERT_TRUE(group && group->numChildren() == 1);
    EXPECT_DOUBLE_EQ(group->children()[0]->x, 0) << "the skeleton at the frog's origin";
    EXPECT_DOUBLE_EQ(group->children()[0]->y, 0);
    const engine::Bounds drawn = group->contentBounds();
    const double top = drawn.yMin - level().y, bottom = drawn.yMax - level().y;
    const double x = (drawn.xMin + drawn.xMax) / 2 - level().x;
    ASSERT_LT(top, bottom);

    struct Case {
        const char* what;
        double landing;  // level y of the last step
        bool from_above;
        bool free;
    };
    const Case cases[] = {
        {"39 below the top", top + 39, true, true},
        {"41 below the top", top + 41, true, false},
        {"39 below the bottom", bottom + 39, false, false},
        {"41 below the bottom", bottom + 41, false, true},
    };
    for (const Case& c : cases) {
        // Five steps of 7 to the landing point, towards the shaft's centre beyond the frog.
        const double start = c.landing + (c.from_above ? -35 : 35);
        enter_layout(layers(c.from_above ? 1580 : 1200), {x, start}, 1000, 1600);
        ASSERT_DOUBLE_EQ(feet().y, start) << c.what;
        hold_at(on_screen({x + 300, start}), 1500);  // on the meadow beside the frog
        const double stopped_before = c.landing + (c.from_above ? -7 : 7);
        EXPECT_NEAR(feet().y, c.free ? c.landing : stopped_before, 1e-6) << c.what;
    }

    // The tap area is the picture itself: under it nothing, near its top the frog jumps.
    enter_layout(layers(1580), {450, 300}, 1000, 1600);
    const auto* tapped = first("frog_t");
    const walk_point was{tapped->x, tapped->y};
    tap_at(on_screen({x, bottom + 20}));
    runtime->wait(1500);
    EXPECT_DOUBLE_EQ(first("frog_t")->y, was.y) << "below the picture is no frog";
    tap_at(on_screen({x, top + 20}));
    runtime->wait(1500);
    EXPECT_NE(first("frog_t")->y, was.y) << "it jumped";
}

// A frog jumping along a path onto Zef pushes him out of its way by its picture, as everywhere.
TEST_F(RiverLevelOfItsOwn, AJumpingFrogPushesByItsPicture) {
    const json frog = {{"asset", "frog_static.png"}, {"name", "frog_p"}, {"x", 300}, {"y", 610}, {"width", 180},
                       {"height", 180}, {"xScale", 1}, {"yScale", 1}, {"xFlip", 1}, {"yFlip", 1}, {"rotation", 0},
                       {"alpha", 1}, {"anchorX", 0.5}, {"anchorY", 0.5},
                       {"userprops", {{"place_left", "point_frog_a"}, {"place_right", "point_frog_b"},
                                      {"place_current", "point_frog_a"}}}};
    json meadow = water("lab5_meadow", 800, 400, 400, 400, 0.5, 0.5);
    meadow["xScale"] = 4;
    meadow["yScale"] = 2;
    enter_layout(json::array({layer("back", {meadow}),
                              layer("frogs", {frog, marker("point_frog_a", 300, 610, 10, 10),
                                              marker("point_frog_b", 900, 610, 10, 10)}),
                              layer("walk", {marker("path", 120, 600, 1400, 100)})}),
                 {820, 650}, 1600, 768);
    tap_at(screen_centre(*first("frog_p")));
    double pushed_to = -1, frog_right = -1;
    for (int i = 0; i < 60 && pushed_to < 0; ++i) {
        runtime->step();
        if (feet().x != 820) {
            pushed_to = feet().x;
            frog_right = first("frog_p")->contentBounds().xMax - level().x;
        }
    }
    ASSERT_GE(pushed_to, 0) << "he was in its way";
    // Its right edge reached him first, so he stood right of its middle: ahead of it he goes.
    EXPECT_NEAR(pushed_to, frog_right + 1, 1e-9) << "just right of the frog's picture";
    EXPECT_DOUBLE_EQ(feet().y, 650);
}

}  // namespace
}  // namespace zef::lab
