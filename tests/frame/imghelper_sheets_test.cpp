// Sheets, image lists, lookups by frame name and the pictures they make.
#include "tests/frame/imghelper_fixture.h"
#include "tests/tools/picture_probe.h"

namespace zef::testing {
namespace {

// Looks frame names up in ordered lists of sheets and image lists and checks both the objects that
// come back and the pixels they draw. The table-driven LookupTest sends one name through
// findInSheets, findDataInSheets and, for sheet frames, findEntryInSheets, so their answers must
// agree on the same list. The tests after it build lists with collectSheets or from_images and
// cover incomplete requests, bad entries and newImg's base folder, which clean_scene resets. The
// last one draws several results over black and reads colours back from a decoded screenshot.
struct LookupCase {
    std::vector<std::string> modules;
    std::string name;
    enum { File, Frame, None } expect;
    double w, h;             // the image's size
    // For an image list this is the picture's file path; for a sheet frame it is the frame name
    // itself.
    std::string data_path;   // findDataInSheets' path
    double data_w, data_h;   // findDataInSheets' size
};

class LookupTest : public ImgHelperTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, FirstEntryHoldingTheNameSuppliesIt) {
    const LookupCase& c = GetParam();
    const sheet_list list = sheets(c.modules);
    // The group shows both outcomes: a hit becomes its child, and a miss must leave it empty.
    auto group = rt().display().newGroup();
    auto img = ih().findInSheets(c.name, list, 7, 9, group.get());
    const auto data = ih().findDataInSheets(c.name, list);
    // A miss has to return here, because the checks below dereference both results.
    if (c.expect == LookupCase::None) {
        EXPECT_EQ(img, nullptr);
        EXPECT_FALSE(data);
        EXPECT_TRUE(logged("ERROR: element " + c.name + " not found in sheets!"));
        EXPECT_EQ(group->numChildren(), 0);
        return;
    }
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->parent(), group.get());
    EXPECT_EQ(img->x, 7);
    EXPECT_EQ(img->y, 9);
    // With the anchor at 0, x is the left edge of the image rather than its centre.
    EXPECT_EQ(img->anchorX(), 0);
    EXPECT_EQ(img->width(), c.w);
    EXPECT_EQ(img->height(), c.h);
    EXPECT_EQ(img->props().value("frame_name", ""), c.name);
    // The two kinds are told apart by their marks: a file image has a filepath property and no
    // sheet, a frame image has a sheet and no filepath.
    if (c.expect == LookupCase::File) {
        EXPECT_EQ(img->sheet(), nullptr);
        EXPECT_EQ(img->props().value("filepath", ""), c.data_path);
    } else {
        ASSERT_NE(img->sheet(), nullptr);
        EXPECT_FALSE(img->props().contains("filepath"));
        const sheet_entry* entry = ih().findEntryInSheets(c.name, list);
        ASSERT_NE(entry, nullptr);
        // The image must use the very sheet of the entry that the lookup names, at the index that
        // entry's own descriptor gives for the name.
        EXPECT_EQ(entry->sheet, img->sheet());
        EXPECT_EQ(getFrameIndex(*entry->sheet_info, c.name), img->framePosition());
    }
    ASSERT_TRUE(data);
    EXPECT_EQ(data->path, c.data_path);
    EXPECT_EQ(data->w, c.data_w);
    EXPECT_EQ(data->h, c.data_h);
}

// The two None rows miss for different reasons: one list is empty, the other has a sheet without
// that name.
INSTANTIATE_TEST_SUITE_P(
    Sheets, LookupTest,
    ::testing::Values(
        // An image list before a sheet that holds the same name shadows it, and the other way round.
        LookupCase{{"icons", "parts"}, "shared", LookupCase::File, 40, 30, "res/test/shared.png", 40, 30},
        LookupCase{{"parts", "icons"}, "shared", LookupCase::Frame, 10, 10, "shared", 10, 10},
        // A list without the name passes it on to the sheet behind it.
        LookupCase{{"icons", "parts"}, "red", LookupCase::Frame, 20, 20, "red", 20, 20},
        // A trimmed frame's image has the full picture's size; its data tells the kept rectangle.
        LookupCase{{"parts"}, "trim", LookupCase::Frame, 20, 20, "trim", 10, 10},
        LookupCase{{}, "red", LookupCase::None, 0, 0, "", 0, 0},
        LookupCase{{"parts"}, "button", LookupCase::None, 0, 0, "", 0, 0}));

TEST_F(ImgHelperTest, RequestRecordsGainTheirImageAndTextsAreRelativeToTheBase) {
    // The vector is a named variable because collectSheets writes the image path back into its
    // records, which the test reads afterwards.
    std::vector<sheet_request> requests{{.atlas = "res.test.parts"},
                                        {.atlas = "res.test.parts", .image = "res/test/digits.png"},
                                        {.text = "digits"}};
    const sheet_list list = ih().collectSheets("res.test", requests);
    ASSERT_EQ(list.size(), 3u);
    ASSERT_TRUE(requests[0].image);
    // The dotted module name gives the default path: res.test.parts becomes res/test/parts.png.
    // The second request names its own image and keeps it.
    EXPECT_EQ(*requests[0].image, "res/test/parts.png");
    EXPECT_EQ(*requests[1].image, "res/test/digits.png");
    EXPECT_FALSE(requests[2].image);
    ASSERT_NE(list[0].sheet, nullptr);
    // The request keeps a relative path, while the loaded sheet reports the path joined to the
    // root.
    EXPECT_EQ(list[0].sheet->path(), (root() / "res/test/parts.png").string());
    EXPECT_EQ(list[1].sheet->path(), (root() / "res/test/digits.png").string());
    EXPECT_EQ(list[2].sheet->path(), (root() / "res/test/digits.png").string());
    EXPECT_EQ(list[2].sheet->frameCount(), 11);
    // The same module loaded twice in a scene is the same record, recorded for the clean-up.
    EXPECT_EQ(list[0].sheet_info, list[1].sheet_info);
    // Two requests name this module, so it is recorded twice even though both entries share one
    // descriptor.
    EXPECT_EQ(std::count(gb().atlases.begin(), gb().atlases.end(), "res.test.parts"), 2);
}

TEST_F(ImgHelperTest, BrokenRequestsKeepTheirPlaceAndFindNothing) {
    // The frame index claims to hold "red" although the sheet part is only a string, so a lookup
    // trusting the index alone would stop at this entry.
    write_json(root() / "res/test/bad_sheet.json", {{"sheet", "nothing"}, {"frameIndex", {{"red", 1}}}});
    const sheet_list list = ih().collectSheets("res.test", {{.text = "absent"}, {.text = "bad_sheet"}, {.text = "parts"}});
    // Three requests give three entries, broken or not, so an index into the list still matches
    // its request.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(logged("bad_sheet"));
    auto img = ih().findInSheets("red", list);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->sheet(), list[2].sheet);
}

TEST_F(ImgHelperTest, CodeWrittenImageListsServeAndAMissingFileGivesNothing) {
    sheet_list list = sheets({"icons"});
    list.push_back(sheet_entry::from_images({{"room", {"res/test/button.png", 300, 200}}}));  // no "images": holds nothing
    // The image takes the 300 by 200 written in its entry, as the width check below shows.
    list.push_back(sheet_entry::from_images({{"images", {{"room", {"res/test/button.png", 300, 200}}}}}));
    auto room = ih().findInSheets("room", list);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->width(), 300);
    EXPECT_EQ(room->parent(), &rt().stage());  // without a group it stays on the stage

    EXPECT_EQ(ih().findInSheets("missing", list), nullptr);
    EXPECT_TRUE(logged("res/test/missing.png"));
}

TEST_F(ImgHelperTest, AnImageListEntryWithoutAPathIsALogLineNamingTheListAndTheEntry) {
    // Three faulty entries: an empty path, a number where the path belongs, and a path with no
    // size after it.
    write_json(root() / "res/test/holes.json",
               {{"images", {{"empty", {"", 10, 10}}, {"number", {5, 10, 10}}, {"short", {"res/test/button.png"}}}}});
    const sheet_list list = ih().collectSheets("res.test", {{.text = "holes"}});
    for (const char* name : {"empty", "number", "short"}) {
        EXPECT_EQ(ih().findInSheets(name, list), nullptr) << name;
        EXPECT_FALSE(ih().findDataInSheets(name, list)) << name;
        // The log line uses the full module name, res.test.holes, although the request only said
        // "holes".
        EXPECT_TRUE(logged(std::string("res.test.holes: entry ") + name)) << name;
    }
}

TEST_F(ImgHelperTest, NewImgNeedsAPathAndReadsFromBaseDirUntilTheSceneChanges) {
    // The inner catch checks the message and rethrows, since EXPECT_THROW must still see the
    // ParamsError leave the block.
    EXPECT_THROW(
        {
            try {
                ih().newImg({});
            } catch (const ParamsError& e) {
                EXPECT_STREQ(e.what(), "No param path!");
                throw;
            }
        },
        ParamsError);

    const auto elsewhere = root() / "elsewhere";
    write_png(elsewhere / "pic.png", 4, 4, [](int, int) { return kRed; });
    // The picture lies outside the root, so the same relative path fails here and succeeds once a
    // base folder is given, per call or through the member.
    EXPECT_EQ(ih().newImg({.path = "pic.png"}), nullptr);
    EXPECT_NE(ih().newImg({.path = "pic.png", .baseDir = elsewhere}), nullptr);
    ih().baseDir = elsewhere;
    auto img = ih().newImg({.path = "pic.png", .w = 30, .h = 40, .x = 5, .y = 6});
    ASSERT_NE(img, nullptr);
    // The property keeps the path as it was passed, without the base folder; the given 30 by 40
    // replaces the file's 4 by 4.
    EXPECT_EQ(img->props()["filepath"], "pic.png");
    EXPECT_EQ(img->width(), 30);
    EXPECT_EQ(img->y, 6);

    clean_scene();
    // Cleaning the scene puts the base folder back to the root, so the call that worked above
    // finds nothing.
    EXPECT_EQ(ih().baseDir, root());
    EXPECT_EQ(ih().newImg({.path = "pic.png"}), nullptr);

    // A frame name that the descriptor lacks gives nothing.
    const sheet_list list = sheets({"parts"});
    EXPECT_EQ(ih().newImg({.path = "nope", .sheet = list[0].sheet, .sheet_info = list[0].sheet_info}), nullptr);
}

// --- The picture on screen -----------------------------------------------------------------------

Rgba pixel(const SDL_Surface& s, int x, int y) {
    // Converts to Rgba so that a probe can be compared directly with the colour constants.
    const SDL_Color c = picture_probe::pixel(s, x, y);
    return {c.r, c.g, c.b, c.a};
}

TEST_F(ImgHelperTest, SheetFramesTrimmedFramesAndButtonsAreDrawnWhereTheyAre) {
    // An opaque black backdrop goes in first, so a probe beside a picture has a known colour.
    auto back = rt().display().newRect(0, 0, 1136, 768);
    back->setFillColor(0, 0, 0, 1);
    const sheet_list list = sheets({"parts", "icons"});
    ASSERT_NE(ih().findInSheets("red", list, 100, 100), nullptr);
    ASSERT_NE(ih().findInSheets("green", list, 200, 100), nullptr);
    ASSERT_NE(ih().findInSheets("trim", list, 300, 100), nullptr);
    auto road = ih().findInSheets("road", list, 100, 200);
    ASSERT_NE(road, nullptr);
    // The road grows to the right from its left edge at 100; the probes at 158 and 162 put its
    // right edge near 160.
    road->xScale = 2;
    auto button = ih().findInSheets("button", list, 400, 100);
    ASSERT_NE(button, nullptr);
    // Turning the image into a button must not move it, which the probes on both sides of its
    // edges would reveal.
    ih().newButtonFromElement({.btn = button, .onRelease = [](const engine::TouchEvent*) {}});

    const auto shot = root() / "shot.png";
    ASSERT_TRUE(rt().screenshot(shot.string()));
    const picture_probe::Surface s = picture_probe::decode(shot);
    ASSERT_NE(s, nullptr) << IMG_GetError();
    const Rgba black{0, 0, 0, 255};
    struct Probe {
        int x, y;
        Rgba color;
    };
    // Points sit just inside and just outside the edges. For the trimmed frame, 302 and 317 fall
    // within the 20 pixel image but outside the kept part, so they show the backdrop.
    const Probe probes[] = {
        {110, 110, kRed},   {101, 101, kRed},   {118, 118, kRed},  {122, 110, black},  // red frame, 100..120
        {210, 110, kGreen}, {198, 110, black},                                         // green frame
        {302, 102, black},  {310, 110, kBlue},  {313, 113, kBlue}, {317, 117, black},  // trimmed: kept 305..315
        {105, 205, kWhite}, {158, 205, kWhite}, {162, 205, black},                     // road at twice its width
        {402, 102, kYellow}, {487, 187, kYellow}, {491, 150, black}, {398, 150, black},  // button still at 400..489
    };
    for (const Probe& p : probes) EXPECT_EQ(pixel(*s, p.x, p.y), p.color) << "at " << p.x << ", " << p.y;
}

}  // namespace
}  // namespace zef::testing
