#pragma once
// The fonts that looks draw with, opened once each: the colour emoji font for figures and
// symbols, and a bold rounded font for Latin and Cyrillic, another for Japanese, Chinese and
// Korean. Rendered glyph pictures are kept, since a sheet draws the same figure many times.
#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace tools {

class LookTable;

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceFree>;

// Pictures are drawn on several threads, each with its own fonts; opening and closing a font
// touches the font library that they share, so it happens under this lock.
std::mutex& font_library_lock();

// The code points of UTF-8 text; a broken byte counts as U+FFFD.
std::u32string code_points(const std::string& utf8);
// Whether text needs the font for Japanese, Chinese and Korean.
bool needs_cjk(const std::string& utf8);

class Fonts {
public:
    explicit Fonts(const LookTable& table);

    // The emoji picture (RGBA32, trimmed to its visible part), or null when the font or a glyph
    // is missing.
    const SDL_Surface* figure(const std::string& glyph);
    // The code points of `text` that the font for `role` lacks ("figure", "latin", "cjk"),
    // or every one of them when the font cannot be opened.
    std::u32string missing(const std::string& role, const std::string& text);
    // Text in the font for its script, the size chosen so it fits w x h; RGBA32, or null.
    SurfaceHandle text(const std::string& utf8, int w, int h, SDL_Color ink);

private:
    struct FontCloser {
        void operator()(TTF_Font* font) const {
            const std::lock_guard<std::mutex> hold(font_library_lock());
            TTF_CloseFont(font);
        }
    };
    using FontHandle = std::unique_ptr<TTF_Font, FontCloser>;

    TTF_Font* font(const std::string& role, int size);

    const LookTable& table_;
    std::map<std::pair<std::string, int>, FontHandle> fonts_;
    std::map<std::string, bool> unreadable_;
    std::map<std::string, SurfaceHandle> figures_;
};

}  // namespace tools
