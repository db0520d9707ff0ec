// zef-help-text: pieces that rebuild their lines exactly, wrapping, bad texts, repeatable output.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <cstring>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/help_text/help_text.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tool_test::TempFolder;

// The built command-line tool, run as a separate process by the tests of exit codes, messages and
// output files; the other tests call the help_text functions directly.
const fs::path kTool = fs::path(ZEF_TEST_BINARY_DIR) / "tools/help_text/zef-help-text";
const std::string kFont = ZEF_TEST_ANDIKA_BOLD;
// One collection file holds the Japanese, Korean and Chinese faces, so a Face picks among them by
// family name and not by file.
const std::string kCjkFont = ZEF_TEST_NOTO_CJK_BOLD;

// How a language's texts are set.
struct Face {
    std::string font = "Andika Bold";
    int size = 20;
    int first = 14;
    int pitch = 27;
    std::string letter = "l";
    std::string breaks = "spaces";
    std::string filler = "Ja, so geht das.";  // the text of the other pages
};
// The values go by position in Face's member order. Swapping or inserting one of the int members
// would compile and quietly change the grid of these three languages.
const Face kJapanese{"Noto Sans CJK JP Bold", 22, 11, 30, "国", "characters", "ゼフはあるくよ。"};
const Face kKorean{"Noto Sans CJK KR Bold", 24, 15, 32, "한", "spaces", "제프가 걸어요."};
const Face kChinese{"Noto Sans CJK SC Bold", 26, 14, 35, "国", "characters", "泽夫在走路。"};

// A texts file of ten pages: page 1 as given, the others short.
json texts_with(const std::vector<std::string>& page_1, const std::string& title_1 = "Seite eins",
                const Face& face = {}) {
    // Page numbers are string keys from "1" to "10". Page 1 is first filled like the others and
    // then replaced, so a caller can spoil or overflow it while the remaining nine pages stay
    // valid. The filler serves as title and as text, so it must be short and use only glyphs of
    // the face.
    json pages = json::object();
    for (int n = 1; n <= 10; ++n) pages[std::to_string(n)] = {{"title", face.filler}, {"text", {face.filler}}};
    pages["1"] = {{"title", title_1}, {"text", page_1}};
    // The title size follows the family: 30 for Andika Bold and 32 for the CJK faces. The other
    // header values come straight from the Face.
    return {{"header",
             {{"font", face.font},
              {"size", face.size},
              {"title_size", face.font == "Andika Bold" ? 30 : 32},
              {"colour", "#3a2a1a"},
              {"grid", {{"first", face.first}, {"pitch", face.pitch}, {"letter", face.letter}}},
              {"breaks", face.breaks}}},
            {"pages", pages}};
}
// Keeps the default Latin face and changes only its grid, for tests that need the lines higher,
// lower or closer together than usual.
json texts_with(const std::vector<std::string>& page_1, const std::string& title_1, int first, int pitch) {
    Face face;
    face.first = first;
    face.pitch = pitch;
    return texts_with(page_1, title_1, face);
}

// Goes through serialised text, so the parser reads the same form as it would from a file;
// "fixture.json" only stands in as the file name.
help_text::Texts parsed(const json& texts) { return help_text::parse_texts(texts.dump(), "fixture.json"); }

// The box of inked pixels, with all four bounds inclusive, so a width is x1 - x0 + 1. It starts
// inside out, which lets the first inked pixel set every bound. A picture without ink keeps x1 =
// -1 and x0 = 1048576 and so gives a negative width.
struct Ink {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
Ink ink_of(const help_text::Picture& p) {
    Ink ink;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.alpha(x, y) > 0) {
                // The new box is built completely from the old bounds before it is assigned, so no
                // bound is read after being changed.
                ink = {std::min(ink.x0, x), std::min(ink.y0, y), std::max(ink.x1, x), std::max(ink.y1, y)};
            }
    return ink;
}

// A canvas in block units, big enough for a page.
struct Canvas {
    // The margins let a picture start at a negative place, as glyph boxes may reach left of or
    // above the block's origin.
    static constexpr int kW = 900, kH = 400, kLeft = 50, kTop = 50;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kW * kH, 0);
    // Counts how many pictures have put ink on each pixel. The colours alone can't show this,
    // because a second picture simply overwrites the first.
    std::vector<int> owners = std::vector<int>(kW * kH, 0);
    // Copies the non-empty pixels of a picture with its top-left corner at (x, y).
    void put(const std::uint32_t* source, int w, int h, int stride, int x, int y) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // The stride counts pixels and not bytes, so a surface's pitch has to be divided
                // by four before it is passed in.
                const std::uint32_t p = source[j * stride + i];
                // Alpha sits in the top byte. Skipping empty pixels keeps the transparent corner
                // of one box from wiping out a neighbour's ink and from counting as a second
                // owner.
                if ((p >> 24) == 0) continue;
                // Block point (0, 0) lands at 50 * 900 + 50 = 45050. There is no bounds check, so
                // x + i must stay within -50 to 849 and y + j within -50 to 349.
                const int at = (y + j + kTop) * kW + (x + i + kLeft);
                pixels[at] = p;
                ++owners[at];
            }
    }
};

// Puts red in the lowest byte and alpha in the highest, the value a little-endian machine reads
// from an RGBA32 surface. The bytes 3a 2a 1a ff become 0xff1a2a3a. Alpha is widened to unsigned
// before the shift, since 255 << 24 doesn't fit in an int.
std::uint32_t packed(const std::uint8_t* rgba) {
    return rgba[0] | (rgba[1] << 8) | (rgba[2] << 16) | (static_cast<std::uint32_t>(rgba[3]) << 24);
}

// One language sample; each string in lines must fit on a single line of the page, because the
// test expects as many laid-out lines as it gave.
struct RoundTrip {
    const char* name;
    Face face;
    std::vector<std::string> lines;
};
// GoogleTest finds this by the argument's type and prints the name in reports instead of the raw
// bytes of the struct.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class HelpTextRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Draws page 1 twice on equal canvases, once from the rendered lines in memory and once from the
// pieces read back from the written files, and compares every pixel. This covers the cutting, the
// packing into the sheet, the PNG and the places in the table together.
TEST_P(HelpTextRoundTrip, PiecesRebuildEachLinePixelForPixel) {
    const RoundTrip& c = GetParam();
    TempFolder dir("help-text");
    help_text::FontBook fonts({kFont, kCjkFont});
    const auto texts = parsed(texts_with(c.lines, c.lines.front(), c.face));
    const auto tables = help_text::lay_out(texts, fonts);
    help_text::write_language(tables, "xx", dir.path());
    const help_text::Table& page = tables[10];  // titles first, then the texts
    // Guards the fixed index above: if the order of the tables changes, the test stops here
    // instead of comparing another page.
    ASSERT_EQ(page.name, "quest_1");
    ASSERT_EQ(page.lines.size(), c.lines.size());

    // The lines as rendered, at their places.
    Canvas lines;
    for (const auto& line : page.lines) {
        std::vector<std::uint32_t> row(line.picture.rgba.size() / 4);
        for (size_t i = 0; i < row.size(); ++i) row[i] = packed(&line.picture.rgba[i * 4]);
        lines.put(row.data(), line.picture.width, line.picture.height, line.picture.width, line.x, line.y);
    }

    // The pieces from the written sheet, at the table's places.
    const json table = json::parse(tool_test::read_text(dir.path() / "quest_1_xx.json"));
    const json sheet = json::parse(tool_test::read_text(dir.path() / "help_xx_atlas.json"));
    SDL_Surface* loaded = IMG_Load((dir.path() / "help_xx_atlas.png").c_str());
    ASSERT_NE(loaded, nullptr);
    // A decoded PNG may come in another pixel layout; after this conversion its 32-bit values can
    // be compared directly with those from packed().
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(image, nullptr);
    const auto* sheet_pixels = static_cast<const std::uint32_t*>(image->pixels);
    // Pitch is in bytes and may include padding at the end of a row, so the row step is taken from
    // it and not from the image width.
    const int stride = image->pitch / 4;
    Canvas pieces;
    // The table is an object keyed by piece name, so two pieces sharing a name would collapse into
    // one entry and show up as a smaller count.
    ASSERT_EQ(table.size(), page.pieces.size());
    for (const auto& [name, place] : table.items()) {
        // Values in frameIndex count from 1 while the frames array counts from 0. Each name in the
        // table must also be in frameIndex, as operator[] on a const json can't add it.
        const json& f = sheet["sheet"]["frames"][sheet["frameIndex"][name].get<int>() - 1];
        const int fx = f["x"], fy = f["y"], fw = f["width"], fh = f["height"];
        pieces.put(sheet_pixels + fy * stride + fx, fw, fh, stride, place["x"], place["y"]);
        // The frame is the piece's ink box: ink on each of its four borders.
        bool top = false, bottom = false, left = false, right = false;
        // The top and bottom rows are scanned together, then the left and right columns. A frame
        // one pixel wider than its ink has a fully transparent border column and fails.
        for (int i = 0; i < fw; ++i) {
            top |= (sheet_pixels[fy * stride + fx + i] >> 24) != 0;
            bottom |= (sheet_pixels[(fy + fh - 1) * stride + fx + i] >> 24) != 0;
        }
        for (int j = 0; j < fh; ++j) {
            left |= (sheet_pixels[(fy + j) * stride + fx] >> 24) != 0;
            right |= (sheet_pixels[(fy + j) * stride + fx + fw - 1] >> 24) != 0;
        }
        EXPECT_TRUE(top && bottom && left && right) << name;
    }
    SDL_FreeSurface(image);
    // The two counts catch different faults. Pieces that overlap with equal colours still match
    // the rendered line, so only the owner count reveals them.
    int mismatches = 0, shared = 0;
    for (size_t i = 0; i < lines.pixels.size(); ++i) {
        mismatches += lines.pixels[i] != pieces.pixels[i];
        shared += pieces.owners[i] > 1;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(shared, 0) << "pixels drawn by two pieces";
}

// The empty Face in the first case means the defaults, Andika Bold at size 20. The lambda turns
// each name into part of the test's name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    HelpText, HelpTextRoundTrip,
    ::testing::Values(RoundTrip{"latin_and_cyrillic", {}, {"Über Éclair, „Ja!“", "Йод, ёж"}},
                      RoundTrip{"japanese", kJapanese, {"ゼフは「ゴール」へ走ったよ。"}},
                      RoundTrip{"korean", kKorean, {"제프가 달려요. 별을 모아요!"}},
                      RoundTrip{"chinese", kChinese, {"泽夫跑到了门口，真好。"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The Chinese texts are drawn by the Simplified Chinese face, whose Han shapes differ from the
// Japanese face's.
TEST(HelpTextTool, ChineseIsDrawnInTheSimplifiedChineseFace) {
    help_text::FontBook fonts({kFont, kCjkFont});
    const auto texts = parsed(texts_with({"直骨"}, "直骨", kChinese));
    const auto table = help_text::lay_out_text(texts, fonts, 1);
    ASSERT_EQ(table.lines.size(), 1u);
    const auto& drawn = table.lines[0].picture;
    // SDL2_ttf's own rendering with the face of that family, and with the Japanese one.
    const auto rendering = [&](const std::string& family) {
        // Opened only to ask how many faces the collection has. The size 26 here and below has to
        // equal that of kChinese, and the colour has to equal the header's #3a2a1a, or the bytes
        // can't match.
        TTF_Font* first = TTF_OpenFont(kCjkFont.c_str(), 26);
        const long faces = TTF_FontFaces(first);
        TTF_CloseFont(first);
        for (long i = 0; i < faces; ++i) {
            TTF_Font* font = TTF_OpenFontIndex(kCjkFont.c_str(), 26, i);
            if (family == TTF_FontFaceFamilyName(font)) {
                SDL_Surface* s = TTF_RenderUTF8_Blended(font, "直骨", SDL_Color{0x3a, 0x2a, 0x1a, 255});
                SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
                SDL_FreeSurface(s);
                std::vector<std::uint8_t> bytes(static_cast<size_t>(rgba->w) * rgba->h * 4);
                // Copies row by row to drop any padding, since the picture it is compared with is
                // tightly packed at four bytes a pixel.
                for (int y = 0; y < rgba->h; ++y)
                    std::memcpy(bytes.data() + static_cast<size_t>(y) * rgba->w * 4,
                                static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch, rgba->w * 4);
                SDL_FreeSurface(rgba);
                TTF_CloseFont(font);
                return bytes;
            }
            TTF_CloseFont(font);
        }
        // The empty result alone would satisfy the later check that the Japanese rendering
        // differs, so a family absent from the font file is recorded as a failure of its own.
        ADD_FAILURE() << "no face " << family;
        return std::vector<std::uint8_t>();
    };
    EXPECT_EQ(drawn.rgba, rendering("Noto Sans CJK SC"));
    // Shows that the sample can tell the faces apart; if both drew these characters alike, the
    // equality above would prove nothing.
    EXPECT_NE(drawn.rgba, rendering("Noto Sans CJK JP"));
}

// One line-breaking rule set with a text that provokes it. An empty list means that kind of rule
// is not checked in the case.
struct BreakCase {
    const char* name;
    Face face;
    std::string text;
    std::vector<std::string> never_starts;  // no line starts with these
    std::vector<std::string> never_ends;    // no line ends with these
    std::vector<std::string> whole;         // each stays on one line
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class HelpTextBreaking : public ::testing::TestWithParam<BreakCase> {};

// The text comes after as many filler characters as the line holds, with one more each time, so
// that every place of the text is tried at the end of a line.
TEST_P(HelpTextBreaking, LinesBreakOnlyWhereTheLanguageAllows) {
    const BreakCase& c = GetParam();
    help_text::FontBook fonts({kFont, kCjkFont});
    // The page content doesn't matter here: the texts are parsed only to get a valid header, and
    // the paragraphs go straight to wrap().
    const auto texts = parsed(texts_with({c.face.filler}, c.face.filler, c.face));
    TTF_Font* font = fonts.face(c.face.font, c.face.size);
    // The filler must itself allow a break after each unit: a syllable with a space where only
    // spaces break, otherwise a single kana, which also serves for Chinese.
    const std::string filler = c.face.breaks == "spaces" ? "가 " : "あ";
    std::string run;
    for (int k = 0; k < 40; ++k) run += filler;
    const auto first_line = help_text::wrap(font, texts.header, {run}, "").front();
    // Both sizes are in bytes, so the division gives whole filler units: a first line of 60 bytes
    // of the three-byte kana holds 20.
    const size_t per_line = first_line.size() / filler.size();
    const auto starts_with = [](const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; };
    const auto ends_with = [](const std::string& s, const std::string& p) { return s.ends_with(p); };
    // With 20 units to a line the lead runs from 12 to 20, giving nine paragraphs whose text moves
    // one unit further right each time. The condition keeps the unsigned subtraction from wrapping
    // around when a line holds eight units or fewer.
    for (size_t lead = per_line > 8 ? per_line - 8 : 0; lead <= per_line; ++lead) {
        std::string paragraph;
        for (size_t k = 0; k < lead; ++k) paragraph += filler;
        paragraph += c.text;
        const auto lines = help_text::wrap(font, texts.header, {paragraph}, "");
        for (const auto& line : lines) {
            for (const auto& mark : c.never_starts) EXPECT_FALSE(starts_with(line, mark)) << lead << ": " << line;
            for (const auto& mark : c.never_ends) EXPECT_FALSE(ends_with(line, mark)) << lead << ": " << line;
        }
        // A word split over two lines is found in neither of them, so finding it inside any single
        // line proves it was kept together.
        for (const auto& word : c.whole) {
            bool found = false;
            for (const auto& line : lines) found = found || line.find(word) != std::string::npos;
            EXPECT_TRUE(found) << lead << ": \"" << word << "\" is cut";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    HelpText, HelpTextBreaking,
    ::testing::Values(
        BreakCase{"japanese_closing_marks", kJapanese, "。、ー」っ。、ー」っ", {"。", "、", "ー", "」", "っ"}, {}, {}},
        BreakCase{"japanese_opening_bracket", kJapanese, "「あ「あ「あ「あ", {}, {"「"}, {}},
        BreakCase{"japanese_latin_word", kJapanese, "Zef123あ", {}, {}, {"Zef123"}},
        BreakCase{"chinese_punctuation", kChinese, "好，好。好，好。", {"，", "。"}, {}, {}},
        BreakCase{"korean_words", kKorean, "달팽이를 눌러요", {}, {}, {"달팽이를", "눌러요"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelpTextTool, NoBreakAtNoBreakSpaces) {
    help_text::FontBook fonts({kFont});
    std::string paragraph;
    // Each round offers ordinary spaces as break places beside the no-break ones, and the
    // repetition brings several of them to the end of a line.
    for (int k = 0; k < 14; ++k) paragraph += "Attention\u00a0! Oui\u202f? ";
    const auto texts = parsed(texts_with({paragraph}));
    const auto lines = help_text::wrap(fonts.face("Andika Bold", 20), texts.header, texts.pages[0].paragraphs, "");
    // With a single line nothing would have been broken, and the checks below would pass without
    // testing anything.
    ASSERT_GT(lines.size(), 1u);
    for (const auto& line : lines) {
        // With start position 0, rfind looks only at the beginning of the line, so 0 means the
        // line starts with the mark.
        EXPECT_NE(line.rfind("!", 0), 0u) << line;
        EXPECT_NE(line.rfind("?", 0), 0u) << line;
    }
}

TEST(HelpTextTool, LinesReachingThePageButtonsAreNarrower) {
    help_text::FontBook fonts({kFont});
    std::string paragraph;
    for (int k = 0; k < 17; ++k) paragraph += "Tipp jeden Stein, gut. ";
    const auto texts = parsed(texts_with({paragraph}, "Titel", 6, 27));
    const auto table = help_text::lay_out_text(texts, fonts, 1);
    ASSERT_GE(table.lines.size(), 6u);
    int low_lines = 0;
    for (const auto& line : table.lines) {
        const Ink ink = ink_of(line.picture);
        const int width = ink.x1 - ink.x0 + 1;
        // A line is low when its lowest inked row reaches the buttons; the transparent rows below
        // the ink don't count.
        const bool low = line.y + ink.y1 >= help_text::kButtonsTop;
        EXPECT_LE(width, low ? help_text::kLowLineWidth : help_text::kLineWidth) << line.text;
        if (!low) {
            // The words are short, so a line filled to the full width must pass the narrower
            // limit. A short last line would fail this if it were high, so the paragraph must be
            // long enough to end among the low lines.
            EXPECT_GT(width, help_text::kLowLineWidth) << "a high line uses the whole width: " << line.text;
        }
        low_lines += low;
    }
    // Without at least one low line the narrower limit would never have been tried.
    EXPECT_GE(low_lines, 1);
}

struct BadText {
    const char* name;
    std::string file_text;  // the texts file as written
    std::string message;    // what the build says
};
void PrintTo(const BadText& c, std::ostream* os) { *os << c.name; }

// Takes the texts by value, so the caller's valid file stays unchanged and can serve for the next
// case.
json with_page(json texts, const std::string& page, const json& value) {
    texts["pages"][page] = value;
    return texts;
}

// Each case starts from a valid file and spoils one thing, so the expected message can only come
// from that. The long text is 60 times 21 characters, 1260 in all. The close lines use a pitch of
// 12 instead of 27, where two thirds is 8. The emoji lies beyond U+FFFF and checks that its code
// point is printed with five digits.
std::vector<BadText> bad_texts() {
    const json good = texts_with({"Ja."});
    json no_page = good;
    no_page["pages"].erase("7");
    std::string long_text;
    for (int k = 0; k < 60; ++k) long_text += "Zef geht nach Hause. ";
    return {
        {"glyph_missing", with_page(good, "2", {{"title", "Titel"}, {"text", {"Zef 国"}}}).dump(),
         "page 2: U+56FD is not in Andika Bold"},
        {"page_missing", no_page.dump(), "page 7: missing"},
        {"empty_title", with_page(good, "3", {{"title", " "}, {"text", {"Ja."}}}).dump(), "page 3: empty title"},
        {"broken_json", "{\"header\": ", "broken JSON"},
        {"word_too_wide",
         with_page(good, "4", {{"title", "Titel"},
                               {"text", {"Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichenherstellerinnung"}}})
             .dump(),
         "page 4: \"Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichenherstellerinnung\" is wider than a line"},
        {"text_too_long", with_page(good, "5", {{"title", "Titel"}, {"text", {long_text}}}).dump(),
         "page 5: the text is too long for the plate"},
        {"title_too_wide",
         with_page(good, "6", {{"title", "Ein Titel, der viel zu lang für das Schild ist"}, {"text", {"Ja."}}}).dump(),
         "page 6: the title is wider than the plate"},
        {"lines_too_close", texts_with({"Éte, sa. Éte, sa. Éte, sa.", "Éte, sa."}, "Titel", 14, 12).dump(),
         "page 1: the lines do not keep two thirds of the pitch apart"},
        {"emoji_in_japanese",
         with_page(texts_with({"ゼフ。"}, "ゼフ", kJapanese), "2", {{"title", "ゼフ"}, {"text", {"ゼフ😀"}}}).dump(),
         "page 2: U+1F600 is not in Noto Sans CJK JP Bold"},
    };
}

class HelpTextBadInput : public ::testing::TestWithParam<BadText> {};

// The German file is bad and the English one good. The output folder must stay without res/help,
// so one bad language also holds back the files of the good one.
TEST_P(HelpTextBadInput, FailsTheBuildNamingThePageAndWritesNothing) {
    const BadText& c = GetParam();
    TempFolder source("help-text-src"), output("help-text-out");
    tool_test::write_text(source.path() / "res/help/texts/de.json", c.file_text);
    tool_test::write_text(source.path() / "res/help/texts/en.json", texts_with({"Yes."}).dump());
    const auto run = tool_test::run_tool(kTool, {source.path().string(), output.path().string(), kFont, kCjkFont},
                                         source.path() / "log.txt");
    EXPECT_EQ(run.exit_code, 1);
    // The message has to begin with the full path of the bad file; the detail is searched for
    // separately, so words may stand between the two.
    EXPECT_NE(run.output.find("help-text: " + (source.path() / "res/help/texts/de.json").string() + ": "),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(output.path() / "res/help")) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(HelpText, HelpTextBadInput, ::testing::ValuesIn(bad_texts()),
                         [](const auto& info) { return std::string(info.param.name); });

// Maps each file name to its whole content, so comparing two maps checks names and bytes at once,
// whatever order the directory is listed in.
std::map<std::string, std::string> files_of(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().filename()] = tool_test::read_text(entry.path());
    return files;
}

TEST(HelpTextTool, TheSameTextsGiveTheSameBytesAndAreNotRewritten) {
    TempFolder source("help-text-src"), first("help-text-a"), second("help-text-b");
    tool_test::write_text(source.path() / "res/help/texts/de.json",
                          texts_with({"Über Éclair, „Ja!“ Zef geht nach Hause.", "Йод, ёж"}).dump());
    for (const auto* out : {&first, &second}) {
        const auto run = tool_test::run_tool(kTool, {source.path().string(), out->path().string(), kFont},
                                             source.path() / "log.txt");
        ASSERT_EQ(run.exit_code, 0) << run.output;
    }
    const auto a = files_of(first.path() / "res/help");
    // The count also keeps two equally empty folders from passing as equal output.
    EXPECT_EQ(a.size(), 21u + 1u);  // 20 tables, the sheet's module and picture
    EXPECT_EQ(a, files_of(second.path() / "res/help"));

    const auto written = fs::last_write_time(first.path() / "res/help/help_de_atlas.png");
    // Runs again into the first folder with unchanged texts. The tool must say that its one
    // language is up to date, and the sheet's time of writing must stay exactly the same.
    const auto again = tool_test::run_tool(kTool, {source.path().string(), first.path().string(), kFont},
                                           source.path() / "log.txt");
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_NE(again.output.find("1 up to date"), std::string::npos) << again.output;
    EXPECT_EQ(fs::last_write_time(first.path() / "res/help/help_de_atlas.png"), written);
}

TEST(HelpTextTool, ALanguageWithItsOwnSheetIsLeftToItsArt) {
    TempFolder source("help-text-src"), output("help-text-out");
    tool_test::write_text(source.path() / "res/help/texts/de.json", texts_with({"Ja."}).dump());
    // The sheet module beside the texts is what marks the language as having its own art; an empty
    // object is enough, and the run still succeeds.
    tool_test::write_text(source.path() / "res/help/help_de_atlas.json", "{}");
    const auto run = tool_test::run_tool(kTool, {source.path().string(), output.path().string(), kFont, kCjkFont},
                                         source.path() / "log.txt");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(fs::exists(output.path() / "res/help/quest_1_de.json"));
}

}  // namespace
