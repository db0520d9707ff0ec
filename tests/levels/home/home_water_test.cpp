// The pouring items, the aquarium, the flower pot and the cuckoo clock in the home room.
#include <gtest/gtest.h>

#include <string>

#include "levels/home/home_fixture.h"

namespace zef::testing {
namespace {

using home::home_ref;
using home::item_pouring;

// Shared ground for the water and clock tests. SetUp brings the room up, special and instance look
// items up by their table name, and hold_at leaves an item held over a room point until the test
// calls lift.
class HomeWater : public HomeTest {
protected:
    // Each test starts in a fresh room after eight seconds of its time have run, so the tests
    // measure changes from a settled state and not from the moment of entry.
    void SetUp() override {
        enter_home();
        rest(8000);
    }
    // A missing name is reported by EXPECT and the empty ref still goes back, since gtest's ASSERT
    // macros need a function returning void. Callers dereference the result straight away, so the
    // name must be in the table.
    home_ref special(const std::string& name) {
        auto s = level().table().special(name);
        EXPECT_TRUE(s) << name;
        return s;
    }
    // T must be the real type of the item's spec_item: a wrong type makes the cast null, and the
    // null is dereferenced here. The reference owns nothing and is good as long as the room is.
    template <class T>
    T& instance(const std::string& name) {
        return *dynamic_cast<T*>(special(name)->spec_item.get());
    }
    // Holds the item with its point at the room point (the room on its first screen or scrolled).
    void hold_at(const home_ref& item, double room_x, double room_y) {
        // The press lands on the item's centre and the pointer is never released here, so the item
        // stays in hand when this returns and the caller decides when to lift.
        const engine::Point from = centre(*item->view);
        press(from.x, from.y);
        move(from.x, 300, 200);  // up and over, clear of every window
        // The pointer works in screen coordinates, so the scroll offset is taken off the room x.
        // With the room scrolled by 1022, room x 1700 is screen x 678. Crossing at y 300 and
        // coming down last means that the item enters the wanted window from above.
        move(room_x - level().vp().offset_x, 300, 200);
        move(room_x - level().vp().offset_x, room_y, 200);
    }
};

// One edge of one pouring window. The first offset lies exactly on the edge and must still pour;
// adding the second steps one unit outside, where nothing may pour.
struct WindowCase {
    const char* name;
    const char* item;
    const char* target;
    double dx, dy;  // from the target's point (x: in, and one past out, by `out_dx`)
    double out_dx, out_dy;
};

class HomeWindows : public HomeWater, public ::testing::WithParamInterface<WindowCase> {};

// The aquarium is Aw x Ah = 160 x 120, the pot's front 80 high, the can 130 wide and the teapot 110.
TEST_P(HomeWindows, EachBoundPoursAndOnePastItDoesNot) {
    const WindowCase& c = GetParam();
    auto& can = instance<item_pouring>(c.item);
    auto target = special(c.target);
    // Every target name other than the aquarium's counts as the pot, so a case for a third target
    // would need its own branch here.
    const auto expected = std::string(c.target) == "item_m_aqua" ? item_pouring::target::aqua : item_pouring::target::pot;
    const double x = target->view->x, y = target->view->y;
    // window_at is asked directly with room points, so no drag, tilt or particles take part. The
    // pair of checks fixes the edge as inclusive: the can over the aquarium pours at dx -50 and no
    // longer at -49.
    EXPECT_EQ(can.window_at(x + c.dx, y + c.dy), expected);
    EXPECT_EQ(can.window_at(x + c.dx + c.out_dx, y + c.dy + c.out_dy), item_pouring::target::none);
}

// The can pours from the left of its target and the teapot from the right, hence the opposite
// signs. Over the aquarium the can's window is dx -160 to -50 and dy -120 to 0, and the teapot's
// is dx 50 to 160. Over the pot they narrow to -100 to -70 and 60 to 80. Each case steps out along
// one axis, so a failure names the edge that moved.
INSTANTIATE_TEST_SUITE_P(
    Bounds, HomeWindows,
    ::testing::Values(WindowCase{"can_aqua_right", "item_b_leika", "item_m_aqua", -50, -10, 1, 0},
                      WindowCase{"can_aqua_left", "item_b_leika", "item_m_aqua", -160, -10, -1, 0},
                      WindowCase{"can_aqua_top", "item_b_leika", "item_m_aqua", -100, -120, 0, -1},
                      WindowCase{"can_aqua_bottom", "item_b_leika", "item_m_aqua", -100, 0, 0, 1},
                      WindowCase{"teapot_aqua_left", "item_m_teapot", "item_m_aqua", 50, -10, -1, 0},
                      WindowCase{"teapot_aqua_right", "item_m_teapot", "item_m_aqua", 160, -10, 1, 0},
                      WindowCase{"can_pot_left", "item_b_leika", "item_s_gorshok", -100, -10, -1, 0},
                      WindowCase{"can_pot_right", "item_b_leika", "item_s_gorshok", -70, -10, 1, 0},
                      WindowCase{"can_pot_top", "item_b_leika", "item_s_gorshok", -80, -80, 0, -1},
                      WindowCase{"teapot_pot_top", "item_m_teapot", "item_s_gorshok", 70, -100, 0, -1},
                      WindowCase{"teapot_pot_left", "item_m_teapot", "item_s_gorshok", 60, -10, -1, 0},
                      WindowCase{"teapot_pot_right", "item_m_teapot", "item_s_gorshok", 80, -10, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HomeWater, TheHeldCanTiltsAndPoursFromItsSpoutAndStopsWhenLetGo) {
    auto can = special("item_b_leika");
    auto& pourer = instance<item_pouring>("item_b_leika");
    auto tank = special("item_m_aqua");
    // The offset -110, -10 is well inside the can's aquarium window, away from the edges that the
    // bounds cases cover.
    const double x = tank->view->x - 110, y = tank->view->y - 10;
    EXPECT_EQ(pourer.window_at(x, y), item_pouring::target::aqua);
    // window_at answers for any point, while pouring tells what the item is doing now. A can that
    // nobody holds has a window under the point and still pours nothing.
    EXPECT_EQ(pourer.pouring(), item_pouring::target::none) << "lying there it pours nothing";
    level().scroll_screen("right");
    runtime->frames(31);
    // The sound may have played before, so later checks compare with this count and not with zero.
    const int splashes = count_plays("home_water");
    hold_at(can, x, y);
    EXPECT_EQ(pourer.pouring(), item_pouring::target::aqua);
    EXPECT_DOUBLE_EQ(can->view->rotation, 20);
    // The emitter sits at the spout, 64 right of and 18 above the held point. With the can at
    // -110, -10 from the tank's point, the drops start at -46, -28 from it.
    EXPECT_NEAR(pourer.emitter->x, x + 64, 1e-6);
    EXPECT_NEAR(pourer.emitter->y, y - 18, 1e-6);
    // The emitter must share the tank's parent, or its coordinates could not be compared with the
    // tank's and the drops would not move along with the room.
    EXPECT_EQ(pourer.emitter->parent(), tank->view->parent());
    EXPECT_EQ(count_plays("home_water"), splashes + 1);
    rest(1000);
    auto& aqua = instance<home::item_m_aqua>("item_m_aqua");
    // Kept to show after the release that the count goes on rising although the emitter has
    // stopped.
    const int caught = aqua.caught;
    EXPECT_GT(caught, 5) << "drops reach the tank";
    lift();
    EXPECT_FALSE(gb().particles->isEmitterRunning("leika_water")) << "stopped in the frame of the release";
    EXPECT_DOUBLE_EQ(can->view->rotation, 0);
    rest(800);
    EXPECT_GT(aqua.caught, caught) << "drops in flight still fill";
    // The view's y is its middle, so half the height is added to reach the bottom edge, which has
    // to meet the floor at 650 once the tilt is gone.
    EXPECT_DOUBLE_EQ(can->view->y + can->view->contentHeight() / 2, 650) << "upright on the floor";
}

TEST_F(HomeWater, FromTheAquariumToThePotTheCanStopsAndStartsAgain) {
    auto can = special("item_b_leika");
    auto tank = special("item_m_aqua");
    auto pot = special("item_s_gorshok");
    auto& pourer = instance<item_pouring>("item_b_leika");
    level().scroll_screen("right");
    runtime->frames(31);
    const int splashes = count_plays("home_water");
    hold_at(can, tank->view->x - 110, tank->view->y - 10);
    // The pointer goes straight from one window to the other without a release. 1022 is the scroll
    // of the second screen, and -85 is the middle of the can's pot window, -100 to -70.
    move(pot->view->x - 85 - 1022, pot->view->y - 10, 300);
    EXPECT_EQ(pourer.pouring(), item_pouring::target::pot);
    // One splash for starting over the aquarium and one for starting again over the pot: the sound
    // belongs to each start, not to each grab.
    EXPECT_EQ(count_plays("home_water"), splashes + 2);
    EXPECT_TRUE(gb().particles->isEmitterRunning("leika_water"));
    lift();
}

// What a number of drops must lead to. y_scale is expected of both the water and the flower, and
// stars is the sum paid by the aquarium and the pot together.
struct FillCase {
    int drops;
    double alpha, y_scale, x_scale;
    bool full;
    int stars;
};

class HomeFill : public HomeWater, public ::testing::WithParamInterface<FillCase> {};

TEST_P(HomeFill, CaughtDropsFillTheAquariumAndGrowTheFlower) {
    const FillCase& c = GetParam();
    auto& aqua = instance<home::item_m_aqua>("item_m_aqua");
    auto& pot = instance<home::item_s_gorshok>("item_s_gorshok");
    int paid = 0;
    // Both items get the same counter in place of their own star callback, so paid adds up what
    // the two of them pay.
    aqua.collect_star = pot.collect_star = [&] { ++paid; };
    // A drop leaving the field must not count. If it did, each drop would be counted twice and the
    // tank would fill at half the number.
    aqua.water_particle_listener("exit");
    pot.water_particle_listener("exit");
    EXPECT_DOUBLE_EQ(aqua.aqua_water->alpha(), 0) << "another phase changes nothing";
    // The listeners are called by hand, so the number of drops is exact and does not depend on how
    // particles fly.
    for (int i = 0; i < c.drops; ++i) {
        aqua.water_particle_listener("enter");
        pot.water_particle_listener("enter");
    }
    EXPECT_DOUBLE_EQ(aqua.aqua_water->alpha(), c.alpha);
    EXPECT_NEAR(aqua.aqua_water->yScale, c.y_scale, 1e-9);
    // The expected widths follow 0.5 plus 0.005 a drop: 0.505 after 1, 0.995 after 99 and 1 from
    // 100 on.
    EXPECT_NEAR(aqua.aqua_water->xScale, c.x_scale, 1e-9);
    EXPECT_EQ(aqua.aqua_full->isVisible, c.full);
    EXPECT_EQ(aqua.fish_anim_started, c.full);
    // The flower rises 0.4 a drop from y 20 and stops after 100 drops at -20, so drops 101 and 102
    // leave it there.
    EXPECT_NEAR(pot.flower->y, 20 - 0.4 * std::min(c.drops, 100), 1e-9);
    EXPECT_NEAR(pot.flower->yScale, c.y_scale, 1e-9);
    EXPECT_EQ(paid, c.stars);
}

// The cases stand around the limit. At 100 the water has its full size but nothing is paid; drop
// 101 shows the full tank and pays one star for each item; drop 102 shows that they pay once.
INSTANTIATE_TEST_SUITE_P(Drops, HomeFill,
                         ::testing::Values(FillCase{1, 1, 0.02, 0.505, false, 0}, FillCase{99, 1, 1, 0.995, false, 0},
                                           FillCase{100, 1, 1, 1, false, 0}, FillCase{101, 1, 1, 1, true, 2},
                                           FillCase{102, 1, 1, 1, true, 2}),
                         [](const auto& info) { return "drops_" + std::to_string(info.param.drops); });

TEST_F(HomeWater, TheFishSwimsAtTheBottomOfTheFullTank) {
    auto& aqua = instance<home::item_m_aqua>("item_m_aqua");
    // 101 is the first count at which the tank is full and the fish appears.
    for (int i = 0; i < 101; ++i) aqua.water_particle_listener("enter");
    ASSERT_TRUE(aqua.fish.state);
    EXPECT_EQ(aqua.fish.state->currentName(0), "idle");
    EXPECT_DOUBLE_EQ(aqua.fish.params->y, 50);
    EXPECT_EQ(aqua.aqua_group->children().back(), aqua.aqua_full) << "the full tank in front of the fish";
    level().scroll_screen("right");
    runtime->wait(6000);
    const std::string now = std::string(aqua.fish.state->currentName(0));
    // Either idle is accepted, so the test does not depend on which one is playing at the six
    // second mark.
    EXPECT_TRUE(now == "idle" || now == "idle4") << now;
}

TEST_F(HomeWater, ThePotCarriedAwayKeepsItsFlowerAndItsField) {
    auto pot = special("item_s_gorshok");
    auto& p = instance<home::item_s_gorshok>("item_s_gorshok");
    // Fifty drops bring the flower to 20 - 0.4 * 50 = 0, a value that is easy to recognise again
    // after the pot has been moved.
    for (int i = 0; i < 50; ++i) p.water_particle_listener("enter");
    level().scroll_screen("right");
    runtime->frames(31);
    // The pot is let go in mid-air at y 300 and gets 25 frames to come down to the floor.
    drag_to(centre(*pot->view), {300, 300});
    runtime->frames(25);
    EXPECT_DOUBLE_EQ(p.flower->y, 0);
    EXPECT_NEAR(pot->view->y + p.gorshok->contentHeight() / 2, 650, 1e-6) << "the pot's front rests on the floor";
    // killer1 has to follow the pot to its new place, 15 below its point; left behind, it would
    // catch drops where the pot no longer stands.
    EXPECT_DOUBLE_EQ(p.killer1->x, pot->view->x);
    EXPECT_DOUBLE_EQ(p.killer1->y, pot->view->y + 15);
}

// --- The clock -----------------------------------------------------------------------------------

TEST_F(HomeWater, TheWeightStartsTheClockWhichTicksAndCallsAtATap) {
    auto& clock = instance<home::clock_all>("clock_all");
    auto group = special("clock_all")->view;
    level().scroll_screen("right");
    runtime->frames(31);
    runtime->tap(centre(*group).x, centre(*group).y);
    EXPECT_FALSE(clock.clock_body_anim_started) << "still: a tap does nothing";
    // The weight from under the carpet goes onto its place.
    level().scroll_screen("left");
    runtime->frames(31);
    auto weight = level().table().special("item_s_clock_shishka");
    ASSERT_TRUE(weight);
    // At room x 1700 the weight shows at screen x 678 once scrolled, so one drag on the second
    // screen can reach the clock.
    weight->view->x = 1700;  // laid down on the second screen
    level().scroll_screen("right");
    runtime->frames(31);
    auto place = weight->fixed.front();
    drag_to(centre(*weight->view), {place->view->x - 1022, place->view->y});
    EXPECT_TRUE(clock.clock_body_anim_started);
    EXPECT_EQ(count_plays("clock_gruz"), 1);
    EXPECT_FALSE(clock.still->isVisible);
    EXPECT_FALSE(place->view->isVisible) << "its place is hidden again";
    EXPECT_FALSE(weight->view->isVisible);
    // The next lines read through both states, so the test must stop here if either is missing.
    ASSERT_TRUE(clock.body.state && clock.arrows.state);
    EXPECT_EQ(clock.body.state->currentName(0), "start");
    EXPECT_DOUBLE_EQ(clock.arrows.params->speed, 30);
    // Starting is idempotent: the weight already started the clock, and a further call must not
    // play the sound or begin the animation again.
    clock.start_anim();
    EXPECT_EQ(count_plays("clock_gruz"), 1) << "a second start changes nothing";
    // A tap during the start cuts to the cuckoo; taps during it are ignored.
    runtime->tap(centre(*group).x, centre(*group).y);
    EXPECT_EQ(clock.body.state->currentName(0), "kuk");
    runtime->wait(1000);
    runtime->tap(centre(*group).x, centre(*group).y);
    EXPECT_GE(count_plays("clock_cockoo"), 2);
    runtime->wait(500);
    // About a second and a half has gone by since the first tap but only half a second since the
    // second one. Ticking by now shows that the cuckoo ran on from the first tap.
    EXPECT_EQ(clock.body.state->currentName(0), "tic");
    runtime->wait(1000);
    EXPECT_GE(count_plays("clock_tik"), 1);
    EXPECT_GE(count_plays("clock_tak"), 1);
    // Ticking is heard from the other screen too.
    level().scroll_screen("left");
    runtime->frames(31);
    const int tiks = count_plays("clock_tik");
    runtime->wait(2000);
    EXPECT_GT(count_plays("clock_tik"), tiks);
}

// Built on HomeTest because the seed must be set before the room is entered, and HomeWater's SetUp
// would already have entered it.
TEST_F(HomeTest, InVariantTwoPictureTwoDropsTheWeightWhichStartsTheClock) {
    // The seed decides which question the room gets, so seeds are tried in turn until question 2
    // comes up. A room with another question is shut down before the next is entered; the matching
    // one stays open for the checks.
    for (std::uint32_t s = 1; s < 60; ++s) {
        seed = s;
        enter_home(settings_with_completed({"home01"}));
        if (level().question() == 2) break;
        shutdown();
    }
    ASSERT_EQ(level().question(), 2);
    auto picture = level().table().special("item_s_picture2");
    auto weight = level().table().special("item_s_clock_shishka");
    ASSERT_TRUE(picture && weight);
    // The listener is called directly, as if the picture had just been fixed, and must hand back
    // the weight itself.
    EXPECT_EQ(picture->spec_item->fixed_listener(), weight);
}

}  // namespace
}  // namespace zef::testing

namespace zef::testing {
namespace {

struct PourCase {
    const char* name;
    const char* item;
    const char* target;
    double dx, dy;  // the held point, from the target's point
};

class HomePour : public HomeTest, public ::testing::WithParamInterface<PourCase> {};

// Real drops of the particle library from one point of each window: 101 caught at 18 a second.
TEST_P(HomePour, HoldingStillInAWindowFillsTheTargetInAboutSixSeconds) {
    const PourCase& c = GetParam();
    enter_home();
    rest(8000);
    auto pourer = level().table().special(c.item);
    auto target = level().table().special(c.target);
    ASSERT_TRUE(pourer && target);
    level().scroll_screen("right");
    runtime->frames(31);
    pourer->view->x = 1700;  // laid down on the second screen, clear of both windows
    pourer->view->y = 300;
    // Room coordinates become screen coordinates by taking off the second screen's scroll of 1022.
    const double x = target->view->x + c.dx - 1022, y = target->view->y + c.dy;
    press(centre(*pourer->view).x, centre(*pourer->view).y);
    move(x, 300, 200);
    move(x, y, 200);
    // 5.4 seconds at 18 drops a second make about 97, short of the 101 needed. The further 1.8
    // seconds leave room for the time the drops spend falling.
    rest(5400);
    EXPECT_EQ(stars(), 0) << "not yet full";
    rest(1800);
    EXPECT_EQ(stars(), 1);
    lift();
}

// The points lie at or near the middle of each window, such as -85 in -100 to -70, so small
// changes of the edges do not disturb these slower tests.
INSTANTIATE_TEST_SUITE_P(Windows, HomePour,
                         ::testing::Values(PourCase{"can_into_the_aquarium", "item_b_leika", "item_m_aqua", -110, -10},
                                           PourCase{"teapot_into_the_aquarium", "item_m_teapot", "item_m_aqua", 110, -10},
                                           PourCase{"can_into_the_pot", "item_b_leika", "item_s_gorshok", -85, -10},
                                           PourCase{"teapot_into_the_pot", "item_m_teapot", "item_s_gorshok", 70, -10}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef::testing

namespace zef::testing {
namespace {

TEST_F(HomeTest, WithSoundOffTheClockRunsSilently) {
    nlohmann::json settings = default_settings("en");
    settings["soundOn"] = false;
    enter_home(settings);
    auto clock = level().table().special("clock_all");
    ASSERT_TRUE(clock);
    auto* c = dynamic_cast<home::clock_all*>(clock->spec_item.get());
    ASSERT_NE(c, nullptr);
    // The clock is started directly, without the weight, since only its sounds matter here.
    c->start_anim();
    runtime->wait(3000);
    ASSERT_TRUE(c->body.state);
    EXPECT_EQ(c->body.state->currentName(0), "tic");
    EXPECT_GE(count_plays("clock_tik"), 1) << "the sounds still keep their time";
    // count_plays goes up even with the sound off, while heard_plays stays at zero; the two
    // together show that the timing runs and nothing is audible.
    EXPECT_EQ(heard_plays("clock_gruz") + heard_plays("clock_tik") + heard_plays("clock_tak"), 0);
}

}  // namespace
}  // namespace zef::testing
