// The home scene's scrolling: the two arrows, the glide from screen to screen, and the hold of a
// carried item over an arrow, which carries it along.
#include <cmath>

#include "engine/app/runtime.h"
#include "engine/transition/easing.h"
#include "frame/main.h"
#include "levels/home/home_level.h"

namespace zef::home {

namespace {

constexpr double kW = engine::Screen::kContentWidth;
constexpr double kH = engine::Screen::kContentHeight;

bool inside(const box_fields& b, double x, double y) {
    return x >= b.min_x && x <= b.max_x && y >= b.min_y && y <= b.max_y;
}

}  // namespace

void home_level::make_arrows() {
    auto& ih = *gb().ih;
    const auto make = [&](const std::string& direction, bool right) -> engine::DisplayObjectPtr {
        auto arrow = ih.findInSheets("button_arrow", sheets_, 0, 0, hud_.get());
        if (!arrow) return nullptr;
        arrow->name = right ? "arrow_right" : "arrow_left";
        arrow->setAnchor(0.5, 0.5);
        // Size is read before the scale is set, so the margins below rest on the unscaled picture.
        // One picture serves both sides: the negative xScale mirrors it to point left.
        const double w = arrow->width(), h = arrow->height();
        arrow->x = right ? kW - getXOffset() - w / 2 - 30 : getXOffset() + w / 2 + 30;
        arrow->y = kH / 2 + getYOffset() - h / 2;
        arrow->xScale = right ? 0.7 : -0.7;
        arrow->yScale = 0.7;
        ih.newButtonFromElement({.btn = arrow,
                                 .onRelease =
                                     [this, direction](const engine::TouchEvent*) {
                                         queue_sound("button_green_click");
                                         // The click sounds even while the scene is locked; only
                                         // the scroll is held back.
                                         if (!locked_) scroll_screen(direction);
                                     },
                                 .clickScale = 1.0});
        return arrow;
    };
    right_arrow_ = make("right", true);
    left_arrow_ = make("left", false);
    // The boxes are taken once and compared with touch positions later. They stay valid because a
    // glide moves room_, not the arrows.
    if (right_arrow_) right_box_ = ih.fill_min_max(*right_arrow_);
    if (left_arrow_) {
        left_arrow_->isVisible = false;
        left_box_ = ih.fill_min_max(*left_arrow_);
    }
}

void home_level::update_arrows() {
    // With two screens, screen 0 shows only the right arrow and screen 1 only the left.
    if (left_arrow_) left_arrow_->isVisible = vp_.screen > 0;
    if (right_arrow_) right_arrow_->isVisible = vp_.screen < vp_.screens_count - 1;
}

void home_level::scroll_screen(const std::string& direction, std::function<void()> on_complete) {
    scrolled_ = true;
    // A set move_total means a glide is running. A call made meanwhile is dropped together with
    // its on_complete.
    if (vp_.move_total) return;
    if (direction == "left" && vp_.screen > 0) --vp_.screen;
    else if (direction == "right" && vp_.screen + 1 < vp_.screens_count) ++vp_.screen;
    vp_.offset_x_from = vp_.offset_x;
    // With a screen_offset of 1022, going from screen 0 to 1 gives 1022 and going back gives
    // -1022. At the last screen the total is 0 but still set, so the glide runs its frames without
    // moving and on_complete is called as usual.
    vp_.move_total = vp_.screen_offset * vp_.screen - vp_.offset_x;
    vp_.on_move_complete = std::move(on_complete);
    vp_.frame = 1;
    update_arrows();
}

void home_level::scroll_step() {
    // Does nothing between glides. Frames count from 1 to kGlideFrames, so the last step is
    // computed at exactly 30/30.
    if (!vp_.move_total || !vp_.offset_x_from) return;
    vp_.offset_x = engine::easing::inOutQuad(static_cast<double>(vp_.frame) / kGlideFrames, *vp_.offset_x_from,
                                             *vp_.move_total, 1.0);
    ++vp_.frame;
    if (vp_.frame > kGlideFrames) {
        vp_.frame = 0;
        vp_.move_total.reset();
        vp_.offset_x_from.reset();
        vp_.offset_x = std::round(vp_.offset_x);
        room_->x = -vp_.offset_x;
        // The glide's fields are cleared and the callback is moved out before it runs, so the
        // callback may itself start a new scroll.
        if (auto done = std::move(vp_.on_move_complete)) {
            vp_.on_move_complete = nullptr;
            done();
        }
        return;
    }
    room_->x = -vp_.offset_x;
}

void home_level::cancel_hold() {
    if (hold_timer_) gb().runtime->timers().cancel(*hold_timer_);
    // An empty hold_timer_ is how hold_over_arrow knows that no hold is running.
    hold_timer_.reset();
}

void home_level::hold_over_arrow(const home_ref& item, engine::TouchEvent& event) {
    std::string direction;
    if (right_arrow_ && right_arrow_->isVisible && inside(right_box_, event.x, event.y)) direction = "right";
    else if (left_arrow_ && left_arrow_->isVisible && inside(left_box_, event.x, event.y)) direction = "left";
    if (direction.empty()) {
        cancel_hold();
        return;
    }
    // Adding the offset turns a screen position into a room position: x 900 with the room scrolled
    // by 1022 becomes 1922.
    to_drop_layer(item, event.x + vp_.offset_x, event.y + vp_.offset_y);
    // Further moves over the arrow must not restart the wait, or a trembling finger would never
    // complete it.
    if (hold_timer_) return;
    // The timer must not keep the item alive, and the event is copied because the reference is not
    // valid once the touch has been handled.
    std::weak_ptr<home_object> weak = item;
    const engine::TouchEvent started = event;
    hold_timer_ = timer_add(kHoldMs, [this, weak, started, direction] {
        hold_timer_.reset();
        auto held = weak.lock();
        if (held && held->isFocus) {
            // In the HUD the item stays under the finger while the room slides beneath it.
            hud_->insert(held->view);
            held->view->x = started.x;
        }
        scroll_screen(direction, [this, weak, started] {
            auto object = weak.lock();
            if (!object || !object->isFocus) return;
            // Back from HUD to room coordinates: x 900 on screen 1 becomes 1922.
            object->view->x += vp_.screen_offset * vp_.screen;
            drop_layer_->insert(object->view);
            // Clears a hold begun during the glide before the stored touch is replayed as a move,
            // which lets on_item_touch handle the item at its new place even if the finger is
            // still.
            cancel_hold();
            engine::TouchEvent again = started;
            again.phase = engine::TouchPhase::Moved;
            on_item_touch(object, again);
        });
    });
}

}  // namespace zef::home
