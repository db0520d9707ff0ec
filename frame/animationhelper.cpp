/*
 * Plays chains of transitions and keeps one count of the steps under way. startAnimation() resets
 * the run and starts the named step; startAnimationStep() hands a step to the engine with a
 * completion callback that starts the following one. The count rises before a transition is made
 * and falls in its completion, and that is how the end of the run is found. The step table is
 * shared by the callbacks and changed in place, so its contents after a run can differ from what
 * the caller built.
 */
#include "frame/animationhelper.h"

#include "engine/core/log.h"
#include "frame/main.h"

namespace zef {

namespace {
using Field = std::optional<double> chain_params::*;
constexpr Field kChainedFields[] = {&chain_params::rotation, &chain_params::alpha, &chain_params::x, &chain_params::y};

// Has a branch for the fields in kChainedFields, with y as the fall-through: a field added there
// needs its own branch here, or it would read y.
double current_value(const engine::DisplayObject& o, Field f) {
    if (f == &chain_params::rotation) return o.rotation;
    if (f == &chain_params::alpha) return o.alpha();
    if (f == &chain_params::x) return o.x;
    return o.y;
}
}  // namespace

std::shared_ptr<animationhelper> animationhelper::newAnimationHelper(std::string tag) {
    return std::shared_ptr<animationhelper>(new animationhelper(std::move(tag)));
}

void animationhelper::startAnimation(std::shared_ptr<chain_steps> steps, const std::optional<std::string>& element,
                                     const std::string& step, std::function<void()> callback) {
    executedAnimationsCount = 0;
    animationStopped = false;
    animationCompleteCallback = std::move(callback);
    if (element) {
        startAnimationStep(steps, *element, step);
        return;
    }
    for (const auto& [key, chain] : *steps) startAnimationStep(steps, key, step);
}

// A next step that continues `s` has its targets changed in place, each time `s` starts: a chain
// that passes a step marked `startFromCurrent` again adds to its targets once more.
void animationhelper::prepare_next(const chain_step& s, chain_step& n) {
    for (Field f : kChainedFields) {
        // The next step's own number is overwritten under repeatLastChange, but it must still be
        // set, since an empty field is skipped.
        if (!(n.params.*f) || !(s.params.*f)) continue;
        const double target = *(s.params.*f);
        if (n.repeatLastChange) {
            const double start = current_value(*s.element, f);
            const double t = s.params.time;
            // The change over the last millisecond of the curve, carried on for the length of the
            // next step: a rate of 0.2, a target of 100 and a next time of 500 give 0.2 * 500 +
            // 100 = 200.
            const double rate = s.params.transition(t, start, target, t) - s.params.transition(t - 1, start, target, t);
            n.params.*f = rate * n.params.time + target;
        }
        if (n.startFromCurrent) n.params.*f = *(n.params.*f) + target;
    }
}

void animationhelper::startAnimationStep(const std::shared_ptr<chain_steps>& steps, const std::string& element,
                                         const std::string& step) {
    auto chain = steps->find(element);
    if (chain == steps->end()) return;
    auto found = chain->second.find(step);
    if (found == chain->second.end()) return;
    const chain_step& s = found->second;
    if (!s.element) {
        engine::log_line("animationhelper " + tag + ": step " + step + " of " + element + " has no display object");
        return;
    }
    // Done before the transition is made, while the element still has the value this step starts
    // from; prepare_next() reads it.
    if (s.next)
        if (auto n = chain->second.find(*s.next); n != chain->second.end()) prepare_next(s, n->second);

    executedAnimationsCount += 1;
    if (animationStopped) return;
    const chain_params& params = s.params;
    engine::TransitionParams t;
    t.time = params.time;
    t.transition = params.transition;
    t.delta = params.delta;
    t.tag = tag;
    t.rotation = params.rotation;
    t.alpha = params.alpha;
    t.x = params.x;
    t.y = params.y;
    t.xScale = params.xScale;
    t.yScale = params.yScale;
    auto self = shared_from_this();
    // Holding self and steps keeps the helper and the table alive until the transition ends. The
    // step's own callback runs first, so if it stops the run, the checks below see that.
    t.onComplete = [self, steps, element, next = s.next, own = s.onComplete] {
        if (own) own();
        self->executedAnimationsCount -= 1;
        // A single chain also brings the count to 0 between two steps; the test of next keeps that
        // from being reported as the end.
        if (self->executedAnimationsCount == 0 && !next && self->animationCompleteCallback && !self->animationStopped)
            self->animationCompleteCallback();
        if (!next || self->animationStopped) return;
        // A next step the element does not have ends its chain there, and the run does not report.
        const auto chain = steps->find(element);
        if (chain == steps->end() || !chain->second.count(*next))
            engine::log_line("animationhelper " + self->tag + ": " + element + " has no step " + *next + "; its chain ends");
        self->startAnimationStep(steps, element, *next);
    };
    gb().runtime->transitions().to(s.element, std::move(t));
}

void animationhelper::stopAnimation() {
    gb().runtime->transitions().cancelTag(tag);
    animationStopped = true;
}

}  // namespace zef
