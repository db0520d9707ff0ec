/*
 * Runs the sheet packing tool on small JSON descriptions and checks the sheet module it writes.
 * Every test goes through pack(), which writes the description, runs the tool and reads back the
 * module if there is one; a null module therefore means that the tool wrote none. Successful
 * layouts are judged by their rules, which are order, size, padding and no overlap, and not by
 * fixed positions, so the packing method may change freely. Refused descriptions must give a
 * failing exit code and leave no module.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using tool_test::TempFolder;

const fs::path pack_tool = fs::path(ZEF_TEST_BINARY_DIR) / "tools/sheet_pack/zef-sheet-pack";

struct Packed {
    tool_test::ToolRun run;
    nlohmann::json module;
};

Packed pack(const TempFolder& folder, const std::string& description) {
    tool_test::write_text(folder.path() / "description.json", description);
    const fs::path module = folder.path() / "module.json";
    // A module left by an earlier call in the same folder would otherwise pass for the result of
    // this one.
    fs::remove(module);
    Packed packed;
    packed.run = tool_test::run_tool(pack_tool, {(folder.path() / "description.json").string(), module.string()},
                                     folder.path() / "log.txt");
    // Left null when the tool wrote nothing, which the refusal tests check.
    if (fs::exists(module)) packed.module = nlohmann::json::parse(tool_test::read_text(module));
    return packed;
}

struct Size {
    std::string name;
    int w, h;
};

// The frames lie in the sheet with `padding` around each, in the order and at the sizes given.
void expect_packed(const nlohmann::json& module, const std::vector<Size>& sizes, int padding) {
    const auto& sheet = module["sheet"];
    const auto& frames = sheet["frames"];
    const int sheet_w = sheet["sheetContentWidth"];
    const int sheet_h = sheet["sheetContentHeight"];
    // The counts are compared first because the loop below reads frames by the indices of sizes.
    ASSERT_EQ(frames.size(), sizes.size());
    ASSERT_EQ(module["frameIndex"].size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i].name);
        // Frame numbers start at 1, so the default of 0 makes an absent name fail.
        ASSERT_EQ(module["frameIndex"].value(sizes[i].name, 0), static_cast<int>(i + 1));
        const auto& f = frames[i];
        EXPECT_EQ(f["width"], sizes[i].w);
        EXPECT_EQ(f["height"], sizes[i].h);
        EXPECT_GE(f["x"].get<int>(), padding);
        EXPECT_GE(f["y"].get<int>(), padding);
        // The padding is also owed at the right and lower edges of the sheet.
        EXPECT_LE(f["x"].get<int>() + sizes[i].w + padding, sheet_w);
        EXPECT_LE(f["y"].get<int>() + sizes[i].h + padding, sheet_h);
        for (std::size_t j = 0; j < i; ++j) {
            const auto& g = frames[j];
            // Two frames are apart if one ends, padding included, before the other begins on at
            // least one axis. With padding 2, a frame 64 wide at x 2 lets a neighbour in the same
            // row start at 68 or later.
            const bool apart = f["x"].get<int>() + sizes[i].w + padding <= g["x"].get<int>() ||
                               g["x"].get<int>() + sizes[j].w + padding <= f["x"].get<int>() ||
                               f["y"].get<int>() + sizes[i].h + padding <= g["y"].get<int>() ||
                               g["y"].get<int>() + sizes[j].h + padding <= f["y"].get<int>();
            EXPECT_TRUE(apart) << "overlaps " << sizes[j].name;
        }
    }
}

std::string description_of(const std::vector<Size>& sizes, const std::string& extra) {
    // The ordered kind keeps the frames as listed; the plain JSON object would sort them by name
    // and lose the order under test.
    nlohmann::ordered_json frames = nlohmann::ordered_json::object();
    for (const auto& s : sizes) frames[s.name] = {s.w, s.h};
    // The extra text is pasted in before the closing brace, so it has to begin with a comma when
    // it is not empty.
    return R"({"frames": )" + frames.dump() + extra + "}";
}

// Tall, wide and tiny frames, two of equal size, and names with a dot, a space or only a digit.
// The list is not in order of name or size, so a tool that sorted its output would be caught.
const std::vector<Size> mixed = {{"tall", 20, 90}, {"b.1", 64, 30}, {"ukaza 1", 33, 33},
                                 {"0", 7, 7},      {"wide", 120, 12}, {"b.2", 64, 30},
                                 {"c", 45, 61},    {"d", 18, 44},     {"e", 50, 50}};

TEST(SheetPack, FramesKeepTheirOrderSizesAndPadding) {
    TempFolder folder("pack");
    for (int padding : {0, 2, 5}) {
        SCOPED_TRACE(padding);
        const auto packed = pack(folder, description_of(mixed, R"(, "padding": )" + std::to_string(padding)));
        ASSERT_EQ(packed.run.exit_code, 0) << packed.run.output;
        expect_packed(packed.module, mixed, padding);
        long long area = 0;
        // Each frame counts with one padding per axis. With padding 0 the sum is 14255, so the
        // sheet must stay under 28510.
        for (const auto& s : mixed) area += static_cast<long long>(s.w + padding) * (s.h + padding);
        const long long sheet_area = packed.module["sheet"]["sheetContentWidth"].get<long long>() *
                                     packed.module["sheet"]["sheetContentHeight"].get<long long>();
        EXPECT_LT(sheet_area, area * 2) << "the sheet is not wasteful";
    }
}

TEST(SheetPack, AFixedSheetSizeIsKeptOrRefused) {
    TempFolder folder("pack-fixed");
    const auto fits = pack(folder, description_of(mixed, R"(, "padding": 2, "sheetContentWidth": 300, "sheetContentHeight": 200)"));
    ASSERT_EQ(fits.run.exit_code, 0) << fits.run.output;
    expect_packed(fits.module, mixed, 2);
    EXPECT_EQ(fits.module["sheet"]["sheetContentWidth"], 300);
    EXPECT_EQ(fits.module["sheet"]["sheetContentHeight"], 200);

    // Neither size can hold the frames: wide needs 120 across where the first gives 100, and tall
    // needs 90 down where the second gives 50.
    for (const char* extra : {R"(, "sheetContentWidth": 100, "sheetContentHeight": 100)",
                              R"(, "sheetContentWidth": 300, "sheetContentHeight": 50)"}) {
        const auto refused = pack(folder, description_of(mixed, extra));
        EXPECT_NE(refused.run.exit_code, 0) << extra;
        EXPECT_NE(refused.run.output.find("do not fit"), std::string::npos) << refused.run.output;
        EXPECT_TRUE(refused.module.is_null()) << "no module is written";
    }
}

TEST(SheetPack, AliasesShareARectangleAndTrimmedFramesKeepTheirBox) {
    TempFolder folder("pack-alias");
    // The six numbers of stem are its packed width and height, then its offset and the full size
    // of the box it was trimmed from. A string in place of numbers names the frame to share.
    const auto packed = pack(folder, R"({"frames": {"flower": [28, 26], "stem": [33, 17, 0, 6, 33, 28],
                                         "crab_pebble": "flower", "pebble": "flower"}, "padding": 2})");
    ASSERT_EQ(packed.run.exit_code, 0) << packed.run.output;
    const auto& frames = packed.module["sheet"]["frames"];
    const auto& index = packed.module["frameIndex"];
    ASSERT_EQ(frames.size(), 2u) << "an alias packs no picture of its own";
    EXPECT_EQ(index["flower"], 1);
    EXPECT_EQ(index["crab_pebble"], 1);
    EXPECT_EQ(index["pebble"], 1);
    // Numbers follow the packed pictures, so aliases use none up.
    EXPECT_EQ(index["stem"], 2);
    EXPECT_EQ(frames[1]["width"], 33);
    EXPECT_EQ(frames[1]["height"], 17);
    EXPECT_EQ(frames[1]["sourceX"], 0);
    EXPECT_EQ(frames[1]["sourceY"], 6);
    EXPECT_EQ(frames[1]["sourceWidth"], 33);
    EXPECT_EQ(frames[1]["sourceHeight"], 28);
    // A frame that was not trimmed carries no source box.
    EXPECT_FALSE(frames[0].contains("sourceWidth"));

    // The first alias names a frame that comes only after it. In the second the picture sticks out
    // of its box, since 5 + 10 = 15 is more than 12.
    for (const char* bad : {R"({"frames": {"a": "b", "b": [1, 1]}})", R"({"frames": {"a": [10, 10, 5, 0, 12, 10]}})"}) {
        const auto refused = pack(folder, bad);
        EXPECT_NE(refused.run.exit_code, 0) << bad;
        EXPECT_TRUE(refused.module.is_null()) << bad;
    }
}

TEST(SheetPack, BadDescriptionsAreRefusedWithAReason) {
    TempFolder folder("pack-bad");
    // In turn: JSON that breaks off, a list instead of an object, a single number for a size, a
    // width of 0, a negative padding, and a sheet width without its height.
    for (const char* description : {"{\"frames\": {", "[]", R"({"frames": {"a": [10]}})",
                                    R"({"frames": {"a": [0, 5]}})", R"({"frames": {"a": [5, 5]}, "padding": -1})",
                                    R"({"frames": {"a": [5, 5]}, "sheetContentWidth": 10})"}) {
        const auto packed = pack(folder, description);
        EXPECT_EQ(packed.run.exit_code, 1) << description;
        // The message has to name the description file, so that the reader knows which input to
        // mend.
        EXPECT_NE(packed.run.output.find("description.json"), std::string::npos) << packed.run.output;
        EXPECT_TRUE(packed.module.is_null()) << description;
    }
}

}  // namespace
