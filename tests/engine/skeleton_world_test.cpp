// World transforms of bones and world vertices of attachments, against hand-computed values.
#include <gtest/gtest.h>

#include <vector>

#include "skeleton_fixture.h"

namespace {

using engine::Skeleton;
using skeleton_test::authored;

// root at (10, 20) turned 90 degrees; arm 30 along it, turned back, twice as long in x; hand on arm.
constexpr const char* kArm = R"(
bone root x=10 y=20 rotation=90
bone arm root length=50 x=30 rotation=-90 scaleX=2
bone hand arm x=10 y=5
bone loose root x=5 rotation=10 inheritRotation=false inheritScale=false
slot hand hand box
region hand box width=20 height=10
slot turned arm turned
region turned turned width=20 height=10 rotation=90
mesh turned flat vertices=0,0,10,0,0,10 uvs=0,0,1,0,0,1 triangles=0,1,2
skinnedmesh hand weighted weights=root,0,0,0.5|hand,0,0,0.5;arm,10,0,1 uvs=0,0,1,1 triangles=0,1,0
)";

// The expected world state of a bone. A local point (px, py) lands at (a * px + b * py + x, c * px
// + d * py + y). A flip shows up in the signs of a to d and in the flags, while the scales stay
// positive.
struct Expected {
    float x, y, a, b, c, d, scaleX, scaleY, rotation;
    bool flipX, flipY;
};

// The tolerance is needed because sines and cosines of a quarter turn in floating point leave tiny
// remainders where the exact value is 0.
void expect_bone(const engine::Bone& bone, const Expected& e) {
    SCOPED_TRACE(bone.data().name);
    EXPECT_NEAR(bone.worldX, e.x, 1e-4);
    EXPECT_NEAR(bone.worldY, e.y, 1e-4);
    EXPECT_NEAR(bone.a, e.a, 1e-4);
    EXPECT_NEAR(bone.b, e.b, 1e-4);
    EXPECT_NEAR(bone.c, e.c, 1e-4);
    EXPECT_NEAR(bone.d, e.d, 1e-4);
    EXPECT_NEAR(bone.worldScaleX, e.scaleX, 1e-5);
    EXPECT_NEAR(bone.worldScaleY, e.scaleY, 1e-5);
    EXPECT_NEAR(bone.worldRotation, e.rotation, 1e-4);
    EXPECT_EQ(bone.worldFlipX, e.flipX);
    EXPECT_EQ(bone.worldFlipY, e.flipY);
}

// The root turned by 90 has a, b, c, d = 0, -1, 1, 0, so arm at (30, 0) lands at (10, 20 + 30) =
// (10, 50). The arm's -90 cancels the turn and its x scale gives a = 2, so hand at (10, 5) lands
// at (10 + 2 * 10, 50 + 5) = (30, 55).
TEST(SkeletonWorld, BonesFollowTheirParents) {
    auto data = authored(kArm);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    skeleton.updateWorldTransform();
    expect_bone(*skeleton.findBone("root"), {10, 20, 0, -1, 1, 0, 1, 1, 90, false, false});
    expect_bone(*skeleton.findBone("arm"), {10, 50, 2, 0, 0, 1, 2, 1, 0, false, false});
    expect_bone(*skeleton.findBone("hand"), {30, 55, 2, 0, 0, 1, 2, 1, 0, false, false});
    EXPECT_FLOAT_EQ(skeleton.findBone("arm")->data().length, 50);
}

TEST(SkeletonWorld, BoneCanIgnoreParentRotationAndScale) {
    auto data = authored(kArm);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    // This changes the bone of this skeleton, not the shared data, and has to come before
    // updateWorldTransform to show in the world values.
    skeleton.findBone("root")->scaleX = 2;
    skeleton.findBone("root")->scaleY = 2;
    skeleton.updateWorldTransform();
    // Placed through the parent (5 along the turned, doubled root), but turned and scaled alone.
    const engine::Bone& loose = *skeleton.findBone("loose");
    // Local x is 5, doubled to 10 by the root and pointing up after its quarter turn: (10, 20 +
    // 10).
    EXPECT_NEAR(loose.worldX, 10, 1e-4);
    EXPECT_NEAR(loose.worldY, 30, 1e-4);
    EXPECT_FLOAT_EQ(loose.worldRotation, 10);
    EXPECT_FLOAT_EQ(loose.worldScaleX, 1);
    EXPECT_FLOAT_EQ(loose.worldScaleY, 1);
}

// A skeleton flip mirrors the finished pose about the origin, a bone flip mirrors what hangs on
// that bone. With arm flipped, a is -2 and hand lands at 10 - 2 * 10 = -10. Flipping the skeleton
// as well turns that into 10, and the two flips cancel in the flag.
TEST(SkeletonWorld, FlipsMirrorTheSkeleton) {
    auto data = authored(kArm);
    ASSERT_TRUE(data);
    struct Case {
        const char* name;
        bool skeletonFlipX, skeletonFlipY, armFlipX;
        Expected hand;
    };
    const Case cases[] = {
        {"skeleton flipped in x", true, false, false, {-30, 55, -2, 0, 0, 1, 2, 1, 0, true, false}},
        {"skeleton flipped in y", false, true, false, {30, -55, 2, 0, 0, -1, 2, 1, 0, false, true}},
        {"skeleton flipped in both", true, true, false, {-30, -55, -2, 0, 0, -1, 2, 1, 0, true, true}},
        {"arm flipped in x", false, false, true, {-10, 55, -2, 0, 0, 1, 2, 1, 0, true, false}},
        {"arm and skeleton flipped in x", true, false, true, {10, 55, 2, 0, 0, 1, 2, 1, 0, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new skeleton for each case keeps the flips of one from reaching the next; the data is
        // shared and unchanged.
        Skeleton skeleton(data);
        skeleton.flipX = c.skeletonFlipX;
        skeleton.flipY = c.skeletonFlipY;
        skeleton.findBone("arm")->flipX = c.armFlipX;
        skeleton.updateWorldTransform();
        expect_bone(*skeleton.findBone("hand"), c.hand);
    }
}

// The position is added to everything: root moves from 10 to 110 in x, and hand from 55 to 48 in
// y.
TEST(SkeletonWorld, SkeletonPositionMovesTheRoot) {
    auto data = authored(kArm);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    skeleton.x = 100;
    skeleton.y = -7;
    skeleton.updateWorldTransform();
    EXPECT_FLOAT_EQ(skeleton.findBone("root")->worldX, 110);
    EXPECT_FLOAT_EQ(skeleton.findBone("hand")->worldY, 48);
}

void expect_vertices(const std::vector<float>& actual, const std::vector<float>& expected) {
    // The sizes must match before the loop indexes both vectors. The ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4) << "value " << i;
}

TEST(SkeletonWorld, RegionCornersInWorldSpace) {
    auto data = authored(kArm);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    std::vector<float> out;
    const engine::Slot& hand = *skeleton.findSlot("hand");
    // The static_cast below is valid only for a region, so the kind is checked first.
    ASSERT_EQ(hand.attachment->kind(), engine::AttachmentKind::Region);
    auto& box = static_cast<const engine::RegionAttachment&>(*hand.attachment);
    // The hand doubles x: the 20 by 10 box spans 40 by 10 around (30, 55); offset by (100, 0).
    box.computeWorldVertices(100, 0, hand, out);
    // The corners run bottom-left, top-left, top-right, bottom-right, as x, y pairs. For the
    // first: 30 - 2 * 10 + 100 = 110 and 55 - 5 = 50.
    expect_vertices(out, {110, 50, 110, 60, 150, 60, 150, 50});

    const engine::Slot& turned = *skeleton.findSlot("turned");
    // The vector still holds the eight values from above; the call must replace them, not append.
    static_cast<const engine::RegionAttachment&>(*turned.attachment).computeWorldVertices(0, 0, turned, out);
    // Turned a quarter: the bottom-left corner (-10, -5) lies at (5, -10) in the arm's space.
    expect_vertices(out, {20, 40, 0, 40, 0, 60, 20, 60});
}

TEST(SkeletonWorld, MeshVerticesInWorldSpace) {
    auto data = authored(kArm);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    std::vector<float> out;
    auto* flat = dynamic_cast<engine::MeshAttachment*>(skeleton.getAttachment("turned", "flat"));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->kind(), engine::AttachmentKind::Mesh);
    // The mesh hangs on arm, which doubles x: (10, 0) becomes (10 + 2 * 10, 50) = (30, 50).
    flat->computeWorldVertices(0, 0, *skeleton.findSlot("turned"), out);
    expect_vertices(out, {10, 50, 30, 50, 10, 60});

    auto* weighted = dynamic_cast<engine::MeshAttachment*>(skeleton.getAttachment("hand", "weighted"));
    ASSERT_TRUE(weighted);
    EXPECT_EQ(weighted->kind(), engine::AttachmentKind::SkinnedMesh);
    // Each bone places its own local point, the weights blend the results, and the offset (1, 2)
    // is added once. The first vertex is (20, 37.5) before the offset, the second (10 + 2 * 10,
    // 50) = (30, 50).
    weighted->computeWorldVertices(1, 2, *skeleton.findSlot("hand"), out);
    // Halfway between root (10, 20) and hand (30, 55); then 10 along the arm from (10, 50).
    expect_vertices(out, {21, 39.5f, 31, 52});
}

}  // namespace
