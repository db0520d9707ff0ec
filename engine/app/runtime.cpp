/*
 * Drives a game tick by tick: step() moves the clock, hands queued input to its handlers, then
 * runs timers, transitions, sprites, particle emitters, services and frame listeners, and ends in
 * the afterTick() hook. The headless runtime takes ticks of a fixed length and draws into a
 * surface in memory; the windowed one turns SDL events into the same input queue and draws and
 * presents after each tick. The renderer is made on first use through makeRenderer(), and
 * prefetching pictures does nothing until then. Drawing through drawStage() also tracks which
 * scene is showing, to decide which textures to fetch, remember and let go.
 */
#include "engine/app/runtime.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/app/stop_signals.h"
#include "engine/core/log.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/particles/particle_emitter.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {
// Calls `call` on every entry as the list stands now, through a snapshot vector that keeps its
// room from tick to tick.
template <class Fn, class Call>
void snapshot(const std::vector<std::pair<int, std::shared_ptr<Fn>>>& entries, std::vector<std::shared_ptr<Fn>>& kept,
              Call&& call) {
    std::vector<std::shared_ptr<Fn>> list = std::move(kept);  // a nested tick would find it empty
    list.clear();
    // Copying the shared pointers keeps a callback alive while it runs, even if it removes itself.
    // An entry added during the pass is first called on the next one, and one removed during the
    // pass is still called this time.
    for (const auto& e : entries) list.push_back(e.second);
    for (const auto& fn : list) call(*fn);
    // Drops the references before the room is handed back, so a removed callback is not kept alive
    // until the next tick.
    list.clear();
    kept = std::move(list);
}

// Decoded pictures made into textures after each draw, before anything draws them.
constexpr int kAdoptedPerFrame = 2;

GroupPtr makeStage() {
    auto stage = std::make_shared<Group>();
    stage->name = "stage";
    return stage;
}

GroupPtr makeSceneLayer(Group& stage) {
    auto layer = std::make_shared<Group>();
    layer->name = "scenes";
    stage.insert(layer);
    return layer;
}
}  // namespace

// Members are initialised in the order the class declares them, whatever the order here, so stage_
// has to be declared ahead of the display, input and scenes that take it.
Runtime::Runtime(Clock::Mode clockMode, int windowWidth, int windowHeight)
    : clock_(clockMode),
      screen_(windowWidth, windowHeight),
      stage_(makeStage()),
      display_(stage_),
      input_(stage_),
      scenes_(makeSceneLayer(*stage_)) {}

Runtime::~Runtime() {
    // Scenes and objects go before the renderer's textures.
    stage_->removeAll();
    renderer_.reset();
}

// Listeners and services draw their ids from one counter, so no id is in both lists, yet each
// remove function searches only its own.
int Runtime::addFrameListener(FrameListener listener) {
    frameListeners_.emplace_back(nextId_, std::make_shared<FrameListener>(std::move(listener)));
    return nextId_++;
}

void Runtime::removeFrameListener(int id) {
    std::erase_if(frameListeners_, [id](const auto& e) { return e.first == id; });
}

int Runtime::addService(Service service) {
    services_.emplace_back(nextId_, std::make_shared<Service>(std::move(service)));
    return nextId_++;
}

void Runtime::removeService(int id) {
    std::erase_if(services_, [id](const auto& e) { return e.first == id; });
}

// The key fields of a touch entry are filler, as the touch fields of a key entry are: isTouch
// decides which half step() reads. Nothing is delivered until the next tick.
void Runtime::queueTouch(TouchPhase phase, double x, double y) { queued_.push_back({true, phase, x, y, KeyPhase::Down, {}}); }

void Runtime::queueKey(KeyPhase phase, const std::string& keyName) {
    queued_.push_back({false, TouchPhase::Began, 0, 0, phase, keyName});
}

void Runtime::step(double ms) {
    clock_.advance(ms);
    const double now = clock_.now();
    ++frame_;
    if (frame_ == 1) transitions_.startFromFirstTick(now);
    // Set before input is handled, so that a touch or key handler starting a timer or transition
    // works with this tick's time, not the last one's.
    transitions_.setNow(now);
    timers_.setNow(now);
    // 1. input
    while (!queued_.empty()) {
        // Taken off the queue before it is delivered, so a handler may queue more input or run a
        // nested tick without meeting this entry again. What a handler queues is delivered within
        // the same tick.
        QueuedInput in = std::move(queued_.front());
        queued_.pop_front();
        if (in.isTouch) input_.touch(in.phase, in.x, in.y, now);
        else input_.key(KeyEvent{in.keyPhase, in.keyName});
    }
    // 2. timers, 3. transitions
    timers_.update(now);
    transitions_.update(now);
    display_.advanceSprites(now);
    advanceEmitters(ms);
    // 4. services
    snapshot(services_, serviceSnapshot_, [now](const Service& service) { service(now); });
    // 5. frame listeners
    const FrameEvent event{now, frame_};
    snapshot(frameListeners_, frameSnapshot_, [&event](const FrameListener& listener) { listener(event); });
    // 6. render
    afterTick();
}

// The list holds weak pointers: running an emitter does not keep it alive. Each call adds an
// entry, so passing the same emitter twice updates it twice a tick.
void Runtime::runEmitter(const std::shared_ptr<ParticleEmitter>& emitter) {
    if (emitter) emitters_.push_back(emitter);
}

void Runtime::advanceEmitters(double ms) {
    // An emitter whose topmost ancestor is not the stage is stopped and forgotten. It therefore
    // has to be in the stage by the next tick, and one taken out and put back needs runEmitter()
    // again.
    std::erase_if(emitters_, [this](const std::weak_ptr<ParticleEmitter>& weak) {
        auto emitter = weak.lock();
        if (!emitter) return true;
        const DisplayObject* o = emitter.get();
        while (o->parent()) o = o->parent();
        if (o != stage_.get()) {
            emitter->stop();
            return true;
        }
        return false;
    });
    // Locked a second time, because one emitter's update may release another.
    for (const auto& weak : emitters_)
        if (auto emitter = weak.lock()) emitter->update(ms);
}

Renderer& Runtime::renderer() {
    if (!renderer_) {
        SDL_Renderer* sdl = makeRenderer();
        if (!sdl) log_line(std::string("cannot make a renderer: ") + SDL_GetError());
        // Built even around a null SDL renderer, so the returned reference is valid and the
        // failure is logged once, not at each call. Callers that need real output check sdl()
        // first.
        renderer_ = std::make_unique<Renderer>(sdl, screen_);
        // Passed as a function and not as a surface, because a window's surface can be replaced
        // when the window changes size.
        if (sdl) renderer_->setSoftwareTarget([this] { return softwareTarget(); });
    }
    return *renderer_;
}

void Runtime::resetRenderer() { renderer_.reset(); }

void Runtime::prepareScene(const std::string& id) {
    scenes_.announce(id);
    preparePictures(id);
}

void Runtime::preparePictures(const std::string& id) {
    if (!renderer_) return;
    // What the scene was seen to draw wins over the list the scenes give, even when the remembered
    // list is empty.
    const auto it = sceneTextures_.find(id);
    const std::vector<std::string> pictures = it != sceneTextures_.end() ? it->second : scenes_.picturesOf(id);
    for (const auto& path : pictures) renderer_->textures().prefetch(path);
}

void Runtime::prefetchPicture(const std::string& path) {
    if (renderer_ && !path.empty()) renderer_->textures().prefetch(path);
}

void Runtime::prefetchPictures(const DisplayObject& root) {
    if (!renderer_) return;
    // Only leaves are handed to the renderer; a group is just walked, at any depth.
    if (!root.isGroup()) {
        renderer_->prefetch(root);
        return;
    }
    for (const auto& c : static_cast<const Group&>(root).children()) prefetchPictures(*c);
}

void Runtime::drawStage() {
    Renderer& r = renderer();
    Group* view = scenes_.currentView();
    // drawnView_ is weak: a destroyed view locks to null, so a new view at the same address still
    // counts as new. With no current view this is false and the remembered scene stays as it was.
    const bool firstOfScene = view && drawnView_.lock().get() != view;
    // A scene is remembered by what it showed in its last second: what it showed long before it
    // was left (the title, for the world view) is not decoded ahead when it comes back.
    if (firstOfScene && !drawnSceneId_.empty())
        sceneTextures_[drawnSceneId_] = r.textures().drawnLately(sceneFirstDraw_, kRememberedDraws);
    // The old scene's pictures have to be noted before this draw, which would mix the new scene's
    // pictures in with them.
    r.draw(*stage_);
    if (firstOfScene) {
        // What the new scene's first picture did not fetch belongs to the last one, unless the
        // scene drew it when it last showed: it may still be making the objects that show it.
        preparePictures(scenes_.currentId());
        r.textures().releaseUnused();
        drawnView_ = view->shared_from_this();
        drawnSceneId_ = scenes_.currentId();
        sceneFirstDraw_ = r.textures().drawNumber();
    }
    // The limit spreads the texture uploads over frames: ten decoded pictures need at least five
    // draws.
    r.textures().adoptDecoded(kAdoptedPerFrame);
}

// Draws the stage afresh, so the file shows the objects as they are now. This is a full
// drawStage(), with its scene-change work, and not just a read of the last frame.
bool Runtime::screenshot(const std::string& path) {
    if (!renderer().sdl()) return false;
    drawStage();
    return renderer().saveScreenshot(path);
}

// Describes an object and, by recursion, its children. Values at their defaults are left out: a
// missing xScale or yScale means 1, a missing rotation 0, a missing name an empty one.
nlohmann::json Runtime::dumpObject(const DisplayObject& o) {
    nlohmann::json j;
    j["kind"] = DisplayObject::kindName(o.kind());
    if (!o.name.empty()) j["name"] = o.name;
    if (o.kind() == DisplayObject::Kind::Image) {
        const auto& img = static_cast<const Image&>(o);
        j["file"] = img.texturePath();
        if (img.sheet()) j["frame"] = img.framePosition();
    }
    if (const auto* p = o.propsIfAny()) {
        if (p->contains("frame_name")) j["frame_name"] = (*p)["frame_name"];
        if (p->contains("filepath")) j["filepath"] = (*p)["filepath"];
    }
    j["x"] = o.x;
    j["y"] = o.y;
    if (o.xScale != 1.0) j["xScale"] = o.xScale;
    if (o.yScale != 1.0) j["yScale"] = o.yScale;
    if (o.rotation != 0.0) j["rotation"] = o.rotation;
    const Bounds b = o.contentBounds();
    j["bounds"] = {b.xMin, b.yMin, b.xMax, b.yMax};
    j["visible"] = o.isVisible;
    j["alpha"] = o.alpha();
    if (o.isGroup()) {
        // Written for an empty group too, so a group without children gives an empty array while a
        // leaf has no such key.
        auto& children = j["children"] = nlohmann::json::array();
        for (const auto& c : static_cast<const Group&>(o).children()) children.push_back(dumpObject(*c));
    }
    return j;
}

nlohmann::json Runtime::dumpTree() const { return dumpObject(*stage_); }

// --- Headless ------------------------------------------------------------------------------------

HeadlessRuntime::HeadlessRuntime(int windowWidth, int windowHeight)
    : Runtime(Clock::Mode::Virtual, windowWidth, windowHeight) {
    // No subsystem is started: a software renderer on a surface needs no video driver or display.
    SDL_Init(0);
}

HeadlessRuntime::~HeadlessRuntime() {
    // The renderer draws into surface_, so it has to go before the surface is freed. Leaving it to
    // the base destructor would be too late, since that runs after this body.
    stage().removeAll();
    resetRenderer();
    if (surface_) SDL_FreeSurface(surface_);
}

SDL_Renderer* HeadlessRuntime::makeRenderer() {
    // ARGB8888: the format SDL's software blitters are fastest on.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, screen().windowWidth(), screen().windowHeight(), 32,
                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) return nullptr;
    return SDL_CreateSoftwareRenderer(surface_);
}

// Stops early once a stop is requested; zero or a negative count runs nothing.
void HeadlessRuntime::frames(long long n) {
    for (long long i = 0; i < n && !stop_requested(); ++i) step(kFrameMs);
}

void HeadlessRuntime::wait(double ms) {
    // Runs whole ticks until the time is reached, so three and a half frames take four ticks. The
    // small tolerance below keeps rounding in the summed clock from adding a tick to an exact
    // three.
    const double until = now() + ms;
    while (now() + 1e-6 < until && !stop_requested()) step(kFrameMs);
}

// Press and release go into separate ticks, so timers and listeners run between them.
void HeadlessRuntime::tap(double x, double y) {
    queueTouch(TouchPhase::Began, x, y);
    step();
    queueTouch(TouchPhase::Ended, x, y);
    step();
}

void HeadlessRuntime::drag(double x1, double y1, double x2, double y2, double ms) {
    queueTouch(TouchPhase::Began, x1, y1);
    step();
    // At least one move, so a drag of 0 ms still reaches its end point; the upper limit keeps the
    // conversion to int in range. For 2.5 frames this gives 3 moves: from x 0 to 90 they land on
    // 30, 60 and 90.
    const int steps = static_cast<int>(std::clamp(std::ceil(ms / kFrameMs), 1.0, 1e9));
    for (int i = 1; i <= steps && !stop_requested(); ++i) {
        const double t = static_cast<double>(i) / steps;
        queueTouch(TouchPhase::Moved, x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
        step();
    }
    // Sent even when a stop cut the moves short, so the touch is not left open.
    queueTouch(TouchPhase::Ended, x2, y2);
    step();
}

void HeadlessRuntime::hold(double x, double y, double ms) {
    queueTouch(TouchPhase::Began, x, y);
    step();
    // For three frames this runs three ticks after the press, and the release arrives on the
    // fourth.
    wait(ms);
    queueTouch(TouchPhase::Ended, x, y);
    step();
}

void HeadlessRuntime::key(const std::string& keyName) {
    queueKey(KeyPhase::Down, keyName);
    step();
    queueKey(KeyPhase::Up, keyName);
    step();
}

// --- Window --------------------------------------------------------------------------------------

WindowRuntime::WindowRuntime(int windowWidth, int windowHeight, const std::string& title)
    : Runtime(Clock::Mode::Real, windowWidth, windowHeight) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log_line(std::string("cannot start SDL video: ") + SDL_GetError());
        return;
    }
    // With high-density output the window's size and the renderer's pixel size can differ, which
    // is why mouse positions are scaled in pollEvents().
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) log_line(std::string("cannot open a window: ") + SDL_GetError());
}

WindowRuntime::~WindowRuntime() {
    stage().removeAll();
    // The renderer was made for this window, so it goes first.
    resetRenderer();
    if (window_) SDL_DestroyWindow(window_);
}

SDL_Renderer* WindowRuntime::makeRenderer() {
    if (!window_) return nullptr;
    SDL_Renderer* r = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) {
        r = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        // Remembered because softwareTarget() may hand out the window's surface only when SDL's
        // software renderer is the one drawing into it.
        software_ = r != nullptr;
    }
    if (r) {
        int w = 0, h = 0;
        // The screen is laid out for the pixels really drawn, which may not be the size the window
        // was asked for.
        SDL_GetRendererOutputSize(r, &w, &h);
        screen().resize(w, h);
    }
    return r;
}

SDL_Surface* WindowRuntime::softwareTarget() {
    // SDL's software renderer draws into the window's surface, which this hands out again.
    return software_ && window_ ? SDL_GetWindowSurface(window_) : nullptr;
}

void WindowRuntime::afterTick() {
    Renderer& r = renderer();
    // Without an SDL renderer the ticks go on and only the drawing is skipped.
    if (!r.sdl()) return;
    drawStage();
    r.present();
}

void WindowRuntime::pollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: running_ = false; break;
            case SDL_WINDOWEVENT:
                // The renderer check keeps a resize from creating one early; makeRenderer() reads
                // the size itself.
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && hasRenderer()) {
                    int w = 0, h = 0;
                    SDL_GetRendererOutputSize(renderer().sdl(), &w, &h);
                    screen().resize(w, h);
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                // Movement with no button held is dropped, as a touch has no hovering.
                if (e.type == SDL_MOUSEMOTION && !mouseDown_) break;
                int ww = 0, wh = 0, pw = 0, ph = 0;
                SDL_GetWindowSize(window_, &ww, &wh);
                SDL_GetRendererOutputSize(renderer().sdl(), &pw, &ph);
                const int mx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
                const int my = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
                // Turns window units into output pixels: in a window 800 wide with 1600 pixels of
                // output, a mouse x of 100 becomes 200 before it is mapped to content. A zero size
                // falls back to a scale of 1.
                const double sx = ww > 0 ? static_cast<double>(pw) / ww : 1.0, sy = wh > 0 ? static_cast<double>(ph) / wh : 1.0;
                const Point p = screen().windowToContent(mx * sx, my * sy);
                TouchPhase phase = TouchPhase::Moved;
                if (e.type == SDL_MOUSEBUTTONDOWN) { phase = TouchPhase::Began; mouseDown_ = true; }
                if (e.type == SDL_MOUSEBUTTONUP) { phase = TouchPhase::Ended; mouseDown_ = false; }
                queueTouch(phase, p.x, p.y);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Auto-repeat is ignored, so holding a key gives one Down and, on release, one Up.
                if (e.key.repeat) break;
                const SDL_Keycode k = e.key.keysym.sym;
                // Escape, Backspace and Android's back button all arrive as "back"; other keys
                // keep SDL's own names, such as "A" or "Left".
                std::string name = (k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK) ? "back" : SDL_GetKeyName(k);
                queueKey(e.type == SDL_KEYDOWN ? KeyPhase::Down : KeyPhase::Up, name);
                break;
            }
            default: break;
        }
    }
}

void WindowRuntime::run() {
    if (!window_) return;
    // Made before the timing starts, so the cost of creating it is not counted in the first frame.
    renderer();
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    while (running_) {
        pollEvents();
        // Still runs once after a quit event, as running_ is only tested at the top of the loop.
        step();
        const Uint64 nowTicks = SDL_GetPerformanceCounter();
        const double spent = (nowTicks - last) * 1000.0 / freq;
        // Sleeps only for what is left of the frame, cut to whole milliseconds: 6.7 ms left sleeps
        // 6. The test also keeps a negative rest from becoming a huge unsigned delay.
        if (spent < kFrameMs) SDL_Delay(static_cast<Uint32>(kFrameMs - spent));
        // Read after the sleep, so the next measurement covers just the polling and the tick,
        // including any wait for vertical sync.
        last = SDL_GetPerformanceCounter();
    }
}

}  // namespace engine
