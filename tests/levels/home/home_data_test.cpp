// The home room's data as authored under res/home: every frame it names exists, its names follow
// the room's forms, every variant can be finished, and on each screen shape everything to take,
// fix or fill can be seen and touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Content width and height, then the room's width. The room is the three background pieces side by
// side: 768 + 768 + 622 = 2158.
constexpr double kW = 1136, kH = 768, kRoom = 2158;

// Parsing without exceptions turns a missing or broken file into a discarded value, which is no
// object and contains no key, so the callers' expectations fail instead of the program stopping.
json read(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

std::string built(const std::string& rel) { return std::string(ZEF_TEST_RES_DIR) + "/" + rel; }

// Frame name -> size, over the scene's sheets.
std::map<std::string, std::pair<double, double>> room_frames() {
    // The three background pieces are entered by hand, with widths that add up to kRoom; the other
    // sizes are read from the modules below.
    std::map<std::string, std::pair<double, double>> frames = {{"1", {768, 768}}, {"2", {768, 768}}, {"3", {622, 768}}};
    for (const char* module : {"res/home/clock_atlas", "res/home/fish_atlas", "res/common/interface_atlas",
                               "res/home/home_interier1", "res/home/items_atlas1", "res/home/rukzak_atlas1",
                               "res/zef/zef_atlas"}) {
        const json m = read(built(std::string(module) + ".json"));
        EXPECT_TRUE(m.is_object()) << module;
        // A module comes in one of two forms. Under "images" an entry holds width and height at
        // positions 1 and 2. Under "frameIndex" the name gives a 1-based index into the sheet's
        // frames, so index 1 reads element 0. A name found in two modules keeps the size read
        // last.
        if (m.contains("images")) {
            for (const auto& [name, e] : m["images"].items()) frames[name] = {e[1].get<double>(), e[2].get<double>()};
        } else if (m.contains("frameIndex")) {
            for (const auto& [name, i] : m["frameIndex"].items()) {
                const json& f = m["sheet"]["frames"][i.get<size_t>() - 1];
                frames[name] = {f["width"].get<double>(), f["height"].get<double>()};
            }
        }
    }
    return frames;
}

// Drops each "png" together with the one character before it, whatever that is: in "ruchka.png"
// the match starts at index 6, where 6 + 4 still fits the length of 10, and "ruchka" remains.
std::string frame_of(const std::string& asset) {
    std::string out;
    for (size_t i = 0; i < asset.size(); ++i) {
        if (i + 4 <= asset.size() && asset.compare(i + 1, 3, "png") == 0) {
            i += 3;
            continue;
        }
        out += asset[i];
    }
    return out;
}

// A rectangle by its edges, with y growing downwards. A point on the edge is held, but two boxes
// that share just an edge do not meet.
struct Box {
    double x0, y0, x1, y1;
    bool holds(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    bool meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// A screen shape cuts X from the left and right of the content and T from the top and bottom. The
// room scrolls in steps of offset, one step per screen.
struct Shape {
    const char* name;
    double X, T;  // the visible area's offsets
    int screens;
    double offset;
};

// The last screen starts at 2158 - 1136 = 1022 in each shape, reached in one step or in two of
// 511. The margins follow from the shape: 1136 - 2 * 56 = 1024 wide, and 768 - 2 * 100 = 568 high,
// which is 1536:768 at a width of 1136.
const Shape kShapes[] = {{"1136x768", 0, 0, 2, 1022}, {"1024x768", 56, 0, 3, 511}, {"1536x768", 0, 100, 2, 1022}};

// What the HUD covers on a screen, in content units.
std::vector<Box> hud(const Shape& s, int screen) {
    // Half the side of an arrow drawn at 0.7 of its 85 units, 29.75, so the boxes below reach that
    // far to each side of its centre.
    const double arrow = 85 * 0.7 / 2;
    const double ay = kH / 2 + s.T - 85.0 / 2;
    std::vector<Box> boxes = {{kW - 270, s.T + 20, kW, s.T + 190}, {s.X + 10, s.T + 10, s.X + 99, s.T + 99}};
    // The right arrow is missing on the last screen and the left one on the first, so more of the
    // room is free there.
    if (screen < s.screens - 1) {
        const double ax = kW - s.X - 85.0 / 2 - 30;
        boxes.push_back({ax - arrow, ay - arrow, ax + arrow, ay + arrow});
    }
    if (screen > 0) {
        const double ax = s.X + 85.0 / 2 + 30;
        boxes.push_back({ax - arrow, ay - arrow, ax + arrow, ay + arrow});
    }
    return boxes;
}

// Some point of the room box shows on some screen outside the HUD.
bool touchable(const Shape& s, const Box& room_box) {
    for (int screen = 0; screen < s.screens; ++screen) {
        const double off = s.offset * screen;
        const auto covered = hud(s, screen);
        // Samples a grid of 7 by 7 points, edges included, and one visible, uncovered point is
        // enough. Subtracting the scroll turns room x into screen x: 700 on the second screen of
        // 1024x768 is 700 - 511 = 189.
        for (int i = 0; i <= 6; ++i) {
            for (int j = 0; j <= 6; ++j) {
                const double x = room_box.x0 + (room_box.x1 - room_box.x0) * i / 6 - off;
                const double y = room_box.y0 + (room_box.y1 - room_box.y0) * j / 6;
                if (x < s.X || x > kW - s.X || y < s.T || y > kH - s.T) continue;
                if (std::none_of(covered.begin(), covered.end(), [&](const Box& b) { return b.holds(x, y); }))
                    return true;
            }
        }
    }
    return false;
}

// The whole room box shows on one screen.
bool wholly_shown(const Shape& s, const Box& b) {
    // The box must fit between the margins of a single screen; parts seen on two screens do not
    // add up. The HUD is left out of account here.
    for (int screen = 0; screen < s.screens; ++screen) {
        const double off = s.offset * screen;
        if (b.x0 - off >= s.X && b.x1 - off <= kW - s.X && b.y0 >= s.T && b.y1 <= kH - s.T) return true;
    }
    return false;
}

// Whether a surface of the two-letter type takes an item of the size letter s, m or b. An unknown
// type takes nothing.
bool takes(const std::string& type, char size) {
    if (type == "aa") return true;
    if (type == "ms") return size == 's' || size == 'm';
    if (type == "bm" || type == "bl" || type == "br") return size == 'm' || size == 'b';
    return type == "ss" && size == 's';
}

// Loads the layout, the lists and the frame sizes anew for each test. A failed assertion in SetUp
// keeps the test body from running on missing data.
class HomeData : public ::testing::Test {
protected:
    void SetUp() override {
        layout = read(built("res/home/home1_leveldata.json"));
        ASSERT_TRUE(layout.contains("home2"));
        lists = read(built("res/home/rukzak.json"));
        ASSERT_TRUE(lists.contains("rukzaknew"));
        ASSERT_TRUE(lists.contains("bones")) << "the built file is also the backpack's export";
        frames = room_frames();
    }

    const json& layers() const { return layout["home2"]; }
    // Layers that start with q belong to the variant in their second character; the others are
    // shared. Variant 2 gets the shared layers and those starting "q2". The pointers lead into
    // layout, which must stay unchanged while they are used.
    std::vector<const json*> assets_of(int variant) const {
        std::vector<const json*> out;
        for (const auto& l : layers()) {
            const std::string name = l["name"];
            if (name.starts_with("q") && name[1] != '0' + variant) continue;
            for (const auto& a : l["assets"]) out.push_back(&a);
        }
        return out;
    }
    // Takes the variant's own q layers alone, without their static places, so what is left are the
    // items to move.
    std::vector<const json*> draggables(int variant) const {
        std::vector<const json*> out;
        for (const auto& l : layers()) {
            const std::string name = l["name"];
            if (!name.starts_with("q") || name[1] != '0' + variant) continue;
            for (const auto& a : l["assets"])
                if (!a["name"].get<std::string>().starts_with("static")) out.push_back(&a);
        }
        return out;
    }
    // An asset's x and y are its centre. The size comes from its frame, and a frame that is not
    // known makes at() throw.
    Box box_of(const json& a) const {
        const auto size = frames.at(frame_of(a["asset"]));
        const double scale = a["asset"] == "ruchka.png" ? 0.8 : 1.0;
        const double w = size.first * scale, h = size.second * scale;
        const double x = a["x"], y = a["y"];
        return {x - w / 2, y - h / 2, x + w / 2, y + h / 2};
    }

    json layout, lists;
    std::map<std::string, std::pair<double, double>> frames;
};

TEST_F(HomeData, EveryFrameNamedExists) {
    for (const auto& l : layers()) {
        for (const auto& a : l["assets"]) {
            const std::string name = a["name"], asset = a["asset"];
            // Surfaces and the walk marker are not looked up as frames; the masks are separate
            // pictures, checked at the end of this test.
            if (name.starts_with("pol") || asset.starts_with("mask") || name == "zefwalk") continue;
            EXPECT_TRUE(frames.contains(frame_of(asset))) << name << " in " << l["name"] << ": " << asset;
        }
    }
    for (const auto& l : lists["rukzaknew"])
        for (const auto& a : l["assets"]) EXPECT_TRUE(frames.contains(frame_of(a["asset"]))) << l["name"];
    for (const char* f : {"ball_yellow", "hat", "magnit", "picture1", "picture2", "button_arrow", "button_back",
                          "hint_bubble", "ruchka", "bg_bag_1", "clock_all", "leika", "teapot", "aqua", "gorshok",
                          "clock_shishka"})
        EXPECT_TRUE(frames.contains(f)) << f;
    for (const char* m : {"mask1", "mask2", "mask3"}) {
        // Bytes 1 to 3 of a PNG signature spell its name. The buffer starts zeroed, so a missing
        // file fails the comparison.
        std::ifstream png(built(std::string("res/home/") + m + ".png"), std::ios::binary);
        char sig[8] = {};
        png.read(sig, 8);
        EXPECT_EQ(std::string(sig + 1, 3), "PNG") << m;
    }
}

TEST_F(HomeData, NamesFollowTheRoomsForms) {
    // Names that no layer may bear.
    const std::set<std::string> fields = {"z_order", "pol_data", "draggable_data", "closed_data", "open_data",
                                          "static_items", "specials_data", "interest", "zef_walk"};
    std::set<std::string> names;
    int walkers = 0;
    bool walk_layer = false;
    for (const auto& l : layers()) {
        const std::string name = l["name"];
        EXPECT_TRUE(names.insert(name).second) << "layer " << name << " twice";
        EXPECT_FALSE(fields.contains(name)) << name;
        walk_layer |= name == "walk";
        const auto has_layer = [&](const std::string& wanted) {
            return std::any_of(layers().begin(), layers().end(), [&](const json& o) { return o["name"] == wanted; });
        };
        // Closed and open layers come in pairs with the same ending: "closed1" needs "open1", and
        // the other way round.
        if (name.starts_with("closed")) {
            EXPECT_TRUE(has_layer("open" + name.substr(6))) << name;
        }
        if (name.starts_with("open")) {
            EXPECT_TRUE(has_layer("closed" + name.substr(4))) << name;
        }
        for (const auto& a : l["assets"]) {
            const std::string n = a["name"];
            walkers += n == "zefwalk";
            if (n.starts_with("pol")) {
                static const std::set<std::string> types = {"aa", "ms", "bm", "bl", "br", "ss"};
                // The form is "pol_", a two-letter type and at least one more character. The
                // length is tested first, so the reads after it stay in range.
                EXPECT_TRUE(n.size() > 6 && n[3] == '_' && types.contains(n.substr(4, 2))) << n;
            }
            if (name.starts_with("q") && !n.starts_with("static")) {
                // The size letter stands at index 5, between "item_" and the next underscore; the
                // screen shape test reads it from there.
                EXPECT_TRUE(n.size() > 7 && n.starts_with("item_") && std::string("smb").find(n[5]) != std::string::npos &&
                            n[6] == '_')
                    << n;
            }
        }
    }
    EXPECT_TRUE(walk_layer);
    EXPECT_EQ(walkers, 1);
}

// Each variant is checked against each sort_ list, so the stars add up whichever pair is played.
TEST_F(HomeData, EveryVariantCanBeFinishedForTwelveStars) {
    std::vector<std::string> places;
    std::vector<Box> place_boxes;
    for (int v = 1; v <= 3; ++v) {
        std::map<std::string, const json*> items;
        for (const json* a : draggables(v)) items[(*a)["name"]] = a;
        places.clear();
        place_boxes.clear();
        for (const json* a : assets_of(v)) {
            if ((*a)["name"].get<std::string>().starts_with("static")) {
                places.push_back((*a)["name"]);
                place_boxes.push_back(box_of(*a));
            }
        }
        // Places are compared in pairs, shared ones included, so that no spot belongs to two of
        // them.
        for (size_t i = 0; i < place_boxes.size(); ++i)
            for (size_t j = i + 1; j < place_boxes.size(); ++j)
                EXPECT_FALSE(place_boxes[i].meets(place_boxes[j])) << places[i] << " and " << places[j];
        int fixable = 0;
        for (const auto& [name, a] : items) {
            const auto& up = (*a)["userprops"];
            // An item with a fixed_name needs exactly one static place of that name among the
            // variant's assets; none or two would fail.
            if (!up.contains("fixed_name")) continue;
            EXPECT_EQ(std::count(places.begin(), places.end(), up["fixed_name"].get<std::string>()), 1) << name;
            ++fixable;
        }
        EXPECT_EQ(fixable, 4) << "variant " << v;
        EXPECT_TRUE(items.contains("item_m_aqua") && items.contains("item_s_gorshok")) << "variant " << v;
        EXPECT_GE(frames.at("leika").first, 100);
        EXPECT_GE(frames.at("teapot").first, 90);
        for (const auto& l : lists["rukzaknew"]) {
            const std::string list = l["name"];
            if (!list.starts_with("sort_")) continue;
            int listed = 0;
            for (const auto& s : l["assets"]) {
                const std::string name = s["name"];
                ++listed;
                // This must be an assertion: for an absent name, items[name] would insert a null
                // pointer, and the next line would read through it.
                ASSERT_TRUE(items.contains(name)) << name << " of " << list << " in variant " << v;
                EXPECT_FALSE((*items[name])["userprops"].contains("fixed_name")) << name;
                EXPECT_NE(name, "item_b_ballon");
            }
            // With the 4 fixable items and the 2 added here, a list must hold 6 entries to reach
            // 12.
            EXPECT_EQ(listed + fixable + 2, 12) << list;
        }
    }
}

TEST_F(HomeData, EverythingToTakeFixOrFillShowsOnEveryScreenShape) {
    std::vector<json> surfaces;
    for (const auto& l : layers())
        for (const auto& a : l["assets"])
            if (a["name"].get<std::string>().starts_with("pol")) surfaces.push_back(a);
    for (const Shape& s : kShapes) {
        for (int v = 1; v <= 3; ++v) {
            for (const json* a : draggables(v)) {
                const std::string name = (*a)["name"];
                const Box b = box_of(*a);
                EXPECT_TRUE(touchable(s, b)) << name << " at its start, variant " << v << ", " << s.name;
                EXPECT_GE(b.y0, s.T) << name << " " << s.name;
                EXPECT_LE(b.y1, kH - s.T) << name << " " << s.name;
                const char size = name[5];
                for (const auto& p : surfaces) {
                    // An item is tried just on surfaces that take its size: one of size b is
                    // skipped on "ms" but tried on "bl".
                    if (!takes(p["name"].get<std::string>().substr(4, 2), size)) continue;
                    const double x0 = p["x"], top = p["y"], w = p["width"];
                    const double h = b.y1 - b.y0, iw = b.x1 - b.x0;
                    // The two outermost resting centres, pulled in so that the item stays inside
                    // the room's visible ends. With a margin of 56 and an item 100 wide, a surface
                    // starting at 0 gives 56 + 50 = 106 on the left, and the right end stops at
                    // 2158 - 56 - 50 = 2052.
                    for (double x : {std::max(x0, s.X + iw / 2), std::min(x0 + w, kRoom - s.X - iw / 2)}) {
                        // At rest the item's bottom edge lies on the surface's y.
                        const Box rest{x - iw / 2, top - h, x + iw / 2, top};
                        EXPECT_TRUE(touchable(s, rest)) << name << " on " << p["name"] << " at " << x << ", " << s.name;
                    }
                }
            }
            for (const json* a : assets_of(v)) {
                const std::string name = (*a)["name"];
                // A place must show whole on one screen, a stricter rule than for items, where one
                // free point is enough.
                if (name.starts_with("static")) {
                    EXPECT_TRUE(wholly_shown(s, box_of(*a))) << name << " " << s.name;
                }
            }
        }
    }
}

}  // namespace
