#include "engine/render/software_blend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// Where a 32-bit format keeps its red and blue (green is always bits 8-15 and
// alpha bits 24-31 here).
struct Layout {
    int red, blue;
    bool alpha;
};

bool layoutOf(Uint32 format, Layout& out) {
    switch (format) {
        case SDL_PIXELFORMAT_ARGB8888: out = {16, 0, true}; return true;
        case SDL_PIXELFORMAT_ABGR8888: out = {0, 16, true}; return true;
        case SDL_PIXELFORMAT_XRGB8888: out = {16, 0, false}; return true;
        default: return false;
    }
}

constexpr Uint32 div255(Uint32 v) { return v / 255u; }

const Uint32* rowOf(const PixelsView& picture, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(picture.pixels) +
                                           static_cast<std::ptrdiff_t>(y) * picture.pitch);
}

Uint32* rowOf(SDL_Surface& target, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(target.pixels) +
                                     static_cast<std::ptrdiff_t>(y) * target.pitch);
}

// Pixels [first, count) of one row of the target: `columns` holds the picture column of each target
// pixel.
template <int SrcRed, int SrcBlue, bool DstAlpha, bool Add>
void blendPixels(const Uint32* src, Uint32* dst, const int* columns, int first, int count, SDL_Color tint) {
    const bool tinted = tint.r != 255 || tint.g != 255 || tint.b != 255;
    for (int i = first; i < count; ++i) {
        const Uint32 s = src[columns[i]];
        Uint32 a = s >> 24;
        if (tint.a != 255) a = div255(a * tint.a);
        if (a == 0) {
            if constexpr (!DstAlpha) dst[i] &= 0x00FFFFFFu;
            continue;
        }
        Uint32 r = (s >> SrcRed) & 0xFF, g = (s >> 8) & 0xFF, b = (s >> SrcBlue) & 0xFF;
        if (tinted) {
            r = div255(r * tint.r);
            g = div255(g * tint.g);
            b = div255(b * tint.b);
        }
        if (a < 255) {
            r = div255(r * a);
            g = div255(g * a);
            b = div255(b * a);
        }
        const Uint32 d = dst[i];
        Uint32 out;
        if constexpr (Add) {
            out = (std::min(r + ((d >> 16) & 0xFF), 255u) << 16) | (std::min(g + ((d >> 8) & 0xFF), 255u) << 8) |
                  std::min(b + (d & 0xFF), 255u);
            if constexpr (DstAlpha) out |= d & 0xFF000000u;
        } else if (a == 255) {
            out = (DstAlpha ? 0xFF000000u : 0u) | (r << 16) | (g << 8) | b;
        } else {
            const Uint32 keep = 255 - a;
            out = ((r + div255(keep * ((d >> 16) & 0xFF))) << 16) | ((g + div255(keep * ((d >> 8) & 0xFF))) << 8) |
                  (b + div255(keep * (d & 0xFF)));
            if constexpr (DstAlpha) out |= (a + div255(keep * (d >> 24))) << 24;
        }
        dst[i] = out;
    }
}

#if defined(__SSE2__)
// x / 255 for every 16-bit lane (exact for all of them).
inline __m128i div255x8(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Red and blue of four pixels change places.
inline __m128i swapRedBlue(__m128i s) {
    const __m128i low = _mm_set1_epi32(0xFF);
    return _mm_or_si128(_mm_and_si128(s, _mm_set1_epi32(static_cast<int>(0xFF00FF00u))),
                        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(s, 16), low), _mm_slli_epi32(_mm_and_si128(s, low), 16)));
}

// Two pixels (ARGB order, 16 bits a channel) of the picture over two of the target.
template <bool Add>
inline __m128i blendTwo(__m128i s, __m128i d, __m128i tint, bool tinted) {
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    if (tinted) s = div255x8(_mm_mullo_epi16(s, tint));  // the alpha lane takes the fade
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    // Colours taken by alpha; the alpha lane keeps alpha itself.
    const __m128i c =
        _mm_or_si128(_mm_andnot_si128(alphaLanes, div255x8(_mm_mullo_epi16(s, a))), _mm_and_si128(alphaLanes, a));
    if constexpr (Add) {
        // Colours added (saturated when packed), alpha left as the target's.
        return _mm_or_si128(_mm_andnot_si128(alphaLanes, _mm_add_epi16(c, d)), _mm_and_si128(alphaLanes, d));
    } else {
        const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), a);
        return _mm_add_epi16(c, div255x8(_mm_mullo_epi16(keep, d)));
    }
}

// The same as blendPixels, four pixels at a time.
template <int SrcRed, int SrcBlue, bool DstAlpha, bool Add>
void blendRow(const Uint32* src, Uint32* dst, const int* columns, int count, SDL_Color tint) {
    const bool tinted = tint.r != 255 || tint.g != 255 || tint.b != 255 || tint.a != 255;
    const __m128i tintLanes = _mm_set_epi16(tint.a, tint.r, tint.g, tint.b, tint.a, tint.r, tint.g, tint.b);
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_set_epi32(static_cast<int>(src[columns[i + 3]]), static_cast<int>(src[columns[i + 2]]),
                                  static_cast<int>(src[columns[i + 1]]), static_cast<int>(src[columns[i]]));
        if constexpr (SrcRed != 16) s = swapRedBlue(s);  // red and blue to the target's places
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if constexpr (!Add) {
            const __m128i alpha = _mm_srli_epi32(s, 24);
            // Four clear pixels change nothing; four opaque ones, untinted, are copied.
            if (DstAlpha && tint.a == 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;
            if (!tinted && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))) == 0xFFFF) {
                _mm_storeu_si128(out, DstAlpha ? s : _mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)));
                continue;
            }
        }
        const __m128i d = _mm_loadu_si128(out);
        const __m128i lo = blendTwo<Add>(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), tintLanes, tinted);
        const __m128i hi = blendTwo<Add>(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), tintLanes, tinted);
        __m128i result = _mm_packus_epi16(lo, hi);
        if constexpr (!DstAlpha) result = _mm_and_si128(result, _mm_set1_epi32(0x00FFFFFF));
        _mm_storeu_si128(out, result);
    }
    blendPixels<SrcRed, SrcBlue, DstAlpha, Add>(src, dst, columns, i, count, tint);
}
#else
template <int SrcRed, int SrcBlue, bool DstAlpha, bool Add>
void blendRow(const Uint32* src, Uint32* dst, const int* columns, int count, SDL_Color tint) {
    blendPixels<SrcRed, SrcBlue, DstAlpha, Add>(src, dst, columns, 0, count, tint);
}
#endif

template <int SrcRed, int SrcBlue, bool DstAlpha, bool Add>
void blendRows(const PixelsView& picture, const SDL_Rect& from, SDL_Surface& target, const SDL_Rect& to,
               const SDL_Rect& shown, SDL_Color tint) {
    // SDL's nearest sampling: 16.16 steps, starting half a step in.
    const Uint32 stepX = (static_cast<Uint32>(from.w) << 16) / static_cast<Uint32>(to.w);
    const Uint32 stepY = (static_cast<Uint32>(from.h) << 16) / static_cast<Uint32>(to.h);
    thread_local std::vector<int> columns;
    columns.resize(static_cast<std::size_t>(shown.w));
    Uint32 posX = stepX / 2 + stepX * static_cast<Uint32>(shown.x - to.x);
    for (int i = 0; i < shown.w; ++i, posX += stepX)
        columns[static_cast<std::size_t>(i)] = from.x + static_cast<int>(posX >> 16);
    Uint32 posY = stepY / 2 + stepY * static_cast<Uint32>(shown.y - to.y);
    for (int row = 0; row < shown.h; ++row, posY += stepY) {
        const int y = from.y + static_cast<int>(posY >> 16);
        const auto* src = rowOf(picture, y);
        auto* dst = rowOf(target, shown.y + row) + shown.x;
        blendRow<SrcRed, SrcBlue, DstAlpha, Add>(src, dst, columns.data(), shown.w, tint);
    }
}

// SDL's blend of an untinted picture at its size where source and target keep their channels
// apart: an opaque pixel is copied; otherwise each colour moves towards the picture's by alpha,
// shifted down by 8 (rounding down), and alpha is the picture's plus the target's share that is left.
#if defined(__SSE2__)
// The pixels of a row that come four at a time, blended as blendAtSizeRows does; returns how many.
// Four pixels a step for the blends at size that copy opaque pixels and leave clear ones: `two` blends
// two pixels (16 bits a channel, laid out as the target) over two of the target. `Swap`: the picture
// keeps red where the target keeps blue.
template <bool Swap, typename Two>
int blendFourAtSize(const Uint32* src, Uint32* dst, int count, Two two) {
    const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(255);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i alpha = _mm_srli_epi32(s, 24);
        const __m128i clear = _mm_cmpeq_epi32(alpha, zero), full = _mm_cmpeq_epi32(alpha, opaque);
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        if constexpr (Swap) s = swapRedBlue(s);
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if (_mm_movemask_epi8(full) == 0xFFFF) {  // opaque pixels are copied
            _mm_storeu_si128(out, s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(out);
        const __m128i blended = _mm_packus_epi16(two(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                                                 two(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
        // Clear pixels leave the target as it is; opaque ones are copied.
        const __m128i result =
            _mm_or_si128(_mm_and_si128(clear, d),
                         _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(_mm_or_si128(clear, full), blended)));
        _mm_storeu_si128(out, result);
    }
    return i;
}

int blendAtSizeFour(const Uint32* src, Uint32* dst, int count) {
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    // Colour: (s * a + d * (256 - a)) >> 8, the same as ((s - d) * a >> 8) + d. Alpha: a + (d * (255 - a) >> 8),
    // the same as (256 * a + d * (255 - a)) >> 8: so the alpha lane takes 256 for s and one less for d's share.
    const __m128i shares = _mm_set_epi16(255, 256, 256, 256, 255, 256, 256, 256);
    const __m128i alphaAsWhole = _mm_and_si128(alphaLanes, _mm_set1_epi16(256));
    return blendFourAtSize<true>(src, dst, count, [&](__m128i s16, __m128i d16) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        const __m128i from = _mm_or_si128(_mm_andnot_si128(alphaLanes, s16), alphaAsWhole);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(from, a), _mm_mullo_epi16(d16, _mm_sub_epi16(shares, a))),
                              8);
    });
}
#else
int blendAtSizeFour(const Uint32*, Uint32*, int) { return 0; }
#endif

void blendAtSizeRows(const PixelsView& picture, const SDL_Rect& from, SDL_Surface& target, const SDL_Rect& to) {
    for (int row = 0; row < to.h; ++row) {
        const auto* src = rowOf(picture, from.y + row) + from.x;
        auto* dst = rowOf(target, to.y + row) + to.x;
        for (int i = blendAtSizeFour(src, dst, to.w); i < to.w; ++i) {
            const Uint32 s = src[i];
            const int a = static_cast<int>(s >> 24);
            if (a == 0) continue;
            const Uint32 d = dst[i];
            const int sr = static_cast<int>(s & 0xFF), sg = static_cast<int>((s >> 8) & 0xFF),
                      sb = static_cast<int>((s >> 16) & 0xFF);
            Uint32 out;
            if (a == 255) {
                out = (static_cast<Uint32>(sr) << 16) | (static_cast<Uint32>(sg) << 8) | static_cast<Uint32>(sb);
            } else {
                const int dr = static_cast<int>((d >> 16) & 0xFF), dg = static_cast<int>((d >> 8) & 0xFF),
                          db = static_cast<int>(d & 0xFF);
                out = (static_cast<Uint32>(((sr - dr) * a >> 8) + dr) << 16) |
                      (static_cast<Uint32>(((sg - dg) * a >> 8) + dg) << 8) |
                      static_cast<Uint32>(((sb - db) * a >> 8) + db);
            }
            // The fourth byte is blended as alpha even where the target has none.
            out |= static_cast<Uint32>(a + ((static_cast<int>(d >> 24) * (255 - a)) >> 8)) << 24;
            dst[i] = out;
        }
    }
}

// SDL's blend of an untinted picture laid out as the target (its turned copies are): a clear pixel
// leaves the target, an opaque one is copied, otherwise each channel is (s * a >> 8) + (d * (255 - a) >> 8),
// alpha taken as 255 for s.
#if defined(__SSE2__)
int blendSameLayoutFour(const Uint32* src, Uint32* dst, int count) {
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i alphaAsWhole = _mm_and_si128(alphaLanes, _mm_set1_epi16(255));
    return blendFourAtSize<false>(src, dst, count, [&](__m128i s16, __m128i d16) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        const __m128i from = _mm_or_si128(_mm_andnot_si128(alphaLanes, s16), alphaAsWhole);
        return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(from, a), 8),
                             _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(_mm_set1_epi16(255), a)), 8));
    });
}
#else
int blendSameLayoutFour(const Uint32*, Uint32*, int) { return 0; }
#endif

void blendSameLayoutRow(const Uint32* src, Uint32* dst, int count) {
    for (int i = blendSameLayoutFour(src, dst, count); i < count; ++i) {
        const Uint32 s = src[i], a = s >> 24;
        if (a == 0) continue;
        if (a == 255) {
            dst[i] = s;
            continue;
        }
        const Uint32 d = dst[i];
        Uint32 out = (((255 * a) >> 8) + (((d >> 24) * (255 - a)) >> 8)) << 24;
        for (int shift : {0, 8, 16})
            out |= ((((s >> shift) & 0xFF) * a >> 8) + ((((d >> shift) & 0xFF) * (255 - a)) >> 8)) << shift;
        dst[i] = out;
    }
}

#if defined(__SSE2__)
// The pixels of a row that come four at a time, filled as fillRows does; returns how many.
template <bool DstAlpha>
int fillFour(Uint32* p, int count, SDL_Color c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(static_cast<short>(255 - c.a));
    // The colour taken by its alpha; alpha itself in the fourth lane (none where the target has none).
    const auto taken = [&](Uint8 v) { return static_cast<short>(div255(Uint32{v} * c.a)); };
    const short fourth = DstAlpha ? static_cast<short>(c.a) : 0;
    const __m128i colour = _mm_set_epi16(fourth, taken(c.r), taken(c.g), taken(c.b), fourth, taken(c.r), taken(c.g),
                                         taken(c.b));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(p + i);
        const __m128i d = _mm_loadu_si128(at);
        const __m128i lo = _mm_add_epi16(div255x8(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep)), colour);
        const __m128i hi = _mm_add_epi16(div255x8(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep)), colour);
        __m128i out = _mm_packus_epi16(lo, hi);
        if constexpr (!DstAlpha) out = _mm_and_si128(out, _mm_set1_epi32(0x00FFFFFF));
        _mm_storeu_si128(at, out);
    }
    return i;
}
#else
template <bool DstAlpha>
int fillFour(Uint32*, int, SDL_Color) {
    return 0;
}
#endif

template <bool DstAlpha>
void fillRows(SDL_Surface& target, const SDL_Rect& r, SDL_Color c) {
    // SDL's blended fill: the colour is taken by its alpha once, then each
    // channel is the colour plus what was there times (255 - alpha), both divided
    // down by 255.
    const Uint32 keep = 255u - c.a;
    std::array<Uint8, 256> red{}, green{}, blue{}, alpha{};
    for (Uint32 v = 0; v < 256; ++v) {
        red[v] = static_cast<Uint8>(div255(keep * v) + div255(c.r * Uint32{c.a}));
        green[v] = static_cast<Uint8>(div255(keep * v) + div255(c.g * Uint32{c.a}));
        blue[v] = static_cast<Uint8>(div255(keep * v) + div255(c.b * Uint32{c.a}));
        alpha[v] = static_cast<Uint8>(div255(keep * v) + c.a);
    }
    for (int row = 0; row < r.h; ++row) {
        auto* p = rowOf(target, r.y + row) + r.x;
        for (int i = fillFour<DstAlpha>(p, r.w, c); i < r.w; ++i) {
            const Uint32 d = p[i];
            Uint32 out = (Uint32{red[(d >> 16) & 0xFF]} << 16) | (Uint32{green[(d >> 8) & 0xFF]} << 8) | blue[d & 0xFF];
            if constexpr (DstAlpha) out |= Uint32{alpha[d >> 24]} << 24;
            p[i] = out;
        }
    }
}

}  // namespace

bool canBlendInSoftware(Uint32 source, Uint32 target) {
    Layout s{}, t{};
    return layoutOf(source, s) && s.alpha && layoutOf(target, t) && t.red == 16;
}

template <int SrcRed, int SrcBlue>
void blendFrom(const PixelsView& picture, const SDL_Rect& from, SDL_Surface& target, const SDL_Rect& to,
               const SDL_Rect& shown, SDL_Color tint, bool additive) {
    const bool dstAlpha = target.format->format == SDL_PIXELFORMAT_ARGB8888;
    if (additive) {
        if (dstAlpha)
            blendRows<SrcRed, SrcBlue, true, true>(picture, from, target, to, shown, tint);
        else
            blendRows<SrcRed, SrcBlue, false, true>(picture, from, target, to, shown, tint);
    } else {
        if (dstAlpha)
            blendRows<SrcRed, SrcBlue, true, false>(picture, from, target, to, shown, tint);
        else
            blendRows<SrcRed, SrcBlue, false, false>(picture, from, target, to, shown, tint);
    }
}

void blendInSoftware(const PixelsView& picture, const SDL_Rect& from, SDL_Surface& target, const SDL_Rect& to,
                     SDL_Color tint, bool additive, const SDL_Rect* shown) {
    SDL_Rect part = to;
    if (shown && !SDL_IntersectRect(&to, shown, &part)) return;
    if (picture.format == SDL_PIXELFORMAT_ABGR8888)
        blendFrom<0, 16>(picture, from, target, to, part, tint, additive);
    else
        blendFrom<16, 0>(picture, from, target, to, part, tint, additive);
}

bool clipForBlend(SDL_Rect& from, SDL_Rect& to, const SDL_Rect& area, int pictureWidth, int pictureHeight) {
    if (from.w <= 0 || from.h <= 0 || to.w <= 0 || to.h <= 0) return false;
    if (to.w == from.w && to.h == from.h) {
        SDL_Rect part;
        if (!SDL_IntersectRect(&to, &area, &part)) return false;
        from = SDL_Rect{from.x + part.x - to.x, from.y + part.y - to.y, part.w, part.h};
        to = part;
        return true;
    }
    // Scaled: the edges move in picture pixels by the scale, then both rectangles
    // are rounded.
    const double scaleX = static_cast<double>(to.w) / from.w, scaleY = static_cast<double>(to.h) / from.h;
    double srcX0 = from.x, srcY0 = from.y, srcX1 = srcX0 + from.w, srcY1 = srcY0 + from.h;
    double dstX0 = to.x - area.x, dstY0 = to.y - area.y, dstX1 = dstX0 + to.w, dstY1 = dstY0 + to.h;
    if (dstX0 < 0) {
        srcX0 -= dstX0 / scaleX;
        dstX0 = 0;
    }
    if (dstX1 > area.w) {
        srcX1 -= (dstX1 - area.w) / scaleX;
        dstX1 = area.w;
    }
    if (dstY0 < 0) {
        srcY0 -= dstY0 / scaleY;
        dstY0 = 0;
    }
    if (dstY1 > area.h) {
        srcY1 -= (dstY1 - area.h) / scaleY;
        dstY1 = area.h;
    }
    dstX0 += area.x;
    dstX1 += area.x;
    dstY0 += area.y;
    dstY1 += area.y;
    const auto whole = [](double v) { return static_cast<int>(std::round(v)); };
    const SDL_Rect picture{0, 0, pictureWidth, pictureHeight};
    SDL_Rect src{whole(srcX0), whole(srcY0), whole(srcX1 - srcX0), whole(srcY1 - srcY0)};
    SDL_Rect dst{whole(dstX0), whole(dstY0), whole(dstX1 - dstX0), whole(dstY1 - dstY0)};
    if (!SDL_IntersectRect(&picture, &src, &from) || !SDL_IntersectRect(&area, &dst, &to)) return false;
    return true;
}

bool copyInSoftware(const PixelsView& picture, SDL_Rect from, SDL_Rect to, SDL_Surface& target, const SDL_Rect& area,
                    SDL_Color tint, bool additive) {
    const bool untinted = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
    const bool scaled = to.w != from.w || to.h != from.h;
    const bool crossesEdges = to.x < 0 || to.y < 0 || to.x + to.w > target.w || to.y + to.h > target.h;
    if (!additive && untinted && (!scaled || crossesEdges)) return false;
    if (scaled && crossesEdges) {
        // SDL scales the whole picture first, then blends what shows of it at that
        // size.
        blendInSoftware(picture, from, target, to, tint, additive, &area);
        return true;
    }
    if (clipForBlend(from, to, area, picture.width, picture.height))
        blendInSoftware(picture, from, target, to, tint, additive);
    return true;
}

bool canBlendAtSizeInSoftware(Uint32 source, Uint32 target) {
    return source == SDL_PIXELFORMAT_ABGR8888 &&
           (target == SDL_PIXELFORMAT_ARGB8888 || target == SDL_PIXELFORMAT_XRGB8888);
}

void blendAtSizeInSoftware(const PixelsView& picture, const SDL_Rect& from, SDL_Surface& target, const SDL_Rect& to) {
    blendAtSizeRows(picture, from, target, to);
}

bool canCopyInSoftware(Uint32 source, Uint32 target) {
    // Onto XRGB8888 SDL leaves the fourth byte to its blitter of the moment: not copied here.
    return (source == SDL_PIXELFORMAT_ABGR8888 || source == SDL_PIXELFORMAT_ARGB8888) &&
           target == SDL_PIXELFORMAT_ARGB8888;
}

void copyAtSizeInSoftware(const PixelsView& picture, const SDL_Rect& from, SDL_Surface& target, const SDL_Rect& to) {
    const bool sameLayout = picture.format == target.format->format;
    for (int row = 0; row < to.h; ++row) {
        const auto* src = rowOf(picture, from.y + row) + from.x;
        auto* dst = rowOf(target, to.y + row) + to.x;
        if (sameLayout) {
            if (src != dst) std::copy_n(src, to.w, dst);
            continue;
        }
        int i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= to.w; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                             swapRedBlue(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))));
#endif
        for (; i < to.w; ++i) {
            const Uint32 s = src[i];  // green and alpha stay where they are
            dst[i] = (s & 0xFF00FF00u) | ((s >> 16) & 0xFF) | ((s & 0xFF) << 16);
        }
    }
}

namespace {

// Where SDL puts a picture turned about the centre of a w x h box: the box of its turned pixel centres,
// widened to whole pixels, relative to the box's corner.
SDL_Rect turnedBounds(int w, int h, double sine, double cosine, double cx, double cy) {
    double xMin = std::numeric_limits<double>::infinity(), yMin = xMin, xMax = -xMin, yMax = -xMin;
    for (const auto& [x, y] : {std::pair{0.5, 0.5}, {w - 0.5, 0.5}, {0.5, h - 0.5}, {w - 0.5, h - 0.5}}) {
        const double tx = cosine * (x - cx) - sine * (y - cy) + cx, ty = sine * (x - cx) + cosine * (y - cy) + cy;
        xMin = std::min(xMin, tx);
        xMax = std::max(xMax, tx);
        yMin = std::min(yMin, ty);
        yMax = std::max(yMax, ty);
    }
    const int x0 = static_cast<int>(std::floor(xMin)), y0 = static_cast<int>(std::floor(yMin));
    return SDL_Rect{x0, y0, static_cast<int>(std::ceil(xMax)) - x0, static_cast<int>(std::ceil(yMax)) - y0};
}

}  // namespace

namespace {

// SDL's turn of a part: scaled to the copy's whole-pixel size, then turned by 16.16 steps from each
// row's first pixel centre. Gives the turned box row by row.
class Turn {
public:
    // False where SDL goes another way: no turn and no mirroring, a whole picture at its own size, or
    // a picture other than ABGR8888. `sameLayout`: the pixels are given laid out as ARGB8888.
    bool prepare(const PixelsView& picture, const SDL_Rect& from, const SDL_FRect& to, double angle,
                 SDL_RendererFlip flip, bool sameLayout) {
        w_ = static_cast<int>(to.w);
        h_ = static_cast<int>(to.h);
        // A turn by quarters only moves pixels (SDL copies them the quarter's way round); none at all
        // with no mirroring is a plain copy, which SDL draws another way.
        quarter_ = static_cast<int>(angle / 90);
        quarters_ = quarter_ == angle / 90;
        quarter_ = (quarter_ % 4 + 4) % 4;
        if (w_ <= 0 || h_ <= 0 || picture.format != SDL_PIXELFORMAT_ABGR8888 ||
            (quarters_ && quarter_ == 0 && flip == SDL_FLIP_NONE) ||
            (from.x == 0 && from.y == 0 && from.w == picture.width && from.h == picture.height && from.w == w_ &&
             from.h == h_))
            return false;
        sameLayout_ = sameLayout;
        cx_ = to.w / 2.0f;  // SDL's centre, in floats
        cy_ = to.h / 2.0f;
        const double radians = angle * (M_PI / 180.0), sine = std::sin(radians), cosine = std::cos(radians);
        box_ = turnedBounds(w_, h_, sine, cosine, cx_, cy_);
        if (quarters_) {  // SDL keeps the place found by the turn, with the exact size
            box_.w = quarter_ % 2 ? h_ : w_;
            box_.h = quarter_ % 2 ? w_ : h_;
        }
        // The scaled copy's pixel columns in the picture, and its rows; mirrored here rather than per pixel.
        columns_.resize(static_cast<std::size_t>(w_));
        rows_.resize(static_cast<std::size_t>(h_));
        const Uint32 stepX = (static_cast<Uint32>(from.w) << 16) / static_cast<Uint32>(w_);
        const Uint32 stepY = (static_cast<Uint32>(from.h) << 16) / static_cast<Uint32>(h_);
        const bool flipX = (flip & SDL_FLIP_HORIZONTAL) != 0, flipY = (flip & SDL_FLIP_VERTICAL) != 0;
        for (int i = 0; i < w_; ++i) {
            const int column = from.x + static_cast<int>((stepX / 2 + stepX * static_cast<Uint32>(i)) >> 16);
            columns_[static_cast<std::size_t>(flipX ? w_ - 1 - i : i)] = column;
        }
        for (int i = 0; i < h_; ++i) {
            const int y = from.y + static_cast<int>((stepY / 2 + stepY * static_cast<Uint32>(i)) >> 16);
            rows_[static_cast<std::size_t>(flipY ? h_ - 1 - i : i)] = rowOf(picture, y);
        }
        stepSin_ = static_cast<int>(-sine * 65536.0);
        stepCos_ = static_cast<int>(cosine * 65536.0);
        centreX_ = static_cast<int>(cx_ * 65536.0);
        centreY_ = static_cast<int>(cy_ * 65536.0);
        return true;
    }

    // The turned box, from the whole-pixel corner of the copy.
    const SDL_Rect& box() const { return box_; }

    // `count` pixels of the box's row `y`, from its column `x`; zero where the turn leaves it empty.
    void row(int y, int x, int count, Uint32* out) const {
        // Held in locals: the pixels written could otherwise alias the tables, which would be read
        // again for every pixel.
        const int w = w_, h = h_;
        const int* const columns = columns_.data();
        const Uint32* const* const rows = rows_.data();
        const bool sameLayout = sameLayout_;
        const auto pixelAt = [=](int px, int py) {
            const Uint32 p = rows[py][columns[px]];
            return sameLayout ? (p & 0xFF00FF00u) | ((p >> 16) & 0xFF) | ((p & 0xFF) << 16) : p;
        };
        if (quarters_) {
            for (int i = 0, tx = x; i < count; ++i, ++tx) {
                switch (quarter_) {
                    case 0: out[i] = pixelAt(tx, y); break;
                    case 1: out[i] = pixelAt(y, h - 1 - tx); break;
                    case 2: out[i] = pixelAt(w - 1 - tx, h - 1 - y); break;
                    default: out[i] = pixelAt(w - 1 - y, tx); break;
                }
            }
            return;
        }
        const int stepSin = stepSin_, stepCos = stepCos_;
        const double fromX = box_.x + 0.5 - cx_, fromY = box_.y + y + 0.5 - cy_;
        int sx = static_cast<int>((stepCos * fromX - stepSin * fromY) + centreX_ - 32768);
        int sy = static_cast<int>((stepSin * fromX + stepCos * fromY) + centreY_ - 32768);
        sx += stepCos * x;
        sy += stepSin * x;
        for (int i = 0; i < count; ++i, sx += stepCos, sy += stepSin) {
            const int px = sx >> 16, py = sy >> 16;
            const bool inside = static_cast<unsigned>(px) < static_cast<unsigned>(w) &&
                                static_cast<unsigned>(py) < static_cast<unsigned>(h);
            out[i] = inside ? pixelAt(px, py) : 0;
        }
    }

private:
    int w_ = 0, h_ = 0, quarter_ = 0;
    bool quarters_ = false, sameLayout_ = false;
    float cx_ = 0, cy_ = 0;
    SDL_Rect box_{};
    int stepSin_ = 0, stepCos_ = 0, centreX_ = 0, centreY_ = 0;
    std::vector<int> columns_;
    std::vector<const Uint32*> rows_;
};

}  // namespace

bool turnInSoftware(const PixelsView& picture, const SDL_Rect& from, const SDL_FRect& to, double angle,
                    SDL_RendererFlip flip, SDL_Surface& target, const SDL_Rect& area, SDL_Color tint, bool additive) {
    // SDL turns the part, then blends it: untinted as a picture laid out as the target, otherwise
    // by its generic path.
    const bool untinted = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
    const Uint32 targetFormat = target.format->format;
    const bool sameLayout = untinted && !additive;
    if (!canBlendInSoftware(picture.format, targetFormat) || (sameLayout && targetFormat != SDL_PIXELFORMAT_ARGB8888))
        return false;
    thread_local Turn turn;
    if (!turn.prepare(picture, from, to, angle, flip, sameLayout)) return false;
    const SDL_Rect& box = turn.box();
    SDL_Rect at{static_cast<int>(to.x) + box.x, static_cast<int>(to.y) + box.y, box.w, box.h}, part;
    if (!SDL_IntersectRect(&at, &area, &part)) return true;
    thread_local std::vector<int> identity;
    thread_local std::vector<Uint32> row;
    row.resize(static_cast<std::size_t>(part.w));
    if (identity.size() < row.size()) {
        identity.resize(row.size());
        for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<int>(i);
    }
    const bool dstAlpha = targetFormat == SDL_PIXELFORMAT_ARGB8888;
    for (int y = part.y; y < part.y + part.h; ++y) {
        turn.row(y - at.y, part.x - at.x, part.w, row.data());
        Uint32* out = rowOf(target, y) + part.x;
        if (sameLayout) {
            blendSameLayoutRow(row.data(), out, part.w);
        } else if (dstAlpha) {
            if (additive)
                blendRow<0, 16, true, true>(row.data(), out, identity.data(), part.w, tint);
            else
                blendRow<0, 16, true, false>(row.data(), out, identity.data(), part.w, tint);
        } else {
            if (additive)
                blendRow<0, 16, false, true>(row.data(), out, identity.data(), part.w, tint);
            else
                blendRow<0, 16, false, false>(row.data(), out, identity.data(), part.w, tint);
        }
    }
    return true;
}

bool turnedCopy(const PixelsView& picture, const SDL_Rect& from, const SDL_FRect& to, double angle,
                SDL_RendererFlip flip, std::vector<Uint32>& pixels, SDL_Rect& box) {
    Turn turn;
    if (!turn.prepare(picture, from, to, angle, flip, true)) return false;
    box = turn.box();
    pixels.resize(static_cast<std::size_t>(box.w) * static_cast<std::size_t>(box.h));
    for (int y = 0; y < box.h; ++y) turn.row(y, 0, box.w, &pixels[static_cast<std::size_t>(y) * box.w]);
    return true;
}

bool canFillInSoftware(Uint32 target) {
    Layout t{};
    return layoutOf(target, t) && t.red == 16;
}

void fillInSoftware(SDL_Surface& target, const SDL_Rect& to, SDL_Color colour) {
    if (to.w <= 0 || to.h <= 0) return;
    if (target.format->format == SDL_PIXELFORMAT_ARGB8888)
        fillRows<true>(target, to, colour);
    else
        fillRows<false>(target, to, colour);
}

}  // namespace engine
