// One frame of the birds level while its eight eggs fall under physics and its birds fly in: the
// world's steps, the eggs following their bodies, the birds' skeletons and the decoration's, the
// renderer on a software target. The level is entered anew (outside the timing) before the eggs
// have landed.
#include <benchmark/benchmark.h>

#include "bench_game.h"
#include "frame/main.h"

namespace {

constexpr int kFallingFrames = 20;  // the eggs are still in the air after 20 frames

void BM_BirdsFrameWhileEggsFall(benchmark::State& state) {
    bench_support::BenchGame game("birds", 3, "en");
    auto& runtime = game.runtime;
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
BENCHMARK(BM_BirdsFrameWhileEggsFall)->Unit(benchmark::kMicrosecond);

}  // namespace
