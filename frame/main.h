#pragma once
// Start-up, the shared game record and the global helpers that every scene and service calls.
//
// The shared record is `GB` (reached through gb()): the per-scene lists of timers, per-frame work and
// loaded data modules, the services, and the back-key state. There is one for the whole run.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "engine/audio/audio.h"
#include "engine/data/data_modules.h"
#include "engine/data/files.h"
#include "engine/data/system_info.h"
#include "engine/display/shapes.h"
#include "engine/particles/particle_library.h"
#include "engine/physics/physics_world.h"
#include "engine/timer/timer.h"
#include "engine/transition/easing.h"
#include "frame/animationhelper.h"
#include "frame/params.h"

namespace zef {

class globdata;
class sfx;
class imghelper;
class skeleton_bridge;
class congrathelper;
class star_in_bag_helper;

// A per-frame function and the handle that takes it out again.
using FrameFunction = std::function<void(const engine::FrameEvent&)>;
struct FrameListener {
    int id = 0;
    std::shared_ptr<FrameFunction> fn;
};
using FrameList = std::vector<FrameListener>;

// The usage-event sink: the callers name their events, and the game keeps them to itself.
struct analytics_sink {
    void logEvent(const std::string& name, const nlohmann::json& fields = nlohmann::json::object()) const {
        (void)name;
        (void)fields;
    }
};

// The easing curves the game uses by name.
struct easing_table {
    engine::easing::Curve linear = engine::easing::linear;
    engine::easing::Curve inQuad = engine::easing::inQuad;
    engine::easing::Curve outQuad = engine::easing::outQuad;
    engine::easing::Curve inOutQuad = engine::easing::inOutQuad;
    engine::easing::Curve inOutSine = engine::easing::inOutSine;
    engine::easing::Curve outBounce = engine::easing::outBounce;
};

struct GB {
    // Per scene: released by clean_scene.
    std::vector<engine::TimerHandle> timers;
    std::shared_ptr<FrameList> enterframe_listeners = std::make_shared<FrameList>();
    std::vector<std::string> atlases;

    // Services.
    std::unique_ptr<globdata> GD;
    std::unique_ptr<zef::sfx> sfx;
    easing_table eh;
    std::unique_ptr<imghelper> ih;
    animationhelper_module ah;
    std::unique_ptr<zef::skeleton_bridge> skeleton_bridge;
    std::unique_ptr<zef::congrathelper> congrathelper;
    std::unique_ptr<zef::star_in_bag_helper> star_in_bag_helper;
    std::unique_ptr<engine::ParticleLibrary> particles;
    std::unique_ptr<engine::PhysicsWorld> physics;  // moves while started, every tick
    analytics_sink analytics;
    engine::SceneManager* scene_manager = nullptr;

    // Back key: what it does first, and where it leads otherwise. prevscreen is a scene id, a record
    // {"name", "params"}, or null.
    std::function<void()> onKeyBack;
    nlohmann::json prevscreen;

    // The platform under the game.
    engine::Runtime* runtime = nullptr;
    engine::Files* files = nullptr;
    engine::DataModules* modules = nullptr;
    engine::SystemInfo* system = nullptr;
    std::shared_ptr<engine::Rect> fade_rect;
    int next_listener_id = 1;
};

// The running game's shared record. Only valid while a Game exists.
GB& gb();

// --- Global helpers ------------------------------------------------------------------------------

// A scene timer: recorded so that clean_scene cancels it; it drops its record after its last firing.
engine::TimerHandle timer_add(double delay_ms, std::function<void()> fn, int iterations = 1);
// Appends per-frame work; it first runs in the next frame. Returns the id that enterframe_remove takes.
int enterframe_add(FrameFunction fn);
void enterframe_remove(int id);
// Loads a data module for this scene (once) and records it for unloading at the next scene change.
std::shared_ptr<nlohmann::json> atlas_add(const std::string& name);
// Releases what the current scene took from the frame.
void clean_scene();
void screenFadeIn(std::function<void()> callback = nullptr);
void screenFadeOut(std::function<void()> callback = nullptr);
double getXOffset();
double getYOffset();
// Fades to black and then goes to a scene.
void go_to_scene(const std::string& id, nlohmann::json params = nlohmann::json::object());

// Diagnostic print of the values on one line; silent while the settings' `debug` is false.
bool pr_enabled();
void pr_line(const std::string& line);
template <class... Args>
void pr(const Args&... args) {
    if (!pr_enabled()) return;
    std::ostringstream out;
    bool first = true;
    ((out << (first ? "" : "\t") << args, first = false), ...);
    pr_line(out.str());
}

// The back key's rule, for every key event: true when the key was consumed.
bool back_key_listener(const engine::KeyEvent& event);

// --- Start-up ------------------------------------------------------------------------------------

struct BootOptions {
    std::filesystem::path resource_dir;   // holds res/
    std::filesystem::path documents_dir;  // holds settings.json
    std::optional<std::uint32_t> seed;    // default: the current time in seconds
    std::optional<std::string> language;  // default: the device's
    std::optional<std::string> platform;  // default: the device's
    std::string first_scene = "map";
    std::shared_ptr<engine::Audio> audio;  // default: the headless one, which only keeps time
    // Registers the game's scenes by id (the table lives in game/, above the frame).
    std::function<void(engine::SceneManager&)> register_scenes;
};

// The game on a runtime: start-up in its fixed order, and the shared record for as long as it lives.
class Game {
public:
    Game(engine::Runtime& runtime, BootOptions options);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    GB& record() { return *gb_; }
    engine::Files& files() { return *files_; }

private:
    void enterframe_dispatch(const engine::FrameEvent& event);

    engine::Runtime& runtime_;
    std::unique_ptr<engine::Files> files_;
    std::unique_ptr<engine::DataModules> modules_;
    std::unique_ptr<engine::SystemInfo> system_;
    std::shared_ptr<engine::Audio> audio_;
    std::unique_ptr<GB> gb_;
    int frame_listener_ = 0;
    int key_listener_ = 0;
    int audio_service_ = 0;
    int scene_watcher_ = 0;
    int physics_service_ = 0;
    void show_performance_meter();
    std::optional<engine::TimerHandle> memory_timer_;
    std::optional<engine::TimerHandle> meter_timer_;
};

}  // namespace zef
