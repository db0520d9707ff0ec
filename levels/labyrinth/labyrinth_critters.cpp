// The big frog of the frogs-and-turtles labyrinths: it sits in the layer "jaba" and croaks once
// when a finger touches it, and the touch still walks Zef.
#include "engine/app/runtime.h"
#include "engine/core/log.h"
#include "engine/input/events.h"
#include "engine/skeleton/event.h"
#include "frame/main.h"
#include "frame/sfx.h"
#include "levels/labyrinth/labyrinth.h"

namespace zef::lab {

namespace {

constexpr const char* kBigFrogFile = "res/labyrinth/frog_big.json";
constexpr double kBigFrogDrop = 30.0;

void play_once(big_frog_record& frog, const char* animation) {
    if (frog.anim.state) frog.anim.state->setAnimation(0, animation, false);
}

}  // namespace

std::shared_ptr<big_frog_record> build_big_frog(engine::Group& layer, const std::shared_ptr<engine::Image>& picture,
                                                walk_point at, const builder_sheets& sheets) {
    GB& g = gb();
    auto frog = std::make_shared<big_frog_record>();
    frog->group = group_in_place_of(layer, picture, {at.x, at.y + kBigFrogDrop}, "frog_big");
    auto params = std::make_shared<animation_params>();
    params->path = kBigFrogFile;
    params->sheet_list = sheets.sheets;
    params->group = frog->group.get();
    params->animation = "idle_1";
    params->loop = false;
    params->speed = 1;
    std::weak_ptr<big_frog_record> weak = frog;
    params->onComplete = [weak] {
        auto f = weak.lock();
        if (!f) return;
        f->busy = false;
        play_once(*f, "idle_1");
    };
    params->onEvent = [](int, const engine::Event& e) {
        const std::string name(e.name());
        if (name == "frog_big_voice_1" || name == "frog_big_voice_2") gb().sfx->newQueue({queue_item(name)});
    };
    frog->anim = g.ih->setAnimation(params);
    if (!frog->anim.skeleton) {
        engine::log_line(std::string("labyrinth: no big frog: ") + kBigFrogFile + " cannot be read");
        frog->group->removeSelf();
        return nullptr;
    }
    // Any phase of a touch on it starts its croak, which nothing restarts; the touch goes on to
    // the level beneath.
    frog->group->addTouchListener([weak](engine::TouchEvent& e) {
        auto f = weak.lock();
        if (!f) return false;
        const bool counts = e.phase == engine::TouchPhase::Began || e.phase == engine::TouchPhase::Moved ||
                            e.phase == engine::TouchPhase::Ended;
        if (counts && !f->busy) {
            f->busy = true;
            play_once(*f, "idle_2");
        }
        return false;
    });
    return frog;
}

}  // namespace zef::lab
