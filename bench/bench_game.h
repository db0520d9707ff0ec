// A headless game for a benchmark: booted on the built resources, in a documents folder of its own
// that goes with it.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "engine/app/runtime.h"
#include "frame/main.h"
#include "game/scenes.h"

namespace bench_support {

class BenchGame {
public:
    // `language`: the device's when not given.
    explicit BenchGame(const std::string& name, std::uint32_t seed = 1, std::optional<std::string> language = {})
        : docs_(std::filesystem::temp_directory_path() / ("zef_bench_" + name + "_" + std::to_string(getpid()))) {
        zef::BootOptions options;
        options.resource_dir = ZEF_BENCH_RES_DIR;
        options.documents_dir = docs_;
        options.register_scenes = zef::register_scenes;
        options.seed = seed;
        options.language = std::move(language);
        game_ = std::make_unique<zef::Game>(runtime, std::move(options));
        runtime.wait(1000);
    }
    ~BenchGame() {
        game_.reset();
        std::error_code ec;
        std::filesystem::remove_all(docs_, ec);
    }
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    // Goes to the scene `id` and waits `ms`; false when another scene shows then.
    bool enter(const std::string& id, double ms) {
        runtime.scenes().gotoScene(id);
        runtime.wait(ms);
        return runtime.scenes().currentId() == id;
    }

    engine::HeadlessRuntime runtime;

private:
    std::filesystem::path docs_;
    std::unique_ptr<zef::Game> game_;
};

}  // namespace bench_support
