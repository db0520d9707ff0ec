// The real game booted headless and drawn every tick through SDL's software renderer, as the window
// draws it: each scene's frames, with the game's logic and the drawing timed apart, and each scene
// change frame by frame, with its slowest frame.
//
//   SceneFrame/<scene>     one iteration is one frame of the scene; the time is the whole frame
//                          counters: logic_ms, draw_ms (means), median_ms, worst_ms, textures_mb,
//                          cpu_ms (the frame thread's own processor time, mean: steadier than the
//                          clock on a busy machine)
//   SceneChange/<change>   one iteration is one change, from the frame it is asked for until the new
//                          scene has shown for a second; the time is its slowest frame
//                          counters: slowest_median_ms, slowest_worst_ms, logic_ms and draw_ms of the
//                          slowest frame, slowest_cpu_ms (the most processor time the frame thread
//                          spent on one frame, median over the changes), frames
//   StartToFirstFrame      the game made and its first frame drawn
//   Session                every scene once; peak_rss_mb is the process's peak (run it alone)
//
// Every level id of the scene table has its own SceneFrame and two SceneChange entries (map to the
// level and back), so each level scene is measured as soon as it is registered.
//
// ZEF_SCENE_SHOTS=DIR writes one screenshot of each scene, on the frame before its timing starts,
// so two builds can be compared picture by picture.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "frame/congrathelper.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "game/scenes.h"
#include "tools/scenario/frame_match.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// Processor time of the calling thread, in ms.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// A headless runtime that draws every tick, as the window does, and times each tick's drawing.
class DrawingRuntime : public engine::HeadlessRuntime {
public:
    struct FrameTime {
        double total = 0.0, draw = 0.0, cpu = 0.0;
        double logic() const { return total - draw; }
    };

    FrameTime timedStep() {
        const auto start = SteadyClock::now();
        const double cpu = threadCpuMs();
        step();
        const double total = msSince(start);
        return {total, lastDraw_, threadCpuMs() - cpu};
    }

protected:
    void afterTick() override {
        const auto start = SteadyClock::now();
        drawStage();
        lastDraw_ = msSince(start);
    }

private:
    double lastDraw_ = 0.0;
};

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zef-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Settings with the first levels done: the world view stays, the shop button shows.
nlohmann::json playedSettings() {
    nlohmann::json s = zef::default_settings("en");
    for (auto& level : s["levels"])
        if (level["name"] == "home01" || level["name"] == "ants01" || level["name"] == "lab01") level["completed"] = true;
    s["total_stars"] = 25;
    return s;
}

// The game booted on its own temporary documents folder, its log kept quiet.
class Session {
public:
    explicit Session(const nlohmann::json& settings = playedSettings()) {
        previousSink_ = engine::set_log_sink([](std::string_view) {});
        std::filesystem::create_directories(docs_.path());
        std::ofstream(docs_.path() / "settings.json") << settings.dump();
        zef::BootOptions options;
        options.resource_dir = ZEF_BENCH_RES_DIR;
        options.documents_dir = docs_.path();
        options.register_scenes = zef::register_scenes;
        options.seed = 1;
        options.language = "en";
        game_ = std::make_unique<zef::Game>(runtime, std::move(options));
    }
    ~Session() {
        game_.reset();
        engine::set_log_sink(previousSink_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& scene() { return runtime.scenes().currentId(); }
    bool shows(const std::string& name) { return !zef::testing::find_drawn(runtime.stage(), name).empty(); }
    // Taps the front-most visible object drawn from `name` that takes touches.
    bool tap(const std::string& name) {
        for (const auto* o : zef::testing::find_drawn(runtime.stage(), name)) {
            if (!o->hasTouchListeners() && !o->hasTapListeners()) continue;
            const engine::Bounds b = o->contentBounds();
            runtime.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
            return true;
        }
        return false;
    }
    double textureMb() { return static_cast<double>(runtime.renderer().textures().memoryBytes()) / (1024.0 * 1024.0); }

    DrawingRuntime runtime;

private:
    TempDir docs_;
    engine::LogSink previousSink_;
    std::unique_ptr<zef::Game> game_;
};

// --- Ways to each scene --------------------------------------------------------------------------

void toTitle(Session& s) { s.runtime.wait(1500); }

void toSettingsPanel(Session& s) {
    toTitle(s);
    s.tap("main_sett");
    s.runtime.wait(1100);
}

void toWorld(Session& s) {
    toTitle(s);
    s.tap("main_play");
    s.runtime.wait(4300);
}

void toPlate(Session& s) {
    toWorld(s);
    s.runtime.hold(300, 380, 1500);
    s.runtime.wait(1000);
    s.tap("zef_play");
    s.runtime.frames(8);
}

void goTo(Session& s, const std::string& id, nlohmann::json params = nlohmann::json::object()) {
    zef::go_to_scene(id, std::move(params));
    s.runtime.wait(1500);
}

void toLevelComplete(Session& s) {
    toWorld(s);
    // The panel over a level, opened the way a level opens it when it ends.
    goTo(s, "home01");
    zef::gb().congrathelper->init({.next = "map", .current = "home01", .collected = 12, .total = 12});
    s.runtime.wait(4000);
}

// What runs every frame while a scene is timed (nothing, or a finger that walks the hero).
using FrameDriver = std::function<void(Session&, long long frame)>;

// A finger held on the world, moved between two places every two seconds, so the hero keeps walking.
void walkTheHero(Session& s, long long frame) {
    constexpr int kLegFrames = 60;
    if (frame % kLegFrames != 0) return;
    const bool left = (frame / kLegFrames) % 2 == 0;
    if (frame > 0) s.runtime.queueTouch(engine::TouchPhase::Ended, left ? 900 : 300, 380);
    s.runtime.queueTouch(engine::TouchPhase::Began, left ? 300 : 900, 380);
}

struct SceneCase {
    std::string name;
    std::function<void(Session&)> reach;
    FrameDriver drive;
};

std::vector<SceneCase> sceneCases() {
    std::vector<SceneCase> cases = {
        {"title", toTitle, nullptr},
        {"settings_panel", toSettingsPanel, nullptr},
        {"world", toWorld, nullptr},
        {"world_walking", toWorld, walkTheHero},
        {"plate", toPlate, nullptr},
        {"cut_scene", [](Session& s) { toWorld(s); goTo(s, "kadr", {{"level", "home01"}}); }, nullptr},
        {"help", [](Session& s) { toWorld(s); goTo(s, "help", {{"fromlevel", "home01"}}); }, nullptr},
        {"coming_soon", [](Session& s) { toWorld(s); goTo(s, "soon"); }, nullptr},
        {"shop", [](Session& s) { toWorld(s); goTo(s, "shop"); }, nullptr},
        {"level_complete", toLevelComplete, nullptr},
    };
    for (const auto& id : zef::level_ids())
        cases.push_back({"level_" + id, [id](Session& s) { toWorld(s); goTo(s, id); }, nullptr});
    return cases;
}

void writeShot(Session& s, const std::string& name) {
    const char* dir = std::getenv("ZEF_SCENE_SHOTS");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    s.runtime.screenshot((std::filesystem::path(dir) / (name + ".png")).string());
}

void sceneFrame(benchmark::State& state, const SceneCase& c) {
    Session s;
    c.reach(s);
    writeShot(s, c.name);
    std::vector<double> totals;
    double logic = 0.0, draw = 0.0, cpu = 0.0;
    long long frame = 0;
    for (auto _ : state) {
        if (c.drive) c.drive(s, frame);
        ++frame;
        const auto t = s.runtime.timedStep();
        state.SetIterationTime(t.total / 1000.0);
        totals.push_back(t.total);
        logic += t.logic();
        draw += t.draw;
        cpu += t.cpu;
    }
    const double n = static_cast<double>(std::max<size_t>(1, totals.size()));
    state.counters["logic_ms"] = logic / n;
    state.counters["draw_ms"] = draw / n;
    state.counters["cpu_ms"] = cpu / n;
    state.counters["median_ms"] = median(totals);
    state.counters["worst_ms"] = totals.empty() ? 0.0 : *std::max_element(totals.begin(), totals.end());
    state.counters["textures_mb"] = s.textureMb();
    state.SetLabel(s.scene());
}

// --- Scene changes -------------------------------------------------------------------------------

struct ChangeCase {
    std::string name;
    std::function<void(Session&)> reach;  // to the scene the change starts from
    std::function<void(Session&)> start;  // asks for the change
    std::string target;                   // the scene it leads to
    int afterFrames = 30;                 // frames timed once it shows (its first second)
};

std::vector<ChangeCase> changeCases() {
    auto world = [](Session& s) { toWorld(s); };
    auto from = [](std::string id, nlohmann::json params = nlohmann::json::object()) {
        return [id, params](Session& s) {
            toWorld(s);
            goTo(s, id, params);
        };
    };
    auto ask = [](std::string id, nlohmann::json params = nlohmann::json::object()) {
        return [id, params](Session&) { zef::go_to_scene(id, params); };
    };
    std::vector<ChangeCase> cases = {
        // The title's scroll to the world, within the map.
        {"title_to_world", toTitle, [](Session& s) { s.tap("main_play"); }, "map", 130},
        {"world_to_shop", world, [](Session& s) { s.tap("button_shop"); }, "shop"},
        {"shop_to_world", from("shop"), [](Session& s) { s.tap("back_button"); }, "map"},
        {"world_to_help", world, ask("help", {{"fromlevel", "home01"}}), "help"},
        {"help_to_world", from("help", {{"fromlevel", "home01"}}), ask("map", {{"fromlevel", "home01"}}), "map"},
        {"world_to_cut_scene", world, ask("kadr", {{"level", "home01"}}), "kadr"},
        {"world_to_coming_soon", world, ask("soon"), "soon"},
        {"coming_soon_to_world", from("soon"), ask("map", {{"fromlevel", "soon"}}), "map"},
    };
    for (const auto& id : zef::level_ids()) {
        cases.push_back({"world_to_" + id, world, ask(id), id});
        cases.push_back({id + "_to_world", from(id), ask("map", {{"fromlevel", id}}), "map"});
    }
    return cases;
}

void sceneChange(benchmark::State& state, const ChangeCase& c) {
    constexpr int kGiveUpFrames = 300;  // a change that never comes
    std::vector<double> slowest, slowestCpu;
    double slowLogic = 0.0, slowDraw = 0.0;
    long long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<Session>();
        Session& s = *session;
        c.reach(s);
        state.ResumeTiming();
        c.start(s);
        DrawingRuntime::FrameTime worst;
        double worstCpu = 0.0;
        int after = -1;
        for (int i = 0; i < kGiveUpFrames && after < c.afterFrames; ++i) {
            const auto t = s.runtime.timedStep();
            ++frames;
            if (t.total > worst.total) worst = t;
            worstCpu = std::max(worstCpu, t.cpu);
            if (after >= 0) ++after;
            else if (s.scene() == c.target) after = 0;
        }
        if (after < 0) {
            state.SkipWithError(("the change never reached " + c.target).c_str());
            break;
        }
        state.SetIterationTime(worst.total / 1000.0);
        slowest.push_back(worst.total);
        slowestCpu.push_back(worstCpu);
        if (worst.total >= *std::max_element(slowest.begin(), slowest.end())) {
            slowLogic = worst.logic();
            slowDraw = worst.draw;
        }
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["slowest_median_ms"] = median(slowest);
    state.counters["slowest_worst_ms"] = slowest.empty() ? 0.0 : *std::max_element(slowest.begin(), slowest.end());
    state.counters["slowest_cpu_ms"] = median(slowestCpu);
    state.counters["logic_ms"] = slowLogic;
    state.counters["draw_ms"] = slowDraw;
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(std::max<size_t>(1, slowest.size()));
}

// --- Start-up and the whole session ----------------------------------------------------------------

void startToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        auto s = std::make_unique<Session>();
        s->runtime.timedStep();
        state.SetIterationTime(msSince(start) / 1000.0);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

void session(benchmark::State& state) {
    double peakTextures = 0.0;
    for (auto _ : state) {
        Session s;
        toSettingsPanel(s);
        s.tap("settings_back");
        s.runtime.wait(1100);
        s.tap("main_play");
        s.runtime.wait(4300);
        peakTextures = std::max(peakTextures, s.textureMb());
        std::vector<std::pair<std::string, nlohmann::json>> visits = {
            {"kadr", {{"level", "home01"}}}, {"help", {{"fromlevel", "home01"}}}, {"soon", nlohmann::json::object()},
            {"shop", nlohmann::json::object()}};
        for (const auto& id : zef::level_ids()) visits.push_back({id, nlohmann::json::object()});
        for (const auto& [id, params] : visits) {
            goTo(s, id, params);
            s.runtime.frames(30);
            peakTextures = std::max(peakTextures, s.textureMb());
            goTo(s, "map", {{"fromlevel", id}});
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["peak_textures_mb"] = peakTextures;
}

int registerAll() {
    benchmark::RegisterBenchmark("Session", session)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StartToFirstFrame", startToFirstFrame)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const auto& c : sceneCases())
        benchmark::RegisterBenchmark(("SceneFrame/" + c.name).c_str(), [c](benchmark::State& st) { sceneFrame(st, c); })
            ->Iterations(150)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    for (const auto& c : changeCases())
        benchmark::RegisterBenchmark(("SceneChange/" + c.name).c_str(), [c](benchmark::State& st) { sceneChange(st, c); })
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
