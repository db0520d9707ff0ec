// The game's command line: nonsense is an error that says why (exit 2), and a headless run stops
// cleanly on interrupt or terminate.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/data_temp_folder.h"
#include "support/processes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::wait_exit;

// Runs the built game as a child process and judges it by its exit code, its standard error and
// the files it leaves. Bad command lines come from a table whose placeholders become paths in a
// fresh temporary folder. The settings file in the data folder is the sign that a game got past
// its start: it must be absent after a bad line, and it must appear before a signal is sent.
const fs::path kGame = fs::path(ZEF_TEST_BINARY_DIR) / "zef";

// Starts the game with `args` after --res, its standard error into `err`; 0 when it cannot start.
pid_t start_game(const std::vector<std::string>& args, const fs::path& err) {
    // The program's own path goes first, as argv[0], and the resource folder comes before the
    // case's arguments, so a case can leave it out.
    std::vector<std::string> all = {kGame.string(), "--res", ZEF_TEST_RES_DIR};
    all.insert(all.end(), args.begin(), args.end());
    return testing_support::start_process(std::move(all), err.string());
}

struct BadLine {
    const char* name;
    std::vector<std::string> args;  // DATA is the test's documents folder, FILE a regular file
    const char* report;
};
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

class GameCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(GameCommandLine, NonsenseIsAnErrorThatSaysWhy) {
    ASSERT_TRUE(fs::exists(kGame)) << kGame;
    TempFolder temp;
    // A regular file stands where "FILE/sub" needs a folder, so that path cannot be created as a
    // documents folder.
    testing_support::write_file(temp.path() / "file", "x");
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) {
        // Only a whole argument equal to a placeholder is replaced; "x.png" or "10abc" reaches the
        // game as written.
        if (a == "DATA") args.push_back((temp.path() / "data").string());
        else if (a == "FILE/sub") args.push_back((temp.path() / "file/sub").string());
        else args.push_back(a);
    }
    const pid_t pid = start_game(args, temp.path() / "err");
    ASSERT_NE(pid, 0);
    EXPECT_EQ(wait_exit(pid), 2);
    const std::string err = read_file(temp.path() / "err");
    EXPECT_NE(err.find(GetParam().report), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(temp.path() / "data" / "settings.json")) << "the game started";
}

// Near misses matter here: "10abc" starts with a good number, 99999999999 does not fit 32 bits,
// and "1x20000" has one good side and one above 8192. The report is a part of the message, so the
// rest of its wording may change.
INSTANTIATE_TEST_SUITE_P(
    Errors, GameCommandLine,
    ::testing::Values(
        BadLine{"frames_word", {"--headless", "--data", "DATA", "--frames", "abc"}, "--frames takes a number"},
        BadLine{"frames_junk", {"--headless", "--data", "DATA", "--frames", "10abc"}, "not 10abc"},
        BadLine{"frames_huge", {"--headless", "--data", "DATA", "--frames", "99999999999"}, "not 99999999999"},
        BadLine{"frames_negative", {"--headless", "--data", "DATA", "--frames", "-1"}, "not -1"},
        BadLine{"window_junk", {"--headless", "--data", "DATA", "--window", "100x100junk"}, "--window takes a size"},
        BadLine{"window_huge", {"--headless", "--data", "DATA", "--window", "30000x30000"}, "each side from 1 to 8192"},
        BadLine{"window_long", {"--headless", "--data", "DATA", "--window", "1x20000"}, "not 1x20000"},
        BadLine{"window_zero", {"--headless", "--data", "DATA", "--window", "0x10"}, "not 0x10"},
        BadLine{"frames_without_headless", {"--data", "DATA", "--frames", "10"}, "--frames needs --headless"},
        BadLine{"screenshot_without_headless", {"--data", "DATA", "--screenshot", "x.png"},
                "--screenshot needs --headless"},
        BadLine{"data_not_creatable", {"--headless", "--data", "FILE/sub"}, "cannot create the documents folder"},
        BadLine{"unknown_option", {"--headless", "--fast"}, "unknown option --fast"},
        BadLine{"missing_value", {"--headless", "--data"}, "--data takes a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GameCommandLineRun, AHeadlessRunStopsCleanlyOnInterruptOrTerminate) {
    for (const int signal : {SIGINT, SIGTERM}) {
        TempFolder temp;
        // Two thousand million frames still fit a signed 32-bit number (up to 2147483647) and keep
        // the run going until the signal ends it.
        const pid_t pid = start_game({"--headless", "--data", (temp.path() / "data").string(), "--frames", "2000000000"},
                                     temp.path() / "err");
        ASSERT_NE(pid, 0);
        // Polls every 10 ms, at most 1000 times, so about 10 seconds. A signal sent too early
        // could meet the system's default action instead of the game's own clean stop.
        for (int i = 0; i < 1000 && !fs::exists(temp.path() / "data/settings.json"); ++i) ::usleep(10000);
        ASSERT_TRUE(fs::exists(temp.path() / "data/settings.json")) << "the game did not start";
        ::kill(pid, signal);
        // The shell's convention for a run ended by a signal: 130 for SIGINT (2), 143 for SIGTERM
        // (15).
        EXPECT_EQ(wait_exit(pid), 128 + signal) << read_file(temp.path() / "err");
    }
}

TEST(GameCommandLineRun, AGoodHeadlessRunWritesItsScreenshot) {
    TempFolder temp;
    const fs::path shot = temp.path() / "shot.png";
    const pid_t pid = start_game({"--headless", "--data", (temp.path() / "data").string(), "--frames", "3",
                                  "--window", "320x200", "--screenshot", shot.string()},
                                 temp.path() / "err");
    ASSERT_NE(pid, 0);
    EXPECT_EQ(wait_exit(pid), 0) << read_file(temp.path() / "err");
    EXPECT_TRUE(fs::is_regular_file(shot));
}

}  // namespace
