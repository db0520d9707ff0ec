// The help texts as built: for every language the title and text table of each page, their pieces
// in the language's sheet, laid on the language's line grid as a reader of the tables finds lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Checks the built help pages by putting their pieces back together: each table gives places, the
// language's sheet gives sizes, and the two joined give rectangles that are grouped into lines.
// The first test measures those lines against the language's grid, the width limits, a common
// centre and a common baseline. The second test reads the source texts instead and counts letters
// by script, to tell whether each page is in its own language. Both run over the same grids map,
// which thus decides which languages are tested, with ten pages for each.
const fs::path built = fs::path(ZEF_TEST_RES_DIR) / "res/help";
const fs::path texts_dir = fs::path(ZEF_TEST_SOURCE_DIR) / "res/help/texts";

// The languages drawn from texts, with their line grid: first top edge and pitch.
struct Grid {
    int first;
    int pitch;
};
// The grid gives the expected top of each line: for de, lines start at 14, 41, 68 and so on. The
// second test compares the same numbers with the header of each text file, so both places must
// change together.
const std::map<std::string, Grid> grids = {{"de", {14, 27}}, {"en", {6, 27}}, {"es", {14, 27}}, {"fr", {14, 27}},
                                           {"it", {14, 27}}, {"ja", {11, 30}}, {"ko", {15, 32}}, {"pt", {14, 27}},
                                           {"ru", {6, 27}},  {"zh", {14, 35}}};

bool east_asian(const std::string& lang) { return lang == "ja" || lang == "ko" || lang == "zh"; }

// A line whose lowest piece ends below 159 may be only 540 wide; other lines may take 640.
constexpr int kLineWidth = 640, kLowLineWidth = 540, kButtonsTop = 159;

// A missing file leaves the text empty, and parse then throws, so the test ends there with an
// error instead of going on with a null value.
json read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
}

struct Frame {
    int width = 0;
    int height = 0;
};
// x and y are the top left corner, with y growing downward. right() and bottom() are the first
// positions past the piece, so a piece at x 0 with width 560 has right() 560 and just fits the
// title plate.
struct Placed {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

std::map<std::string, Frame> frames_of_sheet(const json& sheet) {
    std::map<std::string, Frame> frames;
    for (const auto& [name, index] : sheet["frameIndex"].items()) {
        // Indexes in frameIndex start at one while the array starts at zero, hence the
        // subtraction.
        const json& f = sheet["sheet"]["frames"][index.get<int>() - 1];
        frames[name] = {f["width"], f["height"]};
    }
    return frames;
}

// The table's pieces in key order; fails on a gap, a non-whole or negative place, a missing frame.
std::vector<Placed> pieces_of(const json& table, const std::string& prefix, const std::map<std::string, Frame>& sheet) {
    std::vector<Placed> pieces;
    // Keys are built by number and not taken from the object's own order, where "quest_1_10" would
    // come before "quest_1_2". Counting up to the table's size also finds gaps: with keys 1, 2 and
    // 4 the size is 3, and key 3 is reported.
    for (size_t k = 1; k <= table.size(); ++k) {
        const std::string name = prefix + std::to_string(k);
        if (!table.contains(name)) {
            ADD_FAILURE() << "no " << name << " (the keys have a gap)";
            // After a gap the later pieces could not be trusted to be complete, so the list is
            // dropped. The caller's check for an empty list then stops the test.
            return {};
        }
        const json& at = table[name];
        EXPECT_TRUE(at["x"].is_number_integer() && at["y"].is_number_integer() && at["x"] >= 0 && at["y"] >= 0)
            << name;
        const auto frame = sheet.find(name);
        if (frame == sheet.end()) {
            ADD_FAILURE() << name << " is no frame of the sheet";
            // Without a frame the piece has no size, so it is left out and the remaining ones are
            // still checked.
            continue;
        }
        pieces.push_back({name, at["x"], at["y"], frame->second.width, frame->second.height});
    }
    return pieces;
}

// Lines as a reader finds them: a key starts a new line when its top lies two thirds of the pitch or
// more below the smallest top of the current line.
std::vector<std::vector<Placed>> lines_of(const std::vector<Placed>& pieces, int pitch) {
    std::vector<std::vector<Placed>> lines;
    int top = 0;
    for (const auto& p : pieces) {
        // Two thirds of the pitch, in whole numbers: with pitch 27, a piece 18 below the line's
        // top gives 54 >= 54 and starts a new line, while one 17 below gives 51 and stays.
        if (lines.empty() || 3 * (p.y - top) >= 2 * pitch) {
            lines.emplace_back();
            top = p.y;
        }
        // The smallest top is kept, so a tall letter that comes after a low one in the same line
        // moves the reference up and not down.
        top = std::min(top, p.y);
        lines.back().push_back(p);
    }
    return lines;
}

// Names the help scene and the map look up in their other sheets.
std::set<std::string> names_of_other_sheets() {
    std::set<std::string> names;
    const fs::path res = fs::path(ZEF_TEST_RES_DIR) / "res";
    std::vector<fs::path> files = {res / "common/interface_atlas.json", res / "help/help_atlas1.json"};
    for (const auto& entry : fs::directory_iterator(res / "main"))
        if (entry.path().extension() == ".json" && entry.path().stem().string().find("atlas") != std::string::npos)
            files.push_back(entry.path());
    files.push_back(res / "shop/shop_atlas.json");
    files.push_back(res / "zef/zef_atlas.json");
    for (const auto& file : files) {
        // Files that do not exist are passed over, so the caller has to check that at least some
        // names were found.
        if (!fs::exists(file)) continue;
        const json module = read(file);
        for (const char* table : {"frameIndex", "images"})
            if (module.contains(table))
                for (const auto& item : module[table].items()) names.insert(item.key());
    }
    return names;
}

// For each language, first checks the sheet's names and indexes, then measures title and text page
// by page. The bottoms of all lines are gathered over the ten pages and compared only at the end,
// since the baseline must be shared by the whole language.
TEST(HelpTexts, PiecesLieOnTheLanguagesGrid) {
    const auto others = names_of_other_sheets();
    // With an empty set the name clash check below would pass without comparing anything.
    ASSERT_FALSE(others.empty());
    for (const auto& [lang, grid] : grids) {
        SCOPED_TRACE(lang);
        const json sheet = read(built / ("help_" + lang + "_atlas.json"));
        const auto frames = frames_of_sheet(sheet);
        std::set<int> indexes;
        for (const auto& [name, index] : sheet["frameIndex"].items()) {
            // insert reports false when the index is already there, which means that two names
            // point to the same frame.
            EXPECT_TRUE(indexes.insert(index.get<int>()).second) << "frame " << index << " has two names";
            EXPECT_EQ(others.count(name), 0u) << name << " is also a frame of another sheet";
        }
        // Per line, the offsets below its grid value of the bottom edges that most of its pieces share.
        std::vector<std::set<int>> baselines;
        for (int n = 1; n <= 10; ++n) {
            const std::string page = std::to_string(n);
            SCOPED_TRACE("page " + page);
            // The title: one line from x 0, within the plate's 560 x 40.
            const auto title = pieces_of(read(built / ("title_" + page + "_" + lang + ".json")), "title_" + page + "_", frames);
            ASSERT_FALSE(title.empty());
            // The left edge starts far beyond any real place, so the first piece replaces it.
            int left = 1 << 20, right = 0, bottom = 0;
            for (const auto& p : title) {
                left = std::min(left, p.x);
                right = std::max(right, p.right());
                bottom = std::max(bottom, p.bottom());
            }
            EXPECT_EQ(left, 0);
            EXPECT_LE(right, 560);
            EXPECT_LE(bottom, 40);

            const auto pieces = pieces_of(read(built / ("quest_" + page + "_" + lang + ".json")), "quest_" + page + "_", frames);
            ASSERT_FALSE(pieces.empty());
            std::set<std::pair<int, int>> corners;
            for (size_t i = 0; i < pieces.size(); ++i) {
                EXPECT_TRUE(corners.insert({pieces[i].x, pieces[i].y}).second) << pieces[i].name << " shares a place";
                // Tops may be equal but must not go back up, because lines_of takes the pieces in
                // key order and starts new lines only downward.
                if (i > 0) {
                    EXPECT_GE(pieces[i].y, pieces[i - 1].y) << pieces[i].name << " lies above the key before";
                }
            }
            const auto lines = lines_of(pieces, grid.pitch);
            EXPECT_GE(lines.size(), 2u);
            EXPECT_LE(lines.size(), 5u);
            std::vector<double> middles;
            for (size_t k = 0; k < lines.size(); ++k) {
                // For en, the third line (k = 2) has the grid top 6 + 2 * 27 = 60, so its highest
                // piece may start anywhere from 55 to 66.
                const int grid_top = grid.first + static_cast<int>(k) * grid.pitch;
                int top = 1 << 20, x0 = 1 << 20, x1 = 0, ink_bottom = 0;
                std::map<int, int> bottoms;
                for (const auto& p : lines[k]) {
                    top = std::min(top, p.y);
                    x0 = std::min(x0, p.x);
                    x1 = std::max(x1, p.right());
                    ink_bottom = std::max(ink_bottom, p.bottom());
                    ++bottoms[p.bottom()];
                }
                EXPECT_GE(top, grid_top - 5) << "line " << k + 1;
                EXPECT_LE(top, grid_top + 6) << "line " << k + 1;
                const bool low = ink_bottom > kButtonsTop;
                EXPECT_LE(x1 - x0, low ? kLowLineWidth : kLineWidth) << "line " << k + 1;
                // Dividing by 2.0 keeps the halves: a line from 10 to 25 has its middle at 17.5.
                middles.push_back((x0 + x1) / 2.0);
                int most = 0;
                for (const auto& [bottom, count] : bottoms) most = std::max(most, count);
                // Several bottoms can tie for the highest count, and all of them are kept: bottoms
                // 30, 30, 33, 33, 38 leave both 30 and 33 as candidates, since descending letters
                // and marks may be as many as the plain ones.
                std::set<int> commonest;
                for (const auto& [bottom, count] : bottoms)
                    if (count == most) commonest.insert(bottom - grid_top);
                baselines.push_back(commonest);
            }
            // Centred lines: each line's middle on one axis, the widest line's.
            const auto [least, most] = std::minmax_element(middles.begin(), middles.end());
            EXPECT_LE(*most - *least, 1.0);
        }
        // One baseline: the commonest bottom of a line's pieces at one offset below its grid value (Han
        // characters and kana end a row above or below it, so their lines may differ by one).
        ASSERT_FALSE(baselines.empty());
        const int slack = east_asian(lang) ? 1 : 0;
        // Each candidate offset of the first line is tried in turn, and one of them must have a
        // match in every line. With slack 1, a first line at 24 accepts others at 23 and 25,
        // although those two differ by 2; with slack 0 the offsets must be equal.
        const bool shared = std::any_of(baselines[0].begin(), baselines[0].end(), [&](int offset) {
            return std::all_of(baselines.begin(), baselines.end(), [&](const std::set<int>& line) {
                return std::any_of(line.begin(), line.end(), [&](int o) { return std::abs(o - offset) <= slack; });
            });
        });
        EXPECT_TRUE(shared) << "the lines of a language share one baseline";
    }
}

// Letters of a script in a UTF-8 text.
struct Scripts {
    int latin = 0, cyrillic = 0, kana = 0, hangul = 0, han = 0;
    int ascii_marks = 0, full_width_marks = 0;  // punctuation
};
// Decodes the UTF-8 bytes by hand and sorts each character by its code point range. Characters
// outside these ranges, such as spaces, line breaks and ASCII digits, are not counted.
Scripts scripts_of(const std::string& text) {
    Scripts s;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For the
        // bytes D0 AF, one byte follows, D0 & 1F is 10, and shifting by 6 and adding 2F gives 42F,
        // a Cyrillic letter.
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        // The bound on i + k stops reading at the end of a text that is cut off in the middle of a
        // character.
        for (int k = 1; k <= extra && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
        i += extra + 1;
        // The second range takes in accented letters, so é and ß count as Latin as well.
        if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0x24F)) ++s.latin;
        if (c >= 0x400 && c <= 0x4FF) ++s.cyrillic;
        if (c >= 0x3041 && c <= 0x30FF) ++s.kana;
        if (c >= 0xAC00 && c <= 0xD7AF) ++s.hangul;
        if (c >= 0x4E00 && c <= 0x9FFF) ++s.han;
        // The test for c < 0x80 must come before the cast: cut to one byte, the Cyrillic letter
        // 42E would become 2E and count as a full stop.
        if (c < 0x80 && std::string_view(",.!?:;()").find(static_cast<char>(c)) != std::string_view::npos) ++s.ascii_marks;
        // The first range holds the ideographic comma and full stop, the second runs from the
        // full-width exclamation mark to the full-width question mark.
        if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF1F)) ++s.full_width_marks;
    }
    return s;
}

// Joins title and paragraphs into one string, so the script checks and the comparison with English
// cover the whole page at once. The line breaks between them count for no script.
std::string page_text(const json& page) {
    std::string text = page["title"].get<std::string>();
    for (const auto& p : page["text"]) text += "\n" + p.get<std::string>();
    return text;
}

TEST(HelpTexts, EachTextIsWrittenInItsOwnLanguageOnItsGrid) {
    const json english = read(texts_dir / "en.json");
    for (const auto& [lang, grid] : grids) {
        SCOPED_TRACE(lang);
        const json texts = read(texts_dir / (lang + ".json"));
        EXPECT_EQ(texts["header"]["grid"]["first"], grid.first);
        EXPECT_EQ(texts["header"]["grid"]["pitch"], grid.pitch);
        const std::map<std::string, std::string> east_asian_faces = {
            {"ja", "Noto Sans CJK JP Bold"}, {"ko", "Noto Sans CJK KR Bold"}, {"zh", "Noto Sans CJK SC Bold"}};
        // The map is asked only for the three East Asian languages, which are all in it; at()
        // would throw for others.
        EXPECT_EQ(texts["header"]["font"], east_asian(lang) ? east_asian_faces.at(lang) : "Andika Bold");
        for (int n = 1; n <= 10; ++n) {
            const std::string page = std::to_string(n);
            const std::string text = page_text(texts["pages"][page]);
            const Scripts s = scripts_of(text);
            // Korean goes with the European languages here: it must use ASCII marks and no
            // full-width ones.
            if (lang == "ja" || lang == "zh") {
                EXPECT_EQ(s.ascii_marks, 0) << page << ": full-width punctuation";
            } else {
                EXPECT_EQ(s.full_width_marks, 0) << page << ": ASCII punctuation";
            }
            if (lang == "ja") {
                EXPECT_GT(s.kana, 0) << page;
                EXPECT_EQ(s.hangul, 0) << page;
            } else if (lang == "ko") {
                EXPECT_GT(s.hangul, 0) << page;
                EXPECT_EQ(s.kana, 0) << page;
            } else if (lang == "zh") {
                EXPECT_GT(s.han, 0) << page;
                // Counts cannot be negative, so a sum of zero means that each of them is zero.
                EXPECT_EQ(s.kana + s.hangul, 0) << page;
            } else {
                EXPECT_EQ(s.kana + s.hangul + s.han, 0) << page;
                if (lang == "ru") {
                    EXPECT_GT(s.cyrillic, 0) << page;
                    // Russian pages may not hold a single Latin letter, so a look-alike such as a
                    // Latin "a" inside a Cyrillic word is caught.
                    EXPECT_EQ(s.latin, 0) << page;
                } else {
                    EXPECT_GT(s.latin, 0) << page;
                    EXPECT_EQ(s.cyrillic, 0) << page;
                }
            }
            if (lang != "en") {
                // Catches a page left as a copy of the English one, which the script checks alone
                // would let through in the other languages with Latin letters.
                EXPECT_NE(text, page_text(english["pages"][page])) << page;
            }
        }
    }
}

}  // namespace
