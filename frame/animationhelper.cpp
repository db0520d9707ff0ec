#include "frame/animationhelper.h"

#include "engine/core/log.h"
#include "frame/main.h"

namespace zef {

namespace {
using Field = std::optional<double> chain_params::*;
constexpr Field kChainedFields[] = {&chain_params::rotation, &chain_params::alpha, &chain_params::x, &chain_params::y};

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
    prepared_.clear();
    if (element) {
        startAnimationStep(steps, *element, step);
        return;
    }
    for (const auto& [key, chain] : *steps) startAnimationStep(steps, key, step);
}

chain_params animationhelper::params_for(const std::string& element, const std::string& step, const chain_step& s) const {
    if (auto e = prepared_.find(element); e != prepared_.end())
        if (auto p = e->second.find(step); p != e->second.end()) return p->second;
    return s.params;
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
    const chain_params params = params_for(element, step, s);

    // A next step that continues this one is prepared from its own untouched params, so a chain that
    // passes a step again does not grow its targets.
    const bool has_next = s.next && chain->second.count(*s.next) > 0;
    if (has_next) {
        const chain_step& n = chain->second.at(*s.next);
        chain_params next = n.params;
        for (Field f : kChainedFields) {
            if (!(next.*f) || !(params.*f)) continue;
            const double target = *(params.*f);
            if (n.repeatLastChange) {
                const double start = current_value(*s.element, f);
                const double t = params.time;
                const double rate = params.transition(t, start, target, t) - params.transition(t - 1, start, target, t);
                next.*f = rate * next.time + target;
            }
            if (n.startFromCurrent) next.*f = *(next.*f) + target;
        }
        if (n.repeatLastChange || n.startFromCurrent) prepared_[element][*s.next] = next;
    }

    executedAnimationsCount += 1;
    if (animationStopped) return;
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
    const std::optional<std::string> next = has_next ? s.next : std::nullopt;
    auto own = s.onComplete;
    t.onComplete = [self, steps, element, next, own] {
        if (own) own();
        self->executedAnimationsCount -= 1;
        if (self->executedAnimationsCount == 0 && !next && self->animationCompleteCallback && !self->animationStopped)
            self->animationCompleteCallback();
        if (next && !self->animationStopped) self->startAnimationStep(steps, element, *next);
    };
    gb().runtime->transitions().to(s.element, std::move(t));
}

void animationhelper::stopAnimation() {
    gb().runtime->transitions().cancelTag(tag);
    animationStopped = true;
}

}  // namespace zef
