// The skeleton display bridge: one display object per showing slot, placed and tinted by changes
// only, made anew when its attachment or its mark changes; meshes; debug bones.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "skeleton_bridge_fixture.h"

namespace zef::testing {
namespace {

using engine::DisplayObject;
using engine::DisplayObjectPtr;

// The object's four corners in content coordinates, sorted.
std::vector<engine::Point> corners_of(const DisplayObject& object) {
    // The local bounds form an unturned box, so each corner is taken through the object's full
    // content transform; any turn, mirror or group shift then shows in the four points.
    const engine::Bounds b = object.localBounds();
    const engine::Matrix m = object.contentTransform();
    std::vector<engine::Point> out;
    for (auto [x, y] : std::array<std::pair<double, double>, 4>{{{b.xMin, b.yMin}, {b.xMax, b.yMin}, {b.xMin, b.yMax}, {b.xMax, b.yMax}}})
        out.push_back(m.apply(x, y));
    return out;
}

// The region's corners as the runtime computes them, on screen (y down), shifted by the group's place.
std::vector<engine::Point> runtime_corners(const engine::Slot& slot, double gx, double gy) {
    std::vector<float> v;
    // The cast is unchecked, so the slot must hold a region attachment when this is called. The
    // result is a flat list of x, y pairs, which the loop below walks in steps of two.
    static_cast<const engine::RegionAttachment&>(*slot.attachment).computeWorldVertices(0, 0, slot, v);
    std::vector<engine::Point> out;
    // The sign of y is turned before the group's place is added, because the group's place is
    // already in screen units with y down.
    for (size_t i = 0; i < v.size(); i += 2) out.push_back({v[i] + gx, -v[i + 1] + gy});
    return out;
}

// Compares the corners as sets, since the two sources list them in different orders and a mirrored
// scale also changes which local corner lands where. Both lists are taken by value so that sorting
// leaves the caller's points alone.
void expect_same_corners(std::vector<engine::Point> a, std::vector<engine::Point> b, const std::string& what) {
    auto less = [](const engine::Point& p, const engine::Point& q) {
        // Corners on one vertical edge may differ in x by rounding noise alone. With x rounded to
        // hundredths, 105.00001 and 105.00002 both count as 10500 and y decides, so both lists put
        // such a pair in the same order.
        return std::round(p.x * 100) != std::round(q.x * 100) ? p.x < q.x : p.y < q.y;
    };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    // The loop indexes b by a's length, so a difference in size must end the helper here. The
    // return leaves the helper, not the test that called it.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-3) << what << " corner " << i;
        EXPECT_NEAR(a[i].y, b[i].y, 1e-3) << what << " corner " << i;
    }
}

// Counts the calls of the skeleton's own createImage.
struct counted_hook {
    int calls = 0;
    // Call this before the first update, or the objects made by then are not counted. The wrapper
    // keeps a pointer to this counter, so the counter must outlive every later update of the
    // skeleton.
    void install(bridged_skeleton& s) {
        // The hook in place is copied first, so that the wrapper passes on to it and the pictures
        // are still really made.
        auto inner = s.createImage;
        s.createImage = [this, inner](bridged_skeleton& sk, const engine::Attachment& a, const engine::Slot& slot) {
            ++calls;
            return inner(sk, a, slot);
        };
    }
};

// The body slot has two regions to switch between, and starts with the red one. Body comes before
// hat, which tests rely on for the drawing order and for images[0] being the body's entry. The
// offsets on a turned bone make a wrong placement show.
constexpr const char* kTwoSlots = R"(
bone root
bone arm root x=100 y=-50 rotation=30
slot body arm res/sk/red
slot hat arm res/sk/green
region body res/sk/red width=40 height=20 x=10 y=5
region body res/sk/blue width=10 height=50
region hat res/sk/green width=30 height=30 y=40
)";

using SkeletonBridge = SkeletonGameTest;

TEST_F(SkeletonBridge, AttachmentSwitchAndResetMakeOneNewObjectInPlace) {
    auto s = skeleton(kTwoSlots);
    ASSERT_TRUE(s);
    counted_hook hook;
    hook.install(*s);
    s->updateWorldTransform();
    ASSERT_EQ(hook.calls, 2);
    DisplayObjectPtr first = s->image("body");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->props()["attachment"], "res/sk/red");
    EXPECT_EQ(s->group->numChildren(), 2);

    // Nothing changed: nothing is made.
    s->updateWorldTransform();
    EXPECT_EQ(hook.calls, 2);
    EXPECT_EQ(s->image("body"), first);

    ASSERT_TRUE(s->setAttachment("body", "res/sk/blue"));
    s->updateWorldTransform();
    EXPECT_EQ(hook.calls, 3);
    DisplayObjectPtr second = s->image("body");
    ASSERT_TRUE(second);
    // The test still holds the first object, so a new one cannot turn up at the same address and
    // pass for it by chance.
    EXPECT_NE(second, first);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(second->props()["attachment"], "res/sk/blue");
    EXPECT_EQ(s->group->numChildren(), 2);

    // The mark normally equals the name of the slot's attachment. Overwriting it makes the two
    // disagree while the slot itself stays the same, and that alone must lead to a new object.
    second->props()["attachment"] = "zzz_reset";
    s->updateWorldTransform();
    EXPECT_EQ(hook.calls, 4);
    DisplayObjectPtr third = s->image("body");
    ASSERT_TRUE(third);
    EXPECT_NE(third, second);
    EXPECT_EQ(second->parent(), nullptr);
    EXPECT_EQ(third->parent(), s->group.get());
    // Both objects show the blue region on an unmoved bone, so the replacement must land exactly
    // where the old one stood. The first object would not do for this comparison, as the red
    // region has its own offset.
    EXPECT_DOUBLE_EQ(third->x, second->x);
    EXPECT_DOUBLE_EQ(third->y, second->y);
    EXPECT_DOUBLE_EQ(third->xScale, second->xScale);
    EXPECT_DOUBLE_EQ(third->rotation, second->rotation);
    EXPECT_EQ(s->group->numChildren(), 2);
    // The new object carries the proper name as its mark again, so the reset is used up and does
    // not cause a new picture at each update.
    s->updateWorldTransform();
    EXPECT_EQ(hook.calls, 4);

    // The slot emptied: its object goes.
    ASSERT_TRUE(s->setAttachment("body", ""));
    s->updateWorldTransform();
    EXPECT_EQ(s->image("body"), nullptr);
    EXPECT_EQ(third->parent(), nullptr);
    EXPECT_EQ(s->group->numChildren(), 1);
}

TEST_F(SkeletonBridge, LaterUpdatesApplyChangesOnlySoCallerAdjustmentsStay) {
    auto s = skeleton(kTwoSlots);
    ASSERT_TRUE(s);
    s->updateWorldTransform();
    DisplayObjectPtr hat = s->image("hat");
    ASSERT_TRUE(hat);
    // Only x and the rotation need a stored start value. The scale starts at 1, so the factor 3
    // below leaves exactly 3.
    const double x0 = hat->x, r0 = hat->rotation;
    hat->x += 7;
    hat->xScale *= 3;
    hat->rotation += 5;
    hat->setAlpha(0.25);
    // The bones have not moved since the last update, so there is no change to apply. An update
    // that wrote absolute values would wipe out the four adjustments here.
    s->updateWorldTransform();
    EXPECT_DOUBLE_EQ(hat->x, x0 + 7);
    EXPECT_DOUBLE_EQ(hat->xScale, 3);
    EXPECT_DOUBLE_EQ(hat->rotation, r0 + 5);
    EXPECT_DOUBLE_EQ(hat->alpha(), 0.25);

    engine::Bone* arm = s->findBone("arm");
    arm->x += 10;
    arm->y += 4;  // up in the runtime, so 4 units up on screen
    arm->scaleX = 2;
    arm->rotation += 20;
    s->updateWorldTransform();
    // The bone's scale went from 1 to 2, and that ratio multiplies what the object has: 3 * 2 = 6.
    // Writing the computed scale would give 2.
    EXPECT_DOUBLE_EQ(hat->xScale, 6);
    // A turn of +20 in the runtime, where y points up, is -20 on screen. It is added to the
    // object's present rotation, so the caller's 5 stays in the sum.
    EXPECT_NEAR(hat->rotation, r0 + 5 - 20, 1e-9);
    // The new place is the computed one plus the caller's 7.
    const engine::Bone& bone = *s->findBone("arm");
    const auto& region = static_cast<const engine::RegionAttachment&>(*s->findSlot("hat")->attachment);
    // The region's own offset goes through the bone's world matrix, so the doubled scale and the
    // new turn move the hat as well as the shift of the bone. The caller changed x alone, so the
    // check of y below has no extra term.
    EXPECT_NEAR(hat->x, bone.worldX + bone.a * region.x + bone.b * region.y + 7, 1e-4);
    EXPECT_NEAR(hat->y, -(bone.worldY + bone.c * region.x + bone.d * region.y), 1e-4);
}

TEST_F(SkeletonBridge, ObjectsMatchTheRuntimeGeometry) {
    struct Case {
        const char* name;
        const char* bone;    // options of the bone "b"
        const char* region;  // options of the region
        double xScale, yScale, rotation;  // expected object values
    };
    // A single flip turns the sense of rotation, so 30 stays 30 instead of becoming -30; two flips
    // cancel that. A region turned by 90 lies with its width along the bone's y axis, so bone
    // scales 2 and 0.5 reach the object swapped, as 0.5 and 2. Angles are not reduced: -270 gives
    // 270, not -90. In the last case the x scale is 1.5 * 0.5 = 0.75, negative through the flip,
    // and the rotation is 20 + 45 = 65.
    const Case cases[] = {
        {"plain", "rotation=30", "", 1, 1, -30},
        {"offset", "rotation=30 x=20 y=10", "x=10 y=-5", 1, 1, -30},
        {"flipped in x", "rotation=30 flipX", "", -1, 1, 30},
        {"flipped in y", "rotation=30 flipY", "", 1, -1, 30},
        {"flipped in both", "rotation=30 flipX flipY", "", -1, -1, -30},
        {"turned 90", "scaleX=2 scaleY=0.5", "rotation=90", 0.5, 2, -90},
        {"turned -270", "scaleX=2 scaleY=0.5", "rotation=-270", 0.5, 2, 270},
        {"turned 180", "scaleX=2 scaleY=0.5", "rotation=180", 2, 0.5, -180},
        {"scaled and turned", "rotation=20 scaleX=1.5 scaleY=1.5 flipX", "rotation=45 scaleX=0.5", -0.75, 1.5, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = skeleton(std::string("bone root x=5\nbone b root ") + c.bone +
                          "\nslot body b res/sk/red\nregion body res/sk/red width=40 height=20 " + c.region + "\n");
        ASSERT_TRUE(s);
        // The group is moved off the origin so that the corner check also covers the group's
        // place; the same 300 and 200 are handed to runtime_corners below.
        s->group->x = 300;
        s->group->y = 200;
        s->updateWorldTransform();
        DisplayObjectPtr body = s->image("body");
        ASSERT_TRUE(body);
        EXPECT_DOUBLE_EQ(body->anchorX(), 0.5);
        EXPECT_NEAR(body->xScale, c.xScale, 1e-5);
        EXPECT_NEAR(body->yScale, c.yScale, 1e-5);
        EXPECT_NEAR(body->rotation, c.rotation, 1e-4);
        // This check does not depend on the table: it compares the drawn corners with the
        // runtime's own vertices, and so also catches a wrong position, for which the table has no
        // column.
        expect_same_corners(corners_of(*body), runtime_corners(*s->findSlot("body"), 300, 200), c.name);
        // Each case puts a new group on the stage, so the finished one is taken off before the
        // next.
        s->group->removeSelf();
    }
}

TEST_F(SkeletonBridge, BlendModesComeFromTheSlotSetup) {
    auto s = skeleton(R"(
bone root
slot a root res/sk/red blend=additive
slot m root res/sk/red blend=multiply
slot s root res/sk/red blend=screen
slot n root res/sk/red
)");
    ASSERT_TRUE(s);
    s->updateWorldTransform();
    EXPECT_EQ(s->image("a")->blendMode, engine::BlendMode::Add);
    EXPECT_EQ(s->image("m")->blendMode, engine::BlendMode::Multiply);
    EXPECT_EQ(s->image("s")->blendMode, engine::BlendMode::Screen);
    // All four slots show the same picture, so the difference can only come from the slot; the one
    // that names no blend mode gets Normal.
    EXPECT_EQ(s->image("n")->blendMode, engine::BlendMode::Normal);
}

TEST_F(SkeletonBridge, AGroupFromAHookIsTintedThroughItsLeaves) {
    auto s = skeleton(R"(
bone root
slot label root word color=ff800080
region label word color=8080ffff
)");
    ASSERT_TRUE(s);
    std::vector<std::shared_ptr<engine::Image>> leaves;
    // The third leaf sits one group deeper than the other two, so tinting just the direct children
    // would miss it. The list is refilled at each call and thus names the leaves of the latest
    // group.
    s->createImage = [&](bridged_skeleton&, const engine::Attachment&, const engine::Slot&) {
        auto group = std::make_shared<engine::Group>();
        auto inner = std::make_shared<engine::Group>();
        leaves = {std::make_shared<engine::Image>((root() / "res/sk/red.png").string(), 40, 20),
                  std::make_shared<engine::Image>((root() / "res/sk/green.png").string(), 30, 30),
                  std::make_shared<engine::Image>((root() / "res/sk/blue.png").string(), 10, 50)};
        group->insert(leaves[0]);
        group->insert(leaves[1]);
        inner->insert(leaves[2]);
        group->insert(inner);
        return group;
    };
    s->r = 0.5f;
    s->a = 0.5f;
    s->updateWorldTransform();
    DisplayObjectPtr label = s->image("label");
    ASSERT_TRUE(label);
    // These are the bytes of the two colours in the description: 80 is 128 of 255, about 0.502.
    // Red then becomes 0.5 * 1 * 0.502, about 0.251. The attachment's alpha is ff, a factor of 1,
    // and is left out below.
    const float slot_r = 1.0f, slot_g = 128 / 255.0f, slot_b = 0.0f, slot_a = 128 / 255.0f;
    const float att_r = 128 / 255.0f, att_g = 128 / 255.0f, att_b = 1.0f;
    for (const auto& leaf : leaves) {
        ASSERT_TRUE(leaf->hasFill());
        EXPECT_FLOAT_EQ(leaf->fill().r, 0.5f * slot_r * att_r);
        EXPECT_FLOAT_EQ(leaf->fill().g, slot_g * att_g);
        EXPECT_FLOAT_EQ(leaf->fill().b, slot_b * att_b);
        EXPECT_FLOAT_EQ(static_cast<float>(leaf->alpha()), 0.5f * slot_a);
    }
    // The alpha went to the leaves, so the group itself must keep 1 or the fade would be applied
    // twice.
    EXPECT_DOUBLE_EQ(label->alpha(), 1.0);

    // A new slot colour reaches every leaf on the next update.
    engine::Slot& slot = *s->findSlot("label");
    slot.g = 1.0f;
    slot.a = 1.0f;
    s->updateWorldTransform();
    for (const auto& leaf : leaves) {
        // With the slot's green at 1 just the attachment's share is left, and with its alpha at 1
        // just the skeleton's 0.5. The new values replace the earlier tint and are not multiplied
        // onto it.
        EXPECT_FLOAT_EQ(leaf->fill().g, att_g);
        EXPECT_FLOAT_EQ(static_cast<float>(leaf->alpha()), 0.5f);
    }
    EXPECT_DOUBLE_EQ(label->alpha(), 1.0);
}

TEST_F(SkeletonBridge, AFailingHookLeavesItsSlotEmptyAndIsAskedAgain) {
    auto s = skeleton(kTwoSlots);
    ASSERT_TRUE(s);
    auto inner = s->createImage;
    bool fail = true;
    int asked = 0;
    // The return type is spelled out because the two returns, nullptr and a pointer to an object,
    // would not deduce to one type.
    s->createImage = [&](bridged_skeleton& sk, const engine::Attachment& a, const engine::Slot& slot) -> DisplayObjectPtr {
        if (a.name() == "res/sk/red") {
            ++asked;
            if (fail) return nullptr;
        }
        return inner(sk, a, slot);
    };
    for (int update = 1; update <= 3; ++update) {
        s->updateWorldTransform();
        // The failure is not remembered as final: each update asks the hook once more and logs
        // once more, so both counts equal the number of the update.
        EXPECT_EQ(count_logged("Error creating image: res/sk/red"), update);
        EXPECT_EQ(asked, update);
        EXPECT_EQ(s->image("body"), nullptr);
        EXPECT_TRUE(s->images[0].failed);
        ASSERT_TRUE(s->image("hat"));
        EXPECT_EQ(s->group->numChildren(), 1);
    }
    fail = false;
    s->updateWorldTransform();
    ASSERT_TRUE(s->image("body"));
    EXPECT_FALSE(s->images[0].failed);
    // The shorter text matches a message for any attachment, so this also shows that the hat never
    // failed and that the successful update logged nothing.
    EXPECT_EQ(count_logged("Error creating image"), 3);
    // The drawing order holds: body below hat.
    EXPECT_EQ(s->group->child(0), s->image("body"));
    EXPECT_EQ(s->group->child(1), s->image("hat"));
}

TEST_F(SkeletonBridge, AMissingPictureFailsWithTheDefaultHook) {
    auto s = skeleton("bone root\nslot body root res/sk/nothing\n");
    ASSERT_TRUE(s);
    s->updateWorldTransform();
    s->updateWorldTransform();
    EXPECT_EQ(count_logged("Error creating image: res/sk/nothing"), 2);
    EXPECT_EQ(s->group->numChildren(), 0);
}

TEST_F(SkeletonBridge, AScaleThroughZeroIsSetDirectly) {
    auto s = skeleton("bone root\nbone b root\nslot body b res/sk/red\n");
    ASSERT_TRUE(s);
    engine::Bone& bone = *s->findBone("b");
    s->updateWorldTransform();
    DisplayObjectPtr body = s->image("body");
    body->yScale *= 3;  // a caller's factor
    struct Step {
        float scaleX, scaleY;
        double xScale, yScale;
    };
    // Each step scales by new over old, which keeps the caller's 3 while y stays at 1. From 0
    // there is no ratio, so the computed value is set: x goes 0 to 1.5, and y goes 0 to 2, not 6,
    // because the caller's factor was lost at zero. The last step is a ratio again: 1.5 * 2 = 3
    // and 2 * 2 = 4.
    const Step steps[] = {{2, 1, 2, 3}, {0, 1, 0, 3}, {1.5f, 0, 1.5, 0}, {1.5f, 2, 1.5, 2}, {3, 4, 3, 4}};
    for (const Step& step : steps) {
        bone.scaleX = step.scaleX;
        bone.scaleY = step.scaleY;
        s->updateWorldTransform();
        EXPECT_DOUBLE_EQ(body->xScale, step.xScale) << step.scaleX << " " << step.scaleY;
        EXPECT_DOUBLE_EQ(body->yScale, step.yScale) << step.scaleX << " " << step.scaleY;
        // A division by an old scale of zero would give infinity or NaN, and later multiplications
        // could not bring the object back from that.
        EXPECT_TRUE(std::isfinite(body->xScale) && std::isfinite(body->yScale));
    }
}

TEST_F(SkeletonBridge, MeshVerticesFollowTheirBones) {
    // The cloth follows one bone, while the sleeve has a vertex for each bone and a third one
    // weighted half to both, which must land midway between the places the two bones give it.
    auto s = skeleton(R"(
bone root
bone upper root x=50 y=0
bone lower upper x=100 rotation=0
slot plain upper cloth
slot skin lower sleeve
mesh plain cloth image=res/sk/green vertices=0,0,40,0,40,40,0,40 uvs=0,1,1,1,1,0,0,0 triangles=0,1,2,0,2,3
skinnedmesh skin sleeve image=res/sk/blue weights=upper,0,0,1;lower,0,0,1;upper,0,20,0.5|lower,0,20,0.5 uvs=0,0,1,0,1,1 triangles=0,1,2
)");
    ASSERT_TRUE(s);
    s->updateWorldTransform();
    std::vector<DisplayObjectPtr> made;
    for (int pose = 0; pose < 3; ++pose) {
        SCOPED_TRACE(pose);
        if (pose > 0) {
            // The changes add up over the poses: in the last one upper stands at 60 degrees, and
            // lower at -100 with x at 140.
            s->findBone("upper")->rotation += 30;
            s->findBone("lower")->rotation -= 50;
            s->findBone("lower")->x += 20;
            s->updateWorldTransform();
        }
        for (const char* name : {"plain", "skin"}) {
            engine::Slot& slot = *s->findSlot(name);
            auto mesh = std::dynamic_pointer_cast<engine::Mesh>(s->image(name));
            ASSERT_TRUE(mesh) << name;
            if (pose == 0) made.push_back(mesh);
            // The entries of made follow the order of the names in the loop, so index 0 is the
            // plain mesh and 1 the skinned one.
            EXPECT_EQ(mesh, made[name == std::string("plain") ? 0 : 1]) << "the same mesh moves";
            std::vector<float> world;
            static_cast<engine::MeshAttachment&>(*slot.attachment).computeWorldVertices(0, 0, slot, world);
            // The runtime gives two numbers per vertex. The sizes must agree before the loop reads
            // world by the mesh's vertex count.
            ASSERT_EQ(mesh->vertexCount() * 2, static_cast<int>(world.size()));
            for (int k = 0; k < mesh->vertexCount(); ++k) {
                EXPECT_NEAR(mesh->vertex(k).x, world[2 * k], 1e-4);
                EXPECT_NEAR(mesh->vertex(k).y, -world[2 * k + 1], 1e-4);
            }
            EXPECT_EQ(mesh->indices(), static_cast<engine::MeshAttachment&>(*slot.attachment).triangles);
            // A mesh is marked with the path of its picture, not with its attachment name, which
            // is cloth or sleeve here.
            EXPECT_EQ(mesh->props()["attachment"], name == std::string("plain") ? "res/sk/green" : "res/sk/blue");
        }
    }
    auto plain = std::dynamic_pointer_cast<engine::Mesh>(s->image("plain"));
    EXPECT_EQ(plain->texturePath(), (root() / "res/sk/green.png").string());
    // The texture coordinates arrive exactly as authored, although the vertices' y is negated for
    // the screen.
    EXPECT_EQ(plain->uvs(), (std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0}));
}

TEST_F(SkeletonBridge, MeshesAreTintedWithoutTheAttachmentColour) {
    auto s = skeleton(R"(
bone root
slot plain root cloth color=ff000080
mesh plain cloth image=res/sk/green vertices=0,0,40,0,40,40 uvs=0,1,1,1,1,0 triangles=0,1,2 color=00ff00ff
)");
    ASSERT_TRUE(s);
    s->b = 0.5f;
    s->updateWorldTransform();
    DisplayObjectPtr mesh = s->image("plain");
    ASSERT_TRUE(mesh);
    // The attachment's green has no red in it, so a full red here proves that its colour is left
    // out. Blue is 0.5 * 0 = 0, from the skeleton and the slot.
    EXPECT_FLOAT_EQ(mesh->fill().r, 1.0f);
    EXPECT_FLOAT_EQ(mesh->fill().g, 0.0f);
    EXPECT_FLOAT_EQ(mesh->fill().b, 0.0f);
    EXPECT_NEAR(mesh->alpha(), 128 / 255.0, 1e-6);
}

TEST_F(SkeletonBridge, DrawOrderChangesRestackTheGroup) {
    auto s = skeleton(kTwoSlots);
    ASSERT_TRUE(s);
    auto other = std::make_shared<engine::Group>();
    s->group->insert(other);  // a caller's own child ends below the slot objects
    s->updateWorldTransform();
    EXPECT_EQ(s->group->child(0), other);
    EXPECT_EQ(s->group->child(1), s->image("body"));
    EXPECT_EQ(s->group->child(2), s->image("hat"));
    auto order = s->drawOrder();
    // The swap reaches the skeleton's own drawing order through what drawOrder() returned; no slot
    // or attachment changes, so the restacking follows from the order alone.
    std::swap(order[0], order[1]);
    s->updateWorldTransform();
    EXPECT_EQ(s->group->child(1), s->image("hat"));
    EXPECT_EQ(s->group->child(2), s->image("body"));
}

TEST_F(SkeletonBridge, DebugBonesAreDrawnAboveTheSlots) {
    auto s = skeleton(R"(
bone root
bone arm root x=100 y=-50 rotation=30 length=80
bone hand arm x=80 length=20 flipX
slot body arm res/sk/red
slot hat hand res/sk/green
)");
    ASSERT_TRUE(s);
    s->debug = true;
    s->updateWorldTransform();
    const auto bones = s->bones();
    // Two slot objects plus a line and a dot for each of the three bones make 8 children.
    ASSERT_EQ(s->group->numChildren(), 2 + 2 * static_cast<int>(bones.size()));
    EXPECT_EQ(s->group->child(0), s->image("body"));
    EXPECT_EQ(s->group->child(1), s->image("hat"));
    std::vector<DisplayObject*> first;
    for (size_t i = 0; i < bones.size(); ++i) {
        const engine::Bone& bone = bones[i];
        // After the two slot objects the children alternate, so bone 1 has its line at 4 and its
        // dot at 5.
        auto line = std::dynamic_pointer_cast<engine::Line>(s->group->child(2 + 2 * static_cast<int>(i)));
        auto dot = std::dynamic_pointer_cast<engine::Circle>(s->group->child(3 + 2 * static_cast<int>(i)));
        ASSERT_TRUE(line && dot) << bone.data().name;
        first.push_back(line.get());
        first.push_back(dot.get());
        EXPECT_EQ(line->strokeColor, (engine::Color{1, 0, 0, 1}));
        EXPECT_DOUBLE_EQ(line->points()[1].x, bone.data().length);
        EXPECT_NEAR(line->x, bone.worldX, 1e-4);
        EXPECT_NEAR(line->y, -bone.worldY, 1e-4);
        // The hand is flipped in x, so its line is mirrored and its rotation keeps the runtime's
        // sign, by the same rule as for the slot objects.
        const double f = bone.worldFlipX ? -1 : 1;
        EXPECT_DOUBLE_EQ(line->xScale, f);
        EXPECT_NEAR(line->rotation, -bone.worldRotation * f, 1e-4);
        EXPECT_EQ(dot->fill(), (engine::Color{0, 1, 0, 1}));
        EXPECT_DOUBLE_EQ(dot->radius(), 3);
        EXPECT_NEAR(dot->x, bone.worldX, 1e-4);
        EXPECT_NEAR(dot->y, -bone.worldY, 1e-4);
    }
    // Made once per bone; still above a slot object made later.
    s->findSlot("body")->attachment = nullptr;
    s->updateWorldTransform();
    // The update before this one took the body's object away, so this one is made after the debug
    // objects and must still be put beneath them.
    ASSERT_TRUE(s->setAttachment("body", "res/sk/red"));
    s->updateWorldTransform();
    EXPECT_EQ(s->group->child(1), s->image("hat"));
    // The list holds line and dot in turn for each bone, the same order as the group's children
    // from index 2, so identical pointers show that nothing was made twice or moved.
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(s->group->child(2 + static_cast<int>(i)).get(), first[i]);
}

TEST_F(SkeletonBridge, FileServicesReadAndDecode) {
    write_text(root() / "res/sk/text.json", R"({"a": 1})");
    EXPECT_EQ(bridge().readFile("res/sk/text.json"), std::optional<std::string>(R"({"a": 1})"));
    // The second argument names the folder to start from in place of the resource folder.
    EXPECT_EQ(bridge().readFile("text.json", root() / "res/sk"), std::optional<std::string>(R"({"a": 1})"));
    EXPECT_FALSE(bridge().readFile("res/sk/none.json"));
    EXPECT_EQ(bridge().decodeJson(R"({"a": 1})"), std::optional<nlohmann::json>(nlohmann::json{{"a", 1}}));
    // Malformed text comes back as an empty result and not as an exception.
    EXPECT_FALSE(bridge().decodeJson("{broken"));
    EXPECT_EQ(bridge().readSkeletonData("res/sk/none.json"), nullptr);
    EXPECT_EQ(count_logged("skeleton export res/sk/none.json cannot be read"), 1);
    // This file can be read but not decoded, which is a separate failure with its own message;
    // either way the caller gets null.
    write_text(root() / "res/sk/bad.json", "{broken");
    EXPECT_EQ(bridge().readSkeletonData("res/sk/bad.json"), nullptr);
    EXPECT_EQ(count_logged("skeleton export res/sk/bad.json is not JSON"), 1);
}

}  // namespace
}  // namespace zef::testing
