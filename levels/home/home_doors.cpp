// The home scene's doors (closed and open layers switched by a swipe), the cabinet that stays
// shut until its handle is fixed, and the tutorial hands.
#include <algorithm>
#include <cmath>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/transition/easing.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "levels/home/home_level.h"

namespace zef::home {

namespace {

// Doors are pairs of layers whose names differ in the prefix closed or open; a swipe hides one and
// shows its twin. on_door_touch keeps the touch in door_focus_ until swipe or the release clears
// it, and the cabinet refuses to open while its handle's place is hidden. The tutorial hand is a
// chain of steps: hand_play stores a step and starts its animation, and on_hand_complete picks the
// next from the stored name. A second hand points at the right arrow until the room has been
// scrolled.
constexpr double kCentreX = engine::Screen::kContentWidth / 2;
constexpr double kCentreY = engine::Screen::kContentHeight / 2;
constexpr char kHandlePlace[] = "static_item_s_cabinet_ruchka_on";
constexpr char kHandExport[] = "res/common/hand.json";

}  // namespace

// --- Doors ---------------------------------------------------------------------------------------

bool home_level::on_door_touch(const home_ref& image, engine::TouchEvent& event) {
    close_bag();
    const home_ref handle = table_.special(kHandlePlace);
    // fix shows the handle's place when the handle goes on, so a hidden place means that the
    // cabinet cannot be opened yet.
    const bool shut_cabinet = handle && handle->layer_name == image->layer_name && !handle->view->isVisible;
    if (event.phase == engine::TouchPhase::Began) {
        gb().runtime->input().setFocus(image->view);
        door_focus_ = image;
        drag_start_x_ = event.x;
        const std::string& layer = image->layer_name;
        // A closed layer gets its swipe hint once, until make_first_hand clears the list; the
        // cabinet is left out, as its hint comes from cabinet_hint.
        const bool hinted = std::find(slide_layers_.begin(), slide_layers_.end(), layer) != slide_layers_.end();
        const bool cabinet = handle && handle->layer_name == layer;
        if (layer.starts_with("closed") && !hinted && !cabinet) {
            slide_layers_.push_back(layer);
            pr(layer);
            show_swipe_hint(image);
        }
        return false;
    }
    if (door_focus_ != image) return false;
    // Once a swipe has switched a door, door_focus_ is empty and the rest of the touch is ignored,
    // so one drag cannot flip the door back and forth. The release below therefore shows the
    // bubble after a tap or a short drag, not after a swipe.
    if (std::abs(event.x - drag_start_x_) > kSwipe) swipe(image);
    if (door_focus_ == image && (event.phase == engine::TouchPhase::Ended || event.phase == engine::TouchPhase::Cancelled)) {
        gb().runtime->input().setFocus(nullptr);
        door_focus_.reset();
        if (shut_cabinet && !bubble_) show_bubble();
    }
    return false;
}

void home_level::swipe(const home_ref& image) {
    const std::string layer = image->layer_name;
    engine::Group* group = table_.layer(layer);
    const auto release_focus = [this] {
        gb().runtime->input().setFocus(nullptr);
        door_focus_.reset();
    };
    pr(layer);
    if (layer.starts_with("open")) {
        if (group) group->isVisible = false;
        // The prefix is cut by its length, 4 for open and 6 for closed below: open_a becomes
        // closed_a.
        if (engine::Group* twin = table_.layer("closed" + layer.substr(4))) twin->isVisible = true;
        release_focus();
    } else if (layer.starts_with("closed")) {
        const home_ref handle = table_.special(kHandlePlace);
        // Without its handle the cabinet drops the touch here, before a layer changes, a sound
        // plays or the hand stops repeating.
        if (handle && handle->layer_name == layer && !handle->view->isVisible) {
            release_focus();
            return;
        }
        if (group) group->isVisible = false;
        if (engine::Group* twin = table_.layer("open" + layer.substr(6))) twin->isVisible = true;
        release_focus();
    }
    // The hand is not cut off: it finishes its slide, and on_hand_complete then hides it.
    hand_repeating_ = false;
    if (group && group->propsIfAny() && group->props().contains("p_sfx")) {
        const std::string key = group->props()["p_sfx"].get<std::string>();
        if (gb().sfx->snd.contains(key)) queue_sound(key);
    }
}

void home_level::show_bubble() {
    auto& display = gb().runtime->display();
    bubble_ = display.newGroup(room_.get());
    bubble_->name = "hint_bubble_group";
    bubble_->setAlpha(0);
    auto& ih = *gb().ih;
    if (auto bubble = ih.findInSheets("hint_bubble", sheets_, 1410, 260, bubble_.get())) {
        bubble->setAnchor(0, 0);
        if (auto handle = ih.findInSheets("ruchka", sheets_, 0, 0, bubble_.get())) {
            handle->setAnchor(0.5, 0.5);
            // The bubble's anchor is its corner, so half its size gives the centre: a width of 200
            // puts the handle at x 1510.
            handle->x = 1410 + bubble->width() / 2;
            handle->y = 260 + bubble->height() / 2;
        }
    }
    engine::TransitionParams fade;
    fade.time = 300;
    fade.alpha = 1.0;
    gb().runtime->transitions().to(bubble_, fade);
}

void home_level::cabinet_hint(const home_ref& place) {
    // The handle is on, so the bubble asking for it goes, and the hand shows the slide until a
    // swipe clears hand_repeating_.
    if (bubble_) {
        bubble_->removeSelf();
        bubble_.reset();
    }
    if (place->view->parent()) pr(place->view->parent()->name);
    if (!hand_group_) return;
    room_->insert(hand_group_);
    hand_group_->x = place->view->x;
    hand_group_->y = place->view->y;
    hand_group_->isVisible = true;
    hand_repeating_ = true;
    hand_play("05_slide_r", "05_slide_r");
    if (hand_.state) gb().ih->restartAnimation(hand_);
}

// --- The tutorial hands --------------------------------------------------------------------------

void home_level::make_first_hand() {
    auto& display = gb().runtime->display();
    hand_group_ = display.newGroup(top_.get());
    hand_group_->name = "hand";
    hand_group_->x = kCentreX;
    hand_group_->y = kCentreY;
    auto params = std::make_shared<animation_params>();
    params->path = kHandExport;
    params->sheet_list = sheets_;
    params->group = hand_group_.get();
    params->animation = "01_alarm";
    // The animation is made stopped and begins a second later from the timer below.
    params->stopped = true;
    params->onComplete = [this] { on_hand_complete(); };
    hand_ = gb().ih->setAnimation(params);
    if (!hand_.skeleton) engine::log_line(std::string("home: the hint hand ") + kHandExport + " cannot be read");
    hand_name_ = "01_alarm";
    hand_repeating_ = false;
    slide_layers_.clear();
    timer_add(1000, [this] {
        if (!hand_.params) return;
        hand_.params->stopped = false;
        gb().ih->restartAnimation(hand_);
    });
}

void home_level::hand_play(const std::string& step, const std::string& animation) {
    // Step and animation are separate names because 02_tap serves two steps, one meant to open the
    // bag and one to close it.
    hand_name_ = step;
    if (hand_.state) hand_.state->setAnimation(0, animation, false);
}

void home_level::on_hand_complete() {
    auto& transitions = gb().runtime->transitions();
    const auto glide = [&](double x, double y, std::function<void()> then) {
        engine::TransitionParams move;
        move.time = 1000;
        move.x = x;
        move.y = y;
        move.transition = engine::easing::inOutQuart;
        move.onComplete = std::move(then);
        transitions.to(hand_group_, move);
    };
    if (hand_name_ == "01_alarm") {
        // The glide ends where the next step will tap: 450 right of the centre and 250 above it,
        // corrected by the screen offsets. bag_touch_at opens the bag only if that point lies in
        // the closed zone.
        glide(kCentreX + 450 - getXOffset(), kCentreY - 250 + getYOffset(), [this] { hand_play("02_tap_1", "02_tap"); });
    } else if (hand_name_ == "02_tap_1") {
        bag_touch_at(hand_group_->x, hand_group_->y);
        timer_add(1000, [this] { hand_play("02_tap_2", "02_tap"); });
    } else if (hand_name_ == "02_tap_2") {
        bag_touch_at(0, 0);
        timer_add(300, [this, glide] {
            glide(kCentreX, kCentreY, [this] { timer_add(300, [this] { hand_play("03_que", "03_que"); }); });
        });
    } else if (hand_name_ == "05_slide_r" && hand_repeating_) {
        hand_play("05_slide_r", "05_slide_r");
    } else {
        // The last step and a slide no longer repeated both end here, with the hand hidden and
        // stopped.
        if (hand_name_ == "05_slide_r") hand_name_.clear();
        hand_repeating_ = false;
        if (hand_.params) hand_.params->stopped = true;
        hand_group_->isVisible = false;
    }
}

void home_level::show_swipe_hint(const home_ref& image) {
    if (!hand_group_) return;
    // A tutorial glide still under way would pull the hand off the door.
    gb().runtime->transitions().cancel(hand_group_.get());
    room_->insert(hand_group_);
    hand_group_->x = image->view->x;
    hand_group_->y = image->view->y;
    hand_group_->isVisible = true;
    hand_repeating_ = true;
    hand_play("05_slide_r", "05_slide_r");
    // on_hand_complete may have left the animation stopped, so the flag is cleared before the
    // restart.
    if (hand_.params) hand_.params->stopped = false;
    if (hand_.state) gb().ih->restartAnimation(hand_);
}

void home_level::arrow_hint() {
    if (scrolled_ || !right_arrow_) return;
    auto& display = gb().runtime->display();
    arrow_hand_group_ = display.newGroup(top_.get());
    arrow_hand_group_->name = "arrow_hand";
    const engine::Bounds b = right_arrow_->contentBounds();
    arrow_hand_group_->x = (b.xMin + b.xMax) / 2;
    arrow_hand_group_->y = (b.yMin + b.yMax) / 2;
    auto params = std::make_shared<animation_params>();
    params->path = kHandExport;
    params->sheet_list = sheets_;
    params->group = arrow_hand_group_.get();
    params->animation = "01_alarm";
    params->onComplete = [this] { on_arrow_hand_complete(); };
    arrow_hand_ = gb().ih->setAnimation(params);
    // The empty name makes the first completed alarm lead to a tap after 200 ms; a completed tap
    // leads back to the alarm after 1000 ms.
    arrow_hand_name_.clear();
}

void home_level::on_arrow_hand_complete() {
    // Scrolling is noticed when the current animation completes, and then the hand fades instead
    // of going on.
    if (scrolled_) {
        if (arrow_hand_.params) arrow_hand_.params->stopped = true;
        engine::TransitionParams fade;
        fade.time = 200;
        fade.alpha = 0.0;
        gb().runtime->transitions().to(arrow_hand_group_, fade);
        return;
    }
    const bool tapped = arrow_hand_name_ == "02_tap";
    const std::string next = tapped ? "01_alarm" : "02_tap";
    arrow_hand_name_ = next;
    timer_add(tapped ? 1000 : 200, [this, next] {
        if (arrow_hand_.state) arrow_hand_.state->setAnimation(0, next, false);
    });
}

}  // namespace zef::home
