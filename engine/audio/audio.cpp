/*
 * Keeps a table of channels and turns the ends and stops of sounds into notices, while a back end
 * does the decoding and playing through virtual calls. A load hands out a sound, play puts it in a
 * channel slot, and the slot is emptied by a stop or by an end that update finds. Stops wait in a
 * queue; update merges them with the ends by time and calls the listeners. Plays and stops draw
 * numbers from one counter, which settles ties within a millisecond. For a scene change, effects
 * remembered from its last build decode ahead on threads.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/threads.h"

namespace engine {

namespace {
const char* kind_name(SoundKind kind) { return kind == SoundKind::stream ? "stream" : "sound"; }

template <class T>
bool is_ready(const std::future<T>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
}  // namespace

Audio::Audio() = default;

SoundHandle Audio::load_stream(const std::string& path) { return load(path, SoundKind::stream); }

SoundHandle Audio::load_sound(const std::string& path) { return load(path, SoundKind::effect); }

SoundHandle Audio::load(const std::string& path, SoundKind kind) {
    std::optional<Decoded> decoded;
    if (kind == SoundKind::effect) {
        // The path is noted before the decode, so an effect that fails to load is remembered too;
        // a repeated load adds it once.
        if (building_ && std::find(built_effects_.begin(), built_effects_.end(), path) == built_effects_.end())
            built_effects_.push_back(path);
        decoded = take_ahead(path);
    }
    // A failed decode ahead still counts as an answer: its error is logged below and the file is
    // not tried again in this call.
    if (!decoded) {
        decoded.emplace();
        decoded->sound = decode(path, kind, decoded->error);
    }
    if (!decoded->sound) {
        log_line("Audio: cannot load " + std::string(kind_name(kind)) + " \"" + path + "\": " + decoded->error);
        return nullptr;
    }
    decoded->sound->owner_ = this;
    return std::move(decoded->sound);
}

void Audio::prepare_scene(const std::string& id) {
    const auto it = scene_effects_.find(id);
    if (it == scene_effects_.end()) return;
    for (const auto& path : it->second) {
        if (std::any_of(ahead_.begin(), ahead_.end(), [&](const Ahead& a) { return a.path == path; })) continue;
        // The path is copied because the thread may outlive this loop; the captured this is why
        // forget_all has to wait for these threads.
        ahead_.push_back({path, startThread([this, path] {
                              Decoded d;
                              d.sound = decode(path, SoundKind::effect, d.error);
                              return d;
                          })});
    }
}

void Audio::scene_building(const std::string& id) {
    building_ = id;
    built_effects_.clear();
}

void Audio::scene_built() {
    if (building_) scene_effects_[*building_] = std::move(built_effects_);
    building_.reset();
    built_effects_.clear();
    drop_ahead();
}

std::vector<std::string> Audio::decoding_ahead() const {
    std::vector<std::string> paths;
    for (const auto& a : ahead_) paths.push_back(a.path);
    return paths;
}

std::optional<Audio::Decoded> Audio::take_ahead(const std::string& path) {
    const auto it = std::find_if(ahead_.begin(), ahead_.end(), [&](const Ahead& a) { return a.path == path; });
    if (it == ahead_.end()) return std::nullopt;
    // The entry leaves the list before the wait, and get() blocks until the decode is done when
    // the load comes early.
    std::future<Decoded> decoding = std::move(it->decoding);
    ahead_.erase(it);
    ++taken_ahead_;
    return decoding.get();
}

void Audio::drop_ahead() {
    // Destroying the future of a thread still at work would block here, so they are parked and
    // removed once ready, now or in a later update.
    for (auto& a : ahead_) letting_go_.push_back(std::move(a.decoding));
    ahead_.clear();
    std::erase_if(letting_go_, [](const std::future<Decoded>& f) { return is_ready(f); });
}

bool Audio::valid_channel(int channel, const char* operation) const {
    if (channel >= 1 && channel <= kChannelCount) return true;
    log_line("Audio: " + std::string(operation) + " on channel " + std::to_string(channel) +
             ", which does not exist (1 to " + std::to_string(kChannelCount) + ")");
    return false;
}

int Audio::play(const SoundHandle& sound, PlayOptions options) {
    if (!sound) {
        log_line("Audio: play without a sound");
        return 0;
    }
    if (sound->disposed()) {
        log_line("Audio: cannot play \"" + sound->path() + "\": it was disposed");
        return 0;
    }
    if (sound->owner_ != this) {
        log_line("Audio: cannot play \"" + sound->path() + "\": it was loaded by another audio");
        return 0;
    }
    int channel = options.channel;
    if (channel == 0) {
        channel = find_free_channel(options.first_channel);
        if (channel == 0) {
            log_line("Audio: no free channel for \"" + sound->path() + "\"");
            return 0;
        }
    } else if (!valid_channel(channel, "play")) {
        return 0;
    }
    // The old sound is stopped before the new one is tried, so when start fails the channel ends
    // up free and the old listener still gets its notice.
    stop(channel);
    int loops = options.loops < 0 ? -1 : options.loops;
    std::string error;
    if (!start(channel, *sound, loops, error)) {
        log_line("Audio: cannot play \"" + sound->path() + "\": " + error);
        return 0;
    }
    Channel& slot = at(channel);
    slot.sound = sound;
    slot.loops = loops;
    slot.started_ms = clock_ms_;
    slot.start_id = next_order_++;
    slot.listener = std::move(options.on_complete);
    return channel;
}

void Audio::stop(int channel) {
    if (!valid_channel(channel, "stop")) return;
    Channel& slot = at(channel);
    if (!slot.sound) return;
    // The slot is emptied before finish runs, so plays_anywhere no longer counts this channel
    // there, while the local handle keeps the sound alive. The listener is queued rather than
    // called, and runs in update.
    SoundHandle sound = std::move(slot.sound);
    stopped_.push_back({clock_ms_, next_order_++, {channel, false}, std::move(slot.listener)});
    slot.listener = nullptr;
    finish(channel, *sound, false);
}

void Audio::stop_all() {
    for (int channel = 1; channel <= kChannelCount; ++channel) stop(channel);
}

bool Audio::is_playing(int channel) const {
    return channel >= 1 && channel <= kChannelCount && at(channel).sound != nullptr;
}

int Audio::find_free_channel(int first_channel) const {
    for (int channel = std::max(first_channel, 1); channel <= kChannelCount; ++channel) {
        if (!at(channel).sound) return channel;
    }
    return 0;
}

void Audio::rewind(const SoundHandle& stream) {
    if (!stream || stream->disposed()) return;
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        Channel& slot = at(channel);
        if (slot.sound != stream) continue;
        std::string error;
        if (restart(channel, *stream, slot.loops, error)) {
            slot.started_ms = clock_ms_;
        } else {
            log_line("Audio: cannot rewind \"" + stream->path() + "\": " + error);
        }
    }
}

void Audio::dispose(const SoundHandle& sound) {
    if (!sound || sound->disposed() || sound->owner_ != this) return;
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        if (at(channel).sound == sound) stop(channel);
    }
    // By now the channels are free of this sound, and the flag makes later plays, rewinds and
    // disposals return early.
    sound->disposed_ = true;
    release(*sound);
}

void Audio::set_volume(int channel, float volume) {
    if (!valid_channel(channel, "set_volume")) return;
    at(channel).volume = std::clamp(volume, 0.0f, 1.0f);
    apply_volume(channel, at(channel).volume);
}

float Audio::volume(int channel) const {
    if (channel < 1 || channel > kChannelCount) return 0.0f;
    return at(channel).volume;
}

void Audio::set_master_volume(float volume) {
    master_volume_ = std::clamp(volume, 0.0f, 1.0f);
    apply_master_volume(master_volume_);
}

bool Audio::plays_anywhere(const Sound& sound) const {
    return std::any_of(channels_.begin(), channels_.end(),
                       [&](const Channel& slot) { return slot.sound.get() == &sound; });
}

void Audio::forget_all() {
    for (Channel& slot : channels_) {
        slot.sound = nullptr;
        slot.listener = nullptr;
    }
    stopped_.clear();
    ahead_.clear();  // a future of startThread waits for its thread as it goes
    letting_go_.clear();
}

int Audio::next_ended(int64_t now, int64_t& ended_ms) const {
    int found = 0;
    uint64_t found_id = 0;
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        const Channel& slot = at(channel);
        if (!slot.sound) continue;
        auto end = ended_at(channel, *slot.sound, slot.loops, slot.started_ms, now);
        if (!end) continue;
        // The earliest end wins, and of two ends in the same millisecond the sound started first.
        if (found == 0 || *end < ended_ms || (*end == ended_ms && slot.start_id < found_id)) {
            found = channel;
            found_id = slot.start_id;
            ended_ms = *end;
        }
    }
    return found;
}

void Audio::deliver(const AudioListener& listener, const AudioNotice& notice) {
    if (listener) listener(notice);
}

void Audio::update(int64_t now) {
    if (delivering_) return;  // a handler that calls update: the outer call delivers the rest
    // Clears the flag on the way out, even when a handler throws, or later updates would return at
    // once.
    struct Delivering {
        bool& flag;
        explicit Delivering(bool& f) : flag(f) { flag = true; }
        ~Delivering() { flag = false; }
    } delivering(delivering_);
    if (!letting_go_.empty()) std::erase_if(letting_go_, [](const std::future<Decoded>& f) { return is_ready(f); });
    poll();
    now = std::max(now, clock_ms_);
    // Each turn delivers one notice and then looks again, since a handler may start or stop
    // sounds. With update(100) and ends at 40 and 70, a 20 ms sound started from the first handler
    // begins at 40, ends at 60 and is reported before the one at 70.
    for (;;) {
        int64_t ended_ms = 0;
        int channel = next_ended(now, ended_ms);
        // At an equal time the lower number goes first: a stop numbered 7 waits behind the end of
        // a sound started as 5, but precedes one started as 9.
        bool stop_first = !stopped_.empty() &&
                          (channel == 0 || stopped_.front().at_ms < ended_ms ||
                           (stopped_.front().at_ms == ended_ms && stopped_.front().order < at(channel).start_id));
        if (stop_first) {
            PendingNotice pending = std::move(stopped_.front());
            stopped_.pop_front();
            clock_ms_ = std::max(clock_ms_, pending.at_ms);
            deliver(pending.listener, pending.notice);
            continue;
        }
        if (channel == 0) break;
        Channel& slot = at(channel);
        // The slot is freed before the listener runs, so a handler can play on this channel again
        // without its new sound being cleared.
        SoundHandle sound = std::move(slot.sound);
        AudioListener listener = std::move(slot.listener);
        slot.sound = nullptr;
        slot.listener = nullptr;
        clock_ms_ = std::max(clock_ms_, ended_ms);
        finish(channel, *sound, true);
        deliver(listener, {channel, true});
    }
    clock_ms_ = now;
}

}  // namespace engine
