/*
 * Plays the crab variant of the ants scene by overriding the build, the quiz and the ending of
 * ants_level. createLevel turns the layout's layers into display groups, placing random junk on
 * the rock layers and an animated flower over its still picture. A stone's quiz draws one task,
 * and the popup's image callback turns that task into the shown number and three tappable
 * balloons. walker_phase decides what a finished crab animation means: the end of a hit, a step of
 * the ending, or something for the base class. finish_level locks the way back, plays the ending
 * and opens the panel on a timer.
 */
#include "levels/ants/crab_level.h"

#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/data/json.h"
#include "engine/core/random.h"
#include "frame/congrathelper.h"
#include "frame/globdata.h"
#include "frame/main.h"
#include "frame/star_in_bag_helper.h"

namespace zef {

using nlohmann::json;

namespace {

// build_junk picks an index from 0 to 3, so the range there must follow the length of this array.
// popup_skin knows the same names.
const char* const kJunk[4] = {"crab_bottle", "crab_tablo", "crab_vedro", "crab_vertushk"};
const char* const kFlowerAsset = "flower_png";

using engine::number_or;

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The balloons: the slot of each balloon and the attachment that shows its equation.
struct balloon_slot {
    const char* attachment;
    const char* slot;
};
// The order matters: entry i belongs to equation i + 1 of the crab_task, as balloon_image walks
// both arrays with one index.
const balloon_slot kBalloons[3] = {{"num_blue", "crab_blue"}, {"num_green", "crab_green"}, {"num_red", "crab_red"}};

// A group holding `content` scaled and centred on the group's origin.
engine::GroupPtr centred(const engine::DisplayObjectPtr& content, double scale) {
    auto holder = std::make_shared<engine::Group>();
    if (!content) return holder;
    holder->insert(content);
    content->xScale = content->yScale = scale;
    const engine::Bounds b = content->localBounds();
    content->x -= (b.xMin + b.width() / 2) * scale;
    content->y -= (b.yMin + b.height() / 2) * scale;
    return holder;
}

}  // namespace

// --- The methods ---------------------------------------------------------------------------------

crab_task crab_level::getEquation(int max) {
    crab_task task;
    const random_equation shown = getEquationForRandomNumber(max);
    task.right_answer = shown.result;
    const int right = gb().system->random().integer(1, 3);
    random_equation* balloons[3] = {&task.equation_1, &task.equation_2, &task.equation_3};
    for (int i = 1; i <= 3; ++i) {
        if (i == right) {
            *balloons[i - 1] = shown;
            continue;
        }
        random_equation other = getEquationForRandomNumber(max);
        while (other.result == task.right_answer) other = getEquationForRandomNumber(max);
        *balloons[i - 1] = other;
    }
    return task;
}

// Skin "3" is the last of the chain: it, like an unknown name, gives nothing.
std::optional<std::string> crab_level::getNextBerrySkin(const std::string& skin) {
    if (skin == "1") return "2";
    if (skin == "2") return "3";
    return std::nullopt;
}

// The last junk kind, "crab_vertushk", has no test of its own and gets "4", as would any unknown
// name.
std::string crab_level::popup_skin(const std::string& junk) {
    if (junk == "crab_bottle") return "1";
    if (junk == "crab_vedro") return "2";
    if (junk == "crab_tablo") return "3";
    return "4";
}

engine::DisplayObjectPtr crab_level::getAnswerNumber(int value, const sheet_list& sheets) const {
    engine::DisplayObjectPtr number = ants_level::getAnswerNumber(value, sheets);
    if (!number) return nullptr;
    // A group is passed on as it came; only a bare image needs the wrapping below.
    if (number->isGroup()) return number;
    // A single digit, centred in a group of its own.
    auto holder = std::make_shared<engine::Group>();
    holder->insert(number);
    // With the anchor at the top-left corner, minus half the size puts the middle on the origin: a
    // digit 30 wide goes to x = -15.
    number->setAnchor(0, 0);
    number->x = -number->width() / 2;
    number->y = -number->height() / 2;
    holder->props()["value"] = value;
    return holder;
}

// Only the sign and the two operands are copied for equation_glyphs, so the result, which would
// give the answer away, is not handed over.
engine::GroupPtr crab_level::equation_picture(const random_equation& e) const {
    equation_task task;
    task.sign = e.sign;
    task.number_1 = e.number_1;
    task.number_2 = e.number_2;
    return equation_glyphs(task);
}

// --- The build -----------------------------------------------------------------------------------

void crab_level::createLevel(const sheet_list& sheets, const json& layers) {
    auto& display = gb().runtime->display();
    // Everything gathered by an earlier build is dropped first. An empty flower_group_ also means
    // "no flower yet" in the loop and in the check at the end.
    layers_.clear();
    stones_data_.clear();
    flower_ = {};
    flower_group_.reset();
    for (const json& layer : layers) {
        if (!layer.is_object()) continue;
        const std::string name = layer.value("name", std::string());
        auto group = display.newGroup(level_group_.get());
        group->name = name;
        // The group is registered before the assets are looked at, so a layer without any, or a
        // path layer, still has its entry in layers_.
        layers_[name] = group;
        auto assets = layer.find("assets");
        if (assets == layer.end() || !assets->is_array()) continue;
        // The rock test comes first, so a name holding both "rock" and "path" would be filled with
        // junk. Path layers are left undrawn.
        if (contains(name, "rock")) {
            for (const json& asset : *assets)
                if (asset.is_object()) build_junk(*group, name, asset, sheets);
        } else if (!contains(name, "path")) {
            build_drawn_layer(*group, *assets, sheets);
            for (const json& asset : *assets) {
                if (!asset.is_object() || asset.value("asset", std::string()) != kFlowerAsset || flower_group_) continue;
                for (const auto& child : group->children()) {
                    if (child->name == asset.value("name", std::string()))
                        build_flower(*group, asset, std::dynamic_pointer_cast<engine::Image>(child));
                }
            }
        }
    }
    if (!flower_group_) engine::log_line(row_.id + ": no flower at the end of the path");
}

// The layout gives only the position; the picture is drawn at random from kJunk. The chosen name
// goes on to enter_stone, because popup_skin later picks the popup's look from the stone's name.
void crab_level::build_junk(engine::Group& group, const std::string& layer_name, const json& asset,
                            const sheet_list& sheets) {
    const std::string junk = kJunk[gb().system->random().integer(0, 3)];
    auto image = gb().ih->findInSheets(junk, sheets, number_or(asset, "x", 0) + geometry_.data_correction_offset_x,
                                       number_or(asset, "y", 0) + geometry_.data_correction_offset_y + kJunkBelow,
                                       &group);
    if (!image) return;
    image->xScale = image->yScale = kJunkScale;
    enter_stone(image, asset, layer_name, junk);
}

void crab_level::build_flower(engine::Group& group, const json& asset, const std::shared_ptr<engine::Image>& image) {
    GB& g = gb();
    const animation_data data = g.ih->getAnimationData("res/ants/l02_crabflower.json");
    if (!data.skeleton_json || !image) {
        engine::log_line(row_.id + ": the flower cannot be shown");
        return;
    }
    // The group is created only once both the animation data and the still picture are there, so a
    // failure above leaves flower_group_ empty.
    flower_group_ = g.runtime->display().newGroup(&group);
    flower_group_->name = "flower_bloom";
    flower_group_->xScale = flower_group_->yScale = kFlowerScale;
    flower_group_->x = number_or(asset, "x", 0) + geometry_.data_correction_offset_x;
    flower_group_->y = number_or(asset, "y", 0) + geometry_.data_correction_offset_y + kFlowerBelow;
    auto params = std::make_shared<animation_params>();
    params->sheet_list = sheets_;
    params->group = flower_group_.get();
    params->animation = "idle_1";
    // The flower idles in a loop until finish_level replaces this animation with the blooming.
    params->loop = true;
    flower_ = g.ih->setAnimationFromData(data, params);
    // The animation now stands in for the layout's still picture, which would otherwise show along
    // with it.
    image->isVisible = false;
}

// --- The crab and its quiz -----------------------------------------------------------------------

void crab_level::load_quiz_animations() {
    popup_data_ = gb().ih->getAnimationData("res/ants/l02_crabs_flowers.json");
    hand_data_ = gb().ih->getAnimationData("res/ants/zef_hand.json");
}

void crab_level::rest_at_stone() {
    // The test keeps an "idle_2" that is already running from starting over.
    if (walker_.state && walker_.state->currentName(0) != "idle_2") walker_.state->setAnimation(0, "idle_2", true);
}

// The stone must be a key of stones_data_, since at() throws for an unknown one. The task is drawn
// once and copied into the callback, so the balloons agree with the popup's right_answer even
// though the pictures are made after the draw.
void crab_level::open_quiz(const std::string& stone) {
    auto popup = std::make_shared<popup_state>();
    const crab_task task = getEquation(row_.equation_max);
    popup->right_answer = task.right_answer;
    popup->stone = stone;
    auto params = begin_popup(popup, "crabs_show_baloons");
    if (!params) return;
    params->animation = "in";
    params->speed = 1.5;
    params->skin = popup_skin(stones_data_.at(stone).stone_name);
    // The callback holds the popup weakly so that it does not keep a closed popup alive; once the
    // popup is gone it yields no picture.
    std::weak_ptr<popup_state> weak = popup;
    params->create_image_callback = [this, weak, task](const engine::Attachment& a,
                                                       const engine::Slot&) -> engine::DisplayObjectPtr {
        auto p = weak.lock();
        return p ? balloon_image(p, task, a) : nullptr;
    };
    play_popup(*popup, params);
}

// Called for an attachment of the popup: "5" becomes the shown number, a balloon's attachment its
// equation, and other names get null. Making a balloon's picture also adds its answer button,
// which carries that equation's result.
engine::DisplayObjectPtr crab_level::balloon_image(const std::shared_ptr<popup_state>& popup, const crab_task& task,
                                                   const engine::Attachment& a) {
    const std::string& name = a.name();
    if (name == "5") return centred(getAnswerNumber(task.right_answer, sheets_), kBalloonScale);
    const random_equation* equations[3] = {&task.equation_1, &task.equation_2, &task.equation_3};
    for (int i = 0; i < 3; ++i) {
        if (name != kBalloons[i].attachment) continue;
        add_answer_button(popup, kBalloons[i].slot, equations[i]->result);
        return centred(equation_picture(*equations[i]), kBalloonScale);
    }
    return nullptr;
}

void crab_level::wrong_answer() {
    if (!take_next_load(getNextBerrySkin(berry_skin_))) return;
    queue_sound("crabs_wrong");
    // With no animation there is no completion to wait for, so the outcome is reported at once.
    // Otherwise on_walker_complete reports it when "hit_1" ends.
    if (!walker_.state) return outcome_played();
    phase_ = walker_phase::hit;
    walker_.state->setAnimation(0, "hit_1", false);
}

// Event names double as sound keys, so an event added to the crab's export needs a sound of the
// same name. The new skin is put on at the "hit" event, not when the answer is tapped.
void crab_level::on_walker_event(const engine::Event& e) {
    queue_sound(e.name());
    if (phase_ == walker_phase::hit && e.name() == "hit" && walker_.skeleton) walker_.skeleton->setSkin(berry_skin_);
}

void crab_level::on_walker_complete() {
    if (phase_ == walker_phase::hit && walker_.state->currentName(0) == "hit_1") {
        // The phase is reset before outcome_played, so whatever that starts no longer counts as
        // part of the hit.
        phase_ = walker_phase::walking;
        walker_.state->setAnimation(0, "idle_2", true);
        outcome_played();
        return;
    }
    // Reached first when "idle_water" ends. "idle_1" is played without looping, so its own
    // completion comes back here and starts it again until the scene is cleaned.
    if (phase_ == walker_phase::ending) {
        if (walker_.skeleton) walker_.skeleton->setSkin("4");
        walker_.state->setAnimation(0, "idle_1", false);
        return;
    }
    ants_level::on_walker_complete();
}

// --- The end -------------------------------------------------------------------------------------

void crab_level::finish_level() {
    // Per-frame updating stops before the ending starts, and the cleared id marks that nothing is
    // registered any more.
    enterframe_remove(update_id_);
    update_id_ = 0;
    // From here the level is won: neither the back button nor the back key throws it away.
    back_locked_ = true;
    gb().onKeyBack = [] {};
    queue_sound("crabs_complete_flower");
    if (flower_.state) {
        flower_.state->setAnimation(0, "in", false);
        // A strong pointer here would make the state own a callback that owns the state, and
        // neither would be freed. The callback also runs when "idle_2" itself ends, which keeps
        // the flower moving after "in".
        std::weak_ptr<engine::AnimationState> weak = flower_.state;
        flower_.state->setOnComplete([weak](int track, int) {
            if (auto s = weak.lock(); s && track == 0) s->setAnimation(0, "idle_2", false);
        });
    }
    if (walker_.state) {
        phase_ = walker_phase::ending;
        walker_.state->setAnimation(0, "idle_water", false);
    }
    // The timer does not depend on the animations, so the panel comes even if the flower or the
    // crab could not be loaded.
    timer_add(kEndMs, [this] {
        // The stars are read before clean_scene, while the scene's objects are still in place.
        const int collected = stars_ ? stars_->stars_collected : 0;
        clean_scene();
        gb().congrathelper->init({.next = "map", .current = row_.id, .collected = collected});
    });
}

}  // namespace zef
