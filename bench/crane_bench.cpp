// One whole frame of the harbour level kran01 while the crane slides: the crane's tick, the camera,
// the drifting clouds and bobbing boats, the claw's animation and the drawing of the stage on the
// headless software renderer.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "bench_game.h"
#include "engine/render/renderer.h"

namespace {

// Where the side buttons stand on the 1136 by 768 screen.
constexpr double kLeftX = 454, kRightX = 682, kButtonY = 703;

void BM_CraneSlideFrame(benchmark::State& bench) {
    bench_support::BenchGame game("crane");
    auto& runtime = game.runtime;
    if (!game.enter("kran01", 1500)) {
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
BENCHMARK(BM_CraneSlideFrame)->Unit(benchmark::kMillisecond);

}  // namespace
