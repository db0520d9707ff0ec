// Start-up, the per-frame dispatch, scene timers, scene data modules, offsets and the diagnostic print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "game_fixture.h"

namespace zef {
namespace {

using testing::GameTest;
using testing::TempDir;
using testing::write_file;

// --- Per-frame dispatch --------------------------------------------------------------------------

class Dispatch : public GameTest {
protected:
    // Adds a listener that writes its name and the frame into `calls`, then runs `also`.
    int add(const std::string& name, std::function<void()> also = nullptr) {
        // Returns the listener's id, which the removal test needs. The callback is captured by
        // value because it runs long after this call has returned.
        return enterframe_add([this, name, also](const engine::FrameEvent& e) {
            // The name is written before the callback runs, so a listener that removes itself
            // still shows up for that frame. Numbers are relative: with first_frame 12, frame 13
            // is written as "@1".
            calls.push_back(name + "@" + std::to_string(e.frame - first_frame));
            if (also) also();
        });
    }
    std::vector<std::string> calls;
    // Set this before running frames; listeners read it at the moment they are called.
    long long first_frame = 0;
};

TEST_F(Dispatch, ListenerAddedDuringAFrameRunsFromTheNextFrame) {
    boot_and_settle();
    first_frame = runtime->frameCount() + 1;  // the frame about to run is frame 0
    bool added = false;
    add("a", [&] {
        // The flag makes the listener add "late" once only, though it runs in both frames.
        if (added) return;
        added = true;
        add("late");
    });
    runtime->frames(2);
    // "late" joins behind "a" during frame 0 but is not reached by that walk, so its first entry
    // is in frame 1.
    EXPECT_EQ(calls, (std::vector<std::string>{"a@0", "a@1", "late@1"}));
}

struct RemovalCase {
    const char* name;
    int removed;  // the position (0 to 3) that the second listener removes in the first frame
    std::vector<std::string> expected;
};
// Lets a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class DispatchRemoval : public Dispatch, public ::testing::WithParamInterface<RemovalCase> {};

// Four listeners A, B, C, D; in frame 0, B removes one of them once.
TEST_P(DispatchRemoval, EntryMovingIntoAPassedPositionMissesOnlyThatFrame) {
    boot_and_settle();
    first_frame = runtime->frameCount() + 1;
    // Captured by reference: B reads the array in frame 0, when all four ids have been filled in.
    int ids[4] = {};
    bool done = false;
    ids[0] = add("A");
    ids[1] = add("B", [&] {
        // Without this guard B would try to remove the same id again in frame 1.
        if (done) return;
        done = true;
        enterframe_remove(ids[GetParam().removed]);
    });
    ids[2] = add("C");
    ids[3] = add("D");
    runtime->frames(2);
    EXPECT_EQ(calls, GetParam().expected);
}

// The walk goes on by position. If B at position 1 removes itself, C slides into position 1 and D
// into 2; the walk moves on to 2, so D runs and C waits until frame 1. Removing A also slides C
// into position 1, with the same loss. Removing C or D shifts nothing into a passed position, so
// no remaining listener is skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DispatchRemoval,
    ::testing::Values(RemovalCase{"itself", 1, {"A@0", "B@0", "D@0", "A@1", "C@1", "D@1"}},
                      RemovalCase{"one_before", 0, {"A@0", "B@0", "D@0", "B@1", "C@1", "D@1"}},
                      RemovalCase{"one_after", 2, {"A@0", "B@0", "D@0", "A@1", "B@1", "D@1"}},
                      RemovalCase{"the_last", 3, {"A@0", "B@0", "C@0", "A@1", "B@1", "C@1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dispatch, CleanSceneInAListenerStopsTheWalkAndLaterAdditionsRunNextFrame) {
    boot_and_settle();
    first_frame = runtime->frameCount() + 1;
    bool cleaned = false;
    add("A");
    add("B", [&] {
        if (cleaned) return;
        cleaned = true;
        // The list is emptied in the middle of the walk and "panel" is added straight after. C
        // must not run any more, and "panel" must not be picked up until frame 1.
        clean_scene();
        add("panel");
    });
    add("C");
    runtime->frames(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"A@0", "B@0", "panel@1", "panel@2"}));
    // Only "panel" is left, so the cleaning dropped A, B and C for good rather than just for the
    // running frame.
    EXPECT_EQ(record().enterframe_listeners->size(), 1u);
}

TEST_F(Dispatch, FrameEventCarriesTheTimeSinceLaunch) {
    boot_and_settle();
    std::vector<double> times;
    enterframe_add([&](const engine::FrameEvent& e) { times.push_back(e.time); });
    runtime->frames(2);
    ASSERT_EQ(times.size(), 2u);
    // The clock does not move on after the dispatch, so the last event's time is still the current
    // time.
    EXPECT_DOUBLE_EQ(times[1], runtime->now());
    // Subtracting two larger times can leave a rounding error, hence the small tolerance.
    EXPECT_NEAR(times[1] - times[0], engine::kFrameMs, 1e-9);
}

// --- Scene timers ------------------------------------------------------------------------------

using Timers = GameTest;

TEST_F(Timers, OneShotTimerFiresOnceAndDropsItsRecord) {
    boot_and_settle();
    int fired = 0;
    timer_add(100, [&] { ++fired; });
    EXPECT_EQ(record().timers.size(), 1u);
    // 60 ms is short of the 100 ms delay; the 500 ms wait after it leaves room for several more
    // firings, so a timer that repeated would be caught.
    runtime->wait(60);
    EXPECT_EQ(fired, 0);
    runtime->wait(500);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(record().timers.empty());
}

TEST_F(Timers, TimerWithIterationsFiresThatManyTimesAndThenDropsItsRecord) {
    boot_and_settle();
    std::vector<double> at;
    const double start = runtime->now();
    timer_add(100, [&] { at.push_back(runtime->now() - start); }, 3);
    runtime->wait(1000);
    ASSERT_EQ(at.size(), 3u);
    // The firings are due at 100, 200 and 300 ms, each allowed one frame of slack because time
    // advances in frames. The wait of 1000 ms would fit more than three, so the count also proves
    // that the timer stops.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], 100.0 * (i + 1), kFrame) << i;
    EXPECT_TRUE(record().timers.empty());
}

TEST_F(Timers, CleanSceneCancelsTheRest) {
    boot_and_settle();
    int repeating = 0, once = 0;
    timer_add(100, [&] { ++repeating; }, 5);
    timer_add(400, [&] { ++once; });
    // By 250 ms the repeating timer has fired at about 100 and 200 ms, with three firings left,
    // and the 400 ms timer is still waiting. Both must stay silent for the second after the
    // cleaning.
    runtime->wait(250);
    EXPECT_EQ(repeating, 2);
    clean_scene();
    EXPECT_TRUE(record().timers.empty());
    runtime->wait(1000);
    EXPECT_EQ(repeating, 2);
    EXPECT_EQ(once, 0);
}

TEST_F(Timers, TimerThatChangesTheSceneKeepsTheTimersOfTheNextScene) {
    boot_and_settle();
    int next_scene_timer = 0;
    // The scene is cleaned from inside a timer's own callback. Dropping the record of the fired
    // timer afterwards must not take the newly added one with it.
    timer_add(50, [&] {
        clean_scene();
        timer_add(100, [&] { ++next_scene_timer; });
    });
    runtime->wait(100);
    // The first timer fires at about 50 ms and the new one is due some 100 ms later, so at this
    // point it is still pending.
    ASSERT_EQ(record().timers.size(), 1u);
    runtime->wait(200);
    EXPECT_EQ(next_scene_timer, 1);
    EXPECT_TRUE(record().timers.empty());
}

TEST_F(Timers, HandleCancelledByItsCallerNeverFires) {
    boot_and_settle();
    int fired = 0;
    const auto handle = timer_add(100, [&] { ++fired; });
    // Cancels through the runtime's timer service with the handle that timer_add returned, not
    // through clean_scene.
    runtime->timers().cancel(handle);
    runtime->wait(300);
    EXPECT_EQ(fired, 0);
}

// --- Scene data modules ------------------------------------------------------------------------

// A resource folder of our own: the built one's res/ entries linked in, plus a module we may rewrite.
class Atlases : public GameTest {
protected:
    // The entries of res are linked one by one into a real folder. Were res itself a link, writing
    // the sample module would change the built resources.
    void SetUp() override {
        const std::filesystem::path built = std::filesystem::path(ZEF_TEST_RES_DIR) / "res";
        std::filesystem::create_directories(res.path() / "res");
        // The iterator throws on a folder that does not exist, so the check lets the tests run
        // without built resources to link.
        if (std::filesystem::is_directory(built))
            for (const auto& entry : std::filesystem::directory_iterator(built))
                std::filesystem::create_symlink(entry.path(), res.path() / "res" / entry.path().filename());
        write_module(R"({"v": 1})");
    }
    // The module name res.zz_test.sample stands for this path, with dots as folder separators.
    void write_module(const std::string& text) { write_file(res.path() / "res" / "zz_test" / "sample.json", text); }
    // Boots on the temporary resource folder and waits until the map's fade is over.
    void boot_here() {
        BootOptions b = options();
        b.resource_dir = res.path();
        boot(b);
        runtime->wait(kFade + 100);
    }
    TempDir res;
};

TEST_F(Atlases, RecordsEveryLoadAndCleanSceneMakesTheNextLoadReadTheFile) {
    boot_here();
    auto first = atlas_add("res.zz_test.sample");
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["v"], 1);
    // The file changes while its module is loaded, so the next load shows whether the value comes
    // from memory or from disk.
    write_module(R"({"v": 2})");
    auto again = atlas_add("res.zz_test.sample");
    EXPECT_EQ(again, first) << "a loaded module is returned unchanged";
    EXPECT_EQ(record().atlases, (std::vector<std::string>{"res.zz_test.sample", "res.zz_test.sample"}));

    // Cleaning forgets both the record and the loaded module; the load after it therefore reads
    // the file again and gets 2.
    clean_scene();
    EXPECT_TRUE(record().atlases.empty());
    EXPECT_FALSE(record().modules->is_loaded("res.zz_test.sample"));
    auto fresh = atlas_add("res.zz_test.sample");
    ASSERT_TRUE(fresh);
    EXPECT_EQ((*fresh)["v"], 2);
    EXPECT_EQ((*first)["v"], 1) << "holders of the old value keep it";
}

TEST_F(Atlases, MissingModuleGivesNothingAndTheSceneGoesOn) {
    boot_here();
    EXPECT_FALSE(atlas_add("res.zz_test.missing"));
    clean_scene();
    EXPECT_TRUE(record().atlases.empty());
    // Two more frames show that the failed load and the cleaning did not stop the running scene.
    runtime->frames(2);
    EXPECT_EQ(scene(), "map");
}

// --- Start-up ----------------------------------------------------------------------------------

using StartUp = GameTest;

TEST_F(StartUp, CountsEveryStartOnDisk) {
    // Both rounds use the same settings file, so the second start has to continue from the count
    // that the first one saved.
    for (int start = 1; start <= 2; ++start) {
        boot_and_settle();
        shutdown();
        const auto settings = settings_on_disk();
        // Stops here if no settings object was written, since the next line looks up a key in it.
        ASSERT_TRUE(settings.is_object()) << start;
        EXPECT_EQ(settings["start_count"], start);
    }
}

TEST_F(StartUp, EntersTheMapWithoutParamsAndClearsTheBackKey) {
    // No wait follows the boot, so these are the values right after the map is entered.
    boot();
    EXPECT_EQ(scene(), "map");
    EXPECT_TRUE(record().prevscreen.is_null());
    EXPECT_FALSE(record().onKeyBack);
    EXPECT_TRUE(record().timers.empty());
    EXPECT_TRUE(record().atlases.empty());
}

class BrokenSettings : public GameTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BrokenSettings, StartCleanlyOnTheMap) {
    // The text has to be on disk before the boot, which reads it.
    write_file(docs.path() / "settings.json", GetParam());
    boot_and_settle();
    EXPECT_EQ(scene(), "map");
    EXPECT_DOUBLE_EQ(fade_alpha(), 0.0);
    shutdown();
    const auto settings = settings_on_disk();
    ASSERT_TRUE(settings.is_object());
    ASSERT_TRUE(settings["levels"].is_array());
    // Whatever the file held, the saved settings must have a full list of 16 levels again.
    EXPECT_EQ(settings["levels"].size(), 16u);
    // Accepts any known language, because the replacement for a bad value is not fixed by this
    // test.
    EXPECT_TRUE(settings["lang"].is_string() && is_known_lang(settings["lang"].get<std::string>())) << settings["lang"];
    // The stored -4 must be discarded and not counted up, which would give -3.
    EXPECT_EQ(settings["start_count"], 1);
}

// The texts cover wrong value types, an empty file, text that is not JSON, and valid JSON that is
// not an object.
INSTANTIATE_TEST_SUITE_P(Files, BrokenSettings,
                         ::testing::Values(R"({"levels": "x", "lang": "xx"})", "", "not json", "[1, 2]", "null",
                                           R"({"levels": [{"completed": "yes"}], "start_count": -4})"));

// --- Offsets -------------------------------------------------------------------------------------

struct OffsetCase {
    int w, h;
    double x, y;
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.w << "x" << c.h; }

class Offsets : public GameTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(Offsets, AreTheVisibleAreasTopLeftCorner) {
    // The window size is read at boot, so it is set first.
    window_width = GetParam().w;
    window_height = GetParam().h;
    boot();
    EXPECT_NEAR(getXOffset(), GetParam().x, 1e-6);
    EXPECT_NEAR(getYOffset(), GetParam().y, 1e-6);
}

// The offset is half of what the window cuts off the 1136 by 768 content. At 1024 by 768 the width
// loses 112, giving 56 on the left; at 1136 by 640 the height loses 128, giving 64 at the top.
// Doubling the window changes only the scale, so the offset stays the same.
INSTANTIATE_TEST_SUITE_P(Screens, Offsets,
                         ::testing::Values(OffsetCase{1136, 768, 0, 0}, OffsetCase{2272, 1536, 0, 0},
                                           OffsetCase{1024, 768, 56, 0},           // 4:3
                                           OffsetCase{2048, 1536, 56, 0},          // 4:3, twice the size
                                           OffsetCase{1136, 640, 0, 64}),          // 16:9
                         [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

// --- Diagnostic print --------------------------------------------------------------------------

class Print : public GameTest {
protected:
    void SetUp() override {
        // Installed before the test boots the game, so start-up lines are collected too. The old
        // sink is kept for TearDown.
        previous = engine::set_log_sink([this](std::string_view l) { lines.emplace_back(l); });
    }
    // The installed sink refers to this fixture, so it must be replaced before the fixture is
    // destroyed.
    void TearDown() override { engine::set_log_sink(previous); }
    bool printed(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    engine::LogSink previous;
    std::vector<std::string> lines;
};

TEST_F(Print, SilentWhileDebugIsFalse) {
    boot_and_settle();
    // Drops what the boot logged, leaving only the output of the three calls below.
    lines.clear();
    pr("hello", 1);
    clean_scene();
    screenFadeIn();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(Print, PrintsTheValuesOnOneLineWithDebug) {
    write_file(docs.path() / "settings.json", R"({"debug": true})");
    boot_and_settle();
    pr("hello", 1, 2.5);
    clean_scene();
    screenFadeIn();
    // Values are joined by tabs, and 2.5 is printed without trailing zeros.
    EXPECT_TRUE(printed("hello\t1\t2.5"));
    EXPECT_TRUE(printed("cleaning up scene"));
    EXPECT_TRUE(printed("fade_rect to black"));
}

TEST_F(Print, MemoryReportRunsButPrintsNothingWithoutDebug) {
    write_file(docs.path() / "settings.json", R"({"debug_memory_usage_console": true})");
    boot();
    const int timers = runtime->timers().count();
    // At least one timer must exist before the unchanged count below can say anything about the
    // report.
    EXPECT_GE(timers, 1);
    runtime->wait(3100);
    EXPECT_EQ(runtime->timers().count(), timers) << "the report repeats for ever";
    // Searches the whole line, so a report behind some prefix would be found as well.
    for (const auto& l : lines) EXPECT_EQ(l.find("MEMORY"), std::string::npos) << l;
}

TEST_F(Print, MemoryReportSurvivesSceneChangesWithDebug) {
    write_file(docs.path() / "settings.json", R"({"debug_memory_usage_console": true, "debug": true})");
    boot();
    runtime->wait(1100);
    // The report's timer must outlive this call, unlike the scene timers. The lines are then
    // cleared so that reports from before the cleaning do not count.
    clean_scene();
    lines.clear();
    runtime->wait(1100);
    int reports = 0;
    // rfind with position 0 matches only at the start of the line, so this is a prefix test.
    for (const auto& l : lines)
        if (l.rfind("MEMORY = ", 0) == 0 && l.find("KB\tTEXTURE = ") != std::string::npos) ++reports;
    // Zero would mean that the cleaning stopped the report, and two that it was started a second
    // time.
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace zef
