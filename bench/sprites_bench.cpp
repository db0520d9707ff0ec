// One frame of N moving, rotating sprites through the engine (timers, transitions, a frame listener,
// the renderer on a software target), beside the same sprites drawn by plain SDL2 calls on a software
// renderer of the same size, in the same run. Each iteration times one engine frame and one frame of
// each plain-SDL2 drawing, so that both see the same machine; the counters give the ratios.
//
//   ratio           engine frame / the faster of the two plain SDL2 frames
//   ratio_geometry  engine frame / plain SDL_RenderGeometry frame (one quad a sprite)
//   ratio_copyex    engine frame / plain SDL_RenderCopyEx frame (one call a sprite)
//   allocs          C++ allocations in one engine frame (should be 0; SDL's own mallocs are not counted)
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/app/runtime.h"
#include "engine/display/image.h"
#include "engine/render/renderer.h"

namespace {

// Counts C++ allocations so that a frame's steady state can be checked for them.
long long g_allocations = 0;

constexpr int kWindowW = 1136, kWindowH = 768;
constexpr int kSpriteSize = 16;
constexpr double kTurnMs = 4000.0;    // one full turn
constexpr double kSpinMs = 1.0e9;     // the transitions never end during a run
constexpr double kWobble = 40.0;      // how far the frame listener moves a sprite

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A small sprite picture, written once per run into a temporary folder.
class SpritePicture {
public:
    SpritePicture() {
        dir_ = std::filesystem::temp_directory_path() / ("zef-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "sprite.png").string();
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSpriteSize, kSpriteSize, 32, SDL_PIXELFORMAT_RGBA32);
        for (int y = 0; y < kSpriteSize; ++y)
            for (int x = 0; x < kSpriteSize; ++x) {
                auto* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
                const bool edge = x == 0 || y == 0 || x == kSpriteSize - 1 || y == kSpriteSize - 1;
                p[0] = static_cast<Uint8>(x * 16);
                p[1] = static_cast<Uint8>(y * 16);
                p[2] = edge ? 255 : 64;
                p[3] = edge ? 255 : 200;
            }
        IMG_SavePNG(s, path_.c_str());
        SDL_FreeSurface(s);
    }
    ~SpritePicture() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::filesystem::path dir_;
    std::string path_;
};

// Where sprite i starts: spread over the screen by a fixed sequence.
struct Placement {
    double x, y, angle;
};
Placement placement(int i) {
    const unsigned h = static_cast<unsigned>(i) * 2654435761u;
    return {static_cast<double>(h % 1100u) + 18.0, static_cast<double>((h >> 11) % 730u) + 19.0,
            static_cast<double>((h >> 5) % 360u)};
}

// The engine: Image objects from one texture, each turned by a transition, all moved by a frame listener.
class EngineScene {
public:
    EngineScene(const std::string& picture, int n) : rt_(kWindowW, kWindowH) {
        sprites_.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const Placement p = placement(i);
            auto img = rt_.display().newImage(picture, kSpriteSize, kSpriteSize);
            img->x = p.x;
            img->y = p.y;
            img->rotation = p.angle;
            engine::TransitionParams spin;
            spin.rotation = p.angle + 360.0 * kSpinMs / kTurnMs;
            spin.time = kSpinMs;
            rt_.transitions().to(img, spin);
            sprites_.push_back({img.get(), p.x});
        }
        rt_.addFrameListener([this](const engine::FrameEvent& e) {
            const double dx = kWobble * std::sin(e.time / 500.0);
            for (const Sprite& s : sprites_) s.image->x = s.baseX + dx;
        });
    }

    void frame() {
        rt_.step();
        rt_.renderer().draw(rt_.stage());
        SDL_RenderFlush(rt_.renderer().sdl());
    }
    int triangles() { return rt_.renderer().lastTriangleCount(); }

private:
    struct Sprite {
        engine::Image* image;
        double baseX;
    };
    engine::HeadlessRuntime rt_;
    std::vector<Sprite> sprites_;
};

// Plain SDL2: the same sprites, the same motion, on a software renderer of the same size.
class PlainScene {
public:
    PlainScene(const std::string& picture, int n) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWindowW, kWindowH, 32, SDL_PIXELFORMAT_RGBA32);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        texture_ = IMG_LoadTexture(renderer_, picture.c_str());
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
        for (int i = 0; i < n; ++i) sprites_.push_back(placement(i));
    }
    ~PlainScene() {
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    PlainScene(const PlainScene&) = delete;
    PlainScene& operator=(const PlainScene&) = delete;

    void geometryFrame() {
        now_ += engine::kFrameMs;
        clear();
        const double dx = kWobble * std::sin(now_ / 500.0);
        const double turn = 360.0 * now_ / kTurnMs;
        const SDL_Color white{255, 255, 255, 255};
        const int indices[6] = {0, 1, 2, 0, 2, 3};
        for (const Placement& p : sprites_) {
            const double a = (p.angle + turn) * M_PI / 180.0, cs = std::cos(a), sn = std::sin(a);
            const double cx = p.x + dx, cy = p.y, h = kSpriteSize / 2.0;
            const double corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
            const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            SDL_Vertex v[4];
            for (int k = 0; k < 4; ++k) {
                v[k].position.x = static_cast<float>(cx + cs * corners[k][0] - sn * corners[k][1]);
                v[k].position.y = static_cast<float>(cy + sn * corners[k][0] + cs * corners[k][1]);
                v[k].color = white;
                v[k].tex_coord.x = uv[k][0];
                v[k].tex_coord.y = uv[k][1];
            }
            SDL_RenderGeometry(renderer_, texture_, v, 4, indices, 6);
        }
        SDL_RenderFlush(renderer_);
    }

    void copyExFrame() {
        now_ += engine::kFrameMs;
        clear();
        const double dx = kWobble * std::sin(now_ / 500.0);
        const double turn = 360.0 * now_ / kTurnMs;
        for (const Placement& p : sprites_) {
            const SDL_FRect dst{static_cast<float>(p.x + dx - kSpriteSize / 2.0),
                                static_cast<float>(p.y - kSpriteSize / 2.0), kSpriteSize, kSpriteSize};
            SDL_RenderCopyExF(renderer_, texture_, nullptr, &dst, p.angle + turn, nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderFlush(renderer_);
    }

private:
    void clear() {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<Placement> sprites_;
    double now_ = 0.0;
};

void BM_SpritesFrame(benchmark::State& state) {
    static SpritePicture picture;
    const int n = static_cast<int>(state.range(0));
    EngineScene engineScene(picture.path(), n);
    PlainScene plain(picture.path(), n);
    for (int i = 0; i < 5; ++i) {  // warm up: textures loaded, buffers grown
        engineScene.frame();
        plain.geometryFrame();
        plain.copyExFrame();
    }
    double engineMs = 0, geometryMs = 0, copyExMs = 0;
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = g_allocations;
        auto t0 = Clock::now();
        engineScene.frame();
        const double e = msSince(t0);
        allocations += g_allocations - before;
        t0 = Clock::now();
        plain.geometryFrame();
        geometryMs += msSince(t0);
        t0 = Clock::now();
        plain.copyExFrame();
        copyExMs += msSince(t0);
        engineMs += e;
        state.SetIterationTime(e / 1000.0);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engineMs / frames;
    state.counters["sdl_geometry_ms"] = geometryMs / frames;
    state.counters["sdl_copyex_ms"] = copyExMs / frames;
    state.counters["ratio"] = engineMs / std::min(geometryMs, copyExMs);
    state.counters["ratio_geometry"] = engineMs / geometryMs;
    state.counters["ratio_copyex"] = engineMs / copyExMs;
    state.counters["allocs"] = static_cast<double>(allocations) / frames;
    state.counters["triangles"] = engineScene.triangles();
}

}  // namespace

BENCHMARK(BM_SpritesFrame)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The replaced global allocation functions: malloc and free underneath, with a count.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
