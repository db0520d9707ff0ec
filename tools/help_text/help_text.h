#pragma once
// Turns the help texts (res/help/texts/<lang>.json) into the pre-rendered pieces the help pages and
// the map plates draw: each line wrapped, rendered with SDL2_ttf, cut into its connected blots of
// ink, laid on the language's line grid, and all pieces of a language packed into one sheet.
//
// A texts file:
//   {"header": {"font": "Andika Bold", "size": 20, "title_size": 30, "colour": "#3b2a1e",
//               "grid": {"first": 14, "pitch": 27, "letter": "l"}, "breaks": "spaces"},
//    "pages": {"1": {"title": "...", "text": ["paragraph", ...]}, ..., "10": {...}}}
// "letter" is the glyph whose top stands on each grid value; "breaks" is "spaces" (break at U+0020
// only) or "characters" (between any two characters, keeping runs of Latin letters and digits whole
// and closing or opening punctuation on its side of the break).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

namespace help_text {

// Bad input: the message reads "help-text: <file>: page <N>: <what>" (or without the page).
class TextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kPageCount = 10;
inline constexpr int kLineWidth = 640;       // widest line of a page text
inline constexpr int kLowLineWidth = 540;    // a line whose ink reaches below kButtonsTop
inline constexpr int kButtonsTop = 159;      // the page buttons' top, in block units
inline constexpr int kTextBottom = 200;     // a text's ink ends above this, clear of the plate's rim
inline constexpr int kTitleWidth = 560;      // widest title
inline constexpr int kTitleHeight = 40;      // a title's ink stays within y 0 to 40
inline constexpr int kSheetSide = 2048;      // largest sheet
inline constexpr int kPadding = 2;           // between frames of a sheet

struct Header {
    std::string font;
    int size = 20;
    int title_size = 30;
    std::uint8_t r = 0, g = 0, b = 0;
    int first = 0;
    int pitch = 27;
    std::string letter = "l";
    bool break_anywhere = false;
};

struct Page {
    std::string title;
    std::vector<std::string> paragraphs;
};

struct Texts {
    std::string file;  // for messages
    Header header;
    std::vector<Page> pages;  // pages 1 to 10
};

// Reads and checks a texts file; throws TextError.
Texts read_texts(const std::filesystem::path& file);
Texts parse_texts(const std::string& json_text, const std::string& file);

// An RGBA picture, 4 bytes a pixel, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint8_t alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

// One piece: its frame name, top-left corner in the block and its own pixels (its ink box).
struct Piece {
    std::string name;
    int x = 0;
    int y = 0;
    Picture picture;
};

// A rendered line as it stands in the block: the whole rendering's top-left corner.
struct Line {
    std::string text;
    int x = 0;
    int y = 0;
    Picture picture;
};

struct Table {
    std::string name;  // "quest_3" or "title_3"
    std::vector<Line> lines;
    std::vector<Piece> pieces;  // numbered in order
};

// The faces of some font files, found by "<family> <style>" ("Andika Bold", "Noto Sans CJK SC Bold").
class FontBook {
public:
    explicit FontBook(std::vector<std::filesystem::path> files);
    ~FontBook();
    FontBook(const FontBook&) = delete;
    FontBook& operator=(const FontBook&) = delete;
    // The face at this pixel size; throws TextError naming the face when no file holds it.
    TTF_Font* face(const std::string& name, int size);

private:
    std::vector<std::filesystem::path> files_;
    std::map<std::pair<std::string, int>, TTF_Font*> open_;
};

// The same text rendered the same way the tool renders a line (blended, the header's colour).
Picture render(TTF_Font* font, const std::string& text, const Header& header);

// The lines of a page's paragraphs, wrapped for the page grid: at most kLineWidth of ink, and
// kLowLineWidth for a line whose ink reaches below kButtonsTop. `at` starts the messages.
std::vector<std::string> wrap(TTF_Font* font, const Header& header, const std::vector<std::string>& paragraphs,
                              const std::string& at);

// Break opportunities of a text: true at i when a line may start at byte i.
std::vector<bool> break_points(const std::string& text, bool break_anywhere);

// Cuts a picture into its 8-connected blots of ink (alpha > 0), each with only its own pixels, at
// its place in the picture; blots whose boxes share a top-left corner are one piece.
std::vector<Piece> cut(const Picture& picture);

// The title and text tables of one page.
Table lay_out_text(const Texts& texts, FontBook& fonts, int page);
Table lay_out_title(const Texts& texts, FontBook& fonts, int page);

// Every table of a language, checked.
std::vector<Table> lay_out(const Texts& texts, FontBook& fonts);

// Writes quest_<N>_<lang>.json, title_<N>_<lang>.json and help_<lang>_atlas.json/.png into
// help_dir, each beside its place first and then renamed.
void write_language(const std::vector<Table>& tables, const std::string& lang,
                    const std::filesystem::path& help_dir);

// The whole run: every <source>/res/help/texts/<lang>.json whose language has no sheet of its own
// in <source>/res/help, written into <output>/res/help unless up to date. Returns the exit code.
int run(const std::filesystem::path& source_root, const std::filesystem::path& output_root,
        const std::vector<std::filesystem::path>& font_files);

}  // namespace help_text
