// The home scene's room builder: the layers of the room's layout become display groups, their
// assets surfaces, the hero's walk, mask markers, pictures and item objects, sorted into the lists
// of the level table.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/data/json.h"
#include "engine/display/shapes.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/params.h"
#include "levels/home/home_level.h"

namespace zef::home {

using nlohmann::json;

namespace {

// Without a usable "userprops" object the shared static empty one is returned, so the reference
// never dangles. Otherwise it points into the record, which must outlive it.
const json& userprops(const json& record) {
    static const json empty = json::object();
    const json* v = engine::field(record, "userprops");
    return v && v->is_object() ? *v : empty;
}

// A value of another type counts as absent, so a number where text is expected gives nullopt
// rather than an exception from get.
std::optional<std::string> text_prop(const json& props, const char* key) {
    const json* v = engine::field(props, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<double> number_prop(const json& props, const char* key) {
    const json* v = engine::field(props, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

void outline(engine::Group& group, double x, double y, double w, double h, engine::Color colour) {
    auto box = gb().runtime->display().newRect(x, y, w, h, &group);
    box->setAnchor(0, 0);
    box->setFillColor(0, 0, 0, 0);
    box->strokeWidth = 2;
    box->strokeColor = colour;
    box->name = "debug_box";
}

// Removes each "_png" it finds, searching again from the start after every cut: "mask_a_png"
// becomes "mask_a", the form in which params.masks is searched.
std::string without_png_marks(std::string text) {
    for (size_t at; (at = text.find("_png")) != std::string::npos;) text.erase(at, 4);
    return text;
}

}  // namespace

// Builds in two stages. The layers and their assets come first; places, masks and specials are
// linked afterwards, because an asset may refer to something that stands later in the layout. A
// layout that is not an array gives an empty table.
home_level_table home_level::createLevel(engine::Group& group, const sheet_list& sheets, const json& layers,
                                         const room_params& params) {
    home_level_table table;
    std::vector<mask_entry> masks;
    auto& display = gb().runtime->display();
    if (!layers.is_array()) {
        engine::log_line("home: the room's layout is not a list of layers");
        return table;
    }
    for (const json& layer : layers) {
        const std::string name = text_or_empty(layer, "name");
        auto layer_group = display.newGroup(&group);
        layer_group->name = name;
        // Entered before the variant test below, so the layers of the other variants still exist
        // by name, as empty groups, and keep their position in z_order.
        table.layers[name] = layer_group;
        table.z_order.push_back(name);
        if (auto sound = text_prop(userprops(layer), "sfx")) layer_group->props()["p_sfx"] = *sound;

        const bool variant_layer = name.starts_with("q");
        // The second character is compared with a single digit: for question 2 the layer "q2" is
        // built, while "q1", "q3" and a bare "q" stay empty. This works only for one-digit
        // questions.
        if (variant_layer && (name.size() < 2 || name[1] != static_cast<char>('0' + params.question))) continue;
        const json* assets = engine::field(layer, "assets");
        if (!assets || !assets->is_array()) continue;
        for (const json& asset : *assets) {
            if (asset.is_object()) build_asset(table, sheets, asset, name, *layer_group, variant_layer, params, masks);
        }
    }

    // Fixed places: a draggable's fixed_name (or its own name) matches a place's name.
    for (const auto& item : table.draggable_data) {
        for (const auto& place : table.static_items) {
            // An absent fixed_name equals no name, so such an item can match only by its own name.
            // Several places may match one item; each adds an entry to fixed and another to
            // interest.
            if (item->fixed_name == place->name || item->name == place->name) {
                item->fixed.push_back(place);
                table.interest.push_back(item);
            }
        }
    }
    // Masks.
    for (const auto& entry : masks) {
        // A mask whose layer or picture key is unknown is skipped without a message, and the layer
        // stays unmasked.
        auto target = table.layers.find(entry.layer_name);
        auto mask = params.masks.find(entry.name);
        if (target == table.layers.end() || mask == params.masks.end()) continue;
        target->second->setMask(engine::Group::Mask{mask->second, entry.x, entry.y});
    }
    // Specials: their star and their links.
    for (const auto& [special_name, object] : table.specials_data) {
        // Objects made as plain pictures have no spec_item. after_init receives the whole map, so
        // it must wait until every special has been built.
        if (!object->spec_item) continue;
        if (params.collect_star) object->spec_item->collect_star = params.collect_star;
        object->spec_item->after_init(table.specials_data, params);
    }
    return table;
}

void home_level::build_asset(home_level_table& table, const sheet_list& sheets, const json& asset, const std::string& layer_name,
                             engine::Group& group, bool variant_layer, const room_params& params,
                             std::vector<mask_entry>& masks) {
    const std::string name = text_or_empty(asset, "name");
    const std::string asset_text = text_or_empty(asset, "asset");
    const double x = number_or(asset, "x", 0), y = number_or(asset, "y", 0);
    const double w = number_or(asset, "width", 0), h = number_or(asset, "height", 0);
    const json& props = userprops(asset);

    if (name.starts_with("pol")) {
        // The type is the fifth and sixth characters of the name: "pol_aa_1" gives "aa", and a
        // name under six characters gives an empty type. The box treats x and y as the top left
        // corner, and no picture is made.
        drop_surface s{x, y, w, h, x, y, x + w, y + h, name, name.size() >= 6 ? name.substr(4, 2) : std::string(),
                       layer_name, text_prop(props, "enable_with")};
        table.pol_data.push_back(s);
        if (gb().GD->debug_boxes()) outline(group, x, y, w, h, {0, 1, 1, 1});
        return;
    }
    if (asset_text.starts_with("mask")) {
        // The asset field gives the mask's key and the name field gives the layer to cover. It is
        // only noted here, since that layer may not have been made yet.
        masks.push_back({without_png_marks(asset_text), name, x, y});
        return;
    }
    if (name == "zefwalk") {
        const double ax = number_or(asset, "anchorX", 0), ay = number_or(asset, "anchorY", 0);
        // Here x and y are the anchor point, so the edges are worked out from it: x 500, width 200
        // and anchorX 0.5 give 400 to 600. A second "zefwalk" would replace the first.
        table.zef_walk = zef_walk_rect{x, y, w, h, ax, ay, x - ax * w, y - ay * h, x + (1 - ax) * w,
                                       y + (1 - ay) * h, name, layer_name};
        if (gb().GD->debug_boxes()) outline(group, x - ax * w, y - ay * h, w, h, {0, 1, 0, 1});
        return;
    }

    auto& ih = *gb().ih;
    auto picture = ih.findInSheets(layout_frame_name(asset_text), sheets, x, y, &group);
    // The frame must be found even for an item with a class of its own; without it the asset is
    // left out.
    if (!picture) return;
    home_ref object;
    const item_init* init = params.spec_items ? params.spec_items->find(name) : nullptr;
    if (init) {
        // The plain picture goes because the factory's object must bring its own view, which the
        // code below uses without a check.
        picture->removeSelf();
        try {
            object = (*init)({&group, &sheets, asset, layer_name, params.question});
        } catch (const ParamsError& e) {
            engine::log_line(std::string("home: ") + name + ": " + e.what());
        }
        if (!object) return;
    } else {
        object = std::make_shared<home_object>();
        object->view = picture;
        // Zero means no forced scale. The record's scale is then multiplied by its flip, so xScale
        // 0.5 with xFlip -1 gives -0.5, a mirrored picture at half size.
        const double scale = asset_text == "ruchka.png" ? 0.8 : 0.0;
        picture->xScale = scale ? scale : number_or(asset, "xScale", 1) * number_or(asset, "xFlip", 1);
        picture->yScale = scale ? scale : number_or(asset, "yScale", 1) * number_or(asset, "yFlip", 1);
        picture->setAnchor(0.5, 0.5);
        picture->rotation = number_or(asset, "rotation", 0);
        picture->setAlpha(number_or(asset, "alpha", 1));
        picture->name = name;
        object->name = name;
        object->set_layer_name(layer_name);
        // Measured last, once scale, anchor and rotation are set, since the box is stored and not
        // updated here.
        object->box = ih.fill_min_max(*picture);
    }
    // Applies to both kinds of object; createLevel fills the list again once all places are known.
    object->fixed.clear();
    object->enable_with = text_prop(props, "enable_with");
    object->fixed_name = text_prop(props, "fixed_name");

    // Tested before the variant layer, so a "static" asset inside a "q" layer becomes a hidden
    // place and not a draggable.
    if (name.starts_with("static")) {
        table.static_items.push_back(object);
        table.interest.push_back(object);
        object->view->isVisible = false;
    } else if (variant_layer) {
        // The sixth character is the size letter: "item_s" gives 's'. A shorter name leaves 0.
        object->item_type = name.size() >= 6 ? name[5] : 0;
        object->rotate_bl = number_prop(props, "bl");
        object->rotate_br = number_prop(props, "br");
        object->rotate_ms = number_prop(props, "ms");
        object->rotate_aa = number_prop(props, "aa");
        table.draggable_data.push_back(object);
        if (gb().GD->debug_boxes()) {
            const auto& b = object->box;
            outline(group, b.min_x, b.min_y, b.max_x - b.min_x, b.max_y - b.min_y, {0.5f, 0, 0, 1});
        }
    } else if (layer_name.starts_with("closed")) {
        table.closed_data.push_back(object);
    } else if (layer_name.starts_with("open")) {
        table.open_data.push_back(object);
        // Hides the whole layer and not just this picture, so the room starts with its open views
        // out of sight.
        group.isVisible = false;
    }
    if (is_special_name(name)) table.specials_data[name] = object;
    // The object is only hidden; it stays in the lists it was entered in.
    if (params.question == 2 && name == "kover_bad") object->view->isVisible = false;
}

}  // namespace zef::home
