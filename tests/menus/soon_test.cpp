// The coming-soon screen: its picture and play button, its music, and the way back to the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/main.h"
#include "frame/sfx.h"
#include "menus/soon.h"
#include "tests/menus/menu_fixture.h"

namespace zef {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The lookups walk the current view() on each call, so what they return is a raw pointer into the
// live scene tree. Look an object up again after a scene change, and check for nullptr before use.
class SoonTest : public testing::MenuTest {
protected:
    engine::DisplayObject* find(const std::function<bool(const engine::DisplayObject&)>& pred) {
        return engine::findObject(view(), pred);
    }
    // Finds a picture by the "filepath" entry in its properties, since pictures are told apart
    // here by path and not by name. The contains() test has to come before the const operator[],
    // which has no defined result for a missing key.
    engine::DisplayObject* file_image(const std::string& path) {
        return find([&](const engine::DisplayObject& o) {
            const json* p = o.propsIfAny();
            return p && p->contains("filepath") && (*p)["filepath"] == path;
        });
    }
    engine::DisplayObject* play_button() {
        return find([](const engine::DisplayObject& o) { return o.name == "play_button"; });
    }
};

// One way of leaving the screen. map_params is the exact parameter object that the map must be
// created with afterwards.
struct BackCase {
    const char* name;
    bool by_key;
    json map_params;
};
void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

class SoonBack : public SoonTest, public ::testing::WithParamInterface<BackCase> {};

// A handler is planted in onKeyBack before the screen is entered. That makes two checks possible:
// entering must empty the slot, and the planted handler must not run on either way back.
TEST_P(SoonBack, LeadsToTheMapsWorldView) {
    const BackCase& c = GetParam();
    boot_on_map();
    bool old_handler_ran = false;
    record().onKeyBack = [&] { old_handler_ran = true; };
    enter("soon");
    ASSERT_EQ(scene(), "soon");
    EXPECT_EQ(record().prevscreen, "map");
    EXPECT_FALSE(record().onKeyBack);
    // Forget the visits recorded so far, so that the count of 1 and params[0] below speak of the
    // return alone.
    map_visits.params.clear();
    if (c.by_key) {
        runtime->key("back");
    } else {
        ASSERT_NE(play_button(), nullptr);
        tap_object(*play_button());
    }
    // The scene is read only after the fade has had its full time and 100 ms more.
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
    ASSERT_EQ(map_visits.creates(), 1);
    EXPECT_EQ(map_visits.params[0], c.map_params);
    EXPECT_FALSE(old_handler_ran);
}

// Both ways end on the map but report different origins: the button passes "soon" as fromlevel,
// the key passes "key_back".
INSTANTIATE_TEST_SUITE_P(Soon, SoonBack,
                         ::testing::Values(BackCase{"play_button", false, {{"fromlevel", "soon"}}},
                                           BackCase{"back_key", true, {{"fromlevel", "key_back"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoonTest, TheMusicPlaysOnceAndTheButtonClicks) {
    boot_on_map();
    enter("soon");
    ASSERT_NE(audio->playing(1), nullptr);
    // Comparing the stem leaves the folder and the extension of the sound open.
    EXPECT_EQ(fs::path(audio->playing(1)->path).stem(), "kadr_theme");
    EXPECT_EQ(audio->playing(1)->loops, 0);
    const size_t before = audio->plays().size();  // the map may have played its own sounds
    tap_object(*play_button());
    runtime->frames(2);
    // Whole-list equality also fails on a second click or on any other effect started since
    // `before`.
    EXPECT_EQ(effects(before), std::vector<std::string>{"button_green_click"});
}

struct WindowCase {
    int width, height;
};

class SoonPlacement : public SoonTest, public ::testing::WithParamInterface<WindowCase> {};

// The size is set before the boot, so the whole run takes place in that window.
TEST_P(SoonPlacement, PictureOnTheCentreAndButtonInTheVisibleCorner) {
    window_width = GetParam().width;
    window_height = GetParam().height;
    boot_on_map();
    enter("soon");
    // The picture sizes are exact content units. Centred on 568, the 1276 wide background runs
    // from -70 to 1206, which is 70 past each side of the 1136 wide content. Its height of 861
    // runs from -46.5 to 814.5.
    for (const auto& [path, w, h] : {std::tuple{"res/kadr/kadr_bg.jpg", 1276.0, 861.0},
                                     std::tuple{"res/kadr/soon.png", 749.0, 463.0}}) {
        auto* img = file_image(path);
        ASSERT_NE(img, nullptr) << path;
        const engine::Bounds b = img->contentBounds();
        EXPECT_NEAR(b.width(), w, 1e-6) << path;
        EXPECT_NEAR(b.height(), h, 1e-6) << path;
        EXPECT_NEAR((b.xMin + b.xMax) / 2, 568.0, 1e-6) << path;
        EXPECT_NEAR((b.yMin + b.yMax) / 2, 384.0, 1e-6) << path;
    }
    auto* button = play_button();
    ASSERT_NE(button, nullptr);
    const engine::Bounds b = button->contentBounds();
    // The offsets move the button with the visible edge and not with the content edge. With both
    // at zero, its right and bottom edges lie at 1096 and 728.
    EXPECT_NEAR(b.xMax, 1136 - getXOffset() - 40, 1e-6);
    EXPECT_NEAR(b.yMax, 768 - getYOffset() - 40, 1e-6);
}

// The three windows cover the content's own shape (1136:768, about 1.48), a narrower one (1.33)
// and a wider one (1.78).
INSTANTIATE_TEST_SUITE_P(Soon, SoonPlacement,
                         ::testing::Values(WindowCase{1136, 768}, WindowCase{1024, 768}, WindowCase{1280, 720}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so an "x"
                             // joins the numbers, as in 1136x768.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// --- The stars ----------------------------------------------------------------------------------

TEST_F(SoonTest, TheEmitterAndItsStarsAreSetUp) {
    boot_on_map();
    runtime->scenes().gotoScene("soon");  // create has run; no frame yet
    engine::ParticleLibrary& particles = *record().particles;
    ASSERT_EQ(particles.emitterCount(), 1);
    ASSERT_EQ(particles.particleTypeCount(), 1);
    auto emitter = particles.emitter("E1");
    ASSERT_NE(emitter, nullptr);
    ASSERT_NE(emitter->parent(), nullptr);
    EXPECT_EQ(emitter->parent()->name, "soon_stars");
    EXPECT_EQ(emitter->x, 568.0);
    EXPECT_EQ(emitter->y, 384.0);
    EXPECT_EQ(emitter->rotation, 90.0);
    // The emitter is hidden yet running. The stars are children of its parent group, beside it, so
    // hiding it does not hide them.
    EXPECT_FALSE(emitter->isVisible);
    EXPECT_TRUE(particles.isEmitterRunning("E1"));

    const engine::ParticleType* stars = particles.particleType("stars");
    ASSERT_NE(stars, nullptr);
    EXPECT_EQ(fs::path(stars->imagePath), fs::path(ZEF_TEST_RES_DIR) / "res/kadr/star.png");
    EXPECT_EQ(stars->imageWidth, 65.0);
    EXPECT_EQ(stars->imageHeight, 67.0);
    EXPECT_EQ(stars->startSpeed, 150.0);
    EXPECT_EQ(stars->startSpeedVariation, 0.0);
    EXPECT_EQ(stars->directionSpread, 360.0);
    // Taken per second, these values fit together: alpha climbs from 0.1 at 2.0 and is full after
    // 0.45 s, then from 1000 ms it falls at 1.0 and reaches zero at 2000 ms, just when lifeTime
    // ends.
    EXPECT_EQ(stars->startAlpha, 0.1);
    EXPECT_EQ(stars->fadeInSpeed, 2.0);
    EXPECT_EQ(stars->fadeOutSpeed, -1.0);
    EXPECT_EQ(stars->fadeOutDelay, 1000.0);
    EXPECT_EQ(stars->scaleInSpeed, 0.1);
    EXPECT_TRUE(stars->killOutsideScreen);
    EXPECT_EQ(stars->lifeTime, 2000.0);
    EXPECT_EQ(stars->blendMode, engine::BlendMode::Add);
    EXPECT_EQ(stars->weight, 0.0);

    // Ten a second, each living 2000 ms at most; the stream starts over when its run ends.
    runtime->wait(1000);
    EXPECT_GE(particles.particleCount(), 8);
    EXPECT_LE(particles.particleCount(), 11);
    runtime->wait(101000);
    EXPECT_TRUE(particles.isEmitterRunning("E1"));
    EXPECT_GT(particles.particleCount(), 0);
    // Ten a second for two seconds makes 20 stars alive at once, and one more is tolerated.
    EXPECT_LE(particles.particleCount(), 21);
}

bool is_star_colour(const engine::Color& c) { return c == soon::kYellow || c == soon::kOrange; }

TEST_F(SoonTest, EveryFrameTheNextStarsGetANewColourSizeAndSpeedInTheirRanges) {
    boot_on_map();
    enter("soon");
    engine::ParticleLibrary& particles = *record().particles;
    // The cast is unchecked: it relies on the emitter's parent being a group, whose children are
    // walked below.
    auto& stars_group = static_cast<engine::Group&>(*particles.emitter("E1")->parent());
    int yellow = 0;
    // The extremes start outside the allowed ranges, so the first frame replaces all of them.
    double least_scale = 2, most_scale = 0;
    int least_speed = 1000, most_speed = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        runtime->frames(1);
        const engine::ParticleType& stars = *particles.particleType("stars");
        ASSERT_TRUE(is_star_colour(stars.startColor)) << "frame " << frame;
        yellow += stars.startColor == soon::kYellow;
        ASSERT_GE(stars.startScale, 0.5);
        ASSERT_LT(stars.startScale, 1.5);
        least_scale = std::min(least_scale, stars.startScale);
        most_scale = std::max(most_scale, stars.startScale);
        ASSERT_EQ(stars.startSpeed, std::floor(stars.startSpeed));
        ASSERT_GE(stars.startSpeed, 101);
        ASSERT_LE(stars.startSpeed, 450);
        least_speed = std::min(least_speed, static_cast<int>(stars.startSpeed));
        most_speed = std::max(most_speed, static_cast<int>(stars.startSpeed));
        // The stars drawn: in the two colours, at most 2000 ms of growth past their start scale.
        ASSERT_LE(particles.particleCount(), 21);
        for (const auto& child : stars_group.children()) {
            // The emitter is a child of the same group and is no star, so the colour and blend
            // checks must pass it over.
            if (child.get() == particles.emitter("E1").get()) continue;
            ASSERT_TRUE(is_star_colour(child->fill())) << "frame " << frame;
            ASSERT_EQ(child->blendMode, engine::BlendMode::Add);
            // A start scale below 1.5 growing by 0.1 a second for at most 2 s stays below 1.7. The
            // tiny extra term absorbs rounding.
            ASSERT_LE(child->xScale, 1.5 + 0.1 * 2.0 + 1e-9);
        }
    }
    // With both colours equally likely, 1000 frames give about 500 yellow ones with a deviation
    // near 16, so these limits leave room for more than six deviations. The limits on scale and
    // speed likewise ask only that draws come near both ends of each range.
    EXPECT_GT(yellow, 400);
    EXPECT_LT(yellow, 600);
    EXPECT_LT(least_scale, 0.55);
    EXPECT_GT(most_scale, 1.45);
    EXPECT_LT(least_speed, 110);
    EXPECT_GT(most_speed, 440);
}

TEST_F(SoonTest, NothingOfTheStarsIsLeftAfterTheSceneChange) {
    boot_on_map();
    enter("soon");
    runtime->wait(1000);
    // Stars must exist before the change, or the zero counts below would prove nothing.
    ASSERT_GT(record().particles->particleCount(), 0);
    tap_object(*play_button());
    runtime->wait(kFade + 100);
    ASSERT_EQ(scene(), "map");
    const engine::ParticleLibrary& particles = *record().particles;
    EXPECT_EQ(particles.emitterCount(), 0);
    EXPECT_EQ(particles.particleTypeCount(), 0);
    EXPECT_EQ(particles.particleCount(), 0);
}

// The wait lets stars appear in the picture. The test checks only that the file gets written, not
// what it shows.
TEST_F(SoonTest, Screenshot) {
    boot_on_map();
    enter("soon");
    runtime->wait(1500);
    const fs::path shot = fs::path(ZEF_TEST_BINARY_DIR) / "soon_screen.png";
    ASSERT_TRUE(runtime->screenshot(shot.string()));
    EXPECT_TRUE(fs::exists(shot));
}

}  // namespace
}  // namespace zef
