#pragma once
// Textures loaded once by path and kept while the scenes draw them. A picture is drawn from its "@2x"
// twin (the name with "@2x" before the extension) when the content scale reaches the twin scale and
// the twin exists.
//
// Pictures can be asked for ahead (`prefetch`): they are decoded on threads of their own and become
// drawable when first drawn (or a few a frame once decoded). Every fetch marks its texture as used by the current draw, so that at a
// scene change only the textures the new scene does not use are released.
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/software_blend.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

// A loaded picture. On SDL's software renderer it keeps the pixels as they were decoded, which the
// renderer draws from straight, and makes an SDL texture of them only when a draw first needs SDL
// to draw it: so a picture becomes drawable without being copied. On other renderers it is only
// its texture.
class LoadedPicture {
public:
    // Keeps the pixels of `surface` (held by `owner` when it is a view of them); takes both.
    LoadedPicture(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Surface* owner);
    explicit LoadedPicture(SDL_Texture* texture);
    ~LoadedPicture();
    LoadedPicture(const LoadedPicture&) = delete;
    LoadedPicture& operator=(const LoadedPicture&) = delete;

    // Made on the first call from the pixels, blending; null when it cannot be made.
    SDL_Texture* texture();
    // Null when the picture is only a texture.
    const PixelsView* pixels() const { return surface_ ? &view_ : nullptr; }

private:
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Surface* owner_ = nullptr;
    PixelsView view_;
    SDL_Texture* texture_ = nullptr;
    bool textureTried_ = false;
};

// The file to read for a picture at a content scale: its "@2x" twin when the scale is 1.6 or more
// and the twin exists, else the file itself.
std::string resolveTwin(const std::string& path, double contentScale);

// Where a picture is wholly opaque: for each row, the runs of pixels whose alpha is 255. A part of
// the picture that lies within them can be copied instead of blended, which gives the same pixels.
class Opacity {
public:
    // Reads the alpha of an RGBA32 surface.
    static std::shared_ptr<const Opacity> of(const SDL_Surface& surface);
    // True when every pixel of the rectangle (picture pixels) has alpha 255.
    bool opaque(int x, int y, int w, int h) const;
    // True when every pixel of the picture has alpha 255.
    bool whole() const { return whole_; }

private:
    struct Run {
        std::uint16_t begin, end;
    };
    std::vector<std::uint32_t> rowStart_;  // rows' first run in runs_; one more at the end
    std::vector<Run> runs_;
    bool whole_ = false;
};

class TextureCache {
public:
    struct Entry {
        std::shared_ptr<LoadedPicture> picture;  // null when it failed
        int width = 0, height = 0;  // pixels of the file read (a twin is twice the size)
        bool twin = false;          // read from the "@2x" twin
        bool failed = false;
        long long used = 0;         // the last draw that fetched it or asked for it ahead
        long long drawn = 0;        // the last draw that drew it
        std::shared_ptr<const Opacity> opacity;  // null when not known (a colour matrix was applied)
        long long serial = 0;       // unique to this texture over the cache's life

        SDL_Texture* texture() const { return picture ? picture->texture() : nullptr; }
        const PixelsView* pixels() const { return picture ? picture->pixels() : nullptr; }
    };

    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    void setRenderer(SDL_Renderer* renderer);
    void setContentScale(double scale) { scale_ = scale; }

    // Loads (once) and returns the texture of a picture; an entry with failed set when it cannot be read.
    const Entry& get(const std::string& path);
    // A texture of the picture with a colour matrix applied to every pixel.
    const Entry& getFiltered(const std::string& path, const std::vector<float>& matrix);
    // Starts decoding a picture that is not loaded yet, on a thread of its own; counts as used.
    // `path` may also be the key of a tinted picture, as drawnSince gives it.
    void prefetch(const std::string& path);
    // The same for the picture with a colour matrix applied (decoded and tinted on the thread).
    void prefetchFiltered(const std::string& path, const std::vector<float>& matrix);

    // A new draw begins: what it fetches counts as used by it.
    void beginDraw() { ++draw_; }
    long long drawNumber() const { return draw_; }
    // The pictures drawn (not only asked for ahead) since the draw numbered `first`; a tinted
    // picture by its key, which prefetch takes.
    std::vector<std::string> drawnSince(long long first) const;
    // The same for the last `draws` draws that drew a picture, from the draw numbered `first` on.
    std::vector<std::string> drawnLately(long long first, long long draws) const;
    // Makes textures of at most `budget` pictures whose decoding has finished, so that the work is
    // spread over the frames before they are drawn; none after a big one.
    void adoptDecoded(int budget);
    static constexpr long long kBigPicturePixels = 1'000'000;
    // Releases every texture (and drops every decode) that the current draw did not fetch.
    void releaseUnused();
    void releaseAll();

    // True while the picture (or a tinted picture, by its key) is loaded or decoding.
    bool holds(const std::string& key) const { return entries_.count(key) > 0 || pending_.count(key) > 0; }
    std::size_t memoryBytes() const { return bytes_; }
    int count() const { return static_cast<int>(entries_.size()); }
    // Pictures decoded so far, ahead or not (each file read counts once a read).
    int decodes() const { return decodes_; }

private:
    struct Decoded {
        SDL_Surface* surface = nullptr;  // RGBA32 or (wholly opaque, for drawing) ARGB8888; null when unread
        SDL_Surface* owner = nullptr;    // holds the pixels when `surface` is a view of them
        void free();
        std::shared_ptr<const Opacity> opacity;
        bool twin = false;
        std::string error;
    };
    struct Pending {
        std::future<Decoded> decoding;
        long long used = 0;
    };
    // `forDrawing`: a wholly opaque picture comes in the pixel format SDL's software renderer copies
    // fastest (ARGB8888), since no colour matrix is applied to it.
    static Decoded decode(const std::string& path, double scale, bool forDrawing);
    // An ARGB8888 view of a wholly opaque RGBA32 picture, its pixels turned in place; null where
    // that cannot be done (the picture is then copied).
    static SDL_Surface* toArgbInPlace(SDL_Surface& rgba);
    // Marks a loaded or decoding picture as used by the current draw; false when it is neither.
    bool markUsed(const std::string& key);
    static void applyMatrix(SDL_Surface& surface, const std::vector<float>& matrix);
    static std::string filteredKey(const std::string& path, const std::vector<float>& matrix);
    Entry finish(const std::string& path, Decoded decoded, const std::vector<float>* matrix);
    Entry load(const std::string& path, const std::vector<float>* matrix);

    SDL_Renderer* renderer_ = nullptr;
    bool software_ = false;  // SDL's software renderer: pictures keep their pixels
    double scale_ = 1.0;
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_map<std::string, Pending> pending_;
    // Each tinted picture's file and matrix by its key, kept after its texture is released, so
    // that it can be decoded ahead again.
    std::unordered_map<std::string, std::pair<std::string, std::vector<float>>> filters_;
    std::size_t bytes_ = 0;
    long long draw_ = 0;
    long long serials_ = 0;
    int decodes_ = 0;
};

}  // namespace engine
