// One whole frame of the runner level run01 in the middle of a round: the tick (the scrolling
// layers, the obstacles, the hero, the bubble, the dice and the worm) and the drawing of the stage
// on the headless software renderer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <SDL.h>

#include "engine/app/runtime.h"
#include "engine/render/renderer.h"
#include "frame/main.h"
#include "game/scenes.h"

namespace {

void BM_RunnerFrame(benchmark::State& bench) {
    const auto docs = std::filesystem::temp_directory_path() / ("zef_bench_run_" + std::to_string(getpid()));
    {
        engine::HeadlessRuntime runtime;
        zef::BootOptions options;
        options.resource_dir = ZEF_BENCH_RES_DIR;
        options.documents_dir = docs;
        options.register_scenes = zef::register_scenes;
        options.seed = 1;
        zef::Game game(runtime, options);
        runtime.wait(1000);
        runtime.scenes().gotoScene("run01");
        runtime.wait(3000);  // the obstacle is on its way, the hint hand moves
        if (runtime.scenes().currentId() != "run01") {
            bench.SkipWithError("run01 did not start");
            return;
        }
        for (auto _ : bench) {
            runtime.step();
            runtime.renderer().draw(runtime.stage());
            SDL_RenderFlush(runtime.renderer().sdl());
        }
        bench.counters["triangles"] = runtime.renderer().lastTriangleCount();
    }
    std::error_code ec;
    std::filesystem::remove_all(docs, ec);
}
BENCHMARK(BM_RunnerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
