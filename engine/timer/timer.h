#pragma once
// Timers: a function called after a delay, once or for a number of iterations.
#include <functional>
#include <memory>
#include <vector>

namespace engine {

struct TimerEvent {
    int count = 1;  // how many times this timer has fired, this time included
};

class Timers;

class TimerHandle {
public:
    TimerHandle() = default;
    bool valid() const { return !record_.expired(); }
    bool operator==(const TimerHandle& o) const { return !record_.owner_before(o.record_) && !o.record_.owner_before(record_); }

private:
    friend class Timers;
    struct Record;
    explicit TimerHandle(std::weak_ptr<Record> r) : record_(std::move(r)) {}
    std::weak_ptr<Record> record_;
};

class Timers {
public:
    // Calls `fn` after `delayMs`, `iterations` times (0 or less: for ever). A 0 ms timer fires on
    // the next tick (ticks are told apart by their time). A timer fires at most once a tick.
    TimerHandle performWithDelay(double delayMs, std::function<void(const TimerEvent&)> fn, int iterations = 1);
    // Cancelling is safe at any time, inside the timer's own callback too.
    void cancel(const TimerHandle& handle);
    void cancelAll();
    void pause(const TimerHandle& handle);
    void resume(const TimerHandle& handle);
    void update(double now);
    int count() const;
    void setNow(double now) { now_ = now; }

private:
    std::vector<std::shared_ptr<TimerHandle::Record>> timers_;
    std::vector<std::shared_ptr<TimerHandle::Record>> snapshot_;  // kept between updates for its room
    double now_ = 0.0;
};

struct TimerHandle::Record {
    double delay = 0.0;
    double nextFire = 0.0;
    int iterations = 1;
    int fired = 0;
    bool cancelled = false;
    bool paused = false;
    double pausedLeft = 0.0;
    double madeAt = 0.0;  // the tick it was made in: it first fires in a later one
    std::function<void(const TimerEvent&)> fn;
};

}  // namespace engine
