// The help pages: which page shows, paging, the way back, the blocks' placement and the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/display/image.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "menus/help.h"
#include "tests/menus/menu_fixture.h"

namespace zef {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

// The frame name is kept in the object's props. An object without props, or without that key,
// gives "", so a search for a particular frame name passes over plain groups.
std::string frame_of(const engine::DisplayObject& o) {
    const json* props = o.propsIfAny();
    if (!props || !props->contains("frame_name")) return "";
    return (*props)["frame_name"].get<std::string>();
}

// Every object under root drawn from a frame whose name passes the test.
std::vector<engine::DisplayObject*> frames_under(const engine::DisplayObject& root,
                                                 const std::function<bool(const std::string&)>& pass) {
    std::vector<engine::DisplayObject*> found;
    // A std::function, because the walk has to call itself by name. An object is added before its
    // children, so the result is in depth-first order. The const_cast lets callers tap what they
    // find, though the search itself only reads the tree.
    std::function<void(const engine::DisplayObject&)> walk = [&](const engine::DisplayObject& o) {
        if (pass(frame_of(o))) found.push_back(const_cast<engine::DisplayObject*>(&o));
        if (o.isGroup())
            for (const auto& c : static_cast<const engine::Group&>(o).children()) walk(*c);
    };
    walk(root);
    return found;
}

json read_json(const fs::path& file) { return json::parse(testing::read_file(file)); }

class HelpTest : public testing::MenuTest {
protected:
    // The sink goes in before any test boots the game, so lines logged while booting are caught
    // too. Each line is copied into a string, since a string_view does not own its text.
    void SetUp() override {
        previous_sink_ = engine::set_log_sink([this](std::string_view line) { log.emplace_back(line); });
    }
    // The game is shut down while the sink is still in place, so its last lines still land in
    // `log`. The old sink has to come back afterwards, because the lambda points at this fixture,
    // which is about to be destroyed.
    void TearDown() override {
        shutdown();
        engine::set_log_sink(previous_sink_);
    }

    // Boots on the desktop (which has a back key) with the given settings file, if any, and waits
    // on the recording map.
    void boot_with(const json& settings = nullptr, fs::path res = ZEF_TEST_RES_DIR, std::string language = "en") {
        // A null `settings` writes no file, and then the `language` argument is what picks the
        // language. The file has to be in the documents folder before the game boots.
        if (!settings.is_null()) testing::write_file(docs.path() / "settings.json", settings.dump());
        BootOptions b = options();
        b.resource_dir = std::move(res);
        b.language = std::move(language);
        boot_on_map(std::move(b));
    }

    // The search accepts groups only, which is what makes the cast valid. When nothing matches,
    // the result is null, and callers that read through it have to check.
    engine::Group* group_named(const std::string& name) {
        return static_cast<engine::Group*>(
            engine::findObject(view(), [&](const engine::DisplayObject& o) { return o.name == name && o.isGroup(); }));
    }

    // The page that the pictures show, checked against the text block's pieces.
    int page() {
        // 0 stands for a page without pictures; real pages count from 1, so the two cannot be
        // confused.
        auto* pictures = group_named("help_pictures");
        if (!pictures || pictures->numChildren() == 0) return 0;
        const std::string first = frame_of(*pictures->child(0));  // "quest_<N>_p1"
        // "quest_" is six characters long, so the number runs from position 6 up to "_p". In
        // "quest_10_p1" the "_p" is at 8, which leaves two characters, "10". Page numbers of one
        // and two digits both work this way.
        const int n = std::stoi(first.substr(6, first.find("_p") - 6));
        auto* text = group_named("help_text");
        EXPECT_NE(text, nullptr);
        if (text) {
            // The underscore at the end matters: without it, page 1 would also accept the pieces
            // of page 10. An rfind from position 0 that returns 0 means that the name starts with
            // the prefix.
            const std::string prefix = "quest_" + std::to_string(n) + "_";
            for (const auto& piece : text->children()) EXPECT_EQ(frame_of(*piece).rfind(prefix, 0), 0u);
        }
        return n;
    }

    // The page buttons: the mirrored one goes back.
    void press_page_button(bool next) {
        // Both buttons are drawn from the same frame, so only the sign of xScale tells them apart:
        // positive is next, negative is previous. The asserts leave this helper alone and not the
        // calling test, which then usually fails at its next page check.
        auto buttons = frames_under(view(), [](const std::string& f) { return f == "button_play_green_small"; });
        ASSERT_EQ(buttons.size(), 2u);
        for (auto* b : buttons)
            if ((b->xScale > 0) == next) return tap_object(*b);
        FAIL() << "no page button";
    }
    void press_back_button() {
        auto* back = engine::findObject(view(), [](const engine::DisplayObject& o) { return o.name == "back_button"; });
        ASSERT_NE(back, nullptr);
        tap_object(*back);
    }

    // Compares whole lines, so a message that only contains the text does not count.
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    std::vector<std::string> log;

private:
    engine::LogSink previous_sink_;
};

// --- Paging --------------------------------------------------------------------------------------

struct PagingCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores, as GoogleTest asks. The same goes for the other case tables here.
    const char* name;
    json params;
    int first;
    std::string presses;  // 'n' next, 'p' previous
    // Needs one entry for each character of `presses`, because the test reads both with the same
    // index.
    std::vector<int> pages;  // after each press
};
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

// The rows show that paging follows the place in the level list, not the page on the screen. From
// lab02 and from lab05 the first page is 6 both times, yet next leads to 7 from lab02 and to 1
// from lab05.
const PagingCase kPaging[] = {
    {"no_params_next_round", json::object(), 1, "nnnnnnnnnn", {2, 3, 4, 5, 6, 7, 8, 9, 10, 1}},
    {"no_params_previous_wraps", json::object(), 1, "pp", {10, 9}},
    {"lab02_next", {{"fromlevel", "lab02"}}, 6, "n", {7}},
    {"lab02_previous", {{"fromlevel", "lab02"}}, 6, "pp", {5, 4}},
    {"lab05_next_passes_lab06_and_wraps", {{"fromlevel", "lab05"}}, 6, "n", {1}},
    {"lab05_previous_steps_over_sub_levels", {{"fromlevel", "lab05"}}, 6, "p", {10}},
    {"ants03_previous", {{"fromlevel", "ants03"}}, 2, "p", {10}},
    {"ants03_next_steps_over_the_rest", {{"fromlevel", "ants03"}}, 2, "n", {1}},
    {"unknown_level_shows_page_1", {{"fromlevel", "nowhere"}}, 1, "n", {2}},
};

class HelpPaging : public HelpTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(HelpPaging, ShowsTheLevelsPagesInTurn) {
    const PagingCase& c = GetParam();
    boot_with();
    enter("help", c.params);
    ASSERT_EQ(scene(), "help");
    EXPECT_EQ(page(), c.first);
    for (size_t k = 0; k < c.presses.size(); ++k) {
        press_page_button(c.presses[k] == 'n');
        EXPECT_EQ(page(), c.pages[k]) << "after press " << k + 1;
    }
    // Paging changes the page inside the scene; it must not leave help, even after going all the
    // way round.
    EXPECT_EQ(scene(), "help");
}

INSTANTIATE_TEST_SUITE_P(Help, HelpPaging, ::testing::ValuesIn(kPaging),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelpTest, RapidPressesEachAdvanceOnePage) {
    boot_with();
    enter("help");
    for (int k = 0; k < 4; ++k) {
        // The middle of the next button, taken from the layout that
        // ThePlateAndItsButtonsSitOnTheCentre checks: a plate centred on x 568 ends at 568 + 376 =
        // 944, and the button sits 50 further in, at 894. Downwards it is 384 + 263.5 - 50 =
        // 597.5. Four presses from page 1 have to give page 5, so a dropped press shows.
        runtime->tap(894, 597);  // no frame between the presses but the tap's own
    }
    runtime->frames(1);
    EXPECT_EQ(page(), 5);
}

// Calls the two index functions directly on a JSON list, with no game running. Indices count from
// 1. When every entry is marked, the search has to give up after one round and return its start,
// or it would never end; an empty list returns the given index as well.
TEST(HelpIndex, ASettingsFileMarkedAllThroughEndsWhereItStarted) {
    json levels = default_settings("en")["levels"];
    for (auto& entry : levels) entry["skip_help"] = true;
    for (int i = 1; i <= 16; ++i) {
        EXPECT_EQ(help_next_index(levels, i), i);
        EXPECT_EQ(help_previous_index(levels, i), i);
    }
    EXPECT_EQ(help_next_index(json::array(), 1), 1);
    EXPECT_EQ(help_previous_index(json::array(), 1), 1);
}

// The same rule seen through the scene, with the marks coming from the settings file: a press in
// either direction keeps page 1 on the screen.
TEST_F(HelpTest, PagingStopsWhenEveryLevelSkipsHelp) {
    json settings = default_settings("en");
    for (auto& entry : settings["levels"]) entry["skip_help"] = true;
    boot_with(settings);
    enter("help");
    press_page_button(true);
    EXPECT_EQ(page(), 1);
    press_page_button(false);
    EXPECT_EQ(page(), 1);
}

// --- The way back --------------------------------------------------------------------------------

struct BackCase {
    const char* name;
    bool by_key;
    json params;
    // What the map has to receive on the way back. In each row it equals what help was given, so
    // an empty object leads to the title and a level leads back to that level's plate.
    json map_params;
};
void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }

const BackCase kBack[] = {
    {"button_without_params_to_the_title", false, json::object(), json::object()},
    {"key_without_params_to_the_title", true, json::object(), json::object()},
    {"button_from_a_plate", false, {{"fromlevel", "lab02"}}, {{"fromlevel", "lab02"}}},
    {"key_from_a_plate", true, {{"fromlevel", "ants03"}}, {{"fromlevel", "ants03"}}},
};

class HelpBack : public HelpTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(HelpBack, LeadsToTheMapWithTheLevelItCameFrom) {
    const BackCase& c = GetParam();
    boot_with();
    enter("help", c.params);
    EXPECT_EQ(record().prevscreen, (json{{"name", "map"}, {"params", c.map_params}}));
    // Help sets no handler of its own for the back key, and the key rows still have to arrive at
    // the map with the same params as the button rows.
    EXPECT_FALSE(record().onKeyBack);
    press_page_button(true);  // paging does not change the way back
    // Booting has already passed through the map. Forgetting that visit leaves the return as the
    // only one, so the count of 1 and params[0] below both speak of the way back.
    map_visits.params.clear();
    if (c.by_key) {
        runtime->key("back");
    } else {
        press_back_button();
    }
    runtime->wait(kFade + 100);
    EXPECT_EQ(scene(), "map");
    ASSERT_EQ(map_visits.creates(), 1);
    EXPECT_EQ(map_visits.params[0], c.map_params);
}

INSTANTIATE_TEST_SUITE_P(Help, HelpBack, ::testing::ValuesIn(kBack),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelpTest, HelpMusicPlaysOnAndTheButtonsClick) {
    boot_with();
    enter("help", {{"fromlevel", "lab02"}});
    ASSERT_NE(audio->playing(1), nullptr);
    EXPECT_EQ(fs::path(audio->playing(1)->path).stem(), "help_theme");
    EXPECT_EQ(audio->playing(1)->loops, -1);
    const size_t before = audio->plays().size();  // the map may have played its own sounds
    press_page_button(true);
    press_page_button(false);
    press_back_button();
    runtime->frames(2);
    // Only sounds played after `before` are compared, in order: the two page buttons share the
    // green click, and the back button has the red one.
    EXPECT_EQ(effects(before),
              (std::vector<std::string>{"button_green_click", "button_green_click", "button_red_click"}));
}

// --- Placement -----------------------------------------------------------------------------------

struct PlacementCase {
    const char* lang;
    const char* fromlevel;
    // The page that `fromlevel` has to open. It also picks the table files and the picture names
    // to compare with.
    int page;
};

class HelpPlacement : public HelpTest, public ::testing::WithParamInterface<PlacementCase> {};

// Every piece of the table at its place in the block, the block centred on the content centre.
void expect_block(engine::Group* block, const json& table, double top, const std::string& what) {
    ASSERT_NE(block, nullptr) << what;
    // Together with the name check in the loop below, this catches pieces that were dropped and
    // pieces that the table does not know.
    ASSERT_EQ(block->numChildren(), static_cast<int>(table.size())) << what;
    const engine::Bounds bounds = block->contentBounds();
    EXPECT_NEAR((bounds.xMin + bounds.xMax) / 2, 568.0, 1e-6) << what;
    // The block is centred sideways, so a table's x holds only relative to its leftmost piece,
    // while y counts from `top`. With pieces at x 20 and 120 and the block's left edge at 400, the
    // second has to start at 400 + 120 - 20 = 500. With `top` at 394, a piece at y 5 has to start
    // at 399.
    double least_x = 1e9, least_y = 1e9;
    for (const auto& [name, place] : table.items()) {
        least_x = std::min(least_x, place["x"].get<double>());
        least_y = std::min(least_y, place["y"].get<double>());
    }
    EXPECT_NEAR(bounds.yMin, top + least_y, 1e-6) << what;
    for (const auto& piece : block->children()) {
        const std::string name = frame_of(*piece);
        ASSERT_TRUE(table.contains(name)) << what << " " << name;
        const engine::Bounds b = piece->contentBounds();
        EXPECT_NEAR(b.xMin - bounds.xMin, table[name]["x"].get<double>() - least_x, 1e-6) << what << " " << name;
        EXPECT_NEAR(b.yMin - top, table[name]["y"].get<double>(), 1e-6) << what << " " << name;
    }
}

TEST_P(HelpPlacement, PiecesSitAtTheirTablePlacesAndTheBlocksAreCentred) {
    const PlacementCase& c = GetParam();
    json settings = default_settings(c.lang);
    // The boot language stays at its default "en", so the language of the page has to come from
    // the settings file here.
    boot_with(settings);
    enter("help", {{"fromlevel", c.fromlevel}});
    ASSERT_EQ(page(), c.page);
    const fs::path help_dir = fs::path(ZEF_TEST_RES_DIR) / "res/help";
    const std::string suffix = std::to_string(c.page) + "_" + c.lang + ".json";
    // The text starts 10 below the content's middle line, y 384; the title starts at a fixed 70
    // from the top.
    expect_block(group_named("help_text"), read_json(help_dir / ("quest_" + suffix)), 384 + 10, "text");
    expect_block(group_named("help_title"), read_json(help_dir / ("title_" + suffix)), 70, "title");

    // The pictures: 208 apart, their middles on y = 264, the row centred.
    auto* pictures = group_named("help_pictures");
    ASSERT_NE(pictures, nullptr);
    ASSERT_EQ(pictures->numChildren(), 3);
    const engine::Bounds row = pictures->contentBounds();
    EXPECT_NEAR((row.xMin + row.xMax) / 2, 568.0, 1e-6);
    for (int k = 0; k < 3; ++k) {
        const engine::Bounds b = pictures->child(k)->contentBounds();
        EXPECT_EQ(frame_of(*pictures->child(k)), "quest_" + std::to_string(c.page) + "_p" + std::to_string(k + 1));
        EXPECT_NEAR((b.yMin + b.yMax) / 2, 264.0, 1e-6);
        if (k > 0) {
            // The distance is taken between middles, so the widths of the pictures do not matter
            // to it. Three pictures of equal width would have their middles at 360, 568 and 776.
            const engine::Bounds a = pictures->child(k - 1)->contentBounds();
            EXPECT_NEAR((b.xMin + b.xMax) / 2 - (a.xMin + a.xMax) / 2, 208.0, 1e-6);
        }
    }
}

// The language alone names each case, so a language can appear only once in this list.
INSTANTIATE_TEST_SUITE_P(Help, HelpPlacement,
                         ::testing::Values(PlacementCase{"en", "home01", 1}, PlacementCase{"de", "lab02", 6},
                                           PlacementCase{"ja", "ants02", 9}, PlacementCase{"zh", "kran01", 10}),
                         [](const auto& info) { return std::string(info.param.lang); });

TEST_F(HelpTest, ThePlateAndItsButtonsSitOnTheCentre) {
    boot_with();
    enter("help");
    auto plates = frames_under(view(), [](const std::string& f) { return f == "quest_plate"; });
    ASSERT_EQ(plates.size(), 1u);
    const engine::Bounds plate = plates[0]->contentBounds();
    EXPECT_NEAR(plate.xMin, 568 - 376, 1e-6);
    EXPECT_NEAR(plate.yMax, 384 + 263.5, 1e-6);
    auto buttons = frames_under(view(), [](const std::string& f) { return f == "button_play_green_small"; });
    ASSERT_EQ(buttons.size(), 2u);
    for (auto* b : buttons) {
        const engine::Bounds bb = b->contentBounds();
        // The mirrored button, which goes back, belongs at the left edge of the plate and the
        // other one at the right, each with its middle 50 in from the side and from the bottom.
        const double expected_x = b->xScale < 0 ? plate.xMin + 50 : plate.xMax - 50;
        EXPECT_NEAR((bb.xMin + bb.xMax) / 2, expected_x, 1e-6);
        EXPECT_NEAR((bb.yMin + bb.yMax) / 2, plate.yMax - 50, 1e-6);
    }
    auto* back = engine::findObject(view(), [](const engine::DisplayObject& o) { return o.name == "back_button"; });
    ASSERT_NE(back, nullptr);
    // The back button keeps to the corner given by the screen offsets, not to the plate or the
    // content's centre.
    EXPECT_NEAR(back->contentBounds().xMin, getXOffset() + 10, 1e-6);
    EXPECT_NEAR(back->contentBounds().yMin, getYOffset() + 10, 1e-6);
}

// --- Broken and missing data ---------------------------------------------------------------------

// A resource folder that shows the built one through links, with some help files replaced or left out.
class ResOverlay {
public:
    // `help` is made as a real folder, because its entries differ from the built ones; everything
    // beside it is linked whole. The links need an absolute built path, since a relative target is
    // looked up from the folder that holds the link.
    ResOverlay(const std::map<std::string, std::string>& replaced, const std::set<std::string>& left_out) {
        const fs::path built = fs::path(ZEF_TEST_RES_DIR) / "res";
        fs::create_directories(dir_.path() / "res/help");
        for (const auto& entry : fs::directory_iterator(built))
            if (entry.path().filename() != "help")
                fs::create_directory_symlink(entry.path(), dir_.path() / "res" / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(built / "help")) {
            const std::string name = entry.path().filename().string();
            // A replaced file must not be linked first: the write below would follow the link and
            // overwrite the built file that the other tests read.
            if (!replaced.count(name) && !left_out.count(name))
                fs::create_symlink(entry.path(), dir_.path() / "res/help" / name);
        }
        for (const auto& [name, text] : replaced) testing::write_file(dir_.path() / "res/help" / name, text);
    }
    const fs::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
};

TEST_F(HelpTest, AMissingPieceIsLoggedAndTheRestIsDrawn) {
    json table = read_json(fs::path(ZEF_TEST_RES_DIR) / "res/help/quest_1_en.json");
    // Counted before the extra entry goes in, so it is the number of pieces that can really be
    // drawn. The block must hold that many and stay centred, as though the missing piece had never
    // been listed.
    const size_t pieces = table.size();
    table["quest_1_missing"] = {{"x", 300}, {"y", 20}};
    ResOverlay res({{"quest_1_en.json", table.dump()}}, {});
    json settings = default_settings("en");
    settings["debug"] = true;  // the lookup reports through the debug print
    boot_with(settings, res.path());
    enter("help");
    EXPECT_TRUE(logged("ERROR: element quest_1_missing not found in sheets!"));
    auto* text = group_named("help_text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->numChildren(), static_cast<int>(pieces));
    EXPECT_NEAR((text->contentBounds().xMin + text->contentBounds().xMax) / 2, 568.0, 1e-6);
}

// The sheet that every piece of a block is drawn from, or "" when they differ or there are none.
std::string sheet_of(engine::Group* block) {
    std::string sheet;
    if (!block) return sheet;
    for (const auto& piece : block->children()) {
        // The cast is unchecked, so this may only be given blocks whose children are all images,
        // such as the title and the text.
        const std::string path = static_cast<const engine::Image&>(*piece).texturePath();
        const std::string name = fs::path(path).stem().string();
        // A block drawn from two sheets gives "mixed", which equals no sheet name used here, so
        // the comparisons in the tests fail on it.
        if (!sheet.empty() && name != sheet) return "mixed";
        sheet = name;
    }
    return sheet;
}

struct FallbackCase {
    const char* name;
    std::string left_out;
    std::string log_line;
    // True when only one page's table is left out, so that the fallback ends with that page; false
    // when the sheet that all German pages draw from is gone.
    bool next_page_in_german;
};
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class HelpFallback : public HelpTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(HelpFallback, APageMissingInTheLanguageIsShownWhollyInEnglish) {
    const FallbackCase& c = GetParam();
    ResOverlay res({}, {c.left_out});
    // No settings file is written, so German comes from the boot language.
    boot_with(nullptr, res.path(), "de");
    enter("help", {{"fromlevel", "lab01"}});
    ASSERT_EQ(scene(), "help");
    EXPECT_TRUE(logged(c.log_line));
    EXPECT_EQ(page(), 3);
    const fs::path help_dir = fs::path(ZEF_TEST_RES_DIR) / "res/help";
    EXPECT_EQ(group_named("help_title")->numChildren(), static_cast<int>(read_json(help_dir / "title_3_en.json").size()));
    EXPECT_EQ(group_named("help_text")->numChildren(), static_cast<int>(read_json(help_dir / "quest_3_en.json").size()));
    // Leaving out one table has to move both blocks to English. A German title over an English
    // text would fail here, even though the German title's own file is present.
    for (const char* block : {"help_title", "help_text"}) EXPECT_EQ(sheet_of(group_named(block)), "help_en_atlas") << block;

    // The next page comes in German again, unless the whole sheet is missing.
    log.clear();
    press_page_button(true);
    EXPECT_EQ(page(), 4);
    const auto fallbacks = [](const std::string& l) { return l.rfind("help: no", 0) == 0; };
    // The log was cleared before the press, so page 3's message is not counted. With one table
    // missing, page 4 has its German files and logs nothing; with the sheet missing, it has to
    // report the fallback once more.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), fallbacks), c.next_page_in_german ? 0 : 1);
    const std::string sheet = c.next_page_in_german ? "help_de_atlas" : "help_en_atlas";
    for (const char* block : {"help_title", "help_text"}) EXPECT_EQ(sheet_of(group_named(block)), sheet) << block;
}

INSTANTIATE_TEST_SUITE_P(
    Help, HelpFallback,
    ::testing::Values(FallbackCase{"text_table", "quest_3_de.json",
                                   "help: no res.help.quest_3_de; using res.help.quest_3_en", true},
                      FallbackCase{"title_table", "title_3_de.json",
                                   "help: no res.help.title_3_de; using res.help.title_3_en", true},
                      FallbackCase{"sheet", "help_de_atlas.json",
                                   "help: no res.help.help_de_atlas; using res.help.help_en_atlas", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every page of a language read by paging through: all its pieces from the language's sheet, the
// text centred under the pictures, inside the plate and clear of the page buttons, the title
// between y 70 and the plate's top.
class HelpPages : public HelpTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(HelpPages, EveryPageShowsItsTextOnThePlate) {
    const std::string lang = GetParam();
    boot_with(default_settings(lang));
    enter("help");
    auto plates = frames_under(view(), [](const std::string& f) { return f == "quest_plate"; });
    ASSERT_EQ(plates.size(), 1u);
    const engine::Bounds plate = plates[0]->contentBounds();
    // Measured once and used for all ten pages, as the buttons stay where they are while the pages
    // change.
    std::vector<engine::Bounds> buttons;
    for (auto* b : frames_under(view(), [](const std::string& f) { return f == "button_play_green_small"; }))
        buttons.push_back(b->contentBounds());
    ASSERT_EQ(buttons.size(), 2u);
    const fs::path help_dir = fs::path(ZEF_TEST_RES_DIR) / "res/help";
    // Help opens on page 1 and each round ends with a press of next, so round n sees page n. The
    // tenth press goes on past page 10 and nothing is checked after it.
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        ASSERT_EQ(page(), n);
        auto* text = group_named("help_text");
        auto* title = group_named("help_title");
        ASSERT_TRUE(text && title);
        const std::string suffix = std::to_string(n) + "_" + lang + ".json";
        EXPECT_EQ(text->numChildren(), static_cast<int>(read_json(help_dir / ("quest_" + suffix)).size()));
        EXPECT_EQ(title->numChildren(), static_cast<int>(read_json(help_dir / ("title_" + suffix)).size()));
        // A page that fell back to English would have the right number and could even have the
        // right piece count; the sheet's name gives it away.
        EXPECT_EQ(sheet_of(text), "help_" + lang + "_atlas");
        EXPECT_EQ(sheet_of(title), "help_" + lang + "_atlas");

        const engine::Bounds t = text->contentBounds();
        EXPECT_NEAR((t.xMin + t.xMax) / 2, 568.0, 1e-6);
        EXPECT_GE(t.xMin, plate.xMin);
        EXPECT_LE(t.xMax, plate.xMax);
        EXPECT_LE(t.yMax, plate.yMax);
        EXPECT_GE(t.yMin, group_named("help_pictures")->contentBounds().yMax);
        // Checked piece by piece, because the bounds of the whole block may cover a button where
        // no piece lies.
        for (const auto& piece : text->children()) {
            const engine::Bounds p = piece->contentBounds();
            for (const auto& b : buttons) {
                // Two boxes are apart when one ends before the other begins in either direction.
                // Touching edges pass: a piece from x 100 to 200 beside a button that starts at
                // 200 is apart.
                const bool apart = p.xMax <= b.xMin || p.xMin >= b.xMax || p.yMax <= b.yMin || p.yMin >= b.yMax;
                EXPECT_TRUE(apart) << frame_of(*piece) << " lies on a page button";
            }
        }
        const engine::Bounds h = title->contentBounds();
        EXPECT_NEAR((h.xMin + h.xMax) / 2, 568.0, 1e-6);
        EXPECT_GE(h.yMin, 70.0);
        EXPECT_LE(h.yMax, plate.yMin);
        press_page_button(true);
    }
}

INSTANTIATE_TEST_SUITE_P(Help, HelpPages,
                         ::testing::Values("de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh"),
                         [](const auto& info) { return info.param; });

TEST_F(HelpTest, APageWithNoDataShowsAnEmptyPlate) {
    json settings = default_settings("en");
    // Page 42 has no tables and no pictures, so the scene has to cope with a number that leads
    // nowhere.
    settings["levels"][1]["help"] = 42;  // ants01, hand-edited
    boot_with(settings);
    enter("help", {{"fromlevel", "ants01"}});
    ASSERT_EQ(scene(), "help");
    EXPECT_TRUE(logged("help: no res.help.quest_42_en"));
    EXPECT_TRUE(logged("help: no res.help.title_42_en"));
    for (const char* block : {"help_pictures", "help_title", "help_text"}) {
        // The groups have to exist even when they are empty, so that the scene keeps its usual
        // structure on a page without data.
        ASSERT_NE(group_named(block), nullptr) << block;
        EXPECT_EQ(group_named(block)->numChildren(), 0) << block;
    }
    // Next has to find page 3, the one after ants01 in the level list, which shows that the step
    // does not start from the number 42.
    press_page_button(true);
    EXPECT_EQ(page(), 3);
}

// --- Tables and the scene change -----------------------------------------------------------------

TEST_F(HelpTest, TheTablesAndSheetsAreUnloadedOnLeaving) {
    boot_with();
    enter("help", {{"fromlevel", "lab02"}});
    // Two presses from page 6 bring pages 7 and 8, so the list below covers each page visited.
    // Their tables stay loaded while help is open, and only leaving lets them go.
    press_page_button(true);
    press_page_button(true);
    const std::vector<std::string> modules = {
        "res.help.quest_6_en", "res.help.title_6_en", "res.help.quest_7_en", "res.help.title_7_en",
        "res.help.quest_8_en", "res.help.title_8_en", "res.help.help_en_atlas", "res.help.help_atlas1",
    };
    for (const auto& m : modules) EXPECT_TRUE(record().modules->is_loaded(m)) << m;
    press_back_button();
    runtime->wait(kFade + 100);
    ASSERT_EQ(scene(), "map");
    // The map's level plates load the titles and their sheet again for themselves.
    for (const auto& m : modules) {
        // Of the eight modules, the three quest tables and help_atlas1 have to be gone. The titles
        // and the English sheet are expected to be loaded, which says nothing about whether help
        // dropped them in between.
        const bool the_maps_own = m.starts_with("res.help.title_") || m == "res.help.help_en_atlas";
        EXPECT_EQ(record().modules->is_loaded(m), the_maps_own) << m;
    }
}

// Reads the files only and boots no game. It guards the data that the other tests rely on: a name
// missing from the sheet's index would be a piece that cannot be drawn.
TEST_F(HelpTest, EveryPageHasBothTablesInEveryLanguageAndItsSheetHoldsThePieces) {
    const fs::path help_dir = fs::path(ZEF_TEST_RES_DIR) / "res/help";
    for (const std::string lang : {"de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh"}) {
        const json sheet = read_json(help_dir / ("help_" + lang + "_atlas.json"));
        const json& index = sheet["frameIndex"];
        for (int n = 1; n <= 10; ++n) {
            for (const std::string kind : {"quest_", "title_"}) {
                const std::string file = kind + std::to_string(n) + "_" + lang + ".json";
                ASSERT_TRUE(fs::exists(help_dir / file)) << file;
                const json table = read_json(help_dir / file);
                ASSERT_TRUE(table.is_object() && !table.empty()) << file;
                for (const auto& [name, place] : table.items()) {
                    EXPECT_TRUE(index.contains(name)) << file << ": " << name;
                    EXPECT_TRUE(place["x"].is_number_integer() && place["y"].is_number_integer())
                        << file << ": " << name;
                }
            }
            // The text pieces run from 1 without gaps.
            const json text = read_json(help_dir / ("quest_" + std::to_string(n) + "_" + lang + ".json"));
            // The table's size is the upper bound, so finding every number up to it leaves no room
            // for other names. Three pieces numbered 1, 2 and 4 would fail at 3.
            for (size_t k = 1; k <= text.size(); ++k)
                EXPECT_TRUE(text.contains("quest_" + std::to_string(n) + "_" + std::to_string(k))) << lang << " " << n;
        }
    }
}

TEST_F(HelpTest, Screenshots) {
    const struct {
        const char* lang;
        const char* fromlevel;
    } shots[] = {{"en", "home01"}, {"ru", "home01"}, {"de", "lab02"}, {"ja", "home01"},
                 {"ko", "home01"},   {"zh", "home01"}, {"zh", "kran01"}};
    for (const auto& shot : shots) {
        boot_with(default_settings(shot.lang));
        enter("help", {{"fromlevel", shot.fromlevel}});
        // Page and language together keep the names apart: the two Chinese shots become
        // help_page_1_zh.png and help_page_10_zh.png.
        const fs::path file = fs::path(ZEF_TEST_BINARY_DIR) / ("help_page_" + std::to_string(page()) + "_" + shot.lang + ".png");
        ASSERT_TRUE(runtime->screenshot(file.string()));
        EXPECT_TRUE(fs::exists(file));
        // Each round boots again with another language, so the running game is closed before the
        // next settings file is written.
        shutdown();
    }
}

}  // namespace
}  // namespace zef
