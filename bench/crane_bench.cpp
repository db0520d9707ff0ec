// One whole frame of the harbour level kran01 while the crane slides: the crane's tick, the camera,
// the drifting clouds and bobbing boats, the claw's animation and the drawing of the stage on the
// headless software renderer.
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

// Where the side buttons stand on the 1136 by 768 screen.
constexpr double kLeftX = 454, kRightX = 682, kButtonY = 703;

void BM_CraneSlideFrame(benchmark::State& bench) {
    const auto docs = std::filesystem::temp_directory_path() / ("zef_bench_crane_" + std::to_string(getpid()));
    {
        engine::HeadlessRuntime runtime;
        zef::BootOptions options;
        options.resource_dir = ZEF_BENCH_RES_DIR;
        options.documents_dir = docs;
        options.register_scenes = zef::register_scenes;
        options.seed = 1;
        zef::Game game(runtime, options);
        runtime.wait(1000);
        runtime.scenes().gotoScene("kran01");
        runtime.wait(1500);
        if (runtime.scenes().currentId() != "kran01") {
            bench.SkipWithError("kran01 did not start");
            return;
        }
        // A side button held; every 80 frames the other one is pressed, so the crane swings across
        // the harbour at up to full speed and the camera follows.
        int frame = 0;
        bool right = true;
        runtime.queueTouch(engine::TouchPhase::Began, kRightX, kButtonY);
        for (auto _ : bench) {
            if (++frame % 80 == 0) {
                right = !right;
                runtime.queueTouch(engine::TouchPhase::Began, right ? kRightX : kLeftX, kButtonY);
            }
            runtime.step();
            runtime.renderer().draw(runtime.stage());
            SDL_RenderFlush(runtime.renderer().sdl());
        }
        bench.counters["triangles"] = runtime.renderer().lastTriangleCount();
    }
    std::error_code ec;
    std::filesystem::remove_all(docs, ec);
}
BENCHMARK(BM_CraneSlideFrame)->Unit(benchmark::kMillisecond);

}  // namespace
