// runhelper: building the runner's world from a layout.
#include <algorithm>
#include <cmath>

#include "engine/app/runtime.h"
#include "engine/data/json.h"
#include "frame/imghelper.h"
#include "frame/main.h"
#include "levels/run/runhelper.h"

namespace zef {

namespace {

using nlohmann::json;

constexpr const char* kFloorPrefix = "obstacles_floor_";

using engine::number_or;
using engine::text_or_empty;

// Keeps a missing or non-numeric value apart from 0. createLevel relies on this: a layer whose
// z_speed is 0 still joins v_parallax_layers, while one without z_speed does not.
std::optional<double> number_of(const json& record, const char* key) {
    const json* v = engine::field(record, key);
    if (v && v->is_number()) return v->get<double>();
    return std::nullopt;
}

// Matches anywhere in the name, unlike the floor prefix, which must stand at the start. Such
// layers are tiled even when their type is not "move".
bool is_hole_layer(const std::string& name) {
    return name.find("holeb_floor_") != std::string::npos || name.find("holef_floor_") != std::string::npos;
}

// The floor number after the prefix, when the rest of the name is a whole number.
std::optional<int> floor_number(const std::string& name) {
    if (name.rfind(kFloorPrefix, 0) != 0) return std::nullopt;
    const std::string rest = name.substr(std::char_traits<char>::length(kFloorPrefix));
    // std::stoi throws on empty text and on numbers too large for an int, so both are turned away
    // here. "obstacles_floor_12" gives 12; "obstacles_floor_2b" gives nothing.
    if (rest.empty() || rest.size() > 4 || !std::all_of(rest.begin(), rest.end(), ::isdigit)) return std::nullopt;
    return std::stoi(rest);
}

// One image of an asset at (x, y) in the layer.
std::shared_ptr<engine::Image> make_image(const json& asset, const sheet_list& sheets, engine::Group& layer,
                                          const std::string& layer_name, double x) {
    auto& ih = *gb().ih;
    const std::string frame = layout_frame_name(text_or_empty(asset, "asset"));
    auto image = ih.findInSheets(frame, sheets, x, number_or(asset, "y", 0), &layer);
    if (!image) return nullptr;
    // The flip is a factor on the scale, so xScale 0.5 with xFlip -1 becomes -0.5: half size and
    // mirrored.
    image->xScale = number_or(asset, "xScale", 1) * number_or(asset, "xFlip", 1);
    image->yScale = number_or(asset, "yScale", 1) * number_or(asset, "yFlip", 1);
    image->setAnchor(0.5, 0.5);
    image->rotation = number_or(asset, "rotation", 0);
    image->setAlpha(number_or(asset, "alpha", 1));
    image->name = text_or_empty(asset, "name");
    image->props()["layer_name"] = layer_name;
    const json* uprops = engine::field(asset, "userprops");
    image->props()["userprops"] = uprops ? *uprops : json::object();
    ih.fill_min_max(*image);
    return image;
}

const std::vector<std::string>& default_skips() {
    static const std::vector<std::string> skips = {"dirka",      "balon",      "dice1",      "dice_items",
                                                   "dice_form",  "dice_colour", "obstacles"};
    return skips;
}

}  // namespace

runner_layout runhelper::createLevel(engine::Group& world, const sheet_list& sheets, const json& layers,
                                     const runner_options& options) {
    runner_layout out;
    if (!layers.is_array()) return out;
    // A given list replaces the defaults rather than adding to them, so an empty list builds every
    // layer.
    const auto& skips = options.skip_layers ? *options.skip_layers : default_skips();
    const double visible_width = gb().runtime->screen().actualContentWidth();
    for (const json& layer : layers) {
        const std::string name = text_or_empty(layer, "name");
        // A skipped layer gets no group and appears in none of the layout's lists.
        if (std::find(skips.begin(), skips.end(), name) != skips.end()) continue;
        auto built = std::make_shared<runner_layer>();
        built->name = name;
        built->group = gb().runtime->display().newGroup(&world);
        built->group->name = name;
        const json* uprops = engine::field(layer, "userprops");
        const json props = uprops && uprops->is_object() ? *uprops : json::object();
        if (const json* type = engine::field(props, "type"); type && type->is_string()) {
            built->ltype = type->get<std::string>();
            built->loop = *built->ltype == "move";
        }
        built->lspeed = number_of(props, "speed");
        built->lz_speed = number_of(props, "z_speed");
        if (built->lz_speed) out.v_parallax_layers.push_back(built);
        // When a name repeats, only the map entry is replaced: the earlier group stays in the
        // world, and z_order holds the name twice.
        out.layers[name] = built;
        out.z_order.push_back(name);

        const json* assets_field = engine::field(layer, "assets");
        const json assets = assets_field && assets_field->is_array() ? *assets_field : json::array();
        if (name.rfind(kFloorPrefix, 0) == 0) {
            // A floor holds no images: its marker gives the running line.
            for (const json& asset : assets) {
                // With several markers the last one sets the line; a marker without a y puts it at
                // 0.
                if (layout_frame_name(text_or_empty(asset, "asset")) == "zef") built->obstacle_y = number_or(asset, "y", 0);
            }
            const auto number = floor_number(name);
            // A floor needs both a marker and a number of at least 1. Otherwise obstacle_y is
            // cleared, so only members of obstacle_layers carry a running line; the layer itself
            // still stays in the map.
            if (built->obstacle_y && number && *number >= 1) {
                built->z_index = *number;
                out.obstacle_layers.push_back(built);
            } else {
                built->obstacle_y.reset();
            }
            continue;
        }
        for (const json& asset : assets) {
            auto image = make_image(asset, sheets, *built->group, name, number_or(asset, "x", 0));
            if (!image) continue;
            const engine::Bounds b = image->contentBounds();
            // Both extents start at 0, so they take in the origin whatever the images cover:
            // images from 100 to 900 give min_x 0 and max_x 900. The gap before the first image
            // thus counts as part of the tile's width.
            built->min_x = std::min(built->min_x, b.xMin);
            built->max_x = std::max(built->max_x, b.xMax);
        }
        // Tiled copies fill the visible width.
        if (built->max_x > 0 && (built->ltype == "move" || is_hole_layer(name))) {
            // Rounding up, on top of the original tile, leaves enough for a scroll of one whole
            // tile. With a visible width of 1200 and max_x 500 there are 3 copies, at 500, 1000
            // and 1500; the tiles reach 2000, and after a shift of 500 they still cover 1200.
            const int copies = static_cast<int>(std::ceil(visible_width / built->max_x));
            for (const json& asset : assets) {
                for (int k = 1; k <= copies; ++k) {
                    // The copies must not widen max_x: it stays the width of one tile, which is
                    // the distance at which the layer wraps.
                    make_image(asset, sheets, *built->group, name, number_or(asset, "x", 0) + k * built->max_x);
                }
            }
        }
    }
    // The layout may list its floors in any order; those with equal numbers keep the layout's
    // order.
    std::stable_sort(out.obstacle_layers.begin(), out.obstacle_layers.end(),
                     [](const runner_layer_ptr& a, const runner_layer_ptr& b) { return a->z_index < b->z_index; });
    return out;
}

}  // namespace zef
