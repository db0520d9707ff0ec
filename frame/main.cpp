#include "frame/main.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "engine/audio/headless_audio.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "frame/congrathelper.h"
#include "frame/globdata.h"
#include "frame/sfx.h"
#include "frame/imghelper.h"
#include "frame/skeleton_bridge.h"
#include "frame/star_in_bag_helper.h"

namespace zef {

namespace {

GB* g_record = nullptr;

constexpr double kFadeMs = 800.0;

// Platforms with a back key. The desktop counts as one: Escape and Backspace are its back key.
bool platform_has_back_key(const std::string& platform) {
    return platform == "Android" || platform == "WinPhone" || platform == "Win" || platform == "Linux";
}

void fade_to(double alpha, const char* message, std::function<void()> callback) {
    GB& g = gb();
    pr(message);
    auto& transitions = g.runtime->transitions();
    transitions.cancel(g.fade_rect.get());
    g.fade_rect->toFront();
    engine::TransitionParams p;
    p.time = kFadeMs;
    p.alpha = alpha;
    if (callback) p.onComplete = std::move(callback);
    transitions.to(g.fade_rect, std::move(p));
}

double resident_kilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0.0;
    return static_cast<double>(resident) * 4.0;
}

}  // namespace

GB& gb() { return *g_record; }

// --- Global helpers ------------------------------------------------------------------------------

engine::TimerHandle timer_add(double delay_ms, std::function<void()> fn, int iterations) {
    GB& g = gb();
    auto handle = std::make_shared<engine::TimerHandle>();
    *handle = g.runtime->timers().performWithDelay(
        delay_ms,
        [fn = std::move(fn), handle, iterations](const engine::TimerEvent& e) {
            const engine::TimerHandle self = *handle;  // the callback may change scenes
            fn();
            // After its last firing a timer has nothing left for clean_scene to cancel.
            if (iterations > 0 && e.count >= iterations && g_record) find_and_remove(g_record->timers, self);
        },
        iterations);
    g.timers.push_back(*handle);
    return *handle;
}

int enterframe_add(FrameFunction fn) {
    GB& g = gb();
    const int id = g.next_listener_id++;
    g.enterframe_listeners->push_back({id, std::make_shared<FrameFunction>(std::move(fn))});
    return id;
}

void enterframe_remove(int id) {
    auto& list = *gb().enterframe_listeners;
    std::erase_if(list, [id](const FrameListener& l) { return l.id == id; });
}

std::shared_ptr<nlohmann::json> atlas_add(const std::string& name) {
    GB& g = gb();
    auto module = g.modules->load(name);
    g.atlases.push_back(name);
    return module;
}

void clean_scene() {
    GB& g = gb();
    pr("cleaning up scene");
    auto& transitions = g.runtime->transitions();
    transitions.cancelAll();
    // A fade cut off half way would leave its cover half dark over whatever comes next.
    if (g.fade_rect && g.fade_rect->alpha() > 0.0 && g.fade_rect->alpha() < 1.0) g.fade_rect->setAlpha(0.0);
    if (g.particles) g.particles->cleanUp();
    for (const auto& t : g.timers) g.runtime->timers().cancel(t);
    g.timers = {};
    g.enterframe_listeners->clear();
    g.enterframe_listeners = std::make_shared<FrameList>();
    for (const auto& name : g.atlases) g.modules->unload(name);
    g.atlases = {};
    g.sfx->stopAllChannels(1);
    g.sfx->removeAllSounds();
    g.ih->setDefault();
    transitions.cancelAll();
}

void screenFadeIn(std::function<void()> callback) { fade_to(1.0, "fade_rect to black", std::move(callback)); }

void screenFadeOut(std::function<void()> callback) { fade_to(0.0, "fade_rect to transparent", std::move(callback)); }

double getXOffset() {
    const auto& s = gb().runtime->screen();
    return (engine::Screen::kContentWidth - s.actualContentWidth()) / 2.0;
}

double getYOffset() {
    const auto& s = gb().runtime->screen();
    return (engine::Screen::kContentHeight - s.actualContentHeight()) / 2.0;
}

void go_to_scene(const std::string& id, nlohmann::json params) {
    gb().runtime->prepareScene(id);  // its pictures decode while the screen fades to black
    screenFadeIn([id, params = std::move(params)]() mutable {
        // A refused change (the scene shown already, or no such scene) must not leave the screen black.
        if (!gb().scene_manager->gotoScene(id, std::move(params))) screenFadeOut();
    });
}

bool pr_enabled() {
    if (!g_record || !g_record->GD) return true;
    const auto& s = g_record->GD->settings;
    auto it = s.find("debug");
    return !(it != s.end() && it->is_boolean() && !it->get<bool>());
}

void pr_line(const std::string& line) { engine::log_line(line); }

bool back_key_listener(const engine::KeyEvent& event) {
    GB& g = gb();
    if (event.phase != engine::KeyPhase::Up || event.keyName != "back") return false;
    if (!platform_has_back_key(g.system->platform_name())) return false;
    if (g.onKeyBack) {
        auto handler = g.onKeyBack;  // it may replace itself
        handler();
        return true;
    }
    const nlohmann::json& prev = g.prevscreen;
    // A record {name, params} passes exactly its params (an empty record counts; null does not).
    if (prev.is_object() && prev.contains("name") && prev["name"].is_string() && prev.contains("params") &&
        !prev["params"].is_null()) {
        go_to_scene(prev["name"].get<std::string>(), prev["params"]);
        return true;
    }
    if (prev.is_string()) {
        go_to_scene(prev.get<std::string>(), {{"fromlevel", "key_back"}});
        return true;
    }
    if (prev.is_object() && prev.contains("name") && prev["name"].is_string()) {
        go_to_scene(prev["name"].get<std::string>(), {{"fromlevel", "key_back"}});
        return true;
    }
    return false;
}

// --- Start-up ------------------------------------------------------------------------------------

Game::Game(engine::Runtime& runtime, BootOptions options) : runtime_(runtime) {
    files_ = std::make_unique<engine::Files>(options.resource_dir, options.documents_dir);
    modules_ = std::make_unique<engine::DataModules>(*files_);
    system_ = std::make_unique<engine::SystemInfo>();
    if (options.language) system_->set_language(*options.language);
    if (options.platform) system_->set_platform_name(*options.platform);

    // 1. Seed the random generator with the current time in seconds.
    system_->random().seed(options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr)));
    // 2. There is no status bar on the desktop. 3. Top-left is every object's default anchor.
    engine::DisplayObject::setDefaultAnchor(0.0, 0.0);
    // 4.-5. The shared record with empty per-scene lists.
    gb_ = std::make_unique<GB>();
    g_record = gb_.get();
    gb_->runtime = &runtime;
    gb_->files = files_.get();
    gb_->modules = modules_.get();
    gb_->system = system_.get();
    // 6. The services, in order.
    gb_->GD = std::make_unique<globdata>(*files_, *system_);
    gb_->GD->load();
    audio_ = options.audio ? std::move(options.audio) : std::make_shared<engine::HeadlessAudio>();
    gb_->sfx = std::make_unique<sfx>(*audio_, *files_, *system_, *gb_->GD);
    audio_service_ = runtime.addService([this](double now) { gb_->sfx->update(now); });
    // Each scene's effects are remembered as it is built and decoded ahead while the screen fades to it.
    scene_watcher_ = runtime.scenes().addWatcher(
        {.coming = [audio = audio_.get()](const std::string& id) { audio->prepare_scene(id); },
         .building = [audio = audio_.get()](const std::string& id) { audio->scene_building(id); },
         .built = [audio = audio_.get()](const std::string&) { audio->scene_built(); }});
    gb_->ih = std::make_unique<imghelper>(files_->resource_dir());
    gb_->skeleton_bridge = std::make_unique<skeleton_bridge>(files_->resource_dir());
    gb_->congrathelper = std::make_unique<congrathelper>();
    gb_->star_in_bag_helper = std::make_unique<star_in_bag_helper>();
    gb_->particles = std::make_unique<engine::ParticleLibrary>(
        system_->random(), engine::Bounds::of(0, 0, engine::Screen::kContentWidth, engine::Screen::kContentHeight));
    gb_->physics = std::make_unique<engine::PhysicsWorld>();
    physics_service_ = runtime.addService([this, last = runtime.now()](double now) mutable {
        gb_->physics->update(now - last);
        last = now;
    });
    // 7. The per-frame dispatcher.
    frame_listener_ = runtime.addFrameListener([this](const engine::FrameEvent& e) { enterframe_dispatch(e); });
    // 8. The fade rectangle: opaque, outside every scene, over the whole content area, so that it
    // covers whatever part of it the window shows, also after the window changed its shape.
    gb_->fade_rect = runtime.display().newRect(0, 0, engine::Screen::kContentWidth, engine::Screen::kContentHeight);
    gb_->fade_rect->setFillColor(0, 0, 0, 1);
    gb_->fade_rect->name = "fade_rect";
    // 9. The scene manager releases a scene's view when it is left; then the first scene.
    gb_->scene_manager = &runtime.scenes();
    if (options.register_scenes) options.register_scenes(runtime.scenes());
    // 10. The memory report (not a scene timer: no scene change stops it).
    const auto& s = gb_->GD->settings;
    if (s.value("debug_memory_usage_console", false)) {
        memory_timer_ = runtime.timers().performWithDelay(
            1000,
            [this](const engine::TimerEvent&) {
                char memory[64];
                std::snprintf(memory, sizeof memory, "MEMORY = %.3f KB", resident_kilobytes());
                const double mb = runtime_.hasRenderer()
                                      ? static_cast<double>(runtime_.renderer().textures().memoryBytes()) / 1048576.0
                                      : 0.0;
                std::ostringstream texture;
                texture << "TEXTURE = " << mb;
                pr(memory, texture.str());
            },
            0);
    }
    runtime.scenes().gotoScene(options.first_scene);
    // 11. The performance meter, under both debug switches.
    if (s.value("debug", false) && s.value("debug_perfomance", false)) show_performance_meter();
    // 12. The back key.
    key_listener_ = runtime.input().addKeyListener([](const engine::KeyEvent& e) { return back_key_listener(e); });
}

void Game::show_performance_meter() {
    auto meter = runtime_.display().newText("", 4, 4, 18);
    meter->name = "performance_meter";
    meter->setFillColor(1, 1, 0.3f);
    auto last_frame = std::make_shared<long long>(runtime_.frameCount());
    meter_timer_ = runtime_.timers().performWithDelay(
        1000,
        [this, meter, last_frame](const engine::TimerEvent&) {
            const long long frames = runtime_.frameCount() - *last_frame;
            *last_frame = runtime_.frameCount();
            const double mb = runtime_.hasRenderer()
                                  ? static_cast<double>(runtime_.renderer().textures().memoryBytes()) / 1048576.0
                                  : 0.0;
            char text[128];
            std::snprintf(text, sizeof text, "%lld fps  texture %.1f MB  memory %.0f KB", frames, mb, resident_kilobytes());
            meter->setText(text);
            meter->toFront();
        },
        0);
}

Game::~Game() {
    runtime_.removeFrameListener(frame_listener_);
    runtime_.removeService(physics_service_);
    runtime_.removeService(audio_service_);
    runtime_.scenes().removeWatcher(scene_watcher_);
    runtime_.input().removeKeyListener(key_listener_);
    if (memory_timer_) runtime_.timers().cancel(*memory_timer_);
    if (meter_timer_) runtime_.timers().cancel(*meter_timer_);
    runtime_.transitions().cancelAll();
    runtime_.timers().cancelAll();
    g_record = nullptr;
}

void Game::enterframe_dispatch(const engine::FrameEvent& event) {
    // Walk positions 1 to n of the list held when the frame starts. An entry added during the frame
    // first runs in the next; one that moves down into a position already passed misses this frame;
    // clean_scene empties the list being walked, so nothing more runs.
    const std::shared_ptr<FrameList> list = gb_->enterframe_listeners;
    const size_t n = list->size();
    for (size_t i = 0; i < n && i < list->size(); ++i) {
        const std::shared_ptr<FrameFunction> fn = (*list)[i].fn;
        (*fn)(event);
    }
}

}  // namespace zef
