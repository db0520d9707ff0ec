/*
 * Animates display object properties over time. A transition becomes a shared record in running_;
 * once its delay has passed, update reads its start values, then writes eased values until the
 * end, where it writes the exact target and calls onComplete. Cancelling and finishing both just
 * set a flag on the record. Flagged records are erased after the walk, so callbacks can change the
 * list while update runs.
 */
#include "engine/transition/transition.h"

#include <algorithm>

namespace engine {

double Transitions::read(const DisplayObject& o, Prop p) {
    switch (p) {
        case X: return o.x;
        case Y: return o.y;
        case XScale: return o.xScale;
        case YScale: return o.yScale;
        case Rotation: return o.rotation;
        case Alpha: return o.alpha();
        case Width: return o.width();
        case Height: return o.height();
        default: return 0.0;
    }
}

void Transitions::write(DisplayObject& o, Prop p, double v) {
    switch (p) {
        case X: o.x = v; break;
        case Y: o.y = v; break;
        case XScale: o.xScale = v; break;
        case YScale: o.yScale = v; break;
        case Rotation: o.rotation = v; break;
        case Alpha: o.setAlpha(v); break;
        case Width: o.setWidth(v); break;
        case Height: o.setHeight(v); break;
        default: break;
    }
}

TransitionHandle Transitions::to(const DisplayObjectPtr& object, TransitionParams params) {
    auto r = std::make_shared<TransitionHandle::Record>();
    r->object = object;
    // Used only for comparison in cancel and not dereferenced, since the object may be gone by
    // then.
    r->objectKey = object.get();
    r->createdAt = now_;
    // Indexed by Prop, so the order must match the enum. The pointers lead into params, which is
    // therefore moved only after the loop.
    const std::optional<double>* fields[PropCount] = {&params.x,        &params.y,     &params.xScale,
                                                      &params.yScale,   &params.rotation, &params.alpha,
                                                      &params.width,    &params.height};
    for (int p = 0; p < PropCount; ++p)
        if (fields[p]->has_value()) r->targets.emplace_back(p, **fields[p]);
    r->params = std::move(params);
    running_.push_back(r);
    return TransitionHandle(r);
}

void Transitions::update(double now) {
    now_ = now;
    // Walk a snapshot: completions may start or cancel transitions.
    std::vector<std::shared_ptr<TransitionHandle::Record>> snapshot = std::move(snapshot_);
    // Transitions added by a completion are not in this copy and first run at the next update.
    snapshot.assign(running_.begin(), running_.end());
    for (const auto& r : snapshot) {
        if (r->cancelled) continue;
        auto object = r->object.lock();
        if (!object) {
            r->cancelled = true;
            continue;
        }
        const double begin = r->createdAt + r->params.delay;
        if (now + 1e-6 < begin) continue;
        // Starts are read only now, so a delayed transition continues from wherever the object is
        // by then. With delta, x = 100 and a target of 20 become a target of 120.
        if (!r->started) {
            r->started = true;
            r->starts.clear();
            for (auto& [p, target] : r->targets) {
                r->starts.push_back(read(*object, static_cast<Prop>(p)));
                if (r->params.delta) target += r->starts.back();
            }
        }
        const double duration = r->params.time;
        // A zero duration goes straight to the target, which also avoids dividing by it in the
        // curve.
        const bool done = duration <= 0.0 || now + 1e-6 >= begin + duration;
        for (size_t i = 0; i < r->targets.size(); ++i) {
            const auto [p, target] = r->targets[i];
            const double start = r->starts[i];
            const double v = done ? target : r->params.transition(now - begin, start, target - start, duration);
            write(*object, static_cast<Prop>(p), v);
        }
        if (done) {
            r->cancelled = true;  // finished: no longer running
            if (r->params.onComplete) {
                auto callback = r->params.onComplete;
                callback();
            }
        }
    }
    running_.erase(std::remove_if(running_.begin(), running_.end(), [](const auto& r) { return r->cancelled; }),
                   running_.end());
    snapshot.clear();  // ended transitions go now, and their handles with them
    snapshot_ = std::move(snapshot);
}

// Shifts the delay too: for a transition made at 0 with a delay of 100, a first tick at 300 makes
// it begin at 400.
void Transitions::startFromFirstTick(double now) {
    for (auto& r : running_)
        if (!r->started && r->createdAt < now) r->createdAt = now;
}

void Transitions::cancel(const TransitionHandle& handle) {
    if (auto r = handle.record_.lock()) r->cancelled = true;
}

void Transitions::cancel(const DisplayObject* object) {
    for (auto& r : running_)
        if (r->objectKey == object) r->cancelled = true;
}

void Transitions::cancelTag(const std::string& tag) {
    for (auto& r : running_)
        if (r->params.tag == tag) r->cancelled = true;
}

void Transitions::cancelAll() {
    for (auto& r : running_) r->cancelled = true;
}

// Flagged records stay in the list until update erases them, so they are left out here.
int Transitions::count() const {
    return static_cast<int>(std::count_if(running_.begin(), running_.end(), [](const auto& r) { return !r->cancelled; }));
}

}  // namespace engine
