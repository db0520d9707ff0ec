// One frame of the snail choir while the lead sings its first phrase, the clouds drift and three
// snails crawl into the choir.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/app/runtime.h"
#include "engine/audio/headless_audio.h"
#include "frame/main.h"
#include "game/scenes.h"
#include "levels/music/music01.h"

namespace {

struct Visit {
    std::filesystem::path docs;
    std::unique_ptr<engine::HeadlessRuntime> runtime;
    std::unique_ptr<zef::Game> game;

    Visit() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zef-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) docs = pattern;
        runtime = std::make_unique<engine::HeadlessRuntime>(1136, 768);
        zef::BootOptions b;
        b.resource_dir = ZEF_BENCH_RES_DIR;
        b.documents_dir = docs;
        b.register_scenes = zef::register_scenes;
        b.seed = 7;
        b.language = "en";
        b.audio = std::make_shared<engine::HeadlessAudio>();
        game = std::make_unique<zef::Game>(*runtime, std::move(b));
        runtime->wait(1500);
    }
    ~Visit() {
        game.reset();
        runtime.reset();
        std::error_code error;
        std::filesystem::remove_all(docs, error);
    }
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
