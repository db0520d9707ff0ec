// The star counter in a test level of the real game: the count, the flights and their badges, the
// sound, the place in the visible area and a level that cleans up while a star flies.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame/level_services_fixture.h"

namespace zef::testing {
namespace {

// The whole flight: the badge fades out by 1.9 s.
constexpr double kFlight = 2100.0;
// The badge appears at 0.8 s.
constexpr double kBadgeShown = 1000.0;

class StarInBagTest : public LevelServicesTest {
protected:
    engine::Group& hud() { return *level().hud; }
    int flights() { return hud().numChildren(); }

    // The badge of the flight at a position from 0: the group that holds the plus sign.
    const engine::Group* badge(int flight) {
        const auto* picture = find_drawn(*hud().child(flight), "plus");
        return picture ? picture->parent() : nullptr;
    }
};

TEST_F(StarInBagTest, ThreeStarsCountAtOnceAndEachFlightRemovesItselfAtItsEnd) {
    boot_into("ants01");
    star_in_bag& stars = *level().stars;
    EXPECT_EQ(stars.stars_collected, 0);
    for (int i = 0; i < 3; ++i) stars.collectStar();
    EXPECT_EQ(stars.stars_collected, 3);
    EXPECT_EQ(flights(), 3);

    runtime->wait(kBadgeShown);
    ASSERT_EQ(flights(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(badge(i), nullptr);
        EXPECT_EQ(digits_under(*badge(i)), "1");
    }
    EXPECT_EQ(plays_of("star_to_bag"), 3);

    runtime->wait(kFlight - kBadgeShown);
    EXPECT_EQ(flights(), 0);
    EXPECT_TRUE(record().enterframe_listeners->empty()) << "the flights' updaters are gone";
    EXPECT_EQ(stars.stars_collected, 3);
    EXPECT_EQ(plays_of("star_to_bag"), 3);
}

TEST_F(StarInBagTest, TheBadgeShowsThePlusSignAndTheNumberWon) {
    struct Case {
        int n;
        const char* digits;
    };
    // 0 leaves the count as it is; 10 and more show every digit.
    const Case cases[] = {{1, "1"}, {3, "3"}, {0, "0"}, {9, "9"}, {12, "12"}};
    boot_into("ants01");
    star_in_bag& stars = *level().stars;
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        stars.collectStar(c.n);
        expected += c.n;
        EXPECT_EQ(stars.stars_collected, expected);
        EXPECT_EQ(flights(), 1);
        runtime->wait(kBadgeShown);
        const engine::Group* b = badge(0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(digits_under(*b), c.digits);
        // The plus sign's top-left corner at (-30, 0) scaled 0.6, the number's at (10, 0) scaled 0.5.
        const engine::DisplayObject* plus = find_drawn(*b, "plus");
        EXPECT_DOUBLE_EQ(plus->x, -30);
        EXPECT_DOUBLE_EQ(plus->y, 0);
        EXPECT_DOUBLE_EQ(plus->xScale, 0.6);
        const engine::DisplayObject* number = b->child(1).get();
        EXPECT_DOUBLE_EQ(number->x, 10);
        EXPECT_NEAR(number->localBounds().yMin + number->y, 0, 1e-9);
        const engine::DisplayObject* digit = find_drawn(*number, std::string(1, c.digits[0]));
        const auto natural = gb().ih->findDataInSheets(std::string(1, c.digits[0]), stars.sheets);
        ASSERT_TRUE(natural.has_value());
        EXPECT_DOUBLE_EQ(digit->width(), natural->w * 0.5);
        runtime->wait(kFlight - kBadgeShown);
        EXPECT_EQ(flights(), 0);
    }
}

TEST_F(StarInBagTest, TheSoundPlaysOncePerFlightEvenWhenTheBadgeIsMadeAnew) {
    boot_into("ants01");
    level().stars->collectStar();
    runtime->wait(kBadgeShown);
    ASSERT_NE(badge(0), nullptr);
    // The bridge asks for a picture again when an object loses its mark.
    const auto old = std::const_pointer_cast<engine::DisplayObject>(badge(0)->shared_from_this());
    old->props()["attachment"] = "zzz_reset";
    runtime->frames(2);
    ASSERT_NE(badge(0), nullptr);
    EXPECT_NE(badge(0), old.get()) << "a new badge was made";
    EXPECT_EQ(plays_of("star_to_bag"), 1);
}

TEST_F(StarInBagTest, TheFlightStandsBy170And50FromTheVisibleBottomRightCorner) {
    struct Case {
        int w, h;
    };
    // As wide as the content area, narrower (4:3) and lower (2:1).
    for (const Case c : {Case{1136, 768}, Case{1024, 768}, Case{1136, 568}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        window_width = c.w;
        window_height = c.h;
        reboot_into("ants01");
        level().stars->collectStar();
        const auto& s = runtime->screen();
        const double right = s.xOffset() + s.actualContentWidth();
        const double bottom = s.yOffset() + s.actualContentHeight();
        const engine::DisplayObject& flight = *hud().child(0);
        EXPECT_DOUBLE_EQ(flight.x, right - 170);
        EXPECT_DOUBLE_EQ(flight.y, bottom - 50);
        // The bag stands inside the visible area.
        runtime->wait(kBadgeShown);
        const engine::Bounds b = flight.contentBounds();
        EXPECT_LE(b.xMax, right);
        EXPECT_LE(b.yMax, bottom);
    }
}

TEST_F(StarInBagTest, ACleanUpMidFlightStopsTheStarWhereItIsAndKeepsTheCount) {
    boot_into("ants01");
    level().stars->collectStar(2);
    runtime->wait(400);
    clean_scene();
    const nlohmann::json before = runtime->dumpObject(hud());
    runtime->wait(kFlight);
    EXPECT_EQ(flights(), 1) << "the flight stays on the screen";
    EXPECT_EQ(runtime->dumpObject(hud()), before) << "and does not move";
    EXPECT_EQ(level().stars->stars_collected, 2);
}

TEST_F(StarInBagTest, ANewEntryOfTheLevelStartsANewCounterAtZero) {
    boot_into("ants01");
    level().stars->collectStar(3);
    runtime->scenes().gotoScene("transitionscreen", {{"goto", "ants01"}});
    runtime->wait(2 * kFade + 200);
    ASSERT_EQ(levels.creates, 2);
    EXPECT_EQ(level().stars->stars_collected, 0);
    EXPECT_EQ(flights(), 0);
}

// A picture of a flight with its badge over the level's green ground.
TEST_F(StarInBagTest, AScreenshotShowsTheBagAndItsBadgeInTheCorner) {
    boot_into("ants01");
    level().stars->collectStar(3);
    runtime->wait(1150);
    const std::string shot = std::string(ZEF_TEST_BINARY_DIR) + "/star_in_bag.png";
    ASSERT_TRUE(runtime->screenshot(shot));
    const ShotPixels pixels(shot);
    ASSERT_TRUE(pixels.ok()) << IMG_GetError();
    auto is_ground = [&pixels](int x, int y) {
        const std::vector<int> p = pixels.rgb(x, y);
        return std::abs(p[0] - 77) <= 2 && std::abs(p[1] - 204) <= 2 && std::abs(p[2] - 77) <= 2;
    };
    EXPECT_TRUE(is_ground(100, 100));
    EXPECT_FALSE(is_ground(1136 - 170, 768 - 50 - 30)) << "the bag";
    // The badge: the plus sign and the digit over the bag.
    const engine::Bounds b = badge(0)->contentBounds();
    EXPECT_FALSE(is_ground(static_cast<int>(b.xMin + 5), static_cast<int>((b.yMin + b.yMax) / 2)));
    EXPECT_LT(b.yMax, 768 - 50 - 100) << "above the bag";
}

}  // namespace
}  // namespace zef::testing
