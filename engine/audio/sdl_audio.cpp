#include "engine/audio/sdl_audio.h"

#include <cmath>

#include "engine/audio/headless_audio.h"
#include "engine/audio/mixer_device.h"
#include "engine/core/log.h"

namespace engine {

namespace {
class MixerSound : public Sound {
public:
    MixerSound(std::string path, SoundKind kind, int64_t length_ms, std::shared_ptr<MixerDevice> device,
               ChunkPtr chunk)
        : Sound(std::move(path), kind, length_ms), device_(std::move(device)), chunk_(std::move(chunk)) {}

    Mix_Chunk* samples(std::string& error) {
        if (!chunk_ && kind() == SoundKind::stream) chunk_ = device_->load_chunk(path(), error);
        if (!chunk_ && error.empty()) error = "its samples were released";
        return chunk_.get();
    }
    void release_samples() { chunk_.reset(); }

private:
    std::shared_ptr<MixerDevice> device_;  // declared first: destroyed after the samples
    ChunkPtr chunk_;
};

int mixer_channel(int channel) { return channel - 1; }

int mixer_volume(float volume) { return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)); }
}  // namespace

SdlAudio::SdlAudio() : device_(std::make_shared<MixerDevice>(MixerDevice::Driver::system, kChannelCount)) {
    if (!device_->is_open()) return;
    for (int channel = 1; channel <= kChannelCount; ++channel) apply_volume(channel, volume(channel));
    apply_master_volume(master_volume());
}

SdlAudio::~SdlAudio() {
    if (device_->is_open()) Mix_HaltChannel(-1);
    forget_all();
}

bool SdlAudio::is_open() const { return device_->is_open(); }

SoundHandle SdlAudio::decode(const std::string& path, SoundKind kind, std::string& error) {
    if (kind == SoundKind::stream) {
        auto length = device_->stream_length_ms(path, error);
        if (!length) return nullptr;
        return std::make_shared<MixerSound>(path, kind, *length, device_, nullptr);
    }
    ChunkPtr chunk = device_->load_chunk(path, error);
    if (!chunk) return nullptr;
    int64_t length = device_->length_ms(*chunk);
    return std::make_shared<MixerSound>(path, kind, length, device_, std::move(chunk));
}

bool SdlAudio::start(int channel, Sound& sound, int loops, std::string& error) {
    Mix_Chunk* chunk = static_cast<MixerSound&>(sound).samples(error);
    if (!chunk) return false;
    if (Mix_PlayChannel(mixer_channel(channel), chunk, loops) < 0) {
        error = Mix_GetError();
        return false;
    }
    return true;
}

bool SdlAudio::restart(int channel, Sound& sound, int loops, std::string& error) {
    return start(channel, sound, loops, error);
}

void SdlAudio::finish(int channel, Sound& sound, bool completed) {
    if (!completed) Mix_HaltChannel(mixer_channel(channel));
    if (sound.kind() == SoundKind::stream && !plays_anywhere(sound)) {
        static_cast<MixerSound&>(sound).release_samples();
    }
}

std::optional<int64_t> SdlAudio::ended_at(int channel, const Sound& sound, int loops, int64_t started_ms,
                                          int64_t now_ms) const {
    if (Mix_Playing(mixer_channel(channel)) != 0) return std::nullopt;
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
    const std::string error = device->error();
    device.reset();
    log_line("Audio: cannot open the sound device (" + error + "); playing without sound");
    return std::make_shared<HeadlessAudio>();
}

}  // namespace engine
