// The home scene's dragging: taking and carrying items, the release (backpack, fixed places,
// landing), the surfaces, the falls, the backpack and the per-frame listener.
#include <algorithm>
#include <cmath>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "levels/home/home_level.h"

namespace zef::home {

namespace {

// An item is carried in the HUD while it is held and goes back to the room's drop layer at the
// release. release then tries the backpack, the fixed places and the surfaces in that order, and
// start_fall puts the item among fallers_, which update_home steps once per call. Packing counts
// bag_left_ down, and the release that finds it at zero, with a list that is not empty, ends the
// level. The bag's opened_ flag is shared by the item's touch, the HUD's touch and the tutorial
// hand, which go through open_bag and close_bag.
constexpr double kW = engine::Screen::kContentWidth;
constexpr double kH = engine::Screen::kContentHeight;
constexpr char kHandlePlace[] = "static_item_s_cabinet_ruchka_on";

// Sizes are s, m and b; a surface type that is not listed takes nothing. A medium item may lie on
// bl, for example, though find_surface turns only a big one there.
bool takes(const std::string& pol_type, char size) {
    if (pol_type == "aa") return true;
    if (pol_type == "ms") return size == 's' || size == 'm';
    if (pol_type == "bm" || pol_type == "bl" || pol_type == "br") return size == 'm' || size == 'b';
    if (pol_type == "ss") return size == 's';
    return false;
}

bool ends_touch(engine::TouchPhase phase) {
    return phase == engine::TouchPhase::Ended || phase == engine::TouchPhase::Cancelled;
}

}  // namespace

bool home_level::enabled(const std::optional<std::string>& enable_with) const {
    // No condition means enabled; a condition naming a layer that does not exist means disabled.
    if (!enable_with) return true;
    const engine::Group* group = table_.layer(*enable_with);
    return group && group->isVisible;
}

void home_level::move_to_layer(const home_ref& object, const std::optional<std::string>& layer_name) {
    // Without a name, or with an unknown one, the item stays in its present group; otherwise the
    // parent and the stored layer name change together.
    if (!layer_name) return;
    engine::Group* group = table_.layer(*layer_name);
    if (!group) return;
    group->insert(object->view);
    object->set_layer_name(*layer_name);
}

void home_level::to_hud(const home_ref& item, double x, double y) {
    hud_->insert(item->view);
    item->view->x = x;
    item->view->y = y;
}

void home_level::to_drop_layer(const home_ref& item, double room_x, double room_y) {
    drop_layer_->insert(item->view);
    item->view->x = room_x;
    item->view->y = room_y;
}

void home_level::remove_from_interest(const home_ref& object) { find_and_remove(table_.interest, object); }

void home_level::remove_faller(const home_ref& object) { find_and_remove(fallers_, object); }

bool home_level::on_item_touch(const home_ref& item, engine::TouchEvent& event) {
    // The room is scrolled under the screen: a touch at x 300 with an offset of 400 is at 700 in
    // the room.
    const double room_x = event.x + vp_.offset_x, room_y = event.y + vp_.offset_y;
    const bool ends = ends_touch(event.phase);
    if (enabled(item->enable_with) && !locked_) {
        if (event.phase == engine::TouchPhase::Began) {
            gb().runtime->input().setFocus(item->view);
            item->isFocus = true;
            to_hud(item, event.x, event.y);
            react_to_grab(item);
            item->view->rotation = 0;
            queue_sound("grab");
            // An item caught in mid-fall must leave the fallers, or step_fallers would go on
            // setting its y.
            remove_faller(item);
        } else if (item->isFocus) {
            to_hud(item, event.x, event.y);
            react_to_held(item);
            pr(item->name, engine::touchPhaseName(event.phase));
            // After packing with more still to pack, the bag is left open here; the timer set in
            // pack closes it.
            if (ends && release(item, room_x, room_y)) return true;
        }
    }
    if (!ends) hold_over_arrow(item, event);
    // A held item opens the closed bag on its way over it, and then moving about does not close
    // it; the release does. A release while the bag is closed does not open it.
    if (!ends && !opened_) bag_touch_at(event.x, event.y, event.phase);
    else if (ends && opened_) bag_touch_at(event.x, event.y, event.phase);
    return true;
}

// True when the release ended with the item packed and the list not yet done.
bool home_level::release(const home_ref& item, double room_x, double room_y) {
    // 1. Back into the room under the finger.
    to_drop_layer(item, room_x, room_y);
    gb().runtime->input().setFocus(nullptr);
    item->isFocus = false;
    cancel_hold();
    // 2. The backpack.
    const bool packed = opened_ && pack(item);
    // A packed item is hidden and needs no landing. The last one goes on past this line, skips fix
    // and reaches the check that ends the level.
    if (packed && bag_left_ > 0) return true;
    // 3. Fixed places.
    home_ref object = item;
    if (!packed) object = fix(item);
    // 4. Kept within the room's shown part.
    auto& view = *object->view;
    const double right = kW - 2 * getXOffset() + vp_.screen_offset * vp_.screen;
    if (view.x < getXOffset()) view.x = getXOffset() + view.width() / 2;
    else if (view.x > right) view.x = right;
    // 5. - 9. Where it lands, and its fall there.
    const landing where = find_surface(*object);
    // Layer and rotation are set before start_fall, which measures the item's contentHeight. The
    // surface's enable_with becomes the item's: on a surface tied to a layer it can be grabbed
    // only while that layer shows, and the floor lifts the condition.
    move_to_layer(object, where.layer_name);
    if (where.rotation) view.rotation = *where.rotation;
    object->enable_with = where.enable_with;
    start_fall(object, where);
    // 10. The item's own fall.
    if (object->spec_item && object->spec_item->has_drop()) {
        if (auto other = object->spec_item->drop(where, object)) object = other;
    }
    // 11. The variant rule of the carpet.
    if ((question_ == 1 && object->name == "item_s_clock_shishka") || (question_ == 3 && object->name == "item_s_duck")) {
        if (auto carpet = table_.special("kover_bad")) carpet->view->isVisible = false;
    }
    // 12. The whole list is packed.
    if (bag_left_ == 0 && !bag_items_.empty()) level_end();
    // False lets on_item_touch pass the end of the touch to an open bag, which closes it.
    return false;
}

bool home_level::pack(const home_ref& item) {
    for (size_t i = 0; i < bag_items_.size(); ++i) {
        // Packed slots are passed over, so of two silhouettes with one name the second waits for a
        // second item.
        if (bag_packed_[i] || bag_items_[i]->name != item->name) continue;
        bag_packed_[i] = true;
        queue_sound("home_item_to_bag");
        remove_from_interest(item);
        for (const auto& place : item->fixed) remove_from_interest(place);
        bag_items_[i]->setColorMatrix({});
        item->view->isVisible = false;
        --bag_left_;
        collect_star();
        hero_cheer();
        timer_add(kBagCloseMs, [this] { close_bag(); });
        return true;
    }
    return false;
}

// Snaps the item onto the first of its places that holds it; the object that stands for it then.
home_ref home_level::fix(const home_ref& item) {
    const auto& view = *item->view;
    for (const auto& place : item->fixed) {
        const auto& b = place->box;
        if (view.x < b.min_x || view.x > b.max_x || view.y < b.min_y || view.y > b.max_y) continue;
        const bool listed = std::any_of(bag_items_.begin(), bag_items_.end(),
                                        [&](const auto& s) { return s->name == item->name; });
        // An item on the list belongs in the bag: fixing would hide it before it was counted.
        if (listed) {
            engine::log_line("home: " + item->name + " is on the packing list; it is not fixed on " + place->name);
            return item;
        }
        item->view->isVisible = false;
        place->view->isVisible = true;
        remove_from_interest(item);
        remove_from_interest(place);
        home_ref object = item;
        if (item->spec_item && item->spec_item->has_fixed_listener()) {
            if (auto other = item->spec_item->fixed_listener()) object = other;
        }
        if (place->name == kHandlePlace) cabinet_hint(place);
        collect_star();
        hero_cheer();
        return object;
    }
    return item;
}

landing home_level::find_surface(const home_object& item) const {
    landing where;
    where.y = (kH - 2 * getYOffset()) + getYOffset();
    const auto& view = *item.view;
    // Half the height is scaled: y 300, height 80 and yScale 0.5 give a bottom of 320.
    const double bottom = view.y + view.height() / 2 * view.yScale;
    for (const auto& s : table_.pol_data) {
        if (!enabled(s.enable_with)) continue;
        if (view.x < s.min_x || view.x > s.max_x) continue;
        // The highest surface at or below the item's bottom wins. With a bottom of 320, a surface
        // at 500 beats a floor at 620 and one at 400 beats that; one at 319 is out. Of two equal
        // ones the first stays.
        if (!(s.min_y < where.y) || bottom > s.min_y) continue;
        if (!takes(s.pol_type, item.item_type)) continue;
        where = landing{s.min_y, s.pol_type, s.layer_name, s.enable_with, s.name, std::nullopt};
    }
    if (where.pol_type) {
        const std::string& type = *where.pol_type;
        const char size = item.item_type;
        if (type == "bl" && size == 'b') where.rotation = item.rotate_bl;
        else if (type == "br" && size == 'b') where.rotation = item.rotate_br;
        else if (type == "ms" && size == 'm') where.rotation = item.rotate_ms;
        else if (type == "aa" && size == 'm') where.rotation = item.rotate_aa;
    }
    return where;
}

void home_level::start_fall(const home_ref& object, const landing& where) {
    auto& view = *object->view;
    object->drop_from = view.y;
    // The path to where the item's lower edge meets the surface: from y 300 with a height of 80 to
    // a surface at 500 it is 500 - 40 - 300 = 160.
    object->drop_total = where.y - view.contentHeight() / 2 - view.y;
    object->drop_frame = 1;
    // An item whose resting point lies above it would rise, so the start is lifted by twice the
    // distance. With the surface at 320 instead, the total is -20: the fall starts at 260, covers
    // 20 and ends at 280, which is 320 - 40.
    if (object->drop_total < 0) {
        const double up = std::abs(object->drop_total);
        object->drop_from = view.y - 2 * up;
        object->drop_total = up;
    }
    remove_faller(object);
    fallers_.push_back(object);
}

void home_level::step_fallers() {
    // The loop works on a copy, as remove_faller changes fallers_ inside it.
    const auto falling = fallers_;
    for (const auto& object : falling) {
        auto& view = *object->view;
        const int n = object->drop_speed_coef.value_or(20);
        // Frame 20 of 20 gives 1, the end of the curve, and the item then rests at drop_from +
        // drop_total. The fall is counted in frames, not milliseconds.
        const double y = gb().eh.outBounce(static_cast<double>(object->drop_frame) / n, object->drop_from,
                                           object->drop_total, 1.0);
        // The first move upward is the bounce; the flag keeps the later ones silent.
        if (y < view.y && !object->drop_direction_up) {
            object->drop_direction_up = true;
            queue_sound("drop");
        }
        view.y = y;
        if (object->drop_frame >= n) {
            object->drop_direction_up = false;
            remove_faller(object);
        }
        ++object->drop_frame;
    }
}

void home_level::update_home(double elapsed_ms) {
    for (const auto& [name, object] : table_.specials_data) {
        if (object->spec_item && object->spec_item->has_draw_event()) object->spec_item->draw_event();
    }
    step_fallers();
    scroll_step();
    hero_walk();
    if (gb().particles) gb().particles->update(elapsed_ms);
}

// --- The backpack --------------------------------------------------------------------------------

void home_level::make_backpack() {
    auto& display = gb().runtime->display();
    bag_group_ = display.newGroup(hud_.get());
    bag_group_->name = "bag";
    bag_group_->isVisible = false;
    silhouettes_ = display.newGroup(hud_.get());
    silhouettes_->name = "bag_items";
    auto params = std::make_shared<animation_params>();
    params->path = config_.backpack_export;
    params->sheet_list = sheets_;
    params->group = bag_group_.get();
    params->x = kW - getXOffset() + 20;
    params->y = getYOffset() - 26;
    params->animation = "out";
    // The bag's background is replaced by a group of the picture and, above it, the silhouettes,
    // so that they follow the bag's animation.
    params->create_image_callback = [this](const engine::Attachment& attachment,
                                           const engine::Slot&) -> engine::DisplayObjectPtr {
        if (attachment.name() != "bg_bag_1") return nullptr;
        auto group = std::make_shared<engine::Group>();
        group->name = "bg_bag_group";
        if (auto picture = gb().ih->findInSheets("bg_bag_1", sheets_, 0, 0, group.get())) picture->setAnchor(0.5, 0.5);
        group->insert(silhouettes_);
        silhouettes_->x = silhouettes_->y = 0;
        silhouettes_->xScale = silhouettes_->yScale = 1;
        return group;
    };
    params->onComplete = [this] {
        // The first out runs with the bag hidden; its completion fades the bag in, and later
        // completions are ignored.
        if (bag_shown_) return;
        bag_shown_ = true;
        bag_group_->isVisible = true;
        bag_group_->setAlpha(0);
        engine::TransitionParams fade;
        fade.time = 200;
        fade.alpha = 1.0;
        gb().runtime->transitions().to(bag_group_, fade);
    };
    bag_ = gb().ih->setAnimation(params);
    opened_ = false;
    if (!bag_.skeleton) {
        engine::log_line("home: the backpack " + config_.backpack_export +
                         " cannot be read; the packing list stands in its place");
        silhouettes_->x = kW - getXOffset() - 110;
        silhouettes_->y = getYOffset() + 104;
        silhouettes_->xScale = silhouettes_->yScale = 0.3;
    }
    hud_->addTouchListener([this](engine::TouchEvent& event) { return on_hud_touch(event); });
}

void home_level::make_silhouettes() {
    const nlohmann::json* list = nullptr;
    for (const auto& layer : lists_) {
        if (layer.value("name", "") == list_name_) {
            list = &layer;
            break;
        }
    }
    bag_items_.clear();
    bag_packed_.clear();
    bag_left_ = 0;
    if (list && list->contains("assets") && (*list)["assets"].is_array()) {
        for (const auto& asset : (*list)["assets"]) {
            // Layout coordinates are moved to the silhouettes' own origin: x 800 becomes 35, y 300
            // becomes 50.
            auto picture = gb().ih->findInSheets(layout_frame_name(asset.value("asset", "")), sheets_,
                                                 number_or(asset, "x", 0) - 765, number_or(asset, "y", 0) - 250,
                                                 silhouettes_.get());
            if (!picture) continue;
            const std::string name = asset.value("name", "");
            const bool present = std::any_of(table_.draggable_data.begin(), table_.draggable_data.end(),
                                             [&](const home_ref& d) { return d->name == name; });
            picture->xScale = number_or(asset, "xScale", 1) * number_or(asset, "xFlip", 1);
            picture->yScale = number_or(asset, "yScale", 1) * number_or(asset, "yFlip", 1);
            picture->setAnchor(0.5, 0.5);
            picture->rotation = number_or(asset, "rotation", 0);
            picture->name = name;
            picture->props()["layer_name"] = list_name_;
            gb().ih->fill_min_max(*picture);
            // Red, green and blue become 0 and alpha is halved, which leaves a half-transparent
            // black shape.
            picture->setColorMatrix({0, 0, 0, 0, 0,  //
                                     0, 0, 0, 0, 0,  //
                                     0, 0, 0, 0, 0,  //
                                     0, 0, 0, 0.5f, 0});
            bag_items_.push_back(picture);
            // bag_items_ and bag_packed_ share their index. An item missing from the room counts
            // as packed at once, or bag_left_ could not reach zero.
            bag_packed_.push_back(!present);
            if (present) ++bag_left_;
            else engine::log_line("home: the packing list's " + name + " is in no variant's room; it is not counted");
        }
    }
    for (const auto& silhouette : bag_items_) {
        for (const auto& item : table_.draggable_data)
            if (item->name == silhouette->name) table_.interest.push_back(item);
    }
}

void home_level::open_bag() {
    if (opened_) return;
    queue_sound("bag_open");
    if (bag_.state) bag_.state->setAnimation(0, "in", false);
    opened_ = true;
}

void home_level::close_bag() {
    if (!opened_) return;
    queue_sound("bag_close");
    if (bag_.state) bag_.state->setAnimation(0, "out", false);
    opened_ = false;
}

void home_level::bag_touch_at(double x, double y, std::optional<engine::TouchPhase> phase) {
    if (vp_.move_total) return;
    if (!opened_) {
        if (in_closed_zone(x, y)) open_bag();
    } else if ((phase && ends_touch(*phase)) || !in_open_zone(x, y)) {
        // The end of a touch closes the open bag wherever it falls; the tutorial hand passes no
        // phase, so for it the zone alone decides.
        close_bag();
    }
}

bool home_level::on_hud_touch(engine::TouchEvent& event) {
    if (event.phase == engine::TouchPhase::Began) {
        if (opened_ && in_open_zone(event.x, event.y)) {
            close_bag();
            return true;
        }
        if (!opened_ && in_closed_zone(event.x, event.y)) {
            open_bag();
            return true;
        }
        return false;
    }
    // The touch that opened the bag at its beginning ends here without closing it.
    if (ends_touch(event.phase) && opened_ && in_open_zone(event.x, event.y)) return true;
    return false;
}

}  // namespace zef::home
