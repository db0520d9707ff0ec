/*
 * Plays animations on numbered tracks. update advances the active tracks, gathers event and
 * completion notices, starts queued entries whose delay has run out, and only then sends the
 * notices; apply separately poses a skeleton from the playheads reached. Listeners can call back
 * into the state, so notices share one list, and a cutoff on each track drops those of an entry
 * that has since been replaced or cleared. Entries and notices hold plain pointers to animations
 * and events, which must outlive them.
 */
#include "engine/skeleton/animation_state.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/skeleton/skeleton.h"

namespace engine {

namespace {

const Animation* find_animation(const SkeletonData& data, std::string_view name) {
    const Animation* animation = data.findAnimation(name);
    if (!animation) log_line("skeleton: unknown animation \"" + std::string(name) + "\"");
    return animation;
}

}  // namespace

AnimationStateData::AnimationStateData(std::shared_ptr<SkeletonData> data) : data_(std::move(data)) {
    if (!data_) {
        log_line("skeleton: animation state data made without skeleton data; it stays empty");
        data_ = std::make_shared<SkeletonData>();
    }
}

bool AnimationStateData::setMix(std::string_view from, std::string_view to, float seconds) {
    const Animation* a = find_animation(*data_, from);
    const Animation* b = find_animation(*data_, to);
    if (!a || !b) return false;
    setMix(*a, *b, seconds);
    return true;
}

void AnimationStateData::setMix(const Animation& from, const Animation& to, float seconds) {
    // The key is an ordered pair of addresses: a mix set from A to B does not apply from B to A.
    mixes_[{&from, &to}] = seconds;
}

float AnimationStateData::getMix(const Animation& from, const Animation& to) const {
    auto it = mixes_.find({&from, &to});
    return it == mixes_.end() ? defaultMix : it->second;
}

AnimationState::AnimationState(std::shared_ptr<AnimationStateData> data) : data_(std::move(data)) {
    // Other methods use data_ without a check, so null is replaced by empty data, in which names
    // are looked up and not found.
    if (!data_) data_ = std::make_shared<AnimationStateData>(nullptr);
    notices_.reserve(16);
}

AnimationState::Track* AnimationState::track(int index) {
    if (index < 0) {
        log_line("skeleton: track " + std::to_string(index) + " does not exist");
        return nullptr;
    }
    auto i = static_cast<size_t>(index);
    // Growing the list can move the tracks, so a Track reference taken earlier must not be used
    // after this.
    if (i >= tracks_.size()) tracks_.resize(i + 1);
    return &tracks_[i];
}

AnimationState::Entry AnimationState::makeEntry(const Animation& animation, bool loop) const {
    Entry entry;
    entry.animation = &animation;
    entry.loop = loop;
    return entry;
}

bool AnimationState::setAnimation(int track, std::string_view name, bool loop) {
    const Animation* animation = find_animation(*data_->skeletonData(), name);
    return animation && setAnimation(track, *animation, loop);
}

bool AnimationState::setAnimation(int index, const Animation& animation, bool loop) {
    Track* t = track(index);
    if (!t) return false;
    t->queue.clear();
    start(*t, makeEntry(animation, loop));
    return true;
}

bool AnimationState::addAnimation(int track, std::string_view name, bool loop, float delay) {
    const Animation* animation = find_animation(*data_->skeletonData(), name);
    return animation && addAnimation(track, *animation, loop, delay);
}

bool AnimationState::addAnimation(int index, const Animation& animation, bool loop, float delay) {
    Track* found = track(index);
    if (!found) return false;
    Track& t = *found;
    Entry entry = makeEntry(animation, loop);
    if (!t.active) {
        start(t, entry);
        return true;
    }
    const Entry& last = t.queue.empty() ? t.current : t.queue.back();
    // With a last duration of 2 and a mix of 0.3, a delay of 0 becomes 1.7 and -0.5 becomes 1.2.
    // The mix is read now, so a later setMix does not move the start. For a looping entry the
    // duration is that of one loop.
    if (delay <= 0) delay = std::max(0.0f, delay + last.animation->duration() - data_->getMix(*last.animation, animation));
    entry.delay = delay;
    t.queue.push_back(entry);
    return true;
}

void AnimationState::clearTrack(int index) {
    if (index < 0 || static_cast<size_t>(index) >= tracks_.size()) return;
    Track& t = tracks_[static_cast<size_t>(index)];
    t.active = false;
    t.mixing = false;
    t.queue.clear();
    // Called from a listener, this drops the track's notices that are still waiting, as start
    // does.
    if (dispatching_) t.cutoff = notices_.size();
}

void AnimationState::clearTracks() {
    for (size_t i = 0; i < tracks_.size(); ++i) clearTrack(static_cast<int>(i));
}

void AnimationState::start(Track& t, Entry entry) {
    t.mixing = false;
    if (t.active) {
        float mix = data_->getMix(*t.current.animation, *entry.animation);
        if (mix > 0) {
            // Only one entry is mixed from. If the current one was itself still mixing, the entry
            // it came from drops out here.
            t.previous = t.current;
            t.mixing = true;
            entry.mixDuration = mix;
        }
    }
    t.current = entry;
    t.active = true;
    // Notices of the replaced entry that are still waiting are no longer sent.
    if (dispatching_) t.cutoff = notices_.size();
}

// Takes the events after `after` up to and including `upTo`, so spans that follow each other do
// not send an event twice. includeStart begins at the first event instead, which lets one at time
// 0 through.
void AnimationState::pushEvents(const Animation& animation, int trackIndex, float after, float upTo, bool includeStart) {
    const auto& events = animation.events();
    auto it = includeStart ? events.begin()
                           : std::upper_bound(events.begin(), events.end(), after, [](float t, const Event& e) { return t < e.time; });
    for (; it != events.end() && it->time <= upTo; ++it) notices_.push_back({trackIndex, &*it, 0});
}

// Moves one entry's playhead and, with `report` set, adds its notices in playing order. The caller
// passes the same `completed` for the entries a track plays in one update, which limits the track
// to one completion.
void AnimationState::advance(Entry& entry, float seconds, int trackIndex, bool report, bool& completed) {
    const Animation& animation = *entry.animation;
    float duration = animation.duration();
    bool fresh = !entry.started;
    float from = entry.time;
    entry.started = true;
    entry.elapsed += seconds;
    entry.sinceApply += seconds;
    auto complete = [&](int loopCount) {
        if (report && !completed) notices_.push_back({trackIndex, nullptr, loopCount});
        completed = true;
    };
    // A looping animation of zero length is handled here as well, since the wrap below divides by
    // the duration.
    if (!entry.loop || duration <= 0) {
        entry.time = static_cast<float>(std::min<double>(duration, static_cast<double>(entry.time) + seconds));
        if (report) pushEvents(animation, trackIndex, from, entry.time, fresh);
        // The playhead then stays at the duration, so `ended` keeps later updates from completing
        // the entry again.
        if (!entry.ended && entry.time >= duration) {
            entry.ended = true;
            complete(1);
        }
        return;
    }
    double t = static_cast<double>(entry.time) + seconds;
    if (t < duration) {
        entry.time = static_cast<float>(t);
        if (report) pushEvents(animation, trackIndex, from, entry.time, fresh);
        return;
    }
    // Past the end of a loop: wrap, however many loops the step spans.
    double loops = std::floor(t / duration);
    // With a duration of 2, a playhead at 1.5 and a step of 5, t is 6.5: three loops are done and
    // 0.5 is left.
    float rest = static_cast<float>(t - loops * duration);
    // Rounding to float can land on the duration itself; that counts as the start of the loop.
    if (rest >= duration || rest < 0) rest = 0;
    bool full = seconds >= duration;
    // The cap keeps the conversion to an integer within range for huge steps.
    entry.loops += static_cast<long long>(std::min(loops, 1e15));
    entry.time = rest;
    entry.wrappedSinceApply = true;
    if (report) {
        // Every key once: the rest of this loop (all of it after the playhead's new place when the
        // step spans a whole loop), then the start of the new one.
        if (full) {
            // With a duration of 2 and a rest of 0.5 this sends the events after 0.5 up to 2, and
            // the last call below sends those from 0 to 0.5.
            pushEvents(animation, trackIndex, rest, duration, false);
        } else {
            pushEvents(animation, trackIndex, from, duration, fresh);
        }
    }
    // Added between the two groups of events, so listeners hear of the finished loop before the
    // events of the new one.
    complete(static_cast<int>(std::min<long long>(entry.loops, INT_MAX)));
    if (report) pushEvents(animation, trackIndex, 0, rest, true);
}

void AnimationState::update(float seconds) {
    if (!(seconds > 0)) seconds = 0;  // also catches NaN
    for (size_t i = 0; i < tracks_.size(); ++i) {
        Track& t = tracks_[i];
        if (!t.active) continue;
        int index = static_cast<int>(i);
        bool completed = false;
        advance(t.current, seconds, index, true, completed);
        if (t.mixing) {
            bool unused = false;
            // The entry being mixed from keeps moving but reports nothing, so a replaced animation
            // sends no events or completions while it fades.
            advance(t.previous, seconds, index, false, unused);
            t.current.mixTime += seconds;
            if (t.current.mixTime >= t.current.mixDuration) t.mixing = false;
        }
        // A loop, because one long step can run through several queued entries.
        while (!t.queue.empty() && t.current.elapsed >= t.queue.front().delay) {
            // The time past the planned start is passed on, so timing does not depend on step
            // size: with a delay of 1.7 and 2 seconds elapsed, the next entry begins 0.3 seconds
            // in.
            auto overshoot = static_cast<float>(t.current.elapsed - t.queue.front().delay);
            Entry next = t.queue.front();
            t.queue.erase(t.queue.begin());
            start(t, next);
            // Set by hand, as start leaves the mix time at 0 and advance does not touch it.
            t.current.mixTime = overshoot;
            if (t.mixing && t.current.mixTime >= t.current.mixDuration) t.mixing = false;
            advance(t.current, overshoot, index, true, completed);
        }
    }
    // Listeners run only after the loop, since one that uses a higher track would resize tracks_
    // and break the reference t.
    dispatch();
}

TimeWindow AnimationState::takeWindow(Entry& entry) const {
    TimeWindow window{entry.appliedTime, entry.time, entry.wrappedSinceApply,
                      entry.wrappedSinceApply && entry.sinceApply >= entry.animation->duration()};
    // Taking the window uses it up. A second apply without an update in between gets equal ends,
    // so no attachment key counts as passed.
    entry.appliedTime = entry.time;
    entry.sinceApply = 0;
    entry.wrappedSinceApply = false;
    return window;
}

void AnimationState::apply(Skeleton& skeleton) {
    // Tracks are applied in index order, so a higher track writes over or blends onto what lower
    // ones set.
    for (Track& t : tracks_) {
        if (!t.active) continue;
        float alpha = 1;
        if (t.mixing) {
            const Entry& p = t.previous;
            // The outgoing pose goes on at full strength first, and the current animation is then
            // blended over it. Equal window ends keep its attachment keys from firing.
            p.animation->apply(skeleton, TimeWindow{p.time, p.time, false, false}, 1);
            // A mix time of 0.1 out of 0.4 gives an alpha of 0.25.
            alpha = t.current.mixDuration > 0 ? std::min(1.0f, t.current.mixTime / t.current.mixDuration) : 1;
        }
        t.current.animation->apply(skeleton, takeWindow(t.current), alpha);
    }
}

void AnimationState::dispatch() {
    if (dispatching_) return;  // a listener's own update: the running dispatch sends its notices
    struct Done {
        AnimationState& state;
        // Runs on leaving the function even when a listener throws, so the list and the flag are
        // reset either way.
        ~Done() {
            state.notices_.clear();
            for (Track& t : state.tracks_) t.cutoff = 0;
            state.dispatching_ = false;
        }
    } done{*this};
    dispatching_ = true;
    for (size_t i = 0; i < notices_.size(); ++i) {
        // Copied, and the size is read again each round, because a listener's update can append
        // notices and move the list; those are sent in this same pass.
        Notice notice = notices_[i];
        // If a listener replaces the animation while five notices are listed, the cutoff becomes
        // 5: the track's remaining ones among them are skipped, while other tracks' notices and
        // later ones still go out.
        if (i < tracks_[static_cast<size_t>(notice.track)].cutoff) continue;
        if (notice.event) {
            // This copy keeps the function alive while it runs, even if it sets another listener.
            std::shared_ptr<const EventListener> listener = onEvent_;
            if (listener && *listener) (*listener)(notice.track, *notice.event);
        } else {
            std::shared_ptr<const CompleteListener> listener = onComplete_;
            if (listener && *listener) (*listener)(notice.track, notice.loopCount);
        }
    }
}

const Animation* AnimationState::getCurrent(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= tracks_.size()) return nullptr;
    const Track& t = tracks_[static_cast<size_t>(index)];
    return t.active ? t.current.animation : nullptr;
}

std::string_view AnimationState::currentName(int track) const {
    const Animation* animation = getCurrent(track);
    // The view points into the animation's own name and is valid only as long as that animation.
    return animation ? std::string_view(animation->name()) : std::string_view();
}

float AnimationState::currentTime(int index) const {
    // getCurrent has checked the index and that the track is active, so the list can be indexed
    // directly.
    return getCurrent(index) ? tracks_[static_cast<size_t>(index)].current.time : 0;
}

bool AnimationState::currentLoop(int index) const {
    return getCurrent(index) && tracks_[static_cast<size_t>(index)].current.loop;
}

void AnimationState::setOnComplete(CompleteListener listener) {
    // Makes a new function object instead of assigning to the old one, which may be running at
    // this moment.
    onComplete_ = std::make_shared<const CompleteListener>(std::move(listener));
}

void AnimationState::setOnEvent(EventListener listener) {
    onEvent_ = std::make_shared<const EventListener>(std::move(listener));
}

}  // namespace engine
