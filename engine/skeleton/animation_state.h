#pragma once
// Plays animations on a skeleton: tracks that each hold a current animation, an animation it is
// mixing from and a queue of animations to follow; completion and event listeners.
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/skeleton/animation.h"
#include "engine/skeleton/skeleton_data.h"

namespace engine {

class Skeleton;

// The mix times between animations of one skeleton data, in seconds. Shared by every animation
// state made from it, so mixes set later apply to animations set afterwards.
class AnimationStateData {
public:
    // Null data (a failed read) gives empty data, with a log line.
    explicit AnimationStateData(std::shared_ptr<SkeletonData> data);

    const std::shared_ptr<SkeletonData>& skeletonData() const { return data_; }

    // Returns false (and logs) when either animation is unknown.
    bool setMix(std::string_view from, std::string_view to, float seconds);
    void setMix(const Animation& from, const Animation& to, float seconds);
    // The mix set for the pair, else defaultMix.
    float getMix(const Animation& from, const Animation& to) const;

    float defaultMix = 0;

private:
    std::shared_ptr<SkeletonData> data_;
    std::map<std::pair<const Animation*, const Animation*>, float> mixes_;
};

class AnimationState {
public:
    // Called when the track's animation ends (not looping) or ends a loop; loopCount is the number
    // of loops done (1 for an animation that does not loop). At most once per track and update.
    using CompleteListener = std::function<void(int track, int loopCount)>;
    // Called for each event key that the track's animation passes.
    using EventListener = std::function<void(int track, const Event& event)>;

    explicit AnimationState(std::shared_ptr<AnimationStateData> data);

    const AnimationStateData& data() const { return *data_; }

    // Replaces the track's animation, mixing from the one playing by the mix time, and drops the
    // track's queue. Returns false (and logs) for an unknown animation or a negative track.
    bool setAnimation(int track, std::string_view name, bool loop);
    bool setAnimation(int track, const Animation& animation, bool loop);
    // Queues an animation to start `delay` seconds after the one before it in the track starts;
    // a delay of 0 or less counts from when that one ends, less the mix time. On an empty track it
    // starts at once. Returns false (and logs) for an unknown animation or a negative track.
    bool addAnimation(int track, std::string_view name, bool loop, float delay);
    bool addAnimation(int track, const Animation& animation, bool loop, float delay);
    void clearTrack(int track);
    void clearTracks();

    // Advances every track; sends events and completions. A step of any size costs what a small
    // one does: looping time wraps, and each event key is sent at most once.
    void update(float seconds);
    // Poses the skeleton with every track's animations.
    void apply(Skeleton& skeleton);

    // The track's current animation, or null.
    const Animation* getCurrent(int track) const;
    // The name of the track's current animation, or "" when the track is empty.
    std::string_view currentName(int track) const;
    // Seconds into the track's current animation (within one loop), or 0.
    float currentTime(int track) const;
    bool currentLoop(int track) const;

    // Listeners may set, add or clear animations and replace the listeners while they run.
    void setOnComplete(CompleteListener listener);
    void setOnEvent(EventListener listener);

private:
    struct Entry {
        const Animation* animation = nullptr;
        bool loop = false;
        float delay = 0;      // queued: seconds after the entry before it starts
        float time = 0;       // playhead within 0..duration
        double elapsed = 0;   // seconds since the entry started
        long long loops = 0;  // loops done
        bool started = false; // advanced at least once
        bool ended = false;   // not looping: reached its end
        float mixTime = 0, mixDuration = 0;
        // What the playhead covered since the last apply.
        float appliedTime = -1;
        double sinceApply = 0;
        bool wrappedSinceApply = false;
    };

    struct Track {
        bool active = false;
        Entry current;
        bool mixing = false;
        Entry previous;  // the entry mixed from while `mixing`
        std::vector<Entry> queue;
        size_t cutoff = 0;  // while dispatching: notices before this index are out of date
    };

    struct Notice {
        int track;
        const Event* event;  // null for a completion
        int loopCount;
    };

    Track* track(int index);  // grows the list; null (logged) for a negative index
    Entry makeEntry(const Animation& animation, bool loop) const;
    void start(Track& track, Entry entry);
    void advance(Entry& entry, float seconds, int trackIndex, bool report, bool& completed);
    void pushEvents(const Animation& animation, int trackIndex, float after, float upTo, bool includeStart);
    TimeWindow takeWindow(Entry& entry) const;
    void dispatch();

    std::shared_ptr<AnimationStateData> data_;
    std::vector<Track> tracks_;
    std::vector<Notice> notices_;
    bool dispatching_ = false;
    std::shared_ptr<const CompleteListener> onComplete_;
    std::shared_ptr<const EventListener> onEvent_;
};

}  // namespace engine
