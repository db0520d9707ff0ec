/*
 * Draws random pictures onto random targets twice, with SDL's software renderer and with the
 * functions under test, and demands the same bits from both. A test builds a Targets pair, makes a
 * texture of a random picture, lets SDL draw into one surface and the function write into the
 * other, then compares them with firstDifference. The pair has to be equal before either side
 * draws, and SDL's queued commands have to be flushed before its surface is read. Where a function
 * returns false, the case is left to SDL and nothing is compared. The generators have fixed seeds,
 * so a failing case can be run again.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <random>
#include <string>
#include <vector>

#include "engine/render/software_blend.h"

using namespace engine;

namespace {

// A surface of random pixels; `clear` and `opaque` are the shares of alpha 0
// and 255.
SDL_Surface* randomSurface(int w, int h, Uint32 format, std::mt19937& rng, double clear = 0.2, double opaque = 0.3) {
    // The caller owns the surface and frees it with SDL_FreeSurface. The format has to be one of
    // 32 bits a pixel, since the loop below writes whole Uint32 values.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<double> share(0, 1);
    for (int y = 0; y < h; ++y) {
        // The pitch counts bytes and may be larger than w * 4, so the row address is worked out on
        // Uint8 before it is cast to pixels.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            // One draw picks the kind of alpha. With clear 0.2 and opaque 0.3, p = 0.1 gives 0, p
            // = 0.4 gives 255 and p = 0.7 gives a random byte, which can itself be 0 or 255.
            const double p = share(rng);
            const Uint32 a = p < clear ? 0 : p < clear + opaque ? 255 : static_cast<Uint32>(byte(rng));
            // The top byte is alpha in ARGB8888 and ABGR8888 alike, so one loop serves both. In
            // XRGB8888 the same byte is unused and simply holds these bits.
            row[x] = (a << 24) | (static_cast<Uint32>(byte(rng)) << 16) | (static_cast<Uint32>(byte(rng)) << 8) |
                     static_cast<Uint32>(byte(rng));
        }
    }
    return s;
}

// The first pixel where two surfaces of one size and format differ, as text;
// empty when none does.
std::string firstDifference(const SDL_Surface& a, const SDL_Surface& b) {
    // Only a's size bounds the loops, so b must be at least as large. Whole 32-bit values are
    // compared, so the unused byte of an XRGB8888 target has to match what SDL leaves there too.
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const Uint32 p = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a.pixels) + y * a.pitch)[x];
            const Uint32 q = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(b.pixels) + y * b.pitch)[x];
            // The scan goes row by row and stops here, so a failure names one position and both
            // raw values instead of flooding the output with thousands of pixels.
            if (p != q) {
                char text[96];
                SDL_snprintf(text, sizeof text, "at %d, %d: SDL %08x, here %08x", x, y, p, q);
                return text;
            }
        }
    // Tests compare this text with "", so a mismatch prints where it is and both values without
    // further code.
    return {};
}

// Two surfaces that start with the same pixels, and the renderer that draws into the first. It
// owns all three and is made anew for each case, so no case sees what an earlier one drew.
struct Targets {
    SDL_Surface* sdl;   // drawn by SDL's software renderer
    SDL_Surface* here;  // drawn by the functions under test
    SDL_Renderer* renderer;
    Targets(Uint32 format, std::mt19937& rng) {
        // About a tenth of the pixels are clear and half are opaque, the rest in between, so
        // blending is tried over clear, solid and half see-through ground alike.
        sdl = randomSurface(64, 48, format, rng, 0.1, 0.5);
        // Converting to the format it already has makes a plain copy. It has to happen before the
        // first drawing, or the two sides would start from different pixels.
        here = SDL_ConvertSurfaceFormat(sdl, format, 0);
        renderer = SDL_CreateSoftwareRenderer(sdl);
    }
    ~Targets() {
        // The renderer goes first because it draws into the sdl surface. A test destroys its
        // textures earlier still, while the renderer they belong to is alive.
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(sdl);
        SDL_FreeSurface(here);
    }
};

// A streaming texture of the picture, as the game's textures are on the software renderer.
SDL_Texture* textureOf(SDL_Renderer* renderer, SDL_Surface* picture, SDL_BlendMode blend) {
    // The texture takes the picture's own format because SDL_UpdateTexture copies bytes as they
    // are and converts nothing. The caller destroys it.
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, picture->format->format, SDL_TEXTUREACCESS_STREAMING, picture->w, picture->h);
    // Null goes back to the test, whose ASSERT_NE then ends it before the texture is used.
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture, nullptr, picture->pixels, picture->pitch);
    SDL_SetTextureBlendMode(texture, blend);
    return texture;
}

// Both have their colour bytes in the same places and differ in the top byte, which is alpha in
// the first and unused in the second. The blend arithmetic for that byte differs, so the tests go
// through both.
const Uint32 kTargetFormats[] = {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_XRGB8888};

}  // namespace

// Runs the 20 cases for two picture formats on two target formats, 80 drawings in all.
// copyInSoftware gets source, destination, clip, tint and mode in one call, while SDL is told the
// same through its texture and renderer state.
TEST(SoftwareBlend, ScaledTintedAndClippedPicturesGiveSdlsOwnPixels) {
    struct Case {
        const char* what;
        SDL_Rect from, to;
        SDL_Color tint;
        SDL_Rect clip;  // empty: the whole target
        bool additive;
        bool sdlsOwn = false;  // SDL takes a fast path of its own: left to it
    };
    const SDL_Color plain{255, 255, 255, 255};
    // Sizes are chosen so the steps through the source do not come out even: "larger" takes 10 x
    // 10 to 23 x 17, ratios of 2.3 and 1.7. Among the blended, untinted cases, those reaching past
    // the target and the one at its size are expected to be declined. A tint, a fade or adding
    // brings such shapes back to the function.
    const Case cases[] = {
        {"larger", {0, 0, 10, 10}, {3, 4, 23, 17}, plain, {}, false},
        {"smaller", {2, 1, 17, 13}, {40, 30, 9, 7}, plain, {}, false},
        {"only taller", {0, 0, 12, 6}, {5, 5, 12, 31}, plain, {}, false},
        {"a part, larger, to the target's edges", {5, 3, 7, 9}, {0, 0, 64, 48}, plain, {}, false},
        {"at its size, tinted", {0, 0, 17, 13}, {10, 20, 17, 13}, {255, 128, 7, 255}, {}, false},
        {"at its size, faded", {0, 0, 17, 13}, {10, 20, 17, 13}, {255, 255, 255, 77}, {}, false},
        {"scaled, tinted and faded", {1, 2, 15, 9}, {30, 2, 33, 40}, {90, 200, 255, 190}, {}, false},
        {"one pixel", {4, 4, 1, 1}, {60, 40, 4, 8}, {255, 255, 255, 1}, {}, false},
        {"larger, off the top left", {1, 1, 13, 11}, {-7, -5, 29, 23}, plain, {}, false, true},
        {"smaller, off the bottom right", {0, 0, 19, 15}, {55, 41, 11, 9}, plain, {}, false, true},
        {"at its size", {0, 0, 19, 15}, {3, 3, 19, 15}, plain, {}, false, true},
        {"larger, faded, off the top left", {1, 1, 13, 11}, {-7, -5, 29, 23}, {255, 255, 255, 200}, {}, false},
        {"smaller, tinted, off the bottom right, in a clip",
         {0, 0, 19, 15},
         {55, 41, 11, 9},
         {10, 255, 255, 255},
         {50, 30, 14, 14},
         false},
        {"larger, inside a clip", {0, 0, 19, 15}, {3, 2, 57, 44}, plain, {9, 7, 31, 17}, false},
        {"at its size, faded, off the left and in a clip",
         {0, 0, 19, 15},
         {-4, 10, 19, 15},
         {255, 255, 255, 99},
         {0, 12, 40, 20},
         false},
        {"wholly outside", {0, 0, 10, 10}, {70, 10, 20, 20}, plain, {}, false, true},
        {"faded, wholly outside", {0, 0, 10, 10}, {70, 10, 20, 20}, {255, 255, 255, 100}, {}, false},
        {"faded, wholly outside its clip", {0, 0, 10, 10}, {5, 5, 20, 20}, {255, 255, 255, 100}, {30, 30, 9, 9}, false},
        {"added at its size", {0, 0, 19, 15}, {8, 8, 19, 15}, plain, {}, true},
        {"added, scaled, faded, off the top", {2, 2, 9, 9}, {20, -9, 30, 31}, {255, 255, 255, 140}, {}, true},
    };
    std::mt19937 rng(7);
    for (Uint32 pictureFormat : {SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_ARGB8888})
        for (Uint32 targetFormat : kTargetFormats)
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + ", " + SDL_GetPixelFormatName(pictureFormat) + " onto " +
                             SDL_GetPixelFormatName(targetFormat));
                // With the formats known to be accepted, a false from copyInSoftware further down
                // can come only from the shape, the tint or the mode of the case.
                ASSERT_TRUE(canBlendInSoftware(pictureFormat, targetFormat));
                Targets t(targetFormat, rng);
                // Every source rectangle in the table lies inside 19 x 15, so neither side has to
                // cut the source for being out of range.
                SDL_Surface* picture = randomSurface(19, 15, pictureFormat, rng);
                SDL_Texture* texture =
                    textureOf(t.renderer, picture, c.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
                ASSERT_NE(texture, nullptr) << SDL_GetError();
                SDL_SetTextureColorMod(texture, c.tint.r, c.tint.g, c.tint.b);
                SDL_SetTextureAlphaMod(texture, c.tint.a);
                // A clip of width 0 stands for no clip. SDL then gets no clip call at all, and the
                // function gets the full target rectangle instead.
                const bool clipped = c.clip.w > 0;
                if (clipped) SDL_RenderSetClipRect(t.renderer, &c.clip);
                SDL_RenderCopy(t.renderer, texture, &c.from, &c.to);
                // SDL may hold render commands in a queue. Without the flush its surface could
                // still show the pixels from before the copy.
                SDL_RenderFlush(t.renderer);
                const bool drawn = copyInSoftware(
                    PixelsView{picture->pixels, picture->pitch, pictureFormat, picture->w, picture->h}, c.from, c.to,
                    *t.here, clipped ? c.clip : SDL_Rect{0, 0, t.here->w, t.here->h}, c.tint, c.additive);
                // The return value is part of the contract: the caller draws with SDL when it is
                // false. Taking a case marked sdlsOwn fails here just as declining one of the
                // others does.
                EXPECT_EQ(drawn, !c.sdlsOwn);
                if (drawn) {
                    EXPECT_EQ(firstDifference(*t.sdl, *t.here), "");
                }
                // The texture belongs to t.renderer, so it has to go before t does at the end of
                // the loop body.
                SDL_DestroyTexture(texture);
                SDL_FreeSurface(picture);
            }
}

// Covers the function for plain copies without scaling, which is given no clip and reports nothing
// back. The table therefore holds rectangles that lie wholly inside the 40 x 30 picture and the 64
// x 48 target, some touching the edge, such as 47 + 17 = 64.
TEST(SoftwareBlend, UntintedPicturesAtTheirSizeGiveSdlsOwnPixels) {
    struct Case {
        SDL_Rect from, to;
    };
    // Rows of many lengths at many offsets, in case SDL blends several pixels at once.
    const Case cases[] = {
        {{3, 2, 33, 25}, {20, 15, 33, 25}}, {{0, 0, 1, 1}, {0, 0, 1, 1}},     {{5, 5, 17, 3}, {47, 1, 17, 3}},
        {{0, 0, 40, 30}, {1, 3, 40, 30}},   {{7, 1, 9, 28}, {55, 20, 9, 28}}, {{2, 9, 3, 5}, {13, 42, 3, 5}},
    };
    std::mt19937 rng(5);
    for (Uint32 targetFormat : kTargetFormats)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(targetFormat)) + ", " + std::to_string(c.to.w) +
                         " wide at " + std::to_string(c.to.x));
            // Callers ask this first, as blendAtSizeInSoftware itself is given no way to decline.
            ASSERT_TRUE(canBlendAtSizeInSoftware(SDL_PIXELFORMAT_ABGR8888, targetFormat));
            Targets t(targetFormat, rng);
            SDL_Surface* picture = randomSurface(40, 30, SDL_PIXELFORMAT_ABGR8888, rng, 0.2, 0.2);
            SDL_Texture* texture = textureOf(t.renderer, picture, SDL_BLENDMODE_BLEND);
            ASSERT_NE(texture, nullptr);
            SDL_RenderCopy(t.renderer, texture, &c.from, &c.to);
            SDL_RenderFlush(t.renderer);
            blendAtSizeInSoftware(
                PixelsView{picture->pixels, picture->pitch, SDL_PIXELFORMAT_ABGR8888, picture->w, picture->h}, c.from,
                *t.here, c.to);
            EXPECT_EQ(firstDifference(*t.sdl, *t.here), "");
            SDL_DestroyTexture(texture);
            SDL_FreeSurface(picture);
        }
    EXPECT_FALSE(canBlendAtSizeInSoftware(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888))
        << "laid out as the target: SDL blends it another way";
}

// With blending off the source pixels replace the target's. The pictures are made with shares 0
// and 1, so their alpha is 255 throughout, and the rectangles stay inside both surfaces.
TEST(SoftwareBlend, CopiesWithoutBlendingGiveSdlsOwnPixels) {
    std::mt19937 rng(3);
    const Uint32 targetFormat = SDL_PIXELFORMAT_ARGB8888;
    for (Uint32 pictureFormat : {SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_ARGB8888}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(pictureFormat));
        ASSERT_TRUE(canCopyInSoftware(pictureFormat, targetFormat));
        Targets t(targetFormat, rng);
        SDL_Surface* picture = randomSurface(40, 30, pictureFormat, rng, 0.0, 1.0);
        SDL_Texture* texture = textureOf(t.renderer, picture, SDL_BLENDMODE_NONE);
        ASSERT_NE(texture, nullptr);
        const SDL_Rect from{3, 2, 35, 27}, to{21, 15, 35, 27};
        SDL_RenderCopy(t.renderer, texture, &from, &to);
        SDL_RenderFlush(t.renderer);
        copyAtSizeInSoftware(PixelsView{picture->pixels, picture->pitch, pictureFormat, picture->w, picture->h}, from,
                             *t.here, to);
        EXPECT_EQ(firstDifference(*t.sdl, *t.here), "");
        SDL_DestroyTexture(texture);
        SDL_FreeSurface(picture);
    }
    EXPECT_FALSE(canCopyInSoftware(SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_XRGB8888));
}

TEST(SoftwareBlend, TurnedPicturesGiveSdlsOwnPixels) {
    // Random parts of a picture, scaled, turned by random angles (small ones and quarters too),
    // mirrored, clipped, tinted or added, partly off the target: SDL's own turned copy, pixel for pixel.
    std::mt19937 rng(13);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const SDL_Color tints[] = {{255, 255, 255, 255}, {255, 255, 255, 140}, {90, 200, 255, 255}, {255, 30, 99, 7}};
    int drawn = 0;
    for (Uint32 targetFormat : kTargetFormats)
        for (int k = 0; k < 400; ++k) {
            Targets t(targetFormat, rng);
            SDL_Surface* picture = randomSurface(19, 15, SDL_PIXELFORMAT_ABGR8888, rng);
            // Adding comes round every 7 cases and the tints every 4. The two periods share no
            // factor, so within 28 cases each tint is met both added and blended.
            const bool additive = k % 7 == 3;
            const SDL_Color tint = tints[k % 4];
            SDL_Texture* texture = textureOf(t.renderer, picture, additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
            ASSERT_NE(texture, nullptr);
            SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
            SDL_SetTextureAlphaMod(texture, tint.a);
            // The corner is drawn first and bounds the size after it. With x = 14 the width is 1 +
            // (0 to 4), so the part ends at column 19 at the latest and stays inside the picture.
            const int x = static_cast<int>(rng() % 15), y = static_cast<int>(rng() % 11);
            const SDL_Rect from{x, y, 1 + static_cast<int>(rng() % (19 - x)), 1 + static_cast<int>(rng() % (15 - y))};
            const SDL_FRect to{static_cast<float>(uniform(-20, 60)), static_cast<float>(uniform(-20, 45)),
                               static_cast<float>(uniform(1, 50)), static_cast<float>(uniform(1, 40))};
            // Every fifth case takes a multiple of 90 from -360 to 360, and this test comes first:
            // k = 9 is a quarter turn although 9 is also a multiple of 3. Other multiples of 3
            // turn by a degree at most.
            const double angle = k % 5 == 4   ? 90.0 * (static_cast<int>(rng() % 9) - 4)
                                 : k % 3 == 0 ? uniform(-1, 1)
                                              : uniform(-360, 360);
            // The values 0 to 3 are the flip bits: none, across, down, and both together.
            const auto flip = static_cast<SDL_RendererFlip>(rng() % 4);
            const SDL_Rect clip{static_cast<int>(rng() % 30), static_cast<int>(rng() % 20),
                                10 + static_cast<int>(rng() % 40), 10 + static_cast<int>(rng() % 30)};
            const bool clipped = k % 4 == 1;
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(targetFormat)) + ", case " + std::to_string(k) +
                         ", angle " + std::to_string(angle));
            if (clipped) SDL_RenderSetClipRect(t.renderer, &clip);
            // A null centre turns the picture about the middle of its destination, so the function
            // has to take the same point.
            SDL_RenderCopyExF(t.renderer, texture, &from, &to, angle, nullptr, flip);
            SDL_RenderFlush(t.renderer);
            const SDL_Rect whole{0, 0, t.here->w, t.here->h};
            SDL_Rect area = whole;
            // The clip can reach past the target, for example x 29 with width 49 ends at 78 of 64.
            // The function writes straight into memory, so it is handed the part of the clip that
            // lies on the target.
            if (clipped) SDL_IntersectRect(&clip, &whole, &area);
            if (turnInSoftware(
                    PixelsView{picture->pixels, picture->pitch, SDL_PIXELFORMAT_ABGR8888, picture->w, picture->h}, from,
                    to, angle, flip, *t.here, area, tint, additive)) {
                ++drawn;
                EXPECT_EQ(firstDifference(*t.sdl, *t.here), "");
            }
            SDL_DestroyTexture(texture);
            SDL_FreeSurface(picture);
        }
    // Guards against a function that declines nearly everything, which would pass the comparisons
    // above by skipping them. There are 800 cases in all.
    EXPECT_GT(drawn, 600)
        << "only copies neither turned nor mirrored and untinted blends onto XRGB8888 are left to SDL";
}

TEST(SoftwareBlend, TurnedCopiesHoldWhatSdlLeavesOnASeeThroughCanvas) {
    // A turned picture that holds still is turned once and kept: the kept pixels must be what SDL's
    // own turn leaves on an empty ARGB8888 canvas, drawn there without blending.
    std::mt19937 rng(17);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, 96, 96, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(canvas);
    ASSERT_NE(renderer, nullptr);
    int turned = 0;
    for (int k = 0; k < 400; ++k) {
        SDL_Surface* picture = randomSurface(19, 15, SDL_PIXELFORMAT_ABGR8888, rng);
        SDL_Texture* texture = textureOf(renderer, picture, SDL_BLENDMODE_NONE);
        ASSERT_NE(texture, nullptr);
        const int x = static_cast<int>(rng() % 15), y = static_cast<int>(rng() % 11);
        const SDL_Rect from{x, y, 1 + static_cast<int>(rng() % (19 - x)), 1 + static_cast<int>(rng() % (15 - y))};
        // The corner is a whole number, so the offset of the turned pixels can be added to it
        // below without rounding.
        const SDL_FRect to{20, 24, static_cast<float>(uniform(1, 50)), static_cast<float>(uniform(1, 40))};
        const double angle = k % 5 == 4 ? 90.0 * (static_cast<int>(rng() % 9) - 4) : uniform(-360, 360);
        const auto flip = static_cast<SDL_RendererFlip>(rng() % 4);
        SCOPED_TRACE("case " + std::to_string(k) + ", angle " + std::to_string(angle));
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
        // One canvas serves all 400 cases, so it is set back to zeros before each. Otherwise the
        // last picture's pixels would count as a difference.
        SDL_RenderClear(renderer);
        SDL_RenderCopyExF(renderer, texture, &from, &to, angle, nullptr, flip);
        SDL_RenderFlush(renderer);
        std::vector<Uint32> pixels;
        SDL_Rect box;
        // The pixels come back as box.w x box.h values, row after row without padding, and box.x
        // and box.y count from the top-left corner of the destination. They can be negative, since
        // a turned picture sticks out of its rectangle.
        if (turnedCopy(PixelsView{picture->pixels, picture->pitch, SDL_PIXELFORMAT_ABGR8888, picture->w, picture->h},
                       from, to, angle, flip, pixels, box)) {
            ++turned;
            // A new surface starts as zeros. Whatever the box does not cover must therefore be
            // untouched on SDL's canvas too, so a box that is too small shows up as a difference.
            SDL_Surface* here = SDL_CreateRGBSurfaceWithFormat(0, canvas->w, canvas->h, 32, SDL_PIXELFORMAT_ARGB8888);
            for (int yy = 0; yy < box.h; ++yy)
                for (int xx = 0; xx < box.w; ++xx) {
                    // With to.x = 20 and box.x = -5, the first column of the box lands on canvas
                    // column 15.
                    const int cx = static_cast<int>(to.x) + box.x + xx, cy = static_cast<int>(to.y) + box.y + yy;
                    // Pixels that fall off the canvas are dropped, as SDL clips them. The pitch is
                    // in bytes, so it is divided by 4 to index whole pixels.
                    if (cx >= 0 && cy >= 0 && cx < here->w && cy < here->h)
                        static_cast<Uint32*>(here->pixels)[cy * here->pitch / 4 + cx] =
                            pixels[static_cast<std::size_t>(yy) * box.w + xx];
                }
            EXPECT_EQ(firstDifference(*canvas, *here), "");
            SDL_FreeSurface(here);
        }
        SDL_DestroyTexture(texture);
        SDL_FreeSurface(picture);
    }
    // Without a lower bound, a turnedCopy that declined every case would pass unnoticed.
    EXPECT_GT(turned, 350) << "only copies neither turned nor mirrored are left to SDL";
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(canvas);
}

// The alphas include 1 and 254, next to the ends of the range, where a rounding that differs from
// SDL's is most easily seen. The filled rectangle lies inside the target, and fillInSoftware is
// given no clip.
TEST(SoftwareBlend, HalfSeeThroughFillsGiveSdlsOwnPixels) {
    const SDL_Color colours[] = {{0, 0, 0, 128}, {255, 255, 255, 1}, {12, 200, 99, 254}, {255, 0, 128, 77}};
    std::mt19937 rng(11);
    for (Uint32 targetFormat : kTargetFormats)
        for (const auto& c : colours) {
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(targetFormat)) + ", alpha " + std::to_string(c.a));
            ASSERT_TRUE(canFillInSoftware(targetFormat));
            Targets t(targetFormat, rng);
            const SDL_Rect r{3, 5, 50, 40};
            SDL_SetRenderDrawBlendMode(t.renderer, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(t.renderer, c.r, c.g, c.b, c.a);
            SDL_RenderFillRect(t.renderer, &r);
            SDL_RenderFlush(t.renderer);
            fillInSoftware(*t.here, r, c);
            EXPECT_EQ(firstDifference(*t.sdl, *t.here), "");
        }
}

// Each line spoils one side of an otherwise accepted pair: a picture with no alpha, one with alpha
// in the low byte, a target with red and blue swapped, and a 16-bit target.
TEST(SoftwareBlend, OnlyKnownThirtyTwoBitFormatsAreTaken) {
    EXPECT_FALSE(canBlendInSoftware(SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ARGB8888)) << "a picture without alpha";
    EXPECT_FALSE(canBlendInSoftware(SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_ARGB8888));
    EXPECT_FALSE(canBlendInSoftware(SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_ABGR8888));
    EXPECT_FALSE(canBlendInSoftware(SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB565));
    EXPECT_FALSE(canFillInSoftware(SDL_PIXELFORMAT_ABGR8888));
}
