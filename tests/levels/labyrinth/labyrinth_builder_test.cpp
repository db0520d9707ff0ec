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

// The table holds names that fit more than one rule or nearly fit one. stars_rocks is a star layer
// because stars is tried before rocks, walk_rocks is a rock layer although it begins with walk,
// and luchi is hidden while luchi_x is drawn.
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

// One layout asset with plain defaults. An empty frame gives an empty asset, which the builder
// does not draw. The alpha of 0.5 differs from a picture's normal 1, so a test can tell whether it
// was used.
json image(const std::string& frame, const std::string& name, double x, double y, json extra = json::object()) {
    json a = {{"asset", frame.empty() ? "" : frame + ".png"}, {"name", name}, {"x", x}, {"y", y}, {"width", 10},
              {"height", 10}, {"xScale", 1}, {"yScale", 1}, {"xFlip", 1}, {"yFlip", 1}, {"rotation", 0}, {"alpha", 0.5}};
    // Merged last, so a key in extra replaces the default, and a new key such as userprops is
    // added.
    a.update(extra);
    return a;
}
// A marker is an asset without a picture. Its x and y are the rectangle's top left corner, whereas
// a drawn picture's are its centre.
json marker(const std::string& name, double x, double y, double w, double h) {
    return image("", name, x, y, {{"width", w}, {"height", h}});
}
json layer(const std::string& name, json assets) { return {{"name", name}, {"assets", std::move(assets)}}; }

// Builds levels from small layouts written in the tests. SetUp prepares sheets, geometry and an
// empty group; build or build_with turns a layout into a level inside that group, and read_markers
// can then be run on the result.
class LabyrinthBuilder : public testing::LabyrinthTest {
protected:
    void SetUp() override {
        json s = default_settings("en");
        s["debug"] = true;
        boot_map(s);
        sheets = collect_level_sheets({"l01_atlas1", "l01_atlas2", "l01_atlas3", "lab01_atlas4"});
        // The two corrections differ and are not zero, so a missing or swapped one shows up. Each
        // expected position is the layout's plus 5 in x and 10 in y: 100, 200 becomes 105, 210.
        geometry.data_correction_offset_x = 5;
        geometry.data_correction_offset_y = 10;
        // The group comes from the running display, so boot_map has to be called first.
        group = runtime->display().newGroup();
    }
    labyrinth_level build(const json& layers) { return createLevel(*group, sheets, layers, geometry, false); }
    // For levels with rules of their own; build leaves them at createLevel's defaults.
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
    // Ten layers go in and five groups come out. The walk layers, the z_mark layer and luchi are
    // not drawn, and end_level yields a zone and no group.
    EXPECT_EQ(level.z_order, (std::vector<std::string>{"lab1_back", "luchi_x", "stars_1", "rocks", "ulita_path"}));
    ASSERT_EQ(group->numChildren(), 5);
    EXPECT_EQ(group->children()[0]->name, "lab1_back");
    EXPECT_EQ(static_cast<engine::Group&>(*level.layers.at("lab1_back")).numChildren(), 1) << "an empty asset makes nothing";
    // The snail path layer keeps its place in the order as an empty group, since its rectangle is
    // data and not a picture.
    EXPECT_EQ(static_cast<engine::Group&>(*level.layers.at("ulita_path")).numChildren(), 0);
    ASSERT_TRUE(level.end_level);
    // The marker at 20, 30 of size 40 x 50 moves by the correction to 25, 40 and therefore ends at
    // 65, 90.
    EXPECT_DOUBLE_EQ(level.end_level->bounds.min_x, 25);
    EXPECT_DOUBLE_EQ(level.end_level->bounds.min_y, 40);
    EXPECT_DOUBLE_EQ(level.end_level->bounds.max_x, 65);
    EXPECT_DOUBLE_EQ(level.end_level->bounds.max_y, 90);
}

TEST_F(LabyrinthBuilder, DecorationIsCentredMirroredTurnedTintedAndSways) {
    // The log must be listening before the level is built, because the missing frame is reported
    // during the build.
    LogLines log;
    const json layers = json::array(
        {layer("lab1_plants", {image("lab1_tree", "tree", 100, 200, {{"xFlip", -1}, {"rotation", 30}}),
                               image("romash3", "romash", 400, 200), image("lab1_kust", "kust", 600, 200),
                               image("nope", "missing", 0, 0)}),
         layer("rom1plan", {image("romash1", "front", 10, 10)})});
    labyrinth_level level = build(layers);
    const auto& plants = static_cast<engine::Group&>(*level.layers.at("lab1_plants"));
    // Four assets but three children: a frame that no sheet has is logged and skipped, and the
    // rest of the layer is still built.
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
    // Four rows of five numbers, one row for each of red, green, blue and alpha. The front layer
    // is darkened to 0.6, 0.7 and 0.9, and its alpha is left at 1.
    EXPECT_EQ(front.colorMatrix(), (std::vector<float>{0.6f, 0, 0, 0, 0, 0, 0.7f, 0, 0, 0, 0, 0, 0.9f, 0, 0, 0, 0, 0, 1, 0}));
    // The swaying plants stand on their bottom centre and swing by their amplitude.
    ASSERT_TRUE(level.sm.rotation);
    // romash3 and lab1_kust sway and lab1_tree does not. The entries follow the layout, so index 0
    // is the romash and index 1 the kust.
    ASSERT_EQ(level.sm.rotation->size(), 2u);
    const auto& romash = *plants.children()[1];
    EXPECT_DOUBLE_EQ(romash.anchorY(), 1);
    double lo = 0, hi = 0;
    // The swing is measured by running 130 steps and keeping the extremes. A step need not land
    // exactly on the peak, hence the tolerance of 0.2 around 5.
    for (int i = 0; i < 130; ++i) {
        gb().ih->simpleMovement(level.sm);
        lo = std::min(lo, romash.rotation);
        hi = std::max(hi, romash.rotation);
    }
    EXPECT_NEAR(lo, -5, 0.2);
    EXPECT_NEAR(hi, 5, 0.2);
    EXPECT_DOUBLE_EQ((*level.sm.rotation)[1].move, 1) << "lab1_kust";
}

// A star takes nothing but its position from the asset: the frame name here exists in no sheet,
// and the flip and rotation are dropped. A rock drops flip and scale but keeps its rotation.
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
    // The bounds lie around the corrected centre: 400 + 5 = 405 across and 300 + 10 = 310 down,
    // with half the sprite's size to each side.
    EXPECT_DOUBLE_EQ(star.bounds.min_x, 405 - w / 2);
    EXPECT_DOUBLE_EQ(star.bounds.max_y, 310 + star.sprite->height() / 2);
    EXPECT_TRUE(star.sprite->isPlaying());
    ASSERT_EQ(level.rocks_data.size(), 1u);
    const auto& rock = *level.rocks_data[0];
    const double rw = rock.rock->width(), rh = rock.rock->height();
    // A rock's bounds reach 70 beyond the picture on the left and on the right, while the top edge
    // stays at the picture's own.
    EXPECT_DOUBLE_EQ(rock.bounds.min_x, 605 - rw / 2 - 70);
    EXPECT_DOUBLE_EQ(rock.bounds.max_x, 605 + rw / 2 + 70);
    EXPECT_DOUBLE_EQ(rock.bounds.min_y, 310 - rh / 2);
    EXPECT_DOUBLE_EQ(rock.rock->xScale, 1);
    EXPECT_DOUBLE_EQ(rock.rock->rotation, 10);
    // The small rock waits hidden, 15.3 below the big one's centre at 310.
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
    // Reading the markers also writes to the level: it gives each snail the path with its name. It
    // therefore has to run after the build, when the snails exist.
    const level_markers m = read_markers(layers, geometry, level, "ulita_path");
    ASSERT_EQ(m.walk.size(), 1u);
    EXPECT_DOUBLE_EQ(m.walk[0].min_x, 5);
    EXPECT_DOUBLE_EQ(m.walk[0].max_y, 60);
    // The corrected rectangle starts at 5 and is 100 wide, so its centre is 55.
    EXPECT_DOUBLE_EQ(m.walk[0].xcenter, 55);
    ASSERT_EQ(m.z_markers.size(), 3u);
    // The depth markers are sorted by y from small to large. The sort must be stable, or near and
    // tie, both at 100, could change places; far comes last at 500 + 10.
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
    // The first rule adds zeml_2 to the swaying frames and the second is the alpha given to
    // raduga, which again is not the asset's own 0.5.
    labyrinth_level level = build_with(layers, {{"zeml_2"}, 0.4});
    // The last argument lets a rectangle of the layer walk serve as a snail's path when the names
    // match.
    const level_markers m = read_markers(layers, geometry, level, "walk_ulita", true);
    ASSERT_EQ(level.ulitki_data.size(), 2u);
    ASSERT_TRUE(level.ulitki_data[0]->path && level.ulitki_data[1]->path);
    // Snail a has no rectangle in walk_ulita and keeps the one from walk, 400 + 5. Snail b has one
    // in each layer, and 700 + 5 from the layer read last replaces 805.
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

// The frogs-and-turtles family builds from the same layouts with its own rules.
class FrogsAndTurtlesBuilder : public LabyrinthBuilder {
protected:
    // The base SetUp must come first, as it boots the game and creates the group and geometry. The
    // sheets it collected are then replaced by those that lab02 names in its settings.
    void SetUp() override {
        LabyrinthBuilder::SetUp();
        sheets = collect_level_sheets(labyrinth_settings_of("lab02")->sheets, true);
    }
    // The rules add no swaying frames and no raduga alpha but choose the other family. debug_boxes
    // is off unless a test asks for it, because it tints the pier pictures.
    labyrinth_level build_b(const json& layers, bool debug_boxes = false) {
        return createLevel(*group, sheets, layers, geometry, debug_boxes,
                           {{}, std::nullopt, labyrinth_family::frogs_and_turtles, 40});
    }
    // A frog's places travel in userprops, so each test passes the set of properties it wants to
    // try.
    static json frog(const std::string& name, double x, double y, json props) {
        return image("frog_static", name, x, y, {{"userprops", std::move(props)}});
    }
};

TEST_F(FrogsAndTurtlesBuilder, LayersHoldingZefsAreLeftOutAndLuchiIsDrawn) {
    // The word zefs hides a layer wherever it stands in the name: at the start, in the middle or
    // at the end.
    for (const char* name : {"zefs", "zefs_back", "my_zefs_2", "lab2_zefs"})
        EXPECT_EQ(kind_of_layer(name, labyrinth_family::frogs_and_turtles), layer_kind::not_drawn) << name;
    EXPECT_EQ(kind_of_layer("zefs"), layer_kind::decoration) << "the other family draws it";
    const json layers = json::array({layer("zefs_a", {image("mux", "m", 0, 0)}), layer("a_zefs_b", json::array()),
                                     layer("b_zefs", json::array()), layer("luchi", {image("lab2_el", "el", 50, 50)}),
                                     layer("walk_cherep", {marker("lane", 100, 200, 300, 40)}),
                                     layer("walk", {marker("w", 0, 0, 10, 10)})});
    labyrinth_level level = build_b(layers);
    // Of six layers luchi alone is drawn, which the other family leaves out. Both walk layers are
    // read as markers instead.
    EXPECT_EQ(level.z_order, (std::vector<std::string>{"luchi"}));
    EXPECT_EQ(static_cast<engine::Group&>(*level.layers.at("luchi")).numChildren(), 1);
    const level_markers m = read_markers(layers, geometry, level, "");
    ASSERT_EQ(m.lanes.size(), 1u);
    // The lane at 100, 200 of size 300 x 40 becomes 105, 210 and ends at y 250.
    EXPECT_DOUBLE_EQ(m.lanes[0].min_x, 105);
    EXPECT_DOUBLE_EQ(m.lanes[0].max_y, 250);
    EXPECT_EQ(m.walk.size(), 1u) << "the lanes are no walk rectangles";
}

// Each drawn picture takes the first of the family's rules that fits: a fly, a pier's debug tint,
// a turtle, a frog, a big frog; the plants sway by the family's amplitudes.
TEST_F(FrogsAndTurtlesBuilder, TheRuleChainDecidesInItsOrder) {
    // The three places a frog needs to become a frog. The fly further down gets the same set, to
    // show that its frame is tested before its name and properties.
    const json full = {{"place_left", "point_frog_a"}, {"place_right", "point_frog_b"}, {"place_current", "point_frog_a"}};
    const json layers = json::array(
        {layer("prichal_1", {image("prich1", "pier", 500, 500), image("mux", "fly_on_pier", 500, 450)}),
         layer("jaba", {image("cherep1", "turtle_in_jaba", 900, 500), frog("frog_in_jaba", 1200, 500, full),
                        image("frog_big_static", "big", 1500, 500), image("mux", "frog_fly", 1700, 500,
                                                                          {{"userprops", full}})}),
         layer("plants", {image("lab2_cvetok1", "flower", 100, 100), image("romash2", "daisy", 200, 100),
                          image("lab2_el", "fir", 300, 100)}),
         layer("spots", {marker("point_frog_a", 40, 50, 10, 10), image("stone1", "point_frog_b", 70, 80)})});
    LogLines log;
    // Built with debug boxes on, since the red tint of the pier is drawn in that mode.
    labyrinth_level level = build_b(layers, true);
    const auto& jaba = static_cast<engine::Group&>(*level.layers.at("jaba"));
    ASSERT_EQ(jaba.numChildren(), 4);
    EXPECT_EQ(level.cherep_data.size(), 1u) << "a turtle in the layer jaba is a turtle";
    ASSERT_EQ(level.frog_data.size(), 1u) << "a frog in the layer jaba is a frog; a fly named frog_ is a fly";
    EXPECT_EQ(level.big_frogs.size(), 1u);
    // The turtle's group must sit at the same index as its picture in the layout, or the drawing
    // order within the layer would change.
    EXPECT_EQ(jaba.children()[0].get(), level.cherep_data[0]->group.get()) << "in the picture's place";
    EXPECT_EQ(jaba.children()[1]->name, "frog_in_jaba");
    EXPECT_FALSE(jaba.children()[3]->isGroup()) << "the fly stays a picture";
    // The pier's pictures are tinted red, except the fly, which is a fly first.
    const auto& pier = static_cast<engine::Group&>(*level.layers.at("prichal_1"));
    // This matrix keeps red and alpha and sets green and blue to zero.
    EXPECT_EQ(pier.children()[0]->colorMatrix(),
              (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_TRUE(pier.children()[1]->colorMatrix().empty());
    ASSERT_EQ(level.prichal_data.size(), 1u);
    // Two flies, three plants.
    ASSERT_TRUE(level.sm.horizontal);
    // The flies are the one on the pier and the one named frog_fly. They move sideways and so are
    // listed under horizontal, apart from the plants' rotation.
    EXPECT_EQ(level.sm.horizontal->size(), 2u);
    ASSERT_TRUE(level.sm.rotation);
    ASSERT_EQ(level.sm.rotation->size(), 3u);
    EXPECT_DOUBLE_EQ((*level.sm.rotation)[0].move, 5) << "lab2_cvetok1";
    EXPECT_DOUBLE_EQ((*level.sm.rotation)[1].move, 1) << "romash2";
    EXPECT_DOUBLE_EQ((*level.sm.rotation)[2].move, 1) << "lab2_el";
    // The spots, from a marker and from a picture; the frog stands on its current one, which a
    // later layer holds.
    ASSERT_EQ(level.frog_points_data.size(), 2u);
    // A spot is the asset's corrected x and y, not the middle of the marker: 40 + 5 = 45, although
    // the marker is 10 wide.
    EXPECT_DOUBLE_EQ(level.frog_points_data.at("point_frog_a").x, 45);
    EXPECT_DOUBLE_EQ(level.frog_points_data.at("point_frog_b").y, 90);
    // The layout draws the frog at 1200, 500, but it stands on point_frog_a at 45, 60. Frogs can
    // be placed only after the last layer has been read.
    EXPECT_DOUBLE_EQ(level.frog_data[0]->group->x, 45);
    EXPECT_DOUBLE_EQ(level.frog_data[0]->group->y, 60);
    EXPECT_DOUBLE_EQ(level.frog_data[0]->group->xScale, 0.7);
    ASSERT_TRUE(level.frog_data[0]->anim.skeleton);
    EXPECT_DOUBLE_EQ(level.frog_data[0]->anim.skeleton->group->y, 40);
}

TEST_F(FrogsAndTurtlesBuilder, AFrogWithoutItsSpotsStaysAPictureOrStandsLower) {
    // Three ways to fall short: frog_half lacks place_right, frog_plain has null userprops, and
    // frog_lost names its three places but no layer holds the spot c.
    const json layers = json::array(
        {layer("plants", {frog("frog_half", 100, 100, {{"place_left", "a"}, {"place_current", "a"}}),
                          image("frog_static", "frog_plain", 300, 100, {{"userprops", nullptr}}),
                          frog("frog_lost", 500, 100, {{"place_left", "a"}, {"place_right", "b"}, {"place_current", "c"},
                                                       {"colour", "green"}})})});
    LogLines log;
    labyrinth_level level = build_b(layers);
    // An incomplete set of places is logged and the asset falls back to a plain picture; the build
    // goes on.
    EXPECT_TRUE(log.contains("No param place_right!"));
    const auto& plants = static_cast<engine::Group&>(*level.layers.at("plants"));
    ASSERT_EQ(plants.numChildren(), 3);
    EXPECT_FALSE(plants.children()[0]->isGroup()) << "the frog without place_right is a picture";
    EXPECT_FALSE(plants.children()[1]->isGroup()) << "no userprops: a picture";
    ASSERT_EQ(level.frog_data.size(), 1u);
    auto& lost = *level.frog_data[0]->group;
    EXPECT_DOUBLE_EQ(lost.x, 505);
    // 100 from the layout, 10 of correction and 110 for the missing spot make 220.
    EXPECT_DOUBLE_EQ(lost.y, 110 + 110) << "without its spot, 110 below its layout point";
    EXPECT_EQ(lost.props().value("colour", ""), "green") << "its other properties go with it";
}

TEST_F(FrogsAndTurtlesBuilder, TheFlyHoversAndThePlantsSwayByTheirOwnAmplitudes) {
    const json layers = json::array({layer("plants", {image("mux", "fly", 500, 300), image("lab2_cvetok1", "flower", 100, 100),
                                                      image("romash2", "daisy", 200, 100)})});
    labyrinth_level level = build_b(layers);
    const auto& plants = static_cast<engine::Group&>(*level.layers.at("plants"));
    const auto& fly = *plants.children()[0];
    const auto& flower = *plants.children()[1];
    const auto& daisy = *plants.children()[2];
    EXPECT_DOUBLE_EQ(fly.anchorX(), 0.5);
    EXPECT_DOUBLE_EQ(flower.anchorY(), 1) << "a plant stands on its bottom centre";
    // Collects the smallest and largest value seen. The limits start far outside, so the first
    // value replaces both; starting from zero would be wrong for the fly, whose x stays near 505.
    struct range {
        double lo = 1e9, hi = -1e9;
        void add(double v) { lo = std::min(lo, v), hi = std::max(hi, v); }
    } fly_x, fly_turn, flower_turn, daisy_turn;
    for (int i = 0; i < 130; ++i) {
        gb().ih->simpleMovement(level.sm);
        fly_x.add(fly.x);
        fly_turn.add(fly.rotation);
        flower_turn.add(flower.rotation);
        daisy_turn.add(daisy.rotation);
    }
    // The fly moves 10 to either side of its corrected x, 500 + 5.
    EXPECT_NEAR(fly_x.lo, 505 - 10, 0.2);
    EXPECT_NEAR(fly_x.hi, 505 + 10, 0.2);
    EXPECT_DOUBLE_EQ(fly_turn.hi, 0) << "the fly does not turn";
    EXPECT_NEAR(flower_turn.lo, -5, 0.2);
    EXPECT_NEAR(flower_turn.hi, 5, 0.2);
    // The daisy swings by 1 where the flower swings by 5, so its tolerance is tighter as well.
    EXPECT_NEAR(daisy_turn.lo, -1, 0.05);
    EXPECT_NEAR(daisy_turn.hi, 1, 0.05);
}

TEST(Turtles, AnUnriddenTurtlePlaysItsFirstIdleOneTimeInFive) {
    turtle_record turtle;
    // Two generators with the same seed give the same numbers, so copy foretells each choice. This
    // holds as long as next_turtle_idle draws exactly one number from 1 to 100 per call.
    engine::Random random(11), copy(11);
    int first = 0;
    for (int i = 0; i < 500; ++i) {
        const std::string next = next_turtle_idle(turtle, random);
        EXPECT_EQ(next, copy.integer(1, 100) > 80 ? "idle_1" : "idle_2");
        first += next == "idle_1";
    }
    // 81 to 100 are 20 numbers in 100, so about 100 of the 500 calls should give idle_1; the
    // limits leave 40 on either side.
    EXPECT_GT(first, 60);
    EXPECT_LT(first, 140);
    turtle.ride_mark = "in_zef_on";
    // A ridden turtle must answer without drawing a number. Twenty draws here would put random
    // ahead of copy, and the comparison after the ride would no longer be made on the same number.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(next_turtle_idle(turtle, random), "idle_2") << "ridden";
    // With the rider off, the choice by chance returns at once, and copy is still in step to check
    // it.
    turtle.ride_mark = "in_zef_off";
    EXPECT_EQ(next_turtle_idle(turtle, random), copy.integer(1, 100) > 80 ? "idle_1" : "idle_2");
}

}  // namespace
}  // namespace zef::lab
