// The scenario scripts in tests/scenarios, each run by the built zef-scenario, and the runner's
// own reports when a script fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/game_fixture.h"

extern char** environ;

namespace zef {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::filesystem::path kRunner = std::filesystem::path(ZEF_TEST_BINARY_DIR) / "tools/scenario/zef-scenario";

struct Outcome {
    int status = -1;  // the exit status, or -1 when it did not exit normally
    std::string err;
    pid_t pid = 0;
};

// Runs zef-scenario on `script` with a fresh documents folder in `dir` (or, without `with_data`,
// the one the runner makes itself); its standard error is kept.
Outcome run_scenario(const std::filesystem::path& script, const TempDir& dir, bool with_data = true) {
    const std::string err_file = (dir.path() / "stderr.txt").string();
    const std::string data = (dir.path() / "data").string();
    std::vector<std::string> args = {kRunner.string(), "--res", ZEF_TEST_RES_DIR};
    if (with_data) args.insert(args.end(), {"--data", data});
    args.push_back(script.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome out;
    if (spawned != 0) {
        out.err = "cannot start " + kRunner.string();
        return out;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) out.status = WEXITSTATUS(status);
    out.err = read_file(err_file);
    out.pid = pid;
    return out;
}

std::vector<std::string> scripts() {
    std::vector<std::string> names;
    const auto folder = std::filesystem::path(ZEF_TEST_SOURCE_DIR) / "tests/scenarios";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".scenario") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Scenario : public ::testing::TestWithParam<std::string> {};

TEST_P(Scenario, Passes) {
    ASSERT_TRUE(std::filesystem::exists(kRunner)) << kRunner;
    TempDir dir;
    const auto script = std::filesystem::path(ZEF_TEST_SOURCE_DIR) / "tests/scenarios" / (GetParam() + ".scenario");
    const Outcome out = run_scenario(script, dir);
    EXPECT_EQ(out.status, 0) << out.err;
}

INSTANTIATE_TEST_SUITE_P(Scripts, Scenario, ::testing::ValuesIn(scripts()),
                         [](const auto& info) { return info.param; });

TEST(ScenarioRunner, WithoutADataFolderUsesItsOwnAndRemovesIt) {
    TempDir dir;
    const auto script = dir.path() / "fresh.scenario";
    write_file(script, "wait 100\nexpect-setting /start_count 1\n");
    const Outcome out = run_scenario(script, dir, false);
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() /
                                         ("zef-scenario-" + std::to_string(out.pid))));
}

struct FailingCase {
    const char* name;
    const char* script;
    const char* report;  // the line zef-scenario writes
};
void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.name; }

class FailingScenario : public ::testing::TestWithParam<FailingCase> {};

TEST_P(FailingScenario, StopsAtTheFirstFailedLineWithItsNumber) {
    TempDir dir;
    const auto script = dir.path() / "failing.scenario";
    write_file(script, GetParam().script);
    const Outcome out = run_scenario(script, dir);
    EXPECT_EQ(out.status, 1) << out.err;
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
        FailingCase{"unknown_command", "jump 3\n", "line 1: a command, jump"},
        FailingCase{"bad_number", "wait soon\n", "line 1: wait MS, soon"},
        FailingCase{"seed_after_start", "wait 100\nseed 3\n", "line 2: seed before the first frame"},
        FailingCase{"bad_seed", "seed 3x\n", "line 1: seed N, 3x"},
        // The first labyrinth's rock lies right of the screen at entry.
        FailingCase{"drawn_off_screen", "goto lab01\nwait 900\ntap-drawn rock\n", "line 3: the centre of rock on the screen"},
        FailingCase{"drawn_missing", "wait 900\ntap-drawn rock\n", "line 2: a visible object drawn from rock (number 1), 0 found"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef
