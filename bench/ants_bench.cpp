// The cost of an ants01 frame in a headless game: the walker walking with the meadow scrolling
// under it, and the quiz's flower popup open over the level.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_game.h"
#include "engine/app/runtime.h"
#include "frame/main.h"
#include "game/scenes.h"
#include "tools/scenario/frame_match.h"

namespace {

constexpr int kWalkingFrames = 30;  // from a1 the walker walks about 35 frames before it rests

// Enters ants01 afresh and waits until the black has gone; the walker has just set off.
void enter_ants(bench_support::BenchGame& game) {
    game.runtime.scenes().gotoScene("transitionscreen", {{"goto", "ants01"}});
    game.runtime.wait(1000);
}

void BM_AntsWalkingFrame(benchmark::State& bench) {
    bench_support::BenchGame game("ants", 3);
    enter_ants(game);
    if (game.runtime.scenes().currentId() != "ants01") {
        bench.SkipWithError("ants01 did not open");
        return;
    }
    int frames = 0;
    for (auto _ : bench) {
        game.runtime.step();
        if (++frames == kWalkingFrames) {
            bench.PauseTiming();
            enter_ants(game);
            frames = 0;
            bench.ResumeTiming();
        }
    }
}
BENCHMARK(BM_AntsWalkingFrame)->Unit(benchmark::kMicrosecond);

void BM_AntsPopupFrame(benchmark::State& bench) {
    bench_support::BenchGame game("ants", 3);
    enter_ants(game);
    game.runtime.wait(3000);  // resting at the first stone
    const engine::DisplayObject* stone = nullptr;
    for (const char* frame : {"flo_stone_1", "flo_stone_2", "flo_stone_3"})
        for (const auto* o : zef::testing::find_drawn(game.runtime.stage(), frame))
            if (o->hasTouchListeners()) stone = o;
    if (!stone) {
        bench.SkipWithError("no stone offered");
        return;
    }
    const engine::Bounds b = stone->contentBounds();
    game.runtime.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    game.runtime.wait(2000);  // the flowers have risen and the sum shows
    for (auto _ : bench) game.runtime.step();
}
BENCHMARK(BM_AntsPopupFrame)->Unit(benchmark::kMicrosecond);

// The crab level's end: the flower blooming and the crab bathing, reached by replaying the
// recorded play of tests/scenarios/ants02.scenario up to the crab's arrival.
void BM_CrabEndFrame(benchmark::State& bench) {
    std::ifstream script(ZEF_BENCH_SOURCE_DIR "/tests/scenarios/ants02.scenario");
    const auto docs = std::filesystem::temp_directory_path() / ("zef_bench_crab_" + std::to_string(getpid()));
    std::filesystem::create_directories(docs);
    std::string line;
    zef::BootOptions options;
    options.resource_dir = ZEF_BENCH_RES_DIR;
    options.documents_dir = docs;
    options.register_scenes = zef::register_scenes;
    std::unique_ptr<engine::HeadlessRuntime> runtime;
    std::unique_ptr<zef::Game> game;
    while (std::getline(script, line)) {
        std::istringstream words(line);
        std::string command, rest;
        words >> command;
        std::getline(words, rest);
        if (command == "seed") options.seed = static_cast<std::uint32_t>(std::stoul(rest));
        if (command == "settings") std::ofstream(docs / "settings.json") << rest;
        if (command.empty() || command[0] == '#' || command == "seed" || command == "settings") continue;
        if (!game) {
            runtime = std::make_unique<engine::HeadlessRuntime>();
            game = std::make_unique<zef::Game>(*runtime, options);
        }
        if (line == "wait 8000") break;  // the crab has arrived
        std::istringstream args(rest);
        if (command == "wait") {
            double ms = 0;
            args >> ms;
            runtime->wait(ms);
        } else if (command == "tap") {
            double x = 0, y = 0;
            args >> x >> y;
            runtime->tap(x, y);
        } else if (command == "goto") {
            std::string id, params;
            args >> id;
            std::getline(args, params);
            zef::go_to_scene(id, nlohmann::json::parse(params));
        } else if (command == "tap-frame") {
            std::string name;
            args >> name;
            for (const auto* o : zef::testing::find_drawn(runtime->stage(), name)) {
                if (!o->hasTouchListeners()) continue;
                const engine::Bounds b = o->contentBounds();
                runtime->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
                break;
            }
        }
    }
    if (!runtime || runtime->scenes().currentId() != "ants02" ||
        zef::testing::find_drawn(runtime->stage(), "flower_bloom").empty()) {
        bench.SkipWithError("the recorded play did not reach the crab's end");
    } else {
        runtime->wait(1000);
        for (auto _ : bench) runtime->step();
    }
    game.reset();
    runtime.reset();
    std::error_code ec;
    std::filesystem::remove_all(docs, ec);
}
// The panel opens 8000 ms after the crab's arrival: 200 frames stay within the end.
BENCHMARK(BM_CrabEndFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
