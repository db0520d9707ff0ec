// The level table built from a layout: which layers are drawn, how pictures, stars and rocks are
// placed, which plants sway, and the markers read afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef::lab {
namespace {

using nlohmann::json;
using testing::LogLines;

struct KindCase {
    const char* name;
    layer_kind kind;
};

TEST(LabyrinthLayers, TheFirstMatchingRuleDecides) {
    const KindCase cases[] = {
        {"walk", layer_kind::not_drawn},        {"walk2", layer_kind::not_drawn},
        {"z_markers", layer_kind::not_drawn},   {"z_mark_b", layer_kind::not_drawn},
        {"luchi", layer_kind::not_drawn},       {"luchi_x", layer_kind::decoration},
        {"stars_1", layer_kind::stars},         {"rocks", layer_kind::rocks},
        {"stars_rocks", layer_kind::stars},     {"ulita_path", layer_kind::snails},
        {"end_level", layer_kind::end_zone},    {"rom1plan", layer_kind::decoration},
        {"walk_rocks", layer_kind::rocks},      {"lab1_back", layer_kind::decoration},
    };
    for (const auto& c : cases) EXPECT_EQ(kind_of_layer(c.name), c.kind) << c.name;
}

json image(const std::string& frame, const std::string& name, double x, double y, json extra = json::object()) {
    json a = {{"asset", frame.empty() ? "" : frame + ".png"}, {"name", name}, {"x", x}, {"y", y}, {"width", 10},
              {"height", 10}, {"xScale", 1}, {"yScale", 1}, {"xFlip", 1}, {"yFlip", 1}, {"rotation", 0}, {"alpha", 0.5}};
    a.update(extra);
    return a;
}
json marker(const std::string& name, double x, double y, double w, double h) {
    return image("", name, x, y, {{"width", w}, {"height", h}});
}
json layer(const std::string& name, json assets) { return {{"name", name}, {"assets", std::move(assets)}}; }

class LabyrinthBuilder : public testing::LabyrinthTest {
protected:
    void SetUp() override {
        json s = default_settings("en");
        s["debug"] = true;
        boot_map(s);
        sheets = collect_level_sheets({"l01_atlas1", "l01_atlas2", "l01_atlas3", "lab01_atlas4"});
        geometry.data_correction_offset_x = 5;
        geometry.data_correction_offset_y = 10;
        group = runtime->display().newGroup();
    }
    labyrinth_level build(const json& layers) { return createLevel(*group, sheets, layers, geometry, false); }
    labyrinth_level build_with(const json& layers, const decoration_rules& rules) {
        return createLevel(*group, sheets, layers, geometry, false, rules);
    }

    builder_sheets sheets;
    level_geometry geometry;
    engine::GroupPtr group;
};

TEST_F(LabyrinthBuilder, LayersBecomeGroupsInLayoutOrder) {
    const json layers = json::array({layer("lab1_back", {image("romash1", "a", 0, 0), image("", "empty", 0, 0)}),
                                     layer("walk", {marker("w", 0, 0, 100, 100)}), layer("walk2", json::array()),
                                     layer("z_mark_b", json::array()), layer("luchi", {image("luchiki", "l", 0, 0)}),
                                     layer("luchi_x", json::array()), layer("stars_1", {image("star", "s", 50, 50)}),
                                     layer("rocks", {image("r1_stonebig", "r", 300, 300)}),
                                     layer("ulita_path", {marker("u", 0, 0, 10, 10)}),
                                     layer("end_level", {marker("end_level", 20, 30, 40, 50)})});
    const labyrinth_level level = build(layers);
    EXPECT_EQ(level.z_order, (std::vector<std::string>{"lab1_back", "luchi_x", "stars_1", "rocks", "ulita_path"}));
    ASSERT_EQ(group->numChildren(), 5);
    EXPECT_EQ(group->children()[0]->name, "lab1_back");
    EXPECT_EQ(static_cast<engine::Group&>(*level.layers.at("lab1_back")).numChildren(), 1) << "an empty asset makes nothing";
    EXPECT_EQ(static_cast<engine::Group&>(*level.layers.at("ulita_path")).numChildren(), 0);
    ASSERT_TRUE(level.end_level);
    EXPECT_DOUBLE_EQ(level.end_level->bounds.min_x, 25);
    EXPECT_DOUBLE_EQ(level.end_level->bounds.min_y, 40);
    EXPECT_DOUBLE_EQ(level.end_level->bounds.max_x, 65);
    EXPECT_DOUBLE_EQ(level.end_level->bounds.max_y, 90);
}

TEST_F(LabyrinthBuilder, DecorationIsCentredMirroredTurnedTintedAndSways) {
    LogLines log;
    const json layers = json::array(
        {layer("lab1_plants", {image("lab1_tree", "tree", 100, 200, {{"xFlip", -1}, {"rotation", 30}}),
                               image("romash3", "romash", 400, 200), image("lab1_kust", "kust", 600, 200),
                               image("nope", "missing", 0, 0)}),
         layer("rom1plan", {image("romash1", "front", 10, 10)})});
    labyrinth_level level = build(layers);
    const auto& plants = static_cast<engine::Group&>(*level.layers.at("lab1_plants"));
    ASSERT_EQ(plants.numChildren(), 3);
    const auto& tree = *plants.children()[0];
    EXPECT_DOUBLE_EQ(tree.x, 105);
    EXPECT_DOUBLE_EQ(tree.y, 210);
    EXPECT_DOUBLE_EQ(tree.xScale, -1);
    EXPECT_DOUBLE_EQ(tree.rotation, 30);
    EXPECT_DOUBLE_EQ(tree.anchorX(), 0.5);
    EXPECT_DOUBLE_EQ(tree.alpha(), 1) << "the asset's alpha is not used";
    EXPECT_TRUE(tree.colorMatrix().empty());
    EXPECT_TRUE(log.contains("ERROR: element nope not found in sheets!"));
    const auto& front = *static_cast<engine::Group&>(*level.layers.at("rom1plan")).children()[0];
    EXPECT_EQ(front.colorMatrix(), (std::vector<float>{0.6f, 0, 0, 0, 0, 0, 0.7f, 0, 0, 0, 0, 0, 0.9f, 0, 0, 0, 0, 0, 1, 0}));
    // The swaying plants stand on their bottom centre and swing by their amplitude.
    ASSERT_TRUE(level.sm.rotation);
    ASSERT_EQ(level.sm.rotation->size(), 2u);
    const auto& romash = *plants.children()[1];
    EXPECT_DOUBLE_EQ(romash.anchorY(), 1);
    double lo = 0, hi = 0;
    for (int i = 0; i < 130; ++i) {
        gb().ih->simpleMovement(level.sm);
        lo = std::min(lo, romash.rotation);
        hi = std::max(hi, romash.rotation);
    }
    EXPECT_NEAR(lo, -5, 0.2);
    EXPECT_NEAR(hi, 5, 0.2);
    EXPECT_DOUBLE_EQ((*level.sm.rotation)[1].move, 1) << "lab1_kust";
}

TEST_F(LabyrinthBuilder, StarsAndRocksIgnoreTheAssetsLook) {
    const json layers = json::array(
        {layer("stars_1", {image("whatever", "s", 400, 300, {{"xFlip", -1}, {"rotation", 45}})}),
         layer("rocks", {image("r1_stonebig", "rock_1", 600, 300, {{"xFlip", -1}, {"xScale", 3}, {"rotation", 10}})})});
    labyrinth_level level = build(layers);
    ASSERT_EQ(level.stars_data.size(), 1u);
    const auto& star = level.stars_data[0];
    EXPECT_DOUBLE_EQ(star.sprite->xScale, 1);
    EXPECT_DOUBLE_EQ(star.sprite->rotation, 0);
    const double w = star.sprite->width();
    EXPECT_DOUBLE_EQ(star.bounds.min_x, 405 - w / 2);
    EXPECT_DOUBLE_EQ(star.bounds.max_y, 310 + star.sprite->height() / 2);
    EXPECT_TRUE(star.sprite->isPlaying());
    ASSERT_EQ(level.rocks_data.size(), 1u);
    const auto& rock = *level.rocks_data[0];
    const double rw = rock.rock->width(), rh = rock.rock->height();
    EXPECT_DOUBLE_EQ(rock.bounds.min_x, 605 - rw / 2 - 70);
    EXPECT_DOUBLE_EQ(rock.bounds.max_x, 605 + rw / 2 + 70);
    EXPECT_DOUBLE_EQ(rock.bounds.min_y, 310 - rh / 2);
    EXPECT_DOUBLE_EQ(rock.rock->xScale, 1);
    EXPECT_DOUBLE_EQ(rock.rock->rotation, 10);
    EXPECT_NEAR(rock.smallrock->y, 325.3, 1e-9);
    EXPECT_FALSE(rock.smallrock->isVisible);
}

TEST_F(LabyrinthBuilder, MarkersWalkRectsDepthAndSnailPaths) {
    const json layers = json::array(
        {layer("ulitka_1", {image("ulitka_bag", "snail", 100, 100)}),
         layer("walk", {marker("a", 0, 0, 100, 50)}),
         layer("z_markers", {marker("far", 0, 500, 1, 1), marker("near", 0, 100, 1, 1), marker("tie", 0, 100, 1, 1)}),
         layer("ulita_path", {marker("snail", 0, 0, 10, 10), marker("snail", 50, 60, 200, 100)})});
    labyrinth_level level = build(layers);
    const level_markers m = read_markers(layers, geometry, level, "ulita_path");
    ASSERT_EQ(m.walk.size(), 1u);
    EXPECT_DOUBLE_EQ(m.walk[0].min_x, 5);
    EXPECT_DOUBLE_EQ(m.walk[0].max_y, 60);
    EXPECT_DOUBLE_EQ(m.walk[0].xcenter, 55);
    ASSERT_EQ(m.z_markers.size(), 3u);
    EXPECT_EQ(m.z_markers[0].name, "near") << "equal y keep layout order";
    EXPECT_EQ(m.z_markers[1].name, "tie");
    EXPECT_DOUBLE_EQ(m.z_markers[2].y, 510);
    ASSERT_EQ(level.ulitki_data.size(), 1u);
    ASSERT_TRUE(level.ulitki_data[0]->path);
    EXPECT_DOUBLE_EQ(level.ulitki_data[0]->path->min_x, 55) << "the later path of the same name wins";
    EXPECT_DOUBLE_EQ(level.ulitki_data[0]->handle.skeleton->group->y, 180);
}

// lab04's rules: more swaying frames, and a snail's path may be a walk rectangle of its name; the
// rectangle read last wins.
TEST_F(LabyrinthBuilder, ALevelsOwnSwayAndSnailPathsFromWalkRectangles) {
    const json layers = json::array(
        {layer("lab4_plants", {image("zeml_2", "z", 100, 100), image("raduga", "r", 300, 100)}),
         layer("ulitka_a", {image("ulitka_bag", "a", 500, 300)}), layer("ulitka_b", {image("ulitka_bag", "b", 900, 300)}),
         layer("walk", {marker("a", 400, 320, 300, 100), marker("b", 800, 320, 300, 100)}),
         layer("walk_ulita", {marker("b", 700, 330, 500, 80)})});
    labyrinth_level level = build_with(layers, {{"zeml_2"}, 0.4});
    const level_markers m = read_markers(layers, geometry, level, "walk_ulita", true);
    ASSERT_EQ(level.ulitki_data.size(), 2u);
    ASSERT_TRUE(level.ulitki_data[0]->path && level.ulitki_data[1]->path);
    EXPECT_DOUBLE_EQ(level.ulitki_data[0]->path->min_x, 405) << "a walk rectangle of its name";
    EXPECT_DOUBLE_EQ(level.ulitki_data[1]->path->min_x, 705) << "the later walk_ulita rectangle";
    EXPECT_EQ(m.walk.size(), 2u) << "the walk rectangles stay the hero's";
    ASSERT_TRUE(level.sm.rotation);
    ASSERT_EQ(level.sm.rotation->size(), 1u);
    EXPECT_DOUBLE_EQ((*level.sm.rotation)[0].move, 5) << "zeml_2";
    const auto& plants = static_cast<engine::Group&>(*level.layers.at("lab4_plants"));
    EXPECT_DOUBLE_EQ(plants.children()[1]->alpha(), 0.4) << "raduga";
    EXPECT_EQ(level.z_order.back(), "walk_ulita") << "an empty snail layer group";
}

}  // namespace
}  // namespace zef::lab
