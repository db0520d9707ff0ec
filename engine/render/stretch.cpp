/*
 * Reproduces SDL's nearest scaling while keeping no scaled picture. SDL is asked once for each
 * axis, on a line of numbered pixels, which source index every destination index takes.
 * StretchedRows keeps the answers, rows as a plain map and columns folded into runs. Its copy
 * clips the destination, then walks the rows that show and fills them run by run, straight into
 * the target or through a one-row buffer when the formats differ. The maps fit a single size, so
 * an object serves only destinations of the size it was built for.
 */
#include "engine/render/stretch.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// A surface over pixels that are not its own, copied without blending.
SDL_Surface* viewOf(void* pixels, int pitch, Uint32 format, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, format);
    // A format with alpha blends by default. The numbered pixels of nearestStretchMap have alpha 0
    // for indices below 2^24, so blending would leave the destination zeros in place of the
    // numbers.
    if (s) SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    return s;
}

void fill(Uint32* into, int n, Uint32 pixel) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
    // A run can begin at any pixel, hence the unaligned store. Ten pixels take two stores of four,
    // then two single writes below.
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(into + i), four);
#endif
    for (; i < n; ++i) into[i] = pixel;
}

}  // namespace

bool stretchNearest(const PixelsView& picture, const SDL_Rect& from, void* pixels, int pitch, int w, int h) {
    SDL_Surface* source =
        viewOf(const_cast<void*>(picture.pixels), picture.pitch, picture.format, picture.width, picture.height);
    SDL_Surface* into = viewOf(pixels, pitch, picture.format, w, h);
    SDL_Rect part = from, whole{0, 0, w, h};
    const bool ok = source && into && SDL_BlitScaled(source, &part, into, &whole) == 0;
    // SDL_FreeSurface accepts null, so this also cleans up when only one view was made. The pixels
    // stay with the caller.
    SDL_FreeSurface(source);
    SDL_FreeSurface(into);
    return ok;
}

std::vector<int> nearestStretchMap(int from, int to, bool across) {
    if (from <= 0 || to <= 0) return {};
    std::vector<Uint32> numbered(static_cast<std::size_t>(from)), stretched(static_cast<std::size_t>(to));
    for (int i = 0; i < from; ++i) numbered[static_cast<std::size_t>(i)] = static_cast<Uint32>(i);
    const Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    // Across, the line is one row of `from` pixels; down, it is `from` rows of one pixel, so the
    // pitch is 4 bytes.
    const PixelsView line{numbered.data(), across ? from * 4 : 4, format, across ? from : 1, across ? 1 : from};
    const SDL_Rect whole{0, 0, line.width, line.height};
    if (from == to) {
        stretched = numbered;
    } else if (!stretchNearest(line, whole, stretched.data(), across ? to * 4 : 4, across ? to : 1,
                               across ? 1 : to)) {
        return {};
    }
    std::vector<int> map(stretched.begin(), stretched.end());
    // The map is used to index picture memory without further checks, so every entry must lie
    // within 0 to from - 1.
    for (int& i : map) i = std::clamp(i, 0, from - 1);
    return map;
}

StretchedRows::StretchedRows(int fromW, int fromH, int toW, int toH) : rows_(nearestStretchMap(fromH, toH, false)) {
    const std::vector<int> columns = nearestStretchMap(fromW, toW, true);
    width_ = static_cast<int>(columns.size());
    for (int x = 0; x < width_; ++x) {
        // Columns 0,0,1,1,1 become the runs {0, end 2} and {1, end 5}. Together the runs cover 0
        // to width_ without gaps, which the fill loop in copy relies on.
        if (runs_.empty() || runs_.back().column != columns[static_cast<std::size_t>(x)])
            runs_.push_back({columns[static_cast<std::size_t>(x)], x + 1});
        else
            runs_.back().end = x + 1;
    }
}

void StretchedRows::copy(const PixelsView& picture, const SDL_Rect& from, SDL_Surface& target, const SDL_Rect& to,
                         const SDL_Rect& area) {
    if (!ok() || width_ != to.w || static_cast<int>(rows_.size()) != to.h) return;
    // The stretched picture at its size, cut to what lands in the area.
    SDL_Rect part{0, 0, to.w, to.h}, onto = to;
    if (!clipForBlend(part, onto, area, to.w, to.h)) return;
    // Pictures laid out as the target are stretched straight into it: a row's first copy is made from
    // the picture, and the rows after it that show the same picture row copy it.
    const bool sameLayout = picture.format == target.format->format;
    // The resize comes before the view below is made, because that view keeps the buffer's
    // address.
    if (!sameLayout) line_.resize(static_cast<std::size_t>(part.w));
    const PixelsView line{line_.data(), part.w * 4, picture.format, part.w, 1};
    const SDL_Rect lineWhole{0, 0, part.w, 1};
    const auto targetRow = [&](int y) {
        return reinterpret_cast<Uint32*>(static_cast<Uint8*>(target.pixels) + (onto.y + y) * target.pitch) + onto.x;
    };
    int lineRow = -1;  // the picture's row last stretched
    for (int y = 0; y < part.h; ++y) {
        const int row = from.y + rows_[static_cast<std::size_t>(part.y + y)];
        Uint32* out = targetRow(y);
        // Equal rows follow one another, so the target row just above already holds this row's
        // finished pixels.
        if (row == lineRow) {
            if (sameLayout) std::copy_n(targetRow(y - 1), part.w, out);
            else copyAtSizeInSoftware(line, lineWhole, target, SDL_Rect{onto.x, onto.y + y, part.w, 1});
            continue;
        }
        lineRow = row;
        const auto* pixels =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(picture.pixels) + row * picture.pitch) + from.x;
        Uint32* into = sameLayout ? out : line_.data();
        // Stretched wider, neighbouring pixels take the same picture pixel: filled a run at a time.
        auto run = std::upper_bound(runs_.begin(), runs_.end(), part.x,
                                    [](int x, const Run& r) { return x < r.end; });
        // With runs ending at 2, 5 and 9, part.x 3 and part.w 4, the search gives the run ending
        // at 5. It fills x 3 to 4, and the next run is cut at 7 and fills 5 to 6.
        for (int x = part.x; x < part.x + part.w; ++run) {
            const int end = std::min(run->end, part.x + part.w);
            fill(into + (x - part.x), end - x, pixels[run->column]);
            x = end;
        }
        if (!sameLayout) copyAtSizeInSoftware(line, lineWhole, target, SDL_Rect{onto.x, onto.y + y, part.w, 1});
    }
}

}  // namespace engine
