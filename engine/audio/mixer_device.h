#pragma once
// The SDL2_mixer output device that both audio back ends decode with: the window's back end plays
// through it, the headless one opens it on SDL's "dummy" driver only to decode files.
#include <SDL_mixer.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine {

struct ChunkDeleter {
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
using ChunkPtr = std::unique_ptr<Mix_Chunk, ChunkDeleter>;

class MixerDevice {
public:
    enum class Driver { system, dummy };

    MixerDevice(Driver driver, int channels);
    ~MixerDevice();
    MixerDevice(const MixerDevice&) = delete;
    MixerDevice& operator=(const MixerDevice&) = delete;

    bool is_open() const { return open_; }
    const std::string& error() const { return error_; }

    // Decodes a whole file into the device's format; null with `error` filled when it cannot.
    ChunkPtr load_chunk(const std::string& path, std::string& error) const;
    // Opens the file as a stream to check it and read its length; nullopt with `error` when it cannot.
    std::optional<int64_t> stream_length_ms(const std::string& path, std::string& error) const;
    int64_t length_ms(const Mix_Chunk& chunk) const;

private:
    bool subsystem_ = false;
    bool open_ = false;
    int frequency_ = 0;
    int bytes_per_frame_ = 0;
    std::string error_;
};

}  // namespace engine
