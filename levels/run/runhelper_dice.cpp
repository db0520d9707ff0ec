// runhelper: the row of dice, the swipes that turn them, and the hint hand that shows how.
#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "frame/main.h"
#include "levels/run/runhelper.h"

namespace zef {

namespace {

constexpr const char* kDiceFile = "res/run/dices.json";
constexpr const char* kHandFile = "res/common/hand.json";
constexpr const char* kHandSlide = "06_slide_d";

}  // namespace

// Sides count from 1 and wrap at both ends: with four faces, "up" from 4 gives 1 and "down" from 1
// gives 4. Any direction other than "up" counts as down. The die itself is not changed.
int runhelper::set_next_side(const die& d, const std::string& direction) {
    const int faces = static_cast<int>(d.sides.size());
    if (direction == "up") return d.current_side >= faces ? 1 : d.current_side + 1;
    return d.current_side <= 1 ? faces : d.current_side - 1;
}

void runhelper::build_dice() {
    GB& g = gb();
    const animation_data data = g.ih->getAnimationData(kDiceFile);
    const sheet_entry* entry = g.ih->findEntryInSheets("dice_rect_1", p_.sheets);
    auto body = g.ih->findInSheets("dice_rect_1", p_.sheets);
    const double w = body ? body->width() : 120.0;
    if (body) body->removeSelf();  // it only gives the row its spacing
    if (!data.skeleton_json || !entry || !entry->sheet)
        engine::log_line(p_.level_name + ": the dice cannot be drawn (dices.json or dice_rect_1 is missing)");
    const int n = p_.dices_num;
    // Two dice 120 wide make a row of 2 * 120 + 20 = 260, so the first group stands 130 left of
    // the content centre and the second 10 right of it.
    const double row = n * w + kDiceGap * (n - 1);
    const double y = g.runtime->screen().actualContentHeight() + getYOffset() - 90;
    for (int i = 1; i <= n; ++i) {
        auto d = std::make_shared<die>();
        d->group = g.runtime->display().newGroup(hud_.get());
        d->group->name = "dice_" + std::to_string(i);
        // dice_types and answers_ are indexed by die here, so both must already hold at least
        // dices_num entries.
        d->sides = p_.dice_types[static_cast<size_t>(i - 1)].dice;
        d->current_side = answers_[static_cast<size_t>(i - 1)] == 2 ? 3 : 1;
        d->next_side = set_next_side(*d, "up");
        d->group->x = engine::Screen::kContentWidth / 2 - row / 2 + (i - 1) * (w + kDiceGap);
        d->group->y = y;
        const std::weak_ptr<die> weak_die = d;
        // A die that cannot be drawn still gets its group, its touch listener and its place in
        // dice_, so die numbers keep matching answers_ and dice_types.
        if (data.skeleton_json && entry && entry->sheet) {
            auto params = std::make_shared<animation_params>();
            params->sheet = entry->sheet;
            params->sheet_info = entry->sheet_info;
            params->group = d->group.get();
            params->x = 60;
            params->y = 1;
            params->animation = "up";
            // The callback is kept in the die's own animation parameters, so a strong pointer to
            // the die would form a cycle and keep it alive.
            params->create_image_callback = [weak = weak_from_this(), weak_die](const engine::Attachment& attachment,
                                                                               const engine::Slot&) -> engine::DisplayObjectPtr {
                auto self = weak.lock();
                auto dd = weak_die.lock();
                if (!self || !dd) return nullptr;
                std::string frame = attachment.name();
                // The skeleton has two face attachments, one for the current side and one for the
                // next. Their frames are looked up from the die's sides at the moment of the call,
                // so one animation can show any pair of faces.
                if (frame == "dice_grabli") frame = dd->sides[static_cast<size_t>(dd->current_side - 1)];
                else if (frame == "dice_lopat") frame = dd->sides[static_cast<size_t>(dd->next_side - 1)];
                return gb().ih->findInSheets(frame, self->p_.sheets);
            };
            d->anim = g.ih->setAnimationFromData(data, params);
        }
        d->group->addTouchListener([weak = weak_from_this(), weak_die](engine::TouchEvent& event) {
            auto self = weak.lock();
            auto dd = weak_die.lock();
            return self && dd && self->on_die_touch(*dd, event);
        });
        dice_.push_back(std::move(d));
    }
}

void runhelper::roll(die& d, const std::string& direction) {
    // The side held ready becomes the current one, and the direction then picks the side held
    // ready for the following roll. Current 1 and next 2, rolled "up", become 2 and 3. Both must
    // be set before the images are marked and the animation starts, because the image callback
    // reads them.
    d.current_side = d.next_side;
    d.next_side = set_next_side(d, direction);
    queue("dice");
    if (d.anim.skeleton) {
        bridged_skeleton& skeleton = *d.anim.skeleton;
        for (engine::Slot* slot : skeleton.drawOrder()) {
            if (!slot->attachment) continue;
            const std::string& name = slot->attachment->name();
            if (name != "dice_grabli" && name != "dice_lopat") continue;
            // The recorded attachment name no longer equals the slot's own, which marks the image
            // as out of date. Only the two face slots are touched; the rest of the die keeps its
            // images.
            if (const auto& image = skeleton.image(*slot)) image->props()["attachment"] = "zzz_reset";
        }
        // The direction doubles as the name of the animation, so the skeleton needs one called
        // "up" and one called "down".
        d.anim.state->setAnimation(0, direction, false);
    }
    d.drag_start_y.reset();
    // One swipe turns a die once: further movement of the same touch is ignored until a new touch
    // begins on a die or the touch layer sees one end. The flag is shared by all dice, so sliding
    // on to a neighbour does not turn that one too.
    swipe_used_ = true;
}

bool runhelper::on_die_touch(die& d, const engine::TouchEvent& event) {
    // A finger may slide on to a die without having begun there. Its first event then sets the
    // start, so the Moved branch below always has a value to read.
    if (!swipe_used_ && !d.drag_start_y) d.drag_start_y = event.y;
    if (event.phase == engine::TouchPhase::Began) {
        swipe_used_ = false;
        d.drag_start_y = event.y;
    } else if (event.phase == engine::TouchPhase::Moved && !swipe_used_) {
        // Screen y grows downwards. From a start at 600, reaching 549 is 51 up and rolls the die;
        // exactly 50 does not.
        if (*d.drag_start_y - event.y > kSwipe) roll(d, "up");
        else if (event.y - *d.drag_start_y > kSwipe) roll(d, "down");
        // Movement too short to turn the die also ends the hint.
        if (hand_running_) stop_hint();
    }
    return true;
}

// A rectangle over the visible area in front of the dice: every touch that ends arms the dice
// again, and every touch goes on to what lies beneath.
void runhelper::build_touch_layer() {
    auto& screen = gb().runtime->screen();
    touch_layer_ = gb().runtime->display().newRect(getXOffset(), getYOffset(), screen.actualContentWidth(),
                                                   screen.actualContentHeight(), hud_.get());
    touch_layer_->setAnchor(0, 0);
    touch_layer_->setFillColor(0, 0, 0, 0);
    // The fill is fully transparent, so hit testing is asked for explicitly.
    touch_layer_->isHitTestable = true;
    touch_layer_->name = "dice_touch_layer";
    touch_layer_->addTouchListener([weak = weak_from_this()](engine::TouchEvent& event) {
        if (auto self = weak.lock()) {
            if (event.phase != engine::TouchPhase::Began && event.phase != engine::TouchPhase::Moved)
                self->swipe_used_ = false;
        }
        return false;
    });
}

// --- The hint hand ------------------------------------------------------------------------------

void runhelper::build_hint() {
    GB& g = gb();
    hand_ = g.runtime->display().newGroup(p_.interface_group.get());
    hand_->name = "hint_hand";
    hand_->isVisible = false;
    const animation_data data = g.ih->getAnimationData(kHandFile);
    if (data.skeleton_json) {
        auto params = std::make_shared<animation_params>();
        params->sheet_list = p_.sheets;
        params->group = hand_.get();
        params->animation = kHandSlide;
        params->stopped = true;
        // Each finished slide moves the hand to the next die and round again: with two dice, 1 % 2
        // + 1 = 2, then 2 % 2 + 1 = 1. hand_running_ is set only when there are dice, so the check
        // also rules out a modulo by zero.
        params->onComplete = weak_call([](runhelper& self) {
            if (!self.hand_running_) return;
            self.hint_over(self.hand_over_ % static_cast<int>(self.dice_.size()) + 1);
        });
        hand_anim_ = g.ih->setAnimationFromData(data, params);
    } else {
        engine::log_line(p_.level_name + ": no hint hand: " + kHandFile + " cannot be read");
    }
    timer_add(kHintDelayMs, weak_call([](runhelper& self) {
                  // Tested when the timer fires, because the level may have finished during the
                  // delay and the hand's animation may never have loaded.
                  if (self.dice_.empty() || !self.hand_anim_.state || self.level_finished_) return;
                  self.hand_running_ = true;
                  self.hint_over(1);
                  gb().ih->restartAnimation(self.hand_anim_);
              }));
}

// The index counts from 1. The hand's animation state must exist, as it is used unchecked; the
// timer tests it before the first call.
void runhelper::hint_over(int index) {
    const die& d = *dice_[static_cast<size_t>(index - 1)];
    hand_over_ = index;
    // The die's position in hud_ is used directly for a hand in interface_group, so the two line
    // up only while both groups share an origin.
    hand_->x = d.group->x + d.group->contentWidth() / 2;
    hand_->y = d.group->y - 50;
    hand_->isVisible = true;
    hand_anim_.state->setAnimation(0, kHandSlide, false);
}

void runhelper::stop_hint() {
    if (!hand_running_) return;
    hand_running_ = false;
    if (hand_anim_.params) hand_anim_.params->stopped = true;
    engine::TransitionParams fade;
    fade.time = 200;
    fade.transition = engine::easing::inQuart;
    fade.alpha = 0.0;
    fade.onComplete = [hand = std::weak_ptr<engine::Group>(hand_)] {
        if (auto h = hand.lock()) {
            h->isVisible = false;
            // Alpha is restored once the hand is hidden, since hint_over makes it visible without
            // touching alpha.
            h->setAlpha(1.0);
        }
    };
    gb().runtime->transitions().to(hand_, fade);
}

}  // namespace zef
