#pragma once
// The headless back end: decodes every file for its real length but plays nothing. Sounds end on
// the audio clock (the times given to update), and every play is recorded for tests to read.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio.h"

namespace engine {

class MixerDevice;

struct PlayRecord {
    int channel = 0;
    std::string path;
    SoundKind kind = SoundKind::effect;
    int loops = 0;
    float volume = 1.0f;  // the channel's volume when the play started
    int64_t started_ms = 0;
    int rewinds = 0;
    std::optional<int64_t> ended_ms;  // absent while it plays
    bool completed = false;           // ended by itself rather than stopped
};

class HeadlessAudio : public Audio {
public:
    HeadlessAudio();
    ~HeadlessAudio() override;

    // Every play so far, oldest first.
    const std::vector<PlayRecord>& plays() const { return plays_; }
    // The play in progress on the channel, or null.
    const PlayRecord* playing(int channel) const;

protected:
    SoundHandle decode(const std::string& path, SoundKind kind, std::string& error) override;
    bool start(int channel, Sound& sound, int loops, std::string& error) override;
    bool restart(int channel, Sound& sound, int loops, std::string& error) override;
    void finish(int channel, Sound& sound, bool completed) override;
    std::optional<int64_t> ended_at(int channel, const Sound& sound, int loops, int64_t started_ms,
                                    int64_t now_ms) const override;
    void apply_volume(int channel, float volume) override {}
    void apply_master_volume(float volume) override {}
    void release(Sound& sound) override {}

private:
    std::unique_ptr<MixerDevice> device_;
    std::vector<PlayRecord> plays_;
    std::vector<std::optional<size_t>> current_;  // per channel: index into plays_
};

}  // namespace engine
