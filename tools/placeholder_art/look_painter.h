#pragma once
// Draws one frame from its look: a figure (an emoji glyph), a button (a body with a symbol),
// text in real glyphs, or scenery (gradients, panels, hills, water...).
#include <SDL.h>

#include <string>

#include "tools/placeholder_art/canvas.h"
#include "tools/placeholder_art/fonts.h"
#include "tools/placeholder_art/looks.h"

namespace tools {

class LookPainter {
public:
    LookPainter(const LookTable& table, Fonts& fonts) : table_(table), fonts_(fonts) {}

    // Draws the frame `name`, `box` in pixels, `scale` pixels per content unit. Returns false,
    // drawing nothing, when the look cannot be drawn (a missing font or glyph).
    bool paint(SDL_Surface& canvas, SDL_Rect box, double scale, const LookMatch& match,
               const std::string& name);

    // The text a text look writes on the frame `name`.
    static std::string text_of(const LookMatch& match, const std::string& name);
    // The words with "{*}" (what the pattern's wildcard matched) and "{name}" filled in.
    static std::string fill_in(std::string words, const LookMatch& match, const std::string& name);
    // Whether a button symbol of that name is drawn as a shape.
    static bool known_symbol(const std::string& name);

private:
    bool figure(Canvas& canvas, Box box, const nlohmann::json& look);
    bool button(Canvas& canvas, Box box, const nlohmann::json& look, const std::string& words);
    bool symbol(Canvas& canvas, Box area, const nlohmann::json& look, const std::string& words, Colour ink);
    bool text(Canvas& canvas, Box box, const nlohmann::json& look, const std::string& words);
    void scenery(Canvas& canvas, Box box, const nlohmann::json& look);
    void backing(Canvas& canvas, Box box, const nlohmann::json& look);
    bool glyph(Canvas& canvas, Box area, const std::string& glyph, bool mirror, Colour tint);
    // The colour a look is known by: a plain shape's fill.
    Colour main_colour(const nlohmann::json& look) const;
    Colour colour(const nlohmann::json& look, const char* key, Colour fallback) const;

    const LookTable& table_;
    Fonts& fonts_;
};

}  // namespace tools
