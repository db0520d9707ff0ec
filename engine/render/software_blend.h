#pragma once
// Blending straight into a 32-bit surface, pixel for pixel as SDL's software
// renderer blends where it has no fast path of its own: a picture drawn scaled,
// tinted or added, and a half see-through rectangle. The arithmetic is SDL's
// (nearest sampling; tint and alpha taken in, then "source over"), so the
// pixels are the same; it is only faster, since clear and opaque pixels take no
// arithmetic and a rectangle's blend is looked up.
#include <SDL.h>

#include <vector>

namespace engine {

// A picture's pixels as they lie in memory.
struct PixelsView {
    const void* pixels = nullptr;
    int pitch = 0;
    Uint32 format = 0;
    int width = 0, height = 0;
};

// True when pictures of `source` format can be blended here onto a surface of
// `target` format.
bool canBlendInSoftware(Uint32 source, Uint32 target);

// Blends the part `from` of the picture over `to` of the target, scaled to it,
// tinted by `tint` (255s: untinted); `additive` adds it instead. Only the
// pixels of `to` within `shown` (when given) are drawn, sampled as for the
// whole of `to`. `from` must lie within the picture and the drawn part within
// the target, each with a width and height of at least one; the formats must
// pass canBlendInSoftware.
void blendInSoftware(const PixelsView& picture, const SDL_Rect& from, SDL_Surface& target, const SDL_Rect& to,
                     SDL_Color tint, bool additive = false, const SDL_Rect* shown = nullptr);

// Cuts a copy of `from` (within a picture of the given size) onto `to` down to
// the part that lands in `area`, the way SDL does before it blends: on whole
// pixels at the picture's size, and by rounding the picture's part when scaled.
// False when nothing is left to draw.
bool clipForBlend(SDL_Rect& from, SDL_Rect& to, const SDL_Rect& area, int pictureWidth, int pictureHeight);

// Draws a copy of `from` onto `to` as SDL's software renderer draws it where it
// takes its slow path: scaled, tinted or added. `area` is the part of the
// target drawn into (its clip). Returns false, drawing nothing, where SDL takes
// a fast path of its own, whose rounding differs: an untinted picture blended
// at its size, or scaled across the target's edges (SDL scales it whole first).
bool copyInSoftware(const PixelsView& picture, SDL_Rect from, SDL_Rect to, SDL_Surface& target, const SDL_Rect& area,
                    SDL_Color tint, bool additive);

// SDL's own blend of an untinted picture at its size, where its source keeps red lowest and the
// target highest (SDL's generic per-pixel path; a picture laid out as the target takes another).
bool canBlendAtSizeInSoftware(Uint32 source, Uint32 target);
// `from` and `to` have one size and lie wholly within the picture and the target.
void blendAtSizeInSoftware(const PixelsView& picture, const SDL_Rect& from, SDL_Surface& target, const SDL_Rect& to);

// SDL's copy (no blending) of an opaque picture at its size: the channels moved to the target's
// places (or the pixels copied as they are, where the picture is laid out as the target).
bool canCopyInSoftware(Uint32 source, Uint32 target);
// `from` and `to` have one size and lie wholly within the picture and the target (which may be the
// picture's own pixels, to convert it in place).
void copyAtSizeInSoftware(const PixelsView& picture, const SDL_Rect& from, SDL_Surface& target, const SDL_Rect& to);

// SDL's turned copy (its software renderer's SDL_RenderCopyEx, nearest sampling): the part `from`
// scaled to the whole-pixel size of `to`, turned by `angle` degrees clockwise about the centre of
// `to`, mirrored as `flip` says, and blended over the target within `area` (tinted by `tint`, or
// added). Returns false, drawing nothing, where SDL goes another way: no turn and no mirroring, a
// whole picture at its own size, a picture other than ABGR8888, or an untinted blend onto a target
// other than ARGB8888. `from` must lie within the picture.
bool turnInSoftware(const PixelsView& picture, const SDL_Rect& from, const SDL_FRect& to, double angle,
                    SDL_RendererFlip flip, SDL_Surface& target, const SDL_Rect& area, SDL_Color tint, bool additive);

// The same turn left unblended: the turned box's pixels, laid out as ARGB8888 and zero where the turn
// leaves the box empty (what SDL leaves on a see-through ARGB8888 canvas when it draws the turned copy
// there without blending), and the box's place from the whole-pixel corner of `to`. False where
// turnInSoftware would refuse the picture whatever the target.
bool turnedCopy(const PixelsView& picture, const SDL_Rect& from, const SDL_FRect& to, double angle,
                SDL_RendererFlip flip, std::vector<Uint32>& pixels, SDL_Rect& box);

// True when rectangles can be filled here onto a surface of `target` format.
bool canFillInSoftware(Uint32 target);

// Fills `to`, which must lie wholly within the target, with `colour` blended
// over what is there.
void fillInSoftware(SDL_Surface& target, const SDL_Rect& to, SDL_Color colour);

}  // namespace engine
