// imghelper: the generic layout builder.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/globdata.h"
#include "frame/imghelper.h"
#include "frame/main.h"

namespace zef {

using nlohmann::json;

namespace {

using engine::number_or;
using engine::text_or_empty;

// A copy of a record of user properties; an empty record when there is none.
json copy_userprops(const json& record) {
    // Anything but a record counts as none, so readers of "uprops" can rely on an object. It is a
    // copy, so changing it leaves the level data alone.
    const json* v = engine::field(record, "userprops");
    return v && v->is_object() ? *v : json::object();
}

// Marks an asset that the create_asset hook made, using the box in its record. The fill has zero
// alpha, so only the red stroke shows.
void draw_outline(const json& item, engine::Group& layer) {
    auto box = gb().runtime->display().newRect(number_or(item, "x", 0), number_or(item, "y", 0),
                                               number_or(item, "width", 0), number_or(item, "height", 0), &layer);
    box->setAnchor(number_or(item, "anchorX", box->anchorX()), number_or(item, "anchorY", box->anchorY()));
    box->setFillColor(0, 0, 1, 0);
    box->strokeWidth = 2;
    box->strokeColor = {1, 0, 0, 1};
}

void place_picture(engine::Image& picture, const json& item, const std::string& layer_name) {
    // A flip of -1 mirrors through the sign of the scale: 0.5 * -1 gives -0.5. The position is not
    // set here, as createLevel has already passed it to findInSheets.
    picture.xScale = number_or(item, "xScale", 1) * number_or(item, "xFlip", 1);
    picture.yScale = number_or(item, "yScale", 1) * number_or(item, "yFlip", 1);
    picture.setAnchor(number_or(item, "anchorX", picture.anchorX()), number_or(item, "anchorY", picture.anchorY()));
    picture.rotation = number_or(item, "rotation", 0);
    picture.props()["layer_name"] = layer_name;
    picture.name = text_or_empty(item, "name");
    picture.setAlpha(number_or(item, "alpha", 1));
    picture.props()["uprops"] = copy_userprops(item);
}

}  // namespace

// Drops each "png" together with the character before it, wherever it stands: "tree.png" gives
// "tree" and "a_png_b" gives "a_b". A "png" at the very start has no character before it and
// stays.
std::string layout_frame_name(const std::string& asset) {
    std::string name;
    name.reserve(asset.size());
    for (size_t i = 0; i < asset.size(); ++i) {
        if (i + 4 <= asset.size() && asset.compare(i + 1, 3, "png") == 0) {
            i += 3;  // the character and its "png"
            continue;
        }
        name += asset[i];
    }
    return name;
}

layout_result imghelper::createLevel(engine::Group& parent, const sheet_list& sheets, const json& layers,
                                     layout_options options) {
    layout_result result;
    // The parent must be owned by a shared_ptr; otherwise lock() gives null and result.group stays
    // empty.
    result.group = std::dynamic_pointer_cast<engine::Group>(parent.weak_from_this().lock());
    if (!layers.is_array()) {
        engine::log_line("createLevel: the layers are not a list");
        return result;
    }
    auto& display = gb().runtime->display();
    for (const json& layer : layers) {
        if (!layer.is_object()) {
            engine::log_line("createLevel: a layer is not a record");
            continue;
        }
        const std::string layer_name = text_or_empty(layer, "name");
        const auto& skip = options.skip_layers;
        // A skipped layer gets no group and appears in neither layers nor z_order.
        if (std::find(skip.begin(), skip.end(), layer_name) != skip.end()) continue;

        auto group = display.newGroup(&parent);
        group->name = layer_name;
        json& fields = group->props();
        // The range starts at 0 and only widens, so it always contains 0: pictures spanning 100 to
        // 300 give 0 to 300.
        fields["min_x"] = 0.0;
        fields["max_x"] = 0.0;
        fields["uprops"] = copy_userprops(layer);
        // Layer names should be unique: a repeated name replaces the earlier group in this map,
        // while z_order lists both.
        result.layers[layer_name] = group;
        result.z_order.push_back(layer_name);

        const json* assets = engine::field(layer, "assets");
        if (!assets || !assets->is_array()) continue;
        double min_x = 0.0, max_x = 0.0;
        for (const json& item : *assets) {
            if (!item.is_object()) continue;
            const std::string frame = layout_frame_name(text_or_empty(item, "asset"));
            // A hook that returns true takes the asset over completely: no sheet lookup, no
            // properties, no widening of min_x and max_x, and no after_create_asset call.
            if (options.create_asset && options.create_asset(item, *group)) {
                if (gb().GD->debug_boxes()) draw_outline(item, *group);
                continue;
            }
            auto picture = findInSheets(frame, sheets, number_or(item, "x", 0), number_or(item, "y", 0), group.get());
            if (!picture) continue;
            place_picture(*picture, item, layer_name);
            // Measured after place_picture, because scale, anchor and rotation all change the
            // bounds.
            const engine::Bounds bounds = picture->contentBounds();
            min_x = std::min(min_x, bounds.xMin);
            max_x = std::max(max_x, bounds.xMax);
            fields["min_x"] = min_x;
            fields["max_x"] = max_x;
            // Runs last, so the hook sees the finished picture and a layer range that already
            // includes it.
            if (options.after_create_asset) options.after_create_asset(picture, item, *group);
        }
    }
    return result;
}

}  // namespace zef
