// The ants scene's quiz: the stones, the hint hand, the flower popup with its equation, the
// answers and the restart after the third wrong answer.
#include <cmath>

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/data/json.h"
#include "frame/congrathelper.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "frame/star_in_bag_helper.h"
#include "levels/ants/ants_level.h"

namespace zef {

using nlohmann::json;

namespace {

using engine::number_or;

constexpr double kPopupX = 568.0;
constexpr double kPopupBelowCentre = 100.0;
constexpr double kEquationX = 600.0;
constexpr double kHintAbove = 30.0;
constexpr double kHintFadeMs = 200.0;
// The hand's two pauses: the short one runs between the alarm and the tap, the long one between
// the tap and the next alarm.
constexpr double kTapAfterMs = 200.0;
constexpr double kAlarmAfterMs = 1000.0;

engine::Random& random() { return gb().system->random(); }

// The three numbers of the flowers: the answer glyph's slot, the flower centre under it and its tint.
struct flower_slot {
    const char* attachment;
    const char* slot;
    const char* centre_slot;
    // Written on a scale of 0 to 255; open_quiz divides by 255 before it sets them on the
    // attachment.
    float r, g, b;
};
// The order left, centre, right must match result_1 to result_3, because popup_image pairs the two
// lists by index.
const flower_slot kFlowers[3] = {
    {"flo_left", "left", "centr_f1", 255, 225, 60},
    {"flo_center", "center", "center_f2", 162, 238, 255},
    {"flo_right", "right", "center_f3", 255, 206, 102},
};

// Plays an animation once, takes it away at its end and then calls `then`. An export that could not
// be read counts as an animation that ended at once. `owner` holds the handle while it plays (the
// scene lets go of it when it hides); its listener holds it only weakly, so nothing outlives the scene.
std::shared_ptr<animation_handle> play_once(std::vector<std::shared_ptr<animation_handle>>& owner,
                                            const animation_data& data, std::shared_ptr<animation_params> params,
                                            const std::string& name, std::function<void()> then) {
    if (!data.skeleton_json) {
        // Here `then` has already run when the caller receives null, so a caller must not run the
        // follow-up again itself.
        then();
        return nullptr;
    }
    auto handle = std::make_shared<animation_handle>(gb().ih->setAnimationFromData(data, std::move(params)));
    handle->skeleton->group->name = name;
    owner.push_back(handle);
    std::weak_ptr<animation_handle> weak = handle;
    // The list is touched later only if the weak handle still locks, which it no longer does once
    // the scene has let go of the handle.
    auto* list = &owner;
    handle->state->setOnComplete([weak, list, then = std::move(then)](int track, int) {
        auto h = weak.lock();
        if (track != 0 || !h) return;
        // The per-frame update is taken off before the group goes, so no further frame animates a
        // removed picture.
        enterframe_remove(h->update_animations);
        h->skeleton->group->removeSelf();
        // The handle goes on the next frame, not from inside its own listener.
        timer_add(1, [weak, list] {
            if (auto done = weak.lock()) std::erase(*list, done);
        });
        then();
    });
    return handle;
}

}  // namespace

// --- The methods ---------------------------------------------------------------------------------

std::shared_ptr<engine::Rect> ants_level::getFadeRect(engine::Group& parent) const {
    return dim_overlay(parent, engine::Screen::kContentWidth, engine::Screen::kContentHeight);
}

// Builds the picture of a flower's number from digit frames. Up to 9 it is a single frame; above
// that, two frames are set side by side in a group, so 14 becomes "1" and "4". The number is also
// stored in the picture's "value" property.
engine::DisplayObjectPtr ants_level::getAnswerNumber(int value, const sheet_list& sheets) const {
    imghelper& ih = *gb().ih;
    engine::DisplayObjectPtr out;
    if (value <= 9) {
        out = ih.findInSheets(std::to_string(value), sheets);
    } else {
        auto pair = std::make_shared<engine::Group>();
        auto tens = ih.findInSheets(std::to_string(value / 10 % 10), sheets, 0, 0, pair.get());
        const double right = tens ? tens->width() : 0.0;
        auto ones = ih.findInSheets(std::to_string(value % 10), sheets, right, 0, pair.get());
        // The size is read before any digit moves, as shifting the first one would change the
        // group's bounds. A pair 60 wide and 40 high then moves by -30 and -20, which puts its
        // middle on the group's origin.
        const double w = pair->width(), h = pair->height();
        for (const auto& digit : {tens, ones}) {
            if (!digit) continue;
            digit->setAnchor(0, 0);
            digit->x -= w / 2;
            digit->y -= h / 2;
        }
        out = pair;
    }
    if (out) out->props()["value"] = value;
    return out;
}

// The load is also the count of wrong answers. From berry_1 the first leads to berry_2 and the
// second to berry_3; the third finds no next skin, which take_next_load treats as a lost visit.
std::optional<std::string> ants_level::getNextBerrySkin(const std::string& skin) {
    if (skin == "berry_1") return "berry_2";
    if (skin == "berry_2") return "berry_3";
    return std::nullopt;
}

// The second number's range depends on the first, so no draw has to be repeated. With max 10, a
// first number of 7 leaves 1 to 3 to add, or 1 to 6 to take away. `max` must be at least 2, or
// both branches would draw from a range whose low end lies above its high end.
random_equation ants_level::getEquationForRandomNumber(int max) {
    engine::Random& r = random();
    random_equation e;
    e.sign = r.integer(1, 2) == 1 ? "plus" : "minus";
    if (e.sign == "plus") {
        e.number_1 = r.integer(1, max - 1);
        e.number_2 = r.integer(1, max - e.number_1);
        e.result = e.number_1 + e.number_2;
    } else {
        e.number_1 = r.integer(2, max);
        e.number_2 = r.integer(1, e.number_1 - 1);
        e.result = e.number_1 - e.number_2;
    }
    return e;
}

equation_task ants_level::getEquation(int max) {
    const random_equation shown = getEquationForRandomNumber(max);
    equation_task task;
    task.sign = shown.sign;
    task.number_1 = shown.number_1;
    task.number_2 = shown.number_2;
    task.right_answer = shown.result;
    engine::Random& r = random();
    // Picks which flower, counted from 1, carries the right answer; the other two get wrong
    // numbers.
    const int right = r.integer(1, 3);
    int results[3];
    for (int i = 1; i <= 3; ++i) {
        if (i == right) {
            results[i - 1] = task.right_answer;
            continue;
        }
        // Drawn again until it differs from the right answer, which needs a `max` of at least 2 to
        // end. The two wrong numbers are not compared with each other, so they may be equal.
        int wrong = r.integer(1, max);
        while (wrong == task.right_answer) wrong = r.integer(1, max);
        results[i - 1] = wrong;
    }
    task.result_1 = results[0];
    task.result_2 = results[1];
    task.result_3 = results[2];
    return task;
}

// --- Stones --------------------------------------------------------------------------------------

void ants_level::build_stone(engine::Group& group, const std::string& layer_name, const json& asset,
                             const sheet_list& sheets) {
    const std::string stone_name = "flo_stone_" + std::to_string(random().integer(1, 3));
    auto image = gb().ih->findInSheets(stone_name, sheets, number_or(asset, "x", 0) + geometry_.data_correction_offset_x,
                                       number_or(asset, "y", 0) + geometry_.data_correction_offset_y, &group);
    if (!image) return;
    // Whichever of the three pictures was drawn, the stone ends up 240 high: one of height 120
    // gets a scale of 2. The test keeps a zero height out of the division.
    if (image->height() > 0) image->xScale = image->yScale = kStoneHeight / image->height();
    enter_stone(image, asset, layer_name, stone_name);
}

void ants_level::enter_stone(const std::shared_ptr<engine::Image>& image, const json& asset,
                             const std::string& layer_name, const std::string& stone_name) {
    const std::string name = asset.value("name", std::string());
    image->name = name;
    image->setAnchor(0.5, 0.5);
    image->rotation = number_or(asset, "rotation", 0);
    image->props()["layer_name"] = layer_name;
    image->props()["stone_name"] = stone_name;
    // Keyed by the layout's name, the same one the path graph uses for its stone entries, so both
    // can be looked up with one string. The button stays null until the walker is offered the
    // stone.
    stones_data_[name] = {image, layer_name, stone_name, nullptr};
}

void ants_level::offer_stone(const std::string& name) {
    stone_info& stone = stones_data_.at(name);
    // A stone offered a second time keeps its first button, so one tap never gets two answers.
    if (!stone.button) {
        stone.button = gb().ih->newButtonFromElement({.btn = stone.image, .onRelease = [this, name](const engine::TouchEvent*) {
                                                          if (quiz_open_) return;
                                                          gb().sfx->newQueue({queue_item("button_green_click")});
                                                          // Set before open_quiz, because begin_popup clears
                                                          // it again when the popup cannot be read. Setting it
                                                          // afterwards would leave the stones dead with no
                                                          // popup on the screen.
                                                          quiz_open_ = true;
                                                          open_quiz(name);
                                                      }});
    }
    if (!hint_shown_ && row_.hint) place_hint(*stone.image);
}

// --- The hint hand -------------------------------------------------------------------------------

void ants_level::load_quiz_animations() {
    imghelper& ih = *gb().ih;
    popup_data_ = ih.getAnimationData("res/ants/l01_ants_flowers.json");
    hand_data_ = ih.getAnimationData("res/ants/zef_hand.json");
    dust_data_ = ih.getAnimationData("res/ants/l01_pyl.json");
    if (row_.hint) create_hint();
}

void ants_level::create_hint() {
    GB& g = gb();
    hint_data_ = g.ih->getAnimationData("res/common/hand.json");
    hint_group_ = g.runtime->display().newGroup(ui_group_.get());
    hint_group_->name = "hint";
    // Without the export hint_.params stays null, and place_hint and stop_hint both return on
    // that.
    if (!hint_data_.skeleton_json) return;
    auto params = std::make_shared<animation_params>();
    params->sheet_list = sheets_;
    params->group = hint_group_.get();
    params->animation = "01_alarm";
    params->loop = false;
    // The hand is built ahead but held still; place_hint sets it going once it has a stone to
    // point at.
    params->stopped = true;
    hint_ = g.ih->setAnimationFromData(hint_data_, params);
    std::weak_ptr<engine::AnimationState> weak = hint_.state;
    hint_.state->setOnComplete([weak](int track, int) {
        auto state = weak.lock();
        if (track != 0 || !state) return;
        // Each animation plays once and its end starts the other, so the hand alternates:
        // "01_alarm", 200 ms, "02_tap", 1000 ms, "01_alarm" again. The weak pointer lets a pending
        // timer do nothing if the state has gone.
        const bool tapped = state->currentName(0) == "02_tap";
        timer_add(tapped ? kAlarmAfterMs : kTapAfterMs, [weak, tapped] {
            if (auto s = weak.lock()) s->setAnimation(0, tapped ? "01_alarm" : "02_tap", false);
        });
    });
}

void ants_level::place_hint(const engine::Image& stone) {
    // Set even when there is no hand to show, so the hint is tried for one stone only in a visit.
    hint_shown_ = true;
    if (!hint_group_ || !hint_.params) return;
    const engine::Bounds b = stone.contentBounds();
    // Content coordinates are needed because the hand hangs in the UI group, not in the stone's
    // layer. For a stone from y 200 to 440 the hand stands at 320 - 30 = 290.
    hint_group_->x = b.xMin + b.width() / 2;
    hint_group_->y = b.yMin + b.height() / 2 - kHintAbove;
    hint_.params->stopped = false;
}

void ants_level::stop_hint() {
    // `stopped` also tells whether the hand is out: before the first hint, and after the fade has
    // begun, there is nothing to do.
    if (!hint_group_ || !hint_.params || hint_.params->stopped) return;
    hint_.params->stopped = true;
    engine::TransitionParams fade;
    fade.time = kHintFadeMs;
    fade.alpha = 0.0;
    gb().runtime->transitions().to(hint_group_, fade);
}

// --- The popup -----------------------------------------------------------------------------------

std::shared_ptr<animation_params> ants_level::begin_popup(const std::shared_ptr<popup_state>& popup,
                                                          const std::string& sound) {
    // This keeps the popup alive while its callbacks hold it only weakly; close_popup lets go of
    // it.
    popup_ = popup;
    queue_sound(sound);
    getFadeRect(*popup_group_);
    if (!popup_data_.skeleton_json) {
        engine::log_line(row_.id + ": the popup's export cannot be read; no quiz");
        // Takes the dimming away again and lets the stones be tapped, since no popup will come to
        // close the quiz.
        popup_group_->removeAll();
        quiz_open_ = false;
        return nullptr;
    }
    auto params = std::make_shared<animation_params>();
    params->sheet_list = sheets_;
    params->group = popup_group_.get();
    params->x = kPopupX;
    params->y = gb().runtime->screen().actualContentHeight() / 2 + kPopupBelowCentre;
    params->loop = false;
    return params;
}

void ants_level::play_popup(popup_state& popup, std::shared_ptr<animation_params> params) {
    popup.handle = gb().ih->setAnimationFromData(popup_data_, std::move(params));
    popup.handle.state->addAnimation(0, "idle", true, 0);
}

void ants_level::add_answer_button(const std::shared_ptr<popup_state>& popup, const char* slot, int value) {
    // The handle is filled only when setAnimationFromData returns, so a picture asked for before
    // that finds no skeleton here and gets no button.
    auto picture = popup->handle.skeleton ? popup->handle.skeleton->image(slot) : nullptr;
    if (!picture) return;
    picture->props()["value"] = value;
    std::weak_ptr<popup_state> weak = popup;
    popup->buttons.push_back(gb().ih->newButtonFromElement(
        {.btn = picture, .onRelease = [this, weak, value](const engine::TouchEvent*) {
             if (auto p = weak.lock()) answer(p, value);
         }}));
}

// Runs one quiz from tap to flowers: the task is drawn first, because popup_image reads its
// numbers as the animation asks for its pictures. The stone's picture name serves as the popup's
// skin, and the sounds come from the animation's own events.
void ants_level::open_quiz(const std::string& stone) {
    stop_hint();
    auto popup = std::make_shared<popup_state>();
    popup->task = getEquation(row_.equation_max);
    popup->right_answer = popup->task.right_answer;
    popup->stone = stone;
    auto params = begin_popup(popup, "ants_show_flowers");
    if (!params) return;
    params->animation = "rise";
    params->skin = stones_data_.at(stone).stone_name;
    params->onEvent = [this](int, const engine::Event& e) { queue_sound(e.name()); };
    // Held weakly, as a strong pointer in the callbacks would let the popup's own animation keep
    // the popup alive.
    std::weak_ptr<popup_state> weak = popup;
    params->create_image_callback = [this, weak](const engine::Attachment& a, const engine::Slot&) -> engine::DisplayObjectPtr {
        auto p = weak.lock();
        return p ? popup_image(p, a) : nullptr;
    };
    play_popup(*popup, params);
    for (const auto& flower : kFlowers) {
        if (engine::Attachment* a = popup->handle.skeleton->getAttachment(flower.slot, flower.attachment)) {
            a->r = flower.r / 255.0f;
            a->g = flower.g / 255.0f;
            a->b = flower.b / 255.0f;
        }
    }
    timer_add(kEquationDelayMs, [this, weak] {
        auto p = weak.lock();
        // An answer after 500 ms removes the popup at about 1200 ms, before this timer fires. The
        // fade's callback may have been the popup's last holder or not, so both tests are made;
        // otherwise the sum would land in the emptied group.
        if (p && !p->removed) draw_equation(p->task);
    });
}

engine::DisplayObjectPtr ants_level::popup_image(const std::shared_ptr<popup_state>& popup, const engine::Attachment& a) {
    const std::string& name = a.name();
    // An empty group takes this picture's place, so nothing of it is seen.
    if (name == "flo_2_5") return std::make_shared<engine::Group>();
    const int results[3] = {popup->task.result_1, popup->task.result_2, popup->task.result_3};
    for (int i = 0; i < 3; ++i) {
        if (name != kFlowers[i].attachment) continue;
        // Supplying the number also makes the flower's centre under it the button, with the same
        // value, so what is shown and what is answered cannot differ.
        add_answer_button(popup, kFlowers[i].centre_slot, results[i]);
        return getAnswerNumber(results[i], sheets_);
    }
    return nullptr;
}

// Lists the frames first and then lays them out from left to right. For 12 plus 5 the list is "1"
// with a gap of 3, "2" with 8, "plus" with 8 and "5" with none.
engine::GroupPtr ants_level::equation_glyphs(const equation_task& task) const {
    imghelper& ih = *gb().ih;
    auto group = std::make_shared<engine::Group>();
    std::vector<std::pair<std::string, double>> glyphs;  // frame, gap after it
    auto add_number = [&glyphs](int n, double last_gap) {
        if (n > 9) {
            glyphs.emplace_back(std::to_string(n / 10 % 10), 3.0);
            glyphs.emplace_back(std::to_string(n % 10), last_gap);
        } else {
            glyphs.emplace_back(std::to_string(n), last_gap);
        }
    };
    add_number(task.number_1, 8.0);
    glyphs.emplace_back(task.sign, 8.0);
    add_number(task.number_2, 0.0);
    double x = 0.0;
    for (const auto& [frame, gap] : glyphs) {
        // The digits' tops lie at 0; the signs are set lower, each by its own amount.
        const double y = frame == "minus" ? 30.0 : frame == "plus" ? 10.0 : 0.0;
        auto glyph = ih.findInSheets(frame, sheets_, x, y, group.get());
        // A frame that is not found takes up no room, and its gap is dropped too.
        if (!glyph) continue;
        glyph->setAnchor(0, 0);
        glyph->setFillColor(224 / 255.0f, 231 / 255.0f, 36 / 255.0f);
        x += glyph->width() + gap;
    }
    return group;
}

void ants_level::draw_equation(const equation_task& task) {
    auto group = equation_glyphs(task);
    group->name = "equation";
    popup_group_->insert(group);
    const engine::Bounds b = group->localBounds();
    if (b.empty()) return;
    // Only a sum that is too wide is shrunk: one 500 wide gets a scale of 0.5.
    if (b.width() > kEquationWidth) group->xScale = group->yScale = kEquationWidth / b.width();
    // The group's position is that of its origin, so the scaled middle of its bounds is taken off.
    // Bounds from 0 to 500 at scale 0.5 give x = 600 - 125 = 475.
    group->x = kEquationX - (b.xMin + b.width() / 2) * group->xScale;
    group->y = gb().runtime->screen().actualContentHeight() * 0.75 - (b.yMin + b.height() / 2) * group->yScale;
}

void ants_level::answer(const std::shared_ptr<popup_state>& popup, int value) {
    // The popup stays on the screen while it fades, so a second tap has to be turned away here.
    if (popup->answered) return;
    popup->answered = true;
    for (const auto& button : popup->buttons) button->disableClick = true;
    // Must be set before the outcome starts: with an export that cannot be read, the outcome may
    // call outcome_played at once.
    pending_outcome_ = 2;  // the popup's removal and the outcome's animations
    engine::TransitionParams fade;
    fade.time = kPopupFadeMs;
    fade.alpha = 0.0;
    // Holds the popup strongly, so that it lasts until the fade has ended and close_popup can take
    // its animation down.
    fade.onComplete = [this, popup] { close_popup(popup); };
    gb().runtime->transitions().to(popup_group_, fade);
    if (value == popup->right_answer) right_answer(popup->stone);
    else wrong_answer();
}

void ants_level::close_popup(const std::shared_ptr<popup_state>& popup) {
    enterframe_remove(popup->handle.update_animations);
    popup->removed = true;
    if (popup_ == popup) popup_.reset();
    popup_group_->removeAll();
    // The group is used again by the next popup, which would otherwise open invisible.
    popup_group_->setAlpha(1.0);
    outcome_played();
}

void ants_level::outcome_played() {
    // Counts 2, 1, 0, in whichever order the fade and the outcome end. The -1 of a lost visit
    // fails the first test, so the quiz stays closed to taps.
    if (pending_outcome_ > 0 && --pending_outcome_ == 0) quiz_open_ = false;
}

// --- Outcomes ------------------------------------------------------------------------------------

void ants_level::right_answer(const std::string& name) {
    queue_sound("right");
    // The walker has made its choice at this waypoint, so the other stones offered here stop
    // answering as well.
    for (const auto& entry : graph_.node_entries[current_node_]) {
        auto it = stones_data_.find(entry);
        if (it != stones_data_.end() && it->second.button) it->second.button->disableClick = true;
    }
    if (stars_) stars_->collectStar();
    // A copy, because `cheer` erases the map's entry, and play_once may run it before it returns.
    const stone_info stone = stones_data_.at(name);

    auto cheer = [this, name] {
        stones_data_.erase(name);
        auto walk_on = [this, name] {
            if (walker_.params) walker_.params->speed = row_.walk_on_speed;
            if (walker_.state) walker_.state->addAnimation(0, "walk", true, 0);
            // The freed stone becomes the current node; its one entry in the graph is the waypoint
            // behind it, which is where the walker goes next.
            current_node_ = name;
            is_blocked_ = false;
            outcome_played();
        };
        // Without a walker animation there is no end of "congrat" to wait for, so the walk resumes
        // at once.
        if (!walker_.state) return walk_on();
        walker_.params->speed = row_.cheer_speed;
        walker_.state->setAnimation(0, "congrat", false);
        queue_sound(row_.cheer_sound);
        after_walker_animation_ = walk_on;
    };

    engine::Group* layer = stone.image->parent();
    if (!layer) return cheer();
    auto params = std::make_shared<animation_params>();
    params->sheet_list = sheets_;
    params->group = layer;
    // The position is copied before the callback below sets the picture's own to zero.
    params->x = stone.image->x;
    params->y = stone.image->y;
    params->animation = "animation";
    params->loop = false;
    params->speed = 1.5;
    params->offscreen = true;
    auto image = stone.image;
    params->create_image_callback = [image](const engine::Attachment& a, const engine::Slot&) -> engine::DisplayObjectPtr {
        if (a.name() != "stone") return nullptr;
        // The very picture of the stone is handed to the animation, so its place now comes from
        // the slot and its old coordinates must not be added.
        image->x = image->y = 0;
        return image;
    };
    auto hand = play_once(playing_once_, hand_data_, params, "zef_hand", cheer);
    // `cheer` has already run by now; only the stone's picture is left to clear away.
    if (!hand) {
        image->removeSelf();
        return;
    }
    // The stone keeps its size in the hand.
    if (auto* region = dynamic_cast<engine::RegionAttachment*>(hand->skeleton->getAttachment("stone", "stone"))) {
        region->scaleX = static_cast<float>(image->xScale);
        region->scaleY = static_cast<float>(image->yScale);
    }
    hand->skeleton->setAttachment("stone", "stone");
    queue_sound("ants_remove_stone");
}

bool ants_level::take_next_load(const std::optional<std::string>& next) {
    queue_sound("wrong");
    if (!next) {
        // Also overrides the 2 set in `answer`, so the end of the popup's fade cannot open the
        // quiz again while the scene changes.
        pending_outcome_ = -1;  // the visit is lost: the quiz never closes
        if (stars_) stars_->stars_collected = 0;
        // Goes to the transition screen with this level's own id as the goal, so the same level
        // starts over.
        go_to_scene("transitionscreen", {{"goto", row_.id}});
        return false;
    }
    berry_skin_ = *next;
    return true;
}

// Changes the load under a cloud of dust placed 100 above the walker's origin. The stone keeps its
// button, so it can be tapped again for a new task once the dust and the popup's fade have both
// ended.
void ants_level::wrong_answer() {
    if (!take_next_load(getNextBerrySkin(berry_skin_))) return;
    auto params = std::make_shared<animation_params>();
    params->sheet_list = sheets_;
    params->group = ants_.get();
    params->x = 0;
    params->y = -100;
    params->animation = "animation";
    params->loop = false;
    params->speed = 0.5;
    play_once(playing_once_, dust_data_, params, "dust", [this] { outcome_played(); });
    queue_sound("ants_wrong");
    // berry_skin_ has changed already, but the walker shows it only 300 ms later, when the dust is
    // up.
    timer_add(kSkinDelayMs, [this] {
        if (walker_.skeleton) walker_.skeleton->setSkin(berry_skin_);
    });
}

}  // namespace zef
