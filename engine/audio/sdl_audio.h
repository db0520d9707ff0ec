#pragma once
// The window's back end: plays through SDL2_mixer. Effects are decoded when loaded; a stream is
// checked when loaded and decoded when it starts, on a thread of its own so that the frame never
// waits for it: its channel counts as playing from the start and sounds once the samples are ready.
// The samples are let go again once no channel plays the stream, so only the themes that sound take
// memory.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio/audio.h"

namespace engine {

class MixerDevice;

class SdlAudio : public Audio {
public:
    SdlAudio();
    ~SdlAudio() override;

    // False when the sound device could not be opened; every load then fails with a log line
    // (open_sound_device falls back to the silent audio instead).
    bool is_open() const;
    // Why the device could not be opened.
    std::string error() const;
    // True while the channel waits for its stream's samples.
    bool is_preparing(int channel) const;

protected:
    SoundHandle decode(const std::string& path, SoundKind kind, std::string& error) override;
    bool start(int channel, Sound& sound, int loops, std::string& error) override;
    bool restart(int channel, Sound& sound, int loops, std::string& error) override;
    void finish(int channel, Sound& sound, bool completed) override;
    std::optional<int64_t> ended_at(int channel, const Sound& sound, int loops, int64_t started_ms,
                                    int64_t now_ms) const override;
    void apply_volume(int channel, float volume) override;
    void apply_master_volume(float volume) override;
    void release(Sound& sound) override;
    void poll() override;

private:
    struct Waiting {
        Sound* sound = nullptr;  // the channel's sound, whose samples are being decoded
        int loops = 0;
        bool failed = false;     // the samples could not be decoded: the play ends at the next look
    };
    bool play_now(int channel, Sound& sound, int loops, std::string& error);

    // Shared with every sound, so that the device stays open while any sound's samples exist.
    std::shared_ptr<MixerDevice> device_;
    std::array<Waiting, kChannelCount + 1> waiting_{};  // by channel number
};

// The sound device through SdlAudio; without one, the headless audio, which keeps the sounds'
// time and plays nothing (the failed device is let go first, so that the headless audio can start
// SDL's audio afresh). Says which in one log line when there is no device.
std::shared_ptr<Audio> open_sound_device();

}  // namespace engine
