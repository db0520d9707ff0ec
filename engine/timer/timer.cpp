#include "engine/timer/timer.h"

#include <algorithm>

namespace engine {

TimerHandle Timers::performWithDelay(double delayMs, std::function<void(const TimerEvent&)> fn, int iterations) {
    auto r = std::make_shared<TimerHandle::Record>();
    r->delay = std::max(0.0, delayMs);
    r->nextFire = now_ + r->delay;
    r->iterations = iterations;
    r->fn = std::move(fn);
    r->madeAt = now_;
    timers_.push_back(r);
    return TimerHandle(r);
}

void Timers::cancel(const TimerHandle& handle) {
    if (auto r = handle.record_.lock()) r->cancelled = true;
}

void Timers::cancelAll() {
    for (auto& r : timers_) r->cancelled = true;
}

void Timers::pause(const TimerHandle& handle) {
    auto r = handle.record_.lock();
    if (!r || r->cancelled || r->paused) return;
    r->paused = true;
    r->pausedLeft = std::max(0.0, r->nextFire - now_);
}

void Timers::resume(const TimerHandle& handle) {
    auto r = handle.record_.lock();
    if (!r || r->cancelled || !r->paused) return;
    r->paused = false;
    r->nextFire = now_ + r->pausedLeft;
}

void Timers::update(double now) {
    now_ = now;
    // Walk a snapshot: callbacks may make or cancel timers.
    std::vector<std::shared_ptr<TimerHandle::Record>> snapshot = std::move(snapshot_);
    snapshot.assign(timers_.begin(), timers_.end());
    for (const auto& r : snapshot) {
        if (r->cancelled || r->paused) continue;
        // A timer made during this tick (by a touch listener, say) waits for the next one; one made
        // during the last tick, after the timers ran (a frame listener, a completion), fires now.
        if (now <= r->madeAt || now + 1e-6 < r->nextFire) continue;
        r->fired += 1;
        const bool last = r->iterations > 0 && r->fired >= r->iterations;
        if (last) r->cancelled = true;
        else r->nextFire += std::max(r->delay, 1e-3);
        if (r->nextFire < now) r->nextFire = now + r->delay;  // never fire twice to catch up
        auto fn = r->fn;
        fn(TimerEvent{r->fired});
    }
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& r) { return r->cancelled; }),
                  timers_.end());
    snapshot.clear();
    snapshot_ = std::move(snapshot);
}

int Timers::count() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](const auto& r) { return !r->cancelled; }));
}

}  // namespace engine
