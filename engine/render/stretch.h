#pragma once
// Pictures stretched as SDL's software renderer stretches a picture it copies without blending
// (nearest sampling), done by SDL's own stretch on views of the pixels, so the pixels are the same.
#include <SDL.h>

#include "engine/render/software_blend.h"

namespace engine {

// Stretches the part `from` of the picture over the whole of `into` (w x h pixels at `pixels`, laid
// out as the picture). False when SDL cannot.
bool stretchNearest(const PixelsView& picture, const SDL_Rect& from, void* pixels, int pitch, int w, int h);

}  // namespace engine
