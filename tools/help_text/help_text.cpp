/*
 * Turns one JSON file of help titles and paragraphs per language into small pictures packed on one
 * sheet, with tables of where the pictures stand. Data runs from parse_texts to Texts, through
 * lay_out to Tables of Lines and Pieces, and then through write_language to files. Lines are
 * rendered whole, cut into separate blots of ink and numbered, so that a reader can rebuild each
 * page from names and corners. The grid in the header ties wrapping, layout and checks together.
 * Errors in the texts are thrown as TextError and end the run before its first write, because run
 * lays out the languages first and writes afterwards.
 */
#include "tools/help_text/help_text.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "tools/sheet_pack/shelf_packer.h"

namespace help_text {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// --- Text ----------------------------------------------------------------------------------------

struct CodePoint {
    char32_t value = 0;
    // The range is half open: begin is the lead byte and end the byte after the last one, so the
    // next code point begins at this end.
    size_t begin = 0;  // byte offsets into the text
    size_t end = 0;
};

// The code points of UTF-8 text; empty with ok = false when the bytes are not UTF-8.
std::vector<CodePoint> decode(const std::string& text, bool& ok) {
    // The lead byte tells how many bytes follow, and each of those adds six bits. The caller must
    // look at ok, since an empty result also stands for empty text.
    std::vector<CodePoint> out;
    ok = true;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte choose the length: 0xxxxxxx has no further byte, 110xxxxx
        // one, 1110xxxx two, 11110xxx three. Anything else, such as a continuation byte in first
        // place, gives -1.
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
        // i + extra is the index of the last byte of the sequence, so it must lie inside the text
        // before the loop below reads it.
        if (extra < 0 || (extra > 0 && i + extra >= text.size())) {
            ok = false;
            return {};
        }
        // The mask drops the length bits: 0x1F for one further byte, 0x0F for two, 0x07 for three.
        char32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 2) {
                ok = false;
                return {};
            }
            // The bytes E3 81 82 start as 3, become 3 * 64 + 1 = 193, then 193 * 64 + 2 = 12354,
            // which is U+3042.
            value = (value << 6) | (next & 0x3F);
        }
        out.push_back({value, i, i + extra + 1});
        i += extra + 1;
    }
    return out;
}

std::string hex(char32_t c) {
    // At least four digits are printed, and a code point needs six at most, so the buffer has room
    // to spare.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

std::string where(const std::string& file, int page) {
    // Pages count from 1 here, as in the keys of the JSON. The text ends in a colon and a space so
    // that a message can be appended directly.
    return "help-text: " + file + ": page " + std::to_string(page) + ": ";
}

// Closing marks that never start a line and opening marks that never end one, where lines may
// break between any two characters.
bool never_starts_line(char32_t c) {
    // Small kana, repeat marks and the long vowel mark are in the list beside the punctuation,
    // because they belong to the character before them.
    static const std::u32string marks =
        U"、。，．・：；！？）］」』】〕》ーゝゞ々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ,.:;!?)]";
    return marks.find(c) != std::u32string::npos;
}
bool never_ends_line(char32_t c) {
    static const std::u32string marks = U"（［「『【〔《([";
    return marks.find(c) != std::u32string::npos;
}
bool latin_or_digit(char32_t c) {
    // The last range takes in accented Latin letters, so that a word such as "été" is held
    // together like an unaccented one when break_points may break between characters.
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           (c >= 0xC0 && c <= 0x24F);
}

// --- Pictures ------------------------------------------------------------------------------------

struct Box {
    // The defaults describe an empty box. With inclusive edges a single pixel has x0 == x1 and
    // width 1, which is why width() adds 1.
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
    bool empty() const { return x1 < x0; }
    int width() const { return empty() ? 0 : x1 - x0 + 1; }
};

Box ink_box(const Picture& p) {
    // Starts inside out, with the low edges past the picture and the high ones before it, so the
    // first pixel with ink sets all four. Even the faintest alpha counts as ink.
    Box box{p.width, p.height, -1, -1};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.alpha(x, y) > 0) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    // Without ink the low edges still hold the picture's size. The default box has them at 0, so a
    // caller that subtracts x0 or y0 shifts nothing.
    if (box.x1 < 0) return Box{};
    return box;
}

Picture from_surface(SDL_Surface* surface) {
    Picture p;
    // Takes over the surface and frees it on every path, so callers must not use it afterwards. A
    // null surface gives an empty picture instead of an error.
    if (!surface) return p;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (!rgba) return p;
    p.width = rgba->w;
    p.height = rgba->h;
    p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < p.height; ++y) {
        // Surface rows may be padded, so each row is found by the pitch in bytes, while the
        // picture stores its rows without gaps.
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
        std::copy(row, row + p.width * 4, p.rgba.begin() + static_cast<long>(y) * p.width * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return p;
}

// Where a rendering of this face has the top of `letter`: the row its ink starts on.
int letter_top(TTF_Font* font, const Header& header) {
    // Subtracting this row from a line's y puts the ink of the letter, not the upper edge of the
    // rendered picture, on the grid. A letter without ink gives 0, which leaves the grid value as
    // it is.
    const Box box = ink_box(render(font, header.letter, header));
    return box.empty() ? 0 : box.y0;
}

struct Measured {
    Picture picture;
    Box ink;
};

Measured measure(TTF_Font* font, const std::string& text, const Header& header) {
    // The ink is measured rather than the picture, because a rendering can have empty columns and
    // rows around the drawn letters.
    Measured m{render(font, text, header), {}};
    m.ink = ink_box(m.picture);
    return m;
}

// Every code point of the text must be drawn by the face, not replaced by a box.
void check_glyphs(TTF_Font* font, const std::string& text, const std::string& at, const std::string& face) {
    bool ok = true;
    const auto points = decode(text, ok);
    if (!ok) throw TextError(at + "the text is not UTF-8");
    for (const auto& c : points) {
        // A space leaves no ink, so the face need not provide it. Every other code point is asked
        // for, and the first one missing ends the check with its number in the message.
        if (c.value == U' ') continue;
        if (!TTF_GlyphIsProvided32(font, c.value)) throw TextError(at + hex(c.value) + " is not in " + face);
    }
}

std::string trimmed(const std::string& s) {
    // Strips spaces alone; tabs and line ends stay. Text made up of spaces gives an empty string,
    // which parse_texts uses to find blank titles and paragraphs.
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// --- Writing -------------------------------------------------------------------------------------

std::string table_text(const Table& table) {
    // Builds one JSON object with the piece names as keys, in the order number_pieces gave them.
    // Names go in unescaped, which holds as long as they consist of letters, digits and
    // underscores.
    std::string out = "{\n";
    for (size_t i = 0; i < table.pieces.size(); ++i) {
        const Piece& p = table.pieces[i];
        out += "  \"" + p.name + "\": {\"x\": " + std::to_string(p.x) + ", \"y\": " + std::to_string(p.y) + "}";
        out += i + 1 < table.pieces.size() ? ",\n" : "\n";
    }
    return out + "}\n";
}

void write_beside(const fs::path& file, const std::string& bytes) {
    // The temporary file lies in the same folder as the target, so the rename stays on one file
    // system and replaces the old file in one step. The inner block closes the stream before that.
    const fs::path temporary = file.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << bytes;
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, file);
}

fs::file_time_type tool_time() {
    std::error_code error;
    // /proc/self/exe links to the running program. If its time cannot be read, the smallest time
    // is returned, so the comparison in run then depends on the other files alone.
    const auto time = fs::last_write_time(fs::read_symlink("/proc/self/exe", error), error);
    return error ? fs::file_time_type::min() : time;
}

}  // namespace

// --- Reading -------------------------------------------------------------------------------------

Texts parse_texts(const std::string& json_text, const std::string& file) {
    const std::string at = "help-text: " + file + ": ";
    json data;
    try {
        data = json::parse(json_text);
    } catch (const json::exception& e) {
        // The parser's own exception is turned into a TextError, so the message names the file as
        // the others do.
        throw TextError(at + "broken JSON: " + e.what());
    }
    if (!data.is_object() || !data.contains("header") || !data["header"].is_object())
        throw TextError(at + "no header");
    const json& h = data["header"];
    Texts texts;
    texts.file = file;
    // The tests run from left to right: the key must exist and hold an integer before get<int> is
    // called. The grid's numbers pass through here too, so their messages also say "header".
    const auto number = [&](const json& record, const char* key, int least) {
        if (!record.contains(key) || !record[key].is_number_integer() || record[key].get<int>() < least)
            throw TextError(at + "header: \"" + key + "\" must be a whole number from " + std::to_string(least));
        return record[key].get<int>();
    };
    if (!h.contains("font") || !h["font"].is_string()) throw TextError(at + "header: no \"font\"");
    texts.header.font = h["font"];
    texts.header.size = number(h, "size", 6);
    texts.header.title_size = number(h, "title_size", 6);
    const std::string colour = h.value("colour", "#000000");
    unsigned r = 0, g = 0, b = 0;
    // The length test is needed beside sscanf, which would stop after six digits and accept
    // whatever follows. "#ff8000" gives 255, 128 and 0.
    if (colour.size() != 7 || std::sscanf(colour.c_str(), "#%02x%02x%02x", &r, &g, &b) != 3)
        throw TextError(at + "header: \"colour\" must read #rrggbb");
    texts.header.r = static_cast<std::uint8_t>(r);
    texts.header.g = static_cast<std::uint8_t>(g);
    texts.header.b = static_cast<std::uint8_t>(b);
    if (!h.contains("grid") || !h["grid"].is_object()) throw TextError(at + "header: no \"grid\"");
    texts.header.first = number(h["grid"], "first", 0);
    texts.header.pitch = number(h["grid"], "pitch", 6);
    // The letter whose top edge is laid on the grid, see letter_top; a lower-case l when the file
    // names none.
    texts.header.letter = h["grid"].value("letter", "l");
    const std::string breaks = h.value("breaks", "spaces");
    if (breaks != "spaces" && breaks != "characters")
        throw TextError(at + "header: \"breaks\" is \"spaces\" or \"characters\"");
    // By default lines break after spaces alone. "characters" is for scripts written without
    // spaces and brings in the mark rules of break_points.
    texts.header.break_anywhere = breaks == "characters";

    if (!data.contains("pages") || !data["pages"].is_object()) throw TextError(at + "no \"pages\"");
    // Goes by number rather than by the order in the file, so pages[n - 1] is page n, which the
    // layout functions rely on. Keys beyond kPageCount are not read.
    for (int n = 1; n <= kPageCount; ++n) {
        const std::string key = std::to_string(n);
        const json& pages = data["pages"];
        if (!pages.contains(key) || !pages[key].is_object()) throw TextError(where(file, n) + "missing");
        const json& page = pages[key];
        Page out;
        if (!page.contains("title") || !page["title"].is_string() || trimmed(page["title"]).empty())
            throw TextError(where(file, n) + "empty title");
        out.title = trimmed(page["title"]);
        const json* text = page.contains("text") ? &page["text"] : nullptr;
        if (text && text->is_string()) out.paragraphs.push_back(trimmed(*text));
        // An array gives one paragraph for each string with something in it. Blank strings and
        // entries of other types are passed over without a message. Each paragraph later starts on
        // a new line.
        if (text && text->is_array())
            for (const auto& p : *text)
                if (p.is_string() && !trimmed(p).empty()) out.paragraphs.push_back(trimmed(p));
        if (out.paragraphs.empty()) throw TextError(where(file, n) + "empty text");
        texts.pages.push_back(std::move(out));
    }
    return texts;
}

Texts read_texts(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw TextError("help-text: " + file.string() + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    // The path travels on as the file name in Texts, so that errors found during layout can still
    // say where the text came from.
    return parse_texts(text.str(), file.string());
}

// --- Fonts ---------------------------------------------------------------------------------------

FontBook::FontBook(std::vector<fs::path> files) : files_(std::move(files)) {
    // SDL_ttf must be running before face opens a font; it is left alone when the program has
    // already started it.
    if (!TTF_WasInit()) TTF_Init();
}

FontBook::~FontBook() {
    // The book owns the fonts it hands out, so a pointer from face is valid only while the book
    // lives.
    for (auto& [key, font] : open_) TTF_CloseFont(font);
}

TTF_Font* FontBook::face(const std::string& name, int size) {
    // Size is part of the key because an open font has one fixed size; text and titles of the same
    // face are therefore two entries.
    const auto key = std::make_pair(name, size);
    if (auto it = open_.find(key); it != open_.end()) return it->second;
    for (const auto& file : files_) {
        // A file can hold several faces. This first opening serves only to ask how many; each is
        // then opened by index. A file that does not open is skipped, and the search goes on with
        // the next.
        TTF_Font* first = TTF_OpenFont(file.c_str(), size);
        if (!first) continue;
        const long faces = TTF_FontFaces(first);
        TTF_CloseFont(first);
        for (long i = 0; i < faces; ++i) {
            TTF_Font* font = TTF_OpenFontIndex(file.c_str(), size, i);
            if (!font) continue;
            const char* family = TTF_FontFaceFamilyName(font);
            const char* style = TTF_FontFaceStyleName(font);
            // The name must equal family, space and style exactly: family "Some Sans" with style
            // "Bold" answers to "Some Sans Bold" and not to "Some Sans". The first match in the
            // order of the files wins.
            if (family && style && std::string(family) + " " + style == name) {
                open_[key] = font;
                return font;
            }
            // Faces that do not match are closed at once; the one that does stays open in the map.
            TTF_CloseFont(font);
        }
    }
    throw TextError("help-text: no font file holds the face \"" + name + "\"");
}

// --- Rendering, wrapping, cutting -----------------------------------------------------------------

Picture render(TTF_Font* font, const std::string& text, const Header& header) {
    // SDL_ttf reports an error for text of no width, so empty text is answered here with an empty
    // picture.
    if (text.empty()) return {};
    return from_surface(TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{header.r, header.g, header.b, 255}));
}

std::vector<bool> break_points(const std::string& text, bool break_anywhere) {
    // Indexed by byte, not by character: entry i is true when a line may start at byte i. "ab cd"
    // has just entry 3 set. Byte 0 is not marked, since the loop looks at pairs.
    std::vector<bool> breaks(text.size() + 1, false);
    bool ok = true;
    // ok is not looked at: broken UTF-8 yields no code points and so no breaks. lay_out_text runs
    // check_glyphs first, which refuses such text.
    const auto points = decode(text, ok);
    for (size_t i = 1; i < points.size(); ++i) {
        const char32_t before = points[i - 1].value;
        const char32_t here = points[i].value;
        if (here == U' ') continue;
        // After a space a break is allowed in both modes and before the mark rules are asked. It
        // lies on the first character after a run of spaces, so the spaces stay at the end of the
        // earlier line, where trimmed removes them.
        if (before == U' ') {
            breaks[points[i].begin] = true;
            continue;
        }
        if (!break_anywhere) continue;
        // In "あ。い" with breaks anywhere, byte 3 is refused because the full stop may not start a
        // line, while byte 6, the start of い, is allowed.
        if (never_starts_line(here) || never_ends_line(before)) continue;
        if (latin_or_digit(before) && latin_or_digit(here)) continue;
        breaks[points[i].begin] = true;
    }
    return breaks;
}

std::vector<std::string> wrap(TTF_Font* font, const Header& header, const std::vector<std::string>& paragraphs,
                              const std::string& at) {
    // Fills lines greedily: each takes as many breakable parts as fit, and the rest moves on to
    // the next.
    const int top = letter_top(font, header);
    std::vector<std::string> lines;
    for (const auto& paragraph : paragraphs) {
        const auto breaks = break_points(paragraph, header.break_anywhere);
        std::vector<size_t> cuts;  // where a line may start
        for (size_t i = 1; i < paragraph.size(); ++i)
            if (breaks[i]) cuts.push_back(i);
        // The end of the paragraph is the last cut, so the final part needs no case of its own and
        // cuts is not empty.
        cuts.push_back(paragraph.size());
        size_t start = 0;
        // At the top of the loop cuts[next] lies beyond start. With cuts 3, 6 and 8 in "aa bb cc",
        // a line that takes "aa bb" ends at 6, and the next one starts at 6 with next on 8.
        size_t next = 0;  // index into cuts
        while (start < paragraph.size()) {
            // Counts across paragraphs, because lines is shared by them all. The height below must
            // stay the same sum as in lay_out_text, or lines would be measured for a place where
            // they do not stand.
            const int k = static_cast<int>(lines.size());
            const int line_y = header.first + k * header.pitch - top;
            // The line fits when its ink is narrow enough for where it stands.
            const auto fits = [&](const std::string& candidate) {
                const Measured m = measure(font, candidate, header);
                // A line is low when its lowest ink reaches the row of the buttons. This is asked
                // for each candidate anew, since one more word with a descender can push the line
                // into the narrower limit.
                const bool low = !m.ink.empty() && line_y + m.ink.y1 >= kButtonsTop;
                return m.ink.width() <= (low ? kLowLineWidth : kLineWidth);
            };
            size_t end = cuts[next];
            // The smallest part must fit alone. It is not split further, so a word that is too
            // long is an error for the author of the text.
            if (!fits(trimmed(paragraph.substr(start, end - start))))
                throw TextError(at + "\"" + trimmed(paragraph.substr(start, end - start)) + "\" is wider than a line");
            while (next + 1 < cuts.size() && fits(trimmed(paragraph.substr(start, cuts[next + 1] - start)))) {
                ++next;
                end = cuts[next];
            }
            lines.push_back(trimmed(paragraph.substr(start, end - start)));
            start = end;
            // Moves past the cut just used as the line's end; otherwise the next line would begin
            // with an empty part.
            ++next;
        }
    }
    return lines;
}

// Collects connected ink with a flood fill in which diagonal neighbours count as touching. The dot
// of an i thus becomes a piece of its own, while letters that touch become one.
std::vector<Piece> cut(const Picture& picture) {
    const int w = picture.width, h = picture.height;
    // One entry per pixel, row by row: -1 until visited, then the number of its blot.
    std::vector<int> label(static_cast<size_t>(w) * h, -1);
    std::vector<std::vector<std::pair<int, int>>> blots;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (picture.alpha(x, y) == 0 || label[static_cast<size_t>(y) * w + x] >= 0) continue;
            const int id = static_cast<int>(blots.size());
            blots.emplace_back();
            // A stack of its own instead of recursion, so a large blot cannot exhaust the call
            // stack.
            std::vector<std::pair<int, int>> stack{{x, y}};
            label[static_cast<size_t>(y) * w + x] = id;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                blots[id].push_back({px, py});
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        auto& l = label[static_cast<size_t>(ny) * w + nx];
                        if (l >= 0 || picture.alpha(nx, ny) == 0) continue;
                        // Marked when pushed, not when popped, so a pixel reached from several
                        // neighbours enters the stack once.
                        l = id;
                        stack.push_back({nx, ny});
                    }
            }
        }
    }
    // Blots whose boxes start at one corner become one piece, until no two share a corner.
    const auto box_of = [](const std::vector<std::pair<int, int>>& pixels) {
        // Starting from the first pixel needs a blot that is not empty, and each has at least the
        // pixel it was found by.
        Box b{pixels[0].first, pixels[0].second, pixels[0].first, pixels[0].second};
        for (const auto& [x, y] : pixels) {
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
        }
        return b;
    };
    for (bool merged = true; merged;) {
        merged = false;
        // Corners can coincide although the blots do not touch: a stroke rising from the lower
        // left to the upper right of a box at 0,0 and a dot at 0,0 both start there.
        // check_text_table refuses two pieces in one place, so they are joined here.
        std::map<std::pair<int, int>, size_t> corners;
        for (size_t i = 0; i < blots.size() && !merged; ++i) {
            const Box b = box_of(blots[i]);
            const auto [it, fresh] = corners.insert({{b.x0, b.y0}, i});
            if (fresh) continue;
            auto& keep = blots[it->second];
            keep.insert(keep.end(), blots[i].begin(), blots[i].end());
            // Erasing shifts the blots behind it, so the scan stops at this point and starts again
            // with a new map. Each round removes one blot, which ends the loop.
            blots.erase(blots.begin() + static_cast<long>(i));
            merged = true;
        }
    }
    std::vector<Piece> pieces;
    for (const auto& pixels : blots) {
        const Box b = box_of(pixels);
        Piece piece;
        piece.x = b.x0;
        piece.y = b.y0;
        piece.picture.width = b.width();
        piece.picture.height = b.y1 - b.y0 + 1;
        // Starts fully transparent and receives the blot's own pixels only. Ink of a neighbour
        // that reaches into the same box stays out and is not drawn twice.
        piece.picture.rgba.assign(static_cast<size_t>(piece.picture.width) * piece.picture.height * 4, 0);
        for (const auto& [x, y] : pixels) {
            const size_t from = (static_cast<size_t>(y) * w + x) * 4;
            const size_t to = (static_cast<size_t>(y - b.y0) * piece.picture.width + (x - b.x0)) * 4;
            std::copy(picture.rgba.begin() + static_cast<long>(from), picture.rgba.begin() + static_cast<long>(from + 4),
                      piece.picture.rgba.begin() + static_cast<long>(to));
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// --- Laying out ----------------------------------------------------------------------------------

namespace {

// The pieces of the lines at their block places, numbered line by line, then by top edge and x.
void number_pieces(Table& table) {
    // Runs on across the lines, so names are unique within a table: if the first line of quest_3
    // has five pieces, the second starts with quest_3_6.
    int k = 0;
    for (const Line& line : table.lines) {
        auto pieces = cut(line.picture);
        for (auto& p : pieces) {
            // cut gives places within the line's picture; adding the line's place makes them
            // places in the block. line.x and line.y must be final by now.
            p.x += line.x;
            p.y += line.y;
        }
        // No two pieces of a line share a corner after cut, so this order is complete and the
        // numbering is the same on every run.
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& a, const Piece& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        for (auto& p : pieces) {
            p.name = table.name + "_" + std::to_string(++k);
            table.pieces.push_back(std::move(p));
        }
    }
}

// Lines centred one by one on one axis, by their drawn extent; the widest starts at x 0.
void centre_lines(std::vector<Line>& lines) {
    int widest = 0;
    for (const auto& line : lines) widest = std::max(widest, ink_box(line.picture).width());
    for (auto& line : lines) {
        const Box ink = ink_box(line.picture);
        // Subtracting ink.x0 removes the empty columns on the left. With a widest line of 100 and
        // ink 60 wide from column 2, x is 20 - 2 = 18 and the ink starts at 20. The widest line
        // itself may get a negative x.
        line.x = (widest - ink.width()) / 2 - ink.x0;
    }
}

// The lines that a reader of the table finds: a key starts a new line when its top lies two thirds
// of the pitch or more below the smallest top of the current line.
std::vector<size_t> line_starts(const std::vector<Piece>& pieces, int pitch) {
    std::vector<size_t> starts;
    int line_top = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Multiplied out to stay with whole numbers. With a pitch of 24 a new line needs 16 rows
        // or more: after a top of 10, a piece at 14 stays in the line and one at 30 opens the
        // next.
        if (starts.empty() || 3 * (pieces[i].y - line_top) >= 2 * pitch) {
            starts.push_back(i);
            line_top = pieces[i].y;
        }
        line_top = std::min(line_top, pieces[i].y);
    }
    return starts;
}

void check_text_table(const Table& table, const Header& header, const std::string& at) {
    // Each rendered line must read as one line, and the lines in their order.
    std::vector<size_t> expected;
    size_t count = 0;
    std::vector<std::pair<size_t, size_t>> spans;
    for (const Line& line : table.lines) {
        // The table's pieces no longer tell which line they came from, so the picture is cut again
        // to count them. This gives the same number as in number_pieces.
        const size_t n = cut(line.picture).size();
        expected.push_back(count);
        spans.push_back({count, count + n});
        count += n;
    }
    // Also catches a line without ink: it would repeat an index or lie past the end, and
    // line_starts returns neither. The spans used below therefore each have a first piece.
    if (line_starts(table.pieces, header.pitch) != expected)
        throw TextError(at + "the lines do not keep two thirds of the pitch apart");
    std::set<std::pair<int, int>> corners;
    for (size_t i = 0; i < table.pieces.size(); ++i) {
        const Piece& p = table.pieces[i];
        // Tops must not go back up anywhere in the table, also from one line to the next, where
        // the sorting within number_pieces does not reach.
        if (i > 0 && p.y < table.pieces[i - 1].y) throw TextError(at + p.name + " stands above the piece before it");
        if (!corners.insert({p.x, p.y}).second) throw TextError(at + p.name + " shares its place with another piece");
    }
    for (size_t k = 0; k < spans.size(); ++k) {
        const int grid = header.first + static_cast<int>(k) * header.pitch;
        // The first piece of a span has the smallest top of its line. With first 10 and pitch 24,
        // the third line has the grid value 58, and tops from 53 to 64 pass.
        int top = table.pieces[spans[k].first].y;
        if (top < grid - 5 || top > grid + 6)
            throw TextError(at + "line " + std::to_string(k + 1) + " starts at " + std::to_string(top) +
                            ", too far from its grid value " + std::to_string(grid));
    }
}

}  // namespace

Table lay_out_text(const Texts& texts, FontBook& fonts, int page) {
    const Header& h = texts.header;
    const std::string at = where(texts.file, page);
    TTF_Font* font = fonts.face(h.font, h.size);
    const Page& p = texts.pages.at(static_cast<size_t>(page - 1));
    // Comes before wrap, so that missing glyphs are reported by code point and wrapping gets valid
    // UTF-8.
    for (const auto& paragraph : p.paragraphs) check_glyphs(font, paragraph, at, h.font);
    Table table;
    table.name = "quest_" + std::to_string(page);
    const int top = letter_top(font, h);
    int k = 0;
    for (const auto& text : wrap(font, h, p.paragraphs, at)) {
        // k is raised here, so the message below counts lines from 1 while the grid counts from 0.
        Line line{text, 0, h.first + k++ * h.pitch - top, render(font, text, h)};
        const Box ink = ink_box(line.picture);
        if (!ink.empty() && line.y + ink.y1 >= kTextBottom)
            throw TextError(at + "the text is too long for the plate (line " + std::to_string(k) + ")");
        table.lines.push_back(std::move(line));
    }
    // Must come before number_pieces, which builds line.x into the pieces. The check of the lower
    // edge above is not affected, as only x changes.
    centre_lines(table.lines);
    number_pieces(table);
    check_text_table(table, h, at);
    return table;
}

Table lay_out_title(const Texts& texts, FontBook& fonts, int page) {
    const Header& h = texts.header;
    const std::string at = where(texts.file, page);
    TTF_Font* font = fonts.face(h.font, h.title_size);
    // One baseline for all titles of the language: the highest ink of any of them at y 0.
    int highest = 1 << 20;
    // All pages are rendered even for one title, because the offset is shared. If the highest ink
    // lies on row 7, a title whose ink starts on row 9 stands at y 2, and letters keep their
    // height from page to page.
    for (const auto& other : texts.pages) {
        const Box ink = ink_box(render(font, other.title, h));
        if (!ink.empty()) highest = std::min(highest, ink.y0);
    }
    const Page& p = texts.pages.at(static_cast<size_t>(page - 1));
    check_glyphs(font, p.title, at, h.font);
    Table table;
    table.name = "title_" + std::to_string(page);
    Line line{p.title, 0, -highest, render(font, p.title, h)};
    const Box ink = ink_box(line.picture);
    if (ink.width() > kTitleWidth) throw TextError(at + "the title is wider than the plate");
    if (line.y + ink.y1 >= kTitleHeight) throw TextError(at + "the title reaches below the plate's picture");
    // Moves the first column of ink to x 0; titles are not centred here.
    line.x = -ink.x0;
    table.lines.push_back(std::move(line));
    number_pieces(table);
    return table;
}

std::vector<Table> lay_out(const Texts& texts, FontBook& fonts) {
    std::vector<Table> tables;
    // The order of the tables is the order of the pieces on their way to the packer, and so of the
    // frame numbers in the descriptor.
    for (int n = 1; n <= kPageCount; ++n) tables.push_back(lay_out_title(texts, fonts, n));
    for (int n = 1; n <= kPageCount; ++n) tables.push_back(lay_out_text(texts, fonts, n));
    return tables;
}

// --- Writing -------------------------------------------------------------------------------------

void write_language(const std::vector<Table>& tables, const std::string& lang, const fs::path& help_dir) {
    std::vector<tools::PackItem> items;
    // Pointers into tables, valid because the tables are not changed during the call. Entry i
    // belongs to items[i] and is matched with sheet.frames[i] below, so the three must keep one
    // order.
    std::vector<const Piece*> pieces;
    for (const auto& table : tables)
        for (const auto& piece : table.pieces) {
            items.push_back({piece.name, piece.picture.width, piece.picture.height});
            pieces.push_back(&piece);
        }
    const tools::PackedSheet sheet = tools::pack_smallest(items, kPadding);
    if (sheet.width > kSheetSide || sheet.height > kSheetSide)
        throw TextError("help-text: " + lang + ": the pieces need a sheet of " + std::to_string(sheet.width) + "x" +
                        std::to_string(sheet.height) + ", more than " + std::to_string(kSheetSide));

    // The sheet's pixels are copied, not blended, so the pieces keep their edges.
    Picture image;
    // At least one pixel each way, so that a sheet without pieces can still be saved as a picture.
    image.width = std::max(sheet.width, 1);
    image.height = std::max(sheet.height, 1);
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    std::string frames = "{\n  \"sheet\": {\n    \"frames\": [\n";
    std::string index = "  \"frameIndex\": {\n";
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& f = sheet.frames[i];
        const Picture& from = pieces[i]->picture;
        for (int y = 0; y < from.height; ++y)
            std::copy(from.rgba.begin() + static_cast<long>(y) * from.width * 4,
                      from.rgba.begin() + static_cast<long>(y + 1) * from.width * 4,
                      image.rgba.begin() + (static_cast<long>(f.y + y) * image.width + f.x) * 4);
        const std::string comma = i + 1 < pieces.size() ? ",\n" : "\n";
        frames += "      {\"x\": " + std::to_string(f.x) + ", \"y\": " + std::to_string(f.y) +
                  ", \"width\": " + std::to_string(f.width) + ", \"height\": " + std::to_string(f.height) + "}" + comma;
        // Frame numbers count from 1, so the name of the first frame is given 1 and not 0.
        index += "    \"" + f.name + "\": " + std::to_string(i + 1) + comma;
    }
    frames += "    ],\n    \"sheetContentWidth\": " + std::to_string(image.width) +
              ",\n    \"sheetContentHeight\": " + std::to_string(image.height) + "\n  },\n";
    const std::string descriptor = frames + index + "  }\n}\n";

    fs::create_directories(help_dir);
    for (const auto& table : tables) {
        // Splits at the first underscore to put the language last: quest_3 for "de" becomes
        // quest_3_de.json. The part before it must therefore hold no underscore.
        const std::string n = table.name.substr(table.name.find('_'));  // "_3"
        const std::string kind = table.name.substr(0, table.name.find('_'));
        write_beside(help_dir / (kind + n + "_" + lang + ".json"), table_text(table));
    }
    // Written before the PNG, because run takes a language as up to date only if the PNG is not
    // older than this file.
    write_beside(help_dir / ("help_" + lang + "_atlas.json"), descriptor);
    const fs::path png = help_dir / ("help_" + lang + "_atlas.png");
    const fs::path png_part = png.string() + ".part";
    // The surface borrows the pixels of image instead of copying them, so image must stay alive
    // and unchanged until the surface is freed.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.rgba.data(), image.width, image.height, 32,
                                                              image.width * 4, SDL_PIXELFORMAT_RGBA32);
    const bool saved = surface && IMG_SavePNG(surface, png_part.c_str()) == 0;
    if (surface) SDL_FreeSurface(surface);
    if (!saved) throw std::runtime_error("cannot write " + png_part.string() + ": " + SDL_GetError());
    fs::rename(png_part, png);  // last, so a complete sheet marks the language as written
}

// --- The run -------------------------------------------------------------------------------------

int run(const fs::path& source_root, const fs::path& output_root, const std::vector<fs::path>& font_files) {
    // Returns 0 on success, 1 when a text or a file fails and 2 when the folder of texts is
    // missing.
    const fs::path texts_dir = source_root / "res/help/texts";
    const fs::path help_dir = output_root / "res/help";
    std::error_code error;
    if (!fs::is_directory(texts_dir, error)) {
        std::cerr << "help-text: " << texts_dir.string() << " is not a folder\n";
        return 2;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(texts_dir))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // A directory is listed in no fixed order; sorting makes the order of work, and the first
    // error reported, the same each time.
    std::sort(files.begin(), files.end());

    IMG_Init(IMG_INIT_PNG);
    FontBook fonts(font_files);
    const auto tool = tool_time();
    struct Work {
        std::string lang;
        std::vector<Table> tables;
    };
    std::vector<Work> work;
    int up_to_date = 0, real = 0;
    try {
        for (const auto& file : files) {
            const std::string lang = file.stem().string();
            // Looks in source_root, while results go to output_root. With one folder for both, the
            // descriptor written by one run would count as the language's own art in the next.
            if (fs::exists(source_root / "res/help" / ("help_" + lang + "_atlas.json"), error)) {
                ++real;  // the language's own art
                continue;
            }
            const auto written = fs::last_write_time(help_dir / ("help_" + lang + "_atlas.png"), error);
            // This call overwrites error, so the test below sees the descriptor's result alone. A
            // missing PNG is still noticed: its time comes back as the smallest value and is older
            // than the descriptor.
            const auto module = fs::last_write_time(help_dir / ("help_" + lang + "_atlas.json"), error);
            // The PNG must also be newer than the text and than the program, so a rebuilt tool
            // writes its languages again.
            if (!error && written >= module && written > fs::last_write_time(file) && written > tool) {
                ++up_to_date;
                continue;
            }
            const Texts texts = read_texts(file);
            // Tables are kept in memory until the loop has been through all files; a TextError in
            // the last one leaves the output folder untouched.
            work.push_back({lang, lay_out(texts, fonts)});
        }
        // Only when every language is sound is anything written.
        for (const auto& w : work) write_language(w.tables, w.lang, help_dir);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    std::cout << "help-text: " << work.size() << " written, " << up_to_date << " up to date, " << real
              << " with their own art\n";
    return 0;
}

}  // namespace help_text
