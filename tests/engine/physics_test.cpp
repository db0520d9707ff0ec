// The physics owner: bodies carry their display objects, the world moves only while it runs.
#include <gtest/gtest.h>

#include "engine/display/shapes.h"
#include "engine/physics/physics_world.h"

namespace {

std::shared_ptr<engine::Rect> box(double x, double y, double w, double h) {
    auto r = std::make_shared<engine::Rect>(w, h);
    r->setAnchor(0, 0);
    r->x = x;
    r->y = y;
    return r;
}

TEST(PhysicsWorld, ABallFallsOntoTheGroundAndRestsThere) {
    engine::PhysicsWorld world;
    world.setGravity(0, 100);
    auto ground = box(0, 700, 1136, 40);
    auto ball = box(100, 100, 60, 60);
    ASSERT_TRUE(world.addStaticRect(ground));
    ASSERT_TRUE(world.addDynamicCircle(ball, 30, {1.0, 0.3, 0.0}));
    world.update(1000);  // not started: nothing moves
    EXPECT_DOUBLE_EQ(ball->y, 100);
    world.start();
    for (int i = 0; i < 90; ++i) world.update(1000.0 / 30);
    // Resting on the ground: its bottom edge at the ground's top (within Box2D's skin).
    EXPECT_NEAR(ball->y + 60, 700, 2.0);
    EXPECT_NEAR(ball->x, 100, 1.0);
}

TEST(PhysicsWorld, PausedOrInactiveBodiesStayAndGravityScaleZeroFloats) {
    engine::PhysicsWorld world;
    world.setGravity(0, 100);
    auto held = box(100, 100, 40, 40);
    auto floating = box(300, 100, 40, 40);
    world.addDynamicCircle(held, 20);
    world.addDynamicCircle(floating, 20);
    world.setGravityScale(floating.get(), 0);
    world.setActive(held.get(), false);
    world.start();
    for (int i = 0; i < 30; ++i) world.update(1000.0 / 30);
    EXPECT_DOUBLE_EQ(held->y, 100);
    EXPECT_NEAR(floating->y, 100, 1e-3);
    // Back in, from where it was moved by hand.
    held->x = 500;
    world.setActive(held.get(), true);
    world.update(1000.0 / 30);
    EXPECT_NEAR(held->x, 500, 1e-3);
    EXPECT_GT(held->y, 100);
    world.pause();
    const double y = held->y;
    world.update(1000);
    EXPECT_DOUBLE_EQ(held->y, y);
}

TEST(PhysicsWorld, BodiesGoWithTheirObjectsOrWhenRemoved) {
    engine::PhysicsWorld world;
    auto a = box(0, 0, 10, 10);
    world.addDynamicCircle(a, 5);
    {
        auto b = box(50, 0, 10, 10);
        world.addDynamicCircle(b, 5);
        EXPECT_FALSE(world.addDynamicCircle(b, 5));  // one body an object
    }
    world.update(0);
    EXPECT_EQ(world.bodyCount(), 1);
    world.removeBody(a.get());
    EXPECT_EQ(world.bodyCount(), 0);
    EXPECT_FALSE(world.hasBody(a.get()));
}

}  // namespace
