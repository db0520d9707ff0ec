#pragma once
// sfx: the game's only way to sound.
//
// Music: the ten themes are opened once as streams and played on the numbered channels; channel 1
// carries the scene's theme and keeps it across scene changes, channel 2 a second theme that every
// scene change stops. Asking for the theme that plays leaves it running.
//
// Effects: each scene loads its short sounds by key (`loadSounds`) and lets them go at the next
// scene change (`removeAllSounds`). They play through sound queues, one item after another, each on
// a free channel from 3 on, so no effect ever takes a music channel.
//
// The settings switch `musicOn` silences the themes. With `soundOn` false a queue still runs, but
// muted: each item keeps its sound's length and its callbacks, so a level that moves on from a
// queue's `onComplete` goes on as it does with sound.
//
// Sound paths are given without extension and are relative to the resource folder: ".mp3" is added,
// or ".ogg" on the platform "WinPhone".
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/data/files.h"
#include "engine/data/system_info.h"
#include "engine/timer/timer.h"

namespace zef {

class globdata;
class sfx;

// The options of `play`: the channel (every caller names one), the repeats after the first play
// (-1: for ever) and the channel's volume (0.7 when absent).
struct play_options {
    play_options(int channel_, int loops_ = 0, std::optional<float> volume_ = std::nullopt)
        : channel(channel_), loops(loops_), volume(volume_) {}

    int channel;
    int loops;
    std::optional<float> volume;
};

// Sound key -> file path without extension, such as "star_to_bag" -> "res/sounds/star_to_bag".
using sound_paths = std::map<std::string, std::string>;

// Called with the audio's notice: `completed` is true when the sound ended by itself.
using sound_callback = std::function<void(const engine::AudioNotice&)>;

struct queue_item {
    queue_item() = default;
    queue_item(std::string snd_, std::optional<double> delay_ = std::nullopt, sound_callback onComplete_ = nullptr,
               sound_callback onCancel_ = nullptr)
        : snd(std::move(snd_)), delay(delay_), onComplete(std::move(onComplete_)), onCancel(std::move(onCancel_)) {}

    std::string snd;              // a key of sfx::snd
    std::optional<double> delay;  // ms to wait before the item starts
    sound_callback onComplete;    // after the item ended by itself
    sound_callback onCancel;      // after the item was stopped
};

// Effects played one after another. Made by sfx::newQueue; the queue lives while its caller keeps
// it or while one of its items plays or waits for its delay, so a queue made and forgotten plays
// to its end. A callback that needs its own queue should hold it weakly.
class sound_queue : public std::enable_shared_from_this<sound_queue> {
    struct Key {};

public:
    sound_queue(Key, sfx& owner, std::vector<queue_item> items, bool stopped);

    int position = 1;  // the item that plays or plays next, from 1
    std::vector<queue_item> sounds;
    std::optional<int> channel;  // the channel of the item that plays
    bool play = false;           // an item is playing
    bool stopped = false;

    // Plays from `position` on: the item there starts now, or after its delay. False when nothing
    // started: an item plays or waits already, or there is no item at `position`, or its sound
    // cannot play.
    bool playQueue();
    // Stops the queue: the item that plays is stopped (its `onCancel` hears of it) and a delayed
    // start is called off. True when it stopped the queue; false when it was stopped already.
    bool stopQueue();

private:
    friend class sfx;

    bool waiting() const;
    bool start_item();
    void on_notice(uint64_t start, size_t index, const engine::AudioNotice& notice);
    void cancel_delay();

    sfx& owner_;
    uint64_t start_ = 0;  // the start of the item that plays; 0: none
    std::optional<engine::TimerHandle> delay_;
};

class sfx {
public:
    static constexpr int kFirstEffectChannel = 3;
    static constexpr float kDefaultVolume = 0.7f;

    // Opens the ten themes and sets the master volume to 1.
    sfx(engine::Audio& audio, const engine::Files& files, const engine::SystemInfo& system, const globdata& GD);
    sfx(const sfx&) = delete;
    sfx& operator=(const sfx&) = delete;

    // The themes, each from "res/<name>"; null when its file could not be opened.
    engine::SoundHandle map_theme;
    engine::SoundHandle help_theme;
    engine::SoundHandle kadr_theme;
    engine::SoundHandle home_theme;
    engine::SoundHandle ants_theme;
    engine::SoundHandle lab1_theme;
    engine::SoundHandle run1_theme;
    engine::SoundHandle birds_theme;
    engine::SoundHandle lab2_theme;
    engine::SoundHandle ulitki_theme;

    // The stream that `play` last started, while it plays.
    engine::SoundHandle current_stream;
    // The current scene's effects by key.
    std::map<std::string, engine::SoundHandle> snd;

    // Starts the theme on the options' channel from its beginning, unless it is `current_stream`,
    // which then plays on. False while `musicOn` is off, or when it could not start.
    bool play(const engine::SoundHandle& stream, const play_options& options);
    // Stops the channel and forgets `current_stream`, so the next `play` starts anew.
    void stop(int channel);
    // Loads every key that `snd` lacks; a key already loaded keeps its sound.
    void loadSounds(const sound_paths& paths);
    // Releases every effect and empties `snd`.
    void removeAllSounds();
    // Stops every channel but the one to keep.
    void stopAllChannels(int keep);
    // A queue of the items; it plays at once unless made stopped.
    std::shared_ptr<sound_queue> newQueue(std::vector<queue_item> items, bool stopped = false);

    // Delivers the audio's notices; the runtime calls it once a tick.
    void update(double now_ms);

    // ".mp3", or ".ogg" on "WinPhone".
    const std::string& extension() const { return extension_; }
    engine::Audio& audio() { return audio_; }

private:
    friend class sound_queue;

    bool setting_on(const char* name) const;
    engine::SoundHandle open_stream(const char* name);
    // Plays an effect on a free channel from 3 on, muted while `soundOn` is off. The channel, or 0.
    int start_effect(const engine::SoundHandle& sound, uint64_t start, sound_callback listener);
    // Stops the channel only while it still plays that start.
    void stop_effect(int channel, uint64_t start);
    void stopped_channel(int channel);
    void ended(int channel, uint64_t start);
    uint64_t next_start() { return next_start_++; }

    engine::Audio& audio_;
    const engine::Files& files_;
    const globdata& GD_;
    std::string extension_;
    std::array<uint64_t, engine::Audio::kChannelCount + 1> channel_start_{};  // what sfx started on each channel
    int stream_channel_ = 0;    // the channel of current_stream
    uint64_t stream_start_ = 0;
    uint64_t next_start_ = 1;
};

}  // namespace zef
