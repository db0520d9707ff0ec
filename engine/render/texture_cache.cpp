/*
 * Turns picture files into entries ready to draw. Each picture passes through decode, which uses
 * no cache members and so can run on a thread, and then finish, which makes the texture or keeps
 * the pixels and counts the bytes. A key, either a path or a path with its matrix, moves from
 * pending_ to entries_ when get, getFiltered or adoptDecoded collects the result. Both maps are
 * stamped with draw_, and releaseUnused drops whatever has an older stamp. Until setRenderer has
 * been given a renderer, fetches of new pictures yield failed entries and prefetches start
 * nothing.
 */
#include "engine/render/texture_cache.h"

#include <SDL.h>
#include <SDL_image.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "engine/app/screen.h"
#include "engine/core/log.h"
#include "engine/core/threads.h"
#include "engine/render/software_blend.h"

namespace engine {

std::string resolveTwin(const std::string& path, double contentScale) {
    if (contentScale < Screen::kTwinScale) return path;
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    std::string twin = path.substr(0, dot) + "@2x" + path.substr(dot);
    std::error_code ec;
    // With the error code given, a file system error does not throw; it counts as no twin.
    return std::filesystem::is_regular_file(twin, ec) ? twin : path;
}

std::shared_ptr<const Opacity> Opacity::of(const SDL_Surface& surface) {
    auto o = std::make_shared<Opacity>();
    // A row with very many runs (a speckled or dithered edge) keeps none: it only counts as not opaque.
    constexpr std::size_t kMostRunsARow = 64;
    if (surface.w > 65535 || surface.format->format != SDL_PIXELFORMAT_RGBA32) {
        // Run bounds are 16 bits wide, so wider surfaces get no runs. Zeros for every row, plus
        // the closing one, make each row look empty, and opaque then answers false.
        o->rowStart_.assign(static_cast<std::size_t>(std::max(0, surface.h)) + 1, 0);
        return o;
    }
    o->rowStart_.reserve(static_cast<std::size_t>(surface.h) + 1);
    for (int y = 0; y < surface.h; ++y) {
        const std::size_t first = o->runs_.size();
        o->rowStart_.push_back(static_cast<std::uint32_t>(first));
        const auto* row = static_cast<const Uint8*>(surface.pixels) + static_cast<std::ptrdiff_t>(y) * surface.pitch;
        int x = 0;
        while (x < surface.w) {
            while (x < surface.w && row[x * 4 + 3] != 255) ++x;
            const int begin = x;
            while (x < surface.w && row[x * 4 + 3] == 255) ++x;
            // Alphas 255, 255, 0, 255 give the runs {0, 2} and {3, 4}. When the row ends in a gap,
            // begin equals x and nothing is added.
            if (x > begin) o->runs_.push_back({static_cast<std::uint16_t>(begin), static_cast<std::uint16_t>(x)});
        }
        if (o->runs_.size() - first > kMostRunsARow) o->runs_.resize(first);
    }
    o->rowStart_.push_back(static_cast<std::uint32_t>(o->runs_.size()));
    o->runs_.shrink_to_fit();
    // The count alone would not do, since one row could have two runs and another none. Each run
    // must also span the full width.
    o->whole_ = surface.w > 0 && o->runs_.size() == static_cast<std::size_t>(surface.h) &&
                std::all_of(o->runs_.begin(), o->runs_.end(),
                            [&](const Run& r) { return r.begin == 0 && r.end == surface.w; });
    return o;
}

bool Opacity::opaque(int x, int y, int w, int h) const {
    const int rows = static_cast<int>(rowStart_.size()) - 1;
    // An empty rectangle is not opaque. The right edge needs no test here, because no run ends
    // beyond the picture's width.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || y + h > rows) return false;
    for (int yy = y; yy < y + h; ++yy) {
        const auto begin = runs_.begin() + rowStart_[static_cast<std::size_t>(yy)];
        const auto end = runs_.begin() + rowStart_[static_cast<std::size_t>(yy) + 1];
        // The first run that ends after x must hold the whole span.
        const auto it = std::upper_bound(begin, end, x, [](int v, const Run& r) { return v < r.end; });
        // With runs {0, 2} and {3, 8}, x 3 and w 4 fit in the second. For x 1 and w 3 the first
        // run is found, ends at 2 before 4, and the answer is false.
        if (it == end || it->begin > x || it->end < x + w) return false;
    }
    return true;
}

LoadedPicture::LoadedPicture(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Surface* owner)
    : renderer_(renderer),
      surface_(surface),
      owner_(owner),
      view_{surface->pixels, surface->pitch, surface->format->format, surface->w, surface->h} {}

// There are no pixels to make a texture from here, so it counts as tried and texture() returns
// this one at once.
LoadedPicture::LoadedPicture(SDL_Texture* texture) : texture_(texture), textureTried_(true) {}

LoadedPicture::~LoadedPicture() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (surface_) SDL_FreeSurface(surface_);
    if (owner_) SDL_FreeSurface(owner_);
}

SDL_Texture* LoadedPicture::texture() {
    // A failure is remembered too: later calls return null without trying or logging again.
    if (textureTried_) return texture_;
    textureTried_ = true;
    // Streaming, in the pixels' own format, so that the texture holds exactly the same pixels.
    texture_ = SDL_CreateTexture(renderer_, view_.format, SDL_TEXTUREACCESS_STREAMING, view_.width, view_.height);
    if (texture_ && SDL_UpdateTexture(texture_, nullptr, view_.pixels, view_.pitch) != 0) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (!texture_) texture_ = SDL_CreateTextureFromSurface(renderer_, surface_);
    if (!texture_) {
        log_line(std::string("cannot make a texture of a picture: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    return texture_;
}

TextureCache::~TextureCache() { releaseAll(); }

void TextureCache::setRenderer(SDL_Renderer* renderer) {
    // Textures belong to the renderer that made them, so none can be carried over to another.
    if (renderer != renderer_) releaseAll();
    renderer_ = renderer;
    SDL_RendererInfo info{};
    software_ = renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // The image decoders start here, on this thread, before any decoding thread uses them.
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
#if defined(__GLIBC__)
    // One allocator arena: a decoding thread would otherwise free its picture buffers into an arena
    // of its own, which keeps their pages (a session's memory would triple), and the pixels freed
    // once a decoded picture became a texture could not be reused for the next textures.
    mallopt(M_ARENA_MAX, 1);
#endif
}

void TextureCache::releaseAll() {
    entries_.clear();
    // A decoded result does not free its surfaces by itself, so each is collected and freed by
    // hand. Collecting waits for a decode still running, so this can block.
    for (auto& [path, p] : pending_)
        p.decoding.get().free();
    pending_.clear();
    bytes_ = 0;
}

void TextureCache::releaseUnused() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& e = it->second;
        // Call this after the new scene's fetches: straight after beginDraw no entry has the
        // current number yet, and everything would go.
        if (e.used == draw_) {
            ++it;
            continue;
        }
        // Must mirror the sum added in finish. Failed entries were never counted; they are dropped
        // as well, so a later get reads the file again.
        if (e.picture) bytes_ -= static_cast<std::size_t>(e.width) * static_cast<std::size_t>(e.height) * 4;
        it = entries_.erase(it);
    }
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.used == draw_) {
            ++it;
            continue;
        }
        it->second.decoding.get().free();
        it = pending_.erase(it);
    }
}

std::vector<std::string> TextureCache::drawnSince(long long first) const {
    std::vector<std::string> out;
    // The order of the result is that of the hash map, so callers cannot rely on it.
    for (const auto& [path, e] : entries_)
        if (e.drawn >= first && !e.failed) out.push_back(path);
    return out;
}

std::vector<std::string> TextureCache::drawnLately(long long first, long long draws) const {
    long long last = first;
    for (const auto& [path, e] : entries_) last = std::max(last, e.drawn);
    // With first 10, draws 3 and a latest drawn number of 20, this asks from 18 on: draws 18, 19
    // and 20. If nothing was drawn since first, the start is never earlier than first.
    return drawnSince(std::max(first, last - draws + 1));
}

void TextureCache::adoptDecoded(int budget) {
    for (auto it = pending_.begin(); it != pending_.end() && budget > 0;) {
        // A zero wait only polls, so decodes still under way are skipped and do not hold up the
        // frame.
        if (it->second.decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        // The old stamp is carried over, since adopting is not a use: a picture no longer asked
        // for can still be released at the scene change.
        const long long used = it->second.used;
        Decoded decoded = it->second.decoding.get();
        const std::string path = it->first;
        it = pending_.erase(it);
        const auto tinted = filters_.find(path);
        // A tinted picture is logged under its file name, not its key. No matrix is passed, as the
        // thread has already applied it.
        Entry e = finish(tinted != filters_.end() ? tinted->second.first : path, std::move(decoded), nullptr);
        e.used = used;
        entries_.emplace(path, e);
        --budget;
        // Making a big texture takes a frame's share alone (about 4 ms a million pixels); on the
        // software renderer a picture keeps its pixels and nothing is made.
        if (!software_ && static_cast<long long>(e.width) * e.height >= kBigPicturePixels) break;
    }
}

TextureCache::Decoded TextureCache::decode(const std::string& path, double scale, bool forDrawing) {
    Decoded d;
    const std::string file = resolveTwin(path, scale);
    d.twin = file != path;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) {
        // SDL keeps errors per thread, so the text is copied here; finish may run on another
        // thread and could not read it there.
        d.error = IMG_GetError();
        return d;
    }
    if (loaded->format->format == SDL_PIXELFORMAT_RGBA32) {
        d.surface = loaded;  // already as wanted
    } else {
        // Opacity::of and applyMatrix both read bytes in R, G, B, A order, so other formats are
        // converted first.
        d.surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
    }
    if (!d.surface) {
        d.error = SDL_GetError();
        return d;
    }
    // Measured before any change to ARGB8888, because Opacity::of finds no runs in other formats.
    d.opacity = Opacity::of(*d.surface);
    if (forDrawing && d.opacity->whole()) {
        // Copied as it stands onto the software renderer's ARGB8888 output, even when blended:
        // every pixel is opaque, so blending gives the same pixels.
        if (SDL_Surface* argb = toArgbInPlace(*d.surface)) {
            // The view has no pixels of its own, so the first surface must live as long as it
            // does. If neither the view nor the copy can be made, the RGBA32 surface is kept.
            d.owner = d.surface;
            d.surface = argb;
        } else if (SDL_Surface* copy = SDL_ConvertSurfaceFormat(d.surface, SDL_PIXELFORMAT_ARGB8888, 0)) {
            SDL_FreeSurface(d.surface);
            d.surface = copy;
        }
    }
    return d;
}

SDL_Surface* TextureCache::toArgbInPlace(SDL_Surface& rgba) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    // RGBA32 is R, G, B, A in memory and ARGB8888 is B, G, R, A: red and blue change places, in the
    // picture's own pixels, so that a large picture is never held twice while it is decoded.
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(rgba.pixels, rgba.w, rgba.h, 32, rgba.pitch,
                                                           SDL_PIXELFORMAT_ARGB8888);
    // Nothing has been changed yet, so decode can still convert by copy.
    if (!view) return nullptr;
    // Source and destination are the same memory and rectangle, so each pixel is rewritten in its
    // place: bytes 10, 20, 30, 255 become 30, 20, 10, 255.
    const SDL_Rect whole{0, 0, rgba.w, rgba.h};
    copyAtSizeInSoftware(PixelsView{rgba.pixels, rgba.pitch, SDL_PIXELFORMAT_ABGR8888, rgba.w, rgba.h}, whole, *view,
                         whole);
    return view;
#else
    (void)rgba;
    return nullptr;
#endif
}

void TextureCache::Decoded::free() {
    if (surface) SDL_FreeSurface(surface);
    if (owner) SDL_FreeSurface(owner);
    // Cleared so that a second call does nothing.
    surface = owner = nullptr;
}

// Takes over the decoded surfaces: they end up in the LoadedPicture or are freed here. The matrix
// is null when there is none or when it was applied during decoding.
TextureCache::Entry TextureCache::finish(const std::string& path, Decoded decoded, const std::vector<float>* matrix) {
    Entry e;
    e.twin = decoded.twin;
    SDL_Surface* surface = decoded.surface;
    if (!surface) {
        log_line("cannot read picture " + path + ": " + decoded.error);
        // Callers store failed entries too, so an unreadable file is not read again on every
        // fetch.
        e.failed = true;
        return e;
    }
    if (matrix) applyMatrix(*surface, *matrix);
    // A matrix can change alpha, so opacity measured before it would no longer hold.
    if (!matrix) e.opacity = std::move(decoded.opacity);
    // The size is read now because the surface is freed below when a texture is made from it.
    e.width = surface->w;
    e.height = surface->h;
    if (software_) {
        e.picture = std::make_shared<LoadedPicture>(renderer_, surface, decoded.owner);
    } else {
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
        decoded.free();
        if (!texture) {
            log_line("cannot make a texture of picture " + path + ": " + SDL_GetError());
            e.failed = true;
            return e;
        }
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        e.picture = std::make_shared<LoadedPicture>(texture);
    }
    e.serial = ++serials_;
    // Four bytes a pixel: 1024 x 512 counts 2,097,152. A texture that a kept picture makes later
    // is not added.
    bytes_ += static_cast<std::size_t>(e.width) * static_cast<std::size_t>(e.height) * 4;
    return e;
}

void TextureCache::applyMatrix(SDL_Surface& surface, const std::vector<float>& m) {
    // Four rows of five factors are needed; a shorter matrix leaves the picture unchanged.
    if (m.size() < 20) return;
    SDL_LockSurface(&surface);
    for (int yy = 0; yy < surface.h; ++yy) {
        auto* row = static_cast<Uint8*>(surface.pixels) + yy * surface.pitch;
        for (int xx = 0; xx < surface.w; ++xx) {
            Uint8* px = row + xx * 4;
            // All four channels are read before any is written, since each result depends on all
            // of them.
            const float in[4] = {px[0] / 255.f, px[1] / 255.f, px[2] / 255.f, px[3] / 255.f};
            for (int c = 0; c < 4; ++c) {
                const float* r = &m[static_cast<size_t>(c) * 5];
                const float v = r[0] * in[0] + r[1] * in[1] + r[2] * in[2] + r[3] * in[3] + r[4];
                // Adding a half rounds to the nearest value: 0.5 gives 128, and 1.0 gives 255.5,
                // cut to 255.
                px[c] = static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.f + 0.5f);
            }
        }
    }
    SDL_UnlockSurface(&surface);
}

std::string TextureCache::filteredKey(const std::string& path, const std::vector<float>& matrix) {
    std::string key = path + "#";
    // to_string writes six decimals, so matrices that agree that far share one entry.
    for (float f : matrix) key += std::to_string(f) + ",";
    return key;
}

TextureCache::Entry TextureCache::load(const std::string& path, const std::vector<float>* matrix) {
    if (!renderer_) {
        Entry e;
        e.failed = true;
        return e;
    }
    ++decodes_;
    // A picture to be tinted must stay RGBA32, hence forDrawing only without a matrix.
    return finish(path, decode(path, scale_, matrix == nullptr), matrix);
}

bool TextureCache::markUsed(const std::string& key) {
    // A failed entry also counts as present, so prefetch does not start its decode again.
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second.used = draw_;
        return true;
    }
    if (auto it = pending_.find(key); it != pending_.end()) {
        it->second.used = draw_;
        return true;
    }
    return false;
}

void TextureCache::prefetch(const std::string& path) {
    if (auto f = filters_.find(path); f != filters_.end()) {
        const auto [file, matrix] = f->second;  // a copy: prefetchFiltered may add filters
        prefetchFiltered(file, matrix);
        return;
    }
    if (markUsed(path) || !renderer_) return;
    ++decodes_;
    // Path and scale are captured by value: the thread needs nothing from the cache, and a later
    // setContentScale does not affect a decode under way.
    pending_.emplace(path, Pending{startThread([path, scale = scale_] { return decode(path, scale, true); }), draw_});
}

const TextureCache::Entry& TextureCache::get(const std::string& path) {
    auto it = entries_.find(path);
    if (it == entries_.end()) {
        if (auto p = pending_.find(path); p != pending_.end()) {
            // Waits if the thread has not finished; this still costs no second read of the file.
            Decoded decoded = p->second.decoding.get();
            pending_.erase(p);
            it = entries_.emplace(path, finish(path, std::move(decoded), nullptr)).first;
        } else {
            it = entries_.emplace(path, load(path, nullptr)).first;
        }
    }
    // Fetching sets both stamps, prefetching only `used`, which is how drawnSince tells them
    // apart. The returned reference survives later insertions but not the entry's release.
    it->second.used = it->second.drawn = draw_;
    return it->second;
}

void TextureCache::prefetchFiltered(const std::string& path, const std::vector<float>& matrix) {
    const std::string key = filteredKey(path, matrix);
    if (markUsed(key) || !renderer_) return;
    // Recorded before the decode starts, so that adoptDecoded and prefetch can find the file and
    // matrix from the key alone.
    filters_.try_emplace(key, path, matrix);
    ++decodes_;
    auto decodeTinted = [path, scale = scale_, matrix] {
        Decoded d = decode(path, scale, false);
        if (d.surface) applyMatrix(*d.surface, matrix);
        d.opacity = nullptr;  // not known once tinted
        return d;
    };
    pending_.emplace(key, Pending{startThread(decodeTinted), draw_});
}

const TextureCache::Entry& TextureCache::getFiltered(const std::string& path, const std::vector<float>& matrix) {
    const std::string key = filteredKey(path, matrix);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        // Needed even without a prefetch: drawnSince hands out this key, and prefetch can then
        // rebuild the picture after its release.
        filters_.try_emplace(key, path, matrix);
        if (auto p = pending_.find(key); p != pending_.end()) {
            Decoded decoded = p->second.decoding.get();
            pending_.erase(p);
            // The thread has tinted these pixels already; passing the matrix here would tint them
            // twice.
            it = entries_.emplace(key, finish(path, std::move(decoded), nullptr)).first;
        } else {
            it = entries_.emplace(key, load(path, &matrix)).first;
        }
    }
    it->second.used = it->second.drawn = draw_;
    return it->second;
}

}  // namespace engine
