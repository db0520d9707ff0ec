// Randomized sessions over every registered scene, each from its own seed: nothing may crash or
// hang, the screen may not stay black, settings.json must parse, keep the progress it had and need
// no repair at the next start. ZEF_SOAK_SESSIONS sets how many sessions run (the sanitizer build
// runs 300 by default), ZEF_SOAK_SEED the first seed. A failing session names its seed and the
// zef-scenario script that replays it (kept in the build folder under soak/).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/headless_audio.h"
#include "engine/data/json.h"
#include "engine/data_temp_folder.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "game/scenes.h"
#include "soak/soak_player.h"

namespace zef::soak {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kShards = 20;
constexpr double kSettleMs = 15000.0;

long long from_environment(const char* name, long long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoll(text) : fallback;
}

// The game on the built resources and the documents folder, in English.
BootOptions session_options(const fs::path& documents, std::uint32_t seed) {
    BootOptions options;
    options.resource_dir = ZEF_TEST_RES_DIR;
    options.documents_dir = documents;
    options.register_scenes = register_scenes;
    options.seed = seed;
    options.language = "en";
    return options;
}

// Boots the game on the documents folder and returns the log lines that the settings' load wrote.
std::vector<std::string> settings_repairs(const fs::path& documents, std::uint32_t seed) {
    testing_support::LogCapture log;
    engine::HeadlessRuntime runtime;
    BootOptions options = session_options(documents, seed);
    options.first_scene = "none";
    Game game(runtime, std::move(options));
    std::vector<std::string> repairs;
    for (const auto& line : log.lines())
        if (line.starts_with("settings:")) repairs.push_back(line);
    return repairs;
}

json on_disk(const fs::path& documents) {
    return engine::parse_json(testing_support::read_file(documents / "settings.json")).value;
}

// One session; an empty text when it passed, else what went wrong.
std::string run_session(std::uint32_t seed) {
    const fs::path script = fs::path(ZEF_TEST_BINARY_DIR) / "soak" / ("session-" + std::to_string(seed) + ".scenario");
    std::fprintf(stderr, "soak session %u (script %s)\n", seed, script.c_str());
    testing_support::TempFolder temp;
    const fs::path documents = temp.path() / "documents";
    std::string fault;
    {
        Player player(seed, script);
        player.write_start(documents);
        Progress before;
        {
            testing_support::LogCapture quiet;
            engine::HeadlessRuntime runtime;
            BootOptions options = session_options(documents, seed);
            options.audio = std::make_shared<engine::HeadlessAudio>();
            Game game(runtime, std::move(options));
            before = progress_of(on_disk(documents));
            const std::vector<std::string> ids = runtime.scenes().sceneIds();
            const int actions = 20 + static_cast<int>(seed % 40);
            for (int i = 0; i < actions; ++i) player.act(runtime, ids);
            // The screen comes back from black once nobody touches it.
            bool clear = false;
            for (double waited = 0; waited < kSettleMs && !clear; waited += engine::kFrameMs) {
                runtime.step();
                clear = game.record().fade_rect->alpha() < 0.01;
            }
            player.note("wait " + std::to_string(static_cast<int>(kSettleMs)));
            if (!clear) fault += " the screen stayed black on scene " + runtime.scenes().currentId() + ";";
        }
        const json after = on_disk(documents);
        if (!after.is_object()) {
            fault += " settings.json does not parse to a record;";
        } else {
            const std::string lost = lost_progress(before, progress_of(after));
            if (!lost.empty()) fault += " progress lost:" + lost;
            for (const auto& repair : settings_repairs(documents, seed)) fault += " the saved file needed " + repair + ";";
        }
    }
    if (fault.empty()) {
        std::error_code ignored;
        fs::remove(script, ignored);
        fs::remove(script.parent_path() / (script.stem().string() + ".settings.json"), ignored);
        return {};
    }
    return "session " + std::to_string(seed) + ":" + fault + "\nreplay: zef-scenario --res " ZEF_TEST_RES_DIR " " +
           script.string() + "\n" + testing_support::read_file(script);
}

class Soak : public ::testing::TestWithParam<int> {};

TEST_P(Soak, RandomSessionsNeitherCrashNorHangNorLoseProgress) {
    const long long sessions = from_environment("ZEF_SOAK_SESSIONS", ZEF_SOAK_DEFAULT_SESSIONS);
    const long long first = from_environment("ZEF_SOAK_SEED", 1);
    for (long long n = GetParam(); n < sessions; n += kShards) {
        const std::string fault = run_session(static_cast<std::uint32_t>(first + n));
        EXPECT_TRUE(fault.empty()) << fault;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, Soak, ::testing::Range(0, kShards));

}  // namespace
}  // namespace zef::soak
