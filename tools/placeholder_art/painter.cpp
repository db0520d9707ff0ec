/*
 * Turns a picture's list of frames into pixels and writes them to disk. Painting first builds the
 * whole canvas in memory, frame by frame, trying the frame's look and falling back to a coloured
 * box with a fitted name, and saves only a canvas that could be made. Label fonts are opened on
 * first use and cached by size inside the painter. That cache has no lock of its own, so a painter
 * must serve one thread at a time; only opening and closing a font takes the lock shared by all
 * painters.
 */
#include "tools/placeholder_art/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/log.h"
#include "tools/placeholder_art/look_painter.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

constexpr int largest_font = 28;
constexpr int smallest_font = 6;
constexpr int jpeg_quality = 90;

void report(const std::string& what) { engine::log_line("zef-placeholder-art: " + what); }

// The 32-bit FNV-1a hash, which wraps on overflow by design. Its result depends on the bytes
// alone, so a name keeps its colour from one run to the next.
std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// Expects a hue from 0 up to but not including 360, and saturation and value from 0 to 1. `c` is
// the gap between the strongest and weakest channel, and `m` lifts all three to the wanted value.
// Hue 120, saturation 0.5 and value 0.8 give c = 0.4, x = 0 and m = 0.4, hence 102, 204, 102.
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
    return {byte(r), byte(g), byte(b), 255};
}

Colour darker(Colour colour) {
    auto scale = [](Uint8 channel) { return static_cast<Uint8>(channel * 55 / 100); };
    return {scale(colour.r), scale(colour.g), scale(colour.b), 255};
}

Uint32 map_rgba(const SDL_Surface& surface, Colour colour) {
    return SDL_MapRGBA(surface.format, colour.r, colour.g, colour.b, 255);
}

// The border keeps at least a few pixels of fill visible.
int border_width(const PictureFrame& frame) {
    // The shorter side decides: 12 pixels keep 8 of fill inside a border of 2, 4 keep 2 inside a
    // border of 1, and 3 get no border.
    const int side = std::min(frame.width, frame.height);
    if (side >= 12) return 2;
    if (side >= 4) return 1;
    return 0;
}

void fill_frame(SDL_Surface& canvas, const PictureFrame& frame, Colour fill) {
    SDL_Rect outer{frame.x, frame.y, frame.width, frame.height};
    const int border = border_width(frame);
    // The whole box takes the border colour first and the inner rectangle then covers its middle,
    // which leaves the border standing. Without a border this one fill is the finished box.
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
    // The format is chosen from `file`, because the temporary name ends in ".part" and no longer
    // shows it.
    const int result = is_jpeg(file) ? IMG_SaveJPG(&canvas, part.c_str(), jpeg_quality)
                                     : IMG_SavePNG(&canvas, part.c_str());
    if (result != 0) {
        report(file.string() + ": cannot be written: " + IMG_GetError());
        fs::remove(part, error);
        return false;
    }
    // The temporary file lies in the same folder, so this is a plain rename that replaces any
    // older picture.
    fs::rename(part, file, error);
    if (error) {
        report(file.string() + ": cannot be written: " + error.message());
        fs::remove(part, error);
        return false;
    }
    return true;
}

}  // namespace

// A frame named after a colour is painted in it, so that pictures matched by colour (a colour die's
// faces and what asks for them) can be told apart by eye. Longer words first: "darkblue" before
// "blue".
std::optional<Colour> named_colour(const std::string& name) {
    // The first table entry found anywhere in the name wins, not the word that stands first in it:
    // "red_blue" is painted blue. Case counts.
    static const std::pair<const char*, Colour> words[] = {
        {"darkblue", {30, 50, 150}}, {"yellow", {240, 210, 40}}, {"orange", {245, 140, 30}},
        {"violet", {140, 70, 200}},  {"green", {60, 170, 60}},   {"blue", {60, 120, 230}},
        {"pink", {245, 140, 190}},   {"red", {215, 40, 40}}};
    for (const auto& [word, colour] : words)
        if (name.find(word) != std::string::npos) return colour;
    return std::nullopt;
}

Colour colour_for(const std::string& name) {
    if (const auto named = named_colour(name)) return *named;
    const std::uint32_t hash = fnv1a(name);
    const double hue = static_cast<double>(hash % 360u);
    // Different bits of the hash drive each part, so names with the same hue can still differ.
    // Saturation runs from 0.45 to 0.74 and value from 0.80 to 0.95, which keeps the fills clear
    // of grey and black.
    const double saturation = 0.45 + static_cast<double>((hash >> 9) % 30u) / 100.0;
    const double value = 0.80 + static_cast<double>((hash >> 17) % 16u) / 100.0;
    return from_hsv(hue, saturation, value);
}

// The outcome is remembered so that the destructor shuts down only a library that did start.
Painter::TtfSession::TtfSession() : ready(TTF_Init() == 0) {}

Painter::TtfSession::~TtfSession() {
    if (ready) TTF_Quit();
}

Painter::ImageSession::ImageSession() {
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}

Painter::ImageSession::~ImageSession() { IMG_Quit(); }

// Members start in the order of their declaration, so the font library is up before `fonts_` is
// built. The table is held by reference and must outlive the painter.
Painter::Painter(fs::path font_file, const LookTable& looks)
    : font_file_(std::move(font_file)), looks_(looks), fonts_(looks) {
    if (!ttf_.ready) {
        report(std::string("the font library did not start (") + TTF_GetError() +
               "); pictures are drawn without names");
        font_missing_ = true;
    }
}

// Returns a font that the cache still owns, or null once fonts have failed. The first failure sets
// `font_missing_`, so later calls neither try again nor repeat the message.
TTF_Font* Painter::font(int size) {
    if (font_missing_) return nullptr;
    auto& slot = label_fonts_[size];
    if (!slot) {
        {
            const std::lock_guard<std::mutex> hold(font_library_lock());
            // The slot is empty here, so reset() has no old font to close. Closing one would take
            // the same mutex again through FontCloser and hang.
            slot.reset(TTF_OpenFont(font_file_.c_str(), size));
        }
        if (!slot) {
            report(font_file_.string() + ": cannot open the font (" + TTF_GetError() +
                   "); pictures are drawn without names");
            font_missing_ = true;
        }
    }
    return slot.get();
}

namespace {

// The name whole, or broken once after a "_", "." or blank into two lines.
std::vector<std::vector<std::string>> line_choices(const std::string& name) {
    std::vector<std::vector<std::string>> choices{{name}};
    // The bounds keep both halves non-empty, and the separator stays on the first line:
    // "button_play" gives the whole name, then "button_" over "play".
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] == '_' || name[i] == '.' || name[i] == ' ') {
            choices.push_back({name.substr(0, i + 1), name.substr(i + 1)});
        }
    }
    return choices;
}

}  // namespace

std::optional<Painter::Label> Painter::fit_label(const std::string& name, int room_w, int room_h) {
    std::optional<Label> best;
    // The start size grows with the box but stays within its height and 96: a room of 300 by 200
    // starts at 40, one of 600 by 600 at 96 rather than 120. Two lines start at half of that each.
    const int start = std::min({room_h, std::max(largest_font, std::min(room_w, room_h) / 5), 96});
    for (auto& lines : line_choices(name)) {
        // Shrink in proportion to the overflow until the lines fit.
        int size = start / static_cast<int>(lines.size());
        // A layout is tried only while it could beat the best size so far. On a tie the earlier
        // one stays, and the unbroken name comes first.
        while (size >= smallest_font && (!best || size > best->size)) {
            TTF_Font* f = font(size);
            if (!f) return std::nullopt;
            int widest = 0;
            for (const auto& line : lines) {
                int w = 0;
                int h = 0;
                if (TTF_SizeUTF8(f, line.c_str(), &w, &h) != 0) return std::nullopt;
                widest = std::max(widest, w);
            }
            const int tall = TTF_FontLineSkip(f) * static_cast<int>(lines.size());
            if (widest <= room_w && tall <= room_h) {
                best = Label{lines, size};
                break;
            }
            const int by_width = widest > room_w ? size * room_w / widest : size;
            const int by_height = tall > room_h ? size * room_h / tall : size;
            // With size 28, a width of 140 and room for 100, the next try is 20. Taking at most
            // size - 1 makes sure the loop moves on when the proportional result rounds back to
            // the same size.
            size = std::min({size - 1, by_width, by_height});
        }
    }
    return best;
}

void Painter::draw_label(SDL_Surface& canvas, const PictureFrame& frame, Colour fill) {
    const int margin = border_width(frame) + 1;
    const int room_w = frame.width - 2 * margin;
    const int room_h = frame.height - 2 * margin;
    // A box too small for readable text keeps its colour and goes without a name.
    if (frame.name.empty() || room_w < 8 || room_h < smallest_font) return;
    const auto label = fit_label(frame.name, room_w, room_h);
    if (!label) return;
    // fit_label has just measured with this size, so the font comes from the cache and is not
    // null.
    TTF_Font* f = font(label->size);

    // The weights add up to 1000, so the result stays within 0 to 255. A fill of 240, 210, 40
    // gives 199 and gets dark ink; 60, 120, 230 gives 114 and gets light ink.
    const int luminance = (fill.r * 299 + fill.g * 587 + fill.b * 114) / 1000;
    const SDL_Color ink = luminance > 140 ? SDL_Color{25, 25, 25, 255} : SDL_Color{250, 250, 250, 255};
    // Shaded text is smoothed against the fill itself, so the frame stays fully opaque.
    const SDL_Color paper{fill.r, fill.g, fill.b, 255};
    std::string text = label->lines.front();
    for (std::size_t i = 1; i < label->lines.size(); ++i) text += "\n" + label->lines[i];
    TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
    // A wrap width of 0 breaks lines only at the "\n" put in above, so the layout stays the one
    // that was measured.
    SurfaceHandle rendered(TTF_RenderUTF8_Shaded_Wrapped(f, text.c_str(), ink, paper, 0));
    if (!rendered) return;
    SDL_Rect inside{frame.x + margin, frame.y + margin, room_w, room_h};
    SDL_Rect target{frame.x + (frame.width - rendered->w) / 2,
                    frame.y + (frame.height - rendered->h) / 2, rendered->w, rendered->h};
    // Clipping keeps stray glyph pixels off the border and the neighbouring frames. It must be
    // lifted afterwards, since SDL_FillRect obeys it too and the next frames would be cut.
    SDL_SetClipRect(&canvas, &inside);
    SDL_BlitSurface(rendered.get(), nullptr, &canvas, &target);
    SDL_SetClipRect(&canvas, nullptr);
}

SurfaceHandle Painter::draw(const Picture& picture, const std::vector<std::optional<LookMatch>>& looks,
                            int scale) {
    SurfaceHandle canvas(SDL_CreateRGBSurfaceWithFormat(0, picture.width * scale, picture.height * scale, 32,
                                                        SDL_PIXELFORMAT_RGBA32));
    if (!canvas) {
        report(picture.path + ": cannot make a " + std::to_string(picture.width * scale) + "x" +
               std::to_string(picture.height * scale) + " picture: " + SDL_GetError());
        return nullptr;
    }
    // Whatever no frame covers stays fully transparent.
    SDL_FillRect(canvas.get(), nullptr, SDL_MapRGBA(canvas->format, 0, 0, 0, 0));
    LookPainter look_painter(looks_, fonts_);
    for (std::size_t i = 0; i < picture.frames.size(); ++i) {
        // A copy, because the same picture is drawn at more than one scale and its frames must
        // keep their unscaled numbers.
        PictureFrame frame = picture.frames[i];
        frame.x *= scale;
        frame.y *= scale;
        frame.width *= scale;
        frame.height *= scale;
        const SDL_Rect box{frame.x, frame.y, frame.width, frame.height};
        // `looks` runs parallel to the frames; a frame past its end counts as having no look.
        if (i < looks.size() && looks[i] && look_painter.paint(*canvas, box, scale, *looks[i], frame.name)) {
            continue;
        }
        // Wipes anything a look left in the box before it gave up, so the named box starts from a
        // clear area.
        SDL_FillRect(canvas.get(), &box, SDL_MapRGBA(canvas->format, 0, 0, 0, 0));
        const Colour fill = colour_for(frame.name);
        fill_frame(*canvas, frame, fill);
        draw_label(*canvas, frame, fill);
    }
    return canvas;
}

bool Painter::paint(const Picture& picture, const std::vector<std::optional<LookMatch>>& looks,
                    const fs::path& file, int scale) {
    SurfaceHandle canvas = draw(picture, looks, scale);
    return canvas && save(*canvas, file);
}

}  // namespace tools
