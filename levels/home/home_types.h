#pragma once
// The records of the home room: its objects, surfaces, the hero's walk, masks, the view record and
// the room builder's result.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/data/json.h"
#include "engine/display/display_object.h"
#include "frame/imghelper.h"

namespace zef::home {

class home_item;
struct home_object;
using home_ref = std::shared_ptr<home_object>;

// One object of the room: a plain picture of the layout or an item's display object, with the
// fields the scene keeps on it. Its display object carries the same `name` and, in props(),
// "layer_name", so that what the screen shows can be read by name.
struct home_object {
    engine::DisplayObjectPtr view;
    std::string name;
    std::string layer_name;
    std::vector<home_ref> fixed;           // its fixed places
    std::optional<std::string> enable_with;  // taken only while that layer shows
    std::optional<std::string> fixed_name;
    box_fields box;
    // Draggables.
    char item_type = 0;  // the size letter: 's', 'm' or 'b'
    std::optional<double> rotate_bl, rotate_br, rotate_ms, rotate_aa;
    bool isFocus = false;
    // A fall in progress.
    double drop_from = 0.0;
    double drop_total = 0.0;
    int drop_frame = 0;
    std::optional<int> drop_speed_coef;
    bool drop_direction_up = false;  // the landing sound has come in this fall, or is not wanted
    // The item class instance, for the objects of an item class.
    std::shared_ptr<home_item> spec_item;

    void set_layer_name(const std::string& layer);
};

// A surface that released items land on; its box is the asset's top-left box.
struct drop_surface {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
    std::string name;
    std::string pol_type;  // "aa", "ms", "bm", "bl", "br" or "ss"
    std::string layer_name;
    std::optional<std::string> enable_with;
};

// Where a released object comes to rest: a surface's top, or the floor line (no surface fields).
struct landing {
    double y = 0.0;
    std::optional<std::string> pol_type, layer_name, enable_with, name;
    std::optional<double> rotation;
};

// The hero's walk: the asset "zefwalk".
struct zef_walk_rect {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0, anchorX = 0.0, anchorY = 0.0;
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
    std::string name, layer_name;
};

struct mask_entry {
    std::string name;        // a key of the masks
    std::string layer_name;  // the layer masked
    double x = 0.0, y = 0.0;
};

// The view of the room: which screen shows and how far the room is scrolled.
struct viewport {
    double level_width = 2158.0;
    int screens_count = 2;
    double screen_offset = 1022.0;
    int screen = 0;
    double offset_x = 0.0;
    double offset_y = 0.0;
    // Only while a glide runs.
    std::optional<double> offset_x_from, move_total;
    int frame = 0;
    std::function<void()> on_move_complete;
};

using specials_map = std::map<std::string, home_ref>;
class item_registry;

// What the scene gives its room builder.
struct room_params {
    std::map<std::string, std::string> masks;  // key -> the mask picture's full path
    int question = 1;                          // the variant, 1 to 3
    const item_registry* spec_items = nullptr;
    std::function<void()> collect_star;
    viewport* vp = nullptr;
};

// The room builder's result.
struct home_level_table {
    std::map<std::string, engine::GroupPtr> layers;  // by layer name; a group's props() "p_sfx"
    std::vector<std::string> z_order;
    std::vector<drop_surface> pol_data;
    std::vector<home_ref> draggable_data;
    std::vector<home_ref> closed_data, open_data;
    std::vector<home_ref> static_items;
    specials_map specials_data;
    std::vector<home_ref> interest;
    std::optional<zef_walk_rect> zef_walk;

    engine::Group* layer(const std::string& name) const;
    home_ref special(const std::string& name) const;
};

// A layout record's number or text field, or the fallback.
using engine::number_or;
using engine::text_or_empty;

// The special names: objects built with one of them are entered in `specials_data`.
bool is_special_name(const std::string& name);

}  // namespace zef::home
