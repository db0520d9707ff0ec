// The water of the river levels: the layer "river" becomes dark blue rectangles, whatever pictures
// its assets name, at its place among the layers; and a touch on the water walks like any touch on
// the level.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
        return createLevel(*group, sheets, layers, geometry, false, {{}, std::nullopt, river});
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

// A level of one path with water beside it: a press on the water walks, a press on bare ground
// beside it reaches nothing.
TEST_F(LabyrinthRiver, ATouchOnTheWaterWalks) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "zef_river_walk";
    std::filesystem::create_directories(folder);
    const auto file = folder / "river_leveldata.json";
    json path = water("", 120, 600, 1500, 100, 0, 0);
    path["asset"] = "";
    std::ofstream(file) << json{{"lab_river", json::array({layer("river", {water("lab5_water", 600, 200, 300, 200, 0, 0)}),
                                                           layer("walk", {path})})}}
                               .dump();
    static labyrinth_settings row = *labyrinth_settings_of("lab05");
    row.id = "lab_river";
    row.level_width = 1800;
    row.level_height = 768;
    row.data_correction_offset_y = 0;
    row.start = {200, 650};
    row.layout_file = file.string();
    row.layout_key = "lab_river";
    runtime->scenes().registerScene("lab_river", [] { return std::make_unique<labyrinth>(row); });
    runtime->scenes().gotoScene("lab_river");
    runtime->wait(kFade + 100);
    ASSERT_TRUE(is_shown("river"));
    const double x0 = feet().x;
    hold_at({1000, 300}, 500);
    EXPECT_DOUBLE_EQ(feet().x, x0) << "bare ground takes no touch";
    hold_at({750, 300}, 500);
    EXPECT_GT(feet().x, x0 + 50) << "the water does";
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zef::lab
