#pragma once
// Transitions: a property of a display object moved from its current value to a target over time.
// A transition holds its object weakly and ends quietly when the object has gone.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/display_object.h"
#include "engine/transition/easing.h"

namespace engine {

struct TransitionParams {
    double time = 500.0;   // ms
    double delay = 0.0;    // ms before it starts; the start values are read then
    easing::Curve transition = easing::linear;
    bool delta = false;    // targets are changes added to the start values
    std::string tag;
    std::function<void()> onComplete;
    std::optional<double> x, y, xScale, yScale, rotation, alpha, width, height;
};

class Transitions;

// What to() gives back: enough to cancel that one transition.
class TransitionHandle {
public:
    TransitionHandle() = default;
    bool valid() const { return !record_.expired(); }

private:
    friend class Transitions;
    struct Record;
    explicit TransitionHandle(std::weak_ptr<Record> r) : record_(std::move(r)) {}
    std::weak_ptr<Record> record_;
};

class Transitions {
public:
    TransitionHandle to(const DisplayObjectPtr& object, TransitionParams params);
    // Moves every running transition to the time `now` (ms). Completions are called in start order;
    // they may cancel, start new transitions or change the scene.
    void update(double now);
    void cancel(const TransitionHandle& handle);
    void cancel(const DisplayObject* object);
    void cancelTag(const std::string& tag);
    void cancelAll();
    int count() const;
    // The clock the transitions read when they are made.
    void setNow(double now) { now_ = now; }
    // Transitions made before the first tick count from it, so the first frame shows them as made.
    void startFromFirstTick(double now);

private:
    enum Prop { X, Y, XScale, YScale, Rotation, Alpha, Width, Height, PropCount };
    struct Channel {
        Prop prop;
        double target;
        double start = 0.0;
    };
    static double read(const DisplayObject& o, Prop p);
    static void write(DisplayObject& o, Prop p, double v);

    std::vector<std::shared_ptr<TransitionHandle::Record>> running_;
    std::vector<std::shared_ptr<TransitionHandle::Record>> snapshot_;  // kept between updates for its room
    double now_ = 0.0;
};

struct TransitionHandle::Record {
    std::weak_ptr<DisplayObject> object;
    const DisplayObject* objectKey = nullptr;
    TransitionParams params;
    double createdAt = 0.0;
    bool started = false;
    bool cancelled = false;
    std::vector<std::pair<int, double>> targets;  // (property, target)
    std::vector<double> starts;
};

}  // namespace engine
