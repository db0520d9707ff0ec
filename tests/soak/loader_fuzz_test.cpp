// Broken files of every kind the game reads, each in a copy of the resource folder (or as the
// settings file), booted and played to the scenes that read them: no crash and no sanitizer report,
// and a broken file is named in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/audio/headless_audio.h"
#include "engine/data/json.h"
#include "engine/data_temp_folder.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "game/scenes.h"
#include "tools/scenario/frame_match.h"

namespace zef {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Mutation {
    std::string name;
    std::string text;        // the file's new content
    bool folder = false;     // a folder in the file's place instead
    bool must_log = true;    // a reader must say that the file is broken
};

// A value of another kind than `value`.
json other_kind(const json& value) {
    if (value.is_number()) return "x";
    if (value.is_string()) return 7;
    if (value.is_object()) return json::array({1});
    if (value.is_array()) return json{{"a", 1}};
    if (value.is_boolean()) return "no";
    return json::object();
}

// Up to `limit` places in a JSON value, the shallow ones first.
std::vector<json::json_pointer> places(const json& root, size_t limit) {
    std::vector<json::json_pointer> found, queue = {json::json_pointer()};
    for (size_t i = 0; i < queue.size() && found.size() < limit; ++i) {
        const json& value = root.at(queue[i]);
        if (i > 0) found.push_back(queue[i]);
        if (value.is_object()) {
            for (const auto& [key, inner] : value.items()) queue.push_back(queue[i] / key);
        } else if (value.is_array()) {
            for (size_t k = 0; k < value.size() && k < 3; ++k) queue.push_back(queue[i] / k);
        }
    }
    return found;
}

std::vector<Mutation> mutations_of(const std::string& text, bool is_json, bool is_picture, std::uint32_t seed) {
    std::vector<Mutation> out = {{"empty", ""}, {"cut", text.substr(0, text.size() / 2)}, {"folder", "", true}};
    std::mt19937 rng(seed);
    for (int n = 0; n < 3; ++n) {
        std::string noisy = text;
        for (int i = 0; i < 16 && !noisy.empty(); ++i) noisy[rng() % noisy.size()] = static_cast<char>(rng() % 256);
        // Random bytes may still decode (into other numbers or colours): no log line is owed.
        out.push_back({"random_bytes_" + std::to_string(n), noisy, false, false});
    }
    if (!is_json) {
        // A cut sound is a shorter sound; a cut picture is broken.
        for (auto& m : out) m.must_log = m.must_log && !(m.name == "cut" && !is_picture);
        return out;
    }
    out.push_back({"deep", std::string(100000, '[') + std::string(100000, ']')});
    const json parsed = engine::parse_json(text).value;
    for (const auto& place : places(parsed, 10)) {
        json broken = parsed;
        broken[place] = other_kind(parsed.at(place));
        out.push_back({"wrong_kind_at_" + place.to_string(), broken.dump(), false, false});
    }
    return out;
}

// Plays the scenes that read the game's files: the title, the world, a level won to its panel,
// the shop and the help pages, drawing each once (pictures are decoded when first drawn).
void tour(engine::HeadlessRuntime& runtime, const fs::path& picture) {
    const auto tap = [&](const char* name) {
        const auto found = testing::find_drawn(runtime.stage(), name);
        if (found.empty()) return;
        const auto b = found.front()->contentBounds();
        runtime.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    };
    runtime.wait(1000);
    runtime.screenshot(picture.string());
    tap("main_play");
    runtime.wait(2000);
    for (const char* id : {"ants01", "shop", "help"}) {
        go_to_scene(id, {{"fromlevel", "ants01"}});
        runtime.wait(1000);
        tap("finish");
        runtime.wait(2500);
        runtime.screenshot(picture.string());
        tap("congrat_b_front_1");
        runtime.key("back");
    }
}

struct FileCase {
    const char* name;
    const char* path;  // under the resource folder, or "settings.json"
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class LoaderFuzz : public ::testing::TestWithParam<FileCase> {};

TEST_P(LoaderFuzz, EveryBrokenFileIsLoggedAndNothingCrashes) {
    const FileCase& c = GetParam();
    const bool settings = std::string(c.path) == "settings.json";
    testing_support::TempFolder temp;
    const fs::path res = temp.path() / "resources";
    // A copy of the resource folder made of links, with the one file replaced.
    const fs::path source = fs::absolute(ZEF_TEST_RES_DIR);
    fs::create_directories(res);
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const fs::path copy = res / fs::relative(entry.path(), source);
        if (entry.is_directory()) fs::create_directories(copy);
        else fs::create_symlink(entry.path(), copy);
    }
    const std::string original =
        settings ? default_settings("en").dump() : testing_support::read_file(fs::path(ZEF_TEST_RES_DIR) / c.path);
    ASSERT_FALSE(original.empty()) << c.path;
    const bool is_json = fs::path(c.path).extension() == ".json";
    for (const Mutation& m : mutations_of(original, is_json, fs::path(c.path).extension() == ".png", 7)) {
        SCOPED_TRACE(std::string(c.name) + " " + m.name);
        const fs::path documents = temp.path() / ("documents-" + std::to_string(std::hash<std::string>{}(m.name)));
        const fs::path target = settings ? documents / "settings.json" : res / c.path;
        fs::remove_all(target);
        if (m.folder) fs::create_directories(target / "inside");
        else testing_support::write_file(target, m.text);
        testing_support::LogCapture log;
        {
            engine::HeadlessRuntime runtime(284, 192);  // small pictures draw fast
            BootOptions options;
            options.resource_dir = res;
            options.documents_dir = documents;
            options.register_scenes = register_scenes;
            options.seed = 3;
            options.language = "en";
            options.audio = std::make_shared<engine::HeadlessAudio>();
            Game game(runtime, std::move(options));
            tour(runtime, temp.path() / "picture.png");
        }
        if (m.must_log) {
            EXPECT_TRUE(log.contains(fs::path(c.path).filename().string()));
        }
        fs::remove_all(target);
        if (!settings) fs::create_symlink(fs::absolute(ZEF_TEST_RES_DIR) / c.path, target);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LoaderFuzz,
                         ::testing::Values(FileCase{"settings", "settings.json"},
                                           FileCase{"sheet_module", "res/main/map_atlas.json"},
                                           FileCase{"image_list", "res/common/interface_atlas.json"},
                                           FileCase{"layout", "res/main/map_data.json"},
                                           FileCase{"skeletal_export", "res/main/logo.json"},
                                           FileCase{"hero_export", "res/zef/run_zef.json"},
                                           FileCase{"png", "res/common/numbers_atlas.png"},
                                           FileCase{"mp3", "res/map_theme.mp3"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zef
