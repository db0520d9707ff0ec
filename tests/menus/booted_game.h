#pragma once
// Test helpers for the outside-link modules: the game booted headless with a temporary documents
// folder, and a loop that runs its ticks until the network has answered.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "engine/data/json.h"
#include "engine/data_temp_folder.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "game/scenes.h"

namespace testing_support {

class BootedGame {
public:
    BootedGame() { std::filesystem::create_directories(documents()); }
    ~BootedGame() { game_.reset(); }

    // Starts the game (again, when it runs already: the documents folder stays).
    void boot(std::optional<std::string> platform = std::nullopt, std::uint32_t seed = 1) {
        game_.reset();
        zef::BootOptions options;
        options.resource_dir = ZEF_TEST_RES_DIR;
        options.documents_dir = documents();
        options.register_scenes = zef::register_scenes;
        options.seed = seed;
        options.language = "en";
        options.platform = std::move(platform);
        game_ = std::make_unique<zef::Game>(runtime, std::move(options));
        runtime.frames(2);
    }

    std::filesystem::path documents() const { return temp_.path() / "documents"; }
    bool has_document(const std::string& name) const { return std::filesystem::exists(documents() / name); }
    void write_document(const std::string& name, const std::string& text) const {
        write_file(documents() / name, text);
    }
    std::string read_document(const std::string& name) const { return read_file(documents() / name); }

    nlohmann::json& settings() { return zef::gb().GD->settings; }
    nlohmann::json settings_on_disk() const {
        return engine::parse_json(read_file(documents() / "settings.json")).value;
    }

    // Runs ticks of the game, sleeping a little between them, until pred holds or 15 s have passed.
    bool run_until(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            runtime.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    engine::HeadlessRuntime runtime;

private:
    TempFolder temp_;
    std::unique_ptr<zef::Game> game_;
};

}  // namespace testing_support
