// A labyrinth frame while Zef walks: the level's frame work alone, and with the headless picture;
// and a lab05 frame under rays, tint and rain while he rides a turtle past a jumping frog.
#include <benchmark/benchmark.h>

#include "bench_game.h"
#include "engine/input/events.h"
#include "engine/render/renderer.h"
#include "tools/scenario/frame_match.h"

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

// A tap on the centre of what is drawn under `name`, when it is drawn.
bool tap_drawn(engine::HeadlessRuntime& runtime, const std::string& name) {
    const auto found = zef::testing::find_drawn(runtime.stage(), name);
    if (found.empty()) return false;
    const engine::Bounds b = found.front()->contentBounds();
    runtime.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    return true;
}

// lab05 on the first turtle's back: the finger holds on the water ahead of him, turning every six
// seconds; every two seconds the first frog is tapped and jumps between its path and the bank.
void BM_Lab05RidingFrameDrawn(benchmark::State& bench) {
    bench_support::BenchGame game("lab05");
    auto& runtime = game.runtime;
    game.enter("lab05", 900);
    tap_drawn(runtime, "frog_1");
    runtime.wait(1500);
    runtime.queueTouch(engine::TouchPhase::Began, 1090, 678);
    runtime.wait(4000);
    runtime.queueTouch(engine::TouchPhase::Ended, 1090, 678);
    runtime.step();
    if (!tap_drawn(runtime, "cherep_1")) bench.SkipWithError("no turtle beside the pier");
    runtime.wait(1500);
    double finger_x = 1100;
    runtime.queueTouch(engine::TouchPhase::Began, finger_x, 678);
    int frame = 0;
    for (auto _ : bench) {
        if (++frame % 60 == 0) {
            runtime.queueTouch(engine::TouchPhase::Ended, finger_x, 678);
            runtime.step();
            tap_drawn(runtime, "frog_1");
            if (frame % 90 == 0) finger_x = finger_x > 568 ? 40 : 1100;
            runtime.queueTouch(engine::TouchPhase::Began, finger_x, 678);
        }
        runtime.step();
        runtime.renderer().draw(runtime.stage());
    }
}
BENCHMARK(BM_Lab05RidingFrameDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace
