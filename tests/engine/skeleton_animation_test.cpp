// Timelines of animations applied to a skeleton: curves, bone and slot keys, draw order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "skeleton_fixture.h"

namespace {

using engine::Skeleton;
using engine::TimeWindow;
using skeleton_test::authored;

TEST(SkeletonCurve, EasesProgressBetweenKeys) {
    struct Case {
        const char* name;
        engine::Curve curve;
        float p, expected;
    };
    // With control x values 0, 0 the curve's x is t^3; with control y 0, 1 its y is 3t^2 - 2t^3,
    // so p = 1/8 (t = 1/2) eases to 1/2. Mirrored: control points (1, 0) and (1, 0) give
    // x = 1 - (1 - t)^3 and y = t^3, so p = 7/8 eases to 1/8.
    const Case cases[] = {
        {"linear", engine::Curve::linear(), 0.3f, 0.3f},
        {"stepped", engine::Curve::stepped(), 0.99f, 0},
        {"bezier ease out", engine::Curve::bezier(0, 0, 0, 1), 0.125f, 0.5f},
        {"bezier ease in", engine::Curve::bezier(1, 0, 1, 0), 0.875f, 0.125f},
        {"bezier ends", engine::Curve::bezier(0.3f, 0.9f, 0.1f, 0.2f), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.curve.apply(c.p), c.expected, 1e-5);
    }
}

TEST(SkeletonCurve, BezierMatchesASlowExactSolve) {
    auto coordinate = [](double t, double c1, double c2) { return 3 * (1 - t) * (1 - t) * t * c1 + 3 * (1 - t) * t * t * c2 + t * t * t; };
    const float controls[][4] = {{0.25f, 0.1f, 0.25f, 1}, {0.42f, 0, 1, 1}, {0, 0, 0.58f, 1}, {1, 0, 0, 1}, {0.9f, -0.5f, 0.1f, 1.5f}, {0, 1, 1, 0}};
    for (const auto& c : controls) {
        engine::Curve curve = engine::Curve::bezier(c[0], c[1], c[2], c[3]);
        for (int i = 1; i < 20; ++i) {
            double p = i / 20.0, lo = 0, hi = 1;
            for (int k = 0; k < 60; ++k) (coordinate((lo + hi) / 2, c[0], c[2]) < p ? lo : hi) = (lo + hi) / 2;
            SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " at " << p);
            EXPECT_NEAR(curve.apply(static_cast<float>(p)), coordinate(lo, c[1], c[3]), 1e-4);
        }
    }
}

constexpr const char* kPoses = R"(
bone root
bone arm root rotation=10 x=5 scaleX=2
slot arm arm a
slot b root b
slot c root c
anim move
rotate arm 0:0 1:90
translate arm 0:0,0 1:10,-20~stepped 2:0,0
scale arm 0:1,1 1:2,3
color arm 0:ffffffff 1:00000000
anim eased
translate arm 0:0,0~0,0,0,1 1:100,0
anim spin
rotate arm 0:170 1:-170
anim flip
flipX arm 0:false 0.5:true
flipY arm 0.25:true
anim swap
attachment arm 0:a 0.5:a2 1:-
anim late
attachment arm 0.2:a 0.5:a2
anim order
order 0.5 c:-2
order 0.75 arm:2 b:-1
order 1
)";

TEST(SkeletonAnimation, BoneAndSlotKeysInterpolate) {
    auto data = authored(kPoses);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    const engine::Animation& move = *data->findAnimation("move");
    EXPECT_FLOAT_EQ(move.duration(), 2);
    engine::Bone& arm = *skeleton.findBone("arm");
    engine::Slot& slot = *skeleton.findSlot("arm");

    move.apply(skeleton, 0.5f);
    EXPECT_FLOAT_EQ(arm.rotation, 55);  // setup 10 plus half of 90
    EXPECT_FLOAT_EQ(arm.x, 10);         // setup 5 plus 5
    EXPECT_FLOAT_EQ(arm.y, -10);
    EXPECT_FLOAT_EQ(arm.scaleX, 3);     // setup 2 times 1.5
    EXPECT_FLOAT_EQ(arm.scaleY, 2);
    EXPECT_FLOAT_EQ(slot.r, 0.5f);
    EXPECT_FLOAT_EQ(slot.a, 0.5f);

    move.apply(skeleton, 1.5f);  // stepped from 1 to 2; past the last key of the others
    EXPECT_FLOAT_EQ(arm.x, 15);
    EXPECT_FLOAT_EQ(arm.y, -20);
    EXPECT_FLOAT_EQ(arm.rotation, 100);
    EXPECT_FLOAT_EQ(slot.g, 0);

    skeleton.setToSetupPose();
    move.apply(skeleton, 0.5f, 0.5f);  // half way from the setup pose to the keyed one
    EXPECT_FLOAT_EQ(arm.rotation, 32.5f);
    EXPECT_FLOAT_EQ(arm.x, 7.5f);
    EXPECT_FLOAT_EQ(slot.r, 0.75f);
}

TEST(SkeletonAnimation, BezierKeysEase) {
    auto data = authored(kPoses);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    data->findAnimation("eased")->apply(skeleton, 0.125f);
    EXPECT_NEAR(skeleton.findBone("arm")->x, 5 + 50, 1e-3);
}

TEST(SkeletonAnimation, RotationTurnsTheShortWay) {
    auto data = authored(kPoses);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    data->findAnimation("spin")->apply(skeleton, 0.5f);
    // From 170 to -170 through 180, not through 0.
    float turned = std::fmod(skeleton.findBone("arm")->rotation - 10 + 360, 360.0f);
    EXPECT_NEAR(turned, 180, 1e-3);
}

TEST(SkeletonAnimation, FlipsHoldTheLastKey) {
    auto data = authored(kPoses);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    const engine::Animation& flip = *data->findAnimation("flip");
    engine::Bone& arm = *skeleton.findBone("arm");
    struct Case {
        float time;
        bool x, y;
    };
    for (const Case& c : {Case{0.1f, false, false}, Case{0.3f, false, true}, Case{0.6f, true, true}}) {
        SCOPED_TRACE(c.time);
        skeleton.setToSetupPose();
        flip.apply(skeleton, c.time);
        EXPECT_EQ(arm.flipX, c.x);
        EXPECT_EQ(arm.flipY, c.y);
    }
}

TEST(SkeletonAnimation, AttachmentKeysActWhenPassed) {
    auto data = authored(kPoses);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    const engine::Animation& swap = *data->findAnimation("swap");
    engine::Slot& slot = *skeleton.findSlot("arm");
    auto shown = [&] { return slot.attachment ? slot.attachment->key() : std::string("-"); };

    swap.apply(skeleton, TimeWindow{-1, 0.7f});
    EXPECT_EQ(shown(), "a2");
    // A caller's change stays until the playhead passes the next key.
    ASSERT_TRUE(skeleton.setAttachment("arm", "a"));
    swap.apply(skeleton, TimeWindow{0.7f, 0.9f});
    EXPECT_EQ(shown(), "a");
    swap.apply(skeleton, TimeWindow{0.9f, 1.0f});
    EXPECT_EQ(shown(), "-");
    // Wrapping round passes the key at 0.
    swap.apply(skeleton, TimeWindow{0.9f, 0.1f, true, false});
    EXPECT_EQ(shown(), "a");

    // Wrapping before the first key of the new loop: the keys passed at the end of the old one.
    const engine::Animation& late = *data->findAnimation("late");
    ASSERT_TRUE(skeleton.setAttachment("arm", "a"));
    late.apply(skeleton, TimeWindow{0.5f, 0.1f, true, false});  // its last key was applied before
    EXPECT_EQ(shown(), "a");
    late.apply(skeleton, TimeWindow{0.3f, 0.1f, true, false});
    EXPECT_EQ(shown(), "a2");
    ASSERT_TRUE(skeleton.setAttachment("arm", "a"));
    late.apply(skeleton, TimeWindow{0.5f, 0.1f, true, true});  // a whole loop passed
    EXPECT_EQ(shown(), "a2");
}

TEST(SkeletonAnimation, DrawOrderKeysMoveSlots) {
    auto data = authored(kPoses);
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    const engine::Animation& order = *data->findAnimation("order");
    auto names = [&] {
        std::string out;
        for (const engine::Slot* slot : skeleton.drawOrder()) out += slot->data().name;
        return out;
    };
    struct Case {
        float time;
        const char* expected;
    };
    for (const Case& c : {Case{0.25f, "armbc"}, Case{0.5f, "carmb"}, Case{0.8f, "bcarm"}, Case{1.0f, "armbc"}}) {
        SCOPED_TRACE(c.time);
        order.apply(skeleton, c.time);
        EXPECT_EQ(names(), c.expected);
    }
    order.apply(skeleton, 0.5f);
    skeleton.setToSetupPose();
    EXPECT_EQ(names(), "armbc");
}

}  // namespace
