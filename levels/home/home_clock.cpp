// The cuckoo clock stands still until its weight hangs in its place; then it starts, ticks, and
// calls cuckoo at a tap.
#include "engine/core/log.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "levels/home/home_item.h"

namespace zef::home {

namespace {

// The clock has two states: a still picture made at init, and a pair of skeleton animations, body
// and arrows, that replace it once. The weight reaches the clock through a weak link set in
// after_init, and its fixed_listener calls start_anim. From then on the body animation's own
// events drive the sounds and the return to ticking, while the cuckoo flag holds off taps until
// the call is over.
constexpr char kBodyExport[] = "res/home/clock_body.json";
constexpr char kArrowsExport[] = "res/home/clock_arrow.json";

void queue_sound(const std::string& key) { gb().sfx->newQueue({queue_item(key)}); }

}  // namespace

home_ref clock_all::init(const item_params& params) {
    auto instance = std::make_shared<clock_all>();
    auto object = build_group_item(instance, params);
    instance->clock_group = std::static_pointer_cast<engine::Group>(object->view);
    instance->still = gb().ih->findInSheets("clock_all", *params.sheets, 0, 0, instance->clock_group.get());
    if (instance->still) {
        instance->still->setAnchor(0.5, 0.5);
        instance->still->name = "clock_still";
    }
    instance->clock_body_anim_data = gb().ih->getAnimationData(kBodyExport);
    instance->clock_arrows_anim_data = gb().ih->getAnimationData(kArrowsExport);
    // The box is measured after the still picture is in the group, so that the picture counts in
    // it.
    object->box = gb().ih->fill_min_max(*object->view);
    return object;
}

void clock_all::start_anim() {
    // The flag is set before the data is checked, so a failed start is not tried again; the
    // weight's sound plays even then.
    if (clock_body_anim_started) return;
    clock_body_anim_started = true;
    const sheet_entry* entry = gb().ih->findEntryInSheets("mayat", *params.sheets);
    queue_sound("gruz");
    if (!entry || !clock_body_anim_data.skeleton_json || !clock_arrows_anim_data.skeleton_json) {
        engine::log_line("home: the clock's animations cannot be made; the clock stays still");
        return;
    }
    const auto animation = [&](double x, const char* name, bool loop, double speed) {
        auto p = std::make_shared<animation_params>();
        p->sheet = entry->sheet;
        p->sheet_info = entry->sheet_info;
        p->group = clock_group.get();
        p->x = x;
        p->y = -70;
        p->animation = name;
        p->loop = loop;
        p->speed = speed;
        p->offscreen = true;
        return p;
    };
    // The body's start plays once and needs its end event to pass on to ticking; the arrows loop
    // from the beginning at speed 30.
    auto body_params = animation(11, "start", false, 1);
    body_params->onEvent = [this](int, const engine::Event& event) { on_body_event(event.name()); };
    body = gb().ih->setAnimationFromData(clock_body_anim_data, body_params);
    arrows = gb().ih->setAnimationFromData(clock_arrows_anim_data, animation(10, "strelki", true, 30));
    if (still) still->isVisible = false;
    clock_group->addTapListener([this](engine::TapEvent&) {
        // A tap during a call is swallowed; the flag falls again at the body's end event.
        if (cuckoo || !body.state) return true;
        body.state->setAnimation(0, "kuk", false);
        cuckoo = true;
        return true;
    });
}

void clock_all::on_body_event(const std::string& name) {
    if (name == "end") {
        if (body.state) body.state->setAnimation(0, "tic", true);
        cuckoo = false;
    } else if (name == "tik") {
        queue_sound("tik");
    } else if (name == "tak") {
        queue_sound("tak");
    } else if (name == "voice") {
        queue_sound("cockoo");
    }
}

home_ref item_s_clock_shishka::init(const item_params& params) {
    return build_picture_item(std::make_shared<item_s_clock_shishka>(), params, "clock_shishka",
                              {"group", "sheets", "asset", "layer_name", "question"});
}

void item_s_clock_shishka::after_init(const specials_map& specials, const room_params&) {
    clock = linked_special(specials, "clock_all");
}

// The clock starts; the weight's place is hidden again, and the weight goes on unseen.
home_ref item_s_clock_shishka::fixed_listener() {
    if (auto c = clock.lock()) {
        if (auto* instance = dynamic_cast<clock_all*>(c->spec_item.get())) instance->start_anim();
    }
    // fix has just shown the place and hidden the weight, so hiding the place leaves neither in
    // view; the weight itself is returned for release to carry on with.
    auto me = self.lock();
    if (me && !me->fixed.empty()) me->fixed.front()->view->isVisible = false;
    return me;
}

}  // namespace zef::home
