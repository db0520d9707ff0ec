#pragma once
// Pictures stretched as SDL's software renderer stretches a picture it copies without blending
// (nearest sampling), done by SDL's own stretch on views of the pixels, so the pixels are the same.
//
// A picture stretched much larger than it is only repeats its pixels: `StretchedRows` draws such a
// copy straight into the software output row by row from the picture itself, and keeps no stretched
// copy of it (a sky strip one pixel wide, stretched over a screen three and a half high, would take
// 12 MB kept).
#include <vector>

#include <SDL.h>

#include "engine/render/software_blend.h"

namespace engine {

// Stretches the part `from` of the picture over the whole of `into` (w x h pixels at `pixels`, laid
// out as the picture). False when SDL cannot.
bool stretchNearest(const PixelsView& picture, const SDL_Rect& from, void* pixels, int pitch, int w, int h);

// For each of `to` pixels along a side, the one of `from` pixels SDL's nearest stretch takes:
// learnt from SDL by stretching a line of numbered pixels. Across when `across`, else down. Empty
// when SDL cannot.
std::vector<int> nearestStretchMap(int from, int to, bool across);

class StretchedRows {
public:
    // A part of `fromW` x `fromH` pixels stretched to `toW` x `toH`.
    StretchedRows(int fromW, int fromH, int toW, int toH);
    bool ok() const { return !runs_.empty() && !rows_.empty(); }

    // Copies the part `from` of an opaque picture, stretched whole to the size of `to`, onto `to`,
    // only where it lands in `area`: the pixels SDL's stretched copy would show there. The formats
    // must pass canCopyInSoftware.
    void copy(const PixelsView& picture, const SDL_Rect& from, SDL_Surface& target, const SDL_Rect& to,
              const SDL_Rect& area);

private:
    struct Run {
        int column;  // the picture's column
        int end;     // one past the stretched row's last pixel that shows it
    };
    std::vector<Run> runs_;  // along a stretched row, in order
    int width_ = 0;
    std::vector<int> rows_;  // the picture's row for each stretched row
    std::vector<Uint32> line_;  // one stretched row, as far as it shows
};

}  // namespace engine
