/*
 * Renders emoji-like figures and fitted text into RGBA surfaces trimmed to their visible part.
 * Everything goes through Fonts::font, which opens a face per role and size on demand and
 * remembers a role that failed; figure and text then return null, so callers must handle a picture
 * that is not there. code_points supplies the decoded characters for choosing between the latin
 * and cjk roles and for finding missing glyphs. Fonts owns the faces and the cached figures, while
 * text hands its surface to the caller.
 */
#include "tools/placeholder_art/fonts.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "engine/core/log.h"
#include "tools/placeholder_art/canvas.h"
#include "tools/placeholder_art/looks.h"

namespace tools {

namespace {

// A bitmap font has fixed sizes only; any size asks for its one strike.
constexpr int figure_size = 109;
constexpr int measure_size = 64;

// Variation selectors and the zero-width joiner steer how neighbours are shown and need no glyph
// of their own.
bool joiner(char32_t c) { return c == 0xFE0F || c == 0xFE0E || c == 0x200D; }

// Encodes the remaining points as UTF-8 again: U+2694 U+FE0F leaves the bytes E2 9A 94. Broken
// input comes out as U+FFFD.
std::string without_joiners(const std::string& utf8) {
    std::string out;
    const auto points = code_points(utf8);
    for (char32_t c : points) {
        if (joiner(c)) continue;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Takes ownership of the rendered surface and frees it after converting; a failed rendering passes
// through as null.
SurfaceHandle rgba(SDL_Surface* rendered) {
    SurfaceHandle owned(rendered);
    if (!owned) return nullptr;
    return SurfaceHandle(SDL_ConvertSurfaceFormat(owned.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

// Gives at least one line, so text() can use the count as a height. A newline at the very end adds
// no line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line, '\n')) lines.push_back(line);
    if (lines.empty()) lines.emplace_back();
    return lines;
}

}  // namespace

// One lock for the process, created thread-safely at the first call; SDL_ttf opens faces through a
// single shared FreeType library, so separate Fonts objects have to take turns.
std::mutex& font_library_lock() {
    static std::mutex lock;
    return lock;
}

std::u32string code_points(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte's high bits tell how many bytes follow; -1 marks a stray continuation byte
        // or an invalid lead.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For longer sequences this catches one cut off by the end of the text; the added 1 keeps
        // it from firing on a plain byte.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size() + (extra == 0 ? 1 : 0)) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        // Masks off the length bits: C3 A9 keeps 3 from the lead, then 3 << 6 | 0x29 gives U+00E9.
        char32_t point = extra == 0 ? c : c & (0x3F >> extra);
        bool broken = false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) broken = true;
            point = (point << 6) | (next & 0x3F);
        }
        out += broken ? U'\uFFFD' : point;
        // A broken sequence advances one byte only, so a valid character right after the bad lead
        // is still read.
        i += broken ? 1 : static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// One character in these ranges, which include Hangul and full-width forms, sends the whole text
// to the cjk font, since a text is rendered with a single face.
bool needs_cjk(const std::string& utf8) {
    for (char32_t c : code_points(utf8)) {
        if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) ||
            (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
            (c >= 0xFF00 && c <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

Fonts::Fonts(const LookTable& table) : table_(table) {}

// The returned face stays owned by the cache. A failure is kept per role, so it is logged once and
// other sizes are not tried.
TTF_Font* Fonts::font(const std::string& role, int size) {
    if (unreadable_[role]) return nullptr;
    // Has to precede the lookup, so that all requests share one cache entry.
    if (role == "figure") size = figure_size;
    auto& slot = fonts_[{role, size}];
    if (!slot) {
        const std::string file = table_.font(role);
        if (!file.empty()) {
            const std::lock_guard<std::mutex> hold(font_library_lock());
            slot.reset(TTF_OpenFont(file.c_str(), size));
        }
        if (!slot) {
            engine::log_line("zef-placeholder-art: the " + role + " font \"" + file +
                             "\" cannot be opened (" + TTF_GetError() +
                             "); its looks are drawn as named boxes (tools/setup.sh installs it)");
            unreadable_[role] = true;
        }
    }
    return slot.get();
}

// With no usable font all characters except joiners, spaces and newlines count as lacking.
// Repeated characters are listed each time.
std::u32string Fonts::missing(const std::string& role, const std::string& text) {
    std::u32string lacking;
    TTF_Font* f = font(role, measure_size);
    for (char32_t c : code_points(text)) {
        if (joiner(c) || c == U'\n' || c == U' ') continue;
        if (!f || !TTF_GlyphIsProvided32(f, static_cast<Uint32>(c))) lacking += c;
    }
    return lacking;
}

// Failures are cached as null too, so a glyph that cannot be drawn is tried once. The surface
// belongs to the cache.
const SDL_Surface* Fonts::figure(const std::string& glyph) {
    if (auto found = figures_.find(glyph); found != figures_.end()) return found->second.get();
    SurfaceHandle trimmed;
    TTF_Font* f = font("figure", figure_size);
    if (f && !glyph.empty() && missing("figure", glyph).empty()) {
        SurfaceHandle whole = rgba(TTF_RenderUTF8_Blended(f, without_joiners(glyph).c_str(), {255, 255, 255, 255}));
        if (whole) {
            SDL_Rect visible = opaque_bounds(*whole);
            trimmed.reset(SDL_CreateRGBSurfaceWithFormat(0, visible.w, visible.h, 32, SDL_PIXELFORMAT_RGBA32));
            if (trimmed) {
                // Copies the pixels with their alpha; blending onto the transparent target would
                // darken the soft edges.
                SDL_SetSurfaceBlendMode(whole.get(), SDL_BLENDMODE_NONE);
                SDL_BlitSurface(whole.get(), &visible, trimmed.get(), nullptr);
            }
        }
    }
    return figures_.emplace(glyph, std::move(trimmed)).first->second.get();
}

// Measures at size 64 and scales. If one line measures 320 by 80 and the frame is 100 by 40, the
// factor is 0.3125 and the first size 20. If its ink is then 80 by 16, the second pass uses 20 *
// 1.25 = 25. Sizes stay within 4 to 400, so in a tiny frame the result may be larger than asked
// for.
SurfaceHandle Fonts::text(const std::string& utf8, int w, int h, SDL_Color ink) {
    const std::string role = needs_cjk(utf8) ? "cjk" : "latin";
    TTF_Font* probe = font(role, measure_size);
    if (!probe || w <= 0 || h <= 0) return nullptr;
    const auto lines = lines_of(utf8);
    // Starts at 1 so that empty text cannot cause a division by zero.
    int widest = 1;
    for (const auto& line : lines) {
        int lw = 0, lh = 0;
        if (!line.empty() && TTF_SizeUTF8(probe, line.c_str(), &lw, &lh) == 0) widest = std::max(widest, lw);
    }
    const int tall = std::max(1, TTF_FontLineSkip(probe) * static_cast<int>(lines.size()));
    const double by = std::min(static_cast<double>(w) / widest, static_cast<double>(h) / tall);
    int size = std::clamp(static_cast<int>(measure_size * by), 4, 400);
    // Fitted by the line height first, then by the glyphs' own visible part, so a digit fills
    // its frame rather than the room a line of text would take.
    SurfaceHandle best;
    for (int pass = 0; pass < 2; ++pass) {
        TTF_Font* f = font(role, size);
        if (!f) return best;
        TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
        // A wrap width of 0 breaks at newlines only, matching the lines measured above.
        SurfaceHandle whole = rgba(TTF_RenderUTF8_Blended_Wrapped(f, utf8.c_str(), ink, 0));
        if (!whole) return best;
        const SDL_Rect visible = opaque_bounds(*whole);
        SurfaceHandle trimmed(SDL_CreateRGBSurfaceWithFormat(0, visible.w, visible.h, 32, SDL_PIXELFORMAT_RGBA32));
        if (!trimmed) return best;
        SDL_SetSurfaceBlendMode(whole.get(), SDL_BLENDMODE_NONE);
        SDL_BlitSurface(whole.get(), &visible, trimmed.get(), nullptr);
        best = std::move(trimmed);
        const double grow = std::min(static_cast<double>(w) / visible.w, static_cast<double>(h) / visible.h);
        const int next = std::clamp(static_cast<int>(size * grow), 4, 400);
        // Only growth is worth another pass; if that pass fails, the first rendering is still
        // returned.
        if (next <= size) break;
        size = next;
    }
    return best;
}

}  // namespace tools
