#include "engine/render/stretch.h"

namespace engine {

namespace {

// A surface over pixels that are not its own, copied without blending.
SDL_Surface* viewOf(void* pixels, int pitch, Uint32 format, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, format);
    if (s) SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    return s;
}

}  // namespace

bool stretchNearest(const PixelsView& picture, const SDL_Rect& from, void* pixels, int pitch, int w, int h) {
    SDL_Surface* source =
        viewOf(const_cast<void*>(picture.pixels), picture.pitch, picture.format, picture.width, picture.height);
    SDL_Surface* into = viewOf(pixels, pitch, picture.format, w, h);
    SDL_Rect part = from, whole{0, 0, w, h};
    const bool ok = source && into && SDL_BlitScaled(source, &part, into, &whole) == 0;
    SDL_FreeSurface(source);
    SDL_FreeSurface(into);
    return ok;
}

}  // namespace engine
