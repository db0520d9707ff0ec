// The river levels lab05 and lab06 as a child sees them: lab05 under light rays, a green tint and
// rain from the first frame, lab06 opening on its lower right corner without any weather; which
// sheet their shared pictures come from; and every labyrinth entered the way the game enters it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/display/shapes.h"
#include "engine/particles/particle_emitter.h"
#include "frame/main.h"
#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef {
namespace {

using testing::LabyrinthTest;

class RiverLevels : public LabyrinthTest {
protected:
    const engine::Group& hud() const { return *static_cast<const engine::Group*>(first("hud")); }
    std::vector<std::string> hud_names() const {
        std::vector<std::string> names;
        for (const auto& child : hud().children()) names.push_back(child->name);
        return names;
    }
    const engine::ParticleEmitter* rain() const {
        for (const auto* o : shown("rain"))
            if (const auto* e = dynamic_cast<const engine::ParticleEmitter*>(o)) return e;
        return nullptr;
    }
    std::vector<double> ray_alphas() const {
        std::vector<double> out;
        for (const auto* ray : shown("luchiki")) out.push_back(ray->alpha());
        return out;
    }
    // Whether any ray's alpha changes within `frames`.
    bool rays_pulse(int frames) {
        const std::vector<double> before = ray_alphas();
        for (int i = 0; i < frames; ++i) {
            runtime->step();
            if (ray_alphas() != before) return true;
        }
        return false;
    }
};

TEST_F(RiverLevels, Lab05OpensUnderRaysTintAndRain) {
    boot_map();
    runtime->scenes().gotoScene("lab05");
    runtime->step();
    ASSERT_EQ(scene(), "lab05");
    // From the bottom: the weather with its tint, the debug boxes, five rays, the rain, the back button.
    const std::vector<std::string> order = {"weather", "",        "luchiki", "luchiki", "luchiki",
                                            "luchiki", "luchiki", "rain",    "button_back"};
    EXPECT_EQ(hud_names(), order);
    const auto* weather = static_cast<const engine::Group*>(first("weather"));
    ASSERT_NE(weather, nullptr);
    ASSERT_EQ(weather->numChildren(), 1);
    const auto& tint = *weather->children()[0];
    EXPECT_EQ(tint.name, "tint");
    EXPECT_EQ(tint.kind(), engine::DisplayObject::Kind::Rect);
    const engine::Bounds b = tint.contentBounds();
    EXPECT_DOUBLE_EQ(b.xMin, getXOffset());
    EXPECT_DOUBLE_EQ(b.yMin, getYOffset());
    EXPECT_DOUBLE_EQ(b.xMax - b.xMin, runtime->screen().actualContentWidth());
    EXPECT_DOUBLE_EQ(b.yMax - b.yMin, runtime->screen().actualContentHeight());
    EXPECT_EQ(tint.fill(), (engine::Color{0.3f, 0.4f, 0.1f, 0.3f}));
    EXPECT_DOUBLE_EQ(weather->alpha(), 1) << "at full strength from the start";
    ASSERT_NE(rain(), nullptr);
    EXPECT_TRUE(rain()->isRunning());
    runtime->wait(1000);
    EXPECT_GT(rain()->particleCount(), 0);
    EXPECT_TRUE(rays_pulse(120));
    EXPECT_EQ(tint.fill(), (engine::Color{0.3f, 0.4f, 0.1f, 0.3f})) << "the tint never changes";
}

// A star's flight lands above the back button, which lies above the rain.
TEST_F(RiverLevels, Lab05StarFlightsFlyAboveTheBackButtonAboveTheRain) {
    enter_level("lab05");
    const int hud_before = hud().numChildren();
    const walk_point right = on_screen({feet().x + 250, feet().y});  // short of the frog
    press(right);
    runtime->wait(1000);
    release(right);
    runtime->wait(1500);
    ASSERT_EQ(stars_shown(), 7) << "the first star lies on the way";
    ASSERT_GT(hud().numChildren(), hud_before) << "its flight";
    const int back = hud().indexOf(first("button_back"));
    EXPECT_LT(hud().indexOf(rain()), back);
    EXPECT_EQ(back, hud_before - 1);
}

// The back button stops both themes at once; the rays pulse and the rain falls on through the fade
// to the map.
TEST_F(RiverLevels, Lab05RaysPulseOnThroughTheFade) {
    enter_level("lab05");
    ASSERT_NE(audio->playing(1), nullptr);
    ASSERT_NE(audio->playing(2), nullptr);
    tap("button_back");
    EXPECT_EQ(audio->playing(1), nullptr);
    EXPECT_EQ(audio->playing(2), nullptr);
    EXPECT_TRUE(rays_pulse(20));
    EXPECT_NE(rain(), nullptr);
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
    EXPECT_EQ(rain(), nullptr);
}

TEST_F(RiverLevels, Lab06OpensOnItsLowerRightWithoutWeather) {
    boot_map();
    runtime->scenes().gotoScene("lab06");
    runtime->step();
    ASSERT_EQ(scene(), "lab06");
    ASSERT_EQ(runtime->screen().actualContentWidth(), 1136);
    EXPECT_DOUBLE_EQ(level().x, -1664);
    EXPECT_DOUBLE_EQ(level().y, -1292);
    EXPECT_DOUBLE_EQ(feet().x, 2440);
    EXPECT_DOUBLE_EQ(feet().y, 2000);
    runtime->wait(kFade + 1000);
    EXPECT_DOUBLE_EQ(feet().x, 2440) << "he takes no step";
    EXPECT_DOUBLE_EQ(feet().y, 2000);
    EXPECT_EQ(hud_names(), (std::vector<std::string>{"", "button_back"}));
    for (const char* none : {"luchiki", "tint", "weather", "rain"}) EXPECT_FALSE(is_shown(none)) << none;
}

// The pictures that l01_atlas1 shares with lab02_atlas2 come from the first sheet of the level's
// list that holds them.
TEST_F(RiverLevels, SharedPicturesComeFromTheFirstSheetThatHoldsThem) {
    struct Case {
        const char* level;
        const char* from;
        const char* not_from;
    };
    for (const Case c : {Case{"lab05", "l01_atlas1.png", "lab02_atlas2.png"}, Case{"lab06", "lab02_atlas2.png", "l01_atlas1.png"}}) {
        shutdown();
        enter_level(c.level);
        for (const std::string frame : {"roadlavb1", "ukazat"}) {
            EXPECT_TRUE(is_shown(std::string(c.from) + ":" + frame)) << c.level << " " << frame;
            EXPECT_FALSE(is_shown(std::string(c.not_from) + ":" + frame)) << c.level << " " << frame;
        }
    }
}

// Every labyrinth entered the way the game enters a level again: its own scene, its theme, the hero
// standing at his start and the camera on him from the first frame.
TEST_F(RiverLevels, EveryLabyrinthEnteredThroughTheTransition) {
    struct Case {
        const char* id;
        const char* theme;
        float volume;
        const char* second;
    };
    const Case cases[] = {
        {"lab01", "lab1_theme", 0.3f, nullptr},      {"lab02", "lab2_theme", 0.7f, "lab1_theme"},
        {"lab03", "lab1_theme", 0.3f, nullptr},      {"lab04", "lab1_theme", 0.3f, nullptr},
        {"lab05", "lab2_theme", 0.7f, "lab1_theme"}, {"lab06", "lab2_theme", 0.7f, "lab1_theme"},
    };
    auto stem = [](const engine::PlayRecord* play) {
        return play ? std::filesystem::path(play->path).stem().string() : std::string("(silence)");
    };
    for (const Case& c : cases) {
        shutdown();
        boot_map();
        const lab::labyrinth_settings& row = *lab::labyrinth_settings_of(c.id);
        go_to_scene("transitionscreen", {{"goto", c.id}});
        for (int i = 0; i < 600 && scene() != c.id; ++i) runtime->step();
        ASSERT_EQ(scene(), c.id);
        EXPECT_NE(dynamic_cast<lab::labyrinth*>(runtime->scenes().current()), nullptr) << c.id;
        EXPECT_FALSE(is_shown("finish")) << c.id << ": never the stand-in";
        EXPECT_EQ(stem(audio->playing(1)), c.theme) << c.id;
        if (audio->playing(1)) {
            EXPECT_FLOAT_EQ(audio->playing(1)->volume, c.volume) << c.id;
        }
        EXPECT_EQ(stem(audio->playing(2)), c.second ? c.second : "(silence)") << c.id;
        runtime->step();
        EXPECT_DOUBLE_EQ(feet().x, row.start.x) << c.id;
        EXPECT_DOUBLE_EQ(feet().y, row.start.y) << c.id;
        const double w = runtime->screen().actualContentWidth(), h = runtime->screen().actualContentHeight();
        const double camera_x = std::clamp(row.start.x - 568, 0.0, row.level_width - w);
        const double camera_y = std::clamp(row.start.y - 100 - 384, 0.0, row.level_height - h);
        EXPECT_DOUBLE_EQ(level().x, -camera_x) << c.id;
        EXPECT_DOUBLE_EQ(level().y, -camera_y) << c.id;
    }
}

}  // namespace
}  // namespace zef
