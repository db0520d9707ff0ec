// The generic layout builder and the frame-name rule of layout items.
#include "tests/frame/imghelper_fixture.h"

namespace zef::testing {
namespace {

using nlohmann::json;

// The dot acts as a wildcard, and matches are taken from left to right. In "apng.png" first "apng"
// and then ".png" goes, leaving nothing. A bare "png" has no character in front of it and stays
// whole.
TEST(LayoutFrameName, DropsEveryCharacterFollowedByPng) {
    const std::pair<const char*, const char*> cases[] = {
        {"road.png", "road"}, {"sandroad_png", "sandroad"}, {"road", "road"},   {"png", "png"},
        {"apng.png", ""},     {"a.pngb.png", "ab"},          {"", ""},           {"0.png", "0"},
        {"ulitka_mouth_1.1.png", "ulitka_mouth_1.1"},
    };
    for (const auto& [asset, frame] : cases) EXPECT_EQ(layout_frame_name(asset), frame) << asset;
}

// Builds a layout item with plain defaults. Rotation and alpha are left out on purpose of the
// defaults, so an item has them only when extra supplies them. A key in extra replaces the whole
// default value, userprops included.
json item(const std::string& asset, const std::string& name, double x, double y, json extra = json::object()) {
    json a{{"asset", asset}, {"name", name},   {"x", x},          {"y", y},          {"width", 20},
           {"height", 20},   {"xScale", 1},    {"yScale", 1},     {"xFlip", 1},      {"yFlip", 1},
           {"anchorX", 0},   {"anchorY", 0},   {"xPoints", json::array()}, {"yPoints", json::array()},
           {"userprops", json::object()}};
    for (auto& [k, v] : extra.items()) a[k] = v;
    return a;
}

class LayoutTest : public ImgHelperTest {
protected:
    // Only the parts sheet is loaded, so "nothing.png" has no frame to find. The three layers mix
    // ordinary pictures, an item with an empty asset, and a layer without userprops, and the tests
    // below pick them out by position.
    void SetUp() override {
        ImgHelperTest::SetUp();
        list_ = sheets({"parts"});
        // Written to a file and read back as the scenes read their exports.
        write_json(root() / "res/test/shop.json",
                   {{"shop",
                     {{{"name", "back"},
                       {"userprops", {{"speed", "2"}}},
                       {"assets",
                        {item("road.png", "img_1", -40, 100),
                         item("road_png", "flipped", 300, 100,
                              {{"xFlip", -1}, {"xScale", 0.5}, {"anchorX", 0.5}, {"anchorY", 0.5}, {"rotation", 30},
                               {"alpha", 0.25}}),
                         item("nothing.png", "lost", 0, 0)}}},
                      {{"name", "middle"}, {"userprops", json::object()}, {"assets", {item("red.png", "img_1", 0, 0)}}},
                      {{"name", "front"},
                       {"assets",
                        {item("green.png", "end_level", 500, 300, {{"userprops", {{"level", "ants01"}}}}),
                         item("", "hit_zone", 600, 300, {{"width", 50}, {"height", 40}, {"anchorX", 0.5}}),
                         [] {
                             json a = item("red.png", "kept", 700, 300);
                             a.erase("rotation");
                             a.erase("alpha");
                             return a;
                         }()}}}}}});
        const auto data = ih().getJsonLevelData("res/test/shop.json");
        // The result may be empty, so it is checked before it is dereferenced. layers_ is a copy
        // and outlives the decoded file.
        ASSERT_TRUE(data);
        layers_ = (*data)["shop"];
        parent_ = rt().display().newGroup();
    }

    sheet_list list_;
    json layers_;
    engine::GroupPtr parent_;
};

TEST_F(LayoutTest, LayersAreBuiltInOrderAndSkippedByName) {
    struct Case {
        std::vector<std::string> skip;
        std::vector<std::string> built;
    };
    for (const Case& c : {Case{{}, {"back", "middle", "front"}}, Case{{"middle"}, {"back", "front"}},
                          Case{{"back", "front", "other"}, {"middle"}}}) {
        // The rounds share one parent, so the layers of the previous round must go before the
        // children are counted.
        parent_->removeAll();
        const layout_result r = ih().createLevel(*parent_, list_, layers_, {.skip_layers = c.skip});
        EXPECT_EQ(r.group, parent_);
        EXPECT_EQ(r.z_order, c.built);
        // The count is asserted first because the loop indexes the children by position. A skip
        // name that matches no layer, such as "other", has no effect.
        ASSERT_EQ(parent_->numChildren(), static_cast<int>(c.built.size()));
        for (size_t i = 0; i < c.built.size(); ++i) {
            EXPECT_EQ(parent_->child(static_cast<int>(i))->name, c.built[i]);  // the first at the bottom
            EXPECT_EQ(r.layers.at(c.built[i]), parent_->child(static_cast<int>(i)));
        }
        // This layout yields none of the special objects, so those lists of the result stay empty.
        EXPECT_TRUE(r.boxrects.empty() && r.platforms.empty() && r.trees.empty());
    }
}

TEST_F(LayoutTest, PicturesTakeTheItemsPlaceScaleFlipAndFields) {
    const layout_result r = ih().createLevel(*parent_, list_, layers_);
    const auto& back = *r.layers.at("back");
    ASSERT_EQ(back.numChildren(), 2);  // the item no sheet holds is passed over
    EXPECT_TRUE(logged("ERROR: element nothing not found in sheets!"));

    // Both spellings, "road.png" and "road_png", reduce to the frame "road". The original asset
    // text is not what frame_name holds.
    const auto& road = *back.child(0);
    const auto& flipped = *back.child(1);
    EXPECT_EQ(road.propsIfAny()->value("frame_name", ""), "road");
    EXPECT_EQ(flipped.propsIfAny()->value("frame_name", ""), "road");
    EXPECT_EQ(road.name, "img_1");
    EXPECT_EQ(road.x, -40);
    EXPECT_EQ(road.rotation, 0);
    EXPECT_EQ(flipped.name, "flipped");
    EXPECT_EQ(flipped.propsIfAny()->value("layer_name", ""), "back");
    // The scale is multiplied by the flip: 0.5 * -1 = -0.5. The other axis has 1 * 1.
    EXPECT_DOUBLE_EQ(flipped.xScale, -0.5);
    EXPECT_DOUBLE_EQ(flipped.yScale, 1);
    EXPECT_EQ(flipped.anchorX(), 0.5);
    EXPECT_EQ(flipped.rotation, 30);
    EXPECT_DOUBLE_EQ(flipped.alpha(), 0.25);
    // The picture keeps its frame's size of 30 x 10; the item's width and height of 20 are not
    // used. Scaled to 15 x 10 and turned by 30 degrees it covers 15 * cos 30 + 10 * sin 30, about
    // 17.99.
    EXPECT_NEAR(flipped.contentWidth(), 30 * 0.5 * std::cos(M_PI / 6) + 10 * std::sin(M_PI / 6), 1e-9);

    // Missing rotation and alpha: unrotated and opaque.
    const auto& kept = *r.layers.at("front")->child(1);
    EXPECT_EQ(kept.name, "kept");
    EXPECT_EQ(kept.rotation, 0);
    EXPECT_EQ(kept.alpha(), 1);
}

// Both ends begin at 0 and only move outwards. "front" has pictures from 500 to 720 but still
// reports a minimum of 0, while the road at -40 pulls the minimum of "back" below it.
TEST_F(LayoutTest, LayerExtentsStartAtZero) {
    const layout_result r = ih().createLevel(*parent_, list_, layers_);
    const auto extent = [&](const std::string& layer) {
        const json& p = *r.layers.at(layer)->propsIfAny();
        return std::pair<double, double>{p["min_x"].get<double>(), p["max_x"].get<double>()};
    };
    // "back": the road from -40 to -10, the flipped road centred on 300.
    const auto [back_min, back_max] = extent("back");
    EXPECT_DOUBLE_EQ(back_min, -40);
    EXPECT_GT(back_max, 300);
    // The right end follows the rotated bounds: about 300 + 17.99 / 2 = 309, not the unrotated
    // 307.5.
    EXPECT_DOUBLE_EQ(back_max, r.layers.at("back")->child(1)->contentBounds().xMax);
    EXPECT_EQ(extent("middle"), (std::pair<double, double>{0, 20}));
    EXPECT_EQ(extent("front"), (std::pair<double, double>{0, 720}));
}

TEST_F(LayoutTest, UserPropertiesAreCopies) {
    const layout_result r = ih().createLevel(*parent_, list_, layers_);
    auto& back = *r.layers.at("back");
    EXPECT_EQ(back.props()["uprops"], (json{{"speed", "2"}}));
    // A layer without userprops gets an empty object instead of null, so readers can look up keys
    // without a check.
    EXPECT_EQ(r.layers.at("front")->props()["uprops"], json::object());  // a layer without them
    auto& end = *r.layers.at("front")->child(0);
    EXPECT_EQ(end.name, "end_level");
    EXPECT_EQ(end.props()["uprops"], (json{{"level", "ants01"}}));

    // Writes through the built objects must not reach the layout data, or a second build from the
    // same layers would start from changed values.
    end.props()["uprops"]["level"] = "changed";
    back.props()["uprops"]["speed"] = "9";
    EXPECT_EQ(layers_[2]["assets"][0]["userprops"]["level"], "ants01");
    EXPECT_EQ(layers_[0]["userprops"]["speed"], "2");
}

// create_asset runs for an item before its picture is looked up, so it also sees "lost" and the
// item with no asset. Returning true takes the item over: no picture is built and
// after_create_asset is not called. "lost" is missing from the second list because no frame was
// found for it.
TEST_F(LayoutTest, HooksTakeItemsAndSeeEveryPicture) {
    struct Case {
        bool debug_boxes;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.debug_boxes);
        parent_->removeAll();
        // The setting is written in both rounds, false as well as true, because the layout builder
        // reads it from the shared game settings.
        gb().GD->settings["debug_boxes"] = c.debug_boxes;
        std::vector<std::string> seen, after;
        const layout_result r = ih().createLevel(
            *parent_, list_, layers_,
            {.create_asset =
                 [&](const json& it, engine::Group& layer) {
                     seen.push_back(it["name"].get<std::string>());
                     return it["name"] == "hit_zone" || it["name"] == "flipped";
                 },
             .after_create_asset =
                 [&](const std::shared_ptr<engine::Image>& picture, const json& it, engine::Group& layer) {
                     // By the time of this hook the picture is already in its layer and carries
                     // the item's name, so a hook may rely on both.
                     EXPECT_EQ(picture->parent(), &layer);
                     EXPECT_EQ(picture->name, it["name"]);
                     after.push_back(picture->name);
                 }});
        EXPECT_EQ(seen, (std::vector<std::string>{"img_1", "flipped", "lost", "img_1", "end_level", "hit_zone", "kept"}));
        EXPECT_EQ(after, (std::vector<std::string>{"img_1", "img_1", "end_level", "kept"}));
        const auto& front = *r.layers.at("front");
        const auto& back = *r.layers.at("back");
        const int boxes = c.debug_boxes ? 1 : 0;
        // Without outlines only "end_level" and "kept" remain here. With them, "front" and "back",
        // the two layers with a taken item, gain one child each.
        ASSERT_EQ(front.numChildren(), 2 + boxes);
        ASSERT_EQ(back.numChildren(), 1 + boxes);
        if (c.debug_boxes) {
            // The outline takes the item's place in the drawing order, between "end_level" and
            // "kept". The cast checks nothing at run time, so the kind is asserted before any Rect
            // member is read.
            const auto& outline = static_cast<const engine::Rect&>(*front.child(1));
            ASSERT_EQ(outline.kind(), engine::DisplayObject::Kind::Rect);
            EXPECT_EQ(outline.x, 600);
            EXPECT_EQ(outline.width(), 50);
            EXPECT_EQ(outline.height(), 40);
            // With anchor 0.5 the outline keeps x = 600 and spans 575 to 625, where the item
            // itself lies. The fill has alpha 0, so only the red stroke shows.
            EXPECT_EQ(outline.anchorX(), 0.5);
            EXPECT_EQ(outline.strokeWidth, 2);
            EXPECT_EQ(outline.strokeColor, (engine::Color{1, 0, 0, 1}));
            EXPECT_EQ(outline.fill().a, 0);
        }
    }
}

TEST_F(LayoutTest, LayersThatAreNotAListBuildNothing) {
    // A default json value is null. The builder logs the problem and returns an empty result
    // instead of throwing, and the parent stays untouched.
    const layout_result r = ih().createLevel(*parent_, list_, json());
    EXPECT_TRUE(r.z_order.empty());
    EXPECT_EQ(parent_->numChildren(), 0);
    EXPECT_TRUE(logged("createLevel"));
}

}  // namespace
}  // namespace zef::testing
