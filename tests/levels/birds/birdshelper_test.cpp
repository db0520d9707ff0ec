// One round of birds and eggs on its own, in a bare scene: the numbers, the drop test, the drops,
// the physics, the hand's demonstration, the calling bird and the end of the round.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <tuple>

#include "engine/display/shapes.h"
#include "levels/birds/birds01.h"
#include "levels/birds/birdshelper.h"
#include "levels/birds/birds_fixture.h"

namespace zef {
namespace {

using testing::BirdsTest;

// --- The numbers ---------------------------------------------------------------------------------

struct NumbersCase {
    // Types that share one rule; from 8 up, a type follows the rule of the type six below it, so 2
    // and 8 sit together.
    std::vector<int> types;
    // The full set of first numbers: the test compares whole sets, so a missing start fails as
    // surely as an extra one.
    std::set<int> starts;
    // Signed distance between neighbouring eggs: a run from 20 with step -2 ends at 20 - 14 = 6.
    int step;
};

TEST(BirdsEggNumbers, EachLevelTypeGivesItsRunOfEight) {
    const NumbersCase cases[] = {
        {{1}, {1}, 1},
        {{2, 8}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 1},
        {{3, 9}, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, -1},
        {{4, 10}, {2, 4, 6}, 2},
        {{5, 11}, {16, 18, 20}, -2},
        {{6, 12}, {1, 3, 5}, 2},
        {{7, 13}, {15, 17, 19}, -2},
    };
    // One generator with a fixed seed serves all the cases in turn, so the draws repeat exactly
    // from run to run; adding or reordering cases changes what the later ones draw.
    engine::Random random(11);
    for (const auto& c : cases) {
        for (int type : c.types) {
            std::set<int> seen;
            // The widest case has 13 possible starts, so 400 draws leave ample room for each of
            // them to turn up before the sets are compared.
            for (int draw = 0; draw < 400; ++draw) {
                const std::vector<int> ids = birdshelper::getEggsIds(type, random);
                ASSERT_EQ(ids.size(), 8u) << "type " << type;
                seen.insert(ids.front());
                for (size_t i = 0; i < ids.size(); ++i) {
                    // The whole run is checked from its first number. The limits are met exactly:
                    // 13 with step 1 ends at 20, and 8 with step -1 ends at 1.
                    EXPECT_EQ(ids[i], ids.front() + c.step * static_cast<int>(i)) << "type " << type;
                    EXPECT_GE(ids[i], 1);
                    EXPECT_LE(ids[i], 20);
                }
            }
            EXPECT_EQ(seen, c.starts) << "type " << type;
        }
    }
    // The numbers just outside 1 to 13 give an empty list, not a default run.
    EXPECT_TRUE(birdshelper::getEggsIds(14, random).empty());
    EXPECT_TRUE(birdshelper::getEggsIds(0, random).empty());
}

// --- A round in a bare scene ---------------------------------------------------------------------

class round_probe : public engine::Scene {
public:
    // The round is built into this view by the test itself, so the scene only has to keep a
    // pointer to it.
    void create(engine::SceneEvent& event) override { view = &event.view; }
    // Acts in the Will phase alone; hide calls for other phases do nothing.
    void hide(engine::SceneEvent& event) override {
        if (event.phase == engine::ScenePhase::Will) clean_scene();
    }
    engine::Group* view = nullptr;
};

// Plays a round without the level around it: the two callbacks only record what the round reports,
// and the tests read the round's own birds and eggs beside the display tree.
class BirdsRound : public BirdsTest {
protected:
    // Must run first in each test. The scene manager owns the probe and the fixture keeps a bare
    // pointer to it, set when the factory runs; two frames pass before that pointer is checked. t0
    // is taken just before init, so times in the tests count from the start of the round.
    void start(int type, const std::filesystem::path& resources = ZEF_TEST_RES_DIR) {
        boot_on_map(7, resources);
        runtime->scenes().registerScene("round_probe", [this] {
            auto p = std::make_unique<round_probe>();
            probe = p.get();
            return p;
        });
        runtime->scenes().gotoScene("round_probe");
        runtime->frames(2);
        ASSERT_NE(probe, nullptr);
        t0 = runtime->now();
        round = birdshelper::init({.group = probe->view,
                                   .birds_positions = birds01::birds_positions(),
                                   .level_type = type,
                                   .callback = [this] { ++callbacks; },
                                   .collectStar = [this](int n) { paid.push_back(n); }});
    }
    // Waits until a moment counted from t0, not for a length of time: at(2900) and then at(3100)
    // waits only what is left of the 200 ms after the drops between them. A moment already past
    // returns at once.
    void at(double ms) {
        const double now = runtime->now() - t0;
        if (ms > now) runtime->wait(ms - now);
    }
    // An unknown number records a failure and returns the first egg, so the test can go on to its
    // end; the list must therefore hold at least one egg.
    birds_egg& egg(int number) {
        for (auto& e : round->eggs)
            if (e.id == number) return e;
        ADD_FAILURE() << "no egg " << number;
        return round->eggs.front();
    }
    // Taken from the bounds on screen because the picture's own x and y are not its middle: a
    // placed egg has its x half a width left of its bird.
    static engine::Point centre(const birds_egg& e) {
        const auto b = e.image->contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    // The point that isNear measures from: half the group's height below the group's y.
    static engine::Point spot(const birds_bird& b) { return {b.group->x, b.group->y + b.group->height() / 2}; }
    // Picks the egg up and lets it go at (x, y) in one frame.
    void drop(int number, engine::Point to) {
        // All three touches are sent with no frame between them, so neither the physics nor a bird
        // in flight moves anything between picking up and letting go. The single frame afterwards
        // lets the result show.
        const engine::Point from = centre(egg(number));
        auto& input = runtime->input();
        input.touch(engine::TouchPhase::Began, from.x, from.y, runtime->now());
        input.touch(engine::TouchPhase::Moved, to.x, to.y, runtime->now());
        input.touch(engine::TouchPhase::Ended, to.x, to.y, runtime->now());
        runtime->frames(1);
    }
    void drop_on_bird(int number, size_t perch) { drop(number, spot(round->birds[perch])); }

    round_probe* probe = nullptr;
    std::shared_ptr<birdshelper> round;
    double t0 = 0;
    int callbacks = 0;
    // One entry for each payment, so comparing with {3} proves both the amount and that it was
    // paid once.
    std::vector<int> paid;
};

TEST_F(BirdsRound, TheDropTestAndTheScreenEdges) {
    start(1);
    at(3000);
    birds_bird& bird = round->birds[4];
    const engine::Point s = spot(bird);
    struct Case {
        double dx, dy;
        bool near;
    };
    // The limit of 50 is exclusive in all four directions. Only one axis is moved at a time, so
    // nothing is fixed here about diagonal distances.
    for (const Case c : {Case{49, 0, true}, Case{50, 0, false}, Case{-49, 0, true}, Case{-50, 0, false},
                         Case{0, 49, true}, Case{0, 50, false}, Case{0, -49, true}, Case{0, -50, false}}) {
        EXPECT_EQ(birdshelper::isNear(bird, s.x + c.dx, s.y + c.dy), c.near) << c.dx << ", " << c.dy;
    }
    // An egg half outside is pushed in first, and the test uses where it now stands.
    engine::Rect picture(120, 150);
    // Start and expected place of the 120 by 150 picture: 1016 + 120 = 1136 and 618 + 150 = 768
    // put it flush with the right and bottom edges, and a picture already inside stays where it
    // is.
    for (const auto& [x, y, ex, ey] : {std::tuple{-60.0, -70.0, 0.0, 0.0}, std::tuple{1100.0, 700.0, 1016.0, 618.0},
                                       std::tuple{300.0, 200.0, 300.0, 200.0}}) {
        picture.x = x;
        picture.y = y;
        birdshelper::returnToScreen(picture);
        EXPECT_EQ(picture.x, ex);
        EXPECT_EQ(picture.y, ey);
    }
}

TEST_F(BirdsRound, ARightDropHangsTheEggUnderItsBird) {
    start(1);
    // Late enough for the birds to accept eggs and before the hand has given one, so the count
    // below falls from 8 to 7 by this drop alone.
    at(2900);
    drop_on_bird(5, 4);
    const birds_egg& e = egg(5);
    const birds_bird& b = round->birds[4];
    EXPECT_TRUE(e.in_place);
    EXPECT_EQ(b.egg, e.image);
    EXPECT_DOUBLE_EQ(e.image->x, b.group->x - e.image->width() / 2);
    EXPECT_DOUBLE_EQ(e.image->y, b.group->y + b.group->height() / 2 - 20);
    EXPECT_EQ(e.image->rotation, 0);
    // A placed egg leaves the physics and loses its listeners; otherwise it could fall from its
    // bird or be dragged off again.
    EXPECT_FALSE(record().physics->hasBody(e.image.get()));
    EXPECT_FALSE(e.image->hasTouchListeners());
    EXPECT_EQ(round->not_given_eggs, 7);
    EXPECT_EQ(count_plays("right"), 1);
    EXPECT_EQ(count_plays("wrong"), 0);
    EXPECT_EQ(round->stars, 3);
}

TEST_F(BirdsRound, WrongDropsCostOneStarHoweverMany) {
    start(1);
    at(2900);
    drop_on_bird(5, 5);
    // The repeat works because a refused egg stays touchable, and drop() looks up its centre anew
    // after the first fall.
    drop_on_bird(5, 5);
    EXPECT_EQ(round->stars, 2);
    EXPECT_EQ(count_plays("wrong"), 2);
    EXPECT_EQ(count_plays("birds_drop_egg"), 2);
    EXPECT_FALSE(egg(5).in_place);
    EXPECT_TRUE(egg(5).image->hasTouchListeners());
    // Near a bird that holds its egg: the egg only falls again.
    drop_on_bird(6, 5);
    // Type 1 counts up from 1, so perch 5 wants egg 6, and this drop makes the bird a full one for
    // the next line.
    ASSERT_TRUE(egg(6).in_place);
    drop_on_bird(7, 5);
    EXPECT_EQ(count_plays("wrong"), 2);
    EXPECT_EQ(count_plays("birds_drop_egg"), 3);
    EXPECT_FALSE(egg(7).in_place);
}

TEST_F(BirdsRound, AnEggOnItsOwnBirdStillFlyingInIsWrong) {
    start(1);
    at(1000);
    for (int f = 0; f < 60; ++f) {
        for (size_t i = 0; i < round->birds.size(); ++i) {
            const birds_bird& b = round->birds[i];
            // Flying means on screen but still more than 30 above the perch. Birds that are active
            // already, or whose egg is still above the screen, are passed over because they cannot
            // show this case.
            const bool flying = b.group->y > 0 && b.group->y < birds01::birds_positions()[i].y - 30;
            if (!flying || b.active || centre(egg(b.egg_id)).y < 0) continue;
            drop_on_bird(b.egg_id, i);
            EXPECT_FALSE(egg(b.egg_id).in_place);
            EXPECT_EQ(round->stars, 2);
            EXPECT_EQ(count_plays("wrong"), 1);
            return;
        }
        runtime->frames(1);
    }
    FAIL() << "no bird was seen flying in";
}

TEST_F(BirdsRound, TheCallingRoundTakesEggsOnlyFromTheCallingBird) {
    start(8);
    at(2900);
    for (const auto& b : round->birds) EXPECT_FALSE(b.active) << "no bird is active before the hand leaves";
    // The right egg for the right bird still counts as wrong here, since what decides in this type
    // is whether the bird is active.
    drop_on_bird(round->birds[3].egg_id, 3);
    EXPECT_EQ(round->stars, 2);
    EXPECT_EQ(count_plays("wrong"), 1);
    // After the demonstration exactly one bird without an egg calls.
    at(9500);
    // A bird that holds an egg may still be marked active, so only the active birds without one
    // are counted as calling.
    auto callers = [this] {
        std::vector<size_t> out;
        for (size_t i = 0; i < round->birds.size(); ++i)
            if (round->birds[i].active && !round->birds[i].egg) out.push_back(i);
        return out;
    };
    ASSERT_EQ(callers().size(), 1u);
    const size_t caller = callers().front();
    // A neighbour of the caller, kept within perches 0 to 7. It may already hold one of the hand's
    // eggs, in which case the refusal is not tried.
    const size_t other = caller == 7 ? 6 : caller + 1;
    if (!round->birds[other].egg) {
        drop_on_bird(round->birds[other].egg_id, other);
        EXPECT_FALSE(egg(round->birds[other].egg_id).in_place);
    }
    drop_on_bird(round->birds[caller].egg_id, caller);
    EXPECT_TRUE(egg(round->birds[caller].egg_id).in_place);
    ASSERT_EQ(callers().size(), 1u) << "the next bird calls";
    EXPECT_NE(callers().front(), caller);
}

TEST_F(BirdsRound, EggsComeToRestAndTheWorldPausesUntilTheNextDrop) {
    start(1);
    at(2900);
    const double floor_top = engine::Screen::kContentHeight - getYOffset() - 20;
    for (const auto& e : round->eggs) {
        const engine::Point c = centre(e);
        EXPECT_LE(c.y + birdshelper::kEggRadius, floor_top + 1) << "egg " << e.id;
        EXPECT_GE(c.x - birdshelper::kEggRadius, getXOffset() - 1) << "egg " << e.id;
        EXPECT_LE(c.x + birdshelper::kEggRadius, engine::Screen::kContentWidth - getXOffset() + 1) << "egg " << e.id;
    }
    EXPECT_TRUE(record().physics->running());
    at(3100);
    EXPECT_FALSE(record().physics->running());
    // Leaves out eggs 1 and 2, which the hand carries to their birds while the world stands still.
    auto places = [this] {
        std::vector<std::pair<double, double>> out;
        for (int n = 3; n <= 8; ++n) out.emplace_back(egg(n).image->x, egg(n).image->y);
        return out;
    };
    const auto still = places();
    at(7000);
    EXPECT_EQ(places(), still) << "nothing moves while the world is paused";
    // A drop in the air runs the world for 3000 ms from the latest drop.
    drop(5, {300, 150});
    EXPECT_TRUE(record().physics->running());
    // The first drop, near 7000, would pause the world near 10000. The second, at 8500, moves that
    // to about 11500, so 10900 must find it running and 11700 must find it stopped.
    at(8500);
    drop(6, {700, 150});
    at(10900);
    EXPECT_TRUE(record().physics->running()) << "the first drop's pause was called off";
    at(11700);
    EXPECT_FALSE(record().physics->running());
    EXPECT_LE(centre(egg(6)).y + birdshelper::kEggRadius, floor_top + 1);
    // Shows that the egg really fell from 150 and was not frozen in the air by an early pause.
    EXPECT_GT(centre(egg(6)).y, 500);
}

TEST_F(BirdsRound, TheHandGivesOneAndTwoAndSkipsAPlacedEgg) {
    start(1);
    at(3100);
    drop_on_bird(1, 0);
    ASSERT_TRUE(egg(1).in_place);
    const double x1 = egg(1).image->x;
    at(9000);
    EXPECT_TRUE(egg(2).in_place);
    EXPECT_EQ(round->birds[1].egg, egg(2).image);
    EXPECT_EQ(egg(1).image->x, x1);
    // One egg placed by the drop and one by the hand: 8 - 2 = 6. Egg 1 must not be counted a
    // second time when the hand comes to it.
    EXPECT_EQ(round->not_given_eggs, 6);
    EXPECT_FALSE(is_shown("hand"));
    EXPECT_EQ(count_plays("right"), 1) << "the hand's gifts make no sound";
}

TEST_F(BirdsRound, TheHandGivingTheLastEggEndsTheRound) {
    start(1);
    at(3100);
    // Leaves only egg 2, which the hand is about to give, so the round has to notice its end on
    // that path too.
    for (int n : {1, 3, 4, 5, 6, 7, 8}) drop_on_bird(n, static_cast<size_t>(n - 1));
    EXPECT_EQ(round->not_given_eggs, 1);
    EXPECT_TRUE(paid.empty());
    at(20000);
    EXPECT_EQ(paid, std::vector<int>{3});
    EXPECT_EQ(callbacks, 1);
}

TEST_F(BirdsRound, TheLastRightDropPaysAndTheBirdsFlyOff) {
    start(1);
    at(9000);
    ASSERT_EQ(round->not_given_eggs, 6);
    drop_on_bird(3, 4);  // a wrong drop first
    // Egg 3 goes first to its own bird after the refusal, and the payment is 3 - 1 = 2 stars.
    for (int n = 3; n <= 8; ++n) drop_on_bird(n, static_cast<size_t>(n - 1));
    EXPECT_EQ(paid, std::vector<int>{2});
    const double last = runtime->now() - t0;
    at(last + 1000);
    EXPECT_EQ(callbacks, 0);
    at(last + 5200);
    EXPECT_EQ(callbacks, 1);
    for (const auto& b : round->birds) {
        // Birds and eggs end at the same height above the screen, so the eggs were carried along.
        EXPECT_EQ(b.group->y, -200);
        EXPECT_EQ(b.egg->y, -200);
    }
    round->cleanUp();
    // A second call finds the lists already empty and must do no harm.
    round->cleanUp();
    EXPECT_TRUE(round->birds.empty());
    EXPECT_TRUE(round->eggs.empty());
    EXPECT_EQ(record().physics->bodyCount(), 0);
    EXPECT_FALSE(record().physics->running());
    EXPECT_FALSE(is_shown("egg_3"));
    // A long wait, so that a timer left over from the round would show as a second callback.
    at(last + 30000);
    EXPECT_EQ(callbacks, 1);
}

// Without the bird export and without one egg's picture the round is still played to its end:
// the birds are bare perches and the missing egg is not waited for.
TEST_F(BirdsRound, MissingDataIsLeftOutAndTheRoundStillEnds) {
    namespace fs = std::filesystem;
    testing::TempDir copy;
    fs::copy(ZEF_TEST_RES_DIR, copy.path(), fs::copy_options::recursive);
    fs::remove(copy.path() / "res/birds/bird.json");
    fs::remove(copy.path() / "res/birds/bird.skel");
    const fs::path list = copy.path() / "res/birds/birds_eggs_atlas.json";
    nlohmann::json eggs_list = nlohmann::json::parse(testing::read_file(list));
    // Only the temporary copy is changed; the shared resources stay as they are for the other
    // tests.
    eggs_list["images"].erase("egg_4");
    testing::write_file(list, eggs_list.dump());
    testing::LogLines log;

    start(1, copy.path());
    EXPECT_EQ(round->eggs.size(), 7u);
    EXPECT_EQ(round->not_given_eggs, 7);
    EXPECT_TRUE(log.contains("bird.json"));
    at(9000);
    // Seven eggs less the hand's two. The perches keep their numbers, so egg 5 still belongs to
    // perch 4 although egg 4 is absent.
    ASSERT_EQ(round->not_given_eggs, 5);
    for (int n : {3, 5, 6, 7, 8}) drop_on_bird(n, static_cast<size_t>(n - 1));
    EXPECT_EQ(paid, std::vector<int>{3});
    at(runtime->now() - t0 + 5200);
    EXPECT_EQ(callbacks, 1);
}

}  // namespace
}  // namespace zef
