#pragma once
// The real game on a headless runtime, on the virtual clock, with its settings in a temporary
// documents folder; and small scenes that follow the game's scene convention and record their visits.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "engine/core/clock.h"
#include "engine/scene/scene.h"
#include "frame/main.h"
#include "game/scenes.h"
#include "menus/map.h"

namespace zef::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zef-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What a test scene saw: one entry per create, with the params it was given.
struct SceneVisits {
    std::vector<nlohmann::json> params;
    int creates() const { return static_cast<int>(params.size()); }
};

// A level as the game writes one: it sets `prevscreen` at create, fades the black away at show
// "did" and cleans up at hide "will".
class probe_level : public engine::Scene {
public:
    probe_level(SceneVisits& visits, nlohmann::json prevscreen) : visits_(visits), prevscreen_(std::move(prevscreen)) {}
    void create(engine::SceneEvent& event) override {
        visits_.params.push_back(event.params);
        gb().prevscreen = prevscreen_;
    }
    void show(engine::SceneEvent& event) override {
        if (event.phase == engine::ScenePhase::Did) screenFadeOut();
    }
    void hide(engine::SceneEvent& event) override {
        if (event.phase == engine::ScenePhase::Will) clean_scene();
    }

private:
    SceneVisits& visits_;
    nlohmann::json prevscreen_;
};

// The game's own map, recording the params of each entry.
class recorded_map : public map {
public:
    explicit recorded_map(SceneVisits& visits) : visits_(visits) {}
    void create(engine::SceneEvent& event) override {
        visits_.params.push_back(event.params);
        map::create(event);
    }

private:
    SceneVisits& visits_;
};

class GameTest : public ::testing::Test {
protected:
    static constexpr double kFade = 800.0;
    static constexpr double kFrame = engine::kFrameMs;

    ~GameTest() override { shutdown(); }

    BootOptions options() const {
        BootOptions b;
        b.resource_dir = ZEF_TEST_RES_DIR;
        b.documents_dir = docs.path();
        b.register_scenes = zef::register_scenes;
        b.seed = 7;
        b.language = "en";
        return b;
    }

    void boot() { boot(options()); }
    void boot(BootOptions b) {
        runtime = std::make_unique<engine::HeadlessRuntime>(window_width, window_height);
        game = std::make_unique<Game>(*runtime, std::move(b));
        runtime->scenes().onSceneChanged = [this](const std::string& id) { changes.emplace_back(id, runtime->now()); };
    }
    // Boots and waits until the first scene has faded in.
    void boot_and_settle() {
        boot();
        runtime->wait(kFade + 100);
    }
    void shutdown() {
        game.reset();
        runtime.reset();
    }

    // Test scenes: "level" (a level whose back key leads to the map) and the map that records its entries.
    void add_probe_scenes() {
        runtime->scenes().registerScene("level", [this] { return std::make_unique<probe_level>(level_visits, "map"); });
        runtime->scenes().registerScene("map", [this] { return std::make_unique<recorded_map>(map_visits); });
    }
    // Enters a scene at once (as a fade's callback would) and waits until the black has gone.
    void enter(const std::string& id, nlohmann::json params = nlohmann::json::object()) {
        runtime->scenes().gotoScene(id, std::move(params));
        runtime->wait(kFade + 100);
    }

    GB& record() { return game->record(); }
    double fade_alpha() { return record().fade_rect->alpha(); }
    std::string scene() const { return runtime->scenes().currentId(); }
    nlohmann::json settings_on_disk() const {
        return nlohmann::json::parse(read_file(docs.path() / "settings.json"), nullptr, false);
    }

    // Steps frames until `done` holds or `limit_ms` have passed; returns whether it held.
    template <class Pred>
    bool run_until(Pred done, double limit_ms) {
        const double until = runtime->now() + limit_ms;
        while (!done()) {
            if (runtime->now() >= until) return false;
            runtime->step();
        }
        return true;
    }

    int window_width = 1136;
    int window_height = 768;
    TempDir docs;
    std::unique_ptr<engine::HeadlessRuntime> runtime;
    std::unique_ptr<Game> game;
    std::vector<std::pair<std::string, double>> changes;  // scene id, time entered
    SceneVisits level_visits;
    SceneVisits map_visits;
};

}  // namespace zef::testing
