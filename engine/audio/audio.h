#pragma once
// The engine's sound: numbered channels that play loaded sounds, and the notices that tell when a
// sound ended or was stopped. Back ends (the SDL2_mixer one for the window, the headless one that
// only keeps time) derive from Audio and supply decoding and the actual playing.
//
// Channels are numbered from 1. Everything that Audio reports happens inside update(), one notice
// at a time; a notice belongs to the start it came from, so a channel restarted from inside a
// handler is not touched by the old sound's notice.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Audio;

enum class SoundKind { stream, effect };

// A loaded sound. Made by a back end; shared by whoever plays it, so it lives while a channel
// still plays it even when its owner has let it go.
class Sound {
public:
    virtual ~Sound() = default;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    const std::string& path() const { return path_; }
    SoundKind kind() const { return kind_; }
    int64_t length_ms() const { return length_ms_; }
    bool disposed() const { return disposed_; }

protected:
    Sound(std::string path, SoundKind kind, int64_t length_ms)
        : path_(std::move(path)), kind_(kind), length_ms_(length_ms) {}

private:
    friend class Audio;
    const Audio* owner_ = nullptr;  // the back end that decoded it; only that one plays it
    std::string path_;
    SoundKind kind_;
    int64_t length_ms_;
    bool disposed_ = false;
};

using SoundHandle = std::shared_ptr<Sound>;

struct AudioNotice {
    int channel = 0;
    bool completed = false;  // true: the sound ended by itself; false: it was stopped
};

using AudioListener = std::function<void(const AudioNotice&)>;

struct PlayOptions {
    int channel = 0;        // the channel to play on; 0: the first free one from first_channel on
    int first_channel = 1;
    int loops = 0;          // repeats after the first play; -1 repeats for ever
    AudioListener on_complete = nullptr;
};

class Audio {
public:
    static constexpr int kChannelCount = 32;

    virtual ~Audio() = default;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Null, with a log line, when the file is missing or cannot be decoded.
    SoundHandle load_stream(const std::string& path);
    SoundHandle load_sound(const std::string& path);

    // A change to the scene `id` is coming: the effects it loaded when it was last built start to
    // decode (nothing happens for a scene never built).
    void prepare_scene(const std::string& id);
    // The scene `id` is being built: the effects loaded from now on are its own.
    void scene_building(const std::string& id);
    // The scene is built: its effects are remembered, and those decoded ahead that it did not load
    // are let go.
    void scene_built();
    // The effect files decoding or decoded ahead and not loaded yet, in the order they were asked for.
    std::vector<std::string> decoding_ahead() const;
    // How many loads took a sound decoded ahead.
    int loads_taken_ahead() const { return taken_ahead_; }

    // Returns the channel the sound plays on, or 0 (with a log line) when it cannot play.
    // Every play starts at the beginning of the sound. A sound already playing on the chosen
    // channel is stopped first (its listener hears of the stop).
    int play(const SoundHandle& sound, PlayOptions options);
    void stop(int channel);
    void stop_all();
    bool is_playing(int channel) const;
    // The first channel from first_channel on that plays nothing, or 0 when all are busy.
    int find_free_channel(int first_channel = 1) const;
    // A stream that is playing starts again from its beginning, keeping its channel and loops.
    void rewind(const SoundHandle& stream);
    // Stops every channel that plays the sound and releases its data; it cannot play again.
    void dispose(const SoundHandle& sound);

    void set_volume(int channel, float volume);  // 0 to 1; a channel keeps it until changed
    float volume(int channel) const;
    void set_master_volume(float volume);
    float master_volume() const { return master_volume_; }

    // Delivers the notices that are due by now_ms, in the order the sounds ended or were stopped.
    // The engine calls it once a tick. While a notice is delivered the audio clock stands at the
    // moment that sound ended, so a sound started from a handler follows on without a gap; plays
    // outside update start at the time of the last update.
    void update(int64_t now_ms);

    int channel_count() const { return kChannelCount; }

protected:
    Audio();

    // The audio clock: the time of the last update, or of the notice being delivered.
    int64_t now_ms() const { return clock_ms_; }
    bool plays_anywhere(const Sound& sound) const;
    // Forgets every play without notices and waits for the effects decoding ahead (they decode with
    // the back end); back ends call it first in their destructor.
    void forget_all();

    // Decodes a file; null with `error` filled when it cannot. Effects are also decoded ahead on
    // threads of their own, so this touches nothing but the file and what decodes it.
    virtual SoundHandle decode(const std::string& path, SoundKind kind, std::string& error) = 0;
    // Starts the sound on the channel from its beginning; false with `error` filled when it cannot.
    virtual bool start(int channel, Sound& sound, int loops, std::string& error) = 0;
    // The stream playing on the channel goes back to its beginning.
    virtual bool restart(int channel, Sound& sound, int loops, std::string& error) = 0;
    // The play on the channel is over: stopped (the back end silences it) or ended by itself.
    virtual void finish(int channel, Sound& sound, bool completed) = 0;
    // When the play on the channel has ended by itself by now_ms, the time it ended.
    virtual std::optional<int64_t> ended_at(int channel, const Sound& sound, int loops, int64_t started_ms,
                                            int64_t now_ms) const = 0;
    virtual void apply_volume(int channel, float volume) = 0;
    virtual void apply_master_volume(float volume) = 0;
    // Frees the decoded data of a disposed sound.
    virtual void release(Sound& sound) = 0;
    // Called first in every update, before any end is looked for (a back end finishes its own work).
    virtual void poll() {}

private:
    struct Channel {
        SoundHandle sound;  // null: free
        int loops = 0;
        int64_t started_ms = 0;
        uint64_t start_id = 0;
        AudioListener listener;
        float volume = 1.0f;
    };
    struct PendingNotice {
        int64_t at_ms = 0;
        uint64_t order = 0;
        AudioNotice notice;
        AudioListener listener;
    };

    struct Decoded {
        SoundHandle sound;
        std::string error;
    };
    struct Ahead {
        std::string path;
        std::future<Decoded> decoding;
    };

    SoundHandle load(const std::string& path, SoundKind kind);
    // The effect decoded ahead for `path`, taken out of the list, or nothing.
    std::optional<Decoded> take_ahead(const std::string& path);
    // Lets go of the decodes ahead nobody took; those still decoding are let go once done.
    void drop_ahead();
    bool valid_channel(int channel, const char* operation) const;
    Channel& at(int channel) { return channels_[static_cast<size_t>(channel - 1)]; }
    const Channel& at(int channel) const { return channels_[static_cast<size_t>(channel - 1)]; }
    // The channel whose sound ended first by now_ms, or 0.
    int next_ended(int64_t now_ms, int64_t& ended_ms) const;
    void deliver(const AudioListener& listener, const AudioNotice& notice);

    std::array<Channel, kChannelCount> channels_;
    std::deque<PendingNotice> stopped_;
    float master_volume_ = 1.0f;
    int64_t clock_ms_ = 0;
    uint64_t next_order_ = 1;
    bool delivering_ = false;

    std::map<std::string, std::vector<std::string>> scene_effects_;  // by scene id
    std::optional<std::string> building_;  // the scene being built
    std::vector<std::string> built_effects_;  // what it loaded so far
    std::vector<Ahead> ahead_;
    std::vector<std::future<Decoded>> letting_go_;  // let go while still decoding
    int taken_ahead_ = 0;
};

}  // namespace engine
