// A labyrinth frame while Zef walks: the level's frame work alone, and with the headless picture.
#include <benchmark/benchmark.h>

#include "bench_game.h"
#include "engine/input/events.h"
#include "engine/render/renderer.h"

namespace {

// Boots the game into lab01 and holds a finger on its lower path; `body` then times frames.
template <class Body>
void in_lab01(benchmark::State& bench, Body body) {
    bench_support::BenchGame game("lab");
    auto& runtime = game.runtime;
    game.enter("lab01", 900);
    // Back and forth along the lower paths: the finger moves from one end to the other.
    runtime.queueTouch(engine::TouchPhase::Began, 600, 700);
    runtime.step();
    int frame = 0;
    for (auto _ : bench) {
        if (++frame % 60 == 0) runtime.queueTouch(engine::TouchPhase::Moved, (frame / 60) % 2 ? 40 : 1100, 700);
        body(runtime);
    }
}

void BM_Lab01WalkingFrame(benchmark::State& bench) {
    in_lab01(bench, [](engine::HeadlessRuntime& runtime) { runtime.step(); });
}
BENCHMARK(BM_Lab01WalkingFrame)->Unit(benchmark::kMicrosecond);

void BM_Lab01WalkingFrameDrawn(benchmark::State& bench) {
    in_lab01(bench, [](engine::HeadlessRuntime& runtime) {
        runtime.step();
        runtime.renderer().draw(runtime.stage());
    });
}
BENCHMARK(BM_Lab01WalkingFrameDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace
