#pragma once
// Draws placeholder pictures: each frame from its look, or, where it has none, as a coloured
// rectangle with a darker border and its name (a named box).
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL_ttf.h>

#include "tools/placeholder_art/colour.h"
#include "tools/placeholder_art/fonts.h"
#include "tools/placeholder_art/looks.h"
#include "tools/placeholder_art/picture_list.h"

namespace tools {

// The fill colour of a frame: the colour its name holds ("dice_red"), else one from a hash of its
// name, so the same name always looks the same.
Colour colour_for(const std::string& name);

class Painter {
public:
    // Without a readable font the pictures are drawn without names (and that is logged once).
    Painter(std::filesystem::path font_file, const LookTable& looks);

    // Writes the picture to `file`, `scale` pixels a unit: PNG, or JPEG when the name ends in
    // ".jpg". `looks` holds each frame's look, if any; a look that cannot be drawn leaves a named
    // box. The file appears whole or not at all. Returns false (and logs why) when it could not
    // be written.
    bool paint(const Picture& picture, const std::vector<std::optional<LookMatch>>& looks,
               const std::filesystem::path& file, int scale = 1);
    // The picture drawn in memory (RGBA32), or null.
    SurfaceHandle draw(const Picture& picture, const std::vector<std::optional<LookMatch>>& looks, int scale);

    Fonts& fonts() { return fonts_; }

private:
    // The font and image libraries stay up while the painter lives; they are declared first so
    // that they go down after the fonts are closed.
    struct TtfSession {
        TtfSession();
        ~TtfSession();
        TtfSession(const TtfSession&) = delete;
        TtfSession& operator=(const TtfSession&) = delete;
        bool ready;
    };
    struct ImageSession {
        ImageSession();
        ~ImageSession();
        ImageSession(const ImageSession&) = delete;
        ImageSession& operator=(const ImageSession&) = delete;
    };
    struct FontCloser {
        void operator()(TTF_Font* font) const {
            const std::lock_guard<std::mutex> hold(font_library_lock());
            TTF_CloseFont(font);
        }
    };
    using FontHandle = std::unique_ptr<TTF_Font, FontCloser>;

    struct Label {
        std::vector<std::string> lines;
        int size = 0;
    };

    TTF_Font* font(int size);
    // The largest font size, and the lines, at which the name fits the room; absent when even
    // the smallest size does not fit.
    std::optional<Label> fit_label(const std::string& name, int room_w, int room_h);
    void draw_label(SDL_Surface& canvas, const PictureFrame& frame, Colour fill);

    TtfSession ttf_;
    ImageSession images_;
    std::filesystem::path font_file_;
    std::map<int, FontHandle> label_fonts_;
    bool font_missing_ = false;
    const LookTable& looks_;
    Fonts fonts_;
};

}  // namespace tools
