// The home room: building it, and its frames while an item is dragged, another falls, the room
// glides and the hero walks.
#include <benchmark/benchmark.h>

#include <string>

#include <SDL.h>

#include "bench_game.h"
#include "engine/app/runtime.h"
#include "engine/render/renderer.h"
#include "levels/home/home_level.h"

namespace {

// The game booted headless with the home room entered.
class booted_home {
public:
    booted_home() {
        runtime.scenes().registerScene("home01", [] { return std::make_unique<zef::home::home_level>(); });
        runtime.scenes().gotoScene("home01");
        runtime.wait(1000);
    }
    zef::home::home_level* level() { return dynamic_cast<zef::home::home_level*>(runtime.scenes().current()); }
    // The screen centre of a shown object of the name.
    bool centre_of(const std::string& name, double& x, double& y) {
        const auto* o = engine::findObject(runtime.stage(), [&](const engine::DisplayObject& d) {
            return d.name == name && d.effectivelyVisible();
        });
        if (!o) return false;
        const auto b = o->contentBounds();
        x = (b.xMin + b.xMax) / 2;
        y = (b.yMin + b.yMax) / 2;
        return true;
    }

    bench_support::BenchGame game{"home"};
    engine::HeadlessRuntime& runtime = game.runtime;
};

void BM_HomeCreateLevel(benchmark::State& bench) {
    booted_home home;
    auto* level = home.level();
    auto layout = zef::atlas_add("res.home.home1_leveldata");
    if (!level || !layout) {
        bench.SkipWithError("no home room");
        return;
    }
    const auto classes = zef::home::item_registry::room_classes();
    zef::home::room_params params;
    params.question = 1;
    params.spec_items = &classes;
    for (auto _ : bench) {
        auto group = home.runtime.display().newGroup();
        auto table = level->createLevel(*group, level->sheets(), (*layout)["home2"], params);
        benchmark::DoNotOptimize(table.draggable_data.size());
    }
}
BENCHMARK(BM_HomeCreateLevel)->Unit(benchmark::kMicrosecond);

// One cycle of 30 frames: take an item, carry it about while the room glides, let it go high
// above the floor so that it falls through the next cycle; the hero wanders from the 10th second.
void BM_HomeFrameDraggingFallingGliding(benchmark::State& bench) {
    booted_home home;
    auto* level = home.level();
    if (!level) {
        bench.SkipWithError("no home room");
        return;
    }
    home.runtime.wait(16000);
    const char* items[] = {"item_m_cup", "item_s_duck"};
    int turn = 0;
    for (auto _ : bench) {
        double x = 0, y = 0;
        if (!home.centre_of(items[turn++ % 2], x, y)) x = 500, y = 500;
        home.runtime.queueTouch(engine::TouchPhase::Began, x, y);
        home.runtime.step();
        level->scroll_screen(level->vp().screen == 0 ? "right" : "left");
        for (int i = 0; i < 28; ++i) {
            home.runtime.queueTouch(engine::TouchPhase::Moved, 300 + 10 * i, 300 - 5 * i);
            home.runtime.step();
        }
        home.runtime.queueTouch(engine::TouchPhase::Ended, 580, 160);
        home.runtime.step();
    }
    bench.SetItemsProcessed(bench.iterations() * 30);
}
BENCHMARK(BM_HomeFrameDraggingFallingGliding)->Unit(benchmark::kMillisecond);

// A frame with the can pouring into the aquarium (drops in flight), the fish swimming, the clock
// ticking and the hero walking; range(0) = 1 draws it too, on the headless software renderer.
void BM_HomeFramePouring(benchmark::State& bench) {
    booted_home home;
    auto* level = home.level();
    if (!level) {
        bench.SkipWithError("no home room");
        return;
    }
    const auto& table = level->table();
    auto tank = table.special("item_m_aqua");
    auto can = table.special("item_b_leika");
    auto clock = table.special("clock_all");
    if (!tank || !can || !clock) {
        bench.SkipWithError("the room lacks its aquarium, can or clock");
        return;
    }
    if (auto* aqua = dynamic_cast<zef::home::item_m_aqua*>(tank->spec_item.get()))
        for (int i = 0; i < 101; ++i) aqua->water_particle_listener("enter");
    if (auto* c = dynamic_cast<zef::home::clock_all*>(clock->spec_item.get())) c->start_anim();
    home.runtime.wait(16000);  // the hero sets off from the tenth second
    level->scroll_screen("right");
    home.runtime.frames(31);
    const auto b = can->view->contentBounds();
    home.runtime.queueTouch(engine::TouchPhase::Began, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    home.runtime.step();
    home.runtime.queueTouch(engine::TouchPhase::Moved, tank->view->x - 110 - 1022, tank->view->y - 10);
    home.runtime.frames(30);  // drops in flight
    const bool draw = bench.range(0) == 1;
    for (auto _ : bench) {
        home.runtime.step();
        if (draw) {
            home.runtime.renderer().draw(home.runtime.stage());
            SDL_RenderFlush(home.runtime.renderer().sdl());
        }
    }
    bench.counters["drops"] = zef::gb().particles->particleCount();
}
BENCHMARK(BM_HomeFramePouring)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
