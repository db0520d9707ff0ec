// The level table of a labyrinth: which layers are drawn and which carry markers, and how each
// picture, star, rock, snail and marker is built from its layout asset.
#include <algorithm>
#include <array>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/skeleton/event.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "levels/labyrinth/labyrinth.h"
#include "levels/labyrinth/layout_fields.h"

namespace zef::lab {

namespace {

using nlohmann::json;

constexpr double kRockMargin = 70.0;     // the rock's box reaches this far beside its picture
constexpr double kSmallRockDrop = 15.3;  // the small rock sits this much lower than the big one
constexpr double kSnailDrop = 70.0;      // a snail's skeleton origin below its layout point
constexpr const char* kSnailFile = "res/common/ulitka.json";

// Pairs a sheet frame with the amount passed on as the move of its "rotation" movement. The match
// is on the whole frame name, so "lab2_el" and "lab2_el2" need an entry each.
struct sway {
    const char* frame;
    double move;
};
// For the frogs-and-turtles family this table is a fallback: the seven frames in the table below
// are found there first. "romash2" therefore moves by 5 in the other families and by 1 in that
// one, while "drevo" gets 1 in both.
constexpr std::array<sway, 17> kSway = {{{"romash2", 5},        {"romash3", 5},       {"romash4", 5},
                                          {"lab1_kustup", 1},    {"lab1_kust", 1},     {"drevo", 1},
                                          {"tree_right", 1},     {"tree_blue_big", 1}, {"lab2_el", 1},
                                          {"lab2_el2", 1},       {"lab2_kamysh1", 1},  {"lab2_kamysh2", 1},
                                          {"lab2_kamysh5", 1},   {"lab2_cvetok1", 1},  {"lab2_cvetok2", 1},
                                          {"lab2_cvetok4", 1},   {"lab2_cvetok5", 1}}};

// The same frames sway in the frogs-and-turtles family, its flowers wider and its daisies less.
constexpr std::array<sway, 7> kSwayFrogsAndTurtles = {{{"lab2_cvetok1", 5}, {"lab2_cvetok2", 5}, {"lab2_cvetok4", 5},
                                                       {"lab2_cvetok5", 5}, {"romash2", 1},      {"romash3", 1},
                                                       {"romash4", 1}}};

// Matches the word anywhere in the name, so "walk" is also found in "walk_cherep".
bool contains(const std::string& name, const char* word) { return name.find(word) != std::string::npos; }

// How far a frame sways, or nothing.
std::optional<double> sway_of(const std::string& frame, const decoration_rules& rules) {
    // The level's own list goes before both tables, so a frame named in it moves by 5 even where a
    // table says 1.
    if (std::find(rules.extra_sway.begin(), rules.extra_sway.end(), frame) != rules.extra_sway.end()) return 5.0;
    if (rules.family == labyrinth_family::frogs_and_turtles) {
        for (const auto& s : kSwayFrogsAndTurtles)
            if (frame == s.frame) return s.move;
    }
    for (const auto& s : kSway)
        if (frame == s.frame) return s.move;
    // No value leaves the picture still, with its anchor in its middle.
    return std::nullopt;
}

// A "userprops" key holding null counts as absent. The test has to come before build_frog, which
// indexes that key on a const json, where the key must exist.
bool has_userprops(const json& asset) {
    auto it = asset.find("userprops");
    return it != asset.end() && !it->is_null();
}

// The frogs-and-turtles family's rules for a drawn picture, the first that fits deciding: a fly
// hovers, a pier's picture is tinted red for debugging, a turtle, a frog or a big frog takes the
// picture's place.
void build_living_decoration(const json& asset, engine::Group& group, const std::string& layer_name,
                             const std::string& frame, const std::shared_ptr<engine::Image>& picture,
                             const builder_sheets& sheets, walk_point at, const decoration_rules& rules,
                             bool debug_boxes, labyrinth_level& level) {
    auto& ih = *gb().ih;
    if (frame == "mux") {
        ih.simpleMovementInit(level.sm, {.img = picture, .type = "horizontal", .move = 10});
    } else if (contains(layer_name, "prichal") && debug_boxes) {
        // Each row makes one output channel from red, green, blue, alpha and a constant. Green and
        // blue come out as 0 while red and alpha pass through, so the picture keeps its shape and
        // transparency.
        picture->setColorMatrix({1, 0, 0, 0, 0,  //
                                 0, 0, 0, 0, 0,  //
                                 0, 0, 0, 0, 0,  //
                                 0, 0, 0, 1, 0});
    } else if (frame == "cherep1") {
        if (auto turtle = build_turtle(group, picture, at, sheets)) level.cherep_data.push_back(std::move(turtle));
    } else if (text_or_empty(asset, "name").starts_with("frog_") && has_userprops(asset)) {
        // A null frog means its spots were missing from the layout; build_frog returns before it
        // replaces the picture, which stays in the layer. A frog that merely lacks its sheet or
        // skeleton is still returned and kept, so it goes on barring the way.
        if (auto frog = build_frog(asset, group, picture, at, sheets, rules.frog_skeleton_y))
            level.frog_data.push_back(std::move(frog));
    } else if (layer_name == "jaba") {
        // On null both the picture and the group that replaced it have already been removed, so
        // nothing is left to see or touch at this point.
        if (auto big = build_big_frog(group, picture, at, sheets)) level.big_frogs.push_back(std::move(big));
    }
}

// A frog's spot: a picture or a marker named "point_frog_...", by its top-left corner.
void add_frog_spot(const json& asset, walk_point at, labyrinth_level& level) {
    // The spot is filed under the asset's name, the key that a frog's place_left, place_right and
    // place_current are looked up by. A second asset of the same name replaces the first.
    frog_spot spot;
    spot.x = at.x;
    spot.y = at.y;
    spot.width = number_or(asset, "width", 0);
    spot.height = number_or(asset, "height", 0);
    spot.bounds = {spot.x, spot.y, spot.x + spot.width, spot.y + spot.height};
    level.frog_points_data[text_or_empty(asset, "name")] = spot;
}

// A pier is its layer's drawn extent in level units, measured as the layer is built.
void add_pier(const engine::GroupPtr& layer, engine::Group& level_group, labyrinth_level& level) {
    if (layer->numChildren() == 0) {
        engine::log_line("labyrinth: the pier layer " + layer->name + " draws nothing; it is no pier");
        return;
    }
    // The bounds come in content coordinates, which depend on where the level group stands.
    // Passing both corners through contentToLocal gives a box in the level's own units, the same
    // units as the layout points.
    const engine::Bounds drawn = layer->contentBounds();
    const engine::Point top_left = level_group.contentToLocal(drawn.xMin, drawn.yMin);
    const engine::Point bottom_right = level_group.contentToLocal(drawn.xMax, drawn.yMax);
    level.prichal_data.push_back(
        std::make_shared<pier_record>(pier_record{layer, {top_left.x, top_left.y, bottom_right.x, bottom_right.y}}));
}

// The outline of a box in the debug colours.
void outline(engine::Group& group, const box& b, engine::Color colour) {
    auto rect = gb().runtime->display().newRect(b.min_x, b.min_y, b.max_x - b.min_x, b.max_y - b.min_y, &group);
    // A fill with alpha 0 leaves the picture beneath visible; the stroke alone shows the box.
    rect->setFillColor(0, 0, 0, 0);
    rect->strokeWidth = 1;
    rect->strokeColor = colour;
    rect->name = "debug_box";
}

// The anchor is the fraction of the size lying left of and above the object's position. With x
// 100, width 40 and anchor 0.5 the box runs from 80 to 120; with anchor 0 it would run from 100 to
// 140. The result is in the parent's coordinates, and the rotation is not considered.
box box_of(const engine::DisplayObject& o) {
    return {o.x - o.anchorX() * o.width(), o.y - o.anchorY() * o.height(), o.x + (1 - o.anchorX()) * o.width(),
            o.y + (1 - o.anchorY()) * o.height()};
}

void build_decoration(const json& asset, engine::Group& group, const std::string& layer_name,
                      const builder_sheets& sheets, walk_point at, const decoration_rules& rules,
                      bool debug_boxes, labyrinth_level& level) {
    auto& ih = *gb().ih;
    const std::string frame = layout_frame_name(text_or_empty(asset, "asset"));
    // A frame found in none of the sheets ends the work here: the asset is skipped without a log
    // line.
    auto picture = ih.findInSheets(frame, sheets.sheets, at.x, at.y, &group);
    if (!picture) return;
    picture->name = text_or_empty(asset, "name");
    // A flip is a factor of 1 or -1 on the scale, so xScale 0.8 with xFlip -1 gives -0.8, a
    // mirrored picture. A missing field counts as 1.
    picture->xScale = number_or(asset, "xScale", 1) * number_or(asset, "xFlip", 1);
    picture->yScale = number_or(asset, "yScale", 1) * number_or(asset, "yFlip", 1);
    picture->setAnchor(0.5, 0.5);
    picture->rotation = number_or(asset, "rotation", 0);
    if (layer_name == "rom1plan") {
        // Dims this layer with a blue cast: white (1, 1, 1) turns into (0.6, 0.7, 0.9), and alpha
        // is unchanged.
        picture->setColorMatrix({0.6f, 0, 0, 0, 0,  //
                                 0, 0.7f, 0, 0, 0,  //
                                 0, 0, 0.9f, 0, 0,  //
                                 0, 0, 0, 1, 0});
    }
    if (const auto move = sway_of(frame, rules)) {
        // Anchor (0.5, 1) is the middle of the lower edge. It is set before the movement starts so
        // that the picture turns about its foot and not about its middle.
        ih.position_by_anchors(*picture, 0.5, 1);
        ih.simpleMovementInit(level.sm, {.img = picture, .type = "rotation", .move = *move});
    }
    if (rules.rainbow_alpha && frame == "raduga") picture->setAlpha(*rules.rainbow_alpha);
    // This step comes last because it may take the picture out of the layer and put a group in its
    // place. That group takes its name from the picture, so the name must be set by then.
    if (rules.family == labyrinth_family::frogs_and_turtles)
        build_living_decoration(asset, group, layer_name, frame, picture, sheets, at, rules, debug_boxes, level);
}

void build_star(engine::Group& group, const builder_sheets& sheets, walk_point at, bool debug_boxes,
                labyrinth_level& level) {
    GB& g = gb();
    auto sprite = g.runtime->display().newSprite(sheets.star_sprite, star_sequence(), &group);
    if (!sprite) {
        engine::log_line("labyrinth: no star sprite sheet; the star at (" + std::to_string(at.x) + ", " +
                         std::to_string(at.y) + ") is left out");
        return;
    }
    sprite->name = "star";
    sprite->x = at.x;
    sprite->y = at.y;
    sprite->setAnchor(0.5, 0.5);
    // A random starting frame keeps the stars from all turning in step.
    sprite->setFrame(g.system->random().integer(1, 31), g.runtime->now());
    sprite->play(g.runtime->now());
    // The box depends on the anchor, so it can be measured only after setAnchor. It is stored once
    // here and does not follow the sprite if that moves later.
    star_record star{sprite, box_of(*sprite)};
    if (debug_boxes) outline(group, star.bounds, {1, 1, 0, 1});
    level.stars_data.push_back(std::move(star));
}

// A rock is a group of its own holding two pictures at nearly the same place, the big one shown
// and the small one hidden. Both stay reachable through the record, so the rock can change its
// look without being built again.
void build_rock(const json& asset, engine::Group& group, const builder_sheets& sheets, walk_point at,
                bool debug_boxes, labyrinth_level& level) {
    GB& g = gb();
    auto& ih = *g.ih;
    auto rock = std::make_shared<rock_group>();
    rock->group = g.runtime->display().newGroup(&group);
    rock->group->name = text_or_empty(asset, "name");
    const double rotation = number_or(asset, "rotation", 0);
    rock->rock = ih.findInSheets("1", sheets.stone, at.x, at.y, rock->group.get());
    rock->smallrock = ih.findInSheets("2", sheets.stone, at.x, at.y + kSmallRockDrop, rock->group.get());
    // Half a rock is of no use: if either frame is missing, the new group leaves the layer
    // together with whichever picture was found, and no record is stored.
    if (!rock->rock || !rock->smallrock) {
        engine::log_line("labyrinth: the rock sheet lacks its frames; a rock is left out");
        rock->group->removeSelf();
        return;
    }
    rock->rock->name = "rock";
    rock->smallrock->name = "smallrock";
    for (auto* image : {rock->rock.get(), rock->smallrock.get()}) {
        image->setAnchor(0.5, 0.5);
        image->rotation = rotation;
    }
    rock->smallrock->isVisible = false;
    const double w = rock->rock->width(), h = rock->rock->height();
    // The margin widens the box sideways only. A picture 100 wide at x 500 spans 450 to 550, and
    // its box spans 380 to 620; the height stays that of the picture.
    rock->bounds = {at.x - w / 2 - kRockMargin, at.y - h / 2, at.x + w / 2 + kRockMargin, at.y + h / 2};
    // These outlines show the two pictures without the side margin, so the box in rock->bounds is
    // 70 wider on each side than what is drawn.
    if (debug_boxes) {
        outline(*rock->group, box_of(*rock->rock), {0.5f, 0, 0, 1});
        outline(*rock->group, box_of(*rock->smallrock), {0.5f, 0, 0, 1});
    }
    level.rocks_data.push_back(std::move(rock));
}

// Builds the snail without a path; read_markers later finds one by the snail's name. The record
// joins ulitki_data only after its skeleton has loaded, so the early returns drop it.
void build_snail(const json& asset, engine::Group& group, const builder_sheets& sheets, walk_point at,
                 labyrinth_level& level) {
    GB& g = gb();
    auto snail = std::make_shared<snail_record>();
    snail->name = text_or_empty(asset, "name");
    if (sheets.snail.empty()) return;
    auto params = std::make_shared<animation_params>();
    params->path = kSnailFile;
    params->sheet = sheets.snail.front().sheet;
    params->sheet_info = sheets.snail.front().sheet_info;
    params->group = &group;
    params->x = at.x;
    params->y = at.y + kSnailDrop;
    params->animation = snail->animation;
    params->loop = true;
    params->speed = 1;
    // Up to three seconds of offset, drawn in whole milliseconds and turned into seconds (1500
    // becomes 1.5), so that snails do not move in step.
    params->startTime = g.system->random().integer(0, 3000) / 1000.0;
    // The callbacks hold the snail weakly: they do not keep it alive, and once it is gone they do
    // nothing.
    std::weak_ptr<snail_record> weak = snail;
    params->onComplete = [weak] {
        if (auto s = weak.lock()) snail_completed(*s);
    };
    params->onEvent = [weak](int, const engine::Event& e) {
        if (auto s = weak.lock()) snail_event(s, std::string(e.name()));
    };
    snail->handle = g.ih->setAnimation(params);
    if (!snail->handle.skeleton) {
        engine::log_line(std::string("labyrinth: no snail: ") + kSnailFile + " cannot be read");
        return;
    }
    // The fallback name goes to the display group alone. The record's own name stays empty, and
    // that is the one compared with the path rectangles.
    snail->handle.skeleton->group->name = snail->name.empty() ? "ulitka" : snail->name;
    level.ulitki_data.push_back(std::move(snail));
}

}  // namespace

// Puts an empty group at the picture's depth in the layer and discards the picture. The name is
// carried over, but not the picture's scale, rotation or colour; callers set what they need on the
// group.
engine::GroupPtr group_in_place_of(engine::Group& layer, const std::shared_ptr<engine::Image>& picture, walk_point at,
                                   const std::string& fallback_name) {
    auto group = gb().runtime->display().newGroup();
    group->name = picture->name.empty() ? fallback_name : picture->name;
    // The index must be read while the picture is still in the layer, so the removal comes after
    // the insertion.
    layer.insertAt(layer.indexOf(picture.get()) + 1, group);  // insertAt counts from 1
    picture->removeSelf();
    group->x = at.x;
    group->y = at.y;
    return group;
}

engine::SpriteSequence star_sequence() { return {.name = "normalRun", .start = 1, .count = 32, .time = 2000, .loopCount = 0}; }

layer_kind kind_of_layer(const std::string& name, labyrinth_family family) {
    const bool marked = contains(name, "walk") || contains(name, "rock") || contains(name, "ulit") ||
                        contains(name, "stars") || contains(name, "z_mark") || contains(name, "end_level");
    // The frogs-and-turtles family leaves out each layer with "zefs" in its name; the others leave
    // out just the layer named exactly "luchi".
    const bool left_out =
        family == labyrinth_family::frogs_and_turtles ? contains(name, "zefs") : name == "luchi";
    if (!marked && !left_out) return layer_kind::decoration;
    // The first word that fits decides, so a name with both "rock" and "walk" is a rock layer.
    // "walk_cherep" and "z_markers" fit none of the four and end as not_drawn, though read_markers
    // still reads them.
    if (contains(name, "stars")) return layer_kind::stars;
    if (contains(name, "rock")) return layer_kind::rocks;
    if (contains(name, "ulit")) return layer_kind::snails;
    if (contains(name, "end_level")) return layer_kind::end_zone;
    return layer_kind::not_drawn;
}

// Goes through the layers in layout order, giving each drawn one a group under level_group, and
// fills the level's lists from their assets. Layers that are no array give an empty level.
labyrinth_level createLevel(engine::Group& level_group, const builder_sheets& sheets, const json& layers,
                            const level_geometry& geometry, bool debug_boxes, const decoration_rules& rules) {
    GB& g = gb();
    labyrinth_level level;
    if (!layers.is_array()) return level;
    const double dx = geometry.data_correction_offset_x, dy = geometry.data_correction_offset_y;
    for (const auto& layer : layers) {
        const std::string name = text_or_empty(layer, "name");
        const layer_kind kind = kind_of_layer(name, rules.family);
        if (kind == layer_kind::not_drawn) continue;
        if (kind == layer_kind::end_zone) {
            for (const auto& asset : assets_of(layer)) {
                // The layer's name need only contain "end_level", but the asset's must equal it.
                // If several do, the last one is kept.
                if (text_or_empty(asset, "name") != "end_level") continue;
                end_box end;
                end.x = number_or(asset, "x", 0) + dx;
                end.y = number_or(asset, "y", 0) + dy;
                end.width = number_or(asset, "width", 0);
                end.height = number_or(asset, "height", 0);
                end.bounds = {end.x, end.y, end.x + end.width, end.y + end.height};
                level.end_level = end;
            }
            continue;
        }
        auto group = g.runtime->display().newGroup(&level_group);
        group->name = name;
        level.layers[name] = group;
        // Records the names in the order the groups are created, which a lookup by name does not
        // give.
        level.z_order.push_back(name);
        // The river is built from its layer as a whole, so its assets skip the loop below. Its
        // group is already registered by now, like that of other drawn layers.
        if (rules.river && name == "river") {
            build_river(layer, *group, geometry);
            continue;
        }
        const bool family_b = rules.family == labyrinth_family::frogs_and_turtles;
        for (const auto& asset : assets_of(layer)) {
            const walk_point at{number_or(asset, "x", 0) + dx, number_or(asset, "y", 0) + dy};
            // Comes before the test for an empty "asset" because a spot may be a bare marker with
            // no picture. One that has a picture is recorded here and then drawn as well.
            if (family_b && kind == layer_kind::decoration && text_or_empty(asset, "name").starts_with("point_frog_"))
                add_frog_spot(asset, at, level);
            if (text_or_empty(asset, "asset").empty()) continue;
            switch (kind) {
                case layer_kind::decoration:
                    build_decoration(asset, *group, name, sheets, at, rules, debug_boxes, level);
                    break;
                case layer_kind::stars: build_star(*group, sheets, at, debug_boxes, level); break;
                case layer_kind::rocks: build_rock(asset, *group, sheets, at, debug_boxes, level); break;
                case layer_kind::snails: build_snail(asset, *group, sheets, at, level); break;
                default: break;
            }
        }
        // Has to follow the asset loop, since the pier's box is measured from what the layer has
        // drawn.
        if (family_b && kind == layer_kind::decoration && contains(name, "prichal")) add_pier(group, level_group, level);
    }
    // Waits until all layers are read, because a frog's spot may lie in a later layer than the
    // frog. A frog whose current spot is unknown stays at its layout point.
    if (rules.family == labyrinth_family::frogs_and_turtles) place_frogs(level);
    return level;
}

// Run it after createLevel: it writes paths into the snails that createLevel has put in the level,
// and with none there the path rectangles would find no snail.
level_markers read_markers(const json& layers, const level_geometry& geometry, labyrinth_level& level,
                           const std::string& snail_path_layer, bool walk_rects_name_snails) {
    level_markers out;
    if (!layers.is_array()) return out;
    const double dx = geometry.data_correction_offset_x, dy = geometry.data_correction_offset_y;
    // Adds the same correction as createLevel, so that the rectangles line up with the pictures.
    auto rect_of = [dx, dy](const json& asset) {
        return make_walk_rect(number_or(asset, "x", 0) + dx, number_or(asset, "y", 0) + dy,
                              number_or(asset, "width", 0), number_or(asset, "height", 0),
                              text_or_empty(asset, "name"));
    };
    for (const auto& layer : layers) {
        const std::string name = text_or_empty(layer, "name");
        // Layer names are compared whole here, unlike in kind_of_layer. The first branch that fits
        // takes the layer, so a snail_path_layer equal to "walk" is handled by the walk branch.
        if (name == "walk_cherep") {
            for (const auto& asset : assets_of(layer)) out.lanes.push_back(rect_of(asset));
        } else if (name == "walk") {
            for (const auto& asset : assets_of(layer)) {
                out.walk.push_back(rect_of(asset));
                // With this switch on, a walk rectangle bearing a snail's name also becomes that
                // snail's path, and it still counts as ground for the hero. Snails sharing a name
                // all get it, and a later rectangle of that name replaces it.
                if (!walk_rects_name_snails) continue;
                for (auto& snail : level.ulitki_data)
                    if (snail->name == out.walk.back().name) snail->path = out.walk.back();
            }
        } else if (name == "z_markers") {
            for (const auto& asset : assets_of(layer))
                out.z_markers.push_back({number_or(asset, "y", 0) + dy, text_or_empty(asset, "name")});
        } else if (name == snail_path_layer) {
            for (const auto& asset : assets_of(layer)) {
                const walk_rect path = rect_of(asset);
                for (auto& snail : level.ulitki_data)
                    if (snail->name == path.name) snail->path = path;
            }
        }
    }
    // Ascending by y, with equal heights left in layout order: markers at 300, 120 and 300 become
    // 120, then the two at 300 as they stood.
    std::stable_sort(out.z_markers.begin(), out.z_markers.end(),
                     [](const z_marker& a, const z_marker& b) { return a.y < b.y; });
    if (out.walk.empty()) engine::log_line("labyrinth: the layout has no walk rectangles; the hero cannot walk");
    for (const auto& snail : level.ulitki_data)
        if (!snail->path) engine::log_line("labyrinth: the snail " + snail->name + " has no path; it stays where it is");
    return out;
}

}  // namespace zef::lab
