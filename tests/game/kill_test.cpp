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

    // Every start saves (it counts the start), so kills around the time a start takes to save
    // land before, in and after saves. That time is measured first (the sanitizer build is slower).
    const auto start = [&] {
        return testing_support::start_process(
            {kGame.string(), "--res", ZEF_TEST_RES_DIR, "--data", data.string(), "--headless", "--frames", "100000"},
            (temp.path() / "err").string());
    };
    const auto start_count = [&] {
        const json disk = engine::parse_json(testing_support::read_file(data / "settings.json")).value;
        const json* count = engine::field(disk, "start_count");
        return count && count->is_number_integer() ? count->get<long long>() : 0;
    };
    long long save_us = 0;
    {
        const pid_t pid = start();
        ASSERT_NE(pid, 0);
        while (start_count() == 0 && save_us < 20000000) {
            ::usleep(2000);
            save_us += 2000;
        }
        ::kill(pid, SIGKILL);
        testing_support::wait_process(pid, 20000);
    }
    std::mt19937 rng(11);
    long long last_count = start_count();
    for (int run = 0; run < 40; ++run) {
        const pid_t pid = start();
        ASSERT_NE(pid, 0);
        if (run % 4 == 3) {
            // Now and then the kill waits for the save to land, so later runs have its count to keep.
            for (int waited = 0; start_count() <= last_count && waited < 20000; waited += 2) ::usleep(2000);
        }
        ::usleep(static_cast<useconds_t>(rng() % static_cast<unsigned>(2 * save_us + 1)));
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
    EXPECT_GT(last_count, 1) << "no killed run got as far as its save";
    // A start that is not killed clears what the killed ones left unfinished.
    const pid_t pid = testing_support::start_process(
        {kGame.string(), "--res", ZEF_TEST_RES_DIR, "--data", data.string(), "--headless", "--frames", "1"},
        (temp.path() / "err").string());
    EXPECT_EQ(testing_support::wait_exit(pid), 0);
    EXPECT_TRUE(testing_support::names_starting(data, "settings.json.tmp").empty());
}

}  // namespace
