// The harbour's build: the layout's layers, markers and platforms, the quests and the first boxes.
#include <cmath>
#include <set>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/data/json.h"
#include "engine/display/shapes.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "levels/crane/crane_level.h"

namespace zef {

using nlohmann::json;

namespace {

using engine::number_or;
using engine::text_or_empty;

// A number, or a text holding one.
std::optional<int> whole_number(const json* v) {
    if (!v) return std::nullopt;
    if (v->is_number()) return static_cast<int>(v->get<double>());
    if (v->is_string()) {
        try {
            // stoi reads the leading digits, so "3a" gives 3; text without a number, or with one
            // too big for int, throws and comes back as no value.
            return std::stoi(v->get<std::string>());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Gives back an empty object when the field is missing or not an object, so callers look up keys
// without a null check. The result refers into the record, which must outlive it.
const json& userprops(const json& record) {
    static const json empty = json::object();
    const json* v = engine::field(record, "userprops");
    return v && v->is_object() ? *v : empty;
}

// The first three names must match in full and yashik only at the start: yashik_2 is skipped,
// while kran is built, and make_crane looks that layer up later.
bool skipped_layer(const std::string& name) {
    return name == "kran_" || name == "knopki" || name == "knopki_off" || name.starts_with("yashik");
}

// A flip of -1 turns the sign of the scale, so scale 0.5 with flip -1 gives -0.5, a mirrored
// picture at half size.
void place_picture(engine::DisplayObject& picture, const json& asset) {
    picture.setAnchor(0.5, 0.5);
    picture.xScale = number_or(asset, "xScale", 1) * number_or(asset, "xFlip", 1);
    picture.yScale = number_or(asset, "yScale", 1) * number_or(asset, "yFlip", 1);
    picture.rotation = number_or(asset, "rotation", 0);
    picture.setAlpha(number_or(asset, "alpha", 1));
}

}  // namespace

// A name here is also part of picture names: make_box draws banana and e_banana, setup_quests
// draws d_banana, so a new entry needs those frames. setup_quests gives each quest its own type
// and needs at least as many types as quests.
const std::vector<std::string>& crane_level::item_types() {
    static const std::vector<std::string> types = {"banana", "carrot", "grib", "grush",  "klub",
                                                   "konfet", "ogur",   "orange", "orex", "sliv"};
    return types;
}

engine::DisplayObjectPtr crane_level::draw_centred(const std::string& frame, double x, double y,
                                                   engine::Group& group) {
    auto picture = gb().ih->findInSheets(frame, sheets_, x, y, &group);
    if (picture) picture->setAnchor(0.5, 0.5);
    return picture;
}

// Fills table_ in two passes: first the layers with their assets, then a check of the platforms,
// which must wait because the markers of one platform may lie in several layers. The caller gets a
// copy that shares its markers and groups with table_.
crane_table crane_level::createLevel(engine::Group& level_group, const sheet_list& sheets, const json& layers,
                                     const json& /*options*/) {
    auto& display = gb().runtime->display();
    crane_table table;
    table_ = {};
    sheets_ = sheets;
    if (!layers.is_array()) return table;
    for (const json& layer : layers) {
        if (!layer.is_object()) continue;
        const std::string name = text_or_empty(layer, "name");
        if (skipped_layer(name)) continue;
        crane_layer built;
        built.group = display.newGroup(&level_group);
        built.group->name = name;
        const json& props = userprops(layer);
        built.ltype = text_or_empty(props, "type");
        built.loop = built.ltype == "move";
        built.lspeed = number_or(props, "speed", 0);
        table_.layers[name] = built;
        table_.z_order.push_back(name);
        const json* assets = engine::field(layer, "assets");
        if (!assets || !assets->is_array()) continue;
        crane_layer& kept = table_.layers[name];
        for (const json& asset : *assets)
            if (asset.is_object()) build_asset(kept, name, asset, sheets);
        // Copies wait until the last asset is built, since max_x is the distance between them.
        // With max_x at 0 there is no strip to repeat, and add_copies divides by it.
        if (kept.ltype == "move" && kept.max_x > 0) add_copies(kept, name, *assets, sheets);
    }
    // A layout beyond what the level shows: logged, and kept within bounds.
    int quests = 0;
    for (auto& [number, platform] : table_.platforms) {
        if (platform.num_rects > kMaxSlots)
            engine::log_line("kran01: platform " + std::to_string(number) + " has " +
                             std::to_string(platform.num_rects) + " slots; a needed count stays at most 9");
        if (platform.is_quest() && ++quests > kMaxQuests) {
            engine::log_line("kran01: platform " + std::to_string(number) +
                             " is a quest beyond the tenth; it only holds boxes");
            // Without its quest marker the platform still offers its slots through free_slots.
            platform.quest.reset();
        }
    }
    table = table_;
    return table;
}

// An asset with a platform number becomes a marker and goes no further; the others are drawn and
// widen the layer's extents.
void crane_level::build_asset(crane_layer& layer, const std::string& layer_name, const json& asset,
                              const sheet_list& sheets) {
    const std::string frame = layout_frame_name(text_or_empty(asset, "asset"));
    if (auto platform = whole_number(engine::field(userprops(asset), "platform")))
        return build_marker(layer, asset, *platform, sheets);
    auto picture = gb().ih->findInSheets(frame, sheets, number_or(asset, "x", 0), number_or(asset, "y", 0),
                                         layer.group.get());
    if (!picture) return;
    place_picture(*picture, asset);
    picture->name = text_or_empty(asset, "name");
    picture->props()["layer_name"] = layer_name;
    picture->props()["name"] = picture->name;
    if (frame == "boat") {
        picture->y += 15;
        gb().ih->position_by_anchors(*picture, 0.5, 1.0);
        gb().ih->simpleMovementInit(table_.sm, {.img = picture, .type = "vertical", .move = 3.0});
    }
    // Bounds come in content coordinates and are turned into the layer's own. Right edges of 400
    // and 1200 leave max_x at 1200, the length after which a moving layer repeats.
    const engine::Bounds b = picture->contentBounds();
    const engine::Point left = layer.group->contentToLocal(b.xMin, b.yMin);
    const engine::Point right = layer.group->contentToLocal(b.xMax, b.yMax);
    layer.min_x = std::min(layer.min_x, left.x);
    layer.max_x = std::max(layer.max_x, right.x);
}

// Sorts a marker into its platform by the start of its name. A second type, current, quest or flag
// marker of one platform takes the place of the first, while boxrect markers add up.
void crane_level::build_marker(crane_layer& layer, const json& asset, int number, const sheet_list& sheets) {
    auto marker = std::make_shared<crane_marker>();
    marker->x = number_or(asset, "x", 0);
    marker->y = number_or(asset, "y", 0);
    marker->w = number_or(asset, "width", 0);
    marker->h = number_or(asset, "height", 0);
    marker->name = text_or_empty(asset, "name");
    // A plain pointer: the layer in table_ owns the group, which must last as long as the marker,
    // because put_box inserts boxes through it.
    marker->group = layer.group.get();
    marker->platform = number;
    // The first marker with this number creates the platform, so markers may come in any order and
    // from any layer.
    crane_platform& platform = table_.platforms[number];
    if (gb().GD->debug_boxes()) {
        auto outline = gb().runtime->display().newRect(marker->x, marker->y, marker->w, marker->h, layer.group.get());
        outline->setAnchor(0.5, 0.5);
        outline->setFillColor(0, 0, 0, 0);
        outline->strokeColor = {0, 1, 1, 1};
        outline->strokeWidth = 1;
        outline->name = "debug_box";
    }
    const std::string& name = marker->name;
    if (name.starts_with("deck_type_")) {
        platform.type = marker;
    } else if (name.starts_with("deck_current_")) {
        platform.current = marker;
    } else if (name.starts_with("deck_quest_")) {
        platform.quest = marker;
    } else if (name.starts_with("deck_flag")) {
        platform.flag = marker;
        const std::string frame = layout_frame_name(text_or_empty(asset, "asset"));
        if (auto img = gb().ih->findInSheets(frame, sheets, marker->x, marker->y, layer.group.get())) {
            place_picture(*img, asset);
            // The picture is upright while the anchor moves and is tipped only afterwards.
            // check_quests reads the angle: 0 is a raised flag, kFlagDown a lowered one.
            img->rotation = 0;
            // It turns about its bottom-left corner.
            gb().ih->position_by_anchors(*img, 0.0, 1.0);
            img->rotation = kFlagDown;
            img->name = "deck_flag";
            marker->img = img;
        }
    } else if (name.starts_with("boxrect_")) {
        const json& props = userprops(asset);
        // The index this marker gets in boxrects, so it must be read before the push.
        marker->code = static_cast<int>(table_.boxrects.size());
        // Places and floors count from 1, and a marker without them lands on place 1 of the ground
        // floor.
        marker->place = whole_number(engine::field(props, "place")).value_or(1);
        marker->floor = whole_number(engine::field(props, "floor")).value_or(1);
        table_.boxrects.push_back(marker);
        platform.rects[marker->floor][marker->place] = marker;
        ++platform.num_rects;
    }
}

// Repeats the layer's assets to the right until a strip shifted by up to max_x still fills the
// screen. The copies do not change max_x, which stays the length of one turn.
void crane_level::add_copies(crane_layer& layer, const std::string& layer_name, const json& assets,
                             const sheet_list& sheets) {
    // For a screen of 960 and max_x of 400 this gives 3: copies at 400, 800 and 1200, so the strip
    // ends at 1600 and still reaches 1200 after a full shift.
    const int n = static_cast<int>(std::ceil(screen_width_ / layer.max_x));
    for (const json& asset : assets) {
        if (!asset.is_object()) continue;
        const std::string frame = layout_frame_name(text_or_empty(asset, "asset"));
        for (int k = 1; k <= n; ++k) {
            auto copy = gb().ih->findInSheets(frame, sheets, number_or(asset, "x", 0) + k * layer.max_x,
                                              number_or(asset, "y", 0), layer.group.get());
            if (!copy) continue;
            place_picture(*copy, asset);
            copy->name = text_or_empty(asset, "name");
            copy->props()["layer_name"] = layer_name;
            copy->props()["name"] = copy->name;
            copy->props()["userprops"] = userprops(asset);
        }
    }
}

// Finds the lowest empty slot of each column, so a new box stands on the ground or on another box.
// With floor 1 full and floors 2 and 3 empty, only floor 2 is offered.
std::vector<marker_ptr> crane_level::free_slots(const crane_table& table) {
    std::vector<marker_ptr> out;
    for (const auto& [number, platform] : table.platforms) {
        const auto ground = platform.rects.find(1);
        if (ground == platform.rects.end()) continue;
        for (const auto& [place, slot] : ground->second) {
            marker_ptr at = slot;
            // Climbs while the slot holds a box; a null here means that no slot follows above.
            for (int floor = 2; at && at->box; ++floor) {
                const auto row = platform.rects.find(floor);
                if (row == platform.rects.end()) {
                    at = nullptr;
                    break;
                }
                const auto above = row->second.find(place);
                at = above == row->second.end() ? nullptr : above->second;
            }
            if (at && !at->box) out.push_back(at);
        }
    }
    return out;
}

engine::Group& crane_level::quest_layer() {
    const auto it = table_.layers.find("d_elements");
    if (it != table_.layers.end()) return *it->second.group;
    if (!quest_fallback_) {
        engine::log_line("kran01: the layout has no layer d_elements; the quest pictures go on top");
        quest_fallback_ = gb().runtime->display().newGroup(level_group_.get());
        quest_fallback_->name = "d_elements";
    }
    return *quest_fallback_;
}

// Works in two steps: each quest platform gets a type and a need, then as many boxes as the quests
// need together go into random free slots. A box need not start on the platform that wants it.
int crane_level::setup_quests(const json& designs) {
    engine::Random& random = gb().system->random();
    const auto& types = item_types();
    std::set<std::string> taken;
    quest_list_.clear();
    total_ = 0;
    for (auto& [number, platform] : table_.platforms) {
        if (!platform.is_quest()) continue;
        std::string type;
        // Draws again until the type is new, which ends only while an unused type is left;
        // createLevel limits the number of quests beforehand.
        do type = types[static_cast<size_t>(random.integer(0, static_cast<int>(types.size()) - 1))];
        while (taken.contains(type));
        taken.insert(type);
        platform.type->o_type = type;
        platform.type->img = draw_centred("d_" + type, platform.type->x, platform.type->y, quest_layer());
        const int slots = std::min(platform.num_rects, kMaxSlots);
        // At least half the slots, rounded down, and at most all: 5 slots give 2 to 5, and a
        // single slot gives 0 or 1.
        const int needed = random.integer(slots / 2, slots);
        platform.quest->needed_boxes = needed;
        platform.quest->img =
            draw_centred("d" + std::to_string(needed), platform.quest->x, platform.quest->y, quest_layer());
        pr("needed", number, needed);
        total_ += needed;
        quest_list_.push_back({type, needed});
    }
    pr("total", total_);
    const bool have_designs = designs.is_array() && !designs.empty();
    if (!have_designs && total_ > 0) engine::log_line("kran01: no box designs; the boxes are drawn empty");
    for (int made = 0; made < total_; ++made) {
        // Asked again for each box, because a placed box closes its own slot and opens the one
        // above.
        const auto free = free_slots(table_);
        pr("free slots", free.size());
        if (free.empty()) {
            engine::log_line("kran01: no free slot left for box " + std::to_string(made + 1));
            break;
        }
        const marker_ptr slot = free[static_cast<size_t>(random.integer(0, static_cast<int>(free.size()) - 1))];
        const json design = have_designs
                                ? designs[static_cast<size_t>(random.integer(0, static_cast<int>(designs.size()) - 1))]
                                : json::object();
        std::string type;
        // Uses up the quests in order: needs of 3 and 2 give three boxes of the first type, then
        // two of the second. Only the list counts down; needed_boxes stays as drawn.
        for (auto& quest : quest_list_) {
            if (quest.num <= 0) continue;
            type = quest.type;
            --quest.num;
            break;
        }
        auto box = make_box(type, design);
        slot->box = box;
        slot->group->insert(box);
        box->x = slot->x;
        box->y = slot->y;
        pr("box", type, slot->code);
    }
    return total_;
}

// The design gives the shapes and the type gives the content. check_quests later compares o_type,
// not the pictures, so a box without assets still counts.
engine::GroupPtr crane_level::make_box(const std::string& type, const json& design) {
    auto box = std::make_shared<engine::Group>();
    box->name = "box";
    box->props()["o_type"] = type;
    const json* assets = engine::field(design, "assets");
    if (!assets || !assets->is_array()) return box;
    for (const json& item : *assets) {
        if (!item.is_object()) continue;
        std::string frame = layout_frame_name(text_or_empty(item, "asset"));
        const std::string name = text_or_empty(item, "name");
        // For banana, a frame starting with e_ becomes e_banana, and an item whose name starts
        // with inside_ becomes banana; other frames stay as designed.
        if (frame.starts_with("e_")) frame = "e_" + type;
        else if (name.starts_with("inside_")) frame = type;
        auto picture = gb().ih->findInSheets(frame, sheets_, number_or(item, "x", 0), number_or(item, "y", 0), box.get());
        if (!picture) continue;
        picture->xScale = number_or(item, "xScale", 1) * number_or(item, "xFlip", 1);
        picture->yScale = number_or(item, "yScale", 1) * number_or(item, "yFlip", 1);
        if (const json* w = engine::field(item, "width"); w && w->is_number()) picture->setWidth(w->get<double>());
        if (const json* h = engine::field(item, "height"); h && h->is_number()) picture->setHeight(h->get<double>());
        picture->setAnchor(number_or(item, "anchorX", 0.5), number_or(item, "anchorY", 0.5));
        picture->rotation = number_or(item, "rotation", 0);
        picture->name = name;
        picture->setAlpha(number_or(item, "alpha", 1));
    }
    return box;
}

}  // namespace zef
