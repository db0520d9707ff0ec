#pragma once
// A named animation of the export: timelines of keys for bones (rotate, translate, scale, flips),
// slots (attachment, colour), the draw order, and the events it sends.
#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton/curve.h"
#include "engine/skeleton/event.h"

namespace engine {

class Skeleton;

// What the playhead of an animation covered since the pose was last applied. Timelines that act
// only when a key is passed (attachments) look at the whole span; the others only at `to`.
struct TimeWindow {
    float from = -1;       // playhead at the previous apply; negative before the first one
    float to = 0;          // playhead now, within 0..duration
    bool wrapped = false;  // a looping playhead passed the end on the way
    bool full = false;     // at least one whole loop was passed
};

class Timeline {
public:
    virtual ~Timeline() = default;
    // Poses the skeleton for the window; alpha 1 sets the keyed values, less mixes towards them.
    virtual void apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const = 0;
    virtual float duration() const = 0;
};

// Keys with times and curves, and `stride` values a key.
class CurveTimeline : public Timeline {
public:
    std::vector<float> times;
    std::vector<Curve> curves;  // the curve from key i to key i + 1
    std::vector<float> values;

    float duration() const override { return times.empty() ? 0 : times.back(); }

protected:
    explicit CurveTimeline(int stride) : stride_(stride) {}
    // The eased values at `time` into out[0 .. stride); false before the first key.
    bool sample(float time, float* out) const;

private:
    int stride_;
};

class RotateTimeline final : public CurveTimeline {
public:
    explicit RotateTimeline(int bone) : CurveTimeline(1), bone(bone) {}
    int bone;
    void apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const override;
};

class TranslateTimeline final : public CurveTimeline {
public:
    explicit TranslateTimeline(int bone) : CurveTimeline(2), bone(bone) {}
    int bone;
    void apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const override;
};

// Scale keys multiply the setup scale.
class ScaleTimeline final : public CurveTimeline {
public:
    explicit ScaleTimeline(int bone) : CurveTimeline(2), bone(bone) {}
    int bone;
    void apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const override;
};

class ColorTimeline final : public CurveTimeline {
public:
    explicit ColorTimeline(int slot) : CurveTimeline(4), slot(slot) {}
    int slot;
    void apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const override;
};

// Holds the flip of the last key at or before the playhead.
class FlipTimeline final : public Timeline {
public:
    FlipTimeline(int bone, bool y) : bone(bone), y(y) {}
    int bone;
    bool y;  // flips y, else x
    std::vector<float> times;
    std::vector<bool> flips;
    void apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const override;
    float duration() const override { return times.empty() ? 0 : times.back(); }
};

// Sets the slot's attachment when the playhead passes a key, so that an attachment a caller sets
// stays until the next key.
class AttachmentTimeline final : public Timeline {
public:
    explicit AttachmentTimeline(int slot) : slot(slot) {}
    int slot;
    std::vector<float> times;
    std::vector<std::string> names;  // attachment keys; empty for none
    void apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const override;
    float duration() const override { return times.empty() ? 0 : times.back(); }
};

// Holds the draw order of the last key at or before the playhead.
class DrawOrderTimeline final : public Timeline {
public:
    std::vector<float> times;
    // For each key the slot indices in drawing order; empty for the setup order.
    std::vector<std::vector<int>> orders;
    void apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const override;
    float duration() const override { return times.empty() ? 0 : times.back(); }
};

class Animation {
public:
    // Events must be sorted by time. The duration is that of the last key of any timeline.
    Animation(std::string name, std::vector<std::unique_ptr<Timeline>> timelines, std::vector<Event> events);

    const std::string& name() const { return name_; }
    float duration() const { return duration_; }
    const std::vector<Event>& events() const { return events_; }

    // Poses the skeleton at the window's playhead. Events are not sent here: AnimationState
    // reports them from the time it advances.
    void apply(Skeleton& skeleton, const TimeWindow& window, float alpha = 1) const;
    // Poses the skeleton at `time` as if played from the start.
    void apply(Skeleton& skeleton, float time, float alpha = 1) const;

private:
    std::string name_;
    std::vector<std::unique_ptr<Timeline>> timelines_;
    std::vector<Event> events_;
    float duration_ = 0;
};

}  // namespace engine
