// The map's world view: the unlock rule on the level markers, the walk areas and their fade layers,
// the depth markers, the drawn layers, the sway and tint of pictures, and the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/scenes.h"
#include "menus/map_fixture.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::MapTest;

// --- The unlock rule -----------------------------------------------------------------------------

struct UnlockCase {
    // Becomes the suffix of the test's name, so it must be unique and use only letters, digits and
    // underscores. The test also compares it to find the case that expects a log message.
    const char* name;
    // The levels marked as completed in the settings before the boot.
    std::vector<std::string> completed;
    // Levels whose markers are not the closed marker alone: level -> the kinds shown ("ready",
    // "star", "flag"; "off" for a "soon" marker that shows closed). Every other level shows "off".
    std::map<std::string, std::set<std::string>> open;
    // A last change to the settings before the boot; left null when the case needs none.
    std::function<void(json&)> edit = nullptr;
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of its raw
// bytes.
void PrintTo(const UnlockCase& c, std::ostream* os) { *os << c.name; }

// A completed level shows "ready" and "flag", and an open one still to be played shows "ready" and
// "star". With home01 completed, home01 gets the flag and ants01 the star. One level can open
// several, as lab02 opens run02 and lab05. The "soon" marker differs: it needs both kran01 and
// home01 here, and then shows a flag although it is not in the completed list.
const UnlockCase kUnlockCases[] = {
    {"fresh", {}, {}},
    {"home_done", {"home01"}, {{"home01", {"ready", "flag"}}, {"ants01", {"ready", "star"}}}},
    {"lab02_done_birds_not",
     {"lab02"},
     {{"lab02", {"ready", "flag"}}, {"run02", {"ready", "star"}}, {"lab05", {"ready", "star"}}}},
    {"kran_and_home_done",
     {"home01", "kran01"},
     {{"home01", {"ready", "flag"}},
      {"ants01", {"ready", "star"}},
      {"kran01", {"ready", "flag"}},
      {"soon", {"ready", "flag"}}}},
    {"kran_done_home_not", {"kran01"}, {{"kran01", {"ready", "flag"}}, {"soon", {"off"}}}},
    // A need that names no level counts as the first level.
    {"unknown_need",
     {"home01"},
     {{"home01", {"ready", "flag"}}, {"ants01", {"ready", "star"}}, {"lab01", {"ready", "star"}}},
     [](json& s) { s["levels"][2]["need"] = "nowhere"; }},
};

// Runs the marker test once for each row of the table above.
class MapUnlock : public MapTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(MapUnlock, MarkersFollowTheSettings) {
    const UnlockCase& c = GetParam();
    json s = testing::settings_with_completed(c.completed);
    if (c.edit) c.edit(s);
    // Must exist before the boot, because the message about an unknown need is logged while the
    // map is built.
    testing::LogLines log;
    boot_map(s);
    const world_record& world = the_map().world();
    ASSERT_TRUE(world.layers.count("points"));

    std::set<std::string> expected;
    for (const auto& id : level_ids()) {
        // A level that the case does not mention is expected to show its closed marker and no
        // other.
        if (!c.open.count(id)) expected.insert("level_off_" + id);
    }
    std::set<std::string> expected_dots, expected_stars;
    for (const auto& [level, kinds] : c.open) {
        // For example, {"ants01", {"ready", "star"}} adds "level_ready_ants01" and
        // "level_star_ants01".
        for (const auto& kind : kinds) expected.insert("level_" + kind + "_" + level);
        if (kinds.count("ready")) expected_dots.insert(level);
        if (kinds.count("star")) expected_stars.insert(level);
    }
    std::set<std::string> found;
    for (const auto& child : world.layers.at("points")->children()) found.insert(child->name);
    // Comparing whole sets catches a marker too many as well as one missing, so an open level must
    // not keep its closed marker.
    EXPECT_EQ(found, expected);

    std::set<std::string> dots;
    for (const auto& dot : world.active_dots) {
        // The level is read from the dot's properties, not cut out of its name, so this also
        // checks that the property was set.
        dots.insert(dot->props()["level"].get<std::string>());
        EXPECT_TRUE(dot->name.starts_with("level_ready_")) << dot->name;
    }
    EXPECT_EQ(dots, expected_dots);
    std::set<std::string> stars;
    for (const auto& star : world.stars) {
        stars.insert(star.level);
        EXPECT_EQ(star.group->name, "level_star_" + star.level);
        // The star's group must hang in the same layer as the other markers, not directly in the
        // world group.
        EXPECT_EQ(star.group->parent(), world.layers.at("points").get());
    }
    EXPECT_EQ(stars, expected_stars);
    // Checks both ways: the message must appear in the one case with the bad need and in no other.
    // The std::string makes this a comparison of text, where two char pointers would compare
    // addresses.
    EXPECT_EQ(log.contains("\"nowhere\" names no level"), std::string(c.name) == "unknown_need");
}

INSTANTIATE_TEST_SUITE_P(States, MapUnlock, ::testing::ValuesIn(kUnlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MapUnlockRule, MarkerKindsAreTheBeginningsOfTheNames) {
    EXPECT_EQ(marker_kind_of("level_ready_lab01"), marker_kind::ready);
    EXPECT_EQ(marker_kind_of("level_off_soon"), marker_kind::off);
    EXPECT_EQ(marker_kind_of("level_star_x"), marker_kind::star);
    // Only the beginning counts, so a name with no level after it still has a kind, while
    // "xlevel_ready_a" has none because the text does not start it.
    EXPECT_EQ(marker_kind_of("level_flag_"), marker_kind::flag);
    EXPECT_EQ(marker_kind_of("img_1"), std::nullopt);
    EXPECT_EQ(marker_kind_of("xlevel_ready_a"), std::nullopt);
}

TEST_F(MapTest, TheStarOfANewlyOpenedLevelFallsInAndThenIdles) {
    boot_map(testing::settings_with_completed({"home01"}));
    runtime->scenes().gotoScene("kadr", {{"level", "home01"}});
    runtime->wait(900);
    runtime->scenes().gotoScene("map", {{"fromlevel", "home01"}});  // on the world, near the star
    runtime->frames(1);
    // The reference below is taken from the front of this list, so an empty list must stop the
    // test first.
    ASSERT_EQ(the_map().world().stars.size(), 1u);
    const map_star& star = the_map().world().stars.front();
    ASSERT_TRUE(star.animation.state);
    EXPECT_EQ(star.animation.state->currentName(0), "star_in");
    EXPECT_DOUBLE_EQ(star.animation.skeleton->group->x, 3);
    EXPECT_DOUBLE_EQ(star.animation.skeleton->group->y, 90);
    runtime->wait(1500);
    const std::string idle(star.animation.state->currentName(0));
    // Either idle is accepted, since the test does not rely on which one follows the fall.
    EXPECT_TRUE(idle == "star_idle_1" || idle == "star_idle_2") << idle;
    // The marker's plate inside the animation shows nothing; the star itself does.
    bool star_picture = false;
    for (const auto& object : star.animation.skeleton->group->children()) {
        const auto* p = object->propsIfAny();
        if (p && p->contains("frame_name")) {
            EXPECT_NE((*p)["frame_name"], "map_butt_2");
            // Keeps a match found earlier in the loop; a plain assignment would let a later
            // picture reset it.
            star_picture = star_picture || (*p)["frame_name"] == "map_star";
        }
    }
    EXPECT_TRUE(star_picture);
}

// --- Walk areas ----------------------------------------------------------------------------------

std::set<std::string> area_names(const std::vector<walk_rect>& areas) {
    // Copies the names into a set, so the result does not depend on the order of the areas and
    // stays valid after the map is shut down.
    std::set<std::string> names;
    for (const auto& a : areas) names.insert(a.name);
    return names;
}

// Returns a pointer into the given list, valid only while that list lives unchanged, or null when
// no area has the name.
const walk_rect* area_named(const std::vector<walk_rect>& areas, const std::string& name) {
    for (const auto& a : areas)
        if (a.name == name) return &a;
    return nullptr;
}

using MapWalk = MapTest;

// Outside the forest every road is there from the start; the forest's roads come with its levels.
TEST_F(MapWalk, AreasGatedByALevelComeWithThatLevel) {
    boot_map();
    // Kept as a copy because it is compared with the areas of a second boot, after this map is
    // gone.
    const auto fresh = area_names(the_map().walk_rects());
    EXPECT_TRUE(fresh.count("walk_start") && fresh.count("walk_home01") && fresh.count("walk_kran01"));
    EXPECT_FALSE(fresh.count("walk_lab02") || fresh.count("forest_edge"));
    const walk_rect* start = area_named(the_map().walk_rects(), "walk_start");
    ASSERT_NE(start, nullptr);
    EXPECT_DOUBLE_EQ(start->min_x, 470);
    EXPECT_DOUBLE_EQ(start->min_y, 1100);
    EXPECT_DOUBLE_EQ(start->max_x, 780);
    EXPECT_DOUBLE_EQ(start->max_y, 1212);
    // The centre is the middle of the bounds: (470 + 780) / 2 = 625 and (1100 + 1212) / 2 = 1156.
    // This is also the hero's default start point.
    EXPECT_DOUBLE_EQ(start->xcenter, 625);
    EXPECT_DOUBLE_EQ(start->ycenter, 1156);
    EXPECT_FALSE(start->fade_out);
    shutdown();

    // Completing everything up to birds01 opens lab02 but leaves it to be played, so the forest
    // gains its edge, a road and the area of that level.
    boot_map(testing::settings_with_completed({"home01", "ants01", "lab01", "run01", "birds01"}));
    std::set<std::string> added;
    for (const auto& name : area_names(the_map().walk_rects()))
        if (!fresh.count(name)) added.insert(name);
    EXPECT_EQ(added, (std::set<std::string>{"forest_edge", "road_trunk_lab02", "walk_lab02"}));
}

// While the forest's first level waits, every area with user properties (the forest's) fades the
// forest, even its edge, which fades nothing of its own; the roads outside it fade nothing.
TEST_F(MapWalk, WhileTheForestsLevelWaitsEveryAreaWithPropertiesFadesTheForest) {
    // With these five completed, lab02 is open and not yet played, which is the state in which the
    // forest's level waits.
    const std::vector<std::string> up_to_birds = {"home01", "ants01", "lab01", "run01", "birds01"};
    boot_map(testing::settings_with_completed(up_to_birds));
    for (const char* name : {"forest_edge", "road_trunk_lab02", "walk_lab02"})
        EXPECT_EQ(area_named(the_map().walk_rects(), name)->fade_out, "forest_trees") << name;
    for (const char* name : {"walk_start", "walk_birds01", "junction_430", "road_trunk_home01"})
        EXPECT_FALSE(area_named(the_map().walk_rects(), name)->fade_out) << name;
    shutdown();

    std::vector<std::string> with_lab02 = up_to_birds;
    // Completing lab02 ends the waiting state. From here an area fades only what it names itself,
    // so the forest's edge and walk_run02 fade nothing while the two areas checked last still fade
    // the trees.
    with_lab02.push_back("lab02");
    boot_map(testing::settings_with_completed(with_lab02));
    const auto& areas = the_map().walk_rects();
    ASSERT_TRUE(area_named(areas, "walk_lab05"));
    EXPECT_FALSE(area_named(areas, "walk_start")->fade_out);
    EXPECT_FALSE(area_named(areas, "walk_run02")->fade_out);
    EXPECT_FALSE(area_named(areas, "forest_edge")->fade_out);
    EXPECT_EQ(area_named(areas, "road_trunk_lab02")->fade_out, "forest_trees");
    EXPECT_EQ(area_named(areas, "walk_lab05")->fade_out, "forest_trees");
}

TEST_F(MapWalk, DebugBoxesOutlineEveryAreaInTheWorld) {
    json s = testing::settings_with_completed({"home01"});
    // Set before the boot, because the outlines are built together with the map.
    s["debug_boxes"] = true;
    boot_map(s);
    const world_record& world = the_map().world();
    ASSERT_TRUE(world.boxes);
    EXPECT_EQ(world.boxes->parent(), the_map().world_group());
    // Over every layer and the hero, after the hero's depth order has run.
    runtime->frames(2);
    // The last child is drawn on top. The two frames matter because the hero's depth ordering
    // moves children of this group and could have put something above the boxes.
    EXPECT_EQ(the_map().world_group()->child(the_map().world_group()->numChildren() - 1).get(), world.boxes.get());
    EXPECT_EQ(world.boxes->numChildren(), static_cast<int>(the_map().walk_rects().size()));
    EXPECT_EQ(world.z_order.back(), "boxes");
    const auto& box = static_cast<const engine::Rect&>(*world.boxes->child(0));
    EXPECT_DOUBLE_EQ(box.strokeWidth, 1.0);
    EXPECT_EQ(box.strokeColor, (engine::Color{0, 1, 1, 1}));
    // A fill with zero alpha leaves only the outline visible, so the map can still be seen through
    // the boxes.
    EXPECT_EQ(box.fill().a, 0.0f);
}

// --- Layers, depth markers, pictures -------------------------------------------------------------

using MapLayers = MapTest;

TEST_F(MapLayers, OnlyLayersWithoutTheSixTextsAreDrawnInLayoutOrder) {
    boot_map();
    const world_record& world = the_map().world();
    const std::vector<std::string> drawn = {"ground", "river",  "roads",        "stones",  "buildings",
                                            "points", "bushes", "forest_trees", "rom1plan"};
    EXPECT_EQ(world.z_order, drawn);
    // The hero's container stands among them, by his depth.
    std::vector<std::string> layers;
    // The hero is left out because his place in the group changes with his depth; what remains
    // must be exactly the drawn layers.
    for (const auto& child : the_map().world_group()->children())
        if (child->name != "zef") layers.push_back(child->name);
    EXPECT_EQ(layers, drawn);
    // Longer names such as "walk_cherep", "stars_1" and "end_level_2" are refused too, so a layer
    // need not match one of the texts exactly.
    for (const char* name : {"walk", "walk_cherep", "rocks", "ulitki", "stars_1", "z_markers", "end_level_2"})
        EXPECT_FALSE(is_drawn_layer(name)) << name;
    EXPECT_TRUE(is_drawn_layer("forest_trees"));
}

TEST_F(MapLayers, DepthMarkersAreSortedByY) {
    boot_map();
    const auto& markers = the_map().z_markers();
    // Stops the test before the indexing below if the number of markers is wrong.
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].name, "bushes");
    EXPECT_DOUBLE_EQ(markers[0].y, 300);
    EXPECT_EQ(markers[1].name, "forest_trees");
    EXPECT_EQ(markers[2].name, "rom1plan");
    EXPECT_TRUE(std::is_sorted(markers.begin(), markers.end(),
                               [](const z_marker& a, const z_marker& b) { return a.y < b.y; }));
}

TEST_F(MapLayers, PicturesAreCentredMirroredTintedAndSway) {
    // The completed home01 supplies the one flag that the sway check below needs.
    boot_map(testing::settings_with_completed({"home01"}));
    const world_record& world = the_map().world();
    // A mirrored bush sways around its foot; the picture stays where the layout put it.
    const engine::DisplayObject* bush = nullptr;
    for (const auto& child : world.layers.at("bushes")->children())
        if (child->name == "img_3") bush = child.get();
    ASSERT_NE(bush, nullptr);
    EXPECT_DOUBLE_EQ(bush->xScale, -1.0);
    EXPECT_DOUBLE_EQ(bush->anchorX(), 0.5);
    // The anchor (0.5, 1) is the middle of the bottom edge, so a rotation turns the bush around
    // its foot.
    EXPECT_DOUBLE_EQ(bush->anchorY(), 1.0);
    // (It sways from the first frame on, so its place is read from its foot, not its bounds.)
    EXPECT_DOUBLE_EQ(bush->x, 1100);

    ASSERT_TRUE(world.sm.rotation);
    int flags = 0, others = 0;
    for (const auto& entry : *world.sm.rotation) {
        // The entry does not own its picture. A failed lock means that the picture is gone while
        // its entry is still listed.
        auto object = entry.img.lock();
        ASSERT_TRUE(object);
        if (object->name.starts_with("level_flag_")) {
            ++flags;
            EXPECT_EQ(entry.speed_coef, 150);
            EXPECT_DOUBLE_EQ(entry.move, 4.0);
            // A flag turns around its lower right corner, and it gets a larger move (4 against 1)
            // and another speed value than the plants.
            EXPECT_DOUBLE_EQ(object->anchorX(), 1.0);
            EXPECT_DOUBLE_EQ(object->anchorY(), 1.0);
        } else {
            ++others;
            EXPECT_EQ(entry.speed_coef, 60);
            EXPECT_DOUBLE_EQ(entry.move, 1.0);
        }
    }
    EXPECT_EQ(flags, 1) << "only the completed home01 shows its flag";
    EXPECT_EQ(others, 9 + 4) << "the swaying bushes and forest trees of the layout";

    for (const auto& child : world.layers.at("rom1plan")->children()) {
        // Four rows of five values, one row each for red, green, blue and alpha. Only the diagonal
        // is set, so red is scaled to 0.6, green to 0.7 and blue to 0.9, while alpha is kept.
        const std::vector<float> tint = {0.6f, 0, 0, 0, 0, 0, 0.7f, 0, 0, 0, 0, 0, 0.9f, 0, 0, 0, 0, 0, 1, 0};
        EXPECT_EQ(child->colorMatrix(), tint) << child->name;
    }
    // An untinted picture has an empty matrix, not an identity matrix.
    EXPECT_TRUE(world.layers.at("ground")->child(0)->colorMatrix().empty());
}

// --- The camera and the hero's start -------------------------------------------------------------

using MapCamera = MapTest;

TEST_F(MapCamera, TheDefaultStartIsStoredAndBringsTheCameraAboveTheHero) {
    boot_map();
    // The settings held no position, so the map itself has written the default start back into
    // memory.
    EXPECT_EQ(settings()["zef_map_coords"], (json{{"x", 625.0}, {"y", 1156.0}, {"xScale", 1}}));
    EXPECT_DOUBLE_EQ(the_map().geometry().offset_x, 625 - 568);
    // The hero at y 1156 asks for 1156 - 100 - 384 = 672, which is more than the 582 the world
    // allows.
    EXPECT_DOUBLE_EQ(the_map().geometry().offset_y, 1350 - 768) << "the world's bottom edge holds the camera";
    EXPECT_DOUBLE_EQ(the_map().world_group()->x, -(625 - 568));
}

TEST_F(MapCamera, ASavedPositionPlacesTheCamera) {
    json s = testing::settings_with_completed(level_ids());
    // A point near the top right corner, so both limits act. In x, 1700 - 568 = 1132 is cut to
    // 2000 - 1136 = 864; in y, 470 - 100 - 384 = -14 is raised to 0.
    s["zef_map_coords"] = {{"x", 1700}, {"y", 470}, {"xScale", -1}};  // at the coming-soon marker
    boot_map(s);
    EXPECT_DOUBLE_EQ(the_map().geometry().offset_x, 2000 - 1136);
    EXPECT_DOUBLE_EQ(the_map().geometry().offset_y, 0);
    // The saved facing must survive the boot and not be replaced by the default of 1.
    EXPECT_EQ(settings()["zef_map_coords"]["xScale"], -1);
}

}  // namespace
}  // namespace zef
