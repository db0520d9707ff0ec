// The scenario scripts in tests/scenarios, each run by the built zef-scenario, and the runner's
// own reports when a script fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/game_fixture.h"
#include "support/processes.h"

namespace zef {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::filesystem::path kRunner = std::filesystem::path(ZEF_TEST_BINARY_DIR) / "tools/scenario/zef-scenario";

// What one finished run left behind. When the runner cannot be started, status stays -1, pid stays
// 0 and err says so, so the tests' checks on status fail with a readable message.
struct Outcome {
    int status = -1;  // the exit status, or -1 when it did not exit normally
    std::string err;
    pid_t pid = 0;
};

// Starts zef-scenario with `args`, its standard error into `err_file`; 0 when it cannot start.
pid_t start_runner(std::vector<std::string> args, const std::string& err_file) {
    // The program's own path goes first, as the first argument of a process by convention.
    args.insert(args.begin(), kRunner.string());
    return testing_support::start_process(std::move(args), err_file);
}

// Runs zef-scenario with `args` (the script and options after --res); its standard error is kept.
Outcome run_runner(const std::vector<std::string>& args, const TempDir& dir) {
    const std::string err_file = (dir.path() / "stderr.txt").string();
    // The resource folder is given ahead of the caller's arguments, so a usage case can pass a
    // second --res after it and have that one complained about.
    std::vector<std::string> all = {"--res", ZEF_TEST_RES_DIR};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = start_runner(all, err_file);
    Outcome out;
    if (pid == 0) {
        out.err = "cannot start " + kRunner.string();
        return out;
    }
    out.status = testing_support::wait_exit(pid, 120000);
    // Read only after the wait, when the runner has finished writing.
    out.err = read_file(err_file);
    // Kept although the process is gone, because the runner's own documents folder is named after
    // it.
    out.pid = pid;
    return out;
}

// Runs zef-scenario on `script` with a fresh documents folder in `dir` (or, without `with_data`,
// the one the runner makes itself), its pictures going into dir/out.
Outcome run_scenario(const std::filesystem::path& script, const TempDir& dir, bool with_data = true) {
    // The script goes last, after the options. Without --data the runner has to make its own
    // documents folder.
    std::vector<std::string> args = {"--out", (dir.path() / "out").string()};
    if (with_data) args.insert(args.end(), {"--data", (dir.path() / "data").string()});
    args.push_back(script.string());
    return run_runner(args, dir);
}

// The names without extension of all scenario files. They are listed when the test program
// registers its tests, so a new script becomes a test with no change here.
std::vector<std::string> scripts() {
    std::vector<std::string> names;
    const auto folder = std::filesystem::path(ZEF_TEST_SOURCE_DIR) / "tests/scenarios";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".scenario") names.push_back(entry.path().stem().string());
    // The directory gives its entries in no fixed order; sorting keeps the order of the tests
    // steady.
    std::sort(names.begin(), names.end());
    return names;
}

class Scenario : public ::testing::TestWithParam<std::string> {};

TEST_P(Scenario, Passes) {
    // Stops with the runner's path when it has not been built, instead of a less clear failure to
    // start.
    ASSERT_TRUE(std::filesystem::exists(kRunner)) << kRunner;
    TempDir dir;
    const auto script = std::filesystem::path(ZEF_TEST_SOURCE_DIR) / "tests/scenarios" / (GetParam() + ".scenario");
    const Outcome out = run_scenario(script, dir);
    EXPECT_EQ(out.status, 0) << out.err;
}

// The script's name becomes the test's name, so it may hold only letters, digits and underscores,
// as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Scripts, Scenario, ::testing::ValuesIn(scripts()),
                         [](const auto& info) { return info.param; });

TEST(ScenarioRunner, WithoutADataFolderUsesItsOwnAndRemovesIt) {
    TempDir dir;
    const auto script = dir.path() / "fresh.scenario";
    // A start count of 1 shows that the run began with fresh settings.
    write_file(script, "wait 100\nexpect-setting /start_count 1\n");
    const Outcome out = run_scenario(script, dir, false);
    EXPECT_EQ(out.status, 0) << out.err;
    // The folder's name is rebuilt from the process id, the same pattern the stop-signal test
    // below waits for.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() /
                                         ("zef-scenario-" + std::to_string(out.pid))));
}

struct FailingCase {
    const char* name;
    const char* script;
    const char* report;  // the line zef-scenario writes
};
// Lets GoogleTest show a case by its name. It must stay in the same namespace as the type, or the
// lookup will not find it.
void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.name; }

class FailingScenario : public ::testing::TestWithParam<FailingCase> {};

TEST_P(FailingScenario, StopsAtTheFirstFailedLineWithItsNumber) {
    TempDir dir;
    const auto script = dir.path() / "failing.scenario";
    write_file(script, GetParam().script);
    const Outcome out = run_scenario(script, dir);
    // Status 1 stands for a script that failed, unlike 2 for a bad command line.
    EXPECT_EQ(out.status, 1) << out.err;
    // The report is sought as a part of the error output, so a case may give just the start of a
    // long message, as unknown_command does.
    EXPECT_NE(out.err.find(GetParam().report), std::string::npos) << out.err;
}

INSTANTIATE_TEST_SUITE_P(
    Reports, FailingScenario,
    ::testing::Values(
        FailingCase{"wrong_scene", "# first\nwait 900\nexpect-scene nowhere\nexpect-scene map\n",
                    "line 3: scene nowhere, scene map"},
        FailingCase{"frame_not_shown", "wait 900\nexpect-frame test_button_pressed\n",
                    "line 2: a visible object drawn from test_button_pressed, none"},
        FailingCase{"still_black", "frames 1\nexpect-no-frame fade_rect\n",
                    "line 2: no visible object drawn from fade_rect, 1"},
        FailingCase{"setting", "wait 100\nexpect-setting /start_count 2\n", "line 2: /start_count = 2, 1"},
        FailingCase{"settings_after_start", "wait 100\nsettings {}\n", "line 2: settings before the first frame"},
        FailingCase{"unknown_command", "jump 3\n", "line 1: a command (settings, settings-file, seed, wait"},
        FailingCase{"bad_number", "wait soon\n", "line 1: wait MS, soon"},
        FailingCase{"number_with_junk", "wait 10abc\n", "line 1: wait MS, 10abc"},
        FailingCase{"numbers_too_many", "tap 1 2 3\n", "line 1: tap X Y, 1 2 3"},
        FailingCase{"no_frames", "frames 0\n", "line 1: frames N (1 or more), 0"},
        FailingCase{"frames_too_many", "frames 99999999999\n", "line 1: frames N (1 or more), 99999999999"},
        FailingCase{"unknown_key", "key enter\n", "line 1: key back (the only key the game reads), enter"},
        FailingCase{"pointer_without_slash", "wait 100\nexpect-setting start_count 1\n",
                    "line 2: a JSON pointer starting with /, start_count"},
        FailingCase{"dump_unwritable", "dump /proc/zef/tree.json\n", "line 1: the display tree in /proc/zef/tree.json"},
        FailingCase{"shot_unwritable", "shot /proc/zef/shot.png\n", "line 1: a screenshot in /proc/zef/shot.png"},
        FailingCase{"bad_tap_frame_count", "tap-frame main_play 0\n", "line 1: tap-frame NAME [K], main_play 0"},
        FailingCase{"seed_after_start", "wait 100\nseed 3\n", "line 2: seed before the first frame"},
        FailingCase{"bad_seed", "seed 3x\n", "line 1: seed N, 3x"},
        // The first labyrinth's rock lies right of the screen at entry.
        FailingCase{"drawn_off_screen", "goto lab01\nwait 900\ntap-drawn rock\n", "line 3: the centre of rock on the screen"},
        FailingCase{"drawn_missing", "wait 900\ntap-drawn rock\n", "line 2: a visible object drawn from rock (number 1), 0 found"}),
    [](const auto& info) { return std::string(info.param.name); });

// One command line that must be refused before any script is run.
struct UsageCase {
    const char* name;
    // "A" and "B" stand for the two script files the test writes, whose paths are not known until
    // then.
    std::vector<std::string> args;  // after --res
    const char* report;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class ScenarioUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ScenarioUsage, ABadCommandLineIsAnErrorThatSaysWhy) {
    TempDir dir;
    write_file(dir.path() / "a.scenario", "wait 100\n");
    write_file(dir.path() / "b.scenario", "wait 100\n");
    std::vector<std::string> args;
    // Swaps the letters for real paths and passes everything else on unchanged.
    for (const std::string& a : GetParam().args) args.push_back(a == "A" ? (dir.path() / "a.scenario").string()
                                                              : a == "B" ? (dir.path() / "b.scenario").string()
                                                                         : a);
    const Outcome out = run_runner(args, dir);
    EXPECT_EQ(out.status, 2) << out.err;
    EXPECT_NE(out.err.find(GetParam().report), std::string::npos) << out.err;
}

// The second_script case needs two scripts that both exist, so that their number is the only thing
// wrong. In missing_value the option comes last, leaving nothing to take as its value.
INSTANTIATE_TEST_SUITE_P(
    Errors, ScenarioUsage,
    ::testing::Values(UsageCase{"unknown_option", {"--fast", "A"}, "unknown option --fast"},
                      UsageCase{"second_script", {"A", "B"}, "one script only"},
                      UsageCase{"bad_seed", {"--seed", "12x", "A"}, "--seed takes a whole number"},
                      UsageCase{"res_without_res", {"--res", "/tmp", "A"}, "no res/ folder in /tmp"},
                      UsageCase{"missing_value", {"A", "--data"}, "--data takes a value"},
                      UsageCase{"no_script", {}, "no script"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScenarioRunner, RelativePicturesAndDumpsGoIntoTheOutputFolder) {
    TempDir dir;
    const auto script = dir.path() / "pictures.scenario";
    // Both paths are relative, and the test makes no tree folder, so the runner has to create it
    // under the output folder.
    write_file(script, "wait 900\nshot first.png\ndump tree/first.json\n");
    const Outcome out = run_scenario(script, dir);
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "out/first.png"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "out/tree/first.json"));
}

// Interrupt and terminate stop a long run at once, and the runner removes its own documents folder.
TEST(ScenarioRunner, AStopSignalEndsTheRunAndRemovesItsFolder) {
    // Each signal gets a fresh folder and a run of its own.
    for (const int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        const auto script = dir.path() / "long.scenario";
        // The second wait is so long that the run cannot end by itself while the test watches.
        write_file(script, "wait 100\nwait 100000000\n");
        // Started directly because run_runner would block until the end, and without --data so
        // that the runner makes the folder it must later remove.
        const pid_t pid = start_runner({"--res", ZEF_TEST_RES_DIR, script.string()}, (dir.path() / "err").string());
        ASSERT_NE(pid, 0);
        const auto own = std::filesystem::temp_directory_path() / ("zef-scenario-" + std::to_string(pid));
        // Polls every 10 ms, for about 10 seconds at most. A signal sent before the folder exists
        // would make its later absence prove nothing.
        for (int i = 0; i < 1000 && !std::filesystem::exists(own / "settings.json"); ++i) ::usleep(10000);
        ASSERT_TRUE(std::filesystem::exists(own / "settings.json")) << "the run did not start";
        ::kill(pid, signal);
        // The shell's convention for a run ended by a signal: 130 for SIGINT, 143 for SIGTERM.
        EXPECT_EQ(testing_support::wait_exit(pid), 128 + signal);
        EXPECT_FALSE(std::filesystem::exists(own)) << signal;
    }
}

}  // namespace
}  // namespace zef
