// The map's world view: the layers of the layout "res/main/map_data.json" drawn, tinted and made
// to sway; the level markers by the unlock rule; the walk areas and the depth markers that the
// hero's walking reads.
#include <algorithm>
#include <array>
#include <string_view>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "engine/display/shapes.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "menus/map.h"

namespace zef {

namespace {

using nlohmann::json;

constexpr const char* kLayoutFile = "res/main/map_data.json";
// The key in the layout file that holds the list of layers. Without a list under it, build_world
// logs the fact and builds nothing, the hero included.
constexpr const char* kLayoutKey = "mapnew_1_2b";

using engine::number_or;
using engine::text_or_empty;

// Null covers both a missing field and one that is not an object, so callers need a single test.
// The pointer leads into the asset and is good only as long as the layout data lives.
const json* userprops_of(const json& asset) {
    const json* v = engine::field(asset, "userprops");
    return v && v->is_object() ? v : nullptr;
}

// The `level` of an asset's user properties, or the empty text.
std::string level_of(const json& asset) {
    const json* props = userprops_of(asset);
    return props ? text_or_empty(*props, "level") : std::string();
}

// Positions count from 1: position 1 is element 0. Anything outside the list gives a shared empty
// object, which reads as a level without name, need or completion, so callers need no null test.
const json& level_entry(const globdata& GD, int position) {
    static const json none = json::object();
    const json* levels = engine::field(GD.settings, "levels");
    if (!levels || !levels->is_array() || position < 1 || position > static_cast<int>(levels->size())) return none;
    return (*levels)[static_cast<size_t>(position - 1)];
}

// The entry that levelIndex finds for an id; an id that names no level is logged.
const json& entry_for(const globdata& GD, const std::string& id, const char* what) {
    // The entry found is compared by name with the id asked for. A mismatch is logged, yet the
    // entry is still returned and used. "soon" is exempt from the log.
    const int position = GD.levelIndex(id);
    const json& entry = level_entry(GD, position);
    if (id != "soon" && text_or_empty(entry, "name") != id) {
        engine::log_line("map: " + std::string(what) + " \"" + id + "\" names no level; taken as \"" +
                         text_or_empty(entry, "name") + "\"");
    }
    return entry;
}

// Only a boolean true counts; a missing field, a null or a number means not completed.
bool completed(const json& entry) {
    const json* v = engine::field(entry, "completed");
    return v && v->is_boolean() && v->get<bool>();
}

// The frames that sway around their foot, and the flag that sways around its bottom-right corner.
constexpr std::array<std::string_view, 6> kSwayingFrames = {"lab1_kust",     "lab1_kustup",  "tree_right",
                                                            "tree_blue_big", "el_light_big", "el_blue_small"};

}  // namespace

// --- The unlock rule -----------------------------------------------------------------------------

std::optional<marker_kind> marker_kind_of(const std::string& asset_name) {
    // The kind comes from the asset name's prefix alone, while the level comes from the user
    // properties. A name with no known prefix gives no kind, and place_marker then leaves the
    // picture as drawn.
    if (asset_name.starts_with("level_ready_")) return marker_kind::ready;
    if (asset_name.starts_with("level_off_")) return marker_kind::off;
    if (asset_name.starts_with("level_star_")) return marker_kind::star;
    if (asset_name.starts_with("level_flag_")) return marker_kind::flag;
    return std::nullopt;
}

bool marker_state::shows(marker_kind kind) const {
    switch (kind) {
        case marker_kind::ready: return ready;
        case marker_kind::off: return off;
        case marker_kind::star: return star;
        case marker_kind::flag: return flag;
    }
    return false;
}

// Three outcomes for an ordinary level. Completed: ready and flag. Not completed but its needed
// level is: ready and star. Neither: off alone. A level with no "need" therefore stays off until
// it is itself completed.
marker_state level_markers(const globdata& GD, const std::string& level) {
    const json& entry = entry_for(GD, level, "marker level");
    const bool done = completed(entry);
    const std::string need = text_or_empty(entry, "need");
    const bool need_done = !need.empty() && completed(entry_for(GD, need, "need"));
    marker_state state;
    state.ready = done || need_done;
    state.off = !state.ready;
    // The star marks what is open but still to be played, so it goes as soon as the level is done
    // and the flag takes over.
    state.star = !done && need_done;
    state.flag = done;
    // The coming-soon markers wait for the last level of the chain.
    if (level == "soon" && !level_completed(GD, "kran01")) state = marker_state{};
    return state;
}

// Goes through entry_for, so an id that names no level is logged at each call and answered from
// the entry found in its place.
bool level_completed(const globdata& GD, const std::string& level) {
    return completed(entry_for(GD, level, "level"));
}

// Matches parts of names, not whole ones: "z_mark" also covers the layer "z_markers", and a new
// layer called "rocket" would vanish because of "rock". Layers left out here can still serve as
// data, as "walk" and "z_markers" do.
bool is_drawn_layer(const std::string& layer_name) {
    for (const char* text : {"walk", "rock", "ulit", "stars", "z_mark", "end_level"}) {
        if (layer_name.find(text) != std::string::npos) return false;
    }
    return true;
}

// --- The world -----------------------------------------------------------------------------------

void map::build_world() {
    // layers points into data, so data must stay in scope until the builders below have finished.
    auto data = gb().ih->getJsonLevelData(kLayoutFile);
    const json* layers = data ? engine::field(*data, kLayoutKey) : nullptr;
    if (!layers || !layers->is_array()) {
        engine::log_line(std::string("map: ") + kLayoutFile + " has no list of layers under " + kLayoutKey);
        return;
    }
    // Must come before build_walk_areas, which may add the debug outlines to world_; a later
    // assignment would wipe them out. The hero is built last, when the walk areas and depth
    // markers are already filled.
    world_ = createLevel(*world_group_, sheets_, *layers, geometry_);
    build_walk_areas(*layers);
    build_z_markers(*layers);
    build_hero();
}

// Draws the layers in the order of the file and gathers what later code needs: the groups by name,
// their order, the open markers, the stars and the swaying pictures.
world_record map::createLevel(engine::Group& world, const sheet_list& sheets, const json& layers,
                              const level_geometry& geometry) {
    GB& g = gb();
    auto& ih = *g.ih;
    world_record record;
    // The star's animation data is read once and shared by every star.
    const animation_data star_data = ih.getAnimationData("res/main/flag_map.json");
    for (const auto& layer : layers) {
        const std::string layer_name = text_or_empty(layer, "name");
        if (!is_drawn_layer(layer_name)) continue;
        auto group = g.runtime->display().newGroup(&world);
        group->name = layer_name;
        // Registered before the assets are looked at, so a layer without any still has its empty
        // group. If two layers share a name, the later group takes the map entry, while z_order
        // lists the name twice.
        record.layers[layer_name] = group;
        record.z_order.push_back(layer_name);
        const json* assets = engine::field(layer, "assets");
        if (!assets || !assets->is_array()) continue;
        for (const auto& asset : *assets) {
            const std::string source = text_or_empty(asset, "asset");
            if (source.empty()) continue;
            const std::string frame = layout_frame_name(source);
            // Looked up before drawing so that the log can name both the frame and the asset; the
            // rest of the layer still gets drawn.
            if (!ih.findEntryInSheets(frame, sheets)) {
                engine::log_line("map: no sheet holds the frame " + frame + " of " + text_or_empty(asset, "name"));
                continue;
            }
            // The same correction is added to pictures, stars, walk areas and depth markers. All
            // four have to keep it, or the hero's walking would no longer match the picture.
            auto picture = ih.findInSheets(frame, sheets, number_or(asset, "x", 0) + geometry.data_correction_offset_x,
                                           number_or(asset, "y", 0) + geometry.data_correction_offset_y, group.get());
            if (!picture) continue;
            // A flip is a factor of -1 on the scale: xScale 0.5 with xFlip -1 gives -0.5, a
            // mirrored picture at half size.
            picture->xScale = number_or(asset, "xScale", 1) * number_or(asset, "xFlip", 1);
            picture->yScale = number_or(asset, "yScale", 1) * number_or(asset, "yFlip", 1);
            picture->setAnchor(0.5, 0.5);
            picture->rotation = number_or(asset, "rotation", 0);
            picture->name = text_or_empty(asset, "name");
            // Assets with a level pass through the unlock rule, which may remove the picture.
            // Having no parent afterwards is the sign of that, and it keeps the tint and the sway
            // off a removed picture.
            if (!level_of(asset).empty()) {
                place_marker(picture, asset, *group, record, star_data);
                if (!picture->parent()) continue;  // a star's place, or a marker that does not show
            }
            if (layer_name == "rom1plan") {
                // Each row makes one output channel, so white (1, 1, 1) becomes (0.6, 0.7, 0.9):
                // darker and bluer, with alpha unchanged.
                picture->setColorMatrix({0.6f, 0, 0, 0, 0,  //
                                         0, 0.7f, 0, 0, 0,  //
                                         0, 0, 0.9f, 0, 0,  //
                                         0, 0, 0, 1, 0});
            }
            if (std::find(kSwayingFrames.begin(), kSwayingFrames.end(), frame) != kSwayingFrames.end()) {
                // The anchor is the point a rotation turns about, so it is moved to the bottom
                // centre before the movement starts.
                ih.position_by_anchors(*picture, 0.5, 1);
                ih.simpleMovementInit(record.sm, {.img = picture, .type = "rotation"});
            } else if (frame == "flag") {
                ih.position_by_anchors(*picture, 1, 1);
                ih.simpleMovementInit(record.sm, {.img = picture, .type = "rotation", .speed_coef = 150, .move = 4});
            }
        }
    }
    return record;
}

// The unlock rule on one marker picture, right after it was drawn.
void map::place_marker(const std::shared_ptr<engine::Image>& picture, const json& asset, engine::Group& layer,
                       world_record& record, const animation_data& star_data) {
    // An asset can carry a level without being a marker; it stays in the layer untouched.
    const auto kind = marker_kind_of(text_or_empty(asset, "name"));
    if (!kind) return;
    const std::string level = level_of(asset);
    const marker_state state = level_markers(*gb().GD, level);
    if (*kind == marker_kind::star) {
        // The star's picture in the layout only marks the place. It goes in every case, and
        // add_star puts an animated group there if the rule asks for a star.
        picture->removeSelf();
        if (state.star) add_star(asset, layer, record, star_data);
        return;
    }
    if (!state.shows(*kind)) {
        picture->removeSelf();
        return;
    }
    // Only ready markers carry their level and join active_dots; off markers and flags are plain
    // pictures.
    if (*kind == marker_kind::ready) {
        picture->props()["level"] = level;
        record.active_dots.push_back(picture);
    }
}

// The group takes the asset's name, place and level, and the animation is placed relative to it.
// Without skeleton data the star is still recorded, as an empty group.
void map::add_star(const json& asset, engine::Group& layer, world_record& record, const animation_data& star_data) {
    auto& display = gb().runtime->display();
    auto star = display.newGroup(&layer);
    star->name = text_or_empty(asset, "name");
    star->x = number_or(asset, "x", 0) + geometry_.data_correction_offset_x;
    star->y = number_or(asset, "y", 0) + geometry_.data_correction_offset_y;
    star->props()["level"] = level_of(asset);
    map_star entry{star, level_of(asset), {}};
    if (star_data.skeleton_json) {
        auto params = std::make_shared<animation_params>();
        params->group = star.get();
        params->sheet_list = sheets_;
        params->x = 3;
        params->y = 90;
        params->animation = "star_in";
        // The star lands on the open marker, so the marker's plate in the animation shows nothing.
        params->create_image_callback = [](const engine::Attachment& attachment,
                                           const engine::Slot&) -> engine::DisplayObjectPtr {
            // An empty group draws nothing, whereas a null leaves the attachment to the sheets.
            if (attachment.name() == "map_butt_2") return std::make_shared<engine::Group>();
            return nullptr;
        };
        // The completion callback is made before the animation state exists, so it gets a shared
        // box that is filled once the animation is set. The box holds a weak pointer, so the
        // callback does not keep alive the state it belongs to.
        auto state = std::make_shared<std::weak_ptr<engine::AnimationState>>();
        params->onComplete = [state] {
            auto s = state->lock();
            // The idle is started without looping, so its end calls this again and a new pick
            // between the two follows. The landing animation "star_in" is thus not repeated.
            if (s) s->setAnimation(0, gb().system->random().integer(1, 2) == 1 ? "star_idle_1" : "star_idle_2", false);
        };
        entry.animation = gb().ih->setAnimationFromData(star_data, params);
        *state = entry.animation.state;
    }
    record.stars.push_back(std::move(entry));
}

void map::build_walk_areas(const json& layers) {
    const globdata& GD = *gb().GD;
    // While the hero may be in the forest without the forest's own level done, every area of the
    // forest's edge fades the trees.
    const bool forest_fades = level_completed(GD, "birds01") && !level_completed(GD, "lab02");
    // Emptied first, so that building again does not double the areas.
    walk_rects_.clear();
    for (const auto& layer : layers) {
        if (text_or_empty(layer, "name") != "walk") continue;
        const json* assets = engine::field(layer, "assets");
        if (!assets || !assets->is_array()) continue;
        for (const auto& asset : *assets) {
            const std::string level = level_of(asset);
            // An area tied to a level is left out until that level is completed; an area without a
            // level is always walkable.
            if (!level.empty() && !level_completed(GD, level)) continue;
            walk_rect area;
            if (const json* props = userprops_of(asset)) {
                const std::string fade = text_or_empty(*props, "fade_out");
                if (!fade.empty()) area.fade_out = fade;
            }
            // Comes after the asset's own fade_out and overrides it. Having user properties at all
            // is what counts here, whatever they hold.
            if (forest_fades && engine::field(asset, "userprops") != nullptr) area.fade_out = "forest_trees";
            area.min_x = number_or(asset, "x", 0) + geometry_.data_correction_offset_x;
            area.min_y = number_or(asset, "y", 0) + geometry_.data_correction_offset_y;
            // With x 100, width 60 and a correction of 10, the area runs from 110 to 170 and its
            // centre is 140. A missing width or height gives an area of no extent.
            area.max_x = area.min_x + number_or(asset, "width", 0);
            area.max_y = area.min_y + number_or(asset, "height", 0);
            area.xcenter = (area.min_x + area.max_x) / 2;
            area.ycenter = (area.min_y + area.max_y) / 2;
            area.name = text_or_empty(asset, "name");
            walk_rects_.push_back(std::move(area));
        }
    }
    // Everything below only draws the outlines, so walk_rects_ must be complete by this point.
    if (!gb().GD->debug_boxes()) return;
    auto& display = gb().runtime->display();
    // The outlines belong to the world: they move with the camera and stay over every layer.
    world_.boxes = display.newGroup(world_group_.get());
    world_.boxes->name = "boxes";
    world_.layers["boxes"] = world_.boxes;
    for (const auto& area : walk_rects_) {
        auto box = display.newRect(area.min_x, area.min_y, area.max_x - area.min_x, area.max_y - area.min_y,
                                   world_.boxes.get());
        // A fully transparent fill leaves just the thin cyan outline, and the world stays visible
        // through the box.
        box->setFillColor(0, 0, 0, 0);
        box->strokeWidth = 1;
        box->strokeColor = {0, 1, 1, 1};
        box->name = area.name;
    }
    // Listed last, and also entered in world_.layers above, so code that walks z_order finds the
    // group by its name like any other layer.
    world_.z_order.push_back("boxes");
}

// These assets are never drawn; only their height on the map and their name are kept.
void map::build_z_markers(const json& layers) {
    z_markers_.clear();
    for (const auto& layer : layers) {
        if (text_or_empty(layer, "name") != "z_markers") continue;
        const json* assets = engine::field(layer, "assets");
        if (!assets || !assets->is_array()) continue;
        for (const auto& asset : *assets) {
            z_markers_.push_back({number_or(asset, "y", 0) + geometry_.data_correction_offset_y,
                                  text_or_empty(asset, "name")});
        }
    }
    // Sorted from the smallest y to the largest. The stable sort keeps the file's order among
    // equals: heights 300, 100, 300 become 100, then the first 300, then the second.
    std::stable_sort(z_markers_.begin(), z_markers_.end(),
                     [](const z_marker& a, const z_marker& b) { return a.y < b.y; });
}

}  // namespace zef
