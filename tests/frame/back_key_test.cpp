// The back key: which presses act, what they lead to, and when.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "frame/main.h"
#include "game_fixture.h"

namespace zef {
namespace {

using nlohmann::json;
using testing::GameTest;

// Sends key events through the runtime to a running level and checks whether the game consumed
// them, which handler ran, and which scene followed at what time. boot_on_level must come first:
// it enters the level, adds the listener that fills passed_on and empties the list of scene
// changes. press then delivers one key and notes the time from which a scene change is measured. A
// table of cases covers single presses, and the separate tests cover repeated presses, handlers
// that change and the map's own behaviour.
class BackKey : public GameTest {
protected:
    // Boots on `platform`, enters the test level and adds a key listener behind the game's, which
    // hears only the keys that the game did not consume.
    void boot_on_level(const std::string& platform = "Linux") {
        BootOptions b = options();
        b.platform = platform;
        boot(b);
        add_probe_scenes();
        // Lets the fade of the boot run out before the test level is entered.
        runtime->wait(kFade + 100);
        enter("level");
        ASSERT_EQ(scene(), "level");
        runtime->input().addKeyListener([this](const engine::KeyEvent& e) {
            passed_on.push_back(e.keyName);
            return true;
        });
        // Drops the changes made by booting and entering, so a test counts only those that its key
        // presses cause.
        changes.clear();
    }
    // Queues the key and runs one frame to deliver it. pressed_at is read after that frame, so
    // delays are measured from when the key was handled, not from when it was queued.
    void press(engine::KeyPhase phase, const std::string& name) {
        runtime->queueKey(phase, name);
        runtime->step();
        pressed_at = runtime->now();
    }
    std::vector<std::string> passed_on;
    double pressed_at = 0.0;
};

// The defaults describe a plain press that works: a released back key on Linux, no handler,
// prevscreen "map". Each row changes only what differs from that.
struct KeyCase {
    const char* name;
    std::string platform = "Linux";
    engine::KeyPhase phase = engine::KeyPhase::Up;
    std::string key = "back";
    bool handler = false;
    // Takes three forms: a scene name, a record with a name and perhaps params, or null for no
    // target.
    json prevscreen = "map";
    // What follows: consumed or passed on; the scene 900 ms later and the map's params.
    bool consumed = true;
    std::string scene = "map";
    // What the map receives when prevscreen brings no params of its own. It is compared only in
    // cases that end on the map.
    json map_params = {{"fromlevel", "key_back"}};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

// Takes a plain function pointer, so the lambdas in the table cannot capture anything.
KeyCase make(const char* name, void (*change)(KeyCase&)) {
    KeyCase c;
    c.name = name;
    change(c);
    return c;
}

void stays(KeyCase& c) {
    c.scene = "level";
    c.map_params = nullptr;
}

// The rows fix an order of precedence. A handler wins over any prevscreen and leaves the scene
// alone. Without one, prevscreen decides: params that are present pass unchanged, even an empty
// object, while missing or null params give way to key_back. With neither, the key is passed on.
const KeyCase kKeyCases[] = {
    make("scene_id_gives_key_back", [](KeyCase&) {}),
    make("android", [](KeyCase& c) { c.platform = "Android"; }),
    make("winphone", [](KeyCase& c) { c.platform = "WinPhone"; }),
    make("win", [](KeyCase& c) { c.platform = "Win"; }),
    make("no_back_key_on_iphone",
         [](KeyCase& c) {
             c.platform = "iPhone OS";
             c.consumed = false;
             stays(c);
         }),
    make("down_does_nothing",
         [](KeyCase& c) {
             c.phase = engine::KeyPhase::Down;
             c.consumed = false;
             stays(c);
         }),
    make("another_key_does_nothing",
         [](KeyCase& c) {
             c.key = "a";
             c.consumed = false;
             stays(c);
         }),
    make("handler_first_whatever_prevscreen",
         [](KeyCase& c) {
             c.handler = true;
             stays(c);
         }),
    make("handler_first_over_a_record",
         [](KeyCase& c) {
             c.handler = true;
             c.prevscreen = {{"name", "map"}, {"params", {{"fromlevel", "lab02"}}}};
             stays(c);
         }),
    make("handler_without_prevscreen",
         [](KeyCase& c) {
             c.handler = true;
             c.prevscreen = nullptr;
             stays(c);
         }),
    make("record_passes_exactly_its_params",
         [](KeyCase& c) {
             c.prevscreen = {{"name", "map"}, {"params", {{"fromlevel", "lab02"}}}};
             c.map_params = {{"fromlevel", "lab02"}};
         }),
    make("empty_params_count_as_present",
         [](KeyCase& c) {
             c.prevscreen = {{"name", "map"}, {"params", json::object()}};
             c.map_params = json::object();
         }),
    make("record_without_params_gives_key_back",
         [](KeyCase& c) { c.prevscreen = {{"name", "map"}}; }),
    make("null_params_count_as_absent",
         [](KeyCase& c) { c.prevscreen = {{"name", "map"}, {"params", nullptr}}; }),
    make("nothing_set_is_left_to_the_platform",
         [](KeyCase& c) {
             c.prevscreen = nullptr;
             c.consumed = false;
             stays(c);
         }),
};

class BackKeyCases : public BackKey, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(BackKeyCases, Act) {
    const KeyCase& c = GetParam();
    boot_on_level(c.platform);
    record().prevscreen = c.prevscreen;
    int handled = 0;
    if (c.handler) record().onKeyBack = [&] { ++handled; };

    press(c.phase, c.key);
    // Checked before the wait, since the listener is called in the frame that press runs; a key is
    // consumed exactly when nothing reached passed_on.
    EXPECT_EQ(passed_on.empty(), c.consumed);
    EXPECT_EQ(handled, c.handler ? 1 : 0);
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), c.scene);
    if (c.scene == "map") {
        ASSERT_EQ(map_visits.creates(), 1);
        EXPECT_EQ(map_visits.params[0], c.map_params);
        // One change only, no earlier than the fade and less than one frame after it.
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_GE(changes[0].second - pressed_at, kFade - 1e-6);
        EXPECT_LT(changes[0].second - pressed_at, kFade + kFrame);
    } else {
        EXPECT_TRUE(changes.empty());
        EXPECT_EQ(map_visits.creates(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, BackKeyCases, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackKey, GoesToTheSceneThatPrevscreenNames) {
    boot_on_level();
    testing::SceneVisits other;
    runtime->scenes().registerScene("other", [&] { return std::make_unique<testing::probe_level>(other, "map"); });
    record().prevscreen = "other";
    press(engine::KeyPhase::Up, "back");
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "other");
    ASSERT_EQ(other.creates(), 1);
    EXPECT_EQ(other.params[0], (json{{"fromlevel", "key_back"}}));
}

// The second press starts the wait again. With presses at 0 and 500 ms the change comes at about
// 1300 ms, not at 800, and the first press brings no change of its own.
TEST_F(BackKey, TwoPresses500MsApartGiveOneSceneChange800MsAfterTheSecond) {
    boot_on_level();
    press(engine::KeyPhase::Up, "back");
    runtime->wait(500);
    press(engine::KeyPhase::Up, "back");
    const double second = pressed_at;
    runtime->wait(2000);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, "map");
    EXPECT_GE(changes[0].second - second, kFade - 1e-6);
    EXPECT_LT(changes[0].second - second, kFade + kFrame);
    EXPECT_EQ(map_visits.creates(), 1);
}

// A handler may assign onKeyBack while it is being called, which replaces the stored function in
// the middle of its own run. The replacement must wait for the next press, and one that clears the
// field hands the following press to prevscreen.
TEST_F(BackKey, HandlerThatReplacesItselfRunsOncePerPress) {
    boot_on_level();
    std::vector<std::string> calls;
    record().onKeyBack = [&] {
        calls.push_back("first");
        record().onKeyBack = [&] {
            calls.push_back("second");
            record().onKeyBack = nullptr;
        };
    };
    // The three presses follow each other without a wait, so no scene change can come between
    // them.
    for (int i = 0; i < 3; ++i) runtime->key("back");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map") << "the third press found no handler and took prevscreen";
}

// Entering the map has to reset prevscreen to null, even though the level set it to "map" just
// before. A second press then finds neither handler nor target and reaches the listener.
TEST_F(BackKey, MapClearsPrevscreenSoTheKeyIsLeftToThePlatform) {
    boot_on_level();
    record().prevscreen = "map";
    press(engine::KeyPhase::Up, "back");
    runtime->wait(kFade + 100);
    ASSERT_EQ(scene(), "map");
    EXPECT_TRUE(record().prevscreen.is_null());
    // Leaves only the second press to be compared below.
    passed_on.clear();
    press(engine::KeyPhase::Up, "back");
    EXPECT_EQ(passed_on, std::vector<std::string>{"back"});
}

}  // namespace
}  // namespace zef
