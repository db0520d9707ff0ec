/*
 * Plays music streams one at a time through sfx::play and short sounds in sequence through
 * sound_queue, both on the channels of one engine::Audio. Each play takes a start number from
 * next_start, and channel_start_ keeps the number that now owns a channel, with 0 for none. End
 * notices carry their number back, so one that belongs to an earlier play cannot disturb what
 * replaced it. A queue moves itself on: start_item plays the current item, on_notice handles its
 * end, and playQueue begins the next, after a delay if the item has one. Sounds must be in snd
 * before a queue reaches them.
 */
#include "frame/sfx.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "frame/globdata.h"
#include "frame/main.h"

namespace zef {

namespace {

// Channels count from 1.
bool valid_channel(int channel) { return channel >= 1 && channel <= engine::Audio::kChannelCount; }

bool has_item(const sound_queue& q) { return q.position >= 1 && static_cast<size_t>(q.position) <= q.sounds.size(); }

}  // namespace

// --- sound_queue ---------------------------------------------------------------------------------

sound_queue::sound_queue(Key, sfx& owner, std::vector<queue_item> items, bool stopped_)
    : sounds(std::move(items)), stopped(stopped_), owner_(owner) {}

// Returns true when the current item has started or its delay is running. False means the queue
// was already busy, has run past its last item, or the item could not start; the stopped flag is
// cleared in every case.
bool sound_queue::playQueue() {
    stopped = false;
    if (play || waiting() || !has_item(*this)) return false;
    const auto& delay = sounds[static_cast<size_t>(position - 1)].delay;
    if (delay && *delay > 0) {
        // A scene timer, so that a scene change calls the wait off.
        delay_ = timer_add(*delay, [self = shared_from_this()] { self->start_item(); });
        return true;
    }
    return start_item();
}

bool sound_queue::stopQueue() {
    if (stopped) return false;
    stopped = true;
    play = false;
    cancel_delay();
    // Zeroed before the channel is stopped, so that the resulting notice no longer matches start_.
    // on_notice then only tells the item of the cancel and leaves the queue's state alone.
    const uint64_t start = std::exchange(start_, 0);
    if (channel && *channel > 0) owner_.stop_effect(*channel, start);
    channel.reset();
    return true;
}

// A set delay_ is not proof of a wait, because a scene change drops the timer without telling the
// queue. The timer must still be in the scene's list to count.
bool sound_queue::waiting() const {
    if (!delay_) return false;
    // clean_scene cancels every scene timer and forgets them all.
    const auto& timers = gb().timers;
    return std::find(timers.begin(), timers.end(), *delay_) != timers.end();
}

void sound_queue::cancel_delay() {
    if (!delay_) return;
    GB& g = gb();
    g.runtime->timers().cancel(*delay_);
    find_and_remove(g.timers, *delay_);
    delay_.reset();
}

bool sound_queue::start_item() {
    // The wait is over once this runs; a handle left behind would describe a timer that has
    // already fired.
    delay_.reset();
    if (!has_item(*this)) return false;
    const size_t index = static_cast<size_t>(position - 1);
    const std::string& key = sounds[index].snd;
    auto found = owner_.snd.find(key);
    // A missing sound halts the queue at this item: position stays, so a later playQueue tries the
    // same one again.
    if (found == owner_.snd.end() || !found->second) {
        engine::log_line("SFX: no sound loaded under \"" + key + "\"");
        return false;
    }
    const uint64_t start = owner_.next_start();
    const int played = owner_.start_effect(found->second, start, [self = shared_from_this(), start, index](
                                                                     const engine::AudioNotice& notice) {
        self->on_notice(start, index, notice);
    });
    if (played == 0) return false;
    play = true;
    channel = played;
    start_ = start;
    return true;
}

void sound_queue::on_notice(uint64_t start, size_t index, const engine::AudioNotice& notice) {
    if (start != start_) {
        // An earlier start that stopQueue ended: its item hears of the stop; the queue, which may
        // already play again, is left as it is.
        if (!notice.completed && index < sounds.size()) {
            // Copied before the call, so the callback stays alive even if it changes the item
            // list.
            const sound_callback cancel = sounds[index].onCancel;
            if (cancel) cancel(notice);
        }
        return;
    }
    // Cleared before the callbacks run, so that they see a queue that is no longer playing.
    start_ = 0;
    channel.reset();
    play = false;
    queue_item item;
    if (has_item(*this)) item = sounds[static_cast<size_t>(position - 1)];
    if (notice.completed) {
        if (item.onComplete) item.onComplete(notice);
        // After the last of two items position goes from 2 to 3, has_item fails, and playQueue
        // returns false: the queue is finished.
        ++position;
        // A queue that its onComplete stopped stays stopped.
        if (!stopped) playQueue();
    } else {
        if (item.onCancel) item.onCancel(notice);
        // The sound was cut by something other than stopQueue, such as stopAllChannels. position
        // is kept, so playQueue would repeat the cut item.
        stopped = true;
    }
}

// --- sfx -----------------------------------------------------------------------------------------

sfx::sfx(engine::Audio& audio, const engine::Files& files, const engine::SystemInfo& system, const globdata& GD)
    : audio_(audio), files_(files), GD_(GD), extension_(system.platform_name() == "WinPhone" ? ".ogg" : ".mp3") {
    audio_.set_master_volume(1.0f);
    map_theme = open_stream("map_theme");
    help_theme = open_stream("help_theme");
    kadr_theme = open_stream("kadr_theme");
    home_theme = open_stream("home_theme");
    ants_theme = open_stream("ants_theme");
    lab1_theme = open_stream("lab1_theme");
    run1_theme = open_stream("run1_theme");
    birds_theme = open_stream("birds_theme");
    lab2_theme = open_stream("lab2_theme");
    ulitki_theme = open_stream("ulitki_theme");
}

engine::SoundHandle sfx::open_stream(const char* name) {
    return audio_.load_stream(files_.path_of("res/" + std::string(name) + extension_).string());
}

// A setting that is missing or not a boolean counts as on.
bool sfx::setting_on(const char* name) const {
    auto it = GD_.settings.find(name);
    return it == GD_.settings.end() || !it->is_boolean() || it->get<bool>();
}

bool sfx::play(const engine::SoundHandle& stream, const play_options& options) {
    if (!setting_on("musicOn")) return false;
    // Asking for the music already playing leaves it running without a restart; the channel,
    // volume and loops of this call are then ignored.
    if (stream && stream == current_stream) return true;
    if (!valid_channel(options.channel)) {
        engine::log_line("SFX: no channel " + std::to_string(options.channel) + " to play music on");
        return false;
    }
    stop(options.channel);
    audio_.set_volume(options.channel, options.volume.value_or(kDefaultVolume));
    // Every play starts from the beginning of the stream.
    const uint64_t start = next_start();
    engine::PlayOptions p;
    p.channel = options.channel;
    p.loops = options.loops;
    p.on_complete = [this, start](const engine::AudioNotice& notice) { ended(notice.channel, start); };
    // The channel was stopped above, so after a failure no stream is current and the next request
    // tries afresh.
    if (audio_.play(stream, std::move(p)) == 0) return false;
    channel_start_[static_cast<size_t>(options.channel)] = start;
    current_stream = stream;
    stream_channel_ = options.channel;
    stream_start_ = start;
    return true;
}

void sfx::stop(int channel) {
    audio_.stop(channel);
    // stopped_channel indexes an array with the number, hence the range check.
    if (valid_channel(channel)) stopped_channel(channel);
    current_stream = nullptr;
    stream_channel_ = 0;
    stream_start_ = 0;
}

void sfx::loadSounds(const sound_paths& paths) {
    for (const auto& [key, path] : paths) {
        // A key is loaded once, even if a later list gives it another path. A failed load leaves
        // the key out, so a later call tries it again.
        if (snd.contains(key)) continue;
        engine::SoundHandle sound = audio_.load_sound(files_.path_of(path + extension_).string());
        if (!sound) continue;
        snd[key] = std::move(sound);
        pr("SFX: loaded " + path);
    }
}

void sfx::removeAllSounds() {
    for (const auto& [key, sound] : snd) {
        audio_.dispose(sound);
        pr("SFX: disposed " + key);
    }
    snd.clear();
}

// Channels start at 1, so a keep of 0 spares none. If the music's channel is spared, its stream
// stays current.
void sfx::stopAllChannels(int keep) {
    for (int channel = 1; channel <= audio_.channel_count(); ++channel) {
        if (channel == keep) continue;
        audio_.stop(channel);
        stopped_channel(channel);
    }
}

std::shared_ptr<sound_queue> sfx::newQueue(std::vector<queue_item> items, bool stopped) {
    auto q = std::make_shared<sound_queue>(sound_queue::Key{}, *this, std::move(items), stopped);
    // Started here and not in the constructor, because shared_from_this works only once a
    // shared_ptr owns the queue.
    if (!stopped) q->playQueue();
    return q;
}

void sfx::update(double now_ms) { audio_.update(std::llround(now_ms)); }

// Plays a sound on a free channel and returns that channel, or 0 when none is free or the play
// fails. The sound must not be null, as the log line reads its path.
int sfx::start_effect(const engine::SoundHandle& sound, uint64_t start, sound_callback listener) {
    const int channel = audio_.find_free_channel(kFirstEffectChannel);
    if (channel == 0) {
        engine::log_line("SFX: no free channel for \"" + sound->path() + "\"");
        return 0;
    }
    // With sound switched off the effect still plays, at volume 0, so queues keep their timing and
    // callbacks.
    audio_.set_volume(channel, setting_on("soundOn") ? 1.0f : 0.0f);
    engine::PlayOptions p;
    p.channel = channel;
    p.on_complete = [this, start, listener = std::move(listener)](const engine::AudioNotice& notice) {
        ended(notice.channel, start);
        listener(notice);
    };
    if (audio_.play(sound, std::move(p)) == 0) return 0;
    channel_start_[static_cast<size_t>(channel)] = start;
    return channel;
}

void sfx::stop_effect(int channel, uint64_t start) {
    // The channel may have passed to another sound since. If start 7 played on channel 3 and start
    // 9 now owns it, a stop for 7 does nothing.
    if (!valid_channel(channel) || start == 0 || channel_start_[static_cast<size_t>(channel)] != start) return;
    audio_.stop(channel);
    stopped_channel(channel);
}

// Frees the channel's record and, if the music was on it, forgets the current stream so that play
// can start it again. The caller checks the channel's range.
void sfx::stopped_channel(int channel) {
    channel_start_[static_cast<size_t>(channel)] = 0;
    if (channel == stream_channel_) {
        current_stream = nullptr;
        stream_channel_ = 0;
        stream_start_ = 0;
    }
}

void sfx::ended(int channel, uint64_t start) {
    // A late notice from a replaced play finds another number, or 0, and is ignored; otherwise it
    // would wipe the record of the newer sound.
    if (!valid_channel(channel) || channel_start_[static_cast<size_t>(channel)] != start) return;
    stopped_channel(channel);
}

}  // namespace zef
