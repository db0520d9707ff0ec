/*
 * Plays sounds on mixer channels and delays a stream whose samples aren't decoded yet. start
 * either plays at once or parks the sound in the channel's waiting_ slot; poll looks at the slots
 * and plays what has become ready. ended_at and finish look at the slot before the mixer, because
 * a parked channel is still idle there. Decoding threads only hand back a result, while the slots,
 * the mixer calls made here and the logging stay with the caller's thread.
 */
#include "engine/audio/sdl_audio.h"

#include <chrono>
#include <cmath>
#include <future>

#include "engine/audio/headless_audio.h"
#include "engine/audio/mixer_device.h"
#include "engine/core/log.h"
#include "engine/core/threads.h"

namespace engine {

namespace {
// Carries the error text along with the samples, since SDL's last error belongs to the thread it
// happened on and log_line is not meant for a second thread.
struct Decoded {
    ChunkPtr chunk;
    std::string error;
};

class MixerSound : public Sound {
public:
    MixerSound(std::string path, SoundKind kind, int64_t length_ms, std::shared_ptr<MixerDevice> device,
               ChunkPtr chunk)
        : Sound(std::move(path), kind, length_ms), device_(std::move(device)), chunk_(std::move(chunk)) {}
    ~MixerSound() override {
        if (decoding_.valid()) decoding_.wait();
    }

    // The samples when they are there; a stream's are decoded on a thread of their own, started by
    // the first call.
    Mix_Chunk* ready_samples() {
        if (chunk_) return chunk_.get();
        if (kind() != SoundKind::stream) return nullptr;
        if (!decoding_.valid()) {
            // The thread gets its own copies of the device pointer and the path, so it never
            // touches this object's members while ready_samples reads them.
            decoding_ = startThread([device = device_, path = path()] {
                Decoded d;
                d.chunk = device->load_chunk(path, d.error);
                return d;
            });
        }
        // A wait of zero only asks whether the result is there, so the caller is not held up.
        if (decoding_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
        // get() leaves the future invalid, so from here decoding() is false. After a null from
        // ready_samples on a stream, callers read that as a failure, and true as "not yet".
        Decoded d = decoding_.get();
        chunk_ = std::move(d.chunk);
        error_ = std::move(d.error);
        return chunk_.get();
    }
    bool decoding() const { return decoding_.valid(); }
    const std::string& error() const { return error_; }
    void release_samples() { chunk_.reset(); }

private:
    std::shared_ptr<MixerDevice> device_;  // declared first: destroyed after the samples
    ChunkPtr chunk_;
    std::future<Decoded> decoding_;
    std::string error_;
};

// Channels count from 1 here and from 0 in the mixer, so slot 0 of waiting_ stays unused.
int mixer_channel(int channel) { return channel - 1; }

// Scales 0 to 1 onto the mixer's 0 to 128, rounded: 0.3 gives 38.
int mixer_volume(float volume) { return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)); }
}  // namespace

SdlAudio::SdlAudio() : device_(std::make_shared<MixerDevice>(MixerDevice::Driver::system, kChannelCount)) {
    if (!device_->is_open()) return;
    for (int channel = 1; channel <= kChannelCount; ++channel) apply_volume(channel, volume(channel));
    apply_master_volume(master_volume());
}

SdlAudio::~SdlAudio() {
    // The -1 stands for all channels, so nothing is sounding any more when forget_all runs.
    if (device_->is_open()) Mix_HaltChannel(-1);
    forget_all();
}

bool SdlAudio::is_open() const { return device_->is_open(); }

// Also true for a slot marked failed, until finish clears it.
bool SdlAudio::is_preparing(int channel) const {
    return channel >= 1 && channel <= kChannelCount && waiting_[static_cast<size_t>(channel)].sound != nullptr;
}

SoundHandle SdlAudio::decode(const std::string& path, SoundKind kind, std::string& error) {
    if (kind == SoundKind::stream) {
        auto length = device_->stream_length_ms(path, error);
        if (!length) return nullptr;
        // A stream starts out without samples; the first ready_samples call begins decoding them.
        return std::make_shared<MixerSound>(path, kind, *length, device_, nullptr);
    }
    ChunkPtr chunk = device_->load_chunk(path, error);
    if (!chunk) return nullptr;
    int64_t length = device_->length_ms(*chunk);
    return std::make_shared<MixerSound>(path, kind, length, device_, std::move(chunk));
}

bool SdlAudio::play_now(int channel, Sound& sound, int loops, std::string& error) {
    // decode makes nothing but MixerSound objects, which is what the casts in this class rely on.
    Mix_Chunk* chunk = static_cast<MixerSound&>(sound).ready_samples();
    if (!chunk) {
        error = "its samples were released";
        return false;
    }
    if (Mix_PlayChannel(mixer_channel(channel), chunk, loops) < 0) {
        error = Mix_GetError();
        return false;
    }
    return true;
}

bool SdlAudio::start(int channel, Sound& sound, int loops, std::string& error) {
    if (!device_->is_open()) {
        error = "the sound device is not open (" + device_->error() + ")";
        return false;
    }
    auto& mixer_sound = static_cast<MixerSound&>(sound);
    // ready_samples must be called before decoding(), as it is the call that starts the thread. A
    // parked stream counts as started, so a decoding error shows up later, through poll and
    // ended_at, not in this result.
    if (!mixer_sound.ready_samples() && sound.kind() == SoundKind::stream && mixer_sound.decoding()) {
        waiting_[static_cast<size_t>(channel)] = {&sound, loops, false};
        return true;
    }
    return play_now(channel, sound, loops, error);
}

bool SdlAudio::restart(int channel, Sound& sound, int loops, std::string& error) {
    if (is_preparing(channel)) return true;  // it starts from its beginning anyway
    return start(channel, sound, loops, error);
}

void SdlAudio::poll() {
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        Waiting& w = waiting_[static_cast<size_t>(channel)];
        if (!w.sound || w.failed) continue;
        auto& sound = static_cast<MixerSound&>(*w.sound);
        if (!sound.ready_samples()) {
            if (sound.decoding()) continue;
            log_line("Audio: cannot play \"" + sound.path() + "\": " + sound.error());
            // The slot stays filled: ended_at then reports the end, and further polls skip it
            // instead of logging the same error again.
            w.failed = true;
            continue;
        }
        std::string error;
        // w refers to the slot itself, so the sound and loops are copied out before it is cleared.
        Sound& s = *w.sound;
        const int loops = w.loops;
        w = {};
        if (!play_now(channel, s, loops, error)) {
            log_line("Audio: cannot play \"" + s.path() + "\": " + error);
            waiting_[static_cast<size_t>(channel)] = {&s, loops, true};
        }
    }
}

void SdlAudio::finish(int channel, Sound& sound, bool completed) {
    // A parked play never reached the mixer, so emptying its slot is enough to cancel it. A
    // completed one has already stopped by itself.
    if (is_preparing(channel)) waiting_[static_cast<size_t>(channel)] = {};
    else if (!completed) Mix_HaltChannel(mixer_channel(channel));
    // Another channel may still be playing these samples, so they go only with the last play; a
    // later start decodes them again.
    if (sound.kind() == SoundKind::stream && !plays_anywhere(sound)) {
        static_cast<MixerSound&>(sound).release_samples();
    }
}

std::optional<int64_t> SdlAudio::ended_at(int channel, const Sound& sound, int loops, int64_t started_ms,
                                          int64_t now_ms) const {
    const Waiting& w = waiting_[static_cast<size_t>(channel)];
    // Checked before the mixer, which would call the idle channel finished and end the play before
    // it was heard.
    if (w.sound) {
        if (w.failed) return now_ms;
        return std::nullopt;
    }
    if (Mix_Playing(mixer_channel(channel)) != 0) return std::nullopt;
    // The mixer does the looping and doesn't tell when it stopped, so the end is the moment it is
    // noticed.
    return now_ms;
}

void SdlAudio::apply_volume(int channel, float volume) {
    if (device_->is_open()) Mix_Volume(mixer_channel(channel), mixer_volume(volume));
}

void SdlAudio::apply_master_volume(float volume) {
    if (device_->is_open()) Mix_MasterVolume(mixer_volume(volume));
}

void SdlAudio::release(Sound& sound) { static_cast<MixerSound&>(sound).release_samples(); }

std::string SdlAudio::error() const { return device_->error(); }

std::shared_ptr<Audio> open_sound_device() {
    auto device = std::make_shared<SdlAudio>();
    if (device->is_open()) return device;
    // Fetched before the reset destroys the device that holds the text.
    const std::string error = device->error();
    device.reset();
    log_line("Audio: cannot open the sound device (" + error + "); playing without sound");
    return std::make_shared<HeadlessAudio>();
}

}  // namespace engine
