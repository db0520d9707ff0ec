// The runner levels' data in the built resource folder: the layouts' floors and pictures, the
// exports' animations, skins and pictures, all found in the sheets the levels draw them from; and
// what the engine does with data it cannot use.
#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/skeleton/skeleton_data.h"
#include "engine/skeleton/skin.h"
#include "levels/run/run_fixture.h"

namespace zef::testing {
namespace {

using nlohmann::json;

// Checks the built level data against what the runner's code will look up in it, then feeds the
// engine data it must refuse. The data tests walk the rows of run_levels(), turn module names into
// JSON paths, gather the frame names of a level's sheets into a set, and look layout assets and
// skin pictures up in that set. The colour test reads pixels of the dice sheet itself. The last
// two tests boot the runtime and expect a logged line in place of a running level. Read failures
// are reported without stopping the helper, so callers guard what they use next.
json read_res(const std::string& path) {
    std::ifstream in(std::string(ZEF_TEST_RES_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad text gives a discarded value instead of a throw. A file that cannot
    // be opened leaves the text empty, which fails to parse in the same way, so the check below
    // catches both and names the path.
    json value = json::parse(text.str(), nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << path;
    return value;
}

// Joins the keys of two tables, since a module may hold its pictures in a sheet index or as single
// images; a module with neither adds nothing. A name such as res.run.dices_atlas becomes
// res/run/dices_atlas.json.
std::set<std::string> frames_of(const std::vector<std::string>& modules) {
    std::set<std::string> out;
    for (std::string m : modules) {
        std::replace(m.begin(), m.end(), '.', '/');
        const json data = read_res(m + ".json");
        for (const char* table : {"frameIndex", "images"})
            if (data.contains(table))
                for (const auto& item : data[table].items()) out.insert(item.key());
    }
    return out;
}

// The row lists its own sheets by short name, so they get the res.run. prefix here; the two shared
// atlases are added for whatever row is passed.
std::vector<std::string> level_modules(const run_level_row& row) {
    std::vector<std::string> out;
    for (const auto& s : row.sheets) out.push_back("res.run." + s);
    out.push_back("res.common.interface_atlas");
    out.push_back("res.zef.zef_atlas");
    return out;
}

// Hands back the raw JSON beside the parsed data because pictures_of needs it to walk the skin
// names. A failed parse is reported but still returns null, so the caller has to test the result.
std::shared_ptr<engine::SkeletonData> read_export(const std::string& path, json& raw) {
    raw = read_res(path);
    std::string error;
    auto data = engine::SkeletonData::read_json(raw, &error);
    EXPECT_TRUE(data) << path << ": " << error;
    return data;
}

// The picture names of every attachment of every skin.
std::set<std::string> pictures_of(const json& raw, const engine::SkeletonData& data) {
    std::set<std::string> out;
    // An export without skins has no pictures to look up, which is no failure.
    if (!raw.contains("skins")) return out;
    for (const auto& [skin_name, slots] : raw["skins"].items()) {
        // The names to walk come from the raw JSON but the picture comes from the parsed
        // attachment, whose name may differ from its key in the skin. A skin or attachment the
        // engine does not find is passed over.
        const engine::Skin* skin = data.findSkin(skin_name);
        for (const auto& [slot_name, keys] : slots.items())
            for (const auto& key : keys.items())
                if (const auto* a = skin ? skin->find(data.findSlotIndex(slot_name), key.key()) : nullptr)
                    out.insert(a->name());
    }
    return out;
}

// Sorts a layout's layers by name: two are skipped, floor layers must hold one marker, and the
// rest must draw from known frames. The floor numbers gathered on the way then decide which hole
// layers have to exist.
TEST(RunData, EveryLayoutHasItsFloorsAndEveryPictureItsFrame) {
    for (const auto& row : run_levels()) {
        SCOPED_TRACE(row.id);
        std::string file = row.layout_module;
        std::replace(file.begin(), file.end(), '.', '/');
        const json layout = read_res(file + ".json");
        ASSERT_TRUE(layout.contains(row.layout_key));
        auto frames = frames_of(level_modules(row));
        // The sky frame is added by hand, so a layer that draws it passes even if the sheets read
        // here do not list it.
        frames.insert(row.sky_frame);
        std::set<int> floors;
        for (const auto& layer : layout[row.layout_key]) {
            const std::string name = layer["name"];
            // Whole names are compared, so obstacles_floor_1 is not skipped here and reaches the
            // floor branch below.
            if (name == "dice1" || name == "obstacles") continue;
            if (name.starts_with("obstacles_floor_")) {
                // The prefix is 16 characters long, so obstacles_floor_3 leaves "3". A name with
                // no digit after the prefix would make stoi throw.
                floors.insert(std::stoi(name.substr(16)));
                EXPECT_TRUE(layer["userprops"].contains("speed")) << name;
                // Stops the test on a wrong count, because the next line reads the first asset
                // without a check.
                ASSERT_EQ(layer["assets"].size(), 1u) << name;
                EXPECT_EQ(layout_frame_name(layer["assets"][0]["asset"]), "zef") << name;
                continue;
            }
            for (const auto& a : layer["assets"]) {
                EXPECT_TRUE(frames.count(layout_frame_name(a["asset"]))) << name << ": " << a["asset"];
            }
        }
        ASSERT_FALSE(floors.empty());
        EXPECT_EQ(*floors.begin(), 1);
        // The set is ordered and holds no duplicates, so starting at 1 and ending at its own size
        // leaves no room for a gap: floors 1, 2 and 4 would give a last value of 4 against a size
        // of 3.
        EXPECT_EQ(*floors.rbegin(), static_cast<int>(floors.size())) << "floors 1 to n without gaps";
        // The floor the hero starts on must be among those found.
        EXPECT_GE(static_cast<int>(floors.size()), row.start_obstacle_layer);
        // Every floor the hero drops from has its hole, with a speed and pictures, waiting unseen
        // beyond the right edge.
        for (int n = 2; n <= row.start_obstacle_layer; ++n) {
            const std::string hole = "holeb_floor_" + std::to_string(n);
            const json* found = nullptr;
            // Keeps a pointer into layout, which outlives the loop; with two layers of the same
            // name the last one is checked.
            for (const auto& layer : layout[row.layout_key])
                if (layer["name"] == hole) found = &layer;
            ASSERT_TRUE(found) << hole;
            EXPECT_TRUE((*found)["userprops"].contains("speed")) << hole;
            EXPECT_FALSE((*found)["userprops"].contains("type")) << hole << " stands still until its drop";
            ASSERT_FALSE((*found)["assets"].empty()) << hole;
            // Builds a table from frame name to width over the level's sheets. Pictures listed
            // under "images" alone get no width here, so a hole that used one would stop at the
            // lookup below.
            const auto frame_sizes = [&] {
                std::map<std::string, double> widths;
                for (const auto& m : level_modules(row)) {
                    std::string file = m;
                    std::replace(file.begin(), file.end(), '.', '/');
                    const json data = read_res(file + ".json");
                    if (!data.contains("frameIndex")) continue;
                    for (const auto& [frame, index] : data["frameIndex"].items()) {
                        // Values in frameIndex count from 1 while the JSON array counts from 0,
                        // hence the minus one.
                        const json& f = data["sheet"]["frames"][index.get<int>() - 1];
                        // The source width is taken where the frame gives one, and the packed
                        // width otherwise.
                        widths[frame] = f.value("sourceWidth", f["width"].get<double>());
                    }
                }
                return widths;
            }();
            for (const auto& a : (*found)["assets"]) {
                const std::string frame = layout_frame_name(a["asset"]);
                ASSERT_TRUE(frame_sizes.count(frame)) << frame;
                // Assets are placed by their centre, so half the width is taken off to get the
                // left edge. A picture 400 wide must stand beyond x = 1336; at exactly 1336 its
                // edge is at 1136 and the check fails.
                EXPECT_GT(a["x"].get<double>() - frame_sizes.at(frame) / 2, 1136) << hole << ": " << frame;
            }
        }
    }
}

// Three exports shared by the levels are checked again for each row, together with the row's own
// obstacle kinds, because their pictures must be found in that level's set of sheets.
TEST(RunData, EveryExportHoldsWhatTheEngineAsksAndDrawsFromTheLevelsSheets) {
    struct Case {
        std::string path;
        std::vector<std::string> animations, skins;
        // Picture names left out of the sheet lookup.
        std::set<std::string> drawn_by_code;
        std::vector<std::string> sheets;  // empty: the level's
    };
    for (const auto& row : run_levels()) {
        SCOPED_TRACE(row.id);
        std::vector<Case> cases = {
            {"res/run/bubble.json",
             {"bubble_in", "bubble_in_2", "bubble_idle", "bubble_idle_2", "bubble_out"},
             {"circle", "rect", "romb", "tri"},
             {"item_tool", "item_color"},
             {}},
            {"res/run/dices.json", {"up", "down"}, {}, {"dice_grabli", "dice_lopat"}, {}},
            {"res/run/worm.json", {"fly", "bonus"}, {}, {}, {"res.run.worm_atlas"}},
        };
        // A kind's export must hold two animations named after the kind, and its pictures are
        // looked up in the level's sheets.
        for (const auto& k : row.kinds) cases.push_back({k.export_path, {k.name + "_idle", k.name + "_action"}, {}, {}, {}});
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            json raw;
            const auto data = read_export(c.path, raw);
            // read_export has already reported the failure, so the remaining exports still get
            // their turn.
            if (!data) continue;
            for (const auto& a : c.animations) EXPECT_TRUE(data->findAnimation(a)) << a;
            for (const auto& s : c.skins) EXPECT_TRUE(data->findSkin(s)) << s;
            // The worm names its own sheet, so a worm picture found merely in a level sheet would
            // still fail.
            const auto frames = frames_of(c.sheets.empty() ? level_modules(row) : c.sheets);
            for (const auto& picture : pictures_of(raw, *data)) {
                if (c.drawn_by_code.count(picture)) continue;
                EXPECT_TRUE(frames.count(picture)) << picture;
            }
        }
        // Every face of the dice and the die's body in the packed dice sheet.
        const auto dice = frames_of({"res.run.dices_atlas"});
        EXPECT_TRUE(dice.count("dice_rect_1"));
        // The tool faces come from the row, so a kind added to a level is checked here without a
        // change to the test.
        for (const auto& k : row.kinds) {
            EXPECT_TRUE(dice.count(k.tool_face)) << k.tool_face;
        }
        for (const char* f : {"dice_blue", "dice_green", "dice_red", "dice_yellow", "dice_circle", "dice_rectangle",
                              "dice_romb", "dice_triangle"}) {
            EXPECT_TRUE(dice.count(f)) << f;
        }
    }
}

// The placeholder pictures of the colour die are painted in the colour they are named after, so
// that the colour asked for and the die's face can be matched by eye.
TEST(RunData, ColourFacesArePaintedInTheirColours) {
    const json sheet = read_res("res/run/dices_atlas.json");
    SDL_Surface* picture = IMG_Load((std::string(ZEF_TEST_RES_DIR) + "/res/run/dices_atlas.png").c_str());
    ASSERT_NE(picture, nullptr);
    // RGBA32 puts the bytes in the order red, green, blue, alpha on any machine, which is what
    // px[0] to px[2] below rely on. The conversion makes a new surface, so the loaded one can be
    // freed at once.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(picture);
    ASSERT_NE(rgba, nullptr);
    const struct {
        const char* frame;
        bool r, g, b;  // which channels are strong
    } cases[] = {{"dice_red", true, false, false},
                 {"dice_green", false, true, false},
                 {"dice_blue", false, false, true},
                 {"dice_yellow", true, true, false}};
    for (const auto& c : cases) {
        const json& f = sheet["sheet"]["frames"][sheet["frameIndex"][c.frame].get<int>() - 1];
        // One pixel stands for the whole face, taken 4 pixels right of and below the frame's top
        // left corner.
        const int x = f["x"].get<int>() + 4, y = f["y"].get<int>() + 4;
        // Rows are pitch bytes apart, which may be more than width times 4. With a pitch of 4096,
        // the pixel at x 10, y 2 starts at byte 2 * 4096 + 40 = 8232.
        const auto* px = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4;
        // Both sides are booleans, so a weak channel is checked as well as a strong one: yellow
        // needs red and green above 150 and blue at 150 or less.
        EXPECT_EQ(px[0] > 150, c.r) << c.frame << " red " << int(px[0]);
        EXPECT_EQ(px[1] > 150, c.g) << c.frame << " green " << int(px[1]);
        EXPECT_EQ(px[2] > 150, c.b) << c.frame << " blue " << int(px[2]);
    }
    SDL_FreeSurface(rgba);
}

// --- Data the engine cannot use ------------------------------------------------------------------

class RunBadData : public RunTest {};

// The scene must still open and be left normally when its engine could not start.
TEST_F(RunBadData, ALevelWithoutItsLayoutStopsWithItsBackButton) {
    boot_map(settings_opening("run01"));
    // A copy is changed, so the shared level table stays as it is for other tests.
    run_level_row row = *run_level_row_of("run01");
    row.layout_module = "res.run.no_such_layout";
    runtime->scenes().registerScene("run_broken", [row] { return std::make_unique<run_level>(row); });
    LogLines log;
    enter("run_broken");
    EXPECT_TRUE(log.contains("run01: the start floor is missing from the layout"));
    EXPECT_FALSE(is_shown("dice_rect_1"));
    runtime->wait(5000);
    tap("button_back");
    runtime->wait(kFade + 200);
    EXPECT_EQ(scene(), "map");
}

// The shared parameters carry an empty level_data, so a start would fail for lack of a floor even
// when nothing else is spoiled. The null result alone therefore says little, and the logged line
// is what tells the cases apart.
TEST_F(RunBadData, ParametersThatCannotMakeAVisitAreLoggedAndBuildNothing) {
    boot_and_settle();
    const auto& row = *run_level_row_of("run01");
    auto good = [&] {
        runner_params p;
        p.level_name = "run01";
        p.sheets = record().ih->collectSheets("res.run", {{.text = "dices_atlas"}});
        p.group = runtime->display().newGroup(&runtime->stage());
        p.interface_group = runtime->display().newGroup(&runtime->stage());
        p.level_data = json::array();
        dice_type tools, colours;
        // The obstacle kinds and the tool die's lists are filled in one loop so that they keep the
        // same order and length.
        for (const auto& k : row.kinds) {
            p.game_obstacles.push_back({k.name, k.oy, {}, k.snd});
            tools.dice.push_back(k.tool_face);
            tools.bubble.push_back(k.tool_face);
            tools.zef_anim_name.push_back(k.hero_animation);
        }
        colours.dice = colours.bubble = {"dice_blue", "dice_green", "dice_red", "dice_yellow"};
        p.dice_types = {tools, colours};
        return p;
    };
    const struct {
        const char* what;
        std::function<void(runner_params&)> spoil;
        const char* logged;
    } cases[] = {
        {"no kinds", [](runner_params& p) { p.game_obstacles.clear(); }, "run01: no obstacle kinds"},
        {"no dice", [](runner_params& p) { p.dice_types.clear(); }, "run01: no dice"},
        {"a tool die that does not match",
         [](runner_params& p) {
             // Both lists lose their last face together, so they still agree with each other and
             // differ just from the number of kinds.
             p.dice_types[0].dice.pop_back();
             p.dice_types[0].bubble.pop_back();
         },
         "run01: the tool die's faces do not match the obstacle kinds"},
        {"no group", [](runner_params& p) { p.group = nullptr; }, "run01: No param group!"},
        {"no start floor", [](runner_params&) {}, "run01: the start floor is missing from the layout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh parameters for each case keep one case's damage out of the next.
        auto p = good();
        c.spoil(p);
        LogLines log;
        EXPECT_EQ(runhelper::start(p), nullptr);
        EXPECT_TRUE(log.contains(c.logged));
        runtime->frames(40);  // nothing of it runs on
    }
}

}  // namespace
}  // namespace zef::testing
