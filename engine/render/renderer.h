#pragma once
// Draws the display tree with SDL2's renderer: every object becomes textured or coloured triangles
// (SDL_RenderGeometry), so rotation, tint, alpha and blend modes all go one way; pictures that are
// only turned, scaled or mirrored go through SDL_RenderCopyExF. Objects wholly outside the area
// drawn into (the output, or a container's clip) are skipped, and their textures are not fetched
// for the frame (those within a screen of it are decoded ahead, on threads of their own).
// Under an opaque rectangle that covers the whole output (the black of a scene change) nothing is
// drawn: the pictures there are only asked for ahead, so they decode while the screen is black.
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <SDL.h>

#include "engine/app/screen.h"
#include "engine/display/display_object.h"
#include "engine/render/stretch.h"
#include "engine/render/texture_cache.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

class Renderer {
public:
    // Takes over the SDL renderer: it is destroyed with this one, after its textures.
    Renderer(SDL_Renderer* renderer, const Screen& screen);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears to black and draws the tree under `root`.
    void draw(const DisplayObject& root);
    void present() { SDL_RenderPresent(sdl_); }
    // Writes what was last drawn as a PNG. Returns false (and logs) on failure.
    bool saveScreenshot(const std::string& path);

    // The surface SDL's software renderer draws into, when it is one. Pictures drawn scaled or tinted
    // and half see-through rectangles are then blended straight into it: the same pixels, faster.
    void setSoftwareTarget(std::function<SDL_Surface*()> target) { softwareTarget_ = std::move(target); }

    // The picture the object is drawn from (none for a group) starts to decode now, on a thread of
    // its own; a tinted one is tinted there too.
    void prefetch(const DisplayObject& o);

    TextureCache& textures() { return textures_; }
    SDL_Renderer* sdl() const { return sdl_; }
    // Triangles submitted by the last draw (for benchmarks).
    int lastTriangleCount() const { return triangles_; }
    // Objects of the last draw skipped for lying wholly outside the area drawn into.
    int lastCulledCount() const { return culled_; }
    // Text pictures kept from the last draw, and how many were ever made.
    int textPictureCount() const { return static_cast<int>(textPictures_.size()); }
    int textPicturesMade() const { return textPicturesMade_; }
    // Pictures kept scaled to the size they are drawn at.
    int prescaledCount() const { return static_cast<int>(prescaled_.size()); }
    // Pictures kept turned (or mirrored) as they are drawn.
    int turnedCount() const { return static_cast<int>(turned_.size()); }

private:
    void drawObject(const DisplayObject& o, const Matrix& parent, double parentAlpha);
    // The last object in drawing order that is an opaque upright rectangle over the whole output.
    const DisplayObject* findCover(const DisplayObject& root, const Matrix& m) const;
    void findCoverIn(const DisplayObject& o, const Matrix& parent, double parentAlpha, const DisplayObject*& found) const;
    // True when the local box, widened by `pad` local units, lands wholly outside the area drawn into.
    bool outside(const Matrix& m, const Bounds& local, double pad = 0.0) const;
    // True when the local box lands within one width or height of the area drawn into.
    bool near(const Matrix& m, const Bounds& local) const;
    void drawGroupChildren(const Group& g, const Matrix& m, double alpha);
    void drawMaskedGroup(const Group& g, const Matrix& m, double alpha);
    SDL_Surface* maskSurface(const std::string& path);
    void drawImage(const DisplayObject& o, const Matrix& m, double alpha);
    void drawRect(const DisplayObject& o, const Matrix& m, double alpha);
    void drawCircle(const DisplayObject& o, const Matrix& m, double alpha);
    void drawLine(const DisplayObject& o, const Matrix& m, double alpha);
    void drawMesh(const DisplayObject& o, const Matrix& m, double alpha);
    void drawText(const DisplayObject& o, const Matrix& m, double alpha);
    bool copyImage(const Matrix& m, double x0, double y0, double x1, double y1, SDL_Color c,
                   const TextureCache::Entry& tex, double u0, double v0, double u1, double v1, BlendMode blend);
    // An upright picture whose every pixel there is opaque, drawn untinted: copied, not blended (the
    // same pixels). Drawn scaled, it is scaled once into a picture of its own (software renderer).
    bool copyOpaque(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst);
    // Blends where SDL would take its slow path (scaled, tinted or added), straight into the software
    // target.
    bool blendDirect(const PixelsView* picture, const SDL_Rect& src, const SDL_FRect& dst, SDL_Color c,
                     BlendMode blend);
    // The pixels of a kept picture (a streaming texture), locked: the caller unlocks it.
    static bool lockKept(SDL_Texture* picture, PixelsView& view);
    // A kept picture (turned or scaled) blended whole at its size onto `to`: straight when it can be.
    void blendKept(SDL_Texture* picture, const SDL_Rect& to, SDL_Color c, BlendMode blend);
    bool fillDirect(const SDL_Rect& r, SDL_Color c);
    // A picture scaled across the output's edges, untinted: blended at its size from a kept scaled copy.
    bool copyScaledAcrossEdges(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst, SDL_Color c);
    // The software target and the part of it drawn into now; null when drawing straight is not possible.
    SDL_Surface* directTarget(SDL_Rect& area);
    // A picture turned or mirrored the same way two draws running is turned once, as SDL turns it,
    // and kept: then it is only blended at its size (software renderer).
    bool copyTurned(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                    SDL_RendererFlip flip, SDL_Color c, BlendMode blend);
    // A picture turned or mirrored on every frame, turned and blended straight into the software target
    // as SDL turns it; false when SDL must.
    bool turnDirect(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                    SDL_RendererFlip flip, SDL_Color c, BlendMode blend);
    struct Turned;
    bool turn(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst, double angle,
              SDL_RendererFlip flip, Turned& out);
    // SDL's own turn of the picture: the pixels of a box about the copy, `box` being its place from the
    // copy's whole-pixel corner, in `format`.
    bool turnWithSdl(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                     SDL_RendererFlip flip, std::vector<Uint32>& pixels, SDL_Rect& box, Uint32& format);
    void releaseUnusedTurned();
    // Copies an opaque picture's part at its size straight into the software target; false when SDL must.
    bool copyOpaqueDirect(const PixelsView* picture, const SDL_Rect& from, const SDL_Rect& to);
    // Copies without blending through SDL; false when there is no texture.
    bool copyWithSdl(SDL_Texture* picture, const SDL_Rect& from, const SDL_FRect& dst);
    SDL_Texture* prescaled(const TextureCache::Entry& tex, const SDL_Rect& src, int w, int h);
    // An opaque part stretched to a big picture at least twice its height only repeats its rows: it
    // is copied straight into the software output row by row, with no stretched copy kept.
    bool copyStretched(const TextureCache::Entry& tex, const SDL_Rect& src, const SDL_Rect& to);
    static constexpr long long kStretchedRowsPixels = 1'000'000;
    void releaseUnusedPrescaled();
    void quad(const Matrix& m, double x0, double y0, double x1, double y1, SDL_Color c, SDL_Texture* tex = nullptr,
              float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);
    // An upright rectangle (no turn or shear under m) filled straight, as the triangles would cover it.
    bool fillUpright(const Matrix& m, double x0, double y0, double x1, double y1, SDL_Color c, BlendMode blend);
    void segment(const Matrix& m, Point a, Point b, double width, SDL_Color c);
    void submit(SDL_Texture* tex, BlendMode blend);
    static SDL_Color colorOf(const DisplayObject& o, double alpha, Color base = {});

    SDL_Renderer* sdl_;
    const Screen& screen_;
    TextureCache textures_;
    TTF_Font* font_ = nullptr;
    bool fontTried_ = false;
    // Masked groups are drawn into a picture of their own, then limited by the mask on the CPU.
    SDL_Texture* maskTarget_ = nullptr;
    SDL_Texture* maskResult_ = nullptr;
    int maskW_ = 0, maskH_ = 0;
    long long maskDrawn_ = 0;  // the last draw that drew a masked group
    void releaseUnusedMaskLayers();
    std::vector<Uint32> maskPixels_;
    std::vector<std::pair<std::string, SDL_Surface*>> maskSurfaces_;
    // Text pictures by their words, kept while some text shows them: made once, not every frame.
    struct TextPicture {
        SDL_Texture* texture = nullptr;
        long long drawn = 0;  // the last draw that used it
    };
    SDL_Texture* textPicture(const std::string& text);
    void releaseUnusedText();
    std::unordered_map<std::string, TextPicture> textPictures_;
    long long draws_ = 0;
    int textPicturesMade_ = 0;
    // Opaque parts of pictures drawn scaled, scaled once, kept while drawn.
    struct PrescaledKey {
        long long serial;
        int x, y, w, h, toW, toH;
        bool operator==(const PrescaledKey&) const = default;
    };
    struct PrescaledHash {
        std::size_t operator()(const PrescaledKey& k) const;
    };
    std::unordered_map<PrescaledKey, TextPicture, PrescaledHash> prescaled_;
    struct Stretched {
        StretchedRows rows;
        long long drawn = 0;
    };
    std::unordered_map<PrescaledKey, Stretched, PrescaledHash> stretched_;  // by the sizes alone
    // Turned pictures: the turned pixels (only the part that is not wholly empty) and where they lie
    // from the whole-pixel corner of the rectangle drawn.
    struct TurnedKey {
        long long serial;
        int x, y, w, h;
        float toW, toH;
        double angle;
        int flip;
        bool operator==(const TurnedKey&) const = default;
    };
    struct TurnedHash {
        std::size_t operator()(const TurnedKey& k) const;
    };
    struct Turned {
        SDL_Texture* texture = nullptr;  // null when nothing of it shows
        int dx = 0, dy = 0, w = 0, h = 0;
        long long drawn = 0;
    };
    std::unordered_map<TurnedKey, Turned, TurnedHash> turned_;
    std::unordered_map<TurnedKey, long long, TurnedHash> turnSeen_;  // asked for, not kept yet: the last draw
    bool software_ = false;  // SDL's software renderer, which scales slowly while it blends
    std::function<SDL_Surface*()> softwareTarget_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    int triangles_ = 0;
    int culled_ = 0;
    const DisplayObject* cover_ = nullptr;  // while set, what is drawn lies beneath it and is not seen
    Bounds drawArea_;  // window pixels: the output, or the clip of the container being drawn
};

}  // namespace engine
