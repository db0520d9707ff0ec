// The ants scene: the level build, the path and the walker, the camera, the daisies and the end.
#include "levels/ants/ants_level.h"

#include <algorithm>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "frame/congrathelper.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "frame/star_in_bag_helper.h"

namespace zef {

using nlohmann::json;

namespace {

using engine::number_or;
using engine::text_or_empty;

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Items are tested first and win: a layer named "b_up_items" counts as items, not as a marker
// layer.
bool is_items_layer(const std::string& name) { return contains(name, "items"); }
bool is_marker_layer(const std::string& name) {
    return !is_items_layer(name) && (contains(name, "b_up") || contains(name, "b_centr") || contains(name, "a_front"));
}

// The row's sheets in lookup order: under res.ants, or a module named in full.
std::vector<sheet_request> sheet_requests(const ants_row& row) {
    std::vector<sheet_request> requests;
    for (const auto& name : row.sheets) {
        // The prefix decides: "res.common" is asked for as a whole atlas name, any other name as a
        // text that collectSheets looks up under res.ants.
        if (name.starts_with("res.")) requests.push_back({.atlas = name});
        else requests.push_back({.text = name});
    }
    return requests;
}

}  // namespace

std::vector<std::string> ants_level_pictures(const ants_row& row) {
    // Uses the same requests as create, so the pictures named here are those of the sheets the
    // level collects.
    return gb().ih->sheetPictures("res.ants", sheet_requests(row));
}

void ants_level::queue_sound(const std::string& key) const {
    // Keys that this row did not load are dropped silently, which lets on_walker_event pass on
    // every animation event by its name.
    if (sounds_.contains(key)) gb().sfx->newQueue({queue_item(key)});
}

void ants_level::create(engine::SceneEvent& event) {
    GB& g = gb();
    g.prevscreen = "map";
    g.analytics.logEvent(row_.id);
    g.sfx->play(g.sfx->ants_theme, {1, -1});
    // Cleared first because queue_sound takes this map as the list of what may be played.
    sounds_.clear();
    for (const auto& key : row_.sounds) sounds_[key] = "res/sounds/" + key;
    g.sfx->loadSounds(sounds_);

    const auto& screen = g.runtime->screen();
    // Started afresh so that no camera position is carried over from an earlier create.
    geometry_ = ants_geometry{};
    geometry_.level_width = row_.level_width;
    geometry_.level_height = row_.level_height;
    geometry_.screen_width = screen.actualContentWidth();
    geometry_.screen_height = screen.actualContentHeight();
    geometry_.x_offset = getXOffset();
    geometry_.y_offset = getYOffset();
    geometry_.offset_x = 0.0;
    // The level group is placed at minus this offset: a start of 200 with getYOffset() at -20
    // gives 220, so the group stands at y = -220.
    geometry_.offset_y = row_.start_offset_y - getYOffset();

    auto& display = g.runtime->display();
    level_group_ = display.newGroup(&event.view);
    level_group_->name = "level";
    popup_group_ = display.newGroup(&event.view);
    popup_group_->name = "popup";
    ui_group_ = display.newGroup(&event.view);
    ui_group_->name = "ui";
    level_group_->x = -geometry_.offset_x;
    level_group_->y = -geometry_.offset_y;

    stars_ = g.star_in_bag_helper->init(ui_group_);

    sheets_ = g.ih->collectSheets("res.ants", sheet_requests(row_));

    const auto layout = atlas_add(row_.layout);
    // `layers` points into `layout`, so `layout` has to stay alive until the last use of `layers`
    // in this method.
    const json* layers = layout && layout->is_object() && layout->contains(row_.root_key) ? &(*layout)[row_.root_key]
                                                                                           : nullptr;
    if (!layers || !layers->is_array()) {
        engine::log_line(row_.id + ": no layout " + row_.layout + " with the root key " + row_.root_key);
    } else {
        createLevel(sheets_, *layers);
        graph_ = build_path_graph(*layers);
    }

    current_node_ = "a1";
    // With all of these false, the first update finds the walker standing and free, and so calls
    // choose_next for a1.
    is_moving_ = is_blocked_ = quiz_open_ = stalled_ = back_locked_ = false;
    // The factor is the diagonal of a unit square: a walk_speed of 5 gives a step length of about
    // 7.07.
    step_length_ = row_.walk_speed * std::sqrt(2.0);
    step_ = {};
    berry_skin_ = row_.skins.front();
    hint_shown_ = false;
    pending_outcome_ = 0;

    // Without a1 there is neither a walker nor a frame listener, so update never runs on an
    // `ants_` that was not made.
    if (graph_.path_nodes.contains("a1")) {
        create_walker();
        load_quiz_animations();
        update_id_ = enterframe_add([this](const engine::FrameEvent& e) { update(e); });
    } else if (layers) {
        engine::log_line(row_.id + ": the layout has no waypoint a1");
    }
    // Made whether or not the layout could be read, so the player can still leave a level that
    // came out empty.
    create_back_button();
}

void ants_level::show(engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::Did) screenFadeOut();
}

void ants_level::hide(engine::SceneEvent& event) {
    if (event.phase != engine::ScenePhase::Will) return;
    clean_scene();
    playing_once_.clear();
}

// --- The level build -----------------------------------------------------------------------------

void ants_level::createLevel(const sheet_list& sheets, const json& layers) {
    auto& display = gb().runtime->display();
    // These containers describe the groups about to be built, so entries of an earlier build must
    // not remain.
    layers_.clear();
    stones_data_.clear();
    sm_ = {};
    for (const json& layer : layers) {
        if (!layer.is_object()) continue;
        const std::string name = text_or_empty(layer, "name");
        auto group = display.newGroup(level_group_.get());
        group->name = name;
        // Every layer gets a group, even one whose assets are not drawn, because start_move looks
        // up the waypoint's layer here. If two layers share a name, the later one takes the entry.
        layers_[name] = group;
        auto assets = layer.find("assets");
        if (assets == layer.end() || !assets->is_array()) continue;
        // In an items layer only the row's stone asset is built. Marker layers stay empty groups,
        // and all others are drawn in full.
        if (is_items_layer(name)) {
            for (const json& asset : *assets)
                if (asset.is_object() && text_or_empty(asset, "asset") == row_.stone_asset)
                    build_stone(*group, name, asset, sheets);
        } else if (!is_marker_layer(name)) {
            build_drawn_layer(*group, *assets, sheets);
        }
    }
}

void ants_level::build_drawn_layer(engine::Group& group, const json& assets, const sheet_list& sheets) {
    imghelper& ih = *gb().ih;
    for (const json& asset : assets) {
        if (!asset.is_object()) continue;
        const std::string source = text_or_empty(asset, "asset");
        if (source.empty()) continue;  // a marker
        const std::string frame = layout_frame_name(source);
        auto picture = ih.findInSheets(frame, sheets, number_or(asset, "x", 0) + geometry_.data_correction_offset_x,
                                       number_or(asset, "y", 0) + geometry_.data_correction_offset_y, &group);
        if (!picture) continue;
        picture->name = text_or_empty(asset, "name");
        // Scaling and turning work about the anchor, so with the anchor in the centre a flipped
        // picture is mirrored in place.
        picture->setAnchor(0.5, 0.5);
        // Size and mirroring are separate in the layout and multiplied here: a scale of 2 with a
        // flip of -1 gives -2.
        picture->xScale = number_or(asset, "xScale", 1) * number_or(asset, "xFlip", 1);
        picture->yScale = number_or(asset, "yScale", 1) * number_or(asset, "yFlip", 1);
        picture->rotation = number_or(asset, "rotation", 0);
        if (frame == "romash_stebel" || frame == "romash") {
            // Moves the anchor to the middle of the bottom edge, so that the rotation registered
            // next swings the flower about its foot.
            ih.position_by_anchors(*picture, 0.5, 1.0);
            ih.simpleMovementInit(sm_, {.img = picture, .type = "rotation", .move = 2.0});
        }
    }
}

void ants_level::create_walker() {
    GB& g = gb();
    const path_node& start = graph_.path_nodes.at("a1");
    ants_ = g.runtime->display().newGroup(level_group_.get());
    ants_->name = "ants";
    // The target starts equal to the position, so there is no leg to walk until choose_next sets
    // one.
    ants_->x = move_to_x_ = start.x + geometry_.data_correction_offset_x;
    ants_->y = move_to_y_ = start.y + geometry_.data_correction_offset_y;

    const animation_data data = g.ih->getAnimationData(row_.walker_export);
    // The group without a skeleton still moves along the path, so the level can be played on.
    // `walker_.state` is then null and must be tested before use, as rest_at_stone does.
    if (!data.skeleton_json) {
        engine::log_line(row_.id + ": the walker's export cannot be read; it walks unseen");
        return;
    }
    // The blend times are set on the loaded data before the animation is made from it below.
    for (const auto& [from, to] : row_.mixes) data.state_json->setMix(from, to, row_.mix_seconds);
    auto params = std::make_shared<animation_params>();
    params->sheet_list = sheets_;
    params->group = ants_.get();
    params->skin = row_.skins.front();
    params->animation = "walk";
    params->loop = true;
    params->speed = 1.0;
    if (row_.berry_pictures) {
        params->create_image_callback = [this](const engine::Attachment& a, const engine::Slot&) -> engine::DisplayObjectPtr {
            static const std::map<std::string, std::string> berries = {
                {"berry_1", "be1"}, {"berry_2", "be2"}, {"berry_3", "be3"}};
            auto it = berries.find(a.name());
            // Null leaves the attachment to the usual lookup by name. For a berry the holder is
            // returned even if its picture is not found, so the attachment then shows nothing.
            if (it == berries.end()) return nullptr;
            auto holder = std::make_shared<engine::Group>();
            auto picture = gb().ih->findInSheets(it->second, sheets_, -140, -95, holder.get());
            if (picture) picture->setAnchor(0, 0);
            return holder;
        };
    }
    walker_ = g.ih->setAnimationFromData(data, params);
    walker_.state->setOnComplete([this](int track, int) {
        if (track == 0) on_walker_complete();
    });
    walker_.state->setOnEvent([this](int, const engine::Event& e) { on_walker_event(e); });
}

void ants_level::on_walker_event(const engine::Event& e) { queue_sound(e.name()); }

void ants_level::on_walker_complete() {
    // Looping animations such as "walk" complete again and again, so the waiting step runs only
    // when "congrat" is the one that ended.
    if (!after_walker_animation_ || walker_.state->currentName(0) != "congrat") return;
    // The member is emptied before the call, so the step may set a new one without its being wiped
    // afterwards.
    auto next = std::move(after_walker_animation_);
    after_walker_animation_ = nullptr;
    next();
}

void ants_level::create_back_button() {
    GB& g = gb();
    auto back = g.ih->findInSheets("button_back", sheets_, getXOffset() + 10, getYOffset() + 10, ui_group_.get());
    if (!back) return;
    back->name = "button_back";
    g.ih->newButtonFromElement({.btn = back, .onRelease = [this](const engine::TouchEvent*) {
                                    // While `back_locked_` is set, a press does nothing: no sound,
                                    // no logged event and no change of scene.
                                    if (back_locked_) return;
                                    gb().sfx->newQueue({queue_item("button_red_click")});
                                    gb().analytics.logEvent(row_.exit_event);
                                    go_to_scene("map", {{"fromlevel", row_.id}});
                                }});
}

// --- Every frame ---------------------------------------------------------------------------------

void ants_level::update(const engine::FrameEvent&) {
    // Arriving clears `is_moving_`, so the test further down chooses the next leg in the same
    // frame; the first step of that leg comes with the next frame.
    if (is_moving_) walk_step();
    // Placed after the step, which may have moved the camera, and before choose_next, which may
    // end the level and clean the scene.
    level_group_->x = -geometry_.offset_x;
    level_group_->y = -geometry_.offset_y;
    if (!is_moving_ && !is_blocked_ && !stalled_) choose_next();
    if (update_id_ == 0) return;  // the level has ended
    gb().ih->simpleMovement(sm_);
}

void ants_level::walk_step() {
    double sx = 0, sy = 0;
    // next_step fills sx and sy, or returns false when the leg is over. The camera is given the
    // same step as the walker, after he has moved.
    if (!next_step(ants_->x, ants_->y, move_to_x_, move_to_y_, step_, sx, sy)) {
        is_moving_ = false;
        return;
    }
    ants_->x += sx;
    ants_->y += sy;
    follow_camera(geometry_, ants_->x, ants_->y, sx, sy);
}

void ants_level::stall(const std::string& why) {
    engine::log_line(row_.id + ": " + why + "; the walker stops there");
    // Stops update from calling choose_next again, so the reason is logged once and not in every
    // frame.
    stalled_ = true;
}

void ants_level::choose_next() {
    // A node missing from the table is a fault in the layout and stalls the walker; the regular
    // end of the path is a shape of its own, handled below.
    auto found = graph_.node_entries.find(current_node_);
    if (found == graph_.node_entries.end()) return stall(current_node_ + " has no entries");
    const std::vector<std::string>& entries = found->second;
    switch (shape_of(entries)) {
    case entry_shape::end:
        return finish_level();
    case entry_shape::bad:
        return stall(current_node_ + " mixes stones and waypoints or names several waypoints");
    case entry_shape::walk:
        // start_move reads the waypoint with at(), which throws for an unknown name, so the name
        // is checked here first.
        if (!graph_.path_nodes.contains(entries.front()))
            return stall(current_node_ + " leads to " + entries.front() + ", which is no waypoint");
        return start_move(entries.front());
    case entry_shape::stones: {
        bool offered = false;
        for (const auto& stone : entries) {
            if (!stones_data_.contains(stone)) {
                engine::log_line(row_.id + ": " + current_node_ + " names the stone " + stone + ", which is not built");
                // An unbuilt stone is skipped and the others are still offered. Only when none is
                // left does the walker stall.
                continue;
            }
            rest_at_stone();
            offered = true;
            // Keeps update from choosing again while a stone is on offer; it is set before
            // offer_stone so that the call finds the walker already blocked.
            is_blocked_ = true;
            offer_stone(stone);
        }
        if (!offered) stall(current_node_ + " offers no stone");
        return;
    }
    }
}

void ants_level::rest_at_stone() {
    if (walker_.state) walker_.state->setAnimation(0, "rest", true);
}

void ants_level::start_move(const std::string& waypoint) {
    const path_node& node = graph_.path_nodes.at(waypoint);
    // The node changes when the leg starts, not when it ends, so on arrival choose_next reads the
    // entries of the waypoint just reached.
    current_node_ = waypoint;
    move_to_x_ = node.x + geometry_.data_correction_offset_x;
    move_to_y_ = node.y + geometry_.data_correction_offset_y;
    // The walker joins the waypoint's layer at the start of the leg and so takes that layer's
    // depth. If no such layer was built, he stays in the group he is in.
    if (auto layer = layers_.find(node.layer_name); layer != layers_.end()) layer->second->insert(ants_);
    step_ = step_towards(ants_->x, ants_->y, move_to_x_, move_to_y_, step_length_);
    is_moving_ = true;
}

void ants_level::finish_level() {
    // Runs from within update. The zero id tells update, once this returns, to leave without
    // touching the cleaned scene.
    enterframe_remove(update_id_);
    update_id_ = 0;
    // Read before clean_scene, so the total handed to the congratulation panel does not depend on
    // what the cleaning leaves behind.
    const int collected = stars_ ? stars_->stars_collected : 0;
    clean_scene();
    gb().congrathelper->init({.next = "map", .current = row_.id, .collected = collected});
}

}  // namespace zef
