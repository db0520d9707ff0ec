/*
 * Runs the placeholder art tool on small made-up source trees and checks the pictures, messages
 * and write times it leaves in a separate output tree. The fixture writes a mix of good, broken
 * and already drawn entries before each test, and a test may run the tool several times on the
 * same folders to see what is redrawn. Results are decoded to RGBA and compared by pixel, by
 * colour count or by file signature. The last two tests leave the tool alone and check the
 * project's own resource data, one of them against the built resource folder.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/picture_probe.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using tool_test::read_text;
using tool_test::TempFolder;
using tool_test::write_text;

const fs::path art_tool = fs::path(ZEF_TEST_BINARY_DIR) / "tools/placeholder_art/zef-placeholder-art";

using picture_probe::decode;
using picture_probe::pixel;
using picture_probe::Surface;

// The right and bottom edges are exclusive: a rectangle {2, 2, 30, 20} holds x from 2 to 31 and y
// from 2 to 21.
struct Rect {
    int x, y, w, h;
    bool holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The colours found in a rectangle of the picture, with how often each occurs.
std::map<std::tuple<int, int, int, int>, int> colours_in(const SDL_Surface& surface, Rect r) {
    // The tuple serves as key because SDL_Color has no ordering. pixel() clamps its point, so a
    // rectangle reaching outside the picture would count edge pixels several times.
    std::map<std::tuple<int, int, int, int>, int> found;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            const SDL_Color c = pixel(surface, x, y);
            ++found[{c.r, c.g, c.b, c.a}];
        }
    }
    return found;
}

// Needs at least one colour, as the first entry is read without a check. On a tie the smallest
// tuple wins, which keeps the answer the same from run to run.
std::tuple<int, int, int, int> most_common(const std::map<std::tuple<int, int, int, int>, int>& colours) {
    auto best = colours.begin();
    for (auto it = colours.begin(); it != colours.end(); ++it) {
        if (it->second > best->second) best = it;
    }
    return best->first;
}

// A small source tree holding every kind of file the tool meets.
class PlaceholderArt : public ::testing::Test {
protected:
    TempFolder source{"art-source"};
    TempFolder output{"art-output"};
    // The log has a folder of its own, so it appears neither among the tool's inputs nor among the
    // files counted as output.
    TempFolder logs{"art-logs"};

    fs::path src(const std::string& path) const { return source.path() / path; }
    fs::path out(const std::string& path) const { return output.path() / path; }

    tool_test::ToolRun run() {
        return tool_test::run_tool(art_tool, {source.path().string(), output.path().string()},
                                   logs.path() / "log.txt");
    }

    // Sheet 64 x 40: a plain frame, a trimmed frame (kept 12 x 16 of a 20 x 24 picture) and a
    // frame too small for any text.
    static constexpr Rect block{2, 2, 30, 20};
    // These rectangles repeat the numbers in sheet.json below, and both must change together. For
    // the trimmed frame only the kept 12 x 16 counts, not the source size.
    static constexpr Rect cut{40, 4, 12, 16};
    static constexpr Rect dot{56, 30, 3, 3};

    void SetUp() override {
        write_text(src("res/t/sheet.json"), R"({
          "sheet": {"frames": [
              {"x": 2, "y": 2, "width": 30, "height": 20},
              {"x": 40, "y": 4, "width": 12, "height": 16,
               "sourceX": 3, "sourceY": 2, "sourceWidth": 20, "sourceHeight": 24},
              {"x": 56, "y": 30, "width": 3, "height": 3}],
            "sheetContentWidth": 64, "sheetContentHeight": 40},
          "frameIndex": {"block": 1, "cut": 2, "dot": 3}})");
        // Only "wide" and "photo" are to be drawn. "real" already has a picture, deliberately of
        // another size than the 80 x 80 given; "escape" points outside the root, "negative" has an
        // impossible width and "short" has no size at all.
        write_text(src("res/t/list.json"), R"({"images": {
            "wide": ["res/t/pics/wide.png", 50, 20],
            "photo": ["res/t/bg.jpg", 40, 30],
            "real": ["res/t/real.png", 80, 80],
            "escape": ["../escape.png", 10, 10],
            "negative": ["res/t/negative.png", -3, 5],
            "short": ["res/t/short.png"]}})");
        write_text(src("res/t/realsheet.json"), R"({
          "sheet": {"frames": [{"x": 0, "y": 0, "width": 8, "height": 8}],
                    "sheetContentWidth": 8, "sheetContentHeight": 8},
          "frameIndex": {"a": 1}})");
        write_text(src("res/t/layout.json"),
                   R"({"root": [{"name": "back", "assets": [], "userprops": {}}]})");
        // Cut off in the middle of an entry, so the file can't be parsed and its picture must not
        // appear.
        write_text(src("res/t/broken.json"), R"({"images": {"lost": ["res/t/lost.png", 4)");
        // Comes after the JSON files because IMG_SavePNG doesn't create folders, so res/t must
        // exist by now.
        write_real_picture(src("res/t/real.png"));
        write_real_picture(src("res/t/realsheet.png"));
    }

    // The 3 x 3 size matches neither the list nor the sheet that names the picture. A failed
    // assertion here ends only this helper; SetUp goes on.
    static void write_real_picture(const fs::path& file) {
        Surface s(SDL_CreateRGBSurfaceWithFormat(0, 3, 3, 32, SDL_PIXELFORMAT_RGBA32));
        SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 1, 2, 3, 255));
        ASSERT_EQ(IMG_SavePNG(s.get(), file.c_str()), 0);
    }

    // Every picture under the output root, with its time of writing (the report beside them is
    // written on every run).
    std::map<fs::path, fs::file_time_type> output_files() const {
        std::map<fs::path, fs::file_time_type> files;
        for (const auto& entry : fs::recursive_directory_iterator(output.path())) {
            if (entry.is_regular_file() && entry.path().extension() != ".json") {
                files[entry.path()] = entry.last_write_time();
            }
        }
        return files;
    }
};

TEST_F(PlaceholderArt, SheetHasContentSizeAndFramesColouredOnlyInsideTheirRectangles) {
    ASSERT_EQ(run().exit_code, 0);
    const Surface sheet = decode(out("res/t/sheet.png"));
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->w, 64);
    ASSERT_EQ(sheet->h, 40);
    // The trimmed frame is drawn in its kept rectangle only, not at its full picture size.
    for (int y = 0; y < sheet->h; ++y) {
        for (int x = 0; x < sheet->w; ++x) {
            // Every pixel of the sheet is checked. The cut frame covers x 40 to 51 and y 4 to 19;
            // drawn at its full 20 x 24 from the same corner it would spill to x 59 and y 27,
            // where alpha must be 0.
            const bool inside = block.holds(x, y) || cut.holds(x, y) || dot.holds(x, y);
            ASSERT_EQ(pixel(*sheet, x, y).a, inside ? 255 : 0) << "at " << x << ", " << y;
        }
    }
    const auto block_colours = colours_in(*sheet, block);
    const auto fill = most_common(block_colours);
    // The corner pixel stands for the border and the most common colour for the fill; brightness
    // is compared as the plain sum of the three channels.
    const SDL_Color corner = pixel(*sheet, block.x, block.y);
    EXPECT_LT(corner.r + corner.g + corner.b, std::get<0>(fill) + std::get<1>(fill) + std::get<2>(fill))
        << "the border is darker than the fill";
    // A border and a plain fill give only two colours, so more than four means something else was
    // drawn over them.
    EXPECT_GT(block_colours.size(), 4u) << "the name is written on the frame";
    EXPECT_NE(most_common(colours_in(*sheet, cut)), fill) << "names give different colours";
    // All nine pixels of the 3 x 3 frame share one colour, so it has neither text nor a darker
    // border.
    EXPECT_EQ(colours_in(*sheet, dot).size(), 1u) << "a tiny frame is plain";
}

TEST_F(PlaceholderArt, ImageListFilesHaveTheirSizesAndJpegIsJpeg) {
    ASSERT_EQ(run().exit_code, 0);
    struct Case {
        const char* path;
        int w, h;
    };
    for (const Case& c : {Case{"res/t/pics/wide.png", 50, 20}, Case{"res/t/bg.jpg", 40, 30}}) {
        SCOPED_TRACE(c.path);
        const Surface picture = decode(out(c.path));
        ASSERT_TRUE(picture) << IMG_GetError();
        EXPECT_EQ(picture->w, c.w);
        EXPECT_EQ(picture->h, c.h);
        EXPECT_EQ(colours_in(*picture, {0, 0, c.w, c.h}).count({0, 0, 0, 0}), 0u) << "no hole";
    }
    // SDL_image recognises these formats by content, so a PNG saved under a .jpg name would still
    // decode above. The first bytes prove that the extension decided the format.
    const std::string jpeg = read_text(out("res/t/bg.jpg"));
    ASSERT_GE(jpeg.size(), 3u);
    EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    const std::string png = read_text(out("res/t/pics/wide.png"));
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
}

TEST_F(PlaceholderArt, RealPicturesWinAndBadEntriesAreReportedNotDrawn) {
    const std::string real_before = read_text(src("res/t/real.png"));
    const auto result = run();
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(read_text(src("res/t/real.png")), real_before);
    // Each path is absent for its own reason: a real picture exists for the first two, the next
    // two have bad sizes, the fifth is named only in the broken file, and a layout describes no
    // picture.
    for (const char* absent : {"res/t/real.png", "res/t/realsheet.png", "res/t/negative.png",
                               "res/t/short.png", "res/t/lost.png", "res/t/layout.png"}) {
        EXPECT_FALSE(fs::exists(out(absent))) << absent;
    }
    EXPECT_FALSE(fs::exists(output.path() / "escape.png"));
    // From the output root, "../escape.png" would land in the parent folder; the check before this
    // one covers a path squeezed back inside the root.
    EXPECT_FALSE(fs::exists(output.path().parent_path() / "escape.png"));
    // The source tree gets nothing.
    EXPECT_FALSE(fs::exists(src("res/t/sheet.png")));
    for (const char* reported : {"escape", "negative", "short", "broken.json"}) {
        EXPECT_NE(result.output.find(reported), std::string::npos) << reported << "\n" << result.output;
    }
    EXPECT_EQ(result.output.find("layout.json"), std::string::npos) << "layouts are not reported";
    // The three are sheet.png, wide.png and bg.jpg. The @2x twins are not part of this number,
    // though they are files of their own.
    EXPECT_NE(result.output.find("3 drawn"), std::string::npos) << result.output;
}

TEST_F(PlaceholderArt, SecondRunDrawsNothingUntilTheJsonChanges) {
    ASSERT_EQ(run().exit_code, 0);
    const auto first = output_files();
    ASSERT_EQ(first.size(), 6u) << "three pictures and their @2x twins";

    const auto again = run();
    EXPECT_NE(again.output.find("0 drawn"), std::string::npos) << again.output;
    // The maps hold write times as well as paths, so a picture rewritten with the same content
    // would also fail here.
    EXPECT_EQ(output_files(), first);

    // Editing the image list redraws its pictures, and only those.
    fs::last_write_time(src("res/t/list.json"), fs::file_time_type::clock::now() + std::chrono::seconds(5));
    // The list was put five seconds ahead, so it is newer than its pictures whatever the
    // resolution of file times. The sheet's picture goes ten seconds ahead, past the list, so no
    // comparison with the list's time could make it look outdated.
    fs::last_write_time(out("res/t/sheet.png"), fs::file_time_type::clock::now() + std::chrono::seconds(10));
    const auto edited = run();
    EXPECT_NE(edited.output.find("2 drawn"), std::string::npos) << edited.output;
    const auto after = output_files();
    EXPECT_NE(after.at(out("res/t/bg.jpg")), first.at(out("res/t/bg.jpg")));
    EXPECT_NE(after.at(out("res/t/pics/wide.png")), first.at(out("res/t/pics/wide.png")));
}

TEST_F(PlaceholderArt, LongNamesAndOddSheetsNeverBreakTheRun) {
    // The name is far longer than its 20 x 10 frame can show. The sheet around it also has a frame
    // running past the edge, one without a usable rectangle, one that no name points to, and a
    // name whose position 9 lies beyond the four frames.
    const std::string long_name(300, 'w');
    write_text(src("res/t/odd.json"), R"({
      "sheet": {"frames": [
          {"x": 0, "y": 0, "width": 20, "height": 10},
          {"x": 50, "y": 50, "width": 40, "height": 40},
          {"x": "a"},
          {"x": 0, "y": 12, "width": 4, "height": 4}],
        "sheetContentWidth": 60, "sheetContentHeight": 60},
      "frameIndex": {")" + long_name + R"(": 1, "over the edge": 2, "broken": 3, "ghost": 9}})");
    write_text(src("res/t/hollow.json"), R"({"sheet": {"frames": []}})");
    const auto result = run();
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const Surface sheet = decode(out("res/t/odd.png"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->w, 60);
    // The frame starts at 50 and is 40 wide and high, so it would reach 89; on the 60 x 60 sheet
    // its last visible pixel is (59, 59).
    EXPECT_EQ(pixel(*sheet, 59, 59).a, 255) << "a frame over the edge is cut at the edge";
    EXPECT_EQ(pixel(*sheet, 2, 13).a, 255) << "a frame without a name is still drawn";
    EXPECT_NE(result.output.find("broken"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("ghost"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("hollow.json"), std::string::npos) << result.output;
}

// The project's own data: every sheet module and image list is drawable and sound, and the built
// resource folder holds each picture at the size the data gives.
TEST(PlaceholderArtProject, EveryNamedPictureIsInTheBuiltResources) {
    const fs::path source_res = fs::path(ZEF_TEST_SOURCE_DIR) / "res";
    const fs::path built = ZEF_TEST_RES_DIR;
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source_res)) {
        if (entry.path().extension() != ".json") continue;
        // With exceptions turned off a broken file comes back as discarded and is passed over, as
        // is JSON whose top level is not an object.
        const auto data = nlohmann::json::parse(read_text(entry.path()), nullptr, false);
        if (data.is_discarded() || !data.is_object()) continue;
        // The path keeps its leading "res/", so the built resource folder must be the one that
        // contains res.
        const fs::path module = entry.path().lexically_relative(ZEF_TEST_SOURCE_DIR);
        SCOPED_TRACE(module.string());
        if (data.contains("sheet")) {
            const auto& sheet = data["sheet"];
            const int w = sheet["sheetContentWidth"];
            const int h = sheet["sheetContentHeight"];
            const auto& frames = sheet["frames"];
            std::set<int> positions;
            for (const auto& [name, position] : data["frameIndex"].items()) {
                EXPECT_EQ(name.find("png"), std::string::npos) << name;
                positions.insert(position.get<int>());
            }
            // A set drops repeated positions, so an equal count together with the bounds 1 and n
            // below means every frame has a name and no position is out of range. For three
            // frames, positions 1, 2, 2 leave only two values and fail.
            EXPECT_EQ(positions.size(), frames.size());
            EXPECT_EQ(*positions.begin(), 1);
            EXPECT_EQ(*positions.rbegin(), static_cast<int>(frames.size()));
            for (const auto& f : frames) {
                EXPECT_TRUE(f["x"] >= 0 && f["y"] >= 0 && f["x"].get<int>() + f["width"].get<int>() <= w &&
                            f["y"].get<int>() + f["height"].get<int>() <= h)
                    << f.dump();
            }
            // A sheet's picture lies beside its module under the same name with .png. Its size
            // must match the data even when the picture is real art, unlike the image lists below.
            const Surface picture = decode(built / fs::path(module).replace_extension(".png"));
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->w, w);
            EXPECT_EQ(picture->h, h);
            ++checked;
        } else if (data.contains("images")) {
            for (const auto& [name, triple] : data["images"].items()) {
                const Surface picture = decode(built / triple[0].get<std::string>());
                ASSERT_TRUE(picture) << name;
                // A real picture in the source tree may differ from the listed size, so for it
                // only being present and readable is required, and it isn't counted.
                if (fs::exists(fs::path(ZEF_TEST_SOURCE_DIR) / triple[0].get<std::string>())) continue;
                EXPECT_EQ(picture->w, triple[1].get<int>()) << name;
                EXPECT_EQ(picture->h, triple[2].get<int>()) << name;
                ++checked;
            }
        }
    }
    // Fails when the walk found nothing to measure, for instance because of a wrong source folder.
    EXPECT_GT(checked, 0);
}

TEST(PlaceholderArtProject, SnailSheetKeepsTheSkeletonsAttachmentNamesInOrder) {
    const auto module = nlohmann::json::parse(
        read_text(fs::path(ZEF_TEST_SOURCE_DIR) / "res/common/ulitka_atlas.json"));
    // The order is fixed by position and not alphabetical: the mouth pieces 1.1 and 1.2 come
    // before 1.
    const std::vector<std::string> names = {
        "ulitka_bag",       "ulitka_bodey_1",   "ulitka_bodey_2", "ulitka_eye_1", "ulitka_eye_2",
        "ulitka_eye_3",     "ulitka_mouth_1.1", "ulitka_mouth_1.2", "ulitka_mouth_1",
        "ulitka_mouth_2",   "ulitka_mouth_3",   "ulitka_shadow",  "ulitka_steam"};
    ASSERT_EQ(module["frameIndex"].size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A name not in the module gives 0, which never equals a position counted from 1. With the
        // equal sizes checked above, this also rules out extra names.
        EXPECT_EQ(module["frameIndex"].value(names[i], 0), static_cast<int>(i + 1)) << names[i];
    }
    EXPECT_EQ(module["sheet"]["sheetContentWidth"], 261);
    EXPECT_EQ(module["sheet"]["sheetContentHeight"], 246);
}

}  // namespace
