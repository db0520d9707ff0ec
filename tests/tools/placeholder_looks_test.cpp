// The placeholder-art tool drawing frames from looks: each kind of look, the first matching look
// winning, the report, faulty looks named, and a changed look redrawing only its pictures.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/picture_probe.h"
#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tool_test::read_text;
using tool_test::TempFolder;
using tool_test::write_text;

// The tool is run as a built program from the test build tree, so these tests see only its exit
// code, its log and the files it leaves.
const fs::path art_tool = fs::path(ZEF_TEST_BINARY_DIR) / "tools/placeholder_art/zef-placeholder-art";

using picture_probe::decode;
using picture_probe::pixel;
using picture_probe::Surface;

// The comparisons are strict, so the dimmest accepted pixel has 216 in each colour channel and 201
// in alpha; a blended edge pixel may miss the mark.
bool white(SDL_Color c) { return c.a > 200 && c.r > 215 && c.g > 215 && c.b > 215; }

// The sheet 220 x 100: a figure, a button, a digit, a sky, a frame no look matches and a dot.
constexpr const char* sheet_module = R"({
  "sheet": {"frames": [
      {"x": 0, "y": 0, "width": 60, "height": 60},
      {"x": 60, "y": 0, "width": 60, "height": 60},
      {"x": 120, "y": 0, "width": 40, "height": 60},
      {"x": 0, "y": 60, "width": 200, "height": 40},
      {"x": 160, "y": 0, "width": 50, "height": 50},
      {"x": 212, "y": 0, "width": 4, "height": 4}],
    "sheetContentWidth": 220, "sheetContentHeight": 100},
  "frameIndex": {"fox": 1, "play": 2, "seven": 3, "sky": 4, "nameless": 5, "dot": 6}})";

// Wraps an array of looks in a whole table. The palette holds one named colour, leaf, which the
// button look uses as its body.
json looks_with(json looks) {
    // The fonts are the project's own.
    const json project = json::parse(read_text(fs::path(ZEF_TEST_SOURCE_DIR) / "res/art/looks.json"));
    // Each inner pair starts with a string, so the JSON library builds an object here and not an
    // array of arrays.
    return {{"fonts", project["fonts"]}, {"palette", {{"leaf", "#20a020"}}}, {"looks", std::move(looks)}};
}

// The order of the looks is part of the test. Both "pl*" and "play" match the frame play, so the
// later one is left with nothing and must be reported, as must ghost, which names no frame. No
// look covers nameless. The parameter changes just the lower colour of the sky, so a test can edit
// one look and leave the rest equal.
json fixture_looks(const std::string& sky_bottom = "#ffffff") {
    return looks_with(json::array({
        {{"sheet", "t/sheet"}, {"frame", "fox"}, {"kind", "figure"}, {"glyph", "🦊"}},
        {{"sheet", "t/*"}, {"frame", "pl*"}, {"kind", "button"}, {"symbol", "play"}, {"body", "leaf"}},
        {{"sheet", "t/*"}, {"frame", "play"}, {"kind", "figure"}, {"glyph", "⭐"}},
        {{"sheet", "t/sheet"}, {"frame", "seven"}, {"kind", "text"}, {"text", "7"}, {"colour", "#000000"}},
        {{"sheet", "t/sheet"}, {"frame", "sky"}, {"kind", "scenery"}, {"style", "gradient"},
         {"colours", {"#0000ff", sky_bottom}}},
        {{"sheet", "t/sheet"}, {"frame", "dot"}, {"kind", "figure"}, {"glyph", "⭐"}, {"colour", "#ff0000"}},
        {{"sheet", "t/sheet"}, {"frame", "ghost"}, {"kind", "figure"}, {"glyph", "⭐"}},
        {{"sheet", "t/list"}, {"frame", "lacking"}, {"kind", "figure"}, {"glyph", "A"}},
        {{"sheet", "t/list"}, {"frame", "real"}, {"kind", "figure"}, {"glyph", "⭐"}},
    }));
}

// A small project in temporary folders, built anew for each test, because GoogleTest makes a fresh
// fixture object every time.
class PlaceholderLooks : public ::testing::Test {
protected:
    TempFolder source{"looks-source"};
    TempFolder output{"looks-output"};
    // Logs lie outside the output folder, so they don't mix with what the tool writes there.
    TempFolder logs{"looks-logs"};

    fs::path src(const std::string& path) const { return source.path() / path; }
    fs::path out(const std::string& path) const { return output.path() / path; }

    // Lays out one sheet module, one module of single pictures, the table of looks and one real
    // picture. A test that needs another table overwrites looks.json before calling run().
    void SetUp() override {
        write_text(src("res/t/sheet.json"), sheet_module);
        write_text(src("res/t/list.json"),
                   R"({"images": {"lacking": ["res/t/lacking.png", 30, 30], "real": ["res/t/real.png", 20, 20]}})");
        write_text(src("res/art/looks.json"), fixture_looks().dump(1));
        // A true PNG of 20 x 20, the size that list.json gives for real.
        Surface real(SDL_CreateRGBSurfaceWithFormat(0, 20, 20, 32, SDL_PIXELFORMAT_RGBA32));
        SDL_FillRect(real.get(), nullptr, SDL_MapRGBA(real->format, 1, 2, 3, 255));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // the real picture.
        ASSERT_EQ(IMG_SavePNG(real.get(), src("res/t/real.png").c_str()), 0);
    }

    // May be called several times in a test; the output folder is kept between calls, which is
    // what the tests on redrawing rely on.
    tool_test::ToolRun run() {
        return tool_test::run_tool(art_tool, {source.path().string(), output.path().string()},
                                   logs.path() / "log.txt");
    }
    // Reads the file anew at each call, so it shows the latest run and needs one to have happened.
    json report() const { return json::parse(read_text(out("art-report.json"))); }
};

TEST_F(PlaceholderLooks, EachKindDrawsItsLookAndAFrameWithoutOneStaysANamedBox) {
    const auto result = run();
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const Surface sheet = decode(out("res/t/sheet.png"));
    ASSERT_TRUE(sheet);

    // The fox: see-through around the figure, its orange fur in the middle.
    EXPECT_EQ(pixel(*sheet, 1, 1).a, 0);
    // The middle column of the 60 x 60 frame, a little above its centre.
    const SDL_Color fur = pixel(*sheet, 30, 24);
    EXPECT_GT(fur.a, 200);
    EXPECT_GT(fur.r, fur.b + 80) << "orange";

    // The button: round (the frame's corner is see-through), a green body and a white triangle.
    EXPECT_EQ(pixel(*sheet, 61, 1).a, 0);
    // Twelve units in from the button's left edge, beside the triangle. The leaf colour #20a020
    // has green 160 against red 32, a gap of 128, so the margin of 40 leaves room for shading.
    const SDL_Color body = pixel(*sheet, 60 + 12, 28);
    EXPECT_GT(body.g, body.r + 40);
    EXPECT_TRUE(white(pixel(*sheet, 60 + 30, 28))) << "the play triangle";

    // The digit: dark glyph pixels on a see-through ground.
    int dark = 0;
    // Pixels are counted over the whole frame because the exact strokes depend on the font. The
    // frame has 40 x 60 = 2400 pixels, of which over 60 must be dark and over 600 fully clear.
    int clear = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 120; x < 160; ++x) {
            const SDL_Color c = pixel(*sheet, x, y);
            dark += c.a > 200 && c.r < 60;
            clear += c.a == 0;
        }
    }
    EXPECT_GT(dark, 60);
    EXPECT_GT(clear, 600);

    // The sky runs from blue at the top to white at the bottom.
    const SDL_Color top = pixel(*sheet, 100, 61);
    // The sky fills rows 60 to 99, so rows 61 and 98 each lie one row inside an end of the
    // gradient.
    const SDL_Color bottom = pixel(*sheet, 100, 98);
    EXPECT_GT(top.b, top.r + 150);
    EXPECT_GT(bottom.r, top.r + 150);

    // The frame without a look is a named box: opaque to its corners.
    EXPECT_EQ(pixel(*sheet, 160, 0).a, 255);
    // The frame starts at 160, 0 and is 50 x 50, so this is its last pixel.
    EXPECT_EQ(pixel(*sheet, 209, 49).a, 255);
    // A frame under 8 units is a plain shape in the look's colour.
    for (int y = 0; y < 4; ++y) {
        for (int x = 212; x < 216; ++x) {
            const SDL_Color c = pixel(*sheet, x, y);
            EXPECT_TRUE(c.r == 255 && c.g == 0 && c.b == 0 && c.a == 255) << x << ", " << y;
        }
    }

    // The twin is twice the size and shows the same.
    const Surface twin = decode(out("res/t/sheet@2x.png"));
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->w, 440);
    EXPECT_EQ(twin->h, 200);
    // The same spot as the triangle's pixel at 90, 28 in the single-size sheet, with both
    // coordinates doubled.
    EXPECT_TRUE(white(pixel(*twin, 120 + 60, 56)));

    // A look naming a glyph its font lacks leaves a named box.
    const Surface lacking = decode(out("res/t/lacking.png"));
    ASSERT_TRUE(lacking);
    EXPECT_EQ(pixel(*lacking, 0, 0).a, 255);
    // The source already has this picture, so the tool must not draw one into the output, even
    // though a look matches it.
    EXPECT_FALSE(fs::exists(out("res/t/real.png")));
}

TEST_F(PlaceholderLooks, TheReportTellsTheLookOfEveryFrameAndNamesFaultyLooks) {
    const auto result = run();
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const json r = report();
    const json& sheet = r["pictures"]["res/t/sheet.png"];
    EXPECT_EQ(sheet["sheet"], "t/sheet");
    // The report's keys join a look's sheet and frame patterns with " : ", and each lists the
    // frames that look drew.
    EXPECT_EQ(sheet["looks"]["t/sheet : fox"], json::array({"fox"}));
    EXPECT_EQ(sheet["looks"]["t/* : pl*"], json::array({"play"})) << "the first matching look wins";
    EXPECT_EQ(sheet["fallback"], json::array({"nameless"}));
    EXPECT_EQ(r["pictures"]["res/t/real.png"]["real"], true);
    EXPECT_TRUE(r["seconds"].is_number());

    const std::string faults = r["faults"].dump();
    // The report is searched in its dumped form, where a quote inside a string is written as a
    // backslash and a quote; hence the doubled escapes.
    for (const char* named : {"t/* : play\\\" matches no frame", "t/sheet : ghost\\\" matches no frame",
                              "t/list : lacking", "U+0041"}) {
        EXPECT_NE(faults.find(named), std::string::npos) << named << " in " << faults;
        // The log is plain text, so parsing the name as a JSON string first turns the escaped
        // quote back into a bare one.
        EXPECT_NE(result.output.find(json::parse("\"" + std::string(named) + "\"").get<std::string>()),
                  std::string::npos)
            << "the log names it too: " << result.output;
    }
    // Four texts are sought but three faults counted: the look for lacking gives a single fault,
    // which holds both its name and U+0041, the code point of "A".
    EXPECT_EQ(r["faults"].size(), 3u) << faults;
    // Only nameless counts here; lacking has a look, though its glyph cannot be drawn.
    EXPECT_NE(result.output.find("1 frames without a look"), std::string::npos) << result.output;
}

TEST_F(PlaceholderLooks, AChangedLookRedrawsOnlyThePicturesItDraws) {
    ASSERT_EQ(run().exit_code, 0);
    const auto sheet_time = fs::last_write_time(out("res/t/sheet.png"));
    const auto list_time = fs::last_write_time(out("res/t/lacking.png"));

    // The same table written again draws nothing.
    write_text(src("res/art/looks.json"), fixture_looks().dump(2));
    // Only the indentation of the table differs, so what counts is the parsed looks and not the
    // file's bytes or time. The two pictures are the sheet and lacking; real is not counted, nor
    // are the twins.
    auto again = run();
    EXPECT_NE(again.output.find("0 drawn, 2 up to date"), std::string::npos) << again.output;

    write_text(src("res/art/looks.json"), fixture_looks("#ff8000").dump(1));
    auto edited = run();
    EXPECT_NE(edited.output.find("1 drawn, 1 up to date"), std::string::npos) << edited.output;
    EXPECT_NE(fs::last_write_time(out("res/t/sheet.png")), sheet_time);
    // An unchanged time shows that the file was not written again, which equal pixels alone could
    // not.
    EXPECT_EQ(fs::last_write_time(out("res/t/lacking.png")), list_time);
    const Surface sheet = decode(out("res/t/sheet.png"));
    ASSERT_TRUE(sheet);
    const SDL_Color bottom = pixel(*sheet, 100, 98);
    // With the earlier white both channels were equal; #ff8000 has red 255 and blue 0.
    EXPECT_GT(bottom.r, bottom.b + 100) << "the sky now ends in orange";
}

TEST_F(PlaceholderLooks, ARealPictureAddedLaterLeavesNoDrawnTwinBehind) {
    ASSERT_EQ(run().exit_code, 0);
    // Without this check the twin's absence after the second run would prove nothing.
    ASSERT_TRUE(fs::exists(out("res/t/lacking@2x.png")));
    fs::copy_file(src("res/t/real.png"), src("res/t/lacking.png"));
    ASSERT_EQ(run().exit_code, 0);
    EXPECT_FALSE(fs::exists(out("res/t/lacking@2x.png"))) << "the real picture is drawn on every screen";
    EXPECT_EQ(report()["pictures"]["res/t/lacking.png"]["real"], true);
}

TEST_F(PlaceholderLooks, AMalformedTableIsReportedAndEveryFrameIsANamedBox) {
    // The JSON breaks off inside the array, so no look can be read from it; the run must still
    // succeed.
    write_text(src("res/art/looks.json"), R"({"looks": [)");
    const auto result = run();
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find("looks.json"), std::string::npos) << result.output;
    const json r = report();
    // All six frames of the sheet fall back, including the five that had looks in the fixture's
    // table.
    EXPECT_EQ(r["pictures"]["res/t/sheet.png"]["fallback"].size(), 6u);
    const Surface sheet = decode(out("res/t/sheet.png"));
    ASSERT_TRUE(sheet);
    // This pixel is see-through when the fox look draws the frame, so an opaque one shows the box.
    EXPECT_EQ(pixel(*sheet, 1, 1).a, 255);
}

}  // namespace
