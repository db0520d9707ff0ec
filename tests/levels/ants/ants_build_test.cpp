// The ants levels as built on entry: a group per layer in drawing order, the stones and the
// scenery as the layout places them, the swaying daisies, and each level's own row.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "levels/ants/ants_level.h"
#include "levels/ants/ants_player.h"
#include "levels/ants/ants_rows.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::settings_with_completed;

// Enters the ants levels and compares the groups and pictures on the stage with the layout they
// were built from. The expected values are read straight from the resource folder, with the dots
// of the module name turned into slashes, so they follow the data when it changes. The failure
// tests write an altered layout into a temporary resource folder, boot on it, and look at the log
// and at what is shown; the log is captured from before the boot. The row table is checked by
// itself, without a game.
json layout_of(const ants_row& row) {
    std::string path = row.layout;
    for (auto& c : path)
        if (c == '.') c = '/';
    std::ifstream in(std::string(ZEF_TEST_RES_DIR) + "/" + path + ".json");
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str())[row.root_key];
}

// Looks at direct children only, and passes over a picture that has the right name but is no
// group. The result is null when nothing fits; otherwise it is borrowed from the parent and lives
// no longer than the stage keeps it.
const engine::Group* child_group(const engine::Group& parent, const std::string& name) {
    for (const auto& c : parent.children())
        if (c->isGroup() && c->name == name) return static_cast<const engine::Group*>(c.get());
    return nullptr;
}

class AntsBuild : public testing::AntsPlayer {};

TEST_F(AntsBuild, LayersStonesAndSceneryFollowTheLayout) {
    testing::LogLines log;
    json settings = settings_with_completed({"home01"});
    settings["debug"] = true;  // the lookup's message is a diagnostic print
    boot_map(settings);
    enter_level("ants01");
    const ants_row row = *ants_row_of("ants01");
    const json layers = layout_of(row);
    ASSERT_TRUE(is_shown("level"));
    const auto& level = static_cast<const engine::Group&>(*shown("level").front());
    // The walker has left the level group for the layer of its first waypoint.
    ASSERT_EQ(level.numChildren(), static_cast<int>(layers.size()));
    for (size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(level.children()[i]->name, layers[i]["name"]);
    EXPECT_EQ(level.y, -200) << "level y 200 at the top edge from the start";

    int stones = 0, pictures = 0, daisies = 0;
    for (const json& layer : layers) {
        const std::string name = layer["name"];
        SCOPED_TRACE(name);
        const engine::Group* group = child_group(level, name);
        ASSERT_NE(group, nullptr);
        std::map<std::string, const engine::DisplayObject*> by_name;
        // Names are the key between layout and stage, so two children of one layer with the same
        // name would hide each other here.
        for (const auto& c : group->children()) by_name[c->name] = c.get();
        const bool items = name.find("items") != std::string::npos;
        const bool markers = name == "b_up" || name == "b_centr" || name == "a_front";
        if (markers) {
            // The walker is the one child of "b_centr", the layer that holds its first waypoint;
            // the markers themselves leave no object behind.
            EXPECT_EQ(group->numChildren(), name == "b_centr" ? 1 : 0) << "markers draw nothing (the walker is here)";
            continue;
        }
        for (const json& a : layer["assets"]) {
            const std::string asset_name = a["name"];
            if (items) {
                ASSERT_TRUE(by_name.contains(asset_name)) << asset_name;
                const auto& stone = *by_name[asset_name];
                EXPECT_TRUE(testing::frame_of(stone).starts_with("flo_stone_"));
                // A stone is scaled to a drawn height of 240 whatever its picture: one 480 high
                // would get a scale of 0.5.
                EXPECT_NEAR(stone.height() * stone.yScale, 240.0, 1e-9);
                // Equal signed scales also rule out a flip, which would make just one of them
                // negative.
                EXPECT_DOUBLE_EQ(stone.xScale, stone.yScale) << "the layout's scales and flips are not used";
                EXPECT_DOUBLE_EQ(stone.rotation, a["rotation"].get<double>());
                EXPECT_EQ(stone.x, a["x"].get<double>());
                EXPECT_EQ(stone.anchorX(), 0.5);
                ++stones;
                continue;
            }
            ASSERT_TRUE(by_name.contains(asset_name)) << asset_name;
            const auto& p = *by_name[asset_name];
            // Flips are factors of 1 or -1, so a scale of 0.5 with a flip of -1 is expected as
            // -0.5.
            EXPECT_DOUBLE_EQ(p.xScale, a["xScale"].get<double>() * a["xFlip"].get<double>());
            EXPECT_DOUBLE_EQ(p.yScale, a["yScale"].get<double>() * a["yFlip"].get<double>());
            const std::string frame = testing::frame_of(p);
            if (frame == "romash" || frame == "romash_stebel") {
                // Pivoted at its foot without moving the picture.
                EXPECT_EQ(p.anchorY(), 1.0);
                // The layout gives the centre, while an anchor of 1 puts y at the bottom edge,
                // half the drawn height lower. With a centre at 500, a height of 100 and a scale
                // of 0.8, y becomes 540.
                EXPECT_NEAR(p.y, a["y"].get<double>() + p.height() * p.yScale / 2, 1e-9);
                // The sway may already have begun by now, so the angle is held to its range and
                // not to a value.
                EXPECT_LE(std::fabs(p.rotation), 2.0);
                ++daisies;
            } else {
                EXPECT_EQ(p.anchorX(), 0.5);
                EXPECT_EQ(p.anchorY(), 0.5);
                EXPECT_EQ(p.x, a["x"].get<double>());
                EXPECT_EQ(p.y, a["y"].get<double>());
            }
            ++pictures;
        }
    }
    EXPECT_EQ(stones, 9);
    EXPECT_GT(pictures, 60);
    EXPECT_FALSE(log.contains("not found in sheets")) << "every frame is found, and markers are never looked up";

    // The daisies sway by at most 2 degrees either way.
    const auto daisy_list = shown("romash");
    ASSERT_FALSE(daisy_list.empty());
    // Both extremes start from the upright 0 and are taken over all the daisies together, for 150
    // frames.
    double lo = 0, hi = 0;
    for (int f = 0; f < 150; ++f) {
        runtime->step();
        for (const auto* d : daisy_list) {
            lo = std::min(lo, d->rotation);
            hi = std::max(hi, d->rotation);
        }
    }
    EXPECT_GE(lo, -2.0 - 1e-9);
    EXPECT_LE(hi, 2.0 + 1e-9);
    // With neither side beyond 2 degrees, a span above 3 needs more than 1 degree on both sides. A
    // daisy that leans one way only would fail this.
    EXPECT_GT(hi - lo, 3.0);
    EXPECT_GT(daisies, 0);
}

TEST_F(AntsBuild, AMissingFrameIsLoggedAndLeftOutAndAMarkerIsNeverLookedUp) {
    const ants_row row = *ants_row_of("ants01");
    json layout;
    layout[row.root_key] = layout_of(row);
    // The second layer is a drawn one. Copies of its first asset keep every field the builder may
    // read, so the changed picture and name are the sole difference.
    json& back = layout[row.root_key][1]["assets"];
    json missing = back[0];
    missing["asset"] = "no_such_picture.png";
    missing["name"] = "img_missing";
    json marker = back[0];
    marker["asset"] = "";
    marker["name"] = "img_marker";
    back.push_back(missing);
    back.push_back(marker);
    testing::TempDir resources;
    testing::resources_with(resources.path(), "ants/l01_leveldata.json", layout);
    testing::LogLines log;
    json settings = settings_with_completed({"home01"});
    settings["debug"] = true;  // the lookup's message is a diagnostic print
    boot_with_resources(settings, resources.path());
    enter_level("ants01");
    EXPECT_TRUE(log.contains("ERROR: element no_such_picture not found in sheets!"));
    // The two spaces are meant: an empty picture name would leave exactly this gap in the message.
    EXPECT_FALSE(log.contains("ERROR: element  not found")) << "a marker is not looked up";
    EXPECT_FALSE(is_shown("img_missing"));
    EXPECT_FALSE(is_shown("img_marker"));
    // The untouched neighbour proves that one bad asset does not stop the rest of its layer.
    EXPECT_TRUE(is_shown(back[0]["name"].get<std::string>()));
}

// One broken path: its markers, a part of the message it must log, and whether a walker appears at
// all, which needs a waypoint a1 to start from.
struct BadGraphCase {
    const char* what;
    json markers;  // the assets of the one marker layer
    const char* logged;
    bool walker;
};

// Makes a layout asset with the full set of fields but no picture. The path lives in the user
// properties: "next" leads to a waypoint, and a stone's name leads to the waypoint behind that
// stone. All markers share y 520, so the test paths are level lines.
json marker(const std::string& name, double x, json props) {
    return {{"asset", ""}, {"name", name}, {"width", 20}, {"height", 20}, {"x", x}, {"y", 520}, {"xPoints", json::array()},
            {"yPoints", json::array()}, {"xScale", 1}, {"yScale", 1}, {"xFlip", 1}, {"yFlip", 1}, {"alpha", 1},
            {"anchorX", 0.5}, {"anchorY", 0.5}, {"rotation", 0}, {"userprops", std::move(props)}};
}

TEST_F(AntsBuild, ABrokenPathStopsTheWalkerAndNeverEndsTheLevel) {
    const BadGraphCase cases[] = {
        {"an entry naming no waypoint", json::array({marker("a1", 150, {{"next", "a9"}})}), "which is no waypoint", true},
        {"a stone that is not there", json::array({marker("a1", 150, {{"rock7", "a2"}}), marker("a2", 600, json::object())}),
         "which is not built", true},
        {"stones and a waypoint together",
         json::array({marker("a1", 150, {{"rock7", "a2"}, {"next", "a2"}}), marker("a2", 600, json::object())}),
         "mixes stones and waypoints", true},
        {"no start", json::array({marker("a2", 150, json::object())}), "no waypoint a1", false},
    };
    const ants_row row = *ants_row_of("ants01");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Ends the game of the case before, so that the next boot reads its own resource folder.
        shutdown();
        json layout;
        // Keeps the real ground and adds a single layer of markers. There is no layer of stones,
        // which is why "rock7" can be named on the path but is never built.
        layout[row.root_key] = json::array({layout_of(row)[0], {{"name", "b_centr"}, {"assets", c.markers}, {"userprops", json::object()}}});
        testing::TempDir resources;
        testing::resources_with(resources.path(), "ants/l01_leveldata.json", layout);
        testing::LogLines log;
        boot_with_resources(settings_with_completed({"home01"}), resources.path());
        enter_level("ants01");
        // Long enough for the walk to come to its stop, and for a wrong ending to show itself.
        runtime->wait(5000);
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(is_shown("ants"), c.walker);
        EXPECT_TRUE(is_shown("button_back"));
        EXPECT_FALSE(is_shown("congrat")) << "the level does not end";
        // The player must still be able to leave, so the back button is used and not merely looked
        // for.
        tap("button_back");
        runtime->wait(kFade + 200);
        EXPECT_EQ(scene(), "map");
    }
}

TEST(AntsRows, EachLevelsOwnPoints) {
    struct RowCase {
        const char* id;
        const char* exit;
        const char* layout;
        const char* root;
        size_t sheets;
        const char* stone;
        bool berries, hint;
        int max;
    };
    // Written out in full instead of read from the table under test, so a change to a row has to
    // be made here on purpose too.
    const RowCase cases[] = {
        {"ants01", "ants01_exit", "res.ants.l01_leveldata", "ants01b", 10, "mur_stone_png", false, true, 9},
        {"ants03", "ants03_exit", "res.ants.l03_leveldata", "ants03b", 11, "stone3_png", true, false, 19},
        {"ants04", "ants04_exit", "res.ants.l04_leveldata", "ants04", 11, "stone3_png", true, false, 39},
    };
    for (const auto& c : cases) {
        const auto row = ants_row_of(c.id);
        ASSERT_TRUE(row) << c.id;
        EXPECT_EQ(row->exit_event, c.exit);
        EXPECT_EQ(row->layout, c.layout);
        EXPECT_EQ(row->root_key, c.root);
        ASSERT_EQ(row->sheets.size(), c.sheets);
        EXPECT_EQ(row->sheets[6], "l01_pseudo_atlas1");
        // The rows with eleven sheets have one more right after the seventh; the hand sheet stays
        // last in both kinds, so position 7 differs between them.
        if (c.sheets == 11) {
            EXPECT_EQ(row->sheets[7], "l03_pseudo_atlas1");
        }
        EXPECT_EQ(row->sheets.back(), "zef_hand_atlas");
        EXPECT_EQ(row->stone_asset, c.stone);
        EXPECT_EQ(row->berry_pictures, c.berries);
        EXPECT_EQ(row->hint, c.hint);
        EXPECT_EQ(row->equation_max, c.max);
    }
    // The crab level has a row of its own kind, with skins and a walking speed, so it is checked
    // apart from the three above.
    const auto crab = ants_row_of("ants02");
    ASSERT_TRUE(crab);
    EXPECT_TRUE(crab->crab);
    EXPECT_EQ(crab->sheets.size(), 11u);
    EXPECT_EQ(crab->skins, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(crab->walk_speed, 3);
    // A level that exists but is no ants level gives an empty result, so callers must test it
    // before they use the row.
    EXPECT_FALSE(ants_row_of("lab01"));
}

TEST_F(AntsBuild, TheLoadOfTheLaterLevelsIsDrawnFromTheirOwnPictures) {
    boot_map(settings_with_completed({"ants01"}));
    enter_level("ants03");
    runtime->frames(3);
    ASSERT_TRUE(is_shown("be1"));
    const auto* be1 = shown("be1").front();
    // An anchor of 0 means that x is the left edge of the picture, not its centre.
    EXPECT_EQ(be1->x, -140);
    EXPECT_EQ(be1->y, -95);
    EXPECT_EQ(be1->anchorX(), 0);
    // The ordinary berry would be here if the row's choice of berry pictures were ignored.
    EXPECT_FALSE(is_shown("berry_1"));
}

}  // namespace
}  // namespace zef
