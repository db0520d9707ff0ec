// One whole frame of the runner level run01 in the middle of a round: the tick (the scrolling
// layers, the obstacles, the hero, the bubble, the dice and the worm) and the drawing of the stage
// on the headless software renderer.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "bench_game.h"
#include "engine/render/renderer.h"

namespace {

void BM_RunnerFrame(benchmark::State& bench) {
    bench_support::BenchGame game("run");
    auto& runtime = game.runtime;
    if (!game.enter("run01", 3000)) {  // the obstacle is on its way, the hint hand moves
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
BENCHMARK(BM_RunnerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
