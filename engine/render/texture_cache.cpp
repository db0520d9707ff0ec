#include "engine/render/texture_cache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <filesystem>

#include "engine/app/screen.h"
#include "engine/core/log.h"

namespace engine {

std::string resolveTwin(const std::string& path, double contentScale) {
    if (contentScale < Screen::kTwinScale) return path;
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    std::string twin = path.substr(0, dot) + "@2x" + path.substr(dot);
    std::error_code ec;
    return std::filesystem::is_regular_file(twin, ec) ? twin : path;
}

TextureCache::~TextureCache() { releaseAll(); }

void TextureCache::setRenderer(SDL_Renderer* renderer) {
    if (renderer != renderer_) releaseAll();
    renderer_ = renderer;
}

void TextureCache::releaseAll() {
    for (auto& [path, e] : entries_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    entries_.clear();
    bytes_ = 0;
}

TextureCache::Entry TextureCache::load(const std::string& path, const std::vector<float>* matrix) {
    Entry e;
    if (!renderer_) {
        e.failed = true;
        return e;
    }
    const std::string file = resolveTwin(path, scale_);
    e.twin = file != path;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) {
        log_line("cannot read picture " + path + ": " + IMG_GetError());
        e.failed = true;
        return e;
    }
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!surface) {
        e.failed = true;
        return e;
    }
    if (matrix && matrix->size() >= 20) {
        const auto& m = *matrix;
        SDL_LockSurface(surface);
        for (int yy = 0; yy < surface->h; ++yy) {
            auto* row = static_cast<Uint8*>(surface->pixels) + yy * surface->pitch;
            for (int xx = 0; xx < surface->w; ++xx) {
                Uint8* px = row + xx * 4;
                const float in[4] = {px[0] / 255.f, px[1] / 255.f, px[2] / 255.f, px[3] / 255.f};
                for (int c = 0; c < 4; ++c) {
                    const float* r = &m[static_cast<size_t>(c) * 5];
                    const float v = r[0] * in[0] + r[1] * in[1] + r[2] * in[2] + r[3] * in[3] + r[4];
                    px[c] = static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.f + 0.5f);
                }
            }
        }
        SDL_UnlockSurface(surface);
    }
    e.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    e.width = surface->w;
    e.height = surface->h;
    SDL_FreeSurface(surface);
    if (!e.texture) {
        e.failed = true;
        return e;
    }
    SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    bytes_ += static_cast<std::size_t>(e.width) * static_cast<std::size_t>(e.height) * 4;
    return e;
}

const TextureCache::Entry& TextureCache::get(const std::string& path) {
    auto it = entries_.find(path);
    if (it != entries_.end()) return it->second;
    return entries_.emplace(path, load(path, nullptr)).first->second;
}

const TextureCache::Entry& TextureCache::getFiltered(const std::string& path, const std::vector<float>& matrix) {
    std::string key = path + "#";
    for (float f : matrix) key += std::to_string(f) + ",";
    auto it = entries_.find(key);
    if (it != entries_.end()) return it->second;
    return entries_.emplace(key, load(path, &matrix)).first->second;
}

}  // namespace engine
