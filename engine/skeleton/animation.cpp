/*
 * Turns a playhead position into a pose. Each timeline searches its sorted key times, works out a
 * value and writes it to a bone, a slot or the draw order; Animation runs its timelines in list
 * order. An alpha below 1 blends from what the skeleton already holds, so the animation being
 * mixed from has to be applied first. Flips, attachments and draw order ignore alpha and switch
 * outright.
 */
#include "engine/skeleton/animation.h"

#include <algorithm>
#include <cmath>

#include "engine/skeleton/skeleton.h"

namespace engine {

namespace {

// Index of the last key at or before t, or -1.
int key_at_or_before(const std::vector<float>& times, float t) {
    // upper_bound finds the first key after t. With times 0, 0.5, 1 and t 0.5 it gives index 2, so
    // the result is 1; among equal times the last key wins.
    return static_cast<int>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
}

// The key whose change the window passed: the latest key at or before the playhead when it lies
// after the previous playhead, or after a wrap. -1 when no key was passed.
int passed_key(const std::vector<float>& times, const TimeWindow& window) {
    if (times.empty()) return -1;
    int k = key_at_or_before(times, window.to);
    // The comparison is strict, so a key already applied is not passed again while the playhead
    // rests on it. A first window starts from -1, which lets a key at time 0 count.
    if (!window.wrapped) return (k >= 0 && times[static_cast<size_t>(k)] > window.from) ? k : -1;
    if (k >= 0) return k;
    int last = static_cast<int>(times.size()) - 1;
    // The playhead wrapped but has not reached the first key, so the last key of the loop before
    // may still be due. With keys at 0.5 and 0.9, going from 0.7 round to 0.2 gives the key at
    // 0.9.
    return (window.full || times.back() > window.from) ? last : -1;
}

// The angle in -180..180 that turns by the same amount.
float wrap_degrees(float degrees) {
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 350
    // becomes -10 and -340 becomes 20.
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    if (degrees < -180) degrees += 360;
    return degrees;
}

float mix(float current, float target, float alpha) {
    return alpha >= 1 ? target : current + (target - current) * alpha;
}

}  // namespace

bool CurveTimeline::sample(float time, float* out) const {
    if (times.empty() || time < times.front()) return false;
    auto stride = static_cast<size_t>(stride_);
    auto k = static_cast<size_t>(key_at_or_before(times, time));
    const float* v0 = &values[k * stride];
    // Past the last key its values are held, as there is no next key to ease towards.
    if (k + 1 >= times.size()) {
        std::copy(v0, v0 + stride, out);
        return true;
    }
    const float* v1 = v0 + stride;
    float span = times[k + 1] - times[k];
    float p = span > 0 ? curves[k].apply((time - times[k]) / span) : 1;
    for (size_t i = 0; i < stride; ++i) out[i] = v0[i] + (v1[i] - v0[i]) * p;
    return true;
}

void RotateTimeline::apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const {
    if (times.empty() || window.to < times.front()) return;
    auto k = static_cast<size_t>(key_at_or_before(times, window.to));
    float angle = values[k];
    if (k + 1 < times.size()) {
        // Keys turn the short way round.
        float span = times[k + 1] - times[k];
        float p = span > 0 ? curves[k].apply((window.to - times[k]) / span) : 1;
        // From 170 to -170 the difference of -340 wraps to 20, so halfway the angle is 180 rather
        // than 0.
        angle += wrap_degrees(values[k + 1] - values[k]) * p;
    }
    Bone& b = skeleton.bones()[static_cast<size_t>(bone)];
    float target = b.data().rotation + angle;
    if (alpha >= 1) {
        b.rotation = target;
    } else {
        // The blend takes the short way too: from 350 towards 10 at alpha 0.5 gives 360, not 180.
        b.rotation += wrap_degrees(target - b.rotation) * alpha;
    }
}

void TranslateTimeline::apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const {
    float v[2];
    if (!sample(window.to, v)) return;
    Bone& b = skeleton.bones()[static_cast<size_t>(bone)];
    // Keys are offsets from the setup position, so a key of 0 returns the bone to its setup place.
    b.x = mix(b.x, b.data().x + v[0], alpha);
    b.y = mix(b.y, b.data().y + v[1], alpha);
}

void ScaleTimeline::apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const {
    float v[2];
    if (!sample(window.to, v)) return;
    Bone& b = skeleton.bones()[static_cast<size_t>(bone)];
    b.scaleX = mix(b.scaleX, b.data().scaleX * v[0], alpha);
    b.scaleY = mix(b.scaleY, b.data().scaleY * v[1], alpha);
}

void ColorTimeline::apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const {
    float v[4];
    if (!sample(window.to, v)) return;
    Slot& s = skeleton.slots()[static_cast<size_t>(slot)];
    // Colour keys are absolute and replace the slot's colour, unlike the bone keys, which build on
    // the setup pose.
    s.r = mix(s.r, v[0], alpha);
    s.g = mix(s.g, v[1], alpha);
    s.b = mix(s.b, v[2], alpha);
    s.a = mix(s.a, v[3], alpha);
}

void FlipTimeline::apply(Skeleton& skeleton, const TimeWindow& window, float) const {
    int k = key_at_or_before(times, window.to);
    if (k < 0) return;
    Bone& b = skeleton.bones()[static_cast<size_t>(bone)];
    (y ? b.flipY : b.flipX) = flips[static_cast<size_t>(k)];
}

void AttachmentTimeline::apply(Skeleton& skeleton, const TimeWindow& window, float) const {
    int k = passed_key(times, window);
    if (k < 0) return;
    const std::string& key = names[static_cast<size_t>(k)];
    Slot& s = skeleton.slots()[static_cast<size_t>(slot)];
    s.attachment = key.empty() ? nullptr : skeleton.getAttachment(slot, key);
}

void DrawOrderTimeline::apply(Skeleton& skeleton, const TimeWindow& window, float) const {
    int k = key_at_or_before(times, window.to);
    if (k < 0) return;
    const std::vector<int>& order = orders[static_cast<size_t>(k)];
    auto slots = skeleton.slots();
    auto drawOrder = skeleton.drawOrder();
    for (size_t i = 0; i < drawOrder.size(); ++i) {
        // A non-empty order must hold a valid slot index for each place in the draw order, since
        // neither its length nor its values are checked here.
        drawOrder[i] = &slots[order.empty() ? i : static_cast<size_t>(order[i])];
    }
}

Animation::Animation(std::string name, std::vector<std::unique_ptr<Timeline>> timelines, std::vector<Event> events)
    : name_(std::move(name)), timelines_(std::move(timelines)), events_(std::move(events)) {
    for (const auto& timeline : timelines_) duration_ = std::max(duration_, timeline->duration());
    // Reads only the last event, which is why events must come sorted. An event later than the
    // last key lengthens the animation.
    if (!events_.empty()) duration_ = std::max(duration_, events_.back().time);
}

void Animation::apply(Skeleton& skeleton, const TimeWindow& window, float alpha) const {
    for (const auto& timeline : timelines_) timeline->apply(skeleton, window, alpha);
}

void Animation::apply(Skeleton& skeleton, float time, float alpha) const {
    // A start of -1 without a wrap makes the latest attachment key at or before `time` count as
    // passed, whatever was applied earlier.
    apply(skeleton, TimeWindow{-1, time, false, false}, alpha);
}

}  // namespace engine
