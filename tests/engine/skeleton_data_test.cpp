// Reading exports: defaults, values, broken exports; skins and attachment lookup.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "skeleton_fixture.h"

namespace {

using engine::Skeleton;
using engine::SkeletonData;
using nlohmann::json;
using skeleton_test::authored;

// The JSON is written by hand, not authored, so each missing field has to be filled in by the
// reader. The root bone gives only its name and shows the defaults; arm sets most fields and shows
// that values get through.
TEST(SkeletonData, ReadsValuesAndDefaults) {
    json export_json = json::parse(R"({
      "skeleton": {},
      "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 12, "x": 1, "y": 2, "rotation": 30,
                 "scaleX": 2, "scaleY": 3, "flipX": true, "inheritScale": false}],
      "slots": [{"name": "a", "bone": "arm", "color": "FF000080", "attachment": "pic", "blend": "additive"},
                {"name": "b", "bone": "root"}, {"name": "c", "bone": "root", "blend": "multiply"},
                {"name": "d", "bone": "root", "blend": "screen"}],
      "skins": {"default": {"a": {"pic": {"name": "picture", "x": 3, "y": 4, "scaleX": 0.5, "rotation": 45,
                                          "width": 64, "height": 32, "color": "00FF00FF"},
                                  "shape": {"type": "mesh", "path": "shape_pic", "uvs": [0, 0, 1, 0, 0, 1],
                                            "triangles": [0, 1, 2], "vertices": [0, 0, 8, 0, 0, 8], "hull": 3}}}},
      "events": {"hit": {"int": 3, "float": 0.5, "string": "bang"}},
      "animations": {"go": {"events": [{"time": 0.5, "name": "hit", "int": 7}, {"time": 0.25, "name": "hit"}]}}
    })");
    std::string error;
    auto data = SkeletonData::read_json(export_json, &error);
    ASSERT_TRUE(data) << error;

    const engine::BoneData& root = data->bones()[0];
    // A bone's parent is an index into bones(), and -1 marks a bone without one. For arm the name
    // "root" has become 0.
    EXPECT_EQ(root.parent, -1);
    EXPECT_FLOAT_EQ(root.scaleX, 1);
    EXPECT_TRUE(root.inheritRotation);
    const engine::BoneData& arm = data->bones()[1];
    EXPECT_EQ(arm.parent, 0);
    EXPECT_FLOAT_EQ(arm.length, 12);
    EXPECT_FLOAT_EQ(arm.rotation, 30);
    EXPECT_FLOAT_EQ(arm.scaleY, 3);
    EXPECT_TRUE(arm.flipX);
    EXPECT_FALSE(arm.flipY);
    EXPECT_FALSE(arm.inheritScale);

    const engine::SlotData& a = data->slots()[0];
    EXPECT_FLOAT_EQ(a.r, 1);
    EXPECT_FLOAT_EQ(a.g, 0);
    // The last two digits are alpha: hex 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(a.a, 128 / 255.0, 1e-6);
    EXPECT_EQ(a.blendMode, engine::SlotBlendMode::Additive);
    EXPECT_EQ(data->slots()[1].blendMode, engine::SlotBlendMode::Normal);
    EXPECT_FLOAT_EQ(data->slots()[1].a, 1);
    EXPECT_EQ(data->slots()[2].blendMode, engine::SlotBlendMode::Multiply);
    EXPECT_EQ(data->slots()[3].blendMode, engine::SlotBlendMode::Screen);

    Skeleton skeleton(data);
    // The constructor already puts the setup attachments into the slots, so no setToSetupPose is
    // needed here. The cast gives null for an empty slot and for another kind of attachment, so
    // the ASSERT covers both.
    auto* pic = dynamic_cast<engine::RegionAttachment*>(skeleton.findSlot("a")->attachment);
    ASSERT_TRUE(pic);
    // The key is the entry's name within the skin, used for lookup; the name is the picture it
    // shows, here set apart by the "name" field.
    EXPECT_EQ(pic->key(), "pic");
    EXPECT_EQ(pic->name(), "picture");
    EXPECT_FLOAT_EQ(pic->x, 3);
    EXPECT_FLOAT_EQ(pic->scaleX, 0.5);
    EXPECT_FLOAT_EQ(pic->scaleY, 1);
    EXPECT_FLOAT_EQ(pic->rotation, 45);
    EXPECT_FLOAT_EQ(pic->width, 64);
    EXPECT_FLOAT_EQ(pic->r, 0);
    EXPECT_FLOAT_EQ(pic->g, 1);
    EXPECT_EQ(skeleton.findSlot("b")->attachment, nullptr);

    // This mesh is no slot's setup attachment, so it is reached by slot name and key. No skin was
    // set, so the lookup goes to the default skin.
    auto* shape = dynamic_cast<engine::MeshAttachment*>(skeleton.getAttachment("a", "shape"));
    ASSERT_TRUE(shape);
    // A mesh takes its picture name from "path", where the region above used "name".
    EXPECT_EQ(shape->name(), "shape_pic");
    EXPECT_EQ(shape->triangles, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(shape->uvs, (std::vector<float>{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(shape->hullLength, 3);

    const engine::Animation* go = data->findAnimation("go");
    ASSERT_TRUE(go);
    // The animation has nothing but events, so its length is the time of the latest one, 0.5,
    // although that one comes first in the JSON.
    EXPECT_FLOAT_EQ(go->duration(), 0.5);
    ASSERT_EQ(go->events().size(), 2u);  // sorted by time; the key's values override the defaults
    EXPECT_FLOAT_EQ(go->events()[0].time, 0.25);
    // The key at 0.25 sets no int and takes 3 from the event's definition. The key at 0.5 says 7,
    // but still takes 0.5 and "bang" from there.
    EXPECT_EQ(go->events()[0].intValue, 3);
    EXPECT_EQ(go->events()[1].intValue, 7);
    EXPECT_FLOAT_EQ(go->events()[1].floatValue, 0.5);
    EXPECT_EQ(go->events()[1].stringValue, "bang");
    EXPECT_EQ(go->events()[1].data().name, "hit");
}

// Every case is well-formed JSON, so the parse succeeds and it is the reader that must turn the
// content down, with a null result and a message.
TEST(SkeletonData, BrokenExportsGiveAClearError) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Some limits are easy to miss. The mesh has two uv pairs, so triangle index 5 is out of
    // range. The skinned mesh also has two, but its five numbers (one bone, index 0, x, y, weight)
    // describe only one vertex. The draw order has a single slot at position 0, and an offset of 3
    // would move it past the end.
    const Case cases[] = {
        {R"([1, 2])", "not a JSON object"},
        {R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b"}]})", "parent \"b\" is not an earlier bone"},
        {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "defined twice"},
        {R"({"bones": [{"name": "a", "x": "far"}]})", "\"x\" is not a number"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "b"}]})", "unknown bone \"b\""},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "color": "FFF"}]})", "RRGGBBAA"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "blend": "glow"}]})", "blend mode \"glow\""},
        {R"({"bones": [{"name": "a"}], "skins": {"default": {"s": {}}}})", "unknown slot \"s\""},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"m": {"type": "mesh", "uvs": [0, 0, 1, 1], "vertices": [0, 0, 1, 1], "triangles": [0, 1, 5]}}}}})",
         "attachment \"m\": triangle index"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "skins": {"default": {"s": {"m": {"type": "skinnedmesh", "uvs": [0, 0, 1, 1], "vertices": [1, 0, 0, 0, 1], "triangles": []}}}}})",
         "\"vertices\" ends early"},
        {R"({"bones": [{"name": "a"}], "animations": {"go": {"bones": {"b": {"rotate": []}}}}})", "animation \"go\": unknown bone \"b\""},
        {R"({"bones": [{"name": "a"}], "animations": {"go": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0}]}}}}})", "time order"},
        {R"({"bones": [{"name": "a"}], "animations": {"go": {"bones": {"a": {"rotate": [{"time": 0, "curve": "wobbly"}]}}}}})", "curve"},
        {R"({"bones": [{"name": "a"}], "animations": {"go": {"events": [{"time": 0, "name": "boom"}]}}})", "unknown event \"boom\""},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "animations": {"go": {"drawOrder": [{"time": 0, "offsets": [{"slot": "s", "offset": 3}]}]}}})", "leaves the list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        // The returned pointer must be null; the error string is made anew for each case, so the
        // message checked next belongs to this export.
        EXPECT_FALSE(SkeletonData::read_json(json::parse(c.json), &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// The body key exists in all three skins (default, red and blue), the hat key only in red. The hat
// slot names no setup attachment. The tests below rely on these gaps.
constexpr const char* kSkins = R"(
bone root
slot body root body
slot hat root
region body body width=40 height=30
skin red body body=body_red
skin red hat hat=hat_red
skin blue body body=body_blue
)";

// A lookup tries the active skin first and then the default one. An unknown slot or key gives
// null, not an error.
TEST(SkeletonSkins, LookupFallsBackToTheDefaultSkin) {
    auto data = authored(kSkins);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    // No skin is active at the start, although lookups already find what the default skin holds.
    EXPECT_EQ(skeleton.skin(), nullptr);
    EXPECT_EQ(skeleton.getAttachment("body", "body")->name(), "body");
    EXPECT_EQ(skeleton.getAttachment("hat", "hat"), nullptr);
    ASSERT_TRUE(skeleton.setSkin("red"));
    EXPECT_EQ(skeleton.getAttachment("hat", "hat")->name(), "hat_red");
    // Both red and default have this key, and the active skin wins.
    EXPECT_EQ(skeleton.getAttachment("body", "body")->name(), "body_red");
    EXPECT_EQ(skeleton.getAttachment("body", "missing"), nullptr);
    EXPECT_EQ(skeleton.getAttachment("nobody", "body"), nullptr);
}

// Follows the body and hat slots from no skin to red to blue, and then back to the setup pose.
TEST(SkeletonSkins, SetSkinSwapsAttachmentsOfTheSameKey) {
    auto data = authored(kSkins);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    ASSERT_TRUE(skeleton.setSkin("red"));
    // Without an old skin the setup attachments come from the new one; an empty slot stays empty.
    EXPECT_EQ(skeleton.findSlot("body")->attachment->name(), "body_red");
    EXPECT_EQ(skeleton.findSlot("hat")->attachment, nullptr);
    // The hat slot is empty in the setup pose, so it is filled by hand to give the next switch
    // something it could swap.
    ASSERT_TRUE(skeleton.setAttachment("hat", "hat"));
    // The body slot shows red's picture under the key body; blue has that key too, so its picture
    // takes the place.
    ASSERT_TRUE(skeleton.setSkin("blue"));
    EXPECT_EQ(skeleton.skin()->name(), "blue");
    EXPECT_EQ(skeleton.findSlot("body")->attachment->name(), "body_blue");
    EXPECT_EQ(skeleton.findSlot("hat")->attachment->name(), "hat_red");  // blue has no hat: kept
    // An unknown skin is refused and the active one stays.
    EXPECT_FALSE(skeleton.setSkin("green"));
    EXPECT_EQ(skeleton.skin()->name(), "blue");
    // The setup pose is looked up through the active skin, so body stays blue. The hat slot has no
    // setup attachment and loses the red hat that the switch had kept.
    skeleton.setToSetupPose();
    EXPECT_EQ(skeleton.findSlot("body")->attachment->name(), "body_blue");
    EXPECT_EQ(skeleton.findSlot("hat")->attachment, nullptr);
}

// The result tells whether the request could be met, not whether the slot now shows something.
TEST(SkeletonSkins, SetAttachmentByKey) {
    auto data = authored(kSkins);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    EXPECT_FALSE(skeleton.setAttachment("hat", "hat"));  // only the red skin has it
    // The key exists, but there is no slot called cape.
    EXPECT_FALSE(skeleton.setAttachment("cape", "body"));
    // An empty key clears the slot and counts as success.
    EXPECT_TRUE(skeleton.setAttachment("body", ""));
    EXPECT_EQ(skeleton.findSlot("body")->attachment, nullptr);
    EXPECT_TRUE(skeleton.setAttachment("body", "body"));
    EXPECT_EQ(skeleton.findSlot("body")->attachment->name(), "body");
}

}  // namespace

namespace {

// Null data must be usable all the way from construction through update, apply and the world
// transform, with the problem only logged.
TEST(SkeletonData, MissingDataGivesAnEmptySkeletonNotACrash) {
    std::vector<std::string> logged;
    // The old sink is kept and put back below, because this one writes into a local vector that
    // ends with the test.
    auto previous = engine::set_log_sink([&](std::string_view line) { logged.emplace_back(line); });
    engine::Skeleton skeleton(nullptr);
    engine::AnimationState state(std::make_shared<engine::AnimationStateData>(nullptr));
    EXPECT_FALSE(state.setAnimation(0, "animation", true));
    state.update(1);
    state.apply(skeleton);
    skeleton.updateWorldTransform();
    engine::set_log_sink(previous);
    EXPECT_TRUE(skeleton.bones().empty());
    EXPECT_EQ(skeleton.findSlot("s"), nullptr);
    // The old sink is back by now, so anything logged here is not part of the three lines counted
    // below.
    EXPECT_FALSE(skeleton.setSkin("default"));
    EXPECT_EQ(logged.size(), 3u);
}

}  // namespace
