// One frame of the birds level while its eight eggs fall under physics and its birds fly in: the
// world's steps, the eggs following their bodies, the birds' skeletons and the decoration's, the
// renderer on a software target. The level is entered anew (outside the timing) before the eggs
// have landed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/app/runtime.h"
#include "frame/main.h"
#include "game/scenes.h"

namespace {

constexpr int kFallingFrames = 20;  // the eggs are still in the air after 20 frames

void BM_BirdsFrameWhileEggsFall(benchmark::State& state) {
    const auto docs = std::filesystem::temp_directory_path() / ("zef-bench-birds-" + std::to_string(getpid()));
    std::filesystem::create_directories(docs);
    {
        engine::HeadlessRuntime runtime;
        zef::BootOptions options;
        options.resource_dir = ZEF_BENCH_RES_DIR;
        options.documents_dir = docs;
        options.register_scenes = zef::register_scenes;
        options.seed = 3;
        options.language = "en";
        zef::Game game(runtime, std::move(options));
        runtime.frames(2);
        int frame = kFallingFrames;
        for (auto _ : state) {
            if (frame == kFallingFrames) {
                state.PauseTiming();
                runtime.scenes().gotoScene("soon");
                runtime.frames(1);
                runtime.scenes().gotoScene("birds01");
                runtime.frames(1);
                frame = 0;
                state.ResumeTiming();
            }
            runtime.frames(1);
            ++frame;
        }
        state.counters["bodies"] = zef::gb().physics->bodyCount();
    }
    std::filesystem::remove_all(docs);
}
BENCHMARK(BM_BirdsFrameWhileEggsFall)->Unit(benchmark::kMicrosecond);

}  // namespace
