// The particle library: emission by elapsed time, life, motion, kill fields, clean-up, determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data_temp_folder.h"
#include "engine/display/shapes.h"
#include "engine/particles/particle_library.h"
#include "particles_fixture.h"

namespace {

using engine::Bounds;
using engine::Group;
using engine::Image;
using engine::ParticleLibrary;
using engine::ParticleType;
using particles_test::kDot;
using particles_test::kStep;

const Bounds kContent = Bounds::of(0, 0, 1136, 768);

// Tests change just the fields they examine and leave the others at their defaults. The default
// life of 2000 ms is longer than many runs here, so counts then equal births.
ParticleType dotType(double lifeTime = 2000.0) {
    ParticleType t;
    t.imagePath = kDot;
    t.imageWidth = 20;
    t.imageHeight = 30;
    t.lifeTime = lifeTime;
    return t;
}

// A library with one emitter "E" at (100, 100) in `group`, turned `rotation`, with the type "T".
struct Rig {
    // Must stay declared before library, whose constructor takes it: members are built in
    // declaration order. The fixed seed makes every run repeatable.
    engine::Random random{7};
    ParticleLibrary library{random, kContent};
    std::shared_ptr<Group> group = std::make_shared<Group>();

    explicit Rig(ParticleType type = dotType(), double rotation = 90.0, bool loops = false) {
        // The emitter is itself a child of the group, so child counts in the tests include it
        // beside the particles.
        group->insert(library.createEmitter("E", 100, 100, rotation, loops));
        library.createParticleType("T", std::move(type));
    }
    // Whole steps, rounded up: 100 ms is 8 updates, so at 10 births a second each birth falls
    // exactly on a step.
    void run(double ms) {
        for (double t = 0; t < ms; t += kStep) library.update(kStep);
    }
    // The particles drawn in the group, in drawing order.
    std::vector<Image*> particles() const {
        std::vector<Image*> found;
        // Children that are not images, such as the emitter or a rect, are skipped.
        for (const auto& c : group->children())
            if (auto* image = dynamic_cast<Image*>(c.get())) found.push_back(image);
        return found;
    }
};

TEST(ParticleLibrary, EmitsByRateDelayAndDurationOverElapsedTime) {
    struct Case {
        const char* what;
        double rate, duration, delay;
        bool loops;
        double runMs;
        int expected;
        bool runningAfter;
    };
    // The first birth comes one interval after the start, not at it. With rate 10 and a delay of
    // 500 the births fall at 600 to 1000 ms, hence 5. A duration of 300 allows 3, at 100, 200 and
    // 300 ms. When the emitter loops, the next round carries on without a gap, so 1000 ms still
    // give 10.
    const Case cases[] = {
        {"steady", 10, 99999, 0, true, 1000, 10, true},
        {"faster", 40, 99999, 0, true, 1000, 40, true},
        {"delayed", 10, 99999, 500, true, 1000, 5, true},
        {"short, then stopped", 10, 300, 0, false, 1000, 3, false},
        {"short, looping", 10, 300, 0, true, 1000, 10, true},
    };
    for (const auto& c : cases) {
        Rig rig(dotType(), 90.0, c.loops);
        ASSERT_TRUE(rig.library.attachParticleType("E", "T", c.rate, c.duration, c.delay));
        // 100 ms is one full interval at rate 10, so a birth would show here if time counted
        // before the start.
        rig.library.update(100);  // not started yet: nothing
        EXPECT_EQ(rig.library.particleCount(), 0) << c.what;
        rig.library.startEmitter("E");
        rig.run(c.runMs);
        EXPECT_EQ(rig.library.particleCount(), c.expected) << c.what;
        EXPECT_EQ(static_cast<int>(rig.particles().size()), c.expected) << c.what;
        EXPECT_EQ(rig.library.isEmitterRunning("E"), c.runningAfter) << c.what;
    }
}

TEST(ParticleLibrary, OneLongStepBirthsAndMovesLikeManyShortOnes) {
    ParticleType type = dotType();
    type.startSpeed = 100;
    std::vector<std::multiset<double>> xs;
    // A single update of 1000 ms must place each birth at its own moment within the step and move
    // the particle only for the rest: the one born at 100 ms travels for 900 ms and ends at 190,
    // the one born at 1000 ms stays at 100.
    for (bool oneStep : {true, false}) {
        Rig rig(type, 90.0);
        rig.library.attachParticleType("E", "T", 10, 99999, 0);
        rig.library.startEmitter("E");
        if (oneStep) rig.library.update(1000);
        else rig.run(1000);
        std::multiset<double> positions;
        for (Image* p : rig.particles()) {
            EXPECT_NEAR(p->y, 100, 1e-9);
            // Rounded to thousandths so that tiny sums of floating error do not upset the exact
            // comparison. The multiset makes the drawing order irrelevant.
            positions.insert(std::round(p->x * 1000) / 1000);
        }
        xs.push_back(positions);
    }
    // Born every 100 ms and moving 100 units a second to the right: 100, 110, ... 190.
    const std::multiset<double> expected = {100, 110, 120, 130, 140, 150, 160, 170, 180, 190};
    EXPECT_EQ(xs[0], expected);
    EXPECT_EQ(xs[1], expected);
}

TEST(ParticleLibrary, AParticleLivesExactlyItsLifeTime) {
    Rig rig(dotType(750));
    rig.library.attachParticleType("E", "T", 10, 100, 0);  // one particle, born at 100 ms
    rig.library.startEmitter("E");
    rig.run(100);
    ASSERT_EQ(rig.library.particleCount(), 1);
    // 59 steps leave the particle 12.5 ms short of its life, so the next update decides.
    rig.run(737.5);
    EXPECT_EQ(rig.library.particleCount(), 1);
    rig.library.update(kStep);  // 750 ms old
    EXPECT_EQ(rig.library.particleCount(), 0);
    EXPECT_TRUE(rig.particles().empty());
}

TEST(ParticleLibrary, AStoppedEmitterMakesNoMoreButItsParticlesLiveOn) {
    Rig rig(dotType(1000));
    rig.library.attachParticleType("E", "T", 10, 99999, 0);
    rig.library.startEmitter("E");
    rig.run(500);
    rig.library.stopEmitter("E");
    EXPECT_FALSE(rig.library.isEmitterRunning("E"));
    // 900 ms in all: the oldest of the five was born at 100 and lives until 1100. The last, born
    // at 500, is gone at 1500.
    rig.run(400);
    EXPECT_EQ(rig.library.particleCount(), 5);
    rig.run(600);
    EXPECT_EQ(rig.library.particleCount(), 0);
    rig.library.startEmitter("E");  // starts over
    // The emission clock begins at zero again, giving births at 100, 200 and 300 ms.
    rig.run(300);
    EXPECT_EQ(rig.library.particleCount(), 3);
}

TEST(ParticleLibrary, ParticlesMoveFadeAndGrowAsTheirTypeSays) {
    ParticleType type = dotType(2000);
    type.startSpeed = 50;
    // Weight 0.3 is the 294 units a second squared used below, which makes 980 per unit of weight.
    type.weight = 0.3;
    type.startAlpha = 0.1;
    type.fadeInSpeed = 2;
    type.fadeOutSpeed = -1;
    type.fadeOutDelay = 1000;
    type.startScale = 0.5;
    type.scaleInSpeed = 0.1;
    type.alignToMotion = true;
    type.anchorX = 0.5;
    type.anchorY = 0.75;
    type.startColor = {0.78f, 0.78f, 1.0f, 1.0f};
    type.blendMode = engine::BlendMode::Screen;
    Rig rig(type, 80.0);
    rig.library.attachParticleType("E", "T", 10, 100, 0);
    rig.library.startEmitter("E");
    rig.run(100);
    ASSERT_EQ(rig.particles().size(), 1u);
    // The reference holds for the whole test, since the last sample at 1500 ms comes before the
    // particle's end at 2000.
    Image& p = *rig.particles()[0];
    EXPECT_EQ(p.texturePath(), kDot);
    EXPECT_DOUBLE_EQ(p.width(), 20);
    EXPECT_DOUBLE_EQ(p.height(), 30);
    EXPECT_DOUBLE_EQ(p.anchorX(), 0.5);
    EXPECT_DOUBLE_EQ(p.anchorY(), 0.75);
    EXPECT_EQ(p.blendMode, engine::BlendMode::Screen);
    EXPECT_EQ(p.fill(), (engine::Color{0.78f, 0.78f, 1.0f, 1.0f}));
    EXPECT_NEAR(p.rotation, 80, 1e-9);  // leaves in the emitter's direction, clockwise from up

    struct Sample {
        double age, alpha, scale;
    };
    // Alpha rises from 0.1 by 2 a second: 0.5 after 200 ms, and at 500 ms 1.1 capped to 1. Fading
    // out starts at 1000 ms from that capped value, so 1500 ms gives 0.5. Scale is 0.5 plus 0.1 a
    // second, so 0.52 at 200 ms.
    const Sample samples[] = {{200, 0.5, 0.52}, {500, 1.0, 0.55}, {1000, 1.0, 0.6}, {1500, 0.5, 0.65}};
    double age = 0;
    const double r = 80 * M_PI / 180;
    for (const auto& s : samples) {
        // Only the time since the previous sample is run, because the particle keeps ageing from
        // one sample to the next.
        rig.run(s.age - age);
        age = s.age;
        const double t = age / 1000;
        EXPECT_NEAR(p.alpha(), s.alpha, 1e-6) << age;
        EXPECT_NEAR(p.xScale, s.scale, 1e-6) << age;
        EXPECT_DOUBLE_EQ(p.yScale, p.xScale);
        // 294 units a second squared downwards.
        EXPECT_NEAR(p.x, 100 + 50 * std::sin(r) * t, 1e-6) << age;
        // The tolerance grows with time, as the error of stepwise falling does: half a step of
        // 12.5 ms times the speed gained, which stays under 0.01 * 294 * t.
        EXPECT_NEAR(p.y, 100 - 50 * std::cos(r) * t + 0.5 * 294 * t * t, 0.01 * 294 * t + 1e-6) << age;
        // The top of the picture points where it moves: further down as it falls.
        const double vx = 50 * std::sin(r), vy = -50 * std::cos(r) + 294 * t;
        // With y growing downwards, atan2(vx, -vy) measures the angle clockwise from up; at birth
        // it gives the emitter's 80 degrees.
        EXPECT_NEAR(p.rotation, std::atan2(vx, -vy) * 180 / M_PI, 1.0) << age;
    }
}

TEST(ParticleLibrary, StartValuesChangedWhileRunningApplyToTheParticlesBornAfter) {
    ParticleType type = dotType();
    type.startSpeed = 100;
    Rig rig(type, 90.0);
    rig.library.attachParticleType("E", "T", 10, 99999, 0);
    rig.library.startEmitter("E");
    rig.run(100);
    // The pointer leads to the type the library itself uses, so writing through it takes effect
    // without registering the type again.
    ParticleType* live = rig.library.particleType("T");
    ASSERT_NE(live, nullptr);
    live->startScale = 1.5;
    live->startColor = {0.99f, 0.61f, 0.32f, 1};
    live->startSpeed = 300;
    rig.run(100);
    auto drawn = rig.particles();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_DOUBLE_EQ(drawn[0]->xScale, 1.0);
    EXPECT_EQ(drawn[0]->fill(), (engine::Color{1, 1, 1, 1}));
    // The older particle keeps the speed of 100 it was born with: 10 units in 100 ms. The new one
    // is born on the last step and has not moved yet.
    EXPECT_NEAR(drawn[0]->x, 110, 1e-9);
    EXPECT_DOUBLE_EQ(drawn[1]->xScale, 1.5);
    EXPECT_EQ(drawn[1]->fill(), (engine::Color{0.99f, 0.61f, 0.32f, 1}));
    EXPECT_NEAR(drawn[1]->x, 100, 1e-9);
    rig.run(100);
    EXPECT_NEAR(drawn[1]->x, 130, 1e-9);
}

TEST(ParticleLibrary, DirectionsFollowTheEmitterAndSpreadEvenly) {
    struct Case {
        double rotation, spread;
        double dx, dy;  // the sign of the motion, 0 for either
    };
    // At -80 degrees the particle goes 49 units left and nearly 9 up in its 500 ms of flight, so
    // both signs are checked. The loop takes a zero to mean no motion along that axis.
    const Case cases[] = {{0, 0, 0, -1}, {90, 0, 1, 0}, {-80, 0, -1, -1}, {180, 0, 0, 1}};
    for (const auto& c : cases) {
        ParticleType type = dotType();
        type.startSpeed = 100;
        type.directionSpread = c.spread;
        Rig rig(type, c.rotation);
        rig.library.attachParticleType("E", "T", 10, 100, 0);
        rig.library.startEmitter("E");
        rig.run(600);
        ASSERT_EQ(rig.particles().size(), 1u);
        const Image& p = *rig.particles()[0];
        const double mx = p.x - 100, my = p.y - 100;
        if (c.dx != 0) EXPECT_GT(mx * c.dx, 1) << c.rotation;
        else EXPECT_NEAR(mx, 0, 1e-9) << c.rotation;
        if (c.dy != 0) EXPECT_GT(my * c.dy, 1) << c.rotation;
        else EXPECT_NEAR(my, 0, 1e-9) << c.rotation;
    }
    // A full spread reaches every quarter.
    ParticleType type = dotType();
    type.startSpeed = 100;
    type.directionSpread = 360;
    Rig rig(type, 90.0);
    rig.library.attachParticleType("E", "T", 100, 99999, 0);
    rig.library.startEmitter("E");
    rig.run(1000);
    std::set<int> quarters;
    // Adds 1 for right and 2 for below, so each quarter around the emitter gets its own number
    // from 0 to 3.
    for (Image* p : rig.particles()) quarters.insert((p->x > 100 ? 1 : 0) + (p->y > 100 ? 2 : 0));
    EXPECT_EQ(quarters.size(), 4u);
}

TEST(ParticleLibrary, NewParticlesGoInFrontInTheGroupThatHoldsTheEmitterNow) {
    Rig rig(dotType(5000));
    auto behind = std::make_shared<engine::Rect>(10, 10);
    // insertAt counts from 1 while child counts from 0, so position 1 becomes child(0), behind the
    // emitter.
    rig.group->insertAt(1, behind);
    rig.library.attachParticleType("E", "T", 10, 99999, 0);
    rig.library.startEmitter("E");
    rig.run(200);
    ASSERT_EQ(rig.group->numChildren(), 4);  // the rect, the emitter, two particles
    EXPECT_EQ(rig.group->child(0), behind);
    EXPECT_EQ(rig.group->child(1), rig.library.emitter("E"));
    rig.group->child(1)->toFront();  // the emitter over its particles: new ones go on top still
    rig.run(100);
    // The last child is drawn last and so lies in front. It must be the new particle, not the
    // emitter just moved there.
    EXPECT_TRUE(dynamic_cast<Image*>(rig.group->children().back().get()));

    auto other = std::make_shared<Group>();
    other->insert(rig.library.emitter("E"));
    rig.run(300);
    EXPECT_EQ(static_cast<int>(rig.particles().size()), 3);  // those in flight stay where they are
    EXPECT_EQ(other->numChildren(), 4);                      // the emitter and three new ones

    rig.library.emitter("E")->removeSelf();  // in no group: none are born
    rig.run(300);
    // Three in the first group and three in the second, all still within their 5000 ms of life.
    EXPECT_EQ(rig.library.particleCount(), 6);
}

TEST(ParticleLibrary, AKillFieldCatchesWhatEntersItAndReportsEachCatch) {
    ParticleType type = dotType(3000);
    type.startSpeed = 200;
    Rig rig(type, 90.0);
    auto fieldGroup = std::make_shared<Group>();  // another group in the same coordinates
    // The field reaches from x 260 to 340. A particle covers the 160 units from the emitter in 800
    // ms.
    fieldGroup->insert(rig.library.createKillField("F", 300, 100, 40));
    struct Report {
        std::string phase, field, type;
        double x;
    };
    std::vector<Report> reports;
    ASSERT_TRUE(rig.library.addKillFieldListener("F", [&](const engine::KillFieldEvent& e) {
        reports.push_back({std::string(e.phase), std::string(e.field), std::string(e.particleType), e.x});
    }));
    rig.library.attachParticleType("E", "T", 10, 1000, 0);
    rig.library.startEmitter("E");
    rig.run(3000);
    ASSERT_EQ(reports.size(), 10u);  // every particle reaches x = 260 and is caught there
    for (const auto& r : reports) {
        EXPECT_EQ(r.phase, "enter");
        EXPECT_EQ(r.field, "F");
        EXPECT_EQ(r.type, "T");
        EXPECT_GE(r.x, 260);
        // A catch is noticed at the end of a step, so x may overshoot the edge by one step's
        // travel, 2.5 units.
        EXPECT_LT(r.x, 260 + 200 * kStep / 1000 + 1e-9);
    }
    EXPECT_EQ(rig.library.particleCount(), 0);
    EXPECT_TRUE(rig.particles().empty());
}

TEST(ParticleLibrary, ParticlesOutsideTheContentAreaGoWhenTheirTypeSaysSo) {
    for (bool kill : {true, false}) {
        ParticleType type = dotType(3000);
        type.startSpeed = 400;
        type.killOutsideScreen = kill;
        Rig rig(type, 0.0);  // straight up
        rig.group->y = 50;   // a scrolled group: the emitter stands at content y 150
        rig.library.attachParticleType("E", "T", 10, 100, 0);
        rig.library.startEmitter("E");
        rig.run(100 + 362.5);  // 145 units up: content y 5
        // In the group's own coordinates the particle is already at y -45, so its survival shows
        // that the content position is what counts.
        EXPECT_EQ(rig.library.particleCount(), 1) << kill;
        rig.run(25);  // content y -5
        EXPECT_EQ(rig.library.particleCount(), kill ? 0 : 1) << kill;
    }
}

TEST(ParticleLibrary, CleanUpLeavesNothingAndNamesCanBeUsedAgain) {
    Rig rig;
    rig.group->insert(rig.library.createKillField("F", 500, 500, 10));
    rig.library.attachParticleType("E", "T", 40, 99999, 0);
    rig.library.startEmitter("E");
    rig.run(500);
    ASSERT_GT(rig.library.particleCount(), 0);
    rig.library.cleanUp();
    EXPECT_EQ(rig.group->numChildren(), 0);
    EXPECT_EQ(rig.library.emitterCount(), 0);
    EXPECT_EQ(rig.library.particleTypeCount(), 0);
    EXPECT_EQ(rig.library.killFieldCount(), 0);
    EXPECT_EQ(rig.library.particleCount(), 0);
    EXPECT_EQ(rig.library.emitter("E"), nullptr);
    EXPECT_EQ(rig.library.killField("F"), nullptr);
    EXPECT_EQ(rig.library.particleType("T"), nullptr);
    rig.run(500);
    EXPECT_EQ(rig.group->numChildren(), 0);

    // The next visit makes everything anew under the same names.
    rig.group->insert(rig.library.createEmitter("E", 100, 100, 90, true));
    ASSERT_TRUE(rig.library.createParticleType("T", dotType()));
    ASSERT_TRUE(rig.library.attachParticleType("E", "T", 10, 99999, 0));
    rig.library.startEmitter("E");
    // Five births at the new rate of 10; a leftover attachment at 40 would show as more.
    rig.run(500);
    EXPECT_EQ(rig.library.particleCount(), 5);
}

TEST(ParticleLibrary, AListenerMayCleanUpInTheMiddleOfTheReports) {
    ParticleType type = dotType(3000);
    type.startSpeed = 200;
    Rig rig(type, 90.0);
    // The emitter at x 100 lies within this field, so particles are caught as soon as they are
    // born.
    rig.group->insert(rig.library.createKillField("F", 110, 100, 40));
    int reports = 0;
    std::string lastField;
    rig.library.addKillFieldListener("F", [&](const engine::KillFieldEvent& e) {
        ++reports;
        rig.library.cleanUp();
        lastField = std::string(e.field);  // the report still reads after the clean-up
        rig.library.update(kStep);         // refused from inside an update
    });
    rig.library.attachParticleType("E", "T", 1000, 99999, 0);  // several caught in one step
    rig.library.startEmitter("E");
    testing_support::LogCapture log;
    rig.run(100);
    // The clean-up drops the other catches of the same step, which would otherwise be reported
    // too.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(lastField, "F");
    EXPECT_TRUE(log.contains("update called from inside an update"));
    EXPECT_EQ(rig.group->numChildren(), 0);
}

TEST(ParticleLibrary, ASteadyStreamReusesItsImages) {
    ParticleType type = dotType(750);
    type.startSpeed = 50;
    Rig rig(type, 80.0);
    rig.library.attachParticleType("E", "T", 18, 99999, 0);
    rig.library.startEmitter("E");
    // Lets the stream settle first, so that births and deaths balance before counting starts.
    rig.run(2000);
    std::set<const Image*> seen;
    for (int frame = 0; frame < 600; ++frame) {
        rig.library.update(1000.0 / 30);
        for (Image* p : rig.particles()) seen.insert(p);
        // 18 a second for 750 ms: 13 or 14 alive.
        EXPECT_GE(rig.library.particleCount(), 13);
        EXPECT_LE(rig.library.particleCount(), 14);
    }
    // 600 frames make 20 seconds and about 360 births, all drawn with at most 15 images.
    EXPECT_LE(seen.size(), 15u);
}

TEST(ParticleLibrary, TheSameSeedGivesTheSameParticles) {
    auto snapshot = [](std::uint32_t seed) {
        engine::Random random(seed);
        ParticleLibrary library(random, kContent);
        auto group = std::make_shared<Group>();
        group->insert(library.createEmitter("E1", 568, 384, 90, true));
        ParticleType type = dotType(2000);
        type.startSpeed = 150;
        type.startSpeedVariation = 300;
        type.directionSpread = 360;
        type.startAlpha = 0.1;
        type.startAlphaVariation = 0.2;
        type.startScale = 0.5;
        type.startScaleVariation = 1;
        library.createParticleType("stars", type);
        library.attachParticleType("E1", "stars", 10, 99999, 0);
        library.startEmitter("E1");
        for (int frame = 0; frame < 90; ++frame) library.update(1000.0 / 30);
        std::vector<double> state;
        // The emitter is among these children too, adding four constant values.
        for (const auto& c : group->children()) {
            state.insert(state.end(), {c->x, c->y, c->alpha(), c->xScale});
        }
        return state;
    };
    const auto a = snapshot(42);
    EXPECT_GT(a.size(), 40u);
    EXPECT_EQ(a, snapshot(42));
    EXPECT_NE(a, snapshot(43));
}

TEST(ParticleLibrary, BadCallsAreLoggedAndChangeNothing) {
    testing_support::LogCapture log;
    engine::Random random(1);
    ParticleLibrary library(random, kContent);
    auto group = std::make_shared<Group>();
    group->insert(library.createEmitter("E", 0, 0, 0, true));
    // A duplicate name returns the existing emitter and ignores the new position, so x stays 0.
    EXPECT_EQ(library.createEmitter("E", 5, 5, 0, true), library.emitter("E"));
    EXPECT_TRUE(log.contains("emitter E already exists"));
    EXPECT_DOUBLE_EQ(library.emitter("E")->x, 0);

    ParticleType missing = dotType();
    missing.imagePath = kDot + ".none";
    EXPECT_TRUE(library.createParticleType("M", missing));
    EXPECT_TRUE(log.contains(missing.imagePath + " not found"));
    // The type was registered in spite of its missing picture, so the name is taken.
    EXPECT_FALSE(library.createParticleType("M", dotType()));
    EXPECT_FALSE(library.attachParticleType("E", "nothing", 10, 1000, 0));
    EXPECT_FALSE(library.attachParticleType("nothing", "M", 10, 1000, 0));
    EXPECT_FALSE(library.addKillFieldListener("nothing", [](const engine::KillFieldEvent&) {}));
    library.startEmitter("nothing");
    EXPECT_TRUE(log.contains("no emitter nothing"));

    EXPECT_TRUE(library.attachParticleType("E", "M", 10, 1000, 0));
    library.startEmitter("E");
    // 500 ms at rate 10 would be 5 births if the type had its picture.
    for (int i = 0; i < 40; ++i) library.update(kStep);
    library.update(-5);
    EXPECT_EQ(library.particleCount(), 0);  // a type without its picture draws nothing
    EXPECT_EQ(group->numChildren(), 1);
}

}  // namespace
