/*
 * Lays all frames of all pictures out on one large surface and saves it as a PNG. A first pass
 * counts the frames, because the surface has to be sized before anything is drawn; a second pass
 * loads each picture once, cuts its frames out of it and labels every cell. A picture that fails
 * to load still takes up its cells, which stay white but keep their labels, so the grid matches
 * the list.
 */
#include "tools/placeholder_art/gallery.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "engine/core/log.h"
#include "tools/placeholder_art/canvas.h"
#include "tools/placeholder_art/fonts.h"

namespace tools {

namespace fs = std::filesystem;

namespace {

constexpr int cell_w = 112;
constexpr int cell_h = 112;
// The thumbnail takes the upper part of a cell, and the two label lines start 83 and 96 pixels
// down, so a change here must leave room for both within cell_h.
constexpr int thumb_h = 80;
constexpr int columns = 36;
constexpr int label_size = 10;

struct FontCloser {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};

// A missing font or empty text draws nothing. The clip rectangle cuts long names off before they
// run into the next cell, and it is reset afterwards because later drawing uses the same surface.
void label(SDL_Surface& sheet, TTF_Font* font, const std::string& text, int x, int y, SDL_Color ink) {
    if (!font || text.empty()) return;
    SurfaceHandle line(TTF_RenderUTF8_Blended(font, text.c_str(), ink));
    if (!line) return;
    SDL_Rect clip{x, y, cell_w - 4, label_size + 4};
    SDL_SetClipRect(&sheet, &clip);
    SDL_Rect at{x, y, line->w, line->h};
    SDL_BlitSurface(line.get(), nullptr, &sheet, &at);
    SDL_SetClipRect(&sheet, nullptr);
}

}  // namespace

bool write_gallery(const fs::path& file, const fs::path& source_root, const fs::path& output_root,
                   const std::vector<Picture>& pictures, const ArtReport& report) {
    std::size_t cells = 0;
    for (const auto& picture : pictures) cells += picture.frames.size();
    // Rounds up, so 37 frames give (37 + 35) / 36 = 2 rows. An empty list gives 0, which is raised
    // to 1 below to keep the surface a real height.
    const int rows = static_cast<int>((cells + columns - 1) / columns);
    SurfaceHandle sheet(SDL_CreateRGBSurfaceWithFormat(0, columns * cell_w, std::max(1, rows) * cell_h, 32,
                                                       SDL_PIXELFORMAT_RGBA32));
    if (!sheet) {
        engine::log_line("zef-placeholder-art: the gallery is too large to make: " + std::string(SDL_GetError()));
        return false;
    }
    SDL_FillRect(sheet.get(), nullptr, SDL_MapRGBA(sheet->format, 238, 236, 230, 255));
    std::unique_ptr<TTF_Font, FontCloser> font(TTF_OpenFont(ZEF_PLACEHOLDER_FONT, label_size));
    std::size_t at = 0;
    for (const auto& picture : pictures) {
        std::error_code error;
        const fs::path real = source_root / picture.path;
        // With an error code, a failed lookup counts as "not there" instead of throwing, and the
        // output root is used.
        const fs::path from = fs::exists(real, error) ? real : output_root / picture.path;
        SurfaceHandle loaded(IMG_Load(from.c_str()));
        SurfaceHandle pixels(loaded ? SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0) : nullptr);
        const std::string sheet_name = fs::path(picture.path).stem().string();
        for (const auto& frame : picture.frames) {
            const int x = static_cast<int>(at % columns) * cell_w;
            const int y = static_cast<int>(at / columns) * cell_h;
            ++at;
            Canvas cell(*sheet, {x + 2, y + 2, cell_w - 4, thumb_h});
            cell.clear({255, 255, 255, 255});
            if (pixels) {
                SDL_Rect part{frame.x, frame.y, frame.width, frame.height};
                SDL_Rect whole{0, 0, pixels->w, pixels->h};
                // Only the part of the frame inside the picture is shown; a frame wholly outside
                // it leaves the cell white.
                if (SDL_IntersectRect(&part, &whole, &part)) {
                    // Shrinks but never enlarges: a 208 x 76 part gets min(1, 104/208, 76/76) =
                    // 0.5 and is drawn 104 x 38, centred.
                    const double by = std::min({1.0, (cell_w - 8.0) / part.w, (thumb_h - 4.0) / part.h});
                    const double w = part.w * by;
                    const double h = part.h * by;
                    cell.draw(*pixels, part, {x + cell_w / 2.0 - w / 2, y + 2 + thumb_h / 2.0 - h / 2, w, h});
                }
            }
            const std::string look = report.look_of(picture.path, frame.name);
            label(*sheet, font.get(), sheet_name + ":" + frame.name, x + 3, y + thumb_h + 3, {40, 40, 40, 255});
            label(*sheet, font.get(), look.empty() ? "NAMED BOX" : look, x + 3, y + thumb_h + 16,
                  look.empty() ? SDL_Color{200, 30, 30, 255} : SDL_Color{90, 90, 110, 255});
        }
    }
    std::error_code error;
    // The error is not checked here, since a folder that could not be made shows up as a failed
    // save just below.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
    if (IMG_SavePNG(sheet.get(), file.c_str()) != 0) {
        engine::log_line("zef-placeholder-art: " + file.string() + ": cannot be written: " + IMG_GetError());
        return false;
    }
    engine::log_line("zef-placeholder-art: gallery of " + std::to_string(cells) + " frames in " + file.string());
    return true;
}

}  // namespace tools
