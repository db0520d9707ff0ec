// The blends the renderer draws straight into the software output, a screen's worth of pixels an
// iteration (1136 x 768), from pictures of sprite-like pixels: a quarter clear, half opaque, a
// quarter in between. items_per_second is pixels a second.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <random>

#include "engine/render/software_blend.h"

namespace {

constexpr int kW = 1136, kH = 768;

struct Surface {
    SDL_Surface* s;
    Surface(int w, int h, Uint32 format, double clear, double opaque, unsigned seed)
        : s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_real_distribution<double> share(0, 1);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
            // Runs of 16 pixels share their kind, as sprites' clear and opaque parts do.
            for (int x = 0; x < w; x += 16) {
                const double p = share(rng);
                for (int i = x; i < std::min(w, x + 16); ++i) {
                    const Uint32 a = p < clear ? 0 : p < clear + opaque ? 255 : static_cast<Uint32>(byte(rng));
                    row[i] = (a << 24) | static_cast<Uint32>(byte(rng) * 0x010101);
                }
            }
        }
    }
    ~Surface() { SDL_FreeSurface(s); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    engine::PixelsView view() const { return {s->pixels, s->pitch, s->format->format, s->w, s->h}; }
};

void finish(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

// A picture of a screen's size drawn over the whole target by `draw`; `opaque`: every pixel is.
void atSize(benchmark::State& state, bool opaque,
            void (*draw)(const engine::PixelsView&, const SDL_Rect&, SDL_Surface&, const SDL_Rect&)) {
    const Surface picture(kW, kH, SDL_PIXELFORMAT_ABGR8888, opaque ? 0.0 : 0.25, opaque ? 1.0 : 0.5, 1);
    Surface target(kW, kH, SDL_PIXELFORMAT_ARGB8888, 0, 1, 2);
    const SDL_Rect all{0, 0, kW, kH};
    for (auto _ : state) draw(picture.view(), all, *target.s, all);
    finish(state);
}

void BlendAtSize(benchmark::State& state) { atSize(state, false, engine::blendAtSizeInSoftware); }
BENCHMARK(BlendAtSize);

void BlendScaled(benchmark::State& state) {
    const Surface picture(kW / 2, kH / 2, SDL_PIXELFORMAT_ABGR8888, 0.25, 0.5, 3);
    Surface target(kW, kH, SDL_PIXELFORMAT_ARGB8888, 0, 1, 4);
    const SDL_Rect from{0, 0, kW / 2, kH / 2}, all{0, 0, kW, kH};
    for (auto _ : state) engine::blendInSoftware(picture.view(), from, *target.s, all, SDL_Color{255, 255, 255, 255});
    finish(state);
}
BENCHMARK(BlendScaled);

void BlendFaded(benchmark::State& state) {
    const Surface picture(kW, kH, SDL_PIXELFORMAT_ABGR8888, 0.25, 0.5, 5);
    Surface target(kW, kH, SDL_PIXELFORMAT_ARGB8888, 0, 1, 6);
    const SDL_Rect all{0, 0, kW, kH};
    for (auto _ : state) engine::blendInSoftware(picture.view(), all, *target.s, all, SDL_Color{255, 255, 255, 160});
    finish(state);
}
BENCHMARK(BlendFaded);

void Turned(benchmark::State& state) {
    // A half-size picture scaled to the screen and turned a little, as swaying pictures are.
    const Surface picture(kW / 2, kH / 2, SDL_PIXELFORMAT_ABGR8888, 0.25, 0.5, 10);
    Surface target(kW, kH, SDL_PIXELFORMAT_ARGB8888, 0, 1, 11);
    const SDL_Rect from{0, 0, kW / 2, kH / 2}, all{0, 0, kW, kH};
    const SDL_FRect to{0, 0, kW, kH};
    for (auto _ : state)
        engine::turnInSoftware(picture.view(), from, to, 3.5, SDL_FLIP_NONE, *target.s, all, SDL_Color{255, 255, 255, 255},
                               false);
    finish(state);
}
BENCHMARK(Turned);

void Copy(benchmark::State& state) { atSize(state, true, engine::copyAtSizeInSoftware); }
BENCHMARK(Copy);

void FillHalfSeeThrough(benchmark::State& state) {
    Surface target(kW, kH, SDL_PIXELFORMAT_ARGB8888, 0, 1, 9);
    const SDL_Rect all{0, 0, kW, kH};
    for (auto _ : state) engine::fillInSoftware(*target.s, all, SDL_Color{0, 0, 0, 128});
    finish(state);
}
BENCHMARK(FillHalfSeeThrough);

}  // namespace
