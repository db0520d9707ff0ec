#pragma once
// Draws placeholder pictures: each frame a coloured rectangle with a darker border and its name.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL_ttf.h>

#include "tools/placeholder_art/picture_list.h"

namespace tools {

// The fill colour of a frame: the colour its name holds ("dice_red"), else one from a hash of its
// name, so the same name always looks the same.
struct Colour {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
};
Colour colour_for(const std::string& name);

class Painter {
public:
    // Without a readable font the pictures are drawn without names (and that is logged once).
    explicit Painter(std::filesystem::path font_file);

    // Writes the picture to `file`: PNG, or JPEG when the name ends in ".jpg". The file appears
    // whole or not at all. Returns false (and logs why) when it could not be written.
    bool paint(const Picture& picture, const std::filesystem::path& file);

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
        void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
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
    std::map<int, FontHandle> fonts_;
    bool font_missing_ = false;
};

}  // namespace tools
