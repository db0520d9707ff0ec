// The ants quiz: the tasks drawn, the numbers on the flowers, the sum as drawn, and what the screen
// shows after a right answer, after wrong ones and around the popup.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/core/random.h"
#include "levels/ants/ants_level.h"
#include "levels/ants/ants_player.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::centre_of;
using testing::read_file;
using testing::settings_with_completed;

// The fixture joins two ways into the game: the player's touches and screen readings, and typed
// access to the running level, so that a test can call the level's own methods and then check what
// is drawn.
class AntsQuiz : public testing::AntsPlayer {
protected:
    // The cast is made on whichever scene is current at the moment of the call, so this is for use
    // after enter, and has to be asked again after a scene change.
    ants_level& level() {
        auto* l = dynamic_cast<ants_level*>(runtime->scenes().current());
        EXPECT_NE(l, nullptr);
        return *l;
    }
    // The second argument is the level that the settings hold as completed when the map opens:
    // ants03, for example, is entered with ants01 completed.
    void enter(const std::string& id, const std::string& needs) {
        boot_map(settings_with_completed({needs}));
        enter_level(id);
    }
    int wrong_flower_count() { return static_cast<int>(flowers().size()); }
};

struct MaxCase {
    int max;
};

// Draws 3000 tasks for each upper limit and checks every draw against its range, then checks over
// the whole sample that the ends of the range are really reached. The map is booted only because
// the random generator belongs to the record's system.
TEST_F(AntsQuiz, TasksStayInTheirRangesWithOneRightFlower) {
    boot_map();
    for (int max : {9, 19, 39}) {
        SCOPED_TRACE(max);
        // Seeding again for each limit makes its draws independent of the limits before it, and
        // keeps the exact ends expected below repeatable.
        record().system->random().seed(17);
        std::map<std::string, int> signs;
        std::map<int, int> right_position;
        // The sets are ordered, so begin and rbegin give the smallest and the largest value drawn.
        std::set<int> plus_results, minus_results, minus_first;
        const int n = 3000;
        for (int i = 0; i < n; ++i) {
            const equation_task t = ants_level::getEquation(max);
            const int results[3] = {t.result_1, t.result_2, t.result_3};
            ++signs[t.sign];
            // The first number stops at max - 1 because the second is at least 1: with 9 the last
            // fit is 8 + 1. The sum's own limit follows from the flower checks below, as one
            // flower carries the right answer.
            if (t.sign == "plus") {
                ASSERT_GE(t.number_1, 1);
                ASSERT_LE(t.number_1, max - 1);
                ASSERT_EQ(t.right_answer, t.number_1 + t.number_2);
                ASSERT_GE(t.number_2, 1);
                plus_results.insert(t.right_answer);
            } else {
                ASSERT_EQ(t.sign, "minus");
                ASSERT_GE(t.number_1, 2);
                ASSERT_LE(t.number_1, max);
                ASSERT_GE(t.number_2, 1);
                ASSERT_EQ(t.right_answer, t.number_1 - t.number_2);
                minus_results.insert(t.right_answer);
                minus_first.insert(t.number_1);
            }
            // Counting the matches, rather than looking for one, also catches a wrong flower that
            // repeats the right answer.
            int rights = 0;
            for (int k = 0; k < 3; ++k) {
                ASSERT_GE(results[k], 1);
                ASSERT_LE(results[k], max);
                if (results[k] == t.right_answer) {
                    ++rights;
                    ++right_position[k];
                }
            }
            ASSERT_EQ(rights, 1);
        }
        // The smallest sum is 1 + 1 = 2 and the smallest difference is 1, as in 2 - 1. The largest
        // difference is one below the limit: 9 - 1 = 8 for a limit of 9.
        EXPECT_EQ(*plus_results.begin(), 2);
        EXPECT_LE(*plus_results.rbegin(), max);
        EXPECT_EQ(*minus_results.begin(), 1);
        EXPECT_LE(*minus_results.rbegin(), max - 1);
        if (max < 39) {  // the largest results are rare draws
            EXPECT_EQ(*plus_results.rbegin(), max);
            EXPECT_EQ(*minus_results.rbegin(), max - 1);
        }
        EXPECT_EQ(*minus_first.begin(), 2);
        EXPECT_EQ(*minus_first.rbegin(), max);
        // With n = 3000 the tolerance is 150: between 1350 and 1650 tasks are sums, and each
        // flower holds the right answer 850 to 1150 times.
        EXPECT_NEAR(signs["plus"], n / 2, n / 20);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(right_position[k], n / 3, n / 20) << k;
    }
}

// A number of one digit comes back as a single picture and one of two digits as a group of two
// pictures; both carry the number itself in their props.
TEST_F(AntsQuiz, AnswerNumbersAndBerrySkins) {
    enter("ants01", "home01");
    const sheet_list sheets = record().ih->collectSheets("res.common", {{.text = "numbers_atlas"}});
    auto seven = level().getAnswerNumber(7, sheets);
    ASSERT_TRUE(seven);
    EXPECT_EQ(testing::frame_of(*seven), "7");
    EXPECT_EQ(seven->props()["value"], 7);
    // The two ends of the two-digit range: 10 splits into 1 and 0, where the zero must still be
    // drawn, and 99 uses one picture twice.
    for (int n : {10, 99}) {
        auto pair = level().getAnswerNumber(n, sheets);
        ASSERT_TRUE(pair && pair->isGroup()) << n;
        const auto& digits = static_cast<engine::Group&>(*pair).children();
        ASSERT_EQ(digits.size(), 2u);
        EXPECT_EQ(testing::frame_of(*digits[0]), std::to_string(n / 10));
        EXPECT_EQ(testing::frame_of(*digits[1]), std::to_string(n % 10));
        const engine::Bounds b = pair->localBounds();
        // Edges that add up to zero lie equally far from the origin, so the check needs no digit
        // widths.
        EXPECT_NEAR(b.xMin + b.xMax, 0, 1e-6) << "centred on the origin";
        EXPECT_NEAR(b.yMin + b.yMax, 0, 1e-6);
        // The digits share their top edge, and the second begins exactly where the first ends.
        EXPECT_EQ(digits[0]->contentBounds().yMin, digits[1]->contentBounds().yMin);
        EXPECT_NEAR(digits[0]->contentBounds().xMax, digits[1]->contentBounds().xMin, 1e-6);
        EXPECT_EQ(pair->props()["value"], n);
    }
    EXPECT_EQ(ants_level::getNextBerrySkin("berry_1"), "berry_2");
    EXPECT_EQ(ants_level::getNextBerrySkin("berry_2"), "berry_3");
    // No next skin is the answer both after the last skin and for a name outside the chain.
    EXPECT_EQ(ants_level::getNextBerrySkin("berry_3"), std::nullopt);
    EXPECT_EQ(ants_level::getNextBerrySkin("pear"), std::nullopt);
}

// The words are what equation() should read back from the screen: the digits of a number joined
// into one word, the sign by its picture's name.
struct EquationCase {
    const char* sign;
    int a, b;
    std::vector<std::string> words;
};

// The cases grow from two digits to four, so the limit on the width is tried on sums of different
// natural widths.
TEST_F(AntsQuiz, TheSumIsDrawnCentredAndAtMost250Wide) {
    enter("ants04", "ants03");
    const EquationCase cases[] = {{"minus", 7, 3, {"7", "minus", "3"}},
                                  {"plus", 12, 5, {"12", "plus", "5"}},
                                  {"minus", 38, 19, {"38", "minus", "19"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        equation_task task;
        task.sign = c.sign;
        task.number_1 = c.a;
        task.number_2 = c.b;
        // The sum is drawn directly, without a quiz, so the numbers are the chosen ones and not
        // random. Only the sign and the two numbers are filled in.
        level().draw_equation(task);
        runtime->frames(1);
        EXPECT_EQ(equation(), c.words);
        const auto* group = shown("equation").front();
        const engine::Bounds b = group->contentBounds();
        EXPECT_LE(b.width(), 250.0 + 1e-6);
        // The box has to be centred on x = 600 and y = 768 * 0.75 = 576, whatever its width.
        EXPECT_NEAR((b.xMin + b.xMax) / 2, 600, 1e-6);
        EXPECT_NEAR((b.yMin + b.yMax) / 2, 768 * 0.75, 1e-6);
        // The glyphs in their row: a gap of 3 inside a number, 8 around the sign; the sign lower.
        const auto& glyphs = static_cast<const engine::Group&>(*group).children();
        // Content bounds include the group's scale, so the measured gap is divided by it: at a
        // scale of 0.5 a gap of 4 on the screen is 8 in the row.
        const double scale = group->xScale;
        for (size_t i = 0; i + 1 < glyphs.size(); ++i) {
            const double gap = (glyphs[i + 1]->contentBounds().xMin - glyphs[i]->contentBounds().xMax) / scale;
            // Only a gap between two digits lies inside a number. In 12 + 5 the gap between 1 and
            // 2 is 3, and both gaps beside the plus are 8.
            const bool inside = testing::is_digit_frame(testing::frame_of(*glyphs[i])) &&
                                testing::is_digit_frame(testing::frame_of(*glyphs[i + 1]));
            EXPECT_NEAR(gap, inside ? 3.0 : 8.0, 1e-6) << i;
        }
        for (const auto& g : glyphs) {
            const std::string f = testing::frame_of(*g);
            EXPECT_EQ(g->y, f == "minus" ? 30.0 : f == "plus" ? 10.0 : 0.0) << f;
            EXPECT_NEAR(g->fill().g, 231 / 255.0, 1e-3) << "tinted";
        }
        // Without the removal the next case could find this group first and measure the old sum.
        shown("equation").front()->parent()->remove(group);
    }
}

TEST_F(AntsQuiz, ARightAnswerLiftsTheStoneAndTheWalkerGoesOn) {
    enter("ants01", "home01");
    open_next_quiz();
    ASSERT_TRUE(run_until([this] { return !equation().empty(); }, 2000));
    const int answer = solve(equation());
    const auto fl = flowers();
    ASSERT_EQ(fl.size(), 3u);
    const engine::DisplayObject* right = nullptr;
    const engine::DisplayObject* wrong = nullptr;
    // Exactly one flower matches the answer; the other two both land in wrong, and either will do
    // for the second tap.
    for (const auto& f : fl) (f.number == answer ? right : wrong) = f.centre;
    ASSERT_TRUE(right && wrong);
    // Taken before the answer, so the last check measures only the way walked after the quiz.
    const double walker_x = walker()->x;
    tap_object(*right);
    EXPECT_EQ(count_plays("right"), 1);
    tap_object(*wrong);  // the buttons no longer answer
    EXPECT_EQ(count_plays("wrong"), 0);
    ASSERT_TRUE(is_shown("zef_hand"));
    runtime->frames(2);
    // The hand holds the stone itself, at the stone's size, where it lay.
    const engine::DisplayObject* held = nullptr;
    // The stone may have any of three pictures. Searching inside the hand's group keeps the stones
    // still lying on the meadow out of the result.
    for (const char* frame : {"flo_stone_1", "flo_stone_2", "flo_stone_3"})
        for (const auto* o : testing::find_drawn(*shown("zef_hand").front(), frame)) held = o;
    ASSERT_NE(held, nullptr);
    EXPECT_NEAR(held->contentHeight(), ants_level::kStoneHeight, 1.0);
    runtime->wait(ants_level::kPopupFadeMs);
    EXPECT_FALSE(popup_open()) << "the popup, the dim layer and the sum are gone";
    EXPECT_EQ(count_plays("ants_remove_stone"), 1);
    ASSERT_TRUE(run_until([this] { return !is_shown("zef_hand"); }, 3000));
    EXPECT_EQ(count_plays("ants_right"), 1);
    // The meadow scrolls under the walker: it walks on in the level.
    ASSERT_TRUE(run_until([&] { return walker()->x > walker_x + 20; }, 5000)) << "the walker walks on";
    EXPECT_EQ(count_plays("wrong"), 0);
}

// Plays wrong, right, wrong, wrong in one visit. The right answer between them does not restore
// the load: it goes from berry_1 to berry_2, then to berry_3, and the third wrong answer starts
// the level again.
TEST_F(AntsQuiz, WrongAnswersChangeTheLoadAndTheThirdStartsAfresh) {
    enter("ants01", "home01");
    const std::string before = read_file(docs.path() / "settings.json");
    open_next_quiz();
    ASSERT_TRUE(answer_quiz(false));
    runtime->frames(1);
    ASSERT_TRUE(is_shown("dust"));
    EXPECT_NEAR(shown("dust").front()->y, -100, 1e-9);
    // Brackets the change of skin. Counted from the return of answer_quiz, the frame above and
    // this wait end two frames before the delay, and the next wait ends four frames after it.
    runtime->wait(ants_level::kSkinDelayMs - 3 * kFrame);
    EXPECT_TRUE(is_shown("berry_1"));
    runtime->wait(6 * kFrame);
    EXPECT_TRUE(is_shown("berry_2"));
    EXPECT_FALSE(is_shown("berry_1"));
    // A tap on the stone while the popup fades opens nothing.
    ASSERT_TRUE(stone_ahead());
    tap_object(*stone_ahead());
    runtime->wait(ants_level::kPopupFadeMs);
    EXPECT_FALSE(popup_open());
    // The next quiz asks a new task; then a right answer; then two more wrong ones.
    runtime->wait(1000);
    open_next_quiz();
    ASSERT_TRUE(answer_quiz(true));
    run_until([this] { return !popup_open(); }, 3000);
    open_next_quiz();
    ASSERT_TRUE(answer_quiz(false));
    runtime->wait(1500);
    EXPECT_TRUE(is_shown("berry_3"));
    open_next_quiz();
    ASSERT_TRUE(answer_quiz(false));
    ASSERT_TRUE(run_until([this] { return scene() == "transitionscreen"; }, 3000));
    ASSERT_TRUE(run_until([this] { return scene() == "ants01"; }, 5000));
    runtime->wait(kFade);
    EXPECT_TRUE(is_shown("berry_1")) << "a new visit starts with the full load";
    ASSERT_TRUE(run_until([this] { return stone_ahead() != nullptr; }, 30000));
    runtime->frames(3);
    EXPECT_TRUE(is_shown("hand_hand")) << "and shows the hint again";
    // The level was never won, so neither the wrong answers nor the fresh start may have written
    // to the settings.
    EXPECT_EQ(read_file(docs.path() / "settings.json"), before);
}

TEST_F(AntsQuiz, TheHintPointsAtTheFirstStoneOnlyInTheFirstLevel) {
    enter("ants01", "home01");
    EXPECT_FALSE(is_shown("hand_hand"));
    ASSERT_TRUE(run_until([this] { return stone_ahead() != nullptr; }, 30000));
    runtime->frames(2);
    ASSERT_TRUE(is_shown("hint"));
    const auto* hint = shown("hint").front();
    const engine::Point stone = centre_of(*stone_ahead());
    EXPECT_NEAR(hint->x, stone.x, 1e-6);
    EXPECT_NEAR(hint->y, stone.y - 30, 1e-6);
    EXPECT_TRUE(is_shown("hand_hand"));
    tap_object(*stone_ahead());
    runtime->wait(200 + kFrame);
    EXPECT_FALSE(is_shown("hand_hand")) << "the hand fades when the quiz opens";
    shutdown();

    boot_map(settings_with_completed({"ants01"}));
    enter_level("ants03");
    ASSERT_TRUE(run_until([this] { return stone_ahead() != nullptr; }, 30000));
    // In ants01 the hand is there two frames after the stone is reached, so two seconds without it
    // show that it does not come.
    runtime->wait(2000);
    EXPECT_FALSE(is_shown("hand_hand"));
    EXPECT_TRUE(is_shown("be1")) << "the load is drawn from the level's own pictures";
    EXPECT_FALSE(is_shown("berry_1"));
}

TEST_F(AntsQuiz, AnAnswerBeforeTheSumShowsTakesTheSumWithIt) {
    enter("ants01", "home01");
    open_next_quiz();
    runtime->wait(500);  // the left flower has risen; the sum comes at 1500 ms
    ASSERT_TRUE(is_shown("flo_centr_1"));
    tap("flo_centr_1");
    // The flower is tapped without reading its number, so either sound may play, but only one of
    // them and only once.
    EXPECT_EQ(count_plays("right") + count_plays("wrong"), 1);
    // Together with the 500 ms above this passes the 1500 ms at which the sum would have appeared.
    runtime->wait(1500);
    EXPECT_TRUE(equation().empty()) << "no sum after the popup has gone";
    EXPECT_FALSE(popup_open());
}

struct BackCase {
    const char* when;
    int quiz;  // 0: walking, 1: resting, 2: in a quiz
};

TEST_F(AntsQuiz, TheBackButtonLeadsToTheMapAtAnyMoment) {
    for (const BackCase c : {BackCase{"walking", 0}, BackCase{"resting", 1}, BackCase{"in a quiz", 2}}) {
        SCOPED_TRACE(c.when);
        shutdown();
        changes.clear();
        enter("ants01", "home01");
        const std::string before = read_file(docs.path() / "settings.json");
        // The stages build on each other: resting needs a stone ahead, and the quiz case waits for
        // that stone too before tapping it.
        if (c.quiz >= 1) {
            ASSERT_TRUE(run_until([this] { return stone_ahead() != nullptr; }, 30000));
        }
        if (c.quiz == 2) {
            tap_object(*stone_ahead());
            ASSERT_TRUE(run_until([this] { return popup_open(); }, 500));
        }
        tap("button_back");
        runtime->wait(kFade + 200);
        EXPECT_EQ(scene(), "map");
        // Leaving an unfinished level writes nothing to the settings.
        EXPECT_EQ(read_file(docs.path() / "settings.json"), before);
    }
}

}  // namespace
}  // namespace zef
