/*
 * Drives the parental gate as a player would, with taps on its drawn keys and presses of the back
 * key, and checks which callback runs and that the gate is gone afterwards. The task is made
 * predictable by seeding the system's random generator right before init draws from it. The
 * fixture counts successes, cancels and calls of a back-key handler installed before the gate,
 * because the gate takes that handler's place while open and must hand it back on closing. Tests
 * that open several gates close one before opening the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "menus/booted_game.h"
#include "menus/outside_helpers.h"
#include "menus/parentcontrol.h"

namespace {

using testing_support::BootedGame;
using testing_support::centre_of;
using testing_support::count_drawn;
using testing_support::find_drawn;
using testing_support::find_named;
using testing_support::seed_for;
using testing_support::tap_on;
using testing_support::Task;

class ParentcontrolTest : public ::testing::Test {
protected:
    BootedGame game;
    int successes = 0;
    int cancels = 0;
    int earlier_back = 0;  // presses of the back-key handler that was there before the gate

    ParentcontrolTest() {
        game.boot();
        zef::gb().onKeyBack = [this] { ++earlier_back; };
    }

    engine::Group& stage() { return game.runtime.stage(); }
    engine::DisplayObject* gate() { return find_named(stage(), zef::parentcontrol::group_name); }

    void open(Task task) {
        // The order matters: init draws a, b and the operation from this generator, so the seed
        // has to be in place before it. Anything that drew a number in between would shift the
        // task.
        zef::gb().system->random().seed(seed_for(task));
        zef::parentcontrol::init([this] { ++successes; }, [this] { ++cancels; });
        game.runtime.frames(1);
        ASSERT_NE(gate(), nullptr);
    }

    // Needs an open gate, since gate() is dereferenced. Keys are found by their picture, so digit
    // 7 is the visible object drawn from nb_7.
    void press_key(int d) {
        auto* key = find_drawn(*gate(), "nb_" + std::to_string(d));
        ASSERT_NE(key, nullptr) << d;
        tap_on(game.runtime, *key);
    }

    // The back-key handler now in place is the one from before the gate.
    bool earlier_back_restored() {
        // The check calls the handler for real and so leaves earlier_back one higher; a test that
        // goes on counting must allow for that.
        const int before = earlier_back;
        if (zef::gb().onKeyBack) zef::gb().onKeyBack();
        return earlier_back == before + 1;
    }
};

TEST_F(ParentcontrolTest, TheRightAnswerPassesAndTheFirstWrongKeyCancels) {
    struct Case {
        Task task;
        std::vector<int> keys;
        bool passes;
    };
    // Answers and keys: 9x9 = 81 takes 8 then 1, 5+5 = 10 takes 1 then 0, 1x1 = 1 is done after
    // one key. A wrong digit ends the gate at once, so {1} already fails against 81 and {8, 2}
    // fails on its second key.
    const Case cases[] = {
        {{9, 9, true}, {8, 1}, true},  {{9, 9, true}, {1}, false},   {{9, 9, true}, {8, 2}, false},
        {{5, 5, false}, {1, 0}, true}, {{5, 5, false}, {0}, false},  {{3, 4, false}, {7}, true},
        {{1, 1, true}, {1}, true},     {{3, 4, false}, {8}, false},  {{2, 6, true}, {1, 2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.task.a) + (c.task.mul ? "x" : "+") + std::to_string(c.task.b));
        successes = cancels = 0;
        open(c.task);
        ASSERT_NE(find_drawn(*gate(), c.task.mul ? "mul" : "plus"), nullptr);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            // The gate has to survive each key but the last; without this check a gate that closed
            // too soon would make press_key dereference null instead of failing with the key's
            // number.
            ASSERT_NE(gate(), nullptr) << "closed before key " << i + 1;
            press_key(c.keys[i]);
        }
        EXPECT_EQ(gate(), nullptr);
        EXPECT_EQ(successes, c.passes ? 1 : 0);
        EXPECT_EQ(cancels, c.passes ? 0 : 1);
        EXPECT_TRUE(earlier_back_restored());
    }
}

TEST_F(ParentcontrolTest, TheFirstDigitOfATwoDigitAnswerStaysInTheBoxUntilTheSecond) {
    open({9, 9, true});
    auto* row = find_named(*gate(), "task");
    ASSERT_NE(row, nullptr);
    auto* box = find_drawn(*row, "parental_rect");
    ASSERT_NE(box, nullptr);
    // Both factors are 9, so no 8 is drawn in the row beforehand and the picture found after the
    // key press must be the typed digit.
    EXPECT_EQ(count_drawn(*row, "p8"), 0);
    press_key(8);
    ASSERT_NE(gate(), nullptr);
    auto* typed = find_drawn(*row, "p8");
    ASSERT_NE(typed, nullptr);
    EXPECT_DOUBLE_EQ(typed->x, box->x + 15);
    EXPECT_DOUBLE_EQ(typed->y, 0);
    EXPECT_EQ(successes + cancels, 0);
}

TEST_F(ParentcontrolTest, EveryWayOutPutsBackTheEarlierBackKeyHandler) {
    const char* ways[] = {"wrong key", "right answer", "close button", "back key"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        successes = cancels = earlier_back = 0;
        open({3, 4, false});
        const std::string w = way;
        if (w == "wrong key") press_key(1);
        if (w == "right answer") press_key(7);
        if (w == "close button") tap_on(game.runtime, *find_drawn(*gate(), "res/parental/button_back.png"));
        if (w == "back key") game.runtime.key("back");
        EXPECT_EQ(gate(), nullptr);
        EXPECT_EQ(earlier_back, 0);  // the gate's own handler took the back key
        EXPECT_EQ(successes, w == "right answer" ? 1 : 0);
        EXPECT_EQ(cancels, w == "right answer" ? 0 : 1);
        EXPECT_TRUE(earlier_back_restored());
        game.runtime.key("back");
        // One call came from earlier_back_restored() above, the second from this key press
        // reaching the restored handler: 0 + 1 + 1 = 2.
        EXPECT_EQ(earlier_back, 2);
    }
}

TEST_F(ParentcontrolTest, WithoutACancelActionCancellingOnlyCloses) {
    // The cancel callback is left out, so closing has to cope with its absence. The task is not
    // seeded because no digit is pressed.
    zef::parentcontrol::init([this] { ++successes; });
    game.runtime.frames(1);
    ASSERT_NE(gate(), nullptr);
    game.runtime.key("back");
    EXPECT_EQ(gate(), nullptr);
    EXPECT_EQ(successes, 0);
    EXPECT_TRUE(earlier_back_restored());
}

TEST_F(ParentcontrolTest, TheOverlayTakesEveryTouchOutsideThePanel) {
    auto below = game.runtime.display().newRect(0, 0, 1136, 768);
    int touches = 0, taps = 0;
    below->addTouchListener([&](engine::TouchEvent&) { return ++touches, true; });
    below->addTapListener([&](engine::TapEvent&) { return ++taps, true; });
    open({3, 4, false});
    auto* overlay = find_named(*gate(), "dim_overlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_DOUBLE_EQ(overlay->alpha(), 0.7);
    EXPECT_EQ(overlay->fill(), (engine::Color{0, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(overlay->contentWidth(), game.runtime.screen().actualContentWidth());
    EXPECT_DOUBLE_EQ(overlay->contentHeight(), game.runtime.screen().actualContentHeight());

    game.runtime.tap(20, 20);
    game.runtime.tap(1100, 700);
    game.runtime.drag(30, 400, 120, 400, 200);
    game.runtime.tap(568, 130);  // on the panel, away from every key
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(taps, 0);
    EXPECT_NE(gate(), nullptr);
    EXPECT_EQ(successes + cancels, 0);
}

TEST_F(ParentcontrolTest, CaptionsComeInThePlayersLanguageOrInEnglish) {
    const std::pair<const char*, const char*> cases[] = {{"ru", "ru"}, {"en", "en"}, {"ja", "en"}, {"ko", "en"}};
    for (const auto& [lang, shown] : cases) {
        SCOPED_TRACE(lang);
        game.settings()["lang"] = lang;
        open({3, 4, false});
        auto* parents = find_drawn(*gate(), std::string("parents_") + shown);
        auto* access = find_drawn(*gate(), std::string("access_") + shown);
        ASSERT_NE(parents, nullptr);
        ASSERT_NE(access, nullptr);
        // Top centres on the content centre, the second 90 units below the first.
        EXPECT_DOUBLE_EQ(centre_of(*parents).x, 568);
        EXPECT_DOUBLE_EQ(centre_of(*access).x, 568);
        EXPECT_DOUBLE_EQ(access->contentBounds().yMin - parents->contentBounds().yMin, 90);
        game.runtime.key("back");
    }
}

TEST_F(ParentcontrolTest, ThePanelIsLaidOutOnTheContentCentre) {
    open({9, 9, true});
    auto* bg = find_drawn(*gate(), "res/parental/parental_bg.jpg");
    ASSERT_NE(bg, nullptr);
    const engine::Bounds panel = bg->contentBounds();
    // Half the panel's 843 by 558 is taken from the centre (568, 384): the left edge is 568 -
    // 421.5 = 146.5 and the top 384 - 279 = 105.
    EXPECT_DOUBLE_EQ(panel.xMin, 568 - 843.0 / 2);
    EXPECT_DOUBLE_EQ(panel.yMin, 384 - 558.0 / 2);
    EXPECT_DOUBLE_EQ(panel.width(), 843);

    auto* back = find_drawn(*gate(), "res/parental/button_back.png");
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->contentBounds().xMin, panel.xMin + 20);
    EXPECT_DOUBLE_EQ(back->contentBounds().yMin, panel.yMin + 20);
    EXPECT_DOUBLE_EQ(back->contentWidth(), 89);

    auto* row = find_named(*gate(), "task");
    auto* pad = find_named(*gate(), "keypad");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(pad, nullptr);
    EXPECT_DOUBLE_EQ(centre_of(*row).x, 568);
    EXPECT_DOUBLE_EQ(centre_of(*pad).x, 568);
    EXPECT_DOUBLE_EQ(pad->y - row->y, 120);
    EXPECT_EQ(count_drawn(*row, "p9"), 2);

    // Keys 1 to 5 in a row 90 apart, 6 to 0 under them 86 lower.
    const int order[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    const engine::Bounds first = find_drawn(*pad, "nb_1")->contentBounds();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(order[i]);
        const engine::Bounds key = find_drawn(*pad, "nb_" + std::to_string(order[i]))->contentBounds();
        // The index in order gives the place: key 8 has i = 7, so column 7 % 5 = 2 puts it 180 to
        // the right of key 1, and the second row puts it 86 below.
        EXPECT_DOUBLE_EQ(key.xMin - first.xMin, 90.0 * (i % 5));
        EXPECT_DOUBLE_EQ(key.yMin - first.yMin, i < 5 ? 0.0 : 86.0);
    }
}

TEST_F(ParentcontrolTest, EachGateDrawsANewTask) {
    zef::gb().system->random().seed(seed_for({9, 9, true}));
    zef::parentcontrol::init([] {});
    // No frame runs between init and this count, so the pictures must exist as soon as init
    // returns.
    EXPECT_EQ(count_drawn(*gate(), "p9"), 2);
    game.runtime.key("back");
    zef::gb().system->random().seed(seed_for({2, 3, false}));
    zef::parentcontrol::init([] {});
    EXPECT_NE(find_drawn(*gate(), "p2"), nullptr);
    EXPECT_NE(find_drawn(*gate(), "plus"), nullptr);
    EXPECT_EQ(count_drawn(*gate(), "p9"), 0);
}

}  // namespace
