#include "tools/placeholder_art/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/log.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

constexpr int largest_font = 28;
constexpr int smallest_font = 6;
constexpr int jpeg_quality = 90;

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceFree>;

void report(const std::string& what) { engine::log_line("zef-placeholder-art: " + what); }

std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

Colour from_hsv(double hue, double saturation, double value) {
    const double c = value * saturation;
    const double h = hue / 60.0;
    const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    if (h < 1) { r = c; g = x; }
    else if (h < 2) { r = x; g = c; }
    else if (h < 3) { g = c; b = x; }
    else if (h < 4) { g = x; b = c; }
    else if (h < 5) { r = x; b = c; }
    else { r = c; b = x; }
    const double m = value - c;
    auto byte = [m](double channel) { return static_cast<Uint8>(std::lround((channel + m) * 255.0)); };
    return {byte(r), byte(g), byte(b)};
}

Colour darker(Colour colour) {
    auto scale = [](Uint8 channel) { return static_cast<Uint8>(channel * 55 / 100); };
    return {scale(colour.r), scale(colour.g), scale(colour.b)};
}

Uint32 map_rgba(const SDL_Surface& surface, Colour colour) {
    return SDL_MapRGBA(surface.format, colour.r, colour.g, colour.b, 255);
}

// The border keeps at least a few pixels of fill visible.
int border_width(const PictureFrame& frame) {
    const int side = std::min(frame.width, frame.height);
    if (side >= 12) return 2;
    if (side >= 4) return 1;
    return 0;
}

void fill_frame(SDL_Surface& canvas, const PictureFrame& frame, Colour fill) {
    SDL_Rect outer{frame.x, frame.y, frame.width, frame.height};
    const int border = border_width(frame);
    SDL_FillRect(&canvas, &outer, map_rgba(canvas, border > 0 ? darker(fill) : fill));
    if (border == 0) return;
    SDL_Rect inner{frame.x + border, frame.y + border, frame.width - 2 * border,
                   frame.height - 2 * border};
    SDL_FillRect(&canvas, &inner, map_rgba(canvas, fill));
}

bool is_jpeg(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".jpg";
}

bool save(SDL_Surface& canvas, const fs::path& file) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) {
        report(file.parent_path().string() + ": cannot make the folder: " + error.message());
        return false;
    }
    // Written beside and renamed, so an interrupted build never leaves half a picture that
    // looks up to date.
    fs::path part = file;
    part += ".part";
    const int result = is_jpeg(file) ? IMG_SaveJPG(&canvas, part.c_str(), jpeg_quality)
                                     : IMG_SavePNG(&canvas, part.c_str());
    if (result != 0) {
        report(file.string() + ": cannot be written: " + IMG_GetError());
        fs::remove(part, error);
        return false;
    }
    fs::rename(part, file, error);
    if (error) {
        report(file.string() + ": cannot be written: " + error.message());
        fs::remove(part, error);
        return false;
    }
    return true;
}

}  // namespace

Colour colour_for(const std::string& name) {
    const std::uint32_t hash = fnv1a(name);
    const double hue = static_cast<double>(hash % 360u);
    const double saturation = 0.45 + static_cast<double>((hash >> 9) % 30u) / 100.0;
    const double value = 0.80 + static_cast<double>((hash >> 17) % 16u) / 100.0;
    return from_hsv(hue, saturation, value);
}

Painter::TtfSession::TtfSession() : ready(TTF_Init() == 0) {}

Painter::TtfSession::~TtfSession() {
    if (ready) TTF_Quit();
}

Painter::ImageSession::ImageSession() {
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}

Painter::ImageSession::~ImageSession() { IMG_Quit(); }

Painter::Painter(fs::path font_file) : font_file_(std::move(font_file)) {
    if (!ttf_.ready) {
        report(std::string("the font library did not start (") + TTF_GetError() +
               "); pictures are drawn without names");
        font_missing_ = true;
    }
}

TTF_Font* Painter::font(int size) {
    if (font_missing_) return nullptr;
    auto& slot = fonts_[size];
    if (!slot) {
        slot.reset(TTF_OpenFont(font_file_.c_str(), size));
        if (!slot) {
            report(font_file_.string() + ": cannot open the font (" + TTF_GetError() +
                   "); pictures are drawn without names");
            font_missing_ = true;
        }
    }
    return slot.get();
}

void Painter::draw_label(SDL_Surface& canvas, const PictureFrame& frame, Colour fill) {
    const int margin = border_width(frame) + 1;
    const int room_w = frame.width - 2 * margin;
    const int room_h = frame.height - 2 * margin;
    if (frame.name.empty() || room_w < 8 || room_h < smallest_font) return;

    // The largest size at which the name fits, found by shrinking in proportion to the overflow.
    int size = std::min(largest_font, room_h);
    int text_w = 0;
    int text_h = 0;
    TTF_Font* chosen = nullptr;
    while (size >= smallest_font) {
        TTF_Font* f = font(size);
        if (!f || TTF_SizeUTF8(f, frame.name.c_str(), &text_w, &text_h) != 0) return;
        if (text_w <= room_w && text_h <= room_h) {
            chosen = f;
            break;
        }
        const int by_width = text_w > room_w ? size * room_w / text_w : size;
        const int by_height = text_h > room_h ? size * room_h / text_h : size;
        size = std::min({size - 1, by_width, by_height});
    }
    if (!chosen) return;

    const int luminance = (fill.r * 299 + fill.g * 587 + fill.b * 114) / 1000;
    const SDL_Color ink = luminance > 140 ? SDL_Color{25, 25, 25, 255} : SDL_Color{250, 250, 250, 255};
    // Shaded text is smoothed against the fill itself, so the frame stays fully opaque.
    const SDL_Color paper{fill.r, fill.g, fill.b, 255};
    SurfaceHandle text(TTF_RenderUTF8_Shaded(chosen, frame.name.c_str(), ink, paper));
    if (!text) return;

    SDL_Rect inside{frame.x + margin, frame.y + margin, room_w, room_h};
    SDL_Rect target{frame.x + (frame.width - text->w) / 2, frame.y + (frame.height - text->h) / 2,
                    text->w, text->h};
    SDL_SetClipRect(&canvas, &inside);
    SDL_BlitSurface(text.get(), nullptr, &canvas, &target);
    SDL_SetClipRect(&canvas, nullptr);
}

bool Painter::paint(const Picture& picture, const fs::path& file) {
    SurfaceHandle canvas(
        SDL_CreateRGBSurfaceWithFormat(0, picture.width, picture.height, 32, SDL_PIXELFORMAT_RGBA32));
    if (!canvas) {
        report(file.string() + ": cannot make a " + std::to_string(picture.width) + "x" +
               std::to_string(picture.height) + " picture: " + SDL_GetError());
        return false;
    }
    SDL_FillRect(canvas.get(), nullptr, SDL_MapRGBA(canvas->format, 0, 0, 0, 0));
    for (const auto& frame : picture.frames) {
        const Colour fill = colour_for(frame.name);
        fill_frame(*canvas, frame, fill);
        draw_label(*canvas, frame, fill);
    }
    return save(*canvas, file);
}

}  // namespace tools
