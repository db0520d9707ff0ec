// The world map's data as authored under res/: the layout, its markers and walk areas, the map's
// sheets, the cut-scene sheets, the help titles (as built) and the hero's skin folders. The walking
// check follows the map's walking rule (area to area, each axis tested on its own) so that a layout whose
// areas touch but cannot be walked through is caught here and not by a player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/globdata.h"

namespace {

using nlohmann::json;

// The macro must expand to a string literal, because it is joined to "/res/" at compile time.
// Paths appended to this root or to the built one carry no leading "res/".
const std::string res_root = ZEF_TEST_SOURCE_DIR "/res/";
// The help tables and sheets are rendered at build time into the built folder.
const std::string built_root = ZEF_TEST_RES_DIR "/res/";

// These codes are pasted into file and frame names, so one more language calls for a help sheet,
// ten title tables and the frames "lang_", "choose_" and "music_" with its code.
const std::vector<std::string> langs = {"de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh"};

// The "res.main" requests of the map's sheet list, and the other modules of it that live beside the
// map's data (the common sheets come with the art).
const std::vector<std::string> map_sheet_modules = {
    "res.main.map_atlas",      "res.main.map_gray_atlas",  "res.main.map_green_atlas",
    "res.main.map_river_atlas", "res.main.map_wood_atlas", "res.main.flag_map_atlas",
    "res.main.logo_atlas1",    "res.main.logo_atlas2",     "res.main.logo_atlas3",
    "res.main.settings_atlas", "res.main.settings_atlas2", "res.main.map_pseudo_atlas",
    "res.main.plate_atlas",    "res.shop.shop_atlas",      "res.zef.zef_atlas"};

// Prefixes of asset names. None of them begins another, so an asset counts as one kind of marker
// at most.
const std::vector<std::string> marker_kinds = {"level_ready_", "level_off_", "level_star_", "level_flag_"};

// Gives nullopt both when the file cannot be opened and when its text does not parse, an empty
// file included. Callers cannot tell the two apart.
std::optional<json> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    try {
        return json::parse(text.str());
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// A file under res/ ("main/map_data.json"); a missing or broken one fails the test that asks.
json read_res(const std::string& path) {
    // A search that may only match at position 0 is a prefix test. Paths under "help/" therefore
    // come from the built folder and the rest from the source tree.
    auto value = read_file((path.rfind("help/", 0) == 0 ? built_root : res_root) + path);
    if (!value) {
        // The failure is recorded without stopping the test, and the caller goes on with a null
        // value. module_frames turns that into an empty list, but code that indexes the result has
        // to check its shape first.
        ADD_FAILURE() << "res/" << path << " is missing or not valid JSON";
        return json();
    }
    return *value;
}

// "res.main.map_atlas" -> "main/map_atlas.json"
std::string module_file(const std::string& module) {
    // Drops the leading "res.", so a module name must have at least four characters or substr
    // throws. The extension is added after the dots have become slashes, which keeps its own dot.
    std::string path = module.substr(4);
    std::replace(path.begin(), path.end(), '.', '/');
    return path + ".json";
}

// The frame names a sheet descriptor or an image list holds.
std::vector<std::string> module_frames(const json& module) {
    // contains() is false on anything but an object, so a null module left by a failed read gives
    // an empty list here. Should a module hold both tables, "images" wins because it is tested
    // last.
    std::vector<std::string> names;
    const json* table = nullptr;
    if (module.contains("frameIndex")) table = &module["frameIndex"];
    if (module.contains("images")) table = &module["images"];
    if (table != nullptr && table->is_object()) {
        for (const auto& item : table->items()) names.push_back(item.key());
    }
    return names;
}

// Merges the names of several modules into one set. A name found in two sheets appears once, so a
// lookup here tells that some sheet has the frame, not which one.
std::set<std::string> frames_of(const std::vector<std::string>& modules) {
    std::set<std::string> names;
    for (const auto& module : modules) {
        for (auto& name : module_frames(read_res(module_file(module)))) names.insert(name);
    }
    return names;
}

// The layout's frame rule: every character followed by "png" goes with it.
std::string frame_name(const std::string& asset) {
    // Works by skipping: for "stone1.png" the loop copies "stone1", sees "png" after the dot, adds
    // 3 to i and lets the loop's own increment pass the last letter. "stone1_png" gives the same
    // result. The match may come anywhere in the text, not just at its end.
    std::string name;
    for (std::size_t i = 0; i < asset.size(); ++i) {
        // On the last character i + 1 equals the size, which compare() accepts as an empty rest,
        // so the loop needs no extra bounds check.
        if (asset.compare(i + 1, 3, "png") == 0) {
            i += 3;
        } else {
            name += asset[i];
        }
    }
    return name;
}

// Matches by substring, so "z_mark" also rules out the layer "z_markers". A new layer whose name
// happens to contain one of these words drops out of the marker search and the frame checks.
bool is_drawn_layer(const std::string& name) {
    for (const char* text : {"walk", "rock", "ulit", "stars", "z_mark", "end_level"}) {
        if (name.find(text) != std::string::npos) return false;
    }
    return true;
}

// Looking for the prefix at position 0 alone avoids scanning the whole text. An empty prefix
// matches everything.
bool starts_with(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The layout is read on the first call and kept for the whole run, so references and pointers into
// it stay valid. A failed read is reported in the test that happens to call first; later tests
// just see an empty array.
const json& map_layers() {
    static const json layers = [] {
        json layout = read_res("main/map_data.json");
        if (!layout.is_object() || !layout.contains("mapnew_1_2b")) return json::array();
        return layout["mapnew_1_2b"];
    }();
    return layers;
}

// Returns the first layer of that name, as a pointer into the static layout, or null when there is
// none. Check for null unless the layer is known to exist.
const json* layer_named(const std::string& name) {
    for (const auto& layer : map_layers()) {
        if (layer.value("name", "") == name) return &layer;
    }
    return nullptr;
}

// An empty result covers three cases: no user properties, properties that are not an object, and
// no "level" among them. A level that is not a string makes get() throw, which is why the field
// test insists on string properties.
std::string level_of(const json& asset) {
    if (!asset.contains("userprops")) return "";
    const auto& props = asset["userprops"];
    return props.is_object() && props.contains("level") ? props["level"].get<std::string>() : "";
}

// x and y are copied from the layout unchanged and serve as the point the hero has to come near.
// asset is the picture's name, not the asset's own name.
struct Marker {
    std::string kind, level, layer, asset;
    double x = 0, y = 0;
};

// Scans the layout anew on each call and returns copies in layout order. An asset needs a level, a
// drawn layer and a known name prefix to count as a marker.
std::vector<Marker> markers() {
    std::vector<Marker> found;
    for (const auto& layer : map_layers()) {
        for (const auto& asset : layer["assets"]) {
            const std::string level = level_of(asset);
            if (level.empty() || !is_drawn_layer(layer["name"])) continue;
            const std::string name = asset["name"];
            for (const auto& kind : marker_kinds) {
                if (starts_with(name, kind)) {
                    found.push_back({kind, level, layer["name"], asset["asset"], asset["x"].get<double>(),
                                     asset["y"].get<double>()});
                }
            }
        }
    }
    return found;
}

// The point where the hero stands to start `level`: its open marker.
std::optional<Marker> stand_point(const std::string& level) {
    // Takes the first open marker of the level; that there is exactly one is checked by
    // EveryLevelHasOneMarkerOfEachKind.
    for (const auto& m : markers()) {
        if (m.kind == "level_ready_" && m.level == level) return m;
    }
    return std::nullopt;
}

// ---- walking ----

struct Area {
    // gate is the level that must be completed before the area exists, or empty for an area that
    // is there from the start.
    std::string name, gate;
    double min_x, min_y, max_x, max_y;
    double cx() const { return (min_x + max_x) / 2; }
    double cy() const { return (min_y + max_y) / 2; }
    // Edges belong to the area, so a hero standing exactly on min_x or max_y is still inside.
    bool holds(double x, double y) const { return x >= min_x && x <= max_x && y >= min_y && y <= max_y; }
    // Strict comparison: an area ending at x = 200 and one starting at x = 200 touch but do not
    // overlap, so no road joins them. An area with positive width and height overlaps itself,
    // which Hero::step relies on to have at least one candidate.
    bool overlaps(const Area& o) const {
        return o.min_x < max_x && o.max_x > min_x && o.min_y < max_y && o.max_y > min_y;
    }
};

// The walk areas that exist with the given levels completed, in layout order.
std::vector<Area> walk_areas(const std::set<std::string>& completed) {
    // Without a "walk" layer the result is empty. Hero and route both need at least one area, so
    // check before using them.
    std::vector<Area> areas;
    const json* walk = layer_named("walk");
    if (walk == nullptr) return areas;
    for (const auto& a : (*walk)["assets"]) {
        const std::string gate = level_of(a);
        // A gated area is left out entirely, so positions in the result depend on the completed
        // set. An index found in one list must not be used in a list built from another set.
        if (!gate.empty() && completed.count(gate) == 0) continue;
        // For a walk area x and y are the top left corner, unlike the tree pictures, whose x and y
        // are read as their centre in ForestAreasAloneCarryUserProperties.
        const double x = a["x"], y = a["y"], w = a["width"], h = a["height"];
        areas.push_back({a["name"], gate, x, y, x + w, y + h});
    }
    return areas;
}

double distance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

// The hero on the world map, stepping 7 units an axis a frame towards the centre of the area next to
// his own that lies nearest the finger.
class Hero {
public:
    // Keeps a reference to the areas instead of a copy, so the vector must outlive the hero and
    // must not be empty.
    Hero(const std::vector<Area>& areas, double x, double y) : areas_(areas), x_(x), y_(y) {}

    double x() const { return x_; }
    double y() const { return y_; }

    // Holds the finger on (tx, ty) until the hero stands still; false when he never does within
    // `frames`, or when he stands still only because a step he wants is refused on both axes.
    bool walk_to(double tx, double ty, int frames = 5000) {
        // A step that moves nothing ends the hold, either by arrival or by refusal, and stalled_
        // tells which. True means only that he came to rest; it does not say where, so callers
        // compare his position with the target themselves.
        for (int frame = 0; frame < frames; ++frame) {
            if (!step(tx, ty)) return !stalled_;
        }
        return false;
    }
    bool stalled() const { return stalled_; }
    // Leaves stalled_ as it was; the next step sets it afresh.
    void place(double x, double y) {
        x_ = x;
        y_ = y;
    }

    std::size_t current_area() const {
        // Area 0 is the starting candidate, whether or not it holds the hero. Another area
        // replaces it when it holds him and its centre is nearer than the best so far; on equal
        // distance the earlier one stays. If no area holds him, the answer is 0.
        std::size_t current = 0;
        double best = distance(x_, y_, areas_[0].cx(), areas_[0].cy());
        for (std::size_t i = 0; i < areas_.size(); ++i) {
            const double d = distance(x_, y_, areas_[i].cx(), areas_[i].cy());
            if (areas_[i].holds(x_, y_) && d < best) {
                current = i;
                best = d;
            }
        }
        return current;
    }

private:
    // Advances one frame: find the hero's area, gather the areas overlapping it, choose the one
    // whose centre is nearest the finger, then step towards that centre. The finger steers the
    // choice of area only; he never heads for the finger's own point.
    bool step(double tx, double ty) {
        const Area& current = areas_[current_area()];
        std::vector<const Area*> near;
        for (const auto& a : areas_) {
            if (a.overlaps(current)) near.push_back(&a);
        }
        // The current area is itself in the list, so he may choose to stay. On equal distance the
        // first in layout order is kept.
        const Area* goal = near.front();
        for (const Area* a : near) {
            if (distance(tx, ty, a->cx(), a->cy()) < distance(tx, ty, goal->cx(), goal->cy())) goal = a;
        }
        // An axis moves only while the centre is at least 7 away, which prevents overshooting and
        // swinging back and forth. With the centre at 650 and the hero at 640 he goes to 647, then
        // stops because just 3 remain. He therefore rests less than 7 from the centre on an axis
        // that is not refused.
        double nx = x_, ny = y_;
        if (goal->cx() - x_ >= 7) nx = x_ + 7;
        if (x_ - goal->cx() >= 7) nx = x_ - 7;
        if (goal->cy() - y_ >= 7) ny = y_ + 7;
        if (y_ - goal->cy() >= 7) ny = y_ - 7;
        bool x_ok = false, y_ok = false;
        // Both tests use the position before the step: x with the old y, and y with the old x. One
        // axis may be refused while the other goes on, so he slides along an edge. The corner (nx,
        // ny) itself is not tested.
        for (const Area* a : near) {
            x_ok = x_ok || a->holds(nx, y_);
            y_ok = y_ok || a->holds(x_, ny);
        }
        const double ox = x_, oy = y_;
        // The hero must also stay strictly within 100 to 2000 across and 100 to 1350 down, even
        // where a walk area reaches further.
        if (x_ok && nx > 100 && nx < 2000) x_ = nx;
        if (y_ok && ny > 100 && ny < 1350) y_ = ny;
        const bool moved = x_ != ox || y_ != oy;
        // Tells a refusal from an arrival. If nx and ny equal the old position he wanted no step
        // and has arrived; if he wanted one and neither axis changed, he is stalled. A move on a
        // single axis is enough not to count as stalled.
        stalled_ = !moved && (nx != ox || ny != oy);
        return moved;
    }

    const std::vector<Area>& areas_;
    double x_, y_;
    bool stalled_ = false;
};

// Areas from `from` to the first area holding (x, y), through strictly overlapping areas; empty when
// none can be reached.
std::vector<std::size_t> route(const std::vector<Area>& areas, std::size_t from, double x, double y) {
    // A breadth-first search, so the path found crosses the fewest areas. previous holds the index
    // each area was reached from, and -1 marks the start, which ends the walk back.
    std::vector<int> previous(areas.size(), -1);
    std::vector<bool> seen(areas.size(), false);
    std::queue<std::size_t> open;
    open.push(from);
    seen[from] = true;
    while (!open.empty()) {
        const std::size_t i = open.front();
        open.pop();
        // Tested when an area is taken from the queue, the start included. If the start already
        // holds the point, the path has that one entry.
        if (areas[i].holds(x, y)) {
            std::vector<std::size_t> path;
            for (int at = static_cast<int>(i); at != -1; at = previous[at]) path.insert(path.begin(), at);
            return path;
        }
        for (std::size_t j = 0; j < areas.size(); ++j) {
            if (!seen[j] && areas[i].overlaps(areas[j])) {
                // Marked when queued rather than when visited, so an area enters the queue once
                // and its previous entry is not overwritten by a longer way.
                seen[j] = true;
                previous[j] = static_cast<int>(i);
                open.push(j);
            }
        }
    }
    return {};
}

// Copied once into a static, so references into the list stay valid for the whole run.
const json& levels() {
    static const json list = zef::default_settings("en")["levels"];
    return list;
}

// An empty string stands both for a level without a need and for a name that is not in the list,
// such as "soon".
std::string need_of(const std::string& level) {
    for (const auto& entry : levels()) {
        if (entry["name"] == level) return entry.value("need", "");
    }
    return "";
}

// The levels whose completion opens `level`: its need, the need's need and so on. The coming-soon
// marker opens with the last level of the chain.
std::set<std::string> opening_levels(const std::string& level) {
    std::set<std::string> completed;
    // Follows the chain until a level has no need. If c needs b and b needs a, then c gives {a,
    // b}, without c itself, while "soon" gives "kran01" and all that comes before it. The loop
    // ends only if the needs form no circle.
    for (std::string need = level == "soon" ? "kran01" : need_of(level); !need.empty(); need = need_of(need)) {
        completed.insert(need);
    }
    return completed;
}

std::vector<std::string> marked_levels() {
    std::vector<std::string> ids;
    for (const auto& entry : levels()) ids.push_back(entry["name"]);
    // Must stay last, because all_levels() removes the final entry to get the real levels.
    ids.push_back("soon");
    return ids;
}

// Where the hero begins in the reachability test. DefaultStartLiesInAWalkAreaThatIsAlwaysThere
// makes sure that an ungated area holds this point.
constexpr double start_x = 625, start_y = 1156;

// The forest's levels: their roads open as the level before them is completed.
const std::set<std::string> forest_levels = {"lab02", "lab05", "lab06"};

// ---- the layout ----

TEST(MapLayout, EveryLayerAndAssetHasTheExportedFields) {
    ASSERT_TRUE(map_layers().is_array());
    // Catches a layout that failed to load: map_layers() then returns an empty array, and the loop
    // below would pass without checking anything.
    ASSERT_FALSE(map_layers().empty());
    const std::vector<std::string> numbers = {"width", "height", "x", "y", "xScale", "yScale",
                                              "alpha", "anchorX", "anchorY", "rotation"};
    for (const auto& layer : map_layers()) {
        ASSERT_TRUE(layer.is_object());
        ASSERT_TRUE(layer.contains("name") && layer["name"].is_string());
        const std::string name = layer["name"];
        ASSERT_TRUE(layer.contains("assets") && layer["assets"].is_array()) << name;
        ASSERT_TRUE(layer.contains("userprops") && layer["userprops"].is_object()) << name;
        for (const auto& asset : layer["assets"]) {
            // Adds the layer and asset names to the failures reported inside this pass of the
            // loop, so the messages below need give no more than the field.
            SCOPED_TRACE(name + " / " + asset.value("name", "?"));
            ASSERT_TRUE(asset.contains("asset") && asset["asset"].is_string());
            ASSERT_TRUE(asset.contains("name") && asset["name"].is_string());
            for (const auto& field : numbers) EXPECT_TRUE(asset.contains(field) && asset[field].is_number()) << field;
            for (const char* field : {"xFlip", "yFlip"}) {
                EXPECT_TRUE(asset.contains(field) && (asset[field] == 1 || asset[field] == -1)) << field;
            }
            for (const char* field : {"xPoints", "yPoints"}) EXPECT_TRUE(asset.contains(field) && asset[field].is_array());
            // Walk areas outside the forest carry no user properties at all (see ForestAreasAlone).
            if (name != "walk") {
                ASSERT_TRUE(asset.contains("userprops"));
            }
            if (!asset.contains("userprops")) continue;
            ASSERT_TRUE(asset["userprops"].is_object());
            // level_of() reads its property as a string and would throw on a number, so other
            // types are reported here by key.
            for (const auto& prop : asset["userprops"].items()) EXPECT_TRUE(prop.value().is_string()) << prop.key();
            const std::string picture = asset["asset"];
            if (!picture.empty()) {
                // More than four characters means that something is left once the four-character
                // ending is taken off: "a.png" becomes "a", while ".png" alone would become an
                // empty frame name.
                EXPECT_TRUE(picture.size() > 4 && (picture.ends_with(".png") || picture.ends_with("_png"))) << picture;
            }
        }
    }
}

TEST(MapLayout, HasTheLayersTheMapReads) {
    std::map<std::string, int> count;
    // Indexing the map creates missing names with 0, so an absent layer fails below as 0 and a
    // doubled one as 2. The count matters because layer_named() returns just the first match.
    for (const auto& layer : map_layers()) ++count[layer["name"].get<std::string>()];
    for (const char* name : {"walk", "z_markers", "forest_trees", "rom1plan"}) EXPECT_EQ(count[name], 1) << name;
    EXPECT_TRUE(is_drawn_layer("forest_trees"));
    EXPECT_TRUE(is_drawn_layer("rom1plan"));

    // Fading layers and depth markers name drawn layers.
    for (const auto& a : (*layer_named("walk"))["assets"]) {
        // Walk areas are plain rectangles and carry no picture.
        EXPECT_EQ(a["asset"], "") << a["name"];
        if (a.contains("userprops") && a["userprops"].contains("fade_out")) {
            const std::string fade = a["userprops"]["fade_out"];
            EXPECT_TRUE(layer_named(fade) != nullptr && is_drawn_layer(fade)) << a["name"] << ": " << fade;
        }
    }
    const auto& depth = (*layer_named("z_markers"))["assets"];
    ASSERT_FALSE(depth.empty());
    for (const auto& a : depth) {
        // A depth marker refers to its layer by having exactly the same name.
        const std::string name = a["name"];
        EXPECT_TRUE(layer_named(name) != nullptr && is_drawn_layer(name)) << name;
    }
}

TEST(MapLayout, EveryLevelHasOneMarkerOfEachKind) {
    const auto all = markers();
    const auto ids = marked_levels();
    for (const auto& m : all) {
        // First direction: a marker may not name an unknown level. The loop over ids below checks
        // the other direction, that each level has its markers.
        EXPECT_NE(std::find(ids.begin(), ids.end(), m.level), ids.end()) << m.kind << m.level << " names no level";
        EXPECT_FALSE(m.asset.empty()) << m.kind << m.level << " has no picture, so it is never a marker";
    }
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        for (const auto& kind : marker_kinds) {
            const auto n = std::count_if(all.begin(), all.end(),
                                         [&](const Marker& m) { return m.kind == kind && m.level == id; });
            // The coming-soon star never shows, so the layout need not hold one.
            if (id == "soon" && kind == "level_star_") {
                EXPECT_LE(n, 1);
            } else {
                EXPECT_EQ(n, 1) << kind;
            }
        }
        const auto ready = stand_point(id);
        const auto off = std::find_if(all.begin(), all.end(),
                                      [&](const Marker& m) { return m.kind == "level_off_" && m.level == id; });
        // Stops before the two lookups are dereferenced. The open and the closed marker must share
        // one point exactly, so the coordinates are compared without a tolerance.
        ASSERT_TRUE(ready && off != all.end());
        EXPECT_EQ(ready->x, off->x);
        EXPECT_EQ(ready->y, off->y);
    }
}

TEST(MapLayout, DefaultStartLiesInAWalkAreaThatIsAlwaysThere) {
    // With nothing completed, just the ungated areas are returned.
    const auto areas = walk_areas({});
    ASSERT_FALSE(areas.empty());
    EXPECT_TRUE(std::any_of(areas.begin(), areas.end(), [](const Area& a) { return a.holds(start_x, start_y); }));
    for (const auto& a : areas) {
        EXPECT_TRUE(a.min_x < a.max_x && a.min_y < a.max_y) << a.name;
        // Keeps the centres more than one step of 7 inside the limits used in Hero::step: 100 + 7
        // = 107, 2000 - 7 = 1993 and 1350 - 7 = 1343. A centre outside those limits could not be
        // walked to.
        EXPECT_TRUE(a.cx() > 107 && a.cx() < 1993 && a.cy() > 107 && a.cy() < 1343) << a.name;
    }
}

// With exactly the levels completed that open a level, the hero can walk from the start to its
// marker; in the forest, without the last of them no road leads there.
TEST(MapLayout, EveryMarkerIsReachableOnceItsLevelOpens) {
    for (const auto& id : marked_levels()) {
        SCOPED_TRACE(id);
        const auto target = stand_point(id);
        ASSERT_TRUE(target);
        const auto completed = opening_levels(id);
        const auto areas = walk_areas(completed);
        Hero hero(areas, start_x, start_y);
        // The route proves only that overlapping areas connect the two points. The walk below then
        // has to show that the hero's stepping rule can really follow them.
        const auto path = route(areas, hero.current_area(), target->x, target->y);
        ASSERT_FALSE(path.empty()) << "no overlapping walk areas lead to " << target->x << ", " << target->y;

        // Starts at 1 because path[0] is the area he already stands in. The same hero goes on from
        // centre to centre, so a later leg begins where the last one ended.
        for (std::size_t i = 1; i < path.size(); ++i) {
            const Area& next = areas[path[i]];
            ASSERT_TRUE(hero.walk_to(next.cx(), next.cy())) << next.name;
            // Coming to rest is not enough, since he may have preferred another area near the
            // finger. Steps stop once less than 7 is left, hence the tolerance of 7.
            EXPECT_LE(std::abs(hero.x() - next.cx()), 7) << "stuck before " << next.name << " at " << hero.x();
            EXPECT_LE(std::abs(hero.y() - next.cy()), 7) << "stuck before " << next.name << " at " << hero.y();
        }
        // He stops near the centre of the area closest to the marker, not on the marker, so up to
        // 50 units on each axis count as having arrived.
        ASSERT_TRUE(hero.walk_to(target->x, target->y));
        EXPECT_LE(std::abs(hero.x() - target->x), 50) << "the hero stands at " << hero.x() << ", " << hero.y();
        EXPECT_LE(std::abs(hero.y() - target->y), 50) << "the hero stands at " << hero.x() << ", " << hero.y();

        // Outside the forest every road is always there; the forest's roads open level by level.
        if (!forest_levels.count(id)) continue;
        auto closed = completed;
        // Takes away just the level directly before this one; the earlier ones stay completed, so
        // the missing road must be the one gated by that last level.
        closed.erase(need_of(id));
        const auto fewer = walk_areas(closed);
        // A new hero is needed because areas are numbered differently in the shorter list.
        Hero waiting(fewer, start_x, start_y);
        EXPECT_TRUE(route(fewer, waiting.current_area(), target->x, target->y).empty())
            << "reachable before " << need_of(id) << " is completed";
    }
}

std::set<std::string> all_levels() {
    auto ids = marked_levels();
    ids.pop_back();  // "soon" is no level
    return {ids.begin(), ids.end()};
}

// With the whole chain completed, a child holding the finger over any open marker brings the hero
// there from any other: straight away, or after a first hold over a bend of the road.
TEST(MapLayout, EveryMarkerLeadsToEveryOtherDirectlyOrByOneBend) {
    const auto areas = walk_areas(all_levels());
    const int bound = 900;  // 30 s of holding for each hold
    // Needed besides walk_to(), which is also true when he comes to rest somewhere else.
    auto arrives = [](const Hero& h, const Marker& m) {
        return std::abs(h.x() - m.x) <= 50 && std::abs(h.y() - m.y) <= 50;
    };
    for (const auto& from_id : marked_levels()) {
        const auto from = stand_point(from_id);
        ASSERT_TRUE(from);
        for (const auto& to_id : marked_levels()) {
            if (to_id == from_id) continue;
            const auto to = stand_point(to_id);
            Hero hero(areas, from->x, from->y);
            // The direct hold is tried first; bends are searched only for pairs where it fails.
            if (hero.walk_to(to->x, to->y, bound) && arrives(hero, *to)) continue;
            bool by_bend = false;
            for (const auto& bend : areas) {
                // Returns him to the first marker, so that one failed bend does not affect the
                // next try.
                hero.place(from->x, from->y);
                if (!hero.walk_to(bend.cx(), bend.cy(), bound)) continue;
                // The second hold starts where the first one left him, which may be up to a step
                // away from the bend's centre or in another area altogether.
                if (hero.walk_to(to->x, to->y, bound) && arrives(hero, *to)) {
                    by_bend = true;
                    break;
                }
            }
            EXPECT_TRUE(by_bend) << from_id << " -> " << to_id << ": the hero stops at " << hero.x() << ", " << hero.y();
        }
    }
}

// Wherever the hero stands in a walk area and wherever the finger is held, he never ends up running
// on the spot because every step he wants is refused.
TEST(MapLayout, NoHoldLeavesTheHeroStuckBetweenAreas) {
    const auto areas = walk_areas(all_levels());
    // The fingers to try: all the open markers and the centres of all the areas.
    std::vector<std::pair<double, double>> targets;
    for (const auto& id : marked_levels()) targets.emplace_back(stand_point(id)->x, stand_point(id)->y);
    for (const auto& a : areas) targets.emplace_back(a.cx(), a.cy());
    for (const auto& area : areas) {
        // Samples a grid of 40 units from the top left corner. An area 100 wide is tried at
        // offsets 0, 40 and 80; the far edge is reached only when the size is a multiple of 40.
        for (double x = area.min_x; x <= area.max_x; x += 40) {
            for (double y = area.min_y; y <= area.max_y; y += 40) {
                for (const auto& [tx, ty] : targets) {
                    Hero hero(areas, x, y);
                    // The result is ignored on purpose: stopping elsewhere or running out of
                    // frames is allowed here, and stalling alone counts as a failure.
                    hero.walk_to(tx, ty, 1500);
                    // Stops at the first stuck hero, since one bad gap between areas could
                    // otherwise repeat the message for a great many starts and targets.
                    ASSERT_FALSE(hero.stalled()) << "from " << x << ", " << y << " (" << area.name << ") towards " << tx
                                                 << ", " << ty << ": stuck at " << hero.x() << ", " << hero.y();
                }
            }
        }
    }
}

// Only the forest's own walk areas carry user properties: the map fades the forest in every area
// that has them while the forest's first level is open and not yet done.
TEST(MapLayout, ForestAreasAloneCarryUserProperties) {
    const auto& trees = (*layer_named("forest_trees"))["assets"];
    // Starts as an inside-out box, so the first tree sets all four sides.
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const auto& t : trees) {
        const double x = t["x"], y = t["y"], w = t["width"], h = t["height"];
        // Trees are placed by their centre, so half the size goes to each side: x = 300 and width
        // 80 cover 260 to 340. The layout's scale fields are not applied.
        left = std::min(left, x - w / 2), right = std::max(right, x + w / 2);
        top = std::min(top, y - h / 2), bottom = std::max(bottom, y + h / 2);
    }
    for (const auto& a : (*layer_named("walk"))["assets"]) {
        // Walk areas are placed by their corner, so half the size is added to reach the centre.
        const double cx = a["x"].get<double>() + a["width"].get<double>() / 2;
        const double cy = a["y"].get<double>() + a["height"].get<double>() / 2;
        const bool in_forest = cx >= left && cx <= right && cy >= top && cy <= bottom;
        // The check runs one way: an area with properties must lie in the forest, but a forest
        // area without them is accepted.
        if (!a.contains("userprops")) continue;
        EXPECT_TRUE(in_forest) << a["name"] << " lies outside the forest and carries user properties";
        // An area with no "fade_out" passes through the default value; one that names a different
        // layer fails.
        EXPECT_EQ(a["userprops"].value("fade_out", std::string("forest_trees")), "forest_trees") << a["name"];
    }
    for (const auto& id : forest_levels) {
        const auto m = stand_point(id);
        EXPECT_TRUE(m->x >= left && m->x <= right && m->y >= top && m->y <= bottom) << id;
    }
}

// ---- sheets ----

TEST(MapSheets, EveryFrameTheLayoutNamesIsInTheMapSheets) {
    const auto frames = frames_of(map_sheet_modules);
    for (const auto& layer : map_layers()) {
        if (!is_drawn_layer(layer["name"])) continue;
        for (const auto& asset : layer["assets"]) {
            const std::string picture = asset["asset"];
            if (picture.empty()) continue;
            // The layout writes picture names with their ending and the sheets do not, so the name
            // is converted before the lookup.
            EXPECT_EQ(frames.count(frame_name(picture)), 1u) << layer["name"] << ": " << picture;
        }
    }
}

TEST(MapSheets, FramesTheMapAsksForByNameAreInItsOwnSheets) {
    std::vector<std::string> wanted = {
        "main_sky_1", "main_sky_2", "main_play", "main_sett", "main_qe", "settings_logo_en", "button_lang",
        "button_fx_on", "button_fx_off", "button_music_on", "button_music_off", "fx_ru", "fx_fx",
        "title_plate", "plate_star", "slash", "zef_play", "flag", "map_butt_1", "map_butt_2"};
    // Adds three names for each of the ten languages, such as "lang_de", "choose_de" and
    // "music_de".
    for (const auto& code : langs) {
        for (const char* prefix : {"lang_", "choose_", "music_"}) wanted.push_back(prefix + code);
    }
    for (int n = 1; n <= 10; ++n) wanted.push_back("title_p_" + std::to_string(n));
    const auto frames = frames_of(map_sheet_modules);
    for (const auto& name : wanted) EXPECT_EQ(frames.count(name), 1u) << name;
}

// Sizes the art fixes for four of the map's sheets.
TEST(MapSheets, FixedSheetsHaveTheirSizes) {
    // width and height describe the whole sheet; frames maps a frame's name to its own width and
    // height.
    struct Fixed {
        std::string module;
        int width, height;
        std::map<std::string, std::pair<int, int>> frames;
    };
    const std::vector<Fixed> table = {
        {"res.main.logo_atlas2", 42, 126, {{"main_eye_rad", {30, 30}}, {"main_leaf", {38, 90}}}},
        {"res.main.map_gray_atlas", 240, 201,
         {{"map_road_4", {89, 90}}, {"stone1", {77, 47}}, {"stone2", {145, 132}}, {"stone3", {35, 16}},
          {"stone4", {119, 63}}, {"stone_d_1", {32, 19}}, {"stone_d_2", {31, 15}}, {"stone_d_3", {40, 25}},
          {"stone_d_4", {37, 17}}, {"stone_d_5", {33, 14}}, {"stone_d_6", {39, 24}}, {"stone_d_7", {20, 14}}}},
        {"res.main.map_river_atlas", 977, 788,
         {{"river1", {319, 570}}, {"river2", {564, 219}}, {"river2b", {652, 308}}, {"river3", {710, 212}}}},
        {"res.main.map_wood_atlas", 846, 310,
         {{"prich", {270, 174}}, {"wood_back", {424, 130}}, {"wood_down", {401, 85}}, {"wood_up", {416, 182}}}},
    };
    for (const auto& fixed : table) {
        SCOPED_TRACE(fixed.module);
        const json module = read_res(module_file(fixed.module));
        ASSERT_TRUE(module.contains("sheet"));
        EXPECT_EQ(module["sheet"]["sheetContentWidth"], fixed.width);
        EXPECT_EQ(module["sheet"]["sheetContentHeight"], fixed.height);
        // Equal counts together with the lookups below mean that the sheet holds exactly the
        // listed frames and no others.
        EXPECT_EQ(module["frameIndex"].size(), fixed.frames.size());
        for (const auto& [name, size] : fixed.frames) {
            ASSERT_TRUE(module["frameIndex"].contains(name)) << name;
            // frameIndex counts from 1 and the JSON array from 0, so index 3 is found at position
            // 2.
            const auto& frame = module["sheet"]["frames"][module["frameIndex"][name].get<int>() - 1];
            EXPECT_EQ(frame["width"], size.first) << name;
            EXPECT_EQ(frame["height"], size.second) << name;
        }
    }
}

// Every sheet module and image list authored with the map's data.
std::vector<std::string> authored_modules() {
    std::vector<std::string> files;
    for (const auto& module : map_sheet_modules) files.push_back(module_file(module));
    for (int n = 1; n <= 10; ++n) {
        // Numbers below 10 get a leading zero: 3 gives "kadr/kadr_03_atlas.json" and 10 gives
        // "kadr/kadr_10_atlas.json".
        files.push_back((n < 10 ? "kadr/kadr_0" : "kadr/kadr_") + std::to_string(n) + "_atlas.json");
    }
    for (const auto& lang : langs) files.push_back("help/help_" + lang + "_atlas.json");
    const json defaults = zef::default_settings("en");
    for (const auto& skin : defaults["shop_skins"]) {
        // The first four characters of the skin's path are cut off because read_res() puts the
        // root in front itself.
        files.push_back(skin["path"].get<std::string>().substr(4) + "/skin.json");
    }
    return files;
}

// Fatal assertions leave just this helper, so the calling test carries on with its next file. They
// also require the function to return void.
void expect_well_formed_sheet(const json& module) {
    const auto& sheet = module["sheet"];
    ASSERT_TRUE(sheet.is_object() && sheet["frames"].is_array() && module["frameIndex"].is_object());
    const int width = sheet["sheetContentWidth"], height = sheet["sheetContentHeight"];
    const auto& frames = sheet["frames"];
    std::set<int> positions;
    // The set shows whether the numbering has gaps: as many distinct positions as frames, the
    // smallest 1 and the largest the frame count, leave room for nothing but 1 to n. For three
    // frames, {1, 2, 4} fails on its largest value.
    for (const auto& item : module["frameIndex"].items()) positions.insert(item.value().get<int>());
    EXPECT_EQ(positions.size(), frames.size()) << "every frame has one name";
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(*positions.begin(), 1);
    EXPECT_EQ(*positions.rbegin(), static_cast<int>(frames.size()));
    struct Rect {
        int x, y, w, h;
        // Counted from 1 like frameIndex, and stored because sorting changes the order.
        std::size_t number;
    };
    std::vector<Rect> rects;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        const int x = f["x"], y = f["y"], w = f["width"], h = f["height"];
        EXPECT_TRUE(w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= width && y + h <= height) << "frame " << i + 1;
        rects.push_back({x, y, w, h, i + 1});
    }
    // A sweep from left to right: each frame is compared with the frames still open at its left edge.
    std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
    std::vector<const Rect*> open;
    for (const auto& r : rects) {
        // Drops frames that end at or before this one's left edge; touching is allowed, so a frame
        // from 0 to 30 does not clash with one starting at 30. Because of the sort, later frames
        // start no further left, so a dropped frame cannot overlap them either.
        std::erase_if(open, [&](const Rect* o) { return o->x + o->w <= r.x; });
        for (const Rect* o : open) {
            // Frames still open already share some width with this one, so being apart vertically
            // is the one way left not to overlap. Touching edges are accepted here too.
            const bool apart = r.y >= o->y + o->h || o->y >= r.y + r.h;
            EXPECT_TRUE(apart) << "frames " << o->number << " and " << r.number << " overlap";
        }
        // The pointers stay valid because rects is neither resized nor reordered after the sort.
        open.push_back(&r);
    }
}

TEST(DataSheets, ModulesAreWellFormedSheetsOrImageLists) {
    for (const auto& file : authored_modules()) {
        SCOPED_TRACE(file);
        const json module = read_res(file);
        if (module.contains("images")) {
            ASSERT_TRUE(module["images"].is_object());
            for (const auto& item : module["images"].items()) {
                const auto& e = item.value();
                // An image list entry is [path, number, number], with both numbers above zero.
                ASSERT_TRUE(e.is_array() && e.size() == 3 && e[0].is_string()) << item.key();
                const std::string path = e[0];
                EXPECT_TRUE(starts_with(path, "res/") && (path.ends_with(".png") || path.ends_with(".jpg"))) << path;
                EXPECT_TRUE(e[1].is_number() && e[1] > 0 && e[2].is_number() && e[2] > 0) << item.key();
            }
        } else {
            ASSERT_TRUE(module.contains("sheet"));
            expect_well_formed_sheet(module);
        }
    }
}

// The layout's frame rule removes "png" and the character before it wherever they occur, so a
// frame called "a_png_b" would be looked up as "a_b" and not found.
TEST(DataSheets, NoFrameNameHoldsPng) {
    std::vector<std::string> files = authored_modules();
    for (int n = 1; n <= 10; ++n) {
        for (const auto& lang : langs) files.push_back("help/title_" + std::to_string(n) + "_" + lang + ".json");
    }
    for (const auto& file : files) {
        const json module = read_res(file);
        std::vector<std::string> names = module_frames(module);
        // Title tables have their frame names as top-level keys, not under "frameIndex" or
        // "images", so they are collected separately.
        if (starts_with(file, "help/title_") && module.is_object()) {
            for (const auto& item : module.items()) names.push_back(item.key());
        }
        for (const auto& name : names) EXPECT_EQ(name.find("png"), std::string::npos) << file << ": " << name;
    }
}

TEST(DataSheets, EachCutSceneSheetHoldsItsFrames) {
    // Lists the frames a sheet must have at least; extra ones are accepted. An empty list asks
    // only that the sheet is not empty. Names are matched exactly, including the spaces in "10_zef
    // copy".
    const std::map<std::string, std::vector<std::string>> table = {
        {"01", {"01_bag", "01_buble", "01_lamp", "01_star", "01_zef", "01_window"}},
        {"02", {"02_ant_1", "02_ant_2", "02_ant_3", "02_ants", "02_berry", "02_plakat", "02_zef"}},
        {"03", {"03_ant", "03_mark", "03_que", "03_zef", "03_zef_ant"}},
        {"04", {"04_forest", "04_gr_1", "04_gr_2", "04_gr_3", "04_star", "04_zef"}},
        {"05", {"05_b1", "05_b1_b", "05_b2", "05_b2_b", "05_cloud_1", "05_cloud_2", "05_egg1", "05_egg2", "05_star"}},
        {"06", {"06_eye", "06_main", "06_mouth", "06_zef", "06_turtle", "06_wave_1", "06_wave_2"}},
        {"07", {"07_br", "07_kust_1", "07_kust_2", "07_leaf_1", "07_leaf_2", "07_leaf_3", "07_leaf_4", "07_line",
                "07_squerr", "07_zef", "07_zef_run", "07_tree"}},
        {"08", {}},
        {"09", {}},
        {"10", {"10_crab", "10_fone", "10_kran", "10_que", "10_zeef_mouth copy", "10_zef copy"}},
    };
    for (const auto& [nn, wanted] : table) {
        const auto names = module_frames(read_res("kadr/kadr_" + nn + "_atlas.json"));
        EXPECT_FALSE(names.empty()) << nn;
        for (const auto& name : wanted) {
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << nn << ": " << name;
        }
    }
}

// The help sheet comes last in the map's sheet list, so a piece named like a map frame would show
// the map frame.
TEST(HelpTitles, EveryTitleNamesFramesOfItsLanguageSheet) {
    // Built once before the loops, as it reads all the map's sheet files.
    const auto map_frames = frames_of(map_sheet_modules);
    for (const auto& lang : langs) {
        const auto names = module_frames(read_res("help/help_" + lang + "_atlas.json"));
        const std::set<std::string> sheet(names.begin(), names.end());
        for (int n = 1; n <= 10; ++n) {
            const std::string file = "help/title_" + std::to_string(n) + "_" + lang + ".json";
            SCOPED_TRACE(file);
            const json table = read_res(file);
            ASSERT_TRUE(table.is_object());
            EXPECT_FALSE(table.empty());
            for (const auto& piece : table.items()) {
                // Both lookups are needed: the piece must exist in its own language's sheet and
                // must be absent from the map's sheets.
                EXPECT_EQ(sheet.count(piece.key()), 1u) << piece.key();
                EXPECT_EQ(map_frames.count(piece.key()), 0u) << piece.key() << " is shadowed by a map frame";
                const auto& at = piece.value();
                // Positions must be whole numbers; 12.5 would fail.
                EXPECT_TRUE(at.is_object() && at["x"].is_number_integer() && at["y"].is_number_integer()) << piece.key();
            }
        }
    }
}

// Each costume replaces pictures of the hero's base sheet, and has the offsets of its three uses.
TEST(HeroSkins, EverySkinFolderHasItsSheetAndOffsets) {
    const auto base = frames_of({"res.zef.zef_atlas"});
    const json defaults = zef::default_settings("en");
    for (const auto& skin : defaults["shop_skins"]) {
        const std::string folder = skin["path"].get<std::string>().substr(4);
        SCOPED_TRACE(folder);
        // The suffixes give "offsets.json", "offsets_home.json" and "offsets_maneken.json".
        for (const char* suffix : {"", "_home", "_maneken"}) {
            EXPECT_TRUE(read_res(folder + "/offsets" + suffix + ".json").is_object()) << suffix;
        }
        // A skin may replace just some of the hero's pictures. What fails is a name the base sheet
        // does not know.
        for (const auto& name : module_frames(read_res(folder + "/skin.json"))) {
            EXPECT_EQ(base.count(name), 1u) << name << " replaces no picture of the hero";
        }
    }
}

}  // namespace
