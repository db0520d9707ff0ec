// The harbour's build: layers, markers and platforms from a layout, the flag, the boats and the
// drifting layers; the quests and first boxes over many seeds; slot_under; and the real layout's
// columns, each reached by the claw.
#include "engine/display/shapes.h"
#include "frame/main.h"
#include "levels/crane/crane_fixture.h"

namespace zef::testing {
namespace {

using nlohmann::json;

// Builds one layout entry with scale, flip and alpha at 1 and no rotation, so a test states only
// what it is about. x and y are the centre of the object: the expected edges below are worked out
// as x plus or minus half the width.
json item(const std::string& asset, const std::string& name, double x, double y, double w, double h,
          json up = json::object()) {
    return {{"asset", asset}, {"name", name}, {"x", x}, {"y", y}, {"width", w}, {"height", h}, {"xScale", 1},
            {"yScale", 1}, {"xFlip", 1}, {"yFlip", 1}, {"alpha", 1}, {"rotation", 0}, {"userprops", up}};
}

// The platform is passed as json, not int, so that a slot can carry its number as text.
json slot(const std::string& name, double x, double y, json platform, int place, int floor) {
    return item("boxrect_png", name, x, y, 80, 80, {{"platform", platform}, {"place", place}, {"floor", floor}});
}

// A small layout in which each layer is there for one rule of createLevel. Its numbers are used
// again in the expectations, so change both together.
json fixture_layers() {
    json layers = json::array();
    // These four layer names must be left out of the level; the object inside each is called
    // "skipped" so that it can be searched for in the result.
    for (const char* skipped : {"kran_", "knopki", "knopki_off", "yashik_3"})
        layers.push_back({{"name", skipped}, {"userprops", json::object()},
                          {"assets", {item("boat.png", "skipped", 100, 100, 260, 110)}}});
    // One object that bobs, one that stays still, and one whose frame no sheet holds. The last
    // reaches to 900 + 25 = 925, further right than the quay's 865, so it would widen the layer if
    // it were counted.
    layers.push_back({{"name", "sea"}, {"userprops", json::object()},
                      {"assets", {item("boat.png", "boat", 300, 400, 260, 110), item("quay.png", "quay", 700, 700, 330, 140),
                                   item("no_such_frame.png", "missing", 900, 700, 50, 50)}}});
    // The cloud's right edge is 310 + 180 / 2 = 400, a round number for the distance between the
    // copies.
    layers.push_back({{"name", "clouds"}, {"userprops", {{"type", "move"}, {"speed", 2}}},
                      {"assets", {item("cloud_1.png", "cloud", 310, 100, 180, 80)}}});
    // Platform 1 has its type, quest and current markers, a flag and three slots: two floors at
    // place 1, 80 apart, and one floor at place 2. Platform 2 has a single slot and no markers, so
    // it cannot be a quest platform.
    json decks = json::array();
    decks.push_back(item("deck_type_png", "deck_type_1", 200, 300, 70, 70, {{"platform", 1}}));
    decks.push_back(item("deck_quest_png", "deck_quest_1", 260, 300, 40, 50, {{"platform", 1}}));
    decks.push_back(item("deck_current_png", "deck_current_1", 320, 300, 40, 50, {{"platform", 1}}));
    decks.push_back(item("flag.png", "deck_flag_1", 400, 560, 70, 44, {{"platform", 1}}));
    decks.push_back(slot("boxrect_a", 200, 590, 1, 1, 1));
    decks.push_back(slot("boxrect_b", 200, 510, 1, 1, 2));
    decks.push_back(slot("boxrect_c", 290, 590, 1, 2, 1));
    decks.push_back(slot("boxrect_d", 600, 590, "2", 1, 1));
    layers.push_back({{"name", "decks"}, {"userprops", json::object()}, {"assets", decks}});
    layers.push_back({{"name", "kran"}, {"userprops", json::object()},
                      {"assets", {item("kran_bodey.png", "kran", 568, 200, 100, 30)}}});
    return layers;
}

class CraneBuild : public CraneTest {
protected:
    // The sheets that the fixture's assets are looked up in, collected anew for each build.
    sheet_list sheets() {
        sheet_list s = record().ih->collectSheets(
            "res.kran", {{.text = "kran_atlas"}, {.text = "kran01_atlas1"}, {.atlas = "res.common.interface_atlas"}});
        return s;
    }
    // Counts the outlines that sit directly inside the layers and checks the look of each one on
    // the way, so a caller only has to compare the number.
    int outlines(const engine::Group& g) {
        int n = 0;
        for (const auto& layer : g.children())
            if (layer->isGroup())
                for (const auto& o : static_cast<const engine::Group&>(*layer).children())
                    if (o->name == "debug_box") {
                        auto* r = dynamic_cast<const engine::Rect*>(o.get());
                        EXPECT_NE(r, nullptr);
                        EXPECT_EQ(r->strokeColor, (engine::Color{0, 1, 1, 1}));
                        EXPECT_EQ(r->strokeWidth, 1);
                        EXPECT_EQ(r->fill().a, 0);
                        ++n;
                    }
        return n;
    }
};

// Builds the fixture into a group of its own on the stage, beside the level that enter_level has
// opened; the returned table describes only this second build.
TEST_F(CraneBuild, CreateLevelMakesLayersMarkersAndPlatforms) {
    enter_level();
    auto group = runtime->display().newGroup(&runtime->stage());
    const crane_table t = level()->createLevel(*group, sheets(), fixture_layers());
    // The order of the layout is kept once the skipped layers are gone, and the group holds one
    // child for each name.
    EXPECT_EQ(t.z_order, (std::vector<std::string>{"sea", "clouds", "decks", "kran"}));
    EXPECT_EQ(group->numChildren(), 4u);
    for (const auto& [name, layer] : t.layers)
        for (const auto& o : layer.group->children()) EXPECT_NE(o->name, "skipped") << name;

    ASSERT_EQ(t.platforms.size(), 2u);
    const crane_platform& p1 = t.platforms.at(1);
    EXPECT_EQ(p1.num_rects, 3);
    // Slots are indexed by floor first and by place second: boxrect_b stands on floor 2 of place
    // 1, boxrect_c on floor 1 of place 2.
    EXPECT_EQ(p1.rects.at(1).at(1)->name, "boxrect_a");
    EXPECT_EQ(p1.rects.at(2).at(1)->name, "boxrect_b");
    EXPECT_EQ(p1.rects.at(1).at(2)->name, "boxrect_c");
    EXPECT_EQ(p1.rects.at(2).at(1)->code, 1);
    EXPECT_TRUE(p1.is_quest());
    ASSERT_TRUE(p1.current && p1.flag);
    EXPECT_EQ(t.platforms.at(2).num_rects, 1);  // a platform number given as text
    EXPECT_FALSE(t.platforms.at(2).is_quest());
    EXPECT_EQ(t.boxrects.size(), 4u);
    // Counts as the opposite case to the debug test below, which builds the same layers with the
    // setting on.
    EXPECT_EQ(outlines(*group), 0);

    // The flag: lowered to 160, turning about its bottom-left corner.
    const auto& flag = *p1.flag->img;
    EXPECT_DOUBLE_EQ(flag.rotation, 160);
    EXPECT_DOUBLE_EQ(flag.anchorX(), 0);
    EXPECT_DOUBLE_EQ(flag.anchorY(), 1);
    // Moving the anchor to a corner must not move the picture, so x and y shift by half its size:
    // a flag 70 by 44 centred on 400, 560 has its corner at 365, 582.
    EXPECT_DOUBLE_EQ(flag.x, 400 - flag.width() / 2);
    EXPECT_DOUBLE_EQ(flag.y, 560 + flag.height() / 2);

    // The boat: 15 lower, standing on its bottom centre.
    const crane_layer& sea = t.layers.at("sea");
    const engine::DisplayObject* boat = nullptr;
    for (const auto& o : sea.group->children())
        if (o->name == "boat") boat = o.get();
    ASSERT_NE(boat, nullptr);
    EXPECT_DOUBLE_EQ(boat->anchorY(), 1);
    // The layout's 400 plus 15, then half the height because y now means the bottom edge; a boat
    // 110 high stands at 470.
    EXPECT_DOUBLE_EQ(boat->y, 415 + boat->height() / 2);
    ASSERT_TRUE(t.sm.vertical);
    // Only the boat is listed for vertical motion; the quay in the same layer is not.
    EXPECT_EQ(t.sm.vertical->size(), 1u);
    // The leftmost object starts at 300 - 130 = 170, yet the bound stays at 0.
    EXPECT_DOUBLE_EQ(sea.min_x, 0);  // bounds start at 0
    EXPECT_DOUBLE_EQ(sea.max_x, 700 + 165);  // a frame that no sheet holds draws nothing
    EXPECT_EQ(sea.group->numChildren(), 2u);

    // The drifting layer reaches 400: three copies, 400 apart.
    const crane_layer& clouds = t.layers.at("clouds");
    EXPECT_TRUE(clouds.loop);
    EXPECT_DOUBLE_EQ(clouds.max_x, 400);
    // The cloud itself and its three copies, which stand at 710, 1110 and 1510.
    ASSERT_EQ(clouds.group->numChildren(), 4u);
    for (size_t k = 1; k < 4; ++k) EXPECT_DOUBLE_EQ(clouds.group->children()[k]->x, 310 + 400.0 * k);
}

// The setting is switched on after the scene has built its own level, so the outlines counted come
// from the second build alone.
TEST_F(CraneBuild, CyanOutlinesShowTheMarkersOnlyWithDebugBoxes) {
    enter_level();
    settings()["debug_boxes"] = true;
    auto group = runtime->display().newGroup(&runtime->stage());
    level()->createLevel(*group, sheets(), fixture_layers());
    EXPECT_EQ(outlines(*group), 8);
}

TEST_F(CraneBuild, TheSceneHidesTheKranLayerAndBobsTheBoatsAndDriftsTheClouds) {
    enter_level();
    const auto& t = level()->table();
    const auto& kran = *t.layers.at("kran").group;
    EXPECT_FALSE(kran.isVisible);
    // The working crane stands beside the hidden layer, not inside it; as a child of that layer it
    // would be hidden as well.
    EXPECT_EQ(level()->crane().group->parent(), kran.parent());
    EXPECT_TRUE(t.layers.at("d_elements").group->isVisible);

    const engine::DisplayObject* boat = nullptr;
    for (const auto& o : t.layers.at("boats").group->children())
        if (o->name == "boat_1") boat = o.get();
    ASSERT_NE(boat, nullptr);
    // The resting height: the layout's 520, lowered by 15, plus half the height because the boat
    // is anchored at its bottom.
    const double base = 520 + 15 + boat->height() / 2;
    // Starting values beyond any real height, so the first frame replaces both.
    double low = 1e9, high = -1e9;
    const auto& clouds = *t.layers.at("clouds").group;
    double last = clouds.x;
    for (int i = 0; i < 121; ++i) {
        runtime->step();
        low = std::min(low, boat->y);
        high = std::max(high, boat->y);
        // Positive when the layer moves left. The only other change allowed is a jump to the
        // right, when the layer starts its loop again.
        const double drift = last - clouds.x;
        EXPECT_TRUE(std::abs(drift - 0.5) < 1e-9 || drift < 0) << "frame " << i;  // 0.5 a frame, or the wrap
        last = clouds.x;
    }
    // Both ends of the swing must be reached within the 121 frames, so a slower bob would fail
    // here as well as a smaller one.
    EXPECT_NEAR(low, base - 3, 0.05);
    EXPECT_NEAR(high, base + 3, 0.05);
}

// Over many seeds: distinct types, needed counts within their bounds, exactly the total of boxes,
// as many of each type as its platform needs, and no column with a gap.
TEST_F(CraneBuild, QuestsAndFirstBoxesOverManySeeds) {
    for (std::uint32_t s = 1; s <= 12; ++s) {
        SCOPED_TRACE("seed " + std::to_string(s));
        // The level of the previous seed is closed first, because the seed is only taken up when
        // the level is entered again.
        shutdown();
        seed = s;
        enter_level();
        const auto& t = level()->table();
        std::set<std::string> types;
        std::map<std::string, int> needed, made;
        int total = 0;
        for (const auto& [n, p] : t.platforms) {
            if (!p.is_quest()) continue;
            // insert reports false for a type already seen, which is how two quests for the same
            // type would show.
            EXPECT_TRUE(types.insert(p.type->o_type).second);
            // Whole-number division: a platform with 3 slots may ask for 1 to 3 boxes.
            EXPECT_GE(p.quest->needed_boxes, p.num_rects / 2);
            EXPECT_LE(p.quest->needed_boxes, p.num_rects);
            needed[p.type->o_type] = p.quest->needed_boxes;
            total += p.quest->needed_boxes;
        }
        EXPECT_EQ(level()->total(), total);
        EXPECT_GE(total, 9);
        for (const auto& slot : t.boxrects)
            if (slot->box) ++made[slot->box->props()["o_type"].get<std::string>()];
        // Comparing whole maps also catches a box of a type that no quest asks for, which a check
        // of each needed type would miss.
        EXPECT_EQ(made, needed);
        for (const auto& [n, p] : t.platforms)
            for (const auto& [floor, row] : p.rects)
                for (const auto& [place, slot] : row)
                    if (slot->box && floor > 1) {
                        // A box above the first floor needs one directly below it at the same
                        // place. Checking each floor against the next one down is enough to rule
                        // out gaps in the whole column.
                        EXPECT_TRUE(p.rects.at(floor - 1).at(place)->box) << slot->name;
                    }
        // Compares the pictures on screen with the total, so a box recorded in a slot but not
        // drawn is noticed too.
        EXPECT_EQ(frames_starting("e_").size(), static_cast<size_t>(total));
    }
}

// The boxes are made in quest order: every box of the first quest platform's type first, then
// those of the second, and so on (as the level's diagnostics tell with `debug` on).
TEST_F(CraneBuild, TheFirstBoxesComeInQuestOrder) {
    for (std::uint32_t s : {3u, 9u}) {
        SCOPED_TRACE("seed " + std::to_string(s));
        shutdown();
        seed = s;
        // Has to exist before the level is entered, since the lines are written while the boxes
        // are being made.
        LogLines log;
        auto settings = settings_opening("kran01");
        settings["debug"] = true;
        enter_level(settings);
        std::vector<std::string> order;
        // The type stands between the first and second tab: in "box\tabc\t1" the search from 4
        // finds the tab at 7, and 7 - 4 = 3 characters are taken.
        for (const auto& line : log.lines)
            if (line.starts_with("box\t")) order.push_back(line.substr(4, line.find('\t', 4) - 4));
        std::vector<std::string> expected;
        for (const auto& [n, p] : level()->table().platforms)
            if (p.is_quest())
                for (int k = 0; k < p.quest->needed_boxes; ++k) expected.push_back(p.type->o_type);
        // Without this, a level that made no boxes and had no quests would pass as two equal empty
        // lists.
        EXPECT_FALSE(order.empty());
        EXPECT_EQ(order, expected);
    }
}

struct ProbeCase {
    const char* name;
    double x;
    // True when the claw holds a box and looks for room, false when it looks for a box to take.
    bool want_empty;
    const char* expected;  // slot name, or "" for none
};

// Lets the test framework print a case by its name instead of by its raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class SlotUnder : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(SlotUnder, PicksBySlotFloorAndOrder) {
    // One group stands in for all the boxes, since the choice depends only on whether a slot has
    // one.
    auto box = std::make_shared<engine::Group>();
    auto make = [&](const char* name, double x, int floor, bool filled, int platform) {
        auto m = std::make_shared<crane_marker>();
        m->name = name;
        m->x = x;
        m->w = 80;
        m->floor = floor;
        m->platform = platform;
        if (filled) m->box = box;
        return m;
    };
    // Two columns that overlap: a, b and c cover 100 to 180 and d, e and f cover 150 to 230, so x
    // = 160 lies over both. The order of the list matters, because it settles ties.
    const std::vector<marker_ptr> slots = {make("a", 100, 1, true, 1), make("b", 100, 2, true, 1),
                                           make("c", 100, 3, false, 1), make("d", 150, 1, false, 2),
                                           make("e", 150, 2, true, 2),  make("f", 150, 3, false, 2)};
    const auto found = crane_level::slot_under(GetParam().x, slots, GetParam().want_empty);
    // No slot found becomes an empty name, so one comparison serves both outcomes.
    EXPECT_EQ(found ? found->name : std::string(), GetParam().expected);
}

// At 160, putting finds c on floor 3 and d and f on floors 1 and 3, and takes d as the lowest.
// Grabbing there finds b and e both on floor 2, and b wins by coming first. Both edges belong to a
// slot: 230 = 150 + 80 still hits e, and half a unit more hits nothing.
const ProbeCase kProbes[] = {
    {"GrabTakesTheHighestFilled", 120, false, "b"},
    {"PutTakesTheLowestEmpty", 120, true, "c"},
    {"PutOverTwoPlatformsTakesTheLowerFloor", 160, true, "d"},
    {"GrabOnEqualFloorsTakesTheFirst", 160, false, "b"},
    {"TheLeftEdgeCounts", 100, false, "b"},
    {"TheRightEdgeCounts", 230, false, "e"},
    {"PastTheRightEdge", 230.5, false, ""},
    {"OverNoSlot", 50, true, ""},
};

// The names become part of the test names, so they must differ from one another and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Probes, SlotUnder, ::testing::ValuesIn(kProbes),
                         [](const auto& info) { return std::string(info.param.name); });

// Every column of the real layout: the claw within a quarter box width of its centre takes its top
// box and puts a held box into it.
TEST_F(CraneBuild, EveryColumnIsReachedByTheClaw) {
    enter_level();
    const auto cols = layout_columns();
    ASSERT_EQ(cols.size(), 12u);
    // The highest filled slot of the column at exactly this x, or null when the column is empty.
    auto top = [&](double x) {
        marker_ptr found;
        for (const auto& s : level()->table().boxrects)
            if (s->x == x && s->box && (!found || s->floor > found->floor)) found = s;
        return found;
    };
    for (const auto& col : cols) {
        SCOPED_TRACE("column at " + std::to_string(col.x));
        // The random first boxes may leave a column empty, so it is given one first; the claw must
        // be empty at this point, as the end of each pass leaves it.
        if (!top(col.x)) {
            // Bring a box over from the first column that has one.
            for (const auto& other : cols)
                if (top(other.x)) {
                    slide_to(other.x);
                    down_and_up();
                    break;
                }
            ASSERT_NE(level()->crane().box, nullptr);
            slide_to(col.x + 14);
            down_and_up();
        }
        const marker_ptr slot = top(col.x);
        ASSERT_NE(slot, nullptr);
        // The very box is remembered, so the checks below prove that this one was lifted and put
        // back, not merely some box.
        const engine::GroupPtr box = slot->box;
        slide_to(col.x + 14);
        // A quarter of the 80 wide slot is 20; aiming 14 off the centre leaves 6 for the claw to
        // stop late.
        ASSERT_LE(std::abs(level()->crane().group->x - col.x), 20);
        down_and_up();
        EXPECT_EQ(level()->crane().box, box);
        // The box is put back from the other side of the centre, so each column is tried on both
        // sides. It returns to the same slot because that is now the lowest empty one.
        slide_to(col.x - 14);
        ASSERT_LE(std::abs(level()->crane().group->x - col.x), 20);
        down_and_up();
        EXPECT_EQ(level()->crane().box, nullptr);
        EXPECT_EQ(slot->box, box);
    }
}

}  // namespace
}  // namespace zef::testing
