#pragma once
// The runtime: the stage, the clock and every service the engine runs once a tick.
//
// One tick, in this order:
//   1. input: queued touches and keys, one at a time
//   2. timers
//   3. transitions, then the sprites move to the frame of the moment and the running emitters on
//      the stage advance
//   4. services: audio notices, network answers (whatever was registered with addService)
//   5. frame listeners, with the frame event
//   6. render (the window draws every tick; headless only when asked for a picture)
// Everything the engine delivers happens inside a tick, on the one thread.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/screen.h"
#include "engine/core/clock.h"
#include "engine/display/display.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/timer/timer.h"
#include "engine/transition/transition.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace engine {

class Renderer;
class ParticleEmitter;

struct FrameEvent {
    double time = 0.0;  // ms since launch
    long long frame = 0;
};

class Runtime {
public:
    using FrameListener = std::function<void(const FrameEvent&)>;
    using Service = std::function<void(double now)>;

    Runtime(Clock::Mode clockMode, int windowWidth, int windowHeight);
    virtual ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Clock& clock() { return clock_; }
    double now() const { return clock_.now(); }
    long long frameCount() const { return frame_; }
    Screen& screen() { return screen_; }
    Group& stage() { return *stage_; }
    const GroupPtr& stagePtr() const { return stage_; }
    Display& display() { return display_; }
    Input& input() { return input_; }
    Transitions& transitions() { return transitions_; }
    Timers& timers() { return timers_; }
    SceneManager& scenes() { return scenes_; }

    int addFrameListener(FrameListener listener);
    void removeFrameListener(int id);
    int addService(Service service);
    void removeService(int id);
    // The emitter runs by itself: once a tick, while it is started and stands on the stage, it is
    // advanced by the tick's time. The runtime holds it weakly; once off the stage it is stopped and
    // forgotten.
    void runEmitter(const std::shared_ptr<ParticleEmitter>& emitter);

    // Queued input, handled at the start of the next tick. Coordinates are content units.
    void queueTouch(TouchPhase phase, double x, double y);
    void queueKey(KeyPhase phase, const std::string& keyName);

    // Runs one tick `ms` after the last one (a real clock reads the time itself).
    void step(double ms = kFrameMs);

    // The renderer, made on first use (a software renderer when headless).
    Renderer& renderer();
    bool hasRenderer() const { return renderer_ != nullptr; }
    // A change to the scene `id` is coming: the pictures it drew the last time it was shown (or,
    // before it has shown, those it names ahead) start to decode now, on threads of their own
    // (nothing happens before a renderer exists), and the scene manager's watchers hear of it.
    void prepareScene(const std::string& id);
    // Pictures that are about to show start to decode now, on threads of their own, so that the
    // frame that first draws them does not wait for them: every picture of the subtree, shown or
    // not, or one picture file (nothing happens before a renderer exists).
    void prefetchPictures(const DisplayObject& root);
    void prefetchPicture(const std::string& path);
    // Draws the stage now and writes it as a PNG.
    bool screenshot(const std::string& path);
    // The display tree as JSON: kind, name, frame or file, position, content bounds, visibility, alpha.
    nlohmann::json dumpTree() const;
    static nlohmann::json dumpObject(const DisplayObject& object);

protected:
    virtual SDL_Renderer* makeRenderer() = 0;
    // The surface a software renderer draws into, when the renderer made is one.
    virtual SDL_Surface* softwareTarget() { return nullptr; }
    virtual void afterTick() {}
    void resetRenderer();
    // Draws the stage. After the first picture of a new scene, the textures it did not fetch (the
    // last scene's) are released; those both scenes draw stay.
    void drawStage();

private:
    struct QueuedInput {
        bool isTouch;
        TouchPhase phase;
        double x, y;
        KeyPhase keyPhase;
        std::string keyName;
    };

    Clock clock_;
    Screen screen_;
    GroupPtr stage_;
    Display display_;
    Input input_;
    Transitions transitions_;
    Timers timers_;
    SceneManager scenes_;
    void advanceEmitters(double ms);
    void preparePictures(const std::string& id);

    std::deque<QueuedInput> queued_;
    std::vector<std::weak_ptr<ParticleEmitter>> emitters_;
    // Held by shared_ptr so that a tick can take a snapshot (into vectors kept between ticks) without
    // copying the functions: a listener may add or remove listeners while it runs.
    std::vector<std::pair<int, std::shared_ptr<FrameListener>>> frameListeners_;
    std::vector<std::pair<int, std::shared_ptr<Service>>> services_;
    std::vector<std::shared_ptr<FrameListener>> frameSnapshot_;
    std::vector<std::shared_ptr<Service>> serviceSnapshot_;
    int nextId_ = 1;
    long long frame_ = 0;
    std::unique_ptr<Renderer> renderer_;
    std::weak_ptr<DisplayObject> drawnView_;  // the scene view of the last picture
    // Per scene id: the pictures it drew in the last second it was shown.
    static constexpr long long kRememberedDraws = 30;
    std::map<std::string, std::vector<std::string>> sceneTextures_;
    std::string drawnSceneId_;     // the scene of the last picture
    long long sceneFirstDraw_ = 0;  // the renderer's number of that scene's first draw
};

// No window: a virtual clock that moves only when told, and a software renderer for pictures.
class HeadlessRuntime : public Runtime {
public:
    explicit HeadlessRuntime(int windowWidth = 1136, int windowHeight = 768);
    ~HeadlessRuntime() override;

    // Runs n frames. These loops end early once a stop signal arrived (see stop_signals.h).
    void frames(long long n);
    // Runs whole frames until at least `ms` have passed.
    void wait(double ms);
    // Touch helpers in content units; each phase takes one frame.
    void tap(double x, double y);
    void drag(double x1, double y1, double x2, double y2, double ms);
    void hold(double x, double y, double ms);
    void key(const std::string& keyName);

protected:
    SDL_Renderer* makeRenderer() override;
    SDL_Surface* softwareTarget() override { return surface_; }

private:
    SDL_Surface* surface_ = nullptr;
};

// A real window and the real clock.
class WindowRuntime : public Runtime {
public:
    WindowRuntime(int windowWidth, int windowHeight, const std::string& title);
    ~WindowRuntime() override;
    bool ok() const { return window_ != nullptr; }
    // Runs until the window is closed or quit() is called.
    void run();
    void quit() { running_ = false; }

protected:
    SDL_Renderer* makeRenderer() override;
    SDL_Surface* softwareTarget() override;
    void afterTick() override;

private:
    void pollEvents();
    SDL_Window* window_ = nullptr;
    bool software_ = false;
    bool running_ = true;
    bool mouseDown_ = false;
};

}  // namespace engine
