#pragma once
// Reading pictures in tests: a decoded picture as RGBA bytes and the colour of one of its pixels.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace picture_probe {

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// Decodes a picture and gives it as RGBA bytes, so pixels can be read directly; null when the
// file cannot be read.
inline Surface decode(const std::filesystem::path& file) {
    Surface loaded(IMG_Load(file.c_str()));
    if (!loaded) return nullptr;
    return Surface(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

// The pixel at (x, y), the nearest edge pixel for a point outside.
inline SDL_Color pixel(const SDL_Surface& surface, int x, int y) {
    x = std::clamp(x, 0, surface.w - 1);
    y = std::clamp(y, 0, surface.h - 1);
    const Uint8* p = static_cast<const Uint8*>(surface.pixels) + y * surface.pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace picture_probe
