// A game killed at any moment (SIGKILL, also in the middle of a save) loses nothing that was saved
// before, leaves a settings file that parses, and its unfinished temporary files do not pile up.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>

#include "engine/data/json.h"
#include "engine/data_temp_folder.h"
#include "frame/globdata.h"
#include "support/processes.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kGame = fs::path(ZEF_TEST_BINARY_DIR) / "zef";

TEST(KilledGame, KeepsEverythingSavedBeforeTheKill) {
    ASSERT_TRUE(fs::exists(kGame)) << kGame;
    testing_support::TempFolder temp;
    const fs::path data = temp.path() / "data";
    json settings = zef::default_settings("en");
    settings["levels"][0]["completed"] = true;
    settings["levels"][0]["collected_stars"] = 9;
    settings["total_stars"] = 9;
    testing_support::write_file(data / "settings.json", settings.dump());

    // Every start saves (it counts the start), so kills soon after the start land in saves.
    std::mt19937 rng(11);
    long long last_count = 0;
    for (int run = 0; run < 40; ++run) {
        const pid_t pid = testing_support::start_process(
            {kGame.string(), "--res", ZEF_TEST_RES_DIR, "--data", data.string(), "--headless", "--frames", "100000"},
            (temp.path() / "err").string());
        ASSERT_NE(pid, 0);
        ::usleep(static_cast<useconds_t>(rng() % 120000));
        ::kill(pid, SIGKILL);
        testing_support::wait_process(pid, 20000);

        const engine::JsonParse disk = engine::parse_json(testing_support::read_file(data / "settings.json"));
        ASSERT_TRUE(disk.ok() && disk.value.is_object()) << "run " << run << ": " << disk.error;
        EXPECT_EQ(disk.value["levels"][0]["completed"], true) << run;
        EXPECT_EQ(disk.value["levels"][0]["collected_stars"], 9) << run;
        EXPECT_EQ(disk.value["total_stars"], 9) << run;
        const long long count = disk.value["start_count"].get<long long>();
        EXPECT_GE(count, last_count) << run;
        last_count = count;
        EXPECT_FALSE(fs::exists(data / "settings.json.bad")) << run;
    }
    EXPECT_GT(last_count, 0) << "no run got as far as its first save";
    // A start that is not killed clears what the killed ones left unfinished.
    const pid_t pid = testing_support::start_process(
        {kGame.string(), "--res", ZEF_TEST_RES_DIR, "--data", data.string(), "--headless", "--frames", "1"},
        (temp.path() / "err").string());
    EXPECT_EQ(testing_support::wait_exit(pid), 0);
    EXPECT_TRUE(testing_support::names_starting(data, "settings.json.tmp").empty());
}

}  // namespace
