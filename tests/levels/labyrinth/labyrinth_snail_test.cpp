// Snails: their states and sounds, their patrol in lab01, their hiding when tapped, and how they
// push and bar Zef.
#include <gtest/gtest.h>

#include "frame/sfx.h"
#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/labyrinth_fixture.h"

namespace zef::lab {
namespace {

using nlohmann::json;

class LabyrinthSnail : public testing::LabyrinthTest {
protected:
    // One snail on a path of its own, built as a level builds it.
    std::shared_ptr<snail_record> make_snail() {
        boot_map();
        group = runtime->display().newGroup();
        const json layers = json::array(
            {{{"name", "ulitka_1"},
              {"assets", {{{"asset", "ulitka_bag.png"}, {"name", "s"}, {"x", 500}, {"y", 300}}}}},
             {{"name", "ulita_path"},
              {"assets", {{{"asset", ""}, {"name", "s"}, {"x", 300}, {"y", 320}, {"width", 400}, {"height", 100}}}}}});
        level = createLevel(*group, collect_level_sheets({}), layers, {}, false);
        read_markers(layers, {}, level, "ulita_path");
        EXPECT_EQ(level.ulitki_data.size(), 1u);
        gb().sfx->loadSounds({{"ulitka_hide", "res/sounds/ulitka_hide"}, {"ulitka_move", "res/sounds/ulitka_move"},
                              {"ulitka_rotate", "res/sounds/ulitka_rotate"},
                              {"ulitka_unhide", "res/sounds/ulitka_unhide"}});
        // Only the test's own events and completions drive it.
        level.ulitki_data.front()->handle.params->stopped = true;
        return level.ulitki_data.front();
    }
    std::string playing(const snail_record& s) const { return std::string(s.handle.state->currentName(0)); }

    engine::GroupPtr group;
    labyrinth_level level;
};

struct StateCase {
    const char* state;
    const char* event;  // "ended", or "" for a completion
    double delay;       // ms until the next state
    const char* next;
    const char* sound;
};

TEST_F(LabyrinthSnail, StatesFollowTheirEventsAndCompletions) {
    auto snail = make_snail();
    ASSERT_TRUE(snail->path);
    const StateCase cases[] = {
        {"r_revers", "ended", 0, "r_move", "ulitka_move"},   {"l_revers", "ended", 0, "l_move", "ulitka_move"},
        {"l_hide", "ended", 2000, "l_unhide", "ulitka_unhide"}, {"r_hide", "ended", 2000, "r_unhide", "ulitka_unhide"},
        {"l_unhide", "ended", 1000, "l_move", "ulitka_move"}, {"r_unhide", "ended", 1000, "r_move", "ulitka_move"},
        {"l_move", "", 0, "l_move", "ulitka_move"},           {"r_move", "", 0, "r_move", "ulitka_move"},
        {"l_move", "ended", 0, "l_move", nullptr},            {"r_hide", "", 0, "r_hide", nullptr},
    };
    for (const auto& c : cases) {
        snail->animation = c.state;
        snail->handle.state->setAnimation(0, c.state, false);
        const int before = c.sound ? count_plays(c.sound) : 0;
        if (*c.event) snail_event(snail, c.event);
        else snail_completed(*snail);
        if (c.delay > 0) {
            runtime->wait(c.delay - 100);
            EXPECT_EQ(snail->animation, c.state) << c.state << ": not yet";
            runtime->wait(200);
        }
        EXPECT_EQ(snail->animation, c.next) << c.state;
        EXPECT_EQ(playing(*snail), c.next) << c.state;
        if (c.sound) {
            runtime->frames(1);
            EXPECT_EQ(count_plays(c.sound), before + 1) << c.state;
        }
    }
}

using LabyrinthPatrol = testing::LabyrinthTest;

TEST_F(LabyrinthPatrol, TheSnailCrawlsTurnsNearItsPathsEndsAndHidesWhenTapped) {
    enter_level();
    const auto* snail = first("ulitka_1");
    ASSERT_NE(snail, nullptr);
    // Its skeleton's group: the one whose parent is the snail layer.
    const engine::DisplayObject* body = nullptr;
    for (const auto* o : shown("ulitka_1"))
        if (o->parent() && o->parent()->name == "ulitka_1") body = o;
    ASSERT_NE(body, nullptr);
    const double x0 = body->x;
    runtime->frames(10);
    EXPECT_DOUBLE_EQ(body->x, x0 - 40) << "4 a frame to the left";
    // It never goes past 40 inside its path's left end (700), and comes back.
    double lowest = body->x;
    for (int i = 0; i < 200; ++i) {
        runtime->step();
        lowest = std::min(lowest, body->x);
    }
    EXPECT_GT(lowest, 740);
    EXPECT_LE(lowest, 744);
    EXPECT_GT(body->x, lowest) << "turned and crawling right";
    EXPECT_GT(count_plays("ulitka_rotate"), 0);
    // A tap while Zef stands (the first touch has ended) hides it: it stays put for a while.
    tap_at(on_screen({400, 780}));
    ASSERT_TRUE(run_until([body] { return body->x > 950 && body->x < 1000; }, 10000)) << "on the screen";
    const walk_point at{body->x, body->y - 40};
    tap_at(on_screen(at));
    EXPECT_EQ(count_plays("ulitka_hide"), 1);
    const double hidden_at = body->x;
    runtime->wait(2000);
    EXPECT_DOUBLE_EQ(body->x, hidden_at);
    runtime->wait(3000);
    EXPECT_NE(body->x, hidden_at) << "out again and crawling on";
}

TEST_F(LabyrinthPatrol, TheSnailBarsAndPushesZefInItsCorridor) {
    enter_level();
    const engine::DisplayObject* body = nullptr;
    for (const auto* o : shown("ulitka_1"))
        if (o->parent() && o->parent()->name == "ulitka_1") body = o;
    ASSERT_NE(body, nullptr);
    // Held into the snail's corridor from its left: Zef never stands inside the snail's box.
    const walk_point finger = on_screen({1150, 640});
    press(finger);
    for (int i = 0; i < 400; ++i) {
        runtime->queueTouch(engine::TouchPhase::Moved, finger.x, finger.y);
        runtime->step();
        const double half = body->width() / 2;
        // (At the corridor's dead ends a push has nowhere to take him: there he is overrun.)
        if (feet().y >= 600 && feet().y <= 680 && feet().x > 800 && feet().x < 1100) {
            EXPECT_FALSE(feet().x > body->x - half + 1 && feet().x < body->x + half - 1)
                << "inside the snail's box at frame " << i << ": " << feet().x << " vs " << body->x;
        }
    }
    release(finger);
}

}  // namespace
}  // namespace zef::lab

namespace zef::lab {
namespace {

class LabyrinthSnailTaps : public testing::LabyrinthTest {
protected:
    // The skeleton group of the snail `name` (the snail layer holds it).
    const engine::DisplayObject* snail(const std::string& name) const {
        for (const auto* o : shown(name))
            if (o->parent() && o->parent()->name == name) return o;
        return nullptr;
    }
};

TEST_F(LabyrinthSnailTaps, ATapWhileZefWalksOrOnAHidingSnailIsAWalkTouch) {
    enter_level();
    const auto* body = snail("ulitka_1");
    ASSERT_NE(body, nullptr);
    // From entry until the first touch ends, Zef counts as walking: the snail does not hide.
    tap_at(on_screen({body->x, body->y - 40}));
    EXPECT_EQ(count_plays("ulitka_hide"), 0);
    runtime->frames(3);
    tap_at(on_screen({body->x, body->y - 40}));
    EXPECT_EQ(count_plays("ulitka_hide"), 1);
    // Hiding, it is passed over: the touch walks.
    runtime->frames(3);
    const walk_point before = feet();
    press(on_screen({body->x, body->y - 40}));
    runtime->frames(5);
    release(on_screen({body->x, body->y - 40}));
    EXPECT_EQ(count_plays("ulitka_hide"), 1);
    EXPECT_NE(feet().x, before.x) << "he walked";
}

// Far off the screen a snail's animation stands still: it crawls to its path's end, starts its
// turn and waits there until the camera comes near.
TEST_F(LabyrinthSnailTaps, AFarSnailWaitsInItsTurn) {
    enter_level("lab04");
    const auto* far = snail("ulitka_b");
    ASSERT_NE(far, nullptr);
    runtime->wait(20000);
    const double waiting = far->x;
    EXPECT_LE(waiting, 1944) << "at its path's left end (1900 + 40)";
    runtime->wait(20000);
    EXPECT_DOUBLE_EQ(far->x, waiting);
}

}  // namespace
}  // namespace zef::lab

namespace zef::lab {
namespace {

// A small level of our own: Zef apart in a room, a snail in a corridor with a rock.
class LabyrinthSnailRock : public testing::LabyrinthTest {
protected:
    static json marker(const char* name, double x, double y, double w, double h) {
        return {{"asset", ""}, {"name", name}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
    }
    static json picture(const char* frame, const char* name, double x, double y) {
        return {{"asset", std::string(frame) + ".png"}, {"name", name}, {"x", x}, {"y", y}, {"width", 10}, {"height", 10}};
    }
    void SetUp() override {
        const json layout = {{"test", json::array({
            {{"name", "back"}, {"assets", {picture("lab1_bg_1", "bg", 600, 400)}}},
            {{"name", "rocks"}, {"assets", {picture("r1_stonebig", "rock_1", 800, 550)}}},
            {{"name", "ulitka_s"}, {"assets", {picture("ulitka_bag", "s", 500, 480)}}},
            {{"name", "walk"}, {"assets", {marker("room", 150, 200, 150, 100), marker("corridor", 150, 500, 850, 100)}}},
            {{"name", "walk_ulita"}, {"assets", {marker("s", 150, 500, 850, 100)}}}})}};
        testing::write_file(docs.path() / "layout.json", layout.dump());
        row = *labyrinth_settings_of("lab04");
        row.layout_file = (docs.path() / "layout.json").string();
        row.layout_key = "test";
        row.level_width = 1136;
        row.level_height = 768;
        row.start = {200, 250};
        boot_map();
        runtime->scenes().registerScene("lab_rock", [this] { return std::make_unique<labyrinth>(row); });
        runtime->scenes().gotoScene("lab_rock");
        runtime->wait(kFade + 100);
    }
    labyrinth_settings row;
};

TEST_F(LabyrinthSnailRock, ASnailTurnsAtItsPathsEndAndAtARock) {
    const engine::DisplayObject* body = nullptr;
    for (const auto* o : shown("s"))
        if (o->parent() && o->parent()->name == "ulitka_s") body = o;
    ASSERT_NE(body, nullptr);
    double lo = body->x, hi = body->x;
    for (int i = 0; i < 600; ++i) {
        runtime->step();
        lo = std::min(lo, body->x);
        hi = std::max(hi, body->x);
    }
    EXPECT_GT(lo, 190) << "40 inside the path's left end";
    EXPECT_LE(lo, 194);
    const auto* rock = first("rock");
    ASSERT_NE(rock, nullptr);
    const double rock_box_left = rock->x - rock->width() / 2 - 70;
    EXPECT_LT(hi + 4, rock_box_left + 4) << "it turns before the rock's box";
    EXPECT_GE(hi + 4, rock_box_left);
}

}  // namespace
}  // namespace zef::lab
