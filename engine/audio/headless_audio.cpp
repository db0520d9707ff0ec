/*
 * Keeps only the length of each decoded file and works out when a sound ends by arithmetic. start
 * appends a record to plays_ and notes its index for the channel; restart and finish reach the
 * record through that index, and finish clears it, after which playing gives null. The indexes
 * stay right because records are only appended, never removed or reordered.
 */
#include "engine/audio/headless_audio.h"

#include <algorithm>

#include "engine/audio/mixer_device.h"

namespace engine {

namespace {
class TimedSound : public Sound {
public:
    TimedSound(std::string path, SoundKind kind, int64_t length_ms) : Sound(std::move(path), kind, length_ms) {}
};
}  // namespace

HeadlessAudio::HeadlessAudio()
    : device_(std::make_unique<MixerDevice>(MixerDevice::Driver::dummy, kChannelCount)),
      current_(kChannelCount + 1) {}

HeadlessAudio::~HeadlessAudio() { forget_all(); }

// The pointer leads into plays_, so a later start can invalidate it when the vector grows.
const PlayRecord* HeadlessAudio::playing(int channel) const {
    if (channel < 1 || channel > kChannelCount || !current_[static_cast<size_t>(channel)]) return nullptr;
    return &plays_[*current_[static_cast<size_t>(channel)]];
}

SoundHandle HeadlessAudio::decode(const std::string& path, SoundKind kind, std::string& error) {
    std::optional<int64_t> length;
    if (kind == SoundKind::stream) {
        length = device_->stream_length_ms(path, error);
    } else if (ChunkPtr chunk = device_->load_chunk(path, error)) {
        // The samples are freed when this branch ends; only their length is kept.
        length = device_->length_ms(*chunk);
    }
    if (!length) return nullptr;
    // Even the shortest sound takes a millisecond, so that a sound restarted from its own notice
    // moves the clock on.
    return std::make_shared<TimedSound>(path, kind, std::max<int64_t>(*length, 1));
}

bool HeadlessAudio::start(int channel, Sound& sound, int loops, std::string& error) {
    // Taken before the push_back below, while the size still equals the index the new record will
    // get.
    current_[static_cast<size_t>(channel)] = plays_.size();
    PlayRecord record;
    record.channel = channel;
    record.path = sound.path();
    record.kind = sound.kind();
    record.loops = loops;
    record.volume = volume(channel);
    record.started_ms = now_ms();
    plays_.push_back(std::move(record));
    return true;
}

bool HeadlessAudio::restart(int channel, Sound& sound, int loops, std::string& error) {
    if (auto& index = current_[static_cast<size_t>(channel)]) ++plays_[*index].rewinds;
    return true;
}

void HeadlessAudio::finish(int channel, Sound& sound, bool completed) {
    auto& index = current_[static_cast<size_t>(channel)];
    if (!index) return;
    plays_[*index].ended_ms = now_ms();
    plays_[*index].completed = completed;
    index.reset();
}

std::optional<int64_t> HeadlessAudio::ended_at(int channel, const Sound& sound, int loops, int64_t started_ms,
                                               int64_t now_ms) const {
    if (loops < 0) return std::nullopt;
    // loops counts the repeats after the first pass: 500 ms with loops 2, started at 1000, ends at
    // 2500. Asked at 2600, this still answers 2500, so the end doesn't depend on when update runs.
    int64_t end = started_ms + sound.length_ms() * (static_cast<int64_t>(loops) + 1);
    if (end > now_ms) return std::nullopt;
    return end;
}

}  // namespace engine
