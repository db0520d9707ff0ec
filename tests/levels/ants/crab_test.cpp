// The crab level: its tasks and balloons, the hit after a wrong balloon, the camera's start on a
// cropped screen, and the end: the flower blooms and the panel opens 8000 ms later, while the back
// button and the back key can no longer throw the won level away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/core/random.h"
#include "levels/ants/ants_player.h"
#include "levels/ants/crab_level.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::settings_with_completed;

// The fixture for the beach, which is the level ants02. Most tests play it through the same
// helpers as the ants levels, so stone_ahead here finds a piece of junk and walker finds the crab.
class Crab : public testing::AntsPlayer {
protected:
    // The settings must hold music01 as completed, the level that comes before ants02.
    void enter_beach() {
        boot_map(settings_with_completed({"music01"}));
        enter_level("ants02");
    }
    crab_level& level() {
        auto* l = dynamic_cast<crab_level*>(runtime->scenes().current());
        EXPECT_NE(l, nullptr);
        return *l;
    }
};

// Two samples are drawn: single equations, to see that their results reach both ends of the range,
// and whole tasks, to see that one balloon alone is right. Both functions are static, so no level
// has to be entered.
TEST_F(Crab, TasksAndBalloons) {
    boot_map();
    // The fixed seed makes the exact ends expected below repeatable.
    record().system->random().seed(23);
    std::set<int> plus, minus;
    for (int i = 0; i < 3000; ++i) {
        const random_equation e = crab_level::getEquationForRandomNumber(19);
        ASSERT_EQ(e.result, e.sign == "plus" ? e.number_1 + e.number_2 : e.number_1 - e.number_2);
        ASSERT_GE(e.number_2, 1);
        (e.sign == "plus" ? plus : minus).insert(e.result);
    }
    // For a limit of 19 the sums run from 1 + 1 = 2 to 19, and the differences from 1 to 19 - 1 =
    // 18.
    EXPECT_EQ(*plus.begin(), 2);
    EXPECT_EQ(*plus.rbegin(), 19);
    EXPECT_EQ(*minus.begin(), 1);
    EXPECT_EQ(*minus.rbegin(), 18);
    std::map<int, int> right_colour;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        // The flower quiz turned round: the task asks for one number, and the three balloons each
        // carry an equation.
        const crab_task t = crab_level::getEquation(19);
        const random_equation* balloons[3] = {&t.equation_1, &t.equation_2, &t.equation_3};
        int rights = 0;
        for (int k = 0; k < 3; ++k) {
            if (balloons[k]->result != t.right_answer) continue;
            ++rights;
            ++right_colour[k];
        }
        // Two different equations can have the same result, such as 2 + 3 and 9 - 4, so the
        // results are compared and not the equations.
        ASSERT_EQ(rights, 1);
    }
    // Each balloon should be right about 1000 times in 3000, give or take 150.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(right_colour[k], n / 3, n / 20) << k;

    EXPECT_EQ(crab_level::popup_skin("crab_bottle"), "1");
    EXPECT_EQ(crab_level::popup_skin("crab_vedro"), "2");
    EXPECT_EQ(crab_level::popup_skin("crab_tablo"), "3");
    EXPECT_EQ(crab_level::popup_skin("crab_vertushk"), "4");
    EXPECT_EQ(crab_level::getNextBerrySkin("1"), "2");
    EXPECT_EQ(crab_level::getNextBerrySkin("2"), "3");
    // No skin follows the third; in play the third wrong answer starts the level again instead.
    EXPECT_EQ(crab_level::getNextBerrySkin("3"), std::nullopt);
}

// Which pieces of junk are drawn varies from visit to visit, so the test checks whichever of the
// four pictures are on the screen.
TEST_F(Crab, JunkLiesBelowItsPointAtSevenTenths) {
    enter_beach();
    int junk = 0;
    for (const char* frame : {"crab_bottle", "crab_tablo", "crab_vedro", "crab_vertushk"}) {
        for (const auto* o : shown(frame)) {
            EXPECT_DOUBLE_EQ(o->xScale, crab_level::kJunkScale);
            EXPECT_DOUBLE_EQ(o->yScale, crab_level::kJunkScale);
            if (std::string(frame) == "crab_vertushk") {
                // The height after scaling: 392 is seven tenths of 560.
                EXPECT_NEAR(o->height() * o->yScale, 392, 1e-9);
            }
            ++junk;
        }
    }
    // Without this count the loops above would pass on a beach with no junk at all.
    EXPECT_GT(junk, 0);
    EXPECT_TRUE(is_shown("flower_bloom"));
    EXPECT_FALSE(is_shown("flower")) << "the flower's own picture is hidden";
    // A trimmed stem keeps its untrimmed box; aliases draw one picture.
    const sheet_list sheets = record().ih->collectSheets("res.ants", {{.text = "l02_crabflower_atlas"}, {.text = "l02_atlas0"}});
    auto stem = record().ih->findInSheets("flow_steb_05", sheets);
    ASSERT_TRUE(stem);
    EXPECT_EQ(stem->width(), 33);
    EXPECT_EQ(stem->height(), 28);
    auto flower = record().ih->findInSheets("flower", sheets);
    auto pebble = record().ih->findInSheets("sand_smstone2", sheets);
    ASSERT_TRUE(flower && pebble);
    EXPECT_EQ(flower->width(), 28);
    EXPECT_EQ(flower->height(), 26);
    // Equal frame positions under two names mean that both are cut from the same place in the
    // atlas.
    EXPECT_EQ(flower->framePosition(), pebble->framePosition());
}

TEST_F(Crab, ARightBalloonLiftsTheJunkAndTheCrabCheersAndWalksOn) {
    enter_beach();
    open_next_quiz();
    // Taken before the answer, so the check on the walking measures only the way made after it.
    const double x = walker()->x;
    ASSERT_TRUE(answer_quiz(true));
    EXPECT_EQ(count_plays("right"), 1);
    ASSERT_TRUE(is_shown("zef_hand"));
    runtime->frames(2);
    const engine::DisplayObject* held = nullptr;
    for (const char* frame : {"crab_bottle", "crab_tablo", "crab_vedro", "crab_vertushk"})
        for (const auto* o : testing::find_drawn(*shown("zef_hand").front(), frame)) held = o;
    ASSERT_NE(held, nullptr);
    // The junk pictures differ in height, so the expected height comes from the held picture
    // itself and not from one constant, as it does for the stones of the ants.
    EXPECT_NEAR(held->contentHeight(), held->height() * crab_level::kJunkScale, 1.0);
    // The cheer has to come first; only then is the crab expected to move on.
    ASSERT_TRUE(run_until([this] { return count_plays("crabs_right") == 1; }, 5000));
    ASSERT_TRUE(run_until([&] { return walker()->x > x + 20; }, 5000)) << "the crab walks on";
    EXPECT_EQ(count_plays("crabs_wrong"), 0);
}

TEST_F(Crab, AWrongBalloonHitsTheCrabAndChangesItsLookAtTheBlow) {
    enter_beach();
    open_next_quiz();
    ASSERT_TRUE(answer_quiz(false));
    EXPECT_EQ(count_plays("wrong"), 1);
    EXPECT_EQ(count_plays("crabs_wrong"), 1);
    // The two waits enclose the blow: 150 ms after the answer the old skin is still there, and at
    // 450 ms the new one has replaced it.
    runtime->wait(150);
    EXPECT_TRUE(is_shown("cr_sound")) << "skin 1 until the blow";
    runtime->wait(300);
    EXPECT_TRUE(is_shown("cr_pipka")) << "skin 2 from the blow on";
    EXPECT_FALSE(is_shown("cr_sound"));
    // While the crab is hit, the junk does not answer; afterwards it asks a new task.
    ASSERT_TRUE(stone_ahead());
    // This makes about 650 ms since the answer, when the crab is still being hit and the tap must
    // open nothing.
    runtime->wait(200);
    tap_object(*stone_ahead());
    runtime->frames(2);
    EXPECT_FALSE(popup_open());
    open_next_quiz();
    ASSERT_TRUE(answer_quiz(false));
    runtime->wait(1000);
    EXPECT_TRUE(is_shown("cr_rakuha_2")) << "skin 3";
}

TEST_F(Crab, TheEndWaitsEightSecondsAndCannotBeThrownAway) {
    enter_beach();
    // A limit in the runtime's own time, so a level that never ends fails the assertion after the
    // loop instead of running for ever.
    const double limit = runtime->now() + 240000;
    while (count_plays("crabs_complete_flower") == 0 && runtime->now() < limit) {
        // An open popup is dealt with first, then junk that waits for a tap; otherwise the crab is
        // walking and one step is enough. The loop looks again after each action, so it needs no
        // fixed number of quizzes.
        if (popup_open()) {
            ASSERT_TRUE(answer_quiz(true));
            run_until([this] { return !popup_open(); }, 3000);
        } else if (const auto* stone = stone_ahead()) {
            tap_object(*stone);
            // Gives the popup time to open before the loop looks again.
            runtime->wait(300);
        } else {
            runtime->step();
        }
    }
    ASSERT_EQ(count_plays("crabs_complete_flower"), 1);
    const double start = runtime->now();
    const auto* crab = walker();
    const double x = crab->x;
    // Both ways out are tried at the very start of the end sequence, after the last answer but
    // long before the panel.
    tap("button_back");
    runtime->key("back");
    // Stops 200 ms short of the end, so the checks below see the last state before the panel
    // opens.
    runtime->wait(crab_level::kEndMs - 200);
    EXPECT_EQ(scene(), "ants02");
    EXPECT_FALSE(is_shown("congrat")) << "no panel yet";
    EXPECT_EQ(walker()->x, x) << "the crab walks no more";
    EXPECT_TRUE(is_shown("cr_drops")) << "wet after its bath";
    EXPECT_TRUE(is_shown("flower_bloom"));
    run_until([this] { return is_shown("congrat"); }, 1000);
    // Measured from the start of the flower's sound; the time spent on the two back attempts is
    // included, so they may not delay the panel either.
    EXPECT_NEAR(runtime->now() - start, crab_level::kEndMs, 2 * kFrame);
    const json disk = settings_on_disk();
    // Position 8, counted from 0, is where ants02 stands in the settings' level list.
    EXPECT_EQ(disk["levels"][8]["completed"], true);
    EXPECT_EQ(disk["levels"][8]["collected_stars"], 8);
}

// Reads the layout file that the level is built from and compares each asset with the object of
// the same name on the screen. Three seeds are played because the choice of junk pictures is
// random.
TEST_F(Crab, JunkAndFlowerStandWhereTheLayoutPutsThem) {
    std::set<std::string> frames;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        shutdown();
        boot_map(settings_with_completed({"music01"}));
        // The seed has to come after the boot, which provides the generator, and before the scene
        // is built, which draws from it.
        record().system->random().seed(seed);
        runtime->scenes().gotoScene("ants02");
        runtime->wait(kFade + 100);
        std::ifstream in(std::string(ZEF_TEST_RES_DIR) + "/res/ants/l02_leveldata.json");
        const json layers = json::parse(in)["crab"];
        const auto& level = static_cast<const engine::Group&>(*shown("level").front());
        for (const json& layer : layers) {
            const std::string name = layer["name"];
            const engine::Group* group = nullptr;
            for (const auto& c : level.children())
                if (c->name == name) group = static_cast<const engine::Group*>(c.get());
            ASSERT_NE(group, nullptr) << name;
            if (name == "path") {
                // The crab itself is the one child allowed here; a second would mean that a
                // waypoint was drawn.
                EXPECT_LE(group->numChildren(), 1) << "waypoints draw nothing (the crab walks here)";
                continue;
            }
            for (const json& a : layer["assets"]) {
                const engine::DisplayObject* picture = nullptr;
                for (const auto& c : group->children())
                    if (c->name == a["name"]) picture = c.get();
                // Junk keeps the layout's x and rotation, is moved down by a fixed amount and
                // takes its scale from the level.
                if (name == "rock") {
                    ASSERT_NE(picture, nullptr) << a["name"] << " (asset " << a["asset"] << ") is junk";
                    EXPECT_EQ(picture->x, a["x"].get<double>());
                    EXPECT_EQ(picture->y, a["y"].get<double>() + crab_level::kJunkBelow);
                    EXPECT_EQ(picture->rotation, a["rotation"].get<double>());
                    EXPECT_EQ(picture->xScale, crab_level::kJunkScale) << "the layout's flips are not used";
                    frames.insert(testing::frame_of(*picture));
                } else if (a["asset"] == "flower_png") {
                    // The flower's picture is still created but stays invisible. The bloom takes
                    // over its layer and its point, with an offset and a scale of its own.
                    ASSERT_NE(picture, nullptr);
                    EXPECT_FALSE(picture->isVisible);
                    const auto* bloom = shown("flower_bloom").front();
                    EXPECT_EQ(bloom->parent(), group) << "the bloom stands in the flower's layer";
                    EXPECT_EQ(bloom->x, a["x"].get<double>());
                    EXPECT_EQ(bloom->y, a["y"].get<double>() + crab_level::kFlowerBelow);
                    EXPECT_EQ(bloom->xScale, crab_level::kFlowerScale);
                }
            }
        }
    }
    EXPECT_EQ(frames.size(), 4u) << "every piece of junk shows up over a few visits";
}

// Starts with an early tap on a random balloon and then answers wrongly until there are three
// wrong answers in one visit.
TEST_F(Crab, ABalloonAnswersWhileItFloatsUpAndTheThirdWrongStartsAfresh) {
    enter_beach();
    const std::string before = testing::read_file(docs.path() / "settings.json");
    // The blue balloon has floated up while the others still rise: it answers already.
    open_next_quiz();
    runtime->wait(650);
    std::string number;
    const auto list = balloons(number);
    ASSERT_FALSE(number.empty());
    ASSERT_FALSE(list.empty());
    // Three words are a complete equation: number, sign, number.
    ASSERT_EQ(list.front().equation.size(), 3u) << "the blue balloon shows its equation";
    // Whether the blue balloon is right depends on the draw, so the test works it out and follows
    // either course.
    const bool blue_right = solve(list.front().equation) == std::stoi(number);
    tap_object(*list.front().picture);
    EXPECT_EQ(count_plays(blue_right ? "right" : "wrong"), 1);
    // An early wrong tap already counts as one of the three, so two more follow it; after an early
    // right tap all three are still to come.
    const int wrong_before = blue_right ? 0 : 1;
    for (int wrong = wrong_before; wrong < 3; ++wrong) {
        run_until([this] { return !popup_open(); }, 3000);
        open_next_quiz();
        ASSERT_TRUE(answer_quiz(false));
    }
    EXPECT_EQ(count_plays("wrong"), 3);
    EXPECT_EQ(count_plays("crabs_wrong"), 2) << "no hit on the third";
    ASSERT_TRUE(run_until([this] { return scene() == "transitionscreen"; }, 3000));
    ASSERT_TRUE(run_until([this] { return scene() == "ants02"; }, 5000));
    runtime->wait(kFade);
    EXPECT_TRUE(is_shown("cr_sound")) << "a new visit starts with the first skin";
    EXPECT_EQ(testing::read_file(docs.path() / "settings.json"), before);
}

// The box of the glyphs drawn from digits and signs whose centres pass `keep`, and the scale at
// which the digits are drawn.
struct glyph_box {
    // The edges start reversed, so the first glyph sets all four of them; a box that took in no
    // glyph shows it by a count of 0.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9, scale = 0;
    int count = 0;
};

TEST_F(Crab, EquationsSitOnTheirBalloonsAndTheNumberOnTheJunk) {
    enter_beach();
    open_next_quiz();
    runtime->wait(1500);  // the balloons have floated up
    // A glyph belongs to an area if its centre passes the test, even if its edges reach beyond.
    // The scale is the drawn height over the glyph's own height; the last glyph taken sets it,
    // which relies on one scale for the whole group.
    auto box_of = [this](const std::function<bool(const engine::Point&)>& keep) {
        glyph_box box;
        for (const char* f : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "plus", "minus"}) {
            for (const auto* g : shown(f)) {
                if (!keep(testing::centre_of(*g))) continue;
                const engine::Bounds b = g->contentBounds();
                box.x0 = std::min(box.x0, b.xMin);
                box.y0 = std::min(box.y0, b.yMin);
                box.x1 = std::max(box.x1, b.xMax);
                box.y1 = std::max(box.y1, b.yMax);
                box.scale = b.height() / g->height();
                ++box.count;
            }
        }
        return box;
    };
    for (const char* frame : {"crab_blue", "crab_green", "crab_red"}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(shown(frame).size(), 1u);
        const auto* balloon = shown(frame).front();
        const engine::Bounds b = balloon->contentBounds();
        const double balloon_scale = b.height() / balloon->height();
        const glyph_box on = box_of([&b](const engine::Point& c) {
            return c.x > b.xMin && c.x < b.xMax && c.y > b.yMin && c.y < b.yMax;
        });
        // The shortest equation, such as 7 - 3, has three glyphs; numbers of two digits add more.
        EXPECT_GE(on.count, 3);
        EXPECT_NEAR((on.x0 + on.x1) / 2, (b.xMin + b.xMax) / 2, 1.0) << "centred on its balloon";
        // Dividing by the balloon's own scale leaves the scale of the equation within the balloon,
        // however large the balloon is drawn.
        EXPECT_NEAR(on.scale / balloon_scale, crab_level::kBalloonScale, 1e-3) << "at 0.7 of its balloon";
    }
    // The number asked for: centred on the junk's number point, at 0.7.
    const double popup_y = 768 / 2.0 + 100;
    const glyph_box number = box_of([popup_y](const engine::Point& c) { return c.y > popup_y; });
    EXPECT_GE(number.count, 1);
    EXPECT_NEAR((number.x0 + number.x1) / 2, 568, 1.0);
    EXPECT_NEAR((number.y0 + number.y1) / 2, popup_y + 50, 1.0);
    EXPECT_NEAR(number.scale, 0.7, 1e-6);
}

// The beach without its flower: a layout that lacks the flower's asset.
class FlowerlessCrab : public Crab {
protected:
    // The changed layout has to be on disk before the level is built, so it is written here, and
    // the test boots from this directory afterwards.
    void SetUp() override {
        std::ifstream in(std::string(ZEF_TEST_RES_DIR) + "/res/ants/l02_leveldata.json");
        json layout = json::parse(in);
        for (json& layer : layout["crab"]) {
            // Each layer keeps its other assets in their order, so the flower is the only
            // difference from the real beach.
            json kept = json::array();
            for (const json& a : layer["assets"])
                if (a["asset"] != "flower_png") kept.push_back(a);
            layer["assets"] = kept;
        }
        testing::resources_with(resources.path(), "ants/l02_leveldata.json", layout);
    }
    testing::TempDir resources;
};

TEST_F(FlowerlessCrab, TheEndRunsWithoutTheFlower) {
    // Opened before the boot, so that it catches the line logged while the level is being built.
    testing::LogLines log;
    boot_with_resources(settings_with_completed({"music01"}), resources.path());
    enter_level("ants02");
    EXPECT_TRUE(log.contains("no flower"));
    EXPECT_FALSE(is_shown("flower_bloom"));
    play_to_the_end(0);
    ASSERT_TRUE(panel_open());
    EXPECT_EQ(count_plays("crabs_complete_flower"), 1);
    // The missing flower costs no star: a game without a wrong answer still ends with all 8 on
    // disk.
    EXPECT_EQ(settings_on_disk()["levels"][8]["collected_stars"], 8);
}

class CroppedCrab : public Crab {
protected:
    // Set in the constructor, and so before any test body boots the game with this window height.
    CroppedCrab() { window_height = 640; }
};

TEST_F(CroppedCrab, TheCameraStartsWithTheLevelsTopAtTheVisibleTop) {
    enter_beach();
    ASSERT_TRUE(is_shown("level"));
    // A window 640 high shows 128 less than the 768 of the full height, half of it cut at the top,
    // so the level starts at 64.
    EXPECT_NEAR(shown("level").front()->y, 64, 1e-9);
}

}  // namespace
}  // namespace zef
