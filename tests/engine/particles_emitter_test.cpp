// The emitter made from an emitter file's record: its settings, emission, motion toward the finish
// values, life, placement and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "data_temp_folder.h"
#include "engine/app/runtime.h"
#include "engine/particles/particle_emitter.h"
#include "particles_fixture.h"

namespace {

using engine::EmitterSettings;
using engine::Image;
using engine::ParticleEmitter;
using particles_test::kFixtures;
using particles_test::kStep;

// parse throws on a missing or malformed file, so a wrong fixture path fails the test instead of
// giving an empty record.
nlohmann::json fixtureRecord(const std::string& name) {
    std::ifstream in(kFixtures + "/" + name);
    return nlohmann::json::parse(in);
}

// Advances in whole steps and rounds up: 50 ms is 4 updates of 12.5, while 40 ms would also take
// 4.
void run(ParticleEmitter& emitter, double ms) {
    for (double t = 0; t < ms; t += kStep) emitter.update(kStep);
}

// The cast is unchecked, so it relies on an emitter having only Image children. Index 0 is the
// oldest particle still alive.
const Image& particle(const ParticleEmitter& emitter, int index) {
    return static_cast<const Image&>(*emitter.child(index));
}

TEST(ParticleEmitter, ReadsTheRecordOfAnEmitterFile) {
    const EmitterSettings s = EmitterSettings::fromRecord(fixtureRecord("rain.json"));
    struct Case {
        const char* what;
        double value, expected;
    };
    // Colour channels are floats, hence expected values such as 0.8f: a float 0.8 widened to
    // double differs from the double 0.8 by more than EXPECT_DOUBLE_EQ allows.
    const Case cases[] = {
        {"maxParticles", static_cast<double>(s.maxParticles), 300},
        {"lifespan", s.lifespan, 1.5},
        {"lifespanVariance", s.lifespanVariance, 0.5},
        {"speed", s.speed, 300},
        {"speedVariance", s.speedVariance, 40},
        {"angle", s.angle, -90},
        {"angleVariance", s.angleVariance, 10},
        {"gravityY", s.gravityY, -300},
        {"radialAccelVariance", s.radialAccelVariance, 20},
        {"tangentialAccelVariance", s.tangentialAccelVariance, 20},
        {"startColor.g", s.startColor.g, 0.8f},
        {"startColorVariance.a", s.startColorVariance.a, 0.1f},
        {"finishColor.r", s.finishColor.r, 0.5f},
        {"finishColor.a", s.finishColor.a, 0},
        {"startSize", s.startSize, 12},
        {"startSizeVariance", s.startSizeVariance, 4},
        {"finishSize", s.finishSize, 6},
        {"finishSizeVariance (capital F)", s.finishSizeVariance, 2},
        {"rotationEndVariance", s.rotationEndVariance, 30},
        {"sourceVarianceX", s.sourceVarianceX, 600},
        {"duration", s.duration, -1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.value, c.expected) << c.what;
    EXPECT_EQ(s.textureFileName, "dot.png");
    EXPECT_EQ(s.blendMode, engine::BlendMode::Normal);
    EXPECT_EQ(EmitterSettings::fromRecord(fixtureRecord("falling.json")).blendMode, engine::BlendMode::Add);

    // What a record leaves out follows the start.
    const EmitterSettings sparse = EmitterSettings::fromRecord(
        {{"maxParticles", 5}, {"startParticleSize", 8}, {"finishParticleSize", -1}, {"rotationStart", 30},
         {"startColorRed", 0.25}, {"speed", "fast"}});
    // A finish size of -1 counts as not given, so the start size of 8 is taken. Likewise the
    // finish colour copies the start colour, in which only red was set and the other channels
    // default to 1. Text where a number belongs, as in speed, reads as 0.
    EXPECT_DOUBLE_EQ(sparse.finishSize, 8);
    EXPECT_DOUBLE_EQ(sparse.rotationEnd, 30);
    EXPECT_EQ(sparse.finishColor, (engine::Color{0.25f, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(sparse.speed, 0);
    EXPECT_DOUBLE_EQ(sparse.duration, -1);
}

TEST(ParticleEmitter, ParticlesAppearMoveUnderGravityAndChangeTowardTheirFinish) {
    engine::Random random(3);
    auto emitter = ParticleEmitter::fromRecord(fixtureRecord("falling.json"), kFixtures, random);
    auto hud = std::make_shared<engine::Group>();
    hud->insert(emitter);
    emitter->x = 568;
    emitter->y = 0;
    run(*emitter, 100);
    EXPECT_EQ(emitter->particleCount(), 0);  // made stopped
    emitter->start();
    run(*emitter, 50);  // 20 a second: the first is born now
    ASSERT_EQ(emitter->particleCount(), 1);
    const Image& first = particle(*emitter, 0);
    EXPECT_EQ(first.texturePath(), particles_test::kDot);
    EXPECT_EQ(first.blendMode, engine::BlendMode::Add);
    EXPECT_DOUBLE_EQ(first.width(), 40);
    EXPECT_DOUBLE_EQ(first.x, 0);
    EXPECT_DOUBLE_EQ(first.alpha(), 1);

    // 550 ms after the start, births at 50, 100 and so on up to 550 make 11 particles, and the
    // first is 500 ms old.
    run(*emitter, 500);  // half its life
    ASSERT_EQ(emitter->numChildren(), 11);
    const Image& half = particle(*emitter, 0);
    EXPECT_EQ(&half, &first);
    EXPECT_NEAR(half.x, 50, 1e-9);  // 100 a second to the right
    // 0.5 * 200 * 0.5 * 0.5 gives 25. The wide tolerance leaves room for the error of moving in
    // steps rather than by the exact formula.
    EXPECT_NEAR(half.y, 25, 1.0);   // gravity 200 pulls it down the screen
    // Particle positions are relative to the emitter, so its x of 568 shows up only after the
    // change to content coordinates.
    const engine::Point onScreen = half.localToContent(0, 0);
    EXPECT_NEAR(onScreen.x, 568 + 50, 1e-9);
    EXPECT_NEAR(half.width(), 25, 1e-9);
    EXPECT_NEAR(half.height(), 25, 1e-9);
    EXPECT_NEAR(half.rotation, 45, 1e-9);
    EXPECT_NEAR(half.alpha(), 0.5, 1e-5);
    EXPECT_NEAR(half.fill().r, 0.5, 1e-5);
    EXPECT_NEAR(half.fill().b, 0.5, 1e-5);

    // 39 more steps bring the first particle to 987.5 ms, one step short of its life.
    run(*emitter, 487.5);
    EXPECT_EQ(&particle(*emitter, 0), &first);
    emitter->update(kStep);  // a second old
    // Child 0 is now the second-born, which was alive beside the first, so the addresses must
    // differ.
    EXPECT_NE(&particle(*emitter, 0), &first);

    for (int i = 0; i < 200; ++i) {
        emitter->update(kStep);
        // At 20 births a second and a life of one second, a death makes room for each birth, so
        // the count settles at 19 or 20.
        EXPECT_LE(emitter->particleCount(), 20);
    }
    EXPECT_GE(emitter->particleCount(), 19);
    EXPECT_EQ(emitter->numChildren(), emitter->particleCount());
}

TEST(ParticleEmitter, EmitsForItsDurationAndStopsWhenTold) {
    engine::Random random(3);
    nlohmann::json record = fixtureRecord("falling.json");
    record["duration"] = 0.5;
    auto timed = ParticleEmitter::fromRecord(record, kFixtures, random);
    timed->start();
    run(*timed, 1000);
    EXPECT_FALSE(timed->isRunning());
    EXPECT_EQ(timed->particleCount(), 10);  // born from 50 to 500 ms, each to live a second
    run(*timed, 1000);
    EXPECT_EQ(timed->particleCount(), 0);
    EXPECT_EQ(timed->numChildren(), 0);

    auto endless = ParticleEmitter::fromRecord(fixtureRecord("falling.json"), kFixtures, random);
    endless->start();
    run(*endless, 500);
    endless->stop();
    const int flying = endless->particleCount();
    EXPECT_EQ(flying, 10);
    // That is 1050 ms after the start: the particle born at 50 has just reached its second, the
    // next one dies at 1100.
    run(*endless, 550);
    EXPECT_EQ(endless->particleCount(), flying - 1);  // none born, and the first has died
    run(*endless, 450);
    EXPECT_EQ(endless->particleCount(), 0);
}

TEST(ParticleEmitter, TheSameSeedGivesTheSameRain) {
    // Each call seeds its own generator, so the state depends on nothing but the seed and the
    // order of the draws.
    auto snapshot = [](std::uint32_t seed) {
        engine::Random random(seed);
        auto rain = ParticleEmitter::fromRecord(fixtureRecord("rain.json"), kFixtures, random);
        rain->start();
        for (int frame = 0; frame < 60; ++frame) rain->update(1000.0 / 30);
        std::vector<double> state;
        for (const auto& c : rain->children()) {
            EXPECT_LE(std::abs(c->x), 600 + 100);
            EXPECT_GT(c->y, 0);  // falling
            state.insert(state.end(), {c->x, c->y, c->width(), c->rotation, c->alpha()});
        }
        return state;
    };
    const auto a = snapshot(11);
    // Five numbers are stored per particle, so this asks for more than 100 particles.
    EXPECT_GT(a.size(), 5u * 100);
    EXPECT_EQ(a, snapshot(11));
    EXPECT_NE(a, snapshot(12));
}

TEST(ParticleEmitter, AMissingTextureIsLoggedAndDrawsNothing) {
    testing_support::LogCapture log;
    engine::Random random(1);
    nlohmann::json record = fixtureRecord("falling.json");
    record["textureFileName"] = "res/none.png";
    auto emitter = ParticleEmitter::fromRecord(record, kFixtures, random);
    EXPECT_TRUE(log.contains("res/none.png not found"));
    emitter->start();
    run(*emitter, 1000);
    EXPECT_EQ(emitter->numChildren(), 0);

    // A record that is not an object still yields an emitter that can be started and updated,
    // rather than a null pointer.
    auto broken = ParticleEmitter::fromRecord(nlohmann::json::array(), kFixtures, random);
    EXPECT_TRUE(log.contains("an emitter record must be an object"));
    broken->start();
    run(*broken, 1000);
    EXPECT_EQ(broken->numChildren(), 0);
}

}  // namespace

namespace {

// An emitter the runtime runs moves by itself while it stands on the stage; taken off the stage it
// stops and the runtime lets it go.
TEST(ParticleEmitter, ARunEmitterOnTheStageMovesByItselfUntilItLeaves) {
    engine::HeadlessRuntime runtime;
    engine::Random random(3);
    auto emitter = ParticleEmitter::fromRecord(fixtureRecord("falling.json"), kFixtures, random);
    runtime.stage().insert(emitter);
    emitter->start();
    runtime.runEmitter(emitter);
    runtime.wait(500);
    EXPECT_GT(emitter->particleCount(), 0) << "no frame listener needed";
    emitter->removeSelf();
    runtime.step();
    EXPECT_FALSE(emitter->isRunning());
    // Counted after the step in which the runtime notices the removal. Two seconds exceed a
    // particle's one-second life, so an unchanged count shows that no update arrived.
    const int left = emitter->particleCount();
    runtime.wait(2000);
    EXPECT_EQ(emitter->particleCount(), left) << "no longer advanced";
    std::weak_ptr<ParticleEmitter> weak = emitter;
    // removeSelf made the stage drop its pointer, so this was the last strong one unless the
    // runtime kept another.
    emitter.reset();
    runtime.step();
    EXPECT_TRUE(weak.expired()) << "the runtime holds it weakly";
}

}  // namespace
