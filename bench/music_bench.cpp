// One frame of the snail choir while the lead sings its first phrase, the clouds drift and three
// snails crawl into the choir.
#include <benchmark/benchmark.h>

#include "bench_game.h"
#include "levels/music/music01.h"

namespace {

struct Visit {
    bench_support::BenchGame game{"music", 7, "en"};
    engine::HeadlessRuntime* runtime = &game.runtime;

    Visit() { runtime->wait(500); }  // 1500 ms from the boot to the first visit
    // Into the level, up to the first note of the first phrase, with three snails on their way.
    void enter() {
        runtime->scenes().gotoScene("music01");
        runtime->wait(2000 + 2 * engine::kFrameMs);
        if (auto* level = dynamic_cast<zef::music01*>(runtime->scenes().current())) {
            for (int i = 0; i < 3; ++i) level->joinSnail();
        }
    }
};

void BM_MusicFrameWhileSinging(benchmark::State& state) {
    Visit visit;
    visit.enter();
    int frames = 0;
    for (auto _ : state) {
        visit.runtime->frames(1);
        if (++frames == 40) {  // the phrase is sung: start the level again
            state.PauseTiming();
            visit.enter();
            frames = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_MusicFrameWhileSinging)->Unit(benchmark::kMicrosecond);

}  // namespace
